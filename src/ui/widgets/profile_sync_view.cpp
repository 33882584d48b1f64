/*
 * Gives QML screens the active profile's sync settings and runs sync operations on them through
 * ProfileProvider, which owns the stored state. An invokable usually builds a SyncSettings value,
 * starts a coroutine in m_scope and hands it the QML callback; the coroutine answers on success or
 * on a failed connection test, and the handler given to start answers when an exception ends it.
 * Since the view can be destroyed while a coroutine waits, code after an await checks a liveness
 * token before touching members. Manual syncs and restores leave through signals, their callbacks
 * waiting in lists until manualSyncEnded or restoreEnded is called. A Drive sign-in can keep its
 * tokens in m_pendingDrive, from where formSettings picks them up.
 */
#include "ui/widgets/profile_sync_view.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/app_capabilities.h"
#include "foundation/host/zelv_host.h"
#include "foundation/network/network_errors.h"
#include "library/profiles/profile_provider.h"
#include "services/profile_sync/google_drive_auth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace zelv {

namespace {

// An unknown name counts as none instead of failing, so chooseBackend with a misspelled name
// stores sync as turned off.
SyncBackend backendNamed(const QString& name) {
    return syncBackendFromExactName(name).value_or(SyncBackend::none);
}

} // namespace

ProfileSyncView::ProfileSyncView(ProfileProvider& profiles, QObject* parent)
    : QObject(parent), m_profiles(profiles) {
    // The provider's one notifier feeds the shared changed signal, so a store made by a coroutine
    // here needs no emit of its own. State held in this object, such as the sign-in flag, does
    // need one.
    connect(&m_profiles.changes(), &ChangeNotifier::changed, this, &ProfileSyncView::changed);
}

ProfileSyncView::~ProfileSyncView() {
    // Disposed while the members still exist. From here on answer drops its calls, so no QML
    // callback runs during teardown.
    m_scope.dispose();
}

QString ProfileSyncView::backend() const {
    return toName(m_profiles.syncSettings().backend());
}
QString ProfileSyncView::folderPath() const {
    return m_profiles.syncSettings().folderPath();
}
QString ProfileSyncView::webdavUrl() const {
    return m_profiles.syncSettings().webdavUrl();
}
QString ProfileSyncView::username() const {
    return m_profiles.syncSettings().username();
}
bool ProfileSyncView::hasPassword() const {
    return !m_profiles.syncSettings().password().isEmpty();
}
bool ProfileSyncView::configured() const {
    return m_profiles.syncSettings().isConfigured();
}
bool ProfileSyncView::syncOnOpen() const {
    return m_profiles.syncSettings().syncOnOpen();
}
void ProfileSyncView::setSyncOnOpen(bool on) {
    // Setting the value already stored writes nothing, so a control that writes back what it has
    // just read starts no store.
    if (on == syncOnOpen()) return;
    m_scope.start(m_profiles.updateSyncSettings(m_profiles.syncSettings().copyWith({.syncOnOpen = on})));
}
bool ProfileSyncView::showActivityStatusBar() const {
    return m_profiles.syncSettings().showActivityStatusBar();
}
void ProfileSyncView::setShowActivityStatusBar(bool on) {
    if (on == showActivityStatusBar()) return;
    m_scope.start(
        m_profiles.updateSyncSettings(m_profiles.syncSettings().copyWith({.showActivityStatusBar = on})));
}
QString ProfileSyncView::status() const {
    return toName(m_profiles.syncStatus());
}
QString ProfileSyncView::phase() const {
    const std::optional<SyncPhase> p = m_profiles.syncPhase();
    return p ? toName(*p) : QString();
}
QString ProfileSyncView::lastSyncedTime() const {
    const std::optional<DateTime> at = m_profiles.lastSyncAt();
    // The stored moment is converted to the device's time zone before formatting, on a 24-hour
    // clock: five past nine in the evening shows as 21:05. The date is not part of the text.
    return at ? at->toLocal().toQDateTime().toString(QStringLiteral("HH:mm")) : QString();
}
QString ProfileSyncView::lastError() const {
    return m_profiles.lastSyncError().value_or(QString());
}
QStringList ProfileSyncView::unreadableSections() const {
    return m_profiles.lastUnreadableSections();
}

