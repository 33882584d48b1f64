#pragma once

#include "base/date_time.h"
#include "base/json.h"
#include "models/external_audio.h"
#include "models/external_subtitle.h"
#include "models/header_map.h"
#include "models/media_kind.h"
#include "models/media_segment.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zelv {

// One listable or playable thing: a channel, a catch-up recording, a film, a series, an
// episode, a file, a link, a torrent, a media-server item or a download.
//
// Immutable and implicitly shared: a copy shares one Data block. Build one with designated
// initializers: MediaItem({.id = …, .title = …, .playUrl = …, .kind = …, .origin = …}).
// No equality of its own: compare by id().
class MediaItem {
public:
    // Every field, in declaration order (the order of the JSON forms).
    struct Data {
        QString id{};                          // required
        QString title{};                       // required
        QString playUrl{};                     // required: URL, file path or magnet link
        MediaKind kind = MediaKind::vod;       // required
        MediaOrigin origin = MediaOrigin::url; // required
        std::optional<QString> subtitle{};
        std::optional<QString> thumbnailUrl{};
        std::optional<QString> posterUrl{};
        std::optional<QString> backdropUrl{};
        std::optional<QString> group{};
        std::optional<Duration> duration{}; // JSON key "durationMs"
        std::optional<QString> channelId{};
        std::optional<QString> channelName{};
        std::optional<QString> streamId{};
        std::optional<QString> epgChannelId{};
        int64_t catchupDays = 0;
        double progress = 0;
        std::optional<DateTime> lastWatchedAt{};
        std::optional<QString> sourceId{};
        std::optional<QString> simklId{};
        std::optional<QString> traktId{};
        std::optional<QString> detailsId{};
        std::optional<int64_t> tmdbId{};
        std::optional<int64_t> anilistId{};
        std::optional<QString> imdbId{};
        std::optional<int64_t> tvdbId{};
        std::optional<QString> plot{};
        QStringList genres{};
        std::optional<double> rating{};
        std::optional<double> popularity{};
        std::optional<int64_t> year{};
        std::optional<int64_t> seasonNumber{};
        std::optional<int64_t> episodeNumber{};
        std::optional<QString> seriesId{};
        std::optional<QString> serverItemId{};
        std::optional<QString> torrentFile{};
        QStringList audioLanguages{};
        QStringList subtitleLanguages{};
        QList<ExternalSubtitle> subtitles{};
        QList<ExternalAudio> audioTracks{};
        HeaderMap httpHeaders{};
        QList<MediaSegment> segments{};
        std::optional<QString> trailerUrl{};
        std::optional<QString> contentRating{};
        bool isAdult = false;
        std::optional<QString> studio{};
        std::optional<QString> originalTitle{};
        std::optional<QString> releaseDate{};
        QStringList tags{};
        std::optional<QString> resolution{};
        std::optional<QString> videoCodec{};
        std::optional<QString> audioCodec{};
        std::optional<QString> hdr{};
        std::optional<DateTime> updatedAt{};
        // Absent: the source's VAST URL applies; blank: no advertisements for this item.
        std::optional<QString> vastUrl{};
    };

    // The fields copyWith may replace; nullopt keeps the current value. id, kind, channelId,
    // channelName, streamId, epgChannelId, catchupDays, popularity, torrentFile, segments,
    // isAdult, updatedAt and vastUrl always come from the item copied (build a new item from
    // data() to change those).
    struct CopyWith {
        std::optional<QString> title{};
        std::optional<QString> playUrl{};
        std::optional<MediaOrigin> origin{};
        std::optional<QString> subtitle{};
        std::optional<QString> thumbnailUrl{};
        std::optional<QString> posterUrl{};
        std::optional<QString> backdropUrl{};
        std::optional<QString> group{};
        std::optional<Duration> duration{};
        std::optional<double> progress{};
        std::optional<DateTime> lastWatchedAt{};
        std::optional<QString> sourceId{};
        std::optional<QString> simklId{};
        std::optional<QString> traktId{};
        std::optional<QString> detailsId{};
        std::optional<int64_t> tmdbId{};
        std::optional<int64_t> anilistId{};
        std::optional<QString> imdbId{};
        std::optional<int64_t> tvdbId{};
        std::optional<QString> plot{};
        std::optional<QStringList> genres{};
        std::optional<double> rating{};
        std::optional<int64_t> year{};
        std::optional<int64_t> seasonNumber{};
        std::optional<int64_t> episodeNumber{};
        std::optional<QString> seriesId{};
        std::optional<QString> serverItemId{};
        std::optional<QStringList> audioLanguages{};
        std::optional<QStringList> subtitleLanguages{};
        std::optional<QList<ExternalSubtitle>> subtitles{};
        std::optional<QList<ExternalAudio>> audioTracks{};
        std::optional<HeaderMap> httpHeaders{};
        std::optional<QString> trailerUrl{};
        std::optional<QString> contentRating{};
        std::optional<QString> studio{};
        std::optional<QString> originalTitle{};
        std::optional<QString> releaseDate{};
        std::optional<QStringList> tags{};
        std::optional<QString> resolution{};
        std::optional<QString> videoCodec{};
        std::optional<QString> audioCodec{};
        std::optional<QString> hdr{};
    };

    // An empty item (empty texts, kind vod, origin url), for containers that need a default.
    MediaItem();
    explicit MediaItem(Data data);
    // A block filled where it stays: a producer of many items skips the move of every field
    // (and the destruction of what the move left) that the form above costs.
    explicit MediaItem(std::shared_ptr<const Data> shared) : d(std::move(shared)) {}

    const Data& data() const { return *d; }

