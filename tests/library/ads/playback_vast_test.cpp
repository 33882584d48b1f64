// The ad breaks of a session on the scripted engine and fake time, with the ad tags served by a
// local server: the gate, mid-rolls crossed by playing and seeking, the stall and never-start
// rules, skipping, and events sent once per ad.

#include "library/ads/playback_vast.h"
#include "library/ads/vast_printers.h"

#include "foundation/network/curl_http_client.h"
#include "ingest/playback/drm_detect.h"
#include "library/playback/playback_test_env.h"
#include "library/playback/playback_transport.h"
#include "support/test_servers.h"

#include <mutex>

namespace zelv::test {
namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

class PlaybackVastTest : public PlaybackTestEnv {
protected:
    void SetUp() override {
        // The library's client stack over a real client, for the ad server on 127.0.0.1.
        LibraryTestEnv::SetUp();
        LibraryProviderOptions o = options();
        o.createDirectClient = [] { return HttpClientPtr(std::make_shared<CurlHttpClient>()); };
        library = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, o);
        library->sources().markSourceListLoaded();
        playback = std::make_unique<PlaybackProvider>(library.get(), engines);
        changes = countChanges(*playback);
        server.routes().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            hits.push_back(req.path +
                           (req.has_param("e") ? "?e=" + req.get_param_value("e") : std::string()));
            auto it = answers.find(req.path);
            if (it == answers.end()) {
                res.status = 204;
                return;
            }
            res.set_content(it->second, "application/xml");
        });
        server.start();
    }

    std::string url(const std::string& path) const {
        return server.url(QString::fromStdString(path)).toStdString();
    }

    // A pod of ads, each with its own tracking under /t/<name>-<event>.
    std::string vast(const std::vector<std::string>& names, const std::string& linearAttrs = {}) const {
        std::string out = "<VAST>";
        for (const std::string& n : names) {
            std::string events;
            for (const char* e : {"start", "pause", "resume", "skip", "complete"})
                events +=
                    std::string("<Tracking event=\"") + e + "\">" + url("/t/" + n + "-" + e) + "</Tracking>";
            out += "<Ad><InLine><Impression>" + url("/t/" + n + "-imp") + "</Impression><Error>" +
                   url("/t/" + n + "-err?e=[ERRORCODE]") + "</Error><Creatives><Creative><Linear " +
                   linearAttrs + "><Duration>00:00:10</Duration><TrackingEvents>" + events +
                   "</TrackingEvents><MediaFiles><MediaFile type=\"video/mp4\">http://ads.test/" + n +
                   ".mp4</MediaFile></MediaFiles></Linear></Creative></Creatives></InLine></Ad>";
        }
        return out + "</VAST>";
    }

    void answer(const std::string& path, std::string body) {
        std::lock_guard lock(mutex);
        answers[path] = std::move(body);
    }
    int hitCount(const std::string& path) {
        std::lock_guard lock(mutex);
        return int(std::count(hits.begin(), hits.end(), path));
    }

    MediaItem film(const std::string& tag) {
        MediaItem::Data d;
        d.id = QStringLiteral("film");
        d.title = QStringLiteral("Film");
        d.playUrl = QStringLiteral("http://cdn.test/film.mp4");
        d.kind = MediaKind::vod;
        d.vastUrl = server.url(QString::fromStdString(tag));
        return MediaItem(d);
    }

    // Moves fake time in small steps while the loop turns and the server answers.
    bool until(const std::function<bool()>& done, milliseconds limit = 20s) {
        for (milliseconds t{0}; t < limit && !done(); t += 20ms) {
            timers.advance(20ms);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return done();
    }
    // Real time for the server's side of pings, which fake time does not move.
    bool pinged(const std::string& path, int times = 1) {
        return spinUntil([&] { return hitCount(path) >= times; });
    }
    FakePlayerEngine* engine() const { return engines->last(); }
    void run(QCoro::Task<> task) {
        auto r = start(std::move(task));
        ASSERT_TRUE(until([&] { return r->done; }));
    }
    QString openedUrl() const { return engine() ? engine()->lastRequest().url : QString(); }

    std::mutex mutex;
    std::map<std::string, std::string> answers;
    std::vector<std::string> hits;
    // Last, so it stops first: a ping still in flight at the end must not reach the members
    // its handler writes to after they are gone.
    LocalHttpServer server;
};

} // namespace

