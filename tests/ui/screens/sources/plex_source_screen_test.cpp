// A Plex Media Server in the program's window: a server of ours on 127.0.0.1 added by its
// address and token, synced through the program's own Plex client, its two video libraries
// shown as shelves of the catalogue (its music library left out), with the Plex headers on every
// request and the token nowhere in the rows.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/search/library_search.h"
#include "library/search/remote_search.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/media_servers/plex_service_settings.h"
#include "storage/stores/secret_store.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/coro_test.h"
#include "support/fake_plex_server.h"
#include "support/media_clip.h"
#include "support/screens/interface_session.h"
#include "support/screens/live_guide.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "ui/models/catalog_shelves_model.h"
#include "ui/screens/catalog/catalog_screen_state.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/screens/mylist/my_list_state.h"
#include "ui/screens/sources/add_source_form.h"
#include "ui/widgets/guide_grid_controller.h"
#include "ui/widgets/guide_grid_item.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/ui_environment.h"
#include "ui/widgets/video/playback_video_surface.h"
#include "ui/widgets/video/video_surface.h"

#include <QDateTime>
#include <QDesktopServices>

#include <QDirIterator>

#include <algorithm>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::FakePlexServer;

namespace {

// Catches the sign-in page the form opens, so no browser starts.
class BrowserCatcher : public QObject {
    Q_OBJECT

public:
    // Each address passed to take lands here in order, so a test can check both that a page was
    // opened and that it was opened just once.
    QList<QUrl> opened;
public Q_SLOTS:
    // The tests hand this slot to QDesktopServices by its name, "take", as a string, so renaming
    // it breaks the sign-in tests only at run time and not when they are built.
    void take(const QUrl& url) { opened.append(url); }
};

// Looks the screen up anew on every call and gives null while it isn't there. The polling lambdas
// call it each round instead of keeping a pointer, since the page may not have been made when the
// wait begins.
CatalogScreenState* catalogState(ScreenSession& session) {
    QQuickItem* screen = session.find(u"CatalogScreen"_s);
    return screen ? screen->property("state").value<CatalogScreenState*>() : nullptr;
}

// Needs a non-null state. The callers test the state first in the same && chain or conditional, so
// this isn't reached before the catalogue exists.
QStringList shelfTitles(CatalogScreenState* state) {
    QStringList out;
    CatalogShelvesModel* shelves = state->shelves();
    // Reads the titles from the model and not from the drawn items, so a shelf counts here even
    // when it has no visible tile. tileTitles looks at the drawn side.
    for (int i = 0; i < shelves->rowCount(); ++i)
        out << shelves->data(shelves->index(i), CatalogShelvesModel::TitleRole).toString();
    return out;
}

// The titles of the tiles the shelves of the page show now.
QStringList tileTitles(ScreenSession& session) {
    QStringList out;
    // Each lookup below may give null while the page is still being built. A missing list, content
    // item or row then yields no titles instead of a crash, and the waiting caller simply asks
    // again.
    QQuickItem* list = session.find(u"catalogShelves"_s);
    auto* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
    for (QQuickItem* shelf : content ? content->childItems() : QList<QQuickItem*>{}) {
        // The content item also has children that aren't shelves, so a shelf is told by the
        // "shelf-" prefix of its object name. Hidden shelves are left out, because only what the
        // page shows now should count.
        if (!shelf->objectName().startsWith(u"shelf-"_s) || !shelf->isVisible()) continue;
        auto* row = shelf->findChild<QQuickItem*>(u"shelfRow"_s);
        // The row pointer is part of the loop condition, so a shelf without a row is passed over
        // without a separate check.
        for (int i = 0; row && i < row->property("count").toInt(); ++i) {
            QQuickItem* tile = nullptr;
            // A list view gives null for an index whose delegate isn't created, such as one
            // scrolled far out of sight. The result therefore holds the tiles that exist at this
            // moment, which on a narrow layout can be fewer than the row's count.
            QMetaObject::invokeMethod(row, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, i));
            if (tile && tile->objectName() == u"mediaTile"_s) out << tile->property("title").toString();
        }
    }
    return out;
}

// The server the test runs: two video libraries and a music one, their pages and titles.
void serveLibrary(FakePlexServer& server) {
    // The same token is used by each test that adds this server. The function may be called again
    // on a running server: the first test does that to put the good answers back after making one
    // fail.
    server.requireToken("plex-token");
    server.answerJson("/identity", FakePlexServer::fixture("identity.json"));
    // The listing names the music library as well. No page is served for it, and the first test
    // checks that none is asked for.
    server.answerJson("/library/sections", FakePlexServer::fixture("sections.json"));
    server.answerJson("/library/sections/1/all", FakePlexServer::fixture("section-films.json"));
    server.answerJson("/library/sections/2/all", FakePlexServer::fixture("section-shows.json"));
    server.answerJson("/library/metadata/101", FakePlexServer::fixture("metadata-101.json"));
    server.answerJson("/library/metadata/201", FakePlexServer::fixture("metadata-201.json"));
    // The children of the show and of its two seasons. For "301" the path becomes
    // /library/metadata/301/children and the fixture children-301.json, so a new key here needs a
    // fixture file of the matching name.
    for (const char* key : {"201", "301", "302"})
        server.answerJson(std::string("/library/metadata/") + key + "/children",
                          FakePlexServer::fixture(std::string("children-") + key + ".json"));
}

// Every file under the folder that holds the text.
QStringList filesHolding(const QString& folder, const QByteArray& text) {
    QStringList out;
    // Hidden files are asked for by name because a directory iterator leaves them out otherwise,
    // and a token kept in one would go unnoticed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // The whole file is read and searched as raw bytes, so databases and caches are covered as
        // well as text files. A file that can't be opened isn't reported.
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text)) out << f.fileName();
    }
    return out;
}

} // namespace

