#pragma once

// The Serializd card's view state: the account signs in with its e-mail and password (only the
// returned token and user name are kept), or takes a pasted token; Disconnect forgets both;
// "Sync now" and the episode-log switch while linked. Every outcome lands in the status line;
// work that ends after the card is gone changes nothing.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class LibraryProvider;

class SerializdCardView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    Q_PROPERTY(bool linked READ linked NOTIFY changed)
    // Linked, but the service refused the token: the card asks for a new sign-in.
    Q_PROPERTY(bool expired READ expired NOTIFY changed)
    // The stored user name ("" when none).
    Q_PROPERTY(QString username READ username NOTIFY changed)
    Q_PROPERTY(QString storedToken READ storedToken NOTIFY changed)
    Q_PROPERTY(bool statusOk READ statusOk NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(bool scrobbleEnabled READ scrobbleEnabled NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(QString syncLabel READ syncLabel NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // The service's home page (from its service settings) and its domain as the link's label.
    Q_PROPERTY(QString homePage READ homePage CONSTANT)
    Q_PROPERTY(QString homeLabel READ homeLabel CONSTANT)

public:
    explicit SerializdCardView(QObject* parent = nullptr);
    ~SerializdCardView() override;

    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library);
    bool linked() const;
    bool expired() const;
    QString username() const;
    QString storedToken() const;
    bool statusOk() const;
    QString statusLabel() const;
    bool scrobbleEnabled() const;
    bool busy() const { return m_busy; }
    bool syncing() const;
    QString syncLabel() const;
    QString status() const { return m_status; }
    static QString homePage();
    static QString homeLabel();

    // The e-mail is trimmed, the password taken as typed.
    Q_INVOKABLE void connectAccount(const QString& email, const QString& password);
    Q_INVOKABLE void disconnectAccount();
    // A blank token unlinks the account.
    Q_INVOKABLE void saveOverrides(const QString& token);
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void setScrobbleEnabled(bool on);

Q_SIGNALS:
    void changed();
    // After a sign-in: the password field empties, the token field takes the new token.
    void signedIn(const QString& token);
    // After Disconnect: the token and password fields empty.
    void disconnected();

private:
    QCoro::Task<> signIn(QString email, QString password);
    QCoro::Task<> unlink();
    QCoro::Task<> storeToken(QString token);
    QCoro::Task<> runSync();
    void setStatus(const QString& status);

    QPointer<LibraryProvider> m_library;
    QMetaObject::Connection m_libraryConnection;
    // The end of a run: it may come while the library's quiet gate drops the ordinary news.
    QMetaObject::Connection m_runConnection;
    bool m_busy = false;
    bool m_syncRunning = false;
    QString m_status;
    TaskScope m_scope;
};

} // namespace zelv
