#pragma once

// M3U and M3U8 playlists to live and on-demand items. A hand-written scanner over the UTF-8
// bytes: only the fields an item keeps become QStrings, and no pattern runs per line. Pure and
// synchronous; it runs on a worker thread for large playlists.
//
// Item ids are derived, never random: a stable hash of the source id, the entry's tvg-id and
// its title (the media URL when both are empty; providers rotate tokens in URLs), with an
// occurrence counter for repeats in playlist order. Favourites, history and lists keep
// pointing at the same channels after every sync and after the provider reorders the list.

#include "ingest/playback/drm_detect.h"
#include "models/media_item.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

#include <optional>

namespace zelv {

// One playlist entry as the parser reads it: only what an entry can carry, without the many
// empty fields of an item. The ingest packs rows straight from it; itemOf makes the item.
struct M3uEntry {
    QString id{};
    QString title{};
    QString playUrl{};
    MediaKind kind = MediaKind::live;
    std::optional<QString> group{};        // also the item's subtitle; one shared text per group
    std::optional<QString> thumbnailUrl{}; // the untrimmed tvg-logo
    std::optional<QString> tvgId{};        // the untrimmed tvg-id: the guide channel id
    // tvg-chno as a positive decimal without leading zeros; none when absent or not a number.
    std::optional<QString> channelNumber{};
    std::optional<QString> channelName{};
    int64_t catchupDays = 0;
    std::optional<int64_t> tmdbId{}; // vod only
    std::optional<QString> imdbId{}; // vod only
    std::optional<DrmKind> drm{};
    bool isAdult = false;
    bool radioGroup = false; // the group rules read the entry's group as radio (itemOf tags it)
};

struct M3uParseResult {
    QList<MediaItem> items;
    // The header's url-tvg (else x-tvg-url) value; possibly empty text.
    std::optional<QString> epgUrl;
    // "#EXTINF" entries dropped because no media URL followed before the next one.
    qsizetype skippedWithoutUrl = 0;
};

class M3uParser {
public:
    M3uParser() = delete;

    static M3uParseResult parseBytes(QByteArrayView bytes, const QString& sourceId);
    static M3uParseResult parse(const QString& text, const QString& sourceId);
    // The same entries handed to the sink one by one, in playlist order, instead of being
    // kept: an item takes more memory than its playlist line, so a caller that packs rows
    // for the databases need not hold them all. The result carries no items.
    static M3uParseResult forEachEntry(QByteArrayView bytes, const QString& sourceId,
                                       const std::function<void(MediaItem)>& sink);
    // The same entries as they are read, before any item is made.
    static M3uParseResult forEachRawEntry(QByteArrayView bytes, const QString& sourceId,
                                          const std::function<void(M3uEntry&&)>& sink);
    // The item of an entry, as parseBytes gives it.
    static MediaItem itemOf(M3uEntry entry, const QString& sourceId);
    // The channel id an entry's item and row carry: its number, else its tvg-id.
    static std::optional<QString> channelIdOf(const M3uEntry& entry);

    // A leading UTF-8 byte-order mark dropped; each line read as UTF-8, or as Latin-1 when it
    // is not valid UTF-8 (so Latin-1 playlists keep their accents). A UTF-16 byte-order mark
    // names the encoding of the whole text instead (malformed units replaced): for the first
    // bytes a probe reads.
    static QString decodePlaylistBytes(QByteArrayView bytes);

    // A playlist or guide file's bytes as the readers take them: a UTF-16 (LE or BE) text with
    // its byte-order mark becomes UTF-8; a UTF-8 one and one without a mark stay as they are
    // (UTF-8, else Latin-1 line by line). A text in an encoding they can't read (UTF-32, UTF-16
    // without a mark, malformed UTF-16) fails with a ZelvError naming that encoding.
    static QByteArray playlistUtf8(QByteArray bytes);

    // The last non-empty path segment (percent-decoded), else the host, else the text after
    // the last "/" or "\"; "Untitled" for blank text. Extensions stay.
    static QString titleFromUrl(const QString& url);
};

} // namespace zelv
