// The library pages in the program's own window, over its own library: nginx serves a playlist
// with films, a radio-free channel group and a guide whose programme is on air. My List shows a
// title put on the watchlist and a starred channel with its programme; the genre, collection
// and playlist pages list what the library holds; the downloaded-series page groups offline
// episodes, and an offline copy row deletes its copy (keeping a file the user imported); the
// sports page shows why it has no fixtures. A tracker shell on My List with nothing behind it
// says so; once a catalogue with a search of its own holds its title, "Resolving…" shows while it
// is asked and the title plays.

#include "app/zelv_app_state.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/live/live_pages.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "library/sports/sports_provider.h"
#include "library/startup/startup_theme.h"
#include "services/metadata/sports/sports_service_settings.h"
#include "storage/stores/library_store.h"
#include "support/coro_test.h"
#include "support/fake_json_server.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/models/browse_cell_model.h"
#include "ui/screens/browse/collections_state.h"
#include "ui/screens/browse/downloaded_series_state.h"
#include "ui/screens/browse/genre_browse_state.h"
#include "ui/screens/browse/playlists_state.h"
#include "ui/screens/mylist/my_list_state.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_environment.h"

#include <QDateTime>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// The programme starts an hour before the call and ends an hour after it, so it stays on air for
// the length of a test. Times are written in UTC to match the +0000 offset. Blue has no entry, so
// Red is the one channel with a programme.
QByteArray guide() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto stamp = [](const QDateTime& t) { return t.toString(u"yyyyMMddHHmmss +0000"_s).toUtf8(); };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
           "<channel id=\"ch.red\"><display-name>Red</display-name></channel>\n"
           "<programme start=\"" +
           stamp(now.addSecs(-3600)) + "\" stop=\"" + stamp(now.addSecs(3600)) +
           "\" channel=\"ch.red\"><title>Red News</title></programme>\n</tv>\n";
}

QByteArray playlist() {
    QStringList lines{u"#EXTM3U"_s, u"#EXTINF:-1 tvg-id=\"ch.red\" group-title=\"News\",Red"_s,
                      u"http://127.0.0.1:9/live/red.ts"_s,
                      u"#EXTINF:-1 tvg-id=\"ch.blue\" group-title=\"News\",Blue"_s,
                      u"http://127.0.0.1:9/live/blue.ts"_s};
    // The film's file name is the first four letters in lower case: "Zulu Night (2011)" gives
    // zulu.mp4. The prefixes differ, so each film has its own address.
    for (const QString& name : {u"Zulu Night (2011)"_s, u"alpha Dawn (2012)"_s, u"Mike Noon (2013)"_s})
        lines << u"#EXTINF:-1 group-title=\"Action\","_s + name
              << u"http://127.0.0.1:9/movie/"_s + name.left(4).toLower() + u".mp4"_s;
    return lines.join(u'\n').toUtf8();
}

// Gives null while the screen does not exist or when its state is of another type, so it can be
// polled inside a wait. The pointer belongs to the page: fetch it again after a restart or when
// the page is built anew.
template <typename State> State* pageState(ScreenSession& session, const QString& view) {
    QQuickItem* screen = session.find(view);
    return screen ? screen->property("state").value<State*>() : nullptr;
}

// A null model gives an empty list, since the loop condition tests the pointer before each use.
QStringList titlesOf(const MediaItemListModel* model) {
    QStringList out;
    for (int i = 0; model && i < model->count(); ++i)
        out << model->itemAt(i)->title();
    return out;
}

// The visible item of that name whose text is this one.
QQuickItem* visibleWithText(ScreenSession& session, const QString& name, const QString& text) {
    // Several items can share a name, some of them hidden on pages underneath, so visibility and
    // text both decide. The first match wins, and null means there was none.
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible() && item->property("text").toString() == text) return item;
    return nullptr;
}

QStringList chipLabels(const QVariantList& chips) {
    QStringList out;
    for (const QVariant& chip : chips)
        out << chip.toMap().value(u"label"_s).toString();
    return out;
}

// Progress is a fraction of the running time, so 0.9 is 90 % watched. The address is derived from
// the id, which must therefore be unique within a test.
MediaItem localFilm(const QString& id, const QString& title, QStringList genres, double progress = 0) {
    return MediaItem({.id = id,
                      .title = title,
                      .playUrl = u"http://127.0.0.1:9/local/"_s + id + u".mp4"_s,
                      .kind = MediaKind::network,
                      .origin = MediaOrigin::url,
                      .progress = progress,
                      .genres = std::move(genres)});
}

