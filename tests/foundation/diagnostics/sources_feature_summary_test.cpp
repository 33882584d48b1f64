#include "foundation/diagnostics/sources_feature_summary.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

const DateTime kNow = DateTime::utc(2024, 6, 1, 12);

IptvSource source(IptvSourceType type, IptvSource::Fields f = {}) {
    f.id = u"id-"_s + toName(type);
    f.name = u"Secret name"_s;
    f.type = type;
    f.createdAt = DateTime::utc(2024, 1, 1);
    return IptvSource(std::move(f));
}

IptvSource syncedAgo(int64_t micros) {
    return source(IptvSourceType::m3u, {.lastSyncedAt = kNow.addMicros(-micros)});
}

QString summary(const QList<IptvSource>& sources, const ProxySettings& proxy = {},
                std::optional<bool> pin = {}, TrackerUsage trackers = {}, QStringList unavailable = {}) {
    FakeClock clock(kNow);
    return buildSourcesFeatureSummary(sources, proxy, pin, trackers, unavailable, clock);
}

// The value of one field of the line.
QString fieldOf(const QString& line, const QString& name) {
    for (const QString& part : line.split(QChar(u' ')))
        if (part.startsWith(name + QChar(u'='))) return part.mid(name.size() + 1);
    return u"<missing>"_s;
}

constexpr int64_t kMinute = int64_t{60} * 1000 * 1000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

} // namespace

TEST(SourcesFeatureSummary, NothingConfigured) {
    EXPECT_EQ(summary({}),
              u"n=0 on=0 off=0 kinds=- epgOn=0 xtreamVodOff=0 channels=0 vod=0 syncAge=- proxy=off "
              "trackers=- parentalPin=unknown unavailable=-"_s);
}

TEST(SourcesFeatureSummary, CountsAndKinds) {
    const QList<IptvSource> sources = {
        source(IptvSourceType::xtream, {.channelCount = 100, .vodCount = 40}),
        source(IptvSourceType::m3u, {.epgEnabled = false, .channelCount = 10}),
        source(IptvSourceType::xtream, {.lastSyncedAt = kNow.addMicros(-2 * kHour),
                                        .channelCount = 5,
                                        .vodCount = 7,
                                        .enabled = false,
                                        .vodEnabled = false}),
        source(IptvSourceType::xmltv, {.epgEnabled = false}),
        source(IptvSourceType::custom, {.vodCount = 3}),
        source(IptvSourceType::plex, {.lastSyncedAt = kNow.addMicros(-30 * kMinute)}),
    };
    const QString line = summary(sources, {}, true);
    EXPECT_EQ(
        line,
        u"n=6 on=5 off=1 kinds=custom:1,m3u:1,plex:1,xmltv:1,xtream:2 epgOn=3 xtreamVodOff=1 channels=110 "
        "vod=43 syncAge=never:4,lt1h:1,lt1d:1 proxy=off trackers=- parentalPin=true "
        "unavailable=-"_s);
    // Nothing that names or reaches a source.
    EXPECT_FALSE(line.contains(u"Secret"_s));
    EXPECT_FALSE(line.contains(u"id-"_s));
}

TEST(SourcesFeatureSummary, EpgCountsOnlyEnabledGuideSources) {
    const struct {
        IptvSourceType type;
        bool enabled;
        bool epgEnabled;
        int counted;
    } cases[] = {
        {IptvSourceType::xmltv, true, false, 1},  {IptvSourceType::xmltv, false, true, 0},
        {IptvSourceType::custom, true, true, 0},  {IptvSourceType::m3u, true, false, 0},
        {IptvSourceType::stalker, true, true, 1}, {IptvSourceType::jellyfin, true, true, 1},
        {IptvSourceType::emby, true, true, 1},    {IptvSourceType::xtream, false, true, 0},
    };
    for (const auto& c : cases) {
        const auto s = source(c.type, {.epgEnabled = c.epgEnabled, .enabled = c.enabled});
        EXPECT_EQ(fieldOf(summary({s}), u"epgOn"_s), QString::number(c.counted))
            << toName(c.type).toStdString();
    }
}

