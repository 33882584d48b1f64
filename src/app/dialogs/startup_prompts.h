#pragma once

// The prompts the application state offers once the home screen has settled: today the
// application update. None runs in a process that was started to open a link; each stops
// when its owner is gone.

#include "app/dialogs/dialog_presenter.h"
#include "foundation/async/liveness.h"
#include "foundation/async/timer_source.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace zelv {

class LinkFlows;
class LinkLibrary;
class UpdateProvider;
class ZelvRouter;

struct StartupPromptParts {
    DialogPresenter& presenter;
    ZelvRouter& router;
    LinkLibrary& library;
    LinkFlows& links;
    UpdateProvider& updates;
    TimerSource& timers;
    bool openedViaExternalDeepLink = false;
};

class StartupPrompts {
public:
    static constexpr std::chrono::milliseconds kIdleSettle{100};
    static constexpr std::chrono::milliseconds kIdlePoll{50};
    static constexpr int kIdleRounds = 200;

    explicit StartupPrompts(StartupPromptParts parts) : m_parts(parts) {}
    ~StartupPrompts() { m_liveness.kill(); }

    // Checks for an update and offers it once onboarding is done and nothing else is open.
    // Every failure is swallowed (the update state records a failed check itself).
    QCoro::Task<> maybePromptForAppUpdate();
    // Until onboarding is completed; no time limit.
    QCoro::Task<> waitForOnboardingCompleted();
    // Until the root shows one page and no dialog, at most 200 polls of 50 ms.
    QCoro::Task<> waitForRootNavigatorIdle();

private:
    QCoro::Task<> promptForAppUpdate();
    bool rootIdle() const;

    StartupPromptParts m_parts;
    Liveness m_liveness;
};

} // namespace zelv
