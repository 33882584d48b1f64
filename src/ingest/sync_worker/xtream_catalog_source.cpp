/*
 * Adapts XtreamClient to the engine's catalogue interface. Each load moves the callbacks of the
 * engine's request into the client's own option type, awaits the client's stream and converts its
 * summary back with ingestOf. One client member serves both kinds of load, and close ends it.
 */
#include "ingest/sync_worker/xtream_catalog_source.h"

#include "ingest/xtream/xtream_client.h"

#include <QHash>

namespace zelv {

namespace {

// Gives the client keyed lookup; the order of the ordered map is lost here.
QHash<QString, QString> hashOf(const OrderedMap<QString>& map) {
    QHash<QString, QString> out;
    out.reserve(map.size());
    for (const auto& [key, value] : map)
        out.insert(key, value);
    return out;
}

// The fields are matched by position, so a change in the field order of SyncPackedIngest must be
// repeated here.
SyncPackedIngest ingestOf(const XtreamPackedIngest& in) {
    return SyncPackedIngest{in.fingerprint, in.rowCount, in.indexFingerprint, in.skipped};
}

class XtreamCatalogSource final : public SyncCatalogSource {
public:
    explicit XtreamCatalogSource(HttpClientPtr http) : m_client(std::move(http)) {}

    // The request is taken by value and so lives in the coroutine frame: request.source is still
    // there while the client streams, although the callbacks have been moved out.
    QCoro::Task<SyncPackedIngest> streamLiveCatalog(SyncLiveCatalogRequest request) override {
        XtreamClient::LiveStreamOptions options;
        options.categories = std::move(request.liveCategories);
        options.epgDisplayNames = hashOf(request.epgDisplayNames);
        options.preferredLiveQualities = hashOf(request.preferredLiveQualities);
        options.onChannelChunk = std::move(request.onChannelChunk);
        options.onListingChunk = std::move(request.onListingChunk);
        options.onVariantChunk = std::move(request.onVariantChunk);
        options.skip = std::move(request.fingerprintTest);
        const XtreamPackedIngest ingest =
            co_await m_client.streamLiveCatalog(request.source, std::move(options));
        co_return ingestOf(ingest);
    }

    QCoro::Task<SyncPackedIngest> streamOnDemandCatalog(SyncVodCatalogRequest request) override {
        // The row callback is wrapped only when it is set. A lambda around an empty std::function
        // would look like a real callback and throw std::bad_function_call on its first chunk. The
        // wrapper returns the result of the inner call to the client.
        XtreamClient::OnDemandCallbacks callbacks;
        // The engine counts against its own expected total; the client's running total is not needed.
        if (request.onRowChunk)
            callbacks.onRowChunk = [chunk = std::move(request.onRowChunk)](
                                       QList<VodCatalogRow> rows, int64_t) { return chunk(std::move(rows)); };
        callbacks.openSink = std::move(request.sqlWriter);
        callbacks.storeBodyFingerprint = std::move(request.storeBodyFingerprint);
        callbacks.skipIds = std::move(request.idsFingerprintTest);
        callbacks.skipBody = std::move(request.bodyFingerprintTest);
        callbacks.storedFingerprints = std::move(request.storedFingerprintTest);
        callbacks.expectRows = std::move(request.expectedRows);
        const XtreamPackedIngest ingest =
            co_await m_client.streamOnDemandCatalog(request.source, std::move(callbacks));
        co_return ingestOf(ingest);
    }

    void close() override { m_client.close(); }

private:
    XtreamClient m_client;
};

} // namespace

std::unique_ptr<SyncCatalogSource> createXtreamCatalogSource(HttpClientPtr http) {
    return std::make_unique<XtreamCatalogSource>(std::move(http));
}

} // namespace zelv
