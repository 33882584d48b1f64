#pragma once

// The home screen's order of titles (higher language affinity first, then display title, as
// VodGrouping::compareForHome ranks them), with each item's key computed once: the comparison
// itself strips and lower-cases both titles and scores both items each time it is called, which
// a sort of thousands of tiles cannot afford. Beside it, the short candidate lists of the home
// shelves and the buckets of the catalogue group rows. Pure; safe on any thread.

#include "models/media_item.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace zelv {

struct VodHomeKey {
    int affinity = 0;
    QString title{}; // the display title, lower-cased
};

class VodHomeOrder {
public:
    VodHomeOrder() = delete;

    static VodHomeKey keyFor(const MediaItem& item, const QStringList& preferredLangs);
    // The sign of VodGrouping::compareForHome(a, b, langs) for the keys made with the same langs.
    static int compare(const VodHomeKey& ka, const MediaItem& a, const VodHomeKey& kb, const MediaItem& b);
    // Stable: items the order ranks equal keep their input order.
    static void sortForHome(QList<MediaItem>& items, const QStringList& preferredLangs);
    // "movies", "series", "tv" …: names of no genre, never a row of their own (trimmed, any case).
    static bool isGenericGroupName(QStringView name);
};

// Up to `cap` candidates in home order as they arrive: a new one goes before the first that
// ranks after it; one that would land at the cap or later is left out.
class VodPreviewCandidates {
public:
    static constexpr int kCap = 64;

    explicit VodPreviewCandidates(int cap = kCap) : m_cap(cap) {}

    // False when the item was left out.
    bool insert(const MediaItem& item, const QStringList& preferredLangs);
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

// Gathers films, series and local titles by group, at most 48 a group, each id once; then
// orders the groups (home score for the languages, more items, name) and their items.
class CatalogGroupBucketBuilder {
public:
    static constexpr int kItemCap = 48;

    // visible: whether a title of the source may be shown.
    explicit CatalogGroupBucketBuilder(std::function<bool(const std::optional<QString>&)> visible);

    void consider(const MediaItem& item);
    QList<CatalogGroupBucket> finish(const QStringList& preferredLangs);

private:
    std::function<bool(const std::optional<QString>&)> m_visible;
    QList<CatalogGroupBucket> m_buckets;
    std::vector<QSet<QString>> m_idsOfBucket; // the ids each bucket holds
    QHash<QString, qsizetype> m_byName;       // -1 for a generic name
    QHash<QString, bool> m_visibleBySource;
    // Titles mostly come group by group from one source: the last answers, without a hash.
    QString m_lastName;
    qsizetype m_lastBucket = -2; // -2: none yet
    std::optional<QString> m_lastSource;
    bool m_lastVisible = false;
};

} // namespace zelv
