// A Jellyfin server in the program's window: the add form's URL, user and password (also typed
// into the sources page's sheet by hand) sign in and sync through the program's own Jellyfin client; the two
// video libraries show as shelves of the catalogue (music left out) beside the server's recordings, a failing
// listing or page keeps the titles, the artwork carries the token as a header to the server's own address
// only, and no stored file holds a token. The same for an Emby server, whose ids and messages say Emby. In
// each layout the film's page shows the server's plot and cast, the series' page its seasons in order, and a
// search finds the series on the server; and in the desktop and touch players a film with the server's intro
// shows the skip button inside it, which jumps to the intro's end; on the television the remote
// reaches that skip by its key and by the quick-access bar. The player's stream quality row
// reopens the film at the server's Medium stream (master.m3u8 at 8000000, ffmpeg-made HLS) on
// the desktop by clicks and on the television by keys. The server's channels show in the live
// tab's guide with the server's programmes, in each layout; a channel clicked in the live tab
// plays through the server's stream open, and zapping closes that stream before the next open;
// the guide's "Start over" opens the channel from the programme's start.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "storage/stores/secret_store.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/coro_test.h"
#include "support/fake_jellyfin_server.h"
#include "support/log_capture.h"
#include "support/media_clip.h"
#include "support/screens/interface_session.h"
#include "support/screens/live_guide.h"
#include "support/screens/screen_queries.h"
#include "ui/models/catalog_shelves_model.h"
#include "ui/screens/catalog/catalog_screen_state.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/screens/sources/add_source_form.h"
#include "ui/widgets/guide_grid_controller.h"
#include "ui/widgets/guide_grid_item.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_environment.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::FakeJellyfinServer;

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

void serveLibrary(FakeJellyfinServer& s) {
    s.addUser("ann", "pw", "u1");
    s.answerJson("/Users/u1/Views", FakeJellyfinServer::fixture("views.json"));
    s.answer("GET", "/Users/u1/Items", {200, FakeJellyfinServer::fixture("films.json")}, "ParentId=movies");
    s.answer("GET", "/Users/u1/Items", {200, FakeJellyfinServer::fixture("shows.json")}, "ParentId=shows");
    s.answerJson("/LiveTv/Channels", FakeJellyfinServer::fixture("channels.json"));
    s.answerJson("/LiveTv/Recordings", FakeJellyfinServer::fixture("recordings.json"));
    s.serveFile("/Items/film1/Images/Primary", std::string("\x89PNG\r\n", 6), "image/png");
    s.answerJson("/Users/u1/Items/film1", FakeJellyfinServer::fixture("film1.json"));
    s.answerJson("/Users/u1/Items/show1", FakeJellyfinServer::fixture("show1.json"));
    s.answer("GET", "/Users/u1/Items", {200, FakeJellyfinServer::fixture("seasons.json")}, "ParentId=show1&");
    s.answer("GET", "/Users/u1/Items", {200, FakeJellyfinServer::fixture("season1.json")}, "ParentId=se1&");
    s.answer("GET", "/Users/u1/Items", {200, FakeJellyfinServer::fixture("season2.json")}, "ParentId=se2&");
    s.answer("GET", "/Users/u1/Items", {200, FakeJellyfinServer::fixture("shows.json")}, "SearchTerm=show");
}

QStringList filesHolding(const QString& folder, const QByteArray& text) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text)) out << f.fileName();
    }
    return out;
}

QQuickItem* visibleNamed(ScreenSession& session, const QString& name) {
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) return item;
    return nullptr;
}

// The film page's state object, which holds what the page shows.
QObject* titleView(ScreenSession& session) {
    QQuickItem* screen = session.find(u"TitleDetailScreen"_s);
    if (!screen) return nullptr;
    for (QObject* child : screen->findChildren<QObject*>())
        if (QByteArray(child->metaObject()->className()).endsWith("TitleDetailView")) return child;
    return nullptr;
}

QQuickItem* hitTitled(ScreenSession& session, const QString& title) {
    for (QQuickItem* hit : session.findAll(u"searchHit"_s))
        for (QQuickItem* t : hit->findChildren<QQuickItem*>(u"searchHitTitle"_s))
            if (t->property("text").toString() == title) return hit;
    return nullptr;
}

bool synced(LibraryProvider* library, const QString& id) {
    const std::optional<IptvSource> now = library->sources().sourceById(id);
    return now && now->lastSyncedAt() && !library->syncingSourceIds().contains(id);
}

// The interface's clocks (the remote bar's hiding among them) move only when the test moves them.
struct FakeUiTime {
    FakeUiTime() { UiClock::instance().useTimerSource(&timers); }
    ~FakeUiTime() { UiClock::instance().useTimerSource(nullptr); }
    FakeClock clock;
    FakeTimerSource timers{clock};
};

// ffmpeg's test pattern of that many seconds as the bytes of an MP4; empty when ffmpeg fails.
std::string clipBytes(const QTemporaryDir& dir, int seconds) {
    const QString path = dir.path() + u"/clip-%1.mp4"_s.arg(seconds);
    if (!test::makeTestClip(path, seconds)) return {};
    QFile clip(path);
    return clip.open(QIODevice::ReadOnly) ? clip.readAll().toStdString() : std::string();
}

// A film the server has watched nothing of, its stream, and the play reports answered.
void serveFilm(FakeJellyfinServer& server, int seconds, std::string bytes) {
    server.answerJson("/Users/u1/Items/film1",
                      R"({"Id":"film1","Name":"Amélie","Type":"Movie","RunTimeTicks":)" +
                          std::to_string(int64_t(seconds) * 10000000) +
                          R"(,"UserData":{"PlayedPercentage":0,"Played":false}})");
    server.serveFile("/Videos/film1/stream", std::move(bytes));
    for (const char* path : {"/Sessions/Playing", "/Sessions/Playing/Progress", "/Sessions/Playing/Stopped"})
        server.answer("POST", path, {204, "", "text/plain"});
}

// Signs in as ann, waits for the sync and gives the film; null when either fails.
std::optional<MediaItem> addAndFindFilm(ScreenSession& session, FakeJellyfinServer& server) {
    LibraryProvider* library = session.library();
    if (!ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }))
        return std::nullopt;
    MediaServerAddOptions options;
    options.username = u"ann"_s;
    const IptvSource added = test::runTask(library->sources().addMediaServerSource(
        QString(), u"pw"_s, server.baseUrl(), IptvSourceType::jellyfin, options));
    if (!ScreenSession::waitFor([&] { return synced(library, added.id()); }, 60000)) return std::nullopt;
    for (const MediaItem& m : test::runTask(library->vodDb().pageItems({})))
        if (m.title() == u"Amélie"_s) return m;
    return std::nullopt;
}

// An HLS master with its variants and segments under /Videos/film1/, every address in them
// carrying the token as the server writes them (the player adds no header of its own).
bool serveHlsMaster(FakeJellyfinServer& server, const QString& dir, const std::string& token) {
    if (!test::makeMuxedHlsMaster(dir)) return false;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    int served = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return false;
        const std::string at = "/Videos/film1/" + QDir(dir).relativeFilePath(path).toStdString();
        if (!path.endsWith(u".m3u8"_s)) {
            server.serveFile(at, f.readAll().toStdString(), "video/mp2t");
            ++served;
            continue;
        }
        QByteArrayList lines = f.readAll().split('\n');
        for (QByteArray& line : lines)
            if (!line.trimmed().isEmpty() && !line.startsWith('#'))
                line = line.trimmed() + "?api_key=" + QByteArray::fromStdString(token);
        server.serveFile(at, lines.join('\n').toStdString(), "application/vnd.apple.mpegurl");
        ++served;
    }
    return served > 2;
}

