// Live TV through the program's own interface: nginx serves a 100,000-channel playlist (500
// groups, guide ids, channel numbers) with a gzip guide of programmes around now for the first
// 2,000 channels, and three live HLS streams that ffmpeg writes while the test runs (solid red,
// green and blue, numbered 1 to 3, group "Test"). The source is added and synced as the sources
// screen does. On the desktop the live tab pages the live database, filters by category and by
// search, and its guide page's grid shows the programmes on now and next; on the television a channel opens
// the live overlay, the picture is the channel's colour, Up and Down zap, a typed number tunes and Back docks
// the channel. Screenshots of each page and of the overlay.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/gzip_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/models/live_channel_list_model.h"
#include "ui/screens/live/live_watch_nav.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/screens/tv/tv_live_overlay_screen_state.h"
#include "ui/widgets/guide_grid_item.h"
#include "ui/widgets/video/playback_video_surface.h"
#include "ui/widgets/video/video_surface.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::NginxServer;

namespace {

constexpr int kChannels = 100000;
constexpr int kGroups = 500;
constexpr int kGuided = 2000;
const QStringList kColours{u"red"_s, u"green"_s, u"blue"_s};

QString titleOf(int i) {
    // Every 997th channel is a sports channel, so that "sport 1" matches a few of them.
    return i % 997 == 0 ? u"Sport "_s + QString::number(i / 997) : u"Channel "_s + QString::number(i);
}

QByteArray playlist(const QString& base) {
    QByteArray out = "#EXTM3U\n";
    out.reserve(kChannels * 110);
    for (int i = 0; i < 3; ++i) {
        const QString c = kColours.at(i);
        out += "#EXTINF:-1 tvg-id=\"test." + c.toUtf8() + "\" tvg-chno=\"" + QByteArray::number(i + 1) +
               "\" group-title=\"Test\"," + c.at(0).toUpper().toLatin1() + c.mid(1).toUtf8() + "\n" +
               (base + u"hls/"_s + c + u".m3u8"_s).toUtf8() + "\n";
    }
    for (int i = 0; i < kChannels; ++i) {
        out += "#EXTINF:-1 tvg-id=\"ch." + QByteArray::number(i) + "\" tvg-chno=\"" +
               QByteArray::number(i + 4) + "\" group-title=\"Group " + QByteArray::number(i % kGroups) +
               "\"," + titleOf(i).toUtf8() + "\n" +
               (base + u"none/"_s + QString::number(i) + u".ts"_s).toUtf8() + "\n";
    }
    return out;
}

QByteArray guide() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto stamp = [](const QDateTime& t) { return t.toString(u"yyyyMMddHHmmss +0000"_s).toUtf8(); };
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int i = 0; i < kGuided; ++i)
        out += "<channel id=\"ch." + QByteArray::number(i) + "\"><display-name>" + titleOf(i).toUtf8() +
               "</display-name></channel>\n";
    for (int i = 0; i < kGuided; ++i) {
        const QByteArray id = "ch." + QByteArray::number(i);
        out += "<programme start=\"" + stamp(now.addSecs(-1800)) + "\" stop=\"" + stamp(now.addSecs(1800)) +
               "\" channel=\"" + id + "\"><title>Now on " + QByteArray::number(i) + "</title></programme>\n";
        out += "<programme start=\"" + stamp(now.addSecs(1800)) + "\" stop=\"" + stamp(now.addSecs(5400)) +
               "\" channel=\"" + id + "\"><title>Next on " + QByteArray::number(i) + "</title></programme>\n";
    }
    out += "</tv>\n";
    return out;
}

