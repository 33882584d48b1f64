/*
 * Puts live categories in browsing order, picks the few to load ahead, loads a category's page and
 * computes a stamp of the browse state. Favourites come first in the user's order, and the rest
 * follows the group-name scores of IptvLocaleHints. Where categories share a name, the lookups by
 * name settle on the last one. The functions keep no state between calls; the device's locale is
 * read only when favourites are ordered without a given locale.
 */
#include "ingest/rules/live_category_order.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace zelv {

namespace {

// The categories in compareGroupNames order, each name scored once.
QList<IptvCategory> sortedByGroupName(const QList<IptvCategory>& categories, const IptvLocale& locale) {
    // The sort moves these small keys, and the index then fetches the category. The lower-cased
    // name is stored so that it isn't rebuilt at each comparison.
    struct Keyed {
        int score;
        QString lower;
        qsizetype index;
    };
    const IptvLocaleHints::GroupScorer scorer(locale);
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(categories.size()));
    for (qsizetype i = 0; i < categories.size(); ++i)
        keyed.push_back({scorer.score(categories.at(i).name()), categories.at(i).name().toLower(), i});
    // Must stay the same order as compareGroupNames: score downwards, then lower-cased name. Full
    // ties keep their input order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.lower < b.lower;
    });
    QList<IptvCategory> out;
    out.reserve(categories.size());
    for (const Keyed& k : keyed)
        out.append(categories.at(k.index));
    return out;
}

} // namespace

QList<IptvCategory> iptvCategoriesWithFavoritesFirst(const QList<IptvCategory>& categories,
                                                     const QStringList& favoriteKeys,
                                                     const std::optional<IptvLocale>& locale) {
    if (categories.isEmpty()) return categories;
    const IptvLocale sortLocale = locale ? *locale : IptvLocaleHints::contentLocale();
    if (favoriteKeys.isEmpty()) return sortedByGroupName(categories, sortLocale);

    // Later categories with the same id or name replace earlier ones.
    QHash<QString, qsizetype> byId, byName;
    for (qsizetype i = 0; i < categories.size(); ++i) {
        byId.insert(categories.at(i).id(), i);
        byName.insert(categories.at(i).name(), i);
    }
    QList<IptvCategory> pinned;
    QSet<QString> pinnedIds;
    for (const QString& key : favoriteKeys) {
        // A key is tried as an id first and as a name only if no id matches. Keys that match
        // neither are passed over.
        qsizetype index = byId.value(key, -1);
        if (index < 0) index = byName.value(key, -1);
        if (index < 0) continue;
        const IptvCategory& category = categories.at(index);
        // The id and the name of one category may both be among the keys; it is pinned once, at
        // the place of the first.
        if (pinnedIds.contains(category.id())) continue;
        pinnedIds.insert(category.id());
        pinned.append(category);
    }
    QList<IptvCategory> rest;
    // Filtered by id, so any other category that shares a pinned id is left out as well.
    for (const IptvCategory& c : categories)
        if (!pinnedIds.contains(c.id())) rest.append(c);
    pinned.append(sortedByGroupName(rest, sortLocale));
    return pinned;
}

// Accepts an id or a name, like the pinning above, so both agree on what a favourite is.
bool iptvCategoryIsFavorite(const IptvCategory& category, const QSet<QString>& favoriteKeys) {
    return favoriteKeys.contains(category.id()) || favoriteKeys.contains(category.name());
}

// Groups come first, in their given order, followed by the categories that no group names. Without
// groups the categories are returned unchanged.
QList<IptvCategory> liveBrowseCategories(const QStringList& groupNames,
                                         const QList<IptvCategory>& categories) {
    if (groupNames.isEmpty()) return categories;
    QHash<QString, qsizetype> lastByName;
    for (qsizetype i = 0; i < categories.size(); ++i)
        lastByName.insert(categories.at(i).name(), i);
    QList<IptvCategory> out;
    out.reserve(groupNames.size());
    QSet<QString> names;
    for (const QString& group : groupNames) {
        const auto it = lastByName.constFind(group);
        if (it != lastByName.cend()) {
            out.append(categories.at(*it));
        } else {
            out.append(IptvCategory({.id = group, .name = group, .kind = IptvCategoryKind::live}));
        }
        names.insert(out.last().name());
    }
    for (const IptvCategory& c : categories) {
        // Of several leftover categories with one name the first is kept, whereas a group picks
        // the last.
        if (names.contains(c.name())) continue;
        names.insert(c.name());
        out.append(c);
    }
    return out;
}