// Clicks the visible field of that name and types the text into it key by key; false unless
// the field then holds it.
bool typeInto(ScreenSession& session, const QString& name, const QString& text) {
    QQuickItem* field = nullptr;
    if (!ScreenSession::waitFor([&] { return (field = test::visibleItem(session, name)) != nullptr; }))
        return false;
    session.click(field);
    if (!ScreenSession::waitFor([&] {
            return field->hasActiveFocus() || field->isAncestorOf(session.window()->activeFocusItem());
        }))
        return false;
    const QString before = field->property("text").toString();
    for (QChar c : text)
        QTest::keyClick(session.window(), c.toLatin1());
    session.settle();
    return field->property("text").toString() == before + text;
}

bool clickVisible(ScreenSession& session, const QString& name) {
    QQuickItem* item = nullptr;
    if (!ScreenSession::waitFor([&] { return (item = test::visibleItem(session, name)) != nullptr; }))
        return false;
    session.click(item);
    return true;
}

bool focusWithin(QQuickItem* item) {
    QQuickItem* focus = item && item->window() ? item->window()->activeFocusItem() : nullptr;
    return focus && (focus == item || item->isAncestorOf(focus));
}

} // namespace

TEST(JellyfinSourceScreen, TheFormSignsInAndSyncsTheVideoLibrariesIntoTheCatalogue) {
    FakeJellyfinServer server;
    serveLibrary(server);
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
    const QStringList missing = library->unavailableServices();
    EXPECT_FALSE(missing.contains(u"jellyfin"_s) || missing.contains(u"emby"_s))
        << missing.join(u',').toStdString();

    AddSourceForm form;
    form.setLibrary(library);
    form.chooseKind(u"jellyfin"_s);
    form.setServerField(server.baseUrl() + u'/');
    form.setUserField(u"ann"_s);
    form.setSecretField(u"pw"_s);
    form.save();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->sources().sources().size() == 1; }))
        << form.error().toStdString();
    const IptvSource added = library->sources().sources().first();
    EXPECT_EQ(added.type(), IptvSourceType::jellyfin);
    EXPECT_EQ(added.name(), u"Fake Jellyfin"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return synced(library, added.id()); }, 60000));

    session.router().go(u"/catalog"_s);
    CatalogScreenState* state = nullptr;
    const auto shows = [&](int tab, const QString& shelf) {
        return ScreenSession::waitFor([&] {
            state = catalogState(session);
            if (state && state->tab() != tab) state->setTab(tab);
            session.settle();
            return state && state->tab() == tab && state->pageState() == u"content"_s &&
                   shelfTitles(state).contains(shelf);
        });
    };
    ASSERT_TRUE(shows(0, u"Movies"_s)) << (state ? shelfTitles(state).join(u", "_s).toStdString() : "none");
    EXPECT_FALSE(shelfTitles(state).contains(u"Music"_s));
    session.screenshot(u"jellyfin-catalogue-films"_s);
    ASSERT_TRUE(shows(1, u"Shows"_s)) << (state ? shelfTitles(state).join(u", "_s).toStdString() : "none");
    // The server's recordings have a shelf of their own among the films.
    EXPECT_TRUE(shows(0, u"DVR Recordings"_s))
        << (state ? shelfTitles(state).join(u", "_s).toStdString() : "none");

    // The password is in the secret store only; every request after the sign-in carried the
    // token as a header, none in its address (the poster included).
    auto secrets = std::dynamic_pointer_cast<MemorySecretStore>(SecretStore::instance());
    ASSERT_NE(secrets, nullptr);
    QStringList values;
    for (const QString& key : secrets->keys())
        values << secrets->peek(key).value_or(QString());
    EXPECT_TRUE(values.contains(u"pw"_s));
    for (const FakeJellyfinServer::Seen& s : server.seen()) {
        if (s.path == "/Users/AuthenticateByName") continue;
        EXPECT_EQ(s.query.find("api_key"), std::string::npos) << s.path;
        EXPECT_FALSE(s.token.empty()) << s.path;
    }

    // A listing that fails, no view, no video view, or a page that fails: the sync fails and
    // the titles stay.
    const struct {
        const char* name;
        std::string path, query;
        FakeJellyfinServer::Reply reply;
    } failures[] = {
        {"the views answer 503", "/Users/u1/Views", "", {503, "{}"}},
        {"no views", "/Users/u1/Views", "", {200, R"({"Items":[]})"}},
        {"only music",
         "/Users/u1/Views",
         "",
         {200, R"({"Items":[{"Id":"music","Name":"Music","CollectionType":"music"}]})"}},
        {"a page answers 500", "/Users/u1/Items", "ParentId=shows", {500, "{}"}},
    };
    const int64_t titles = library->sources().sourceById(added.id())->vodCount();
    EXPECT_GE(titles, 2);
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        server.answer("GET", c.path, c.reply, c.query);
        EXPECT_ANY_THROW(
            test::runTask(library->sync().syncSource(added.id(), false, u"test"_s, false, true)));
        EXPECT_EQ(library->sources().sourceById(added.id())->vodCount(), titles);
        serveLibrary(server);
    }
    test::runTask(library->sync().syncSource(added.id(), false, u"test"_s, false, true));
    ASSERT_TRUE(shows(0, u"Movies"_s));

    EXPECT_TRUE(filesHolding(session.home(), QByteArrayLiteral("api_key=")).isEmpty())
        << filesHolding(session.home(), QByteArrayLiteral("api_key=")).join(u", "_s).toStdString();
}

TEST(JellyfinSourceScreen, AnEmbyServerSpeaksAsEmby) {
    FakeJellyfinServer server(true);
    serveLibrary(server);
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));

    AddSourceForm form;
    form.setLibrary(library);
    form.chooseKind(u"emby"_s);
    form.setServerField(server.baseUrl());
    form.setUserField(u"ann"_s);
    form.setSecretField(u"wrong"_s);
    form.save();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !form.saving() && !form.error().isEmpty(); }));
    EXPECT_TRUE(form.error().contains(u"Emby auth failed (401)"_s)) << form.error().toStdString();
    EXPECT_TRUE(library->sources().sources().isEmpty());

    form.setSecretField(u"pw"_s);
    form.save();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->sources().sources().size() == 1; }))
        << form.error().toStdString();
    const IptvSource added = library->sources().sources().first();
    EXPECT_EQ(added.type(), IptvSourceType::emby);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return synced(library, added.id()); }, 60000));
    session.router().go(u"/catalog"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        CatalogScreenState* state = catalogState(session);
        session.settle();
        return state && state->pageState() == u"content"_s && shelfTitles(state).contains(u"Movies"_s);
    }));

    // Its titles and channels carry Emby's ids and origin, never Jellyfin's.
    QStringList ids;
    for (const MediaItem& m : test::runTask(library->vodDb().pageItems({}))) {
        EXPECT_TRUE(m.id().startsWith(u"emby-"_s + added.id() + u'-')) << m.id().toStdString();
        EXPECT_EQ(m.origin(), MediaOrigin::emby) << m.id().toStdString();
        ids << m.id();
    }
    EXPECT_TRUE(ids.contains(u"emby-"_s + added.id() + u"-film1"_s)) << ids.join(u", "_s).toStdString();
    int channels = 0;
    for (const MediaItem& c : test::runTask(library->live().pages().pageLiveChannels({.limit = 50}))) {
        if (c.sourceId() != added.id()) continue;
        ++channels;
        EXPECT_TRUE(c.id().startsWith(u"emby-live-"_s + added.id() + u'-')) << c.id().toStdString();
        EXPECT_EQ(c.origin(), MediaOrigin::emby);
    }
    EXPECT_EQ(channels, 2);

    // A failing channel list: the sync keeps the titles and the stored channels, and the
    // failure says Emby.
    const auto libraryTitles = [&] {
        QStringList out;
        for (const MediaItem& m : test::runTask(library->vodDb().pageItems({})))
            out << m.title();
        out.sort();
        return out;
    };
    // The recordings too: they are still asked for when the channel list fails.
    const QStringList titles = libraryTitles();
    EXPECT_EQ(titles, (QStringList{u"Amélie"_s, u"Cup Final"_s, u"The Show"_s}));
    server.answer("GET", "/LiveTv/Channels", {500, "{}"});
    test::LogCapture logs;
    test::runTask(library->sync().syncSource(added.id(), false, u"test"_s, false, true));
    const QStringList failed = logs.messages(u"source"_s).filter(u"live fetch failed"_s);
    ASSERT_EQ(failed.size(), 1) << logs.messages(u"source"_s).join(u" | "_s).toStdString();
    EXPECT_TRUE(failed[0].contains(u"Emby Live TV channels failed (500)"_s)) << failed[0].toStdString();
    EXPECT_FALSE(library->sync().sourceSyncError(added.id()));
    int kept = 0;
    for (const MediaItem& c : test::runTask(library->live().pages().pageLiveChannels({.limit = 50})))
        if (c.sourceId() == added.id()) ++kept;
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(libraryTitles(), titles);
}

