/*
 * Checks the actions menu of a media item: which rows it offers, how it opens, and what its rows
 * do. The rules test calls MediaItemActions::rowsFor() with plain values, while the last test
 * drives the model without a window. The screen tests fill a MediaItemListModel, give it the
 * session's library, open the menu by a right click or through MediaItemMenus, and click rows
 * found by their label. They then wait for the effect in the router, the library, the messenger or
 * a recording player. The menu service, the messenger and the current external player are shared
 * by the whole process, and a session restart brings a new library that the list must be given
 * again.
 */
#include "app/router/route_extra.h"
#include "app/router/zelv_router.h"
#include "base/zelv_error.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/app_services/external_player.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/screens/interface_session.h"
#include "ui/models/media_item_actions_model.h"
#include "ui/models/media_item_list_model.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/media_item_menus.h"
#include "ui/widgets/ui_localization.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// Returns the Data and not a finished MediaItem, so a test can still set an episode number, an
// origin or another address before it builds the item.
MediaItem::Data item(const QString& id, MediaKind kind = MediaKind::vod) {
    return {.id = id, .title = u"Title "_s + id, .playUrl = u"http://127.0.0.1:9/"_s + id, .kind = kind};
}

// Takes the Data by value: the progress is set on a copy, and the caller's own Data stays as it
// was.
MediaItem at(MediaItem::Data d, double progress) {
    d.progress = progress;
    return MediaItem(d);
}

// The list has no model here; showScene() hands it in as a property. The delegate passes the same
// model on to each tile, and the cast gives null for a model of another type.
const char* kTileScene = R"(
import QtQuick
import Zelv.Ui

ListView {
    id: list
    objectName: "tileList"
    width: 1280
    height: 800
    delegate: MediaTile {
        width: list.width
        listModel: list.model as MediaItemListModel
    }
}
)";

// The menu's row with that label, or null.
QQuickItem* rowLabelled(const ScreenSession& session, const QString& label) {
    // Compares the whole label, so part of one does not match. Tests look a row up again for each
    // click, because an open menu can swap its actions for the playlists and an earlier pointer
    // may no longer be a row on show.
    for (QQuickItem* row : session.findAll(u"actionRow"_s))
        if (row->property("label").toString() == label) return row;
    return nullptr;
}

// The first playlist with that name decides. A name not found gives false, so the function also
// serves as a wait condition while the playlists are still loading.
bool inPlaylist(LibraryProvider* library, const QString& playlist, const QString& itemId) {
    for (const LibraryPlaylist& p : library->history().playlists())
        if (p.name() == playlist) return p.mediaItemIds().contains(itemId);
    return false;
}

} // namespace

