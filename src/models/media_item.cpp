/*
 * Implements the media item: choosing its art, copying it with changes, and its JSON forms. The
 * data sits in a const block behind a shared pointer, so a change means building a new block, as
 * copyWith does. writeJson puts the full form into a per-thread byte buffer whose size is worked
 * out first, while writeSyncJson gives a shorter form through the ordinary writer. fromJson sorts
 * an object's members into slots in one pass and reads the fields from them, accepting both forms.
 * Route extras given as JSON are normalised into a fresh object and then take the same reader.
 */
#include "models/media_item.h"

#include "base/json_bytes.h"
#include "base/log_hook.h"
#include "base/text.h"
#include "models/iptv/xtream_url.h"
#include "models/playback/media_tags.h"
#include "models/recurring_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace zelv {

namespace {

// Default-made items all point at this one block rather than allocating their own. Sharing it
// works because the block is const.
const std::shared_ptr<const MediaItem::Data>& emptyData() {
    static const auto empty = std::make_shared<const MediaItem::Data>();
    return empty;
}

bool hasArt(const std::optional<QString>& url) {
    return text::hasText(url);
}

// Milliseconds from JSON, bounded so that the microsecond count cannot overflow.
Duration durationFromMillis(int64_t ms) {
    // The largest count that can still be multiplied by 1000: 9223372036854775 ms is
    // 9223372036854775000 µs, just under INT64_MAX. Larger values, and negative ones beyond the
    // same size, are pulled in to this limit.
    constexpr int64_t kMax = INT64_MAX / 1000;
    return millisToDuration(std::clamp(ms, -kMax, kMax));
}

// The play URL as both JSON forms store it: for an iptvXtream item it goes through
// stripXtreamCredentials, for any other origin it is unchanged. The item in memory keeps its own
// URL, so writing one out and reading it back can give a different playUrl.
QString storedPlayUrl(const MediaItem::Data& d) {
    return d.origin == MediaOrigin::iptvXtream ? stripXtreamCredentials(d.playUrl) : d.playUrl;
}

// A text written only when present and not the empty text (blanks count as text).
void writeIfNonEmpty(JsonWriter& w, std::string_view key, const std::optional<QString>& s) {
    if (s && !s->isEmpty()) w.field(key, *s);
}

void writeIfPresent(JsonWriter& w, std::string_view key, const std::optional<int64_t>& v) {
    if (v) w.field(key, *v);
}

// The pieces of a text split at ",", "|" and "/", trimmed, without empty ones.
void appendSplitWords(QStringList& out, const QString& s) {
    qsizetype start = 0;
    const qsizetype n = s.size();
    // The loop runs one step past the last character so that the final piece is closed like the
    // others. "Drama, Action|/Crime" gives "Drama", "Action" and "Crime"; the empty piece between
    // "|" and "/" is dropped.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n) {
            const char16_t c = s[i].unicode();
            if (c != u',' && c != u'|' && c != u'/') continue;
        }
        const QString piece = text::trim(s.mid(start, i - start));
        if (!piece.isEmpty()) out.append(piece);
        start = i + 1;
    }
}

// Takes either an array or one delimited text. Only the text is split: "a/b" gives two entries,
// but ["a/b"] keeps one. Array elements are trimmed and blank ones dropped; a value of another
// type gives the empty list.
QStringList stringListFromJson(const JsonValue& v) {
    QStringList out;
    if (v.isArray()) {
        auto walk = v.walkArray();
        if (walk.sizeHint() > 0) out.reserve(walk.sizeHint());
        for (JsonValue e; walk.next(e);) {
            QString s = text::trim(recurring::textForm(e));
            if (!s.isEmpty()) out.append(std::move(s));
        }
    } else if (v.isString()) {
        const QString s = v.toString();
        if (!text::isBlank(s)) appendSplitWords(out, s);
    }
    return out;
}

// An entry is kept only when both its name and its value have text after trimming. A value that is
// not an object gives no headers and no error.
HeaderMap stringMapFromJson(const JsonValue& v) {
    HeaderMap out;
    if (!v.isObject()) return out;
    const JsonObject obj = v.toObject();
    std::string_view name;
    JsonValue value;
    for (auto walk = obj.walkMembers(); walk.next(name, value);) {
        QString key = text::trim(recurring::text(name));
        QString headerValue = text::trim(recurring::textForm(value));
        if (!key.isEmpty() && !headerValue.isEmpty()) out.insert(std::move(key), std::move(headerValue));
    }
    return out;
}

// Sidecar lists: a non-blank text is a bare URL, an object goes through the record's reader
// and is kept when it has a URL; one unreadable object is dropped, not the whole item.
template <typename Sidecar>
QList<Sidecar> sidecarsFromJson(const JsonValue& v, const QString& itemId, const char16_t* what) {
    QList<Sidecar> out;
    auto walk = v.walkArray();
    if (walk.sizeHint() > 0) out.reserve(walk.sizeHint());
    for (JsonValue e; walk.next(e);) {
        // A bare URL becomes a record with only its URL set. Elements that are neither a string
        // nor an object are passed over without a log line.
        if (e.isString()) {
            const QString url = text::trim(e.toString());
            if (!url.isEmpty()) out.append(Sidecar(typename Sidecar::Fields{.url = url}));
        } else if (e.isObject()) {
            try {
                Sidecar s = Sidecar::fromJson(e.toObject());
                if (!s.url().isEmpty()) out.append(std::move(s));
            } catch (const JsonFormatError& err) {
                logW(u"media-item",
                     QStringLiteral("skipped %1 of %2: %3").arg(QStringView(what), itemId, err.message()));
            }
        }
    }
    return out;
}

