// The group index and the home previews over a real catalogue database: the in-memory build
// (what it keeps, its restart when the cache grows, its stop when the revision moves), the
// coalesced database rebuild and what holds it back, the merge of the database's groups with
// memory's, the shelves' previews and their cache, and the catalogue group rows.

#include "ingest/plans/vod_search_index.h"
#include "ingest/sync_worker/sync_scheduler.h"
#include "library/core/library_test_env.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/iptv_search_query.h"
#include "services/app_services/stored_parental_lock_provider.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

MediaItem titleOf(const QString& id, const QString& sourceId, const std::optional<QString>& group,
                  MediaKind kind = MediaKind::vod, MediaItem::Data extra = {}) {
    extra.kind = kind;
    extra.group = group;
    return itemOf(id, MediaOrigin::customCatalog, sourceId, {}, std::move(extra));
}

// A clock that moves 10 ms at every reading: each slice check finds its budget spent, so the
// in-memory build yields at every checkpoint.
class TickingClock final : public Clock {
public:
    explicit TickingClock(const Clock& base) : m_base(base) {}
    DateTime now() const override { return m_base.now(); }
    int64_t monotonicMicros() const override { return m_micros += 10000; }

private:
    const Clock& m_base;
    mutable int64_t m_micros = 0;
};

class TickingTimers final : public TimerSource {
public:
    TickingTimers(TimerSource& inner) : m_inner(inner), m_clock(inner.clock()) {}
    QCoro::Task<> sleep(std::chrono::milliseconds ms) override { return m_inner.sleep(ms); }
    std::unique_ptr<LoopTimer> newTimer(std::function<void()> onTimeout, TimerPrecision precision) override {
        return m_inner.newTimer(std::move(onTimeout), precision);
    }
    const Clock& clock() const override { return m_clock; }

private:
    TimerSource& m_inner;
    TickingClock m_clock;
};

QCoro::Task<SyncJobResult> holdUntil(Promise<> release) {
    co_await release;
    co_return SyncJobResult{};
}

class VodGroupIndexTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        ASSERT_TRUE(QDir().mkpath(profileFolder()));
        LibraryProviderOptions o = options();
        o.syncClient.scheduler = &syncScheduler;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, o);
        lib->sources().setSources({sourceOf(u"s"_s, T::custom), sourceOf(u"t"_s, T::custom)});
        lib->sources().markSourceListLoaded();
        lib->vod().locale().platformLanguageCode = [] { return u"en"_s; };
    }
    void TearDown() override {
        if (release) release->complete();
        if (lib) runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    VodTheme& vod() { return lib->vod(); }
    VodGroupIndex& groups() { return lib->vod().groups(); }
    void setCache(const QList<MediaItem>& items) {
        QHash<QString, MediaItem> cache;
        for (const MediaItem& item : items)
            cache.insert(item.id(), item);
        vod().setVodStreamCache(std::move(cache));
        vod().store().touchVodCache();
    }
    static QStringList idsOf(const QList<MediaItem>& items) {
        QStringList ids;
        for (const MediaItem& item : items)
            ids.append(item.id());
        ids.sort();
        return ids;
    }
    QStringList groupIds(const QString& name) {
        const QList<MediaItem>* items = groups().vodGroupIndex()->find(name);
        return items ? idsOf(*items) : QStringList{u"<absent>"_s};
    }
    // A catalogue writer job runs in the scheduler until release.
    void busyWriter() {
        release.emplace();
        running.emplace(syncScheduler.enqueue([r = *release] { return holdUntil(r); }, u"xtreamVod:s"_s));
    }

    SyncScheduler syncScheduler;
    std::optional<Promise<>> release;
    std::optional<QCoro::Task<SyncJobResult>> running;
    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(VodGroupIndexTest, TheInMemoryBuildGroupsTheCacheAndPicksCandidates) {
    // Nothing in memory: no build, and the shelf comes from the catalogue.
    groups().scheduleVodGroupIndexBuild();
    EXPECT_FALSE(groups().vodGroupIndexBuild());
    lib->setCatalog({titleOf(u"cat"_s, u"s"_s, u"Action"_s)});
    EXPECT_EQ(idsOf(groups().vodPreview(10, false)), QStringList{u"cat"_s});

    MediaItem::Data episode;
    episode.seriesId = u"ser"_s;
    episode.episodeNumber = 2;
    setCache({titleOf(u"f1"_s, u"s"_s, u"Action"_s), titleOf(u"f2"_s, u"t"_s, u"Action"_s),
              titleOf(u"f3"_s, u"s"_s, std::nullopt),
              titleOf(u"ser"_s, u"s"_s, u"Shows"_s, MediaKind::series),
              titleOf(u"ep"_s, u"s"_s, u"Shows"_s, MediaKind::vod, episode),
              titleOf(u"ch"_s, u"s"_s, u"News"_s, MediaKind::live)});
    EXPECT_FALSE(groups().vodGroupIndexCurrent());
    runTask(groups().ensureVodGroupIndex());
    ASSERT_TRUE(groups().vodGroupIndexCurrent());
    EXPECT_EQ(groupIds(u"Action"_s), (QStringList{u"f1"_s, u"f2"_s}));
    EXPECT_EQ(groupIds(u""_s), QStringList{u"f3"_s});
    EXPECT_EQ(groupIds(u"Shows"_s), (QStringList{u"ep"_s, u"ser"_s}));
    EXPECT_EQ(groupIds(u"News"_s), QStringList{u"ch"_s});
    EXPECT_EQ(idsOf(*groups().vodMoviePreviews()), (QStringList{u"f1"_s, u"f2"_s, u"f3"_s}));
    EXPECT_EQ(idsOf(*groups().vodSeriesPreviews()), QStringList{u"ser"_s});
    EXPECT_EQ(groups().vodPreviewRevision(), 1);

    // A content change clears the index and its candidates.
    vod().store().touchVodCache();
    EXPECT_FALSE(groups().vodGroupIndex());
    EXPECT_FALSE(groups().vodMoviePreviews());
}

TEST_F(VodGroupIndexTest, TheBuildRestartsOnAGrownCacheAndStopsOnAMovedRevision) {
    TickingTimers ticking(timers);
    UiStallWatchdog::resetForTesting(ticking);
    QList<MediaItem> many;
    for (int i = 0; i < 200; ++i)
        many.append(titleOf(u"f%1"_s.arg(i), u"s"_s, u"G%1"_s.arg(i % 7)));
    enum class After { restarted, stopped, stored };
    struct Case {
        const char* name;
        std::function<void()> atFirstYield;
        After after;
    };
    const Case cases[] = {
        {"an item joins the cache",
         [&] {
             QHash<QString, MediaItem> cache = vod().vodStreamCache();
             cache.insert(u"late"_s, titleOf(u"late"_s, u"s"_s, u"G0"_s));
             vod().setVodStreamCache(std::move(cache));
         },
         After::restarted},
        {"the revision moves", [&] { vod().store().touchVodCache(); }, After::stopped},
        {"nothing changes", [] {}, After::stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCache(many);
        bool first = true;
        scheduler.onYield = [&](const RecordingFrameScheduler::Yield& y) {
            if (!first || y.label != u"vod-group-index-build"_s) return;
            first = false;
            c.atFirstYield();
        };
        groups().scheduleVodGroupIndexBuild();
        ASSERT_TRUE(groups().vodGroupIndexBuilding());
        const Promise<> firstRun = *groups().vodGroupIndexBuild();
        runTask(firstRun.future());
        scheduler.onYield = {};
        EXPECT_FALSE(first);
        switch (c.after) {
        case After::restarted:
            // Nothing stored from the first walk; the new one takes the new title.
            ASSERT_TRUE(groups().vodGroupIndexBuilding());
            EXPECT_FALSE(groups().vodGroupIndexCurrent());
            runTask(groups().vodGroupIndexBuild()->future());
            ASSERT_TRUE(groups().vodGroupIndexCurrent());
            EXPECT_TRUE(groupIds(u"G0"_s).contains(u"late"_s));
            break;
        case After::stopped:
            EXPECT_FALSE(groups().vodGroupIndexBuilding());
            EXPECT_FALSE(groups().vodGroupIndexCurrent());
            break;
        case After::stored:
            EXPECT_TRUE(groups().vodGroupIndexCurrent());
            EXPECT_EQ(groupIds(u"G0"_s).size(), 29);
            break;
        }
    }
    UiStallWatchdog::resetForTesting(timers);
}

TEST_F(VodGroupIndexTest, TheDatabasePassKeepsMemoryGroupsWithVisibleItems) {
    // Memory's index before the switch: a group the database lacks, one of a removed source.
    setCache({titleOf(u"m1"_s, u"s"_s, u"Local picks"_s), titleOf(u"k1"_s, u"s"_s, u"Kids"_s),
              titleOf(u"g1"_s, u"gone"_s, u"Gone"_s)});
    runTask(groups().ensureVodGroupIndex());
    ASSERT_FALSE(vod().useVodDb());
    ASSERT_EQ(groupIds(u"Gone"_s), QStringList{u"g1"_s});
    runTask(lib->vodDb().replaceSourceVod(
        {titleOf(u"d1"_s, u"s"_s, u"Drama"_s), titleOf(u"d2"_s, u"s"_s, u"Kids"_s)}, u"s"_s));
    runTask(vod().enableVodDb(u"test"_s));
    LogCapture log;
    runTask(groups().ensureVodGroupIndex());
    ASSERT_TRUE(groups().vodGroupIndexCurrent());
    EXPECT_EQ(groups().vodGroupIndex()->keys(), (QStringList{u"Drama"_s, u"Kids"_s, u"Local picks"_s}));
    EXPECT_EQ(groupIds(u"Drama"_s), QStringList{});
    EXPECT_EQ(groupIds(u"Kids"_s), QStringList{u"k1"_s});
    EXPECT_EQ(groupIds(u"Local picks"_s), QStringList{u"m1"_s});
    EXPECT_EQ(groupIds(u"Gone"_s), QStringList{u"<absent>"_s});
    const QStringList lines = log.messages(u"vod");
    EXPECT_TRUE(lines.contains(u"group-index counts query begin allowed=2"_s))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(u"group-index from-db done groups=3"_s).size() == 1);
    // The previews came from the database (the switch upserted memory's titles of listed sources).
    EXPECT_EQ(idsOf(*groups().vodMoviePreviews()), (QStringList{u"d1"_s, u"d2"_s, u"k1"_s, u"m1"_s}));
}

TEST_F(VodGroupIndexTest, RebuildsCoalesceAndWaitWhileHeldBack) {
    runTask(lib->vodDb().replaceSourceVod({titleOf(u"d1"_s, u"s"_s, u"Drama"_s)}, u"s"_s));
    runTask(vod().enableVodDb(u"test"_s));

    // Three asks during a running pass: one pass more.
    {
        LogCapture log;
        int asks = 0;
        scheduler.onYield = [&](const RecordingFrameScheduler::Yield& y) {
            if (y.label == u"vod-group-index-enter"_s && asks == 0)
                for (; asks < 3; ++asks)
                    groups().requestVodGroupIndexRebuild();
        };
        runTask(groups().rebuildVodGroupIndexCoalesced());
        if (groups().vodGroupIndexRebuildRunning()) runTask(groups().rebuildVodGroupIndexCoalesced());
        scheduler.onYield = {};
        EXPECT_EQ(log.messages(u"vod").filter(u"group-index from-db start"_s).size(), 2);
        EXPECT_FALSE(groups().vodGroupIndexRebuildRunning());
    }

    struct Case {
        const char* name;
        std::function<void()> hold;
        std::function<void()> lift;
    };
    const Case cases[] = {
        {"the abort flag", [&] { groups().setVodGroupIndexAbort(); },
         [&] { groups().clearVodGroupIndexAbort(); }},
        {"a catalogue writer job", [&] { busyWriter(); },
         [&] {
             release->complete();
             runTask(std::move(*running));
             running.reset();
             release.reset();
         }},
        {"a manual sync's focus hold", [&] { lib->beginManualSyncFocusHold(u"s"_s); },
         [&] { lib->scheduleEndManualSyncFocusHold(u"s"_s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vod().setPostHydrateIndexesPending(false);
        c.hold();
        LogCapture log;
        runTask(groups().rebuildVodGroupIndexCoalesced());
        EXPECT_FALSE(groups().vodGroupIndexRebuildRunning());
        EXPECT_TRUE(vod().postHydrateIndexesPending());
        EXPECT_TRUE(log.messages(u"vod").filter(u"from-db start"_s).isEmpty());
        c.lift();
    }
    // A manual sync aborts the index work until a screen asks for it.
    lib->abortOpportunisticWorkForManualSync(u"s"_s);
    EXPECT_TRUE(groups().vodGroupIndexAbort());
    runTask(groups().ensureVodGroupIndex());
    EXPECT_FALSE(groups().vodGroupIndexAbort());
    EXPECT_TRUE(groups().vodGroupIndexCurrent());
}

// A refreshed title goes into what was derived from the cache without a rebuild: its haystack
// and its group's list change in place and the revision stays; a holder of the old list keeps
// the old content, a title that moved group leaves its old list, and an unknown group is left
// alone.
TEST_F(VodGroupIndexTest, ARefreshedTitleReplacesItsHaystackAndGroupEntryInPlace) {
    setCache({titleOf(u"f1"_s, u"s"_s, u"Action"_s), titleOf(u"f2"_s, u"s"_s, u"Action"_s),
              titleOf(u"d1"_s, u"s"_s, u"Drama"_s)});
    runTask(groups().ensureVodGroupIndex());
    ASSERT_TRUE(groups().vodGroupIndexCurrent());
    VodFamilies& families = vod().families();
    families.scheduleVodSearchHayBuild();
    const QDeadlineTimer deadline(30000);
    while (families.vodSearchHayBuilding() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(families.vodSearchHay());
    ASSERT_EQ(families.vodSearchHayRevision(), vod().vodRevision());
    const int revision = vod().vodRevision();
    const QList<MediaItem> heldAction = *groups().vodGroupIndex()->find(u"Action"_s);
    const auto finds = [&](const QString& id, const QString& text) {
        return VodSearchIndex::matchesTokens(families.vodSearchHay()->value(id),
                                             IptvSearchQuery::tokens(text));
    };
    const auto titleIn = [&](const QString& group, const QString& id) {
        for (const MediaItem& m : *groups().vodGroupIndex()->find(group))
            if (m.id() == id) return m.title();
        return u"<absent>"_s;
    };
    const auto retitled = [&](const QString& id, const QString& title, const std::optional<QString>& group) {
        MediaItem::Data d = vod().vodStreamCache().value(id).data();
        d.title = title;
        d.group = group;
        return MediaItem(std::move(d));
    };

    // Same group, new title.
    vod().store().replaceVodCacheItem(retitled(u"f1"_s, u"Night Harbour"_s, u"Action"_s));
    EXPECT_EQ(vod().vodRevision(), revision);
    EXPECT_TRUE(groups().vodGroupIndexCurrent());
    EXPECT_TRUE(finds(u"f1"_s, u"harbour night"_s));
    EXPECT_FALSE(finds(u"f1"_s, u"f1"_s));
    EXPECT_TRUE(finds(u"f2"_s, u"f2"_s));
    EXPECT_EQ(titleIn(u"Action"_s, u"f1"_s), u"Night Harbour"_s);
    EXPECT_EQ(groupIds(u"Action"_s), (QStringList{u"f1"_s, u"f2"_s}));
    for (const MediaItem& m : heldAction)
        if (m.id() == u"f1"_s) EXPECT_EQ(m.title(), u"f1"_s) << "the held list is a copy";

    // No group of its own: it stays in the group of its previous entry.
    vod().store().replaceVodCacheItem(retitled(u"f2"_s, u"Storm Garden"_s, std::nullopt));
    EXPECT_EQ(titleIn(u"Action"_s, u"f2"_s), u"Storm Garden"_s);

    // Moved to another indexed group: it joins that list and leaves the old one.
    vod().store().replaceVodCacheItem(retitled(u"f1"_s, u"Night Harbour"_s, u"Drama"_s));
    EXPECT_EQ(groupIds(u"Drama"_s), (QStringList{u"d1"_s, u"f1"_s}));
    EXPECT_EQ(groupIds(u"Action"_s), QStringList{u"f2"_s});

    // A new title of a group the index does not have: the index is left alone, the haystack
    // gains it.
    vod().store().replaceVodCacheItem(titleOf(u"w1"_s, u"s"_s, u"Western"_s));
    EXPECT_EQ(groupIds(u"Western"_s), QStringList{u"<absent>"_s});
    EXPECT_TRUE(finds(u"w1"_s, u"w1"_s));
    EXPECT_EQ(vod().vodRevision(), revision);
}

TEST_F(VodGroupIndexTest, ShelvesTakeTheirKindAndAreCachedPerInput) {
    MediaItem::Data episode;
    episode.seasonNumber = 1;
    setCache({titleOf(u"f1"_s, u"s"_s, u"A"_s), titleOf(u"f2"_s, u"t"_s, u"A"_s),
              titleOf(u"ser"_s, u"s"_s, u"B"_s, MediaKind::series),
              titleOf(u"ep"_s, u"s"_s, u"B"_s, MediaKind::vod, episode),
              titleOf(u"ch"_s, u"s"_s, u"C"_s, MediaKind::live)});
    lib->setCatalog({titleOf(u"loc"_s, u"s"_s, u"A"_s, MediaKind::local),
                     titleOf(u"ch2"_s, u"s"_s, u"C"_s, MediaKind::live)});
    // Before the index: from memory and the catalogue, and the build starts.
    EXPECT_EQ(idsOf(groups().vodPreview(10, false)), (QStringList{u"f1"_s, u"f2"_s, u"loc"_s}));
    EXPECT_TRUE(groups().vodGroupIndexCurrent());
    EXPECT_EQ(idsOf(groups().vodPreview(10, true)), QStringList{u"ser"_s});
    EXPECT_EQ(groups().vodPreview(1, false).size(), 1);

    const QList<MediaItem> a = groups().vodPreview(10, false);
    const QList<MediaItem> b = groups().vodPreview(10, false);
    EXPECT_EQ(a.constData(), b.constData());
    // A parental lock: its filter stamp is part of the key; a locked source's titles go.
    auto lock = std::make_shared<StoredParentalLockProvider>(u"p1"_s, Clock::system());
    runTask(lock->load());
    lib->sources().parentalLock = lock;
    const QList<MediaItem> c = groups().vodPreview(10, false);
    EXPECT_NE(c.constData(), b.constData());
    runTask(lock->setPin(u"1234"_s));
    runTask(lock->setHiddenSourceIds({u"t"_s}));
    lock->lockSession();
    EXPECT_EQ(idsOf(groups().vodPreview(10, false)), (QStringList{u"f1"_s, u"loc"_s}));
}

TEST_F(VodGroupIndexTest, CatalogueGroupRows) {
    const auto titles = [](const QString& group, int n, const QString& source = u"s"_s) {
        QList<MediaItem> out;
        for (int i = 0; i < n; ++i)
            out.append(titleOf(group + QString::number(i), source, group));
        return out;
    };
    // Generic names only: no rows.
    lib->setCatalog(titles(u"Movies"_s, 5) + titles(u"series"_s, 5));
    EXPECT_TRUE(groups().catalogGroupPreviews({}).isEmpty());

    // Five groups with enough titles give four rows of at most twelve; the shown ids are left
    // out, and a group left with two gives no row.
    lib->setCatalog(titles(u"Action"_s, 20) + titles(u"Drama"_s, 5) + titles(u"Kids"_s, 4) +
                    titles(u"Noir"_s, 4) + titles(u"Sport"_s, 4));
    QList<CatalogGroupPreview> rows = groups().catalogGroupPreviews({});
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0).title, u"Action"_s);
    EXPECT_EQ(rows.at(0).items.size(), 12);
    rows = groups().catalogGroupPreviews({u"Drama0"_s, u"Drama1"_s, u"Drama2"_s});
    QStringList titlesShown;
    for (const CatalogGroupPreview& p : rows)
        titlesShown.append(p.title);
    EXPECT_EQ(titlesShown, (QStringList{u"Action"_s, u"Kids"_s, u"Noir"_s, u"Sport"_s}));

    // Cached while the inputs stay; a new catalogue list or other languages rebuild the buckets.
    const QList<CatalogGroupBucket> first = groups().catalogGroupBuckets();
    EXPECT_EQ(groups().catalogGroupBuckets().constData(), first.constData());
    vod().locale().preferredContentLangsResolver = [] { return QStringList{u"de"_s}; };
    EXPECT_NE(groups().catalogGroupBuckets().constData(), first.constData());
    const QList<CatalogGroupBucket> second = groups().catalogGroupBuckets();
    lib->setCatalog(lib->catalog() + titles(u"Western"_s, 3));
    EXPECT_EQ(groups().catalogGroupBuckets().size(), second.size() + 1);

    // Without a current index the groups come from memory too, and the build starts.
    setCache(titles(u"Anime"_s, 3, u"t"_s));
    EXPECT_FALSE(groups().vodGroupIndexCurrent());
    bool anime = false;
    for (const CatalogGroupBucket& b : groups().catalogGroupBuckets())
        anime = anime || b.name == u"Anime"_s;
    EXPECT_TRUE(anime);
    EXPECT_TRUE(groups().vodGroupIndexCurrent());
}

// The per-title answers the buckets keep across builds must follow the languages and every
// edit of a title: the order within a group moves with the preferred languages, an edited title
// and its new languages; a bucket shows the title as it is now.
TEST_F(VodGroupIndexTest, GroupRowsFollowLanguagesAndEditedTitles) {
    const auto film = [](const QString& id, const QString& title, const QStringList& audio = {}) {
        MediaItem::Data d = titleOf(id, u"s"_s, u"Action"_s).data();
        d.title = title;
        d.audioLanguages = audio;
        return MediaItem(std::move(d));
    };
    const auto films = [this]() -> QStringList {
        for (const CatalogGroupBucket& b : groups().catalogGroupBuckets())
            if (b.name == u"Action"_s) {
                QStringList out;
                for (const MediaItem& item : b.items)
                    out.append(item.id() + u'=' + item.title());
                return out;
            }
        return {u"<absent>"_s};
    };
    QStringList langs{u"fr"_s};
    vod().locale().preferredContentLangsResolver = [&langs] { return langs; };
    setCache({film(u"f1"_s, u"Bravo"_s), film(u"f2"_s, u"Charlie"_s), film(u"f3"_s, u"Delta"_s, {u"fr"_s})});
    EXPECT_EQ(films(), (QStringList{u"f3=Delta"_s, u"f1=Bravo"_s, u"f2=Charlie"_s}));
    langs = {u"en"_s};
    EXPECT_EQ(films(), (QStringList{u"f1=Bravo"_s, u"f2=Charlie"_s, u"f3=Delta"_s}));
    setCache({film(u"f1"_s, u"Bravo"_s), film(u"f2"_s, u"Alpha"_s), film(u"f3"_s, u"Delta"_s, {u"fr"_s})});
    EXPECT_EQ(films(), (QStringList{u"f2=Alpha"_s, u"f1=Bravo"_s, u"f3=Delta"_s}));
    setCache({film(u"f1"_s, u"Bravo"_s), film(u"f2"_s, u"Alpha"_s), film(u"f3"_s, u"Delta"_s, {u"en"_s})});
    EXPECT_EQ(films(), (QStringList{u"f3=Delta"_s, u"f2=Alpha"_s, u"f1=Bravo"_s}));
    // The index built meanwhile (which keeps its titles' keys for the rows) files the same
    // titles the same way, and other languages still reorder them.
    runTask(groups().ensureVodGroupIndex());
    ASSERT_TRUE(groups().vodGroupIndexCurrent());
    EXPECT_EQ(films(), (QStringList{u"f3=Delta"_s, u"f2=Alpha"_s, u"f1=Bravo"_s}));
    langs = {u"fr"_s};
    EXPECT_EQ(films(), (QStringList{u"f2=Alpha"_s, u"f1=Bravo"_s, u"f3=Delta"_s}));
}

} // namespace
} // namespace zelv::test
