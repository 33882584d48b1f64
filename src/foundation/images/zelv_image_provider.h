#pragma once

// The image source of every artwork view: a URL and a decode width in physical pixels. Equal
// URL and width make equal providers, so the decoded-image cache keeps one picture for them.
// Loading takes the bytes from ZelvImageCache and decodes them off the loop, never wider than
// the width asked for and never enlarged. Without bytes it yields a transparent pixel and takes
// itself out of the decoded-image cache, so the next build asks again.

#include "base/zelv_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <cstddef>

namespace zelv {

class DecodedImageCache;
class ZelvImageCache;

// Bytes that are no image; the view shows a load error.
class ImageDecodeError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

class ZelvImageProvider {
public:
    ZelvImageProvider(QString url, int width) : m_url(std::move(url)), m_width(width) {}

    const QString& url() const { return m_url; }
    int width() const { return m_width; }
    double scale() const { return 1.0; }

    // The provider is its own key.
    ZelvImageProvider obtainKey() const { return *this; }
    // The decoded picture. Throws ImageDecodeError (naming the provider and the redacted URL)
    // for bytes that do not decode; the cached file stays.
    QCoro::Task<QImage> loadImage(ZelvImageCache& cache, DecodedImageCache& decoded) const;
    QCoro::Task<QImage> loadImage() const;
    // The redacted URL, for the toolkit's debug label.
    QString debugLabel() const;
    // "ZelvImageProvider("<redacted url>", width: 300)".
    QString toString() const;

    bool operator==(const ZelvImageProvider& other) const {
        return m_width == other.m_width && m_url == other.m_url;
    }

    // One fully transparent RGBA pixel as PNG, made once.
    static const QByteArray& transparentPixelPng();

private:
    QString m_url;
    int m_width;
};

size_t qHash(const ZelvImageProvider& provider, size_t seed = 0) noexcept;

// The image decoded from the bytes at the target size described above; a null image when the
// bytes do not decode. Blocking: runs on a worker thread.
QImage decodeArtwork(const QByteArray& bytes, int maxWidth);

// The URL with the values of credential-like query parameters (names containing token, auth,
// key, sig or password, any case) replaced by "REDACTED"; unparsable or query-less URLs as they are.
QString redactArtworkUrl(const QString& url);

} // namespace zelv