QList<IptvCategory> liveCategoriesToWarm(const QList<IptvCategory>& categories,
                                         const QStringList& preferredGroupNames,
                                         const std::optional<QStringList>& sourceIds) {
    constexpr qsizetype kMaxWarm = 3;
    QSet<QString> filter;
    // An absent list, an empty one or one of empty strings leaves the filter empty, which admits
    // every source. With a filter, a category without a source id doesn't qualify.
    if (sourceIds) {
        for (const QString& id : *sourceIds)
            if (!id.isEmpty()) filter.insert(id);
    }
    const auto qualifies = [&filter](const IptvCategory& c) {
        if (c.kind() != IptvCategoryKind::live) return false;
        return filter.isEmpty() || (c.sourceId() && filter.contains(*c.sourceId()));
    };
    QHash<QString, qsizetype> lastQualifyingByName;
    for (qsizetype i = 0; i < categories.size(); ++i)
        if (qualifies(categories.at(i))) lastQualifyingByName.insert(categories.at(i).name(), i);

    QList<IptvCategory> out;
    QSet<QString> taken;
    // Enforces both the limit and one entry per id, so the loops below may offer the same category
    // twice.
    const auto take = [&](const IptvCategory& c) {
        if (out.size() >= kMaxWarm || taken.contains(c.id())) return;
        taken.insert(c.id());
        out.append(c);
    };
    for (const QString& group : preferredGroupNames) {
        if (out.size() >= kMaxWarm) return out;
        if (const auto it = lastQualifyingByName.constFind(group); it != lastQualifyingByName.cend())
            take(categories.at(*it));
    }
    // Fills the places left, in catalogue order. With "News" preferred and Sports, News, Kids and
    // Films qualifying under distinct ids, the result is News, Sports, Kids.
    for (const IptvCategory& c : categories) {
        if (out.size() >= kMaxWarm) break;
        if (qualifies(c)) take(c);
    }
    return out;
}

// Reads the page first and runs ensure only if it is empty, then reads once more. The second
// result is returned even when empty; there is no further attempt. Both functions are taken by
// value so that they live as long as the suspended coroutine.
QCoro::Task<QList<MediaItem>>
pageLiveCategoryWithEnsure(std::function<QCoro::Task<>()> ensure,
                           std::function<QCoro::Task<QList<MediaItem>>()> page) {
    QList<MediaItem> first = co_await page();
    if (!first.isEmpty()) co_return first;
    co_await ensure();
    co_return co_await page();
}

QList<IptvCategory> tvLiveCategoriesForBrowse(const QList<IptvCategory>& categories,
                                              const QList<IptvCategory>& scopedCategories) {
    return scopedCategories.isEmpty() ? categories : scopedCategories;
}

namespace {

// FNV-1a over 64 bits; each input is tagged and length-prefixed so that neighbours cannot
// trade characters ("ab","c" vs "a","bc").
class StampHasher {
public:
    // The byte is mixed in before the multiplication, as FNV-1a requires; the unsigned product
    // wraps by design.
    void addByte(uint8_t b) {
        m_h ^= b;
        m_h *= 0x100000001b3ULL;
    }
    // Feeds eight bytes, lowest first, by shifting, so the result doesn't depend on the machine's
    // byte order.
    void addInt(int64_t v) {
        const auto u = uint64_t(v);
        for (int i = 0; i < 8; ++i)
            addByte(uint8_t(u >> (8 * i)));
    }
    void addText(const QString& s) {
        // The length counts UTF-16 units, each of which adds two bytes below.
        addInt(s.size());
        for (QChar c : s) {
            addByte(uint8_t(c.unicode()));
            addByte(uint8_t(c.unicode() >> 8));
        }
    }
    void addList(const QStringList& list) {
        // The count marks where a list ends, so an entry moved from the end of one list to the
        // start of the next changes the stamp.
        addInt(list.size());
        for (const QString& s : list)
            addText(s);
    }
    int64_t value() const { return int64_t(m_h); }

private:
    uint64_t m_h = 0xcbf29ce484222325ULL;
};

} // namespace

// Equal inputs give equal stamps. The order of the calls is part of the value, and so is the order
// within both id lists: the same favourites rearranged give another stamp.
int64_t tvLiveScaffoldFreezeStamp(const QString& searchText, const QStringList& favoriteCategoryIds,
                                  int64_t listStamp, const QStringList& categoryIds,
                                  int64_t scopedCategoryCount, bool loading, int64_t tabIndex) {
    StampHasher h;
    h.addInt(listStamp);
    h.addInt(tabIndex);
    h.addText(searchText);
    h.addInt(scopedCategoryCount);
    h.addByte(loading ? 1 : 0);
    h.addList(favoriteCategoryIds);
    h.addList(categoryIds);
    return h.value();
}

} // namespace zelv
