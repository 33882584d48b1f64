#pragma once

// The profile lock as the screens see it: whether the active profile waits for its PIN, the
// profiles the gate offers (with their lock marks and initials), and the PIN operations with a
// callback for the answer. The gate's choice of another profile is asked for through
// switchRequested; the application switches. A switch counts as PIN-checked only when this view's
// own check of that profile's PIN passed just before: what QML says is never taken for it.

#include "foundation/async/promise.h"
#include "foundation/async/task_scope.h"
#include "models/profile.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>

#include <optional>

namespace zelv {

class ProfileProvider;

class ProfileLockView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application's profile lock")
    Q_PROPERTY(bool needsUnlock READ needsUnlock NOTIFY needsUnlockChanged)
    Q_PROPERTY(bool multiple READ multiple NOTIFY changed)
    Q_PROPERTY(QString activeId READ activeId NOTIFY changed)
    Q_PROPERTY(QString activeName READ activeName NOTIFY changed)
    // {id, name, initial, photo, avatarToken, locked, active, syncLabel, syncConfigured} per
    // profile, in stored order; photo is the picture's file address (changing with the picture),
    // empty without one; syncLabel names the profile's sync back-end, empty for none.
    Q_PROPERTY(QVariantList profiles READ profileRows NOTIFY changed)

public:
    explicit ProfileLockView(ProfileProvider& profiles, QObject* parent = nullptr);
    ~ProfileLockView() override;

    bool needsUnlock() const;
    bool multiple() const;
    QString activeId() const;
    QString activeName() const;
    QVariantList profileRows() const;
    // The first user-perceived character of the name, in upper case.
    static QString initialOf(const QString& name);

    // done(ok, error): ok for the right PIN.
    Q_INVOKABLE void verify(const QString& profileId, const QString& pin, const QJSValue& done);
    Q_INVOKABLE void markUnlocked();
    // done(ok, error).
    Q_INVOKABLE void setLockPin(const QString& profileId, const QString& pin, const QJSValue& done);
    Q_INVOKABLE void clearLockPin(const QString& profileId, const QString& pin, const QJSValue& done);
    Q_INVOKABLE bool isLocked(const QString& profileId) const;
    // done(id) with the new profile's id, "" when the name was blank.
    Q_INVOKABLE void createProfile(const QString& name, const QJSValue& done);
    Q_INVOKABLE void renameProfile(const QString& profileId, const QString& name);
    // done(ok, error).
    Q_INVOKABLE void deleteProfile(const QString& profileId, const QJSValue& done);
    // done(ok): false when the file is empty, unreadable or no usable image (nothing changes).
    Q_INVOKABLE void setProfilePhoto(const QString& profileId, const QUrl& file, const QJSValue& done);
    Q_INVOKABLE void clearProfilePhoto(const QString& profileId);
    // A switch to another profile; a locked one is asked for its PIN unless it was just checked.
    Q_INVOKABLE void requestSwitch(const QString& profileId);

    // Asks the window for the profile's PIN (the unlock dialog); true once the dialog closed
    // after a right PIN for it. False at once when no window listens.
    QCoro::Task<bool> askUnlock(Profile profile);
    // The unlock dialog asked for by unlockRequested closed.
    Q_INVOKABLE void unlockDialogClosed(const QString& profileId);

Q_SIGNALS:
    void changed();
    void needsUnlockChanged();
    // pinVerified: this view checked the profile's PIN right before the request.
    void switchRequested(const QString& profileId, bool pinVerified);
    // The window shows the unlock dialog for the profile, then calls unlockDialogClosed.
    void unlockRequested(const QString& profileId, const QString& name);

private:
    void refresh();
    void refreshSyncMarks();
    void answer(const QJSValue& done, const QJSValueList& args);
    void run(QCoro::Task<> task, const QJSValue& done);
    QCoro::Task<> runVerify(QString id, QString pin, QJSValue done);
    QCoro::Task<> runSetLockPin(QString id, QString pin, QJSValue done);
    QCoro::Task<> runClearLockPin(QString id, QString pin, QJSValue done);
    QCoro::Task<> runCreate(QString name, QJSValue done);
    QCoro::Task<> runDelete(QString id, QJSValue done);
    QCoro::Task<> runSetPhoto(QString id, QString path, QJSValue done);
    // Reads each profile's stored sync settings for the rows; a later read wins.
    QCoro::Task<> loadSyncMarks(QStringList ids, int generation);

    struct SyncMark {
        QString label;
        bool configured = false;
        bool operator==(const SyncMark&) const = default;
    };

    // The last profile whose PIN this view found right; taken by the next switch or dialog close.
    bool takeVerified(const QString& profileId);

    ProfileProvider& m_profiles;
    bool m_needsUnlock = false;
    std::optional<QString> m_verifiedId;
    std::optional<QString> m_askedId;
    bool m_askedVerified = false;
    std::optional<Promise<bool>> m_unlockAnswer;
    QHash<QString, SyncMark> m_syncMarks;
    int m_syncGeneration = 0;
    TaskScope m_scope;
};

} // namespace zelv