// The colour in the middle of the overlay's picture.
QString colourAtCentre(QQuickWindow* window) {
    const QImage frame = window->grabWindow();
    int r = 0, g = 0, b = 0, n = 0;
    for (int dy = -20; dy <= 20; dy += 10)
        for (int dx = -20; dx <= 20; dx += 10) {
            const QColor c = frame.pixelColor(frame.width() / 2 + dx, frame.height() / 3 + dy);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    r /= n;
    g /= n;
    b /= n;
    if (r > 150 && g < 90 && b < 90) return u"red"_s;
    if (g > 100 && r < 90 && b < 90) return u"green"_s;
    if (b > 150 && r < 90 && g < 90) return u"blue"_s;
    return QStringLiteral("rgb(%1,%2,%3)").arg(r).arg(g).arg(b);
}

class LiveProgramScreen : public ::testing::Test {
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
        QFile xml(root + u"/guide.xml.gz"_s);
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write(test::gzip(guide()));
        xml.close();
        QDir().mkpath(root + u"/hls"_s);
        for (const QString& colour : kColours) {
            auto writer = test::startLiveHlsWriter(root + u"/hls/"_s + colour + u".m3u8"_s,
                                                   u"color=c="_s + colour + u":size=320x180:rate=10"_s);
            ASSERT_NE(writer, nullptr);
            writers.push_back(std::move(writer));
        }
        for (const QString& colour : kColours)
            ASSERT_TRUE(ScreenSession::waitFor(
                [&] { return test::hlsSegmentsIn(root + u"/hls/"_s + colour + u".m3u8"_s) >= 3; }, 30000))
                << colour.toStdString();
    }
    void TearDown() override {
        for (auto& writer : writers) {
            writer->kill();
            writer->waitForFinished(5000);
        }
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    // Adds the playlist with its guide and waits until the channels are in the live database.
    void addAndSync(ScreenSession& session) {
        LibraryProvider* lib = session.library();
        ASSERT_TRUE(lib);
        test::runTask(lib->sources().addM3uSource(
            u"Big"_s, nginx->url(u"live.m3u"_s),
            SourceAddOptions{.epgUrl = nginx->url(u"guide.xml.gz"_s), .vodEnabled = false}));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                if (!lib->live().hasLiveDb()) return false;
                // One write holds the whole playlist: the first and the last group are in.
                const QList<MediaItem> testGroup =
                    test::runTask(lib->live().pages().pageLiveChannels({.limit = 5, .groupName = u"Test"_s}));
                return testGroup.size() == 3 && !test::runTask(lib->live().pages().pageLiveChannels(
                                                                   {.limit = 1, .groupName = u"Group 499"_s}))
                                                     .isEmpty();
            },
            240000))
            << "the playlist did not sync";
    }

    static TvScreenState* tabState(ScreenSession& session) {
        QQuickItem* screen = session.find(u"TvScreen"_s);
        return screen ? screen->findChild<TvScreenState*>() : nullptr;
    }
    static QStringList titles(TvScreenState* state) {
        QStringList out;
        for (const MediaItem& c : state->liveChannels())
            out.append(c.title());
        return out;
    }
    static QString categoryId(TvScreenState* state, const QString& name) {
        for (const QVariant& v : state->categories()) {
            const QVariantMap c = v.toMap();
            if (c.value(u"name"_s).toString() == name) return c.value(u"id"_s).toString();
        }
        return {};
    }

    std::unique_ptr<NginxServer> nginx;
    std::vector<std::unique_ptr<QProcess>> writers;
    QByteArray m_oldInProcess;
};