// Runs one source through its whole life: added by hand, synced, shown on both tabs, then synced
// again against three failing answers and once more against good ones. The requests recorded by
// the fake server are checked between the first showing and the failures, so those checks cover
// the successful sync and its artwork alone.
TEST(PlexSourceScreen, AServerAddedByHandSyncsBothVideoLibrariesIntoTheCatalogue) {
    // Declared before the session, so it is destroyed after it: the program can still reach its
    // server while the session shuts down. The other tests keep the same order.
    FakePlexServer server;
    serveLibrary(server);
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    // The source is added only after the deferred part of the start reports that it is done, so
    // that work isn't still running beside the first sync.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));

    // The token has spaces around it and the address a trailing slash on purpose. The later check
    // that each request carried exactly "plex-token" fails if the spaces are kept.
    const IptvSource added = test::runTask(library->sources().addMediaServerSource(
        QString(), u"  plex-token "_s, server.baseUrl() + u'/', IptvSourceType::plex, {}));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            // The value returned when the source was added is a copy from that moment, so the
            // stored source is read again on each poll. Both conditions matter: a sync time has
            // been recorded, and the source is no longer in the set of those being synced.
            const std::optional<IptvSource> now = library->sources().sourceById(added.id());
            return now && now->lastSyncedAt() && !library->syncingSourceIds().contains(added.id());
        },
        60000));

    // The films tab holds the film library, the series tab the show library.
    session.router().go(u"/catalog"_s);
    // Kept outside the lambda so that the failure messages and the checks after the wait can use
    // the state found by the last poll.
    CatalogScreenState* state = nullptr;
    // Waits until a tab shows a given shelf and titles. Other tiles may be there too: with tab 0,
    // "Films" and two titles, it succeeds once the Films shelf is in the model and both titles are
    // among the drawn tiles, whatever else the page holds.
    const auto shows = [&](int tab, const QString& shelf, const QStringList& titles) {
        return ScreenSession::waitFor([&] {
            state = catalogState(session);
            // The tab is set only when it differs, so a poll that finds the right tab leaves the
            // page alone while its shelves load.
            if (state && state->tab() != tab) state->setTab(tab);
            session.settle();
            const QStringList tiles = tileTitles(session);
            // The state is checked for null first, as every later condition reads through it. The
            // model's shelf and the drawn tiles are both required, because the model can be filled
            // before the tiles are made.
            return state && state->tab() == tab && state->pageState() == u"content"_s &&
                   shelfTitles(state).contains(shelf) &&
                   std::all_of(titles.begin(), titles.end(),
                               [&](const QString& t) { return tiles.contains(t); });
        });
    };
    // The streamed text is evaluated only when the assertion fails, so it describes the page at
    // the end of the wait. The state can still be null then, hence the "no catalogue" branch.
    ASSERT_TRUE(shows(0, u"Films"_s, {u"The Matrix"_s, u"Amélie"_s}))
        << (state ? shelfTitles(state).join(u", "_s).toStdString() : "no catalogue") << " / "
        << tileTitles(session).join(u", "_s).toStdString();
    // The state can be used without a check here, since the assertion above passes only with a
    // non-null one.
    EXPECT_FALSE(shelfTitles(state).contains(u"Albums"_s));
    session.screenshot(u"plex-catalogue-films"_s);
    ASSERT_TRUE(shows(1, u"Shows"_s, {u"Harbour Lights"_s}))
        << (state ? shelfTitles(state).join(u", "_s).toStdString() : "no catalogue") << " / "
        << tileTitles(session).join(u", "_s).toStdString();
    session.screenshot(u"plex-catalogue-shows"_s);

    // Every request carried the token as a header, artwork too; every request of the client
    // named this installation.
    const std::vector<FakePlexServer::Seen> seen = server.seen();
    // Stops the test on an empty list, because the next line reads its first element and the loop
    // below would otherwise pass without having checked a request.
    ASSERT_FALSE(seen.empty());
    const std::string client = seen.front().clientIdentifier;
    // Only the length of the identifier is checked. Its value, taken from the first request, then
    // serves as the reference for the others.
    EXPECT_EQ(client.size(), 36u) << client;
    int artwork = 0;
    for (const FakePlexServer::Seen& s : seen) {
        EXPECT_EQ(s.token, "plex-token") << s.path;
        // The header alone isn't enough: a token in the query would end up in stored addresses, so
        // its absence there is checked for each request.
        EXPECT_EQ(s.query.find("X-Plex-Token"), std::string::npos) << s.path;
        // Requests for pictures are counted and then skipped, so they are held to the token rules
        // above but not to the client identifier check below.
        if (s.path.find("/thumb/") != std::string::npos) {
            ++artwork;
            continue;
        }
        EXPECT_EQ(s.clientIdentifier, client) << s.path;
    }
    EXPECT_GE(artwork, 1) << "the posters were asked for";
    EXPECT_EQ(server.count("GET", "/library/sections/3/all"), 0) << "the music library is not synced";
    // A listing that fails, lists no video library, or a page that fails: the sync fails and
    // the titles stay.
    const struct {
        // Each row replaces one good answer by a bad one, and the name is what a failure's trace
        // shows. In the last row the listing and the film library still answer while the show
        // library fails, so a half-read catalogue must not replace the stored one.
        const char* name;
        std::string path;
        FakePlexServer::Reply reply;
    } failures[] = {
        {"the listing answers 503", "/library/sections", {503, "{}"}},
        {"no video library",
         "/library/sections",
         {200, R"({"MediaContainer":{"Directory":[{"key":"3","title":"Albums","type":"music"}]}})"}},
        {"a library page answers 500", "/library/sections/2/all", {500, "{}"}},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        // Replaces the good answer for this path alone; the rest of the server goes on as before.
        server.answer("GET", c.path, c.reply);
        // runTask passes the task's exception on to the caller, which is how a failed sync is seen
        // here.
        EXPECT_ANY_THROW(
            test::runTask(library->sync().syncSource(added.id(), false, u"test"_s, false, true)));
        const std::optional<IptvSource> now = library->sources().sourceById(added.id());
        ASSERT_TRUE(now);
        // The two films and the one series from the first sync. A smaller number would mean that
        // the failed sync had removed titles before it had the new ones.
        EXPECT_EQ(now->vodCount(), 3);
        // Puts the good answers back, so the next row fails for its own reason only and the sync
        // after the loop meets a whole server.
        serveLibrary(server);
    }
    // No expectation wraps this call: an exception from it would fail the test by itself. It shows
    // that the source recovers once the server answers again.
    test::runTask(library->sync().syncSource(added.id(), false, u"test"_s, false, true));
    ASSERT_TRUE(shows(0, u"Films"_s, {u"The Matrix"_s, u"Amélie"_s}));

    // The stored rows and files hold no token.
    EXPECT_TRUE(filesHolding(session.home(), QByteArrayLiteral("X-Plex-Token=")).isEmpty())
        << filesHolding(session.home(), QByteArrayLiteral("X-Plex-Token=")).join(u", "_s).toStdString();
}

// The film library's shelf in the phone and TV layouts too.
TEST(PlexSourceScreen, TheLibrariesShowInEveryLayout) {
    // The server and the session are made inside the loop, so each layout starts with an empty
    // library and no request or setting is carried over from the one before.
    for (const QString& layout : {u"phone"_s, u"tv"_s}) {
        SCOPED_TRACE(layout.toStdString());
        FakePlexServer server;
        serveLibrary(server);
        // The window size goes with the layout: 412 by 892 for the phone and 1280 by 720 for the
        // TV.
        ScreenSession session(test::ScreenOptions{
            .layout = layout, .size = layout == u"phone"_s ? QSize(412, 892) : QSize(1280, 720)});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* library = session.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
        const IptvSource added = test::runTask(library->sources().addMediaServerSource(
            QString(), u"plex-token"_s, server.baseUrl(), IptvSourceType::plex, {}));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                const std::optional<IptvSource> now = library->sources().sourceById(added.id());
                return now && now->lastSyncedAt() && !library->syncingSourceIds().contains(added.id());
            },
            60000));
        session.router().go(u"/catalog"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            // The state is fetched on each poll and the interface is settled before the tiles are
            // read, so the drawn items have a chance to catch up with the model.
            CatalogScreenState* state = catalogState(session);
            session.settle();
            return state && state->pageState() == u"content"_s && shelfTitles(state).contains(u"Films"_s) &&
                   tileTitles(session).contains(u"The Matrix"_s);
        })) << tileTitles(session).join(u", "_s).toStdString();
        session.screenshot(u"plex-catalogue-"_s + layout);
    }
}

