// The reload after a profile sync: which sections are read again, what is pruned afterwards,
// and what an unreadable section keeps.

#include "library/core/library_test_env.h"
#include "library/history/history_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/startup/startup_fixtures.h"
#include "library/vod/vod_theme.h"

#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"

#include "library/live/live_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// A free coroutine and not a lambda, so that the film is copied into the coroutine's own frame and
// does not depend on the closure that started it. The store comes as a pointer and must outlive
// the task. Two saves are needed, since the history section covers the entries and the marks of
// deleted ones.
QCoro::Task<> seedHistory(LibraryStore* store, MediaItem film) {
    co_await store->saveHistory({film});
    co_await store->saveHistoryDeleted({{u"old"_s, DateTime::utc(2026, 2, 1)}});
}

// One syncable section: how the profile sync left it in the store, and whether the library
// holds that value.
struct SectionRow {
    // The very string that is passed to reloadAfterSync(), so a row also pins the spelling of its
    // section name.
    const char* name;
    std::function<QCoro::Task<>(LibraryStore&)> seed;
    // Must be false for a library that has not reloaded yet. Each seed therefore stores a value
    // other than the default; the download row, for instance, stores false for a switch that
    // starts as true.
    std::function<bool(const LibraryProvider&)> holds;
};

// One row for each section a profile sync can touch, so the same table serves the full reload, the
// reload by name and the reload that must read nothing. A new section needs a row here, or the
// size check of the full reload fails.
std::vector<SectionRow> sectionRows() {
    const MediaItem film = itemOf(u"h1"_s, MediaOrigin::customCatalog, u"a"_s);
    const LibraryCollection collection(LibraryCollection::Fields{.id = u"col"_s, .name = u"Saga"_s});
    const LibraryPlaylist playlist(LibraryPlaylist::Fields{.id = u"pl"_s, .name = u"Evening"_s});
    const EpgReminder reminder(EpgReminder::Data{.id = u"r1"_s,
                                                 .mediaItemId = u"ch"_s,
                                                 .channelTitle = u"One"_s,
                                                 .programTitle = u"News"_s,
                                                 .start = DateTime::utc(2026, 3, 2, 20)});
    const IptvCategory category(IptvCategory::Fields{
        .id = u"g1"_s, .name = u"Films"_s, .kind = IptvCategoryKind::vod, .sourceId = u"a"_s});
    return {
        {"sources",
         [](LibraryStore& s) {
             // Two sources are also what libraryWithTwoSources() holds. This row is therefore true
             // there before any reload, and the caption test has to leave it out.
             return s.saveSources(
                 {sourceOf(u"a"_s, IptvSourceType::m3u), sourceOf(u"b"_s, IptvSourceType::m3u)});
         },
         [](const LibraryProvider& l) { return l.sources().sources().size() == 2; }},
        {"history", [film](LibraryStore& s) { return seedHistory(&s, film); },
         [](const LibraryProvider& l) {
             // Both halves are required: a reload that took the entries and forgot the deletion
             // marks would not count as holding the section.
             return idsOf(l.history().history()) == QStringList{u"h1"_s} &&
                    l.startup().sectionState().historyTombstones.contains(u"old"_s);
         }},
        {"watchlist", [film](LibraryStore& s) { return s.saveWatchlist({film}); },
         [](const LibraryProvider& l) { return l.watchlist().size() == 1; }},
        {"favoriteChannels", [](LibraryStore& s) { return s.saveFavoriteChannelIds({u"f1"_s}); },
         [](const LibraryProvider& l) {
             return l.live().pins().favoriteChannelIds() == QStringList{u"f1"_s};
         }},
        {"favoriteCategories", [](LibraryStore& s) { return s.saveFavoriteCategoryIds({u"fc"_s}); },
         [](const LibraryProvider& l) {
             return l.live().pins().favoriteCategoryIds() == QStringList{u"fc"_s};
         }},
        {"recentChannels", [](LibraryStore& s) { return s.saveRecentChannelIds({u"r1"_s}); },
         [](const LibraryProvider& l) { return l.live().pins().recentChannelIds() == QStringList{u"r1"_s}; }},
        {"categories", [category](LibraryStore& s) { return s.saveCategories({category}); },
         [](const LibraryProvider& l) { return l.live().categories().list().size() == 1; }},
        {"preferredLiveQualities",
         [](LibraryStore& s) {
             return s.savePreferredLiveQualities({{u"fam"_s, u"hd"_s}});
         },
         [](const LibraryProvider& l) {
             // For an unknown key value() gives an empty string and inserts nothing, so the check
             // is plainly false before the reload and leaves the map as it was.
             return l.startup().sectionState().preferredLiveQualities.value(u"fam"_s) == u"hd";
         }},
        {"preferredVodVariants",
         [](LibraryStore& s) {
             return s.savePreferredVodVariants({{u"fam"_s, u"v2"_s}});
         },
         [](const LibraryProvider& l) {
             return l.startup().sectionState().preferredVodVariants.value(u"fam"_s) == u"v2";
         }},
        {"collections", [collection](LibraryStore& s) { return s.saveCollections({collection}); },
         [](const LibraryProvider& l) {
             // The size is tested first, which keeps the access to the first element from running
             // on an empty list.
             return l.startup().sectionState().collections.size() == 1 &&
                    l.startup().sectionState().collections[0].name() == u"Saga";
         }},
        {"playlists", [playlist](LibraryStore& s) { return s.savePlaylists({playlist}); },
         [](const LibraryProvider& l) { return l.startup().sectionState().playlists.size() == 1; }},
        {"skipSettings",
         [](LibraryStore& s) { return s.saveSkipSettings(SkipSegmentSettings({.autoSkipIntro = true})); },
         [](const LibraryProvider& l) { return l.skipSettings().autoSkipIntro(); }},
        {"trackLanguages",
         [](LibraryStore& s) {
             return s.saveTrackLanguageSettings(TrackLanguageSettings({.subtitleLanguage = u"fr"_s}));
         },
         [](const LibraryProvider& l) { return l.trackLanguageSettings().subtitleLanguage() == u"fr"; }},
        {"downloadSettings",
         [](LibraryStore& s) { return s.saveDownloadSettings(DownloadSettings({.wifiOnly = false})); },
         [](const LibraryProvider& l) { return !l.startup().sectionState().downloadSettings.wifiOnly(); }},
        {"metadataSettings",
         [](LibraryStore& s) {
             return s.saveMetadataSettings(MetadataSettings().copyWith({.wantTraktLink = true}));
         },
         [](const LibraryProvider& l) { return l.metadataSettings().wantTraktLink(); }},
        {"displaySettings",
         [](LibraryStore& s) {
             // A default object supplies the parts that are not probed. The orientation is the one
             // the row checks; the music tab is flipped against its default as well, so the stored
             // value differs in two places.
             const DisplaySettings d;
             return s.saveDisplaySettings(
                 DisplaySettings(MoviesCoverOrientation::horizontal, !d.showMusicTab(), d.layoutMode()));
         },
         [](const LibraryProvider& l) {
             return l.displaySettings().moviesCoverOrientation() == MoviesCoverOrientation::horizontal;
         }},
        {"proxySettings",
         [](LibraryStore& s) {
             // The one section with an effect beyond its value: reloading it also makes the
             // library build a new direct client, which the tests count separately.
             return s.saveProxySettings(ProxySettings({.host = u"proxy.test"_s, .port = 3128}));
         },
         [](const LibraryProvider& l) { return l.proxySettings().host() == u"proxy.test"; }},
        {"liveScrubMode", [](LibraryStore& s) { return s.saveLiveScrubMode(LiveScrubMode::program); },
         [](const LibraryProvider& l) {
             return l.startup().sectionState().liveScrubMode == LiveScrubMode::program;
         }},
        {"liveQualityMode", [](LibraryStore& s) { return s.saveLiveQualityMode(LiveQualityMode::ask); },
         [](const LibraryProvider& l) {
             return l.startup().sectionState().liveQualityMode == LiveQualityMode::ask;
         }},
        {"mediaServerQuality",
         [](LibraryStore& s) { return s.saveMediaServerStreamQuality(MediaServerStreamQuality::low); },
         [](const LibraryProvider& l) {
             return l.mediaServerStreamQuality() == MediaServerStreamQuality::low;
         }},
        {"cyclePlaybackSpeeds",
         [](LibraryStore& s) {
             return s.saveCyclePlaybackSpeeds({1.0, 1.5});
         },
         [](const LibraryProvider& l) {
             // Both speeds have an exact binary form, so comparing the doubles for equality after
             // a trip through the store is sound.
             return l.cyclePlaybackSpeeds() == QList<double>{1.0, 1.5};
         }},
        {"epgReminders", [reminder](LibraryStore& s) { return s.saveEpgReminders({reminder}); },
         [](const LibraryProvider& l) { return l.startup().sectionState().epgReminders.size() == 1; }},
        {"trackerStatuses",
         [](LibraryStore& s) {
             return s.saveTrackerStatuses(
                 {TrackerStatusEntry(u"trakt"_s, TrackerStatusKind::watching, u"Show"_s)});
         },
         [](const LibraryProvider& l) { return l.startup().sectionState().trackers.statuses.size() == 1; }},
    };
}

