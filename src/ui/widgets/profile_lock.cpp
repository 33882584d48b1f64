/*
 * Gives the interface its view of the profiles: rows to list, PIN checks, and edits whose outcome
 * goes back to a script callback. Work with a callback passes through run(), which holds the task
 * in m_scope and turns an exception into a failed answer. Provider changes arrive in refresh(),
 * which drops the check kept for a profile switch and reloads the sync marks. An unlock question
 * runs from askUnlock() through verify() to unlockDialogClosed(), which completes the promise the
 * asker awaits.
 */
#include "ui/widgets/profile_lock.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/proxy_errors.h"
#include "l10n/app_localizations.h"
#include "library/profiles/profile_provider.h"
#include "storage/stores/profile_avatar_store.h"
#include "storage/stores/sync_settings_store.h"
#include "ui/widgets/ui_localization.h"

#include <QFile>
#include <QMetaMethod>
#include <QTextBoundaryFinder>

namespace zelv {

namespace {

QString failureText(const std::exception_ptr& error) {
    return describeCaughtError(error, uiLocalization().catalogue().proxyHandshakeFailed());
}

} // namespace

ProfileLockView::ProfileLockView(ProfileProvider& profiles, QObject* parent)
    : QObject(parent), m_profiles(profiles) {
    connect(&m_profiles.changes(), &ChangeNotifier::changed, this, [this] { refresh(); });
    // Read once up front, so that refresh() signals only when the need differs from this starting
    // value.
    m_needsUnlock = m_profiles.needsProfileUnlock();
    refreshSyncMarks();
}

ProfileLockView::~ProfileLockView() {
    // An open question is answered with false, since otherwise its asker would wait for a dialog
    // that can no longer report back.
    if (m_unlockAnswer) m_unlockAnswer->complete(false);
    m_scope.dispose();
}

void ProfileLockView::refreshSyncMarks() {
    QStringList ids;
    for (const Profile& p : m_profiles.profiles())
        ids.append(p.id());
    // Each start takes a new generation number, which lets loadSyncMarks() recognise a result that
    // a later start has overtaken.
    m_scope.start(loadSyncMarks(ids, ++m_syncGeneration), [](std::exception_ptr error) {
        ZelvLog::w(QStringLiteral("profiles"), QStringLiteral("sync settings not read"), errorText(error));
    });
}

// Collects the marks in a local table and swaps it in at the end, so the rows never show a
// half-loaded set. The ids come by value because the coroutine outlives the call that started it.
QCoro::Task<> ProfileLockView::loadSyncMarks(QStringList ids, int generation) {
    LivenessToken alive = m_scope.token();
    QHash<QString, SyncMark> marks;
    SyncSettingsStore store;
    for (const QString& id : ids) {
        const SyncSettings settings = co_await store.load(id);
        // The view may have gone during the wait, so this test comes before any use of a member.
        if (!alive) co_return;
        // Profiles without a sync backend get no entry; profileRows() then falls back to a default
        // mark for them.
        if (settings.backend() == SyncBackend::none) continue;
        marks.insert(
            id, {localizedLabel(settings.backend(), uiLocalization().catalogue()), settings.isConfigured()});
    }
    // If two changes start loads 1 and 2 and load 1 ends last, it finds the generation at 2 and
    // discards its marks. Unchanged marks are dropped as well, which spares the listeners a
    // needless signal.
    if (generation != m_syncGeneration || marks == m_syncMarks) co_return;
    m_syncMarks = std::move(marks);
    Q_EMIT changed();
}

void ProfileLockView::refresh() {
    // A check counts only for the request that follows it at once, never after a change.
    m_verifiedId.reset();
    Q_EMIT changed();
    refreshSyncMarks();
    const bool needs = m_profiles.needsProfileUnlock();
    if (needs != m_needsUnlock) {
        m_needsUnlock = needs;
        Q_EMIT needsUnlockChanged();
    }
}

bool ProfileLockView::needsUnlock() const {
    return m_needsUnlock;
}
bool ProfileLockView::multiple() const {
    return m_profiles.hasMultipleProfiles();
}
QString ProfileLockView::activeId() const {
    const QString id = m_profiles.activeProfileId();
    // An empty id stands for the default profile, so the comparisons in activeName() and
    // profileRows() still find a match.
    return id.isEmpty() ? Profile::kDefaultId : id;
}
QString ProfileLockView::activeName() const {
    const QString id = activeId();
    for (const Profile& p : m_profiles.profiles())
        if (p.id() == id) return p.name();
    return {};
}

QString ProfileLockView::initialOf(const QString& name) {
    if (name.isEmpty()) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    // The first grapheme may span several code units: an "e" followed by a combining accent gives
    // end = 2, and left(2) keeps the accent. If no boundary is found, one code unit is taken.
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

namespace {

QString photoUrl(const Profile& p) {
    if (!p.hasAvatar()) return {};
    QUrl url = QUrl::fromLocalFile(ProfileAvatarStore::filePath(p.id()));
    // A new picture has a new address, so the image is read again.
    url.setQuery(QStringLiteral("v=") + *p.avatarToken());
    return url.toString();
}

// Without a valid file this is empty; an over-large file is not read.
QByteArray readPhoto(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > ProfileAvatarStore::kMaxInputBytes) return {};
    return file.readAll();
}

} // namespace

QVariantList ProfileLockView::profileRows() const {
    QVariantList rows;
    const QString active = activeId();
    for (const Profile& p : m_profiles.profiles()) {
        // Taken from the last finished load; when a newer one brings different marks, changed() is
        // emitted again.
        const SyncMark mark = m_syncMarks.value(p.id());
        rows.append(QVariantMap{{QStringLiteral("id"), p.id()},
                                {QStringLiteral("name"), p.name()},
                                {QStringLiteral("initial"), initialOf(p.name())},
                                {QStringLiteral("photo"), photoUrl(p)},
                                {QStringLiteral("avatarToken"), p.avatarToken().value_or(QString())},
                                {QStringLiteral("locked"), m_profiles.isProfileLocked(p.id())},
                                {QStringLiteral("active"), p.id() == active},
                                {QStringLiteral("syncLabel"), mark.label},
                                {QStringLiteral("syncConfigured"), mark.configured}});
    }
    return rows;
}

bool ProfileLockView::isLocked(const QString& profileId) const {
    return m_profiles.isProfileLocked(profileId);
}

void ProfileLockView::markUnlocked() {
    m_verifiedId.reset();
    m_profiles.markProfileUnlocked();
}

// Answers once: reading clears the check even when the ids differ. After a check of "a", asking
// for "b" returns false, and a following request for "a" returns false too.
bool ProfileLockView::takeVerified(const QString& profileId) {
    const bool verified = m_verifiedId && *m_verifiedId == profileId;
    m_verifiedId.reset();
    return verified;
}

void ProfileLockView::requestSwitch(const QString& profileId) {
    Q_EMIT switchRequested(profileId, takeVerified(profileId));
}

QCoro::Task<bool> ProfileLockView::askUnlock(Profile profile) {
    // One dialog at a time; without a window listening nothing can be asked.
    if (m_unlockAnswer || !isSignalConnected(QMetaMethod::fromSignal(&ProfileLockView::unlockRequested)))
        co_return false;
    m_verifiedId.reset();
    m_askedVerified = false;
    m_askedId = profile.id();
    m_unlockAnswer.emplace();
    // A copy is awaited because unlockDialogClosed() resets the member, possibly while the signal
    // below is still being handled. Completing one copy wakes the waiter on another.
    const Promise<bool> answered = *m_unlockAnswer;
    Q_EMIT unlockRequested(profile.id(), profile.name());
    const bool unlocked = co_await answered;
    // Nothing after the wait touches a member, because the destructor also completes this promise.
    co_return unlocked;
}

void ProfileLockView::unlockDialogClosed(const QString& profileId) {
    // A close that belongs to no open question, or to another profile, leaves the current question
    // waiting.
    if (!m_unlockAnswer || m_askedId != profileId) return;
    Promise<bool> promise = *m_unlockAnswer;
    const bool verified = m_askedVerified;
    // All state of the question is cleared before the promise completes, so an asker that resumes
    // finds no dialog open and may ask again. Closing without a successful check completes it with
    // false.
    m_unlockAnswer.reset();
    m_askedId.reset();
    m_askedVerified = false;
    m_verifiedId.reset();
    promise.complete(verified);
}

void ProfileLockView::answer(const QJSValue& done, const QJSValueList& args) {
    // The callback is optional, and nothing is called once the scope is disposed.
    if (m_scope.isDisposed() || !done.isCallable()) return;
    QJSValue(done).call(args);
}

// Handles only the failing path: a task that succeeds calls done itself, while one that throws
// gets done(false, message) from here. The handler holds its own copy of done, as the caller's
// reference may be gone by then.
void ProfileLockView::run(QCoro::Task<> task, const QJSValue& done) {
    LivenessToken alive = m_scope.token();
    m_scope.start(std::move(task), [this, alive, done](std::exception_ptr error) {
        if (alive) answer(done, {QJSValue(false), QJSValue(failureText(error))});
    });
}

void ProfileLockView::verify(const QString& profileId, const QString& pin, const QJSValue& done) {
    run(runVerify(profileId, pin, done), done);
}

QCoro::Task<> ProfileLockView::runVerify(QString id, QString pin, QJSValue done) {
    LivenessToken alive = m_scope.token();
    const bool ok = co_await m_profiles.verifyLockPin(id, pin);
    if (!alive) co_return;
    if (ok) {
        // Recorded before the callback runs, so a script may call requestSwitch() straight from it
        // and have the check count.
        m_verifiedId = id;
        // The open unlock dialog's answer, kept until it closes.
        if (m_askedId == id) m_askedVerified = true;
    }
    answer(done,
           {QJSValue(ok), QJSValue(ok ? QString() : uiLocalization().catalogue().parentalPinIncorrect())});
}

void ProfileLockView::setLockPin(const QString& profileId, const QString& pin, const QJSValue& done) {
    run(runSetLockPin(profileId, pin, done), done);
}

// The provider returns no verdict here, so reaching the answer means success; a failure arrives as
// an exception through run().
QCoro::Task<> ProfileLockView::runSetLockPin(QString id, QString pin, QJSValue done) {
    LivenessToken alive = m_scope.token();
    co_await m_profiles.setLockPin(id, pin);
    if (alive) answer(done, {QJSValue(true), QJSValue(QString())});
}

void ProfileLockView::clearLockPin(const QString& profileId, const QString& pin, const QJSValue& done) {
    run(runClearLockPin(profileId, pin, done), done);
}

QCoro::Task<> ProfileLockView::runClearLockPin(QString id, QString pin, QJSValue done) {
    LivenessToken alive = m_scope.token();
    // False means the PIN given did not match, which the callback hears as an ordinary answer with
    // a text, not as an exception.
    const bool ok = co_await m_profiles.clearLockPin(id, pin);
    if (!alive) co_return;
    answer(done,
           {QJSValue(ok), QJSValue(ok ? QString() : uiLocalization().catalogue().parentalPinIncorrect())});
}

void ProfileLockView::createProfile(const QString& name, const QJSValue& done) {
    run(runCreate(name, done), done);
}

QCoro::Task<> ProfileLockView::runCreate(QString name, QJSValue done) {
    LivenessToken alive = m_scope.token();
    const std::optional<Profile> created = co_await m_profiles.createProfile(name);
    // The callback gets a single value, the new id, or an empty string when no profile was
    // created. An exception instead gives it false and a message.
    if (alive) answer(done, {QJSValue(created ? created->id() : QString())});
}

void ProfileLockView::renameProfile(const QString& profileId, const QString& name) {
    m_scope.start(m_profiles.renameProfile(profileId, name));
}

void ProfileLockView::setProfilePhoto(const QString& profileId, const QUrl& file, const QJSValue& done) {
    // A URL that is not a local file becomes an empty path, which runSetPhoto() answers with
    // false.
    run(runSetPhoto(profileId, file.isLocalFile() ? file.toLocalFile() : QString(), done), done);
}

QCoro::Task<> ProfileLockView::runSetPhoto(QString id, QString path, QJSValue done) {
    LivenessToken alive = m_scope.token();
    const QByteArray bytes = path.isEmpty() ? QByteArray() : readPhoto(path);
    bool ok = false;
    // An empty result covers a missing path, a file that cannot be opened, one over the size limit
    // and an empty one; none of them reaches the provider, so the stored photo stays.
    if (!bytes.isEmpty()) ok = co_await m_profiles.setProfilePhoto(id, bytes);
    if (alive) answer(done, {QJSValue(ok)});
}

void ProfileLockView::clearProfilePhoto(const QString& profileId) {
    // With no callback to tell, a failure goes to the log only.
    m_scope.start(m_profiles.clearProfilePhoto(profileId), [](std::exception_ptr error) {
        ZelvLog::w(QStringLiteral("profiles"), QStringLiteral("photo not removed"), errorText(error));
    });
}

void ProfileLockView::deleteProfile(const QString& profileId, const QJSValue& done) {
    run(runDelete(profileId, done), done);
}

QCoro::Task<> ProfileLockView::runDelete(QString id, QJSValue done) {
    LivenessToken alive = m_scope.token();
    co_await m_profiles.deleteProfile(id);
    if (alive) answer(done, {QJSValue(true), QJSValue(QString())});
}

} // namespace zelv
