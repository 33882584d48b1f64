#pragma once

// Each profile's picture as a small JPEG in <support>/profile_avatars/<id>.jpg. A picked
// picture is decoded, scaled so its longer side is 256 px and re-encoded (quality 85) on a
// worker thread; a synced one is written as it comes. Input is capped: at most kMaxInputBytes
// of encoded data and kMaxInputPixels once decoded, so a hostile file can't exhaust memory.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zelv {

class ProfileAvatarStore {
public:
    static constexpr int kSide = 256;
    static constexpr int kJpegQuality = 85;
    static constexpr qsizetype kMaxInputBytes = 32 * 1024 * 1024;
    static constexpr qint64 kMaxInputPixels = 64LL * 1024 * 1024;
    static constexpr qsizetype kMaxEncodedBytes = 4 * 1024 * 1024; // of a synced picture

    // <support>/profile_avatars (created); the id must pass requireSafeFileId.
    static QString folder();
    static QString filePath(const QString& profileId);

    // The encoded bytes once written; none when the bytes are no readable image (any existing
    // picture stays).
    QCoro::Task<std::optional<QByteArray>> save(QString profileId, QByteArray imageBytes);
    // Writes already encoded bytes as they are (refused over kMaxEncodedBytes).
    QCoro::Task<> saveEncoded(QString profileId, QByteArray jpegBytes);
    QCoro::Task<std::optional<QByteArray>> load(QString profileId);
    // Never fails.
    QCoro::Task<> remove(QString profileId);

    static std::optional<QByteArray> encodeAvatar(const QByteArray& imageBytes);
    static std::optional<QByteArray> tryDecodeBase64(const QString& text);
};

} // namespace zelv
