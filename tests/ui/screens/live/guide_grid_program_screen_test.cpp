// The programme guide grid of the live tab through the program's own interface: nginx serves a
// playlist of catch-up channels (one live HLS stream that ffmpeg writes while the test runs)
// and an XMLTV guide of an ended, an airing and an upcoming programme per channel. On the
// desktop the Guide page draws the grid with its header line; an upcoming box opens the
// programme sheet, "Notify me" stores a reminder (kept in the next library) and the box gets
// its bell; the airing box's "Watch live" plays the channel. On the television the channel
// rows and the boxes take focus by the arrows and the focused box is centred. Screenshots of
// each step.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_reminders.h"
#include "library/guide/library_epg.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/widgets/epg_program_sheet_state.h"
#include "ui/widgets/guide_grid_controller.h"
#include "ui/widgets/guide_grid_item.h"
#include "ui/widgets/video/playback_video_surface.h"
#include "ui/widgets/video/video_surface.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::NginxServer;

namespace {

constexpr int kChannels = 12;

QString nameOf(int i) {
    return u"Guide "_s + QString::number(i);
}

QByteArray playlist(const QString& base) {
    QByteArray out = "#EXTM3U\n";
    for (int i = 0; i < kChannels; ++i)
        out += "#EXTINF:-1 tvg-id=\"g." + QByteArray::number(i) + "\" catchup=\"default\" catchup-days=\"" +
               QByteArray::number(i == 3 ? 2 : 1) + "\" group-title=\"Guide\"," + nameOf(i).toUtf8() + "\n" +
               (base + u"hls/live.m3u8"_s).toUtf8() + "\n";
    return out;
}

QByteArray guide() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto stamp = [](const QDateTime& t) { return t.toString(u"yyyyMMddHHmmss +0000"_s).toUtf8(); };
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int i = 0; i < kChannels; ++i)
        out += "<channel id=\"g." + QByteArray::number(i) + "\"><display-name>" + nameOf(i).toUtf8() +
               "</display-name></channel>\n";
    for (int i = 0; i < kChannels; ++i) {
        const QByteArray id = "g." + QByteArray::number(i);
        const QByteArray n = QByteArray::number(i);
        const auto programme = [&](int fromMin, int toMin, const QByteArray& title, const QByteArray& desc) {
            out += "<programme start=\"" + stamp(now.addSecs(fromMin * 60)) + "\" stop=\"" +
                   stamp(now.addSecs(toMin * 60)) + "\" channel=\"" + id + "\"><title>" + title + "</title>" +
                   (desc.isEmpty() ? QByteArray() : "<desc>" + desc + "</desc>") + "</programme>\n";
        };
        programme(-150, -30, "Past " + n, "What happened on " + n + ".");
        programme(-30, 45, "Now " + n, "On air on " + n + ".");
        programme(45, 165, "Next " + n, "");
    }
    out += "</tv>\n";
    return out;
}

class GuideGridProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        nginx = std::make_unique<NginxServer>();
        ASSERT_TRUE(nginx->isRunning());
        const QString root = nginx->root();
        QFile list(root + u"/live.m3u"_s);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(playlist(nginx->url(QString())));
        list.close();
        QFile xml(root + u"/guide.xml"_s);
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write(guide());
        xml.close();
        QDir().mkpath(root + u"/hls"_s);
        writer = test::startLiveHlsWriter(root + u"/hls/live.m3u8"_s, u"color=c=teal:size=320x180:rate=10"_s);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return test::hlsSegmentsIn(root + u"/hls/live.m3u8"_s) >= 3; }, 30000));
    }
    void TearDown() override {
        if (writer) {
            writer->kill();
            writer->waitForFinished(5000);
        }
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    void addAndSync(ScreenSession& session) {
        LibraryProvider* lib = session.library();
        ASSERT_TRUE(lib);
        test::runTask(lib->sources().addM3uSource(
            u"Guide"_s, nginx->url(u"live.m3u"_s),
            SourceAddOptions{.epgUrl = nginx->url(u"guide.xml"_s), .vodEnabled = false}));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                return lib->live().hasLiveDb() && test::runTask(lib->live().pages().pageLiveChannels(
                                                                    {.limit = 20, .groupName = u"Guide"_s}))
                                                          .size() == kChannels;
            },
            120000))
            << "the playlist did not sync";
    }

    // The live tab's Guide page with every channel; the grid's parts.
    struct Grid {
        TvScreenState* tab = nullptr;
        GuideGridController* controller = nullptr;
        GuideGridItem* cells = nullptr;
    };
    Grid openGuide(ScreenSession& session) {
        Grid g;
        session.router().go(u"/tv"_s);
        EXPECT_TRUE(ScreenSession::waitFor([&] {
            QQuickItem* screen = session.find(u"TvScreen"_s);
            g.tab = screen ? screen->findChild<TvScreenState*>() : nullptr;
            return g.tab != nullptr;
        }));
        if (!g.tab) return g;
        g.tab->chooseChip(u"All"_s);
        EXPECT_TRUE(ScreenSession::waitFor(
            [&] { return g.tab->listCurrent() && g.tab->liveChannels().size() == kChannels; }, 60000));
        g.tab->setTabIndex(2);
        EXPECT_TRUE(waitVisible(session, u"epgGuideCells"_s, 20000));
        g.cells = qobject_cast<GuideGridItem*>(visibleItem(session, u"epgGuideCells"_s));
        g.controller = g.cells ? g.cells->controller() : nullptr;
        return g;
    }
    // The index of the programme with the title in the row, or -1.
    static int indexOf(GuideGridController* c, int row, const QString& title) {
        const QList<GuideGridController::Cell> cells = c->cellsAt(row);
        for (qsizetype i = 0; i < cells.size(); ++i)
            if (cells.at(i).program.title() == title) return int(i);
        return -1;
    }
    static QPoint windowPointOf(GuideGridItem* cells, const QRectF& r) {
        return cells->mapToScene(r.center()).toPoint();
    }
    static int rowOf(GuideGridController* c, const QString& name) {
        for (int i = 0; i < c->count(); ++i)
            if (c->rows()->channelAt(i)->title() == name) return i;
        return -1;
    }

    std::unique_ptr<NginxServer> nginx;
    std::unique_ptr<QProcess> writer;
    QByteArray m_oldInProcess;
};