// "Sign in with Plex": the PIN shows, the account allows it on the second poll, the account
// lists the server with a dead local address, its 127.0.0.1 address and a relay; the address
// that answers is stored first, the tokens only in the secret store. After a restart the
// server answers a search and plays the film without a new sign-in, from the same installation.
TEST(PlexSourceScreen, SignInWithPlexAddsTheServerAtTheAddressThatAnswers) {
    FakePlexServer server;
    serveLibrary(server);
    // A relay that never answers.
    FakePlexServer relay;
    // The last field of the reply names a hold. Nothing in this test releases "never", so a probe
    // of the relay stays open and can't win against the server that answers at once.
    relay.answer("GET", "/identity", {200, "{}", "application/json", "never"});
    server.answerJson("/hubs/search", R"({"MediaContainer":{"Hub":[{"type":"movie","Metadata":[
        {"ratingKey":"101","title":"The Matrix","type":"movie","year":1999}]}]}})");
    FakePlexServer cloud;
    cloud.answer("POST", "/api/v2/pins", {201, R"({"id":42,"code":"QX7Z"})"});
    // The PIN without an authToken means that the account hasn't allowed it yet. The test changes
    // this answer later to let the sign-in go on.
    cloud.answerJson("/api/v2/pins/42", R"({"id":42,"code":"QX7Z"})");
    // The three connections are listed as dead address, working server, relay, so taking simply
    // the first one would store an address that doesn't work. The access token belongs to the
    // server and differs from the account's, which lets the test look for both in the secret
    // store.
    const std::string resources =
        R"([{"name":"Den","product":"Plex Media Server","provides":"server","owned":true,
        "presence":true,"clientIdentifier":"den-1","accessToken":"plex-token","connections":[
        {"uri":"http://127.0.0.1:9","local":true,"protocol":"http"},
        {"uri":")" +
        server.baseUrl().toStdString() +
        R"(","local":true,"protocol":"http"},
        {"uri":")" +
        relay.baseUrl().toStdString() + R"(","local":false,"relay":true,"protocol":"http"}]}])";
    cloud.answerJson("/api/v2/resources", resources);

    ScreenSession session;
    // Installed after the session is constructed and before it starts. Constructing the session
    // installs addresses of its own, which would replace these, and the started program must
    // already find the fake account.
    PlexServiceSettings settings = PlexServiceSettings::current();
    // The fake cloud stands for both the account service and the page where the user signs in.
    // That page is never loaded, as the address handler below catches it.
    settings.accountBase = settings.signInPage = QUrl(cloud.baseUrl());
    PlexServiceSettings::install(settings);
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
    const QStringList missing = library->unavailableServices();
    EXPECT_FALSE(missing.contains(u"plex"_s)) << missing.join(u',').toStdString();
    EXPECT_FALSE(missing.contains(u"jellyfin"_s) || missing.contains(u"emby"_s));

    BrowserCatcher browser;
    // The handler is registered for the http scheme because the fake cloud's address uses it. It
    // applies to the whole process, so it is removed again once the server list is there.
    QDesktopServices::setUrlHandler(u"http"_s, &browser, "take");
    // The form is driven directly, without its sheet. The test that follows goes through the same
    // steps by the buttons.
    AddSourceForm form;
    form.setLibrary(library);
    form.chooseKind(u"plex"_s);
    form.plexSignIn();
    // The code comes from the answer to the POST, so seeing it means that the PIN was made and the
    // form is now waiting for the account.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return form.plexCode() == u"QX7Z"_s; }))
        << form.error().toStdString();
    // The answer is changed only after one poll has been recorded. That poll found the PIN still
    // waiting, so the sign-in must come from the next one, and the exact count of two below
    // depends on this order.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return cloud.count("GET", "/api/v2/pins/42") >= 1; }));
    cloud.answerJson("/api/v2/pins/42", R"({"id":42,"code":"QX7Z","authToken":"account-token"})");
    // The form moves to its server view only after the PIN has been allowed and the account's
    // server list has been read.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return form.plexView() == u"servers"_s; }))
        << form.error().toStdString();
    QDesktopServices::unsetUrlHandler(u"http"_s);
    // An assertion and not an expectation, because the next line reads the first element.
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(browser.opened[0].toString().contains(u"/auth#?clientID="_s))
        << browser.opened[0].toString().toStdString();
    EXPECT_EQ(cloud.count("GET", "/api/v2/pins/42"), 2) << "allowed on the second poll";
    // The account lists a single server, so row 0 is the one named "Den".
    form.plexPickServer(0);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->sources().sources().size() == 1; }))
        << form.error().toStdString();
    const IptvSource added = library->sources().sources().first();
    // The address that answered is the main one although the account listed it second. The relay
    // becomes the alternate, and the dead address is kept among the extra ones instead of being
    // dropped, so it can be tried again later.
    EXPECT_EQ(added.serverUrl(), server.baseUrl());
    EXPECT_EQ(added.alternateServerUrl(), relay.baseUrl());
    EXPECT_EQ(added.extraServerUrls(), QStringList{u"http://127.0.0.1:9"_s});
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<IptvSource> now = library->sources().sourceById(added.id());
            return now && now->lastSyncedAt() && !library->syncingSourceIds().contains(added.id());
        },
        60000));
    session.router().go(u"/catalog"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        CatalogScreenState* state = catalogState(session);
        return state && state->pageState() == u"content"_s && shelfTitles(state).contains(u"Films"_s);
    }));
    session.screenshot(u"plex-signed-in-catalogue"_s);
    // The tokens are in the secret store and nowhere else.
    auto secrets = std::dynamic_pointer_cast<MemorySecretStore>(SecretStore::instance());
    ASSERT_NE(secrets, nullptr);
    QStringList values;
    // Gathers the values without regard to their keys, so the test doesn't depend on how the
    // entries are named.
    for (const QString& key : secrets->keys())
        values << secrets->peek(key).value_or(QString());
    EXPECT_TRUE(values.contains(u"plex-token"_s));
    EXPECT_TRUE(values.contains(u"account-token"_s));
    for (const QByteArray& token : {QByteArrayLiteral("plex-token"), QByteArrayLiteral("account-token")})
        EXPECT_TRUE(filesHolding(session.home(), token).isEmpty())
            << token.toStdString() << ": " << filesHolding(session.home(), token).join(u", "_s).toStdString();
    // The identifier of the latest request before the restart. The search and the playback reports
    // after the restart are compared with it, which shows that it was kept and not made anew.
    const std::string installation = server.seen().back().clientIdentifier;

    // After a restart: a search finds the film with no new sign-in, from the same installation.
    const int pins = cloud.count("POST", "/api/v2/pins");
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    // Taken from the session again, as the pointer held so far came from the run before the
    // restart.
    library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
    // The callback does nothing, since only the list the task returns in the end is checked.
    const QList<MediaItem> hits = test::runTask(library->search().remote().searchRemoteSources(
        u"matr"_s, [](QList<MediaItem>) {}, std::nullopt));
    // Must hold before the first hit is read. One hit also means that the film isn't listed twice.
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].title(), u"The Matrix"_s);
    EXPECT_EQ(cloud.count("POST", "/api/v2/pins"), pins);
    EXPECT_EQ(server.seen("GET", "/hubs/search").back().clientIdentifier, installation);
    // Artwork too, also what the start showed before anything signed in.
    for (const FakePlexServer::Seen& s : server.seen())
        EXPECT_EQ(s.token, "plex-token") << s.path;

    // The film plays from its file in the player, still without a sign-in; the server hears
    // "playing" from the same installation, and "stopped" when the player closes.
    if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: the film is not played";
    QTemporaryDir dir;
    const QString clip = dir.path() + u"/clip.mp4"_s;
    ASSERT_TRUE(test::makeTestClip(clip, 20));
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The clip is served under the path that the metadata answer below names as the film's part.
    // The two must stay the same, or the player would ask for a file that isn't there.
    server.serveFile("/library/parts/1/file.mp4", file.readAll().toStdString());
    // Replaces the fixture for this film with an answer whose one part is the clip, and has to be
    // in place before the film is opened.
    server.answerJson("/library/metadata/101", R"({"MediaContainer":{"Metadata":[{"ratingKey":"101",
        "type":"movie","title":"The Matrix","Media":[{"Part":[{"key":"/library/parts/1/file.mp4"}]}]}]}})");
    server.answerJson("/:/timeline", "{}");
    // At the original quality the film is played from its own file and not through the transcoder.
    // The count of requests for the file, checked further down, confirms it.
    test::runTask(library->saveMediaServerStreamQuality(MediaServerStreamQuality::original));
    // The player is given the item as the catalogue stored it, so the film is looked up by title
    // after the restart instead of being built by hand.
    std::optional<MediaItem> film;
    for (const MediaItem& f : test::runTask(library->vodDb().pageItems({})))
        if (f.title() == u"The Matrix"_s) film = f;
    ASSERT_TRUE(film);
    session.router().pushTo(u"/player"_s, *film);
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            // The surface can be missing until the player's page has made it, so it is looked up
            // on each poll. Playing, half a second of progress and a rendering surface are asked
            // for together: the first alone would also hold for a black picture.
            auto* plane = PlaybackVideoSurface::forSession(playback);
            return playback->playing() && playback->position() >= std::chrono::milliseconds(500) && plane &&
                   plane->rendering();
        },
        60000))
        << playback->error().value_or(QString()).toStdString();
    EXPECT_GE(server.count("GET", "/library/parts/1/file.mp4"), 1);
    // Gives a copy of the first report with this state for the film, or nothing. The state
    // parameter is checked for presence before it is read, because at() throws on a missing key.
    const auto timeline = [&](const std::string& state) -> std::optional<FakePlexServer::Seen> {
        for (const FakePlexServer::Seen& s : server.seen("GET", "/:/timeline"))
            if (s.params.count("state") && s.params.at("state") == state && s.params.at("ratingKey") == "101")
                return s;
        return std::nullopt;
    };
    ASSERT_TRUE(ScreenSession::waitFor([&] { return timeline("playing").has_value(); }, 30000));
    // Reading the optional is fine here, as the wait above ended with a report found and the
    // server keeps what it has seen.
    EXPECT_EQ(timeline("playing")->clientIdentifier, installation);
    session.settle();
    session.screenshot(u"plex-film-after-restart"_s);
    // Playback is stopped through the provider and not by a button. The "stopped" report must
    // follow from that alone.
    test::runTask(playback->stop());
    ASSERT_TRUE(ScreenSession::waitFor([&] { return timeline("stopped").has_value(); }, 30000));
    // The report names the film by its metadata path, besides the rating key that the lambda
    // already compared.
    EXPECT_EQ(timeline("stopped")->params.at("key"), "/library/metadata/101");
    EXPECT_EQ(cloud.count("POST", "/api/v2/pins"), pins) << "no sign-in for the play either";
}

