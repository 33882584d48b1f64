// "Choose version" wherever a film's download starts, in the program's own window: nginx serves a
// playlist with one film in two editions. The history row's download button asks which one (Back
// dismisses it: nothing is queued and nothing said); its 4K row queues the 4K copy. The entry's
// actions menu asks again, and the first row queues the plain copy. On the television the
// title page's button asks too, and the remote picks a row.

#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "services/downloads/download_manager.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_environment.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

QQuickItem* visibleNamed(ScreenSession& session, const QString& name) {
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) return item;
    return nullptr;
}

// The picker's rows on screen, in order: their titles and the one marked.
struct SheetRows {
    QList<QQuickItem*> items;
    QStringList titles;
    int checked = -1;
};

SheetRows pickerRows(ScreenSession& session) {
    SheetRows out;
    QQuickItem* sheet = visibleNamed(session, u"downloadEditionSheet"_s);
    if (!sheet) return out;
    for (QQuickItem* row : session.findAll(u"detailSheetRow"_s)) {
        bool inSheet = false;
        for (QQuickItem* p = row; p; p = p->parentItem())
            inSheet = inSheet || p == sheet;
        if (!inSheet || !row->isVisible()) continue;
        if (row->property("modelData").toMap().value(u"checked"_s).toBool())
            out.checked = int(out.items.size());
        out.items.append(row);
        out.titles.append(row->property("text").toString());
    }
    return out;
}

bool focusInside(ScreenSession& session, QQuickItem* ancestor) {
    for (QQuickItem* at = session.window()->activeFocusItem(); at; at = at->parentItem())
        if (at == ancestor) return true;
    return false;
}

// The interface's clocks (the message bar's display time among them) move only when the test
// moves them. A message left on the bar goes with them: its timer goes with the fake clock.
struct FakeUiTime {
    FakeUiTime() { UiClock::instance().useTimerSource(&timers); }
    ~FakeUiTime() {
        AppMessenger::instance().clearNow();
        UiClock::instance().useTimerSource(nullptr);
    }
    FakeClock clock;
    FakeTimerSource timers{clock};
};

class DownloadEditionPickerScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        // The films are served on 127.0.0.1, which downloads refuse by default.
        DownloadNetworkSettings::install({.allowLoopbackHosts = true});
        nginx = std::make_unique<test::NginxServer>();
        ASSERT_TRUE(test::makeTestClip(nginx->root() + u"/movie/one.mp4"_s, 2));
        ASSERT_TRUE(QFile::copy(nginx->root() + u"/movie/one.mp4"_s, nginx->root() + u"/movie/one-4k.mp4"_s));
        QFile f(nginx->root() + u"/list.m3u"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",Harbour Lights (2019)\n" +
                 nginx->url(u"/movie/one.mp4"_s).toUtf8() +
                 "\n#EXTINF:-1 group-title=\"Movies\",Harbour Lights (2019) 4K\n" +
                 nginx->url(u"/movie/one-4k.mp4"_s).toUtf8() + "\n"));
    }
    void TearDown() override {
        DownloadNetworkSettings::restoreDefaults();
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    static MediaItem film(LibraryProvider* lib, const QString& title) {
        for (const MediaItem& m : test::runTask(lib->vodDb().pageItems({.series = false})))
            if (m.title() == title) return m;
        ADD_FAILURE() << "no " << title.toStdString();
        return {};
    }

    // Starts the program with the playlist synced; the plain and the 4K edition.
    bool startWithFilm(ScreenSession& session) {
        if (!session.start()) {
            ADD_FAILURE() << session.failure().toStdString();
            return false;
        }
        lib = session.library();
        const IptvSource source =
            test::runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
        if (!ScreenSession::waitFor(
                [&] {
                    const std::optional<IptvSource> s = lib->sources().sourceById(source.id());
                    return s && s->lastSyncedAt() && !lib->syncingSourceIds().contains(source.id());
                },
                60000))
            return false;
        if (!ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }, 60000))
            return false;
        plain = film(lib, u"Harbour Lights (2019)"_s);
        uhd = film(lib, u"Harbour Lights (2019) 4K"_s);
        return !plain.id().isEmpty() && !uhd.id().isEmpty();
    }

    bool hasTask(const MediaItem& item) const {
        for (const DownloadTask& t : lib->downloadManager().tasks())
            if (t.item.id() == item.id()) return true;
        return false;
    }

    std::unique_ptr<test::NginxServer> nginx;
    LibraryProvider* lib = nullptr;
    MediaItem plain;
    MediaItem uhd;
    QByteArray m_oldInProcess;
};

} // namespace

