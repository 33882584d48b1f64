// Finding and playing in the program's own window, against one panel address: nginx serves
// three-second files that ffmpeg made at the Xtream film and series paths and hands
// player_api.php to the fake Xtream server. The source is added and synced through the sources
// theme; then keys and clicks: a series found key by key, its second season, episode 3 pushed
// to the player with a playable item that plays; a film from the search played from its page;
// a failing series answer shown with its text and Retry after the server recovers.

#include "app/router/route_extra.h"
#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "ui/widgets/ui_environment.h"
#include "ui/widgets/video/playback_video_surface.h"
#include "ui/widgets/video/video_surface.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Two seasons, of seven and three episodes; episode ids are the series id, the season and the
// number.
std::string seriesInfo42() {
    // Builds the get_series_info answer, with episodes keyed by season number as a string. Season
    // 2, episode 3 gets id 4223, the name of the clip that SetUp puts on disk, so the id scheme
    // and that file name must change together. The digits are simply joined, so ids stay
    // unambiguous while seasons and episodes have one digit.
    std::string episodes;
    for (int s = 1; s <= 2; ++s) {
        episodes += (s > 1 ? "," : "") + std::string("\"") + std::to_string(s) + "\":[";
        for (int e = 1; e <= (s == 1 ? 7 : 3); ++e)
            episodes += (e > 1 ? "," : "") + std::string(R"({"id":"42)") + std::to_string(s) +
                        std::to_string(e) + R"(","episode_num":)" + std::to_string(e) +
                        R"(,"title":"Chapter )" + std::to_string(s) + "." + std::to_string(e) +
                        R"(","container_extension":"mkv"})";
        episodes += "]";
    }
    return R"({"info":{"name":"Dark Matter","plot":"A crew wakes up with no memory.","genre":"Drama, Sci-Fi"},)"
           R"("seasons":[{"season_number":1,"name":"Season 1"},{"season_number":2,"name":"Season 2"}],)"
           R"("episodes":{)" +
           episodes + "}}";
}

