#include "library/history/history_theme.h"

#include "library/core/not_built.h"

namespace zelv {

namespace {

QString tagOf(StartupTrackerJob job) {
    for (const StartupTrackerJobSpec& spec : kStartupTrackerJobs)
        if (spec.job == job) return QString::fromLatin1(spec.tag);
    return {};
}

} // namespace

HistoryTheme::HistoryTheme(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

void HistoryTheme::setHistory(QList<MediaItem> items) {
    m_history = std::move(items);
    ++m_historyStamp;
    Q_EMIT historyChanged();
}

void HistoryTheme::notBuilt(const QString& member, const QStringList& args) {
    noteNotBuilt(u"history", member);
    Q_EMIT notBuiltReached(member, args);
}

void HistoryTheme::scheduleTrackerRelinkOnCatalogGrowth(const QString& reason) {
    notBuilt(QStringLiteral("scheduleTrackerRelinkOnCatalogGrowth"), {reason});
}

QCoro::Task<> HistoryTheme::runTrackerJob(StartupTrackerJob job) {
    notBuilt(QStringLiteral("runTrackerJob"), {tagOf(job)});
    co_return;
}

QCoro::Task<> HistoryTheme::applyInboundTrackerEpisodeProgress(MediaItem series, SeriesInfo info) {
    Q_UNUSED(info);
    notBuilt(QStringLiteral("applyInboundTrackerEpisodeProgress"), {series.id()});
    co_return;
}

void HistoryTheme::refreshWatchlistSeriesDownloads(const QString& sourceId) {
    notBuilt(QStringLiteral("refreshWatchlistSeriesDownloads"), {sourceId});
}

void HistoryTheme::restoreCompletedDownloads(QList<MediaItem> items) {
    notBuilt(QStringLiteral("restoreCompletedDownloads"), {QString::number(items.size())});
}

void HistoryTheme::setDownloadsWifiOnly(bool wifiOnly) {
    notBuilt(QStringLiteral("setDownloadsWifiOnly"),
             {wifiOnly ? QStringLiteral("true") : QStringLiteral("false")});
}

QCoro::Task<> HistoryTheme::persistDownloads() {
    notBuilt(QStringLiteral("persistDownloads"));
    co_return;
}

void HistoryTheme::restorePendingWork(StartupPendingWork work) {
    notBuilt(QStringLiteral("restorePendingWork"),
             {QString::number(work.removeAfterWatch.size()), QString::number(work.simklScrobbles.size()),
              QString::number(work.serializdScrobbles.size())});
}

void HistoryTheme::purgeTombstonedOwnedLibraryRows() {
    notBuilt(QStringLiteral("purgeTombstonedOwnedLibraryRows"));
}

QCoro::Task<> HistoryTheme::clearHistoryTombstone(QString itemId, QString playUrl) {
    notBuilt(QStringLiteral("clearHistoryTombstone"), {itemId, playUrl});
    co_return;
}

std::optional<MediaItem> HistoryTheme::resumeEpisodeForSeries(const MediaItem& series) {
    // Asked per tile: no arguments are recorded.
    Q_UNUSED(series);
    notBuilt(QStringLiteral("resumeEpisodeForSeries"));
    return std::nullopt;
}

bool HistoryTheme::isTrackerListShell(const MediaItem& item) {
    Q_UNUSED(item);
    notBuilt(QStringLiteral("isTrackerListShell"));
    return false;
}

void HistoryTheme::onNetworkRestored() {
    notBuilt(QStringLiteral("onNetworkRestored"));
}

} // namespace zelv
