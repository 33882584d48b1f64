#pragma once

// The player's time labels: 1:05:09 past an hour, else 05:09 (or 5:09 unpadded).

#include "base/date_time.h"

#include <QString>

namespace zelv {

// A negative duration shows as zero.
QString formatPlayerClock(Duration d, bool padMinutes = true);

} // namespace zelv
