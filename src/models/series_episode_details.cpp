#include "models/series_episode_details.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "base/text.h"
#include "models/catalog/catalog_playback_headers.h"
#include "models/series_episode.h"

namespace zelv {

namespace {

const std::shared_ptr<const SeriesEpisodeDetails::Data>& emptyData() {
    static const auto empty = std::make_shared<const SeriesEpisodeDetails::Data>();
    return empty;
}

JsonValue firstPresent(const JsonObject& obj, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        const JsonValue v = obj.value(key);
        if (!v.isMissingOrNull()) return v;
    }
    return {};
}

// A bare URL text becomes a numbered version; an object is read in full and kept when it has
// a play URL.
QList<EpisodePlayVariant> readVariants(const JsonObject& obj) {
    const JsonValue list = firstPresent(obj, {"playVariants", "variants"});
    QList<EpisodePlayVariant> out;
    if (!list.isArray()) return out;
    const JsonArray array = list.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const JsonValue element = array.at(i);
        if (element.isObject()) {
            try {
                EpisodePlayVariant v = EpisodePlayVariant::fromJson(element.toObject());
                if (!v.playUrl().isEmpty()) out.append(std::move(v));
            } catch (const JsonFormatError& e) {
                logW(u"details", QStringLiteral("play variant %1 skipped: %2").arg(i).arg(e.message()));
            }
        } else if (element.isString() && !text::isBlank(element.toString())) {
            const QString n = QString::number(out.size());
            // A missing id reads as null here, as its text form says.
            const JsonValue id = obj.value("id");
            const QString idText = id.isMissing() ? QStringLiteral("null") : id.textForm();
            EpisodePlayVariant::Data v;
            v.id = idText + QStringLiteral("-v") + n;
            v.label = QStringLiteral("Version ") + QString::number(out.size() + 1);
            v.playUrl = text::trim(element.toString());
            out.append(EpisodePlayVariant(std::move(v)));
        }
    }
    return out;
}

std::optional<Duration> readMillis(const JsonObject& obj, std::string_view key) {
    const auto ms = obj.optIntToken(key);
    if (!ms) return std::nullopt;
    return millisToDuration(*ms);
}

std::optional<QString> trimmed(std::optional<QString> v) {
    if (v) *v = text::trim(*v);
    return v;
}

} // namespace

SeriesEpisodeDetails::SeriesEpisodeDetails() : d(emptyData()) {}
SeriesEpisodeDetails::SeriesEpisodeDetails(Data data) : d(std::make_shared<const Data>(std::move(data))) {}

SeriesEpisodeDetails SeriesEpisodeDetails::copyWith(const CopyWith& c) const {
    Data next = *d;
    if (c.title) next.title = *c.title;
    if (c.plot) next.plot = c.plot;
    if (c.thumbnailUrl) next.thumbnailUrl = c.thumbnailUrl;
    if (c.duration) next.duration = c.duration;
    if (c.playUrl) next.playUrl = c.playUrl;
    if (c.playVariants) next.playVariants = *c.playVariants;
    if (c.resolution) next.resolution = c.resolution;
    if (c.torrentFile) next.torrentFile = c.torrentFile;
    if (c.httpHeaders) next.httpHeaders = *c.httpHeaders;
    return SeriesEpisodeDetails(std::move(next));
}

void SeriesEpisodeDetails::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", d->id);
    w.field("episodeNumber", d->episodeNumber);
    w.field("seasonNumber", d->seasonNumber);
    w.field("title", d->title);
    w.field("plot", d->plot);
    w.field("thumbnailUrl", d->thumbnailUrl);
    w.key("durationMs");
    if (d->duration)
        w.value(durationToMillis(*d->duration));
    else
        w.null();
    if (d->airDate) w.field("airDate", d->airDate->toIsoString());
    w.field("playUrl", d->playUrl);
    w.field("tmdbId", d->tmdbId);
    w.field("torrentFile", d->torrentFile);
    w.field("resolution", d->resolution);
    w.key("playVariants").beginArray();
    for (const EpisodePlayVariant& v : d->playVariants)
        v.writeJson(w);
    w.endArray();
    if (!d->httpHeaders.isEmpty()) {
        w.key("httpHeaders");
        writePlaybackHeaders(w, d->httpHeaders);
    }
    w.endObject();
}

std::string SeriesEpisodeDetails::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

SeriesEpisodeDetails SeriesEpisodeDetails::fromJson(const JsonObject& obj) {
    Data data;
    data.playVariants = readVariants(obj);
    data.id = obj.stringOr("id", QString());
    data.episodeNumber = obj.intOr("episodeNumber", 0);
    data.seasonNumber = obj.intOr("seasonNumber", 0);
    data.title = obj.stringOr("title", QString());
    data.plot = obj.optString("plot");
    data.thumbnailUrl = obj.optString("thumbnailUrl");
    data.duration = readMillis(obj, "durationMs");
    data.airDate = SeriesEpisode::parseAirDate(firstPresent(obj, {"airDate", "releaseDate", "air_date"}));
    data.playUrl = obj.optString("playUrl");
    data.tmdbId = obj.optInt("tmdbId");
    data.torrentFile = trimmed(obj.optString("torrentFile"));
    if (!data.torrentFile) data.torrentFile = trimmed(obj.optString("fileHint"));
    data.resolution = trimmed(obj.optString("resolution"));
    data.httpHeaders = catalogPlaybackHeadersFromJson(obj);
    return SeriesEpisodeDetails(std::move(data));
}

} // namespace zelv
