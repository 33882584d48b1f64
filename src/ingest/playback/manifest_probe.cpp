/*
 * Downloads an address and decides from status, Content-Type and the first bytes whether it is the
 * wanted manifest, reading on only while it still may be. ManifestProbe::read drives the work:
 * headShowsFormat judges the bytes, and decodeBody turns an accepted body into text with the
 * charset from charsetOf. The outcome starts as failed and is replaced as the tests decide, so
 * text is filled only when it ends as manifest.
 */
#include "ingest/playback/manifest_probe.h"

#include <QStringDecoder>

namespace zelv {

namespace {

// The head shows the format: "#EXTM3U" for HLS, any "<" for DASH.
bool headShowsFormat(const QByteArray& head, ManifestFormat format) {
    if (format == ManifestFormat::hls) return head.contains("#EXTM3U");
    return head.contains('<');
}

// A header such as text/plain; Charset="utf-8" gives utf-8 without its quotes; no charset
// parameter gives an empty name, which decodeBody reads as undeclared.
QString charsetOf(const QString& contentType) {
    for (QStringView part : QStringView(contentType).split(u';')) {
        const QStringView t = part.trimmed();
        if (t.startsWith(u"charset=", Qt::CaseInsensitive)) {
            QStringView name = t.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
                name = name.mid(1, name.size() - 2);
            return name.toString();
        }
    }
    return {};
}

// The declared charset, else Latin-1 for DASH (as the manifest probe reads it) and UTF-8 for HLS.
std::optional<QString> decodeBody(const QByteArray& body, const QString& contentType, ManifestFormat format) {
    const QString charset = charsetOf(contentType);
    if (charset.isEmpty())
        return format == ManifestFormat::dash ? QString::fromLatin1(body) : QString::fromUtf8(body);
    // Stateless makes a character cut off at the end of the body an error instead of a state kept
    // for more input.
    QStringDecoder decoder(charset.toUtf8().constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) return std::nullopt;
    QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

} // namespace

bool isMediaContentType(QStringView contentType) {
    // Without a semicolon indexOf gives -1, and left(-1) keeps the whole view.
    const QStringView type = contentType.left(contentType.indexOf(u';')).trimmed();
    return type.startsWith(u"audio/", Qt::CaseInsensitive) || type.startsWith(u"video/", Qt::CaseInsensitive);
}

ManifestProbe::ManifestProbe(HttpClientPtr client, std::chrono::milliseconds timeout)
    : m_client(std::move(client)), m_timeout(timeout) {}

QCoro::Task<ManifestProbeResult> ManifestProbe::read(QUrl url, HttpHeaders headers, ManifestFormat format,
                                                     RequestContext context) const {
    using Outcome = ManifestProbeResult::Outcome;
    ManifestProbeResult result;
    result.url = url;
    // A copy in the coroutine frame keeps the client alive across the awaits even if this probe is
    // destroyed meanwhile.
    HttpClientPtr client = m_client;
    HttpRequest request = HttpRequest::get(url, std::move(headers));
    request.totalTimeout = m_timeout;
    request.context = context.withLabel(QStringLiteral("manifest probe"));
    // Declared outside the try so that the cancel at the end reaches it after a failure too.
    std::shared_ptr<HttpBodyStream> body;
    try {
        const HttpResponse response = co_await client->send(std::move(request));
        body = response.body;
        result.status = response.statusCode;
        if (!response.request.url.isEmpty()) result.url = response.request.url;
        if (response.statusCode < 200 || response.statusCode > 299) {
            result.outcome = Outcome::httpStatus;
        } else if (const QString type = response.headers.value(u"Content-Type").value_or(QString());
                   isMediaContentType(type)) {
            result.outcome = Outcome::mediaType;
        } else {
            QByteArray bytes;
            bool checked = false;
            result.outcome = Outcome::manifest;
            while (body) {
                std::optional<QByteArray> chunk = co_await body->next();
                if (!chunk) break;
                result.bytesRead += chunk->size();
                bytes.append(*chunk);
                // The head is tested once, on exactly the first 4096 bytes: with chunks of 3000
                // the test runs after the second, at 6000 bytes held.
                if (!checked && bytes.size() >= kSniffBytes) {
                    checked = true;
                    if (!headShowsFormat(bytes.left(kSniffBytes), format)) {
                        result.outcome = Outcome::notManifest;
                        break;
                    }
                }
                // Tested after the append, so bytes may pass the cap by part of a chunk; a body of
                // exactly 2,097,152 bytes is accepted.
                if (bytes.size() > kMaxBytes) {
                    result.outcome = Outcome::tooLarge;
                    break;
                }
            }
            // A body that ended below 4096 bytes was not tested in the loop; an empty or absent
            // one fails here.
            if (result.outcome == Outcome::manifest && !checked && !headShowsFormat(bytes, format))
                result.outcome = Outcome::notManifest;
            if (result.outcome == Outcome::manifest) {
                if (std::optional<QString> text = decodeBody(bytes, type, format)) {
                    result.text = std::move(*text);
                } else {
                    result.outcome = Outcome::failed;
                    result.error = QStringLiteral("Undecodable manifest text");
                }
            }
        }
    } catch (const std::exception& e) {
        result.outcome = Outcome::failed;
        result.error = QString::fromUtf8(e.what());
    }
    // Whatever is left of the body is not read.
    if (body) body->cancel();
    co_return result;
}

} // namespace zelv
