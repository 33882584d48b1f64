#pragma once

// Where the library hands watch positions for the tracking services (Simkl, Serializd): each
// recorded position, the forced ones at a stop or a user's mark, the queue restored at start-up
// and its flush when a link returns. The services' syncs are not part of this build, so the
// program holds the unavailable scrobbler, which sends nothing and leaves the stored queues as
// they are for a build that has them.

#include "foundation/files/json_map.h"
#include "models/media_item.h"
#include "models/pending_serializd_scrobble.h"
#include "services/service_availability.h"

#include <QList>

namespace zelv {

class TrackerScrobbler : public ServiceAvailability {
public:
    // A position of the item was recorded; forced at a stop, a leave or a user's mark.
    virtual void scrobble(const MediaItem& item, bool forced) = 0;
    // The queues read back at start-up.
    virtual void restorePending(QList<JsonMap> simkl, QList<PendingSerializdScrobble> serializd) = 0;
    // Sends the queued scrobbles (a link came back).
    virtual void flushPending() = 0;
};

class UnavailableTrackerScrobbler final : public TrackerScrobbler {
public:
    bool available() const override { return false; }
    void scrobble(const MediaItem& item, bool forced) override;
    void restorePending(QList<JsonMap> simkl, QList<PendingSerializdScrobble> serializd) override;
    void flushPending() override;

    // What reached it, for the support log and the tests of the wiring.
    int scrobbles() const { return m_scrobbles; }
    int restored() const { return m_restored; }
    int flushes() const { return m_flushes; }

private:
    int m_scrobbles = 0;
    int m_restored = 0;
    int m_flushes = 0;
};

} // namespace zelv