bool ProfileSyncView::driveAvailable() const {
    return AppCapabilities::googleDriveSync();
}
bool ProfileSyncView::folderOffered() const {
    return ZelvHost::isAndroid();
}
bool ProfileSyncView::driveSignedIn() const {
    // One copy serves all three tests, so they look at the same state. Either token is enough and
    // the expiry time is not looked at. Tokens left in the settings of a profile that now uses
    // another back-end do not count.
    const SyncSettings s = m_profiles.syncSettings();
    return s.backend() == SyncBackend::googleDrive &&
           (!s.googleAccessToken().isEmpty() || !s.googleRefreshToken().isEmpty());
}

// Builds a value and stores nothing. Fields the form does not have, such as syncOnOpen, come from
// the active profile's settings through copyWith. For Drive the form's other arguments are
// ignored.
SyncSettings ProfileSyncView::formSettings(const QString& backend, const QString& folderPath,
                                           const QString& webdavUrl, const QString& username,
                                           const QString& password) const {
    const SyncSettings current = m_profiles.syncSettings();
    // Drive has no form: the tokens of the sign-in made here, else the stored ones.
    if (backendNamed(backend) == SyncBackend::googleDrive)
        return m_pendingDrive ? *m_pendingDrive : current.copyWith({.backend = SyncBackend::googleDrive});
    // A typed password wins. With an empty one the addresses are compared without their paths:
    // moving from /dav/a to /dav/b on the same host keeps the stored password, while another host,
    // port or scheme drops it, so it is never sent to a server it was not typed for. Two empty
    // addresses match as well, so a folder target keeps the stored password.
    QString kept = password;
    // The stored password stays only for the address it was given for.
    if (kept.isEmpty() && QUrl(current.webdavUrl().trimmed()).adjusted(QUrl::RemovePath) ==
                              QUrl(webdavUrl.trimmed()).adjusted(QUrl::RemovePath))
        kept = current.password();
    // Address and name fields lose surrounding spaces from typing or pasting; the password is
    // taken exactly as typed, since a space may belong to it.
    return current.copyWith({.backend = backendNamed(backend),
                             .folderPath = folderPath.trimmed(),
                             .webdavUrl = webdavUrl.trimmed(),
                             .username = username.trimmed(),
                             .password = kept});
}

void ProfileSyncView::answer(const QJSValue& done, const QJSValueList& args) {
    // A callback left out in QML arrives as a default QJSValue, which is not callable, and is
    // skipped here. Callers can therefore pass done on without checking it.
    if (m_scope.isDisposed() || !done.isCallable()) return;
    QJSValue(done).call(args);
}

void ProfileSyncView::saveAndTest(const QString& backend, const QString& folderPath, const QString& webdavUrl,
                                  const QString& username, const QString& password, const QString& passphrase,
                                  const QJSValue& done) {
    const LivenessToken alive = m_scope.token();
    m_scope.start(
        runSaveAndTest(formSettings(backend, folderPath, webdavUrl, username, password), passphrase, done),
        [this, alive, done](std::exception_ptr error) {
            // The token is tested before this is used, because the handler may run after the view
            // is gone.
            if (alive) answer(done, {QJSValue(errorText(error))});
        });
}

// The parameters are taken by value: the coroutine outlives the QML call that started it, and
// references to that call's arguments would dangle after the first suspension.
QCoro::Task<> ProfileSyncView::runSaveAndTest(SyncSettings settings, QString passphrase, QJSValue done) {
    const LivenessToken alive = m_scope.token();
    // Nothing is kept for a target that can't be opened and written.
    const std::optional<QString> failure = co_await m_profiles.testConnection(settings);
    if (!alive) co_return;
    if (failure) {
        answer(done, {QJSValue(*failure)});
        co_return;
    }
    // The settings go in before the passphrase. If storing the passphrase throws, saveAndTest's
    // handler reports it and the settings stay stored. An empty passphrase leaves the kept one as
    // it is.
    co_await m_profiles.updateSyncSettings(settings);
    if (!alive) co_return;
    if (!passphrase.isEmpty())
        co_await m_profiles.updateSyncPassphraseFor(m_profiles.activeProfileId(), passphrase);
    if (!alive) co_return;
    answer(done, {QJSValue(QString())});
}

void ProfileSyncView::turnOff() {
    m_scope.start(
        m_profiles.updateSyncSettings(m_profiles.syncSettings().copyWith({.backend = SyncBackend::none})));
}