class LibraryReload : public LibraryTestEnv {
protected:
    static inline const QString kProfile = QStringLiteral("p1");

    void seedAll(const std::vector<SectionRow>& rows) {
        // Writes through a store of its own, so a library that already exists learns nothing of
        // it. The values can reach that library only through a reload, which is what the tests
        // rely on.
        LibraryStore store(kProfile, clock);
        for (const SectionRow& r : rows)
            runTask(r.seed(store));
    }

    // A library that holds two sources, catalogue items of both, live rows of both.
    std::unique_ptr<LibraryProvider> libraryWithTwoSources() {
        // An expectation and not an assertion, because an assertion macro returns without a value
        // and this function has one to return.
        EXPECT_TRUE(QDir().mkpath(profileFolder()));
        auto lib = makeLibrary(kProfile);
        const QList<IptvSource> sources = {sourceOf(u"a"_s, IptvSourceType::m3u, u"Alpha"_s),
                                           sourceOf(u"b"_s, IptvSourceType::m3u, u"Beta"_s)};
        // Saved first and then loaded from the store, so memory and store agree at the start and a
        // later difference comes from the test itself.
        runTask(lib->store().saveSources(sources));
        runTask(lib->sources().loadSourcesFromStore());
        lib->setCatalog({itemOf(u"ca"_s, MediaOrigin::customCatalog, u"a"_s),
                         itemOf(u"cb"_s, MediaOrigin::customCatalog, u"b"_s)});
        runTask(lib->liveDb().replaceSourceLive({liveChannel(u"la"_s, u"a"_s)}, {}, {}, u"a"_s));
        runTask(lib->liveDb().replaceSourceLive({liveChannel(u"lb"_s, u"b"_s)}, {}, {}, u"b"_s));
        // The live rows of "x" belong to no source. They are the probe for the orphan prune: they
        // vanish if it ran and stay if it was held back.
        runTask(lib->liveDb().replaceSourceLive({liveChannel(u"lx"_s, u"x"_s)}, {}, {}, u"x"_s));
        // On-demand titles of both, held in memory (the database is off).
        lib->vod().setVodStreamCache({{u"fa"_s, itemOf(u"fa"_s, MediaOrigin::customCatalog, u"a"_s, {},
                                                       MediaItem::Data{.kind = MediaKind::vod})},
                                      {u"fb"_s, itemOf(u"fb"_s, MediaOrigin::customCatalog, u"b"_s, {},
                                                       MediaItem::Data{.kind = MediaKind::vod})}});
        return lib;
    }

