// The source sync's writes into the live and on-demand databases.

#include "ingest/plans/vod_ingest_plan.h"
#include "library/core/library_provider.h"
#include "storage/live/live_channel_db.h"

namespace zelv {

QCoro::Task<> LibraryProvider::replaceLiveSourceInDb(QList<MediaItem> channels, QString sourceId) {
    co_await m_liveDb->replaceSourceLive(std::move(channels), {}, {}, sourceId);
    co_await refreshLiveDbSourceIds();
    bumpLiveDbRevision();
}

QCoro::Task<> LibraryProvider::replaceLiveSourceFromPacked(std::shared_ptr<LiveIngestPlan> plan,
                                                           QString sourceId) {
    (void)plan;
    (void)sourceId;
    co_return;
}

QCoro::Task<> LibraryProvider::refreshLiveDbSourceIds() {
    try {
        m_liveDbSourceIds = co_await m_liveDb->listSourceIds();
    } catch (const std::exception&) {
        // The set stays as it was.
    }
}

// Until the on-demand database is switched on, titles stay in memory.
QCoro::Task<> LibraryProvider::applyVodPlan(std::shared_ptr<VodIngestPlan> plan, bool replace,
                                            QString sourceId) {
    (void)plan;
    (void)replace;
    (void)sourceId;
    co_return;
}

QCoro::Task<LibraryProvider::ImportedVodTake>
LibraryProvider::takeImportedVodToSqlite(QList<MediaItem> items, bool replace, QString sourceId) {
    (void)replace;
    (void)sourceId;
    co_return ImportedVodTake{-1, std::move(items)};
}

QCoro::Task<> LibraryProvider::enableVodDb(QString reason) {
    (void)reason;
    co_return;
}

QCoro::Task<> LibraryProvider::refreshVodDbSourceIds() {
    co_return;
}

} // namespace zelv