TEST_F(GuideGridProgram, TheDesktopGridRemindsAndPlays) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addAndSync(session);
    if (HasFatalFailure()) return;
    Grid g = openGuide(session);
    ASSERT_NE(g.controller, nullptr);

    // The rows in view draw their programmes from the guide, around the now line.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return g.cells->drawnTitles().contains(u"Now 0"_s) &&
                   g.cells->drawnTitles().contains(u"Next 0"_s);
        },
        60000))
        << g.cells->drawnTitles().join(u", "_s).toStdString();
    EXPECT_EQ(g.controller->count(), kChannels);
    // Catch-up of 2 days on one channel: 48 hours back.
    EXPECT_EQ(g.controller->window().hoursBack, 48);
    const QString header = visibleText(session, u"epgGuideHeaderLine"_s);
    EXPECT_TRUE(header.startsWith(u"12 channels · "_s)) << header.toStdString();
    EXPECT_TRUE(header.contains(u" \u2013 "_s)) << header.toStdString();
    // The timeline was jumped to live: the now line 80 px from its left edge.
    auto* timeline = visibleItem(session, u"epgGuideTimeline"_s);
    ASSERT_NE(timeline, nullptr);
    // The wall clock may pass a minute (2.4 px) between the jump and this read.
    EXPECT_NEAR(timeline->property("contentX").toDouble(), g.controller->nowX() - 80, 2.4 + 1.0);
    const QStringList channelTitles = session.texts(u"epgGuideChannelTitle"_s);
    EXPECT_TRUE(channelTitles.contains(nameOf(0))) << channelTitles.join(u", "_s).toStdString();
    session.settle();
    session.screenshot(u"guide-grid-desktop"_s);

    // An ended programme on a catch-up channel is replayable: the history mark.
    const int row = rowOf(g.controller, nameOf(0));
    ASSERT_GE(row, 0);
    const int past = indexOf(g.controller, row, u"Past 0"_s);
    ASSERT_GE(past, 0);
    EXPECT_EQ(g.controller->cellsAt(row).at(past).look.mark, GuideCellMark::history);

    // "Next 0" opens its sheet: upcoming, "Notify me" and "Watch channel now".
    const int next = indexOf(g.controller, row, u"Next 0"_s);
    ASSERT_GE(next, 0);
    EXPECT_EQ(g.controller->cellsAt(row).at(next).look.mark, GuideCellMark::none);
    session.click(windowPointOf(g.cells, g.cells->cellRect(row, next)));
    ASSERT_TRUE(waitVisible(session, u"epgProgramSheet"_s));
    EXPECT_EQ(visibleText(session, u"epgSheetTitle"_s), u"Next 0"_s);
    EXPECT_TRUE(visibleText(session, u"epgSheetStatus"_s).endsWith(u" · Upcoming"_s));
    EXPECT_EQ(visibleText(session, u"epgSheetDescription"_s), u"No description"_s);
    ASSERT_NE(visibleItem(session, u"epgSheetAction_watchChannelNow"_s), nullptr);
    session.settle();
    session.screenshot(u"guide-sheet-upcoming-desktop"_s);

    // "Notify me" keeps the sheet open with the chip and "Cancel reminder".
    session.click(visibleItem(session, u"epgSheetAction_remind"_s));
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->epg().reminders().epgReminders().size() == 1; }));
    ASSERT_TRUE(waitVisible(session, u"epgSheetReminderChip"_s));
    EXPECT_NE(visibleItem(session, u"epgProgramSheet"_s), nullptr);
    EXPECT_EQ(visibleItem(session, u"epgSheetAction_watchChannelNow"_s), nullptr);
    EXPECT_EQ(visibleItem(session, u"epgSheetAction_remind"_s)->property("label").toString(),
              u"Cancel reminder"_s);
    session.settle();
    session.screenshot(u"guide-sheet-reminded-desktop"_s);
    EXPECT_EQ(lib->epg().reminders().epgReminders().first().programTitle(), u"Next 0"_s);

    // Closed, the box shows the bell.
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"epgProgramSheet"_s) == nullptr; }));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return g.controller->cellsAt(row).at(next).look.mark == GuideCellMark::bell; }));
    session.settle();
    session.screenshot(u"guide-grid-bell-desktop"_s);

    // "Now 0": "Watch live" plays the channel.
    const int airing = indexOf(g.controller, row, u"Now 0"_s);
    ASSERT_GE(airing, 0);
    session.click(windowPointOf(g.cells, g.cells->cellRect(row, airing)));
    ASSERT_TRUE(waitVisible(session, u"epgProgramSheet"_s));
    EXPECT_TRUE(visibleText(session, u"epgSheetStatus"_s).endsWith(u" · Now · Catchup"_s))
        << visibleText(session, u"epgSheetStatus"_s).toStdString();
    ASSERT_NE(visibleItem(session, u"epgSheetAction_startOver"_s), nullptr);
    session.settle();
    session.screenshot(u"guide-sheet-airing-desktop"_s);
    session.click(visibleItem(session, u"epgSheetAction_watchLive"_s));
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            auto* plane = PlaybackVideoSurface::forSession(playback);
            return playback->playing() && plane && plane->rendering();
        },
        60000));
    ASSERT_TRUE(playback->liveChannel().has_value());
    EXPECT_EQ(playback->liveChannel()->title(), nameOf(0));

    // The reminder is kept in the next library.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return session.library()->epg().reminders().epgReminders().size() == 1; }));
}

