// Sound without a picture in the program's own window: a tone that ffmpeg made (no video track),
// served by nginx and pushed to "/player". The full player shows the stage (the large badge with
// the radio glyph, the title, "Radio" for an item without subtitle or group, the LIVE pill); the
// docked bar's thumb shows only the small badge instead of black; artwork fills the badge and a
// faint backdrop.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/widgets/video/playback_video_surface.h"

#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// Thirty seconds of a tone in an MPEG-4 audio file, made once for the run.
QString tonePath() {
    // Both statics last for the whole process, so every test copies from the same file, and
    // QTemporaryDir removes the directory when it is destroyed at exit.
    static QTemporaryDir dir;
    static QString path;
    // The path is stored only after a successful run, so a failed attempt leaves it empty and the
    // next call tries again.
    if (!path.isEmpty()) return path;
    // An empty result is the failure signal; the callers turn it into a skipped test, not a failed
    // one.
    if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty()) return {};
    const QString out = dir.filePath(u"tone.m4a"_s);
    QProcess ffmpeg;
    // The lavfi sine source generates the sound, so no sample file is needed and the output holds
    // an audio stream alone. That missing video track is what the tests depend on.
    ffmpeg.start(u"ffmpeg"_s, {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                               u"sine=frequency=440:duration=30"_s, u"-c:a"_s, u"aac"_s, out});
    // The wait is false when ffmpeg could not start or ran past 60 seconds; the exit code is read
    // only once the process has ended.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
    path = out;
    return path;
}

// A small square picture: the item's artwork.
bool makeArt(const QString& path) {
    QProcess ffmpeg;
    // One frame of a plain colour source becomes the picture, its format following from the
    // extension of the path. With -y an existing file is overwritten without a question.
    ffmpeg.start(u"ffmpeg"_s, {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s,
                               u"-i"_s, u"color=c=blue:size=96x96"_s, u"-frames:v"_s, u"1"_s, path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// The visible item of that name under the root.
QQuickItem* visibleUnder(ScreenSession& session, QQuickItem* root, const QString& name) {
    // Several items may carry one name: the full stage and the docked thumb both have an
    // "audioOnlyBadge", so the root decides which one is meant. isVisible() also accounts for
    // hidden parents, and isAncestorOf() does not match the root itself.
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible() && root->isAncestorOf(item)) return item;
    // Null covers an item that was never created as well as one that is hidden, so the checks for
    // absence below accept either.
    return nullptr;
}

TEST(AudioOnlyStageScreen, TheFullPlayerShowsTheStageAndTheDockedThumbTheSmallBadge) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    const QString source = tonePath();
    if (source.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the tone";
    // Declared before the session, the server is destroyed after it and stays up for as long as
    // the player may read from it.
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(QFile::copy(source, nginx.root() + u"/tone.m4a"_s));

    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    PlaybackProvider* playback = session.state()->playback();
    // The item has no subtitle, group or poster, which leads to the "Radio" text and the missing
    // backdrop expected below. Its kind is vod, yet the LIVE pill is expected.
    session.router().pushTo(u"/player"_s, MediaItem({.id = u"tone"_s,
                                                     .title = u"Evening Tone"_s,
                                                     .playUrl = nginx.url(u"/tone.m4a"_s),
                                                     .kind = MediaKind::vod}));
    // Both flags must hold at once, so a player that is still loading does not end the wait.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->playing() && !playback->isLoading(); }, 60000));

    // The whole stage, once the stream knows it has no picture.
    QQuickItem* player = session.find(u"PlayerScreen"_s);
    ASSERT_NE(player, nullptr);
    // The lookups that follow do not wait, so this one has to come first; otherwise they could run
    // before the stage is up and return null.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleUnder(session, player, u"audioOnlyColumn"_s); }));
    QQuickItem* badge = visibleUnder(session, player, u"audioOnlyBadge"_s);
    ASSERT_NE(badge, nullptr);
    EXPECT_DOUBLE_EQ(badge->width(), 148);
    EXPECT_NE(visibleUnder(session, player, u"audioOnlyBadgeShadow"_s), nullptr);
    EXPECT_EQ(visibleUnder(session, player, u"audioOnlyBackdrop"_s), nullptr) << "no artwork, no backdrop";
    QQuickItem* title = visibleUnder(session, player, u"audioOnlyTitle"_s);
    QQuickItem* subtitle = visibleUnder(session, player, u"audioOnlySubtitle"_s);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(title->property("text").toString(), u"Evening Tone"_s);
    EXPECT_EQ(subtitle->property("text").toString(), u"Radio"_s);
    EXPECT_NE(visibleUnder(session, player, u"audioOnlyLivePill"_s), nullptr);
    session.settle();
    session.screenshot(u"player-audio-only"_s);

    // Docked: the bar's thumb shows the small badge alone.
    session.key(Qt::Key_Left, Qt::AltModifier);
    // The dock is looked up only after the provider reports the minimized state.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->isMinimized(); }));
    QQuickItem* dock = session.find(u"shellMiniPlayer"_s);
    ASSERT_NE(dock, nullptr);
    // Declared outside the lambda because each poll assigns it and the checks after the wait use
    // it as their root.
    QQuickItem* thumbStage = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        thumbStage = visibleUnder(session, dock, u"miniPlayerAudioOnlyStage"_s);
        return thumbStage != nullptr;
    }));
    // Searching under the thumb's own stage keeps a badge of the same name elsewhere in the window
    // from being picked up. The expected width is 40 here against 148 on the full stage.
    QQuickItem* small = visibleUnder(session, thumbStage, u"audioOnlyBadge"_s);
    ASSERT_NE(small, nullptr);
    EXPECT_DOUBLE_EQ(small->width(), 40);
    // These run once the thumb's stage and badge are known to be visible, so a null result is not
    // just a stage that has yet to appear.
    for (const QString& name :
         {u"audioOnlyTitle"_s, u"audioOnlySubtitle"_s, u"audioOnlyLivePill"_s, u"audioOnlyBadgeShadow"_s})
        EXPECT_EQ(visibleUnder(session, thumbStage, name), nullptr) << name.toStdString();
    // Docking must leave the sound running.
    EXPECT_TRUE(playback->playing());
    session.settle();
    session.screenshot(u"player-audio-only-docked"_s);
}