// The page at the phone and television layouts, then back at the desktop.
void shootLayouts(ScreenSession& session, const QString& name) {
    // The minimum size is lifted first, so that it cannot keep the window wider than the phone's
    // 412 pixels.
    session.window()->setMinimumSize({0, 0});
    session.window()->resize(412, 915);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Phone);
    session.settle();
    session.settle();
    session.screenshot(name + u"-phone"_s);
    session.window()->resize(1920, 1080);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Tv);
    session.settle();
    session.settle();
    session.screenshot(name + u"-tv"_s);
    // The layout sits in a shared instance, not in the session. Without this return to the
    // desktop, later clicks and screenshots would meet the television layout.
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop);
    session.window()->resize(1280, 800);
    session.settle();
}

class BrowsePages : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping returns from SetUp at once, so no server is made and the test body does not
        // run.
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        // The earlier value is kept so that TearDown can restore it. The variable is set here,
        // before a test starts its session.
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        nginx = std::make_unique<test::NginxServer>();
        write(u"list.m3u"_s, playlist());
        write(u"guide.xml"_s, guide());
    }
    void TearDown() override {
        // A null array means the variable did not exist before, so it is removed again; setting it
        // to an empty value would not be the same.
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    // Puts a file where nginx serves it, replacing one of the same name. The assertion needs a
    // function that returns void, and a failure ends this function but not its caller.
    void write(const QString& name, const QByteArray& body) {
        QFile f(nginx->root() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }

    std::unique_ptr<test::NginxServer> nginx;
    QByteArray m_oldInProcess;
};

} // namespace

