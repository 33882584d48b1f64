#pragma once

// The network page's view state: the proxy record being edited (nothing is stored while it is
// edited), the provider preset the host matches, the port that follows a type switch, and the
// one save that stores the record and, when the proxy is in force, tests it at once. The status
// line is the page's own outcome, else the proxy failure the library last recorded.

#include "foundation/async/task_scope.h"
#include "models/proxy_settings.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <optional>

namespace zelv {

class LibraryProvider;
struct ProxyPreset;

class NetworkPageView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool socks READ socks NOTIFY changed)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY changed)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(int preset READ preset NOTIFY changed)
    // {label, subtitle, hasAccount} per preset, in table order.
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
    Q_PROPERTY(QString credentialsHint READ credentialsHint NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString hostHint READ hostHint NOTIFY changed)
    // The seven route switches: iptv, catalogs, metadata, mediaServers, torrents, downloads, fallback.
    Q_PROPERTY(QVariantList routes READ routes NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY changed)

public:
    explicit NetworkPageView(QObject* parent = nullptr);
    ~NetworkPageView() override;

    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool socks() const { return m_type == ProxyType::socks5; }
    QString host() const { return m_host; }
    void setHost(const QString& host);
    QString port() const { return m_port; }
    void setPort(const QString& port);
    QString user() const { return m_user; }
    void setUser(const QString& user);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    int preset() const { return m_preset; }
    QVariantList presets() const;
    QString credentialsHint() const;
    QString summary() const;
    QString hostHint() const;
    QVariantList routes() const;
    bool busy() const { return m_busy; }
    QString status() const;
    bool statusIsError() const;

    Q_INVOKABLE void applyPreset(int index);
    Q_INVOKABLE void chooseType(bool socks);
    Q_INVOKABLE void setRoute(int index, bool on);
    Q_INVOKABLE void save();
    // The account page of a preset, empty when it has none.
    Q_INVOKABLE QString accountPage(int index) const;

    // The port text after a switch of type: 8080 or no number becomes 1080 for SOCKS5, 1080 or
    // no number becomes 8080 for HTTP; other ports stay.
    static QString portAfterTypeSwitch(ProxyType to, const QString& portText);
    // The port to save: the number, or the type's default port when the text is none.
    static int portToSave(ProxyType type, const QString& portText);
    // What the status line shows without an own status: the recorded run-time failure.
    static std::optional<QString> runtimeStatus(const std::optional<QString>& detail,
                                                const std::optional<QString>& host, bool isAuth);
    ProxySettings currentSettings() const;

Q_SIGNALS:
    void changed();

private:
    void load();
    QCoro::Task<> runSave(ProxySettings settings);
    void finish(QString status, bool error);

    QPointer<LibraryProvider> m_library;
    bool m_enabled = false;
    ProxyType m_type = ProxyType::http;
    QString m_host;
    QString m_port;
    QString m_user;
    QString m_password;
    int m_preset = 0;
    bool m_routes[7] = {false, false, false, false, true, false, false};
    bool m_busy = false;
    std::optional<QString> m_status;
    bool m_statusIsError = false;
    TaskScope m_scope;
};

} // namespace zelv
