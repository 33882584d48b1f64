#pragma once

// The parental lock of the active profile as the screens see it: its state as properties, its
// operations with a callback for the answer, and the rules of the PIN dialogs (what a submission
// checks, in which order). The lock itself is the library's; every answer arrives on the loop
// and only while this object is alive.

#include "foundation/async/task_scope.h"
#include "models/iptv_category.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <memory>

namespace zelv {

class LibraryProvider;
class ParentalLockProvider;

class ParentalLockView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
    // Loaded and open (a profile without a PIN is open).
    Q_PROPERTY(bool open READ open NOTIFY changed)
    Q_PROPERTY(bool lockOnResume READ lockOnResume NOTIFY changed)
    Q_PROPERTY(bool hideSourceAdult READ hideSourceAdult NOTIFY changed)
    Q_PROPERTY(int hiddenSourceCount READ hiddenSourceCount NOTIFY changed)
    Q_PROPERTY(int hiddenGroupCount READ hiddenGroupCount NOTIFY changed)
    Q_PROPERTY(QStringList hiddenSourceIds READ hiddenSourceIds NOTIFY changed)
    Q_PROPERTY(QStringList hiddenGroupIds READ hiddenGroupIds NOTIFY changed)
    // The app-wide overlay covers the screens: loaded, a PIN set, lock-on-resume on, not open.
    Q_PROPERTY(bool covers READ covers NOTIFY coversChanged)

public:
    explicit ParentalLockView(QObject* parent = nullptr);
    ~ParentalLockView() override;

    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library);
    ParentalLockProvider* lock() const;

    bool loaded() const;
    bool hasPin() const;
    bool open() const;
    bool lockOnResume() const;
    bool hideSourceAdult() const;
    int hiddenSourceCount() const;
    int hiddenGroupCount() const;
    QStringList hiddenSourceIds() const;
    QStringList hiddenGroupIds() const;
    bool covers() const;

    // The gate before a source is added, edited or removed, answered through done(verdict):
    // "pass" (no PIN, or the lock is open), "ask" (the unlock dialog must open). While the lock
    // has not loaded yet the answer waits for the load, so a stored PIN is never passed over.
    Q_INVOKABLE void gate(const QJSValue& done);

    // done(true) for the right PIN (the lock is open then); done(false, error) for a wrong one
    // ("Incorrect PIN") or a failure (its text).
    Q_INVOKABLE void unlock(const QString& pin, const QJSValue& done);
    // The editor's submission: mismatch, then the current PIN when asked for, then the shape.
    // done(pin) with the trimmed new PIN, or done("", error).
    Q_INVOKABLE void checkNewPin(const QString& current, const QString& pin, const QString& confirm,
                                 bool requireCurrent, const QJSValue& done);
    // done(ok, error).
    Q_INVOKABLE void setPin(const QString& pin, const QJSValue& done);
    // done(true) when the PIN matched and was removed.
    Q_INVOKABLE void clearPin(const QString& currentPin, const QJSValue& done);
    Q_INVOKABLE void setLockOnResume(bool value);
    Q_INVOKABLE void setHideSourceAdult(bool value);
    Q_INVOKABLE void lockNow();

    // The sources to offer, sorted by lower-cased name: {id, name, type}.
    Q_INVOKABLE QVariantList sourceChoices() const;
    Q_INVOKABLE bool isSourceHidden(const QString& sourceId) const;
    Q_INVOKABLE void toggleHiddenSource(const QString& sourceId);
    // done(groups) with {id, name, title, subtitle, sourceId} per live group to offer.
    Q_INVOKABLE void groupChoices(const QJSValue& done);
    Q_INVOKABLE bool isGroupHidden(const QString& categoryId) const;
    // The group of the last groupChoices answer at that index.
    Q_INVOKABLE void toggleHiddenGroup(int index);

    // The groups to offer: each live group name as its category (the last category of that
    // name), or as a category of the name alone; with no group at all, the live categories
    // sorted by lower-cased name.
    static QList<IptvCategory> groupCandidates(const QStringList& groupNames,
                                               const QList<IptvCategory>& categories);

Q_SIGNALS:
    void libraryChanged();
    void changed();
    void coversChanged();

private:
    void bind();
    void refresh();
    // Calls the callback with the arguments while this view lives.
    void answer(const QJSValue& done, const QJSValueList& args);
    void run(QCoro::Task<> task, const QJSValue& done);
    QCoro::Task<> runUnlock(QString pin, QJSValue done);
    QCoro::Task<> runCheckNewPin(QString current, QString pin, QString confirm, bool requireCurrent,
                                 QJSValue done);
    QCoro::Task<> runSetPin(QString pin, QJSValue done);
    QCoro::Task<> runClearPin(QString pin, QJSValue done);
    QCoro::Task<> runGroupChoices(QJSValue done);

    QPointer<LibraryProvider> m_library;
    QMetaObject::Connection m_lockConnection;
    std::shared_ptr<ParentalLockProvider> m_lock;
    // Gates asked before the lock had loaded.
    QList<QJSValue> m_waitingGates;
    bool m_covers = false;
    QList<IptvCategory> m_groups;
    TaskScope m_scope;
};

} // namespace zelv

namespace zelv {

// The shape test of a new PIN, for the dialogs that check no stored PIN.
class PinRules : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;
    // Empty for 4 to 8 digits (after trimming), else the message to show.
    Q_INVOKABLE QString shapeError(const QString& pin) const;
};

} // namespace zelv