TEST_F(DownloadEditionPickerScreen, HistoryRowsAndTheActionsMenuAskWhichEditionToDownload) {
    ScreenSession session;
    ASSERT_TRUE(startWithFilm(session));
    MediaItem::Data entry = plain.data();
    entry.lastWatchedAt = lib->clock().now();
    entry.progress = 0.5;
    lib->history().setHistory({MediaItem(entry)});
    session.router().push(u"/history"_s);
    QQuickItem* button = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return (button = visibleNamed(session, u"dl-icon-"_s + plain.id() + u"-none"_s)); }));
    session.settle();
    AppMessenger::instance().clearNow();

    // The row's button asks; the shown edition is marked. Back dismisses: nothing starts.
    session.click(button);
    SheetRows rows;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (rows = pickerRows(session)).items.size() == 2; }));
    session.settle();
    EXPECT_EQ(session.texts(u"detailSheetHeading"_s).value(0), u"Choose version"_s);
    ASSERT_GE(rows.checked, 0) << rows.titles.join(u" | "_s).toStdString();
    int uhdRow = -1;
    for (int i = 0; i < rows.titles.size(); ++i)
        if (rows.titles[i].contains(u"4K"_s)) uhdRow = i;
    ASSERT_GE(uhdRow, 0) << rows.titles.join(u" | "_s).toStdString();
    EXPECT_NE(uhdRow, rows.checked) << "the row marked is the entry's own edition";
    // One source: no source names in the rows.
    for (const QString& title : rows.titles)
        EXPECT_FALSE(title.contains(u"Main"_s)) << title.toStdString();
    session.screenshot(u"download-edition-picker-desktop"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleNamed(session, u"downloadEditionSheet"_s) == nullptr; }));
    session.settle();
    EXPECT_TRUE(lib->downloadManager().tasks().isEmpty()) << "dismissed: nothing queued";
    EXPECT_TRUE(AppMessenger::instance().text().isEmpty()) << AppMessenger::instance().text().toStdString();

    // Asked again, the 4K row queues the 4K copy, and the message says so with "View".
    session.click(visibleNamed(session, u"dl-icon-"_s + plain.id() + u"-none"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (rows = pickerRows(session)).items.size() == 2; }));
    ASSERT_TRUE(session.waitStill(rows.items[uhdRow]));
    session.click(rows.items[uhdRow]);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return AppMessenger::instance().text() == u"Download queued"_s; }));
    EXPECT_EQ(AppMessenger::instance().actionLabel(), u"View"_s);
    ASSERT_EQ(lib->downloadManager().tasks().size(), 1);
    EXPECT_EQ(lib->downloadManager().tasks().first().item.id(), uhd.id());
    EXPECT_EQ(visibleNamed(session, u"downloadEditionSheet"_s), nullptr);

    // The entry's actions menu asks as well; its first row is the plain copy.
    AppMessenger::instance().clearNow();
    QQuickItem* row = visibleNamed(session, u"historyEntry"_s);
    ASSERT_NE(row, nullptr);
    session.click(session.centreOf(row), Qt::RightButton);
    QQuickItem* download = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        for (QQuickItem* action : session.findAll(u"actionRow"_s))
            if (action->isVisible() && action->property("label").toString() == u"Download"_s)
                download = action;
        return download != nullptr;
    }));
    session.click(download);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (rows = pickerRows(session)).items.size() == 2; }));
    const int plainRow = 1 - uhdRow;
    ASSERT_TRUE(session.waitStill(rows.items[plainRow]));
    session.click(rows.items[plainRow]);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return AppMessenger::instance().text() == u"Download queued"_s; }));
    EXPECT_TRUE(hasTask(plain)) << "the plain copy is queued beside the 4K one";
    EXPECT_EQ(lib->downloadManager().tasks().size(), 2);
}