TEST(JellyfinSourceScreen, TheFilmAndSeriesPagesAndASearchInEveryLayout) {
    const struct {
        QString name, mode;
        QSize size;
    } layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                   {u"phone"_s, u"desktop"_s, {412, 892}},
                   {u"tv"_s, u"tv"_s, {1920, 1080}}};
    for (const auto& [layout, mode, size] : layouts) {
        SCOPED_TRACE(layout.toStdString());
        FakeJellyfinServer server;
        serveLibrary(server);
        ScreenSession session(test::ScreenOptions{.layout = mode, .size = size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* library = session.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
        MediaServerAddOptions options;
        options.username = u"ann"_s;
        const IptvSource added = test::runTask(library->sources().addMediaServerSource(
            QString(), u"pw"_s, server.baseUrl(), IptvSourceType::jellyfin, options));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return synced(library, added.id()); }, 60000));
        std::optional<MediaItem> film, show;
        for (const MediaItem& m : test::runTask(library->vodDb().pageItems({}))) {
            if (m.title() == u"Amélie"_s) film = m;
            if (m.title() == u"The Show"_s) show = m;
        }
        ASSERT_TRUE(film && show);

        // The film's page: the server's plot, its actors in the server's order.
        session.router().push(u"/title"_s, MediaItemNavigation::extraOf(*film));
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            QQuickItem* plot = visibleNamed(session, u"titlePlot"_s);
            return plot && plot->property("text").toString() == u"A shy waitress in Montmartre."_s;
        }));
        QObject* view = titleView(session);
        ASSERT_TRUE(view);
        QStringList cast;
        for (const QVariant& person : view->property("cast").toList())
            cast << person.toMap().value(u"name"_s).toString();
        // The actors only (the director is left out), in the server's order.
        EXPECT_EQ(cast, (QStringList{u"Audrey Tautou"_s, u"Mathieu Kassovitz"_s}));
        session.settle();
        session.screenshot(u"jellyfin-film-"_s + layout);

        // The series' page: its two seasons in order, whatever order the server sent.
        session.router().push(u"/series"_s, MediaItemNavigation::extraOf(*show));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.findAll(u"seasonChip"_s).size() == 2; }));
        QStringList chips;
        for (QQuickItem* chip : session.findAll(u"seasonChip"_s))
            chips << chip->property("text").toString();
        EXPECT_EQ(chips, (QStringList{u"Season 1"_s, u"Season 2"_s}));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return !session.findAll(u"episodeCard"_s).isEmpty(); }));
        session.settle();
        session.screenshot(u"jellyfin-series-"_s + layout);

        // A search typed key by key finds the series.
        session.router().go(u"/search"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"searchField"_s) != nullptr; }));
        session.click(session.find(u"searchField"_s));
        if (UiEnvironment::instance().tvShell()) session.key(Qt::Key_Return);
        for (const QChar c : u"show"_s)
            session.key(Qt::Key(c.toUpper().unicode()));
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return hitTitled(session, u"The Show"_s) != nullptr; }, 60000))
            << session.texts(u"searchStatus"_s).join(u"|"_s).toStdString();
        // The server itself was asked too, with the words typed.
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            for (const FakeJellyfinServer::Seen& s : server.seen("GET", "/Users/u1/Items"))
                if (s.params.count("SearchTerm") && s.params.at("SearchTerm") == "show") return true;
            return false;
        }));
        session.settle();
        session.screenshot(u"jellyfin-search-"_s + layout);
    }
}

// On the phone a media server's episode cards gain their quality button as they are built, which
// narrows their text. After a jump to the end of a long season, scrolling back up builds the
// cards above the view one by one; what is on screen moves by the scroll alone.
TEST(JellyfinSourceScreen, CardsBuiltAboveThePhonesViewMoveNothingOnScreen) {
    FakeJellyfinServer server;
    serveLibrary(server);
    std::string episodes;
    constexpr int kEpisodes = 40;
    for (int n = 1; n <= kEpisodes; ++n) {
        std::string overview;
        for (int i = 0; i < n % 5 * 4; ++i)
            overview += "A rescue at sea. ";
        episodes += (n > 1 ? "," : "") + std::string(R"({"Id":"lep)") + std::to_string(n) +
                    R"(","Name":"Watch )" + std::to_string(n) + R"(","Type":"Episode","IndexNumber":)" +
                    std::to_string(n) + R"(,"Overview":")" + overview + R"(","RunTimeTicks":13000000000})";
    }
    server.answer("GET", "/Users/u1/Items", {200, R"({"Items":[)" + episodes + "]}"}, "ParentId=se1&");
    ScreenSession session(test::ScreenOptions{.layout = u"desktop"_s, .size = {412, 892}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
    MediaServerAddOptions options;
    options.username = u"ann"_s;
    const IptvSource added = test::runTask(library->sources().addMediaServerSource(
        QString(), u"pw"_s, server.baseUrl(), IptvSourceType::jellyfin, options));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return synced(library, added.id()); }, 60000));
    std::optional<MediaItem> show;
    for (const MediaItem& m : test::runTask(library->vodDb().pageItems({})))
        if (m.title() == u"The Show"_s) show = m;
    ASSERT_TRUE(show);
    session.router().push(u"/series"_s, MediaItemNavigation::extraOf(*show));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return session.findAll(u"episodeCard"_s).size() == kEpisodes; }));
    session.settle();
    const QList<QQuickItem*> cards = session.findAll(u"episodeCard"_s);
    QQuickItem* page = nullptr;
    for (QQuickItem* p = cards.first()->parentItem(); p && !page; p = p->parentItem())
        if (p->inherits("QQuickFlickable")) page = p;
    ASSERT_NE(page, nullptr);
    auto built = [](QQuickItem* card) { return card->property("cardBuilt").toBool(); };
    ASSERT_TRUE(built(cards.first()));
    ASSERT_FALSE(built(cards.last())) << "the end of the season lies far below the view";

    // The jump: straight to the end, past the cards between.
    const double end = page->property("contentHeight").toDouble() - page->height();
    page->setProperty("contentY", end);
    session.settle();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return built(cards.last()); }));
    int light = 0;
    for (QQuickItem* card : cards)
        if (!built(card)) ++light;
    ASSERT_GT(light, 5) << "the cards jumped over are still light";

    // Back up in steps: a card on screen moves down by each step, and by nothing else.
    auto onScreen = [&]() -> QQuickItem* {
        for (QQuickItem* card : cards) {
            const double top = card->mapToItem(page, QPointF(0, 0)).y();
            if (top >= 0 && top + card->height() <= page->height()) return card;
        }
        return nullptr;
    };
    int grew = 0;
    for (int step = 0; step < 60 && page->property("contentY").toDouble() > 0; ++step) {
        QQuickItem* seen = onScreen();
        ASSERT_NE(seen, nullptr);
        const double before = seen->mapToItem(page, QPointF(0, 0)).y();
        const double from = page->property("contentY").toDouble();
        const double to = std::max(0.0, from - 200);
        QList<double> heights;
        for (QQuickItem* card : cards)
            heights << card->height();
        page->setProperty("contentY", to);
        session.settle();
        for (qsizetype i = 0; i < cards.size(); ++i)
            if (cards[i]->height() != heights[i]) ++grew;
        EXPECT_NEAR(seen->mapToItem(page, QPointF(0, 0)).y(), before + (from - to), 0.5) << "step " << step;
    }
    EXPECT_GT(grew, 0) << "some cards changed height as they were built";
    for (QQuickItem* card : cards)
        EXPECT_TRUE(built(card));
    session.screenshot(u"jellyfin-series-long-season-phone"_s);
}

