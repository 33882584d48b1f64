/*
 * Reads one entry of Trakt's playback list into a TraktPlayback, settling first whether it is an
 * episode, then taking title, year and ids from the show or the film.
 */
#include "models/trakt_playback.h"

#include "base/json.h"
#include "base/text.h"

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

// Trakt sends ids as numbers, sometimes as texts; anything else is no id.
std::optional<int64_t> lenientId(const JsonValue& v) {
    if (v.isNumber()) return v.toInt();
    if (!v.isString()) return std::nullopt;
    const QString t = text::trim(v.toString());
    const qsizetype start = !t.isEmpty() && (t.front() == u'-' || t.front() == u'+') ? 1 : 0;
    // Catches an empty text as well as a lone sign.
    if (start == t.size()) return std::nullopt;
    for (qsizetype i = start; i < t.size(); ++i)
        if (t.at(i) < u'0' || t.at(i) > u'9') return std::nullopt;
    // The digits are known to be good by now, so this fails only for a number beyond 64 bits.
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok, 10);
    return ok ? std::optional<int64_t>(n) : std::nullopt;
}

} // namespace

TraktPlayback TraktPlayback::fromApiEntry(const JsonObject& entry) {
    const auto type = entry.optString("type");
    const QString kind = type ? text::trim(*type).toLower() : QString();
    const auto episode = entry.optObject("episode");
    const auto show = entry.optObject("show");
    const auto movie = entry.optObject("movie");

    // A show or episode object is enough, whatever "type" says. Title and ids are then the show's,
    // not the episode's.
    const bool isEpisode = kind == u"episode" || episode || show;
    const JsonObject subject = isEpisode ? show.value_or(JsonObject()) : movie.value_or(JsonObject());
    const JsonObject ids = subject.optObject("ids").value_or(JsonObject());

    double progress = entry.optDouble("progress").value_or(0.0);
    // 45 becomes 0.45 and 0.45 stays; 250 becomes 2.5 and is then clamped to 1.
    if (progress > 1.0) progress /= 100.0;
    // NaN is tested first because std::clamp would hand it back unchanged.
    progress = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);

    Fields f;
    f.progress = progress;
    f.title = text::trim(subject.optString("title").value_or(QString()));
    f.year = subject.optInt("year");
    f.traktId = lenientId(ids.value("trakt"));
    f.tmdbId = lenientId(ids.value("tmdb"));
    f.tvdbId = lenientId(ids.value("tvdb"));
    if (const auto imdb = ids.optString("imdb")) f.imdbId = text::trim(*imdb);
    if (episode) {
        f.season = episode->optInt("season");
        f.number = episode->optInt("number");
    }
    f.pausedAt = DateTime::parse(entry.optString("paused_at"));
    return TraktPlayback(std::move(f));
}

} // namespace zelv
