/*
 * Counts the calls that reach it and sends nothing; the lists given to restorePending are used for
 * their sizes alone.
 */
#include "services/trackers/tracker_scrobbler.h"

#include "base/log_hook.h"

namespace zelv {

void UnavailableTrackerScrobbler::scrobble(const MediaItem& item, bool forced) {
    Q_UNUSED(item);
    Q_UNUSED(forced);
    // Once: every position of every playback reaches here.
    if (m_scrobbles++ == 0)
        logI(u"trackers", QStringLiteral("scrobbles not sent: the tracker sync is not in this build"));
}

void UnavailableTrackerScrobbler::restorePending(QList<JsonMap> simkl,
                                                 QList<PendingSerializdScrobble> serializd) {
    // The total runs on over calls: 2 and 3 entries log 5, and a later restore of one logs 6.
    m_restored += int(simkl.size() + serializd.size());
    if (m_restored > 0)
        logI(u"trackers", u"pending scrobbles kept in store, not sent: " + QString::number(m_restored));
}

void UnavailableTrackerScrobbler::flushPending() {
    ++m_flushes;
}

} // namespace zelv
