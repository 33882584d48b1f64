/*
 * Turns picked image bytes into a small JPEG and keeps one such file per profile. save() runs
 * encodeAvatar() through zelvCompute() and touches the file only when that succeeds. saveEncoded()
 * writes finished bytes after a size check alone, and load() returns the file's bytes without
 * decoding them. The file methods get their path from filePath(), which checks the id first.
 */
#include "storage/stores/profile_avatar_store.h"

#include "base/log_hook.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/files/atomic_file_writer.h"
#include "foundation/files/file_id.h"
#include "foundation/files/private_files.h"
#include "foundation/host/platform_directories.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace zelv {

QString ProfileAvatarStore::folder() {
    const QString f = PlatformDirectories::current().supportDirectory() + QStringLiteral("/profile_avatars");
    ensurePrivateDirectory(f);
    return f;
}

QString ProfileAvatarStore::filePath(const QString& profileId) {
    // Checked before folder() runs, so a refused id throws without creating the directory.
    requireSafeFileId(profileId);
    return safeChildPath(folder(), profileId, u".jpg");
}

std::optional<QByteArray> ProfileAvatarStore::encodeAvatar(const QByteArray& imageBytes) {
    if (imageBytes.isEmpty() || imageBytes.size() > kMaxInputBytes) return std::nullopt;
    QBuffer buffer;
    buffer.setData(imageBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture. A quarter turn swaps width and height, which
    // is why the scaling below measures the decoded image and not reader.size().
    reader.setAutoTransform(true);
    // The limit is given in megabytes: 64 Mi pixels at 4 bytes each make 256.
    reader.setAllocationLimit(int(kMaxInputPixels * 4 / (1024 * 1024)));
    const QSize size = reader.size();
    // Rejects an oversized picture before its pixels are decoded. The product is taken in 64 bits,
    // since 70000 x 70000 would overflow an int. A format that can't tell its size beforehand
    // passes here and is held by the allocation limit.
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxInputPixels) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    // The longer side becomes 256 and the other follows: 1000 x 500 gives 256 x 128, and a smaller
    // 100 x 50 is enlarged to the same size. For 4000 x 5 the short side rounds to 0, so qMax
    // raises it to 1 to keep the image valid.
    const QSize target = image.width() >= image.height()
                             ? QSize(kSide, qMax(1, qRound(double(image.height()) * kSide / image.width())))
                             : QSize(qMax(1, qRound(double(image.width()) * kSide / image.height())), kSide);
    // Smooth scaling averages the source pixels under each target pixel.
    const QImage scaled = image.convertToFormat(QImage::Format_RGB32)
                              .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(scaled)) return std::nullopt;
    return out;
}

std::optional<QByteArray> ProfileAvatarStore::tryDecodeBase64(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Strict decoding: a stray character inside the text gives nullopt, not partly decoded bytes.
    auto r = QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    return *r;
}

QCoro::Task<std::optional<QByteArray>> ProfileAvatarStore::save(QString profileId, QByteArray imageBytes) {
    // Resolved first, so an unusable id throws before any time is spent on encoding.
    const QString path = filePath(profileId);
    const std::optional<QByteArray> encoded = co_await zelvCompute(
        [bytes = std::move(imageBytes)] { return encodeAvatar(bytes); }, QStringLiteral("avatar-encode"));
    if (!encoded) co_return std::nullopt;
    writeFileAtomically(path, *encoded);
    co_return encoded;
}

QCoro::Task<> ProfileAvatarStore::saveEncoded(QString profileId, QByteArray jpegBytes) {
    const QString path = filePath(profileId);
    // Checked before the write, so a refused picture leaves the existing file in place.
    if (jpegBytes.size() > kMaxEncodedBytes)
        throw ZelvError(QStringLiteral("The profile picture is too large"));
    writeFileAtomically(path, jpegBytes);
    co_return;
}

QCoro::Task<std::optional<QByteArray>> ProfileAvatarStore::load(QString profileId) {
    const QString path = filePath(profileId);
    QFile f(path);
    // A profile without a picture and a file that can't be opened look the same to the caller.
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) co_return std::nullopt;
    co_return f.readAll();
}

QCoro::Task<> ProfileAvatarStore::remove(QString profileId) {
    try {
        // filePath() can throw, for an unusable id for instance, so it is called inside the try
        // block.
        QFile::remove(filePath(profileId));
    } catch (const std::exception& e) {
        logW(u"avatars", QStringLiteral("A profile picture was not deleted: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}

} // namespace zelv
