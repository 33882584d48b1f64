/*
 * Works out which address another player program should get, pauses the built-in player and
 * launches the other one. open() fills in a missing item from the player, addressFor() chooses and
 * completes the address, and a missing item, an unusable address or a launch exception all end as
 * failed.
 */
#include "library/playback/playback_external.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/external_player.h"

#include <QPointer>

namespace zelv {

namespace {

constexpr QStringView kTag = u"playback";

} // namespace

std::optional<QString> PlaybackExternal::addressFor(const LibraryProvider& library,
                                                    const PlaybackProvider* playback, const MediaItem& item,
                                                    const std::optional<QString>& playUrl) {
    QString address;
    if (playUrl)
        address = *playUrl;
    else if (playback && playback->item() && playback->item()->id() == item.id())
        address = playback->currentPlayUrl().value_or(item.playUrl());
    else
        address = item.playUrl();
    address = address.trimmed();
    // The account lookup works on an item, so a differing address travels in a copy of it. Because
    // of the trimming, an item address with outer spaces takes this branch too.
    if (address != item.playUrl())
        address = library.sources().resolveXtreamStreamUrl(item.copyWith({.playUrl = address}));
    else
        address = library.sources().resolveXtreamStreamUrl(item);
    // Tested on the completed address, since that is the one handed over.
    if (!ExternalPlayer::canOpenUrl(address)) return std::nullopt;
    return address;
}

QCoro::Task<ExternalPlayerLaunch> PlaybackExternal::open(LibraryProvider& library, PlaybackProvider* playback,
                                                         std::optional<MediaItem> item,
                                                         std::optional<QString> playUrl) {
    // A guarded pointer, which turns null if the provider is destroyed.
    const QPointer<PlaybackProvider> player = playback;
    if (!item && player) item = player->item();
    if (!item) co_return ExternalPlayerLaunch::failed;
    const std::optional<QString> address = addressFor(library, player, *item, playUrl);
    if (!address) co_return ExternalPlayerLaunch::failed;
    // The call is a toggle, so it is made only while playing; on a paused player it would start
    // the sound.
    if (player && player->playing()) co_await player->transport().togglePlayPause();
    try {
        co_await ExternalPlayer::current().open(*address, item->title());
    } catch (const std::exception& failure) {
        ZelvLog::w(kTag, QStringLiteral("external player launch failed"), errorText(failure));
        co_return ExternalPlayerLaunch::failed;
    }
    co_return ExternalPlayerLaunch::launched;
}

} // namespace zelv
