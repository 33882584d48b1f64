#pragma once

// The profile lock as the screens see it: whether the active profile waits for its PIN, the
// profiles the gate offers (with their lock marks and initials), and the PIN operations with a
// callback for the answer. The gate's choice of another profile is asked for through
// switchRequested; the application switches.

#include "foundation/async/task_scope.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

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
    // {id, name, initial, locked, active} per profile, in stored order.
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
    // The gate chose another profile, its PIN already checked when it has one.
    Q_INVOKABLE void requestSwitch(const QString& profileId);

Q_SIGNALS:
    void changed();
    void needsUnlockChanged();
    void switchRequested(const QString& profileId);

private:
    void refresh();
    void answer(const QJSValue& done, const QJSValueList& args);
    void run(QCoro::Task<> task, const QJSValue& done);
    QCoro::Task<> runVerify(QString id, QString pin, QJSValue done);
    QCoro::Task<> runSetLockPin(QString id, QString pin, QJSValue done);
    QCoro::Task<> runClearLockPin(QString id, QString pin, QJSValue done);
    QCoro::Task<> runCreate(QString name, QJSValue done);
    QCoro::Task<> runDelete(QString id, QJSValue done);

    ProfileProvider& m_profiles;
    bool m_needsUnlock = false;
    TaskScope m_scope;
};

} // namespace zelv
