#pragma once

// What a link, a launch argument or a reminder tap does once it is taken: the add-source flow
// behind the parental lock, the pairing flow, handed-over media, the launch link and the
// guide-reminder launch, and the waits that let them run while the application still starts.
// Only one link flow runs at a time (the gate); each step that needs the root window checks
// that it is still there, and a flow whose owner is gone stops without error.

#include "app/dialogs/dialog_presenter.h"
#include "app/links/external_link_gate.h"
#include "app/links/link_library.h"
#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "services/deep_links/deep_link_parsers.h"
#include "services/pairing/device_pair_client.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zelv {

class AppLocalizations;
class ParentalLockProvider;
class WindowsProtocol;
class ZelvRouter;

struct LinkFlowParts {
    LinkLibrary& library;
    ParentalLockProvider& parental;
    ZelvRouter& router;
    DialogPresenter& presenter;
    DeepLinkParsers& parsers;
    DevicePairClient& pairClient;
    TimerSource& timers;
};

class LinkFlows final : private ExternalLinkFlows {
public:
    static constexpr std::chrono::milliseconds kNavigatorPoll{50};
    static constexpr int kNavigatorTries = 40;
    static constexpr std::chrono::milliseconds kParentalWait{10000};
    static constexpr std::chrono::milliseconds kLibraryWait{30000};

    explicit LinkFlows(LinkFlowParts parts);
    ~LinkFlows() override;

    // Never throws: a flow's failure is logged and shown as a snack bar.
    QCoro::Task<> handleExternalDeepLink(QString link);
    bool handling() const { return m_gate.handling(); }

    // The link the process was started with, once: the host's answer, else the launch argument
    // held by the protocol (taken from it), else the initial route when the process was
    // started by a link.
    QCoro::Task<> consumeInitialDeepLink(std::optional<QString> hostLink, WindowsProtocol& protocol,
                                         bool openedViaExternalDeepLink, QString initialRoute);

    // A tap on a guide-reminder notification: plays its channel once the library has loaded
    // (retried after each frame while it loads); nothing for a gone or hidden channel.
    void openFromEpgReminder(const QString& payload);

    void showRootSnackBar(const std::function<QString(const AppLocalizations&)>& text);

    // Up to 40 polls of 50 ms for the root window, then the end of the frame.
    QCoro::Task<> waitForNavigatorReady();
    // Until the lock has loaded, at most 10 s.
    QCoro::Task<> waitForParentalReady();
    // Until the library has loaded, at most 30 s.
    QCoro::Task<> waitForLibraryReady();

    // The add-source confirmation's action, by the request's type.
    QCoro::Task<> addFromDeepLinkRequest(ZelvSourceAddRequest request, QString name);

private:
    QCoro::Task<> pairLink(QUrl url) override;
    QCoro::Task<> sourceLink(QUrl url) override;
    QCoro::Task<> externalMedia(QString link) override;
    void showSnackBar(const QString& message) override;

    QCoro::Task<> waitForChange(ChangeNotifier& notifier, std::function<bool()> done,
                                std::chrono::milliseconds limit);
    QCoro::Task<> afterNextFrame();
    QCoro::Task<> completeOnboardingIfNeeded();
    // A link that can't be read: its button leads home; dismissed another way, the screen stays.
    QCoro::Task<> alertInvalidLink(QString body);
    void attemptReminder(QString payload);

    LinkFlowParts m_parts;
    ExternalLinkGate m_gate;
    TaskScope m_scope;
    Liveness m_liveness;
};

} // namespace zelv
