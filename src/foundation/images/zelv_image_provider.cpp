/*
 * Turns an artwork URL and a width into a QImage. loadImage awaits the bytes from the image cache
 * and decodes them on a worker thread; when none come, it decodes the built-in pixel the same way
 * and posts an eviction of its own key. Labels and the decode error text pass through
 * redactArtworkUrl.
 */
#include "foundation/images/zelv_image_provider.h"

#include "foundation/async/loop_post.h"
#include "foundation/async/worker.h"
#include "foundation/images/decoded_image_cache.h"
#include "foundation/images/zelv_image_cache.h"
#include "foundation/network/network_settings.h"

#include <QBuffer>
#include <QHashFunctions>
#include <QImageReader>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

#include <functional>

namespace zelv {

namespace {

// The lambda holds its own reference to the shared byte data, so the worker can read it whatever
// the caller does with its copy.
QCoro::Task<QImage> decodeOffLoop(QByteArray bytes, int maxWidth) {
    co_return co_await runOnWorkerThread<QImage>(
        [bytes, maxWidth] { return decodeArtwork(bytes, maxWidth); });
}

// Matches anywhere in the lower-cased name, so "api_key" and "Signature" count, and so does
// "design", which contains "sig".
bool isCredentialName(const QString& name) {
    const QString lower = name.toLower();
    for (const char16_t* part : {u"token", u"auth", u"key", u"sig", u"password"})
        if (lower.contains(QStringView(part))) return true;
    return false;
}

} // namespace

const QByteArray& ZelvImageProvider::transparentPixelPng() {
    // 1×1, 8-bit RGBA, one scanline (filter 0 and four zero bytes) in the shortest zlib stream.
    static const unsigned char kBytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00,
        0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
        0x36, 0xd0, 0x88, 0xdd, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    static const QByteArray png(reinterpret_cast<const char*>(kBytes), qsizetype(sizeof kBytes));
    return png;
}

QImage decodeArtwork(const QByteArray& bytes, int maxWidth) {
    // QBuffer wants a non-const array; this copy shares the data, and read-only access never
    // detaches it.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && maxWidth > 0 && size.width() > maxWidth) {
        // The scaled size must be set before read(). With maxWidth 300, 1200×800 becomes 300×200;
        // 4000×2 gives 0.15, which rounds to 0 and is raised to 1, as a zero height would be no
        // valid size.
        const int height = std::max(1, qRound(double(size.height()) * maxWidth / size.width()));
        reader.setScaledSize(QSize(maxWidth, height));
    }
    QImage image = reader.read();
    // A format that can't tell its size up front is scaled after decoding.
    if (!image.isNull() && !size.isValid() && maxWidth > 0 && image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    return image;
}

QString redactArtworkUrl(const QString& url) {
    QUrl parsed(url);
    if (!parsed.isValid() || !parsed.hasQuery()) return url;
    // One value per name (the last one given), in the order the names first appear.
    QList<std::pair<QString, QString>> params;
    const QUrlQuery query(parsed);
    // Names are compared decoded, so percent-encoding can't hide one from isCredentialName.
    // "?a=1&token=x&a=2" comes out as "?a=2&token=REDACTED".
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        auto it = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
        if (it != params.end())
            it->second = value;
        else
            params.append({name, value});
    }
    QStringList parts;
    for (const auto& [name, value] : params)
        parts.append(encodeQueryComponent(name) + u'=' +
                     (isCredentialName(name) ? QStringLiteral("REDACTED") : encodeQueryComponent(value)));
    parsed.setQuery(parts.join(u'&'), QUrl::TolerantMode);
    return parsed.toString(QUrl::FullyEncoded);
}

QString ZelvImageProvider::debugLabel() const {
    return redactArtworkUrl(m_url);
}

QString ZelvImageProvider::toString() const {
    return QStringLiteral("ZelvImageProvider(\"%1\", width: %2)").arg(redactArtworkUrl(m_url)).arg(m_width);
}

QCoro::Task<QImage> ZelvImageProvider::loadImage() const {
    return loadImage(ZelvImageCache::instance(), DecodedImageCache::instance());
}

QCoro::Task<QImage> ZelvImageProvider::loadImage(ZelvImageCache& cache, DecodedImageCache& decoded) const {
    // The copy lives in the coroutine frame, so the provider itself may be gone once the first
    // await suspends.
    const ZelvImageProvider key = *this;
    std::optional<QByteArray> bytes = co_await cache.load(key.m_url);
    if (!bytes || bytes->isEmpty()) {
        // The placeholder must not stay in the decoded-image cache: the next build asks again.
        DecodedImageCache* target = &decoded;
        postToCurrentLoop([target, key] { target->evict(key); });
        // Width 0 turns scaling off in decodeArtwork.
        co_return co_await decodeOffLoop(transparentPixelPng(), 0);
    }
    QImage image = co_await decodeOffLoop(*bytes, key.m_width);
    if (image.isNull())
        throw ImageDecodeError(QStringLiteral("Could not decode the image of ") + key.toString());
    co_return image;
}

size_t qHash(const ZelvImageProvider& provider, size_t seed) noexcept {
    // operator== ignores the scale; equal providers still hash alike only because scale() is
    // constant.
    return qHashMulti(seed, provider.url(), provider.width(), provider.scale());
}

} // namespace zelv
