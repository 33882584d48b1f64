#pragma once

// Profile sync as the screens see it: the active profile's back-end and its fields (never the
// password itself), the sync's status and phase, the last sync time, and the operations with a
// callback for the answer. A manual sync and a restore are asked for through signals; the
// application runs them (a sync reloads what it changed into the library).

#include "foundation/async/task_scope.h"
#include "models/sync_settings.h"

#include <QDateTime>
#include <QJSValue>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace zelv {

class ProfileProvider;
struct RemoteProfileEntry;

class ProfileSyncView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application's profile sync")
    // "none", "folder", "webdav" or "googleDrive".
    Q_PROPERTY(QString backend READ backend NOTIFY changed)
    Q_PROPERTY(QString folderPath READ folderPath NOTIFY changed)
    Q_PROPERTY(QString webdavUrl READ webdavUrl NOTIFY changed)
    Q_PROPERTY(QString username READ username NOTIFY changed)
    Q_PROPERTY(bool hasPassword READ hasPassword NOTIFY changed)
    Q_PROPERTY(bool configured READ configured NOTIFY changed)
    Q_PROPERTY(bool syncOnOpen READ syncOnOpen WRITE setSyncOnOpen NOTIFY changed)
    // The activity strip over the pages while a sync runs.
    Q_PROPERTY(
        bool showActivityStatusBar READ showActivityStatusBar WRITE setShowActivityStatusBar NOTIFY changed)
    // "idle", "running", "ok" or "failed".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // The running sync's phase ("downloading" … "applyingPrefs"); empty when none runs.
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    // The last successful sync's local time as HH:MM; empty before the first.
    Q_PROPERTY(QString lastSyncedTime READ lastSyncedTime NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastError NOTIFY changed)
    // Sections the last sync left out because they could not be read here.
    Q_PROPERTY(QStringList unreadableSections READ unreadableSections NOTIFY changed)
    // The same names joined with ", ".
    Q_PROPERTY(QString unreadableNames READ unreadableNames NOTIFY changed)
    // This build can sign in to Google Drive (its OAuth client is set).
    Q_PROPERTY(bool driveAvailable READ driveAvailable NOTIFY changed)
    // The host offers a synced folder as a target (every host but Tizen and webOS).
    Q_PROPERTY(bool folderOffered READ folderOffered CONSTANT)
    // The active profile's settings hold Google tokens.
    Q_PROPERTY(bool driveSignedIn READ driveSignedIn NOTIFY changed)
    Q_PROPERTY(bool driveSigningIn READ driveSigningIn NOTIFY changed)
    // A sign-in made for the restore screen holds tokens not stored yet.
    Q_PROPERTY(bool driveReady READ driveReady NOTIFY changed)

