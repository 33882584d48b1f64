#pragma once

// Whether the session plays sound with no picture: the item's tags or address say so, or the
// engine's tracks show audio and no video. The screens show artwork instead of a black video area.

#include "models/playback/audio_stream.h"

namespace zelv {

class PlaybackProvider;
class PlayerEngine;

// What the engine reports of the loaded file (video-params and track-list); hasPlayer false for none.
EngineTrackFacts engineTrackFacts(const PlayerEngine* engine);

// The session's item (else its live channel) is tagged audio-only or is a live item with an audio
// address; otherwise the engine's tracks decide.
bool isAudioOnly(const PlaybackProvider& playback);
bool demuxerLooksAudioOnly(const PlaybackProvider& playback);

} // namespace zelv
