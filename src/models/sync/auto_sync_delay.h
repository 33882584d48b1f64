#pragma once

#include "base/date_time.h"

#include <optional>

namespace zelv {

// How long to wait before an automatic profile sync after a local change: soon for urgent
// changes, otherwise at most one sync every five minutes and never sooner than 45 s.
Duration localDirtyAutoSyncDelay(const std::optional<DateTime>& lastSyncAt, const DateTime& now, bool urgent);

} // namespace zelv