    const QString& id() const { return d->id; }
    const QString& title() const { return d->title; }
    const QString& playUrl() const { return d->playUrl; }
    MediaKind kind() const { return d->kind; }
    MediaOrigin origin() const { return d->origin; }
    const std::optional<QString>& subtitle() const { return d->subtitle; }
    const std::optional<QString>& thumbnailUrl() const { return d->thumbnailUrl; }
    const std::optional<QString>& posterUrl() const { return d->posterUrl; }
    const std::optional<QString>& backdropUrl() const { return d->backdropUrl; }
    const std::optional<QString>& group() const { return d->group; }
    const std::optional<Duration>& duration() const { return d->duration; }
    const std::optional<QString>& channelId() const { return d->channelId; }
    const std::optional<QString>& channelName() const { return d->channelName; }
    const std::optional<QString>& streamId() const { return d->streamId; }
    const std::optional<QString>& epgChannelId() const { return d->epgChannelId; }
    int64_t catchupDays() const { return d->catchupDays; }
    double progress() const { return d->progress; }
    const std::optional<DateTime>& lastWatchedAt() const { return d->lastWatchedAt; }
    const std::optional<QString>& sourceId() const { return d->sourceId; }
    const std::optional<QString>& simklId() const { return d->simklId; }
    const std::optional<QString>& traktId() const { return d->traktId; }
    const std::optional<QString>& detailsId() const { return d->detailsId; }
    const std::optional<int64_t>& tmdbId() const { return d->tmdbId; }
    const std::optional<int64_t>& anilistId() const { return d->anilistId; }
    const std::optional<QString>& imdbId() const { return d->imdbId; }
    const std::optional<int64_t>& tvdbId() const { return d->tvdbId; }
    const std::optional<QString>& plot() const { return d->plot; }
    const QStringList& genres() const { return d->genres; }
    const std::optional<double>& rating() const { return d->rating; }
    const std::optional<double>& popularity() const { return d->popularity; }
    const std::optional<int64_t>& year() const { return d->year; }
    const std::optional<int64_t>& seasonNumber() const { return d->seasonNumber; }
    const std::optional<int64_t>& episodeNumber() const { return d->episodeNumber; }
    const std::optional<QString>& seriesId() const { return d->seriesId; }
    const std::optional<QString>& serverItemId() const { return d->serverItemId; }
    const std::optional<QString>& torrentFile() const { return d->torrentFile; }
    const QStringList& audioLanguages() const { return d->audioLanguages; }
    const QStringList& subtitleLanguages() const { return d->subtitleLanguages; }
    const QList<ExternalSubtitle>& subtitles() const { return d->subtitles; }
    const QList<ExternalAudio>& audioTracks() const { return d->audioTracks; }
    const HeaderMap& httpHeaders() const { return d->httpHeaders; }
    const QList<MediaSegment>& segments() const { return d->segments; }
    const std::optional<QString>& trailerUrl() const { return d->trailerUrl; }
    const std::optional<QString>& contentRating() const { return d->contentRating; }
    bool isAdult() const { return d->isAdult; }
    const std::optional<QString>& studio() const { return d->studio; }
    const std::optional<QString>& originalTitle() const { return d->originalTitle; }
    const std::optional<QString>& releaseDate() const { return d->releaseDate; }
    const QStringList& tags() const { return d->tags; }
    const std::optional<QString>& resolution() const { return d->resolution; }
    const std::optional<QString>& videoCodec() const { return d->videoCodec; }
    const std::optional<QString>& audioCodec() const { return d->audioCodec; }
    const std::optional<QString>& hdr() const { return d->hdr; }
    const std::optional<DateTime>& updatedAt() const { return d->updatedAt; }
    const std::optional<QString>& vastUrl() const { return d->vastUrl; }

    // Not a series, and has a season or episode number or a non-blank series id.
    bool isEpisode() const;
    // Poster, then thumbnail (live items: thumbnail only), else the poster as held.
    std::optional<QString> artUrl() const;
    // Artwork for a tile: portrait tries poster, thumbnail, backdrop; landscape the reverse.
    std::optional<QString> artUrlFor(bool portrait) const;
    bool hasExternalSubtitles() const;
    bool hasExternalAudio() const;
    bool hasCatalogSegments() const { return !d->segments.isEmpty(); }
    // Some tag is "audio-only" (trimmed, any letter case).
    bool isAudioOnly() const;

    MediaItem copyWith(const CopyWith& changes) const;

    // The full form: all 55 keys in field order; an Xtream play URL without credentials.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // The compact sync form of profile and home-shelf snapshots.
    void writeSyncJson(JsonWriter& w) const;
    std::string toSyncJson() const;
    // Reads both forms; throws JsonFormatError on input it cannot read (a missing or non-text
    // id, title, playUrl or kind, an unknown kind, a value of the wrong type under a key it
    // reads). One unreadable subtitle, audio track or segment is skipped and logged; the item
    // loads. A null vastUrl reads as absent, like a missing one.
    static MediaItem fromJson(const JsonObject& obj);

private:
    bool hasPosterArt() const;
    bool hasThumbnailArt() const;
    bool hasBackdropArt() const;

    std::shared_ptr<const Data> d;
};

// A route's extra value back as an item: an item gives itself; a map in the full form is
// read with its id and title trimmed (both must be non-empty), a missing play URL as empty
// and a missing or blank kind as vod. Anything else, or any read error, gives nullopt.
std::optional<MediaItem> mediaItemFromRouteExtra(const JsonValue& value);
std::optional<MediaItem> mediaItemFromRouteExtra(const JsonObject& map);
std::optional<MediaItem> mediaItemFromRouteExtra(const MediaItem* item);
std::optional<MediaItem> mediaItemFromRouteExtra(const std::optional<MediaItem>& item);

} // namespace zelv
