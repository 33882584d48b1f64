/*
 * Holds what a tracker card displays and runs its sign-in, saving and sync as coroutines in one
 * task scope. The getters compute from the chosen service and the library, and a shared changed
 * signal tells bindings to read them again. A sign-in goes from connectAccount to link, which
 * shows a code through a callback, waits for a token and stores it. Each sign-in has its own
 * shared cancel flag, so cancel can free the card at once while the old wait is still ending.
 * After a suspension the coroutines check that the card is alive before they touch its members.
 */
#include "ui/screens/settings/tracker_link_card.h"

#include "foundation/network/network_errors.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/trackers/trackers_theme.h"
#include "services/app_services/external_browser.h"
#include "services/trackers/betaseries/betaseries_service_settings.h"
#include "services/trackers/simkl/simkl_service_settings.h"
#include "services/trackers/trakt/trakt_service_settings.h"
#include "ui/screens/settings/tracker_card_parts.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zelv {

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

TrackerAccount accountOf(TrackerLoginService service) {
    switch (service) {
    case TrackerLoginService::trakt:
        return TrackerAccount::trakt;
    case TrackerLoginService::simkl:
        return TrackerAccount::simkl;
    case TrackerLoginService::betaseries:
        return TrackerAccount::betaseries;
    }
    return TrackerAccount::trakt;
}

} // namespace

TrackerLinkCard::TrackerLinkCard(QObject* parent) : QObject(parent) {}

// The flag is shared, so a wait can still read it after this object is gone. The scope is disposed
// here, before the members are destroyed.
TrackerLinkCard::~TrackerLinkCard() {
    // A wait still running stops at its next poll and saves nothing.
    *m_cancelled = true;
    m_scope.dispose();
}

QString TrackerLinkCard::serviceName() const {
    switch (m_service) {
    case TrackerLoginService::trakt:
        return QStringLiteral("trakt");
    case TrackerLoginService::simkl:
        return QStringLiteral("simkl");
    case TrackerLoginService::betaseries:
        return QStringLiteral("betaseries");
    }
    return {};
}

// The counterpart of serviceName: an unknown or empty name selects Trakt. Setting the current
// service again emits nothing.
void TrackerLinkCard::setServiceName(const QString& name) {
    const TrackerLoginService service = name == u"simkl"        ? TrackerLoginService::simkl
                                        : name == u"betaseries" ? TrackerLoginService::betaseries
                                                                : TrackerLoginService::trakt;
    if (service == m_service) return;
    m_service = service;
    Q_EMIT changed();
}

QString TrackerLinkCard::title() const {
    switch (m_service) {
    case TrackerLoginService::trakt:
        return QStringLiteral("Trakt");
    case TrackerLoginService::simkl:
        return QStringLiteral("SIMKL");
    case TrackerLoginService::betaseries:
        return QStringLiteral("BetaSeries");
    }
    return {};
}

QString TrackerLinkCard::blurb() const {
    switch (m_service) {
    case TrackerLoginService::trakt:
        return l10n().traktMetadataOptionalBlurb();
    case TrackerLoginService::simkl:
        return l10n().simklMetadataSyncBlurb();
    case TrackerLoginService::betaseries:
        return l10n().betaseriesMetadataOptionalBlurb();
    }
    return {};
}

QString TrackerLinkCard::defaultPage(TrackerLoginService service) {
    switch (service) {
    case TrackerLoginService::trakt:
        return TraktServiceSettings::current().activationPage.toString();
    case TrackerLoginService::simkl:
        return SimklServiceSettings::current().pinPage.toString();
    case TrackerLoginService::betaseries:
        return BetaseriesServiceSettings::current().activationPage.toString();
    }
    return {};
}

