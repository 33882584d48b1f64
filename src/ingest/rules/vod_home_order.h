#pragma once

// The home screen's order of titles (higher language affinity first, then display title, as
// VodGrouping::compareForHome ranks them), with each item's key computed once: the comparison
// itself strips and lower-cases both titles and scores both items each time it is called, which
// a sort of thousands of tiles cannot afford. Beside it, the short candidate lists of the home
// shelves and the buckets of the catalogue group rows. Pure; safe on any thread (a memo serves
// one builder at a time).

#include "ingest/rules/iptv_locale_hints.h"
#include "models/media_item.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelv {

class VodAffinityLanguages;

struct VodHomeKey {
    int affinity = 0;
    QString title{}; // the display title, lower-cased
};

class VodHomeOrder {
public:
    VodHomeOrder() = delete;

    static VodHomeKey keyFor(const MediaItem& item, const QStringList& preferredLangs);
    // The same for many items under one set of languages.
    static VodHomeKey keyFor(const MediaItem& item, const VodAffinityLanguages& languages);
    // The sign of VodGrouping::compareForHome(a, b, langs) for the keys made with the same langs.
    static int compare(const VodHomeKey& ka, const MediaItem& a, const VodHomeKey& kb, const MediaItem& b);
    // Stable: items the order ranks equal keep their input order.
    static void sortForHome(QList<MediaItem>& items, const QStringList& preferredLangs);
    // "movies", "series", "tv" …: names of no genre, never a row of their own (trimmed, any case).
    static bool isGenericGroupName(QStringView name);
};

// Asks for the parts of a title's record that its group and home key read, then for the texts
// they point to: a loop over many titles does this for a batch ahead of filing it, and waits on
// memory once a batch rather than at every title.
inline void prefetchHomeKeyFields(const MediaItem& item) {
    const MediaItem::Data& d = item.data();
    __builtin_prefetch(&d.id);
    __builtin_prefetch(&d.subtitle);
    __builtin_prefetch(&d.group);
    __builtin_prefetch(&d.sourceId);
    __builtin_prefetch(&d.seasonNumber);
    __builtin_prefetch(&d.seriesId);
    __builtin_prefetch(&d.audioLanguages);
    __builtin_prefetch(&d.audioTracks);
}

inline void prefetchHomeKeyTexts(const MediaItem& item) {
    const MediaItem::Data& d = item.data();
    __builtin_prefetch(d.id.constData());
    __builtin_prefetch(d.title.constData());
    if (d.group) __builtin_prefetch(d.group->constData());
}

// Up to `cap` candidates in home order as they arrive: a new one goes before the first that
// ranks after it; one that would land at the cap or later is left out.
class VodPreviewCandidates {
public:
    static constexpr int kCap = 64;

    explicit VodPreviewCandidates(int cap = kCap) : m_cap(cap) {}

    // False when the item was left out.
    bool insert(const MediaItem& item, const QStringList& preferredLangs);
    // The same with the item's key already made (VodHomeOrder::keyFor).
    bool insert(const MediaItem& item, VodHomeKey key);
    // False when an item of this affinity would be left out whatever its title: the list is full
    // and its last entry has a higher one.
    bool mayTake(int affinity) const {
        return m_items.size() < m_cap || m_keys.empty() || affinity >= m_keys.back().affinity;
    }
    const QList<MediaItem>& items() const { return m_items; }
    bool isEmpty() const { return m_items.isEmpty(); }

private:
    int m_cap;
    QList<MediaItem> m_items;
    std::vector<VodHomeKey> m_keys;
};

// One row candidate of the catalogue's group rows: the group name as the source spells it
// (trimmed) and its items.
struct CatalogGroupBucket {
    QString name{};
    QList<MediaItem> items{};
};

