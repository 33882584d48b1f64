#pragma once

// What the torrent streaming service uses of the engine: its local API and its start and proxy.
// The engine's own client implements them; the service's tests give fakes.

#include "services/torrents/trevo_models.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

class TorrentEngineApi {
public:
    virtual ~TorrentEngineApi() = default;
    virtual QCoro::Task<TrevoTorrent> addMagnet(QString magnet, std::optional<QString> outputFolder) = 0;
    virtual QCoro::Task<TrevoTorrent> addTorrentBytes(QByteArray bytes,
                                                      std::optional<QString> outputFolder) = 0;
    virtual QCoro::Task<TrevoTorrent> details(int64_t id) = 0;
    virtual QCoro::Task<TrevoStats> stats(int64_t id) = 0;
    virtual QCoro::Task<void> updateOnlyFiles(int64_t id, QList<int> files) = 0;
    virtual QCoro::Task<void> remove(int64_t id, bool deleteData) = 0;
    virtual QString streamUrl(int64_t id, int fileIndex) const = 0;
    // HEAD of a stream with "range: bytes=0-1", answered within 4 s: its status.
    virtual QCoro::Task<int> probeStream(QString url) = 0;
};

class TorrentEngineHost {
public:
    virtual ~TorrentEngineHost() = default;
    // Starts the engine (again); throws ZelvError with the engine's reason.
    virtual QCoro::Task<TorrentEngineApi*> start(QString outputDir, std::optional<QString> socksUrl) = 0;
    // The running engine's API; null before a start.
    virtual TorrentEngineApi* api() = 0;
    // False when the engine refused it (lastError says why).
    virtual bool setSocksProxy(const std::optional<QString>& socksUrl) = 0;
    virtual std::optional<QString> lastError() const = 0;
};

} // namespace zelv
