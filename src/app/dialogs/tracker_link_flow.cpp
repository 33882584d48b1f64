#include "app/dialogs/tracker_link_flow.h"

#include "app/dialogs/startup_prompts.h"
#include "app/links/link_flows.h"
#include "base/log_hook.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"

namespace zelv {

namespace {

const QString kTag = QStringLiteral("trackers");

bool mounted(const TrackerLinkFlowParts& parts) {
    return parts.view && parts.presenter.hasContext();
}

void goIfMounted(const TrackerLinkFlowParts& parts, const QString& location) {
    if (mounted(parts) && parts.go) parts.go(location);
}

} // namespace

QCoro::Task<std::optional<bool>> showTrackerLinkPrompt(DialogPresenter& presenter,
                                                       TrackerLinkPromptKind kind) {
    const AppLocalizations& t = presenter.l10n();
    const bool onDevice = kind == TrackerLinkPromptKind::linkOnDevice;
    const AlertAnswer answer = co_await presenter.alert(
        {.title = onDevice ? t.linkTrackersOnDeviceTitle() : t.setupTrackersTitle(),
         .body = onDevice ? t.linkTrackersOnDeviceBody() : t.setupTrackersBody(),
         .buttonLabel = onDevice ? t.linkTrackersOnDeviceAction() : t.setupTrackersAction(),
         .secondaryLabel = t.setupTrackersNotNow()});
    switch (answer) {
    case AlertAnswer::button:
        co_return true;
    case AlertAnswer::secondary:
        co_return false;
    case AlertAnswer::dismissed:
        break;
    }
    co_return std::nullopt;
}

QCoro::Task<TorrentPrivacyTipResult> showTorrentPrivacyTipDialog(DialogPresenter& presenter) {
    const AppLocalizations& t = presenter.l10n();
    const AlertAnswer answer = co_await presenter.alert({.title = t.torrentVpnTipTitle(),
                                                         .body = t.torrentVpnTipMessage(),
                                                         .buttonLabel = t.torrentVpnTipOpenNetwork(),
                                                         .secondaryLabel = t.torrentVpnTipContinue()});
    co_return answer == AlertAnswer::button ? TorrentPrivacyTipResult::openSettings
                                            : TorrentPrivacyTipResult::continueAnyway;
}

QCoro::Task<bool> offerTrackerLinkFlow(TrackerLinkFlowParts parts, QPointer<LibraryProvider> library,
                                       TrackerLinkPromptKind kind, bool respectDismiss) {
    if (!library) co_return false;
    HistoryTheme& flags = library->history();
    if (kind == TrackerLinkPromptKind::linkOnDevice) {
        if (!flags.needsTrackerDeviceLink() ||
            (respectDismiss && co_await flags.isTrackerLinkPromptDismissed())) {
            goIfMounted(parts, QStringLiteral("/home"));
            co_return false;
        }
    } else {
        if (flags.needsTrackerDeviceLink())
            co_return co_await offerTrackerLinkFlow(parts, library, TrackerLinkPromptKind::linkOnDevice,
                                                    respectDismiss);
        if (flags.anyTrackerSignedIn()) {
            co_await flags.dismissSoftTrackerSetup();
            goIfMounted(parts, QStringLiteral("/home"));
            co_return false;
        }
        // Nothing to offer while no tracking service can be linked in this build.
        if (!library || library->sources().sources().isEmpty() || !library->trackerSetupAvailable() ||
            (respectDismiss && co_await library->history().isSoftTrackerSetupDismissed())) {
            goIfMounted(parts, QStringLiteral("/home"));
            co_return false;
        }
    }
    if (!library || !mounted(parts)) co_return false;
    const std::optional<bool> answer = co_await showTrackerLinkPrompt(parts.presenter, kind);
    // Gone while asking: nothing is stored.
    if (!library || !mounted(parts)) co_return false;
    if (answer == true) {
        if (kind == TrackerLinkPromptKind::softSetup) co_await library->history().dismissSoftTrackerSetup();
        goIfMounted(parts, QStringLiteral("/settings/integrations"));
        co_return true;
    }
    if (kind == TrackerLinkPromptKind::linkOnDevice)
        co_await library->history().dismissTrackerLinkPrompt();
    else
        co_await library->history().dismissSoftTrackerSetup();
    goIfMounted(parts, QStringLiteral("/home"));
    co_return false;
}

QCoro::Task<> maybePromptTrackerLink(TrackerLinkStartParts parts) {
    if (parts.openedViaExternalDeepLink || !parts.library) co_return;
    co_await parts.prompts.waitForOnboardingCompleted();
    if (!parts.library || !parts.flow.view) co_return;
    HistoryTheme& flags = parts.library->history();
    if (flags.needsTrackerDeviceLink()) {
        if (co_await flags.isTrackerLinkPromptDismissed()) {
            logI(kTag, QStringLiteral("no link offer: declined before"));
            co_return;
        }
        co_await parts.links.waitForNavigatorReady();
        if (!parts.library || !mounted(parts.flow)) co_return;
        co_await offerTrackerLinkFlow(parts.flow, parts.library, TrackerLinkPromptKind::linkOnDevice);
        co_return;
    }
    // A profile without sources is offered the set-up at a later start, once it has some.
    if (!parts.library || !parts.library->onboardingCompleted() ||
        parts.library->sources().sources().isEmpty()) {
        logI(kTag, QStringLiteral("no set-up offer: no sources yet"));
        co_return;
    }
    if (parts.library->history().anyTrackerSignedIn()) {
        co_await parts.library->history().dismissSoftTrackerSetup();
        logI(kTag, QStringLiteral("no set-up offer: a tracker is signed in"));
        co_return;
    }
    if (!parts.library->trackerSetupAvailable()) {
        logI(kTag, QStringLiteral("no set-up offer: no tracker can be set up"));
        co_return;
    }
    if (co_await parts.library->history().isSoftTrackerSetupDismissed()) {
        logI(kTag, QStringLiteral("no set-up offer: declined before"));
        co_return;
    }
    co_await parts.links.waitForNavigatorReady();
    if (!parts.library || !parts.flow.view) co_return;
    co_await parts.prompts.waitForRootNavigatorIdle();
    if (!parts.library || !parts.flow.view) co_return;
    co_await parts.library->waitUntilHomeRevealSettled();
    if (!parts.library || !mounted(parts.flow)) co_return;
    logI(kTag, QStringLiteral("offering the tracker set-up"));
    co_await offerTrackerLinkFlow(parts.flow, parts.library, TrackerLinkPromptKind::softSetup);
}

} // namespace zelv