void ProfileSyncView::savePassphrase(const QString& passphrase, const QJSValue& done) {
    const LivenessToken alive = m_scope.token();
    // The coroutine lambda captures nothing and gets its values as parameters. Parameters are
    // copied into the coroutine frame, while captures live in the closure object, which is
    // destroyed at the end of this statement, before the coroutine may have finished.
    m_scope.start(
        [](ProfileSyncView* self, QString text, QJSValue done) -> QCoro::Task<> {
            const LivenessToken alive = self->m_scope.token();
            co_await self->m_profiles.updateSyncPassphraseFor(self->m_profiles.activeProfileId(), text);
            if (alive) self->answer(done, {QJSValue(QString())});
        }(this, passphrase, done),
        [this, alive, done](std::exception_ptr error) {
            if (alive) answer(done, {QJSValue(errorText(error))});
        });
}

void ProfileSyncView::chooseBackend(const QString& backend) {
    const SyncBackend next = backendNamed(backend);
    // Choosing the current back-end again writes nothing. Otherwise the back-end alone changes, so
    // the folder, address and user name are still there when the user switches back.
    if (next == m_profiles.syncSettings().backend()) return;
    m_scope.start(m_profiles.updateSyncSettings(m_profiles.syncSettings().copyWith({.backend = next})),
                  [](std::exception_ptr error) {
                      ZelvLog::w(QStringLiteral("sync"), QStringLiteral("back-end not stored"),
                                 errorText(error));
                  });
}

// Alongside, an empty password stays empty: formSettings would fill in the active profile's stored
// one. Drive goes through formSettings in both cases, because its tokens come from the sign-in and
// not from the form.
void ProfileSyncView::lookForProfiles(const QString& backend, const QString& folderPath,
                                      const QString& webdavUrl, const QString& username,
                                      const QString& password, bool alongside, const QJSValue& done) {
    const LivenessToken alive = m_scope.token();
    // Alongside: the form's target as it stands, never mixed with the active profile's.
    const SyncSettings settings = alongside && backendNamed(backend) != SyncBackend::googleDrive
                                      ? SyncSettings().copyWith({.backend = backendNamed(backend),
                                                                 .folderPath = folderPath.trimmed(),
                                                                 .webdavUrl = webdavUrl.trimmed(),
                                                                 .username = username.trimmed(),
                                                                 .password = password})
                                      : formSettings(backend, folderPath, webdavUrl, username, password);
    // On failure the first argument is an empty string and the second the message, the same shape
    // as a failed test in runLook.
    m_scope.start(runLook(settings, alongside, done), [this, alive, done](std::exception_ptr error) {
        if (alive) answer(done, {QJSValue(QString()), QJSValue(errorText(error))});
    });
}

QCoro::Task<> ProfileSyncView::runLook(SyncSettings settings, bool alongside, QJSValue done) {
    const LivenessToken alive = m_scope.token();
    const std::optional<QString> failure = co_await m_profiles.testConnection(settings, false);
    if (!alive) co_return;
    if (failure) {
        answer(done, {QJSValue(QString()), QJSValue(*failure)});
        co_return;
    }
    // The target is stored after the test and before the listing, so a listing that throws leaves
    // it stored. Drive settings are not stored here; they stay in m_pendingDrive until a later
    // step uses them.
    if (!alongside && settings.backend() != SyncBackend::googleDrive) {
        co_await m_profiles.updateSyncSettings(settings);
        if (!alive) co_return;
    }
    const QList<RemoteProfileEntry> found = co_await m_profiles.discoverRemoteProfiles(settings, true);
    if (!alive) co_return;
    answerProfiles(done, found);
}

void ProfileSyncView::answerProfiles(const QJSValue& done, const QList<RemoteProfileEntry>& found) {
    // JSON text: the callback's engine is not this object's to reach.
    QJsonArray rows;
    // The time goes from microseconds to whole milliseconds by integer division, so 1500999
    // becomes 1500. A double holds present-day millisecond values exactly.
    for (const RemoteProfileEntry& e : found)
        rows.append(QJsonObject{{QStringLiteral("id"), e.id},
                                {QStringLiteral("name"), e.name},
                                {QStringLiteral("updatedAtMs"), double(e.updatedAt.micros() / 1000)}});
    // An empty result is the text "[]", which a screen can tell from the empty string of a
    // failure.
    answer(done, {QJSValue(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))),
                  QJSValue(QString())});
}

void ProfileSyncView::findProfiles(const QJSValue& done) {
    const LivenessToken alive = m_scope.token();
    m_scope.start(runFind(done), [this, alive, done](std::exception_ptr error) {
        if (alive) answer(done, {QJSValue(QString()), QJSValue(errorText(error))});
    });
}

