// The Jellyfin client's live side: the channels with their current programme, one channel's
// guide, the finished recordings, and the server-side live streams a channel plays through.
// Each stream is kept with the source it was opened on and closed there, with that source's
// token; an open first closes every stream the client holds, so one is open at a time.

#include "services/media_servers/jellyfin_client.h"

#include "base/log_hook.h"
#include "foundation/network/network_errors.h"
#include "ingest/parental/adult_content.h"
#include "ingest/rules/outside_text.h"
#include "services/media_servers/jellyfin_client_p.h"
#include "services/media_servers/jellyfin_live_ids.h"

namespace zelv {

using namespace Qt::StringLiterals;
using namespace jellyfin_detail;

namespace {

// The guide window covers programmes starting from 6 hours before now (21600 s) to 36 hours after
// it (129600 s). Both limits are sent as limits on the start time.
constexpr int64_t kGuideBehindSeconds = 21600;
constexpr int64_t kGuideAheadSeconds = 129600;
// Used for the original quality, for which bitrateKbps gives no number, because a live open sends
// a bitrate at every quality. It equals the high setting, so EnableDirectPlay is what tells those
// two open requests apart.
constexpr int kLiveOriginalKbps = 20000;

} // namespace

// Gives none for a channel without an id or with a blank title. A JsonFormatError raised on the
// way is left to liveChannels, which drops that one channel and goes on.
std::optional<MediaItem> JellyfinClient::mapLiveChannel(const JsonObject& channel,
                                                        const IptvSource& source) const {
    const JsonValue idValue = channel.value("Id");
    if (idValue.isMissingOrNull()) return std::nullopt;
    const QString id = idValue.textForm();
    // A blank name is the channel's name: the other field stands in only for a missing one.
    const std::optional<QString> name =
        channel.contains("Name") ? channel.optString("Name") : channel.optString("ChannelName");
    QString title = name.value_or(QString()).trimmed();
    if (title.isEmpty()) return std::nullopt;
    // Presence decides here too: a blank ChannelNumber does not fall through to Number but leaves
    // the channel without a number.
    const JsonValue numberValue =
        channel.contains("ChannelNumber") ? channel.value("ChannelNumber") : channel.value("Number");
    const QString number = numberValue.isMissingOrNull() ? QString() : numberValue.textForm().trimmed();
    const JsonValue current = channel.value("CurrentProgram");
    // A current programme counts as guide data even when HasGuideData is false or missing. The
    // result only sets catchupDays, to 1 or 0.
    const bool guide = current.isObject() || channel.optBool("HasGuideData").value_or(false);
    // Channel 7 showing News reads "7 · Live TV · News"; with neither number nor programme the
    // subtitle is just "Live TV".
    QStringList parts;
    if (!number.isEmpty()) parts << number;
    parts << u"Live TV"_s;
    if (current.isObject()) {
        const JsonValue programme = current.toObject().value("Name");
        const QString text = programme.isMissingOrNull() ? QString() : programme.textForm();
        if (!text.isEmpty()) parts << text;
    }
    std::optional<QString> contentRating = channel.optString("OfficialRating");
    if (contentRating) contentRating = contentRating->trimmed();
    const JsonValue adultFlag =
        channel.contains("IsAdult") ? channel.value("IsAdult") : channel.value("Adult");

    MediaItem::Data d;
    // The source id is part of the item id, so the same channel id on two sources gives two
    // different items.
    d.id = idPrefix() + u"-live-"_s + source.id() + u'-' + id;
    d.title = title;
    d.channelName = title;
    d.kind = MediaKind::live;
    d.origin = origin();
    d.subtitle = parts.join(u" · "_s);
    d.thumbnailUrl = artworkUrl(base(source), id, channel);
    d.posterUrl = d.thumbnailUrl;
    d.group = u"Live TV"_s;
    // This field prefers the channel number, so it can differ from the server's id. The stream,
    // guide and server item ids below keep the server's own id, and the "live:" form of the last
    // is what streamUrl recognises and hands to liveStreamUrl.
    d.channelId = number.isEmpty() ? id : number;
    d.streamId = id;
    d.epgChannelId = id;
    d.catchupDays = guide ? 1 : 0;
    d.sourceId = source.id();
    d.serverItemId = JellyfinLiveIds::liveServerItemId(id);
    d.contentRating = contentRating;
    d.isAdult = resolveIsAdult(adultFlag, contentRating, {}, textsOf(channel.value("Genres")),
                               textsOf(channel.value("Tags")));
    outside::boundServerItem(d, id);
    if (d.channelName) outside::boundName(*d.channelName, d.title);
    return MediaItem(std::move(d));
}

// A refused listing is raised, not returned as an empty list, so a caller can tell it from a
// server without channels. Errors from the request or from parsing the whole answer pass through
// as well.
QCoro::Task<QList<MediaItem>> JellyfinClient::liveChannels(IptvSource source, MediaServerSession session) {
    const QString url =
        base(source) + u"/LiveTv/Channels"_s +
        query(
            {{"UserId", session.userId},
             {"AddCurrentProgram", u"true"_s},
             {"EnableImages", u"true"_s},
             {"EnableUserData", u"false"_s},
             {"Fields", u"PrimaryImageAspectRatio,ChannelNumber,ChannelName,OfficialRating,Tags,Genres"_s}});
    const Answer answer = co_await send(u"GET"_s, url, {}, headers(source, session));
    if (answer.status >= 400)
        throw ZelvError(serviceWord() + u" Live TV channels failed ("_s + QString::number(answer.status) +
                        u')');
    const JsonDocument doc = parseObject(answer.body, answer.contentType);
    QList<MediaItem> out;
    for (const JsonObject& channel : objectsOf(doc.root().toObject().value("Items"))) {
        // The try sits inside the loop so that one malformed channel costs only itself. A channel
        // mapped to none is left out without a log line.
        try {
            if (std::optional<MediaItem> item = mapLiveChannel(channel, source)) out.append(std::move(*item));
        } catch (const JsonFormatError& error) {
            logW(u"jellyfin", u"channel skipped: " + error.message());
        }
    }
    co_return out;
}

QCoro::Task<QList<EpgProgram>> JellyfinClient::liveGuide(IptvSource source, MediaServerSession session,
                                                         QString channelId, QString, RequestContext context) {
    const QString channel = channelId.trimmed();
    // A blank channel id ends here with no request, since the query would otherwise name no
    // channel.
    if (channel.isEmpty()) co_return QList<EpgProgram>{};
    const QString from = base(source);
    // The clock is read once so that both limits count from the same instant: at 12:00 UTC on a
    // Monday they are 06:00 that day and 00:00 on Wednesday.
    const DateTime now = m_clock.nowUtc();
    const QString url = from + u"/LiveTv/Programs"_s +
                        query({{"UserId", session.userId},
                               {"ChannelIds", channel},
                               {"MinStartDate", now.addSeconds(-kGuideBehindSeconds).toIsoString()},
                               {"MaxStartDate", now.addSeconds(kGuideAheadSeconds).toIsoString()},
                               {"EnableImages", u"true"_s},
                               {"SortBy", u"StartDate"_s},
                               {"SortOrder", u"Ascending"_s},
                               {"Limit", QString::number(kGuideLimit)}});
    // No connection or a server error is no empty guide: it is raised, so the guide is asked
    // for again later; a refusal or an unreadable answer gives none.
    const Answer answer = co_await send(u"GET"_s, url, {}, headers(source, session), context);
    // This check and the request stay outside the try below: its catch-all would turn the error
    // into an empty guide.
    if (answer.status >= 500)
        throw HttpException(serviceWord() + u" guide failed ("_s + QString::number(answer.status) + u')');
    QList<EpgProgram> out;
    if (answer.status >= 400) co_return out;
    try {
        const JsonDocument doc = parseObject(answer.body, answer.contentType);
        for (const JsonObject& p : objectsOf(doc.root().toObject().value("Items"))) {
            const std::optional<QString> startText = p.optString("StartDate");
            const std::optional<QString> endText = p.optString("EndDate");
            QString title = p.optString("Name").value_or(QString()).trimmed();
            if (!startText || !endText || title.isEmpty()) continue;
            const std::optional<DateTime> start = DateTime::parse(*startText);
            const std::optional<DateTime> end = DateTime::parse(*endText);
            // Unreadable times are dropped, and so is a programme that ends at or before its
            // start; what remains has a positive length.
            if (!start || !end || start->micros() >= end->micros()) continue;
            EpgProgram::Data d;
            // The trimmed id that was asked for, not one read from the answer.
            d.channelId = channel;
            d.title = title;
            d.start = start->toUtc();
            d.end = end->toUtc();
            if (const std::optional<QString> overview = p.optString("Overview"))
                d.description = overview->trimmed();
            if (const std::optional<QString> id = p.optString("Id")) d.imageUrl = artworkUrl(from, *id, p);
            d.hasArchive = p.optBool("HasAired").value_or(false) || p.optBool("IsRepeat").value_or(false);
            outside::boundName(d.title, channel);
            outside::boundDescription(d.description);
            out.append(EpgProgram(std::move(d)));
        }
    } catch (...) {
        // Entries already read are thrown away too, so the caller gets either the whole guide read
        // or nothing, not a part cut off at the bad entry.
        out.clear();
    }
    co_return out;
}

// Unlike liveChannels, a failed request, a refusal or an unreadable answer gives an empty list
// here, so an empty result does not prove that the server has no recordings.
QCoro::Task<QList<MediaItem>> JellyfinClient::dvrRecordings(IptvSource source, MediaServerSession session) {
    const QString url =
        base(source) + u"/LiveTv/Recordings"_s +
        query({{"UserId", session.userId},
               {"IsInProgress", u"false"_s},
               {"EnableImages", u"true"_s},
               {"Fields", u"Overview,RunTimeTicks,Genres,Tags,OfficialRating,PrimaryImageAspectRatio"_s},
               {"Limit", QString::number(kRecordingLimit)},
               {"SortBy", u"DateCreated,SortName"_s},
               {"SortOrder", u"Descending"_s}});
    QList<MediaItem> out;
    try {
        const Answer answer = co_await send(u"GET"_s, url, {}, headers(source, session));
        if (answer.status >= 400) co_return out;
        const JsonDocument doc = parseObject(answer.body, answer.contentType);
        for (const JsonObject& r : objectsOf(doc.root().toObject().value("Items"))) {
            try {
                // A recording plays as an on-demand title: every kind but a series is a video.
                const QString type =
                    r.optString("Type").value_or(QString()) == u"Series"_s ? u"Series"_s : u"Video"_s;
                std::optional<MediaItem> item = mapItem(r, source, type);
                if (!item) continue;
                // The mapped item is changed through a copy of its data and built again, which
                // keeps everything mapItem filled in except the subtitle and group. A subtitle
                // "News" becomes "Recording · News", an empty one "Recording".
                MediaItem::Data d = item->data();
                const QString subtitle = d.subtitle.value_or(QString());
                d.subtitle = subtitle.isEmpty() ? u"Recording"_s : u"Recording · "_s + subtitle;
                d.group = u"DVR Recordings"_s;
                out.append(MediaItem(std::move(d)));
            } catch (const JsonFormatError& error) {
                logW(u"jellyfin", u"recording skipped: " + error.message());
            }
        }
    } catch (...) {
        out.clear();
    }
    co_return out;
}

QCoro::Task<> JellyfinClient::awaitCloses() {
    // The list is checked again after each wait, because another close can be added while this one
    // is suspended. The shared pointer copy keeps the promise alive after closeStreams has taken
    // it off the list.
    while (!m_closes.isEmpty()) {
        const std::shared_ptr<Promise<>> next = m_closes.first();
        co_await next->future();
        m_closes.removeOne(next);
    }
}

// Takes streams the caller has already removed from m_liveStreams. Its promise is listed before
// the first request goes out, so awaitCloses can see the close while it is still running.
QCoro::Task<> JellyfinClient::closeStreams(QList<LiveStream> streams, RequestContext context) {
    auto done = std::make_shared<Promise<>>();
    m_closes.append(done);
    for (const LiveStream& s : streams) {
        // Caught per stream: a throw past the loop would skip the remaining streams and leave the
        // promise uncompleted, with awaitCloses waiting on it.
        try {
            // On the stream's own server, with its own token.
            const QString url = base(s.source) + u"/LiveStreams/Close"_s + query({{"LiveStreamId", s.id}});
            co_await send(u"POST"_s, url, {}, headers(s.source, s.session), context);
        } catch (...) {
            // A stream already gone closes quietly.
        }
    }
    // Off the list before completion, so a waiter that wakes does not find this close still
    // pending.
    m_closes.removeOne(done);
    done->complete();
}

QCoro::Task<> JellyfinClient::closeLiveStream(IptvSource, MediaServerSession) {
    // Only what is open now: a stream opened while this close runs is not this close's.
    if (m_liveStreams.isEmpty()) co_return;
    // The exchange empties the list before anything is awaited, so a second close cannot send the
    // same ids again. The source and session arguments are unused because each stream carries its
    // own.
    co_await closeStreams(std::exchange(m_liveStreams, {}));
}

QStringList JellyfinClient::liveStreamIds() const {
    QStringList out;
    for (const LiveStream& s : m_liveStreams)
        out << s.id;
    return out;
}

void JellyfinClient::takeOver(std::shared_ptr<MediaServerClient> previous) {
    // The cast gives null for another kind of client or a null pointer, and then no streams move.
    // Otherwise they change owner: clearing the old list keeps the old client from closing streams
    // this one now holds.
    if (auto* jellyfin = dynamic_cast<JellyfinClient*>(previous.get())) {
        m_liveStreams.append(jellyfin->m_liveStreams);
        jellyfin->m_liveStreams.clear();
    }
    m_predecessor = std::move(previous);
}

QCoro::Task<QString> JellyfinClient::liveStreamUrl(IptvSource source, MediaServerSession session,
                                                   QString channelId, MediaServerStreamQuality quality,
                                                   std::optional<DateTime> start, RequestContext context) {
    const QString from = base(source);
    const QString token = queryValue(session.accessToken);
    // Kilobits become bits per second: medium is 8000 and gives 8000000, original falls back to
    // 20000 and gives 20000000.
    const int64_t bitrate = int64_t(bitrateKbps(quality).value_or(kLiveOriginalKbps)) * 1000;
    // One microsecond is ten ticks of 100 ns.
    const std::optional<int64_t> startTicks =
        start ? std::optional<int64_t>(start->toUtc().micros() * 10) : std::nullopt;

    // A close already asked for ends first; then every stream still held, each on its server.
    co_await awaitCloses();
    if (!m_liveStreams.isEmpty()) co_await closeStreams(std::exchange(m_liveStreams, {}), context);

    JsonWriter w;
    w.beginObject()
        .field("ItemId", channelId)
        .field("UserId", session.userId)
        .field("MaxStreamingBitrate", bitrate)
        .field("EnableDirectPlay", quality == MediaServerStreamQuality::original)
        .field("EnableDirectStream", true);
    if (startTicks) w.field("StartTimeTicks", *startTicks);
    w.endObject();
    try {
        const Answer answer = co_await send(u"POST"_s, from + u"/LiveStreams/Open"_s, w.toByteArray(),
                                            headers(source, session), context);
        if (answer.status < 400) {
            const JsonDocument doc = parseObject(answer.body, answer.contentType);
            const JsonObject top = doc.root().toObject();
            // MediaSource is preferred, then the first entry of MediaSources. With neither, only
            // the top-level LiveStreamId can still be found.
            std::optional<JsonObject> media = top.optObject("MediaSource");
            if (!media) {
                const QList<JsonObject> sources = objectsOf(top.value("MediaSources"));
                if (!sources.isEmpty()) media = sources.first();
            }
            auto text = [](const JsonValue& v) {
                return v.isMissingOrNull() ? QString() : v.textForm().trimmed();
            };
            QString streamId = media ? text(media->value("LiveStreamId")) : QString();
            if (streamId.isEmpty()) streamId = text(top.value("LiveStreamId"));
            // Recorded before an address is chosen, so the stream can be closed later whichever
            // address is returned.
            if (!streamId.isEmpty()) m_liveStreams.append({source, session, streamId});
            const QString transcoding = media ? text(media->value("TranscodingUrl")) : QString();
            // A full address is returned untouched. A path is put on the server's base and given
            // the token, joined with "&" if it already has a query and "?" if not.
            if (!transcoding.isEmpty()) {
                if (transcoding.startsWith(u"http"_s)) co_return transcoding;
                co_return from + transcoding + (transcoding.contains(u'?') ? u"&"_s : u"?"_s) +
                    u"api_key="_s + token;
            }
            // No start is added here because it went with the open request; the fallback below has
            // to carry its own.
            if (!streamId.isEmpty())
                co_return from + u"/Videos/"_s + channelId + u"/master.m3u8?LiveStreamId="_s +
                    queryValue(streamId) + u"&MaxStreamingBitrate="_s + QString::number(bitrate) +
                    u"&api_key="_s + token;
        }
    } catch (...) {
        // The playlist of the channel itself still plays.
    }
    // Reached when the open was refused, threw, or named neither a transcoding address nor a
    // stream. The session's raw token is passed because query() encodes its values; the local
    // token has already been through queryValue.
    QString fallback =
        from + u"/Videos/"_s + channelId + u"/master.m3u8"_s +
        query({{"MaxStreamingBitrate", QString::number(bitrate)}, {"api_key", session.accessToken}});
    if (startTicks) fallback += u"&StartTimeTicks="_s + QString::number(*startTicks);
    co_return fallback;
}

} // namespace zelv
