#pragma once

// The phone's pairing client page: it connects to the other device once (after the first
// frame), lets the user send this device's sources or get the other's, with everything selected
// at first, previews what a merge or a replace changes, and reports the result. The page shows
// the confirmation itself and hands its answer to send() or receive().

#include "foundation/async/task_scope.h"
#include "services/deep_links/zelv_pair_link.h"
#include "services/pairing/device_pairing_client.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
class PairingHost;
class ProfileProvider;

class DevicePairClientView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    // The program's pairing host (ZelvAppState.pairing), for the profiles.
    Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY changed)
    // "<host>:<port>" of the request.
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    // The start of the pinned key's fingerprint once connected (the television shows the same).
    Q_PROPERTY(QString keyFingerprint READ keyFingerprint NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // -1 while unknown.
    Q_PROPERTY(int hostSourceCount READ hostSourceCount NOTIFY changed)
    // {id, name, type, typeLabel, selected} per source.
    Q_PROPERTY(QVariantList hostSources READ hostSourceRows NOTIFY changed)
    Q_PROPERTY(QVariantList localSources READ localSourceRows NOTIFY changed)
    Q_PROPERTY(int selectedLocalCount READ selectedLocalCount NOTIFY changed)
    Q_PROPERTY(int selectedHostCount READ selectedHostCount NOTIFY changed)
    // "", "send" or "receive".
    Q_PROPERTY(QString direction READ direction NOTIFY changed)
    Q_PROPERTY(bool offerSyncSetup READ offerSyncSetup NOTIFY changed)

public:
    explicit DevicePairClientView(QObject* parent = nullptr);
    ~DevicePairClientView() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    QObject* host() const;
    void setHost(QObject* host);
    void setRequest(ZelvPairRequest request) { m_request = std::move(request); }

    QString address() const;
    bool connected() const { return m_connected; }
    QString keyFingerprint() const;
    QString error() const { return m_error; }
    QString status() const { return m_status; }
    bool busy() const { return m_busy; }
    int hostSourceCount() const { return m_hostSourceCount.value_or(-1); }
    QVariantList hostSourceRows() const;
    QVariantList localSourceRows() const;
    int selectedLocalCount() const { return int(m_selectedLocal.size()); }
    int selectedHostCount() const { return int(m_selectedHost.size()); }
    QString direction() const { return m_direction; }
    bool offerSyncSetup() const { return m_offerSyncSetup; }

    // Once; the page calls it after its first frame. Without a request of its own, the one the
    // pair link or the manual page opened.
    Q_INVOKABLE void start();
    Q_INVOKABLE void chooseDirection(const QString& direction);
    Q_INVOKABLE void toggleLocal(const QString& id);
    Q_INVOKABLE void toggleHost(const QString& id);
    Q_INVOKABLE void setAllLocal(bool on);
    Q_INVOKABLE void setAllHost(bool on);
    // What the confirmation shows before a transfer: {direction, count, syncOffered, merge,
    // replace} with each preview as {lines, removed}; none (undefined) when the step stopped
    // (the status says why).
    Q_INVOKABLE QVariant prepareSend();
    Q_INVOKABLE QVariant prepareReceive();
    // The confirmed transfer; mode "merge" or "replace".
    Q_INVOKABLE void send(const QString& mode, bool includeSyncSettings, bool addAsNewProfile);
    Q_INVOKABLE void receive(const QString& mode, bool includeSyncSettings);
    // After the sync set-up page: whether it is still to be offered.
    Q_INVOKABLE void refreshSyncOffer();
    Q_INVOKABLE void close();

    // The type's label ("M3U", "Xtream", … the name itself for others).
    static QString typeLabel(const QString& typeName);
    // The confirmation's lines for a preview, towards the other device when sending.
    static QStringList previewLines(const SourcesImportPreview& preview, bool sending);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> connectOnce();
    QCoro::Task<> runPush(QList<QString> ids, SourcesImportMode mode, bool includeSync, bool newProfile);
    QCoro::Task<> runPull(std::optional<QSet<QString>> ids, SourcesImportMode mode, bool includeSync);
    QString statusAfter(bool towardsHost, const QString& base, bool applied, bool needsFolder) const;
    ProfileProvider* profiles() const;
    bool syncConfigured() const;
    QList<QString> localIds() const;
    QVariantMap confirmation(bool sending, int count, bool syncOffered, const QList<QString>& existing,
                             const QList<QString>& incoming) const;
    void takeSession(const DevicePairSession& session);

    QPointer<LibraryProvider> m_library;
    QPointer<PairingHost> m_host;
    std::optional<ZelvPairRequest> m_request;
    std::unique_ptr<DevicePairingClient> m_client;
    bool m_started = false;
    bool m_closed = false;
    bool m_connected = false;
    bool m_busy = false;
    bool m_offerSyncSetup = false;
    bool m_hostSyncConfigured = false;
    std::optional<int> m_hostSourceCount;
    QList<DevicePairSourceInfo> m_hostSources;
    QSet<QString> m_selectedLocal;
    QSet<QString> m_selectedHost;
    QString m_direction;
    QString m_error;
    QString m_status;
    TaskScope m_scope;
};

} // namespace zelv
