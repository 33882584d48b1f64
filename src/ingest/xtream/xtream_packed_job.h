#pragma once

// One whole Xtream list packed on a worker thread. The list is downloaded on the loop through
// the client's HTTP client and its chunks are moved into the worker's mailbox; the worker
// hashes and buffers them and announces the body fingerprint ("body:" + SHA-1 of the raw
// bytes), waits for a go, decodes and packs every row and announces the ids fingerprint ("ids:"
// + the digest of every column the rows write, taken in id order: a changed poster with the
// same ids counts as a change, the same rows in another order do not), waits again, then streams tagged
// chunks of at most 400 rows, each acknowledged by the loop.
//
// Order: start, advanceToIdsMeta, then exactly one of drain and cancel. A row a mapping cannot
// take is skipped and logged; the others are kept.
//
// A streaming job (an on-demand list whose rows are to be written whatever they are) parses the
// list as soon as it is in, then packs its rows and hands them to a SQL writer in batches while
// it packs the next; its ids fingerprint and counts come once every row is out. Order: start,
// advanceToParsed, then exactly one of streamInto and cancel.

#include "ingest/xtream/xtream_client.h"
#include "storage/live/live_channel_db_rows.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelv {

class HwndSyncTrace;
class VodSqlWriterPort;

struct XtreamJobSpec {
    explicit XtreamJobSpec(IptvSource s) : source(std::move(s)) {}
    IptvCategoryKind kind = IptvCategoryKind::vod;
    IptvSource source;
    XtreamCategoryNames names{};
    QSet<QString> adultIds{};
    bool livePlan = false; // live: build the listing and variant plan too
    LiveEpgDisplayNames epgDisplayNames{};
    LivePreferredQualities preferredLiveQualities{};
    bool streamToSink = false; // on-demand kinds only
};

class XtreamPackedJob {
public:
    struct Drain {
        XtreamClient::LiveChunk onLiveChunk{};
        XtreamClient::ListingChunk onListingChunk{};
        XtreamClient::VariantChunk onVariantChunk{};
        XtreamClient::VodChunk onVodChunk{};
    };

    // Downloads the list and returns once its body fingerprint is known. Fails with
    // "Xtream dump failed (<status>)" above 399 and when the body passes the list cap.
    static QCoro::Task<std::shared_ptr<XtreamPackedJob>> start(const XtreamClient& client,
                                                               XtreamJobSpec spec) {
        return start(client.httpClient(), client.listBodyCap(), std::move(spec));
    }
    static QCoro::Task<std::shared_ptr<XtreamPackedJob>> start(HttpClientPtr http, int64_t listBodyCap,
                                                               XtreamJobSpec spec);
    ~XtreamPackedJob();
    XtreamPackedJob(const XtreamPackedJob&) = delete;
    XtreamPackedJob& operator=(const XtreamPackedJob&) = delete;

    QCoro::Task<> advanceToIdsMeta();
    QCoro::Task<> drain(Drain callbacks);
    // Streaming jobs: returns once the list is parsed (elementCount() is then known).
    QCoro::Task<> advanceToParsed();
    // Streaming jobs: writes every row through the sink, then takes the ids fingerprint and the
    // counts, and closes the job. Fails when the writer ends first.
    QCoro::Task<> streamInto(std::shared_ptr<VodSqlWriterPort> sink);
    // Stops the worker and releases everything; nothing on a closed job.
    void cancel();

    const QString& fingerprint() const { return m_fingerprint; }
    const QString& bodyFingerprint() const { return m_bodyFingerprint; }
    const QString& indexFingerprint() const { return m_indexFingerprint; }
    // The decoded rows of the list, those without an id included (0 until the ids meta).
    int64_t rowCount() const { return m_rowCount; }
    // The rows the mappings kept: what a drain hands over and a writer must end up holding.
    int64_t packedRowCount() const { return m_packedRowCount; }
    int64_t skippedRows() const { return m_skippedRows; }
    // The elements of the parsed list, at most: what a progress can count against before the rows
    // are packed.
    int64_t elementCount() const { return m_elementCount; }
    bool isClosed() const { return m_closed; }

    struct State;

private:
    XtreamPackedJob();
    void sendGo(bool go, std::shared_ptr<VodSqlWriterPort> sink = {});
    void noteIds(const QString& fp, const QString& bodyFp, int64_t decoded, int64_t packed, int64_t skipped);

    std::unique_ptr<State> m_state;
    QString m_fingerprint;
    QString m_bodyFingerprint;
    QString m_indexFingerprint;
    int64_t m_rowCount = 0;
    int64_t m_packedRowCount = 0;
    int64_t m_skippedRows = 0;
    int64_t m_elementCount = 0;
    bool m_streaming = false;
    bool m_parsed = false;
    bool m_idsKnown = false;
    bool m_closed = false;
};

} // namespace zelv
