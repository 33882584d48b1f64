/*
 * Carries out what a link or a programme reminder asks for: waits for the state it needs, moves
 * the router, asks the user and changes the library. Links enter through handleExternalDeepLink
 * and the gate, which calls back into sourceLink, pairLink or externalMedia; reminders bypass the
 * gate and retry by frame until the library has loaded. Coroutines can outlive this object, so the
 * flows take a liveness token at the start and test it after a wait before touching members again.
 * An exception leaving a link flow ends up in the gate, which shows it as a snack bar.
 */
#include "app/links/link_flows.h"

#include "app/router/zelv_router.h"
#include "app/services/windows_protocol.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/async/promise.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/iptv/external_media.h"
#include "l10n/app_localizations.h"
#include "services/app_services/parental_lock_provider.h"

#include <QUuid>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("deeplink");

QString invalidSourceLinkBody(const QUrl& url) {
    return QStringLiteral("This ZELV link could not be read.\n\nReceived:\n") + url.toString() +
           QStringLiteral("\n\nExpected:\nzelv://add?type=custom|m3u|xtream&url=https://…");
}

} // namespace

LinkFlows::LinkFlows(LinkFlowParts parts) : m_parts(parts), m_gate(*this, parts.timers.clock()) {}

// Liveness ends first, so any code that runs while the scope is being disposed already finds its
// token dead.
LinkFlows::~LinkFlows() {
    m_liveness.kill();
    m_scope.dispose();
}

QCoro::Task<> LinkFlows::handleExternalDeepLink(QString link) {
    co_await m_gate.handle(link);
}

void LinkFlows::showSnackBar(const QString& message) {
    m_parts.presenter.snackBar(message);
}

// The text is built by a callback because the localisations come from the presenter and are
// fetched only once a window is known to exist.
void LinkFlows::showRootSnackBar(const std::function<QString(const AppLocalizations&)>& text) {
    if (!m_parts.presenter.hasContext()) return;
    m_parts.presenter.snackBar(text(m_parts.presenter.l10n()));
}

QCoro::Task<> LinkFlows::waitForChange(ChangeNotifier& notifier, std::function<bool()> done,
                                       std::chrono::milliseconds limit) {
    // Returns without a result, so a caller can't tell a change from a time-out or a destroyed
    // notifier and must check the state itself if that matters.
    if (done()) co_return;
    Promise<> finished;
    QObject context;
    // done is captured by reference, which works because the parameter lives in this coroutine's
    // frame until the wait is over. When the frame ends, context is destroyed and takes both
    // connections with it.
    QObject::connect(&notifier, &ChangeNotifier::changed, &context, [finished, &done]() mutable {
        if (done()) finished.complete();
    });
    QObject::connect(&notifier, &QObject::destroyed, &context, [finished]() mutable { finished.complete(); });
    // A time-out ends the wait without error.
    const auto timer = m_parts.timers.newTimer([finished]() mutable { finished.complete(); });
    timer->start(limit, false);
    // It may have changed while the listener was added.
    if (done()) finished.complete();
    co_await finished;
}

QCoro::Task<> LinkFlows::waitForParentalReady() {
    ParentalLockProvider& parental = m_parts.parental;
    co_await waitForChange(
        parental, [&parental] { return parental.loaded(); }, kParentalWait);
}

QCoro::Task<> LinkFlows::waitForLibraryReady() {
    LinkLibrary& library = m_parts.library;
    co_await waitForChange(
        library, [&library] { return !library.loading(); }, kLibraryWait);
}

// Turns the scheduler's callback into something to await; the callback's copy of the promise
// completes the one awaited here.
QCoro::Task<> LinkFlows::afterNextFrame() {
    Promise<> frame;
    FrameScheduler::current().callAfterNextFrame([frame]() mutable { frame.complete(); });
    co_await frame;
}

QCoro::Task<> LinkFlows::waitForNavigatorReady() {
    const LivenessToken alive = m_liveness.token();
    // Gives up after kNavigatorTries polls and continues anyway, so callers still have to check
    // hasContext(). The token is tested right after the sleep because the loop condition reads
    // m_parts.
    for (int i = 0; i < kNavigatorTries && !m_parts.presenter.navigatorReady(); ++i) {
        co_await m_parts.timers.sleep(kNavigatorPoll);
        if (!alive) co_return;
    }
    co_await afterNextFrame();
}

// The link flows await this before they navigate, since a link may arrive before onboarding was
// ever finished.
QCoro::Task<> LinkFlows::completeOnboardingIfNeeded() {
    if (!m_parts.library.onboardingCompleted()) co_await m_parts.library.completeOnboarding();
}

QCoro::Task<> LinkFlows::alertInvalidLink(QString body) {
    const LivenessToken alive = m_liveness.token();
    DialogPresenter& presenter = m_parts.presenter;
    const AppLocalizations& l10n = presenter.l10n();
    const AlertAnswer answer = co_await presenter.alert(
        {.title = l10n.invalidLink(), .body = std::move(body), .buttonLabel = l10n.back()});
    if (!alive) co_return;
    // Only the button leads home; a dialog closed in another way leaves the user on the current
    // screen.
    if (answer == AlertAnswer::button) m_parts.router.go(QStringLiteral("/home"));
}

