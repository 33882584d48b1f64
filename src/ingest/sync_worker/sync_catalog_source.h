#pragma once

// What the sync engine needs of an Xtream client: the two streaming loads. The engine supplies
// the callbacks that store what they produce; the real source wraps the Xtream client, a test
// gives a fake one.

#include "base/ordered_map.h"
#include "foundation/network/http_client.h"
#include "models/iptv_category.h"
#include "models/iptv_source.h"
#include "storage/live/live_channel_db_rows.h"
#include "storage/vod/vod_catalog_row.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class HwndSyncTrace;
class VodSqlWriterPort;

struct SyncPackedIngest {
    QString contentFingerprint{};
    int64_t rowCount = 0;       // 0 when the server listed nothing
    QString indexFingerprint{}; // empty when skipped or empty
    bool skipped = false;
};

struct SyncLiveCatalogRequest {
    IptvSource source{IptvSource::Fields{}};
    OrderedMap<QString> epgDisplayNames{};
    std::optional<QList<IptvCategory>> liveCategories{}; // none: the client loads them
    OrderedMap<QString> preferredLiveQualities{};
    std::function<QCoro::Task<>(QList<LiveListingRow>)> onListingChunk{};
    std::function<QCoro::Task<>(QList<LiveChannelRow>)> onChannelChunk{};
    std::function<QCoro::Task<>(QList<LiveVariantRow>)> onVariantChunk{};
    // (content fingerprint, row count) before any chunk; true skips the chunks.
    std::function<QCoro::Task<bool>(QString, int64_t)> fingerprintTest{};
};

struct SyncVodCatalogRequest {
    IptvSource source{IptvSource::Fields{}};
    std::shared_ptr<HwndSyncTrace> trace{};
    std::function<QCoro::Task<>(QList<VodCatalogRow>)> onRowChunk{};
    // A writer port the decoded rows go straight to, or none (rows then go to onRowChunk).
    std::function<QCoro::Task<std::shared_ptr<VodSqlWriterPort>>()> sqlWriter{};
    std::function<QCoro::Task<>(QString)> storeBodyFingerprint{};
    std::function<QCoro::Task<bool>(QString, int64_t)> idsFingerprintTest{};
    std::function<QCoro::Task<bool>(QString)> bodyFingerprintTest{};
    // Whether the catalogue holds a fingerprint of the source (without one, nothing can be skipped).
    std::function<QCoro::Task<bool>()> storedFingerprintTest{};
    // The rows a write is counted against when it starts before the rows are (at most the
    // lists' elements); the ids test gives the exact count otherwise.
    std::function<void(int64_t)> expectedRows{};
};

class SyncCatalogSource {
public:
    virtual ~SyncCatalogSource() = default;
    virtual QCoro::Task<SyncPackedIngest> streamLiveCatalog(SyncLiveCatalogRequest request) = 0;
    virtual QCoro::Task<SyncPackedIngest> streamOnDemandCatalog(SyncVodCatalogRequest request) = 0;
    // Closes the HTTP client it was built on.
    virtual void close() = 0;
};

// Builds the source on the engine's client of the iptv scope.
using SyncCatalogSourceFactory = std::function<std::unique_ptr<SyncCatalogSource>(HttpClientPtr)>;

} // namespace zelv
