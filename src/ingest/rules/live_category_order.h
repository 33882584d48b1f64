#pragma once

// Small rules the live screens share: favourite categories pinned first, the browse list of
// categories built from the live database's groups, the categories to load in advance, the
// page load that first makes sure a category is loaded, and the stamp by which the television
// live screen decides to keep its built screen.

#include "ingest/rules/iptv_locale_hints.h"
#include "models/iptv_category.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace zelv {

// Favourite keys (category ids or names) in their order first; the rest sorted with the
// locale's groups first, then case-insensitively. Without a locale, the content locale.
QList<IptvCategory> iptvCategoriesWithFavoritesFirst(const QList<IptvCategory>& categories,
                                                     const QStringList& favoriteKeys,
                                                     const std::optional<IptvLocale>& locale = std::nullopt);

bool iptvCategoryIsFavorite(const IptvCategory& category, const QSet<QString>& favoriteKeys);

// One category per database group, in group order (a group without a record becomes a live
// category named after it), then the categories of names not yet listed.
QList<IptvCategory> liveBrowseCategories(const QStringList& groupNames,
                                         const QList<IptvCategory>& categories);

// At most three live categories to load in advance: the preferred groups first, then the list
// order. sourceIds, when given with non-empty ids, limits them to those sources.
QList<IptvCategory> liveCategoriesToWarm(const QList<IptvCategory>& categories,
                                         const QStringList& preferredGroupNames,
                                         const std::optional<QStringList>& sourceIds);

// The page; when it has no channels, the page again after the ensure step has loaded the
// category.
QCoro::Task<QList<MediaItem>> pageLiveCategoryWithEnsure(std::function<QCoro::Task<>()> ensure,
                                                         std::function<QCoro::Task<QList<MediaItem>>()> page);

QList<IptvCategory> tvLiveCategoriesForBrowse(const QList<IptvCategory>& categories,
                                              const QList<IptvCategory>& scopedCategories);

// Changes whenever one of its inputs changes.
int64_t tvLiveScaffoldFreezeStamp(const QString& searchText, const QStringList& favoriteCategoryIds,
                                  int64_t listStamp, const QStringList& categoryIds,
                                  int64_t scopedCategoryCount, bool loading, int64_t tabIndex);

} // namespace zelv
