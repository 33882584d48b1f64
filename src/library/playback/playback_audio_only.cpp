/*
 * Looks for cheap evidence on the item first and asks the engine only when that gives no answer.
 * isAudioOnly returns at the first hit on tags or, for a live item, on the address; otherwise the
 * engine's properties are copied into plain facts, which another demuxerLooksAudioOnly overload
 * judges. No result is kept, so a later call sees tracks that have appeared since.
 */
#include "library/playback/playback_audio_only.h"

#include "library/playback/engine/player_engine.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "models/playback/media_tags.h"

#include <QVariantMap>

namespace zelv {

EngineTrackFacts engineTrackFacts(const PlayerEngine* engine) {
    EngineTrackFacts facts;
    if (!engine) return facts;
    facts.hasPlayer = true;
    const QVariantMap params = engine->property(QStringLiteral("video-params")).toMap();
    // An absent key converts to 0, so a size of 0 means the engine reports no picture size.
    facts.videoWidth = params.value(QStringLiteral("w")).toInt();
    facts.videoHeight = params.value(QStringLiteral("h")).toInt();
    for (const QVariant& entry : engine->property(QStringLiteral("track-list")).toList()) {
        const QVariantMap track = entry.toMap();
        EngineTrackFacts::Track t;
        t.id = track.value(QStringLiteral("id")).toString();
        t.width = track.value(QStringLiteral("demux-w")).toInt();
        t.height = track.value(QStringLiteral("demux-h")).toInt();
        const QString type = track.value(QStringLiteral("type")).toString();
        // Other track types, such as subtitles, are left out.
        if (type == u"video")
            facts.videoTracks.append(t);
        else if (type == u"audio")
            facts.audioTracks.append(t);
    }
    return facts;
}

bool demuxerLooksAudioOnly(const PlaybackProvider& playback) {
    const PlaybackState& state = playback.state();
    if (!state.item || state.opening) return false;
    return demuxerLooksAudioOnly(engineTrackFacts(state.player.get()), state.item->kind() == MediaKind::live);
}

bool isAudioOnly(const PlaybackProvider& playback) {
    const PlaybackState& state = playback.state();
    const std::optional<MediaItem>& subject = state.item ? state.item : state.liveChannel;
    if (subject) {
        if (mediaTagsIndicateAudioOnly(subject->tags())) return true;
        if (subject->kind() == MediaKind::live && looksLikeAudioOnlyUrl(subject->playUrl())) return true;
    }
    // With only a live channel and no item, this gives false.
    return demuxerLooksAudioOnly(playback);
}

} // namespace zelv
