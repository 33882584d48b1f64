/*
 * Runs one HTTP exchange on a curl easy handle and hands its result to coroutines. Curl's
 * callbacks gather header lines and body bytes and mark the transfer dirty; deliver() then resumes
 * the head's waiter and after that wakes the body's reader, so that no reader runs inside a curl
 * callback. A failure before the head is complete goes to the head's waiter, a later one into the
 * body queue behind the bytes already received. started() has to come before the deadline methods,
 * as they measure from the time it records. A transfer has to be owned by a shared_ptr, because
 * resuming, aborting and cancelling call shared_from_this().
 */
#include "foundation/network/curl_transfer.h"

#include "foundation/network/curl_engine.h"
#include "foundation/network/curl_failure.h"
#include "foundation/network/network_errors.h"

#include "foundation/async/timer_source.h"

#include <algorithm>
#include <utility>

namespace zelv {

namespace {
// Also the smallest block deliver() plans for the body bytes of a pass.
constexpr long kBufferSize = 64 * 1024;
// curl allocates its read buffer (one byte more than asked) for every transfer and frees it at the
// end; just under 64 KiB, freeing it does not make the allocator sweep all its small free blocks.
constexpr long kCurlReadBuffer = kBufferSize - 64;
// curl reads at most one buffer per wake-up of the loop; a film relayed in 64 KiB pieces makes
// the loop the bottleneck. curl's own ceiling.
constexpr long kCurlLargeReadBuffer = 512 * 1024;

// Compares bytes directly, with no locale involved; a byte of a multi-byte UTF-8 character,
// negative where char is signed, simply does not match.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The result points into the caller's bytes, so those must outlive it. Input that is all blanks
// gives an empty view.
QByteArrayView trimmedView(QByteArrayView v) {
    while (!v.isEmpty() && isBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isBlank(v.back()))
        v.chop(1);
    return v;
}

// As QString::trimmed() of the decoded text: space outside ASCII (a no-break space) goes too.
QString decodedTrimmed(QByteArrayView bytes) {
    // Trimming the bytes first costs no allocation; a second string is made only when a space
    // character is still at either end. The empty check comes first because front() and back()
    // need at least one character.
    QString text = QString::fromUtf8(trimmedView(bytes));
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace())) text = text.trimmed();
    return text;
}

// The names servers send most often, shared rather than made again for every response.
QString fieldName(QByteArrayView name) {
    // Built once, on the first call. Returning an entry copies a QString, which shares its data
    // instead of allocating.
    static const QString kCommon[] = {
        QStringLiteral("Content-Type"),
        QStringLiteral("Content-Length"),
        QStringLiteral("Connection"),
        QStringLiteral("Keep-Alive"),
        QStringLiteral("Date"),
        QStringLiteral("Server"),
        QStringLiteral("Cache-Control"),
        QStringLiteral("Content-Encoding"),
        QStringLiteral("Transfer-Encoding"),
        QStringLiteral("Location"),
        QStringLiteral("Vary"),
        QStringLiteral("ETag"),
        QStringLiteral("Last-Modified"),
        QStringLiteral("Expires"),
        QStringLiteral("Accept-Ranges"),
        QStringLiteral("content-type"),
        QStringLiteral("content-length"),
        QStringLiteral("connection"),
        QStringLiteral("date"),
        QStringLiteral("server"),
    };
    // The match is case-sensitive, so a name keeps the spelling the server sent: "Content-Type"
    // and "content-type" are separate entries, and "CONTENT-TYPE" is decoded afresh.
    for (const QString& common : kCommon)
        if (common.size() == name.size() && QLatin1StringView(name) == common) return common;
    return decodedTrimmed(name);
}