// The second, lenient reading of a catalogue segment that MediaSegment's reader rejects.
MediaSegment lenientSegmentFromJson(const JsonObject& obj) {
    // Fills in what the strict reader insists on: a missing or unknown type becomes intro and a
    // missing source becomes "catalog". A member it still cannot read may throw JsonFormatError,
    // which makes segmentsFromJson drop this segment alone.
    MediaSegment::Fields f;
    const JsonValue type = obj.value("type");
    const QString typeName = type.isMissingOrNull() ? QStringLiteral("intro") : type.textForm();
    f.type = mediaSegmentTypeFromName(typeName).value_or(MediaSegmentType::intro);
    f.start = durationFromMillis(obj.intOr("startMs", 0));
    if (auto end = obj.optInt("endMs")) f.end = durationFromMillis(*end);
    const JsonValue source = obj.value("source");
    f.source = source.isMissingOrNull() ? QStringLiteral("catalog") : source.textForm();
    return MediaSegment(std::move(f));
}

QList<MediaSegment> segmentsFromJson(const JsonValue& v, const QString& itemId) {
    QList<MediaSegment> out;
    auto walk = v.walkArray();
    if (walk.sizeHint() > 0) out.reserve(walk.sizeHint());
    for (JsonValue e; walk.next(e);) {
        if (!e.isObject()) continue;
        const JsonObject obj = e.toObject();
        // The strict reader goes first so that a well-formed segment keeps exactly what it says.
        // Success leaves through the continue; a format error falls through to the lenient reading
        // below, and only a second failure is logged.
        try {
            out.append(MediaSegment::fromJson(obj));
            continue;
        } catch (const JsonFormatError&) {
        }
        try {
            out.append(lenientSegmentFromJson(obj));
        } catch (const JsonFormatError& err) {
            logW(u"media-item", QStringLiteral("skipped segment of %1: %2").arg(itemId, err.message()));
        }
    }
    return out;
}

// Accepts true, a number equal to 1 and the exact text "1". Everything else is no, including 2,
// "true" and " 1".
bool isAdultFlag(const JsonValue& v) {
    switch (v.type()) {
    case JsonType::Bool:
        return v.toBool();
    case JsonType::Int:
    case JsonType::Double:
        return v.toDouble() == 1.0;
    case JsonType::String:
        return v.stringView() == "1";
    default:
        return false;
    }
}

} // namespace

// Points at the shared empty block, so the data pointer is set even for a default-made item and
// the accessors need no null check.
MediaItem::MediaItem() : d(emptyData()) {}

MediaItem::MediaItem(Data data) : d(std::make_shared<const Data>(std::move(data))) {}

bool MediaItem::hasPosterArt() const {
    return hasArt(d->posterUrl);
}
bool MediaItem::hasThumbnailArt() const {
    return hasArt(d->thumbnailUrl);
}
bool MediaItem::hasBackdropArt() const {
    return hasArt(d->backdropUrl);
}

// A series itself is never an episode, whatever numbers it carries. For other kinds the season and
// episode are tested for presence, not value, so season 0 counts.
bool MediaItem::isEpisode() const {
    if (d->kind == MediaKind::series) return false;
    return d->seasonNumber || d->episodeNumber || text::hasText(d->seriesId);
}

// A live channel prefers its thumbnail, other kinds their poster. The last line returns posterUrl
// untested, so the result can be blank or nullopt; for a live channel it is the poster after all
// when no thumbnail is set.
std::optional<QString> MediaItem::artUrl() const {
    if (d->kind != MediaKind::live && hasPosterArt()) return d->posterUrl;
    if (hasThumbnailArt()) return d->thumbnailUrl;
    return d->posterUrl;
}

// Portrait tries poster, thumbnail, backdrop; landscape tries them in reverse. Live channels
// ignore the shape and use artUrl. Apart from those, the result is nullopt when none of the three
// has text, so callers can tell that there is no art.
std::optional<QString> MediaItem::artUrlFor(bool portrait) const {
    if (d->kind == MediaKind::live) return artUrl();
    if (portrait) {
        if (hasPosterArt()) return d->posterUrl;
        if (hasThumbnailArt()) return d->thumbnailUrl;
        if (hasBackdropArt()) return d->backdropUrl;
    } else {
        if (hasBackdropArt()) return d->backdropUrl;
        if (hasThumbnailArt()) return d->thumbnailUrl;
        if (hasPosterArt()) return d->posterUrl;
    }
    return std::nullopt;
}

// Having an entry in the list is not enough: one without a URL does not count.
bool MediaItem::hasExternalSubtitles() const {
    return std::any_of(d->subtitles.cbegin(), d->subtitles.cend(),
                       [](const ExternalSubtitle& s) { return !s.url().isEmpty(); });
}

bool MediaItem::hasExternalAudio() const {
    return std::any_of(d->audioTracks.cbegin(), d->audioTracks.cend(),
                       [](const ExternalAudio& a) { return !a.url().isEmpty(); });
}

bool MediaItem::isAudioOnly() const {
    return mediaTagsIndicateAudioOnly(d->tags);
}

