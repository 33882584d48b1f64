#pragma once

// The video surface as the playback session sees it; the interface implements it.

namespace zelv {

class PlayerEngine;

// Where the session's pictures are shown: a video surface of the interface.
class VideoSurfacePort {
public:
    virtual ~VideoSurfacePort() = default;
    // Shows the pictures of this engine (null: black); revision keys the engine it belongs to.
    virtual void showEngine(PlayerEngine* engine, int revision) = 0;
};

} // namespace zelv
