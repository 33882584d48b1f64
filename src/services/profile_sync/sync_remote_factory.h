#pragma once

// The remote of a profile's sync settings: none while they are not configured.

#include "models/sync_settings.h"
#include "services/profile_sync/sync_remote.h"

#include <functional>
#include <memory>

namespace zelv {

// Told of the settings with new Google tokens after a refresh.
using SyncTokenListener = std::function<void(const SyncSettings&)>;

// clients: the profile's scope clients the remote sends through while there are any.
std::unique_ptr<SyncRemote> createSyncRemote(const SyncSettings& settings, SyncTokenListener onTokens = {},
                                             SyncClientSource clients = {});

} // namespace zelv