TEST_F(PlaybackVastTest, TheGateKeepsAdsFromLiveLocalOfflineAndDrmItems) {
    answer("/tag", vast({"a"}));
    struct Case {
        const char* name;
        std::function<void(MediaItem::Data&)> shape;
        bool ads;
    };
    const QList<Case> cases = {
        {"a film with its own tag", [](MediaItem::Data&) {}, true},
        {"a live channel", [](MediaItem::Data& d) { d.kind = MediaKind::live; }, false},
        {"a catch-up programme", [](MediaItem::Data& d) { d.kind = MediaKind::catchup; }, false},
        {"a local file", [](MediaItem::Data& d) { d.origin = MediaOrigin::localFile; }, false},
        {"a DRM hint", [](MediaItem::Data& d) { d.httpHeaders = drmHintHeadersFor(DrmKind::widevine); },
         false},
        {"an empty own tag", [](MediaItem::Data& d) { d.vastUrl = QString(); }, false},
        {"a tag that is not http",
         [](MediaItem::Data& d) { d.vastUrl = QStringLiteral("file:///tmp/x.xml"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaItem::Data d = film("/tag").data();
        c.shape(d);
        EXPECT_EQ(playback->vast().shouldPlayAds(MediaItem(d)), c.ads);
    }
}

TEST_F(PlaybackVastTest, AMidRollStartsOnceWhenThePlayheadCrossesIt) {
    answer("/vmap", "<VMAP><AdBreak timeOffset=\"50%\"><AdSource><AdTagURI>" + url("/mid") +
                        "</AdTagURI></AdSource></AdBreak></VMAP>");
    answer("/mid", vast({"m"}));
    auto opening = start(playback->open(film("/vmap"), true));
    // The tag is fetched in real time; the session's own waits run on the fake clock.
    ASSERT_TRUE(spinUntil([&] { return playback->vast().schedule().has_value(); }));
    ASSERT_TRUE(until([&] { return opening->done; }));
    EXPECT_FALSE(playback->inAdBreak()) << "no pre-roll: the content plays at once";
    EXPECT_EQ(openedUrl(), u"http://cdn.test/film.mp4");
    ASSERT_TRUE(playback->vast().schedule());
    ASSERT_EQ(playback->vast().schedule()->midrolls.size(), 1);

    engine()->reportDuration(20min);
    engine()->reportPosition(5min);
    settle();
    EXPECT_FALSE(playback->inAdBreak());
    // A forward seek across 10:00 starts it.
    engine()->reportPosition(15min);
    ASSERT_TRUE(spinUntil([&] { return playback->inAdBreak() && openedUrl() == u"http://ads.test/m.mp4"; }));
    engine()->reportDuration(10s);
    engine()->reportPosition(1s);
    settle();
    ASSERT_TRUE(pinged("/t/m-imp"));
    engine()->reportPosition(10s);
    engine()->reportCompleted();
    ASSERT_TRUE(until([&] { return !playback->inAdBreak() && openedUrl() == u"http://cdn.test/film.mp4"; }));
    ASSERT_TRUE(pinged("/t/m-complete"));
    EXPECT_FALSE(playback->error());

    // The content came back at the break; going back before it and across again plays nothing.
    ASSERT_TRUE(until([&] { return !playback->opening(); }));
    engine()->reportDuration(20min);
    engine()->reportPosition(9min);
    settle();
    engine()->reportPosition(10min + 30s);
    settle();
    advance(1s);
    EXPECT_FALSE(playback->inAdBreak());
    EXPECT_EQ(openedUrl(), u"http://cdn.test/film.mp4");
}

TEST_F(PlaybackVastTest, LaterBreaksAreFetchedOnceTheContentPlaysAndThenPlayAtTheirPlace) {
    answer("/vmap", "<VMAP><AdBreak timeOffset=\"00:10:00\"><AdSource><AdTagURI>" + url("/mid") +
                        "</AdTagURI></AdSource></AdBreak><AdBreak timeOffset=\"end\"><AdSource><AdTagURI>" +
                        url("/post") + "</AdTagURI></AdSource></AdBreak></VMAP>");
    answer("/mid", vast({"m"}));
    answer("/post", vast({"p"}));
    auto opening = start(playback->open(film("/vmap"), true));
    ASSERT_TRUE(spinUntil([&] { return playback->vast().schedule().has_value(); }));
    ASSERT_TRUE(until([&] { return opening->done; }));
    EXPECT_EQ(openedUrl(), u"http://cdn.test/film.mp4");
    // The content's start waited for neither tag.
    EXPECT_EQ(hitCount("/mid"), 0);
    EXPECT_EQ(hitCount("/post"), 0);
    ASSERT_EQ(playback->vast().schedule()->midrolls.size(), 1);
    EXPECT_TRUE(playback->vast().schedule()->midrolls[0].ads.isEmpty());

    // The first tick of the content fetches both, once.
    engine()->reportDuration(20min);
    engine()->reportPosition(1s);
    settle();
    ASSERT_TRUE(spinUntil(
        [&] { return playback->vast().schedule() && !playback->vast().schedule()->hasLaterTags(); }));
    EXPECT_EQ(hitCount("/mid"), 1);
    EXPECT_EQ(hitCount("/post"), 1);
    ASSERT_EQ(playback->vast().schedule()->midrolls[0].ads.size(), 1);

    // Crossing ten minutes plays the fetched break.
    engine()->reportPosition(10min + 1s);
    ASSERT_TRUE(until([&] { return playback->inAdBreak() && openedUrl() == u"http://ads.test/m.mp4"; }));
    EXPECT_EQ(hitCount("/mid"), 1) << "each tag once";
    EXPECT_EQ(hitCount("/post"), 1);
    EXPECT_FALSE(playback->error());
}

TEST_F(PlaybackVastTest, APostRollWhoseTagIsStillOnItsWayIsAwaitedAtTheEnd) {
    answer("/vmap", "<VMAP><AdBreak timeOffset=\"end\"><AdSource><AdTagURI>" + url("/post") +
                        "</AdTagURI></AdSource></AdBreak></VMAP>");
    answer("/post", vast({"p"}));
    auto opening = start(playback->open(film("/vmap"), true));
    ASSERT_TRUE(spinUntil([&] { return playback->vast().schedule().has_value(); }));
    ASSERT_TRUE(until([&] { return opening->done; }));
    // The content's first tick is its end: the tag's fetch has only just begun.
    engine()->reportDuration(20min);
    engine()->reportPosition(20min);
    engine()->reportCompleted();
    ASSERT_TRUE(spinUntil([&] { return playback->inAdBreak() && openedUrl() == u"http://ads.test/p.mp4"; }));
    EXPECT_EQ(hitCount("/post"), 1);
}

TEST_F(PlaybackVastTest, AnAdThatStopsMovingOrNeverStartsGivesWayAfterFiveSeconds) {
    answer("/pod", vast({"stuck", "dead"}));
    auto opening = start(playback->open(film("/pod"), true));
    // The tag is fetched in real time; the session's own waits run on the fake clock.
    ASSERT_TRUE(spinUntil([&] { return playback->vast().schedule().has_value(); }));
    ASSERT_TRUE(until([&] { return playback->inAdBreak() && openedUrl() == u"http://ads.test/stuck.mp4"; }));
    ASSERT_TRUE(until([&] { return opening->done; }));
    engine()->reportPosition(1s);
    settle();
    // No progress past 1 s: after five seconds the ad reports 405 and the next one opens; the
    // next never starts at all and gives way to the film the same way.
    engine()->setAutoReport(false);
    advance(4s);
    EXPECT_EQ(openedUrl(), u"http://ads.test/stuck.mp4");
    ASSERT_TRUE(until([&] { return openedUrl() == u"http://cdn.test/film.mp4"; }, 10s));
    ASSERT_TRUE(pinged("/t/stuck-err?e=405"));
    ASSERT_TRUE(pinged("/t/dead-err?e=405"));
    EXPECT_FALSE(playback->inAdBreak());
    ASSERT_TRUE(until([&] { return !playback->opening(); }));
    EXPECT_FALSE(playback->error()) << "an ad's failure is not the session's error";
}

TEST_F(PlaybackVastTest, SkippingOpensAtTheOffsetAndEventsGoOncePerAd) {
    answer("/skip", vast({"s"}, "skipoffset=\"00:00:05\""));
    auto opening = start(playback->open(film("/skip"), true));
    // The tag is fetched in real time; the session's own waits run on the fake clock.
    ASSERT_TRUE(spinUntil([&] { return playback->vast().schedule().has_value(); }));
    ASSERT_TRUE(until([&] { return playback->inAdBreak() && opening->done; }));
    engine()->reportPosition(1s);
    settle();
    run(playback->transport().togglePlayPause());
    run(playback->transport().togglePlayPause());
    run(playback->transport().togglePlayPause());
    ASSERT_TRUE(pinged("/t/s-pause"));
    ASSERT_TRUE(pinged("/t/s-resume"));

    engine()->reportPosition(4900ms);
    settle();
    EXPECT_FALSE(playback->vast().canSkipAd());
    run(playback->vast().skipAd());
    EXPECT_TRUE(playback->inAdBreak());
    engine()->reportPosition(5000ms);
    settle();
    EXPECT_TRUE(playback->vast().canSkipAd());
    auto skipping = start(playback->vast().skipAd());
    ASSERT_TRUE(until([&] { return skipping->done && openedUrl() == u"http://cdn.test/film.mp4"; }));
    ASSERT_TRUE(pinged("/t/s-skip"));
    EXPECT_EQ(hitCount("/t/s-pause"), 1);
    EXPECT_EQ(hitCount("/t/s-complete"), 0);
}

} // namespace zelv::test
