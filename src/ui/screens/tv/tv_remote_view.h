#pragma once

// The TV remote page's state: it runs the TV remote server for as long as the page is open
// (started by start(), after the first frame), shows the remote page's address, and carries
// out every command a phone sends: a search goes to the opener's field, a channel number tunes
// the playback's zap list, an address is added to the library.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zelv {

class LibraryProvider;
class PairingHost;
class PlaybackProvider;
class TvRemoteServer;
struct TvRemoteCommand;

class TvRemoteView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY changed)
    // The program's pairing host (ZelvAppState.pairing).
    Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(bool starting READ starting NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool emulator READ emulator NOTIFY changed)
    // http://<host>:<port>/remote?t=<token>, empty without one.
    Q_PROPERTY(QString remoteUri READ remoteUri NOTIFY changed)
    Q_PROPERTY(QString adbCommand READ adbCommand NOTIFY changed)

public:
    explicit TvRemoteView(QObject* parent = nullptr);
    ~TvRemoteView() override;

    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library);
    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    QObject* host() const;
    void setHost(QObject* host);

    bool starting() const { return m_starting; }
    QString error() const { return m_error; }
    QString status() const { return m_status; }
    bool emulator() const;
    QString remoteUri() const;
    QString adbCommand() const;

    // Once; the page calls it after its first frame.
    Q_INVOKABLE void start();
    Q_INVOKABLE void newCode();
    Q_INVOKABLE void copy(const QString& text);
    // The page closes: the server and its subscription go.
    Q_INVOKABLE void close();

    TvRemoteServer* server() const { return m_server.get(); }

Q_SIGNALS:
    void changed();

private:
    void onCommand(const TvRemoteCommand& command);
    QCoro::Task<> tune(int number);
    QCoro::Task<> addUrl(QString url);
    void setStatus(const QString& text);

    QPointer<LibraryProvider> m_library;
    QPointer<PlaybackProvider> m_playback;
    QPointer<PairingHost> m_host;
    std::unique_ptr<TvRemoteServer> m_server;
    QMetaObject::Connection m_languageSub;
    bool m_started = false;
    bool m_closed = false;
    bool m_starting = true;
    QString m_error;
    QString m_status;
    TaskScope m_scope;
};

} // namespace zelv