QCoro::Task<> ProfileSyncView::runFind(QJSValue done) {
    const LivenessToken alive = m_scope.token();
    // Without settings of its own the search uses the active profile's target. The false leaves
    // out profiles this device already has, where runLook passes true to list them too.
    const QList<RemoteProfileEntry> found = co_await m_profiles.discoverRemoteProfiles(std::nullopt, false);
    if (!alive) co_return;
    answerProfiles(done, found);
}

void ProfileSyncView::adoptFound(const QString& profileId, const QString& name, const QJSValue& done) {
    const LivenessToken alive = m_scope.token();
    // The settings are copied into the coroutine at the call, so a change made while the adoption
    // runs does not reach it.
    m_scope.start(runAdopt(m_profiles.syncSettings(), profileId, name, done),
                  [this, alive, done](std::exception_ptr error) {
                      if (alive) answer(done, {QJSValue(errorText(error))});
                  });
}

void ProfileSyncView::restore(const QString& profileId, const QString& name, const QString& backend,
                              const QString& folderPath, const QString& webdavUrl, const QString& username,
                              const QString& password, const QString& passphrase, const QJSValue& done) {
    const LivenessToken alive = m_scope.token();
    // A refusal (the parental lock) or a store failure leaves the screen's state as it was.
    m_scope.start(runRestore(formSettings(backend, folderPath, webdavUrl, username, password), passphrase,
                             profileId, name, done),
                  [this, alive, done](std::exception_ptr error) {
                      // Logged before the token test, as the log does not need this object: the
                      // failure is recorded even when the view is gone.
                      ZelvLog::w(QStringLiteral("sync"), QStringLiteral("restore not started"),
                                 errorText(error));
                      if (alive) answer(done, {QJSValue(errorText(error))});
                  });
}

// Unlike the other coroutines this one does not answer done when it succeeds. It parks the
// callback, and restoreEnded answers once the application has finished.
QCoro::Task<> ProfileSyncView::runRestore(SyncSettings settings, QString passphrase, QString id, QString name,
                                          QJSValue done) {
    const LivenessToken alive = m_scope.token();
    co_await m_profiles.updateSyncSettings(settings);
    if (!alive) co_return;
    // The passphrase is the restored profile's too: the restore adopts it under its own id.
    if (!passphrase.isEmpty()) {
        co_await m_profiles.updateSyncPassphraseFor(m_profiles.activeProfileId(), passphrase);
        // Skipped when the active profile restores itself, as the line before has already stored
        // the passphrase under that id.
        if (id != m_profiles.activeProfileId()) co_await m_profiles.updateSyncPassphraseFor(id, passphrase);
    }
    if (!alive) co_return;
    // Appended before the signal, because a directly connected slot may call restoreEnded before
    // the emit returns and would otherwise miss this callback.
    m_restoreWaiters.append(done);
    Q_EMIT restoreRequested(id, name);
}

void ProfileSyncView::restoreEnded(const QString& error) {
    // The list is emptied before any callback runs. A callback that asks for another restore then
    // adds to the new list and waits for its own end, and the loop is not changed under way. Every
    // callback waiting now gets the same message.
    const QList<QJSValue> waiters = std::exchange(m_restoreWaiters, {});
    for (const QJSValue& done : waiters)
        answer(done, {QJSValue(error)});
}

void ProfileSyncView::adoptAlongside(const QString& profileId, const QString& name, const QString& backend,
                                     const QString& folderPath, const QString& webdavUrl,
                                     const QString& username, const QString& password, const QJSValue& done) {
    const LivenessToken alive = m_scope.token();
    // Not the active profile's settings: a new record, its password as typed (Drive: the
    // tokens of the sign-in made here).
    const SyncSettings settings = backendNamed(backend) == SyncBackend::googleDrive
                                      ? formSettings(backend, folderPath, webdavUrl, username, password)
                                      : SyncSettings().copyWith({.backend = backendNamed(backend),
                                                                 .folderPath = folderPath.trimmed(),
                                                                 .webdavUrl = webdavUrl.trimmed(),
                                                                 .username = username.trimmed(),
                                                                 .password = password});
    m_scope.start(runAdopt(settings, profileId, name, done), [this, alive, done](std::exception_ptr error) {
        if (alive) answer(done, {QJSValue(errorText(error))});
    });
}

