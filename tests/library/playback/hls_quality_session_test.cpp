// The HLS plan and quality picks on the scripted engine, with masters served by a local HTTP
// server: the master opened whole or one variant of it, the offered qualities, a lock carried
// out in place through the engine's video tracks or by reopening where playback stands.

#include "foundation/network/curl_http_client.h"
#include "ingest/playback/drm_detect.h"
#include "library/playback/hls_quality_session.h"
#include "library/playback/playback_state.h"
#include "library/playback/playback_test_env.h"

#include "support/test_servers.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace zelv::test {
namespace {

// Each variant carries its own sound, as no separate audio is listed, so the master can be opened
// whole. The relative names resolve against the master's folder, giving /muxed/v120.m3u8 for the
// second.
constexpr const char* kMuxed = "#EXTM3U\n"
                               "#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x240\n"
                               "v240.m3u8\n"
                               "#EXT-X-STREAM-INF:BANDWIDTH=100000,RESOLUTION=160x120\n"
                               "v120.m3u8\n";
// The same two variants, but their sound is a separate French playlist in group "a". That
// difference makes the session open a single variant and add the audio as a track of the item.
constexpr const char* kDemuxed = "#EXTM3U\n"
                                 "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",LANGUAGE=\"fr\",URI=\"fr.m3u8\"\n"
                                 "#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x240,AUDIO=\"a\"\n"
                                 "v240.m3u8\n"
                                 "#EXT-X-STREAM-INF:BANDWIDTH=100000,RESOLUTION=160x120,AUDIO=\"a\"\n"
                                 "v120.m3u8\n";

class HlsQualitySessionTest : public PlaybackTestEnv {
protected:
    void SetUp() override {
        // The probes go to the local server over a real client.
        LibraryTestEnv::SetUp();
        // The client factory is replaced in the options before the provider is built from them.
        // The playback provider comes after the library because it takes a raw pointer to it.
        LibraryProviderOptions o = options();
        o.createDirectClient = [] { return std::make_shared<CurlHttpClient>(); };
        library = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, o);
        library->sources().markSourceListLoaded();
        playback = std::make_unique<PlaybackProvider>(library.get(), engines);
        changes = countChanges(*playback);
        serveText("/muxed/master.m3u8", kMuxed);
        serveText("/demuxed/master.m3u8", kDemuxed);
        serveText("/drm/master.m3u8", "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\"\n"
                                      "#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n");
        server.start();
    }
    void serveText(const char* path, const char* body) {
        // The handler keeps the bare pointer, not a copy of the text, so the body must live as
        // long as the server; the string constants passed here do.
        server.routes().Get(path, [this, body](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content(body, "application/vnd.apple.mpegurl");
        });
    }
    HlsQualitySession& hls() { return playback->hls(); }
    // Needs an engine that has been created and is still alive, so call it only after playback has
    // made one.
    FakePlayerEngine& engine() { return *engines->last(); }
    QString url(const QString& path) const { return server.url(path); }
    MediaItem film(const QString& path) { return makeItem(path, url(path)); }
    // Reduces each recorded open to its address and start, so user agent, languages and tracks
    // don't disturb the comparison: "open U start=12.000 alang=fr" becomes "U start=12.000". The
    // split relies on addresses without spaces. Only calls since the last takeCalls() are seen.
    QStringList opens() {
        QStringList lines;
        for (const QString& line : engine().calls())
            if (line.startsWith(u"open "_s)) {
                const QStringList words = line.split(u' ');
                QString open = words.at(1);
                for (const QString& w : words)
                    if (w.startsWith(u"start="_s)) open += u' ' + w;
                lines << open;
            }
        return lines;
    }
    // libmpv lists a master's variants as video tracks of one stream.
    void reportVariantTracks() {
        // Ids count separately for each type, which is why a video and an audio track both have id
        // 1. The heights 240 and 120 match the variants of the masters above and let a picked
        // variant be turned into a track id. This stores the list without raising tracksChanged.
        engine().reportProperty(
            u"track-list"_s,
            QVariantList{QVariantMap{{u"type"_s, u"video"_s}, {u"id"_s, 1}, {u"demux-h"_s, 240}},
                         QVariantMap{{u"type"_s, u"video"_s}, {u"id"_s, 2}, {u"demux-h"_s, 120}},
                         QVariantMap{{u"type"_s, u"audio"_s}, {u"id"_s, 1}}});
    }