QCoro::Task<> LinkFlows::sourceLink(QUrl url) {
    const LivenessToken alive = m_liveness.token();
    co_await waitForLibraryReady();
    if (!alive) co_return;
    co_await waitForParentalReady();
    if (!alive) co_return;
    // Parsed early but judged late: an unreadable link is reported only after the sources screen
    // is open and any PIN has been passed.
    const std::optional<ZelvSourceAddRequest> request = m_parts.parsers.parseSourceAddLink(url);
    co_await completeOnboardingIfNeeded();
    if (!alive) co_return;

    m_parts.router.go(QStringLiteral("/home"));
    // Each navigation is followed by this wait, because the dialogs below need a window to appear
    // in.
    co_await waitForNavigatorReady();
    if (!alive) co_return;
    m_parts.router.pushTo(QStringLiteral("/sources"), {});
    co_await waitForNavigatorReady();
    if (!alive) co_return;
    DialogPresenter& presenter = m_parts.presenter;
    if (!presenter.hasContext()) {
        // Nowhere to ask: the same link may be tried again at once.
        m_gate.forgetLastLink();
        co_return;
    }

    const ParentalLockProvider& parental = m_parts.parental;
    bool pass = !parental.hasPin() || (parental.loaded() && parental.unlocked());
    if (!pass) {
        const bool unlocked = co_await presenter.unlockParentalForSources();
        if (!alive) co_return;
        // The window may have gone while the PIN prompt was open, so a correct PIN alone is not
        // enough to go on.
        pass = unlocked && presenter.hasContext();
    }
    if (!pass) {
        m_parts.router.go(QStringLiteral("/home"));
        co_return;
    }

    const AppLocalizations& l10n = presenter.l10n();
    if (!request) {
        co_await alertInvalidLink(invalidSourceLinkBody(url));
        co_return;
    }

    // This splits the flow: an unknown source is offered for adding, with a way to edit it first,
    // while a known one is only offered a re-sync.
    const std::optional<IptvSource> existing = findExistingSource(m_parts.library.sources(), *request);
    if (!existing) {
        const QString name = request->displayName();
        ConfirmDialog dialog{
            .title = l10n.addSourceQuestion(sourceTypeLabel(request->type)),
            .body = request->confirmSummary(),
            .actionLabel = l10n.addAndSync(),
            .busyLabel = l10n.addingSource(),
            .offerEdit = true,
            .run = [this, alive, request = *request, name]() -> QCoro::Task<> {
                // Throws instead of returning, so that an add that never ran isn't taken for a
                // finished one. The closure holds its own copies of the request and the name,
                // independent of this coroutine's locals.
                if (!alive) throw ZelvError(QStringLiteral("The application is closing."));
                co_await addFromDeepLinkRequest(request, name);
            },
            .describeFailure = [&l10n](const QString& error) { return l10n.couldNotAddSource(error); }};
        const ConfirmAnswer answer = co_await presenter.confirm(std::move(dialog));
        if (!alive) co_return;
        const auto added = [name](const AppLocalizations& l) { return l.addedSyncingBackground(name); };
        // Completing the dialog or the edit sheet announces the source; any other answer adds
        // nothing and goes home without a message.
        if (answer == ConfirmAnswer::completed) {
            showRootSnackBar(added);
        } else if (answer == ConfirmAnswer::edit) {
            if (!presenter.hasContext()) co_return;
            const bool fromSheet = co_await presenter.addSourceSheet(*request);
            if (!alive) co_return;
            if (fromSheet) showRootSnackBar(added);
        }
        m_parts.router.go(QStringLiteral("/home"));
        co_return;
    }

    LinkLibrary& library = m_parts.library;
    // The id is copied for the closure, which only re-syncs: a different password or name in the
    // link is not written to the existing source.
    const QString sourceId = existing->id();
    ConfirmDialog dialog{.title = l10n.sourceAlreadyAdded(),
                         .body = QLatin1Char('"') + existing->name() +
                                 QStringLiteral("\" is already in your sources.\n\n") +
                                 request->confirmSummary(),
                         .actionLabel = l10n.syncNow(),
                         .busyLabel = l10n.syncing(),
                         .offerEdit = false,
                         .run = [&library, alive, sourceId]() -> QCoro::Task<> {
                             if (!alive) throw ZelvError(QStringLiteral("The application is closing."));
                             co_await library.resyncSource(sourceId);
                         }};
    const ConfirmAnswer answer = co_await presenter.confirm(std::move(dialog));
    if (!alive) co_return;
    // After a successful re-sync the user stays on the sources screen.
    if (answer != ConfirmAnswer::completed) m_parts.router.go(QStringLiteral("/home"));
}

