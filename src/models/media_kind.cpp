#include "models/media_kind.h"

#include "models/enum_names.h"

namespace zelv {

namespace {
constexpr const char16_t* kKindNames[] = {u"local", u"network", u"live", u"vod", u"series", u"catchup"};
constexpr const char16_t* kOriginNames[] = {u"localFile", u"url",     u"iptvM3u",  u"iptvXtream",
                                            u"iptvStalker", u"customCatalog", u"torrent", u"jellyfin",
                                            u"emby",      u"plex",    u"download"};
} // namespace

QString toName(MediaKind v) { return enumName(std::span(kKindNames), v); }
QString toName(MediaOrigin v) { return enumName(std::span(kOriginNames), v); }
std::optional<MediaKind> mediaKindFromName(QStringView name) {
    return enumFromName<MediaKind>(std::span(kKindNames), name);
}
std::optional<MediaOrigin> mediaOriginFromName(QStringView name) {
    return enumFromName<MediaOrigin>(std::span(kOriginNames), name);
}
QString toDiagnosticString(MediaKind v) { return QStringLiteral("MediaKind.") + toName(v); }
QString toDiagnosticString(MediaOrigin v) { return QStringLiteral("MediaOrigin.") + toName(v); }

} // namespace zelv
