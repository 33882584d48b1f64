/*
 * Turns raw search hits into a ranked list with one row per title. Films and series are clustered
 * together with their known variants and looked up in the library's family maps, so hits with
 * different keys can end up as one row. Episodes, live channels and guide hits go through a second
 * pass with keys of their own, and both passes share one set of seen keys. The rows left are
 * scored against the query, sorted and only then cut to the limit.
 */
#include "library/search/search_collapse.h"

#include "base/ordered_map.h"
#include "base/text.h"
#include "ingest/plans/vod_variant_index.h"
#include "ingest/rules/vod_grouping.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_search.h"
#include "library/guide/library_epg.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/iptv_search_query.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zelv {

namespace {

// A film with a season number, an episode number or a series id is left to the second pass. A
// series id made of blanks counts as none.
bool isFamilyCandidate(const MediaItem& item) {
    if (item.kind() == MediaKind::series) return true;
    return item.kind() == MediaKind::vod && !item.seasonNumber() && !item.episodeNumber() &&
           (!item.seriesId() || text::trim(*item.seriesId()).isEmpty());
}

} // namespace

SearchCollapse::SearchCollapse(LibraryContext& ctx, LibraryProvider& lib) : m_lib(lib) {
    Q_UNUSED(ctx);
}

// Goes from the strongest identity to the weakest: the family's group key, then the item id for
// anything but a series, then AniList id, TMDB id, and last the normalised title with the year.
// The prefixes keep the number spaces apart: AniList 100 gives "al:100", TMDB 100 gives
// "tmdb-tv:100". An id of 0 or below counts as absent.
QString SearchCollapse::searchDedupeKey(const MediaItem& item) {
    const bool series = item.kind() == MediaKind::series;
    if (series || (item.kind() == MediaKind::vod && !item.isEpisode()))
        if (const std::optional<QString> key = m_lib.vod().families().canonicalVodGroupKey(item))
            return (series ? QStringLiteral("series:") : QStringLiteral("vod:")) + *key;
    if (!series) return QStringLiteral("id:") + item.id();
    if (item.anilistId().value_or(0) > 0) return QStringLiteral("al:") + QString::number(*item.anilistId());
    if (item.tmdbId().value_or(0) > 0) return QStringLiteral("tmdb-tv:") + QString::number(*item.tmdbId());
    // Without a year the key ends in a bare "|", so a dated and an undated series of the same
    // title stay two rows.
    return QStringLiteral("series:") + VodGrouping::normalizeTitle(item.title()) + u'|' +
           (item.year() ? QString::number(*item.year()) : QString());
}

