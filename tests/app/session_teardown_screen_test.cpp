// The interface torn down while its work is in flight: a source's sync, the player's load of a
// film, its seek, a screen whose state is still loading. The session goes at that moment; then
// the loop runs on until the player's core is destroyed and the queued work has run, so that a
// callback, timer or coroutine left behind fires into freed memory here (a report under
// AddressSanitizer, often a crash without it), not in a later test.

#include "app/router/zelv_router.h"
#include "app/zelv_app_state.h"
#include "library/core/library_provider.h"
#include "library/playback/engine/mpv_core.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

using namespace Qt::StringLiterals;
using namespace std::chrono;

namespace zelv {
namespace {

using ScreenSession = test::InterfaceSession;

enum class Moment { SourceSyncing, FilmLoading, FilmSeeking, ScreenLoading };

struct TeardownCase {
    const char* name;
    Moment moment;
};

// The case's name in the test's name and in failures.
[[maybe_unused]] void PrintTo(const TeardownCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionTeardown : public ::testing::TestWithParam<TeardownCase> {
protected:
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        nginx = std::make_unique<test::NginxServer>();
        ASSERT_TRUE(nginx->isRunning());
        ASSERT_TRUE(test::makeTestClip(nginx->root() + u"/film.mp4"_s, 30));
        // Enough entries that the sync is still writing when the session goes.
        QByteArray list = "#EXTM3U\n";
        for (int i = 0; i < 3000; ++i)
            list += "#EXTINF:-1 group-title=\"Group " + QByteArray::number(i % 30) + "\",Channel " +
                    QByteArray::number(i) + "\n" + nginx->url(u"/live/%1.ts"_s.arg(i)).toUtf8() + "\n";
        QFile f(nginx->root() + u"/list.m3u"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(list);
    }

    MediaItem film() const {
        return MediaItem({.id = u"film"_s,
                          .title = u"Film"_s,
                          .playUrl = nginx->url(u"/film.mp4"_s),
                          .kind = MediaKind::vod});
    }

    std::unique_ptr<test::NginxServer> nginx;
};

TEST_P(SessionTeardown, LeavesNothingRunningIntoFreedObjects) {
    {
        ScreenSession session;
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* lib = session.library();
        PlaybackProvider* playback = session.state()->playback();
        switch (GetParam().moment) {
        case Moment::SourceSyncing: {
            const IptvSource source =
                test::runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
            ASSERT_TRUE(
                ScreenSession::waitFor([&] { return lib->syncingSourceIds().contains(source.id()); }));
            break;
        }
        case Moment::FilmLoading:
            session.router().pushTo(u"/player"_s, film());
            // The engine has the file and is opening it: not playing yet.
            ASSERT_TRUE(ScreenSession::waitFor([&] {
                return playback->engine().engineOrNull() != nullptr &&
                       (playback->opening() || playback->isLoading());
            }));
            EXPECT_FALSE(playback->playing());
            break;
        case Moment::FilmSeeking:
            session.router().pushTo(u"/player"_s, film());
            ASSERT_TRUE(ScreenSession::waitFor(
                [&] { return playback->playing() && playback->position() >= milliseconds(500); }, 60000));
            session.key(Qt::Key_Right);
            break;
        case Moment::ScreenLoading:
            session.router().push(u"/downloads"_s);
            session.router().pop();
            session.router().push(u"/mylist"_s, QVariant(u"local"_s));
            break;
        }
    }
    // The cores handed to their workers finish, and what was queued for the session's objects runs.
    EXPECT_TRUE(MpvCore::waitForDestructions(seconds(20)));
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // A new session in the same process starts clean after it.
    ScreenSession next;
    ASSERT_TRUE(next.start()) << next.failure().toStdString();
}

INSTANTIATE_TEST_SUITE_P(InFlight, SessionTeardown,
                         ::testing::Values(TeardownCase{"SourceSyncing", Moment::SourceSyncing},
                                           TeardownCase{"FilmLoading", Moment::FilmLoading},
                                           TeardownCase{"FilmSeeking", Moment::FilmSeeking},
                                           TeardownCase{"ScreenLoading", Moment::ScreenLoading}),
                         [](const ::testing::TestParamInfo<TeardownCase>& info) { return info.param.name; });

} // namespace
} // namespace zelv
