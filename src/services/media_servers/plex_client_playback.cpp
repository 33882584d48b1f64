// The Plex client's playback side for on-demand titles: the play address at a chosen quality
// (the file itself or a transcoded HLS stream), the server's own resume point, the played mark
// and the timeline reports. Live and cloud channel ids are left to the live side.

#include "services/media_servers/plex_client.h"

#include "services/media_servers/plex_client_p.h"
#include "services/media_servers/plex_live_ids.h"
#include "services/media_servers/plex_service_settings.h"

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;
using namespace plex_detail;

namespace {

// The two ceilings a transcode request carries. Both go into the query as they stand, the bitrate
// as maxVideoBitrate.
struct Rung {
    QString resolution;
    int bitrate = 0;
};

// The top rung serves both original and high. For a title on a media server, streamUrlIn handles
// original before it gets here, but vodStreamUrl always asks for a transcode and so needs a rung
// for original too.
Rung rungOf(MediaServerStreamQuality quality) {
    switch (quality) {
    case MediaServerStreamQuality::original:
    case MediaServerStreamQuality::high:
        return {u"1920x1080"_s, 20000};
    case MediaServerStreamQuality::medium:
        return {u"1280x720"_s, 8000};
    case MediaServerStreamQuality::low:
        return {u"854x480"_s, 3000};
    case MediaServerStreamQuality::dataSaver:
        return {u"640x360"_s, 1500};
    }
    // Met only by a value outside the enumerators, which then gets the top rung. The switch has no
    // default label, so a compiler can still warn about an enumerator left out.
    return {u"1920x1080"_s, 20000};
}

// Covers both encoded forms. An id that has the prefix but does not parse, such as "live:5" with
// no second colon, is no channel id here and goes on as an on-demand id.
bool isChannelId(const QString& itemId) {
    return PlexLiveIds::parseFastServerItemId(itemId) || PlexLiveIds::parseLiveServerItemId(itemId);
}

} // namespace

// Gives a path and query without a host, so the caller puts a base without a trailing "/" in
// front. The platform is inserted as it is and must need no encoding; the id, resolution, client
// identifier and token are encoded here. For id 42 the path value becomes
// "%2Flibrary%2Fmetadata%2F42".
QString PlexClient::transcodeQuery(const QString& itemId, const QString& resolution, int bitrate,
                                   bool directStream, const QString& platform, const QString& token) const {
    // Index 0 for media and part picks the same version that streamUrlIn takes for original
    // quality, where it follows the first entry at each level.
    return u"/video/:/transcode/universal/start.m3u8?path="_s + queryValue(u"/library/metadata/"_s + itemId) +
           u"&mediaIndex=0&partIndex=0&protocol=hls&fastSeek=1&directPlay=0&directStream="_s +
           (directStream ? u"1"_s : u"0"_s) + u"&videoQuality=100&videoResolution="_s +
           queryValue(resolution) + u"&maxVideoBitrate="_s + QString::number(bitrate) +
           u"&subtitleSize=100&audioBoost=100&X-Plex-Platform="_s + platform +
           u"&X-Plex-Client-Identifier="_s + queryValue(m_clientIdentifier) +
           u"&X-Plex-Product=ZELV&X-Plex-Device="_s + platform + u"&X-Plex-Token="_s + queryValue(token);
}

// Builds the address without any request, so a wrong id shows up only when the stream is opened.
// Even original quality becomes an HLS stream here, at most 1920x1080.
QString PlexClient::vodStreamUrl(const IptvSource& source, const QString& itemId,
                                 MediaServerStreamQuality quality) const {
    const QString id = itemId.trimmed();
    if (id.isEmpty()) throw ZelvError(u"Plex movie id required"_s);
    const Rung rung = rungOf(quality);
    return PlexServiceSettings::baseText(PlexServiceSettings::current().cloudOnDemandBase) +
           transcodeQuery(id, rung.resolution, rung.bitrate, true, u"Chrome"_s, token(source));
}