// Copies the whole block, then overwrites the fields whose change is given. Fields not listed
// here, such as id, kind, channelId and segments, come from the copied item.
MediaItem MediaItem::copyWith(const CopyWith& c) const {
    auto copy = std::make_shared<Data>(*d);
    Data& n = *copy;
    // The template lets one lambda serve every field type. An empty change is skipped, so it never
    // clears a field.
    auto set = [](auto& field, const auto& change) {
        if (change) field = *change;
    };
    set(n.title, c.title);
    set(n.playUrl, c.playUrl);
    set(n.origin, c.origin);
    set(n.subtitle, c.subtitle);
    set(n.thumbnailUrl, c.thumbnailUrl);
    set(n.posterUrl, c.posterUrl);
    set(n.backdropUrl, c.backdropUrl);
    set(n.group, c.group);
    set(n.duration, c.duration);
    set(n.progress, c.progress);
    set(n.lastWatchedAt, c.lastWatchedAt);
    set(n.sourceId, c.sourceId);
    set(n.simklId, c.simklId);
    set(n.traktId, c.traktId);
    set(n.detailsId, c.detailsId);
    set(n.tmdbId, c.tmdbId);
    set(n.anilistId, c.anilistId);
    set(n.imdbId, c.imdbId);
    set(n.tvdbId, c.tvdbId);
    set(n.plot, c.plot);
    set(n.genres, c.genres);
    set(n.rating, c.rating);
    set(n.year, c.year);
    set(n.seasonNumber, c.seasonNumber);
    set(n.episodeNumber, c.episodeNumber);
    set(n.seriesId, c.seriesId);
    set(n.serverItemId, c.serverItemId);
    set(n.audioLanguages, c.audioLanguages);
    set(n.subtitleLanguages, c.subtitleLanguages);
    set(n.subtitles, c.subtitles);
    set(n.audioTracks, c.audioTracks);
    set(n.httpHeaders, c.httpHeaders);
    set(n.trailerUrl, c.trailerUrl);
    set(n.contentRating, c.contentRating);
    set(n.studio, c.studio);
    set(n.originalTitle, c.originalTitle);
    set(n.releaseDate, c.releaseDate);
    set(n.tags, c.tags);
    set(n.resolution, c.resolution);
    set(n.videoCodec, c.videoCodec);
    set(n.audioCodec, c.audioCodec);
    set(n.hdr, c.hdr);
    // The filled block is handed over by its pointer, without copying the data a second time. From
    // here on it is seen only as const.
    return MediaItem(std::shared_ptr<const Data>(std::move(copy)));
}

namespace {

// The item's full form is written straight into one buffer sized for it up front: a catalogue
// of 50,000 items would otherwise spend most of its encode on per-field calls of the writer.
// The bytes are the writer's own (the same escapes and number forms, through jsonbytes).
namespace jb = jsonbytes;

// Constant keys with their separators, and an upper bound of everything else.
constexpr size_t kFixedBound = 1400;

// These bounds may be too high but must never be too low, because the put functions get no end
// pointer and cannot check the room left. An absent optional text takes 4 bytes, the length of
// null.
size_t textBound(const QString& s) {
    return jb::stringBound(size_t(s.size()));
}
size_t textBound(const std::optional<QString>& s) {
    return s ? textBound(*s) : 4;
}
// Two bytes for the brackets, then each text with one for its comma. The last text has no comma,
// so a non-empty list is counted one byte too long, which is harmless in an upper bound.
size_t listBound(const QStringList& list) {
    size_t n = 2;
    for (const QString& s : list)
        n += textBound(s) + 1;
    return n;
}

// Like the other put helpers, writes at o and returns the position after the last byte written.
// The caller must carry on from the returned pointer, or the next write lands on top of this one.
char* putText(char* o, const std::optional<QString>& s) {
    return s ? jb::putString(o, *s) : jb::putLiteral(o, "null");
}
char* putInt(char* o, const std::optional<int64_t>& v) {
    return v ? jb::putInt(o, *v) : jb::putLiteral(o, "null");
}
char* putReal(char* o, const std::optional<double>& v) {
    return v ? jb::putDouble(o, *v) : jb::putLiteral(o, "null");
}
char* putList(char* o, const QStringList& list) {
    *o++ = '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i) *o++ = ',';
        o = jb::putString(o, list.at(i));
    }
    *o++ = ']';
    return o;
}
// For bytes that are already JSON, such as the output of recordsJson. Nothing is escaped here, so
// plain text must go through putString instead.
char* putBytes(char* o, std::string_view bytes) {
    std::memcpy(o, bytes.data(), bytes.size());
    return o + bytes.size();
}

// The records of a list, as their own writers give them ("[]" for none).
template <typename Record> std::string recordsJson(const QList<Record>& records) {
    if (records.isEmpty()) return std::string("[]", 2);
    JsonWriter w;
    w.beginArray();
    for (const Record& r : records)
        r.writeJson(w);
    w.endArray();
    return w.take();
}

// The dates are turned into text before the buffer is sized, because their lengths are part of the
// bound.
std::optional<QString> isoText(const std::optional<DateTime>& t) {
    return t ? std::optional<QString>(t->toIsoString()) : std::nullopt;
}

} // namespace

