// Write-behind: sections are marked dirty in one set and written by whichever of two timers
// fires first (5 s, 45 s); both flush every dirty section.

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/history/history_theme.h"
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library/vod/vod_theme.h"

namespace zelv {

struct LibraryCore::PersistJob {
    PersistTarget target = PersistTarget::catalog;
    std::function<QCoro::Task<>(LibraryPersistence&)> write{};
};

void LibraryCore::markDirty(PersistTarget target) {
    if (!m_dirtyOrder.contains(target)) m_dirtyOrder.append(target);
}

void LibraryCore::schedulePersist(PersistTarget target) {
    if (isDisposed()) return;
    markDirty(target);
    if (!m_persistTimer) {
        m_persistTimer = m_timers->newTimer([this] {
            if (isDisposed()) return;
            m_scope.start(flushPendingWrites());
        });
    }
    // Later marks within the window do not restart it: written at most 5 s after the first.
    if (!m_persistTimer->isActive()) m_persistTimer->start(kPersistDelay, false);
}

void LibraryCore::scheduleSoftPersist(PersistTarget target) {
    if (isDisposed()) return;
    markDirty(target);
    if (!m_softPersistTimer) {
        m_softPersistTimer = m_timers->newTimer([this] {
            if (isDisposed()) return;
            m_scope.start(flushPendingWrites());
        });
    }
    if (!m_softPersistTimer->isActive()) m_softPersistTimer->start(kSoftPersistDelay, false);
}

void LibraryCore::setPlaybackActive(bool active) {
    m_playbackActive = active;
    if (!active && m_catalogPersistHeld) schedulePersist(PersistTarget::catalog);
}

bool LibraryCore::persistTimerRunning() const {
    return m_persistTimer && m_persistTimer->isActive();
}

bool LibraryCore::softPersistTimerRunning() const {
    return m_softPersistTimer && m_softPersistTimer->isActive();
}

void LibraryCore::stopPersistTimers() {
    if (m_persistTimer) m_persistTimer->stop();
    if (m_softPersistTimer) m_softPersistTimer->stop();
}

// The sections are copied out now (cheap: shared values), so the writes need nothing of the
// object once they run; dispose hands this task to the owner.
QCoro::Task<> LibraryCore::flushPendingWrites() {
    stopPersistTimers();
    std::vector<PersistJob> jobs;
    QList<PersistTarget> keep;
    bool historyWritten = false;
    // Started before anything here waits: it takes the catalogue database's connection now, so
    // the write-back of a disposing library still lands.
    std::optional<QCoro::Task<>> vodWrite;
    for (PersistTarget target : std::as_const(m_dirtyOrder)) {
        switch (target) {
        case PersistTarget::vodCache:
            if (!vodWrite) vodWrite.emplace(m_vod->store().writeBackForFlush());
            break;
        case PersistTarget::catalog:
            if (m_playbackActive) {
                // Rewriting a large catalogue would stutter the picture: the next flush after playback.
                m_catalogPersistHeld = true;
                keep.append(target);
                continue;
            }
            m_catalogPersistHeld = false;
            jobs.push_back(
                {target, [items = m_catalog](LibraryPersistence& p) { return p.saveCatalog(items); }});
            break;
        case PersistTarget::localMedia:
            jobs.push_back({target, m_historyTheme->localMediaPersistWrite()});
            break;
        case PersistTarget::history:
            historyWritten = true;
            jobs.push_back({target, m_historyTheme->historyPersistWrite()});
            break;
        case PersistTarget::detailsCache:
            jobs.push_back({target, m_details->cache().persistWrite()});
            break;
        case PersistTarget::segmentCache:
            jobs.push_back({target, [cache = m_segmentCache](LibraryPersistence& p) {
                                return p.saveSegmentCache(cache);
                            }});
            break;
        }
    }
    m_dirtyOrder = keep;
    // The snapshot of the home rows, unless it is the one saved last.
    std::optional<HomeSnapshot::SnapshotWrite> snapshotWrite = m_home->snapshot().takeSnapshotWrite();
    HomeSnapshot* snapshotOwner = &m_home->snapshot();

    std::shared_ptr<LibraryPersistence> persistence = m_persistence;
    LivenessToken alive = m_liveness.token();
    LibraryCore* self = this;
    QList<PersistTarget> failed;
    if (!jobs.empty()) failed = co_await writeSections(persistence, std::move(jobs));
    if (vodWrite) {
        try {
            co_await std::move(*vodWrite);
        } catch (const std::exception& e) {
            logW(u"library", u"persist vodCache failed: " + QString::fromUtf8(e.what()));
            failed.append(PersistTarget::vodCache);
        }
    }
    // A section that failed stays pending: the next timer and the final flush try it again.
    if (alive && !failed.isEmpty()) {
        for (PersistTarget target : std::as_const(failed))
            self->markDirty(target);
        if (!self->isDisposed()) self->scheduleSoftPersist(failed.first());
    }
    if (historyWritten && alive) self->noteSyncableChange();
    if (snapshotWrite)
        co_await HomeSnapshot::writeSnapshot(persistence, std::move(*snapshotWrite), snapshotOwner, alive);
}

QCoro::Task<QList<PersistTarget>> LibraryCore::writeSections(std::shared_ptr<LibraryPersistence> persistence,
                                                             std::vector<PersistJob> jobs) {
    QList<PersistTarget> failed;
    for (const PersistJob& job : jobs) {
        try {
            co_await job.write(*persistence);
        } catch (const std::exception& e) {
            // One failing section does not keep the others from being written.
            failed.append(job.target);
            logW(u"library", u"persist " + toName(job.target) + u" failed: " + QString::fromUtf8(e.what()));
        }
    }
    co_return failed;
}

void LibraryCore::cancelPendingPersist(PersistTarget target) {
    m_dirtyOrder.removeAll(target);
    if (m_dirtyOrder.isEmpty()) stopPersistTimers();
}

} // namespace zelv
