/*
 * Converts source kinds to stored names and back through one table in enumerator order, and
 * answers which abilities a kind has.
 */
#include "models/iptv_source_type.h"

#include "models/enum_names.h"

namespace zelv {

namespace {
constexpr const char16_t* kNames[] = {u"m3u",      u"xtream", u"stalker", u"custom",
                                      u"jellyfin", u"emby",   u"plex",    u"xmltv"};
} // namespace

QString toName(IptvSourceType v) {
    return enumName(std::span(kNames), v);
}

std::optional<IptvSourceType> iptvSourceTypeFromName(QStringView name) {
    return enumFromName<IptvSourceType>(std::span(kNames), name);
}

QString toDiagnosticString(IptvSourceType v) {
    return QStringLiteral("IptvSourceType.") + toName(v);
}

// Written as exclusions, so a newly added kind counts as attachable until it is listed here. The
// default branch of contributesMergedXmltv depends on this answer.
bool canAttachEpg(IptvSourceType v) {
    return v != IptvSourceType::custom && v != IptvSourceType::xmltv;
}

bool supportsLive(IptvSourceType v) {
    return v != IptvSourceType::xmltv;
}

bool isMediaServer(IptvSourceType v) {
    return v == IptvSourceType::jellyfin || v == IptvSourceType::emby || v == IptvSourceType::plex;
}

} // namespace zelv