// Works in three steps: make the texts that need converting, add up an upper bound, then write the
// members one after another. Every key is written, with null for an absent value. A new field
// needs its key in ZELV_MEDIA_ITEM_KEYS, a line in fromJson, a put call here and, when its length
// varies, a term in the bound.
void MediaItem::writeJson(JsonWriter& w) const {
    const Data& x = *d;
    const QString playUrl = storedPlayUrl(x);
    const std::optional<QString> lastWatchedAt = isoText(x.lastWatchedAt);
    const std::optional<QString> updatedAt = isoText(x.updatedAt);
    // Nested records are encoded now, through writers of their own, so that their exact sizes can
    // go into the bound and their bytes can simply be copied in later.
    const std::string subtitles = recordsJson(x.subtitles);
    const std::string audioTracks = recordsJson(x.audioTracks);
    const std::string segments = recordsJson(x.segments);
    const std::string_view kind = toNameUtf8(x.kind);
    const std::string_view origin = toNameUtf8(x.origin);

    // Each value of varying length written below has its term here. Numbers, flags, keys and
    // separators are covered by kFixedBound. Leaving a term out would let the writes run past the
    // end of the buffer.
    size_t bound =
        kFixedBound + textBound(x.id) + textBound(x.title) + textBound(playUrl) +
        jb::stringBound(kind.size()) + jb::stringBound(origin.size()) + textBound(x.subtitle) +
        textBound(x.thumbnailUrl) + textBound(x.posterUrl) + textBound(x.backdropUrl) + textBound(x.group) +
        textBound(x.channelId) + textBound(x.channelName) + textBound(x.streamId) +
        textBound(x.epgChannelId) + textBound(lastWatchedAt) + textBound(x.sourceId) + textBound(x.simklId) +
        textBound(x.traktId) + textBound(x.detailsId) + textBound(x.imdbId) + textBound(x.plot) +
        listBound(x.genres) + textBound(x.seriesId) + textBound(x.serverItemId) + textBound(x.torrentFile) +
        listBound(x.audioLanguages) + listBound(x.subtitleLanguages) + subtitles.size() + audioTracks.size() +
        segments.size() + textBound(x.trailerUrl) + textBound(x.contentRating) + textBound(x.studio) +
        textBound(x.originalTitle) + textBound(x.releaseDate) + listBound(x.tags) + textBound(x.resolution) +
        textBound(x.videoCodec) + textBound(x.audioCodec) + textBound(x.hdr) + textBound(updatedAt) +
        textBound(x.vastUrl);
    // The 2 extra bytes of each header are its colon and its comma.
    for (const auto& [name, value] : x.httpHeaders)
        bound += textBound(name) + textBound(value) + 2;

    // Kept between calls, so a run of items reuses one allocation once it is large enough. Being
    // per thread, it lets several threads write items at once without a lock.
    thread_local std::unique_ptr<char[]> buffer;
    thread_local size_t capacity = 0;
    if (capacity < bound) {
        capacity = std::max(bound, capacity * 2);
        buffer.reset(new char[capacity]);
    }
    char* const start = buffer.get();
    char* o = start;
    // The first literal carries the opening brace and each later one its leading comma, so the
    // order of these statements is the order of the members and no comma logic is needed between
    // them.
    o = jb::putLiteral(o, "{\"id\":");
    o = jb::putString(o, x.id);
    o = jb::putLiteral(o, ",\"title\":");
    o = jb::putString(o, x.title);
    o = jb::putLiteral(o, ",\"playUrl\":");
    o = jb::putString(o, playUrl);
    o = jb::putLiteral(o, ",\"kind\":");
    // The kind and origin names are UTF-8 already and take the UTF-8 variant, whereas the QString
    // members go through putString.
    o = jb::putUtf8String(o, kind);
    o = jb::putLiteral(o, ",\"origin\":");
    o = jb::putUtf8String(o, origin);
    o = putText(jb::putLiteral(o, ",\"subtitle\":"), x.subtitle);
    o = putText(jb::putLiteral(o, ",\"thumbnailUrl\":"), x.thumbnailUrl);
    o = putText(jb::putLiteral(o, ",\"posterUrl\":"), x.posterUrl);
    o = putText(jb::putLiteral(o, ",\"backdropUrl\":"), x.backdropUrl);
    o = putText(jb::putLiteral(o, ",\"group\":"), x.group);
    // The duration is held as a Duration but stored in whole milliseconds, under the key that
    // fromJson reads back.
    o = putInt(jb::putLiteral(o, ",\"durationMs\":"),
               x.duration ? std::optional<int64_t>(durationToMillis(*x.duration)) : std::nullopt);
    o = putText(jb::putLiteral(o, ",\"channelId\":"), x.channelId);
    o = putText(jb::putLiteral(o, ",\"channelName\":"), x.channelName);
    o = putText(jb::putLiteral(o, ",\"streamId\":"), x.streamId);
    o = putText(jb::putLiteral(o, ",\"epgChannelId\":"), x.epgChannelId);
    o = jb::putInt(jb::putLiteral(o, ",\"catchupDays\":"), x.catchupDays);
    o = jb::putDouble(jb::putLiteral(o, ",\"progress\":"), x.progress);
    o = putText(jb::putLiteral(o, ",\"lastWatchedAt\":"), lastWatchedAt);
    o = putText(jb::putLiteral(o, ",\"sourceId\":"), x.sourceId);
    o = putText(jb::putLiteral(o, ",\"simklId\":"), x.simklId);
    o = putText(jb::putLiteral(o, ",\"traktId\":"), x.traktId);
    o = putText(jb::putLiteral(o, ",\"detailsId\":"), x.detailsId);
    o = putInt(jb::putLiteral(o, ",\"tmdbId\":"), x.tmdbId);
    o = putInt(jb::putLiteral(o, ",\"anilistId\":"), x.anilistId);
    o = putText(jb::putLiteral(o, ",\"imdbId\":"), x.imdbId);
    o = putInt(jb::putLiteral(o, ",\"tvdbId\":"), x.tvdbId);
    o = putText(jb::putLiteral(o, ",\"plot\":"), x.plot);
    o = putList(jb::putLiteral(o, ",\"genres\":"), x.genres);
    o = putReal(jb::putLiteral(o, ",\"rating\":"), x.rating);
    o = putReal(jb::putLiteral(o, ",\"popularity\":"), x.popularity);
    o = putInt(jb::putLiteral(o, ",\"year\":"), x.year);
    o = putInt(jb::putLiteral(o, ",\"seasonNumber\":"), x.seasonNumber);
    o = putInt(jb::putLiteral(o, ",\"episodeNumber\":"), x.episodeNumber);
    o = putText(jb::putLiteral(o, ",\"seriesId\":"), x.seriesId);
    o = putText(jb::putLiteral(o, ",\"serverItemId\":"), x.serverItemId);
    o = putText(jb::putLiteral(o, ",\"torrentFile\":"), x.torrentFile);
    o = putList(jb::putLiteral(o, ",\"audioLanguages\":"), x.audioLanguages);
    o = putList(jb::putLiteral(o, ",\"subtitleLanguages\":"), x.subtitleLanguages);
    o = putBytes(jb::putLiteral(o, ",\"subtitles\":"), subtitles);
    o = putBytes(jb::putLiteral(o, ",\"audioTracks\":"), audioTracks);
    o = jb::putLiteral(o, ",\"httpHeaders\":{");
    // Header names are data rather than fixed keys, so here the comma has to be decided at run
    // time: one before every header but the first.
    bool first = true;
    for (const auto& [name, value] : x.httpHeaders) {
        if (!first) *o++ = ',';
        first = false;
        o = jb::putString(o, name);
        *o++ = ':';
        o = jb::putString(o, value);
    }
    *o++ = '}';
    o = putBytes(jb::putLiteral(o, ",\"segments\":"), segments);
    o = putText(jb::putLiteral(o, ",\"trailerUrl\":"), x.trailerUrl);
    o = putText(jb::putLiteral(o, ",\"contentRating\":"), x.contentRating);
    o = x.isAdult ? jb::putLiteral(o, ",\"isAdult\":true") : jb::putLiteral(o, ",\"isAdult\":false");
    o = putText(jb::putLiteral(o, ",\"studio\":"), x.studio);
    o = putText(jb::putLiteral(o, ",\"originalTitle\":"), x.originalTitle);
    o = putText(jb::putLiteral(o, ",\"releaseDate\":"), x.releaseDate);
    o = putList(jb::putLiteral(o, ",\"tags\":"), x.tags);
    o = putText(jb::putLiteral(o, ",\"resolution\":"), x.resolution);
    o = putText(jb::putLiteral(o, ",\"videoCodec\":"), x.videoCodec);
    o = putText(jb::putLiteral(o, ",\"audioCodec\":"), x.audioCodec);
    o = putText(jb::putLiteral(o, ",\"hdr\":"), x.hdr);
    o = putText(jb::putLiteral(o, ",\"updatedAt\":"), updatedAt);
    o = putText(jb::putLiteral(o, ",\"vastUrl\":"), x.vastUrl);
    *o++ = '}';
    // The length is where the writing stopped, not the bound. The view points into the thread's
    // buffer, which the next item written on this thread overwrites.
    w.raw(std::string_view(start, size_t(o - start)));
}