// Turns the '\n'-separated lines collected by onHeader() into fields, in the order received. "A:
// 1\n b\nC: 2\n" gives A = "1 b" and C = "2": the indented line joins the field before it with a
// single space.
HttpHeaders parseFields(const QByteArray& block) {
    HttpHeaders headers;
    // The last field is added once no folded continuation line can follow it.
    std::optional<HttpHeaders::Field> last;
    const QByteArrayView all(block);
    qsizetype at = 0;
    while (at < all.size()) {
        // A last line without '\n' ends at the block's end; the position then moves past the size
        // and the loop stops.
        qsizetype end = all.indexOf('\n', at);
        if (end < 0) end = all.size();
        const QByteArrayView line = all.sliced(at, end - at);
        at = end + 1;
        if ((line.startsWith(' ') || line.startsWith('\t')) && last) {
            last->second += u' ' + decodedTrimmed(line);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        if (last) headers.add(last->first, last->second);
        last.emplace(fieldName(trimmedView(line.first(colon))), decodedTrimmed(line.sliced(colon + 1)));
    }
    if (last) headers.add(last->first, last->second);
    return headers;
}

QByteArray proxyUrl(const CurlProxySetup& p) {
    const bool v6 = p.host.contains(u':') && !p.host.startsWith(u'[');
    const QString host = v6 ? u'[' + p.host + u']' : p.host;
    const QString scheme =
        p.kind == CurlProxySetup::Kind::socks5 ? QStringLiteral("socks5h") : QStringLiteral("http");
    return (scheme + QStringLiteral("://") + host + u':' + QString::number(p.port)).toUtf8();
}

} // namespace

CurlTransfer::CurlTransfer(std::shared_ptr<CurlEngine> engine, CurlTransferSetup setup)
    : m_engine(std::move(engine)), m_setup(std::move(setup)) {
    bool keepsOptions = false;
    // The shape tells which handles are interchangeable, and keepsOptions comes back telling
    // configure() whether the shape's options are already set.
    m_easy = m_engine->takeEasy(CurlHandleShape::of(m_setup), keepsOptions);
    if (!m_easy) throw HttpException(QStringLiteral("Cannot create a transfer"));
    configure(keepsOptions);
    // Reading the body drives the resume: a transfer paused at 4 MiB goes on when the queue is
    // down to 1 MiB, and the gap keeps it from switching at each chunk. The callback asks the
    // engine instead of calling curl from the reader's stack.
    m_body.setRoomCallback(kResumeAtBytes, [this] {
        if (m_paused && !m_finished) m_engine->requestResume(shared_from_this());
    });
}

CurlTransfer::~CurlTransfer() {
    // Curl requires a handle to leave its multi handle before it is cleaned up, so this comes
    // first.
    if (m_inMulti) m_engine->stop(this);
    // Only a handle curl saw to its end is used again; one stopped mid-way (cancelled, timed out,
    // paused) goes with its state.
    if (m_easy && m_doneByCurl && !m_paused)
        m_engine->recycleEasy(m_easy, CurlHandleShape::of(m_setup));
    else if (m_easy)
        curl_easy_cleanup(m_easy);
    // Curl uses these lists in place without copying them, so they are freed after the handle is
    // done with them. A null list is accepted.
    curl_slist_free_all(m_headerList);
    curl_slist_free_all(m_connectTo);
}

