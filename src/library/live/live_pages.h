#pragma once

// Pages of live channels for the screens: one entry per quality family, from the live database
// or the in-memory channels; the warm-up of an empty selection; the player's peer channels; the
// index-backed group pages and the pages of one language.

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

class LivePages {
public:
    LivePages(LibraryContext& ctx, LibraryProvider& lib);
    ~LivePages();

    QCoro::Task<QList<MediaItem>> pageLiveChannels(LivePageRequest request);
    QCoro::Task<> ensureLiveListingsWarm(std::optional<QSet<QString>> sourceIds = std::nullopt);

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv
