#pragma once

// The phone side of pairing: for one visit of the pairing client screen it checks the code and
// learns what the other device holds, pulls its sources, or pushes this device's. It talks only to
// a LAN address literal (never a name, never the internet), over HTTPS pinned to the key the
// pair link names, directly (no proxy), following no redirect, and reads at most 4 MiB a reply.

#include "foundation/network/http_client.h"
#include "models/sync_settings.h"
#include "services/deep_links/zelv_pair_link.h"
#include "storage/stores/sources_export.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zelv {

class JsonObject;

struct DevicePairSourceInfo {
    QString id;
    QString name;
    // Shown, never interpreted.
    QString type;
    bool operator==(const DevicePairSourceInfo&) const = default;
};

struct DevicePairSession {
    int sourceCount = 0;
    QList<DevicePairSourceInfo> sources;
    bool syncConfigured = false;
};

struct DevicePairPullResult {
    SourcesExportDocument document;
    std::optional<SyncSettings> syncSettings;
};

struct DevicePairSyncResult {
    bool syncApplied = false;
    bool syncNeedsFolder = false;
    SyncBackend backend = SyncBackend::none;
};

struct DevicePairPushResult {
    int count = 0;
    std::optional<DevicePairSyncResult> syncResult;
    std::optional<QString> profileName;
};

class DevicePairingClient {
public:
    static constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;

    // The client is a direct one of the stack. A host that is no LAN address literal fails every
    // call before anything is sent. A request without a key to pin (a typed host and PIN) first
    // has the PIN prove the other device's key, and pins that; without a PIN either, every
    // call fails.
    DevicePairingClient(ZelvPairRequest request, HttpClientPtr http);
    ~DevicePairingClient();

    QCoro::Task<DevicePairSession> fetchSession();
    QCoro::Task<DevicePairPullResult> pullSources(bool includeSyncSettings,
                                                  std::optional<QSet<QString>> sourceIds);
    QCoro::Task<DevicePairPushResult> pushSources(SourcesExportDocument document, SourcesImportMode mode,
                                                  bool addAsNewProfile, std::optional<QString> profileName,
                                                  std::optional<SyncSettings> syncSettings);
    void close();

    // https://<host>:<port><path>.
    QUrl api(const QString& path) const;
    // The request, with the key it pins once proven.
    const ZelvPairRequest& request() const { return m_request; }

private:
    // The PIN key exchange: learns the key only a device knowing the PIN can prove. Nothing
    // secret goes in it; the PIN itself is sent only over the key it proved.
    QCoro::Task<> provePinKey();
    QCoro::Task<HttpFullResponse> post(QString path, QByteArray body, QByteArray pin);
    // The reply object; the failures of the wire format as texts.
    QCoro::Task<QByteArray> postJson(QString path, QByteArray fields);

    ZelvPairRequest m_request;
    HttpClientPtr m_http;
};

} // namespace zelv
