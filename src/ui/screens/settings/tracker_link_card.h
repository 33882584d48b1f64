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
#include <optional>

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
    // Linked, but the service refused the token: Connect again instead of "Sync now".
    Q_PROPERTY(bool expired READ expired NOTIFY changed)
    Q_PROPERTY(bool statusOk READ statusOk NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(QString syncLabel READ syncLabel NOTIFY changed)
    // Trakt and BetaSeries: an app key of the user's own is stored (Connect needs it on
    // BetaSeries).
    Q_PROPERTY(bool configured READ configured NOTIFY changed)
    // What the Developer fields start with: the stored app id (client id or API key), secret and
    // token.
    Q_PROPERTY(QString storedId READ storedId NOTIFY changed)
    Q_PROPERTY(QString storedSecret READ storedSecret NOTIFY changed)
    Q_PROPERTY(QString storedToken READ storedToken NOTIFY changed)
    // SIMKL: the hint under the client id field while no id of the user's own is stored: the
    // build's id is in use, or, in a build given none, an id of the user's own is needed.
    Q_PROPERTY(QString clientIdHint READ clientIdHint NOTIFY changed)
    Q_PROPERTY(bool scrobbleEnabled READ scrobbleEnabled NOTIFY changed)
    // The service's page for its app credentials, and its label.
    Q_PROPERTY(QString developerPage READ developerPage NOTIFY changed)
    Q_PROPERTY(QString developerLabel READ developerLabel NOTIFY changed)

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
    bool expired() const;
    bool statusOk() const;
    QString statusLabel() const;
    bool syncing() const;
    QString syncLabel() const;
    bool configured() const;
    QString storedId() const;
    QString storedSecret() const;
    QString storedToken() const;
    QString clientIdHint() const;
    bool scrobbleEnabled() const;
    QString developerPage() const;
    QString developerLabel() const;
    // The service's own page for entering a code, from its service settings.
    static QString defaultPage(TrackerLoginService service);

    // The typed app fields (SIMKL: the client id alone); Trakt and BetaSeries save them first.
    Q_INVOKABLE void connectAccount(const QString& id, const QString& secret);
    Q_INVOKABLE void cancel();
    // Keeps the trimmed app fields and drops the token.
    Q_INVOKABLE void disconnectAccount(const QString& id, const QString& secret);
    // The fields as typed; a blank token unlinks the account.
    Q_INVOKABLE void saveOverrides(const QString& id, const QString& secret, const QString& token);
    Q_INVOKABLE void setScrobbleEnabled(bool on);
    // The code on the clipboard, said in a message.
    Q_INVOKABLE void copyCode();
    // The page in the system browser.
    Q_INVOKABLE bool openPage();
    Q_INVOKABLE void syncNow();

Q_SIGNALS:
    void changed();
    // After a sign-in the token field takes the new token; after Disconnect it empties.
    void tokenReceived(const QString& token);

private:
    QCoro::Task<> link(TrackerLoginForm form);
    QCoro::Task<> saveForm(TrackerLoginForm form, std::optional<QString> token, QString status);
    QCoro::Task<> runSync();
    QString requestingText() const;
    QString enterCodeText() const;
    QString cancelledText() const;

    QPointer<LibraryProvider> m_library;
    QMetaObject::Connection m_libraryConnection;
    // The end of a run: it may come while the library's quiet gate drops the ordinary news.
    QMetaObject::Connection m_runConnection;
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
