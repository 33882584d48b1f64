/*
 * Orders films and series by how well they suit the user's languages, then by title, and gathers
 * them into ranked group buckets. A sort key pairs the locale affinity with the lower-cased
 * display title, so comparisons seldom read the records. The builder files titles through consider
 * or considerGroup as indices into the memo's entries, and finish scores, sorts and copies them
 * out. A memo passed to successive builders keeps keys, group numbers and source numbers between
 * builds. The indices hold only until endBuild, which may compact the memo and renumber
 * everything.
 */
#include "ingest/rules/vod_home_order.h"

#include "base/text.h"
#include "ingest/rules/vod_grouping.h"
#include "ingest/rules/vod_title_scan.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace zelv {

namespace {

// Brings a comparison result of any size down to -1, 0 or 1: 7 gives 1 - 0 = 1, and -3 gives 0 - 1
// = -1.
int sign(int v) {
    return (v > 0) - (v < 0);
}

// The sign of QString::compare (UTF-16 code units), without the call.
int compareCodeUnits(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* x = a.constData();
    const QChar* y = b.constData();
    for (qsizetype i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i].unicode() < y[i].unicode() ? -1 : 1;
    // With no difference in the common part the shorter text comes first: "film" against "film 2"
    // gives 0 - 1 = -1.
    return sign(int(a.size() > b.size()) - int(a.size() < b.size()));
}

} // namespace

// Prepares the languages anew for this one title. A loop should make one VodAffinityLanguages and
// call the other overload, as sortForHome does, so that the locale is read once.
VodHomeKey VodHomeOrder::keyFor(const MediaItem& item, const QStringList& preferredLangs) {
    return keyFor(item, VodAffinityLanguages(std::nullopt, preferredLangs));
}

VodHomeKey VodHomeOrder::keyFor(const MediaItem& item, const VodAffinityLanguages& languages) {
    return {VodGrouping::localeAffinity(item, languages), VodGrouping::lowerDisplayTitle(item)};
}

// Negative when a ranks first. Both keys must come from the same languages, or their affinities
// cannot be compared. The higher affinity wins, then title, source id and id decide in ascending
// order; a missing source id counts as an empty one.
int VodHomeOrder::compare(const VodHomeKey& ka, const MediaItem& a, const VodHomeKey& kb,
                          const MediaItem& b) {
    if (ka.affinity != kb.affinity) return ka.affinity > kb.affinity ? -1 : 1;
    // Two handles on one record are equal, which spares reading the title, source and id.
    if (&a.data() == &b.data()) return 0;
    if (const int byTitle = compareCodeUnits(ka.title, kb.title); byTitle != 0) return byTitle;
    const int bySource = sign(a.sourceId().value_or(QString()).compare(b.sourceId().value_or(QString())));
    if (bySource != 0) return bySource;
    return sign(a.id().compare(b.id()));
}

