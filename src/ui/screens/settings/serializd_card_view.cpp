/*
 * Feeds a settings card with the state of one tracker account and carries out the card's actions.
 * Account getters hold no copies: they read the library afresh, and its signals are passed on as
 * changed() so that QML reads them again. Sign-in, unlinking, token storage and sync run as
 * coroutines in m_scope, and each tests its liveness token after its wait before it touches the
 * view. m_busy spans a sign-in and holds back disconnecting and token saving meanwhile, while
 * m_syncRunning spans a sync started here. setLibrary() must come first, since the actions return
 * at once without a library.
 */
#include "ui/screens/settings/serializd_card_view.h"

#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/history/tracker_accounts.h"
#include "library/trackers/trackers_theme.h"
#include "models/metadata_settings.h"
#include "services/trackers/serializd/serializd_service_settings.h"
#include "ui/screens/settings/tracker_card_parts.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

constexpr TrackerAccount kAccount = TrackerAccount::serializd;

} // namespace

SerializdCardView::SerializdCardView(QObject* parent) : QObject(parent) {}

SerializdCardView::~SerializdCardView() {
    // Ends the scope while the other members still exist, so that a coroutine finishing later
    // finds its token dead and leaves them alone.
    m_scope.dispose();
}

void SerializdCardView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    // Both old connections are cut first, or a replaced library would go on refreshing this card.
    // On the first call the handles are empty, which Qt's disconnect ignores.
    disconnect(m_libraryConnection);
    disconnect(m_runConnection);
    m_library = library;
    if (library) {
        m_libraryConnection = connect(library, &ChangeNotifier::changed, this, &SerializdCardView::changed);
        m_runConnection = connect(&library->trackers(), &TrackersTheme::trackerSyncPhaseChanged, this,
                                  &SerializdCardView::changed);
    }
    Q_EMIT changed();
}

bool SerializdCardView::linked() const {
    return m_library && TrackerAccounts::isLinked(*m_library, kAccount);
}

bool SerializdCardView::expired() const {
    return m_library && TrackerAccounts::isSignInExpired(*m_library, kAccount);
}

QString SerializdCardView::username() const {
    if (!linked()) return {};
    return TrackerAccounts::serializdCredentials(*m_library).username().value_or(QString()).trimmed();
}

// Does not ask linked() first, as username() does: whatever token is stored is returned, and a
// missing one becomes an empty string.
QString SerializdCardView::storedToken() const {
    return m_library ? TrackerAccounts::serializdCredentials(*m_library).accessToken().value_or(QString())
                     : QString();
}

bool SerializdCardView::statusOk() const {
    return trackerStatusMark(m_library, kAccount).ok;
}

QString SerializdCardView::statusLabel() const {
    return trackerStatusMark(m_library, kAccount).label;
}

bool SerializdCardView::scrobbleEnabled() const {
    // Without a library the switch shows the default of a freshly built MetadataSettings.
    return m_library ? m_library->metadataSettings().serializdScrobbleEnabled()
                     : MetadataSettings().serializdScrobbleEnabled();
}

bool SerializdCardView::syncing() const {
    // Joins two sources: the flag for a run started by this card, and the library's own report,
    // which also covers runs started elsewhere.
    return m_syncRunning || (m_library && TrackerAccounts::isSyncing(*m_library, kAccount));
}

QString SerializdCardView::syncLabel() const {
    return trackerSyncLabel(syncing());
}

QString SerializdCardView::homePage() {
    // Removing the path leaves scheme, host and port, so the slash has to be added back.
    return SerializdServiceSettings::current().origin.adjusted(QUrl::RemovePath).toString() + u'/';
}

QString SerializdCardView::homeLabel() {
    QString host = SerializdServiceSettings::current().origin.host();
    if (host.startsWith(u"www.")) host = host.mid(4);
    return host;
}

void SerializdCardView::setStatus(const QString& status) {
    // Also serves as the notice for m_busy and m_syncRunning: callers set the flag first, and one
    // changed() then reports flag and text together.
    m_status = status;
    Q_EMIT changed();
}

void SerializdCardView::connectAccount(const QString& email, const QString& password) {
    if (m_busy || !m_library) return;
    const QString address = email.trimmed();
    if (address.isEmpty() || password.isEmpty()) {
        setStatus(l10n().serializdNeedEmailPassword());
        return;
    }
    m_busy = true;
    setStatus(l10n().signingIn());
    m_scope.start(signIn(address, password));
}

// The arguments are taken by value because the coroutine outlives the call that started it;
// references could dangle after the first wait.
QCoro::Task<> SerializdCardView::signIn(QString email, QString password) {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    std::exception_ptr failure;
    QString token;
    try {
        const SerializdCredentials got = co_await TrackerAccounts::loginSerializd(*lib, email, password);
        token = got.accessToken().value_or(QString());
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception is stored rather than handled in the catch block, so this single check guards
    // both the failed and the successful end.
    if (!alive) co_return;
    m_busy = false;
    if (failure) {
        // The typed e-mail and password stay in their fields.
        setStatus(trackerStatusError(failure));
        co_return;
    }
    Q_EMIT signedIn(token);
    setStatus(l10n().connected());
}

void SerializdCardView::disconnectAccount() {
    if (m_busy || !m_library) return;
    Q_EMIT disconnected();
    m_scope.start(unlink());
}

QCoro::Task<> SerializdCardView::unlink() {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    // Unlinking is a save of empty credentials, which replaces user name and token in one step.
    co_await TrackerAccounts::saveSerializdCredentials(*lib, SerializdCredentials{});
    if (alive) setStatus(l10n().disconnected());
}

void SerializdCardView::saveOverrides(const QString& token) {
    if (m_busy || !m_library) return;
    m_scope.start(storeToken(token.trimmed()));
}

QCoro::Task<> SerializdCardView::storeToken(QString token) {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    const SerializdCredentials& held = TrackerAccounts::serializdCredentials(*lib);
    // The user name is copied out before the wait and kept beside the new token. A blank token
    // leaves the field unset instead of storing an empty string.
    SerializdCredentials::Fields fields{.username = held.username()};
    if (!token.isEmpty()) fields.accessToken = token;
    co_await TrackerAccounts::saveSerializdCredentials(*lib, SerializdCredentials(std::move(fields)));
    if (alive) setStatus(l10n().saved());
}

void SerializdCardView::syncNow() {
    // syncing() also counts runs started elsewhere, so a press during one of those is ignored too.
    if (!m_library || syncing() || !linked()) return;
    m_syncRunning = true;
    setStatus(l10n().syncing());
    m_scope.start(runSync());
}

QCoro::Task<> SerializdCardView::runSync() {
    const LivenessToken alive = m_scope.token();
    const std::optional<QString> text = co_await trackerSyncNow(m_library, kAccount);
    if (!alive) co_return;
    m_syncRunning = false;
    // Without a text the old status stays, but changed() must still go out, or the card would keep
    // showing the sync as running.
    if (text)
        setStatus(*text);
    else
        Q_EMIT changed();
}

void SerializdCardView::setScrobbleEnabled(bool on) {
    if (!m_library) return;
    // Nothing is set locally: scrobbleEnabled() reads the library, so the switch shows what is
    // held there.
    m_scope.start(m_library->saveMetadataSettings(
        m_library->metadataSettings().copyWith({.serializdScrobbleEnabled = on})));
}

} // namespace zelv
