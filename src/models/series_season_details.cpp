/*
 * Converts one cached season to and from JSON, leaving each episode to SeriesEpisodeDetails in
 * both directions. Reading goes through the shared list reader, so an episode that cannot be read
 * costs only itself.
 */
#include "models/series_season_details.h"

#include "base/json.h"
#include "models/skipping_list_reader.h"

namespace zelv {

void SeriesSeasonDetails::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("seasonNumber", m_d.seasonNumber);
    w.field("name", m_d.name);
    w.field("posterUrl", m_d.posterUrl);
    w.key("episodes").beginArray();
    for (const SeriesEpisodeDetails& e : m_d.episodes)
        e.writeJson(w);
    w.endArray();
    w.endObject();
}

std::string SeriesSeasonDetails::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

SeriesSeasonDetails SeriesSeasonDetails::fromJson(const JsonObject& obj) {
    Data data;
    data.seasonNumber = obj.intOr("seasonNumber", 0);
    data.name = obj.stringOr("name", QString());
    data.posterUrl = obj.optString("posterUrl");
    // When there is no episode array the list stays empty. Episodes that are read keep their
    // stored order, because the reader appends them as it goes.
    if (auto episodes = obj.optArray("episodes"))
        data.episodes = readObjectList<SeriesEpisodeDetails>(*episodes, u"details", "episode",
                                                             &SeriesEpisodeDetails::fromJson);
    return SeriesSeasonDetails(std::move(data));
}

} // namespace zelv
