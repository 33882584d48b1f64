/*
 * Runs the two ways out of the welcome screen as coroutines in one task scope. finish() completes
 * onboarding, then hands over to the tracker link offer or the router. tryDemo() loads the demo
 * catalogue first and, if that succeeds, continues through the same finishing flow.
 */
#include "ui/screens/onboarding/welcome_actions.h"

#include "foundation/network/proxy_errors.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"
#include "ui/screens/onboarding/tracker_link_offer.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

WelcomeActions::WelcomeActions(QObject* parent) : QObject(parent) {}

WelcomeActions::~WelcomeActions() {
    m_scope.dispose();
}

void WelcomeActions::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    m_library = library;
    Q_EMIT libraryChanged();
}

void WelcomeActions::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QObject* WelcomeActions::trackerLinkOffer() const {
    return m_trackerLinkOffer;
}

void WelcomeActions::setTrackerLinkOffer(QObject* offer) {
    // An object of another type casts to null, which counts as having no offer, so finishing goes
    // home.
    TrackerLinkOffer* typed = qobject_cast<TrackerLinkOffer*>(offer);
    if (m_trackerLinkOffer == typed) return;
    m_trackerLinkOffer = typed;
    Q_EMIT trackerLinkOfferChanged();
}

void WelcomeActions::finish() {
    m_scope.start(finishFlow());
}

void WelcomeActions::tryDemo() {
    if (m_busy) return;
    m_scope.start(tryDemoFlow());
}

QCoro::Task<> WelcomeActions::finishFlow() {
    QPointer<LibraryProvider> library = m_library;
    if (!library) co_return;
    LivenessToken alive = m_scope.token();
    co_await library->completeOnboarding();
    // Two lifetimes are tested after the wait: the token stands for this object, the guarded
    // pointer for the library, which can be destroyed separately.
    if (!alive || !library) co_return;
    // The offer asks even when it was declined before, and goes on by itself.
    if (QPointer<TrackerLinkOffer> offer = m_trackerLinkOffer;
        offer && library->history().needsTrackerDeviceLink()) {
        co_await offer->offerLinkOnDevice();
        co_return;
    }
    if (RouterPort* router = RouterPort::current()) router->go(QStringLiteral("/home"));
}

QCoro::Task<> WelcomeActions::tryDemoFlow() {
    QPointer<LibraryProvider> library = m_library;
    if (!library) co_return;
    LivenessToken alive = m_scope.token();
    setBusy(true);
    // The error is held back so that the liveness test and the busy reset run on both paths before
    // it is shown. After a failure the flow ends here and onboarding stays uncompleted.
    std::exception_ptr failure;
    try {
        co_await library->sources().loadDemoCatalog();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    setBusy(false);
    if (failure) {
        const AppLocalizations& l10n = uiLocalization().catalogue();
        AppMessenger::instance().showMessage(
            l10n.couldNotLoadDemo(describeCaughtError(failure, l10n.proxyHandshakeFailed())));
        co_return;
    }
    co_await finishFlow();
}

} // namespace zelv

namespace zelv {

LibraryProvider* WelcomeActions::library() const {
    return m_library;
}

} // namespace zelv
