// A guide feed's bytes: a local file, or a conditional GET whose answer is kept with its
// validators, so an unchanged feed is recognised (a 304, or the same body) and not parsed again.

#include "base/log_hook.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/network/network_errors.h"
#include "ingest/m3u/local_source_path.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"

#include <QFile>

#include <cstring>

namespace zelv {

namespace {

int64_t nowMs(const LibraryContext& ctx) {
    return ctx.clock.now().micros() / 1000;
}

// Read to the end in the background, so the connection can serve the next request.
QCoro::Task<> drain(std::shared_ptr<HttpBodyStream> body) {
    if (!body) co_return;
    try {
        while (co_await body->next()) {
        }
    } catch (...) {
        // Nothing depends on it.
    }
}

} // namespace

QCoro::Task<bool> LibraryEpg::epgBytesLikelySame(QByteArray a, QByteArray b) {
    if (a.size() != b.size()) co_return false;
    if (a.isEmpty() || a.constData() == b.constData()) co_return true;
    // Equal length and equal ends are not enough (a guide that moved one programme keeps both):
    // the whole bodies are compared, on a worker.
    co_return co_await zelvCompute(
        [a = std::move(a), b = std::move(b)] {
            return std::memcmp(a.constData(), b.constData(), a.size()) == 0;
        },
        QStringLiteral("epg-compare"));
}

QString LibraryEpg::formatByteSize(int64_t bytes) {
    if (bytes < 1024) return QString::number(bytes) + u" B";
    if (bytes < 1048576) return QString::number(qRound64(double(bytes) / 1024.0)) + u" KB";
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + u" MB";
}

QCoro::Task<std::optional<LibraryEpg::EpgBytes>> LibraryEpg::loadEpgBytes(QString url, bool manual) {
    LivenessToken alive = m_lib.livenessToken();
    if (const std::optional<QString> path = LocalSourcePath::tryLocalFilePath(url)) {
        auto read = [path = *path]() -> std::optional<QByteArray> {
            QFile file(path);
            if (!file.exists()) return std::nullopt;
            if (file.size() > kMaxFeedBytes) throw StateError(QStringLiteral("Guide file is too large"));
            if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
            QByteArray bytes = file.read(kMaxFeedBytes + 1);
            if (bytes.size() > kMaxFeedBytes) throw StateError(QStringLiteral("Guide file is too large"));
            return bytes;
        };
        std::optional<QByteArray> bytes =
            co_await zelvCompute(std::move(read), QStringLiteral("epg-read-file"));
        if (!alive || !bytes || bytes->isEmpty()) co_return std::nullopt;
        if (const EpgHttpCache::Entry* cached = m_epgHttpCache.find(url); cached && epgFeedIsWarm(url)) {
            const EpgHttpCache::Entry keep = *cached;
            const bool same = co_await epgBytesLikelySame(keep.bytes, *bytes);
            if (!alive) co_return std::nullopt;
            if (same) co_return EpgBytes{keep.bytes, keep.contentEncoding, true};
        }
        EpgHttpCache::Entry entry;
        entry.bytes = *bytes;
        entry.fetchedAtMs = nowMs(m_ctx);
        m_epgHttpCache.put(url, std::move(entry));
        co_return EpgBytes{std::move(*bytes), std::nullopt, false};
    }
    if (!LocalSourcePath::isRemoteUrl(url)) co_return std::nullopt;

    std::optional<EpgHttpCache::Entry> cached;
    if (const EpgHttpCache::Entry* e = m_epgHttpCache.find(url)) cached = *e;
    // A server that sends no validators is asked again only once its feed has aged (F51), and
    // always by a manual sync.
    if (cached && !cached->bytes.isEmpty() && !cached->etag && !cached->lastModified && !manual &&
        feedFresh(cached->fetchedAtMs))
        co_return EpgBytes{cached->bytes, cached->contentEncoding, true};

    HttpRequest request = HttpRequest::get(
        QUrl(url.trimmed()),
        HttpHeaders{{QStringLiteral("Accept"), QStringLiteral("application/xml, text/xml, */*")},
                    {QStringLiteral("Accept-Encoding"), QStringLiteral("gzip")}});
    if (cached && cached->etag) request.headers.set(QStringLiteral("If-None-Match"), *cached->etag);
    if (cached && cached->lastModified)
        request.headers.set(QStringLiteral("If-Modified-Since"), *cached->lastModified);
    request.headTimeout = kHeadTimeout;
    request.bodySilenceTimeout = kBodyStall;
    request.context = RequestContext::background(BackgroundPriority::normal, QStringLiteral("epg"));

    const HttpClientPtr http = m_lib.iptvHttp();
    if (!http) co_return std::nullopt;
    HttpResponse response;
    QString failure;
    try {
        response = co_await http->send(std::move(request));
    } catch (const TimeoutException&) {
        failure = QStringLiteral("Guide download timed out");
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!alive) co_return std::nullopt;
    if (!failure.isEmpty()) {
        logI(u"epg", u"download failed url=" + LogRedactor::instance().scrub(url) + u" (" + failure + u')');
        co_return std::nullopt;
    }

    if (response.statusCode == 304 && cached) {
        m_ctx.scope.start(drain(response.body));
        EpgHttpCache::Entry confirmed = *cached;
        confirmed.fetchedAtMs = nowMs(m_ctx);
        m_epgHttpCache.put(url, confirmed);
        co_return EpgBytes{cached->bytes, cached->contentEncoding, true};
    }
    if (response.statusCode >= 400) {
        m_ctx.scope.start(drain(response.body));
        co_return std::nullopt;
    }

    QByteArray body;
    try {
        if (response.body)
            body = co_await collectBytesYielding(bodyChunks(response.body), kMaxFeedBytes,
                                                 QStringLiteral("Guide is too large"));
    } catch (const TimeoutException&) {
        logI(u"epg", u"download stalled url=" + LogRedactor::instance().scrub(url));
        co_return std::nullopt;
    } catch (const StateError& e) {
        logI(u"epg",
             u"download refused url=" + LogRedactor::instance().scrub(url) + u" (" + e.message() + u')');
        co_return std::nullopt;
    }
    if (!alive || body.isEmpty()) co_return std::nullopt;

    const std::optional<QString> encoding = response.headers.value(u"content-encoding");
    const std::optional<QString> etag = response.headers.value(u"etag");
    const std::optional<QString> lastModified = response.headers.value(u"last-modified");
    if (cached && epgFeedIsWarm(url)) {
        const bool same = co_await epgBytesLikelySame(cached->bytes, body);
        if (!alive) co_return std::nullopt;
        if (same) {
            EpgHttpCache::Entry kept = *cached;
            if (!kept.contentEncoding) kept.contentEncoding = encoding;
            if (etag) kept.etag = etag;
            if (lastModified) kept.lastModified = lastModified;
            kept.fetchedAtMs = nowMs(m_ctx);
            m_epgHttpCache.put(url, kept);
            co_return EpgBytes{kept.bytes, kept.contentEncoding, true};
        }
    }
    EpgHttpCache::Entry entry;
    entry.bytes = body;
    entry.contentEncoding = encoding;
    entry.etag = etag;
    entry.lastModified = lastModified;
    entry.fetchedAtMs = nowMs(m_ctx);
    m_epgHttpCache.put(url, std::move(entry));
    co_return EpgBytes{std::move(body), encoding, false};
}

} // namespace zelv
