#pragma once

// The client of Emby sources: the Jellyfin client speaking as Emby ("Emby" in its messages,
// "emby" ids, origin and segment source).

#include "services/media_servers/jellyfin_client.h"

namespace zelv {

class EmbyClient final : public JellyfinClient {
public:
    explicit EmbyClient(HttpClientPtr http, const Clock& clock = Clock::system(),
                        InteractiveWorkGate* gate = nullptr)
        : JellyfinClient(std::move(http), clock, gate, true) {}
};

} // namespace zelv
