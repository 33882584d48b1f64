#pragma once

// Pages of live channels for the screens: one entry per quality family, from the live database
// or the in-memory channels; the warm-up of an empty selection; the player's peer channels; the
// index-backed group pages and the pages of one language.

#include "ingest/rules/iptv_locale_hints.h"
#include "models/media_item.h"
#include "storage/live/live_channel_db.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

struct LivePageRequest {
    int limit = 60;
    bool catchupFirst = false;
    bool catchupOnly = false;
    std::optional<QString> groupName{};
    int offset = 0;
    std::optional<QString> query{};
    LiveListingSort sort = LiveListingSort::position;
    std::optional<QString> sourceId{};
    std::optional<QSet<QString>> sourceIds{};
};

// Where the player's channel switcher took its list from.
enum class PlayerPeerSource { category, favorites, forYou };

struct PlayerPeerChannels {
    // The group shown, when the list is the playing channel's group.
    std::optional<QString> category{};
    QList<MediaItem> channels{};
    PlayerPeerSource source = PlayerPeerSource::forYou;
};

class LivePages {
public:
    // The switcher shows this many channels, taken from a page of kPeerPage.
    static constexpr int kPeerShown = 24;
    static constexpr int kPeerPage = 32;
    // A language page reads each of its groups in pages of this size.
    static constexpr int kLocaleGroupPage = 80;

    LivePages(LibraryContext& ctx, LibraryProvider& lib);
    ~LivePages();

    // One page, at most request.limit entries (fewer when the lock hides rows of a database page).
    QCoro::Task<QList<MediaItem>> pageLiveChannels(LivePageRequest request);
    // When the selection's first page is empty: makes sure the Xtream category rows exist, then
    // loads up to three categories, one after the other, until a page has a channel.
    QCoro::Task<> ensureLiveListingsWarm(std::optional<QSet<QString>> sourceIds = std::nullopt);

    // The channels beside the one playing: its group, else the favourites, else the recents.
    // Memory only, so that the player can build its switcher within a frame.
    PlayerPeerChannels playerPeerChannelsFor(const MediaItem& item);
    // The same, with the group read from the live database while it serves the channels.
    QCoro::Task<PlayerPeerChannels> playerPeerChannelsForAsync(MediaItem item);
    // The first count channels of a group (all groups for "") from the live channel index, each
    // as the copy of its family that would play; empty without a current index.
    QList<MediaItem> indexedLivePage(const QString& group, int count);
    // The channels of the groups that fit the locale, best group first, each once.
    QCoro::Task<QList<MediaItem>>
    pageLocaleLiveChannels(int limit, IptvLocale locale, int offset = 0,
                           std::optional<QString> query = std::nullopt,
                           std::optional<QSet<QString>> sourceIds = std::nullopt);

private:
    QCoro::Task<QList<MediaItem>> pageBody(LivePageRequest request);
    QCoro::Task<QList<MediaItem>> pageFromDb(LivePageQuery query);
    QList<MediaItem> pageFromMemory(const LivePageRequest& request, const QStringList& sources);
    std::optional<MediaItem> presentIndexedLive(const QString& id);
    // Where the last database page of a listing ended: a later page of the same listing at or
    // past that offset continues after its last key instead of walking every listing before.
    struct PageCursor {
        LivePageQuery listing; // the query without limit, offset and key
        int liveDbRevision = 0;
        int64_t nextOffset = 0;
        LiveListingKey key;
    };
    static constexpr qsizetype kCursors = 8;

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    QList<PageCursor> m_cursors; // the most recent first
};

} // namespace zelv