// Curl copies most string options, but not the request body, the error buffer or the two lists.
// Those point into this object, so m_setup.body must stay unchanged while the transfer runs. An
// option that differs between transfers of one shape belongs above the early return; below it, a
// kept handle would go on with the previous transfer's value.
void CurlTransfer::configure(bool keepsOptions) {
    CURL* e = m_easy;
    // This transfer's own: set on every handle, kept or new.
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_URL, m_setup.url.constData());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    // To curl 0 means no limit, so a remaining time of 0 is raised to 1 ms and runs out almost at
    // once instead of never.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                     m_setup.totalTimeoutMs ? std::max(1L, *m_setup.totalTimeoutMs) : 0L);
    if (m_setup.sendsBody) {
        // The explicit size lets the body contain zero bytes; without it curl would measure the
        // body with strlen.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_setup.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_setup.body.constData());
    }
    for (const QByteArray& line : m_setup.headerLines)
        m_headerList = curl_slist_append(m_headerList, line.constData());
    // Set even when the list is null: a kept handle would otherwise still point at the list its
    // previous transfer has freed. The same holds for the connect-to list below.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headerList);
    if (!m_setup.connectTo.isEmpty())
        m_connectTo = curl_slist_append(m_connectTo, m_setup.connectTo.constData());
    curl_easy_setopt(e, CURLOPT_CONNECT_TO, m_connectTo);
    if (keepsOptions) return;

    // The shape's: a kept handle of the same shape has them already.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlTransfer::headerCallback);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransfer::writeCallback);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, m_setup.largeBody ? kCurlLargeReadBuffer : kCurlReadBuffer);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, m_setup.connectTimeoutMs);
    if (m_setup.maxIdleSeconds) curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, *m_setup.maxIdleSeconds);
    // Curl applies its low-speed rule only when both the rate and the period are set.
    if (m_setup.lowSpeedBytesPerSecond > 0 && m_setup.lowSpeedSeconds > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, m_setup.lowSpeedBytesPerSecond);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, m_setup.lowSpeedSeconds);
    }
    if (m_setup.decodeContent) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // With transfer decoding off, chunked framing reaches the body queue as the server sent it.
    if (!m_setup.decodeTransfer) curl_easy_setopt(e, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    if (m_setup.forbidReuse) curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);

    // NOBODY tells curl not to wait for a body; sending HEAD as a mere custom word would leave it
    // waiting for the announced length. A POST with a body needs nothing here, since setting
    // POSTFIELDS has made it one. The rest replace just the method word: PUT with a body goes out
    // as a POST renamed, POST without a body as a GET renamed.
    if (m_setup.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (m_setup.method == "GET" && !m_setup.sendsBody) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (m_setup.method != "POST" || !m_setup.sendsBody) {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m_setup.method.constData());
    }

    // An empty proxy and an empty no-proxy list keep http_proxy, https_proxy and no_proxy of the
    // environment out of every transfer.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    if (!m_setup.proxy) {
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    } else {
        const CurlProxySetup& p = *m_setup.proxy;
        curl_easy_setopt(e, CURLOPT_PROXY, proxyUrl(p).constData());
        if (p.kind == CurlProxySetup::Kind::socks5)
            curl_easy_setopt(e, CURLOPT_SOCKS5_AUTH, long(p.user ? CURLAUTH_BASIC : CURLAUTH_NONE));
        else
            curl_easy_setopt(e, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        if (p.user) {
            // Curl copies these strings, so the temporaries may end with the statement. A user
            // without a password is sent with an empty one.
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, p.user->toUtf8().constData());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, p.password.value_or(QString()).toUtf8().constData());
        }
    }
    if (!m_setup.caFile.isEmpty()) curl_easy_setopt(e, CURLOPT_CAINFO, m_setup.caFile.constData());
    // Curl compares the pinned key even with peer verification off, so the server is identified by
    // its key alone, whatever its certificate's issuer or name. A pin takes precedence over
    // acceptAnyServerKey.
    if (!m_setup.pinnedPublicKey.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_PINNEDPUBLICKEY, m_setup.pinnedPublicKey.constData());
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    } else if (m_setup.acceptAnyServerKey) {
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    }
}

int64_t CurlTransfer::nowMs() const {
    return m_engine->timers().clock().monotonicMicros() / 1000;
}

// The head limit counts from here, not from construction, and so covers connecting and sending the
// request as well.
void CurlTransfer::started() {
    m_inMulti = true;
    m_startedMs = nowMs();
    m_engine->noteDeadline(m_startedMs + m_setup.headTimeoutMs);
}

// The return value is the count of bytes accepted; any other count than the one offered makes curl
// end the transfer with an error.
size_t CurlTransfer::headerCallback(char* data, size_t size, size_t count, void* userp) {
    return static_cast<CurlTransfer*>(userp)->onHeader(data, size * count);
}

size_t CurlTransfer::writeCallback(char* data, size_t size, size_t count, void* userp) {
    return static_cast<CurlTransfer*>(userp)->onWrite(data, size * count);
}

// Curl passes one complete header line per call, with its line end and without a terminating zero.
// A status line opens a block and an empty line closes it; several blocks may come before the
// response's own.
size_t CurlTransfer::onHeader(const char* data, size_t length) {
    if (m_headReady) return length; // trailers
    QByteArrayView line(data, qsizetype(length));
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        m_blockStatusLine = line.toByteArray();
        // Kept apart because endHeadBlock() clears the block's status line, while failureFor() may
        // need it later.
        m_lastStatusLine = m_blockStatusLine;
        m_block.clear();
        return length;
    }
    if (line.isEmpty()) {
        endHeadBlock();
        return length;
    }
    if (m_block.isEmpty()) m_block.reserve(512);
    m_block.append(line).append('\n');
    return length;
}