// The same sign-in by the sheet's own buttons, in the desktop and phone layouts: "Sign in with
// Plex" shows the code and opens the account's page, the account allows it, the server's row
// adds it, and the sheet closes on the synced server.
TEST(PlexSourceScreen, TheSheetSignsInWithPlexByItsButtons) {
    FakePlexServer server;
    serveLibrary(server);
    // The cloud and the server live outside the loop and serve both layouts, so whatever one
    // layout changes in their answers is still there when the next one begins.
    FakePlexServer cloud;
    cloud.answer("POST", "/api/v2/pins", {201, R"({"id":42,"code":"QX7Z"})"});
    cloud.answerJson("/api/v2/pins/42", R"({"id":42,"code":"QX7Z"})");
    // One server with a single working address: the choice between addresses is the business of
    // the previous test, and this one looks at the buttons.
    cloud.answerJson(
        "/api/v2/resources",
        R"([{"name":"Den","product":"Plex Media Server","provides":"server","owned":true,)"
        R"("presence":true,"clientIdentifier":"den-1","accessToken":"plex-token","connections":[)"
        R"({"uri":")" +
            server.baseUrl().toStdString() + R"(","local":true,"protocol":"http"}]}])");
    for (const QString& layout : {u"desktop"_s, u"phone"_s}) {
        SCOPED_TRACE(layout.toStdString());
        // The session installs the tests' own service addresses; the account's go over them.
        ScreenSession session({.layout = layout});
        PlexServiceSettings settings = PlexServiceSettings::current();
        settings.accountBase = settings.signInPage = QUrl(cloud.baseUrl());
        PlexServiceSettings::install(settings);
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* library = session.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
        // Takes the token out of the PIN's answer again, which the previous layout left in.
        // Otherwise the phone's first poll would already find the PIN allowed, and the code might
        // be gone before it could be seen.
        cloud.answerJson("/api/v2/pins/42", R"({"id":42,"code":"QX7Z"})");
        BrowserCatcher browser;
        QDesktopServices::setUrlHandler(u"http"_s, &browser, "take");
        // The clicks follow a user's order: open the sources page, add a source, choose Plex, then
        // sign in. Each step needs what the one before it brings up, so each is asserted.
        session.router().push(u"/sources"_s);
        ASSERT_TRUE(test::clickVisible(session, u"sourcesAdd"_s));
        ASSERT_TRUE(test::clickVisible(session, u"sourceType_plex"_s));
        ASSERT_TRUE(test::waitVisible(session, u"plexLanding"_s));
        ASSERT_TRUE(test::clickVisible(session, u"plexSignIn"_s));
        // The sheet shows the code with its label in front, unlike the form's plexCode, which
        // gives the bare code. On a failure the sheet's own error text is printed.
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return test::visibleText(session, u"plexCode"_s) == u"Code: QX7Z"_s; }, 20000))
            << test::visibleText(session, u"addSourceError"_s).toStdString();
        session.settle();
        session.screenshot(u"plex-sign-in-code-"_s + layout);
        // The account allows the PIN only after the screenshot, so the sheet is sure to be still
        // at the code when the picture is taken.
        cloud.answerJson("/api/v2/pins/42", R"({"id":42,"code":"QX7Z","authToken":"account-token"})");
        // The number in the object name is the row's index in the server list, so this is the
        // first and only server.
        ASSERT_TRUE(test::waitVisible(session, u"plexServer_0"_s, 30000));
        QDesktopServices::unsetUrlHandler(u"http"_s);
        EXPECT_EQ(browser.opened.size(), 1);
        session.settle();
        session.screenshot(u"plex-sign-in-servers-"_s + layout);
        ASSERT_TRUE(test::clickVisible(session, u"plexServer_0"_s));
        // The source is in the library before the sheet's closing is checked, which tells a failed
        // adding apart from a sheet that stays open.
        ASSERT_TRUE(ScreenSession::waitFor([&] { return library->sources().sources().size() == 1; }, 30000));
        EXPECT_EQ(library->sources().sources().first().serverUrl(), server.baseUrl());
        // The sheet counts as closed when no visible item has its name. It may be hidden or gone
        // altogether.
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return test::visibleItem(session, u"addSourceSheet"_s) == nullptr; }, 30000));
    }
}

#include "plex_source_screen_test.moc"

// The server's Live TV in the guide of every layout: its DVR's channels, and the programmes its
// guide provider answers for the one channel that has them.
TEST(PlexSourceScreen, TheGuideShowsTheServersProgrammesInEveryLayout) {
    // Seconds since the epoch, the unit of beginsAt and endsAt. News runs from 1800 seconds ago to
    // 1800 seconds ahead, so it is on air for the whole test, and Weather follows directly and
    // lasts 900 seconds.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const std::string programmes = R"({"MediaContainer":{"Metadata":[{"title":"News","beginsAt":)" +
                                   std::to_string(now - 1800) + R"(,"endsAt":)" + std::to_string(now + 1800) +
                                   R"(},{"title":"Weather","beginsAt":)" + std::to_string(now + 1800) +
                                   R"(,"endsAt":)" + std::to_string(now + 2700) + "}]}}";
    // The phone row keeps the "desktop" mode and differs by its narrow window alone. The name is
    // for the trace and the screenshot, while the mode and the size are what the session is given.
    const struct {
        QString name, mode;
        QSize size;
    } layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                   {u"phone"_s, u"desktop"_s, {412, 892}},
                   {u"tv"_s, u"tv"_s, {1920, 1080}}};
    for (const auto& [layout, mode, size] : layouts) {
        SCOPED_TRACE(layout.toStdString());
        FakePlexServer server;
        serveLibrary(server);
        // The lineup names the xmltv guide provider. Programmes are served under that provider's
        // path only, and the cloud provider's path answers 404, so the guide stays empty if the
        // wrong one is used.
        server.answerJson("/livetv/dvrs", R"({"MediaContainer":{"Dvr":[
            {"key":"1","title":"Antenna","lineup":"lineup://tv.plex.providers.epg.xmltv/x"}]}})");
        server.answerJson("/livetv/dvrs/1/channels", R"({"MediaContainer":{"Channel":[
            {"vcn":"7","title":"Seven","gridKey":"g7"},{"vcn":"8","title":"Eight","gridKey":"g8"}]}})");
        server.answerJson("/tv.plex.providers.epg.cloud:1/grid", "{}", 404);
        // The general answer of the guide is an empty list, which is what channel Eight gets. Only
        // a request for the grid key g7 gets the programmes, by the answer below.
        server.answerJson("/tv.plex.providers.epg.xmltv:1/grid", R"({"MediaContainer":{"Metadata":[]}})");
        server.answer("GET", "/tv.plex.providers.epg.xmltv:1/grid", {200, programmes}, "channelGridKey=g7");
        ScreenSession session(test::ScreenOptions{.layout = mode, .size = size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* library = session.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
        const IptvSource added = test::runTask(library->sources().addMediaServerSource(
            QString(), u"plex-token"_s, server.baseUrl(), IptvSourceType::plex, {}));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                const std::optional<IptvSource> synced = library->sources().sourceById(added.id());
                return synced && synced->lastSyncedAt() && !library->syncingSourceIds().contains(added.id());
            },
            60000));

        const test::LiveGuide guide = test::openLiveGuide(session, 2);
        ASSERT_NE(guide.grid, nullptr);
        const GuideGridController* grid = guide.grid;
        // Reads the rows afresh on each call. A row's programmes come as one string joined by
        // commas, so "News,Weather" checks both titles and their order.
        const auto titles = [&] { return test::guideRowTitles(*grid); };
        ASSERT_TRUE(ScreenSession::waitFor([&] { return titles().contains(u"News,Weather"_s); }, 30000))
            << titles().join(u" | "_s).toStdString();
        // Exactly one row may have the programmes. A second one would mean that Seven's programmes
        // were also given to the other channel.
        EXPECT_EQ(titles().count(u"News,Weather"_s), 1) << titles().join(u" | "_s).toStdString();
        for (const FakePlexServer::Seen& seen : server.seen("GET", "/tv.plex.providers.epg.xmltv:1/grid"))
            EXPECT_EQ(seen.token, "plex-token");
        session.settle();
        session.screenshot(u"plex-guide-"_s + layout);
    }
}