QString TrackerLinkCard::developerPage() const {
    // On the site of the service's sign-in page.
    const QUrl page(defaultPage(m_service));
    // Stripping the path, query and fragment leaves the scheme and host, so each suffix below
    // brings its own leading slash.
    const QString site =
        page.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    switch (m_service) {
    case TrackerLoginService::trakt:
        return site + u"/oauth/applications";
    case TrackerLoginService::simkl:
        return site + u"/settings/developer/";
    case TrackerLoginService::betaseries:
        return site + u"/api/";
    }
    return {};
}

QString TrackerLinkCard::developerLabel() const {
    switch (m_service) {
    case TrackerLoginService::trakt:
        return l10n().traktApiApplications();
    case TrackerLoginService::simkl:
        return l10n().simklDeveloperSettings();
    case TrackerLoginService::betaseries:
        return l10n().betaseriesApiKeys();
    }
    return {};
}

// An address of spaces alone counts as none; any other is returned as the service sent it,
// untrimmed.
QString TrackerLinkCard::pageAddress() const {
    return m_code.verificationUrl.trimmed().isEmpty() ? defaultPage(m_service) : m_code.verificationUrl;
}

QString TrackerLinkCard::requestingText() const {
    return m_service == TrackerLoginService::simkl ? l10n().requestingPin() : l10n().requestingDeviceCode();
}

QString TrackerLinkCard::enterCodeText() const {
    switch (m_service) {
    case TrackerLoginService::trakt:
        return l10n().enterCodeOnTrakt();
    case TrackerLoginService::simkl:
        return l10n().enterPinOnSimkl();
    case TrackerLoginService::betaseries:
        return l10n().enterCodeOnBetaseries();
    }
    return {};
}

QString TrackerLinkCard::cancelledText() const {
    return m_service == TrackerLoginService::simkl ? l10n().pinCancelled() : l10n().cancelled();
}

// Refuses a second sign-in while one runs. Busy is set before the coroutine starts, and the old
// code is cleared so that the requesting text does not stand beside a code from an earlier
// attempt. For SIMKL the secret is dropped here.
void TrackerLinkCard::connectAccount(const QString& id, const QString& secret) {
    if (m_busy || !m_library) return;
    // A fresh flag: a wait of an earlier, cancelled sign-in keeps its own.
    m_cancelled = std::make_shared<bool>(false);
    m_busy = true;
    m_code = {};
    m_status = requestingText();
    Q_EMIT changed();
    m_scope.start(
        link({id.trimmed(), m_service == TrackerLoginService::simkl ? QString() : secret.trimmed()}));
}

namespace {

// The record the card saves: the app fields, the token (none: unlinked) and, for what the
// fields do not show, the stored values.
QCoro::Task<> saveCredentials(LibraryProvider& lib, TrackerLoginService service, TrackerLoginForm form,
                              std::optional<QString> token, std::optional<QString> refreshToken,
                              std::optional<DateTime> expiresAt, std::optional<QString> login) {
    // Each service takes only the fields its record has: SIMKL ignores the secret, refresh token,
    // expiry and login, BetaSeries the refresh token and expiry, and Trakt the login. Callers can
    // therefore pass values without picking them by service.
    switch (service) {
    case TrackerLoginService::trakt:
        co_await TrackerAccounts::saveTraktCredentials(lib, TraktCredentials({.clientId = form.id,
                                                                              .clientSecret = form.secret,
                                                                              .accessToken = token,
                                                                              .refreshToken = refreshToken,
                                                                              .expiresAt = expiresAt}));
        break;
    case TrackerLoginService::simkl:
        co_await TrackerAccounts::saveSimklCredentials(
            lib, SimklCredentials({.clientId = form.id, .accessToken = token}));
        break;
    case TrackerLoginService::betaseries:
        co_await TrackerAccounts::saveBetaseriesCredentials(
            lib, BetaseriesCredentials(
                     {.apiKey = form.id, .apiSecret = form.secret, .accessToken = token, .login = login}));
        break;
    }
}

// Trims, and turns blank into none, so that a blank token means unlinked: " abc " gives "abc", and
// three spaces give none.
std::optional<QString> nonBlank(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return text->trimmed();
}

} // namespace

