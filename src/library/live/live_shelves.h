#pragma once

// The personal rows of the live and home screens: the For-You live shelves (favourites,
// recents, favourite categories, what airs now and channels in the user's language), the
// channel the home screen's watch-live card plays, the home row of recent channels, and the
// radio stations of the music screen.

#include "ingest/rules/iptv_locale_hints.h"
#include "models/for_you_shelf.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <cstddef>
#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

struct ForYouLiveRequest {
    bool includeLocaleSamples = true;
    // None: English.
    std::optional<IptvLocale> locale{};
    int perShelf = 12;
    // None, or only empty ids: every source.
    std::optional<QSet<QString>> sourceIds{};
};

class LiveShelves {
public:
    // How many favourite categories and language groups a build pages at most, and how many
    // channels each page asks for.
    static constexpr int kFavoriteCategoryPages = 6;
    static constexpr int kFavoriteCategoryPage = 8;
    static constexpr int kLocaleGroupPages = 8;
    static constexpr int kLocaleGroupPage = 16;
    static constexpr int kRecentHomeRow = 12;

    LiveShelves(LibraryContext& ctx, LibraryProvider& lib);
    ~LiveShelves();

    // The rows of the live For-You view, with the favourite categories' row after the last
    // jump-back or favourites row (first when there is neither). A page failure propagates.
    QCoro::Task<QList<ForYouShelf>> buildForYouLiveShelves(ForYouLiveRequest request = {});

    // The copy to play of the first recent, else favourite, else in-memory channel.
    std::optional<MediaItem> preferredWatchLiveChannel();
    // The same, else the first channel of the live pages (the database's too).
    QCoro::Task<std::optional<MediaItem>> resolvePreferredWatchLiveChannel();
    // Up to 12 channels: the recents, then the favourites, each family once, display-titled.
    // Cached until the pins, the families or the choice of copies change.
    const QList<MediaItem>& recentLiveHomeRow();

    // The audio items of local media that history does not hold as deleted.
    QList<MediaItem> localRadioStations();
    // The live categories whose names look like radio.
    QSet<QString> radioLiveGroupNames();

    // The channel titled as the live lists show it: its family's title when it has copies.
    MediaItem displayTitled(const MediaItem& channel);
    // A station's name from its address: the last non-empty path segment, percent-decoded
    // (undecoded when that fails), else the host, else the trimmed text.
    static QString titleFromAudioUrl(const QString& url);

private:
    bool isHistoryTombstoned(const MediaItem& item) const;
    // The ids of the request that name a source, or none.
    static std::optional<QSet<QString>> allowedSources(const std::optional<QSet<QString>>& sourceIds);
    // One page of a group's channels, in list position order.
    QCoro::Task<QList<MediaItem>> groupPage(QString group, int limit, std::optional<QSet<QString>> sourceIds);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;

    // What the home row was built from: the pins, the families, the choices of copy, the sources
    // and the parental lock.
    size_t homeRowStamp();
    std::optional<size_t> m_homeRowStamp;
    QList<MediaItem> m_homeRow;
};

} // namespace zelv