// The server's Live TV in the live tab: its DVR's channels in the list, each channel's guide
// asked for today and tomorrow by local date; a click plays a channel through the server's
// transcoder, the next channel is tuned only after the first one's session was deleted on the
// server, and closing the player tells the server "stopped" and deletes the last session.
TEST(PlexSourceScreen, TheLiveTabPlaysADvrChannelAndZappingEndsEachSessionFirst) {
    if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // Declared before the server, so the folder and its segments are removed only after the server
    // that hands them out is gone.
    QTemporaryDir hls;
    ASSERT_TRUE(test::makeHlsStream(hls.path(), 60));
    // A live session's playlists have no end: the player never reaches the end of the channel.
    QDirIterator playlists(hls.path(), {u"*.m3u8"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (playlists.hasNext()) {
        QFile f(playlists.next());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray text = f.readAll();
        // Each tag is removed together with its line break, so no empty line is left in the
        // playlist. Without the end tag and the VOD type a player treats the playlist as one that
        // may still grow.
        text.replace("#EXT-X-ENDLIST\n", "").replace("#EXT-X-PLAYLIST-TYPE:VOD\n", "");
        // The new text is shorter than the old one, so the file is emptied first; otherwise the
        // old ending would stay behind the new text.
        f.resize(0);
        f.write(text);
    }
    const QDate today = QDate::currentDate();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Nine in the evening of the next day in local time. Late Film lasts 7200 seconds, until
    // eleven, so it stays within that one date.
    const qint64 evening = QDateTime(today.addDays(1), QTime(21, 0)).toSecsSinceEpoch();
    const std::string todays = R"({"MediaContainer":{"Metadata":[{"title":"News","beginsAt":)" +
                               std::to_string(now - 1800) + R"(,"endsAt":)" + std::to_string(now + 1800) +
                               "}]}}";
    const std::string tomorrows = R"({"MediaContainer":{"Metadata":[{"title":"Late Film","beginsAt":)" +
                                  std::to_string(evening) + R"(,"endsAt":)" + std::to_string(evening + 7200) +
                                  "}]}}";
    FakePlexServer server;
    serveLibrary(server);
    server.answerJson("/:/timeline", "{}");
    server.serveTranscode(hls.path());
    server.answerJson("/livetv/dvrs", R"({"MediaContainer":{"Dvr":[
        {"key":"1","title":"Antenna","lineup":"lineup://tv.plex.providers.epg.xmltv/x"}]}})");
    server.answerJson("/livetv/dvrs/1/channels", R"({"MediaContainer":{"Channel":[
        {"vcn":"7","title":"Seven","gridKey":"g7"},{"vcn":"8","title":"Eight","gridKey":"g8"}]}})");
    server.answerJson("/tv.plex.providers.epg.cloud:1/grid", "{}", 404);
    server.answerJson("/tv.plex.providers.epg.xmltv:1/grid", R"({"MediaContainer":{"Metadata":[]}})");
    // Answered for the first day asked and for the day after, whichever days those are.
    for (const QDate& day : {today.addDays(-1), today, today.addDays(1), today.addDays(2)})
        server.answer("GET", "/tv.plex.providers.epg.xmltv:1/grid", {200, day == today ? todays : tomorrows},
                      "channelGridKey=g7&date=" + day.toString(Qt::ISODate).toStdString());
    for (const char* vcn : {"7", "8"}) {
        // For "7" the POST to /livetv/dvrs/1/channels/7/tune answers with the key
        // /livetv/sessions/s7, and the DELETE of that same path is served too. The channel's
        // number in the session's name lets later checks tell the two sessions apart.
        server.answer(
            "POST", std::string("/livetv/dvrs/1/channels/") + vcn + "/tune",
            {200, std::string(R"({"MediaContainer":{"Metadata":[{"Media":[{"key":"/livetv/sessions/s)") +
                      vcn + R"("}]}]}})"});
        server.answer("DELETE", std::string("/livetv/sessions/s") + vcn, {200, "{}"});
    }
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
    const IptvSource added = test::runTask(library->sources().addMediaServerSource(
        QString(), u"plex-token"_s, server.baseUrl(), IptvSourceType::plex, {}));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<IptvSource> synced = library->sources().sourceById(added.id());
            // Also waits until no source is in its deep sync, so the library is at rest before the
            // channels are played and the requests are put in order.
            return synced && synced->lastSyncedAt() && !library->syncingSourceIds().contains(added.id()) &&
                   library->deepSyncingSourceIds().isEmpty();
        },
        60000));

    // The guide of the channel that has one: today's programme in the grid, tomorrow's in the
    // library's guide, from the two local dates asked.
    const test::LiveGuide guide = test::openLiveGuide(session, 2);
    ASSERT_NE(guide.grid, nullptr);
    const GuideGridController* grid = guide.grid;
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return test::guideRowTitles(*grid).contains(u"News"_s); }, 30000))
        << test::guideRowTitles(*grid).join(u" | "_s).toStdString();
    // The dates of Seven's guide requests in the order the server got them. Requests without the
    // grid key, or for the other channel, are passed over.
    std::vector<std::string> dates;
    for (const FakePlexServer::Seen& seen : server.seen("GET", "/tv.plex.providers.epg.xmltv:1/grid"))
        if (seen.params.count("channelGridKey") && seen.params.at("channelGridKey") == "g7")
            dates.push_back(seen.params.at("date"));
    // Both dates are read by index below, so fewer than two must end the test here.
    ASSERT_GE(dates.size(), 2u);
    const QDate first = QDate::fromString(QString::fromStdString(dates[0]), Qt::ISODate);
    // Compares with the date at the start and the date now, so a test that runs across midnight
    // isn't failed for asking about the new day.
    EXPECT_TRUE(first == today || first == QDate::currentDate()) << dates[0];
    // The second date is counted from the first one asked and not from the test's own date, for
    // the same reason.
    EXPECT_EQ(dates[1], first.addDays(1).toString(Qt::ISODate).toStdString());
    std::optional<MediaItem> seven;
    // The source is compared as well as the title, so only a channel of the server added here can
    // match.
    for (const MediaItem& c : test::runTask(library->live().pages().pageLiveChannels({.limit = 50})))
        if (c.sourceId() == added.id() && c.title() == u"Seven"_s) seven = c;
    ASSERT_TRUE(seven);
    QStringList guideTitles;
    // The bounds are in milliseconds, hence the factor 1000. The range goes from one hour ago to
    // two days ahead: News began half an hour ago, and nine tomorrow evening is at most about 45
    // hours away, so both fall inside.
    for (const EpgProgram& p :
         library->epg().guides().guideFor(*seven, DateTime::fromMillis((now - 3600) * 1000, true),
                                          DateTime::fromMillis((now + 2 * 86400) * 1000, true)))
        guideTitles << p.title();
    EXPECT_TRUE(guideTitles.contains(u"News"_s) && guideTitles.contains(u"Late Film"_s))
        << guideTitles.join(u", "_s).toStdString();

    // The list of the live tab holds the DVR's channels; a click plays one.
    TvScreenState* tab = guide.tab;
    // Switches from the guide to the channel list, whose rows the rest of the test clicks.
    tab->setTabIndex(1);
    // Finds the visible row that has this title on one of its children, or null. It is called anew
    // for every use instead of keeping the item, because the list may make its rows again.
    const auto row = [&](const QString& title) -> QQuickItem* {
        for (QQuickItem* r : session.findAll(u"tvChannelRow"_s)) {
            if (!r->isVisible()) continue;
            for (QQuickItem* t : r->findChildren<QQuickItem*>(u"tileTitle"_s))
                if (t->property("text").toString() == title) return r;
        }
        return nullptr;
    };
    PlaybackProvider* playback = session.state()->playback();
    // Clicks the channel until the player has it as its item. It tells only that the channel was
    // chosen; whether the picture runs is left to playsNow.
    const auto play = [&](const QString& title) {
        return ScreenSession::waitFor(
            [&] {
                // Checked before the click, so a channel that has already been taken isn't clicked
                // again, which could tune it twice and spoil the count of tune requests.
                if (playback->item() && playback->item()->title() == title) return true;
                // Clicks only while the list is the current page. Once the player has opened, the
                // same point on the window would belong to something else.
                if (session.router().currentPath() == u"/tv"_s)
                    if (QQuickItem* r = row(title)) session.click(ScreenSession::centreOf(r));
                session.settle();
                return playback->item() && playback->item()->title() == title;
            },
            30000);
    };
    ASSERT_TRUE(ScreenSession::waitFor([&] { return row(u"Seven"_s) && row(u"Eight"_s); }, 30000))
        << session.texts(u"tileTitle"_s).join(u", "_s).toStdString();
    session.settle();
    session.screenshot(u"plex-live-tab"_s);
    // Playing the channel's own session: its transcode was started, segments were fetched after
    // that start, and the picture shows.
    const auto segmentsAfterStart = [&](const std::string& path) {
        // Stays at -1 until a transcode start for this session is seen, and goes to 0 there. A
        // start and then two segments give 2. Segments fetched before the start don't count, so
        // those of Seven can't make Eight look as if it were playing.
        int n = -1;
        for (const FakePlexServer::Seen& s : server.seen()) {
            if (s.path == FakePlexServer::kTranscodeStart && s.params.count("path") &&
                s.params.at("path") == path)
                n = std::max(n, 0);
            else if (n >= 0 && s.path.rfind("/video/:/transcode/universal/session/", 0) == 0 &&
                     s.path.size() > 3 && s.path.compare(s.path.size() - 3, 3, ".ts") == 0)
                ++n;
        }
        return n;
    };
    const auto playsNow = [&](const QString& title, const std::string& path) {
        return ScreenSession::waitFor(
            [&] {
                // Asks the server's side and the player's side together: segments were fetched for
                // this session, the opening has ended, the item is the right channel and the
                // surface draws. During a change of channel one of these alone could still be true
                // for the old one.
                auto* plane = PlaybackVideoSurface::forSession(playback);
                return segmentsAfterStart(path) > 0 && !playback->opening() && playback->playing() &&
                       playback->item() && playback->item()->title() == title && plane && plane->rendering();
            },
            60000);
    };
    // The same conditions as text for a failure's message. "segments=-1" means that the transcoder
    // was never asked for this session, and 0 that it was asked but no segment was fetched.
    const auto playerState = [&](const std::string& path) {
        auto* plane = PlaybackVideoSurface::forSession(playback);
        return "segments=" + std::to_string(segmentsAfterStart(path)) +
               " opening=" + std::to_string(playback->opening()) +
               " playing=" + std::to_string(playback->playing()) +
               " rendering=" + std::to_string(plane && plane->rendering()) +
               " error=" + playback->error().value_or(QString()).toStdString() + "\n";
    };
    // What the server heard, for a failure's message.
    const auto heard = [&] {
        // The requests for playlists and segments are left out, as they would bury the rest, and
        // each query is cut to 60 characters to keep a line readable.
        std::string out;
        for (const FakePlexServer::Seen& s : server.seen())
            if (s.path.rfind("/video/:/transcode/universal/session/", 0) != 0)
                out += s.method + " " + s.path + (s.query.empty() ? "" : "?" + s.query.substr(0, 60)) + "\n";
        return out;
    };
    ASSERT_TRUE(play(u"Seven"_s));
    ASSERT_TRUE(playsNow(u"Seven"_s, "/livetv/sessions/s7")) << playerState("/livetv/sessions/s7") << heard();
    EXPECT_EQ(session.router().currentPath(), u"/player"_s);
    // One click must tune the channel once. A second tune would open another session on the server
    // and also upset the order checked later.
    ASSERT_EQ(server.count("POST", "/livetv/dvrs/1/channels/7/tune"), 1);
    // The first start in the list can be read without a check, because playsNow has just counted
    // segments that followed one.
    const FakePlexServer::Seen start = server.seen("GET", FakePlexServer::kTranscodeStart).front();
    EXPECT_EQ(start.params.at("path"), "/livetv/sessions/s7");

    // Back on the list, the next channel: its tune follows the first session's end.
    session.key(Qt::Key_Left, Qt::AltModifier);
    // The player must have given way to the list before the next channel is looked up, as play
    // clicks only on that page.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/tv"_s; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return row(u"Eight"_s) != nullptr; }));
    ASSERT_TRUE(play(u"Eight"_s));
    ASSERT_TRUE(playsNow(u"Eight"_s, "/livetv/sessions/s8")) << playerState("/livetv/sessions/s8") << heard();
    // The first session's DELETE came before the next tune (the stopped session's own close
    // and the player's close may each send one, which the server answers as it likes).
    std::vector<std::string> order;
    // Keeps the POST and DELETE requests in order and folds equal neighbours into one. Tune 7,
    // delete s7, delete s7, tune 8 becomes three entries, so a repeated DELETE doesn't disturb the
    // comparison.
    for (const FakePlexServer::Seen& s : server.seen())
        if ((s.method == "POST" || s.method == "DELETE") &&
            (order.empty() || order.back() != s.method + " " + s.path))
            order.push_back(s.method + " " + s.path);
    // The comparison takes the first three entries, so there must be at least that many.
    ASSERT_GE(order.size(), 3u) << heard();
    // Only the beginning of the order is fixed. A late second DELETE of the first session may
    // still come after the next tune.
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              (std::vector<std::string>{"POST /livetv/dvrs/1/channels/7/tune", "DELETE /livetv/sessions/s7",
                                        "POST /livetv/dvrs/1/channels/8/tune"}))
        << heard();
    EXPECT_EQ(server.count("DELETE", "/livetv/sessions/s8"), 0) << "the playing session stays open";
    EXPECT_TRUE(ScreenSession::waitFor([&] { return !playback->isLoading(); }, 15000))
        << "buffering=" << playback->buffering() << " playing=" << playback->playing()
        << " position=" << playback->positionMs();
    session.settle();
    session.screenshot(u"plex-live-zapped"_s);

    // Closing the player: the server hears "stopped" for the session, which is then deleted.
    session.key(Qt::Key_Left, Qt::AltModifier);
    // Going back leads either to the mini player with its close button or straight to no item at
    // all, and both are accepted. visibleItem is found without its namespace through the type of
    // the session argument.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleItem(session, u"miniPlayerClose"_s) != nullptr || !playback->item(); }));
    if (QQuickItem* close = visibleItem(session, u"miniPlayerClose"_s))
        session.click(ScreenSession::centreOf(close));
    // Looks for the "stopped" report by the session's path, so a report for the first channel
    // can't be taken for the second one's.
    const auto stoppedFor = [&](const std::string& key) {
        for (const FakePlexServer::Seen& s : server.seen("GET", "/:/timeline"))
            if (s.params.count("key") && s.params.at("key") == key && s.params.at("state") == "stopped")
                return true;
        return false;
    };
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            // Both must have reached the server: the report that playback stopped and the end of
            // the session. Waiting for one alone would let the test finish with the session still
            // open.
            return stoppedFor("/livetv/sessions/s8") && server.count("DELETE", "/livetv/sessions/s8") >= 1;
        },
        30000))
        << heard();
    EXPECT_TRUE(ScreenSession::waitFor([&] { return !playback->playing(); }));
}

