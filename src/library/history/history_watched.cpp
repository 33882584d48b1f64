// The second record of progress that personal media servers keep: the server's progress is
// adopted at an open when it is ahead, positions are reported while an item plays, and the
// user's watched marks set the server's played flag. Server failures never reach the caller.

#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"
#include "services/media_servers/media_server_watch_state.h"

#include <algorithm>

namespace zelv {

namespace {

bool isMediaServerType(IptvSourceType type) {
    return type == IptvSourceType::jellyfin || type == IptvSourceType::emby || type == IptvSourceType::plex;
}

bool isMediaServerOrigin(MediaOrigin origin) {
    return origin == MediaOrigin::jellyfin || origin == MediaOrigin::emby || origin == MediaOrigin::plex;
}

} // namespace

bool HistoryTheme::isMediaServerItem(const MediaItem& item) {
    return item.serverItemId() && item.sourceId() && isMediaServerOrigin(item.origin());
}

std::optional<IptvSource> HistoryTheme::mediaServerSourceOf(const MediaItem& item) const {
    if (!isMediaServerItem(item)) return std::nullopt;
    for (const IptvSource& source : m_lib.sources().sources()) {
        if (source.id() != *item.sourceId()) continue;
        if (!isMediaServerType(source.type())) return std::nullopt;
        return source;
    }
    return std::nullopt;
}

QCoro::Task<MediaItem> HistoryTheme::mergeRemoteProgress(MediaItem item) {
    if (item.kind() == MediaKind::live) co_return item;
    const std::optional<IptvSource> source = mediaServerSourceOf(item);
    if (!source) co_return item;
    const LivenessToken alive = m_lib.livenessToken();
    std::optional<double> remote;
    try {
        MediaServerWatchState* state = watchStateOf(m_lib.sources().clientFor(source->type()));
        if (!state) co_return item;
        const MediaServerSession session = co_await m_lib.sources().sessionFor(*source);
        if (!alive) co_return item;
        state = watchStateOf(m_lib.sources().clientFor(source->type()));
        if (!state) co_return item;
        remote = co_await state->remoteProgress(*source, session, *item.serverItemId());
    } catch (...) {
        co_return item;
    }
    if (!alive || !remote) co_return item;
    const double merged = std::max(item.progress(), std::clamp(*remote, 0.0, 1.0));
    if (merged - item.progress() < kMinRemoteProgressGain) co_return item;
    const MediaItem updated = item.copyWith({.progress = merged});

    // Built from the lists as they are now that the server has answered, so what was recorded
    // while it was asked stays; written behind, as a large catalogue would hold the open.
    const QList<MediaItem>& catalog = m_lib.catalog();
    std::optional<QList<MediaItem>> nextCatalog;
    for (qsizetype i = 0; i < catalog.size(); ++i) {
        if (catalog.at(i).id() != updated.id()) continue;
        if (!nextCatalog) nextCatalog = catalog;
        (*nextCatalog)[i] = updated;
    }
    if (nextCatalog) {
        m_lib.setCatalog(std::move(*nextCatalog));
        m_lib.schedulePersist(PersistTarget::catalog);
    }
    QList<MediaItem> next{updated};
    for (const MediaItem& e : *m_history) {
        if (next.size() >= kHistoryLimit) break;
        if (e.id() != updated.id()) next.append(e);
    }
    installHistory(std::move(next));
    m_lib.schedulePersist(PersistTarget::history);
    notifyWatchProgress(updated, true);
    co_return updated;
}

QCoro::Task<> HistoryTheme::reportServerProgress(MediaItem item, std::optional<Duration> duration,
                                                 bool paused, Duration position, bool stopped) {
    const std::optional<IptvSource> source = mediaServerSourceOf(item);
    if (!source) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    try {
        if (!watchStateOf(m_lib.sources().clientFor(source->type()))) co_return;
        const MediaServerSession session = co_await m_lib.sources().sessionFor(*source);
        if (!alive) co_return;
        MediaServerWatchState* state = watchStateOf(m_lib.sources().clientFor(source->type()));
        if (!state) co_return;
        co_await state->reportProgress(*source, session, duration ? duration : item.duration(), paused,
                                       *item.serverItemId(), position, stopped);
    } catch (...) {
        // The server's record catches up at the next report.
    }
}

QCoro::Task<> HistoryTheme::setServerPlayed(MediaItem item, bool played) {
    const std::optional<IptvSource> source = mediaServerSourceOf(item);
    if (!source) co_return;
    const LivenessToken alive = m_lib.livenessToken();
    try {
        if (!watchStateOf(m_lib.sources().clientFor(source->type()))) co_return;
        const MediaServerSession session = co_await m_lib.sources().sessionFor(*source);
        if (!alive) co_return;
        MediaServerWatchState* state = watchStateOf(m_lib.sources().clientFor(source->type()));
        if (!state) co_return;
        co_await state->setPlayed(*source, session, *item.serverItemId(), played);
    } catch (...) {
        // Ignored: the local history holds the mark.
    }
}

} // namespace zelv
