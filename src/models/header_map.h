#pragma once

// Request headers sent with a play URL. Order matters (a user agent that is set last is
// written last), and names keep the letter case in which they were written.

#include "base/ordered_map.h"

#include <QString>

namespace zelv {

using HeaderMap = OrderedMap<QString>;

} // namespace zelv
