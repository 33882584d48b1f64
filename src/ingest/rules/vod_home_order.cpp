#include "ingest/rules/vod_home_order.h"

#include "base/text.h"
#include "ingest/rules/vod_grouping.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace zelv {

namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

} // namespace

VodHomeKey VodHomeOrder::keyFor(const MediaItem& item, const QStringList& preferredLangs) {
    return {VodGrouping::localeAffinity(item, std::nullopt, preferredLangs),
            VodGrouping::displayTitle(item).toLower()};
}

int VodHomeOrder::compare(const VodHomeKey& ka, const MediaItem& a, const VodHomeKey& kb,
                          const MediaItem& b) {
    if (ka.affinity != kb.affinity) return ka.affinity > kb.affinity ? -1 : 1;
    if (&a.data() == &b.data()) return 0;
    if (const int byTitle = sign(ka.title.compare(kb.title)); byTitle != 0) return byTitle;
    const int bySource = sign(a.sourceId().value_or(QString()).compare(b.sourceId().value_or(QString())));
    if (bySource != 0) return bySource;
    return sign(a.id().compare(b.id()));
}

namespace {

// The items in the order of their keys (one per item).
void sortByKeys(QList<MediaItem>& items, const std::vector<VodHomeKey>& keys) {
    std::vector<qsizetype> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
        return VodHomeOrder::compare(keys[x], items.at(x), keys[y], items.at(y)) < 0;
    });
    QList<MediaItem> sorted;
    sorted.reserve(items.size());
    for (qsizetype i : order)
        sorted.append(items.at(i));
    items = std::move(sorted);
}

} // namespace

void VodHomeOrder::sortForHome(QList<MediaItem>& items, const QStringList& preferredLangs) {
    if (items.size() < 2) return;
    const QStringList langs = VodGrouping::normalizePreferredLangs(preferredLangs);
    std::vector<VodHomeKey> keys;
    keys.reserve(items.size());
    for (const MediaItem& item : std::as_const(items))
        keys.push_back(keyFor(item, langs));
    sortByKeys(items, keys);
}

bool VodHomeOrder::isGenericGroupName(QStringView name) {
    static const QSet<QString> kGeneric = {
        QStringLiteral("movies"), QStringLiteral("movie"),    QStringLiteral("films"),
        QStringLiteral("film"),   QStringLiteral("vod"),      QStringLiteral("series"),
        QStringLiteral("shows"),  QStringLiteral("tv shows"), QStringLiteral("tv"),
    };
    return kGeneric.contains(name.trimmed().toString().toLower());
}

bool VodPreviewCandidates::insert(const MediaItem& item, const QStringList& preferredLangs) {
    VodHomeKey key = VodHomeOrder::keyFor(item, preferredLangs);
    // The list is kept in order: the first entry that ranks after the item is found by halving.
    qsizetype lo = 0;
    qsizetype hi = m_items.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (VodHomeOrder::compare(m_keys[mid], m_items.at(mid), key, item) > 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo >= m_cap) return false;
    m_items.insert(lo, item);
    m_keys.insert(m_keys.begin() + lo, std::move(key));
    if (m_items.size() > m_cap) {
        m_items.removeLast();
        m_keys.pop_back();
    }
    return true;
}

CatalogGroupBucketBuilder::CatalogGroupBucketBuilder(
    std::function<bool(const std::optional<QString>&)> visible)
    : m_visible(std::move(visible)) {}