TEST(JellyfinSourceScreen, TheSkipButtonJumpsOverTheServersIntro) {
    if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(test::makeTestClip(dir.path() + u"/clip.mp4"_s, 10));
    QFile clip(dir.path() + u"/clip.mp4"_s);
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const std::string bytes = clip.readAll().toStdString();
    const struct {
        QString name, mode;
        QSize size;
    } layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}}, {u"phone"_s, u"desktop"_s, {412, 892}}};
    for (const auto& [layout, mode, size] : layouts) {
        SCOPED_TRACE(layout.toStdString());
        FakeJellyfinServer server;
        serveLibrary(server);
        // Nothing watched on the server: the film starts at its beginning, inside the intro.
        server.answerJson("/Users/u1/Items/film1", R"({"Id":"film1","Name":"Amélie","Type":"Movie",
            "RunTimeTicks":100000000,"UserData":{"PlayedPercentage":0,"Played":false}})");
        server.answerJson("/MediaSegments/film1",
                          R"({"Items":[{"Type":"Intro","StartTicks":0,"EndTicks":60000000}]})");
        server.serveFile("/Videos/film1/stream", bytes);
        for (const char* path :
             {"/Sessions/Playing", "/Sessions/Playing/Progress", "/Sessions/Playing/Stopped"})
            server.answer("POST", path, {204, "", "text/plain"});
        ScreenSession session(test::ScreenOptions{.layout = mode, .size = size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* library = session.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
        MediaServerAddOptions options;
        options.username = u"ann"_s;
        const IptvSource added = test::runTask(library->sources().addMediaServerSource(
            QString(), u"pw"_s, server.baseUrl(), IptvSourceType::jellyfin, options));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return synced(library, added.id()); }, 60000));
        std::optional<MediaItem> film;
        for (const MediaItem& m : test::runTask(library->vodDb().pageItems({})))
            if (m.title() == u"Amélie"_s) film = m;
        ASSERT_TRUE(film);

        PlaybackProvider* playback = session.state()->playback();
        session.router().pushTo(u"/player"_s, *film);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->playing(); }, 60000))
            << playback->error().value_or(QString()).toStdString();
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return test::visibleItem(session, u"playerSkipButton"_s) != nullptr; }, 30000));
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return playback->position() >= std::chrono::milliseconds(500); }));
        ASSERT_LT(playback->position(), std::chrono::milliseconds(6000));
        session.settle();
        session.screenshot(u"jellyfin-skip-"_s + layout);
        session.click(test::visibleItem(session, u"playerSkipButton"_s));
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return playback->position() >= std::chrono::milliseconds(6000); }));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return test::visibleItem(session, u"playerSkipButton"_s) == nullptr; }));
        EXPECT_GE(server.count("GET", "/MediaSegments/film1"), 1);
        test::runTask(playback->stop());
    }
}

TEST(JellyfinSourceScreen, TheGuideShowsTheServersProgrammesInEveryLayout) {
    // Programmes around now: the guide asks the server from six hours back.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto at = [&](int minutes) {
        return now.addSecs(minutes * 60).toString(Qt::ISODate).toStdString();
    };
    const std::string programmes = R"({"Items":[{"Id":"pr1","Name":"News","ChannelId":"c7","StartDate":")" +
                                   at(-30) + R"(","EndDate":")" + at(30) +
                                   R"("},{"Id":"pr2","Name":"Weather","ChannelId":"c7","StartDate":")" +
                                   at(30) + R"(","EndDate":")" + at(45) + R"("}],"TotalRecordCount":2})";
    const struct {
        QString name, mode;
        QSize size;
    } layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                   {u"phone"_s, u"desktop"_s, {412, 892}},
                   {u"tv"_s, u"tv"_s, {1920, 1080}}};
    for (const auto& [layout, mode, size] : layouts) {
        SCOPED_TRACE(layout.toStdString());
        FakeJellyfinServer server;
        serveLibrary(server);
        // Only the first channel has programmes, as the server answers per channel.
        server.answerJson("/LiveTv/Programs", R"({"Items":[],"TotalRecordCount":0})");
        server.answer("GET", "/LiveTv/Programs", {200, programmes}, "ChannelIds=c7&");
        ScreenSession session(test::ScreenOptions{.layout = mode, .size = size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* library = session.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
        MediaServerAddOptions options;
        options.username = u"ann"_s;
        const IptvSource added = test::runTask(library->sources().addMediaServerSource(
            QString(), u"pw"_s, server.baseUrl(), IptvSourceType::jellyfin, options));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return synced(library, added.id()); }, 60000));

        const test::LiveGuide guide = test::openLiveGuide(session, 2);
        ASSERT_NE(guide.grid, nullptr);
        const GuideGridController* grid = guide.grid;
        const auto titles = [&] { return test::guideRowTitles(*grid); };
        ASSERT_TRUE(ScreenSession::waitFor([&] { return titles().contains(u"News,Weather"_s); }, 30000))
            << titles().join(u" | "_s).toStdString();
        EXPECT_EQ(titles().count(u"News,Weather"_s), 1) << titles().join(u" | "_s).toStdString();
        EXPECT_GE(server.count("GET", "/LiveTv/Programs"), 1);
        session.settle();
        session.screenshot(u"jellyfin-guide-"_s + layout);
        if (layout != u"desktop"_s) continue;

        // On the channel list the programme airing now names the row with its times; a channel
        // without one shows what the stored channel carries, its tab's name (the live list keeps
        // no subtitle of a channel).
        guide.tab->setTabIndex(1);
        const auto captionOf = [&](const QString& title) {
            for (QQuickItem* r : session.findAll(u"tvChannelRow"_s)) {
                if (!r->isVisible()) continue;
                bool named = false;
                for (QQuickItem* t : r->findChildren<QQuickItem*>(u"tileTitle"_s))
                    named = named || t->property("text").toString() == title;
                if (!named) continue;
                for (QQuickItem* t : r->findChildren<QQuickItem*>(u"tileCaption"_s))
                    return t->property("text").toString();
            }
            return QString();
        };
        const auto hhmm = [&](int minutes) {
            return now.addSecs(minutes * 60).toLocalTime().toString(u"HH:mm"_s);
        };
        const QString onNow = u"News · "_s + hhmm(-30) + u"–"_s + hhmm(30);
        EXPECT_TRUE(ScreenSession::waitFor([&] { return captionOf(u"Seven"_s) == onNow; }, 30000))
            << captionOf(u"Seven"_s).toStdString() << " for " << onNow.toStdString();
        EXPECT_EQ(captionOf(u"Eight"_s), u"Live TV"_s);
        session.settle();
        session.screenshot(u"jellyfin-live-on-now"_s);
    }
}

