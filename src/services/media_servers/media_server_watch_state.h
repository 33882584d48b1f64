#pragma once

// The watch state a media-server client carries besides its catalogue: the server's progress of
// an item, its played flag and the playback reports. A client without it (the unavailable ones
// of this build) does not implement this; the library then keeps the local record only.

#include "base/date_time.h"
#include "models/iptv_source.h"
#include "services/media_servers/media_server_client.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zelv {

class MediaServerWatchState {
public:
    virtual ~MediaServerWatchState() = default;
    // The item's progress on its server (0.0 to 1.0); none when it has none.
    virtual QCoro::Task<std::optional<double>> remoteProgress(IptvSource source, MediaServerSession session,
                                                              QString itemId) = 0;
    virtual QCoro::Task<> setPlayed(IptvSource source, MediaServerSession session, QString itemId,
                                    bool played) = 0;
    // A playback position (stopped: the session ended there).
    virtual QCoro::Task<> reportProgress(IptvSource source, MediaServerSession session,
                                         std::optional<Duration> duration, bool paused, QString itemId,
                                         Duration position, bool stopped) = 0;
};

// The watch state of a client, or null when it has none.
inline MediaServerWatchState* watchStateOf(MediaServerClient& client) {
    return dynamic_cast<MediaServerWatchState*>(&client);
}

} // namespace zelv
