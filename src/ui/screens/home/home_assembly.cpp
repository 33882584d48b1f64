/*
 * Turns one HomeInputs into a HomeAssembled in a single pass from top to bottom, where later
 * stages build on what earlier ones put in `out`. The films and series shelves are settled first
 * and their ids and keys remembered, so that the discovery shelves and the groups can leave those
 * titles out. The live section and the content flags come last because they read the finished
 * shelves. HomeScreenState runs it once per full build.
 */
#include "ui/screens/home/home_assembly.h"

namespace zelv {

namespace {

// A computed list wins as soon as it holds one item; the two are never merged. With 1 computed
// film and 18 saved ones the shelf shows 1. Without a snapshot an empty list stays empty.
QList<MediaItem> orSnapshot(QList<MediaItem> computed, const std::optional<HomeShelfSnapshot>& snapshot,
                            const QList<MediaItem>& (HomeShelfSnapshot::*shelf)() const) {
    if (!computed.isEmpty() || !snapshot) return computed;
    return ((*snapshot).*shelf)();
}

} // namespace

bool HomeAssembly::shelfPortrait(MoviesCoverOrientation cover, const QList<MediaItem>& items) {
    switch (cover) {
    case MoviesCoverOrientation::vertical:
        return true;
    case MoviesCoverOrientation::horizontal:
        return false;
    case MoviesCoverOrientation::auto_:
        break;
    }
    // Automatic shape: one non-live item with a poster is enough, so 17 bare titles and 1 poster
    // give portrait. Live items are passed over even with a poster, and an empty list gives false.
    for (const MediaItem& item : items)
        if (item.kind() != MediaKind::live && !item.posterUrl().value_or(QString()).trimmed().isEmpty())
            return true;
    return false;
}

HomeAssembled HomeAssembly::assemble(const HomeInputs& in) {
    const auto collapse = [&](const QList<MediaItem>& items, int limit) {
        return in.collapse ? in.collapse(items, limit) : items.mid(0, limit);
    };
    const auto keyOf = [&](const MediaItem& item) { return in.dedupeKey ? in.dedupeKey(item) : item.id(); };
    const std::optional<HomeShelfSnapshot>& snap = in.snapshot;
    const int w = in.phase;

    HomeAssembled out;
    out.typeOrder = HomeTypeAffinity::sanitizeOrder(in.typeOrder);
    // In phase 1 just the VOD type ranked first gets its shelf. With series ahead of movies, phase
    // 1 fills series and phase 2 adds movies.
    const HomeContentType firstVod = HomeTypeOrder::firstVodType(out.typeOrder);
    out.watching = orSnapshot(in.watching, snap, &HomeShelfSnapshot::watching);
    out.continueRows = in.continueRows;

    if (w >= 1) {
        out.downloadedSeries = in.downloadedSeries.mid(0, HomeInputs::kShelfLimit);
        out.downloaded = in.downloaded.mid(0, HomeInputs::kShelfLimit);
        if (w >= 2 || firstVod == HomeContentType::movies)
            out.movies = orSnapshot(in.movies, snap, &HomeShelfSnapshot::movies);
        if (w >= 2 || firstVod == HomeContentType::series)
            out.series = orSnapshot(in.series, snap, &HomeShelfSnapshot::series);
    }

    // Keys drop the same title from the discovery shelves; ids are what the groups callback takes.
    QSet<QString> shownIds, shownKeys;
    for (const QList<MediaItem>* shelf : {&out.movies, &out.series})
        for (const MediaItem& item : *shelf) {
            shownIds.insert(item.id());
            shownKeys.insert(keyOf(item));
        }

    if (w >= 3) {
        const auto withoutShown = [&](const QList<MediaItem>& items, const QSet<QString>& alsoKeys = {}) {
            QList<MediaItem> kept;
            for (const MediaItem& item : items) {
                const QString key = keyOf(item);
                if (!shownKeys.contains(key) && !alsoKeys.contains(key)) kept << item;
            }
            return kept;
        };
        QList<MediaItem> forYouSource;
        for (const MediaItem& item : in.recommendations)
            if (!item.isEpisode()) forYouSource << item;
        // Filtering comes before the cut, so titles already shown use up no slots: 25 candidates
        // with 5 shown leave 20, cut to 18. Cutting first could leave 13.
        out.forYou = orSnapshot(collapse(withoutShown(forYouSource), HomeInputs::kShelfLimit), snap,
                                &HomeShelfSnapshot::forYou);
        out.trending = orSnapshot(collapse(withoutShown(in.trending), HomeInputs::kShelfLimit), snap,
                                  &HomeShelfSnapshot::trending);
        // Read from the final trending shelf, so the computed popular list also skips titles that
        // trending took from the snapshot.
        QSet<QString> trendingKeys;
        for (const MediaItem& item : out.trending)
            trendingKeys.insert(keyOf(item));
        out.popular = orSnapshot(collapse(withoutShown(in.popular, trendingKeys), HomeInputs::kShelfLimit),
                                 snap, &HomeShelfSnapshot::popular);
        for (const QList<MediaItem>* shelf : {&out.trending, &out.popular})
            for (const MediaItem& item : *shelf) {
                shownIds.insert(item.id());
                shownKeys.insert(keyOf(item));
            }
        // A snapshot that filled either shelf keeps this notice away.
        out.discoveryEmpty =
            in.tmdbKey && in.discoveryLoaded && out.trending.isEmpty() && out.popular.isEmpty();
        out.myList =
            orSnapshot(collapse(in.watchlist, HomeInputs::kMyListLimit), snap, &HomeShelfSnapshot::myList);
    }

    // By now the ids cover films, series, trending and popular. For you and My list are not added,
    // so their titles may still turn up in a group.
    if (w >= 4 && in.groups) out.groups = in.groups(shownIds);

    if (in.tvShell) {
        out.recentLive = in.recentLive;
        if (out.recentLive.isEmpty() && snap) out.recentLive = snap->recentLive();
        out.watchLiveChannel = in.preferredLiveChannel;
        if (!out.watchLiveChannel && !out.recentLive.isEmpty()) out.watchLiveChannel = out.recentLive.first();
        out.watchLive = out.watchLiveChannel || !out.recentLive.isEmpty() || (snap && snap->watchLive()) ||
                        in.liveSignals || in.pinnedChannels;
    } else {
        out.watchLive = in.liveChannelsListed;
    }
    // first() needs a non-empty list, so this relies on sanitizeOrder() returning at least one
    // type.
    out.liveFirst = out.watchLive && out.typeOrder.first() == HomeContentType::live;

    // A snapshot with content counts even while its shelves wait for a later phase, so the home
    // does not pass for empty at phase 0.
    const bool anyList =
        !out.continueRows.isEmpty() || !out.watching.isEmpty() || !out.downloaded.isEmpty() ||
        !out.downloadedSeries.isEmpty() || !out.movies.isEmpty() || !out.series.isEmpty() ||
        !out.groups.isEmpty() || !out.forYou.isEmpty() || !out.trending.isEmpty() || !out.popular.isEmpty() ||
        out.discoveryEmpty || !out.myList.isEmpty() || (snap && snap->hasContent()) || in.pinnedChannels;
    out.hasContent = anyList || out.watchLive;
    out.topCtaPresent = out.liveFirst || !out.hasContent;
    return out;
}

} // namespace zelv
