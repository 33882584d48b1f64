// The on-demand theme's writes over a real catalogue database: imports without titles, the
// switch, the source-id set, plans without rows, a source that is not on the list; the
// in-memory cache.

#include "ingest/plans/vod_ingest_plan.h"
#include "library/core/library_test_env.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/source_sync_outcome.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "storage/vod/vod_catalog_db.h"

namespace zelv::test {
namespace {

using T = IptvSourceType;

class VodThemeTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->sources().setSources({sourceOf(QStringLiteral("s"), T::custom),
                                   sourceOf(QStringLiteral("x"), T::xtream),
                                   sourceOf(QStringLiteral("off"), T::custom, QStringLiteral("Off"),
                                            IptvSource::Fields{.enabled = false})});
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    QSet<QString> vodIds(const QString& sourceId) { return runTask(lib->vodDb().idsForSource(sourceId)); }
    static MediaItem filmOf(const QString& sourceId) {
        return itemOf(u"f-" + sourceId, MediaOrigin::customCatalog, sourceId, {},
                      MediaItem::Data{.kind = MediaKind::vod});
    }

    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(VodThemeTest, WritesTakeTheTitlesAndFollowTheSources) {
    VodTheme& vod = lib->vod();
    const MediaItem ch = itemOf(QStringLiteral("c1"), MediaOrigin::customCatalog, QStringLiteral("s"), {},
                                MediaItem::Data{.kind = MediaKind::live});
    // Only live items and no replace: nothing is taken and the database stays shut.
    const auto none = runTask(vod.takeImportedVodToSqlite({ch}, false, QStringLiteral("s")));
    EXPECT_EQ(none.count, -1);
    EXPECT_EQ(none.rest.size(), 1);
    EXPECT_FALSE(vod.useVodDb());

    for (const QString& id : {QStringLiteral("s"), QStringLiteral("x"), QStringLiteral("off")}) {
        const auto taken = runTask(vod.takeImportedVodToSqlite({filmOf(id), ch}, true, id));
        EXPECT_EQ(taken.count, 1);
        ASSERT_EQ(taken.rest.size(), 1);
        EXPECT_EQ(taken.rest.first().id(), u"c1");
    }
    EXPECT_TRUE(vod.useVodDb());
    EXPECT_TRUE(vod.vodHydrated());
    EXPECT_EQ(vod.vodCacheCount(), 3);
    const int vodRevision = vod.vodRevision();
    const int dbRevision = vod.vodDbRevision();
    runTask(vod.enableVodDb(QStringLiteral("again")));
    EXPECT_EQ(vod.vodDbRevision(), dbRevision);
    // Only enabled sources count, and Xtream only with on-demand on.
    IptvSource::Changes noVod;
    noVod.vodEnabled = false;
    QList<IptvSource> list = lib->sources().sources();
    list[1] = list[1].copyWith(noVod);
    lib->sources().setSources(list);
    runTask(vod.refreshVodDbSourceIds());
    EXPECT_EQ(vod.vodDbSourceIds(), QSet<QString>{QStringLiteral("s")});

    const MediaItem film = filmOf(QStringLiteral("s"));
    runTask(vod.takeImportedVodToSqlite({film}, true, QStringLiteral("s")));
    EXPECT_TRUE(vod.vodDbSourceIds().contains(QStringLiteral("s")));
    EXPECT_TRUE(vod.hasVodCacheFor(QStringLiteral("s")));
    runTask(vod.applyVodPlan(std::make_shared<VodIngestPlan>(), true, QStringLiteral("s")));
    EXPECT_FALSE(vod.vodDbSourceIds().contains(QStringLiteral("s")));
    EXPECT_FALSE(vod.hasVodCacheFor(QStringLiteral("s")));
    EXPECT_TRUE(vodIds(QStringLiteral("s")).isEmpty());
    EXPECT_GT(vod.vodRevision(), vodRevision);

    // A source that is not on the list gets nothing written.
    EXPECT_THROW(runTask(vod.takeImportedVodToSqlite({film}, true, QStringLiteral("gone"))),
                 SourceRemovedDuringSync);
    EXPECT_TRUE(vodIds(QStringLiteral("gone")).isEmpty());
}

TEST_F(VodThemeTest, TheCacheKeepsKnownSourcesAndDropsARemovedOne) {
    VodTheme& vod = lib->vod();
    const MediaItem local = itemOf(QStringLiteral("l"), MediaOrigin::localFile, std::nullopt);
    vod.setVodStreamCache({{QStringLiteral("a"), filmOf(QStringLiteral("s"))},
                           {QStringLiteral("b"), filmOf(QStringLiteral("gone"))},
                           {QStringLiteral("c"), filmOf(QStringLiteral("x"))},
                           {QStringLiteral("l"), local}});
    EXPECT_EQ(vod.vodCacheCount(), 4); // the database is off: the cache counts
    vod.pruneVodStreamCache({QStringLiteral("s"), QStringLiteral("x")});
    EXPECT_EQ(QSet<QString>(vod.vodStreamCache().keyBegin(), vod.vodStreamCache().keyEnd()),
              QSet<QString>({QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("l")}));
    EXPECT_TRUE(vod.hasVodCacheFor(QStringLiteral("x")));
    vod.dropVodStreamCacheOfSource(QStringLiteral("x"));
    EXPECT_FALSE(vod.hasVodCacheFor(QStringLiteral("x")));
    EXPECT_EQ(QSet<QString>(vod.vodStreamCache().keyBegin(), vod.vodStreamCache().keyEnd()),
              QSet<QString>({QStringLiteral("a"), QStringLiteral("l")}));
}

TEST_F(VodThemeTest, TheFamilyMembersAnswerFromTheVariantIndex) {
    VodTheme& vod = lib->vod();
    EXPECT_FALSE(vod.vodVariantIndexBuilding());
    EXPECT_FALSE(vod.hasVodVariantIndex());
    // A plan's families are merged: the index exists without a build.
    runTask(vod.onVodPlanApplied(std::make_shared<VodIngestPlan>(), QStringLiteral("s")));
    EXPECT_TRUE(vod.hasVodVariantIndex());
    EXPECT_FALSE(vod.vodVariantIndexBuilding());
    EXPECT_EQ(vod.families().vodFamilySourceCount(filmOf(QStringLiteral("s"))), 1);

    // The post-hydrate indexes start the sliced build of a large cache.
    QHash<QString, MediaItem> cache;
    for (int i = 0; i < 2600; ++i) {
        const MediaItem f = itemOf(u"v" + QString::number(i), MediaOrigin::iptvXtream, QStringLiteral("x"),
                                   {}, MediaItem::Data{.kind = MediaKind::vod});
        cache.insert(f.id(), f);
    }
    vod.setVodStreamCache(cache);
    vod.store().touchVodCache();
    vod.setPostHydrateIndexesPending(true);
    vod.runPostHydrateIndexes();
    EXPECT_FALSE(vod.postHydrateIndexesPending());
    EXPECT_TRUE(vod.vodVariantIndexBuilding());
    // The group index and the families are both built: nothing answers "not built".
}

} // namespace
} // namespace zelv::test