// Saves the typed app fields where the sign-in needs them, runs the device login, then saves the
// fields again with the new token. For SIMKL the second save is the only one, so a sign-in that
// fails before it stores nothing from the form.
QCoro::Task<> TrackerLinkCard::link(TrackerLoginForm form) {
    const LivenessToken alive = m_scope.token();
    // Copied before the first suspension, because a later connectAccount puts a new flag in
    // m_cancelled and this run has to keep watching its own.
    const std::shared_ptr<bool> cancelled = m_cancelled;
    QPointer<LibraryProvider> lib = m_library;
    QString failure;
    try {
        // Trakt and BetaSeries sign in with what is typed: it is saved first, with the stored
        // token and what goes with it.
        if (m_service == TrackerLoginService::trakt) {
            const TraktCredentials& held = TrackerAccounts::traktCredentials(*lib);
            co_await saveCredentials(*lib, m_service, form, held.accessToken(), held.refreshToken(),
                                     held.expiresAt(), std::nullopt);
        } else if (m_service == TrackerLoginService::betaseries) {
            const BetaseriesCredentials& held = TrackerAccounts::betaseriesCredentials(*lib);
            co_await saveCredentials(*lib, m_service, form, held.accessToken(), std::nullopt, std::nullopt,
                                     held.login());
        }
        // The save above can suspend, so the card or the library may be gone by now.
        if (!alive || !lib) co_return;
        const std::shared_ptr<TrackerDeviceLogin> login = TrackerAccounts::deviceLogin(*lib);
        const TrackerLoginToken token = co_await login->link(
            m_service, form,
            [this, alive, cancelled](TrackerDeviceCode code) {
                // A code that arrives after Cancel must not replace the cancelled text or the code
                // of a newer sign-in.
                if (!alive || *cancelled) return;
                m_code = std::move(code);
                m_status = enterCodeText();
                Q_EMIT changed();
            },
            // The card's leaving cancels too: a token that comes after it is dropped.
            [cancelled, alive] { return *cancelled || !alive; });
        // Leaving here stores no token. After Cancel the busy flag needs no reset, since cancel
        // has already cleared it.
        if (!alive || *cancelled || !lib) co_return;
        const std::optional<QString> access = nonBlank(token.accessToken);
        // Sent before the save, so the token field is filled even if the save then fails.
        Q_EMIT tokenReceived(access.value_or(QString()));
        // The service gives a lifetime in seconds, while the record holds a point in time: 7200
        // received at 10:00 becomes 12:00. A token without a lifetime is stored without an expiry.
        const std::optional<DateTime> expiresAt =
            token.expiresIn ? std::optional<DateTime>(lib->clock().now().addSeconds(*token.expiresIn))
                            : std::nullopt;
        co_await saveCredentials(*lib, m_service, form, access, nonBlank(token.refreshToken), expiresAt,
                                 nonBlank(token.login));
    } catch (...) {
        failure = trackerStatusError(std::current_exception());
        // An empty failure means success further down, so an exception without a text needs this
        // one.
        if (failure.isEmpty()) failure = QStringLiteral("Sign-in failed");
    }
    // After Cancel the status is already set, and a newer sign-in may own the busy flag and the
    // code by now; going on would overwrite its state.
    if (!alive || *cancelled) co_return;
    m_busy = false;
    // A failure text with "cancelled" in it, in upper or lower case, is replaced by the service's
    // cancelled text; other texts are shown as they are.
    if (failure.isEmpty()) {
        m_code = {};
        m_status = l10n().connected();
    } else {
        // The code stays shown until the next Connect.
        m_status = failure.contains(u"cancelled", Qt::CaseInsensitive) ? cancelledText() : failure;
    }
    Q_EMIT changed();
}

