#pragma once

// One full build's shelves of the home screen: which list feeds which shelf in which reveal
// phase, the fallbacks to the saved snapshot, the de-duplication between shelves, the live
// section of the television shell and the content decision. Pure: the screen state gathers the
// library's lists (only those the phase needs) and hands them in.

#include "models/display_settings.h"
#include "models/home_shelf_snapshot.h"
#include "models/media_item.h"
#include "models/recommendations/home_type_order.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zelv {

struct HomeGroupPreview {
    QString title;
    QList<MediaItem> items;
};

struct HomeInputs {
    static constexpr int kShelfLimit = 18;
    static constexpr int kMyListLimit = 12;

    // The effective reveal phase, 0 to 4.
    int phase = 0;
    bool tvShell = false;
    bool loading = false;
    // The tile shape the user chose for the shelves.
    MoviesCoverOrientation cover = MoviesCoverOrientation::vertical;
    std::optional<HomeShelfSnapshot> snapshot{};
    QList<HomeContentType> typeOrder = HomeTypeAffinity::defaultOrder();

    // The SIMKL watching shelf, and whether a SIMKL sync is refreshing it.
    QList<MediaItem> watching{};
    bool simklSyncing = false;
    // The continue rows, already resolved against the snapshot and the watching list.
    QList<MediaItem> continueRows{};
    // The library's own continue list's length: fewer than the rows when the snapshot topped
    // them up.
    qsizetype continueWatchingCount = 0;
    // From phase 1.
    QList<MediaItem> downloadedSeries{};
    QList<MediaItem> downloaded{};
    // The films and series shelves as the library makes them (already collapsed).
    QList<MediaItem> movies{};
    QList<MediaItem> series{};
    // From phase 3: the raw lists.
    QList<MediaItem> recommendations{};
    QList<MediaItem> trending{};
    QList<MediaItem> popular{};
    QList<MediaItem> watchlist{};
    bool tmdbKey = false;
    bool discoveryLoaded = false;
    // From phase 4 (the shown ids are the ones left out when the library made them).
    std::function<QList<HomeGroupPreview>(const QSet<QString>& excludeIds)> groups{};

    // The television shell's live lists.
    QList<MediaItem> recentLive{};
    std::optional<MediaItem> preferredLiveChannel{};
    // Pins, a live database or index, or channels: the live block has something to offer.
    bool liveSignals = false;
    bool pinnedChannels = false;
    // Live channels are listed (rows in the live database, or channels in memory): outside the
    // television shell the Watch live block stands for them, so a library of channels alone is
    // not an empty home.
    bool liveChannelsListed = false;

    // One tile per title at most `limit`, as the library collapses home shelves.
    std::function<QList<MediaItem>(const QList<MediaItem>&, int limit)> collapse{};
    // The key under which two items count as the same title.
    std::function<QString(const MediaItem&)> dedupeKey{};
};

struct HomeAssembled {
    QList<HomeContentType> typeOrder;
    QList<MediaItem> continueRows, watching, downloadedSeries, downloaded, movies, series, forYou, trending,
        popular, myList, recentLive;
    QList<HomeGroupPreview> groups;
    bool discoveryEmpty = false;
    std::optional<MediaItem> watchLiveChannel;
    bool watchLive = false;
    bool liveFirst = false;
    bool hasContent = false;
    // The list starts with a call to action (the Watch live button or the empty home's).
    bool topCtaPresent = true;
};

class HomeAssembly {
public:
    HomeAssembly() = delete;
    static HomeAssembled assemble(const HomeInputs& in);
    // Portrait tiles for a shelf of these (already cut) items: as chosen, or with the automatic
    // shape when any of them is not live and has a poster.
    static bool shelfPortrait(MoviesCoverOrientation cover, const QList<MediaItem>& items);
};

} // namespace zelv
