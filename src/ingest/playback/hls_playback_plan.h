#pragma once

// The one download of a possible HLS master before the engine opens it: through the shared head
// reader (it gives up on a media body at once), screened for DRM, parsed into a plan.

#include "foundation/network/http_client.h"
#include "models/header_map.h"
#include "models/playback/hls_master.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace zelv {

class HlsPlanProbe {
public:
    static constexpr std::chrono::milliseconds kTimeout{12000};
    // Past this size only a variant tag in the first 4 KiB makes the body worth parsing.
    static constexpr qsizetype kLargeBody = 524288;

    explicit HlsPlanProbe(HttpClientPtr client, std::chrono::milliseconds timeout = kTimeout);

    // None for an address that is not http(s) or not worth probing, and for every network,
    // status or parse failure; throws UnsupportedDrmException for a protected playlist.
    QCoro::Task<std::optional<HlsPlaybackPlan>> resolvePlaybackPlan(QString address,
                                                                    std::optional<HeaderMap> headers) const;

private:
    HttpClientPtr m_client;
    std::chrono::milliseconds m_timeout;
};

} // namespace zelv
