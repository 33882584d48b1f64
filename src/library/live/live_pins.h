#pragma once

// The user's favourite and recent channels and favourite categories: saved in the profile as
// channel ids, kept pointing at one copy per family (the canonical pin), read back as channels
// after every change of the live rows.
//
// A list whose stored value could not be read is never taken for an empty one: it is neither
// collapsed, pruned nor saved until a later read succeeds, so the stored ids wait for a repair
// instead of being overwritten.

#include "models/home_shelf_snapshot.h"
#include "models/iptv_category.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class LivePins {
public:
    static constexpr qsizetype kMaxRecentChannels = 40;

    enum class PinList { favoriteChannels, recentChannels, favoriteCategories };

    LivePins(LibraryContext& ctx, LibraryProvider& lib);
    ~LivePins();

    // ---- the stored ids, newest first ----
    const QStringList& favoriteChannelIds() const { return m_favoriteChannelIds; }
    const QStringList& recentChannelIds() const { return m_recentChannelIds; }
    const QStringList& favoriteCategoryIds() const { return m_favoriteCategoryIds; }
    // A read value (start-up, profile-sync reload, pruning): the list is readable again.
    void setFavoriteChannelIds(QStringList ids);
    void setRecentChannelIds(QStringList ids);
    void setFavoriteCategoryIds(QStringList ids);
    // Awaits a stored read of the list: its value is handed back, a failure marks the list
    // unreadable and is passed on.
    QCoro::Task<QStringList> readStored(PinList list, QCoro::Task<QStringList> read);
    bool unreadable(PinList list) const;

    // ---- the pinned channels ----
    // The visible ones: their source shown and enabled, not hidden by the parental lock.
    QList<MediaItem> favoriteChannels();
    QList<MediaItem> recentChannels();
    // Every channel found for the ids, in their order, before the visibility filter.
    const QList<MediaItem>& favoriteChannelItems() const { return m_favoriteChannelItems; }
    const QList<MediaItem>& recentChannelItems() const { return m_recentChannelItems; }
    // Bumped whenever the loaded pinned channels change.
    int livePinsRevision() const { return m_livePinsRevision; }

    // Any copy of the channel's family is a favourite. Answers from a memo until the pins or the
    // families change.
    bool isFavoriteChannel(const MediaItem& channel);
    bool isFavoriteCategory(const IptvCategory& category) const;
    // The change shows at once, past the quiet gate, and is then saved. An unreadable list is
    // changed in memory only and the toggle fails with UnreadableSectionError.
    QCoro::Task<> toggleFavoriteChannel(MediaItem channel);
    QCoro::Task<> toggleFavoriteCategory(IptvCategory category);
    // Live and catch-up items only: the channel moves to the front of the recents.
    QCoro::Task<> recordChannelVisit(MediaItem item);

    // The channel that stands for the item's family in the pin lists.
    QCoro::Task<MediaItem> canonicalLivePin(MediaItem item);
    QCoro::Task<QString> canonicalLivePinId(MediaItem item);

    // Reads the pinned channels again (after every change of the live rows). With no live
    // channel anywhere the lists stay as they are (say, seeded from the home snapshot).
    QCoro::Task<> reloadPinnedLiveChannels();
    // Pins that older releases stored per copy become one canonical id each (start-up).
    QCoro::Task<> collapseLegacyLivePins();
    // Drops the favourite and recent ids whose channels left the live database (a source's
    // removal or pruning). A failed read of the database drops nothing.
    QCoro::Task<> dropPinsWithoutChannels();
    // The recents of the saved home shelves stand in until the live channels are read.
    void seedFromHomeSnapshot(const HomeShelfSnapshot& snapshot);
    // After the home reveal, the live database's family keys are rebuilt once when an older
    // grouping rule made them. Started, not awaited.
    void reindexLiveFamiliesAfterReveal();
    QCoro::Task<> maybeReindexLiveFamilyKeys();

private:
    QStringList& idsOf(PinList list);
    void rememberLivePinsFinger(bool bump);
    // Saves the list unless it is unreadable; answers whether it was saved.
    QCoro::Task<bool> saveIds(PinList list, QStringList ids);
    QList<MediaItem> visible(const QList<MediaItem>& items) const;
    QCoro::Task<> reindexAfterReveal();
    // The memo of isFavoriteChannel and the family keys it compares with, for the current stamp.
    void refreshFavoriteMemo();

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    QStringList m_favoriteChannelIds;
    QStringList m_recentChannelIds;
    QStringList m_favoriteCategoryIds;
    std::array<bool, 3> m_unreadable{};

    QList<MediaItem> m_favoriteChannelItems;
    QList<MediaItem> m_recentChannelItems;
    std::optional<size_t> m_livePinsFinger;
    int m_livePinsRevision = 0;
    uint64_t m_reloadSeq = 0;
    // Bumped by every change of the favourite ids or the loaded favourites.
    int m_favoritesGeneration = 0;

    struct FavoriteMemo {
        int favoritesGeneration = -1;
        int familiesGeneration = -1;
        QSet<QString> ids;
        QSet<QString> familyKeys;
        QHash<QString, bool> answers;
    };
    FavoriteMemo m_favoriteMemo;
};

} // namespace zelv
