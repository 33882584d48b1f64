// "Record from archive" in the program's own window: the actions menu of an Xtream channel with
// a catch-up archive opens the record dialog, a length chip changes the window, and Download
// queues the recording of that window from the archive. A catch-up clip's download goes to the
// record or the pad dialog, or is refused.

#include "library/core/library_provider.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/downloads/download_manager.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/screens/interface_session.h"
#include "ui/models/media_item_actions_model.h"
#include "ui/models/media_item_list_model.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/download/catchup_record_dialogs.h"
#include "ui/widgets/media_item_menus.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// Takes the first action row whose label equals the text exactly, without asking whether it is
// visible, and gives null when there is none; the caller asserts on that before it clicks. A
// changed wording of the menu entry therefore shows up as a null here.
QQuickItem* rowLabelled(const ScreenSession& session, const QString& label) {
    for (QQuickItem* row : session.findAll(u"actionRow"_s))
        if (row->property("label").toString() == label) return row;
    return nullptr;
}

} // namespace

TEST(CatchupRecordDialogScreen, TheMenuRecordsAChosenLengthOfTheArchive) {
    test::FakeXtreamServer xtream;
    // One live channel and empty film and series lists: the source has nothing else to bring, so
    // the first channel paged out below is News One with its three-day archive.
    xtream.setAccount("alice", "s3cret");
    xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
    xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1",
                               "tv_archive":1,"tv_archive_duration":3}])");
    xtream.setVodCategories("[]");
    xtream.setVodStreams("[]");
    xtream.setSeriesCategories("[]");
    xtream.setSeries("[]");
    // The archive is on 127.0.0.1, which downloads refuse unless allowed.
    DownloadNetworkSettings::install({.allowLoopbackHosts = true});
    // Restores the defaults on a failed ASSERT's early return too, so the loopback permission
    // can't leak into later tests. Declared before the session, it is destroyed after it, and the
    // permission holds for as long as the session lives.
    const struct Restore {
        ~Restore() { DownloadNetworkSettings::restoreDefaults(); }
    } restore;

    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
    test::runTask(library->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Panel"_s, u"alice"_s,
                                                     u"s3cret"_s, SourceAddOptions{.epgEnabled = false}));
    QList<MediaItem> channels;
    // Adding the source doesn't promise that its channels are stored yet, so the page is queried
    // again at each poll until a row appears. hasLiveDb is asked first, so no page is requested
    // before the database is there.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            if (!library->live().hasLiveDb()) return false;
            channels = test::runTask(library->live().pages().pageLiveChannels({.limit = 5}));
            return !channels.isEmpty();
        },
        60000));
    const MediaItem channel = channels.first();
    ASSERT_EQ(channel.catchupDays(), 3);

    MediaItemListModel list;
    list.setItems({channel});
    list.setLibrary(library);
    QQuickItem* menu = session.find(u"mediaItemActionsMenu"_s);
    ASSERT_NE(menu, nullptr);
    // The menu gets a pointer to the list and row 0, not the item itself, so the list has to stay
    // alive while the menu is used. The menu item already exists while hidden, which is why it is
    // found first and then awaited as visible.
    MediaItemMenus::instance().show(&list, 0, {300, 300}, false);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return menu->isVisible(); }));
    QQuickItem* row = rowLabelled(session, u"Record from archive"_s);
    ASSERT_NE(row, nullptr);
    session.click(row);

    QQuickItem* dialog = nullptr;
    // The dialog item may not exist right after the click, so it is looked up afresh at each poll,
    // and the pointer is kept from the poll that succeeds.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        dialog = session.find(u"catchupRecordDialog"_s);
        return dialog && dialog->isVisible();
    }));
    CatchupRecordDialogState* state = CatchupRecordDialogs::instance().dialog();
    ASSERT_NE(state, nullptr);
    // No length or title was suggested, so the dialog opens on the 60-minute default and names the
    // recording after the channel.
    EXPECT_EQ(state->lengthMinutes(), 60);
    EXPECT_EQ(state->title(), channel.title() + u" recording"_s);
    EXPECT_EQ(state->infoLine(), u"Up to 3d catchup · max 4h per download"_s);
    QQuickItem* estimate = session.find(u"catchupRecordEstimate"_s);
    ASSERT_NE(estimate, nullptr);
    EXPECT_EQ(estimate->property("text").toString(), u"Will download about 60 min"_s);
    // Waits until the dialog has stopped moving; a click aimed at a chip that is still on its way
    // could land beside it.
    ASSERT_TRUE(session.waitStill(dialog));
    session.screenshot(u"catchup-record-dialog"_s);

    // The 30-minute chip: the end stays, the start moves.
    const DateTime end = state->end();
    // The number is the position among the lengths 30, 60, 90, 120, 180 and 240, so _0 is the
    // 30-minute chip.
    QQuickItem* chip = session.find(u"catchupRecordLength_0"_s);
    ASSERT_NE(chip, nullptr);
    session.click(chip);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return state->lengthMinutes() == 30; }));
    EXPECT_EQ(state->end(), end);
    EXPECT_TRUE(ScreenSession::waitFor(
        [&] { return estimate->property("text").toString() == u"Will download about 30 min"_s; }));
    EXPECT_TRUE(library->downloadManager().tasks().isEmpty()) << "nothing before the answer";

    // Empties the message bar first, so the text awaited below comes from this click and not from
    // an earlier message.
    AppMessenger::instance().clearNow();
    QQuickItem* download = session.find(u"catchupRecordDownload"_s);
    ASSERT_NE(download, nullptr);
    session.click(download);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !library->downloadManager().tasks().isEmpty(); }));
    // dialog() is null once the dialog has answered, so the state pointer taken above is not used
    // from here on.
    EXPECT_EQ(CatchupRecordDialogs::instance().dialog(), nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return AppMessenger::instance().text() == u"Download queued \u2014 see Library \u2192 Downloads"_s;
    })) << AppMessenger::instance().text().toStdString();
    const DownloadTask recording = library->downloadManager().tasks().first();
    // The address has to name the archive, not the live stream. The ampersands around stream=101
    // keep 1010 from matching, and checking the end of the address keeps a duration of 300 from
    // passing for 30.
    EXPECT_TRUE(recording.remoteUrl.startsWith(xtream.baseUrl() + u"/streaming/timeshift.php?"_s))
        << recording.remoteUrl.toStdString();
    EXPECT_TRUE(recording.remoteUrl.contains(u"&stream=101&"_s)) << recording.remoteUrl.toStdString();
    EXPECT_TRUE(recording.remoteUrl.endsWith(u"&duration=30"_s)) << recording.remoteUrl.toStdString();
    EXPECT_EQ(recording.item.duration(), Duration(std::chrono::minutes(30)));
    EXPECT_EQ(recording.item.title(), channel.title() + u" recording (Offline)"_s);
    // The state can be gone while the item is still on screen, so the test waits here, and a
    // missing item and a hidden one both count as closed.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* shown = session.find(u"catchupRecordDialog"_s);
        return !shown || !shown->isVisible();
    }));

    // A channel without an archive gets the message and no dialog.
    AppMessenger::instance().clearNow();
    MediaItem::Data plain{.id = u"plain"_s,
                          .title = u"Plain"_s,
                          .playUrl = u"http://127.0.0.1:9/plain.ts"_s,
                          .kind = MediaKind::live};
    CatchupRecordDialogs::instance().open(library, MediaItem(plain));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return AppMessenger::instance().text() == u"This channel has no catchup archive"_s;
    })) << AppMessenger::instance().text().toStdString();
    EXPECT_EQ(CatchupRecordDialogs::instance().dialog(), nullptr);
}