TEST_F(BrowsePages, MyListShowsTheWatchlistAndAStarredChannelWithItsProgramme) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    test::runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s),
                                              SourceAddOptions{.epgUrl = nginx->url(u"/guide.xml"_s)}));
    QList<MediaItem> channels;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            // Polled until true. The channels are queried again on each round, and not before
            // there is a live database to ask. The limit of 5 is above the expected 2, so a
            // surplus channel in the group would show up in the size.
            if (!lib->live().hasLiveDb()) return false;
            channels =
                test::runTask(lib->live().pages().pageLiveChannels({.limit = 5, .groupName = u"News"_s}));
            return channels.size() == 2 && lib->epg().guides().programAt(channels[0], lib->clock().now());
        },
        120000))
        << "the playlist or its guide did not load";
    // Picks Red by its title, so what follows does not rest on the order of the page.
    const MediaItem red = channels[0].title() == u"Red"_s ? channels[0] : channels[1];

    // Before anything is saved: the empty shelf, and no favourite channel.
    session.router().push(u"/mylist"_s);
    MyListState* state = nullptr;
    // The screen appears some time after the push, so the state is looked up anew in each round.
    // Waiting for the preferences keeps their late arrival from changing the page during the
    // checks.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        state = pageState<MyListState>(session, u"MyListScreen"_s);
        return state && state->prefsLoaded();
    }));
    EXPECT_EQ(state->emptyPane().value(u"title"_s).toString(), u"Your shelf is empty"_s);
    // Without trackers only the two own sources are offered.
    EXPECT_EQ(chipLabels(state->sourceChips()), (QStringList{u"All sources"_s, u"Local"_s}));
    EXPECT_FALSE(state->hasFavorites());
    session.settle();
    session.screenshot(u"mylist-empty-desktop"_s);

    // Two titles saved, a channel starred.
    test::runTask(lib->history().toggleWatchlist(localFilm(u"l1"_s, u"beta Film"_s, {})));
    // Saved second, so this title is the newest and leads the list until another order is chosen.
    test::runTask(lib->history().toggleWatchlist(localFilm(u"l2"_s, u"Alpha Film"_s, {})));
    test::runTask(lib->live().pins().toggleFavoriteChannel(red));
    // The page is already open and has to take up the saved titles and the star by itself, which
    // may happen after the tasks have ended.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return state->items()->count() == 2 && state->hasFavorites(); }));
    // Newest first; A–Z compares lower-cased titles.
    EXPECT_EQ(titlesOf(state->items()), (QStringList{u"Alpha Film"_s, u"beta Film"_s}));
    session.click(visibleWithText(session, u"myListSortChip"_s, u"Title A–Z"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return state->prefs().sort() == MyListSort::titleAsc; }));
    EXPECT_EQ(titlesOf(state->items()), (QStringList{u"Alpha Film"_s, u"beta Film"_s}));
    // The search matches inside the title; Series keeps none of them and says so.
    state->setQuery(u"ta f"_s);
    EXPECT_EQ(titlesOf(state->items()), QStringList{u"beta Film"_s});
    // The query is cleared first, so the empty list below is due to the kind chip alone.
    state->setQuery(QString());
    session.click(visibleWithText(session, u"myListKindChip"_s, u"Series"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return state->items()->count() == 0; }));
    EXPECT_EQ(state->emptyPane().value(u"title"_s).toString(), u"No matches"_s);
    session.settle();
    session.screenshot(u"mylist-no-matches-desktop"_s);
    session.click(visibleWithText(session, u"myListKindChip"_s, u"All"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return state->items()->count() == 2; }));
    session.settle();
    // This reads the drawn cells, not the model, to show that the order reached the screen. The
    // first two are compared and whatever follows is ignored.
    EXPECT_EQ(session.texts(u"browseCell"_s).mid(0, 2), (QStringList{u"Alpha Film"_s, u"beta Film"_s}));
    session.screenshot(u"mylist-desktop"_s);
    // The pointer over a cell makes its title the one scrolling line.
    {
        QQuickItem* title = session.findAll(u"browseCellTitle"_s).value(0);
        ASSERT_NE(title, nullptr);
        EXPECT_FALSE(title->property("hovered").toBool());
        // Two parents up from the title is the cell. This depends on how the cell's QML is nested,
        // so a wrapper added there changes which item is measured.
        QQuickItem* cellItem = title->parentItem()->parentItem();
        // The pointer goes to the middle of the width and a third of the height, converted from
        // the cell's own coordinates to those of the scene.
        session.move(cellItem->mapToScene(QPointF(cellItem->width() / 2, cellItem->height() / 3)).toPoint());
        EXPECT_TRUE(ScreenSession::waitFor([&] { return title->property("hovered").toBool(); }));
        // The window's corner lies outside the cell, so the title has to give up its hovered
        // state.
        session.move(QPoint(2, 2));
        EXPECT_TRUE(ScreenSession::waitFor([&] { return !title->property("hovered").toBool(); }));
    }

    // The favourites tab: the channel with the programme on air and its group.
    session.click(visibleWithText(session, u"myListTab"_s, u"Favorites"_s));
    // Without this check a missing favourite would surface later as a null cell.
    ASSERT_EQ(state->favorites()->count(), 1);
    const BrowseCellModel::Cell* cell = state->favorites()->cellAt(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->item.title(), u"Red"_s);
    // The programme on air comes first, then the channel's group. The programme part is there
    // because the guide was written around the present time.
    EXPECT_EQ(cell->subtitle, u"Red News · News"_s);
    EXPECT_TRUE(cell->live);
    session.settle();
    EXPECT_NE(visibleItem(session, u"browseCellSubtitle"_s), nullptr);
    session.screenshot(u"mylist-favorites-desktop"_s);
    shootLayouts(session, u"mylist-favorites"_s);

    // A cell opens the player with its item.
    session.click(visibleWithText(session, u"myListTab"_s, u"My List"_s));
    session.settle();
    // The cell is opened through the state, not by a click, and the route is expected to have
    // changed by the time the call returns.
    state->open(0);
    EXPECT_EQ(session.router().currentPath(), u"/player"_s);
    // The player leaves once its open has ended.
    EXPECT_TRUE(ScreenSession::waitFor([&] { return !session.state()->playback()->opening(); }));
    session.router().pop();

    // The chosen order is the profile's: a new library reads it back.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    session.router().push(u"/mylist"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        state = pageState<MyListState>(session, u"MyListScreen"_s);
        // Both saved titles must come back as well, which shows that the watchlist was stored and
        // not just held in memory.
        return state && state->prefsLoaded() && state->items()->count() == 2;
    }));
    EXPECT_EQ(state->prefs().sort(), MyListSort::titleAsc);
    shootLayouts(session, u"mylist"_s);
}