// On the television the remote alone skips the server's intro: S while it plays, and after a
// step back into it, Select's quick access with the arrows to the bar's skip button.
TEST(JellyfinSourceScreen, OnTheTelevisionTheRemoteSkipsTheServersIntro) {
    using namespace std::chrono_literals;
    if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string bytes = clipBytes(dir, 30);
    ASSERT_FALSE(bytes.empty());
    FakeUiTime time;
    FakeJellyfinServer server;
    serveLibrary(server);
    serveFilm(server, 30, std::move(bytes));
    server.answerJson("/MediaSegments/film1",
                      R"({"Items":[{"Type":"Intro","StartTicks":0,"EndTicks":150000000}]})");
    ScreenSession session(test::ScreenOptions{.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    const std::optional<MediaItem> film = addAndFindFilm(session, server);
    ASSERT_TRUE(film);

    PlaybackProvider* playback = session.state()->playback();
    session.router().pushTo(u"/player"_s, *film);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->playing(); }, 60000))
        << playback->error().value_or(QString()).toStdString();
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return test::visibleItem(session, u"tvSkipSegment"_s) != nullptr; }, 30000));
    EXPECT_LT(playback->position(), 15s);
    session.settle();
    session.screenshot(u"jellyfin-skip-tv"_s);
    session.key(Qt::Key_S);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->position() >= 15s; }))
        << "at " << playback->position().count() << " ms";
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !test::visibleItem(session, u"tvSkipSegment"_s); }));

    // Back inside the intro, Select opens quick access; Right walks the bar to its skip button.
    test::runTask(playback->transport().seekTo(2s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return test::visibleItem(session, u"tvSkipSegment"_s) != nullptr; }));
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* at = session.window()->activeFocusItem();
        return at && at->objectName() == u"tvPlayerPlayPause"_s;
    })) << "Select did not open quick access";
    QQuickItem* barSkip = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return (barSkip = test::visibleItem(session, u"tvPlayerSkipButton"_s)) != nullptr; }));
    EXPECT_EQ(barSkip->property("label").toString(), u"Skip Intro"_s);
    for (int i = 0; i < 12 && !focusWithin(barSkip); ++i) {
        session.key(Qt::Key_Right);
        session.settle();
    }
    ASSERT_TRUE(focusWithin(barSkip)) << "Right never reaches the bar's skip button";
    session.screenshot(u"jellyfin-skip-tv-bar"_s);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->position() >= 15s; }))
        << "at " << playback->position().count() << " ms";
    EXPECT_GE(server.count("GET", "/MediaSegments/film1"), 1);
    test::runTask(playback->stop());
}

// The player's stream quality row for a server's film: it names the quality playing, and Medium
// reopens the film at the server's transcoded master (8000000 bits a second) near where it stood.
TEST(JellyfinSourceScreen, TheQualityRowReopensTheFilmAtTheServersMediumStream) {
    using namespace std::chrono_literals;
    if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string bytes = clipBytes(dir, 30);
    ASSERT_FALSE(bytes.empty());
    const struct {
        QString name, mode;
        QSize size;
    } layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                   {u"phone"_s, u"desktop"_s, {412, 892}},
                   {u"tv"_s, u"tv"_s, {1920, 1080}}};
    for (const auto& [layout, mode, size] : layouts) {
        SCOPED_TRACE(layout.toStdString());
        FakeUiTime time;
        FakeJellyfinServer server;
        serveLibrary(server);
        serveFilm(server, 30, bytes);
        ScreenSession session(test::ScreenOptions{.layout = mode, .size = size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        const std::optional<MediaItem> film = addAndFindFilm(session, server);
        ASSERT_TRUE(film);
        ASSERT_EQ(server.liveTokens().size(), 1u);
        ASSERT_TRUE(serveHlsMaster(server, dir.path() + u"/hls-"_s + layout, server.liveTokens().front()));

        PlaybackProvider* playback = session.state()->playback();
        session.router().pushTo(u"/player"_s, *film);
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return playback->playing() && playback->position() >= 1s; }, 60000))
            << playback->error().value_or(QString()).toStdString();
        EXPECT_EQ(server.count("GET", "/Videos/film1/master.m3u8"), 0) << "the original plays first";
        session.settle();

        if (mode == u"tv"_s) {
            const auto focusedKey = [&] {
                QQuickItem* item = session.window()->activeFocusItem();
                return item ? item->property("key").toString() : QString();
            };
            session.key(Qt::Key_M);
            ASSERT_TRUE(ScreenSession::waitFor([&] { return !focusedKey().isEmpty(); }));
            for (int i = 0; i < 20 && focusedKey() != u"msQuality"_s; ++i) {
                session.key(Qt::Key_Down);
                session.settle();
            }
            ASSERT_EQ(focusedKey(), u"msQuality"_s)
                << session.texts(u"tvPlayerSettingsRowTitle"_s).join(u", "_s).toStdString();
            EXPECT_TRUE(session.texts(u"tvPlayerSettingsRowValue"_s).contains(u"Original"_s));
            session.screenshot(u"jellyfin-quality-row-tv"_s);
            session.key(Qt::Key_Return);
            ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedKey() == u"msQuality:original"_s; }));
            for (int i = 0; i < 5 && focusedKey() != u"msQuality:medium"_s; ++i) {
                session.key(Qt::Key_Down);
                session.settle();
            }
            ASSERT_EQ(focusedKey(), u"msQuality:medium"_s);
            session.key(Qt::Key_Return);
        } else {
            const auto rowNamed = [&](const QString& title) -> QQuickItem* {
                for (QQuickItem* row : session.findAll(u"playerSettingsRow"_s))
                    for (QQuickItem* child : row->childItems())
                        if (child->objectName() == u"playerSettingsRowTitle"_s &&
                            child->property("text").toString() == title && row->isVisible())
                            return row;
                return nullptr;
            };
            session.click(test::visibleItem(session, u"playerSettingsButton"_s));
            ASSERT_TRUE(ScreenSession::waitFor([&] { return rowNamed(u"Stream quality"_s) != nullptr; }))
                << session.texts(u"playerSettingsRowTitle"_s).join(u", "_s).toStdString();
            EXPECT_TRUE(session.texts(u"playerSettingsRowValue"_s).contains(u"Original"_s));
            session.screenshot(u"jellyfin-quality-row-"_s + layout);
            session.click(rowNamed(u"Stream quality"_s));
            ASSERT_TRUE(ScreenSession::waitFor([&] { return rowNamed(u"Medium (720p)"_s) != nullptr; }))
                << session.texts(u"playerSettingsRowTitle"_s).join(u", "_s).toStdString();
            session.click(rowNamed(u"Medium (720p)"_s));
        }

        // The film reopens on the server's master at Medium, with the token in its address only.
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return server.count("GET", "/Videos/film1/master.m3u8") > 0; }, 30000));
        const FakeJellyfinServer::Seen master = server.seen("GET", "/Videos/film1/master.m3u8").front();
        EXPECT_EQ(master.params.at("MaxStreamingBitrate"), "8000000");
        EXPECT_EQ(master.token, server.liveTokens().front());
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                return !playback->opening() && playback->playing() && playback->item() &&
                       playback->item()->resolution() == u"medium"_s && playback->position() >= 1s;
            },
            60000))
            << playback->error().value_or(QString()).toStdString();
        // The reopened player resumes near where it stood before its first variant arrives: the
        // variant's playlist is waited for, not taken to be there already.
        EXPECT_TRUE(ScreenSession::waitFor(
            [&] {
                return server.count("GET", "/Videos/film1/v0/index.m3u8") +
                           server.count("GET", "/Videos/film1/v1/index.m3u8") >=
                       1;
            },
            30000))
            << "no variant of the master was played";
        EXPECT_EQ(playback->mediaServerStreamQuality(), MediaServerStreamQuality::medium);
        session.settle();
        session.screenshot(u"jellyfin-quality-medium-"_s + layout);
        test::runTask(playback->stop());
    }
}

