/*
 * Converts the two media enums to their stored names and back through tables indexed by enumerator
 * value. Each enum has a UTF-16 table, which serves the QString output and the lookup by name, and
 * a UTF-8 twin whose entries are handed out as views without conversion.
 */
#include "models/media_kind.h"

#include "models/enum_names.h"

namespace zelv {

namespace {
// The position in the table is the enumerator's value: live is 2 and finds u"live". An enumerator
// added or moved in the header needs the same change in both of its tables.
constexpr const char16_t* kKindNames[] = {u"local", u"network", u"live", u"vod", u"series", u"catchup"};
constexpr const char16_t* kOriginNames[] = {u"localFile",   u"url",           u"iptvM3u", u"iptvXtream",
                                            u"iptvStalker", u"customCatalog", u"torrent", u"jellyfin",
                                            u"emby",        u"plex",          u"download"};
constexpr std::string_view kKindNamesUtf8[] = {"local", "network", "live", "vod", "series", "catchup"};
constexpr std::string_view kOriginNamesUtf8[] = {"localFile",   "url",           "iptvM3u", "iptvXtream",
                                                 "iptvStalker", "customCatalog", "torrent", "jellyfin",
                                                 "emby",        "plex",          "download"};
// Compares lengths only, so a difference in order or spelling between the twins still compiles.
static_assert(std::size(kKindNamesUtf8) == std::size(kKindNames));
static_assert(std::size(kOriginNamesUtf8) == std::size(kOriginNames));
} // namespace

// The view refers to a string literal and stays valid for the whole run. The index is not range
// checked, so v must be a declared enumerator.
std::string_view toNameUtf8(MediaKind v) {
    return kKindNamesUtf8[static_cast<size_t>(v)];
}
std::string_view toNameUtf8(MediaOrigin v) {
    return kOriginNamesUtf8[static_cast<size_t>(v)];
}

QString toName(MediaKind v) {
    return enumName(std::span(kKindNames), v);
}
QString toName(MediaOrigin v) {
    return enumName(std::span(kOriginNames), v);
}
std::optional<MediaKind> mediaKindFromName(QStringView name) {
    return enumFromName<MediaKind>(std::span(kKindNames), name);
}
std::optional<MediaOrigin> mediaOriginFromName(QStringView name) {
    return enumFromName<MediaOrigin>(std::span(kOriginNames), name);
}
QString toDiagnosticString(MediaKind v) {
    return QStringLiteral("MediaKind.") + toName(v);
}
QString toDiagnosticString(MediaOrigin v) {
    return QStringLiteral("MediaOrigin.") + toName(v);
}

} // namespace zelv