QList<MediaItem> SearchCollapse::collapseSearchHits(const QList<MediaItem>& hits, int limit,
                                                    const QString& query) {
    if (hits.isEmpty() || limit <= 0) return {};
    VodFamilies& families = m_lib.vod().families();
    QList<MediaItem> candidates;
    QList<MediaItem> rest;
    for (const MediaItem& item : hits)
        (isFamilyCandidate(item) ? candidates : rest).append(item);

    QList<MediaItem> result;
    QSet<QString> seen;
    if (!candidates.isEmpty()) {
        // The variants of the hits join the cluster: one that is no hit can still bridge two hits
        // whose own keys differ.
        OrderedMap<MediaItem> input;
        for (const MediaItem& c : std::as_const(candidates))
            input.insert(c.id(), c);
        for (const MediaItem& c : std::as_const(candidates))
            for (const MediaItem& v : families.vodVariantsFor(c))
                if (!input.contains(v.id())) input.insert(v.id(), v);
        QList<MediaItem> pool;
        pool.reserve(input.size());
        for (const auto& [id, m] : input)
            pool.append(m);
        const OrderedMap<QString> cluster = VodVariantIndex::clusterItems(pool).first;
        static const QHash<QString, QString> kNoMap;
        const VodFamilies::VariantMaps* maps = families.variantMaps();
        const QHash<QString, QString>& index = maps ? maps->canonical : kNoMap;
        const QHash<QString, QString>& identity = families.catalogIdentityLookup().aliasToIdentity;
        // The cluster built from these very hits is asked first, then the library's canonical
        // keys, then the catalogue aliases.
        auto lookup = [&](const QString& k) -> std::optional<QString> {
            if (const QString* v = cluster.find(k)) return *v;
            if (const auto it = index.constFind(k); it != index.cend()) return *it;
            if (const auto it = identity.constFind(k); it != identity.cend()) return *it;
            return std::nullopt;
        };
        for (const MediaItem& c : std::as_const(candidates)) {
            QString familyKey;
            // A key that no map knows stands for itself. If the cluster maps both A and B to A,
            // two hits with those keys both become "vod:A" and the second is skipped.
            if (const std::optional<QString> k = VodGrouping::groupKey(c)) {
                familyKey = QStringLiteral("vod:") + lookup(*k).value_or(*k);
            } else {
                // Without a group key the first alias that a map knows decides; with none known
                // the hit's own id makes it a row of its own.
                for (const QString& alias : VodGrouping::nameGroupAliases(c))
                    if (const std::optional<QString> v = lookup(alias)) {
                        familyKey = QStringLiteral("vod:") + *v;
                        break;
                    }
                if (familyKey.isEmpty()) familyKey = QStringLiteral("id:") + c.id();
            }
            if (seen.contains(familyKey)) continue;
            seen.insert(familyKey);
            // The row is the resolved variant, not the hit, so it may carry an id that was in no
            // hit; scoring below uses this variant too.
            result.append(families.resolveVodVariant(c));
        }
    }
    EpgSearch& epg = m_lib.epg().search();
    for (const MediaItem& item : std::as_const(rest)) {
        // A guide hit is live as well, but its tag sends it here, where the key is its own id, so
        // it is not merged into its channel's row.
        if (item.kind() != MediaKind::live || item.tags().contains(EpgSearch::kTag)) {
            const QString key = searchDedupeKey(item);
            if (seen.contains(key)) continue;
            seen.insert(key);
            result.append(item);
            continue;
        }
        const QString key = EpgSearch::searchLiveFamilyKey(item);
        if (seen.contains(key)) {
            // The copy gets no row of its own; the whole list is passed on so that the channel's
            // existing row can be updated from it.
            epg.mergeSearchLiveCatchup(result, item);
            continue;
        }
        seen.insert(key);
        result.append(item);
    }

    // Each item's score and title key are worked out once, not per comparison: the display
    // title's clean-up costs far more than the comparison itself.
    struct Sorted {
        int score;
        QString titleKey;
        // Points into result, which must not change until the rows have been copied out below.
        const MediaItem* item;
    };
    const QString q = text::trim(query);
    QList<Sorted> sorted;
    sorted.reserve(result.size());
    for (const MediaItem& m : std::as_const(result))
        sorted.append(
            {q.isEmpty() ? 0 : IptvSearchQuery::scoreItem(q, m), VodGrouping::displayTitle(m).toLower(), &m});
    // The order of VodGrouping::compareDisplayTitle behind the score: title, source id, id.
    std::sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
        if (a.score != b.score) return a.score > b.score;
        if (const int byTitle = a.titleKey.compare(b.titleKey)) return byTitle < 0;
        const MediaItem& x = *a.item;
        const MediaItem& y = *b.item;
        if (const int bySource = x.sourceId().value_or(QString()).compare(y.sourceId().value_or(QString())))
            return bySource < 0;
        // std::sort is not stable, so the id decides last and rows of equal score, title and
        // source keep a fixed order.
        return x.id().compare(y.id()) < 0;
    });
    QList<MediaItem> ordered;
    ordered.reserve(std::min<qsizetype>(sorted.size(), limit));
    for (const Sorted& s : std::as_const(sorted)) {
        // Cutting after the sort keeps a strong match that came late in the hits.
        if (ordered.size() >= limit) break;
        ordered.append(*s.item);
    }
    return ordered;
}

} // namespace zelv
