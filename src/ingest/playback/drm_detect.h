#pragma once

// Readers of DRM declarations in playlists and catalogues, and the hint header that carries
// the finding in an item's play headers (the player stops at it; it is never sent).

#include "models/header_map.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

// cenc also stands for ClearKey and protection without a named system.
enum class DrmKind { widevine, playready, fairplay, cenc };

QString drmKindName(DrmKind kind);

// "X-Zelv-Drm".
const QString& drmHintHeaderName();

// The kind a token names; nullopt for empty, "none", "clear", "false" and "0".
std::optional<DrmKind> drmKindFromToken(QStringView token);

// A "#KODIPROP:" line declaring a licence or DRM system; nullopt for every other line.
std::optional<DrmKind> drmKindFromKodiprop(QStringView line);

// The one hint header: "X-Zelv-Drm" = the kind's name.
HeaderMap drmHintHeadersFor(DrmKind kind);

} // namespace zelv
