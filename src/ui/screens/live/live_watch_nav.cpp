/*
 * Settles which copy of a channel to play, then takes one of two routes: the television shell
 * opens it in the playback provider and shows the overlay, elsewhere the player page gets it as
 * JSON.
 */
#include "ui/screens/live/live_watch_nav.h"

#include "foundation/host/tv_platform.h"
#include "library/core/library_provider.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "ui/widgets/router_port.h"

namespace zelv {

QCoro::Task<> openLivePlayback(MediaNavContext ctx, MediaItem item) {
    LiveQualityPrompt& prompt = ctx.qualityPrompt ? *ctx.qualityPrompt : LiveQualityPrompt::current();
    const MediaItem chosen = co_await promptLiveQualityIfNeeded(ctx.library, ctx.view, prompt, item);
    if (!ctx.view || !ctx.router) co_return;
    RouterPort* router = ctx.router;
    if (TvPlatform::isTvShell() && chosen.kind() == MediaKind::live) {
        // Taken before the waits: the overlay opens even when the calling view goes meanwhile.
        const QPointer<PlaybackProvider> playback = ctx.playback;
        const QPointer<LibraryProvider> library = ctx.library;
        MediaItem resolved = chosen;
        // Without a library the chosen copy is opened as it is.
        if (library) resolved = co_await library->live().families().resolveLiveChannelAsync(chosen);
        if (playback) co_await playback->open(resolved, true);
        // When the overlay is already the current page, go() is used in place of push(), so
        // switching channels there does not stack a second overlay.
        if (router->currentPath() == QLatin1String("/tv/watch"))
            router->go(QStringLiteral("/tv/watch"));
        else
            router->push(QStringLiteral("/tv/watch"));
        co_return;
    }
    // A minimized player that still holds an item gets its incoming chrome applied before the page
    // is pushed.
    if (ctx.playback && ctx.playback->hasCurrentItem() && ctx.playback->isMinimized())
        ctx.playback->applyIncomingPlayerChrome();
    router->push(QStringLiteral("/player"), QString::fromStdString(chosen.toJson()));
}

} // namespace zelv