// And the message's "View" is reached by Down from the page's last row: Up goes back to the
// page, Select opens the downloads page.
TEST_F(DownloadEditionPickerScreen, OnTheTelevisionTheTitlePagesButtonAsksAndTheRemotePicks) {
    FakeUiTime time;
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(startWithFilm(session));
    session.router().push(u"/title"_s, MediaItemNavigation::extraOf(plain));
    QQuickItem* button = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (button = visibleNamed(session, u"titleDownload"_s)); }));
    // The first focus is on Play; the arrows go along the actions to Download.
    QQuickItem* play = visibleNamed(session, u"titlePlay"_s);
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusInside(session, play); }));
    for (int i = 0; i < 6 && !focusInside(session, button); ++i) {
        session.key(Qt::Key_Right);
        session.settle();
    }
    ASSERT_TRUE(focusInside(session, button)) << "the remote reaches Download";
    AppMessenger::instance().clearNow();
    session.key(Qt::Key_Return);
    SheetRows rows;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (rows = pickerRows(session)).items.size() == 2; }));
    session.settle();
    // The focus enters the sheet on its first row; Down and Select take the second.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusInside(session, rows.items[0]); }));
    session.screenshot(u"download-edition-picker-tv"_s);
    session.key(Qt::Key_Down);
    session.settle();
    ASSERT_TRUE(focusInside(session, rows.items[1]));
    const bool secondIsUhd = rows.titles[1].contains(u"4K"_s);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return AppMessenger::instance().text() == u"Download queued"_s; }));
    ASSERT_EQ(lib->downloadManager().tasks().size(), 1);
    EXPECT_EQ(lib->downloadManager().tasks().first().item.id(), secondIsUhd ? uhd.id() : plain.id());

    // The sheet gave the focus back to the page; Down goes over the page's rows to "View".
    QQuickItem* view = visibleNamed(session, u"messageActionStop"_s);
    ASSERT_NE(view, nullptr);
    QQuickItem* lastOfPage = nullptr;
    for (int i = 0; i < 12 && !focusInside(session, view); ++i) {
        lastOfPage = session.window()->activeFocusItem();
        session.key(Qt::Key_Down);
        session.settle();
    }
    ASSERT_TRUE(focusInside(session, view)) << "Down from the page's last row reaches View";
    ASSERT_NE(lastOfPage, nullptr);
    session.screenshot(u"message-view-focused-tv"_s);
    // Sideways stays; Up goes back where it came from, and the page is still there.
    session.key(Qt::Key_Left);
    session.settle();
    EXPECT_TRUE(focusInside(session, view));
    session.key(Qt::Key_Up);
    session.settle();
    EXPECT_EQ(session.window()->activeFocusItem(), lastOfPage);
    EXPECT_EQ(session.router().currentPath(), u"/title"_s);
    // Back on it also goes back to the page, not away from it.
    session.key(Qt::Key_Down);
    session.settle();
    ASSERT_TRUE(focusInside(session, view));
    session.key(Qt::Key_Escape);
    session.settle();
    EXPECT_EQ(session.window()->activeFocusItem(), lastOfPage);
    EXPECT_EQ(session.router().currentPath(), u"/title"_s);
    EXPECT_EQ(AppMessenger::instance().text(), u"Download queued"_s);
    // Select on it opens the downloads page and the message goes.
    session.key(Qt::Key_Down);
    session.settle();
    ASSERT_TRUE(focusInside(session, view));
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/downloads"_s; }));
    EXPECT_TRUE(AppMessenger::instance().leaving() || !AppMessenger::instance().visible());
}

// A message's display time runs out while "View" holds the focus: the focus goes back to the
// page at once, and the arrows go on from there.
TEST_F(DownloadEditionPickerScreen, OnTheTelevisionAMessageThatLeavesGivesTheFocusBack) {
    FakeUiTime time;
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(startWithFilm(session));
    session.router().push(u"/title"_s, MediaItemNavigation::extraOf(plain));
    QQuickItem* play = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (play = visibleNamed(session, u"titlePlay"_s)); }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusInside(session, play); }));
    // Without an action Down finds nothing below the page's last row.
    AppMessenger::instance().clearNow();
    AppMessenger::instance().showMessage(u"Saved"_s);
    session.settle();
    QQuickItem* lastOfPage = nullptr;
    for (int i = 0; i < 12 && session.window()->activeFocusItem() != lastOfPage; ++i) {
        lastOfPage = session.window()->activeFocusItem();
        session.key(Qt::Key_Down);
        session.settle();
    }
    ASSERT_EQ(session.window()->activeFocusItem(), lastOfPage) << "the page's last row keeps the focus";
    QQuickItem* view = visibleNamed(session, u"messageActionStop"_s);
    EXPECT_EQ(view, nullptr);

    AppMessenger::instance().clearNow();
    AppMessenger::instance().showMessage(u"Download queued"_s, u"View"_s, u"/downloads"_s);
    session.settle();
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return (view = visibleNamed(session, u"messageActionStop"_s)); }));
    session.key(Qt::Key_Down);
    session.settle();
    ASSERT_TRUE(focusInside(session, view));
    time.timers.advance(std::chrono::milliseconds(AppMessenger::kDisplayMs));
    session.settle();
    EXPECT_EQ(session.window()->activeFocusItem(), lastOfPage) << "back on the page as the message leaves";
    EXPECT_EQ(session.router().currentPath(), u"/title"_s);
}