// What the buckets need of each title, kept from one build to the next: its group and source
// as small numbers, the hash of its id and its home key. An entry is found by the title's shared
// record, which never changes and which the entry holds, so an edited title is a new record and
// meets no old answer; the affinities are taken again once the languages or the device locale
// differ from the last build's. Titles no build asks for any more are let go once they outnumber
// the others. One builder at a time uses a memo.
class CatalogGroupBucketMemo {
public:
    CatalogGroupBucketMemo();
    ~CatalogGroupBucketMemo();
    CatalogGroupBucketMemo(const CatalogGroupBucketMemo&) = delete;
    CatalogGroupBucketMemo& operator=(const CatalogGroupBucketMemo&) = delete;

    // The titles held.
    qsizetype size() const { return qsizetype(m_entries.size()); }
    // The title's home key for the languages and the device locale (both normalised), kept for
    // the builds to come; the same key VodHomeOrder::keyFor gives under that locale.
    const VodHomeKey& warm(const MediaItem& item, const QStringList& normalizedLangs,
                           const IptvLocale& device);

private:
    friend class CatalogGroupBucketBuilder;

    struct Entry {
        MediaItem item;
        VodHomeKey key{};
        size_t idHash = 0;
        int32_t group = -1; // -1: never in a bucket (kind, episode, no group or a generic one)
        int32_t source = 0; // 0: no source
        uint32_t affinityGeneration = 0;
        uint32_t build = 0; // the last build that asked for it
        bool titleKnown = false;
    };

    int32_t entryOf(const MediaItem& item);
    int32_t findOrAdd(const MediaItem& item);
    int32_t groupOf(const QString& trimmedName);
    int32_t sourceOf(const std::optional<QString>& sourceId);
    // Starts a build unless one runs.
    void beginBuild();
    // The key of the entry for the languages and device locale in use.
    const VodHomeKey& keyOf(Entry& e);
    bool keyKnown(const Entry& e) const {
        return e.titleKnown && e.affinityGeneration == m_affinityGeneration;
    }
    void useLanguages(const QStringList& langs, const IptvLocale& device);
    void endBuild();
    void compact();

    std::vector<Entry> m_entries;
    QHash<const MediaItem::Data*, int32_t> m_entryByRecord; // the entry's index + 1
    QHash<QString, int32_t> m_groupByName;
    QStringList m_groupNames;                      // the trimmed names
    std::vector<bool> m_groupGeneric;              // of each name
    QHash<QString, int32_t> m_sourceById;          // from 1
    std::vector<std::optional<QString>> m_sources; // [0] none
    uint32_t m_build = 0;
    bool m_building = false;
    qsizetype m_asked = 0; // entries this build asked for
    uint32_t m_affinityGeneration = 1;
    QStringList m_langs{};
    IptvLocale m_device{};
    std::unique_ptr<VodAffinityLanguages> m_affinity; // of m_langs and m_device
};

// Gathers films, series and local titles by group, at most 48 a group, each id once; then
// orders the groups (home score for the languages, more items, name) and their items. With a
// memo the per-title work of earlier builds is reused; without one the builder keeps its own.
class CatalogGroupBucketBuilder {
public:
    static constexpr int kItemCap = 48;

    // visible: whether a title of the source may be shown.
    explicit CatalogGroupBucketBuilder(std::function<bool(const std::optional<QString>&)> visible,
                                       CatalogGroupBucketMemo* memo = nullptr);
    ~CatalogGroupBucketBuilder();

    void consider(const MediaItem& item);
    // Titles of one group name, as the group index lists them: read until the group's bucket
    // is full.
    void considerGroup(const QList<MediaItem>& items);
    QList<CatalogGroupBucket> finish(const QStringList& preferredLangs);

private:
    // The bucket the title went to or would go to; -1 for none.
    int32_t file(int32_t index);

    struct Bucket {
        int32_t group = 0;
        std::vector<int32_t> entries{};
    };

    std::function<bool(const std::optional<QString>&)> m_visible;
    std::unique_ptr<CatalogGroupBucketMemo> m_ownMemo;
    CatalogGroupBucketMemo* m_memo;
    std::vector<Bucket> m_buckets;
    std::vector<int32_t> m_bucketOfGroup;  // -1: none yet
    std::vector<int8_t> m_visibleOfSource; // -1: not asked yet
};

} // namespace zelv
