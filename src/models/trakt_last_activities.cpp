/*
 * Reduces Trakt's activity document to six texts and compares them with those of an earlier sync.
 * fromApi builds the record from the service's nested sections, while writeJson and fromJson use a
 * flat form with keys of their own, so the two readers can't stand in for each other. The three
 * comparisons are independent: a change in one group leaves the answers for the others alone.
 */
#include "models/trakt_last_activities.h"

#include "base/json.h"

namespace zelv {

namespace {

// A missing section, a missing member and a null all give none. Other values are taken through
// their text form, whatever their JSON type.
std::optional<QString> stamp(const std::optional<JsonObject>& section, std::string_view member) {
    if (!section) return std::nullopt;
    const JsonValue v = section->value(member);
    if (v.isMissingOrNull()) return std::nullopt;
    return v.textForm();
}

} // namespace

// The stamps are compared as optionals: two absent ones are equal, while one that appears or
// disappears counts as a change. No order is read into them, so an older stamp is a change as
// well.
bool TraktLastActivities::watchlistUnchanged(const std::optional<TraktLastActivities>& previous) const {
    return previous && m_f.moviesWatchlistedAt == previous->m_f.moviesWatchlistedAt &&
           m_f.showsWatchlistedAt == previous->m_f.showsWatchlistedAt &&
           m_f.episodesWatchlistedAt == previous->m_f.episodesWatchlistedAt;
}

// Only films and episodes have a paused stamp here; shows have none to compare.
bool TraktLastActivities::playbackUnchanged(const std::optional<TraktLastActivities>& previous) const {
    return previous && m_f.moviesPausedAt == previous->m_f.moviesPausedAt &&
           m_f.episodesPausedAt == previous->m_f.episodesPausedAt;
}

bool TraktLastActivities::droppedUnchanged(const std::optional<TraktLastActivities>& previous) const {
    return previous && m_f.hiddenAt == previous->m_f.hiddenAt;
}

void TraktLastActivities::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("moviesWatchlistedAt", m_f.moviesWatchlistedAt);
    w.field("showsWatchlistedAt", m_f.showsWatchlistedAt);
    w.field("episodesWatchlistedAt", m_f.episodesWatchlistedAt);
    w.field("moviesPausedAt", m_f.moviesPausedAt);
    w.field("episodesPausedAt", m_f.episodesPausedAt);
    w.field("hiddenAt", m_f.hiddenAt);
    w.endObject();
}

std::string TraktLastActivities::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

TraktLastActivities TraktLastActivities::fromJson(const JsonObject& o) {
    return TraktLastActivities({
        .moviesWatchlistedAt = o.optString("moviesWatchlistedAt"),
        .showsWatchlistedAt = o.optString("showsWatchlistedAt"),
        .episodesWatchlistedAt = o.optString("episodesWatchlistedAt"),
        .moviesPausedAt = o.optString("moviesPausedAt"),
        .episodesPausedAt = o.optString("episodesPausedAt"),
        .hiddenAt = o.optString("hiddenAt"),
    });
}

TraktLastActivities TraktLastActivities::fromApi(const JsonObject& document) {
    const auto movies = document.optObject("movies");
    const auto shows = document.optObject("shows");
    const auto episodes = document.optObject("episodes");
    // The first section with a stamp wins, not the latest stamp: with "A" under movies and "B"
    // under shows, the result is "A".
    auto hidden = stamp(movies, "hidden_at");
    if (!hidden) hidden = stamp(shows, "hidden_at");
    if (!hidden) hidden = stamp(episodes, "hidden_at");
    return TraktLastActivities({
        .moviesWatchlistedAt = stamp(movies, "watchlisted_at"),
        .showsWatchlistedAt = stamp(shows, "watchlisted_at"),
        .episodesWatchlistedAt = stamp(episodes, "watchlisted_at"),
        .moviesPausedAt = stamp(movies, "paused_at"),
        .episodesPausedAt = stamp(episodes, "paused_at"),
        .hiddenAt = std::move(hidden),
    });
}

} // namespace zelv
