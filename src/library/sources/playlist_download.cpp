// The playlist download of the M3U stage: a local file or one GET on the IPTV-scope client, with
// a byte cap, bounded waits and progress reports at most once per step. Nothing is written.

#include "library/sources/sources_theme.h"

#include "base/zelv_error.h"
#include "foundation/async/liveness.h"
#include "foundation/async/slice_watch.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/worker.h"
#include "foundation/network/network_errors.h"
#include "ingest/m3u/local_source_path.h"
#include "library/core/library_provider.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace zelv {

namespace {

QCoro::Task<> drainQuietly(std::shared_ptr<HttpBodyStream> body) {
    try {
        while (co_await body->next()) {
        }
    } catch (...) {
    }
}

QByteArray readLocalPlaylist(const QString& path, int64_t maxBytes) {
    QFile file(path);
    if (!QFileInfo::exists(path)) throw ZelvError(QStringLiteral("Playlist file not found: ") + path);
    if (file.size() > maxBytes) throw ZelvError(QStringLiteral("Playlist is too large"));
    if (!file.open(QIODevice::ReadOnly))
        throw ZelvError(QStringLiteral("Could not read playlist file: ") + file.errorString());
    // The size may have grown since the test above; the read stops one byte past the cap.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) throw ZelvError(QStringLiteral("Playlist is too large"));
    return bytes;
}

} // namespace

void SourcesTheme::setPlaylistDownloadLimits(PlaylistDownloadLimits limits) {
    m_playlistLimits = limits;
}

QCoro::Task<QByteArray> SourcesTheme::loadM3uPlaylistBytes(QString location,
                                                           std::function<void(int64_t)> onProgress) {
    const PlaylistDownloadLimits limits = m_playlistLimits;
    const QString trimmed = location.trimmed();
    if (std::optional<QString> path = LocalSourcePath::tryLocalFilePath(trimmed)) {
        QByteArray bytes = readLocalPlaylist(*path, limits.maxBytes);
        if (bytes.isEmpty()) throw ZelvError(QStringLiteral("Playlist file is empty"));
        if (onProgress) onProgress(bytes.size());
        co_return bytes;
    }
    if (!LocalSourcePath::isRemoteUrl(trimmed))
        throw ZelvError(QStringLiteral("Enter a valid playlist URL or local .m3u file path"));

    HttpHeaders headers;
    headers.set(QStringLiteral("Accept"), QStringLiteral("*/*"));
    HttpRequest request = HttpRequest::get(QUrl(trimmed), std::move(headers));
    request.headTimeout = limits.headTimeout;
    request.bodySilenceTimeout = limits.chunkSilence;
    request.context = RequestContext::background(BackgroundPriority::normal, QStringLiteral("m3u-download"));
    const HttpClientPtr http = m_lib.iptvHttp(); // the current client; a rebuild may replace the field
    // The library may close while the download waits: past every wait, nothing of it is read
    // unless it is still there.
    const LivenessToken alive = m_lib.livenessToken();
    const auto requireLibrary = [&alive] {
        if (!alive) throw ZelvError(QStringLiteral("The library was closed during the download"));
    };
    HttpResponse response;
    try {
        response = co_await http->send(std::move(request));
    } catch (const TimeoutException&) {
        throw ZelvError(QStringLiteral("Playlist download timed out (connect)"));
    } catch (const ZelvError&) {
        throw;
    } catch (const std::exception& e) {
        throw ZelvError(QStringLiteral("Could not reach playlist URL: ") + errorText(e));
    }
    if (!alive && response.body) response.body->cancel();
    requireLibrary();
    if (response.statusCode >= 400) {
        if (response.body) m_lib.taskScope().start(drainQuietly(response.body));
        throw ZelvError(QStringLiteral("Failed to fetch M3U (%1)").arg(response.statusCode));
    }
    const std::shared_ptr<HttpBodyStream> body = response.body;
    // A buffer of tens of MiB that grows on the loop copies itself there each time: the body goes
    // into one buffer of its announced size, or, of no size announced, its chunks are kept apart
    // and joined on a worker.
    const bool sized =
        response.contentLength && *response.contentLength > 0 && *response.contentLength <= limits.maxBytes;
    QByteArray bytes;
    if (sized) bytes.reserve(qsizetype(*response.contentLength));
    QList<QByteArray> pieces;
    int64_t received = 0;
    if (body) {
        const int64_t startedUs = m_lib.clock().monotonicMicros();
        const int64_t bodyLimitUs = int64_t(limits.bodyTimeout.count()) * 1000;
        SliceWatch yieldWatch;
        int64_t lastReported = 0;
        try {
            while (true) {
                std::optional<QByteArray> chunk = co_await body->next();
                requireLibrary();
                if (!chunk) break;
                if (m_lib.clock().monotonicMicros() - startedUs > bodyLimitUs)
                    throw ZelvError(QStringLiteral("Playlist download timed out"));
                const qsizetype chunkSize = chunk->size();
                received += chunkSize;
                if (received > limits.maxBytes) throw ZelvError(QStringLiteral("Playlist is too large"));
                if (sized)
                    bytes.append(*chunk);
                else if (chunkSize > 0)
                    pieces.append(std::move(*chunk));
                co_await yieldUiIfDue(yieldWatch, QStringLiteral("m3u-download"));
                requireLibrary();
                if (onProgress && (received - lastReported >= limits.progressStep || received == chunkSize)) {
                    onProgress(received);
                    co_await pumpUi();
                    requireLibrary();
                    lastReported = received;
                }
            }
        } catch (const TimeoutException&) {
            body->cancel();
            throw ZelvError(QStringLiteral("Playlist download stalled"));
        } catch (const ResponseTooLargeException&) {
            body->cancel();
            throw ZelvError(QStringLiteral("Playlist is too large"));
        } catch (...) {
            body->cancel();
            throw;
        }
    }
    if (pieces.size() == 1) {
        bytes = std::move(pieces.front());
    } else if (!pieces.isEmpty()) {
        bytes = co_await runOnWorkerThread<QByteArray>([parts = std::move(pieces), received] {
            QByteArray whole;
            whole.reserve(qsizetype(received));
            for (const QByteArray& part : parts)
                whole.append(part);
            return whole;
        });
        requireLibrary();
    }
    if (bytes.isEmpty()) throw ZelvError(QStringLiteral("Playlist URL returned an empty response"));
    if (onProgress) onProgress(bytes.size());
    co_return bytes;
}

} // namespace zelv
