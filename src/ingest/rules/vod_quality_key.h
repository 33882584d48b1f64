#pragma once

// The picture quality of an on-demand edition: a bucket and an HDR flag, condensed from the
// resolution and HDR fields and the words of the title, category, subtitle line and torrent
// file name.

#include <QString>

#include <optional>

namespace zelv {

// In quality order, best first.
enum class VodQualityBucket { uhd, hd1080, hd720, sd, unknown };

QString toName(VodQualityBucket v);

class VodQualityKey {
public:
    constexpr VodQualityKey() = default;
    constexpr VodQualityKey(VodQualityBucket bucket, bool hdr) : m_bucket(bucket), m_hdr(hdr) {}

    constexpr VodQualityBucket bucket() const { return m_bucket; }
    constexpr bool hdr() const { return m_hdr; }

    // "uhd", "uhd+hdr", "hd1080", "unknown+hdr" …: clusters and quality choices are keyed by it.
    QString id() const;
    // "4K", "1080p", "720p", "SD" or empty, with " HDR" ("HDR" alone for an unknown bucket).
    QString label() const;
    // Positive when this key is the better one. Within a bucket HDR does not raise a key: the
    // key without HDR compares greater, so lists sorted best first read 4K, 4K HDR, 1080p …
    int compareTo(const VodQualityKey& other) const;

    // Tested best bucket first over the whole haystack (title, group, subtitle, resolution, hdr,
    // torrent file); a non-blank hdr text sets HDR whatever it says.
    static VodQualityKey forTexts(const std::optional<QString>& torrentFile,
                                  const std::optional<QString>& hdr, const std::optional<QString>& resolution,
                                  const std::optional<QString>& subtitle, const std::optional<QString>& title,
                                  const std::optional<QString>& group);

    constexpr bool operator==(const VodQualityKey&) const = default;

private:
    VodQualityBucket m_bucket = VodQualityBucket::unknown;
    bool m_hdr = false;
};

} // namespace zelv
