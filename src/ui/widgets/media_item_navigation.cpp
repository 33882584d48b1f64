/*
 * Turns a media item into a route push, with the item travelling as a JSON string in the route's
 * extra value. The play and open methods branch on the item's kind: live channels leave for
 * openLivePlayback(), the rest go to the player, series or title page. openMediaItem() and
 * openContinueWatchingItem() share openSeriesForEpisode(), and the latter leaves what it does not
 * handle to playMediaItem(). resolveTrackerShell() pushes nothing; it only finds the item to go
 * to.
 */
#include "ui/widgets/media_item_navigation.h"

#include "base/log_hook.h"
#include "foundation/network/network_errors.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/history/history_theme.h"
#include "library/trackers/trackers_theme.h"
#include "models/trackers/tracker_list_shells.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

QVariant MediaItemNavigation::extraOf(const MediaItem& item) {
    return QString::fromStdString(item.toJson());
}

QCoro::Task<std::optional<MediaItem>>
MediaItemNavigation::resolveTrackerShell(MediaNavContext ctx, MediaItem item,
                                         std::function<void(bool)> resolving) {
    // Without a library nothing can be looked up, so even a shell comes back unchanged.
    if (!ctx.library || !isTrackerListShell(item)) co_return item;
    TrackersTheme& trackers = ctx.library->trackers();
    std::optional<MediaItem> local = trackers.resolveSimklWatchingTap(item);
    // The quick match can itself return a shell, which counts as no match and leads on to the
    // longer search.
    if (!local || isTrackerListShell(*local)) {
        if (resolving) resolving(true);
        // If the search throws, local stays empty and the no-match message below covers the
        // failure too.
        local.reset();
        try {
            local = co_await trackers.resolveSimklWatchingTapAsync(item);
        } catch (const std::exception& e) {
            // A failed lookup is as good as none found.
            logW(u"ui", u"tracker shell lookup failed: " + errorText(e));
        }
        // A view that went away gets no resolving(false), so the callback's owner must not count
        // on a closing call in that case.
        if (!ctx.view) co_return std::nullopt;
        if (resolving) resolving(false);
    }
    if (!local || isTrackerListShell(*local)) {
        AppMessenger::instance().showMessage(uiLocalization().catalogue().noLocalStreamYet());
        co_return std::nullopt;
    }
    co_return local;
}

QCoro::Task<> MediaItemNavigation::playMediaItem(MediaNavContext ctx, MediaItem item) {
    if (!ctx.router) co_return;
    if (item.kind() == MediaKind::series) {
        // The episode to resume goes straight to the player. With none in the history, or with no
        // library, the series page opens instead.
        const std::optional<MediaItem> episode =
            ctx.library ? ctx.library->history().resumeEpisodeForSeries(item) : std::nullopt;
        if (episode)
            ctx.router->push(QStringLiteral("/player"), extraOf(*episode));
        else
            ctx.router->push(QStringLiteral("/series"), extraOf(item));
        co_return;
    }
    if (item.kind() == MediaKind::live) {
        co_await openLivePlayback(std::move(ctx), std::move(item));
        co_return;
    }
    ctx.router->push(QStringLiteral("/player"), extraOf(item));
}

QCoro::Task<> MediaItemNavigation::openMediaItem(MediaNavContext ctx, MediaItem item) {
    if (!ctx.router) co_return;
    if (item.kind() == MediaKind::live) {
        co_await openLivePlayback(std::move(ctx), std::move(item));
        co_return;
    }
    // This test comes before the series and episode ones, so a local file or catch-up item that is
    // also an episode plays instead of opening its series.
    if (item.kind() == MediaKind::catchup || item.origin() == MediaOrigin::localFile ||
        item.kind() == MediaKind::local) {
        ctx.router->push(QStringLiteral("/player"), extraOf(item));
    } else if (item.kind() == MediaKind::series) {
        ctx.router->push(QStringLiteral("/series"), extraOf(item));
    } else if (item.isEpisode()) {
        openSeriesForEpisode(ctx, item);
    } else {
        ctx.router->push(QStringLiteral("/title"), extraOf(item));
    }
}

QCoro::Task<> MediaItemNavigation::openContinueWatchingItem(MediaNavContext ctx, MediaItem item) {
    if (!ctx.router) co_return;
    // Unlike playMediaItem(), this opens the series page even when the history has an episode to
    // resume.
    if (item.kind() == MediaKind::series) {
        ctx.router->push(QStringLiteral("/series"), extraOf(item));
    } else if (item.isEpisode()) {
        openSeriesForEpisode(ctx, item);
    } else {
        co_await playMediaItem(std::move(ctx), std::move(item));
    }
}

void MediaItemNavigation::openSeriesForEpisode(const MediaNavContext& ctx, const MediaItem& episode) {
    if (!ctx.router) return;
    const std::optional<MediaItem> series =
        ctx.library ? ctx.library->details().navigation().seriesShellForEpisode(episode) : std::nullopt;
    if (series)
        ctx.router->push(QStringLiteral("/series"), extraOf(*series));
    else
        ctx.router->push(QStringLiteral("/title"), extraOf(episode));
}

} // namespace zelv
