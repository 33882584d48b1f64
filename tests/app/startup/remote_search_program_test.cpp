// The remote half of a search through the program's library: a custom query catalogue added
// against nginx, and the search as the search screen starts it. The catalogue's own search is
// asked with the device's identity and answers its hit; the line of the search says what was
// asked, and the sources summary names only the missing media-server clients.

#include "app/startup/program_library.h"
#include "library/search/library_search.h"
#include "library/search/remote_search.h"

namespace zelv::test {
namespace {

class ProgramRemoteSearch : public ProgramLibrary {
protected:
    void serve() override {
        ProgramLibrary::serve();
        QDir().mkpath(nginx->root() + u"/cat"_s);
        QFile catalogue(nginx->root() + u"/cat/catalog.json"_s);
        ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
        catalogue.write(R"({"name":"Films","version":2,"capabilities":["search"],"items":[]})");
        catalogue.close();
        QFile page(nginx->root() + u"/cat/search"_s);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(R"({"items":[{"id":"amelie","title":"Amelie","type":"movie","url":"http://h/a.mp4"}]})");
        page.close();
    }
    int requestsTo(const QString& path) const {
        int n = 0;
        for (const QString& line : nginx->accessLog())
            n += line.contains(path);
        return n;
    }
};

TEST_F(ProgramRemoteSearch, AQueryCatalogueIsAskedWithTheDevicesIdentityAndAnswersItsHit) {
    start();
    const IptvSource cat = runTask(
        lib->sources().addCustomCatalogSource(nginx->url(u"/cat/catalog.json"_s), u"Films"_s, u"tok"_s));
    ASSERT_TRUE(spinUntil(
        [&] { return requestsTo(u"/cat/browse"_s) == 1 && !lib->syncingSourceIds().contains(cat.id()); }));
    EXPECT_EQ(requestsTo(u"/cat/catalog.json"_s), 2) << "the add probes the address, the sync fetches it";
    const QStringList missing = lib->unavailableServices();
    EXPECT_FALSE(missing.contains(u"catalogs"_s));
    EXPECT_FALSE(missing.contains(u"jellyfin"_s));

    RemoteSearch& remote = lib->search().remote();
    EXPECT_TRUE(remote.hasRemoteSearchTargets());
    QList<QList<MediaItem>> partials;
    const QList<MediaItem> hits = runTask(remote.searchRemoteSources(
        u"amelie"_s, [&](QList<MediaItem> so) { partials.append(so); }, std::nullopt));
    ASSERT_EQ(hits.size(), 1) << remote.lastRemoteSearchLine().toStdString();
    EXPECT_EQ(hits[0].title(), u"Amelie"_s);
    EXPECT_EQ(hits[0].sourceId(), cat.id());
    EXPECT_EQ(requestsTo(u"/cat/search?q=amelie&page=1"_s), 1)
        << nginx->accessLog().join(u'\n').toStdString();
    for (const QString& line : nginx->accessLog())
        if (line.contains(u"/cat/search"_s)) {
            EXPECT_TRUE(line.contains(u"zelv_platform=linux"_s)) << line.toStdString();
            EXPECT_TRUE(line.contains(u"authorization=\"Bearer tok\""_s)) << line.toStdString();
        }
}

} // namespace
} // namespace zelv::test
