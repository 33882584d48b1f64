#pragma once

// One request/response exchange on a libcurl easy handle: the head arrives first (awaited by
// the client), then the body flows into a chunk queue. When the reader lags, the transfer is
// paused (CURL_WRITEFUNC_PAUSE) until the queue has drained, so a slow reader holds a few MiB,
// not the whole body. Time-outs for the head and for silence while the body arrives are ours;
// the connect and total time-outs are curl's.

#include "foundation/async/promise.h"
#include "foundation/network/body_chunk_queue.h"
#include "foundation/network/curl_transfer_setup.h"
#include "foundation/network/http_headers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <curl/curl.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace zelv {

class CurlEngine;
class LoopTimer;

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

    // Completes when the head is in; throws the failure when the transfer fails before that.
    QCoro::Task<> waitForHead();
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

private:
    static size_t headerCallback(char* data, size_t size, size_t count, void* userp);
    static size_t writeCallback(char* data, size_t size, size_t count, void* userp);
    size_t onHeader(const char* data, size_t length);
    size_t onWrite(const char* data, size_t length);
    void configure();
    void failWith(std::exception_ptr error);
    void abort(std::exception_ptr error);
    void stopTimers();
    std::exception_ptr failureFor(CURLcode code);
    void onHeadTimeout();
    void onSilenceCheck();
    void armSilenceTimer(qint64 afterMs);

    std::shared_ptr<CurlEngine> m_engine;
    CurlTransferSetup m_setup;
    CURL* m_easy = nullptr;
    curl_slist* m_headerList = nullptr;
    curl_slist* m_connectTo = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};

    CurlHead m_head;
    CurlHead m_pendingHead; // the header block being received
    QString m_lastStatusLine;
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

    Promise<> m_headPromise;
    BodyChunkQueue m_body;
    std::unique_ptr<LoopTimer> m_headTimer;
    std::unique_ptr<LoopTimer> m_silenceTimer;
    std::optional<int64_t> m_lastDataMs; // monotonic, by the engine's timer source
    int64_t nowMs() const;

    friend class CurlEngine;
    class LoopTimer;
};

} // namespace zelv