std::string MediaItem::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

// Starts with six members that are always written, then adds others only when they hold something.
// Members such as plot, genres, tags, subtitles and httpHeaders are not part of this form, so an
// item read back from it lacks them. fromJson can read it because id, title, playUrl and kind are
// always there.
void MediaItem::writeSyncJson(JsonWriter& w) const {
    const Data& x = *d;
    w.beginObject();
    w.field("id", x.id);
    w.field("title", x.title);
    w.field("playUrl", storedPlayUrl(x));
    w.field("kind", toNameUtf8(x.kind));
    w.field("origin", toNameUtf8(x.origin));
    w.field("progress", x.progress);
    writeIfNonEmpty(w, "subtitle", x.subtitle);
    // One picture stands for both: the trimmed poster, else the trimmed thumbnail, written as
    // "posterUrl" either way. An item with only a thumbnail therefore comes back with that URL as
    // its poster.
    if (hasPosterArt() || hasThumbnailArt()) {
        const QString poster = x.posterUrl ? text::trim(*x.posterUrl) : QString();
        // Dereferencing thumbnailUrl relies on the condition above: when the poster has no text,
        // hasThumbnailArt must have been the part that held.
        w.field("posterUrl", poster.isEmpty() ? text::trim(*x.thumbnailUrl) : poster);
    }
    if (x.duration) w.field("durationMs", durationToMillis(*x.duration));
    writeIfNonEmpty(w, "channelId", x.channelId);
    writeIfNonEmpty(w, "channelName", x.channelName);
    writeIfNonEmpty(w, "streamId", x.streamId);
    // A count of 0 can be left out because fromJson takes 0 when the member is absent.
    if (x.catchupDays > 0) w.field("catchupDays", x.catchupDays);
    if (x.lastWatchedAt) w.field("lastWatchedAt", x.lastWatchedAt->toIsoString());
    writeIfNonEmpty(w, "sourceId", x.sourceId);
    writeIfNonEmpty(w, "simklId", x.simklId);
    writeIfNonEmpty(w, "traktId", x.traktId);
    writeIfNonEmpty(w, "detailsId", x.detailsId);
    writeIfPresent(w, "tmdbId", x.tmdbId);
    writeIfPresent(w, "anilistId", x.anilistId);
    writeIfNonEmpty(w, "imdbId", x.imdbId);
    writeIfPresent(w, "tvdbId", x.tvdbId);
    writeIfPresent(w, "year", x.year);
    writeIfPresent(w, "seasonNumber", x.seasonNumber);
    writeIfPresent(w, "episodeNumber", x.episodeNumber);
    writeIfNonEmpty(w, "seriesId", x.seriesId);
    writeIfNonEmpty(w, "serverItemId", x.serverItemId);
    writeIfNonEmpty(w, "torrentFile", x.torrentFile);
    if (x.isAdult) w.field("isAdult", true);
    w.endObject();
}

