#pragma once

// One request/response exchange on a libcurl easy handle: the head arrives first (awaited by
// the client), then the body flows into a chunk queue. When the reader lags, the transfer is
// paused (CURL_WRITEFUNC_PAUSE) until the queue has drained, so a slow reader holds a few MiB,
// not the whole body. Time-outs for the head and for silence while the body arrives are ours;
// the connect and total time-outs are curl's.

#include "foundation/network/body_chunk_queue.h"
#include "foundation/network/curl_transfer_setup.h"
#include "foundation/network/http_headers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <curl/curl.h>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace zelv {

class CurlEngine;

struct CurlHead {
    int statusCode = 0;
    QString statusLine{};
    QString reasonPhrase{};
    HttpHeaders headers{};
    bool http11 = true;
};

class CurlTransfer final : public std::enable_shared_from_this<CurlTransfer> {
public:
    // Chunks kept for a lagging reader before the transfer pauses, and the level it resumes at.
    static constexpr qint64 kPauseAtBytes = 4 << 20;
    static constexpr qint64 kResumeAtBytes = 1 << 20;

    CurlTransfer(std::shared_ptr<CurlEngine> engine, CurlTransferSetup setup);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Resumes the one awaiting coroutine when the head is in; throws the failure when the
    // transfer fails before that.
    struct HeadAwaiter {
        CurlTransfer* transfer;
        bool await_ready() const noexcept { return transfer->m_headDelivered; }
        void await_suspend(std::coroutine_handle<> h) noexcept { transfer->m_headWaiter = h; }
        void await_resume() const {
            if (transfer->m_headFailure) std::rethrow_exception(transfer->m_headFailure);
        }
    };
    HeadAwaiter waitForHead() { return HeadAwaiter{this}; }
    const CurlHead& head() const { return m_head; }
    const CurlTransferSetup& setup() const { return m_setup; }
    BodyChunkQueue& body() { return m_body; }
    // Stops the transfer; the body reads as ended.
    void cancel();
    bool isFinished() const { return m_finished; }

    // Engine side.
    CURL* easy() const { return m_easy; }
    void started();
    void finished(CURLcode code);
    void deliver();
    void resume();
    // When the head or silence limit next needs a look (engine clock, ms); kNoDeadline: none.
    int64_t nextDeadlineMs(int64_t nowMs) const;
    // The engine's timer reached nextDeadlineMs: a limit that has run out ends the transfer.
    void checkDeadline(int64_t nowMs);
    static constexpr int64_t kNoDeadline = INT64_MAX;

private:
    static size_t headerCallback(char* data, size_t size, size_t count, void* userp);
    static size_t writeCallback(char* data, size_t size, size_t count, void* userp);
    size_t onHeader(const char* data, size_t length);
    size_t onWrite(const char* data, size_t length);
    // keepsOptions: the handle last ran a transfer of this shape and keeps its options.
    void configure(bool keepsOptions);
    void failWith(std::exception_ptr error);
    void abort(std::exception_ptr error);
    void completeHead(std::exception_ptr failure);
    std::exception_ptr failureFor(CURLcode code);
    void endHeadBlock();

    std::shared_ptr<CurlEngine> m_engine;
    CurlTransferSetup m_setup;
    CURL* m_easy = nullptr;
    curl_slist* m_headerList = nullptr;
    curl_slist* m_connectTo = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};

    CurlHead m_head;
    // The header block being received, as sent (lines without their ends, each closed by
    // '\n'), after its status line; parsed once, when the block turns out to be the response's.
    QByteArray m_block;
    QByteArray m_blockStatusLine;
    QByteArray m_lastStatusLine; // for failure texts: a proxy's CONNECT reply comes first
    bool m_headReady = false;
    bool m_headDelivered = false;
    bool m_paused = false;
    bool m_finished = false;
    bool m_inMulti = false;
    bool m_dirty = false;
    bool m_doneByCurl = false; // curl reported the transfer done (any result)
    std::exception_ptr m_failure;
    // The body bytes of this loop pass, handed to the queue whole at the pass's end (or when
    // full): one block per pass, not one per piece curl writes. Sized after the last pass.
    QByteArray m_pending;
    qsizetype m_passBytes = 0;
    qsizetype m_pendingCapacity = 0;
    void flushPending();

    std::coroutine_handle<> m_headWaiter;
    std::exception_ptr m_headFailure;
    BodyChunkQueue m_body;
    int64_t m_startedMs = 0;               // monotonic, by the engine's timer source
    std::optional<int64_t> m_lastDataMs{}; // likewise
    int64_t nowMs() const;

    friend class CurlEngine;
};

} // namespace zelv