// Each case gives an item, the screen's options and the facts about its state, and expects the row
// ids in exact order. Options and facts left out keep their defaults. An empty firstLabel means
// the label is not checked in that case.
TEST(MediaItemActionsRules, RowsFollowTheItemAndItsState) {
    struct Case {
        QString name;
        MediaItem item;
        MediaItemActionOptions options{};
        MediaItemActionFacts facts{};
        QStringList ids;
        QString firstLabel{};
    };
    const MediaItemActionFacts everything{
        .canOpenExternally = true, .inWatchlist = false, .downloadAvailable = true, .playlistCount = 2};
    // The season and episode numbers are all that sets this item's kind of data apart from a
    // film's. With them the expected row is openSeriesForEpisode in place of details.
    MediaItem::Data episode = item(u"ep"_s);
    episode.seasonNumber = 1;
    episode.episodeNumber = 2;
    MediaItem::Data channel = item(u"ch"_s, MediaKind::live);
    channel.streamId = u"41"_s;
    // The cases below change these facts one by one in effect: without a programme on now
    // startOver goes, and with one variant in place of two the quality row goes. The catch-up item
    // gets the same facts and loses recordFromArchive, but it differs from the channel in its kind
    // and in having no stream id.
    const MediaItemActionFacts liveFacts{
        .programmeOnNow = true, .supportsCatchup = true, .liveVariantCount = 2};
    MediaItem::Data local = item(u"file"_s, MediaKind::local);
    local.origin = MediaOrigin::localFile;
    // Progress decides the first label: 0.5 reads Resume, while 0.96 counts as finished and reads
    // Play again. For a series at 0 the play row itself reads "Open series", so no openSeries row
    // follows; at 0.5 that row reads Resume and openSeries comes as a row of its own.
    const QList<Case> cases = {
        {u"film at 50 %"_s,
         at(item(u"f"_s), 0.5),
         {},
         everything,
         {u"play"_s, u"details"_s, u"externalPlayer"_s, u"myList"_s, u"download"_s, u"addToPlaylist"_s},
         u"Resume"_s},
        {u"film at 96 %"_s, at(item(u"f"_s), 0.96), {}, {}, {u"play"_s, u"details"_s}, u"Play"_s},
        {u"series at 50 %"_s,
         at(item(u"s"_s, MediaKind::series), 0.5),
         {},
         {},
         {u"play"_s, u"openSeries"_s, u"details"_s},
         u"Resume"_s},
        {u"series at 0 %"_s,
         at(item(u"s"_s, MediaKind::series), 0),
         {},
         {},
         {u"play"_s, u"details"_s},
         u"Open series"_s},
        {u"an episode"_s, MediaItem(episode), {}, {}, {u"play"_s, u"openSeriesForEpisode"_s}, u"Play"_s},
        {u"live channel"_s,
         MediaItem(channel),
         {},
         liveFacts,
         {u"play"_s, u"favorite"_s, u"startOver"_s, u"recordFromArchive"_s, u"quality"_s},
         u"Play"_s},
        {u"live channel without a programme on now"_s,
         MediaItem(channel),
         {},
         {.supportsCatchup = true, .liveVariantCount = 1},
         {u"play"_s, u"favorite"_s, u"recordFromArchive"_s}},
        {u"catch-up item"_s,
         MediaItem(item(u"cu"_s, MediaKind::catchup)),
         {},
         liveFacts,
         {u"play"_s, u"favorite"_s, u"startOver"_s, u"quality"_s}},
        {u"local file with a history callback"_s,
         MediaItem(local),
         {.onRemoveFromHistory = true},
         {.removable = true},
         {u"play"_s, u"removeFromHistory"_s}},
        {u"local file without one"_s, MediaItem(local), {}, {.removable = true}, {u"play"_s, u"remove"_s}},
        {u"switched off by the screen"_s,
         at(item(u"f"_s), 0.5),
         {.showDetails = false, .showWatchlist = false, .showDownload = false, .showPlaylists = false},
         everything,
         {u"play"_s, u"externalPlayer"_s}},
    };
    const AppLocalizations& l10n = uiLocalization().catalogue();
    for (const Case& c : cases) {
        const QList<MediaItemActionRow> rows = MediaItemActions::rowsFor(l10n, c.item, c.options, c.facts);
        QStringList ids;
        for (const auto& row : rows)
            ids.append(row.id);
        EXPECT_EQ(ids, c.ids) << c.name.toStdString();
        // A failed EXPECT_EQ above does not end the loop, so rows may be empty here, and first()
        // must not be called on an empty list.
        if (!c.firstLabel.isEmpty() && !rows.isEmpty())
            EXPECT_EQ(rows.first().label, c.firstLabel) << c.name.toStdString();
        for (const auto& row : rows) {
            if (row.id == u"quality") EXPECT_EQ(row.label, u"Quality · 2 versions"_s);
            // Checked in both directions: ids that begin with "remove" (remove, removeFromHistory)
            // must be destructive and the others must not. The id recordFromArchive does not match
            // the prefix.
            EXPECT_EQ(row.destructive, row.id.startsWith(u"remove"_s)) << row.id.toStdString();
        }
    }
}

