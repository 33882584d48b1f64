/*
 * Picks the tail of one season's episode list by episode number, in the order the list already
 * has.
 */
#include "models/downloads/episode_choice.h"

namespace zelv {

QList<SeriesEpisode> remainingInSeason(std::optional<int64_t> fromEpisodeNum, const SeriesInfo& info,
                                       int64_t season) {
    for (const SeriesSeason& s : info.seasons()) {
        if (s.seasonNumber() != season) continue;
        const QList<SeriesEpisode>& episodes = s.episodes();
        if (!fromEpisodeNum) return episodes;
        // The cut is by position: episodes after the match stay whatever their numbers are.
        for (qsizetype i = 0; i < episodes.size(); ++i)
            if (episodes.at(i).episodeNumber() == *fromEpisodeNum) return episodes.mid(i);
        return episodes;
    }
    return {};
}

} // namespace zelv