// A catch-up clip's download button: with its channel's archive but no guide programme, the
// record dialog opens on the clip's own window and title; with the programme, the pad dialog of
// the root window queues it padded; a clip whose channel is unknown is refused in words,
// without "View".
TEST(CatchupRecordDialogScreen, ACatchupClipsDownloadGoesToItsRecordingDialogs) {
    test::FakeXtreamServer xtream;
    xtream.setAccount("alice", "s3cret");
    xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
    xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1",
                               "tv_archive":1,"tv_archive_duration":3}])");
    xtream.setVodCategories("[]");
    xtream.setVodStreams("[]");
    xtream.setSeriesCategories("[]");
    xtream.setSeries("[]");
    DownloadNetworkSettings::install({.allowLoopbackHosts = true});
    const struct Restore {
        ~Restore() { DownloadNetworkSettings::restoreDefaults(); }
    } restore;

    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
    // The source brings no guide, so no programme can be found for the clip, which is what sends
    // its download to the record dialog instead of the pad dialog.
    test::runTask(library->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Panel"_s, u"alice"_s,
                                                     u"s3cret"_s, SourceAddOptions{.epgEnabled = false}));
    QList<MediaItem> channels;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            if (!library->live().hasLiveDb()) return false;
            channels = test::runTask(library->live().pages().pageLiveChannels({.limit = 5}));
            return !channels.isEmpty();
        },
        60000));
    const MediaItem channel = channels.first();

    // Three hours back puts the hour-long programme and its 10-minute tail, which ends 1 h 50 min
    // ago, wholly in the past and well inside the three-day archive, so neither limit changes the
    // lengths checked below.
    const DateTime start = library->clock().now().addSeconds(-3 * 3600);
    // The clip's air time is carried by its id alone, in milliseconds: the address holds the 45
    // minutes but no time. The end checked below follows from it, so an id built in another way
    // would move the window.
    MediaItem::Data clip{.id = u"dvr-101-"_s + QString::number(start.millis()),
                         .title = u"Evening News"_s,
                         .playUrl = xtream.baseUrl() + u"/timeshift/alice/s3cret/45/x/101.ts"_s,
                         .kind = MediaKind::catchup};
    // Stream and source together tie the clip to its channel; the last part of the test clears
    // only the source to cut that tie.
    clip.streamId = u"101"_s;
    clip.sourceId = channel.sourceId();
    clip.catchupDays = channel.catchupDays();
    clip.duration = std::chrono::minutes(45);
    // The result has three states: an empty optional means that a dialog has taken over, so at
    // this point nothing is queued and nothing is refused.
    const std::optional<bool> queued =
        test::runTask(MediaItemActionsModel::openOrQueueDownload(library, nullptr, MediaItem(clip)));
    EXPECT_FALSE(queued.has_value()) << "the dialog answers for it";
    QQuickItem* dialog = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        dialog = session.find(u"catchupRecordDialog"_s);
        return dialog && dialog->isVisible();
    }));
    CatchupRecordDialogState* state = CatchupRecordDialogs::instance().dialog();
    ASSERT_NE(state, nullptr);
    // 45 minutes snap to the hour, ending on the five-minute mark at or before the clip's start
    // plus that hour.
    EXPECT_EQ(state->lengthMinutes(), 60);
    EXPECT_EQ(state->title(), u"Evening News"_s);
    // For example, a clip from 17:07 plus its hour gives 18:07, and the five-minute mark at or
    // before that is 18:05. Rounding down takes off less than 300 seconds, so the end lies after
    // start + 55 min and no later than start + 60 min, whatever minute the test runs at.
    EXPECT_FALSE(state->end().isAfter(start.addSeconds(3600)));
    EXPECT_TRUE(state->end().isAfter(start.addSeconds(3600 - 300)));
    EXPECT_TRUE(library->downloadManager().tasks().isEmpty());
    // Cancelled through the state, without a click. Nothing may be queued by it, so the task
    // awaited after the pad dialog can only be that dialog's own.
    state->cancel();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return CatchupRecordDialogs::instance().dialog() == nullptr; }));
    EXPECT_TRUE(library->downloadManager().tasks().isEmpty());

    // With its programme known, the root window's pad dialog asks for the pads (the settings'
    // 5 and 10 minutes) and queues the padded programme; its word carries "View".
    const EpgProgram programme(EpgProgram::Data{
        .channelId = u"one"_s, .title = u"Evening News"_s, .start = start, .end = start.addSeconds(3600)});
    CatchupRecordDialogs::instance().openPad(library, channel, programme);
    QQuickItem* pads = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        pads = session.find(u"dvrPadDialog"_s);
        return pads && pads->isVisible();
    }));
    DvrPadDialogState* padState = CatchupRecordDialogs::instance().padDialog();
    ASSERT_NE(padState, nullptr);
    // 60 minutes of programme with 5 before and 10 after make 75, the number that also has to end
    // the download's address.
    EXPECT_EQ(padState->estimate(), u"About 75 min with padding"_s);
    AppMessenger::instance().clearNow();
    QQuickItem* padDownload = session.find(u"dvrPadDownload"_s);
    ASSERT_NE(padDownload, nullptr);
    ASSERT_TRUE(session.waitStill(pads));
    session.click(padDownload);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !library->downloadManager().tasks().isEmpty(); }));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return AppMessenger::instance().text() == u"Download queued \u2014 see Library \u2192 Downloads"_s;
    })) << AppMessenger::instance().text().toStdString();
    EXPECT_EQ(AppMessenger::instance().actionLabel(), u"View"_s);
    EXPECT_EQ(CatchupRecordDialogs::instance().padDialog(), nullptr);
    const DownloadTask padded = library->downloadManager().tasks().first();
    EXPECT_TRUE(padded.remoteUrl.endsWith(u"&duration=75"_s)) << padded.remoteUrl.toStdString();
    // Removed so that the empty task list at the end of the test proves that the refused clip
    // queued nothing.
    test::runTask(library->downloadManager().remove(padded.id));

    // A clip of no known channel.
    AppMessenger::instance().clearNow();
    // The stream id 101 stays set: without its source it doesn't identify a channel, so the clip
    // is refused.
    clip.sourceId = std::nullopt;
    test::runTask(MediaItemActionsModel::openOrQueueDownload(library, nullptr, MediaItem(clip)));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return AppMessenger::instance().text() == u"Download not available for this item"_s;
    })) << AppMessenger::instance().text().toStdString();
    EXPECT_TRUE(AppMessenger::instance().actionLabel().isEmpty());
    EXPECT_EQ(CatchupRecordDialogs::instance().dialog(), nullptr);
    EXPECT_TRUE(library->downloadManager().tasks().isEmpty());
}