TEST(MediaItemActionsScreen, ARightClickOpensTheMenuAtThePointerAndPlayPushesThePlayer) {
    // Declared first: the scenes that show it go with the session, before it.
    MediaItemListModel list;
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    list.setLibrary(session.library());
    // Progress 0.5 makes the first label Resume, which shows that the menu read the clicked item's
    // state. The second item is there so that a menu opened for the wrong row would show in the
    // title and in the item played.
    list.setItems({at(item(u"film"_s), 0.5), MediaItem(item(u"second"_s))});
    QQuickItem* scene =
        session.showScene(QString::fromUtf8(kTileScene), {{u"model"_s, QVariant::fromValue(&list)}});
    ASSERT_NE(scene, nullptr) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.findAll(u"mediaTile"_s).size() == 2; }));
    QQuickItem* menu = session.find(u"mediaItemActionsMenu"_s);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->isVisible());

    // 100 px from the right edge of the 1280 px window: the menu opens to the pointer's left.
    QQuickItem* tile = session.findAll(u"mediaTile"_s).first();
    // The x is fixed near the right edge while the y comes from the tile, so the click lands on
    // the first tile whatever its height.
    const QPoint pointer(1180, session.centreOf(tile).y());
    session.click(pointer, Qt::RightButton);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return menu->isVisible(); }));
    QQuickItem* surface = session.find(u"mediaItemActionsSurface"_s);
    ASSERT_NE(surface, nullptr);
    // The left edge is expected at 1180 - 320 = 860. Opened to the right, the surface would end at
    // 1500, past the window's 1280.
    EXPECT_DOUBLE_EQ(surface->x(), pointer.x() - 320);
    EXPECT_DOUBLE_EQ(surface->width(), 320);
    EXPECT_EQ(session.texts(u"actionsTitle"_s), QStringList{u"Title film"_s});
    const QStringList labels = session.texts(u"actionLabel"_s);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first(), u"Resume"_s);
    EXPECT_TRUE(labels.contains(u"Details"_s)) << labels.join(u'|').toStdString();
    session.screenshot(u"media-item-actions-anchored"_s);

    // Escape closes it and leaves the page.
    session.key(Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(session.router().currentPath(), u"/home"_s);

    // Play pushes the player with the item.
    session.click(pointer, Qt::RightButton);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return menu->isVisible(); }));
    // Play is the first row in every case of the rules test, so the first row is taken here
    // without its label, which reads Resume for this item.
    QQuickItem* play = session.findAll(u"actionRow"_s).first();
    session.click(play);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    EXPECT_FALSE(menu->isVisible());
    // The player route carries the item in its extra. The optional is asserted before it is read,
    // since a route without an item would give none.
    const auto played = mediaItemOfExtra(session.router().top().extra);
    ASSERT_TRUE(played.has_value());
    EXPECT_EQ(played->id(), u"film"_s);
}

TEST(MediaItemActionsScreen, TheTelevisionLayoutShowsASheetAndTilesOfferNoMenu) {
    MediaItemListModel list;
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    list.setLibrary(session.library());
    list.setItems({MediaItem(item(u"film"_s))});
    QQuickItem* scene =
        session.showScene(QString::fromUtf8(kTileScene), {{u"model"_s, QVariant::fromValue(&list)}});
    ASSERT_NE(scene, nullptr) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.findAll(u"mediaTile"_s).size() == 1; }));
    QQuickItem* menu = session.find(u"mediaItemActionsMenu"_s);
    // Nothing is expected to happen, so there is no condition to wait for. The events are
    // processed once after the click, to let a menu that was only queued appear before the check.
    session.click(session.centreOf(session.find(u"mediaTile"_s)), Qt::RightButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());

    // Asked with an anchor, the television still gets the bottom sheet.
    MediaItemMenus::instance().show(&list, 0, {300, 300}, true);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return menu->isVisible(); }));
    QQuickItem* surface = session.find(u"mediaItemActionsSurface"_s);
    // The bottom edge of the surface lies on the bottom edge of the 1080 px window, so the anchor
    // at 300, 300 was not used for its place.
    EXPECT_DOUBLE_EQ(surface->y() + surface->height(), 1080);
    session.screenshot(u"media-item-actions-tv-sheet"_s);
}