void CurlTransfer::endHeadBlock() {
    // A proxy's CONNECT reply and interim 1xx replies come before the response's own block;
    // curl's response code stays 0 for the former.
    long code = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
    const QByteArrayView status(m_blockStatusLine);
    const qsizetype space = status.indexOf(' ');
    const qsizetype codeEnd = space < 0 ? -1 : status.indexOf(' ', space + 1);
    // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so three characters from 9 give 404.
    // In "HTTP/1.1 200", with no second space, the size 12 takes its place. A line that does not
    // parse gives 0 and is not taken as the response.
    const int statusCode =
        space < 0 ? 0 : status.sliced(space + 1, (codeEnd < 0 ? status.size() : codeEnd) - space - 1).toInt();
    if (code >= 200 && statusCode >= 200) {
        m_head.statusCode = statusCode;
        m_head.statusLine = QString::fromUtf8(m_blockStatusLine);
        m_head.reasonPhrase = reasonPhraseOf(m_head.statusLine);
        m_head.http11 = !status.startsWith("HTTP/1.0");
        m_head.headers = parseFields(m_block);
        m_headReady = true;
        m_lastDataMs = nowMs();
        // Only marks the transfer: this runs inside a curl callback, and a waiter resumed here
        // could cancel the transfer under curl's feet.
        m_engine->markDirty(this);
    }
    m_block.clear();
    m_blockStatusLine.clear();
}

size_t CurlTransfer::onWrite(const char* data, size_t length) {
    if (m_body.isCancelled()) return 0;
    if (!m_headReady) {
        // A body without a head block of its own cannot happen with HTTP/0.9 refused.
        return 0;
    }
    // Nothing is taken from this chunk, as curl offers the same bytes again once resumed. The test
    // precedes the append, so the total can pass 4 MiB by up to one chunk.
    if (m_body.bufferedBytes() + m_pending.size() >= kPauseAtBytes) {
        m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    const qsizetype n = qsizetype(length);
    // Hands the block over before it would have to grow, which would copy it. With room for 64 KiB
    // and 60 KiB held, a 16 KiB chunk sends the 60 KiB on and starts a new block.
    if (!m_pending.isEmpty() && m_pending.size() + n > m_pending.capacity()) flushPending();
    if (m_pending.isEmpty()) m_pending.reserve(std::max(n, m_pendingCapacity));
    m_pending.append(data, n);
    m_passBytes += n;
    m_lastDataMs = nowMs();
    m_engine->markDirty(this);
    return length;
}

void CurlTransfer::resume() {
    if (!m_paused || m_finished || !m_inMulti) return;
    // Cleared before the call to curl, which may run onWrite() at once and pause again; clearing
    // it afterwards would erase that new pause and the transfer would not be resumed.
    m_paused = false;
    // Restarts the silence limit, so the time spent paused does not count against the server.
    m_lastDataMs = nowMs();
    curl_easy_pause(m_easy, CURLPAUSE_CONT);
}

std::exception_ptr CurlTransfer::failureFor(CURLcode code) {
    CurlFailureInfo info;
    info.code = int(code);
    // Curl's own message for this transfer is the more specific; the generic text of the code
    // stands in when the buffer is empty.
    info.detail = m_errorBuffer[0] ? QString::fromUtf8(m_errorBuffer).trimmed()
                                   : QString::fromUtf8(curl_easy_strerror(code));
    curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &info.osErrno);
    curl_easy_getinfo(m_easy, CURLINFO_PROXY_ERROR, &info.proxyError);
    curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &info.connectCode);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    // The connect time stays 0 when no connection was made, which separates a failure to connect
    // from one that came later.
    info.connected = connectTime > 0;
    info.connectStatusLine = QString::fromUtf8(m_lastStatusLine);
    info.host = m_setup.host;
    info.port = m_setup.port;
    if (m_setup.proxy) {
        info.viaProxy = true;
        info.proxyHost = m_setup.proxy->host;
        info.proxyPort = m_setup.proxy->port;
    }
    return curlFailure(info);
}

void CurlTransfer::flushPending() {
    // The exchange leaves m_pending without storage, so the next write reserves a fresh block and
    // does not touch the one handed over.
    if (!m_pending.isEmpty()) m_body.push(std::exchange(m_pending, QByteArray()));
}

// Records the outcome of a transfer curl has ended; the head's waiter is resumed later, by
// deliver().
void CurlTransfer::finished(CURLcode code) {
    m_inMulti = false;
    m_finished = true;
    if (code == CURLE_OK) {
        flushPending();
        // Curl can report success when only interim or proxy replies arrived; without a head of
        // its own that counts as a failure.
        if (m_headReady)
            m_body.finish();
        else
            failWith(std::make_exception_ptr(
                HttpException(QStringLiteral("Connection closed before full header was received"))));
        return;
    }
    // After a cancel, onWrite() returns 0 and curl reports a write error, which is not a failure
    // to pass on.
    if (m_body.isCancelled()) return;
    // While the reader holds the transfer paused, libcurl keeps what a chunk inflates to and
    // gives up past its own bound: a body that inflates that far is too large, not a lack of
    // memory.
    if (code == CURLE_OUT_OF_MEMORY && m_setup.decodeContent && m_headReady) {
        failWith(std::make_exception_ptr(
            ResponseTooLargeException(QStringLiteral("The body inflates to more than can be held"))));
        return;
    }
    failWith(failureFor(code));
}

