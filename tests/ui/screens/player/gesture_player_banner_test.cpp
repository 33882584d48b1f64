// The now-playing banner of the desktop and touch controls over a live catch-up channel: the
// library's guide from the fake Xtream server on 127.0.0.1, the scripted engine, fake time.
// Start Over plays the programme from its start and keeps the banner as it was; the banner
// folds when another programme comes on, never on a tick within the same one.

#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_test_env.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/playback/fake_player_engine.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "support/fake_xtream_server.h"
#include "ui/screens/player/gesture_player_controls_state.h"
#include "ui/widgets/ui_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QTimeZone>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

DateTime at(int hour, int minute = 0) {
    return DateTime::utc(2026, 3, 1, hour, minute);
}

class GestureBannerTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        DateTime::setLocalZoneForTesting(QTimeZone::utc());
        NetworkSettings s;
        s.dohResolvers.clear(); // nothing leaves 127.0.0.1
        NetworkSettings::install(s);
        LibraryProviderOptions o = options();
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        library = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        library->markHomeRevealSettled(u"test"_s);
        xtream.setAccount("u", "p");
        // Noon news 11:30–12:30 with a description, then the afternoon show.
        xtream.setShortEpg(R"({"epg_listings":[)"
                           R"({"start_timestamp":)" +
                           std::to_string(at(11, 30).micros() / 1000000) + R"(,"stop_timestamp":)" +
                           std::to_string(at(12, 30).micros() / 1000000) +
                           R"(,"title":"Noon news","description":"The headlines at noon."},)"
                           R"({"start_timestamp":)" +
                           std::to_string(at(12, 30).micros() / 1000000) + R"(,"stop_timestamp":)" +
                           std::to_string(at(13, 30).micros() / 1000000) + R"(,"title":"Afternoon show"}]})");
        IptvSource::Fields f;
        f.serverUrl = xtream.baseUrl();
        f.username = u"u"_s;
        f.password = u"p"_s;
        f.epgEnabled = true;
        library->sources().setSources({sourceOf(u"x"_s, IptvSourceType::xtream, u"X"_s, f)});
        library->sources().markSourceListLoaded();
        MediaItem::Data d;
        d.id = u"a1"_s;
        d.title = u"Archive One"_s;
        d.playUrl = xtream.baseUrl() + u"/live/u/p/a1.ts"_s;
        d.kind = MediaKind::live;
        d.origin = MediaOrigin::iptvXtream;
        d.streamId = u"a1"_s;
        d.channelId = u"a1"_s;
        d.sourceId = u"x"_s;
        d.catchupDays = 1;
        channel = MediaItem(d);
        library->setCatalog({channel});
        UiClock::instance().useTimerSource(&timers);
        pump.setInterval(0);
        QObject::connect(&pump, &QTimer::timeout, [this] { timers.runDue(); });
        pump.start();
        playback = std::make_unique<PlaybackProvider>(library.get(), engines);
        controls = std::make_unique<GesturePlayerControlsState>();
    }
    void TearDown() override {
        controls.reset();
        pump.stop();
        if (playback) playback->dispose();
        playback.reset();
        UiClock::instance().useTimerSource(nullptr);
        if (library) runTask(library->dispose());
        library.reset();
        NetworkSettings::restoreDefaults();
        DateTime::resetLocalZone();
        LibraryTestEnv::TearDown();
    }
    static bool spinUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    FakeXtreamServer xtream;
    std::shared_ptr<FakePlayerEngineFactory> engines = std::make_shared<FakePlayerEngineFactory>();
    std::unique_ptr<LibraryProvider> library;
    std::unique_ptr<PlaybackProvider> playback;
    std::unique_ptr<GesturePlayerControlsState> controls;
    MediaItem channel;
    QTimer pump;
};

TEST_F(GestureBannerTest, StartOverPlaysTheProgrammeFromItsStartAndANewProgrammeFoldsTheBanner) {
    ASSERT_EQ(runTask(library->epg().guides().fetchChannelGuide(channel)).size(), 2);
    runTask(playback->open(channel, true));
    ASSERT_FALSE(playback->error()) << playback->error()->toStdString();
    // The browse panel is folded away, so the banner stands over the bottom bar.
    playback->state().browsePanelCollapsed = true;
    controls->setPlayback(playback.get());
    ASSERT_TRUE(controls->bannerShown());
    EXPECT_EQ(controls->bannerTitle(), u"Noon news"_s);
    EXPECT_EQ(controls->bannerBadge(), u"NOW"_s);
    EXPECT_TRUE(controls->bannerCanStartOver());

    // Unfolded, it stays so while the same programme runs on.
    controls->toggleBannerExpanded();
    ASSERT_TRUE(controls->bannerExpanded());
    timers.advance(std::chrono::minutes(1));
    playback->notifyPosition();
    EXPECT_TRUE(controls->bannerExpanded());

    // Start Over opens the archive at the programme's start: the banner reads DVR, same
    // programme, still unfolded.
    controls->startOver();
    ASSERT_TRUE(spinUntil(
        [&] { return playback->state().timeshiftStart.has_value() && !playback->state().dvrBusy; }));
    EXPECT_EQ(*playback->state().timeshiftStart, at(11, 30));
    EXPECT_EQ(playback->item()->kind(), MediaKind::catchup);
    ASSERT_TRUE(spinUntil([&] { return controls->bannerBadge() == u"DVR"_s; }));
    EXPECT_EQ(controls->bannerTitle(), u"Noon news"_s);
    EXPECT_TRUE(controls->bannerExpanded());

    // Back at the edge, and on past 12:30: the afternoon show folds the banner.
    runTask(playback->dvr().jumpToLive());
    ASSERT_TRUE(spinUntil([&] { return controls->bannerBadge() == u"NOW"_s; }));
    EXPECT_TRUE(controls->bannerExpanded());
    timers.advance(std::chrono::minutes(30));
    playback->notifyPosition();
    ASSERT_TRUE(spinUntil([&] { return controls->bannerTitle() == u"Afternoon show"_s; }));
    EXPECT_FALSE(controls->bannerExpanded());
    // Without a description there is nothing to unfold.
    controls->toggleBannerExpanded();
    EXPECT_FALSE(controls->bannerExpanded());
}

} // namespace
} // namespace zelv::test
