#include "ui/widgets/player/stream_stats_overlay_state.h"

#include "library/playback/engine/player_engine.h"
#include "library/playback/playback_provider.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/video/render_pacer.h"

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

std::optional<int64_t> intOf(const QVariant& v) {
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok ? std::optional<int64_t>(n) : std::nullopt;
}

std::optional<double> doubleOf(const QVariant& v) {
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<QString> textOf(const QVariant& v) {
    if (!v.isValid() || v.toString().isEmpty()) return std::nullopt;
    return v.toString();
}

} // namespace

PlayerStreamState playerStreamStateFrom(const std::function<QVariant(const QString&)>& property) {
    PlayerStreamState s;
    const QVariantMap video = property(u"video-params"_s).toMap();
    s.videoDisplayWidth = intOf(video.value(u"dw"_s));
    s.videoDisplayHeight = intOf(video.value(u"dh"_s));
    s.videoRotate = intOf(video.value(u"rotate"_s));
    for (const QVariant& entry : property(u"track-list"_s).toList()) {
        const QVariantMap track = entry.toMap();
        if (track.value(u"type"_s).toString() != u"video"_s || !track.value(u"selected"_s).toBool()) continue;
        s.trackDemuxWidth = intOf(track.value(u"demux-w"_s));
        s.trackDemuxHeight = intOf(track.value(u"demux-h"_s));
        s.trackDemuxFps = doubleOf(track.value(u"demux-fps"_s));
        s.trackDemuxBitrate = intOf(track.value(u"demux-bitrate"_s));
        s.trackCodec = textOf(track.value(u"codec"_s));
        break;
    }
    s.audioSampleFormat = textOf(property(u"audio-params"_s).toMap().value(u"format"_s));
    s.audioBitrate = doubleOf(property(u"audio-bitrate"_s));
    s.demuxerCacheTime = doubleOf(property(u"demuxer-cache-time"_s));
    s.timePos = doubleOf(property(u"time-pos"_s));
    return s;
}

StreamStatsOverlayState::StreamStatsOverlayState(QObject* parent) : QObject(parent) {
    m_ticker = UiClock::instance().newTimer([this] {
        if (RenderPacer* pacer = RenderPacer::of(m_window))
            pacer->whenIdle(this, [this] { refresh(); });
        else
            refresh();
    });
    m_ticker->start(kRefresh, true);
}

StreamStatsOverlayState::~StreamStatsOverlayState() {
    m_ticker->stop();
}

void StreamStatsOverlayState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    disconnect(m_connection);
    m_playback = playback;
    if (playback)
        m_connection = connect(playback, &PlaybackProvider::sessionChanged, this, [this] {
            if (enabled() == m_enabled) return;
            m_enabled = enabled();
            Q_EMIT enabledChanged();
        });
    m_enabled = enabled();
    Q_EMIT playbackChanged();
    Q_EMIT enabledChanged();
    refresh();
}

void StreamStatsOverlayState::setWindow(QQuickWindow* window) {
    if (window == m_window) return;
    m_window = window;
    Q_EMIT windowChanged();
}

bool StreamStatsOverlayState::enabled() const {
    return m_playback && m_playback->state().showStreamStats;
}

void StreamStatsOverlayState::refresh() {
    ++m_refreshes;
    QStringList lines;
    if (m_playback) {
        if (const PlayerEngine* engine = m_playback->state().player.get())
            lines = StreamStatsSnapshot::fromPlayer(playerStreamStateFrom([engine](const QString& name) {
                        return engine->property(name);
                    })).lines();
    }
    if (lines == m_lines) return;
    m_lines = lines;
    Q_EMIT linesChanged();
}

} // namespace zelv
