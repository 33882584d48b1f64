#pragma once

// Readers of DRM declarations in playlists, catalogues and manifests, the hint header that
// carries the finding in an item's play headers (the player stops at it; it is never sent), and
// the screening of engine error texts. All pure.

#include "base/json.h"
#include "base/zelv_error.h"
#include "models/header_map.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

// cenc also stands for ClearKey and protection without a named system.
enum class DrmKind { widevine, playready, fairplay, cenc };

QString drmKindName(DrmKind kind);
// "DrmKind.widevine" …
QString drmKindText(DrmKind kind);

// "X-Zelv-Drm".
const QString& drmHintHeaderName();

// The kind a token names; nullopt for empty, "none", "clear", "false" and "0".
std::optional<DrmKind> drmKindFromToken(QStringView token);
// A JSON value read through its text form (numbers and flags too; missing is empty).
std::optional<DrmKind> drmKindFromToken(const JsonValue& value);

// A "#KODIPROP:" line declaring a licence or DRM system; nullopt for every other line.
std::optional<DrmKind> drmKindFromKodiprop(QStringView line);

// A catalogue item's "drm" object or token, "drmScheme", "protection", else its licence keys.
std::optional<DrmKind> drmKindFromCatalogJson(const JsonObject& item);

// The one hint header: "X-Zelv-Drm" = the kind's name.
HeaderMap drmHintHeadersFor(DrmKind kind);

// The hint header's kind (its name in any letter case); a value such as "none" gives none.
std::optional<DrmKind> drmKindFromHeaders(const HeaderMap& headers);
bool headersIndicateDrm(const HeaderMap& headers);
// A copy without the hint header, whatever its letter case.
HeaderMap withoutDrmHintHeaders(const HeaderMap& headers);

// HLS key lines naming a DRM method or key format, or DASH protection with a system id or
// key box; only the first 65,536 characters are read.
std::optional<DrmKind> detectDrmInManifest(QStringView text);

// An address whose path ends in ".mpd", or that names the DASH format in its query or path.
bool looksLikeDashUrl(QStringView address);

// An engine error text that speaks of DRM, decryption or a protection scheme.
bool looksLikePlayerDrmError(QStringView text);
bool isProtectedErrorMessage(QStringView text);

// The one failure of the DRM screen: the address found to be protected.
class UnsupportedDrmException : public ZelvError {
public:
    explicit UnsupportedDrmException(QString url);
    const QString& url() const { return m_url; }

private:
    QString m_url;
};

// "This stream is DRM-protected and cannot be played in ZELV."
const QString& unsupportedDrmMessage();

// The text to show for a failure of an open or an engine error: the DRM message for DRM
// failures, else the failure's own text.
QString surfacePlayerError(QStringView text);
QString surfacePlayerError(const std::exception& failure);

} // namespace zelv