// Plex's free cloud in the live tab: its channels from the cloud guide, every request of it with
// the web watch site's Origin and Referer.
TEST(PlexSourceScreen, TheCloudsChannelsShowInTheLiveTab) {
    // One fake server plays the cloud's guide and its on-demand library. The path prefixes /guide
    // and /vod, given to the two base addresses below, keep them apart.
    FakePlexServer cloud;
    cloud.requireToken("account-token");
    // The second channel has neither a grid key nor a number, and must be listed all the same.
    cloud.answerJson("/guide/lineups/plex/channels", R"({"MediaContainer":{"Channel":[
        {"id":"c1","gridKey":"g1","title":"Cloud One","vcn":"101"},{"id":"c2","title":"Cloud Two"}]}})");
    // The on-demand lists answer with no titles, so the sync can complete and what the test sees
    // comes from the channels alone.
    cloud.answerJson("/vod/library/sections/movies/all",
                     R"({"MediaContainer":{"totalSize":0,"Metadata":[]}})");
    cloud.answerJson("/vod/library/sections/tv/all", R"({"MediaContainer":{"totalSize":0,"Metadata":[]}})");
    ScreenSession session;
    // Changes a copy of the settings that are in force and installs it before the start, so the
    // addresses not named here stay as the session set them.
    PlexServiceSettings settings = PlexServiceSettings::current();
    settings.cloudGuideBase = QUrl(cloud.baseUrl() + u"/guide"_s);
    settings.cloudOnDemandBase = QUrl(cloud.baseUrl() + u"/vod"_s);
    settings.webWatchOrigin = u"https://watch.example"_s;
    PlexServiceSettings::install(settings);
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
    const IptvSource added =
        test::runTask(library->sources().addPlexFastLiveFromAccount(u"account-token"_s, {}));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<IptvSource> synced = library->sources().sourceById(added.id());
            return synced && synced->lastSyncedAt() && !library->syncingSourceIds().contains(added.id());
        },
        60000));
    const test::LiveGuide guide = test::openLiveGuide(session, 2);
    ASSERT_NE(guide.tab, nullptr);
    guide.tab->setTabIndex(1);
    // Sorted, so the comparison doesn't depend on the order of the rows. It compares the whole
    // list, so an extra or repeated channel fails as well as a missing one.
    const auto shown = [&] {
        QStringList names;
        for (QQuickItem* r : session.findAll(u"tvChannelRow"_s)) {
            if (!r->isVisible()) continue;
            for (QQuickItem* t : r->findChildren<QQuickItem*>(u"tileTitle"_s))
                names << t->property("text").toString();
        }
        names.sort();
        return names;
    };
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return shown() == QStringList{u"Cloud One"_s, u"Cloud Two"_s};
    })) << shown().join(u", "_s).toStdString();
    session.settle();
    session.screenshot(u"plex-cloud-live-tab"_s);
    // Without this check the loop below would pass even if no request had reached the cloud.
    ASSERT_FALSE(cloud.seen().empty());
    for (const FakePlexServer::Seen& s : cloud.seen()) {
        // The Origin has no slash at its end and the Referer has one, and both are compared
        // exactly.
        EXPECT_EQ(s.origin, "https://watch.example") << s.path;
        EXPECT_EQ(s.referer, "https://watch.example/") << s.path;
    }
    EXPECT_EQ(cloud.count("GET", "/identity"), 0) << "the cloud is never probed";
    // The installed settings belong to the process and not to the session, so they are put back by
    // hand at the end.
    PlexServiceSettings::restoreDefaults();
}