std::string MediaItem::toSyncJson() const {
    JsonWriter w;
    writeSyncJson(w);
    return w.take();
}

// The members the reader looks at, full-form keys first, then the aliases.
// clang-format off
#define ZELV_MEDIA_ITEM_KEYS(X)                                                                          \
    X(id) X(title) X(playUrl) X(kind) X(origin) X(subtitle) X(thumbnailUrl) X(posterUrl) X(backdropUrl) \
    X(group) X(durationMs) X(channelId) X(channelName) X(streamId) X(epgChannelId) X(catchupDays)        \
    X(progress) X(lastWatchedAt) X(sourceId) X(simklId) X(traktId) X(detailsId) X(tmdbId) X(anilistId)   \
    X(imdbId) X(tvdbId) X(plot) X(genres) X(rating) X(popularity) X(year) X(seasonNumber)                \
    X(episodeNumber) X(seriesId) X(serverItemId) X(torrentFile) X(audioLanguages) X(subtitleLanguages)   \
    X(subtitles) X(audioTracks) X(httpHeaders) X(segments) X(trailerUrl) X(contentRating) X(isAdult)     \
    X(studio) X(originalTitle) X(releaseDate) X(tags) X(resolution) X(videoCodec) X(audioCodec) X(hdr)   \
    X(updatedAt) X(vastUrl) X(fileHint) X(headers) X(adult) X(is_adult) X(vast)
// clang-format on

namespace {

// The enumerators are spelled exactly like the JSON keys and come from the same list as kKeyNames,
// so a K value is also the index of its name. count must stay last: with 60 keys it equals 60 and
// sizes the slot array.
enum class K : uint8_t {
#define ZELV_KEY_ENUM(name) name,
    ZELV_MEDIA_ITEM_KEYS(ZELV_KEY_ENUM)
#undef ZELV_KEY_ENUM
        count
};

constexpr std::string_view kKeyNames[] = {
#define ZELV_KEY_NAME(name) #name,
    ZELV_MEDIA_ITEM_KEYS(ZELV_KEY_NAME)
#undef ZELV_KEY_NAME
};
static_assert(std::size(kKeyNames) == size_t(K::count));

// The length of the longest key, "subtitleLanguages". Adding a longer key means raising this, as
// keySlot turns away longer names before it looks at the table.
constexpr size_t kMaxKeyLength = 17;

// Mixes the length with the first, middle and last characters and keeps the low 8 bits, so the
// result indexes a table of 256. For "id": 2*31 + 105*7 + 100 + 100*131 = 13997, and 13997 & 255 =
// 173. The key must not be empty, since front and back are read.
constexpr uint32_t keyHash(std::string_view k) {
    return (uint32_t(k.size()) * 31u + uint8_t(k.front()) * 7u + uint8_t(k[k.size() / 2]) +
            uint8_t(k.back()) * 131u) &
           255u;
}

// Compares 8 bytes at a time, then the rest singly: 17 bytes take two blocks and one byte. memcpy
// reads the blocks without needing aligned pointers. Both sides must hold n bytes, which keySlot
// ensures by comparing the sizes first.
bool sameBytes(const char* a, const char* b, size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (; n > 0; --n)
        if (*a++ != *b++) return false;
    return true;
}

// Key → member slot through a small open-addressed table: one pass over the object replaces
// ~60 look-ups by name.
int keySlot(std::string_view key) {
    // Built once, on the first call. 0xFF marks a free entry, so slot numbers have to stay below
    // 255.
    static const auto table = [] {
        std::array<uint8_t, 256> t;
        t.fill(0xFF);
        for (size_t i = 0; i < std::size(kKeyNames); ++i) {
            uint32_t h = keyHash(kKeyNames[i]);
            // On a collision the name moves to the next free entry, wrapping from 255 to 0. The
            // look-up below must step in the same way to find it again.
            while (t[h] != 0xFF)
                h = (h + 1) & 255u;
            t[h] = uint8_t(i);
        }
        return t;
    }();
    // An empty key must stop here because keyHash reads its first character.
    if (key.empty() || key.size() > kMaxKeyLength) return -1;
    // A free entry ends the search: the name, if known, would have been placed there at the
    // latest. The 60 names leave most of the 256 entries free, so the loop always ends.
    for (uint32_t h = keyHash(key); table[h] != 0xFF; h = (h + 1) & 255u) {
        const std::string_view name = kKeyNames[table[h]];
        if (name.size() == key.size() && sameBytes(name.data(), key.data(), key.size())) return table[h];
    }
    return -1;
}

// The members of one object by slot; a later duplicate wins, as in JsonObject.
class ItemMembers {
public:
    // Members with unknown names are ignored. A slot that no member fills keeps its default-made
    // value.
    explicit ItemMembers(const JsonObject& obj) {
        std::string_view key;
        JsonValue value;
        for (auto walk = obj.walkMembers(); walk.next(key, value);) {
            const int slot = keySlot(key);
            if (slot >= 0) m_values[size_t(slot)] = value;
        }
    }
    const JsonValue& operator[](K k) const { return m_values[size_t(k)]; }

