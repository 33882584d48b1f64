#pragma once

// Handing an item to another player program. The address handed over is the one asked for, else
// what the player is playing when the item is the one open, else the item's own; an Xtream
// item's address gets its account's credentials back, which the stored addresses leave out.
// The built-in player pauses before the hand-off, since the other program plays the sound now.

#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;

enum class ExternalPlayerLaunch { launched, failed };

class PlaybackExternal final {
public:
    // The address to hand over, or none when there is no item or no address another player
    // takes.
    static std::optional<QString> addressFor(const LibraryProvider& library, const PlaybackProvider* playback,
                                             const MediaItem& item,
                                             const std::optional<QString>& playUrl = {});

    // No item: the one open in the player. Launch failures come back as failed (logged).
    static QCoro::Task<ExternalPlayerLaunch> open(LibraryProvider& library, PlaybackProvider* playback,
                                                  std::optional<MediaItem> item,
                                                  std::optional<QString> playUrl = {});
};

} // namespace zelv
