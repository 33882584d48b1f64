#pragma once

// The user's favourite and recent channels and favourite categories: saved in the profile as
// channel ids, kept pointing at one copy per family, read back as channels after every change of
// the live rows.

#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class LivePins {
public:
    LivePins(LibraryContext& ctx, LibraryProvider& lib);
    ~LivePins();

    const QList<MediaItem>& favoriteChannels() const { return m_favoriteChannels; }
    const QList<MediaItem>& recentChannels() const { return m_recentChannels; }
    bool isFavoriteChannel(const MediaItem& channel);
    QCoro::Task<> reloadPinnedLiveChannels();
    QCoro::Task<> collapseLegacyLivePins();
    void reindexLiveFamiliesAfterReveal();

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    QList<MediaItem> m_favoriteChannels;
    QList<MediaItem> m_recentChannels;
};

} // namespace zelv