// Renders three seconds of test pattern and tone from ffmpeg's own generators, so no media file
// has to be supplied. A missing ffmpeg, a run longer than 60 seconds or a non-zero exit gives
// false. The many colours of the pattern matter later: the desktop playback check counts them in a
// screenshot.
bool makeClip(const QString& path) {
    const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
    if (ffmpeg.isEmpty()) return false;
    // ffmpeg does not create missing directories for its output, so the parent path has to exist
    // before it starts.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess p;
    p.start(ffmpeg, {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                     u"testsrc=duration=3:size=320x240:rate=10"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                     u"sine=duration=3"_s, u"-c:v"_s, u"mpeg4"_s, u"-c:a"_s, u"aac"_s, u"-y"_s, path});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// Gives each test its own panel with one film and one series. A test starts an InterfaceSession,
// calls addPanel, then search, and clicks what hitTitled returns. The ASSERT macros inside these
// void helpers leave only the helper, so after a failure there the test body still runs on to its
// own next assertion.
class SearchProgramScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
        // The old value has to be read before the next line overwrites it, because TearDown
        // restores the environment from it.
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        xtream.setAccount("alice", "s3cret");
        xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
        xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1"}])");
        xtream.setVodCategories(R"([{"category_id":"10","category_name":"Films"}])");
        xtream.setVodStreams(R"([{"stream_id":77,"name":"Arrival","category_id":"10",)"
                             R"("container_extension":"mkv"}])");
        xtream.setSeriesCategories(R"([{"category_id":"20","category_name":"Shows"}])");
        xtream.setSeries(R"([{"series_id":42,"name":"Dark Matter","category_id":"20"}])");
        xtream.setSeriesInfo("42", seriesInfo42());
        // The proxy rule contains the fake server's address, so that server must exist first.
        // Requests for media paths do not match this location and are answered from files under
        // nginx's root.
        nginx = std::make_unique<NginxServer>(u"    location = /player_api.php { proxy_pass "_s +
                                              xtream.baseUrl() + u"; }\n"_s);
        // The path is made of the kind, the account's name and password, and the id with its
        // extension. This is the one episode with a file behind it; the other nine are listed in
        // the series answer but have no clip, so a test that plays another episode must add its
        // file here.
        ASSERT_TRUE(makeClip(nginx->root() + u"/series/alice/s3cret/4223.mkv"_s));
        // QFile::copy does not create directories. If the movie directory is missing, the first
        // copy fails and the right-hand side creates the directory and copies again, which avoids
        // a second ffmpeg run.
        ASSERT_TRUE(QFile::copy(nginx->root() + u"/series/alice/s3cret/4223.mkv"_s,
                                nginx->root() + u"/movie/alice/s3cret/77.mkv"_s) ||
                    (QDir().mkpath(nginx->root() + u"/movie/alice/s3cret"_s) &&
                     QFile::copy(nginx->root() + u"/series/alice/s3cret/4223.mkv"_s,
                                 nginx->root() + u"/movie/alice/s3cret/77.mkv"_s)));
    }
    void TearDown() override {
        // A null saved value stands for a variable that was not set, so it is removed again
        // instead of being left behind as an empty one.
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    // Adds the panel and waits until its films and series are in the catalogue.
    void addPanel(InterfaceSession& session) {
        LibraryProvider* lib = session.library();
        ASSERT_TRUE(lib);
        // The guide is switched off for this source. Because titles can arrive after this call
        // returns, callers poll for their search hit for up to 60 seconds instead of expecting it
        // at once.
        runTask(lib->sources().addXtreamSource(nginx->url(QString()), std::nullopt, u"Panel"_s, u"alice"_s,
                                               u"s3cret"_s, SourceAddOptions{.epgEnabled = false}));
        // The titles arrive behind the live channels; the search page follows the catalogue.
    }

    static void type(InterfaceSession& session, const QString& text) {
        for (const QChar c : text) {
            // Qt's key codes for letters equal their uppercase character codes, so 'd' becomes
            // 'D', 0x44, which is Qt::Key_D. This holds for plain letters and digits; other
            // characters would need a mapping of their own, as the space has.
            const Qt::Key key = c == u' ' ? Qt::Key_Space : Qt::Key(c.toUpper().unicode());
            session.key(key);
        }
    }

    // Returns the whole hit and not its title item, so the caller can click the result. The title
    // must match exactly, and null means not found. Nothing is cached, so it can be polled while
    // results are still changing.
    QQuickItem* hitTitled(InterfaceSession& session, const QString& title) {
        for (QQuickItem* hit : session.findAll(u"searchHit"_s))
            for (QQuickItem* t : hit->findChildren<QQuickItem*>(u"searchHitTitle"_s))
                if (t->property("text").toString() == title) return hit;
        return nullptr;
    }

    void search(InterfaceSession& session, const QString& text) {
        session.router().go(u"/search"_s);
        // The route change may not have built the page yet, so the field is awaited before it is
        // clicked; typing relies on that click to give it the focus.
        ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.find(u"searchField"_s) != nullptr; }));
        session.click(session.find(u"searchField"_s));
        // The television's field edits only once selected.
        if (UiEnvironment::instance().tvShell()) session.key(Qt::Key_Return);
        type(session, text);
    }

    // Members are destroyed in reverse order, so nginx goes before the server it proxies to. Keep
    // this declaration order.
    FakeXtreamServer xtream;
    std::unique_ptr<NginxServer> nginx;

private:
    QByteArray m_oldInProcess;
};