TEST_F(BrowsePages, MyListTrackerShellsResolveThroughTheCataloguesSearch) {
    // The catalogue declares a search but lists no items, so the film cannot come from its listing
    // and has to be found by asking.
    write(u"catalog.json"_s, R"({"name":"Films","version":2,"capabilities":["search"],"items":[]})");
    // A plain file named search plays the search endpoint. nginx serves it whatever query string
    // is attached, so the answer is the same for any search text.
    write(u"search"_s, R"({"items":[{"id":"nfilm","title":"Nowhere Film","kind":"vod","year":2019,
        "url":"http://127.0.0.1:9/movie/nf.mp4"}]})");
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    MediaItem::Data d;
    // This shell has an id, a title, a year and a tag but no play address, so it cannot be played
    // until a source supplies a stream. Title and year agree with the catalogue's film.
    d.id = u"simkl-plan:9902"_s;
    d.title = u"Nowhere Film"_s;
    d.year = 2019;
    d.kind = MediaKind::vod;
    d.tags = {u"simkl-plantowatch"_s};
    lib->startup().sectionState().trackers.simklPlanToWatch = {MediaItem(std::move(d))};
    // The shell was put straight into the section state, so listeners have to be told or the open
    // page would not show it.
    lib->notifyListeners();
    session.router().push(u"/mylist"_s);
    MyListState* state = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        state = pageState<MyListState>(session, u"MyListScreen"_s);
        return state && state->prefsLoaded() && state->items()->count() == 1;
    }));

    // Nothing behind it: the snack bar, and nothing opens.
    state->open(0);
    // The message arrives after open has returned, so it is waited for; on a timeout the text
    // actually shown is printed.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return AppMessenger::instance().text() ==
               u"No local stream yet — add a source that includes this title"_s;
    })) << AppMessenger::instance().text().toStdString();
    EXPECT_EQ(session.router().currentPath(), u"/mylist"_s);
    // A failed attempt must also end the resolving state, or the page would keep showing that it
    // is busy.
    EXPECT_FALSE(state->resolving());

    // The catalogue's own search finds it: "Resolving…" while it is asked, then the player.
    const IptvSource cat = test::runTask(
        lib->sources().addCustomCatalogSource(nginx->url(u"/catalog.json"_s), u"Films"_s, u"tok"_s));
    // The catalogue is used once its sync is over. Opening the title earlier would test a
    // half-added source.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !lib->syncingSourceIds().contains(cat.id()); }));
    state->open(0);
    // Checked without a wait: the state is set before open returns, while the answer from the
    // server is still to come.
    EXPECT_TRUE(state->resolving());
    // The home screen underneath has a dialog of its own, hidden.
    QQuickItem* dialog = visibleItem(session, u"resolvingDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(visibleItem(session, u"resolvingDialogText"_s)->property("text").toString(), u"Resolving…"_s);
    // The route changes when the search has answered. By then the resolving state must be over and
    // the dialog hidden, as the next checks require.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    EXPECT_FALSE(state->resolving());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(ScreenSession::waitFor([&] { return !session.state()->playback()->opening(); }));
    session.router().pop();
}