TEST(SourcesFeatureSummary, SyncAgeBuckets) {
    const struct {
        int64_t age;
        const char16_t* bucket;
    } cases[] = {
        {59 * kMinute, u"lt1h:1"}, {kHour - 1, u"lt1h:1"}, {-5 * kDay, u"lt1h:1"},
        {kHour, u"lt1d:1"},        {kDay - 1, u"lt1d:1"},  {kDay, u"lt7d:1"},
        {7 * kDay - 1, u"lt7d:1"}, {7 * kDay, u"older:1"}, {400 * kDay, u"older:1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fieldOf(summary({syncedAgo(c.age)}), u"syncAge"_s), QString::fromUtf16(c.bucket)) << c.age;
    EXPECT_EQ(
        fieldOf(summary({source(IptvSourceType::m3u), syncedAgo(0), syncedAgo(8 * kDay)}), u"syncAge"_s),
        u"never:1,lt1h:1,older:1"_s);
}

TEST(SourcesFeatureSummary, ProxyPart) {
    using F = ProxySettings::Fields;
    const struct {
        F fields;
        const char16_t* expected;
    } cases[] = {
        {F{}, u"off"},
        {F{.enabled = true, .host = u"  "_s}, u"off"},
        {F{.enabled = true, .host = u"p"_s, .port = 0}, u"off"},
        {F{.enabled = false, .host = u"p"_s, .routeIptv = true}, u"off"},
        {F{.enabled = true,
           .type = ProxyType::socks5,
           .host = u"p"_s,
           .port = 1080,
           .allowDirectFallback = true},
         u"socks5:torrents+fallback"},
        {F{.enabled = true, .host = u"p"_s, .routeTorrents = false}, u"http:none"},
        {F{.enabled = true, .host = u"p"_s, .routeTorrents = false, .allowDirectFallback = true},
         u"http:none+fallback"},
        {F{.enabled = true,
           .host = u"p"_s,
           .routeIptv = true,
           .routeCatalogs = true,
           .routeMetadata = true,
           .routeMediaServers = true,
           .routeTorrents = true,
           .routeDownloads = true},
         u"http:iptv+catalogs+metadata+mediaServers+torrents+downloads"},
    };
    for (const auto& c : cases) {
        const ProxySettings proxy(c.fields);
        EXPECT_EQ(proxyFeatureSummary(proxy), QString::fromUtf16(c.expected));
        EXPECT_EQ(fieldOf(summary({}, proxy), u"proxy"_s), QString::fromUtf16(c.expected));
    }
}

TEST(SourcesFeatureSummary, TrackersAndPin) {
    EXPECT_EQ(fieldOf(summary({}, {}, false, {.simkl = true, .letterboxd = true}), u"trackers"_s),
              u"simkl,letterboxd"_s);
    const QString all = summary({}, {}, false,
                                {.simkl = true,
                                 .trakt = true,
                                 .serializd = true,
                                 .betaseries = true,
                                 .letterboxd = true,
                                 .tmdb = true});
    EXPECT_EQ(fieldOf(all, u"trackers"_s), u"simkl,trakt,serializd,betaseries,letterboxd,tmdb"_s);
    EXPECT_EQ(fieldOf(all, u"parentalPin"_s), u"false"_s);
}

TEST(SourcesFeatureSummary, UnavailableServicesCloseTheLine) {
    const struct {
        QStringList names;
        const char16_t* expected;
    } cases[] = {
        {{}, u"-"},
        {{u"cast"_s}, u"cast"},
        {{u"catalogs"_s, u"jellyfin"_s, u"emby"_s, u"torrents"_s}, u"catalogs,jellyfin,emby,torrents"},
    };
    for (const auto& c : cases) {
        const QString line = summary({}, {}, false, {}, c.names);
        EXPECT_EQ(fieldOf(line, u"unavailable"_s), QString::fromUtf16(c.expected));
        // Readers of the earlier fields find them where they were.
        EXPECT_TRUE(line.startsWith(u"n=0 on=0 off=0 "_s)) << line.toStdString();
        EXPECT_TRUE(line.contains(u" parentalPin=false unavailable="_s)) << line.toStdString();
    }
}