TEST(MediaItemActionsScreen, MyListAndAChosenPlaylistStayInANewLibraryOnTheSameProfile) {
    MediaItemListModel list;
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    // Creating the playlist waits for the deferred part of the start, so that loading the stored
    // playlists does not run at the same time as the change.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    test::runTask(session.library()->history().createPlaylist(u"Weekend"_s));
    const MediaItem film(item(u"film"_s));
    list.setItems({film});
    QQuickItem* menu = nullptr;
    // Gives the list the library and finds the menu anew on each call, because session.restart()
    // replaces what the earlier pointers referred to. A missing menu returns false, so the
    // caller's ASSERT_TRUE stops the test before menu is used.
    const auto openMenu = [&] {
        list.setLibrary(session.library());
        menu = session.find(u"mediaItemActionsMenu"_s);
        if (!menu) return false;
        MediaItemMenus::instance().show(&list, 0, {300, 300}, false);
        return ScreenSession::waitFor([&] { return menu->isVisible(); });
    };

    // Not on My List at the open: the row adds it, and the menu closes.
    ASSERT_TRUE(openMenu());
    QStringList labels = session.texts(u"actionLabel"_s);
    EXPECT_TRUE(labels.contains(u"Add to playlist"_s)) << labels.join(u'|').toStdString();
    ASSERT_NE(rowLabelled(session, u"My List"_s), nullptr) << labels.join(u'|').toStdString();
    session.click(rowLabelled(session, u"My List"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->history().isInWatchlist(film); }));
    EXPECT_FALSE(menu->isVisible());

    // Add to playlist keeps the menu open on the playlists; the one chosen gets the item.
    ASSERT_TRUE(openMenu());
    ASSERT_NE(rowLabelled(session, u"Add to playlist"_s), nullptr);
    session.click(rowLabelled(session, u"Add to playlist"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return rowLabelled(session, u"Weekend"_s) != nullptr; }));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(session.texts(u"actionLabel"_s), (QStringList{u"Weekend"_s, u"New playlist"_s}));
    session.click(rowLabelled(session, u"Weekend"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return inPlaylist(session.library(), u"Weekend"_s, u"film"_s); }));
    EXPECT_FALSE(menu->isVisible());

    // A new library on the same home and profile: both kept, the label says so, and it removes.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    // My List is expected as soon as the restart returns, without a wait, unlike the playlists
    // below.
    EXPECT_TRUE(session.library()->history().isInWatchlist(film));
    // The playlists come with the deferred part of the start; the menu opens once it has ended,
    // so the home does not change under the click.
    EXPECT_TRUE(
        ScreenSession::waitFor([&] { return inPlaylist(session.library(), u"Weekend"_s, u"film"_s); }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    ASSERT_TRUE(openMenu());
    labels = session.texts(u"actionLabel"_s);
    EXPECT_TRUE(labels.contains(u"Add to playlist"_s)) << labels.join(u'|').toStdString();
    // QStringList::contains() compares whole entries, so "Remove from My List" does not count as
    // "My List". The check therefore proves that the label changed.
    EXPECT_FALSE(labels.contains(u"My List"_s)) << labels.join(u'|').toStdString();
    ASSERT_NE(rowLabelled(session, u"Remove from My List"_s), nullptr) << labels.join(u'|').toStdString();
    session.click(rowLabelled(session, u"Remove from My List"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !session.library()->history().isInWatchlist(film); }));
}

// "New playlist" under the playlists asks a name: Cancel and a blank name leave the menu on the
// playlists and create nothing; a name creates the playlist holding the item, says so, and a new
// library on the profile still has it.
TEST(MediaItemActionsScreen, ANewPlaylistFromTheMenuHoldsTheItem) {
    MediaItemListModel list;
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    // The playlists come with the deferred part of the start: the menu opens once it has ended,
    // so the rows do not change under the clicks.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    test::runTask(session.library()->history().createPlaylist(u"Weekend"_s));
    list.setItems({MediaItem(item(u"film"_s))});
    list.setLibrary(session.library());
    QQuickItem* menu = session.find(u"mediaItemActionsMenu"_s);
    ASSERT_NE(menu, nullptr);
    MediaItemMenus::instance().show(&list, 0, {300, 300}, false);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return menu->isVisible(); }));
    session.click(rowLabelled(session, u"Add to playlist"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return rowLabelled(session, u"New playlist"_s) != nullptr; }))
        << session.texts(u"actionLabel"_s).join(u'|').toStdString() << " open " << menu->isVisible();
    // Waits for the focus as well as for the field to show: the keys typed next go to the window,
    // which passes them to the item with the active focus. Typed too early, the first letters
    // would be lost or land elsewhere.
    const auto askName = [&] {
        session.click(rowLabelled(session, u"New playlist"_s));
        QQuickItem* name = session.find(u"playlistName"_s);
        return name && ScreenSession::waitFor([&] { return name->isVisible() && name->hasActiveFocus(); });
    };

    ASSERT_TRUE(askName());
    session.screenshot(u"media-item-actions-new-playlist-desktop"_s);
    session.click(session.find(u"playlistCancel"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !session.find(u"playlistName"_s)->isVisible(); }));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(session.texts(u"actionLabel"_s), (QStringList{u"Weekend"_s, u"New playlist"_s}));

    ASSERT_TRUE(askName());
    // keyClick() takes a plain char, so the typed text has to stay within Latin-1. Three spaces
    // make a name that is not empty but holds nothing after trimming.
    for (QChar c : u"   "_s)
        QTest::keyClick(session.window(), c.toLatin1());
    session.click(session.find(u"playlistCreate"_s));
    // A refused name leaves no change to wait for, so the session settles first. Then the menu
    // must still be open and Weekend must still be the one playlist.
    session.settle();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(session.library()->history().playlists().size(), 1);

    ASSERT_TRUE(askName());
    for (QChar c : u"Road trip"_s)
        QTest::keyClick(session.window(), c.toLatin1());
    session.click(session.find(u"playlistCreate"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return inPlaylist(session.library(), u"Road trip"_s, u"film"_s); }));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(session.library()->history().playlists().size(), 2);
    // The item goes into the new playlist alone; the existing one was on show in the same menu and
    // must not receive it.
    EXPECT_FALSE(inPlaylist(session.library(), u"Weekend"_s, u"film"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return AppMessenger::instance().text() == u"Added to Road trip"_s;
    })) << AppMessenger::instance().text().toStdString();

    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    EXPECT_TRUE(
        ScreenSession::waitFor([&] { return inPlaylist(session.library(), u"Road trip"_s, u"film"_s); }));
}