// A film at Medium plays in the window through the server's transcoder in every layout; while
// the transcoder keeps the start waiting, the player offers the next lower quality, and taking
// the offer opens it at Low, which plays once the transcoder answers.
TEST(PlexSourceScreen, AFilmAtMediumPlaysThroughTheTranscoderAndASlowStartOffersLessInEveryLayout) {
    if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir hls;
    ASSERT_TRUE(test::makeHlsStream(hls.path(), 8));
    const struct {
        QString name, mode;
        QSize size;
    } layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                   {u"phone"_s, u"desktop"_s, {412, 892}},
                   {u"tv"_s, u"tv"_s, {1920, 1080}}};
    for (const auto& [layout, mode, size] : layouts) {
        SCOPED_TRACE(layout.toStdString());
        FakePlexServer server;
        serveLibrary(server);
        server.answerJson("/:/timeline", "{}");
        // The name "start" is the hold that keeps each transcode start waiting until release is
        // called with the same name further down.
        server.serveTranscode(hls.path(), "start");
        ScreenSession session(test::ScreenOptions{.layout = mode, .size = size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* library = session.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
        // Saved before the film is opened, so the first start already asks for the medium quality.
        test::runTask(library->saveMediaServerStreamQuality(MediaServerStreamQuality::medium));
        const IptvSource added = test::runTask(library->sources().addMediaServerSource(
            QString(), u"plex-token"_s, server.baseUrl(), IptvSourceType::plex, {}));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                const std::optional<IptvSource> synced = library->sources().sourceById(added.id());
                return synced && synced->lastSyncedAt() && !library->syncingSourceIds().contains(added.id());
            },
            60000));
        std::optional<MediaItem> film;
        for (const MediaItem& f : test::runTask(library->vodDb().pageItems({})))
            if (f.title() == u"The Matrix"_s) film = f;
        ASSERT_TRUE(film);

        session.router().pushTo(u"/player"_s, *film);
        PlaybackProvider* playback = session.state()->playback();
        // A held request means that the player has reached the transcoder and is waiting there, so
        // the slow start is the server's doing and not a player that never asked.
        ASSERT_TRUE(ScreenSession::waitFor([&] { return server.held() >= 1; }, 30000));
        // The transcoder holds the start past the player's 12 s.
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return visibleItem(session, u"slowLoadPrompt"_s) != nullptr; }, 40000));
        // Low is the step directly below Medium, and the text names it together with its height.
        QQuickItem* prompt = visibleItem(session, u"slowLoadPrompt"_s);
        EXPECT_EQ(prompt->property("text").toString(),
                  u"Taking a while… Try a lower quality? · Low (480p)"_s);
        // The offer alone changes nothing: the quality stays at Medium until the viewer takes it.
        EXPECT_EQ(playback->mediaServerStreamQuality(), MediaServerStreamQuality::medium);
        session.settle();
        session.screenshot(u"plex-player-slow-start-"_s + layout);

        // Taking the offer opens the film again one step lower, through the transcoder again.
        if (mode == u"tv"_s) {
            // The key goes to whatever has the focus, so Return is sent only after the prompt has
            // it.
            ASSERT_TRUE(ScreenSession::waitFor([&] { return prompt->hasActiveFocus(); }));
            session.key(Qt::Key_Return);
        } else {
            // The pill shows with the controls, which the pointer (a tap on the phone) brings
            // back; it is clicked where it stands now, as the controls may make it again.
            QQuickItem* pill = nullptr;
            ASSERT_TRUE(ScreenSession::waitFor([&] {
                if ((pill = visibleItem(session, u"slowLoadPromptText"_s))) return true;
                // A point in the middle of the width and 120 down: (640, 120) in the desktop
                // window and (206, 120) on the phone. It is used to wake the controls and not to
                // hit the pill.
                const QPoint video(size.width() / 2, 120);
                if (layout == u"phone"_s)
                    session.click(video);
                else
                    session.move(video);
                // Twenty rounds give the controls time to appear before the pill is looked for
                // again. If it still isn't there, the whole attempt is repeated.
                for (int frame = 0; frame < 20; ++frame)
                    session.settle();
                pill = visibleItem(session, u"slowLoadPromptText"_s);
                return pill != nullptr;
            }));
            session.click(ScreenSession::centreOf(pill));
        }
        // Recognises the new start by its values, 854x480 and 3000, because the held Medium start
        // is also in the server's list.
        const auto askedLow = [&] {
            for (const FakePlexServer::Seen& s : server.seen("GET", FakePlexServer::kTranscodeStart))
                if (s.params.at("videoResolution") == "854x480" && s.params.at("maxVideoBitrate") == "3000")
                    return true;
            return false;
        };
        ASSERT_TRUE(ScreenSession::waitFor(askedLow, 30000));
        EXPECT_EQ(playback->mediaServerStreamQuality(), MediaServerStreamQuality::low);

        // Released only after the Low start has arrived. Earlier, the Medium start could have
        // begun to play and the offer would have been gone before it was taken.
        server.release("start");
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                auto* plane = PlaybackVideoSurface::forSession(playback);
                // A full second of progress with a rendering surface shows that the film really
                // runs, not just that it was opened.
                return playback->playing() && playback->position() >= std::chrono::milliseconds(1000) &&
                       plane && plane->rendering();
            },
            60000))
            << playback->error().value_or(QString()).toStdString();
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return visibleItem(session, u"slowLoadPrompt"_s) == nullptr; }));
        EXPECT_FALSE(playback->slowLoadHint());
        // The first start the server saw is the Medium one, with 1280x720 and 8000. The Low one
        // came after it.
        const FakePlexServer::Seen start = server.seen("GET", FakePlexServer::kTranscodeStart).front();
        EXPECT_EQ(start.params.at("videoResolution"), "1280x720");
        EXPECT_EQ(start.params.at("maxVideoBitrate"), "8000");
        EXPECT_EQ(start.params.at("path"), "/library/metadata/101");
        EXPECT_GE(server.count("GET", "/video/:/transcode/universal/session/zelv-test/v0/seg0.ts"), 1);
        session.settle();
        session.screenshot(u"plex-player-transcoded-"_s + layout);
    }
}

// The account's watchlist as My List's "Plex" source: a server added by hand offers the chip;
// a watchlist title the catalogue holds is the catalogue's film, one it lacks a shell that says
// it is not in the library and names Plex.
TEST(PlexSourceScreen, TheWatchlistIsMyListsPlexSource) {
    FakePlexServer server;
    serveLibrary(server);
    // The watchlist comes from a server of its own, apart from the media server, yet it is asked
    // with the same token with which the media server was added by hand.
    FakePlexServer discover;
    discover.requireToken("plex-token");
    // The first film is in the catalogue and the second isn't. The third entry is a collection and
    // gets no cell, which is why two cells are expected further down.
    discover.answerJson("/library/sections/watchlist/all", R"({"MediaContainer":{"Metadata":[
        {"ratingKey":"w1","title":"The Matrix","type":"movie","year":1999,"watchlistedAt":1767000000},
        {"ratingKey":"w2","title":"Paddington","type":"movie","year":2014,"watchlistedAt":1766000000},
        {"ratingKey":"c1","title":"A Collection","type":"collection"}]}})");
    ScreenSession session;
    PlexServiceSettings settings = PlexServiceSettings::current();
    settings.discoverBase = QUrl(discover.baseUrl());
    PlexServiceSettings::install(settings);
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
    const IptvSource added = test::runTask(library->sources().addMediaServerSource(
        QString(), u"plex-token"_s, server.baseUrl(), IptvSourceType::plex, {}));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<IptvSource> synced = library->sources().sourceById(added.id());
            return synced && synced->lastSyncedAt() && !library->syncingSourceIds().contains(added.id());
        },
        60000));

    session.router().push(u"/mylist"_s);
    MyListState* state = nullptr;
    // Copes with a state that is still null, as it is also called for the failure message, when
    // the screen may never have appeared.
    const auto chips = [&] {
        QStringList out;
        for (const QVariant& chip : state ? state->sourceChips() : QVariantList{})
            out << chip.toMap().value(u"label"_s).toString();
        return out;
    };
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* screen = session.find(u"MyListScreen"_s);
        // Set by the wait and then used by the rest of the test, so the screen has to stay open
        // from here on.
        state = screen ? screen->property("state").value<MyListState*>() : nullptr;
        return state && state->prefsLoaded() && chips().contains(u"Plex"_s);
    })) << chips().join(u", "_s).toStdString();
    // The source is chosen by its key in small letters, while the chip found above shows the label
    // "Plex".
    state->chooseSource(u"plex"_s);
    // The sync the new source started fills the shelf; the screen follows it.
    const auto cells = [&] {
        // One line per cell with title, badge and subtitle. It only serves the failure message,
        // where it tells a shell from the catalogue's film at a glance.
        QStringList out;
        for (int i = 0; i < state->items()->count(); ++i) {
            const BrowseCellModel::Cell* cell = state->items()->cellAt(i);
            out << cell->item.title() + u" · "_s + cell->badge + u" · "_s + cell->subtitle;
        }
        return out;
    };
    // The sync may run before the catalogue has the film; the relink after the catalogue grew
    // swaps its shell for the catalogue's own film.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            // The count is checked before the first cell is read. The source id is what tells the
            // two stages apart: a shell for the film would also make two cells, but it wouldn't
            // belong to the added server.
            return state->items()->count() == 2 &&
                   state->items()->cellAt(0)->item.sourceId() == std::optional<QString>(added.id());
        },
        60000))
        << cells().join(u" | "_s).toStdString();
    // Read after the wait and not during it, because the relink may have replaced the cell while
    // the test was polling.
    const BrowseCellModel::Cell* film = state->items()->cellAt(0);
    EXPECT_EQ(film->item.title(), u"The Matrix"_s);
    EXPECT_EQ(film->item.sourceId(), added.id()) << "the catalogue's own film";
    EXPECT_TRUE(film->item.tags().contains(u"plex-watchlist"_s));
    const BrowseCellModel::Cell* shell = state->items()->cellAt(1);
    // A shell's id is made of the watchlist's name and the rating key of the entry, here w2, so it
    // can't clash with an item of the catalogue.
    EXPECT_EQ(shell->item.id(), u"plex-watchlist:w2"_s);
    EXPECT_EQ(shell->badge, u"Plex"_s);
    EXPECT_EQ(shell->subtitle, u"Not in library"_s);
    const FakePlexServer::Seen asked = discover.seen("GET", "/library/sections/watchlist/all").front();
    // The list is asked for in pages, and the first one starts at 0 with a size of 100. The three
    // entries fit into it.
    EXPECT_EQ(asked.params.at("X-Plex-Container-Start"), "0");
    EXPECT_EQ(asked.params.at("X-Plex-Container-Size"), "100");
    session.settle();
    EXPECT_TRUE(session.texts(u"browseCell"_s).contains(u"Paddington"_s))
        << session.texts(u"browseCell"_s).join(u", "_s).toStdString();
    session.screenshot(u"plex-mylist-watchlist"_s);
}