// The lambda copies the arguments, and streamUrlIn takes them by value again, so no reference to
// the caller's objects is held across a suspension. The client is captured as a pointer and must
// outlive the task.
QCoro::Task<QString> PlexClient::streamUrl(IptvSource source, MediaServerSession session, QString itemId,
                                           MediaServerStreamQuality quality) {
    co_return co_await interactive<QString>(
        [=, this](RequestContext c) { return streamUrlIn(source, session, itemId, quality, c); });
}

// Only original quality on a media server costs a metadata request here; the other on-demand cases
// just build an address. Failures are thrown to the caller, since there is no address to fall back
// on.
QCoro::Task<QString> PlexClient::streamUrlIn(IptvSource source, MediaServerSession session, QString itemId,
                                             MediaServerStreamQuality quality, RequestContext context) {
    // The channel forms first: a cloud channel is tuned on the guide, a DVR channel on the server.
    if (const std::optional<QString> fast = PlexLiveIds::parseFastServerItemId(itemId))
        co_return co_await fastStreamUrl(source, *fast, context);
    if (const std::optional<PlexLiveServerItemId> live = PlexLiveIds::parseLiveServerItemId(itemId))
        co_return co_await liveStreamUrl(source, live->channelId, live->dvrKey, quality, live->start,
                                         context);
    // Tested after the channel ids, because a cloud source has both kinds: its "fast:" ids must be
    // tuned, and only what remains is a title.
    if (isFastProvider(source)) co_return vodStreamUrl(source, itemId, quality);
    const QString from = base(source, session);
    const QString t = token(source);
    // Medium, for example, asks for 1280x720 at a bitrate of 8000. Unlike the cloud address, this
    // one turns directStream off and names Android as the platform.
    if (quality != MediaServerStreamQuality::original) {
        const Rung rung = rungOf(quality);
        co_return from + transcodeQuery(itemId, rung.resolution, rung.bitrate, false, u"Android"_s, t);
    }
    const Answer answer =
        co_await get(from + u"/library/metadata/"_s + pathPiece(itemId), headers(source), context);
    if (answer.status >= 400) throw ZelvError(u"Could not resolve Plex stream"_s);
    // Declared outside the block, so the text outlives the parsed document it is read from.
    QString key;
    {
        const JsonDocument doc = JsonDocument::parse(jsonText(answer.body, answer.contentType));
        if (!doc.root().isObject()) throw JsonFormatError(u"The Plex answer is not a JSON object"_s);
        const auto first = [](const JsonValue& list) -> std::optional<JsonObject> {
            const QList<JsonObject> objects = objectsOf(list);
            if (objects.isEmpty()) return std::nullopt;
            return objects.first();
        };
        // Follows Metadata[0].Media[0].Part[0].key. A missing or empty list at one level leaves
        // the levels below it empty instead of throwing, so every gap ends in the one "No Plex
        // media part" failure.
        const std::optional<JsonObject> meta = first(container(doc).value("Metadata"));
        const std::optional<JsonObject> media = meta ? first(meta->value("Media")) : std::nullopt;
        const std::optional<JsonObject> part = media ? first(media->value("Part")) : std::nullopt;
        key = part ? part->optString("key").value_or(QString()) : QString();
    }
    if (key.isEmpty()) throw ZelvError(u"No Plex media part"_s);
    // The key is joined to the base with no separator: "library/parts/7/a.mkv" has to become
    // "/library/parts/7/a.mkv" or it would run into the host.
    if (!key.startsWith(u'/')) key.prepend(u'/');
    // The caller gets a bare address with no headers beside it, so the token has to travel in the
    // query.
    co_return from + key + u"?X-Plex-Token="_s + queryValue(t);
}