QCoro::Task<> ProfileSyncView::runAdopt(SyncSettings settings, QString id, QString name, QJSValue done) {
    const LivenessToken alive = m_scope.token();
    // The entry carries just the id and the name; its update time keeps the default.
    co_await m_profiles.adoptRemoteProfile(RemoteProfileEntry{.id = id, .name = name}, settings);
    if (!alive) co_return;
    answer(done, {QJSValue(QString())});
}

void ProfileSyncView::syncNow(const QJSValue& done) {
    // Added even when done is not callable, so that the list holds one entry per request. Without
    // that placeholder the next manualSyncEnded would answer a later request's callback too early.
    m_syncWaiters.append(done);
    Q_EMIT syncRequested();
}

void ProfileSyncView::manualSyncEnded() {
    // Each ask waits for its own sync: the application runs them one after another.
    if (m_syncWaiters.isEmpty()) return;
    // First in, first out: with requests A and B waiting, the first end answers A and the second
    // B. The entry is removed before the call, so a callback that asks for another sync queues
    // behind B.
    const QJSValue done = m_syncWaiters.takeFirst();
    answer(done, {});
}

void ProfileSyncView::signInToDrive(bool keep, const QJSValue& done) {
    // One sign-in at a time, since the running and cancelled flags are shared by the whole object.
    if (m_driveSigningIn) return;
    const LivenessToken alive = m_scope.token();
    m_driveSigningIn = true;
    // Cleared before the start: a cancel left from an earlier sign-in would stop this one at its
    // first check.
    m_driveCancelled = false;
    Q_EMIT changed();
    m_scope.start(runDriveSignIn(keep, done), [this, alive, done](std::exception_ptr error) {
        if (!alive) return;
        // An exception skips the end of runDriveSignIn, so the flag is cleared here as well. Left
        // set, it would block later sign-ins.
        m_driveSigningIn = false;
        Q_EMIT changed();
        answer(done, {QJSValue(errorText(error))});
    });
}

QCoro::Task<> ProfileSyncView::runDriveSignIn(bool keep, QJSValue done) {
    const LivenessToken alive = m_scope.token();
    // The code goes to Google through the profile's "metadata" client, its proxy included.
    GoogleDriveAuth auth(m_profiles.syncMetadataClient());
    // The check runs while the browser step is waiting. It tests the token first, and the short
    // circuit keeps it from reading m_driveCancelled on a destroyed view.
    const GoogleOAuthTokens tokens =
        co_await auth.signInWithLoopbackPkce([this, alive] { return !alive || m_driveCancelled; });
    if (!alive) co_return;
    // The build's client; its secret stays the build's, never copied into the settings.
    const SyncSettings settings =
        m_profiles.syncSettings().copyWith({.backend = SyncBackend::googleDrive,
                                            .googleClientId = GoogleDriveAuth::effectiveDesktopClientId(),
                                            .googleClientSecret = QString(),
                                            .googleAccessToken = tokens.accessToken,
                                            .googleRefreshToken = tokens.refreshToken,
                                            .googleTokenExpiresAt = tokens.expiresAt});
    const std::optional<QString> failure = co_await m_profiles.testConnection(settings);
    if (!alive) co_return;
    // New tokens are kept once the connection test has passed. After a failed test they are
    // dropped, and an earlier m_pendingDrive stays as it was.
    if (!failure) {
        if (keep)
            co_await m_profiles.updateSyncSettings(settings);
        else
            m_pendingDrive = settings;
        if (!alive) co_return;
    }
    // Cleared and announced before the answer, so the callback sees the sign-in as ended and can
    // start another at once. The emit also covers driveReady, as setting m_pendingDrive does not
    // go through the provider.
    m_driveSigningIn = false;
    Q_EMIT changed();
    answer(done, {QJSValue(failure.value_or(QString()))});
}

void ProfileSyncView::cancelDriveSignIn() {
    // Just sets a flag: driveSigningIn stays true until the coroutine or its error handler has
    // finished.
    m_driveCancelled = true;
}

void ProfileSyncView::disconnectDrive() {
    m_driveCancelled = true;
    m_pendingDrive.reset();
    // The back-end is not among the changed fields, so it stays googleDrive if it was;
    // driveSignedIn turns false because both tokens are gone.
    m_scope.start(m_profiles.updateSyncSettings(m_profiles.syncSettings().copyWith(
                      {.googleClientSecret = QString(), .clearGoogleTokens = true})),
                  [](std::exception_ptr) {});
}

} // namespace zelv
