/*
 * Writes the sports preferences as JSON and reads them back. The full form with the key and the
 * form with the follows alone share writeFollows, so their follows look the same. Reading drops
 * unusable entries, but a team name or badge of the wrong type throws and ends the whole read.
 */
#include "models/sports/sports_records.h"

#include "base/json.h"

#include <algorithm>

namespace zelv {

void SportsTeamRef::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("id").value(id);
    w.key("name").value(name);
    if (badgeUrl) w.key("badgeUrl").value(*badgeUrl);
    w.endObject();
}

SportsTeamRef SportsTeamRef::fromJson(const JsonObject& o) {
    SportsTeamRef t;
    const JsonValue id = o.value("id");
    // Ids may be stored as text or as a number: "42" and 42 both give the id "42".
    t.id = id.isString() ? id.toString() : id.isInt() ? QString::number(id.toInt()) : id.textForm();
    t.name = o.optString("name").value_or(QString()).trimmed();
    if (const std::optional<QString> badge = o.optString("badgeUrl")) t.badgeUrl = badge->trimmed();
    return t;
}

namespace {

void writeFollows(JsonWriter& w, const SportsPrefs& p) {
    // Sorts a copy, so the follow order in memory survives while the same set of leagues always
    // gives the same output. Teams are written in their own order.
    QStringList leagues = p.followedLeagueIds;
    std::sort(leagues.begin(), leagues.end());
    w.key("followedLeagueIds").value(leagues);
    w.key("followedTeams").beginArray();
    for (const SportsTeamRef& t : p.followedTeams)
        t.writeJson(w);
    w.endArray();
}

} // namespace

std::string SportsPrefs::toJson() const {
    JsonWriter w;
    w.beginObject();
    w.key("apiKey").value(apiKey);
    writeFollows(w, *this);
    w.endObject();
    return w.take();
}

std::string SportsPrefs::toFollowsJson() const {
    JsonWriter w;
    w.beginObject();
    if (hasFollows()) writeFollows(w, *this);
    w.endObject();
    return w.take();
}

SportsPrefs SportsPrefs::fromJson(const JsonObject& o) {
    SportsPrefs p;
    const JsonValue leagues = o.value("followedLeagueIds");
    if (leagues.isArray())
        for (const JsonValue& v : leagues.toArray()) {
            const QString id = (v.isString() ? v.toString() : v.textForm()).trimmed();
            // The id is trimmed before the comparison, so " 12" and "12" are one league, placed
            // where it first appeared.
            if (!id.isEmpty() && !p.followedLeagueIds.contains(id)) p.followedLeagueIds.append(id);
        }
    const JsonValue teams = o.value("followedTeams");
    if (teams.isArray())
        for (const JsonValue& v : teams.toArray()) {
            if (!v.isObject()) continue;
            SportsTeamRef t = SportsTeamRef::fromJson(v.toObject());
            // Teams, unlike leagues, are not compared with those already read.
            if (!t.id.isEmpty() && !t.name.isEmpty()) p.followedTeams.append(std::move(t));
        }
    p.apiKey = o.optString("apiKey").value_or(QString()).trimmed();
    return p;
}

} // namespace zelv
