// Keeping references to sources sound: the data of sources that no longer exist is dropped, and
// history and my-list items whose source is gone are re-attached to a current source when one
// clearly owns them. Stream and series ids collide across providers, so those keys heal only to a
// source of the kind the item's origin names; a key seen under two sources heals nothing.

#include "library/sources/sources_theme.h"

#include "base/log_hook.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/live/live_theme.h"
#include "library/vod/vod_theme.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"

namespace zelv {

namespace {

std::optional<QString> trimmedKey(const std::optional<QString>& v) {
    if (!v) return std::nullopt;
    QString t = v->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

} // namespace

QCoro::Task<> SourcesTheme::loadSourcesFromStore() {
    try {
        QList<IptvSource> loaded = co_await m_lib.store().loadSources();
        m_sourcesUnreadable = false;
        setSources(std::move(loaded));
        markSourceListLoaded();
    } catch (const UnreadableSectionError& e) {
        m_sourcesUnreadable = true;
        logW(u"sources", QStringLiteral("source list unreadable; keeping it: ") + e.message());
        Q_EMIT sourceListRead();
    }
}

QCoro::Task<> SourcesTheme::pruneUnknownSourceCaches() {
    // An unreadable list says nothing about which sources exist.
    if (m_sourcesUnreadable) co_return;
    QSet<QString> known;
    for (const IptvSource& s : m_sources)
        known.insert(s.id());
    QSet<QString> dropped;
    try {
        dropped = co_await m_lib.liveDb().pruneUnknownSources(known);
    } catch (const std::exception& e) {
        logW(u"live", QStringLiteral("prune unknown sources failed: ") + errorText(e));
        dropped.clear();
    }
    if (!dropped.isEmpty()) {
        m_lib.live().forgetLiveDbSources(dropped);
        for (const QString& id : dropped)
            m_lib.taskScope().start(m_lib.store().deleteSourcePassword(id));
        QStringList ids(dropped.begin(), dropped.end());
        ids.sort();
        logI(u"live",
             QStringLiteral("pruned dropped sources n=%1 ids=%2").arg(ids.size()).arg(ids.join(u',')));
    }
    // The on-demand cache keeps only known sources' items.
    m_lib.vod().pruneVodStreamCache(known);
    QList<IptvCategory> kept;
    for (const IptvCategory& c : m_lib.live().categories().list()) {
        if (c.sourceId() && known.contains(*c.sourceId())) kept.append(c);
    }
    if (kept.size() != m_lib.live().categories().list().size()) {
        m_lib.live().categories().setList(kept);
        m_lib.taskScope().start(m_lib.store().saveCategories(kept));
    }
    if (!dropped.isEmpty()) {
        co_await m_lib.live().pins().dropPinsWithoutChannels();
        co_await m_lib.live().reloadPinnedLiveChannels();
    }
}

QCoro::Task<bool> SourcesTheme::healOrphanedSourceIds() {
    if (m_sourcesUnreadable) co_return false;
    // The catalogue's keys (item ids, stream and series ids) come from the labels' recovery
    // index, built on a worker: walking 100,000 items here held the loop for two frames.
    LivenessToken alive = m_lib.livenessToken();
    const QHash<QString, QString> owner = co_await recoveryIndexOffLoop();
    if (!alive || m_lib.isDisposed() || m_sourcesUnreadable) co_return false;
    QHash<QString, IptvSourceType> typeOf;
    for (const IptvSource& s : m_sources)
        typeOf.insert(s.id(), s.type());
    // An empty owner marks a key seen under two sources; a source removed meanwhile owns nothing.
    auto ownerOf = [&](const QString& key) -> std::optional<QString> {
        const auto it = owner.constFind(key);
        if (it == owner.constEnd() || it->isEmpty() || !typeOf.contains(*it)) return std::nullopt;
        return *it;
    };

    auto guessFor = [&](const MediaItem& item) -> std::optional<QString> {
        if (item.sourceId() && typeOf.contains(*item.sourceId())) return std::nullopt;
        const std::optional<IptvSourceType> wanted = sourceTypeOfOrigin(item.origin());
        if (auto id = ownerOf(item.id()); id && (!wanted || typeOf.value(*id) == *wanted)) return id;
        // Stream and series ids mean something only within one kind of provider.
        if (wanted) {
            for (const std::optional<QString>& raw : {item.seriesId(), item.streamId()}) {
                const std::optional<QString> key = trimmedKey(raw);
                if (!key) continue;
                if (auto id = ownerOf(*key); id && typeOf.value(*id) == *wanted) return id;
            }
        }
        return guessCustomCatalogSourceIdFromPlayUrl(item.playUrl());
    };
    auto healList = [&](const QList<MediaItem>& list, bool& changed) {
        QList<MediaItem> out;
        out.reserve(list.size());
        for (const MediaItem& item : list) {
            if (std::optional<QString> guess = guessFor(item)) {
                MediaItem::CopyWith c;
                c.sourceId = *guess;
                out.append(item.copyWith(c));
                changed = true;
            } else {
                out.append(item);
            }
        }
        return out;
    };
    bool historyChanged = false, watchlistChanged = false;
    QList<MediaItem> history = healList(m_lib.history().history(), historyChanged);
    QList<MediaItem> watchlist = healList(m_lib.watchlist(), watchlistChanged);
    if (!historyChanged && !watchlistChanged) co_return false;
    if (historyChanged) m_lib.history().setHistory(history);
    if (watchlistChanged) m_lib.setWatchlist(watchlist);
    co_await m_lib.persistence()->saveHistory(m_lib.history().history());
    co_await m_lib.store().saveWatchlist(m_lib.watchlist());
    m_lib.noteSyncableChange();
    co_return true;
}

int64_t SourcesTheme::vodCountForSource(const QString& sourceId, int64_t fallback) const {
    int64_t n = 0;
    for (const MediaItem& item : m_lib.vod().vodStreamCache()) {
        if (item.sourceId() == sourceId &&
            (item.kind() == MediaKind::vod || item.kind() == MediaKind::series))
            ++n;
    }
    return n >= 1 ? n : fallback;
}

} // namespace zelv
