#pragma once

// The program's side of the torrent engine: the library opened by name at run time
// (TrevoNative), the one engine of the process (TrevoEngine) and the client of its local API
// (TrevoClient). Nothing links the engine; its C functions are looked up when it is opened.

#include "foundation/network/http_client.h"
#include "services/torrents/torrent_engine_api.h"
#include "services/torrents/trevo_models.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zelv {

class TrevoNative {
public:
    // The engine beside the program ("libtrevo_engine.so" in the program's folder), or the
    // path a test installs.
    static QString libraryPath();
    static void installLibraryPath(const QString& path);
    // Opens and binds the library; throws ZelvError when it or one of its functions is missing.
    static std::unique_ptr<TrevoNative> load();
    ~TrevoNative();

    int start(const QString& outputDir, const std::optional<QString>& socksUrl) const;
    int setSocksProxy(const std::optional<QString>& socksUrl) const;
    std::optional<QString> lastError() const;
    std::optional<QString> apiToken() const;

    struct Functions;

private:
    explicit TrevoNative(void* handle);
    void* m_handle = nullptr;
    std::unique_ptr<Functions> m_fn;
};

class TrevoClient final : public TorrentEngineApi {
public:
    TrevoClient(int port, QString token);

    const QString& baseUrl() const { return m_baseUrl; }
    void rebind(int port, QString token);

    QCoro::Task<TrevoTorrent> addMagnet(QString magnet,
                                        std::optional<QString> outputFolder = std::nullopt) override;
    QCoro::Task<TrevoTorrent> addTorrentBytes(QByteArray bytes,
                                              std::optional<QString> outputFolder = std::nullopt) override;
    QCoro::Task<TrevoTorrent> details(int64_t id) override;
    QCoro::Task<TrevoStats> stats(int64_t id) override;
    QCoro::Task<void> updateOnlyFiles(int64_t id, QList<int> files) override;
    // With deleteData the downloaded data goes too; without, the torrent is only forgotten.
    QCoro::Task<void> remove(int64_t id, bool deleteData) override;
    // Where the player reads the file, with the token.
    QString streamUrl(int64_t id, int fileIndex) const override;
    QCoro::Task<int> probeStream(QString url) override;

    // One call of the API: the answer's object (empty for an empty body or another JSON value).
    QCoro::Task<JsonDocument> call(QString method, QString path, QList<std::pair<QString, QString>> query,
                                   QByteArray body, QString contentType);

private:
    HttpClientPtr m_http;
    QString m_baseUrl;
    QString m_token;
};

class TrevoEngine {
public:
    // The process's engine; null before its first successful start.
    static TrevoEngine* instance();
    // Starts (or starts again) the engine; throws ZelvError with the engine's reason.
    static QCoro::Task<TrevoEngine*> start(QString outputDir, std::optional<QString> socksUrl);

    // True when the engine took the proxy (none: direct) and the client was moved to its port.
    bool setSocksProxy(const std::optional<QString>& socksUrl);
    std::optional<QString> lastError() const { return m_native->lastError(); }

    TrevoClient& client() { return *m_client; }

private:
    TrevoEngine(std::unique_ptr<TrevoNative> native, int port);
    std::unique_ptr<TrevoNative> m_native;
    std::unique_ptr<TrevoClient> m_client;
};

// The process's engine as the streaming service starts it.
class TrevoEngineHost final : public TorrentEngineHost {
public:
    QCoro::Task<TorrentEngineApi*> start(QString outputDir, std::optional<QString> socksUrl) override;
    TorrentEngineApi* api() override;
    bool setSocksProxy(const std::optional<QString>& socksUrl) override;
    std::optional<QString> lastError() const override;
};

} // namespace zelv
