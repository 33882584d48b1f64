/*
 * Fills a MediaItem::Data from a plain aggregate and wraps it in a MediaItem, supplying an id and
 * a play URL where a case leaves them out. The id is settled first because the URL is derived from
 * it. idsOf() goes the other way, reducing items to their ids so that a case can compare an order
 * as plain strings.
 */
#pragma once

// On-demand items for the grouping tests, built from the few fields a case sets.

#include "models/media_item.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace zelv::test {

// Cases fill this with designated initialisers, which must follow declaration order, so moving a
// field breaks callers that name it beside its neighbours.
struct Vod {
    QString id{};
    QString title{};
    MediaKind kind = MediaKind::vod;
    MediaOrigin origin = MediaOrigin::iptvXtream;
    std::optional<QString> playUrl{}; // default: a URL made from the id
    std::optional<QString> sourceId{};
    std::optional<QString> group{};
    std::optional<QString> subtitle{};
    std::optional<int64_t> year{};
    std::optional<int64_t> tmdbId{};
    std::optional<QString> imdbId{};
    std::optional<int64_t> anilistId{};
    std::optional<QString> originalTitle{};
    QStringList audioLanguages{};
    QStringList subtitleLanguages{};
    QList<std::pair<QString, QString>> subtitleFiles{}; // (language, url)
    QList<std::pair<QString, QString>> audioFiles{};    // (language, url)
    std::optional<QString> resolution{};
    std::optional<QString> hdr{};
    std::optional<QString> videoCodec{};
    std::optional<QString> audioCodec{};
    std::optional<QString> torrentFile{};
    QStringList tags{};
    std::optional<QString> streamId{};
    std::optional<QString> seriesId{};
    std::optional<int64_t> seasonNumber{};
    std::optional<QString> posterUrl{};
    std::optional<QString> thumbnailUrl{};
    HeaderMap httpHeaders{};
};

inline MediaItem vod(const Vod& v) {
    MediaItem::Data d;
    // A title of "Alpha" with no id gives "id-Alpha"; two items with the same title and no id
    // therefore share one id.
    d.id = v.id.isEmpty() ? QStringLiteral("id-") + v.title : v.id;
    d.title = v.title;
    // Reads d.id, not v.id, so a generated id reaches the URL too. Only an unset playUrl is
    // replaced: an empty string that a case sets is kept.
    d.playUrl =
        v.playUrl.value_or(QStringLiteral("http://provider.test/movie/") + d.id + QStringLiteral(".mkv"));
    d.kind = v.kind;
    d.origin = v.origin;
    d.subtitle = v.subtitle;
    d.thumbnailUrl = v.thumbnailUrl;
    d.posterUrl = v.posterUrl;
    d.group = v.group;
    d.streamId = v.streamId;
    d.sourceId = v.sourceId;
    d.tmdbId = v.tmdbId;
    d.anilistId = v.anilistId;
    d.imdbId = v.imdbId;
    d.year = v.year;
    d.seasonNumber = v.seasonNumber;
    d.seriesId = v.seriesId;
    d.torrentFile = v.torrentFile;
    d.audioLanguages = v.audioLanguages;
    d.subtitleLanguages = v.subtitleLanguages;
    for (const auto& [lang, url] : v.subtitleFiles) {
        ExternalSubtitle::Fields f;
        f.url = url;
        // An empty language leaves the field at its default, so a case can describe a track with
        // no language given.
        if (!lang.isEmpty()) f.language = lang;
        d.subtitles.append(ExternalSubtitle(f));
    }
    for (const auto& [lang, url] : v.audioFiles) {
        ExternalAudio::Fields f;
        f.url = url;
        if (!lang.isEmpty()) f.language = lang;
        d.audioTracks.append(ExternalAudio(f));
    }
    d.httpHeaders = v.httpHeaders;
    d.originalTitle = v.originalTitle;
    d.tags = v.tags;
    d.resolution = v.resolution;
    d.videoCodec = v.videoCodec;
    d.audioCodec = v.audioCodec;
    d.hdr = v.hdr;
    return MediaItem(std::move(d));
}

// Keeps the list's order and any repeated ids, so both show up in a comparison.
inline QStringList idsOf(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& i : items)
        out.append(i.id());
    return out;
}

} // namespace zelv::test
