/*
 * Checks how a source is judged to be still waiting for its first catalog, and whether a sync now
 * running is such a first one. The tests build on each other: which kinds expect an on-demand
 * catalog, which sources therefore still wait, and which active ids count, either by being marked
 * or by belonging to a waiting source.
 */
#include "models/iptv/first_catalog_sync.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {

const DateTime kSynced = DateTime::utc(2026, 1, 5, 12);

// A time is written only when its flag is set; otherwise the field keeps its default, which the
// cases read as never synced.
IptvSource makeSource(QString id, IptvSourceType type, bool synced, bool vodSynced, bool enabled = true,
                      bool vodEnabled = true) {
    IptvSource::Fields f;
    f.id = std::move(id);
    f.name = QStringLiteral("S");
    f.type = type;
    f.enabled = enabled;
    f.vodEnabled = vodEnabled;
    if (synced) f.lastSyncedAt = kSynced;
    if (vodSynced) f.lastVodSyncedAt = kSynced;
    return IptvSource(f);
}

} // namespace

TEST(FirstCatalogSync, SourceExpectsOnDemandCatalogByKind) {
    struct Case {
        IptvSourceType type;
        bool vodEnabled;
        bool expected;
    };
    // With on-demand on, just m3u and xmltv expect no such catalog; with it off, xtream and plex
    // expect none either.
    const Case cases[] = {
        {IptvSourceType::xtream, true, true},   {IptvSourceType::stalker, true, true},
        {IptvSourceType::custom, true, true},   {IptvSourceType::jellyfin, true, true},
        {IptvSourceType::emby, true, true},     {IptvSourceType::plex, true, true},
        {IptvSourceType::m3u, true, false},     {IptvSourceType::xmltv, true, false},
        {IptvSourceType::xtream, false, false}, {IptvSourceType::plex, false, false},
    };
    for (const Case& c : cases) {
        const IptvSource s = makeSource(QStringLiteral("a"), c.type, false, false, true, c.vodEnabled);
        EXPECT_EQ(sourceExpectsOnDemandCatalog(s), c.expected)
            << toName(c.type).toStdString() << c.vodEnabled;
    }
}

TEST(FirstCatalogSync, SourceAwaitsFirstCatalog) {
    struct Case {
        const char* name;
        IptvSourceType type;
        bool synced;
        bool vodSynced;
        bool enabled;
        bool vodEnabled;
        bool expected;
    };
    // A source waits while it is enabled and lacks a time it needs. For m3u lastSyncedAt is
    // enough; xtream and plex also need lastVodSyncedAt while on-demand is on. The guide-only
    // source does not wait even when unsynced.
    const Case cases[] = {
        {"never synced m3u", IptvSourceType::m3u, false, false, true, true, true},
        {"m3u synced once, on-demand on", IptvSourceType::m3u, true, false, true, true, false},
        {"xtream synced, no on-demand time", IptvSourceType::xtream, true, false, true, true, true},
        {"xtream synced with on-demand time", IptvSourceType::xtream, true, true, true, true, false},
        {"xtream synced, on-demand off", IptvSourceType::xtream, true, false, true, false, false},
        {"disabled, never synced", IptvSourceType::xtream, false, false, false, true, false},
        {"guide-only, never synced", IptvSourceType::xmltv, false, false, true, true, false},
        {"plex synced, no on-demand time", IptvSourceType::plex, true, false, true, true, true},
    };
    for (const Case& c : cases) {
        const IptvSource s =
            makeSource(QStringLiteral("a"), c.type, c.synced, c.vodSynced, c.enabled, c.vodEnabled);
        EXPECT_EQ(sourceAwaitsFirstCatalog(s), c.expected) << c.name;
    }
}

TEST(FirstCatalogSync, IsFirstCatalogSyncRunningFor) {
    // "done" has its first catalog, "fresh" waits for it, and "off" would wait if it were enabled.
    const QList<IptvSource> sources = {
        makeSource(QStringLiteral("done"), IptvSourceType::m3u, true, false),
        makeSource(QStringLiteral("fresh"), IptvSourceType::xtream, false, false),
        makeSource(QStringLiteral("off"), IptvSourceType::xtream, false, false, false),
    };
    struct Case {
        const char* name;
        QSet<QString> active;
        QSet<QString> marked;
        bool expected;
    };
    // A mark counts only while its id is active, and then outweighs the source list: "done" is
    // synced and "gone" is not listed, yet both give true.
    const Case cases[] = {
        {"nothing active, nothing marked", {}, {}, false},
        {"marked id active (even a synced source)", {QStringLiteral("done")}, {QStringLiteral("done")}, true},
        {"marked id not active", {}, {QStringLiteral("done")}, false},
        {"unmarked awaiting source active", {QStringLiteral("fresh")}, {}, true},
        {"synced source active, unmarked", {QStringLiteral("done")}, {}, false},
        {"disabled source active, unmarked", {QStringLiteral("off")}, {}, false},
        {"marked id of a removed source active", {QStringLiteral("gone")}, {QStringLiteral("gone")}, true},
    };
    for (const Case& c : cases) {
        // The lambda below borrows this set by reference, so it is valid only within this
        // iteration.
        const auto active = c.active;
        const bool running = isFirstCatalogSyncRunningFor(
            [&](const QString& id) { return active.contains(id); }, c.marked, sources);
        EXPECT_EQ(running, c.expected) << c.name;
    }
}