    int catalogWrites() const {
        int n = 0;
        for (const auto& w : persistence->writes)
            n += w.target == PersistTarget::catalog ? 1 : 0;
        return n;
    }

    static QStringList vodIds(const LibraryProvider& lib) {
        // Sorted, because the order in which a map hands out its keys is no part of what is
        // tested.
        QStringList ids = lib.vod().vodStreamCache().keys();
        ids.sort();
        return ids;
    }
};

TEST_F(LibraryReload, AnEmptyListReloadsEverySectionAndRebuildsTheClients) {
    const std::vector<SectionRow> rows = sectionRows();
    // The table and the list of sections in the code must have the same length. A section added
    // there without a row here stops the test before it could pass with a gap.
    ASSERT_EQ(rows.size(), size_t(StartupTheme::kSyncableSections.size()));
    seedAll(rows);
    auto lib = makeLibrary(kProfile);
    for (const SectionRow& r : rows)
        EXPECT_FALSE(r.holds(*lib)) << r.name;
    // Taken after construction, which may already have made clients, so that only those of the
    // reload are counted.
    const size_t clientsBefore = directClients.size();
    LogCapture log;
    // An empty list stands for every section, not for none.
    runTask(lib->startup().reloadAfterSync({}));
    for (const SectionRow& r : rows)
        EXPECT_TRUE(r.holds(*lib)) << r.name;
    EXPECT_EQ(directClients.size(), clientsBefore + 1);
    bool logged = false;
    // The line is matched at both ends, since the time between them changes from run to run.
    for (const QString& line : log.messages(u"sync"))
        logged = logged || (line.startsWith(u"reloadAfterSync in "_s) && line.endsWith(u" sections=all"_s));
    EXPECT_TRUE(logged);
    // The quiet gate is closed for the length of a reload at most. If it stayed shut, the library
    // would go on holding back its notifications.
    EXPECT_FALSE(lib->uiQuiet());
    runTask(lib->dispose());
}