namespace {

// The items in the order of their keys (one per item).
void sortByKeys(QList<MediaItem>& items, const std::vector<VodHomeKey>& keys) {
    // Positions are sorted rather than items, because the comparison looks up keys[x] and
    // items.at(x) by the same number; moving items during the sort would part them from their
    // keys. An order of 2, 0, 1 turns A, B, C into C, A, B.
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
    const VodAffinityLanguages languages(std::nullopt, preferredLangs);
    std::vector<VodHomeKey> keys;
    keys.reserve(items.size());
    for (const MediaItem& item : std::as_const(items))
        keys.push_back(keyFor(item, languages));
    sortByKeys(items, keys);
}

// The whole name has to match, whatever its case and outer blanks: " Movies " is generic, "Action
// Movies" is not.
bool VodHomeOrder::isGenericGroupName(QStringView name) {
    static const QSet<QString> kGeneric = {
        QStringLiteral("movies"), QStringLiteral("movie"),    QStringLiteral("films"),
        QStringLiteral("film"),   QStringLiteral("vod"),      QStringLiteral("series"),
        QStringLiteral("shows"),  QStringLiteral("tv shows"), QStringLiteral("tv"),
    };
    return kGeneric.contains(name.trimmed().toString().toLower());
}

bool VodPreviewCandidates::insert(const MediaItem& item, const QStringList& preferredLangs) {
    return insert(item, VodHomeOrder::keyFor(item, preferredLangs));
}

// Returns whether the item got in. m_items and m_keys run in parallel and change together. With a
// cap of 3 and affinities 50, 40, 30, a new 45 looks at 40 (hi = 1), then 50 (lo = 1), goes in at
// 1 and pushes out 30. An equal entry already present stays ahead of the new one, and ids are not
// checked for repeats.
bool VodPreviewCandidates::insert(const MediaItem& item, VodHomeKey key) {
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
    // A place at or past the cap means that a full list already holds better entries.
    if (lo >= m_cap) return false;
    m_items.insert(lo, item);
    m_keys.insert(m_keys.begin() + lo, std::move(key));
    if (m_items.size() > m_cap) {
        m_items.removeLast();
        m_keys.pop_back();
    }
    return true;
}

// ---- the bucket memo ----

CatalogGroupBucketMemo::CatalogGroupBucketMemo()
    : m_affinity(std::make_unique<VodAffinityLanguages>(m_device, m_langs)) {
    // Slot 0 stands for titles without a source id, so real sources are numbered from 1.
    m_sources.emplace_back();
}

CatalogGroupBucketMemo::~CatalogGroupBucketMemo() = default;

// Does nothing while a build is open, so the builder can call it before each title. The new build
// number makes the stamps of earlier builds stale without visiting the entries.
void CatalogGroupBucketMemo::beginBuild() {
    if (m_building) return;
    m_building = true;
    ++m_build;
    m_asked = 0;
}

// The number indexes both m_groupNames and m_groupGeneric, which must grow together. Names are
// told apart by case here: "Drama" and "drama" become two groups.
int32_t CatalogGroupBucketMemo::groupOf(const QString& trimmedName) {
    if (const auto at = m_groupByName.constFind(trimmedName); at != m_groupByName.cend()) return *at;
    const auto id = int32_t(m_groupNames.size());
    m_groupByName.insert(trimmedName, id);
    m_groupNames.append(trimmedName);
    m_groupGeneric.push_back(VodHomeOrder::isGenericGroupName(trimmedName));
    return id;
}

int32_t CatalogGroupBucketMemo::sourceOf(const std::optional<QString>& sourceId) {
    if (!sourceId) return 0;
    // Most libraries have a handful of sources: comparing them beats hashing the id.
    if (m_sources.size() <= 8) {
        for (size_t i = 1; i < m_sources.size(); ++i)
            if (*m_sources[i] == *sourceId) return int32_t(i);
    } else if (const auto at = m_sourceById.constFind(*sourceId); at != m_sourceById.cend()) {
        return *at;
    }
    const auto id = int32_t(m_sources.size());
    // Filled even while the list is short enough to scan, so that the hash already knows the
    // earlier sources once it takes over.
    m_sourceById.insert(*sourceId, id);
    m_sources.push_back(sourceId);
    return id;
}

// Entries are found by the address of the record, not by id. Episodes, other kinds and titles with
// an empty or generic group get an entry too, with a negative group, so the next lookup ends at
// the probe.
int32_t CatalogGroupBucketMemo::findOrAdd(const MediaItem& item) {
    const MediaItem::Data* record = &item.data();
    // One probe: a new record's slot is made here (0) and filled below.
    int32_t& slot = m_entryByRecord[record];
    if (slot > 0) return slot - 1;
    Entry e{item};
    const MediaKind kind = item.kind();
    const bool shown = kind == MediaKind::vod || kind == MediaKind::series || kind == MediaKind::local ||
                       kind == MediaKind::network;
    if (shown && !item.isEpisode() && item.group()) {
        // Most names need no trimming (what QString trims, the records' rules trim too): the
        // name itself is the key then.
        const QString& given = *item.group();
        const bool bare = vod_title_scan::trimmedView(given).size() == given.size();
        const QString trimmed = bare ? QString() : given.trimmed();
        const QString& name = bare ? given : trimmed;
        if (!name.isEmpty()) {
            const int32_t group = groupOf(name);
            if (!m_groupGeneric[size_t(group)]) e.group = group;
        }
    }
    if (e.group >= 0) {
        e.source = sourceOf(item.sourceId());
        e.idHash = qHash(item.id());
    }
    const auto index = int32_t(m_entries.size());
    m_entries.push_back(std::move(e));
    // Stored one higher than the index, because 0 marks a slot just made. The reference is still
    // good here since nothing was inserted into m_entryByRecord in between.
    slot = index + 1;
    return index;
}

// Stamps the entry with the current build, counting it in m_asked the first time; a title met
// twice in one build counts once.
int32_t CatalogGroupBucketMemo::entryOf(const MediaItem& item) {
    const int32_t index = findOrAdd(item);
    Entry& e = m_entries[size_t(index)];
    if (e.build != m_build) {
        e.build = m_build;
        ++m_asked;
    }
    return index;
}

// Computes a key ahead of a build without stamping the entry, so warming alone does not protect it
// from compact. Pass the languages and locale just as finish will: ["FR"] here and ["fr"] there
// would make the affinities be computed again. The returned reference lasts until another entry is
// added.
const VodHomeKey& CatalogGroupBucketMemo::warm(const MediaItem& item, const QStringList& normalizedLangs,
                                               const IptvLocale& device) {
    useLanguages(normalizedLangs, device);
    return keyOf(m_entries[size_t(findOrAdd(item))]);
}

void CatalogGroupBucketMemo::useLanguages(const QStringList& langs, const IptvLocale& device) {
    if (langs == m_langs && device == m_device) return;
    m_langs = langs;
    m_device = device;
    m_affinity = std::make_unique<VodAffinityLanguages>(device, langs);
    // Outdates every stored affinity at once; keyOf renews each when it is next needed. Titles do
    // not depend on the languages and stay.
    ++m_affinityGeneration;
}

const VodHomeKey& CatalogGroupBucketMemo::keyOf(Entry& e) {
    if (!e.titleKnown) {
        e.key.title = VodGrouping::lowerDisplayTitle(e.item);
        e.titleKnown = true;
    }
    if (e.affinityGeneration != m_affinityGeneration) {
        // Without preferred languages all titles tie at 0, and the title decides the order.
        e.key.affinity = m_langs.isEmpty() ? 0 : VodGrouping::localeAffinity(e.item, *m_affinity);
        e.affinityGeneration = m_affinityGeneration;
    }
    return e.key;
}

void CatalogGroupBucketMemo::endBuild() {
    m_building = false;
    // Titles gone from the catalogue stay held until they outnumber the ones still asked for.
    if (qsizetype(m_entries.size()) > 2 * m_asked + 1024) compact();
}

// Keeps the entries stamped by the current build and renumbers them, their groups and their
// sources without gaps. Indices taken earlier no longer fit afterwards. Computed keys move along
// with their entries.
void CatalogGroupBucketMemo::compact() {
    std::vector<Entry> kept;
    kept.reserve(size_t(m_asked));
    QHash<const MediaItem::Data*, int32_t> byRecord;
    byRecord.reserve(m_asked);
    QHash<QString, int32_t> groupByName;
    QStringList groupNames;
    std::vector<bool> groupGeneric;
    QHash<QString, int32_t> sourceById;
    std::vector<std::optional<QString>> sources(1);
    // From old number to new, -1 until a kept entry needs it. If the kept entries use group 3
    // first and then group 1, these become 0 and 1.
    std::vector<int32_t> groupMap(size_t(m_groupNames.size()), -1);
    std::vector<int32_t> sourceMap(m_sources.size(), -1);
    // Keeps "no source" at 0, so the dereference of m_sources below meets real ids only.
    sourceMap[0] = 0;
    for (Entry& e : m_entries) {
        if (e.build != m_build) continue;
        if (e.group >= 0) {
            int32_t& g = groupMap[size_t(e.group)];
            if (g < 0) {
                g = int32_t(groupNames.size());
                groupByName.insert(m_groupNames.at(e.group), g);
                groupNames.append(m_groupNames.at(e.group));
                // False without asking: findOrAdd gives an entry a group number only when the name
                // is not generic.
                groupGeneric.push_back(false);
            }
            e.group = g;
            int32_t& s = sourceMap[size_t(e.source)];
            if (s < 0) {
                s = int32_t(sources.size());
                sourceById.insert(*m_sources[size_t(e.source)], s);
                sources.push_back(m_sources[size_t(e.source)]);
            }
            e.source = s;
        }
        // Must come before the move below, which empties the item whose record is the key.
        byRecord.insert(&e.item.data(), int32_t(kept.size()) + 1);
        kept.push_back(std::move(e));
    }
    m_entries = std::move(kept);
    m_entryByRecord = std::move(byRecord);
    // Generic names are asked again when they come back.
    m_groupByName = std::move(groupByName);
    m_groupNames = std::move(groupNames);
    m_groupGeneric = std::move(groupGeneric);
    m_sourceById = std::move(sourceById);
    m_sources = std::move(sources);
}

// ---- the buckets ----

CatalogGroupBucketBuilder::CatalogGroupBucketBuilder(
    std::function<bool(const std::optional<QString>&)> visible, CatalogGroupBucketMemo* memo)
    : m_visible(std::move(visible)), m_memo(memo) {
    // A memo handed in is not owned and must outlive the builder, whose destructor still reads it.
    // The builder's own memo goes with it, computed keys included.
    if (!m_memo) {
        m_ownMemo = std::make_unique<CatalogGroupBucketMemo>();
        m_memo = m_ownMemo.get();
    }
}

CatalogGroupBucketBuilder::~CatalogGroupBucketBuilder() {
    // Closes a build that was left without finish; otherwise the next beginBuild would carry on
    // with the old build number and count.
    if (m_memo->m_building) m_memo->endBuild();
}

// Returns the title's bucket, or -1 when it has no group or its source is hidden. A bucket is
// returned for a repeated or surplus title too, which lets considerGroup notice a full one.
int32_t CatalogGroupBucketBuilder::file(int32_t index) {
    CatalogGroupBucketMemo& memo = *m_memo;
    const CatalogGroupBucketMemo::Entry& e = memo.m_entries[size_t(index)];
    if (e.group < 0) return -1;
    // Visibility is asked once per source.
    if (m_visibleOfSource.size() <= size_t(e.source)) m_visibleOfSource.resize(memo.m_sources.size(), -1);
    // -1 means not asked yet, 0 hidden, 1 visible.
    int8_t& visible = m_visibleOfSource[size_t(e.source)];
    if (visible < 0) visible = m_visible(memo.m_sources[size_t(e.source)]) ? 1 : 0;
    if (!visible) return -1;
    if (m_bucketOfGroup.size() <= size_t(e.group))
        m_bucketOfGroup.resize(size_t(memo.m_groupNames.size()), -1);
    // Memo group numbers may include groups of earlier builds, so buckets have their own numbers,
    // given in the order in which groups first show a visible title.
    int32_t& bucket = m_bucketOfGroup[size_t(e.group)];
    if (bucket < 0) {
        bucket = int32_t(m_buckets.size());
        m_buckets.push_back({e.group, {}});
    }
    std::vector<int32_t>& entries = m_buckets[size_t(bucket)].entries;
    // The first kItemCap titles filed are the ones kept; a better one arriving later does not
    // replace them.
    if (entries.size() >= size_t(kItemCap)) return bucket;
    // Each id once: the hashes tell most titles apart without reading their records.
    for (const int32_t other : entries) {
        if (other == index) return bucket;
        const CatalogGroupBucketMemo::Entry& o = memo.m_entries[size_t(other)];
        // Equal hashes may still belong to different ids, hence the second test. The source plays
        // no part: of two titles with one id in a group, the first filed stays.
        if (o.idHash == e.idHash && o.item.id() == e.item.id()) return bucket;
    }
    entries.push_back(index);
    return bucket;
}

void CatalogGroupBucketBuilder::consider(const MediaItem& item) {
    m_memo->beginBuild();
    (void)file(m_memo->entryOf(item));
}

// All items must carry the same group name, as the early return drops the rest of the list. Titles
// skipped that way are not stamped as asked for in this build.
void CatalogGroupBucketBuilder::considerGroup(const QList<MediaItem>& items) {
    m_memo->beginBuild();
    for (const MediaItem& item : items) {
        const int32_t bucket = file(m_memo->entryOf(item));
        // One name, one bucket: the titles after a full one would all be left out.
        if (bucket >= 0 && m_buckets[size_t(bucket)].entries.size() >= size_t(kItemCap)) return;
    }
}

QList<CatalogGroupBucket> CatalogGroupBucketBuilder::finish(const QStringList& preferredLangs) {
    CatalogGroupBucketMemo& memo = *m_memo;
    // Each title's affinity serves both its group's score and its place in the group, and the
    // device's locale (a platform read) is taken once for all of them.
    const QStringList langs = VodGrouping::normalizePreferredLangs(preferredLangs);
    const IptvLocale device =
        langs.isEmpty() ? IptvLocale{} : IptvLocaleHints::normalize(IptvLocaleHints::contentLocale());
    memo.useLanguages(langs, device);
    struct Ranked {
        int score;
        QString lowerName;
        size_t index;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(m_buckets.size());
    QList<int> affinities;
    for (size_t i = 0; i < m_buckets.size(); ++i) {
        affinities.clear();
        const std::vector<int32_t>& entries = m_buckets[i].entries;
        // Prefetching runs over the whole bucket, fields first and texts next, before keyOf reads
        // the first record. Entries with a known key are passed over.
        for (const int32_t index : entries)
            if (!memo.keyKnown(memo.m_entries[size_t(index)]))
                prefetchHomeKeyFields(memo.m_entries[size_t(index)].item);
        for (const int32_t index : entries)
            if (!memo.keyKnown(memo.m_entries[size_t(index)]))
                prefetchHomeKeyTexts(memo.m_entries[size_t(index)].item);
        // Affinities are listed in filing order, and the score counts the first 24. This pass also
        // has to precede the sort of the entries below, which reads the stored keys directly.
        for (const int32_t index : entries)
            affinities.append(memo.keyOf(memo.m_entries[size_t(index)]).affinity);
        const QString& name = memo.m_groupNames.at(m_buckets[i].group);
        ranked.push_back(
            {VodGrouping::groupHomeScoreOfAffinities(name, affinities, langs, device), name.toLower(), i});
    }
    // Higher score first, then more titles, then the name: of two groups scoring 900, one with 30
    // titles precedes one with 12. Sizes stop at kItemCap, so large groups often tie there, and
    // names differing just by case keep their bucket order.
    std::stable_sort(ranked.begin(), ranked.end(), [this](const Ranked& x, const Ranked& y) {
        if (x.score != y.score) return x.score > y.score;
        const size_t nx = m_buckets[x.index].entries.size();
        const size_t ny = m_buckets[y.index].entries.size();
        if (nx != ny) return nx > ny;
        return x.lowerName < y.lowerName;
    });
    QList<CatalogGroupBucket> out;
    out.reserve(qsizetype(m_buckets.size()));
    for (const Ranked& r : ranked) {
        std::vector<int32_t>& entries = m_buckets[r.index].entries;
        std::stable_sort(entries.begin(), entries.end(), [&memo](int32_t x, int32_t y) {
            const CatalogGroupBucketMemo::Entry& a = memo.m_entries[size_t(x)];
            const CatalogGroupBucketMemo::Entry& b = memo.m_entries[size_t(y)];
            // VodHomeOrder::compare, its first two steps inline: most pairs differ there.
            if (a.key.affinity != b.key.affinity) return a.key.affinity > b.key.affinity;
            if (const int byTitle = compareCodeUnits(a.key.title, b.key.title); byTitle != 0)
                return byTitle < 0;
            return VodHomeOrder::compare(a.key, a.item, b.key, b.item) < 0;
        });
        CatalogGroupBucket b{memo.m_groupNames.at(m_buckets[r.index].group), {}};
        b.items.reserve(qsizetype(entries.size()));
        for (const int32_t index : entries)
            b.items.append(memo.m_entries[size_t(index)].item);
        out.append(std::move(b));
    }
    // The buckets hold entry and group numbers that endBuild may change, so they are emptied
    // first; the result already has its own names and items. Clearing also readies the builder for
    // another round, in which visibility is asked afresh.
    m_buckets.clear();
    m_bucketOfGroup.clear();
    m_visibleOfSource.clear();
    memo.endBuild();
    return out;
}

} // namespace zelv
