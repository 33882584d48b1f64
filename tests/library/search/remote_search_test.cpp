// The remote half of a search over custom catalogues: which catalogues are asked, their cached
// titles matched word by word in the one search folding, each id once, and a newer search
// stopping an older one before its next catalogue.

#include "library/core/library_test_env.h"
#include "library/search/library_search.h"
#include "library/search/remote_search.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

IptvSource catalogue(const QString& id, const QString& root, bool enabled = true) {
    return sourceOf(id, T::custom, u"Cat "_s + id, {.playlistUrl = root, .enabled = enabled});
}

MediaItem titled(const QString& id, const QString& title, const QString& sourceId,
                 MediaKind kind = MediaKind::vod) {
    MediaItem::Data d = itemOf(id, MediaOrigin::customCatalog, sourceId).data();
    d.title = title;
    d.kind = kind;
    return MediaItem(std::move(d));
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& m : items)
        out.append(m.id());
    return out;
}

class RemoteSearchTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->sources().setSources({catalogue(u"a"_s, u"https://cat.test/a"_s),
                                   catalogue(u"b"_s, u"https://cat.test/b"_s),
                                   catalogue(u"off"_s, u"https://cat.test/off"_s, false),
                                   catalogue(u"asset"_s, u"asset://catalogs/demo.json"_s),
                                   catalogue(u"file"_s, u"/home/u/catalog.json"_s)});
        lib->sources().markSourceListLoaded();
        lib->setCatalog({titled(u"a1"_s, u"Amélie"_s, u"a"_s), titled(u"a2"_s, u"Брат"_s, u"a"_s),
                         titled(u"a3"_s, u"Amélie Live"_s, u"a"_s, MediaKind::live),
                         titled(u"b1"_s, u"Le Fabuleux Destin d'Amélie Poulain"_s, u"b"_s),
                         titled(u"off1"_s, u"Amélie"_s, u"off"_s), titled(u"as1"_s, u"Amélie"_s, u"asset"_s),
                         titled(u"f1"_s, u"Amélie"_s, u"file"_s)});
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    RemoteSearch& remote() { return lib->search().remote(); }

    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(RemoteSearchTest, CachedTitlesMatchWordByWordInTheSearchFolding) {
    const struct {
        const char* query;
        QString source;
        int limit;
        QStringList want;
    } cases[] = {
        {"amelie", u"a"_s, 10, {u"a1"_s}},
        {"AMÉLIE", u"a"_s, 10, {u"a1"_s}},
        {"брат", u"a"_s, 10, {u"a2"_s}},
        {"destin amelie", u"b"_s, 10, {u"b1"_s}},
        {"amelie matrix", u"b"_s, 10, {}},
        {"  ", u"a"_s, 10, {}},
        {"!!", u"a"_s, 10, {}},
        {"amelie", u"a"_s, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            idsOf(remote().searchCachedCustomCatalogTitles(c.limit, QString::fromUtf8(c.query), c.source)),
            c.want)
            << c.query;
}

TEST_F(RemoteSearchTest, OnlyEnabledRemoteCataloguesAreAskedEachInTurn) {
    EXPECT_TRUE(RemoteSearch::isSearchableCatalog(catalogue(u"x"_s, u"https://h/x"_s)));
    EXPECT_FALSE(RemoteSearch::isSearchableCatalog(catalogue(u"x"_s, u"asset://catalogs/x.json"_s)));
    EXPECT_FALSE(RemoteSearch::isSearchableCatalog(catalogue(u"x"_s, u"file:///home/u/x.json"_s)));
    EXPECT_FALSE(RemoteSearch::isSearchableCatalog(catalogue(u"x"_s, u" "_s)));

    QList<QStringList> partials;
    const QList<MediaItem> hits = runTask(remote().searchRemoteCatalogs(
        u"amelie"_s, 40, nullptr, [&](QList<MediaItem> so) { partials.append(idsOf(so)); }, std::nullopt));
    EXPECT_EQ(idsOf(hits), (QStringList{u"a1"_s, u"b1"_s}));
    EXPECT_EQ(partials, (QList<QStringList>{{u"a1"_s}, {u"a1"_s, u"b1"_s}}));
    // One catalogue by its id; a blank query asks nothing.
    EXPECT_EQ(idsOf(runTask(remote().searchRemoteCatalogs(u"amelie"_s, 40, nullptr, {}, u"b"_s))),
              QStringList{u"b1"_s});
    EXPECT_TRUE(runTask(remote().searchRemoteCatalogs(u" "_s, 40, nullptr, {}, std::nullopt)).isEmpty());
    // A search that is no longer current stops before its next catalogue.
    int asked = 0;
    const QList<MediaItem> stale = runTask(remote().searchRemoteCatalogs(
        u"amelie"_s, 40, [&] { return ++asked <= 2; }, {}, std::nullopt));
    EXPECT_EQ(idsOf(stale), QStringList{u"a1"_s});

    // The program's remote search goes through the same catalogues.
    const QList<MediaItem> remoteHits = runTask(remote().searchRemoteSources(u"amelie"_s, {}, std::nullopt));
    EXPECT_EQ(idsOf(remoteHits), (QStringList{u"a1"_s, u"b1"_s}));
    EXPECT_TRUE(remote().hasRemoteSearchTargets());
}

} // namespace
} // namespace zelv::test
