#pragma once

// What an HLS media playlist lists for a download: its segments in order, the initialisation
// section of fragmented MP4 segments, and what the downloader can't store as one plain file
// (encrypted segments, byte ranges). Pure.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelv {

struct HlsSegmentList {
    // Absolute http(s) addresses, in playlist order.
    QList<QUrl> segments;
    // #EXT-X-MAP: written first, the segments after it make one fragmented MP4.
    std::optional<QUrl> initSection{};
    // #EXT-X-MAP lines met: a second one starts segments that need their own section.
    int mapCount = 0;
    // A key other than METHOD=NONE.
    bool encrypted = false;
    bool byteRanges = false;
    // #EXT-X-ENDLIST was seen: the list is whole.
    bool ended = false;

    // "mp4" for fragmented MP4 segments, else "ts".
    QString fileSuffix() const;
};

// None for a text that is not an HLS playlist (no "#EXTM3U" first). Segment and map addresses
// resolve against base; those that end up other than http(s) are dropped.
std::optional<HlsSegmentList> parseHlsSegmentList(const QString& text, const QUrl& base);

} // namespace zelv
