#pragma once

// The TV pairing page's state: it runs the pairing server for as long as the page is open
// (started by start(), after the first frame), shows its codes and addresses, and tells when
// sources arrived. On a first run, sources that need no sync set-up continue by themselves
// 700 ms later.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zelv {

class LibraryProvider;
class LoopTimer;
class PairingHost;
class SourcePairingServer;
struct SourcePairingAdded;
struct SourcePairingImported;

class TvPairingView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    // The program's pairing host (ZelvAppState.pairing).
    Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(bool starting READ starting NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool landed READ landed NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool offerSyncSetup READ offerSyncSetup NOTIFY changed)
    Q_PROPERTY(bool emulator READ emulator NOTIFY changed)
    Q_PROPERTY(QString qrPayload READ qrPayload NOTIFY changed)
    Q_PROPERTY(QString pin READ pin NOTIFY changed)
    // "<host>:<port>", empty without a shown host.
    Q_PROPERTY(QString hostPort READ hostPort NOTIFY changed)
    Q_PROPERTY(QString homeUri READ homeUri NOTIFY changed)
    Q_PROPERTY(QString pairingUri READ pairingUri NOTIFY changed)
    Q_PROPERTY(QString adbCommand READ adbCommand NOTIFY changed)
    // The start of the server key's fingerprint, as the phone shows it.
    Q_PROPERTY(QString keyFingerprint READ keyFingerprint NOTIFY changed)

public:
    explicit TvPairingView(QObject* parent = nullptr);
    ~TvPairingView() override;

    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library);
    QObject* host() const;
    void setHost(QObject* host);

    bool starting() const { return m_starting; }
    QString error() const { return m_error; }
    bool landed() const { return m_landed; }
    QString status() const { return m_status; }
    bool offerSyncSetup() const { return m_offerSyncSetup; }
    bool emulator() const;
    QString qrPayload() const;
    QString pin() const;
    QString hostPort() const;
    QString keyFingerprint() const;
    QString homeUri() const;
    QString pairingUri() const;
    QString adbCommand() const;

    // Once; the page calls it after its first frame.
    Q_INVOKABLE void start();
    Q_INVOKABLE void newCode();
    // "Copy URL": the home address, else the QR payload, else the pairing address.
    Q_INVOKABLE void copyUrl();
    Q_INVOKABLE void copy(const QString& text);
    Q_INVOKABLE void continueNow();
    // Onboarding is not completed yet.
    Q_INVOKABLE bool firstRun() const;
    // The page closes: the server, timer and subscriptions go.
    Q_INVOKABLE void close();

    SourcePairingServer* server() const { return m_server.get(); }

Q_SIGNALS:
    void changed();
    // The page is left with the result true.
    void finished();

private:
    QCoro::Task<> run();
    void onAdded(const SourcePairingAdded& added);
    void onImported(const SourcePairingImported& imported);
    void landSources(const QString& message, bool offerSyncSetup);
    bool syncConfigured() const;

    QPointer<LibraryProvider> m_library;
    QPointer<PairingHost> m_host;
    // Shared with a start still running, which stops it when the page closed meanwhile.
    std::shared_ptr<SourcePairingServer> m_server;
    std::unique_ptr<LoopTimer> m_autoContinue;
    bool m_started = false;
    bool m_closed = false;
    bool m_starting = true;
    bool m_landed = false;
    bool m_offerSyncSetup = false;
    QString m_error;
    QString m_status;
    TaskScope m_scope;
};

} // namespace zelv