TEST_F(LiveProgramScreen, TheDesktopTabPagesFiltersAndSearches) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addAndSync(session);
    if (HasFatalFailure()) return;
    session.router().go(u"/tv"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tabState(session) != nullptr; }));
    TvScreenState* tab = tabState(session);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !tab->scopedCategories().isEmpty(); }, 60000));

    // The All chip: 80 rows from the live database, the next page once scrolled to the end.
    tab->chooseChip(u"All"_s);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return tab->listCurrent() && tab->liveChannels().size() >= 80; }));
    EXPECT_EQ(tab->listOrigin(), u"sqlite"_s);
    const int firstPage = int(tab->liveChannels().size());
    EXPECT_LE(firstPage, 160);
    session.screenshot(u"live-tab-channels-desktop"_s);
    auto* list = qobject_cast<QQuickItem*>(session.find(u"tvChannelList"_s));
    ASSERT_NE(list, nullptr);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(ScreenSession::waitFor([&] { return int(tab->liveChannels().size()) > firstPage; }, 60000));

    // "Test" from the category picker: the three test channels, its chip after "For you".
    const QString test = categoryId(tab, u"Test"_s);
    ASSERT_FALSE(test.isEmpty());
    tab->pickCategory(test);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->listCurrent() && titles(tab).size() == 3; }, 60000));
    EXPECT_EQ(titles(tab), (QStringList{u"Red"_s, u"Green"_s, u"Blue"_s}));
    const QStringList chips = tab->chipValues();
    const qsizetype forYou = chips.indexOf(u"For you"_s);
    ASSERT_GE(forYou, 0) << chips.join(u","_s).toStdString();
    ASSERT_LT(forYou + 1, chips.size());
    EXPECT_EQ(chips.at(forYou + 1), u"Test"_s);

    // A search lists only the rows that match it.
    tab->chooseChip(u"All"_s);
    tab->setSearchText(u"sport 1"_s);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return tab->listCurrent() && !tab->filterRunning() && !tab->liveChannels().isEmpty() &&
                   titles(tab).size() < 80;
        },
        60000));
    for (const QString& t : titles(tab))
        EXPECT_TRUE(t.toLower().contains(u"sport"_s)) << t.toStdString();
    session.screenshot(u"live-tab-search-desktop"_s);

    // A channel number lists the channel of that number first ("Channel 8" is number 12), then
    // those whose number starts with it.
    tab->setSearchText(u"12"_s);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return tab->listCurrent() && !tab->filterRunning() && !titles(tab).isEmpty() &&
                   titles(tab).first() == u"Channel 8"_s;
        },
        60000))
        << titles(tab).join(u","_s).toStdString();

    // The Categories page: the 500 groups and "Test", each with its count; its tile opens the
    // group on the Channels page.
    tab->clearSearch();
    tab->setTabIndex(0);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return tab->groupCounts().size() == kGroups + 1 && !tab->categoriesLoading(); }, 60000))
        << tab->groupCounts().size();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !session.findAll(u"tvCategoryTile"_s).isEmpty(); }));
    EXPECT_EQ(tab->filteredCategories().size(), kGroups + 1);
    EXPECT_EQ(tab->groupCounts().value(u"Test"_s), 3);
    EXPECT_GT(tab->groupCounts().value(u"Group 499"_s), 0);
    session.settle();
    session.screenshot(u"live-tab-categories-desktop"_s);

    // A search no category matches lists the matching channels in the category grid's place.
    tab->setCategorySearchText(u"sport 1"_s);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return !tab->fallbackLoading() && tab->fallbackChannels()->count() > 0; }, 60000));
    EXPECT_TRUE(tab->categoryFallbackShown());
    for (int i = 0; i < tab->fallbackChannels()->count(); ++i)
        EXPECT_TRUE(tab->fallbackChannels()->channelAt(i)->title().toLower().contains(u"sport"_s));
    EXPECT_TRUE(session.texts(u"tvCategoriesSummary"_s).value(0).startsWith(u"No categories \u00b7 "_s))
        << session.texts(u"tvCategoriesSummary"_s).value(0).toStdString();
    session.settle();
    session.screenshot(u"live-tab-categories-search-fallback-desktop"_s);
    tab->setCategorySearchText(QString());

    tab->openCategory(test);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return tab->tabIndex() == 1 && tab->listCurrent() && titles(tab).size() == 3; }, 60000));
}

// The playlist's channels have guide ids but no stream ids: their now and next come from the
// guide database the gzip guide was loaded into.
TEST_F(LiveProgramScreen, TheGuidePageShowsNowAndNextFromTheGuideDatabase) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addAndSync(session);
    if (HasFatalFailure()) return;
    session.router().go(u"/tv"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tabState(session) != nullptr; }));
    TvScreenState* tab = tabState(session);
    tab->clearSearch();
    tab->chooseChip(u"All"_s);
    // A row's second line is the programme airing now with its times, not the next one.
    const auto captions = [&] {
        QStringList out;
        for (QQuickItem* row : session.findAll(u"tvChannelRow"_s))
            if (row->isVisible())
                for (QQuickItem* caption : row->findChildren<QQuickItem*>(u"tileCaption"_s))
                    out.append(caption->property("text").toString());
        return out;
    };
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const QStringList shown = captions();
            return std::any_of(shown.begin(), shown.end(),
                               [](const QString& t) { return t.startsWith(u"Now on "_s); });
        },
        60000))
        << captions().join(u" | "_s).toStdString();
    for (const QString& caption : captions()) {
        EXPECT_FALSE(caption.startsWith(u"Next on "_s)) << caption.toStdString();
        if (caption.startsWith(u"Now on "_s))
            EXPECT_TRUE(caption.contains(u'\u2013')) << caption.toStdString();
    }
    // The guide page's grid: the programmes of the first channels from the guide database.
    tab->setTabIndex(2);
    ASSERT_TRUE(waitVisible(session, u"epgGuideCells"_s, 20000));
    auto* cells = qobject_cast<GuideGridItem*>(visibleItem(session, u"epgGuideCells"_s));
    ASSERT_NE(cells, nullptr);
    const auto drawn = [&](const QString& prefix) {
        const QStringList titles = cells->drawnTitles();
        return std::any_of(titles.begin(), titles.end(),
                           [&](const QString& t) { return t.startsWith(prefix); });
    };
    ASSERT_TRUE(ScreenSession::waitFor([&] { return drawn(u"Now on "_s); }, 60000))
        << cells->drawnTitles().join(u" | "_s).toStdString();
    EXPECT_TRUE(drawn(u"Next on "_s));
    session.settle();
    session.screenshot(u"live-tab-guide-desktop"_s);
}

