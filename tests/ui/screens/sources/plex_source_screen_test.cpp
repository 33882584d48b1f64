// A Plex Media Server in the program's window: a server of ours on 127.0.0.1 added by its
// address and token, synced through the program's own Plex client, its two video libraries
// shown as shelves of the catalogue (its music library left out), with the Plex headers on every
// request and the token nowhere in the rows.

#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/media_servers/plex_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_plex_server.h"
#include "support/screens/interface_session.h"
#include "ui/models/catalog_shelves_model.h"
#include "ui/screens/catalog/catalog_screen_state.h"

#include <QDirIterator>

#include <algorithm>
#include <QFile>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::FakePlexServer;

namespace {

CatalogScreenState* catalogState(ScreenSession& session) {
    QQuickItem* screen = session.find(u"CatalogScreen"_s);
    return screen ? screen->property("state").value<CatalogScreenState*>() : nullptr;
}

QStringList shelfTitles(CatalogScreenState* state) {
    QStringList out;
    CatalogShelvesModel* shelves = state->shelves();
    for (int i = 0; i < shelves->rowCount(); ++i)
        out << shelves->data(shelves->index(i), CatalogShelvesModel::TitleRole).toString();
    return out;
}

// The titles of the tiles the shelves of the page show now.
QStringList tileTitles(ScreenSession& session) {
    QStringList out;
    QQuickItem* list = session.find(u"catalogShelves"_s);
    auto* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
    for (QQuickItem* shelf : content ? content->childItems() : QList<QQuickItem*>{}) {
        if (!shelf->objectName().startsWith(u"shelf-"_s) || !shelf->isVisible()) continue;
        auto* row = shelf->findChild<QQuickItem*>(u"shelfRow"_s);
        for (int i = 0; row && i < row->property("count").toInt(); ++i) {
            QQuickItem* tile = nullptr;
            QMetaObject::invokeMethod(row, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, i));
            if (tile && tile->objectName() == u"mediaTile"_s) out << tile->property("title").toString();
        }
    }
    return out;
}

// The server the test runs: two video libraries and a music one, their pages and titles.
void serveLibrary(FakePlexServer& server) {
    server.requireToken("plex-token");
    server.answerJson("/identity", FakePlexServer::fixture("identity.json"));
    server.answerJson("/library/sections", FakePlexServer::fixture("sections.json"));
    server.answerJson("/library/sections/1/all", FakePlexServer::fixture("section-films.json"));
    server.answerJson("/library/sections/2/all", FakePlexServer::fixture("section-shows.json"));
    server.answerJson("/library/metadata/101", FakePlexServer::fixture("metadata-101.json"));
    server.answerJson("/library/metadata/201", FakePlexServer::fixture("metadata-201.json"));
    for (const char* key : {"201", "301", "302"})
        server.answerJson(std::string("/library/metadata/") + key + "/children",
                          FakePlexServer::fixture(std::string("children-") + key + ".json"));
}

// Every file under the folder that holds the text.
QStringList filesHolding(const QString& folder, const QByteArray& text) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text)) out << f.fileName();
    }
    return out;
}

} // namespace

TEST(PlexSourceScreen, AServerAddedByHandSyncsBothVideoLibrariesIntoTheCatalogue) {
    FakePlexServer server;
    serveLibrary(server);
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));

    const IptvSource added = test::runTask(library->sources().addMediaServerSource(
        QString(), u"  plex-token "_s, server.baseUrl() + u'/', IptvSourceType::plex, {}));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<IptvSource> now = library->sources().sourceById(added.id());
            return now && now->lastSyncedAt() && !library->syncingSourceIds().contains(added.id());
        },
        60000));

    // The films tab holds the film library, the series tab the show library.
    session.router().go(u"/catalog"_s);
    CatalogScreenState* state = nullptr;
    const auto shows = [&](int tab, const QString& shelf, const QStringList& titles) {
        return ScreenSession::waitFor([&] {
            state = catalogState(session);
            if (state && state->tab() != tab) state->setTab(tab);
            session.settle();
            const QStringList tiles = tileTitles(session);
            return state && state->tab() == tab && state->pageState() == u"content"_s &&
                   shelfTitles(state).contains(shelf) &&
                   std::all_of(titles.begin(), titles.end(),
                               [&](const QString& t) { return tiles.contains(t); });
        });
    };
    ASSERT_TRUE(shows(0, u"Films"_s, {u"The Matrix"_s, u"Amélie"_s}))
        << (state ? shelfTitles(state).join(u", "_s).toStdString() : "no catalogue") << " / "
        << tileTitles(session).join(u", "_s).toStdString();
    EXPECT_FALSE(shelfTitles(state).contains(u"Albums"_s));
    session.screenshot(u"plex-catalogue-films"_s);
    ASSERT_TRUE(shows(1, u"Shows"_s, {u"Harbour Lights"_s}))
        << (state ? shelfTitles(state).join(u", "_s).toStdString() : "no catalogue") << " / "
        << tileTitles(session).join(u", "_s).toStdString();
    session.screenshot(u"plex-catalogue-shows"_s);

    // Every request carried the token as a header, artwork too; every request of the client
    // named this installation.
    const std::vector<FakePlexServer::Seen> seen = server.seen();
    ASSERT_FALSE(seen.empty());
    const std::string client = seen.front().clientIdentifier;
    EXPECT_EQ(client.size(), 36u) << client;
    int artwork = 0;
    for (const FakePlexServer::Seen& s : seen) {
        EXPECT_EQ(s.token, "plex-token") << s.path;
        EXPECT_EQ(s.query.find("X-Plex-Token"), std::string::npos) << s.path;
        if (s.path.find("/thumb/") != std::string::npos) {
            ++artwork;
            continue;
        }
        EXPECT_EQ(s.clientIdentifier, client) << s.path;
    }
    EXPECT_GE(artwork, 1) << "the posters were asked for";
    EXPECT_EQ(server.count("GET", "/library/sections/3/all"), 0) << "the music library is not synced";
    // The stored rows and files hold no token.
    EXPECT_TRUE(filesHolding(session.home(), QByteArrayLiteral("X-Plex-Token=")).isEmpty())
        << filesHolding(session.home(), QByteArrayLiteral("X-Plex-Token=")).join(u", "_s).toStdString();
}
