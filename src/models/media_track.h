#pragma once

// The small records that travel inside or beside a MediaItem: sidecar tracks and skip segments.

#include "models/external_audio.h"
#include "models/external_subtitle.h"
#include "models/media_segment.h"
#include "models/media_segment_bundle.h"
