#include "foundation/network/curl_transfer.h"

#include "foundation/network/curl_engine.h"
#include "foundation/network/curl_failure.h"
#include "foundation/network/network_errors.h"

#include "foundation/async/timer_source.h"

#include <algorithm>
#include <utility>

namespace zelv {

namespace {
constexpr long kBufferSize = 64 * 1024;
// curl allocates its read buffer (one byte more than asked) for every transfer and frees it at the
// end; just under 64 KiB, freeing it does not make the allocator sweep all its small free blocks.
constexpr long kCurlReadBuffer = kBufferSize - 64;
// curl reads at most one buffer per wake-up of the loop; a film relayed in 64 KiB pieces makes
// the loop the bottleneck. curl's own ceiling.
constexpr long kCurlLargeReadBuffer = 512 * 1024;

QString trimLineEnd(const char* data, size_t length) {
    while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r'))
        --length;
    return QString::fromUtf8(data, qsizetype(length));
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
    m_easy = m_engine->takeEasy();
    if (!m_easy) throw HttpException(QStringLiteral("Cannot create a transfer"));
    configure();
    m_body.setRoomCallback(kResumeAtBytes, [this] {
        if (m_paused && !m_finished) m_engine->requestResume(shared_from_this());
    });
}

CurlTransfer::~CurlTransfer() {
    if (m_inMulti) m_engine->stop(this);
    // Only a handle curl saw to its end is used again; one stopped mid-way (cancelled, timed out,
    // paused) goes with its state.
    if (m_easy && m_doneByCurl && !m_paused)
        m_engine->recycleEasy(m_easy);
    else if (m_easy)
        curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_headerList);
    curl_slist_free_all(m_connectTo);
}

void CurlTransfer::configure() {
    CURL* e = m_easy;
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_URL, m_setup.url.constData());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlTransfer::headerCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransfer::writeCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, m_setup.largeBody ? kCurlLargeReadBuffer : kCurlReadBuffer);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, m_setup.connectTimeoutMs);
    if (m_setup.maxIdleSeconds) curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, *m_setup.maxIdleSeconds);
    if (m_setup.totalTimeoutMs)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, *m_setup.totalTimeoutMs));
    if (m_setup.lowSpeedBytesPerSecond > 0 && m_setup.lowSpeedSeconds > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, m_setup.lowSpeedBytesPerSecond);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, m_setup.lowSpeedSeconds);
    }
    if (m_setup.decodeContent) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    if (!m_setup.decodeTransfer) curl_easy_setopt(e, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    if (m_setup.forbidReuse) curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);

    if (m_setup.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (m_setup.method == "GET" && !m_setup.sendsBody) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        if (m_setup.sendsBody) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_setup.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_setup.body.constData());
        }
        if (m_setup.method != "POST" || !m_setup.sendsBody)
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m_setup.method.constData());
    }

    for (const QByteArray& line : m_setup.headerLines)
        m_headerList = curl_slist_append(m_headerList, line.constData());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headerList);
    if (!m_setup.connectTo.isEmpty()) {
        m_connectTo = curl_slist_append(m_connectTo, m_setup.connectTo.constData());
        curl_easy_setopt(e, CURLOPT_CONNECT_TO, m_connectTo);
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
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, p.user->toUtf8().constData());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, p.password.value_or(QString()).toUtf8().constData());
        }
    }
    if (!m_setup.caFile.isEmpty()) curl_easy_setopt(e, CURLOPT_CAINFO, m_setup.caFile.constData());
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

QCoro::Task<> CurlTransfer::waitForHead() {
    return m_headPromise.future();
}

void CurlTransfer::started() {
    m_inMulti = true;
    std::weak_ptr<CurlTransfer> weak = weak_from_this();
    m_headTimer = m_engine->timers().newTimer([weak] {
        if (auto self = weak.lock()) self->onHeadTimeout();
    });
    m_headTimer->start(std::chrono::milliseconds(m_setup.headTimeoutMs), false);
}

size_t CurlTransfer::headerCallback(char* data, size_t size, size_t count, void* userp) {
    return static_cast<CurlTransfer*>(userp)->onHeader(data, size * count);
}

size_t CurlTransfer::writeCallback(char* data, size_t size, size_t count, void* userp) {
    return static_cast<CurlTransfer*>(userp)->onWrite(data, size * count);
}

size_t CurlTransfer::onHeader(const char* data, size_t length) {
    if (m_headReady) return length; // trailers
    const QString line = trimLineEnd(data, length);
    if (line.startsWith(QStringLiteral("HTTP/"))) {
        m_pendingHead = CurlHead();
        m_pendingHead.statusLine = line;
        m_pendingHead.statusCode = line.section(u' ', 1, 1).toInt();
        m_pendingHead.reasonPhrase = reasonPhraseOf(line);
        m_pendingHead.http11 = !line.startsWith(QStringLiteral("HTTP/1.0"));
        m_lastStatusLine = line;
        return length;
    }
    if (line.isEmpty()) {
        // The end of a header block. A proxy's CONNECT reply and interim 1xx replies come
        // before the response's own block; curl's response code stays 0 for the former.
        long code = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200 && m_pendingHead.statusCode >= 200) {
            m_head = std::move(m_pendingHead);
            m_headReady = true;
            m_lastDataMs = nowMs();
            m_engine->markDirty(this);
        }
        return length;
    }
    if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !m_pendingHead.headers.isEmpty()) {
        // A folded continuation line belongs to the previous field.
        auto fields = m_pendingHead.headers.fields();
        fields.last().second += u' ' + line.trimmed();
        HttpHeaders rebuilt;
        for (const auto& f : fields)
            rebuilt.add(f.first, f.second);
        m_pendingHead.headers = rebuilt;
        return length;
    }
    const qsizetype colon = line.indexOf(u':');
    if (colon > 0) m_pendingHead.headers.add(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    return length;
}