// Refused while a sign-in runs, since both write the same record. The token field is emptied at
// once, but the status changes only when the save has finished.
void TrackerLinkCard::disconnectAccount(const QString& id, const QString& secret) {
    if (m_busy || !m_library) return;
    Q_EMIT tokenReceived(QString());
    m_scope.start(saveForm({id.trimmed(), secret.trimmed()}, std::nullopt, l10n().disconnected()));
}

// A blank token becomes none here, and saveForm then stores the record just as it does for
// Disconnect, with another status text.
void TrackerLinkCard::saveOverrides(const QString& id, const QString& secret, const QString& token) {
    if (m_busy || !m_library) return;
    m_scope.start(saveForm({id.trimmed(), secret.trimmed()}, nonBlank(token), l10n().saved()));
}

// The parameters are taken by value because the coroutine can outlive the call that started it.
QCoro::Task<> TrackerLinkCard::saveForm(TrackerLoginForm form, std::optional<QString> token, QString status) {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    if (m_service == TrackerLoginService::simkl) form.secret.clear();
    // Disconnect drops what goes with the token; an override keeps it.
    std::optional<QString> refreshToken, login;
    std::optional<DateTime> expiresAt;
    // Values of both services are read whichever one is chosen; saveCredentials uses only those
    // that fit. Without a token all three stay none, so no refresh token or login remains in a
    // record that has no access token.
    if (token) {
        refreshToken = TrackerAccounts::traktCredentials(*lib).refreshToken();
        expiresAt = TrackerAccounts::traktCredentials(*lib).expiresAt();
        login = TrackerAccounts::betaseriesCredentials(*lib).login();
    }
    co_await saveCredentials(*lib, m_service, std::move(form), std::move(token), std::move(refreshToken),
                             std::move(expiresAt), std::move(login));
    if (!alive) co_return;
    m_status = status;
    Q_EMIT changed();
}

// Saves a copy of the current settings with this one field changed, so the other metadata settings
// keep their values.
void TrackerLinkCard::setScrobbleEnabled(bool on) {
    if (!m_library) return;
    m_scope.start(m_library->saveMetadataSettings(
        m_library->metadataSettings().copyWith({.simklScrobbleEnabled = on})));
}

// Raises the flag for the wait, which ends later, when it next reads it. Clearing busy at once
// lets a new Connect start meanwhile, on a flag of its own. The code is left alone and stays until
// connectAccount clears it.
void TrackerLinkCard::cancel() {
    if (!m_busy) return;
    *m_cancelled = true;
    m_busy = false;
    m_status = cancelledText();
    Q_EMIT changed();
}

void TrackerLinkCard::copyCode() {
    if (m_code.userCode.isEmpty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(m_code.userCode);
    AppMessenger::instance().showMessage(m_service == TrackerLoginService::simkl ? l10n().pinCopied()
                                                                                 : l10n().codeCopied());
}

bool TrackerLinkCard::openPage() {
    return ExternalBrowser::open(pageAddress());
}

// The old connections are dropped first, or a library no longer shown would still refresh the
// card. Both signals of the new one are passed on as changed. Null is allowed and leaves the card
// without a library.
void TrackerLinkCard::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    disconnect(m_libraryConnection);
    disconnect(m_runConnection);
    m_library = library;
    if (library) {
        m_libraryConnection = connect(library, &ChangeNotifier::changed, this, &TrackerLinkCard::changed);
        m_runConnection = connect(&library->trackers(), &TrackersTheme::trackerSyncPhaseChanged, this,
                                  &TrackerLinkCard::changed);
    }
    Q_EMIT changed();
}

bool TrackerLinkCard::linked() const {
    return m_library && TrackerAccounts::isLinked(*m_library, accountOf(m_service));
}

bool TrackerLinkCard::expired() const {
    return m_library && TrackerAccounts::isSignInExpired(*m_library, accountOf(m_service));
}

