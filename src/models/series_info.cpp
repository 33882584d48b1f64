#include "models/series_info.h"

#include "base/json.h"
#include "base/text.h"

namespace zelv {

std::optional<SeriesEpisode> SeriesInfo::episodeAt(int64_t season, int64_t episode) const {
    for (const SeriesSeason& s : m_d.seasons) {
        if (s.seasonNumber() != season) continue;
        for (const SeriesEpisode& e : s.episodes())
            if (e.episodeNumber() == episode) return e;
    }
    return std::nullopt;
}

int64_t SeriesInfo::episodeCount() const {
    int64_t n = 0;
    for (const SeriesSeason& s : m_d.seasons)
        n += s.episodes().size();
    return n;
}

int64_t SeriesInfo::upcomingOn(const CalendarDate& today) const {
    int64_t n = 0;
    for (const SeriesSeason& s : m_d.seasons)
        for (const SeriesEpisode& e : s.episodes())
            if (e.isUpcoming(today)) ++n;
    return n;
}

int64_t SeriesInfo::upcomingEpisodeCount(const Clock& clock) const {
    return upcomingOn(CalendarDate::today(clock));
}

int64_t SeriesInfo::airedEpisodeCount(const Clock& clock) const {
    return episodeCount() - upcomingOn(CalendarDate::today(clock));
}

QStringList languageListFromJson(const JsonValue& value) {
    QStringList out;
    if (value.isArray()) {
        for (const JsonValue& element : value.toArray()) {
            const QString t = text::trim(element.textForm());
            if (!t.isEmpty()) out.append(t);
        }
    } else if (value.isString()) {
        for (const QString& piece : value.toString().split(u',')) {
            const QString t = text::trim(piece);
            if (!t.isEmpty()) out.append(t);
        }
    }
    return out;
}

} // namespace zelv
