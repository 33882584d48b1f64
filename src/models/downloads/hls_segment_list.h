#pragma once

// What an HLS media playlist lists for a download: its segments in order, the initialisation
// section of fragmented MP4 segments, and what the downloader can't store as one plain file
// (encrypted segments, byte ranges). Pure.

#include <QList>
#include <QString>
#include <QStringList>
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

    // What a local copy of the playlist rewrites: its trimmed lines as written, and the line of
    // each entry to fetch (a map's tag line, a segment's address line) in playlist order.
    struct Entry {
        QUrl url;
        qsizetype line = 0;
        bool isMap = false;
    };
    QStringList lines;
    QList<Entry> entries;
    // Entries whose address is not http(s): a copy can't hold them.
    int unfetchable = 0;
    // The sum of the #EXTINF durations.
    double seconds = 0;

    // "mp4" for fragmented MP4 segments, else "ts".
    QString fileSuffix() const;
};

// None for a text that is not an HLS playlist (no "#EXTM3U" first). Segment and map addresses
// resolve against base; those that end up other than http(s) are dropped.
std::optional<HlsSegmentList> parseHlsSegmentList(const QString& text, const QUrl& base);

} // namespace zelv
