/*
 * Writes a league as a JSON object; toJson goes through writeJson, so both give the same form.
 */
#include "models/sports_league_ref.h"

namespace zelv {

void SportsLeagueRef::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", m.id);
    w.field("name", m.name);
    if (m.country) w.field("country", *m.country);
    w.endObject();
}

std::string SportsLeagueRef::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

} // namespace zelv