// The server's channels in the live tab's list under its tab's name; a click plays the channel
// in the player through the server's stream open, and the next channel opens only after the
// first one's stream was closed on the server.
TEST(JellyfinSourceScreen, TheLiveTabPlaysAServersChannelAndZappingClosesItsStreamFirst) {
    if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string bytes = clipBytes(dir, 30);
    ASSERT_FALSE(bytes.empty());
    FakeJellyfinServer server;
    serveLibrary(server);
    server.answerJson("/LiveTv/Programs", R"({"Items":[],"TotalRecordCount":0})");
    server.answer(
        "POST", "/LiveStreams/Open",
        {200,
         R"({"MediaSource":{"LiveStreamId":"ls1","TranscodingUrl":"/Videos/live/stream.mp4?Container=mp4"}})"});
    server.answer("POST", "/LiveStreams/Close", {204, "", "text/plain"});
    server.serveFile("/Videos/live/stream.mp4", std::move(bytes));
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(addAndFindFilm(session, server));
    // The rows are made again while the rest of the titles come in: the clicks wait for their end.
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->deepSyncingSourceIds().isEmpty(); }, 60000));

    session.router().go(u"/tv"_s);
    TvScreenState* tab = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            QQuickItem* screen = session.find(u"TvScreen"_s);
            tab = screen ? screen->findChild<TvScreenState*>() : nullptr;
            return tab && !tab->scopedCategories().isEmpty();
        },
        60000));
    tab->setTabIndex(1);
    const auto row = [&](const QString& title) -> QQuickItem* {
        for (QQuickItem* r : session.findAll(u"tvChannelRow"_s)) {
            if (!r->isVisible()) continue;
            for (QQuickItem* t : r->findChildren<QQuickItem*>(u"tileTitle"_s))
                if (t->property("text").toString() == title) return r;
        }
        return nullptr;
    };
    // The list makes its rows again as the guide fills in: the row is clicked where it is found,
    // again until the player has the channel.
    PlaybackProvider* playback = session.state()->playback();
    const auto play = [&](const QString& title) {
        return ScreenSession::waitFor(
            [&] {
                if (playback->item() && playback->item()->title() == title) return true;
                if (session.router().currentPath() == u"/tv"_s)
                    if (QQuickItem* r = row(title)) session.click(ScreenSession::centreOf(r));
                session.settle();
                return playback->item() && playback->item()->title() == title;
            },
            30000);
    };
    ASSERT_TRUE(ScreenSession::waitFor([&] { return row(u"Seven"_s) && row(u"Eight"_s); }, 30000))
        << session.texts(u"tileTitle"_s).join(u", "_s).toStdString();
    // The row's caption is the channel's tab, as for every channel of the list.
    QStringList captions;
    for (QQuickItem* t : row(u"Seven"_s)->findChildren<QQuickItem*>(u"tileCaption"_s))
        captions << t->property("text").toString();
    EXPECT_EQ(captions, QStringList{u"Live TV"_s});
    session.settle();
    session.screenshot(u"jellyfin-live-tab"_s);

    ASSERT_TRUE(play(u"Seven"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return playback->playing() && playback->position().count() > 0; }, 60000))
        << playback->error().value_or(QString()).toStdString();
    EXPECT_EQ(session.router().currentPath(), u"/player"_s);
    ASSERT_EQ(server.count("POST", "/LiveStreams/Open"), 1);
    EXPECT_NE(server.seen("POST", "/LiveStreams/Open")[0].body.find("\"ItemId\":\"c7\""), std::string::npos);
    ASSERT_FALSE(server.seen("GET", "/Videos/live/stream.mp4").empty());
    EXPECT_EQ(server.seen("GET", "/Videos/live/stream.mp4")[0].token, server.liveTokens().front());

    // Back on the list, the next channel: its open follows the first stream's close.
    session.key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/tv"_s; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return row(u"Eight"_s) != nullptr; }));
    ASSERT_TRUE(play(u"Eight"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return server.count("POST", "/LiveStreams/Open") == 2; }, 30000));
    std::vector<std::string> order;
    for (const FakeJellyfinServer::Seen& s : server.seen())
        if (s.path == "/LiveStreams/Open" || s.path == "/LiveStreams/Close")
            order.push_back(s.path.substr(13) +
                            (s.params.count("LiveStreamId") ? "=" + s.params.at("LiveStreamId") : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"Open", "Close=ls1", "Open"}));
    EXPECT_NE(server.seen("POST", "/LiveStreams/Open")[1].body.find("\"ItemId\":\"c8\""), std::string::npos);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return playback->playing() && playback->item() && playback->item()->title() == u"Eight"_s; },
        60000))
        << playback->error().value_or(QString()).toStdString();
    session.settle();
    session.screenshot(u"jellyfin-live-zapped"_s);
    // Stopping the channel closes its stream on the server too.
    test::runTask(playback->stop());
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return server.count("POST", "/LiveStreams/Close") == 2; }, 30000));
    EXPECT_EQ(server.seen("POST", "/LiveStreams/Close")[1].params.at("LiveStreamId"), "ls1");
}