// Runs the whole path once per layout, with a new session each time but the same servers and
// clips. Every layout checks the item pushed to the player; the desktop run also plays it and
// checks the picture and the progress mark.
TEST_F(SearchProgramScreen, ASeriesFoundKeyByKeyPlaysItsEpisode) {
    // The touch layout is the desktop interface in a phone-sized window.
    // The episode columns follow the content width (the window less the rail).
    const struct {
        // The name labels traces and screenshots and selects the desktop playback branch, while
        // the mode is what the session is started with. Touch and desktop share a mode and differ
        // in size.
        QString name;
        QString mode;
        QSize size;
        int columns;
    } layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}, 3},
                   {u"touch"_s, u"desktop"_s, {412, 860}, 1},
                   {u"tv"_s, u"tv"_s, {1920, 1080}, 4}};
    for (const auto& [layout, mode, size, columns] : layouts) {
        SCOPED_TRACE(layout.toStdString());
        InterfaceSession session({.layout = mode, .size = size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        addPanel(session);
        search(session, u"dark"_s);
        ASSERT_TRUE(
            InterfaceSession::waitFor([&] { return hitTitled(session, u"Dark Matter"_s) != nullptr; }, 60000))
            << session.texts(u"searchStatus"_s).join(u"|"_s).toStdString();
        session.settle();
        session.screenshot(u"search-"_s + layout);

        session.click(hitTitled(session, u"Dark Matter"_s));
        ASSERT_TRUE(
            InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/series"_s; }));
        ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.findAll(u"seasonChip"_s).size() == 2; }));
        // The first season's seven cards: as many columns as the width gives, the last row
        // holding what is left.
        ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.findAll(u"episodeCard"_s).size() == 7; }));
        session.settle();
        // Counting distinct left and top edges gives the columns and rows without relying on card
        // order. Rounding keeps fractions of a pixel from counting as another column or row.
        QSet<int> xs, ys;
        for (QQuickItem* card : session.findAll(u"episodeCard"_s)) {
            const QPointF at = card->mapToScene(QPointF(0, 0));
            xs.insert(qRound(at.x()));
            ys.insert(qRound(at.y()));
        }
        EXPECT_EQ(xs.size(), columns);
        // This is a division rounded up: 3 columns give (7 + 2) / 3 = 3 rows, 1 column gives 7,
        // and 4 columns give 10 / 4 = 2.
        EXPECT_EQ(ys.size(), (7 + columns - 1) / columns);
        QQuickItem* second = session.findAll(u"seasonChip"_s).at(1);
        EXPECT_EQ(second->property("text").toString(), u"Season 2"_s);
        session.click(second);
        // First-season titles read "Chapter 1.x", so cards left over from before the click cannot
        // satisfy this wait.
        ASSERT_TRUE(InterfaceSession::waitFor([&] {
            const QStringList metas = session.texts(u"episodeTitle"_s);
            return metas.contains(u"Chapter 2.3"_s);
        }));
        session.settle();
        session.screenshot(u"series-"_s + layout);

        QQuickItem* third = nullptr;
        for (QQuickItem* card : session.findAll(u"episodeCard"_s))
            if (card->property("title").toString() == u"Chapter 2.3"_s) third = card;
        ASSERT_TRUE(third);
        // On a phone the card may stand below the window's edge: the page scrolls it into view
        // first, as a user would.
        const double below = third->mapToScene(QPointF(0, third->height())).y() - session.window()->height();
        // Climbs from the card to the nearest flickable whose content is taller than itself. The
        // loop does not run when the card's lower edge is already inside the window.
        for (QQuickItem* page = third->parentItem(); page && below > 0; page = page->parentItem())
            if (page->inherits("QQuickFlickable") &&
                page->property("contentHeight").toDouble() > page->height()) {
                // The largest valid scroll offset, which caps the move. A card 100 below the edge
                // on an unscrolled page asks for 0 + 100 + 16 = 116, or gets this end if it is
                // smaller.
                const double end = page->property("contentHeight").toDouble() - page->height();
                page->setProperty("contentY",
                                  std::min(end, page->property("contentY").toDouble() + below + 16));
                break;
            }
        session.settle();
        session.click(third);
        ASSERT_TRUE(
            InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
        // The item travels in the route's extra, so the choice of episode can be checked in every
        // layout without waiting for playback.
        const std::optional<MediaItem> played = mediaItemOfExtra(session.router().top().extra);
        ASSERT_TRUE(played.has_value());
        EXPECT_EQ(played->episodeNumber(), 3);
        EXPECT_EQ(played->seasonNumber(), 2);
        EXPECT_FALSE(played->playUrl().contains(u"s3cret"_s)) << "the stored address carries no account";

        if (layout == u"desktop"_s) {
            // The player page opens the item; Back docks it and returns to the series page.
            PlaybackProvider* playback = session.state()->playback();
            ASSERT_TRUE(playback);
            // Requires playback past the first second as well as a rendering surface, so a merely
            // opened item does not pass. The surface may not exist yet, hence the null check
            // before rendering() is asked.
            ASSERT_TRUE(InterfaceSession::waitFor(
                [&] {
                    VideoSurface* plane = PlaybackVideoSurface::forSession(playback);
                    return playback->playing() && playback->position() > std::chrono::seconds(1) && plane &&
                           plane->rendering();
                },
                30000));
            session.settle();
            // The episode's test pattern is on screen: many colours where the video is.
            VideoSurface* plane = PlaybackVideoSurface::forSession(playback);
            const QImage frame(session.screenshot(u"player-episode-"_s + layout));
            ASSERT_FALSE(frame.isNull());
            const QRectF rect = plane->mapRectToScene(QRectF(0, 0, plane->width(), plane->height()));
            const double scale = frame.width() / session.window()->width();
            QSet<QRgb> colours;
            // Samples every fourth point of a band from 30 to 65 percent of the video's height. A
            // blank picture would give a single colour, whereas the test pattern must give more
            // than 12.
            for (double y = rect.top() + rect.height() * 0.3; y < rect.top() + rect.height() * 0.65; y += 4)
                for (double x = rect.left() + 4; x < rect.right() - 4; x += 4)
                    colours.insert(frame.pixel(int(x * scale), int(y * scale)));
            EXPECT_GT(colours.size(), 12) << "the grabbed frame is uniform";
            session.router().back();
            ASSERT_TRUE(
                InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/series"_s; }));
            runTask(playback->stop());
            // Either mark is accepted: the clip lasts three seconds and playback was past one, so
            // it may have been stopped partway or have reached its end.
            ASSERT_TRUE(InterfaceSession::waitFor([&] {
                for (QQuickItem* card : session.findAll(u"episodeCard"_s))
                    if (card->property("title").toString() == u"Chapter 2.3"_s &&
                        (card->property("inProgress").toBool() || card->property("watched").toBool()))
                        return true;
                return false;
            })) << "the card shows the progress";
        }

        // The film's page in this layout; on the television Play holds the first focus.
        search(session, u"arrival"_s);
        // In the touch and television runs this search starts from the player route, as only the
        // desktop run went back to the series page.
        ASSERT_TRUE(
            InterfaceSession::waitFor([&] { return hitTitled(session, u"Arrival"_s) != nullptr; }, 60000));
        session.click(hitTitled(session, u"Arrival"_s));
        ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/title"_s; }));
        ASSERT_TRUE(
            InterfaceSession::waitFor([&] { return session.texts(u"titleTitle"_s).contains(u"Arrival"_s); }));
        session.settle();
        session.screenshot(u"title-"_s + layout);
        if (mode == u"tv"_s) {
            QQuickItem* play = session.find(u"titlePlay"_s);
            ASSERT_TRUE(play);
            EXPECT_TRUE(InterfaceSession::waitFor([&] { return play->property("hasFocus").toBool(); }));
        }
    }
}