public:
    explicit ProfileSyncView(ProfileProvider& profiles, QObject* parent = nullptr);
    ~ProfileSyncView() override;

    QString backend() const;
    QString folderPath() const;
    QString webdavUrl() const;
    QString username() const;
    bool hasPassword() const;
    bool configured() const;
    bool syncOnOpen() const;
    void setSyncOnOpen(bool on);
    bool showActivityStatusBar() const;
    void setShowActivityStatusBar(bool on);
    QString status() const;
    QString phase() const;
    QString lastSyncedTime() const;
    QString lastError() const;
    QStringList unreadableSections() const;
    QString unreadableNames() const { return unreadableSections().join(QStringLiteral(", ")); }
    bool driveAvailable() const;
    bool folderOffered() const;
    bool driveSignedIn() const;
    bool driveSigningIn() const { return m_driveSigningIn; }
    bool driveReady() const { return m_pendingDrive.has_value(); }

    // Settings from the form: an empty password keeps the stored one while the address stays.
    SyncSettings formSettings(const QString& backend, const QString& folderPath, const QString& webdavUrl,
                              const QString& username, const QString& password) const;
    // Tests the settings from the form and, once the remote answered, stores them (and a
    // passphrase when one is typed) for the active profile: done(message), "" once stored. A
    // failed test stores nothing.
    Q_INVOKABLE void saveAndTest(const QString& backend, const QString& folderPath, const QString& webdavUrl,
                                 const QString& username, const QString& password, const QString& passphrase,
                                 const QJSValue& done);
    // Keeps the active profile's sync passphrase: done(error), "" once kept.
    Q_INVOKABLE void savePassphrase(const QString& passphrase, const QJSValue& done);
    // Turns sync off for the active profile.
    Q_INVOKABLE void turnOff();
    // Stores the active profile's settings with another back-end at once, without a test.
    Q_INVOKABLE void chooseBackend(const QString& backend);
    // Tests the form's settings for reading; restoring (not alongside) keeps a folder or WebDAV
    // target as the active profile's once it answered; then lists the profile documents there,
    // those of this device too. done(profiles, error): profiles is the JSON text of
    // [{id, name, updatedAtMs}], newest first ("" after a failure).
    Q_INVOKABLE void lookForProfiles(const QString& backend, const QString& folderPath,
                                     const QString& webdavUrl, const QString& username,
                                     const QString& password, bool alongside, const QJSValue& done);
    // The profile documents on the active profile's target that this device does not have:
    // done(profiles, error) as above.
    Q_INVOKABLE void findProfiles(const QJSValue& done);
    // Adds a profile found on the active profile's target with the active profile's settings:
    // done(error), "" once added.
    Q_INVOKABLE void adoptFound(const QString& profileId, const QString& name, const QJSValue& done);
    // Keeps the form's settings for the active profile and asks the application to restore:
    // done(error) once the restore ended, "" when it went through.
    Q_INVOKABLE void restore(const QString& profileId, const QString& name, const QString& backend,
                             const QString& folderPath, const QString& webdavUrl, const QString& username,
                             const QString& password, const QString& passphrase,
                             const QJSValue& done = QJSValue());
    // A sync now, after any running one: done() once it ended.
    Q_INVOKABLE void syncNow(const QJSValue& done = QJSValue());
    // The application's answers to syncRequested and restoreRequested.
    void manualSyncEnded();
    void restoreEnded(const QString& error);
    // Signs in to Google Drive in the browser and tests the new tokens; then keeps them for the
    // active profile (keep) or, for the restore screen, until it restores or adds a profile
    // with the "googleDrive" back-end. done(message): "" once connected.
    Q_INVOKABLE void signInToDrive(bool keep, const QJSValue& done);
    // A running sign-in stops at its next check.
    Q_INVOKABLE void cancelDriveSignIn();
    // Forgets the active profile's Google tokens; nothing is sent to Google.
    Q_INVOKABLE void disconnectDrive();
    // Adds the remote profile beside the others with the form's settings as its own; the active
    // profile and its settings stay. done(error), "" once added.
    Q_INVOKABLE void adoptAlongside(const QString& profileId, const QString& name, const QString& backend,
                                    const QString& folderPath, const QString& webdavUrl,
                                    const QString& username, const QString& password, const QJSValue& done);

Q_SIGNALS:
    void changed();
    void syncRequested();
    void restoreRequested(const QString& profileId, const QString& name);

private:
    void answer(const QJSValue& done, const QJSValueList& args);
    QCoro::Task<> runSaveAndTest(SyncSettings settings, QString passphrase, QJSValue done);
    QCoro::Task<> runLook(SyncSettings settings, bool alongside, QJSValue done);
    QCoro::Task<> runFind(QJSValue done);
    void answerProfiles(const QJSValue& done, const QList<RemoteProfileEntry>& found);
    QCoro::Task<> runRestore(SyncSettings settings, QString passphrase, QString id, QString name,
                             QJSValue done);
    QCoro::Task<> runAdopt(SyncSettings settings, QString id, QString name, QJSValue done);
    QCoro::Task<> runDriveSignIn(bool keep, QJSValue done);

    ProfileProvider& m_profiles;
    bool m_driveSigningIn = false;
    bool m_driveCancelled = false;
    std::optional<SyncSettings> m_pendingDrive;
    QList<QJSValue> m_syncWaiters;
    QList<QJSValue> m_restoreWaiters;
    TaskScope m_scope;
};

} // namespace zelv