bool TrackerLinkCard::configured() const {
    return m_library && TrackerAccounts::isConfigured(*m_library, accountOf(m_service));
}

QString TrackerLinkCard::storedId() const {
    if (!m_library) return {};
    switch (m_service) {
    case TrackerLoginService::trakt:
        return TrackerAccounts::traktCredentials(*m_library).clientId();
    case TrackerLoginService::simkl:
        return TrackerAccounts::simklCredentials(*m_library).clientId();
    case TrackerLoginService::betaseries:
        return TrackerAccounts::betaseriesCredentials(*m_library).apiKey();
    }
    return {};
}

QString TrackerLinkCard::storedSecret() const {
    if (!m_library) return {};
    switch (m_service) {
    case TrackerLoginService::trakt:
        return TrackerAccounts::traktCredentials(*m_library).clientSecret();
    case TrackerLoginService::simkl:
        return {};
    case TrackerLoginService::betaseries:
        return TrackerAccounts::betaseriesCredentials(*m_library).apiSecret();
    }
    return {};
}

// No stored token reads as an empty string, the same as having no library.
QString TrackerLinkCard::storedToken() const {
    if (!m_library) return {};
    switch (m_service) {
    case TrackerLoginService::trakt:
        return TrackerAccounts::traktCredentials(*m_library).accessToken().value_or(QString());
    case TrackerLoginService::simkl:
        return TrackerAccounts::simklCredentials(*m_library).accessToken().value_or(QString());
    case TrackerLoginService::betaseries:
        return TrackerAccounts::betaseriesCredentials(*m_library).accessToken().value_or(QString());
    }
    return {};
}

// Empty for the other services, without a library, and when an id is stored; an id of spaces alone
// counts as not stored.
QString TrackerLinkCard::clientIdHint() const {
    if (m_service != TrackerLoginService::simkl || !m_library) return {};
    if (!TrackerAccounts::simklCredentials(*m_library).clientId().trimmed().isEmpty()) return {};
    // A build given no id of its own has none to fall back on.
    if (SimklServiceSettings::current().builtInClientId.trimmed().isEmpty())
        return l10n().simklClientIdNeeded();
    return l10n().usingZelvDefault();
}

// Without a library the value comes from default-constructed settings.
bool TrackerLinkCard::scrobbleEnabled() const {
    return m_library ? m_library->metadataSettings().simklScrobbleEnabled()
                     : MetadataSettings().simklScrobbleEnabled();
}

bool TrackerLinkCard::statusOk() const {
    return trackerStatusMark(m_library, accountOf(m_service)).ok;
}

QString TrackerLinkCard::statusLabel() const {
    return trackerStatusMark(m_library, accountOf(m_service)).label;
}

// The card's own flag covers its run from before the coroutine starts until the result is in; the
// library's answer also covers runs started elsewhere.
bool TrackerLinkCard::syncing() const {
    return m_syncRunning || (m_library && TrackerAccounts::isSyncing(*m_library, accountOf(m_service)));
}

QString TrackerLinkCard::syncLabel() const {
    return trackerSyncLabel(m_library, accountOf(m_service), syncing());
}

// The flag is set before the coroutine starts, so a second press finds syncing() true and returns.
// Nothing runs for an account that is not linked.
void TrackerLinkCard::syncNow() {
    if (!m_library || syncing() || !linked()) return;
    m_syncRunning = true;
    m_status = l10n().syncing();
    Q_EMIT changed();
    m_scope.start(runSync());
}

QCoro::Task<> TrackerLinkCard::runSync() {
    const LivenessToken alive = m_scope.token();
    const std::optional<QString> text = co_await trackerSyncNow(m_library, accountOf(m_service));
    if (!alive) co_return;
    // Cleared even when there is no text, which is the case when the library went away during the
    // run; the status then keeps its last value.
    m_syncRunning = false;
    if (text) m_status = *text;
    Q_EMIT changed();
}

} // namespace zelv
