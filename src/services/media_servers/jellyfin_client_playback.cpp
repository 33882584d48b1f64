// The Jellyfin client's playback side: the play address at a chosen quality, the start,
// progress and stop reports, the played mark, the server's own progress and the skip segments.
// Live channel ids are handed to the live side.

#include "services/media_servers/jellyfin_client.h"

#include "services/media_servers/jellyfin_client_p.h"
#include "services/media_servers/jellyfin_live_ids.h"

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;
using namespace jellyfin_detail;

std::optional<int> JellyfinClient::bitrateKbps(MediaServerStreamQuality quality) {
    switch (quality) {
    case MediaServerStreamQuality::original:
        return std::nullopt;
    case MediaServerStreamQuality::high:
        return 20000;
    case MediaServerStreamQuality::medium:
        return 8000;
    case MediaServerStreamQuality::low:
        return 3000;
    case MediaServerStreamQuality::dataSaver:
        return 1500;
    }
    return std::nullopt;
}

QCoro::Task<QString> JellyfinClient::streamUrl(IptvSource source, MediaServerSession session, QString itemId,
                                               MediaServerStreamQuality quality) {
    if (const std::optional<JellyfinLiveServerItemId> live = JellyfinLiveIds::parseLiveServerItemId(itemId)) {
        const QString channel = live->channelId;
        const std::optional<DateTime> start = live->start;
        co_return co_await interactive<QString>([=, this](RequestContext c) {
            return liveStreamUrl(source, session, channel, quality, start, c);
        });
    }
    // Made now and handed to the player: the token in its query is never stored.
    const QString from = base(source);
    const QString token = queryValue(session.accessToken);
    const std::optional<int> kbps = bitrateKbps(quality);
    if (!kbps) co_return from + u"/Videos/"_s + itemId + u"/stream?static=true&api_key="_s + token;
    co_return from + u"/Videos/"_s + itemId + u"/master.m3u8?MaxStreamingBitrate="_s +
        QString::number(int64_t(*kbps) * 1000) + u"&api_key="_s + token;
}

QCoro::Task<> JellyfinClient::reportProgress(IptvSource source, MediaServerSession session,
                                             std::optional<Duration> duration, bool paused, QString itemId,
                                             Duration position, bool stopped) {
    const QString from = base(source);
    JsonWriter w;
    w.beginObject()
        .field("ItemId", itemId)
        .field("PositionTicks", toTicks(position))
        .field("IsPaused", paused);
    if (duration) w.field("RunTimeTicks", toTicks(*duration));
    w.endObject();
    // The set changes before the request leaves: a report sent while the start is still in
    // flight already goes to the progress path.
    QString path;
    if (stopped) {
        m_startedItemIds.remove(itemId);
        path = u"/Sessions/Playing/Stopped"_s;
    } else if (m_startedItemIds.contains(itemId)) {
        path = u"/Sessions/Playing/Progress"_s;
    } else {
        m_startedItemIds.insert(itemId);
        path = u"/Sessions/Playing"_s;
    }
    try {
        co_await send(u"POST"_s, from + path, w.toByteArray(), headers(source, session));
    } catch (...) {
        // Reports never fail playback.
    }
}

QCoro::Task<> JellyfinClient::setPlayed(IptvSource source, MediaServerSession session, QString itemId,
                                        bool played) {
    const QString from = base(source);
    const QString url = from + u"/Users/"_s + session.userId + u"/PlayedItems/"_s + itemId;
    try {
        if (played) {
            co_await send(u"POST"_s, url, {}, headers(source, session));
            co_return;
        }
        co_await send(u"DELETE"_s, url, {}, headers(source, session));
        // The server's resume point goes too, whatever the delete answered.
        JsonWriter w;
        w.beginObject()
            .field("PlaybackPositionTicks", int64_t(0))
            .field("Played", false)
            .field("PlayedPercentage", int64_t(0))
            .endObject();
        co_await send(u"POST"_s,
                      from + u"/Users/"_s + session.userId + u"/Items/"_s + itemId + u"/UserData"_s,
                      w.toByteArray(), headers(source, session));
    } catch (...) {
        // A mark the server missed is sent again the next time.
    }
}

QCoro::Task<std::optional<double>>
JellyfinClient::remoteProgress(IptvSource source, MediaServerSession session, QString itemId) {
    const QString url = base(source) + u"/Users/"_s + session.userId + u"/Items/"_s + itemId;
    try {
        const Answer answer = co_await send(u"GET"_s, url, {}, headers(source, session));
        if (answer.status >= 400) co_return std::nullopt;
        const JsonDocument doc = parseObject(answer.body, answer.contentType);
        const JsonObject item = doc.root().toObject();
        const JsonObject userData = item.optObject("UserData").value_or(JsonObject());
        if (userData.optBool("Played").value_or(false)) co_return 1.0;
        if (const std::optional<double> percent = userData.optDouble("PlayedPercentage"))
            co_return std::clamp(*percent / 100.0, 0.0, 1.0);
        const int64_t position = userData.optInt("PlaybackPositionTicks").value_or(0);
        const int64_t total = item.optInt("RunTimeTicks").value_or(0);
        if (position > 0 && total > 0) co_return std::clamp(double(position) / double(total), 0.0, 1.0);
        co_return 0.0;
    } catch (...) {
        // The server's progress is a hint; none when it can't be read.
    }
    co_return std::nullopt;
}

QCoro::Task<QList<MediaSegment>> JellyfinClient::mediaSegments(IptvSource source, MediaServerSession session,
                                                               QString itemId) {
    const QString url = base(source) + u"/MediaSegments/"_s + itemId;
    QList<MediaSegment> out;
    try {
        const Answer answer = co_await send(u"GET"_s, url, {}, headers(source, session));
        if (answer.status >= 400) co_return out;
        const JsonDocument doc = parseAnswer(answer.body, answer.contentType);
        JsonValue list = doc.root();
        if (list.isObject()) list = list.toObject().value("Items");
        const QString origin = m_isEmby ? u"emby"_s : u"jellyfin"_s;
        for (const JsonObject& entry : objectsOf(list)) {
            try {
                const QString type = entry.optString("Type").value_or(QString()).toLower();
                MediaSegment::Fields f;
                if (type == u"intro"_s || type == u"opening"_s)
                    f.type = MediaSegmentType::intro;
                else if (type == u"recap"_s)
                    f.type = MediaSegmentType::recap;
                else if (type == u"preview"_s)
                    f.type = MediaSegmentType::preview;
                else if (type == u"outro"_s || type == u"credits"_s || type == u"endcredits"_s)
                    f.type = MediaSegmentType::credits;
                else
                    continue;
                f.start = fromTicks(entry.optInt("StartTicks").value_or(0));
                if (const std::optional<int64_t> end = entry.optInt("EndTicks")) f.end = fromTicks(*end);
                f.source = origin;
                out.append(MediaSegment(std::move(f)));
            } catch (const JsonFormatError&) {
                // One segment written wrongly; the others stay.
            }
        }
    } catch (...) {
        // No segments rather than a failure: the skip button just stays hidden.
        out.clear();
    }
    co_return out;
}

} // namespace zelv