// Before the head is ready the first failure is kept for deliver() to throw at the waiter, and
// later ones are dropped.
void CurlTransfer::failWith(std::exception_ptr error) {
    if (!m_headReady) {
        if (!m_failure) m_failure = std::move(error);
    } else {
        flushPending(); // what came before the failure is read first
        m_body.fail(std::move(error));
    }
}

void CurlTransfer::abort(std::exception_ptr error) {
    if (m_finished) return;
    // deliver() resumes coroutines that may release the last other reference; this one keeps the
    // object alive to the end of the method. cancel() does the same.
    auto self = shared_from_this();
    if (m_inMulti) m_engine->stop(this);
    m_finished = true;
    failWith(std::move(error));
    deliver();
}

void CurlTransfer::cancel() {
    auto self = shared_from_this();
    if (m_inMulti) m_engine->stop(this);
    m_finished = true;
    // A head that is ready but not yet delivered is dropped too: the waiter gets the exception.
    if (!m_headDelivered)
        completeHead(std::make_exception_ptr(HttpException(QStringLiteral("Request cancelled"))));
    m_body.cancel();
}

void CurlTransfer::completeHead(std::exception_ptr failure) {
    // State first, then the resume: the coroutine reads m_headFailure as it wakes, and a wait
    // begun later finds m_headDelivered set and does not suspend. The handle is taken out before
    // it is resumed, so it cannot be resumed twice.
    m_headDelivered = true;
    m_headFailure = std::move(failure);
    if (m_headWaiter) std::exchange(m_headWaiter, {}).resume();
}

void CurlTransfer::deliver() {
    // Cleared first, so that anything arriving while the readers run can mark the transfer again.
    m_dirty = false;
    flushPending();
    // Sizes the next block by this pass: 10 KiB gives 64 KiB, 200 KiB gives 200 KiB, and 4 MiB is
    // the ceiling. A pass without data keeps the earlier size.
    if (m_passBytes > 0)
        m_pendingCapacity = std::clamp<qsizetype>(m_passBytes, kBufferSize, qsizetype(kPauseAtBytes));
    m_passBytes = 0;
    if (!m_headDelivered && (m_headReady || m_failure)) {
        if (m_headReady) {
            if (!m_finished) m_engine->noteDeadline(nextDeadlineMs(nowMs()));
            completeHead(nullptr);
        } else {
            completeHead(m_failure);
        }
    }
    if (m_headDelivered) m_body.wake();
}

int64_t CurlTransfer::nextDeadlineMs(int64_t now) const {
    if (m_finished || !m_inMulti) return kNoDeadline;
    if (!m_headReady) return m_startedMs + m_setup.headTimeoutMs;
    if (!m_headDelivered) return kNoDeadline; // delivered within this pass
    // Time spent paused for a slow reader is not the server's silence.
    if (m_paused) return now + m_setup.bodySilenceMs;
    return (m_lastDataMs ? *m_lastDataMs : now) + std::max(1L, m_setup.bodySilenceMs);
}

// Works the limits out again from the current time, so an early call does no harm: with data last
// seen at 5000 and a limit of 30000, a call at 20000 finds 15000 ms of quiet and returns, and one
// at 35000 ends the transfer.
void CurlTransfer::checkDeadline(int64_t now) {
    if (m_finished || !m_inMulti) return;
    if (!m_headReady) {
        if (now - m_startedMs < m_setup.headTimeoutMs) return;
        abort(std::make_exception_ptr(TimeoutException(
            QStringLiteral("No response within %1 ms (timed out)").arg(m_setup.headTimeoutMs))));
        return;
    }
    if (!m_headDelivered || m_paused) return;
    const qint64 quiet = m_lastDataMs ? now - *m_lastDataMs : m_setup.bodySilenceMs;
    if (quiet < m_setup.bodySilenceMs) return;
    abort(std::make_exception_ptr(TimeoutException(
        QStringLiteral("No data received for %1 ms (timed out)").arg(m_setup.bodySilenceMs))));
}

} // namespace zelv