namespace {

// The only fake: an external player that records what it was asked to open, or fails.
class RecordingPlayer final : public ExternalPlayer {
public:
    // The call is recorded before the failure is thrown, so a failed launch is listed in opened
    // too. The co_return makes this a coroutine: the exception is kept in the task and reaches the
    // caller when the task is awaited, not at the call itself.
    QCoro::Task<> open(QString url, QString title) override {
        opened.append(url + u" | "_s + title);
        if (!failure.isEmpty()) throw ZelvError(failure);
        co_return;
    }
    QStringList opened;
    // Empty means the launch succeeds. A test can set it between two openings on the same player.
    QString failure;
};

} // namespace

// An unavailable player: no row. With a player that can start, the row shows for an address it
// takes, opens the item there, and a failed launch says why.
TEST(MediaItemActionsScreen, TheExternalPlayerRowFollowsThePlayerAndTheAddress) {
    MediaItemListModel list;
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ExternalPlayer::setCurrent(std::make_shared<UnavailableExternalPlayer>());
    MediaItem::Data odd = item(u"odd"_s);
    // Row 1 keeps the film's shape and differs by its id and the scheme of its address, so a
    // missing row in its menu comes from the address.
    odd.playUrl = u"plugin://video/1"_s;
    list.setItems({MediaItem(item(u"film"_s)), MediaItem(odd)});
    list.setLibrary(session.library());
    QQuickItem* menu = session.find(u"mediaItemActionsMenu"_s);
    ASSERT_NE(menu, nullptr);
    const auto openMenu = [&](int row) {
        MediaItemMenus::instance().show(&list, row, {300, 300}, false);
        return ScreenSession::waitFor([&] { return menu->isVisible(); });
    };
    const QString label = u"Open in external player"_s;

    ASSERT_TRUE(openMenu(0));
    EXPECT_EQ(rowLabelled(session, label), nullptr);
    // The menu is closed before the next opening. Left open, it would already be visible, and the
    // wait in openMenu() would pass at once on the old rows.
    QMetaObject::invokeMethod(menu, "close");

    auto player = std::make_shared<RecordingPlayer>();
    ExternalPlayer::setCurrent(player);
    // A failed ASSERT returns from the test early, and the destructor still runs then. Without it
    // the recording player would stay current for the tests that follow in this process.
    const struct Restore {
        ~Restore() { ExternalPlayer::setCurrent(nullptr); }
    } restore;
    ASSERT_TRUE(openMenu(1));
    EXPECT_EQ(rowLabelled(session, label), nullptr) << "an address another player does not take";
    QMetaObject::invokeMethod(menu, "close");

    ASSERT_TRUE(openMenu(0));
    ASSERT_NE(rowLabelled(session, label), nullptr);
    session.screenshot(u"media-item-actions-external-player-desktop"_s);
    session.click(rowLabelled(session, label));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return player->opened.size() == 1; }));
    EXPECT_EQ(player->opened.first(), u"http://127.0.0.1:9/film | Title film"_s);
    EXPECT_FALSE(menu->isVisible());
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return AppMessenger::instance().text() == u"Progress isn\u2019t tracked in an external player."_s;
    })) << AppMessenger::instance().text().toStdString();

    // The same player object is still current, so setting its failure is enough for the next
    // launch to throw. The earlier message differs from the one awaited, so the wait cannot pass
    // on the old text.
    player->failure = u"no player program found"_s;
    ASSERT_TRUE(openMenu(0));
    session.click(rowLabelled(session, label));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return AppMessenger::instance().text() == u"Couldn\u2019t open an external player."_s;
    })) << AppMessenger::instance().text().toStdString();
}