// The store holds new values for all sections, but each round names just one. Every row is then
// checked against a new library, so a name that read too much fails as surely as one that read
// nothing.
TEST_F(LibraryReload, EachSectionNameReadsItsOwnSectionOnly) {
    const std::vector<SectionRow> rows = sectionRows();
    seedAll(rows);
    for (const SectionRow& named : rows) {
        SCOPED_TRACE(named.name);
        auto lib = makeLibrary(kProfile);
        const size_t clientsBefore = directClients.size();
        runTask(lib->startup().reloadAfterSync({QString::fromLatin1(named.name)}));
        // The row is recognised by its address, which works because both loops walk the same
        // vector by reference. A copy in either loop would break the comparison.
        for (const SectionRow& r : rows)
            EXPECT_EQ(r.holds(*lib), &r == &named) << r.name;
        // Wrapped in a QByteArray so that the characters are compared and not two pointers. Only
        // the proxy section may add a client.
        EXPECT_EQ(directClients.size(), clientsBefore + (QByteArray(named.name) == "proxySettings" ? 1 : 0));
        runTask(lib->dispose());
    }
}

// A section name with no row in the table. It must be accepted and lead to no read, no prune and
// no notification.
TEST_F(LibraryReload, CaptionStyleAloneReadsNothingPrunesNothingAndDoesNotNotify) {
    const std::vector<SectionRow> rows = sectionRows();
    auto lib = libraryWithTwoSources();
    // Seeded after the library was filled, so the store is now ahead of memory in the other
    // sections and any needless read would show.
    seedAll(rows);
    auto changes = countChanges(*lib);
    const int revision = lib->sources().sourcesRevision();
    LogCapture log;
    runTask(lib->startup().reloadAfterSync({u"captionStyle"_s}));
    // Runs what was left for idle time, so a prune that was merely put off would also show in the
    // checks below.
    scheduler.runIdle();
    for (const SectionRow& r : rows) {
        // The source list is skipped, as the library already held two sources before the seed.
        if (QByteArray(r.name) != "sources") EXPECT_FALSE(r.holds(*lib)) << r.name;
    }
    EXPECT_EQ(lib->sources().sourcesRevision(), revision);
    EXPECT_EQ(vodIds(*lib), (QStringList{u"fa"_s, u"fb"_s}));
    // The live rows of the unknown source stay: the source list was not touched.
    EXPECT_EQ(sorted(runTask(lib->liveDb().listSourceIds())), (QStringList{u"a"_s, u"b"_s, u"x"_s}));
    EXPECT_EQ(*changes, 0);
    EXPECT_NE(log.find(u"reloadAfterSync skip notify (content unchanged)"_s), nullptr);
    EXPECT_FALSE(lib->uiQuiet());
    runTask(lib->dispose());
}

