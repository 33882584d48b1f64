#pragma once

// The football records of the sports page: one fixture of the day, one followed team, and the
// sports preferences (the key and the follows).

#include "base/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

struct SportsFixture {
    QString leagueId{};
    QString leagueName{};
    QString homeTeam{};   // never empty
    QString awayTeam{};   // never empty
    DateTime startTime{}; // local
    std::optional<QString> homeScore{};
    std::optional<QString> awayScore{};
    std::optional<QString> status{};

    QString title() const { return homeTeam + QStringLiteral(" vs ") + awayTeam; }
};

struct SportsTeamRef {
    QString id{};
    QString name{};
    std::optional<QString> badgeUrl{};

    // {"id", "name"[, "badgeUrl"]}
    void writeJson(JsonWriter& w) const;
    // "id" in text form (not trimmed); "name" and "badgeUrl" trimmed texts; another type of
    // "name" or "badgeUrl" throws JsonFormatError. Empty ids and names are the caller's to refuse.
    static SportsTeamRef fromJson(const JsonObject& o);
};

struct SportsPrefs {
    QString apiKey{};                // empty: the service's public test key
    QStringList followedLeagueIds{}; // in the order followed, no repeats
    QList<SportsTeamRef> followedTeams{};

    bool hasFollows() const { return !followedLeagueIds.isEmpty() || !followedTeams.isEmpty(); }
    // {"apiKey", "followedLeagueIds" (sorted), "followedTeams"}.
    std::string toJson() const;
    // {} without follows, else {"followedLeagueIds" (sorted), "followedTeams"}; never the key.
    std::string toFollowsJson() const;
    // Leagues by their trimmed text forms (blanks dropped, repeats once), teams with an id and a
    // name; "apiKey" trimmed, another type of it throws JsonFormatError.
    static SportsPrefs fromJson(const JsonObject& o);
};

} // namespace zelv
