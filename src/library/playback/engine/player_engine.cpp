#include "library/playback/engine/player_engine.h"

// The interface's signals are generated for this file.