// "Start over" on the guide's programme airing now opens the server's stream of the channel from
// the programme's start, and the player plays it: by clicks on the desktop and the phone, by the
// remote's keys on the television (its guide takes no pointer).
TEST(JellyfinSourceScreen, StartOverInTheGuideOpensTheServersStreamAtTheProgrammesStart) {
    if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string bytes = clipBytes(dir, 30);
    ASSERT_FALSE(bytes.empty());
    const struct {
        QString name, mode;
        QSize size;
    } layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                   {u"phone"_s, u"desktop"_s, {412, 892}},
                   {u"tv"_s, u"tv"_s, {1920, 1080}}};
    for (const auto& [layout, mode, size] : layouts) {
        SCOPED_TRACE(layout.toStdString());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime newsStart = now.addSecs(-30 * 60);
        const auto iso = [](const QDateTime& t) { return t.toString(Qt::ISODate).toStdString(); };
        FakeJellyfinServer server;
        serveLibrary(server);
        server.answerJson("/LiveTv/Programs", R"({"Items":[],"TotalRecordCount":0})");
        server.answer("GET", "/LiveTv/Programs",
                      {200, R"({"Items":[{"Id":"pr1","Name":"News","ChannelId":"c7","StartDate":")" +
                                iso(newsStart) + R"(","EndDate":")" + iso(now.addSecs(30 * 60)) +
                                R"("}],"TotalRecordCount":1})"},
                      "ChannelIds=c7&");
        server.answer("POST", "/LiveStreams/Open",
                      {200, R"({"MediaSource":{"LiveStreamId":"ls1",)"
                            R"("TranscodingUrl":"/Videos/live/stream.mp4?Container=mp4"}})"});
        server.answer("POST", "/LiveStreams/Close", {204, "", "text/plain"});
        server.serveFile("/Videos/live/stream.mp4", bytes);
        ScreenSession session(test::ScreenOptions{.layout = mode, .size = size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        ASSERT_TRUE(addAndFindFilm(session, server));
        LibraryProvider* library = session.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return library->deepSyncingSourceIds().isEmpty(); }, 60000));

        const test::LiveGuide guide = test::openLiveGuide(session, 2);
        ASSERT_NE(guide.grid, nullptr);
        GuideGridController* grid = guide.grid;
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return test::guideRowTitles(*grid).contains(u"News"_s); }, 30000))
            << test::guideRowTitles(*grid).join(u" | "_s).toStdString();
        const auto cellOfNews = [&]() -> std::pair<int, int> {
            for (int row = 0; row < grid->count(); ++row) {
                const QList<GuideGridController::Cell> cells = grid->cellsAt(row);
                for (qsizetype i = 0; i < cells.size(); ++i)
                    if (cells.at(i).program.title() == u"News"_s) return {row, int(i)};
            }
            return {-1, -1};
        };
        const auto [row, index] = cellOfNews();
        ASSERT_GE(row, 0);
        auto* cells = qobject_cast<GuideGridItem*>(test::visibleItem(session, u"epgGuideCells"_s));
        ASSERT_NE(cells, nullptr);
        session.settle();
        if (mode == u"tv"_s) {
            // The focus starts on the rail: Right enters the guide's channels, Right again its
            // programmes; along the rows and cells to the programme, Select opens its sheet.
            for (int i = 0; i < 6 && session.window()->activeFocusItem() != cells; ++i) {
                session.key(Qt::Key_Right);
                session.settle();
            }
            ASSERT_EQ(session.window()->activeFocusItem(), cells) << "the remote reaches the guide";
            for (int i = 0; i < 8 && grid->focusRow() != row; ++i) {
                session.key(grid->focusRow() < row ? Qt::Key_Down : Qt::Key_Up);
                session.settle();
            }
            for (int i = 0; i < 8 && grid->focusCell() != index; ++i) {
                session.key(grid->focusCell() < index ? Qt::Key_Right : Qt::Key_Left);
                session.settle();
            }
            ASSERT_EQ(std::pair(grid->focusRow(), grid->focusCell()), std::pair(row, index));
            session.key(Qt::Key_Return);
        } else {
            session.click(cells->mapToScene(cells->cellRect(row, index).center()).toPoint());
        }
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return test::visibleItem(session, u"epgSheetAction_startOver"_s) != nullptr; }));
        EXPECT_EQ(test::visibleText(session, u"epgSheetTitle"_s), u"News"_s);
        session.settle();
        session.screenshot(u"jellyfin-guide-start-over-"_s + layout);
        if (mode == u"tv"_s) {
            QQuickItem* startOver = test::visibleItem(session, u"epgSheetAction_startOver"_s);
            const auto onStartOver = [&] {
                for (QQuickItem* at = session.window()->activeFocusItem(); at; at = at->parentItem())
                    if (at == startOver) return true;
                return false;
            };
            for (int i = 0; i < 8 && !onStartOver(); ++i) {
                session.key(Qt::Key_Down);
                session.settle();
            }
            for (int i = 0; i < 8 && !onStartOver(); ++i) {
                session.key(Qt::Key_Right);
                session.settle();
            }
            ASSERT_TRUE(onStartOver()) << "the remote reaches Start over";
            session.key(Qt::Key_Return);
        } else {
            session.click(test::visibleItem(session, u"epgSheetAction_startOver"_s));
        }

        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return server.count("POST", "/LiveStreams/Open") > 0; }, 30000));
        const std::string body = server.seen("POST", "/LiveStreams/Open").back().body;
        EXPECT_NE(body.find("\"ItemId\":\"c7\""), std::string::npos) << body;
        const size_t at = body.find("\"StartTimeTicks\":");
        ASSERT_NE(at, std::string::npos) << body;
        const int64_t ticks = std::stoll(body.substr(at + 17));
        const int64_t startTicks = newsStart.toSecsSinceEpoch() * 10000000;
        // From the programme's start (a catch-up may begin a little before it), not from now.
        EXPECT_LE(ticks, startTicks) << body;
        EXPECT_GE(ticks, startTicks - int64_t(15) * 60 * 10000000) << body;
        PlaybackProvider* playback = session.state()->playback();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->playing(); }, 60000))
            << playback->error().value_or(QString()).toStdString();
        session.settle();
        session.screenshot(u"jellyfin-guide-started-over-"_s + layout);
        test::runTask(playback->stop());
    }
}

// The sources page's add sheet, typed into by hand: Jellyfin's URL, user and password fields,
// then Save signs in and syncs; a wrong password shows the server's refusal and stores nothing.
TEST(JellyfinSourceScreen, TheAddSheetTypedByHandSignsInAndSyncs) {
    FakeJellyfinServer server;
    serveLibrary(server);
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
    session.router().push(u"/sources"_s);
    ASSERT_TRUE(clickVisible(session, u"sourcesAdd"_s));
    ASSERT_TRUE(clickVisible(session, u"sourceType_jellyfin"_s));
    ASSERT_TRUE(typeInto(session, u"field_server_input"_s, server.baseUrl()));
    ASSERT_TRUE(typeInto(session, u"field_user_input"_s, u"ann"_s));
    ASSERT_TRUE(typeInto(session, u"field_secret_input"_s, u"px"_s));
    session.screenshot(u"jellyfin-add-sheet"_s);
    ASSERT_TRUE(clickVisible(session, u"addSourceSave"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return !test::visibleText(session, u"addSourceError"_s).isEmpty(); }, 30000));
    EXPECT_TRUE(test::visibleText(session, u"addSourceError"_s).contains(u"Jellyfin auth failed (401)"_s))
        << test::visibleText(session, u"addSourceError"_s).toStdString();
    EXPECT_TRUE(library->sources().sources().isEmpty());

    QQuickItem* secret = test::visibleItem(session, u"field_secret_input"_s);
    ASSERT_NE(secret, nullptr);
    session.click(secret);
    session.key(Qt::Key_End);
    session.key(Qt::Key_Backspace);
    ASSERT_TRUE(typeInto(session, u"field_secret_input"_s, u"w"_s));
    ASSERT_TRUE(clickVisible(session, u"addSourceSave"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->sources().sources().size() == 1; }, 30000))
        << test::visibleText(session, u"addSourceError"_s).toStdString();
    const IptvSource added = library->sources().sources().first();
    EXPECT_EQ(added.type(), IptvSourceType::jellyfin);
    EXPECT_EQ(added.name(), u"Fake Jellyfin"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return synced(library, added.id()); }, 60000));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return test::visibleItem(session, u"addSourceSheet"_s) == nullptr; }));
    session.settle();
    session.screenshot(u"jellyfin-added-by-hand"_s);
}

namespace {

// A number member of a report's body; -1 without.
int64_t ticksOf(const std::string& body, const std::string& member) {
    const std::string key = "\"" + member + "\":";
    const size_t at = body.find(key);
    return at == std::string::npos ? -1 : std::stoll(body.substr(at + key.size()));
}
int64_t positionTicks(const std::string& body) {
    return ticksOf(body, "PositionTicks");
}

} // namespace

