/*
 * Condenses the configured sources, the proxy and a few flags into one line of name=value fields
 * separated by blanks. A single pass over the sources fills the counters, which are then rendered
 * in a fixed order, with "-" standing for an empty list. Kinds, sync ages and xtreamVodOff cover
 * disabled sources too, while epgOn, channels and vod count enabled ones alone. Nothing is kept
 * between calls.
 */
#include "foundation/diagnostics/sources_feature_summary.h"

#include <QMap>
#include <QStringList>

#include <array>
#include <cstdint>

namespace zelv {

namespace {

constexpr int64_t kHourMicros = int64_t{3600} * 1000 * 1000;
constexpr int64_t kDayMicros = 24 * kHourMicros;

// The enumerators index both kBucketNames and the ages array, so a new bucket goes before
// kBucketCount and its name takes the same position.
enum SyncAgeBucket { never, lt1h, lt1d, lt7d, older, kBucketCount };
constexpr const char16_t* kBucketNames[kBucketCount] = {u"never", u"lt1h", u"lt1d", u"lt7d", u"older"};

// Upper bounds are exclusive: an age of exactly one hour is lt1d, and one of exactly seven days is
// older.
SyncAgeBucket syncAgeBucket(const std::optional<DateTime>& lastSyncedAt, const DateTime& now) {
    if (!lastSyncedAt) return never;
    const int64_t age = now.micros() - lastSyncedAt->micros();
    if (age < kHourMicros) return lt1h; // a sync time in the future included
    if (age < kDayMicros) return lt1d;
    if (age < 7 * kDayMicros) return lt7d;
    return older;
}

// An xmltv source counts whatever its EPG switch says, and a custom one does not count at all. The
// switch has no default label, so a compiler that checks enum switches can point out a type added
// later; the last return serves values outside the enumerators.
bool countsForEpg(const IptvSource& s) {
    switch (s.type()) {
    case IptvSourceType::xmltv:
        return true;
    case IptvSourceType::m3u:
    case IptvSourceType::xtream:
    case IptvSourceType::stalker:
    case IptvSourceType::jellyfin:
    case IptvSourceType::emby:
    case IptvSourceType::plex:
        return s.epgEnabled();
    case IptvSourceType::custom:
        return false;
    }
    return false;
}

QString field(const char16_t* name, const QString& value) {
    return QString::fromUtf16(name) + QChar(u'=') + value;
}

QString field(const char16_t* name, int64_t value) {
    return field(name, QString::number(value));
}

} // namespace

// Scopes appear in the order of the checks, not in the order they were switched on. IPTV and
// downloads with fallback give the type followed by ":iptv+downloads+fallback"; no scope with
// fallback gives ":none+fallback".
QString proxyFeatureSummary(const ProxySettings& proxy) {
    if (!proxy.isActive()) return QStringLiteral("off");
    QStringList scopes;
    if (proxy.routeIptv()) scopes << QStringLiteral("iptv");
    if (proxy.routeCatalogs()) scopes << QStringLiteral("catalogs");
    if (proxy.routeMetadata()) scopes << QStringLiteral("metadata");
    if (proxy.routeMediaServers()) scopes << QStringLiteral("mediaServers");
    if (proxy.routeTorrents()) scopes << QStringLiteral("torrents");
    if (proxy.routeDownloads()) scopes << QStringLiteral("downloads");
    QString out = toName(proxy.type()) + QChar(u':') +
                  (scopes.isEmpty() ? QStringLiteral("none") : scopes.join(QChar(u'+')));
    if (proxy.allowDirectFallback()) out += QStringLiteral("+fallback");
    return out;
}

QString buildSourcesFeatureSummary(const QList<IptvSource>& sources, const ProxySettings& proxy,
                                   std::optional<bool> parentalPinSet, const TrackerUsage& trackers,
                                   const QStringList& unavailableServices, const Clock& clock) {
    // Read once, so that every source is aged against the same instant.
    const DateTime now = clock.now();
    QMap<QString, int64_t> kinds; // sorted by type name
    std::array<int64_t, kBucketCount> ages{};
    int64_t on = 0, epgOn = 0, xtreamVodOff = 0, channels = 0, vod = 0;
    for (const IptvSource& s : sources) {
        // A missing key starts at zero, so the first source of a kind makes it 1. The sorted map
        // keeps the line the same when the sources are merely reordered.
        ++kinds[toName(s.type())];
        ++ages[syncAgeBucket(s.lastSyncedAt(), now)];
        if (s.type() == IptvSourceType::xtream && !s.vodEnabled()) ++xtreamVodOff;
        // Counters above this line take in disabled sources; those below do not.
        if (!s.enabled()) continue;
        ++on;
        if (countsForEpg(s)) ++epgOn;
        channels += s.channelCount();
        vod += s.vodCount();
    }

    QStringList kindParts;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        kindParts << it.key() + QChar(u':') + QString::number(it.value());
    QStringList ageParts;
    // Empty buckets are left out. One source never synced and two synced three hours ago give
    // "never:1,lt1d:2".
    for (int b = 0; b < kBucketCount; ++b)
        if (ages[b] > 0)
            ageParts << QString::fromUtf16(kBucketNames[b]) + QChar(u':') + QString::number(ages[b]);

    QStringList trackerParts;
    if (trackers.simkl) trackerParts << QStringLiteral("simkl");
    if (trackers.trakt) trackerParts << QStringLiteral("trakt");
    if (trackers.serializd) trackerParts << QStringLiteral("serializd");
    if (trackers.betaseries) trackerParts << QStringLiteral("betaseries");
    if (trackers.letterboxd) trackerParts << QStringLiteral("letterboxd");
    if (trackers.tmdb) trackerParts << QStringLiteral("tmdb");

    const QString dash = QStringLiteral("-");
    const int64_t n = sources.size();
    const QStringList parts = {
        field(u"n", n),
        field(u"on", on),
        field(u"off", n - on),
        field(u"kinds", kindParts.isEmpty() ? dash : kindParts.join(QChar(u','))),
        field(u"epgOn", epgOn),
        field(u"xtreamVodOff", xtreamVodOff),
        field(u"channels", channels),
        field(u"vod", vod),
        field(u"syncAge", ageParts.isEmpty() ? dash : ageParts.join(QChar(u','))),
        field(u"proxy", proxyFeatureSummary(proxy)),
        field(u"trackers", trackerParts.isEmpty() ? dash : trackerParts.join(QChar(u','))),
        field(u"parentalPin", parentalPinSet
                                  ? (*parentalPinSet ? QStringLiteral("true") : QStringLiteral("false"))
                                  : QStringLiteral("unknown")),
        field(u"unavailable", unavailableServices.isEmpty() ? dash : unavailableServices.join(QChar(u','))),
    };
    return parts.join(QChar(u' '));
}

} // namespace zelv