    LocalHttpServer server;
    int requests = 0;
};

TEST_F(HlsQualitySessionTest, AMuxedMasterOpensWholeAndLocksInPlace) {
    runTask(playback->open(film(u"/muxed/master.m3u8"_s), true));
    ASSERT_FALSE(playback->error()) << playback->errorText().toStdString();
    EXPECT_EQ(opens(), QStringList{url(u"/muxed/master.m3u8"_s)});
    EXPECT_TRUE(playback->state().hlsAbr);
    EXPECT_TRUE(hls().playingHlsMasterUrl());
    const QList<VideoTrackOption> offered = hls().selectableVideoTracks();
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered.at(0).title, u"240p"_s);
    // A variant's id is "hls:" followed by its absolute address, while "auto" stands for the
    // automatic choice.
    EXPECT_EQ(offered.at(1).id, u"hls:"_s + url(u"/muxed/v120.m3u8"_s));
    EXPECT_EQ(hls().selectedVideoTrackId(), u"auto"_s);

    reportVariantTracks();
    // Forgets the first open, so the checks below see only what the pick itself caused.
    engine().takeCalls();
    // The second variant is 120 lines high and the track of that height has id 2, hence "set
    // vid=2". No open may be recorded, since the switch happens inside the running stream.
    runTask(hls().setVideoTrack(offered.at(1).id));
    EXPECT_TRUE(engine().calls().contains(u"set vid=2"_s)) << engine().calls().join(u'\n').toStdString();
    EXPECT_TRUE(opens().isEmpty());
    EXPECT_EQ(hls().selectedVideoTrackId(), offered.at(1).id);

    // Back to automatic, in place as well.
    engine().takeCalls();
    runTask(hls().setVideoTrack(u"auto"_s));
    EXPECT_TRUE(engine().calls().contains(u"set vid=auto"_s));
    EXPECT_EQ(hls().selectedVideoTrackId(), u"auto"_s);
}

TEST_F(HlsQualitySessionTest, TheOutputIsPinnedToTheLargestPictureAndOnlyGrows) {
    // A missing pin reads as 0, so the pair {0, 0} means that nothing is pinned.
    const auto pin = [&] {
        const PlaybackState& s = playback->state();
        return std::pair{s.pinnedOutputWidth.value_or(0), s.pinnedOutputHeight.value_or(0)};
    };
    // The plan's largest variant, before the engine reports any picture.
    runTask(playback->open(film(u"/muxed/master.m3u8"_s), true));
    EXPECT_EQ(pin(), (std::pair{320, 240}));
    engine().reportSize(160, 120);
    settle();
    EXPECT_EQ(pin(), (std::pair{320, 240})) << "a smaller variant leaves the output as it is";

    // Without a plan the engine's picture decides, made even, and it only grows.
    runTask(playback->open(makeItem(u"f"_s, u"http://127.0.0.1:1/f.mp4"_s), true));
    // Smaller than the master's 320x240 on purpose: a pin left over from the load before would not
    // shrink to this size.
    engine().reportSize(200, 150);
    settle();
    EXPECT_EQ(pin(), (std::pair{200, 150})) << "a new load forgets the master's pin";
    engine().reportSize(853, 480);
    settle();
    // The odd width 853 goes down to 852; the height 480 is even already and stays.
    EXPECT_EQ(pin(), (std::pair{852, 480}));
    engine().reportSize(1280, 720);
    settle();
    EXPECT_EQ(pin(), (std::pair{1280, 720}));
    engine().reportSize(640, 360);
    settle();
    EXPECT_EQ(pin(), (std::pair{1280, 720}));
    // Stopping drops the pin altogether, where a smaller picture only left it alone.
    runTask(playback->stop());
    EXPECT_EQ(pin(), (std::pair{0, 0}));
}