namespace {

// The first item of this name that is visible, or null. Pages below the current one can hold items
// with the same name, so taking the first found wouldn't do.
QQuickItem* visibleNamed(ScreenSession& session, const QString& name) {
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) return item;
    return nullptr;
}

// The film page's state object, which holds what the page shows.
QObject* titleView(ScreenSession& session) {
    QQuickItem* screen = session.find(u"TitleDetailScreen"_s);
    if (!screen) return nullptr;
    // The state object has no name to search by, so it is told by its class. Comparing only the
    // end of the class name lets a namespace stand in front of it.
    for (QObject* child : screen->findChildren<QObject*>())
        if (QByteArray(child->metaObject()->className()).endsWith("TitleDetailView")) return child;
    return nullptr;
}

QQuickItem* hitTitled(ScreenSession& session, const QString& title) {
    // Gives the whole hit and not the title inside it, and null as long as no hit has exactly this
    // title.
    for (QQuickItem* hit : session.findAll(u"searchHit"_s))
        for (QQuickItem* t : hit->findChildren<QQuickItem*>(u"searchHitTitle"_s))
            if (t->property("text").toString() == title) return hit;
    return nullptr;
}

} // namespace

// The film's page with the server's plot and cast, the series' page with its two seasons of
// three episodes, and a search typed key by key that the server answers too, in every layout.
TEST(PlexSourceScreen, TheFilmAndSeriesPagesAndASearchInEveryLayout) {
    const struct {
        QString name, mode;
        QSize size;
    } layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                   {u"phone"_s, u"desktop"_s, {412, 892}},
                   {u"tv"_s, u"tv"_s, {1920, 1080}}};
    for (const auto& [layout, mode, size] : layouts) {
        SCOPED_TRACE(layout.toStdString());
        FakePlexServer server;
        serveLibrary(server);
        server.answerJson("/hubs/search", R"({"MediaContainer":{"Hub":[{"type":"movie","Metadata":[
            {"ratingKey":"101","title":"The Matrix","type":"movie","year":1999}]}]}})");
        server.answerJson("/:/scrobble", "{}");
        ScreenSession session(test::ScreenOptions{.layout = mode, .size = size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* library = session.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
        const IptvSource added = test::runTask(library->sources().addMediaServerSource(
            QString(), u"plex-token"_s, server.baseUrl(), IptvSourceType::plex, {}));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                const std::optional<IptvSource> synced = library->sources().sourceById(added.id());
                return synced && synced->lastSyncedAt() && !library->syncingSourceIds().contains(added.id());
            },
            60000));
        std::optional<MediaItem> film, show;
        for (const MediaItem& m : test::runTask(library->vodDb().pageItems({}))) {
            // One pass over the stored titles picks both the film and the series, and the
            // assertion after the loop stops the test if either is missing.
            if (m.title() == u"The Matrix"_s) film = m;
            if (m.title() == u"Harbour Lights"_s) show = m;
        }
        ASSERT_TRUE(film && show);

        // The film's page: the server's plot and its actors.
        session.router().push(u"/title"_s, MediaItemNavigation::extraOf(*film));
        // Waits for the exact text, so a page that is already open but still without the server's
        // answer isn't accepted.
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            QQuickItem* plot = visibleNamed(session, u"titlePlot"_s);
            return plot && plot->property("text").toString() == u"A hacker learns what the world is."_s;
        }));
        QObject* view = titleView(session);
        ASSERT_TRUE(view);
        QStringList cast;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            // Emptied on each poll, as the list lives outside the lambda for the failure message
            // and would otherwise grow with every round.
            cast.clear();
            for (const QVariant& person : view->property("cast").toList())
                cast << person.toMap().value(u"name"_s).toString();
            return cast.contains(u"Keanu Reeves"_s) && cast.contains(u"Carrie-Anne Moss"_s);
        })) << cast.join(u", "_s).toStdString();
        // The plot and cast must have been asked from the server itself by a request for this
        // film's metadata.
        EXPECT_GE(server.count("GET", "/library/metadata/101"), 1);
        session.settle();
        session.screenshot(u"plex-film-"_s + layout);

        // The series' page: its two seasons in order, whatever order the server sent, three
        // episodes each.
        session.router().push(u"/series"_s, MediaItemNavigation::extraOf(*show));
        // Waits for exactly two chips, so the titles read below are complete and a third season
        // would fail.
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.findAll(u"seasonChip"_s).size() == 2; }));
        QStringList chips;
        for (QQuickItem* chip : session.findAll(u"seasonChip"_s))
            chips << chip->property("text").toString();
        EXPECT_EQ(chips, (QStringList{u"Season 1"_s, u"Season 2"_s}));
        // The cards are those of the one season being shown, three and not the six of both
        // seasons.
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.findAll(u"episodeCard"_s).size() == 3; }))
            << session.findAll(u"episodeCard"_s).size();
        session.settle();
        session.screenshot(u"plex-series-"_s + layout);
        // The long press and the report to the server are tried in the desktop layout only; the
        // other two go straight on to the search.
        if (layout == u"desktop"_s) {
            // "Mark as watched" from an episode's sheet (a long press on its card) tells the
            // server: a scrobble of that episode.
            QQuickItem* card = nullptr;
            for (QQuickItem* c : session.findAll(u"episodeCard"_s))
                if (c->property("title").toString() == u"Tide 1.3"_s) card = c;
            ASSERT_NE(card, nullptr);
            QQuickItem* area = card->findChild<QQuickItem*>(u"episodeCardArea"_s);
            ASSERT_NE(area, nullptr);
            // On the card's picture, where no button of the card stands.
            const QPoint at = area->mapToScene(QPointF(24, 24)).toPoint();
            // A card scrolled out of the window can still be found by name, but a press there
            // would hit nothing. This gives a clear failure with the position instead of a wait
            // that runs out.
            ASSERT_TRUE(QRect(QPoint(0, 0), session.window()->size()).contains(at))
                << at.x() << "," << at.y();
            // Pressed and held until the sheet shows its rows, and only then released. A press and
            // release in one go would be a plain click on the card.
            session.press(at);
            ASSERT_TRUE(
                ScreenSession::waitFor([&] { return visibleItem(session, u"detailSheetRow"_s) != nullptr; }));
            session.release(at);
            session.settle();
            QQuickItem* mark = nullptr;
            // The sheet has several rows of the same name, so the right one is picked by its text
            // among the visible ones.
            for (QQuickItem* row : session.findAll(u"detailSheetRow"_s))
                if (row->isVisible() && row->property("text").toString() == u"Mark as watched"_s) mark = row;
            ASSERT_NE(mark, nullptr) << session.texts(u"detailSheetRow"_s).join(u", "_s).toStdString();
            session.click(ScreenSession::centreOf(mark));
            ASSERT_TRUE(ScreenSession::waitFor([&] {
                // The key must be that of the chosen episode, 103. Looking through all the reports
                // keeps the check independent of any other scrobble.
                for (const FakePlexServer::Seen& s : server.seen("GET", "/:/scrobble"))
                    if (s.params.count("key") && s.params.at("key") == "103") return true;
                return false;
            }));
            EXPECT_EQ(server.seen("GET", "/:/scrobble").back().params.at("identifier"),
                      "com.plexapp.plugins.library");
        }

        // A search typed key by key finds the film, and the server was asked with the words.
        session.router().go(u"/search"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"searchField"_s) != nullptr; }));
        session.click(session.find(u"searchField"_s));
        // In the TV shell the click alone isn't followed by typing: Return is pressed on the field
        // first.
        if (UiEnvironment::instance().tvShell()) session.key(Qt::Key_Return);
        // The code of a capital letter is equal to its Qt key: "m" becomes "M", 0x4D, which is
        // Qt::Key_M. This works for plain letters, as used here.
        for (const QChar c : u"matr"_s)
            session.key(Qt::Key(c.toUpper().unicode()));
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return hitTitled(session, u"The Matrix"_s) != nullptr; }, 60000))
            << session.texts(u"searchStatus"_s).join(u"|"_s).toStdString();
        // The film is in the catalogue too, so the hit alone doesn't prove that the server was
        // asked. Shorter beginnings of the word may have been sent while typing, so any request
        // with the full "matr" will do.
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            for (const FakePlexServer::Seen& s : server.seen("GET", "/hubs/search"))
                if (s.params.count("query") && s.params.at("query") == "matr") return true;
            return false;
        }));
        session.settle();
        session.screenshot(u"plex-search-"_s + layout);
    }
}