// With artwork: the faint backdrop over the stage and the picture in the badge; the group
// stands in for a missing subtitle.
TEST(AudioOnlyStageScreen, ArtworkFillsTheBadgeAndTheFaintBackdrop) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    const QString source = tonePath();
    if (source.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the tone";
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(QFile::copy(source, nginx.root() + u"/tone.m4a"_s));
    // The picture goes into the server's root because the item refers to it by URL, like the tone.
    ASSERT_TRUE(makeArt(nginx.root() + u"/art.png"_s));

    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    PlaybackProvider* playback = session.state()->playback();
    session.router().pushTo(u"/player"_s, MediaItem({.id = u"tone"_s,
                                                     .title = u"Evening Tone"_s,
                                                     .playUrl = nginx.url(u"/tone.m4a"_s),
                                                     .kind = MediaKind::vod,
                                                     .posterUrl = nginx.url(u"/art.png"_s),
                                                     .group = u"Jazz"_s}));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->playing() && !playback->isLoading(); }, 60000));
    QQuickItem* player = session.find(u"PlayerScreen"_s);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleUnder(session, player, u"audioOnlyColumn"_s); }));
    QQuickItem* backdrop = visibleUnder(session, player, u"audioOnlyBackdrop"_s);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_DOUBLE_EQ(backdrop->opacity(), 0.22);
    QQuickItem* art = visibleUnder(session, player, u"audioOnlyBadgeArt"_s);
    ASSERT_NE(art, nullptr);
    // The badge's art item can be visible before its picture has loaded, so the load gets a wait
    // of its own.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return art->property("pictureShown").toBool(); }))
        << "the badge's artwork never loaded";
    QQuickItem* subtitle = visibleUnder(session, player, u"audioOnlySubtitle"_s);
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->property("text").toString(), u"Jazz"_s);
    session.settle();
    session.screenshot(u"player-audio-only-artwork"_s);
}

