/*
 * Narrows lists of TMDB hits in two static passes: one drops repeated ids, the other turns hits
 * into local titles through the index it is handed. Both keep the input's order and touch no
 * object state. The base fetch answers at once with empty lists and failed left false.
 */
#include "services/metadata/tmdb_local_discovery.h"

#include "ingest/metadata/simkl_match_index.h"

#include <QSet>

namespace zelv {

QCoro::Task<TmdbDiscoveryLists> TmdbLocalDiscovery::fetchLists(TmdbCredentials) {
    co_return TmdbDiscoveryLists{};
}

QList<TmdbSearchHit> TmdbLocalDiscovery::dedupeHits(const QList<TmdbSearchHit>& hits) {
    QList<TmdbSearchHit> out;
    QSet<int64_t> seen;
    for (const TmdbSearchHit& h : hits) {
        if (seen.contains(h.id)) continue;
        seen.insert(h.id);
        out.append(h);
    }
    return out;
}

QList<MediaItem> TmdbLocalDiscovery::matchHits(const std::function<bool(const MediaItem&)>& accept,
                                               const QList<TmdbSearchHit>& hits,
                                               const SimklMatchIndex& index) {
    QList<MediaItem> out;
    QSet<QString> taken;
    for (const TmdbSearchHit& hit : hits) {
        if (out.size() >= kMatchLimit) break;
        const std::optional<MediaItem> m =
            index.match(SimklIds{.tmdb = hit.id}, hit.title, hit.year,
                        hit.mediaType == u"tv" ? MatchKind::show : MatchKind::film);
        if (!m || m->kind() == MediaKind::live || m->kind() == MediaKind::catchup || m->isEpisode()) continue;
        if (accept && !accept(*m)) continue;
        // A TMDB id of 1 or more is the identity, so two hits landing on local items with id 603
        // share the key tmdb:603 and the second is dropped. Otherwise the item's own id and
        // lowercased title serve.
        const QString key = m->tmdbId() && *m->tmdbId() >= 1
                                ? QString(QStringLiteral("tmdb:") + QString::number(*m->tmdbId()))
                                : QString(m->id() + u':' + m->title().toLower());
        if (taken.contains(key)) continue;
        taken.insert(key);
        out.append(*m);
    }
    return out;
}

} // namespace zelv
