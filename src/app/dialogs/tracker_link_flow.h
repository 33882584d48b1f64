#pragma once

// The offers to connect tracker accounts, and the torrent privacy tip. `linkOnDevice`: the profile wants a
// tracker link that is not signed in on this device. `softSetup`: a profile with sources and no signed-in
// tracker is offered the set-up once. Accepting goes to the integrations settings; declining is remembered
// per profile, so the next start is silent.

#include "app/dialogs/dialog_presenter.h"
#include "foundation/async/liveness.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace zelv {

class LibraryProvider;
class LinkFlows;
class StartupPrompts;

enum class TrackerLinkPromptKind { linkOnDevice, softSetup };

struct TrackerLinkFlowParts {
    DialogPresenter& presenter;
    // Replaces the router's current location.
    std::function<void(const QString&)> go;
    // The view the flow runs in; gone: the flow stores and shows nothing more.
    LivenessToken view{};
};

// True to connect, false for "Not now", none when dismissed (Back, a tap outside).
QCoro::Task<std::optional<bool>> showTrackerLinkPrompt(DialogPresenter& presenter,
                                                       TrackerLinkPromptKind kind);

// True when the user accepted. With respectDismiss false it asks whatever was declined before.
QCoro::Task<bool> offerTrackerLinkFlow(TrackerLinkFlowParts parts, QPointer<LibraryProvider> library,
                                       TrackerLinkPromptKind kind, bool respectDismiss = true);

struct TrackerLinkStartParts {
    TrackerLinkFlowParts flow;
    StartupPrompts& prompts;
    LinkFlows& links;
    QPointer<LibraryProvider> library;
    bool openedViaExternalDeepLink = false;
};

// The advice to use a VPN or a SOCKS5 proxy before a torrent plays or downloads. A dismissed
// dialog counts as "Continue anyway".
enum class TorrentPrivacyTipResult { continueAnyway, openSettings };
QCoro::Task<TorrentPrivacyTipResult> showTorrentPrivacyTipDialog(DialogPresenter& presenter);

// After start-up: the device link when the profile wants one, else the soft set-up when the
// library has sources.
QCoro::Task<> maybePromptTrackerLink(TrackerLinkStartParts parts);

} // namespace zelv