// Uses the session's default layout and types just the start of the title, so a partial word has
// to find the film. Playback then needs the clip that SetUp copied for stream 77.
TEST_F(SearchProgramScreen, AFilmHitOpensItsPageAndPlays) {
    InterfaceSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addPanel(session);
    search(session, u"arri"_s);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return hitTitled(session, u"Arrival"_s) != nullptr; }, 60000))
        << session.texts(u"searchStatus"_s).join(u"|"_s).toStdString();
    session.click(hitTitled(session, u"Arrival"_s));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/title"_s; }));
    ASSERT_TRUE(
        InterfaceSession::waitFor([&] { return session.texts(u"titleTitle"_s).contains(u"Arrival"_s); }));
    session.settle();
    session.screenshot(u"title-desktop"_s);
    session.click(session.find(u"titlePlay"_s));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    const std::optional<MediaItem> played = mediaItemOfExtra(session.router().top().extra);
    ASSERT_TRUE(played.has_value());
    // The player page opens the film.
    PlaybackProvider* playback = session.state()->playback();
    // EXPECT and not ASSERT, so that playback is still stopped below when the film never gets
    // going.
    EXPECT_TRUE(InterfaceSession::waitFor(
        [&] { return playback->playing() && playback->position() > std::chrono::seconds(1); }, 30000));
    runTask(playback->stop());
}

TEST_F(SearchProgramScreen, AFailingSeriesAnswerShowsItsTextAndRetryRecovers) {
    InterfaceSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addPanel(session);
    // Set after the source is added and before the series page opens, so the failure meets the
    // page's own request for the series details.
    xtream.failAction("get_series_info", 500);
    search(session, u"dark"_s);
    ASSERT_TRUE(
        InterfaceSession::waitFor([&] { return hitTitled(session, u"Dark Matter"_s) != nullptr; }, 60000))
        << session.texts(u"searchStatus"_s).join(u"|"_s).toStdString() << " / "
        << session.texts(u"searchHitTitle"_s).join(u"|"_s).toStdString();
    session.click(hitTitled(session, u"Dark Matter"_s));
    // The error item is looked up again on each poll and must be visible, since merely existing in
    // the page would not show that the user sees it.
    ASSERT_TRUE(InterfaceSession::waitFor([&] {
        QQuickItem* error = session.find(u"seriesError"_s);
        return error && error->isVisible();
    }));
    // value(0) yields an empty string when no such text is found, so the next check reports a
    // failure where at(0) would be out of range.
    const QString message = session.texts(u"seriesErrorText"_s).value(0);
    EXPECT_FALSE(message.isEmpty());
    session.screenshot(u"series-error-desktop"_s);
    // The server has to recover before Retry is clicked, or the repeated request would meet the
    // same 500. The two season chips awaited afterwards can come only from a successful answer.
    xtream.clearFailure("get_series_info");
    session.click(session.find(u"seriesRetry"_s));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.findAll(u"seasonChip"_s).size() == 2; }))
        << message.toStdString();
}

} // namespace
} // namespace zelv::test