QCoro::Task<std::optional<double>> PlexClient::remoteProgress(IptvSource source, MediaServerSession session,
                                                              QString itemId) {
    if (isChannelId(itemId)) co_return std::nullopt;
    co_return co_await interactive<std::optional<double>>(
        [=, this](RequestContext c) { return remoteProgressIn(source, session, itemId, c); });
}

// The result is a fraction from 0 to 1. None means the server's answer is unknown, which differs
// from 0.0, a title known to be unwatched.
QCoro::Task<std::optional<double>> PlexClient::remoteProgressIn(IptvSource source, MediaServerSession session,
                                                                QString itemId, RequestContext context) {
    const QString url = contentBase(source, session) + u"/library/metadata/"_s + pathPiece(itemId);
    try {
        const Answer answer = co_await get(url, headers(source), context);
        if (answer.status >= 400) co_return std::nullopt;
        const JsonDocument doc = JsonDocument::parse(jsonText(answer.body, answer.contentType));
        const QList<JsonObject> entries = objectsOf(container(doc).value("Metadata"));
        if (entries.isEmpty()) co_return std::nullopt;
        const JsonObject& e = entries.first();
        const int64_t duration = e.optInt("duration").value_or(0);
        const int64_t offset = e.optInt("viewOffset").value_or(0);
        const int64_t views = e.optInt("viewCount").value_or(0);
        if (duration >= 1) {
            // An offset is looked at before the view count, so a title seen once and started again
            // gives its resume point, not 1.0. An offset of 1800000 in 3600000 gives 0.5; one past
            // the end is held at 1.0.
            if (offset >= 1) co_return std::clamp(double(offset) / double(duration), 0.0, 1.0);
            co_return views >= 1 ? 1.0 : 0.0;
        }
        // Without a duration no fraction can be formed and the offset is ignored, but a view still
        // counts as finished.
        if (views >= 1) co_return 1.0;
    } catch (...) {
        // The server's progress is a hint; none when it can't be read.
    }
    co_return std::nullopt;
}

// The answer's status is not looked at, so a refused mark and a failed request look the same to
// the caller. The address is built before the try, so a failure there is not swallowed.
QCoro::Task<> PlexClient::setPlayed(IptvSource source, MediaServerSession session, QString itemId,
                                    bool played) {
    if (isChannelId(itemId)) co_return;
    const QString url = contentBase(source, session) + (played ? u"/:/scrobble"_s : u"/:/unscrobble"_s) +
                        u"?key="_s + queryValue(itemId) + u"&identifier=com.plexapp.plugins.library"_s;
    try {
        co_await get(url, headers(source));
    } catch (...) {
        // A mark the server missed is sent again the next time.
    }
}

QCoro::Task<> PlexClient::reportProgress(IptvSource source, MediaServerSession session,
                                         std::optional<Duration> duration, bool paused, QString itemId,
                                         Duration position, bool stopped) {
    if (isChannelId(itemId)) co_return;
    // Stopped wins over paused when both are set.
    const QString state = stopped ? u"stopped"_s : paused ? u"paused"_s : u"playing"_s;
    // An unknown length is sent as duration=0.
    const int64_t total =
        duration ? std::chrono::duration_cast<std::chrono::milliseconds>(*duration).count() : int64_t(0);
    int64_t time =
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(position).count());
    // Limited only when the length is known; otherwise the minimum with 0 would report every
    // position as 0. With a length of 90 s, a position of 95 s is sent as 90000 and one of -2 s as
    // 0.
    if (total >= 1) time = std::min(time, total);
    const QString url = contentBase(source, session) + u"/:/timeline?ratingKey="_s + queryValue(itemId) +
                        u"&key="_s + queryValue(u"/library/metadata/"_s + itemId) + u"&state="_s + state +
                        u"&time="_s + QString::number(time) + u"&duration="_s + QString::number(total);
    try {
        co_await get(url, headers(source));
    } catch (...) {
        // Reports never fail playback.
    }
}

} // namespace zelv