TEST_F(HlsQualitySessionTest, TheSameMasterWithAnotherQueryKeepsTheLock) {
    runTask(playback->open(film(u"/muxed/master.m3u8"_s), true));
    reportVariantTracks();
    // The lock is made by variant address, and that address is what must survive the next open.
    runTask(hls().setVideoTrack(u"hls:"_s + url(u"/muxed/v120.m3u8"_s)));
    // Both the item's key and the query differ from the first open. Only the address before the
    // query is the same, and that is enough to keep the lock.
    runTask(playback->open(makeItem(u"again"_s, url(u"/muxed/master.m3u8?session=2"_s)), true));
    EXPECT_FALSE(playback->state().hlsQualityAuto);
    EXPECT_EQ(playback->state().hlsLockedVariantUrl, url(u"/muxed/v120.m3u8"_s));
    // Another master starts automatic.
    runTask(playback->open(film(u"/demuxed/master.m3u8"_s), true));
    EXPECT_TRUE(playback->state().hlsQualityAuto);
    EXPECT_FALSE(playback->state().hlsLockedVariantUrl);
}

TEST_F(HlsQualitySessionTest, ADemuxedMasterOpensTheBestVariantAndReopensForAPick) {
    runTask(playback->open(film(u"/demuxed/master.m3u8"_s), true));
    ASSERT_FALSE(playback->error()) << playback->errorText().toStdString();
    // The variant with the highest bandwidth, 400000, is opened directly. The engine then has no
    // other variant to switch to, so hlsAbr is false.
    EXPECT_EQ(opens(), QStringList{url(u"/demuxed/v240.m3u8"_s)});
    EXPECT_FALSE(playback->state().hlsAbr);
    ASSERT_EQ(playback->item()->audioTracks().size(), 1);
    EXPECT_EQ(playback->item()->audioTracks().first().url(), url(u"/demuxed/fr.m3u8"_s));

    // Gives the reopen a place to resume from: 12 seconds must come back as start=12.000 in the
    // new open line.
    engine().reportPosition(12s);
    settle();
    engine().takeCalls();
    runTask(hls().setVideoTrack(u"hls:"_s + url(u"/demuxed/v120.m3u8"_s)));
    // Exactly one open, of the picked variant; the address of the master itself never goes to the
    // engine here.
    EXPECT_EQ(opens(), QStringList{url(u"/demuxed/v120.m3u8"_s) + u" start=12.000"_s});
    EXPECT_EQ(playback->state().qualityRetuneDepth, 0);
}

TEST_F(HlsQualitySessionTest, NoPlanLeavesTheAddressAndDrmStopsTheOpen) {
    // A missing playlist: no plan, the address as it was.
    runTask(playback->open(film(u"/none/master.m3u8"_s), true));
    // No route serves this path, so the probe finds no playlist and the engine gets the address
    // unchanged.
    EXPECT_EQ(opens(), QStringList{url(u"/none/master.m3u8"_s)});
    EXPECT_TRUE(playback->state().hlsVariants.isEmpty());
    // A film is not probed at all.
    const int before = requests;
    runTask(playback->open(film(u"/movie/a.mp4"_s), true));
    EXPECT_EQ(requests, before);

    runTask(playback->open(film(u"/drm/master.m3u8"_s), true));
    ASSERT_TRUE(playback->error());
    // Compared without regard to case, so only the mention of DRM matters and not the wording
    // around it.
    EXPECT_TRUE(playback->errorText().contains(u"DRM"_s, Qt::CaseInsensitive))
        << playback->errorText().toStdString();
}

} // namespace
} // namespace zelv::test