size_t CurlTransfer::onWrite(const char* data, size_t length) {
    if (m_body.isCancelled()) return 0;
    if (!m_headReady) {
        // A body without a head block of its own cannot happen with HTTP/0.9 refused.
        return 0;
    }
    if (m_body.bufferedBytes() + m_pending.size() >= kPauseAtBytes) {
        m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    const qsizetype n = qsizetype(length);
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
    m_paused = false;
    m_lastDataMs = nowMs();
    curl_easy_pause(m_easy, CURLPAUSE_CONT);
}

std::exception_ptr CurlTransfer::failureFor(CURLcode code) {
    CurlFailureInfo info;
    info.code = int(code);
    info.detail = m_errorBuffer[0] ? QString::fromUtf8(m_errorBuffer).trimmed()
                                   : QString::fromUtf8(curl_easy_strerror(code));
    curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &info.osErrno);
    curl_easy_getinfo(m_easy, CURLINFO_PROXY_ERROR, &info.proxyError);
    curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &info.connectCode);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    info.connected = connectTime > 0;
    info.connectStatusLine = m_lastStatusLine;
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
    if (!m_pending.isEmpty()) m_body.push(std::exchange(m_pending, QByteArray()));
}

void CurlTransfer::finished(CURLcode code) {
    m_inMulti = false;
    m_finished = true;
    stopTimers();
    if (code == CURLE_OK) {
        flushPending();
        if (m_headReady)
            m_body.finish();
        else
            failWith(std::make_exception_ptr(
                HttpException(QStringLiteral("Connection closed before full header was received"))));
        return;
    }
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
    auto self = shared_from_this();
    if (m_inMulti) m_engine->stop(this);
    m_finished = true;
    stopTimers();
    failWith(std::move(error));
    deliver();
}

void CurlTransfer::cancel() {
    auto self = shared_from_this();
    if (m_inMulti) m_engine->stop(this);
    m_finished = true;
    stopTimers();
    if (!m_headDelivered) {
        m_headDelivered = true;
        m_headPromise.fail(std::make_exception_ptr(HttpException(QStringLiteral("Request cancelled"))));
    }
    m_body.cancel();
}

void CurlTransfer::stopTimers() {
    if (m_headTimer) m_headTimer->stop();
    if (m_silenceTimer) m_silenceTimer->stop();
}

void CurlTransfer::deliver() {
    m_dirty = false;
    flushPending();
    if (m_passBytes > 0)
        m_pendingCapacity = std::clamp<qsizetype>(m_passBytes, kBufferSize, qsizetype(kPauseAtBytes));
    m_passBytes = 0;
    if (!m_headDelivered && (m_headReady || m_failure)) {
        m_headDelivered = true;
        if (m_headReady) {
            if (m_headTimer) m_headTimer->stop();
            if (!m_finished) armSilenceTimer(m_setup.bodySilenceMs);
            m_headPromise.complete();
        } else {
            m_headPromise.fail(m_failure);
        }
    }
    if (m_headDelivered) m_body.wake();
}

void CurlTransfer::onHeadTimeout() {
    if (m_headReady || m_finished) return;
    abort(std::make_exception_ptr(
        TimeoutException(QStringLiteral("No response within %1 ms (timed out)").arg(m_setup.headTimeoutMs))));
}

void CurlTransfer::armSilenceTimer(qint64 afterMs) {
    if (!m_silenceTimer) {
        std::weak_ptr<CurlTransfer> weak = weak_from_this();
        m_silenceTimer = m_engine->timers().newTimer([weak] {
            if (auto self = weak.lock()) self->onSilenceCheck();
        });
    }
    m_silenceTimer->start(std::chrono::milliseconds(std::max<qint64>(1, afterMs)), false);
}

void CurlTransfer::onSilenceCheck() {
    if (m_finished) return;
    // Time spent paused for a slow reader is not the server's silence.
    if (m_paused) {
        armSilenceTimer(m_setup.bodySilenceMs);
        return;
    }
    const qint64 quiet = m_lastDataMs ? nowMs() - *m_lastDataMs : m_setup.bodySilenceMs;
    if (quiet < m_setup.bodySilenceMs) {
        armSilenceTimer(m_setup.bodySilenceMs - quiet);
        return;
    }
    abort(std::make_exception_ptr(TimeoutException(
        QStringLiteral("No data received for %1 ms (timed out)").arg(m_setup.bodySilenceMs))));
}

} // namespace zelv