TEST_F(BrowsePages, GenreCollectionAndPlaylistPagesOverTheLibrary) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    // The films are saved in the order g1, g2, g3, so the newest-first order is Lantern, Harbour,
    // Comet. The progress of 0.89 and 0.9 lies on either side of the limit for watched titles.
    for (const MediaItem& item : {localFilm(u"g1"_s, u"Comet"_s, {u"Drama"_s}, 0.89),
                                  localFilm(u"g2"_s, u"Harbour"_s, {u"Drama"_s, u"Crime"_s}, 0.9),
                                  localFilm(u"g3"_s, u"Lantern"_s, {u"Comedy"_s})})
        test::runTask(lib->history().upsertExternalMedia(item));
    // Five ids, two of them gone.
    test::runTask(lib->store().saveCollections(
        {LibraryCollection({.id = u"c1"_s,
                            .name = u"Night Saga"_s,
                            .mediaItemIds = {u"g1"_s, u"gone1"_s, u"g2"_s, u"gone2"_s, u"g3"_s}})}));
    // The collection was written directly to the store, so a new library has to start to read it.
    // The restart also ends the old library, and the pointer must be fetched again.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    lib = session.library();

    // Genres: the chips, one genre, then hide watched keeps 89 % and drops 90 %.
    session.router().push(u"/genres"_s);
    GenreBrowseState* genres = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        genres = pageState<GenreBrowseState>(session, u"GenreBrowseScreen"_s);
        return genres && genres->titles()->count() == 3;
    }));
    // Each genre is listed once and in alphabetical order, although Drama occurs on two films and
    // the films name it first.
    EXPECT_EQ(genres->genres(), (QStringList{u"Comedy"_s, u"Crime"_s, u"Drama"_s}));
    session.settle();
    session.screenshot(u"genres-desktop"_s);
    session.click(visibleWithText(session, u"genreChip"_s, u"Drama"_s));
    ASSERT_EQ(genres->genre(), u"Drama"_s);
    // In the library's order (the newest local item first).
    EXPECT_EQ(titlesOf(genres->titles()), (QStringList{u"Harbour"_s, u"Comet"_s}));
    // Choosing it again keeps it.
    session.click(visibleWithText(session, u"genreChip"_s, u"Drama"_s));
    EXPECT_EQ(genres->genre(), u"Drama"_s);
    genres->setHideWatched(true);
    // Harbour at 0.9 counts as watched and goes; Comet at 0.89 stays.
    EXPECT_EQ(titlesOf(genres->titles()), QStringList{u"Comet"_s});
    session.settle();
    session.screenshot(u"genres-drama-unwatched-desktop"_s);
    // Position 0 refers to the filtered list, so this opens Comet.
    genres->open(0);
    EXPECT_EQ(session.router().currentPath(), u"/title"_s);

    // Collections: the count is of the ids, the sheet lists the three that resolve.
    session.router().go(u"/home"_s);
    session.router().push(u"/collections"_s);
    CollectionsState* collections = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        collections = pageState<CollectionsState>(session, u"CollectionsScreen"_s);
        return collections && collections->rows().size() == 1;
    }));
    session.settle();
    QQuickItem* row = visibleItem(session, u"collectionRow"_s);
    ASSERT_NE(row, nullptr);
    // The row counts the stored ids, including gone1 and gone2, so it says five although the sheet
    // below can list three.
    EXPECT_EQ(row->property("subtitle").toString(), u"5 titles"_s);
    session.click(row);
    session.settle();
    EXPECT_EQ(session.texts(u"collectionTitle"_s), (QStringList{u"Comet"_s, u"Harbour"_s, u"Lantern"_s}));
    session.screenshot(u"collections-sheet-desktop"_s);
    session.click(visibleWithText(session, u"collectionTitle"_s, u"Harbour"_s));
    EXPECT_EQ(session.router().currentPath(), u"/title"_s);

    // Playlists: the empty hint, New with a blank name creates nothing, a named one is listed;
    // a playlist whose first title is gone plays its second.
    session.router().go(u"/home"_s);
    session.router().push(u"/playlists"_s);
    PlaylistsState* playlists = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        playlists = pageState<PlaylistsState>(session, u"PlaylistsScreen"_s);
        return playlists != nullptr;
    }));
    session.settle();
    EXPECT_NE(visibleItem(session, u"playlistsEmpty"_s), nullptr);
    session.screenshot(u"playlists-empty-desktop"_s);
    // Fills the form as a user would, except that the name is set on the text property directly.
    // It returns right after the click, so callers have to wait for the result themselves.
    const auto createNamed = [&](const QString& name) {
        session.click(session.find(u"playlistsNew"_s));
        session.settle();
        session.find(u"playlistName"_s)->setProperty("text", name);
        session.click(session.find(u"playlistCreate"_s));
    };
    createNamed(u"   "_s);
    // Nothing is supposed to happen, so there is no condition to wait for. Settling several times
    // gives an unwanted playlist the chance to appear before the list is checked.
    for (int i = 0; i < 3; ++i)
        session.settle();
    EXPECT_TRUE(lib->history().playlists().isEmpty());
    createNamed(u"Evening"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playlists->rows().size() == 1; }));
    const QString id = lib->history().playlists().first().id();
    // This id belongs to no title in the library. It comes first, so playing the list has to pass
    // over it to reach g3.
    test::runTask(lib->history().addToPlaylist(id, u"gone1"_s));
    test::runTask(lib->history().addToPlaylist(id, u"g3"_s));
    // The row's text follows the library after a delay, so the scene is settled in each round. The
    // count is again of ids, with the missing title included.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        QQuickItem* r = visibleItem(session, u"playlistRow"_s);
        return r && r->property("subtitle").toString() == u"2 items"_s;
    }));
    session.screenshot(u"playlists-desktop"_s);
    shootLayouts(session, u"playlists"_s);
    session.click(visibleItem(session, u"playlistRow"_s));
    ASSERT_EQ(session.router().currentPath(), u"/player"_s);
    const std::optional<MediaItem> playing = session.router().currentItem();
    // Asserted before the value is read, as reading an empty optional is undefined.
    ASSERT_TRUE(playing.has_value());
    EXPECT_EQ(playing->id(), u"g3"_s);
    EXPECT_TRUE(ScreenSession::waitFor([&] { return !session.state()->playback()->opening(); }));
    session.router().pop();

    // The delete button removes it at once. The page came back with a state of its own.
    session.settle();
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        playlists = pageState<PlaylistsState>(session, u"PlaylistsScreen"_s);
        return playlists != nullptr && visibleItem(session, u"playlistRemove"_s) != nullptr;
    }));
    session.click(visibleItem(session, u"playlistRemove"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        // The state is fetched again in each round, since a pointer from an earlier round may
        // belong to a page that has been replaced.
        playlists = pageState<PlaylistsState>(session, u"PlaylistsScreen"_s);
        return playlists != nullptr && playlists->rows().isEmpty();
    }));
    EXPECT_TRUE(lib->history().playlists().isEmpty());
}

