#pragma once

// The session handed to a cast receiver: what is sent, when it is sent again, and what the
// local side does while a cast runs (its engine pauses; the screens follow the receiver).

#include "foundation/async/task_scope.h"
#include "models/media_item.h"
#include "models/media_segment.h"
#include "services/cast/cast_service.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace zelv {

class PlaybackProvider;

class PlaybackCast {
public:
    explicit PlaybackCast(PlaybackProvider& playback);
    ~PlaybackCast();

    // Listens to the library's cast service; undone by dispose.
    void attach();
    void dispose();

    // The receiver is the target, else the active one, else the preferred one.
    QCoro::Task<> castCurrent(std::optional<CastTarget> target = std::nullopt);
    // Pauses the local engine and casts the current item again, to the same receiver.
    QCoro::Task<> recastOpenSession();
    bool isCasting() const;
    // After an open without an error: cast the new item too while a cast runs or a receiver is
    // chosen.
    void afterOpen();

    // Skip segments while cast (local playback's controls look theirs up themselves): the segment
    // at the receiver's position, for an on-demand item whose segments are loaded.
    std::optional<MediaSegment> activeSkipSegment() const;
    // To the active segment's end, or one second past the start of an open one.
    QCoro::Task<> skipActiveSegment();
    // Loads the current item's segments once per item; a failed lookup stores the empty bundle.
    QCoro::Task<> ensureSkipSegments();
    // On each receiver change: skips a segment the settings name once, and never an open one.
    QCoro::Task<> maybeAutoSkipCastSegment();

    // What goes to the receiver for the item at that address and point.
    static CastRequest requestFor(const MediaItem& item, const QString& playUrl,
                                  std::chrono::milliseconds position, std::chrono::milliseconds duration,
                                  std::optional<QString> serverFallbackUrl);

private:
    CastService* service() const;
    void onCastChanged();

    PlaybackProvider& m_playback;
    CastService* m_listening = nullptr;
    TaskScope m_scope;
};

} // namespace zelv