// The film's page plays the film at the server's point when the server is ahead of what was
// watched here (40 percent against 10), and the server hears the start, a progress report on
// pause and the stop, each with the position in ticks and the film's length.
TEST(JellyfinSourceScreen, TheFilmsPagePlaysFromTheServersPointAndTheServerHearsItsReports) {
    using namespace std::chrono_literals;
    if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string bytes = clipBytes(dir, 30);
    ASSERT_FALSE(bytes.empty());
    FakeJellyfinServer server;
    serveLibrary(server);
    serveFilm(server, 30, std::move(bytes));
    // The listing says nothing of progress; the film's own answer has the server's 40 percent.
    server.answer("GET", "/Users/u1/Items",
                  {200,
                   R"({"Items":[{"Id":"film1","Name":"Amélie","Type":"Movie","RunTimeTicks":300000000}],)"
                   R"("TotalRecordCount":1})"},
                  "ParentId=movies");
    server.answerJson(
        "/Users/u1/Items/film1",
        R"({"Id":"film1","Name":"Amélie","Type":"Movie","RunTimeTicks":300000000,)"
        R"("Overview":"A shy waitress in Montmartre.",)"
        R"("People":[{"Name":"Audrey Tautou","Role":"Amélie","Type":"Actor"}],)"
        R"("UserData":{"PlayedPercentage":40,"PlaybackPositionTicks":120000000,"Played":false}})");
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    std::optional<MediaItem> film = addAndFindFilm(session, server);
    ASSERT_TRUE(film);
    LibraryProvider* library = session.library();
    // A tenth of it was watched here.
    test::runTask(library->history().recordWatch(*film, 0.1));

    session.router().push(u"/title"_s, MediaItemNavigation::extraOf(*film));
    ASSERT_TRUE(clickVisible(session, u"titlePlay"_s));
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return playback->playing() && playback->position() > 0s; }, 60000))
        << playback->error().value_or(QString()).toStdString();
    EXPECT_EQ(session.router().currentPath(), u"/player"_s);
    // The server's 12 s of the 30, not the 3 s watched here.
    EXPECT_GE(playback->position(), 11s);
    EXPECT_LT(playback->position(), 20s);
    ASSERT_TRUE(playback->item());
    EXPECT_DOUBLE_EQ(playback->item()->progress(), 0.4);
    session.settle();
    session.screenshot(u"jellyfin-film-playing"_s);

    ASSERT_TRUE(ScreenSession::waitFor([&] { return server.count("POST", "/Sessions/Playing") == 1; }));
    const std::string started = server.seen("POST", "/Sessions/Playing")[0].body;
    EXPECT_NE(started.find("\"ItemId\":\"film1\""), std::string::npos) << started;
    EXPECT_GE(positionTicks(started), 0) << started;
    // The film's length in ticks, as the player measures it.
    EXPECT_GE(ticksOf(started, "RunTimeTicks"), int64_t(290000000)) << started;
    EXPECT_LE(ticksOf(started, "RunTimeTicks"), int64_t(310000000)) << started;

    // Paused by its key: the progress report goes at once, with the point paused at.
    session.key(Qt::Key_K);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return server.count("POST", "/Sessions/Playing/Progress") > 0; }));
    const std::string paused = server.seen("POST", "/Sessions/Playing/Progress").back().body;
    EXPECT_NE(paused.find("\"IsPaused\":true"), std::string::npos) << paused;
    EXPECT_GE(positionTicks(paused), int64_t(110000000)) << paused;
    EXPECT_LT(positionTicks(paused), int64_t(300000000)) << paused;

    test::runTask(playback->stop());
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return server.count("POST", "/Sessions/Playing/Stopped") == 1; }));
    const std::string stopped = server.seen("POST", "/Sessions/Playing/Stopped")[0].body;
    EXPECT_NE(stopped.find("\"ItemId\":\"film1\""), std::string::npos) << stopped;
    EXPECT_GE(positionTicks(stopped), positionTicks(paused)) << stopped;
    EXPECT_EQ(server.count("POST", "/Sessions/Playing"), 1) << "one start for one playback";
}

// The series page's episode sheet, reached by holding an episode's card: "Mark as watched"
// marks it played on the server, "Mark as unwatched" deletes the mark (the server answering 404)
// and still clears the server's resume point.
TEST(JellyfinSourceScreen, TheEpisodeSheetMarksAnEpisodeWatchedAndUnwatchedOnTheServer) {
    FakeJellyfinServer server;
    serveLibrary(server);
    server.answer("POST", "/Users/u1/PlayedItems/ep1", {200, "{}"});
    server.answer("DELETE", "/Users/u1/PlayedItems/ep1", {404, "{}"});
    server.answer("POST", "/Users/u1/Items/ep1/UserData", {200, "{}"});
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(addAndFindFilm(session, server));
    std::optional<MediaItem> show;
    for (const MediaItem& m : test::runTask(session.library()->vodDb().pageItems({})))
        if (m.title() == u"The Show"_s) show = m;
    ASSERT_TRUE(show);
    session.router().push(u"/series"_s, MediaItemNavigation::extraOf(*show));
    const auto pilot = [&]() -> QQuickItem* {
        for (QQuickItem* card : session.findAll(u"episodeCard"_s))
            if (card->isVisible() && card->property("title").toString() == u"Pilot"_s) return card;
        return nullptr;
    };
    const auto choose = [&](const QString& action) {
        QQuickItem* card = nullptr;
        if (!ScreenSession::waitFor([&] { return (card = pilot()) != nullptr; })) return false;
        session.settle();
        // Held on its picture, clear of the card's buttons, until the sheet opens.
        const QPoint at = card->mapToScene(QPointF(24, 24)).toPoint();
        session.press(at);
        const bool opened =
            ScreenSession::waitFor([&] { return test::visibleItem(session, u"episodeSheet"_s); });
        session.release(at);
        if (!opened) return false;
        QQuickItem* row = nullptr;
        if (!ScreenSession::waitFor([&] {
                for (QQuickItem* r : session.findAll(u"detailSheetRow"_s))
                    if (r->isVisible() && r->property("text").toString() == action) row = r;
                return row != nullptr;
            }))
            return false;
        session.click(row);
        return ScreenSession::waitFor([&] { return !test::visibleItem(session, u"episodeSheet"_s); });
    };

    ASSERT_TRUE(choose(u"Mark as watched"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return server.count("POST", "/Users/u1/PlayedItems/ep1") == 1; }));
    EXPECT_EQ(server.count("DELETE", "/Users/u1/PlayedItems/ep1"), 0);

    ASSERT_TRUE(choose(u"Mark as unwatched"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return server.count("POST", "/Users/u1/Items/ep1/UserData") == 1; }));
    std::vector<std::string> order;
    for (const FakeJellyfinServer::Seen& s : server.seen())
        if (s.method != "GET" && s.path.find("/ep1") != std::string::npos)
            order.push_back(s.method + " " + s.path);
    EXPECT_EQ(order,
              (std::vector<std::string>{"POST /Users/u1/PlayedItems/ep1", "DELETE /Users/u1/PlayedItems/ep1",
                                        "POST /Users/u1/Items/ep1/UserData"}));
    EXPECT_EQ(server.seen("POST", "/Users/u1/Items/ep1/UserData")[0].body,
              R"({"PlaybackPositionTicks":0,"Played":false,"PlayedPercentage":0})");
    EXPECT_EQ(server.seen("DELETE", "/Users/u1/PlayedItems/ep1")[0].token, server.liveTokens().front());
}