TEST_F(BrowsePages, DownloadedSeriesAndTheOfflineCopyRow) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();

    // Nothing offline: the empty state.
    session.router().push(u"/downloaded-series"_s);
    DownloadedSeriesState* series = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        series = pageState<DownloadedSeriesState>(session, u"DownloadedSeriesScreen"_s);
        return series != nullptr;
    }));
    session.settle();
    EXPECT_NE(visibleItem(session, u"downloadedSeriesEmpty"_s), nullptr);
    session.screenshot(u"downloaded-series-empty-desktop"_s);
    session.router().pop();

    // Two episodes of one series and a film, restored as completed downloads; the episode's
    // file is one the user keeps outside the downloads folder.
    const QString kept = session.home() + u"/kept-episode.mp4"_s;
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a real film");
    }
    // Both episodes share the series id harbour, which makes them one series, and the number
    // selects the title. The subtitle already contains the release date, which matters for the
    // detail line checked later.
    const auto episode = [&](int n, const QString& path) {
        return MediaItem({.id = u"ep"_s + QString::number(n),
                          .title = n == 1 ? u"Arrival"_s : u"Tides"_s,
                          .playUrl = path,
                          .kind = MediaKind::vod,
                          .origin = MediaOrigin::download,
                          .subtitle = u"Harbour Lights · 2021-03-04"_s,
                          .seasonNumber = 1,
                          .episodeNumber = n,
                          .seriesId = u"harbour"_s,
                          .releaseDate = u"2021-03-04"_s});
    };
    const MediaItem film({.id = u"film"_s,
                          .title = u"Comet"_s,
                          .playUrl = session.home() + u"/comet.mp4"_s,
                          .kind = MediaKind::vod,
                          .origin = MediaOrigin::download});
    // Restoring registers the items as finished without downloading anything. Of the three paths,
    // just the first has a file written by this test.
    lib->downloads().restoreCompletedDownloads(
        {episode(1, kept), episode(2, session.home() + u"/ep2.mp4"_s), film});
    lib->notifyListeners();

    session.router().push(u"/downloaded-series"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        series = pageState<DownloadedSeriesState>(session, u"DownloadedSeriesScreen"_s);
        // Two episodes make one cell, and the film belongs to no series, so it adds none.
        return series && series->series()->count() == 1;
    }));
    EXPECT_EQ(series->series()->cellAt(0)->subtitle, u"2 available offline"_s);
    session.settle();
    EXPECT_EQ(visibleItem(session, u"downloadedSeriesEmpty"_s), nullptr);
    session.screenshot(u"downloaded-series-desktop"_s);
    shootLayouts(session, u"downloaded-series"_s);
    series->open(0);
    EXPECT_EQ(session.router().currentPath(), u"/series"_s);
    session.router().go(u"/home"_s);
    session.settle();

    // The offline copy rows as the downloads page will show them.
    QQuickItem* scene = session.showScene(uR"(import QtQuick
import Zelv.Ui
Rectangle {
    id: root
    property LibraryProvider library
    property alias model: copies
    width: 640
    height: 300
    color: AppTheme.background
    MediaItemListModel { id: copies }
    Column {
        width: parent.width
        Repeater {
            model: copies
            delegate: OfflineLibraryTile { listModel: copies; library: root.library }
        }
    }
})"_s,
                                          {{u"library"_s, QVariant::fromValue(lib)}});
    ASSERT_NE(scene, nullptr) << session.failure().toStdString();
    // The scene exposes its list model through an alias on the root item, so it can be filled from
    // here after the scene is up.
    auto* model = scene->property("model").value<MediaItemListModel*>();
    ASSERT_NE(model, nullptr);
    model->setItems(lib->downloads().offlineLibraryItems());
    session.settle();
    const QStringList details = session.texts(u"offlineDetail"_s);
    // Unlike the series page, the offline list includes the film: two episodes and one film give
    // three rows.
    ASSERT_EQ(details.size(), 3);
    // The subtitle holds the date, so the date is not repeated.
    EXPECT_EQ(details[0], u"S01E01 · Harbour Lights · 2021-03-04 · Downloaded"_s);
    // The film has no season, episode or subtitle, so the state is the whole line.
    EXPECT_EQ(details[2], u"Downloaded"_s);
    session.screenshot(u"offline-copies-desktop"_s);

    // Delete asks first; confirmed, the copy leaves the library and the user's file stays.
    session.click(session.findAll(u"offlineRemove"_s).first());
    session.settle();
    // The dialog belongs to the first row, episode 1, whose file is the one kept outside the
    // downloads folder.
    ASSERT_NE(visibleItem(session, u"offlineRemoveDialog"_s), nullptr);
    session.screenshot(u"offline-copy-remove-desktop"_s);
    session.click(visibleItem(session, u"offlineRemoveConfirm"_s));
    // Deleting runs on after the click, so the library is polled until three copies have become
    // two.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->downloads().offlineLibraryItems().size() == 2; }));
    // Checked after the copy has left the library, so a deletion of the file along with it would
    // show here.
    EXPECT_TRUE(QFile::exists(kept));
    // The series survives with its other episode: two less the deleted one.
    EXPECT_EQ(
        lib->downloads().downloadedEpisodesForSeries(lib->downloads().downloadedSeriesItems().first()).size(),
        1);
}

