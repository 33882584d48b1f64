#pragma once

// The view state of a tracker card that links its account by device sign-in (Trakt, SIMKL,
// BetaSeries): Connect asks the service for a code, which the card holds and shows with its
// page address until the sign-in ends; Cancel stops the wait at its next poll. Every outcome
// lands in the status line; work that ends after the card is gone changes nothing. While the
// account is linked, "Sync now" runs a forced sync of the tracker.

#include "foundation/async/task_scope.h"
#include "services/trackers/tracker_device_login.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zelv {

class LibraryProvider;

class TrackerLinkCard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    // "trakt", "simkl" or "betaseries".
    Q_PROPERTY(QString service READ serviceName WRITE setServiceName NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString blurb READ blurb NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The held code ("" when none) and the page to open for it: the address the service sent,
    // else the service's own sign-in page.
    Q_PROPERTY(QString userCode READ userCode NOTIFY changed)
    Q_PROPERTY(QString pageAddress READ pageAddress NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // The status mark of the account, and "Sync now" (shown while linked).
    Q_PROPERTY(bool linked READ linked NOTIFY changed)
    Q_PROPERTY(bool statusOk READ statusOk NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(QString syncLabel READ syncLabel NOTIFY changed)

public:
    explicit TrackerLinkCard(QObject* parent = nullptr);
    ~TrackerLinkCard() override;

    QString serviceName() const;
    void setServiceName(const QString& name);
    TrackerLoginService service() const { return m_service; }
    QString title() const;
    QString blurb() const;
    bool busy() const { return m_busy; }
    QString userCode() const { return m_code.userCode; }
    QString pageAddress() const;
    QString status() const { return m_status; }
    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library);
    bool linked() const;
    bool statusOk() const;
    QString statusLabel() const;
    bool syncing() const;
    QString syncLabel() const;
    // The service's own page for entering a code.
    static QString defaultPage(TrackerLoginService service);

    Q_INVOKABLE void connectAccount();
    Q_INVOKABLE void cancel();
    // The code on the clipboard, said in a message.
    Q_INVOKABLE void copyCode();
    // The page in the system browser.
    Q_INVOKABLE bool openPage();
    Q_INVOKABLE void syncNow();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> link();
    QCoro::Task<> runSync();
    QString requestingText() const;
    QString enterCodeText() const;
    QString cancelledText() const;

    QPointer<LibraryProvider> m_library;
    QMetaObject::Connection m_libraryConnection;
    bool m_syncRunning = false;
    TrackerLoginService m_service = TrackerLoginService::trakt;
    bool m_busy = false;
    // Shared with the running wait, which reads it before each poll.
    std::shared_ptr<bool> m_cancelled = std::make_shared<bool>(false);
    TrackerDeviceCode m_code;
    QString m_status;
    TaskScope m_scope;
};

} // namespace zelv