void CatalogGroupBucketBuilder::consider(const MediaItem& item) {
    constexpr qsizetype kUnknown = -2;
    const MediaKind kind = item.kind();
    if (kind != MediaKind::vod && kind != MediaKind::series && kind != MediaKind::local &&
        kind != MediaKind::network)
        return;
    if (item.isEpisode()) return;
    if (!item.group()) return;
    const QString name = item.group()->trimmed();
    if (name.isEmpty()) return;
    // A generic name is asked once and kept with no bucket (-1).
    qsizetype bucket = kUnknown;
    if (m_lastBucket != kUnknown && name == m_lastName) {
        bucket = m_lastBucket;
    } else {
        if (const auto at = m_byName.constFind(name); at != m_byName.cend()) {
            bucket = *at;
        } else if (VodHomeOrder::isGenericGroupName(name)) {
            m_byName.insert(name, -1);
            bucket = -1;
        }
        if (bucket != kUnknown) {
            m_lastName = name;
            m_lastBucket = bucket;
        }
    }
    if (bucket == -1) return;
    // Visibility is asked once per source.
    const QString sourceKey = item.sourceId().value_or(QString());
    if (!m_lastSource || *m_lastSource != sourceKey) {
        auto seen = m_visibleBySource.constFind(sourceKey);
        if (seen == m_visibleBySource.cend())
            seen = m_visibleBySource.insert(sourceKey, m_visible(item.sourceId()));
        m_lastSource = sourceKey;
        m_lastVisible = *seen;
    }
    if (!m_lastVisible) return;
    if (bucket == kUnknown) {
        bucket = m_buckets.size();
        m_byName.insert(name, bucket);
        m_buckets.append({name, {}});
        m_idsOfBucket.emplace_back();
        m_lastName = name;
        m_lastBucket = bucket;
    }
    QList<MediaItem>& items = m_buckets[bucket].items;
    if (items.size() >= kItemCap) return;
    // A set rather than a walk of the bucket: each walk reads every earlier title's record.
    QSet<QString>& ids = m_idsOfBucket[size_t(bucket)];
    const qsizetype known = ids.size();
    ids.insert(item.id());
    if (ids.size() == known) return;
    items.append(item);
}

QList<CatalogGroupBucket> CatalogGroupBucketBuilder::finish(const QStringList& preferredLangs) {
    // Each title's affinity serves both its group's score and its place in the group, and the
    // device's locale (a platform read) is taken once for all of them.
    const QStringList langs = VodGrouping::normalizePreferredLangs(preferredLangs);
    const IptvLocale device =
        langs.isEmpty() ? IptvLocale{} : IptvLocaleHints::normalize(IptvLocaleHints::contentLocale());
    struct Ranked {
        int score;
        QString lowerName;
        qsizetype index;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(m_buckets.size());
    std::vector<std::vector<VodHomeKey>> keys(m_buckets.size());
    QList<int> affinities;
    for (qsizetype i = 0; i < m_buckets.size(); ++i) {
        const CatalogGroupBucket& b = m_buckets.at(i);
        std::vector<VodHomeKey>& bucketKeys = keys[size_t(i)];
        bucketKeys.reserve(b.items.size());
        affinities.clear();
        for (const MediaItem& item : b.items) {
            const int affinity = langs.isEmpty() ? 0 : VodGrouping::localeAffinity(item, device, langs);
            bucketKeys.push_back({affinity, VodGrouping::displayTitle(item).toLower()});
            affinities.append(affinity);
        }
        ranked.push_back({VodGrouping::groupHomeScoreOfAffinities(b.name, affinities, langs, device),
                          b.name.toLower(), i});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [this](const Ranked& x, const Ranked& y) {
        if (x.score != y.score) return x.score > y.score;
        const qsizetype nx = m_buckets.at(x.index).items.size();
        const qsizetype ny = m_buckets.at(y.index).items.size();
        if (nx != ny) return nx > ny;
        return x.lowerName < y.lowerName;
    });
    QList<CatalogGroupBucket> out;
    out.reserve(m_buckets.size());
    for (const Ranked& r : ranked) {
        CatalogGroupBucket b = std::move(m_buckets[r.index]);
        if (b.items.size() >= 2) sortByKeys(b.items, keys[size_t(r.index)]);
        out.append(std::move(b));
    }
    m_buckets.clear();
    m_idsOfBucket.clear();
    m_byName.clear();
    m_lastBucket = -2;
    m_lastSource.reset();
    return out;
}

} // namespace zelv