TEST_F(LiveProgramScreen, OnTheTelevisionAChannelOpensTheOverlayZapsTunesAndDocks) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addAndSync(session);
    if (HasFatalFailure()) return;
    PlaybackProvider* playback = session.state()->playback();
    session.router().go(u"/tv"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tabState(session) != nullptr; }));
    session.screenshot(u"live-tab-channels-tv"_s);

    // Red, as its row starts it: the overlay opens over its first frame.
    const QList<MediaItem> testGroup = test::runTask(
        session.library()->live().pages().pageLiveChannels({.limit = 5, .groupName = u"Test"_s}));
    ASSERT_EQ(testGroup.size(), 3);
    ASSERT_EQ(testGroup.first().title(), u"Red"_s);
    Liveness view;
    test::runTask(openLivePlayback({.library = session.library(),
                                    .playback = playback,
                                    .router = &session.router(),
                                    .view = view.token()},
                                   testGroup.first()));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return session.router().currentPath() == u"/tv/watch"_s; }, 30000));
    const auto playingTitle = [&] {
        return playback->liveChannel() ? playback->liveChannel()->title() : QString();
    };
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            auto* plane = PlaybackVideoSurface::forSession(playback);
            return playback->playing() && plane && plane->rendering() &&
                   colourAtCentre(session.window()) == u"red"_s;
        },
        60000))
        << colourAtCentre(session.window()).toStdString();
    EXPECT_EQ(playingTitle(), u"Red"_s);
    QQuickItem* overlayItem = session.find(u"TvLiveOverlayScreen"_s);
    ASSERT_NE(overlayItem, nullptr);
    auto* overlay = overlayItem->findChild<TvLiveOverlayScreenState*>();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return overlay->bootstrapped(); }));
    session.screenshot(u"live-overlay-red-tv"_s);

    // The browse panes list the section's channels over the picture.
    session.key(Qt::Key_Left);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"tvLiveBrowsePanes"_s) != nullptr; }));
    session.settle();
    session.screenshot(u"live-overlay-browse-tv"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return overlay->overlay() == TvLiveOverlayScreenState::Overlay::none; }));

    // With the info bar shown, Up zaps to green after the commit; Down goes back to red.
    session.key(Qt::Key_I);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"tvLiveInfoBar"_s) != nullptr; }));
    session.key(Qt::Key_Up);
    EXPECT_TRUE(overlay->previewOnly());
    session.screenshot(u"live-overlay-preview-tv"_s);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return playingTitle() == u"Green"_s && colourAtCentre(session.window()) == u"green"_s; },
        60000))
        << playingTitle().toStdString() << " " << colourAtCentre(session.window()).toStdString();
    session.key(Qt::Key_I);
    session.key(Qt::Key_Down);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return playingTitle() == u"Red"_s && colourAtCentre(session.window()) == u"red"_s; }, 60000));

    // Typing 2 tunes green.
    session.key(Qt::Key_2);
    EXPECT_EQ(overlay->digits(), u"2"_s);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return playingTitle() == u"Green"_s && colourAtCentre(session.window()) == u"green"_s; },
        60000));

    // Back with nothing over the picture (the bar hides by itself) docks the channel and leaves.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return overlay->overlay() == TvLiveOverlayScreenState::Overlay::none; }, 15000));
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() != u"/tv/watch"_s; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->isMinimized(); }));
    EXPECT_EQ(playingTitle(), u"Green"_s);
    session.screenshot(u"live-overlay-docked-tv"_s);
}

} // namespace