    static std::string_view name(K k) { return kKeyNames[size_t(k)]; }
    std::optional<QString> optString(K k) const { return json::optString((*this)[k], name(k)); }
    std::optional<QString> optRecurringString(K k) const { return recurring::optString((*this)[k], name(k)); }
    QString requireString(K k) const { return json::requireString((*this)[k], name(k)); }
    // The same as requireString but through the recurring reader, which only has an optional form;
    // the missing case is therefore turned into a type error here.
    QString requireRecurringString(K k) const {
        auto s = optRecurringString(k);
        if (!s) json::throwTypeError(name(k), "a string");
        return std::move(*s);
    }
    std::optional<int64_t> optInt(K k) const { return json::optInt((*this)[k], name(k)); }
    std::optional<double> optDouble(K k) const { return json::optDouble((*this)[k], name(k)); }
    std::optional<DateTime> optDateTime(K k) const { return json::optDateTime((*this)[k], name(k)); }

private:
    std::array<JsonValue, size_t(K::count)> m_values{};
};

// vastUrl, then vast: a present value's text form, trimmed. A null vastUrl counts as not
// given, so an item written without a VAST URL reads back without one.
std::optional<QString> readVastUrl(const ItemMembers& m) {
    // The first of the two that is neither missing nor null decides, even when it is blank: an
    // empty vastUrl beside a filled vast gives the empty text, not the vast value.
    for (K k : {K::vastUrl, K::vast}) {
        const JsonValue& v = m[k];
        if (!v.isMissingOrNull()) return text::trim(v.textForm());
    }
    return std::nullopt;
}

} // namespace