// Three edits of the stored list with growing effect. A rename changes neither the revision nor
// the data, disabling a source raises the revision but keeps its data, and only a removal takes
// the catalogue items and on-demand titles with it.
TEST_F(LibraryReload, ChangesOfTheSourceList) {
    struct Case {
        const char* name;
        QList<IptvSource> stored;
        bool revisionBumped;
        QStringList vodAfter;
        QStringList catalogAfter;
        int catalogWrites;
    };
    IptvSource::Fields disabled;
    disabled.enabled = false;
    const Case cases[] = {
        {"a rename keeps the revision",
         {sourceOf(u"a"_s, IptvSourceType::m3u, u"Alpha 2"_s),
          sourceOf(u"b"_s, IptvSourceType::m3u, u"Beta"_s)},
         false,
         {u"fa"_s, u"fb"_s},
         {u"ca"_s, u"cb"_s},
         0},
        {"disabling one bumps it",
         {sourceOf(u"a"_s, IptvSourceType::m3u, u"Alpha"_s),
          sourceOf(u"b"_s, IptvSourceType::m3u, u"Beta"_s, disabled)},
         true,
         {u"fa"_s, u"fb"_s},
         {u"ca"_s, u"cb"_s},
         0},
        {"removing one prunes its data",
         {sourceOf(u"a"_s, IptvSourceType::m3u, u"Alpha"_s)},
         true,
         {u"fa"_s},
         {u"ca"_s},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The writer is shared by all cases, so the writes of the case before are dropped to keep
        // the count per case.
        persistence->writes.clear();
        auto lib = libraryWithTwoSources();
        // Read after the two sources were loaded, which may itself have raised it. Only the step
        // made by the reload is compared.
        const int revision = lib->sources().sourcesRevision();
        // Changes the store alone, as a profile sync does. The library still holds the old list
        // until it reloads.
        runTask(lib->store().saveSources(c.stored));
        LogCapture log;
        runTask(lib->startup().reloadAfterSync({u"sources"_s}));
        EXPECT_EQ(lib->sources().sources().size(), c.stored.size());
        // For the rename this is the proof that the new name "Alpha 2" arrived, although the
        // revision did not move.
        EXPECT_EQ(lib->sources().sources().first().name(), c.stored.first().name());
        EXPECT_EQ(lib->sources().sourcesRevision(), revision + (c.revisionBumped ? 1 : 0));
        EXPECT_EQ(vodIds(*lib), c.vodAfter);
        EXPECT_EQ(idsOf(lib->catalog()), c.catalogAfter);
        EXPECT_EQ(catalogWrites(), c.catalogWrites);
        // The sources were touched: the orphan prune ran in full and dropped what no source owns.
        QStringList live;
        // The expected owners are simply the stored sources, disabled ones included. "x" is
        // missing from every case and so must always be pruned. The ids are stored in alphabetical
        // order, so they match the sorted result.
        for (const IptvSource& s : c.stored)
            live.append(s.id());
        EXPECT_EQ(sorted(runTask(lib->liveDb().listSourceIds())), live);
        EXPECT_TRUE(lib->startup().sourcesLoaded());
        runTask(lib->dispose());
    }
}

// Mixes readable and damaged sections in one full reload. Each is judged on its own: a failed read
// leaves the value in memory alone, and a failed source list also holds back every prune.
TEST_F(LibraryReload, AnUnreadableSectionKeepsItsValueAndAnUnreadableSourceListPrunesNothing) {
    auto lib = libraryWithTwoSources();
    const IptvCategory category(IptvCategory::Fields{.id = u"g1"_s, .name = u"Films"_s, .sourceId = u"a"_s});
    // Set in memory alone. The stored text is damaged below, so if the category is still there
    // after the reload, it was kept and not read again.
    lib->live().categories().setList({category});
    const int revision = lib->sources().sourcesRevision();
    runTask(prefs->setString(u"profile.p1.iptv_sources"_s, u"{not a list"_s));
    runTask(prefs->setString(u"profile.p1.iptv_categories"_s, u"{not a list"_s));
    runTask(lib->store().saveFavoriteChannelIds({u"la"_s}));
    runTask(lib->startup().reloadAfterSync({}));
    // The readable section was taken, the unreadable ones kept what was there.
    EXPECT_EQ(lib->live().pins().favoriteChannelIds(), QStringList{u"la"_s});
    EXPECT_EQ(lib->live().categories().list().size(), 1);
    EXPECT_TRUE(lib->sources().sourcesUnreadable());
    EXPECT_EQ(lib->sources().sources().size(), 2);
    EXPECT_EQ(lib->sources().sourcesRevision(), revision);
    EXPECT_EQ(idsOf(lib->catalog()), (QStringList{u"ca"_s, u"cb"_s}));
    EXPECT_EQ(catalogWrites(), 0);
    // The rows of "x" stay although no known source owns them: after a failed read the old list in
    // memory is not taken as grounds for deleting.
    EXPECT_EQ(sorted(runTask(lib->liveDb().listSourceIds())), (QStringList{u"a"_s, u"b"_s, u"x"_s}));
    EXPECT_EQ(vodIds(*lib), (QStringList{u"fa"_s, u"fb"_s}));
    runTask(lib->dispose());
}

TEST_F(LibraryReload, AFailingStepStillRestoresTheGateReloadsThePinsAndReachesTheCaller) {
    // Off while the library is built, since its constructor may ask for a client too, and switched
    // on just before the reload. The factory holds a reference to it, so it is declared before the
    // library and outlives it.
    bool failClients = false;
    LibraryProviderOptions o = options();
    o.createDirectClient = [&failClients]() -> HttpClientPtr {
        if (failClients) throw std::runtime_error("no sockets");
        return std::make_shared<MarkerHttpClient>(u"direct"_s);
    };
    auto lib = std::make_unique<LibraryProvider>(kProfile, std::nullopt, std::move(o));
    // The pinned channel must be known somewhere for its id to become an item, and here the
    // catalogue provides it.
    lib->setCatalog({liveChannel(u"f1"_s, u"a"_s)});
    runTask(lib->store().saveFavoriteChannelIds({u"f1"_s}));
    failClients = true;
    LogCapture log;
    // Both sections are named so that one read succeeds while rebuilding the client for the other
    // throws. The exception has to pass through the awaited task to the caller, and the closing
    // steps must run on the way.
    EXPECT_THROW(runTask(lib->startup().reloadAfterSync({u"proxySettings"_s, u"favoriteChannels"_s})),
                 std::runtime_error);
    EXPECT_FALSE(lib->uiQuiet());
    // The favourite read before the failure is loaded as a channel.
    EXPECT_EQ(idsOf(lib->live().pins().favoriteChannelItems()), QStringList{u"f1"_s});
    // The closing summary is written even though the reload failed, which shows that the steps at
    // its end are not skipped by the exception.
    bool summary = false;
    for (const QString& line : log.messages(u"sources"))
        summary = summary || line.startsWith(u"summary reason=profile-sync"_s);
    EXPECT_TRUE(summary);
    runTask(lib->dispose());
}

struct RebuildSync {
    QString id;
    bool refreshVod;
    QString reason;
    // Taken from the fake timers, so the gaps between syncs can be compared exactly.
    int64_t atMs;
};

// A free coroutine for the same reason as seedHistory(): the strings are moved into its own frame.
// It records and returns without waiting, so the gaps seen in the test come from the rebuild
// alone.
QCoro::Task<> recordRebuildSync(std::vector<RebuildSync>* out, FakeTimerSource* timers, QString id,
                                bool refreshVod, QString reason) {
    out->push_back({std::move(id), refreshVod, std::move(reason), timers->nowMillis()});
    co_return;
}

TEST_F(LibraryReload, TheRebuildSyncsTheEmptySourcesOneAtATime) {
    const DateTime now = clock.now();
    // Gives a source the sync time of so many hours ago: synced(5) is 18000 seconds before now, a
    // whole number as the field needs.
    auto synced = [&](double hoursAgo) {
        IptvSource::Fields f;
        f.lastSyncedAt = now.addSeconds(-int64_t(hoursAgo * 3600));
        return f;
    };
    IptvSource::Fields off;
    off.enabled = false;
    struct Case {
        const char* name;
        QList<IptvSource> sources;
        std::vector<QString> order; // the syncs, in order
        // Runs parallel to the order above, one entry per sync, so the two lists must have the
        // same length.
        std::vector<bool> refreshVod;
        QString line;
    };
    // Only "full" has a catalogue item. Of the empty sources, "jf" was never synced and goes
    // first; "m3u-old" at 25 hours comes next, as "Alpha" sorts before "zeta". "xt-recent" is
    // taken at 5 hours without a refresh of its titles, while "m3u-recent" of the same age is left
    // alone. The disabled source and the demo source are passed over. In the second case the
    // disabled one is not counted, hence sources=2.
    const Case cases[] = {
        {"empty sources, media servers first, then by name",
         {sourceOf(u"full"_s, IptvSourceType::m3u, u"Full"_s, synced(1)),
          sourceOf(u"m3u-recent"_s, IptvSourceType::m3u, u"Recent"_s, synced(5)),
          sourceOf(u"xt-recent"_s, IptvSourceType::xtream, u"zeta"_s, synced(5)),
          sourceOf(u"m3u-old"_s, IptvSourceType::m3u, u"Alpha"_s, synced(25)),
          sourceOf(u"off"_s, IptvSourceType::m3u, u"Off"_s, off),
          sourceOf(u"demo-open-movies"_s, IptvSourceType::custom, u"Demo"_s),
          sourceOf(u"jf"_s, IptvSourceType::jellyfin, u"Media"_s)},
         {u"jf"_s, u"m3u-old"_s, u"xt-recent"_s},
         {true, true, false},
         u"rebuildCatalog start reason=profile-sync n=3 kinds=jellyfin,m3u,xtream"_s},
        {"every shelf warm",
         {sourceOf(u"full"_s, IptvSourceType::m3u, u"Full"_s, synced(1)),
          sourceOf(u"m3u-recent"_s, IptvSourceType::m3u, u"Recent"_s, synced(5)),
          sourceOf(u"off"_s, IptvSourceType::m3u, u"Off"_s, off)},
         {},
         {},
         u"rebuildCatalog skip reason=profile-sync (shelves warm) sources=2"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(profileFolder()));
        auto lib = makeLibrary(kProfile);
        runTask(lib->store().saveSources(c.sources));
        runTask(lib->sources().loadSourcesFromStore());
        // This one item makes "full" a source with content. It is also what lets the history entry
        // with the same id find its way back to that source.
        lib->setCatalog({itemOf(u"c1"_s, MediaOrigin::iptvM3u, u"full"_s)});
        // A history item whose source is gone, known under exactly one current source.
        lib->history().setHistory({itemOf(u"c1"_s, MediaOrigin::iptvM3u, u"gone"_s)});
        std::vector<RebuildSync> syncs;
        // The closure only forwards to the free coroutine. It is stored in the library, and the
        // list it refers to is declared after the library, so no sync may still run when the round
        // ends; the rebuild and the disposal are both awaited for that.
        lib->sync().syncSourceHook = [&syncs, this](QString id, bool, bool refreshVod, QString reason) {
            return recordRebuildSync(&syncs, &timers, std::move(id), refreshVod, std::move(reason));
        };
        // The home screen counts as settled, so a wait for it cannot shift the first sync away
        // from time zero.
        lib->markHomeRevealSettled(u"reveal"_s);
        LogCapture log;
        const int64_t start = timers.nowMillis();
        QCoro::Task<> rebuild = lib->startup().rebuildCatalogFromSources();
        // On every pass of the loop (which also runs the database work), the fake clock jumps to
        // the next wait, so the waits between the syncs pass without real time.
        QTimer jump;
        // A zero interval makes the timer fire on each pass of the event loop, as soon as pending
        // events are handled.
        jump.setInterval(0);
        QObject::connect(&jump, &QTimer::timeout, [this] {
            // A negative value means that nothing is waiting, and the clock then stays where it
            // is. Otherwise it moves by exactly the time left, so no wait is overshot and the
            // recorded times remain exact.
            if (const int64_t next = timers.nextDueInMillis(); next >= 0)
                timers.advance(std::chrono::milliseconds(next));
        });
        jump.start();
        runTask(std::move(rebuild));
        // An assertion, because the loop below uses the same index for the recorded and the
        // expected lists.
        ASSERT_EQ(syncs.size(), c.order.size());
        for (size_t i = 0; i < syncs.size(); ++i) {
            EXPECT_EQ(syncs[i].id, c.order[i]);
            EXPECT_EQ(syncs[i].refreshVod, c.refreshVod[i]) << syncs[i].id.toStdString();
            EXPECT_EQ(syncs[i].reason, u"rebuild-catalog"_s);
            // The first sync starts at once and each later one 1500 ms after the one before: 0,
            // 1500 and 3000 ms for the three of the first case.
            EXPECT_EQ(syncs[i].atMs - start, int64_t(i) * 1500);
        }
        EXPECT_TRUE(log.messages(u"source").contains(c.line))
            << log.messages(u"source").join(u'\n').toStdString();
        // The orphan healing ran in both cases.
        ASSERT_EQ(lib->history().history().size(), 1);
        // The entry pointed to "gone" and now points to "full", the single current source that has
        // the item. This must hold in the warm case too, where no sync ran.
        EXPECT_EQ(lib->history().history().first().sourceId(), std::optional<QString>(u"full"_s));
        runTask(lib->dispose());
    }
}

} // namespace
} // namespace zelv::test