TEST_F(BrowsePages, SportsShowsWhyItHasNoFixtures) {
    ScreenSession session;
    // The fixture service answers that it is unavailable.
    test::FakeJsonServer sportsDb;
    // The status of 503 makes the request fail even though the body is valid JSON.
    sportsDb.set("/api/v1/json/123/eventsday.php", "{}", 503);
    SportsServiceSettings hosts;
    hosts.apiBase = QUrl(sportsDb.baseUrl());
    // Installed before the session starts, so the first request already goes to the local server.
    SportsServiceSettings::install(hosts);
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    session.router().push(u"/sports"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        return visibleItem(session, u"sportsError"_s) != nullptr;
    }));
    // Exactly one request shows that opening the page loads the fixtures once and that a failure
    // is not retried by itself.
    EXPECT_EQ(sportsDb.count("/api/v1/json/123/eventsday.php"), 1);
    EXPECT_EQ(session.texts(u"sportsError"_s),
              QStringList{u"Could not load fixtures: Exception: TheSportsDB HTTP 503"_s});
    EXPECT_NE(visibleItem(session, u"sportsBlurb"_s), nullptr);
    EXPECT_NE(visibleItem(session, u"sportsFollowCard"_s), nullptr);
    // The failure must also end the loading state; the rest of the page stays usable beside the
    // error.
    EXPECT_EQ(visibleItem(session, u"sportsSpinner"_s), nullptr);
    session.screenshot(u"sports-desktop"_s);
    // The refresh button forces another load, which fails the same way.
    session.click(visibleItem(session, u"sportsRefresh"_s));
    // The count runs on from the first load, so 2 means one further request after the click.
    EXPECT_TRUE(
        ScreenSession::waitFor([&] { return sportsDb.count("/api/v1/json/123/eventsday.php") == 2; }));
    shootLayouts(session, u"sports"_s);
}