// An Xtream channel's stored address leaves the account out; the external player gets it with
// the account put back, the same address the built-in player opens.
TEST(MediaItemActionsScreen, AnXtreamChannelReachesTheExternalPlayerWithItsAccount) {
    test::FakeXtreamServer xtream;
    xtream.setAccount("alice", "s3cret");
    xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
    xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1"}])");
    // Films and series answer with empty lists, which leaves the one live channel as the whole
    // content of the source.
    xtream.setVodCategories("[]");
    xtream.setVodStreams("[]");
    xtream.setSeriesCategories("[]");
    xtream.setSeries("[]");
    auto player = std::make_shared<RecordingPlayer>();
    ExternalPlayer::setCurrent(player);
    // Declared before the session, so it is destroyed after it: the recording player stays current
    // until the session has gone.
    const struct Restore {
        ~Restore() { ExternalPlayer::setCurrent(nullptr); }
    } restore;

    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    test::runTask(library->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Panel"_s, u"alice"_s,
                                                     u"s3cret"_s, SourceAddOptions{.epgEnabled = false}));
    QList<MediaItem> channels;
    // The channels are not expected at once after the source is added. Each try first asks whether
    // the live database exists and only then reads a page, and the wait has a long limit of its
    // own. The page is kept in channels when the condition holds, so first() below has an item.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            if (!library->live().hasLiveDb()) return false;
            channels = test::runTask(library->live().pages().pageLiveChannels({.limit = 5}));
            return !channels.isEmpty();
        },
        60000));
    const MediaItem channel = channels.first();
    // The ground for the last check: if the stored address already held the password, finding it
    // in the player's address would not show that the account was put back.
    ASSERT_FALSE(channel.playUrl().contains(u"s3cret"_s)) << channel.playUrl().toStdString();

    MediaItemListModel list;
    list.setItems({channel});
    list.setLibrary(library);
    QQuickItem* menu = session.find(u"mediaItemActionsMenu"_s);
    ASSERT_NE(menu, nullptr);
    MediaItemMenus::instance().show(&list, 0, {300, 300}, false);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return menu->isVisible(); }));
    QQuickItem* row = rowLabelled(session, u"Open in external player"_s);
    ASSERT_NE(row, nullptr);
    session.click(row);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return player->opened.size() == 1; }));
    // The expected address is built from the server's base, the live path, the account and the
    // stream id 101 from the server's list, followed by the title. The comparison is exact, so a
    // missing account or another stream fails.
    EXPECT_EQ(player->opened.first(), xtream.baseUrl() + u"/live/alice/s3cret/101.ts | "_s + channel.title());
}

namespace {

// Two items with the same rows: the second still names itself in the menu's title.
TEST(MediaItemActionsModelTitle, AnotherItemWithTheSameRowsRenamesTheMenu) {
    MediaItemActionsModel model;
    MediaItem::Data a = item(u"a"_s, MediaKind::live);
    a.title = u"Solo"_s;
    MediaItem::Data b = item(u"b"_s, MediaKind::live);
    b.title = u"Channel 0"_s;
    model.open(nullptr, MediaItem(a));
    ASSERT_EQ(model.title(), u"Solo"_s);
    const QStringList rows = model.ids();
    // The spy is made after the first open(), so it counts only what the second one emits. The ids
    // are equal both times, so a signal sent only for changed rows would not come, and a binding
    // to the title would not be read again.
    QSignalSpy changes(&model, &MediaItemActionsModel::rowsChanged);
    model.open(nullptr, MediaItem(b));
    EXPECT_EQ(model.ids(), rows);
    EXPECT_EQ(model.title(), u"Channel 0"_s);
    EXPECT_GE(changes.count(), 1) << "the title binding would keep the old name";
}

} // namespace