// A radio channel's catch-up clips on the stage: an Xtream panel of ours (behind nginx) lists one
// radio channel with an archive, nginx serves a tone for every time-shift address. A clip titled
// "… (DVR)" shows the channel's own name with " (DVR)", a programme's "… (Catchup)" keeps its
// title, any other clip shows the channel's name.
TEST(AudioOnlyStageScreen, ACatchupClipIsTitledByItsChannel) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    const QString source = tonePath();
    if (source.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the tone";
    // Read before it is overwritten: a null array means the variable was unset, which differs from
    // set but empty, and the guard restores each case accordingly.
    const QByteArray inProcess = qgetenv("ZELV_SYNC_INPROCESS");
    qputenv("ZELV_SYNC_INPROCESS", "1");
    // The guard also runs when an ASSERT returns early. Being declared before the servers and the
    // session, it acts after they are destroyed, so the variable holds for their whole life.
    const auto restore = qScopeGuard([&] {
        if (inProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", inProcess);
    });
    // It must exist before nginx, whose configuration contains its base URL.
    test::FakeXtreamServer xtream;
    xtream.setAccount("alice", "s3cret");
    xtream.setLiveCategories(R"([{"category_id":"1","category_name":"Radio"}])");
    xtream.setLiveStreams(R"([{"stream_id":7,"name":"Jazz FM","category_id":"1",
                               "tv_archive":1,"tv_archive_duration":3}])");
    // Empty JSON arrays leave the single radio channel as the panel's whole content.
    xtream.setVodCategories("[]");
    xtream.setVodStreams("[]");
    xtream.setSeriesCategories("[]");
    xtream.setSeries("[]");
    // The API path is proxied to the fake panel, while every address under /timeshift/ is
    // rewritten to the same tone file, with break serving it from that location. All clips
    // therefore deliver identical media, and a difference in the shown title cannot come from the
    // stream.
    test::NginxServer nginx(u"    location = /player_api.php { proxy_pass "_s + xtream.baseUrl() +
                            u"; }\n"
                            "    location ~ ^/timeshift/ { rewrite ^ /tone.m4a break; }\n"
                            "    location /streaming/ { return 404; }\n"_s);
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(QFile::copy(source, nginx.root() + u"/tone.m4a"_s));

    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }));
    // The source is added under nginx's address, not the panel's own, so API calls and time-shift
    // addresses share one server.
    test::runTask(library->sources().addXtreamSource(nginx.url(QString()), std::nullopt, u"Radio"_s,
                                                     u"alice"_s, u"s3cret"_s,
                                                     SourceAddOptions{.vodEnabled = false}));
    QList<MediaItem> channels;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            // The pages are queried only once the live database exists. A limit of 5 leaves room
            // to notice surplus channels: zero or two results keep the wait going, and only
            // exactly one ends it.
            if (!library->live().hasLiveDb()) return false;
            channels = test::runTask(library->live().pages().pageLiveChannels({.limit = 5}));
            return channels.size() == 1;
        },
        60000));
    const MediaItem channel = channels.first();
    PlaybackProvider* playback = session.state()->playback();
    const struct {
        QString title, shown;
    } clips[] = {
        {u"Morning Show (DVR)"_s, u"Jazz FM (DVR)"_s},
        {u"Late Jazz (Catchup)"_s, u"Late Jazz (Catchup)"_s},
        {u"Some old name"_s, u"Jazz FM"_s},
    };
    int hoursBack = 0;
    for (const auto& [title, shown] : clips) {
        SCOPED_TRACE(title.toStdString());
        // The counter is raised before use, so the three clips start 3600, 7200 and 10800 seconds
        // before now, each at its own time.
        const DateTime start = library->clock().now().addSeconds(-3600 * ++hoursBack);
        const std::optional<MediaItem> clip = library->epg().catchup().liveDvrItem(channel, start, title);
        ASSERT_TRUE(clip);
        // The clip still carries the title it was given, so the replacement checked below happens
        // on the way to the stage and not in liveDvrItem.
        ASSERT_EQ(clip->title(), title);
        session.router().pushTo(u"/player"_s, *clip);
        // The id is compared as well, so the state of another item cannot satisfy the wait; item()
        // is tested first because it may be null.
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                return playback->playing() && !playback->isLoading() && playback->item() &&
                       playback->item()->id() == clip->id();
            },
            60000))
            << playback->error().value_or(QString()).toStdString();
        QQuickItem* player = session.find(u"PlayerScreen"_s);
        ASSERT_NE(player, nullptr);
        QQuickItem* stageTitle = nullptr;
        // The assignment inside the condition keeps the item found by the last poll. The wait ends
        // at any visible title; its text is compared once, afterwards.
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return (stageTitle = visibleUnder(session, player, u"audioOnlyTitle"_s)) != nullptr; }));
        EXPECT_EQ(stageTitle->property("text").toString(), shown);
        session.settle();
        if (hoursBack == 1) session.screenshot(u"player-audio-only-catchup-dvr"_s);
        // Playback is stopped to completion before the page is popped, so the next clip starts
        // from a stopped player and a freshly pushed page.
        test::runTask(playback->stop());
        session.router().pop();
        session.settle();
    }
}

} // namespace
