#pragma once

#include "models/epg_program.h"
#include "models/media_item.h"

namespace zelv {

// A live channel with the programme it shows now.
struct LiveChannelProgram {
    MediaItem channel;
    EpgProgram program;
};

} // namespace zelv