// Both dialogs on the phone and on the television: they open where the remote already is (the
// focus enters them), and the remote alone goes down to Download and queues, never out to a
// message's "View" below; on the phone a tap does. Each answers once and leaves.
TEST(CatchupRecordDialogScreen, OnThePhoneAndTheTelevisionBothDialogsQueueByTapOrByKeys) {
    test::FakeXtreamServer xtream;
    xtream.setAccount("alice", "s3cret");
    xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
    xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1",
                               "tv_archive":1,"tv_archive_duration":3}])");
    xtream.setVodCategories("[]");
    xtream.setVodStreams("[]");
    xtream.setSeriesCategories("[]");
    xtream.setSeries("[]");
    DownloadNetworkSettings::install({.allowLoopbackHosts = true});
    const struct Restore {
        ~Restore() { DownloadNetworkSettings::restoreDefaults(); }
    } restore;
    const struct {
        QString layout;
        QSize size;
    } layouts[] = {{u"phone"_s, {412, 915}}, {u"tv"_s, {1920, 1080}}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.layout.toStdString());
        const bool tv = layout.layout == u"tv"_s;
        // Built inside the loop, so the session of one layout is destroyed before the next one
        // starts. The server is shared, and each session adds it as a source anew.
        ScreenSession session({.layout = layout.layout, .size = layout.size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* library = session.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
        test::runTask(library->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Panel"_s,
                                                         u"alice"_s, u"s3cret"_s,
                                                         SourceAddOptions{.epgEnabled = false}));
        QList<MediaItem> channels;
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                if (!library->live().hasLiveDb()) return false;
                channels = test::runTask(library->live().pages().pageLiveChannels({.limit = 5}));
                return !channels.isEmpty();
            },
            60000));
        const MediaItem channel = channels.first();
        // Walks up from the item that holds the focus, because that may be a child of the dialog
        // or button asked about. With no focus item at all the answer is false.
        const auto focusInside = [&](QQuickItem* ancestor) {
            for (QQuickItem* at = session.window()->activeFocusItem(); at; at = at->parentItem())
                if (at == ancestor) return true;
            return false;
        };
        // Where the focus is: the names of the items around it.
        const auto focusPath = [&] {
            QStringList names;
            for (QQuickItem* at = session.window()->activeFocusItem(); at; at = at->parentItem())
                if (!at->objectName().isEmpty()) names << at->objectName();
            return names.join(u'<');
        };
        // Lives outside the lambda so that the ASSERT messages below can print the steps of the
        // last walk.
        QStringList walked;
        // Down until the button holds the focus, or the focus stops moving.
        const auto keysDownTo = [&](QQuickItem* button) {
            walked.clear();
            QQuickItem* last = nullptr;
            for (int i = 0; i < 20 && !focusInside(button); ++i) {
                // Passes 0 to 2 press Down alone. From pass 3 on, a focus that is still where the
                // last Down was pressed means that Down leads nowhere, so one step to the right is
                // tried before the next Down.
                if (i > 2 && session.window()->activeFocusItem() == last) {
                    session.key(Qt::Key_Right);
                    session.settle();
                }
                // Taken after a possible step to the right, so the next pass compares with the
                // place Down was really pressed from.
                last = session.window()->activeFocusItem();
                walked << focusPath();
                session.key(Qt::Key_Down);
                session.settle();
            }
            // Asked again, because the loop also ends at its limit of 20 steps; an arrival by the
            // twentieth Down still counts.
            return focusInside(button);
        };
        // Answers a dialog in the layout's own way: a tap on the phone, the keys on the
        // television. There it gives false without pressing Return if the button was not reached,
        // since Return would act on whatever holds the focus instead.
        const auto press = [&](QQuickItem* button) {
            if (!tv) {
                session.click(button);
                return true;
            }
            if (!keysDownTo(button)) return false;
            session.key(Qt::Key_Return);
            return true;
        };

        AppMessenger::instance().clearNow();
        // Opened with the channel alone, nothing is suggested, so the length stays at the default
        // and the download's address ends in 60.
        CatchupRecordDialogs::instance().open(library, channel);
        QQuickItem* dialog = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            dialog = session.find(u"catchupRecordDialog"_s);
            return dialog && dialog->isVisible();
        }));
        ASSERT_TRUE(session.waitStill(dialog));
        if (tv)
            EXPECT_TRUE(ScreenSession::waitFor([&] { return focusInside(dialog); })) << "the focus enters it";
        session.screenshot(u"catchup-record-dialog-"_s + layout.layout);
        QQuickItem* download = session.find(u"catchupRecordDownload"_s);
        ASSERT_NE(download, nullptr);
        ASSERT_TRUE(press(download)) << "the remote reaches Download: "
                                     << walked.join(u" | "_s).toStdString();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return !library->downloadManager().tasks().isEmpty(); }));
        const DownloadTask recording = library->downloadManager().tasks().first();
        EXPECT_TRUE(recording.remoteUrl.endsWith(u"&duration=60"_s)) << recording.remoteUrl.toStdString();
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return CatchupRecordDialogs::instance().dialog() == nullptr; }));
        // Emptied again, because the wait after the pad dialog takes any task as its sign and
        // would otherwise pass on this one.
        test::runTask(library->downloadManager().remove(recording.id));

        const DateTime start = library->clock().now().addSeconds(-3 * 3600);
        const EpgProgram programme(EpgProgram::Data{.channelId = u"one"_s,
                                                    .title = u"Evening News"_s,
                                                    .start = start,
                                                    .end = start.addSeconds(3600)});
        AppMessenger::instance().clearNow();
        CatchupRecordDialogs::instance().openPad(library, channel, programme);
        QQuickItem* pads = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            pads = session.find(u"dvrPadDialog"_s);
            return pads && pads->isVisible();
        }));
        ASSERT_TRUE(session.waitStill(pads));
        if (tv)
            EXPECT_TRUE(ScreenSession::waitFor([&] { return focusInside(pads); })) << "the focus enters it";
        session.screenshot(u"download-pads-dialog-"_s + layout.layout);
        // A message with "View" on the bar meanwhile: Down from the dialog's last row stays in
        // the dialog.
        if (tv) AppMessenger::instance().showMessage(u"Download queued"_s, u"View"_s, u"/downloads"_s);
        QQuickItem* padDownload = session.find(u"dvrPadDownload"_s);
        ASSERT_NE(padDownload, nullptr);
        // On the television this walk happens with "View" on the bar: if Down left the dialog, the
        // focus could end up there, and the failure would print the steps walked.
        ASSERT_TRUE(press(padDownload))
            << "the remote reaches Download: " << walked.join(u" | "_s).toStdString();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return !library->downloadManager().tasks().isEmpty(); }));
        const DownloadTask padded = library->downloadManager().tasks().first();
        EXPECT_TRUE(padded.remoteUrl.endsWith(u"&duration=75"_s)) << padded.remoteUrl.toStdString();
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return CatchupRecordDialogs::instance().padDialog() == nullptr; }));
        test::runTask(library->downloadManager().remove(padded.id));
    }
}
