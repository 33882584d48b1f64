#include "library/playback/playback_audio_only.h"

#include "fake_player_engine.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "support/coro_test.h"

#include <QVariantMap>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

MediaItem channel(QString url, QStringList tags = {}, MediaKind kind = MediaKind::live) {
    MediaItem::Data d;
    d.id = u"ch-1"_s;
    d.title = u"Channel"_s;
    d.playUrl = std::move(url);
    d.kind = kind;
    d.origin = MediaOrigin::iptvM3u;
    d.tags = std::move(tags);
    return MediaItem(std::move(d));
}

QVariant track(const QString& type, int id, int w = 0, int h = 0) {
    QVariantMap t{{u"type"_s, type}, {u"id"_s, id}};
    if (w) t.insert(u"demux-w"_s, w);
    if (h) t.insert(u"demux-h"_s, h);
    return t;
}

} // namespace

TEST(PlaybackAudioOnly, TagsAddressesAndTracks) {
    auto engines = std::make_shared<FakePlayerEngineFactory>();
    PlaybackProvider playback(nullptr, engines);
    EXPECT_FALSE(isAudioOnly(playback));

    // An on-demand open makes the engine; the session then holds a live channel (its open would
    // wait for the stream to start).
    runTask(playback.open(channel(u"http://127.0.0.1:9/film.mp4"_s, {}, MediaKind::vod), true));
    FakePlayerEngine* engine = engines->last();
    ASSERT_TRUE(engine);
    EXPECT_FALSE(isAudioOnly(playback));
    playback.state().item = channel(u"http://127.0.0.1:9/live/1.ts"_s);
    // A live channel whose engine knows no track yet and shows no picture.
    EXPECT_TRUE(isAudioOnly(playback));
    engine->reportTracks(QVariantList{track(u"audio"_s, 1)});
    EXPECT_TRUE(isAudioOnly(playback));
    engine->reportTracks(QVariantList{track(u"video"_s, 1, 1280, 720), track(u"audio"_s, 1)});
    EXPECT_FALSE(isAudioOnly(playback));
    engine->reportTracks(QVariantList{track(u"audio"_s, 1)});
    engine->reportProperty(u"video-params"_s, QVariantMap{{u"w"_s, 640}, {u"h"_s, 360}});
    EXPECT_FALSE(isAudioOnly(playback));

    // The tag and the address decide whatever the engine shows; the live channel stands in for a
    // catch-up item.
    playback.state().item = channel(u"http://127.0.0.1:9/live/2.ts"_s, {u" Audio-Only "_s});
    EXPECT_TRUE(isAudioOnly(playback));
    playback.state().item.reset();
    playback.state().liveChannel = channel(u"http://127.0.0.1:9/radio/stream.mp3/"_s);
    EXPECT_TRUE(isAudioOnly(playback));
    playback.state().liveChannel = channel(u"http://127.0.0.1:9/films/stream.mp3"_s, {}, MediaKind::vod);
    EXPECT_FALSE(isAudioOnly(playback));
    playback.dispose();
}
