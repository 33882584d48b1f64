#include "app/dialogs/startup_prompts.h"

#include "app/links/link_flows.h"
#include "app/links/link_library.h"
#include "app/router/zelv_router.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/async/promise.h"
#include "foundation/diagnostics/zelv_log.h"
#include "services/app_services/update_provider.h"

namespace zelv {

QCoro::Task<> StartupPrompts::maybePromptForAppUpdate() {
    try {
        co_await promptForAppUpdate();
    } catch (const std::exception& e) {
        ZelvLog::i(QStringLiteral("update"),
                   QStringLiteral("update prompt skipped: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

QCoro::Task<> StartupPrompts::promptForAppUpdate() {
    const LivenessToken alive = m_liveness.token();
    co_await m_parts.links.waitForNavigatorReady();
    if (!alive) co_return;
    co_await m_parts.updates.loadPackageInfo();
    if (!alive || m_parts.openedViaExternalDeepLink) co_return;
    const std::optional<AppUpdateInfo> offer = co_await m_parts.updates.check(true);
    if (!alive || !offer) co_return;
    co_await waitForOnboardingCompleted();
    if (!alive || m_parts.openedViaExternalDeepLink) co_return;
    co_await waitForRootNavigatorIdle();
    if (!alive || !m_parts.presenter.hasContext()) co_return;
    co_await m_parts.presenter.showUpdateDialog(*offer);
}

QCoro::Task<> StartupPrompts::waitForOnboardingCompleted() {
    LinkLibrary& library = m_parts.library;
    if (library.onboardingCompleted()) co_return;
    Promise<> done;
    QObject context;
    QObject::connect(&library, &ChangeNotifier::changed, &context, [done, &library]() mutable {
        if (library.onboardingCompleted()) done.complete();
    });
    QObject::connect(&library, &QObject::destroyed, &context, [done]() mutable { done.complete(); });
    if (library.onboardingCompleted()) done.complete();
    co_await done;
}

bool StartupPrompts::rootIdle() const {
    return m_parts.router.depth() == 1 && !m_parts.presenter.dialogOpen();
}

QCoro::Task<> StartupPrompts::waitForRootNavigatorIdle() {
    const LivenessToken alive = m_liveness.token();
    Promise<> frame;
    FrameScheduler::current().callAfterNextFrame([frame]() mutable { frame.complete(); });
    co_await frame;
    if (!alive) co_return;
    co_await m_parts.timers.sleep(kIdleSettle);
    for (int round = 0; round < kIdleRounds && alive; ++round) {
        if (!m_parts.presenter.hasContext() || rootIdle()) co_return;
        co_await m_parts.timers.sleep(kIdlePoll);
    }
}

} // namespace zelv
