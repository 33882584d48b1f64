// The remote half of a search through the program's library: a custom catalogue added against
// nginx, and the search as the search screen starts it. This program has no catalogue or
// media-server client yet, so the catalogue answers from the titles the program holds for it,
// its server is never asked, the line of the search says what was asked, and the sources
// summary names both missing clients.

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

TEST_F(ProgramRemoteSearch, ACatalogueTheProgramCannotReadIsNeverAskedAndAnswersFromWhatItHolds) {
    start();
    const IptvSource cat = runTask(
        lib->sources().addCustomCatalogSource(nginx->url(u"/cat/catalog.json"_s), u"Films"_s, u"tok"_s));
    ASSERT_TRUE(spinUntil([&] { return !lib->isSourceSyncActivity(cat.id()); }));
    EXPECT_EQ(requestsTo(u"/cat/catalog.json"_s), 1) << "the add probes the address once";
    const QStringList missing = lib->unavailableServices();
    EXPECT_TRUE(missing.contains(u"catalogs"_s));
    EXPECT_TRUE(missing.contains(u"jellyfin"_s));

    RemoteSearch& remote = lib->search().remote();
    EXPECT_TRUE(remote.hasRemoteSearchTargets());
    QList<QList<MediaItem>> partials;
    const QList<MediaItem> hits = runTask(remote.searchRemoteSources(
        u"amelie"_s, [&](QList<MediaItem> so) { partials.append(so); }, std::nullopt));
    EXPECT_TRUE(hits.isEmpty());
    EXPECT_TRUE(partials.isEmpty());
    EXPECT_EQ(requestsTo(u"/cat/search"_s), 0);
    EXPECT_TRUE(remote.lastRemoteSearchLine().endsWith(u"n=0 catalog=0 mediaServer=0 servers=0"_s))
        << remote.lastRemoteSearchLine().toStdString();
}

} // namespace
} // namespace zelv::test