TEST_F(GuideGridProgram, OnTheTelevisionTheArrowsMoveThroughRowsAndBoxes) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addAndSync(session);
    if (HasFatalFailure()) return;
    Grid g = openGuide(session);
    ASSERT_NE(g.controller, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return g.cells->drawnTitles().contains(u"Now 0"_s); }, 60000));
    EXPECT_EQ(g.controller->rowHeight(), 52);
    EXPECT_EQ(g.controller->selectedRow(), 0);

    // The first row takes focus; Right enters the boxes at the first in view.
    QList<QQuickItem*> rows = session.findAll(u"epgGuideChannelRow"_s);
    ASSERT_FALSE(rows.isEmpty());
    QQuickItem* first = nullptr;
    for (QQuickItem* r : rows)
        if (r->property("index").toInt() == 0) first = r;
    ASSERT_NE(first, nullptr);
    first->forceActiveFocus();
    session.settle();
    EXPECT_EQ(g.controller->focusRow(), 0);
    EXPECT_EQ(g.controller->focusCell(), -1);
    session.key(Qt::Key_Right);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return g.cells->hasActiveFocus(); }))
        << "focus on "
        << (session.window()->activeFocusItem()
                ? session.window()->activeFocusItem()->objectName().toStdString() + " " +
                      session.window()->activeFocusItem()->metaObject()->className()
                : std::string("nothing"));
    EXPECT_GE(g.controller->focusCell(), 0);
    // Right steps box by box to the last; the timeline centres it (or stops at its end).
    const int last = int(g.controller->cellsAt(0).size()) - 1;
    for (int i = 0; i < 6 && g.controller->focusCell() < last; ++i)
        session.key(Qt::Key_Right);
    EXPECT_EQ(g.controller->focusCell(), last);
    auto* timeline = visibleItem(session, u"epgGuideTimeline"_s);
    ASSERT_NE(timeline, nullptr);
    // The focused box glides to the centre over 180 ms, in both directions.
    for (const QString& name : {u"epgGuideCentreX"_s, u"epgGuideCentreY"_s}) {
        auto* centring = timeline->findChild<QObject*>(name);
        ASSERT_NE(centring, nullptr) << name.toStdString();
        EXPECT_EQ(centring->property("duration").toInt(), 180) << name.toStdString();
    }
    const double maxX = timeline->property("contentWidth").toDouble() - timeline->width();
    const double want = g.controller->focusCentreX(timeline->width(), maxX);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return std::abs(timeline->property("contentX").toDouble() - want) < 1; }));
    const QRectF box = g.cells->cellRect(0, last);
    EXPECT_NEAR(box.center().x(), timeline->width() / 2, 2.0) << "not centred";
    session.settle();
    session.screenshot(u"guide-grid-focus-tv"_s);

    // Down keeps the column level; Select opens the sheet of the focused box.
    session.key(Qt::Key_Down);
    EXPECT_EQ(g.controller->focusRow(), 1);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(waitVisible(session, u"epgProgramSheet"_s));
    EXPECT_EQ(visibleText(session, u"epgSheetTitle"_s), u"Next 1"_s);
    session.settle();
    session.screenshot(u"guide-sheet-tv"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"epgProgramSheet"_s) == nullptr; }));

    // Left from the first box lands on the channel row.
    for (int i = 0; i < 6 && g.controller->focusCell() > 0; ++i)
        session.key(Qt::Key_Left);
    session.key(Qt::Key_Left);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return g.controller->focusCell() == -1; }));
    EXPECT_EQ(g.controller->focusRow(), 1);
    EXPECT_FALSE(g.cells->hasActiveFocus());
}

} // namespace
