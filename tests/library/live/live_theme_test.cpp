// The live theme's writes over a real live database: unchanged content, empty lists, a source
// that is not (or no longer) on the list; and its operations that are not built yet.

#include "library/core/library_test_env.h"
#include "library/core/not_built_calls.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/source_sync_outcome.h"
#include "library/sources/sources_theme.h"
#include "storage/live/live_channel_db.h"

namespace zelv::test {
namespace {

using T = IptvSourceType;

class LiveThemeTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->sources().setSources({sourceOf(QStringLiteral("s"), T::custom)});
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    QStringList liveIds(const QString& sourceId) {
        LivePageQuery q;
        q.sourceId = sourceId;
        q.limit = 100;
        QStringList ids;
        for (const LiveListingEntry& e : runTask(lib->liveDb().pageListings(q)))
            ids.append(e.item.id());
        return ids;
    }

    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(LiveThemeTest, WritesFollowTheSourcesRows) {
    LiveTheme& live = lib->live();
    int changes = 0;
    QObject::connect(&live, &LiveTheme::liveDbChanged, [&] { ++changes; });
    const MediaItem ch = itemOf(QStringLiteral("c1"), MediaOrigin::customCatalog, QStringLiteral("s"), {},
                                MediaItem::Data{.kind = MediaKind::live});
    runTask(live.replaceLiveSourceInDb({ch}, QStringLiteral("s")));
    EXPECT_TRUE(live.hasLiveDb());
    EXPECT_TRUE(live.liveDbSourceIds().contains(QStringLiteral("s")));
    EXPECT_EQ(liveIds(QStringLiteral("s")), QStringList{QStringLiteral("c1")});
    EXPECT_EQ(changes, 1);
    // Unchanged content is no write: the revision stays.
    const int revision = live.liveDbRevision();
    runTask(live.replaceLiveSourceInDb({ch}, QStringLiteral("s")));
    EXPECT_EQ(live.liveDbRevision(), revision);
    // An empty list empties the source.
    runTask(live.replaceLiveSourceInDb({}, QStringLiteral("s")));
    EXPECT_FALSE(live.liveDbSourceIds().contains(QStringLiteral("s")));
    EXPECT_GT(live.liveDbRevision(), revision);
    EXPECT_TRUE(liveIds(QStringLiteral("s")).isEmpty());

    // A source that is not on the list gets nothing written.
    EXPECT_THROW(runTask(live.replaceLiveSourceInDb({ch}, QStringLiteral("gone"))), SourceRemovedDuringSync);
    EXPECT_TRUE(liveIds(QStringLiteral("gone")).isEmpty());
}

TEST_F(LiveThemeTest, SourceIdsAreReadBackOnlyWhileTheDatabaseIsOn) {
    LiveTheme& live = lib->live();
    runTask(lib->liveDb().replaceSourceLive(
        {itemOf(QStringLiteral("c1"), MediaOrigin::customCatalog, QStringLiteral("s"), {},
                MediaItem::Data{.kind = MediaKind::live})},
        {}, {}, QStringLiteral("s")));
    live.noteLiveDbSource(QStringLiteral("stale"), true);
    runTask(live.refreshLiveDbSourceIds());
    EXPECT_TRUE(live.liveDbSourceIds().isEmpty()); // off: nothing is served from it
    live.markLiveDbOn();
    runTask(live.refreshLiveDbSourceIds());
    EXPECT_EQ(live.liveDbSourceIds(), QSet<QString>{QStringLiteral("s")});
    const int revision = live.liveDbRevision();
    live.forgetLiveDbSources({QStringLiteral("s")});
    EXPECT_TRUE(live.liveDbSourceIds().isEmpty());
    EXPECT_EQ(live.liveDbRevision(), revision + 1);
}

// What is not built answers "nothing to do" and tells each call; the merged-guide rule of the
// source itself still decides whether a source feeds the guide.
TEST_F(LiveThemeTest, NotBuiltOperationsAnswerNothingToDo) {
    LiveTheme& live = lib->live();
    NotBuiltCalls calls(live);
    EXPECT_TRUE(live.epgWarmFeedUrls().isEmpty());
    EXPECT_FALSE(live.epgHasAppliedPrograms());
    EXPECT_TRUE(live.collectMergedEpgUrls().isEmpty());
    IptvSource::Fields guide;
    guide.epgUrl = QStringLiteral("http://guide.test/a.xml");
    const IptvSource withGuide = sourceOf(QStringLiteral("g"), T::m3u, QStringLiteral("G"), guide);
    EXPECT_EQ(live.contributesMergedXmltv(withGuide), withGuide.contributesMergedXmltv(withGuide.epgUrl()));
    EXPECT_EQ(calls.calls.size(), 4u);
}

// The writers take the names of the guide's last snapshot: none until it publishes one.
TEST_F(LiveThemeTest, GuideDisplayNamesFollowTheSnapshot) {
    LiveTheme& live = lib->live();
    NotBuiltCalls calls(live);
    EXPECT_TRUE(live.epgDisplayNames().isEmpty());
    auto names = std::make_shared<GuideNames>();
    names->names.insert(QStringLiteral("one.fr"), QStringLiteral("Channel One"));
    live.families().setGuideNames(names);
    EXPECT_EQ(live.epgDisplayNames(), names->names);
    live.families().setGuideNames(std::make_shared<GuideNames>());
    EXPECT_TRUE(live.epgDisplayNames().isEmpty());
    EXPECT_TRUE(calls.calls.empty());
}

} // namespace
} // namespace zelv::test