// The argument order differs between these calls, and many of the arguments are plain strings, so
// a swapped pair would still compile: the custom catalog takes the address before the name, M3U
// the name before the address.
QCoro::Task<> LinkFlows::addFromDeepLinkRequest(ZelvSourceAddRequest request, QString name) {
    LinkLibrary& library = m_parts.library;
    switch (request.type) {
    case IptvSourceType::custom:
        co_await library.addCustomCatalogSource(request.url, name);
        break;
    case IptvSourceType::m3u:
        co_await library.addM3uSource(name, request.url, request.epgUrl);
        break;
    case IptvSourceType::xtream:
        // Credentials the link leaves out are passed as empty strings.
        co_await library.addXtreamSource(request.url, request.alternateServerUrl, name,
                                         request.username.value_or(QString()),
                                         request.password.value_or(QString()));
        break;
    case IptvSourceType::stalker:
        // For Stalker the request's username holds the MAC address, as in findExistingSource, and
        // it goes first.
        co_await library.addStalkerSource(request.username.value_or(QString()), name, request.url,
                                          request.password);
        break;
    default:
        break;
    }
}

QCoro::Task<> LinkFlows::pairLink(QUrl url) {
    const LivenessToken alive = m_liveness.token();
    co_await waitForLibraryReady();
    if (!alive) co_return;
    const std::optional<ZelvPairRequest> request = m_parts.parsers.parsePairLink(url);
    co_await completeOnboardingIfNeeded();
    if (!alive) co_return;
    m_parts.router.go(QStringLiteral("/home"));
    co_await waitForNavigatorReady();
    if (!alive) co_return;
    DialogPresenter& presenter = m_parts.presenter;
    // As in sourceLink, forgetting the link lets the user repeat it at once instead of having it
    // dropped as a repeat within 2 s.
    if (!presenter.hasContext()) {
        m_gate.forgetLastLink();
        co_return;
    }
    if (!request) {
        co_await alertInvalidLink(presenter.l10n().devicePairInvalidLink());
        co_return;
    }
    // Awaited, so the gate stays busy and drops other links until the pairing client has finished.
    co_await m_parts.pairClient.open(*request);
}

QCoro::Task<> LinkFlows::externalMedia(QString link) {
    const LivenessToken alive = m_liveness.token();
    const MediaItem item = mediaItemFromExternalUri(link, QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The player gets the item the library returns, not the one built above with a random id, so
    // that it works with the stored entry. If storing fails, the exception skips the navigation
    // below.
    const MediaItem stored = co_await m_parts.library.upsertExternalMedia(item);
    if (!alive) co_return;
    co_await completeOnboardingIfNeeded();
    if (!alive) co_return;
    m_parts.router.go(QStringLiteral("/home"));
    m_parts.router.pushTo(QStringLiteral("/player"), stored);
}

QCoro::Task<> LinkFlows::consumeInitialDeepLink(std::optional<QString> hostLink, WindowsProtocol& protocol,
                                                bool openedViaExternalDeepLink, QString initialRoute) {
    std::optional<QString> link = std::move(hostLink);
    // The protocol is asked only when the host gave no link at all. A blank host link skips it and
    // falls through to the route check.
    if (!link) link = protocol.takeInitialLink();
    if (!link || link->trimmed().isEmpty()) {
        if (!openedViaExternalDeepLink) co_return;
        // The starting route counts as a link only if the application was opened by one. A plain
        // "/" does no harm here, as the gate ignores it.
        link = initialRoute;
    }
    co_await handleExternalDeepLink(*link);
}

void LinkFlows::openFromEpgReminder(const QString& payload) {
    attemptReminder(payload);
}

void LinkFlows::attemptReminder(QString payload) {
    if (m_parts.library.loading()) {
        // Tries again once per frame for as long as the library is loading. The payload is copied
        // into the callback, and a dead token ends the chain.
        const LivenessToken alive = m_liveness.token();
        FrameScheduler::current().callAfterNextFrame([this, alive, payload] {
            if (alive) attemptReminder(payload);
        });
        return;
    }
    std::optional<MediaItem> item = m_parts.library.itemById(payload);
    // The payload may be the id of a live channel that itemById doesn't find, so the channel list
    // is searched too. If neither has it, the reminder is ignored.
    if (!item) {
        for (const MediaItem& channel : m_parts.library.liveChannels())
            if (channel.id() == payload) {
                item = channel;
                break;
            }
    }
    if (!item) return;
    // A hidden item is dropped without a message, before anything is routed or onboarding is
    // touched.
    if (m_parts.parental.restricts() && m_parts.parental.isItemHidden(*item)) return;
    const MediaItem channel = m_parts.library.resolveLiveChannel(*item);
    // This function is no coroutine, so onboarding runs in the scope while the player opens at
    // once; a failure is logged and doesn't stop playback.
    if (!m_parts.library.onboardingCompleted())
        m_scope.start(m_parts.library.completeOnboarding(), [](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                ZelvLog::w(kTag, QStringLiteral("onboarding after a reminder failed"),
                           QString::fromUtf8(e.what()));
            }
        });
    m_parts.router.goTo(QStringLiteral("/player"), channel);
}

} // namespace zelv