// playUrl, id, title and kind are required and a failure there rejects the item. Sidecar files and
// segments are read leniently, losing only the bad entry. The block is filled through a non-const
// pointer and becomes const when it is handed over at the end.
MediaItem MediaItem::fromJson(const JsonObject& obj) {
    const ItemMembers m(obj);
    auto data = std::make_shared<Data>();
    Data& x = *data;
    // Read before playUrl, because the origin decides whether the URL is stripped. An unknown
    // origin name falls back to url, while an absent one keeps the default of Data.
    if (auto origin = m.optRecurringString(K::origin))
        x.origin = mediaOriginFromName(*origin).value_or(MediaOrigin::url);
    x.playUrl = m.requireString(K::playUrl);
    if (x.origin == MediaOrigin::iptvXtream) x.playUrl = stripXtreamCredentials(x.playUrl);
    x.id = m.requireString(K::id);
    x.title = m.requireString(K::title);
    const QString kindName = m.requireRecurringString(K::kind);
    const auto kind = mediaKindFromName(kindName);
    // There is no fallback for the kind, unlike the origin: an unknown name rejects the item.
    if (!kind) throw JsonFormatError(QStringLiteral("Unknown media kind \"%1\"").arg(kindName));
    x.kind = *kind;

    x.subtitle = m.optString(K::subtitle);
    x.thumbnailUrl = m.optString(K::thumbnailUrl);
    x.posterUrl = m.optString(K::posterUrl);
    x.backdropUrl = m.optString(K::backdropUrl);
    x.group = m.optRecurringString(K::group);
    if (auto ms = m.optInt(K::durationMs)) x.duration = durationFromMillis(*ms);
    x.channelId = m.optString(K::channelId);
    x.channelName = m.optString(K::channelName);
    x.streamId = m.optString(K::streamId);
    x.epgChannelId = m.optString(K::epgChannelId);
    x.catchupDays = m.optInt(K::catchupDays).value_or(0);
    x.progress = m.optDouble(K::progress).value_or(0);
    x.lastWatchedAt = m.optDateTime(K::lastWatchedAt);
    x.sourceId = m.optRecurringString(K::sourceId);
    x.simklId = m.optString(K::simklId);
    x.traktId = m.optString(K::traktId);
    x.detailsId = m.optString(K::detailsId);
    x.tmdbId = m.optInt(K::tmdbId);
    x.anilistId = m.optInt(K::anilistId);
    x.imdbId = m.optString(K::imdbId);
    x.tvdbId = m.optInt(K::tvdbId);
    x.plot = m.optString(K::plot);
    // Stricter than tags and the language lists: anything but an array is an error, so a delimited
    // text is not split here, and the elements are kept without trimming or dropping blank ones.
    if (const JsonValue& genres = m[K::genres]; !genres.isMissingOrNull()) {
        if (!genres.isArray()) json::throwTypeError(ItemMembers::name(K::genres), "an array");
        auto walk = genres.walkArray();
        if (walk.sizeHint() > 0) x.genres.reserve(walk.sizeHint());
        for (JsonValue g; walk.next(g);)
            x.genres.append(recurring::textForm(g));
    }
    x.rating = m.optDouble(K::rating);
    x.popularity = m.optDouble(K::popularity);
    x.year = m.optInt(K::year);
    x.seasonNumber = m.optInt(K::seasonNumber);
    x.episodeNumber = m.optInt(K::episodeNumber);
    x.seriesId = m.optRecurringString(K::seriesId);
    x.serverItemId = m.optString(K::serverItemId);
    // fileHint is the alias and is looked at only when torrentFile gives no value. A blank
    // torrentFile still wins and ends up as the empty text.
    if (auto file = m.optString(K::torrentFile))
        x.torrentFile = text::trim(*file);
    else if (auto hint = m.optString(K::fileHint))
        x.torrentFile = text::trim(*hint);
    x.audioLanguages = stringListFromJson(m[K::audioLanguages]);
    x.subtitleLanguages = stringListFromJson(m[K::subtitleLanguages]);
    // The id goes along only to name the item in the log, so it has to be read before this point.
    x.subtitles = sidecarsFromJson<ExternalSubtitle>(m[K::subtitles], x.id, u"subtitle");
    x.audioTracks = sidecarsFromJson<ExternalAudio>(m[K::audioTracks], x.id, u"audio track");
    const JsonValue& headers = m[K::httpHeaders];
    // The headers alias stands in only for a missing or null httpHeaders. An empty httpHeaders
    // object counts as given and hides the alias.
    x.httpHeaders = stringMapFromJson(headers.isMissingOrNull() ? m[K::headers] : headers);
    x.segments = segmentsFromJson(m[K::segments], x.id);
    x.trailerUrl = m.optString(K::trailerUrl);
    x.contentRating = m.optRecurringString(K::contentRating);
    // One yes among the three spellings is enough, so isAdult false beside adult 1 still marks the
    // item as adult.
    x.isAdult = isAdultFlag(m[K::isAdult]) || isAdultFlag(m[K::adult]) || isAdultFlag(m[K::is_adult]);
    x.studio = m.optRecurringString(K::studio);
    x.originalTitle = m.optString(K::originalTitle);
    x.releaseDate = m.optRecurringString(K::releaseDate);
    x.tags = stringListFromJson(m[K::tags]);
    x.resolution = m.optRecurringString(K::resolution);
    x.videoCodec = m.optRecurringString(K::videoCodec);
    x.audioCodec = m.optRecurringString(K::audioCodec);
    x.hdr = m.optRecurringString(K::hdr);
    // Goes through the value's text form rather than optDateTime, which lastWatchedAt uses.
    if (const JsonValue& t = m[K::updatedAt]; !t.isMissing()) x.updatedAt = DateTime::parse(t.textForm());
    x.vastUrl = readVastUrl(m);
    return MediaItem(std::shared_ptr<const Data>(std::move(data)));
}

// ---- route extras ----

std::optional<MediaItem> mediaItemFromRouteExtra(const MediaItem* item) {
    if (!item) return std::nullopt;
    return *item;
}

std::optional<MediaItem> mediaItemFromRouteExtra(const std::optional<MediaItem>& item) {
    return item;
}

// Accepts a looser object than fromJson: id and title may have blanks around them and the kind may
// be missing. It builds a normalised object as JSON text, parses it and leaves the rest to
// fromJson, so the field rules stay in one place.
std::optional<MediaItem> mediaItemFromRouteExtra(const JsonObject& map) {
    try {
        const QString id = text::trim(map.value("id").textForm());
        const QString title = text::trim(map.value("title").textForm());
        if (id.isEmpty() || title.isEmpty()) return std::nullopt;
        const JsonValue kind = map.value("kind");
        // A kind that is not a string is treated as missing and becomes "vod" below, as does a
        // blank one. Other text is passed on trimmed, and an unknown name then makes fromJson
        // throw.
        const QString kindText = kind.isString() ? text::trim(kind.toString()) : QString();

        // A fresh object: the normalised members, then every other member in order (the
        // reader takes the last of duplicates, as the map would hold it).
        JsonWriter w;
        w.beginObject();
        w.field("id", id);
        w.field("title", title);
        w.field("playUrl", map.value("playUrl").textForm());
        w.field("kind", kindText.isEmpty() ? QStringLiteral("vod") : kindText);
        const auto& members = map.members();
        for (size_t i = 0; i < members.size(); ++i) {
            const std::string_view key = members[i].key;
            // The four normalised members must not be copied again: the later duplicate would win
            // and bring back the untrimmed original.
            if (key.empty() || key == "id" || key == "title" || key == "playUrl" || key == "kind") continue;
            w.key(key);
            // The value is copied as JSON text, so nested lists and objects pass through without
            // being interpreted here.
            w.raw(members[i].value.toJsonText());
        }
        w.endObject();
        const JsonDocument doc = JsonDocument::parse(w.text());
        return MediaItem::fromJson(doc.root().toObject());
    } catch (const std::exception&) {
        // Failures to parse or read the object end here, for example a member of the wrong type,
        // so the caller gets nullopt instead of an exception.
        return std::nullopt;
    }
}

std::optional<MediaItem> mediaItemFromRouteExtra(const JsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    return mediaItemFromRouteExtra(value.toObject());
}

} // namespace zelv
