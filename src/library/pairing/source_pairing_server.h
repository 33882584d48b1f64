#pragma once

// The pairing server a television or desktop runs while its pairing screen is open: over HTTPS
// (a pinned self-signed key) on the LAN address alone, a phone's app or browser lists this
// device's sources, adds one, imports a sources document (with sync settings, or as a new
// profile) or exports them, with the token or the PIN of the screen's pairing window. A peer's
// changes run one at a time in arrival order; a replace, a new profile, sync settings over a
// configured back-end and an export with passwords or sync settings wait for this device's user
// to confirm. Sources the parental lock hides are never listed, exported or replaced.

#include "foundation/network/lan_address.h"
#include "foundation/network/local_http_server.h"
#include "models/iptv_source_type.h"
#include "models/sync_settings.h"
#include "services/pairing/pairing_window.h"
#include "storage/stores/sources_export.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class AsyncSemaphore;
class JsonObject;
class LibraryProvider;
class ProfileProvider;
class TimerSource;

struct SourcePairingAdded {
    QString name;
    IptvSourceType type = IptvSourceType::m3u;
};

struct PairingSyncApplyResult {
    bool applied = false;
    bool needsFolder = false;
    SyncBackend backend = SyncBackend::none;
};

struct SourcePairingImported {
    // Under a plain import the library's source count afterwards; for a new profile the sources
    // it received.
    int count = 0;
    SourcesImportMode mode = SourcesImportMode::merge;
    std::optional<PairingSyncApplyResult> sync;
    std::optional<QString> profileName;
};

struct ParsedPairingPayload {
    IptvSourceType type = IptvSourceType::m3u;
    QString name;
    std::optional<QString> url;
    std::optional<QString> epgUrl;
    std::optional<QString> serverUrl;
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> alternateServerUrl;
};

// What this device's user is asked before a peer's change happens.
struct PairingQuestion {
    enum class Kind { replaceImport, newProfile, replaceSyncBackend, exportSecrets };
    Kind kind = Kind::replaceImport;
    // The peer's address, as the server saw it.
    QString peer;
    // The sync back-end's host when sync settings travel.
    QString backendHost;
    int count = 0;
};

// Shows the question on this device; true only for an explicit yes.
class PairingConfirmer {
public:
    virtual ~PairingConfirmer() = default;
    virtual QCoro::Task<bool> confirm(PairingQuestion question) = 0;
    // The question asked now ran out of time (it counts as no): it closes unanswered.
    virtual void withdraw() {}
};

struct SourcePairingServerOptions {
    // The system's when absent.
    TimerSource* timers = nullptr;
    // The published address, read at every start (none: the server listens on loopback only,
    // for an emulator's port forward).
    std::function<std::optional<LanAddress>()> lanAddress = currentLanAddress;
    int firstPort = 19287;
    int portCount = 20;
    // The certificate file; the support folder's when empty.
    QString certificateFile;
    // None: every question is declined.
    std::shared_ptr<PairingConfirmer> confirmer;
    std::chrono::milliseconds confirmTimeout{60000};
    // Replaces the LAN address where an address is shown or built (a build setting; empty by
    // default).
    QString hostOverride;
};

// The field and link forms of an add request. Fails with an argument failure naming what is
// missing.
ParsedPairingPayload parsePairingPayload(const JsonObject& body);
// none: nothing stored; folder: nothing stored, a folder is still to choose; WebDAV or Drive:
// stored for the profile (else the active one).
QCoro::Task<PairingSyncApplyResult> applyPairingSyncSettings(SyncSettings settings, ProfileProvider& profiles,
                                                             std::optional<QString> profileId);

class SourcePairingServer : public QObject {
    Q_OBJECT
public:
    SourcePairingServer(LibraryProvider& library, ProfileProvider& profiles,
                        SourcePairingServerOptions options, QObject* parent = nullptr);
    ~SourcePairingServer() override;

    // Stops a running listener, chooses the address, opens a new pairing window and binds the
    // first free port of 19287..19306. Fails with "Could not bind pairing port: <reason>".
    QCoro::Task<> start();
    // Closes the listener and every connection; the codes stop.
    void stop();
    // The screen's "New code": the previous token and PIN stop at once; the PIN works again.
    void rotateToken();

    bool isListening() const;
    int port() const { return m_port; }
    QString pin() const { return m_window.pin(); }
    QString token() const { return m_window.token(); }
    // The SPKI SHA-256 of the server's key, as pair links carry it.
    QString fingerprint() const { return m_fingerprint; }
    // Five wrong codes stopped the PIN until the next code.
    bool pinLocked() const { return m_window.pinLocked(); }
    const std::optional<LanAddress>& lanAddress() const { return m_lan; }

    std::optional<QString> effectiveHost() const;
    bool isEmulatorNetwork() const;
    static bool looksLikeEmulatorIpv4(const QString& address);
    std::optional<QString> adbForwardCommand() const;
    // https://<host>:<port>/ and …/pair?t=<token>.
    std::optional<QString> pairingHomeUri() const;
    std::optional<QString> pairingUri() const;
    // zelv://pair?h=…&p=…&t=…&c=…&f=…; the https form when the build has a web host.
    std::optional<QString> appPairUri() const;
    std::optional<QString> httpsPairUri() const;
    std::optional<QString> qrPayloadUri() const;

Q_SIGNALS:
    void sourceAdded(zelv::SourcePairingAdded added);
    void sourcesImported(zelv::SourcePairingImported imported);
    // The pairing window's state changed: new codes, or the PIN locked.
    void codesChanged();

private:
    QCoro::Task<LocalHttpResponse> handle(LocalHttpRequest request);
    LocalHttpResponse page(const LocalHttpRequest& request);
    QCoro::Task<LocalHttpResponse> authedJson(LocalHttpRequest request);
    // A typed host's PIN proves this server's key: the exchange, then the phone's proof.
    LocalHttpResponse pinKey(const LocalHttpRequest& request);
    LocalHttpResponse pinKeyConfirm(const LocalHttpRequest& request);
    void newWindow();
    QCoro::Task<QByteArray> session();
    QCoro::Task<QByteArray> add(JsonObject body);
    QCoro::Task<QByteArray> import(JsonObject body, QByteArray rawBody, QString peer);
    QCoro::Task<QByteArray> exportSources(JsonObject body, QString peer);
    QCoro::Task<bool> confirm(PairingQuestion question);
    QList<IptvSource> visibleSources() const;

    LibraryProvider& m_library;
    ProfileProvider& m_profiles;
    SourcePairingServerOptions m_options;
    PairingWindow m_window;
    std::unique_ptr<LocalHttpServer> m_server;
    // Shared with the requests that hold it: a request still running when the server goes
    // releases it safely.
    std::shared_ptr<AsyncSemaphore> m_queue;
    std::optional<LanAddress> m_lan;
    QString m_fingerprint;
    // Key exchanges of this window not yet confirmed: id → the phone's expected proof.
    QHash<QString, QByteArray> m_pinExchanges;
    int m_port = 19287;
};

} // namespace zelv
