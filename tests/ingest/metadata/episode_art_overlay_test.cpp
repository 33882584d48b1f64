// The episode art overlay: generic titles, art fingerprints, which episodes need a still, and
// the season merge that fills only gaps and hands back nothing when nothing changed.

#include "ingest/metadata/episode_art_overlay.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Builds one episode whose id joins season and number, so episode 2 of season 1 gets "e1-2". An
// absent still or plot is the gap the merge may fill. The season comes last and defaults to 1, so
// an episode placed in another season must be given that number as well; seasonOf does not pass
// its own on.
SeriesEpisode episodeOf(int64_t n, const QString& title, std::optional<QString> still = std::nullopt,
                        std::optional<QString> plot = std::nullopt, int64_t season = 1) {
    return SeriesEpisode({.id = u"e"_s + QString::number(season) + u'-' + QString::number(n),
                          .episodeNumber = n,
                          .seasonNumber = season,
                          .title = title,
                          .plot = std::move(plot),
                          .thumbnailUrl = std::move(still)});
}

// The cover address has a size segment, w300, so that a still with the same file name under
// another size can be tested against it.
SeriesInfo infoOf(QList<SeriesSeason> seasons) {
    return SeriesInfo({.seriesId = u"s"_s,
                       .name = u"Show"_s,
                       .coverUrl = u"http://img.test/w300/cover.jpg"_s,
                       .seasons = std::move(seasons)});
}

SeriesSeason seasonOf(int64_t n, QList<SeriesEpisode> episodes) {
    return SeriesSeason(
        {.seasonNumber = n, .name = u"Season "_s + QString::number(n), .episodes = std::move(episodes)});
}

// The poster's file name differs from the cover's, so a still that repeats one cannot match the
// other by chance.
const MediaItem kSeries(MediaItem::Data{
    .id = u"s"_s, .title = u"Show"_s, .posterUrl = u"http://img.test/poster.jpg"_s});

// The number is compared by value, so "04" fits episode 4. A title with another number, or with
// the word and no number, tells the reader something and stays. A blank title is generic whatever
// the number.
TEST(EpisodeArtOverlayTest, GenericTitlesOnlyRepeatTheirOwnNumber) {
    const struct {
        QString title;
        int64_t number;
        bool generic;
    } cases[] = {
        {u"Episode 04"_s, 4, true},     {u"ep.4"_s, 4, true},     {u"EP 4"_s, 4, true},
        {u"\u00E9pisode 4"_s, 4, true}, {u""_s, 4, true},         {u"   "_s, 1, true},
        {u"Episode 5"_s, 4, false},     {u"Episode"_s, 4, false}, {u"E04"_s, 4, false},
        {u"Pilot"_s, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EpisodeArtOverlay::isGenericEpisodeTitle(c.title, c.number), c.generic)
            << c.title.toStdString();
}

TEST(EpisodeArtOverlayTest, FingerprintAndStillNeeds) {
    // Only the last path segment counts: the w500 folder and the query are dropped, %20 is decoded
    // and case is folded. Two sizes of one picture therefore compare equal.
    EXPECT_EQ(EpisodeArtOverlay::artFingerprint(u"http://img.test/w500/Cover%20A.JPG?x=1"_s),
              u"cover a.jpg"_s);
    // A blank address has no fingerprint at all, not an empty one, which would make two missing
    // pictures look like the same art.
    EXPECT_EQ(EpisodeArtOverlay::artFingerprint(u"  "_s), std::nullopt);
    EXPECT_EQ(EpisodeArtOverlay::artFingerprint(u"still.png"_s), u"still.png"_s);

    const SeriesInfo info = infoOf({});
    const struct {
        std::optional<QString> still;
        bool needs;
    } cases[] = {
        {std::nullopt, true},
        {u" "_s, true},
        {u"http://img.test/poster.jpg"_s, true},      // the series poster again
        {u"http://img.test/w1280/cover.jpg"_s, true}, // the cover at another size
        {u"http://img.test/ep1.jpg"_s, false},
    };
    // Title and number are the same in each row, so the still alone decides. The streamed text
    // tells an absent still from a blank one.
    for (const auto& c : cases)
        EXPECT_EQ(EpisodeArtOverlay::needsStill(episodeOf(1, u"Pilot"_s, c.still), info, kSeries), c.needs)
            << c.still.value_or(u"(none)"_s).toStdString();
}

TEST(EpisodeArtOverlayTest, MergeFillsOnlyGapsOfTheGivenSeason) {
    // Episode 1 exists in both seasons with the same generic title, so a match on episode number
    // alone would show up as a change in season 2.
    const SeriesInfo info =
        infoOf({seasonOf(1, {episodeOf(1, u"Episode 1"_s, std::nullopt, std::nullopt),
                             episodeOf(2, u"The Real Title"_s, u"http://img.test/own.jpg"_s, u"Own plot"_s)}),
                seasonOf(2, {episodeOf(1, u"Episode 1"_s, std::nullopt, std::nullopt, 2)})});
    // The second row differs from episode 2 in title, plot and still, so overwriting any of them
    // would be seen.
    const QList<SeasonEpisodeArt> art = {
        {.episodeNumber = 1,
         .seasonNumber = 1,
         .title = u" Arrival "_s,
         .plot = u"They land."_s,
         .stillUrl = u"http://art.test/1.jpg"_s,
         .runtime = std::chrono::minutes(42),
         .airDate = CalendarDate{2020, 1, 5}},
        {.episodeNumber = 2,
         .seasonNumber = 1,
         .title = u"Other"_s,
         .plot = u"Other plot"_s,
         .stillUrl = u"http://art.test/2.jpg"_s},
    };
    const std::optional<SeriesInfo> merged = EpisodeArtOverlay::mergeSeason(info, 1, art, kSeries);
    // This must be an ASSERT: the lines below dereference the result, which is undefined on an
    // empty optional.
    ASSERT_TRUE(merged);
    const SeriesEpisode& first = merged->seasons()[0].episodes()[0];
    // "Episode 1" is generic and so counts as a gap; the new title is stored without its outer
    // blanks.
    EXPECT_EQ(first.title(), u"Arrival"_s);
    EXPECT_EQ(first.plot(), u"They land."_s);
    EXPECT_EQ(first.thumbnailUrl(), u"http://art.test/1.jpg"_s);
    EXPECT_EQ(first.duration(), std::chrono::minutes(42));
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ(first.airDate(), (CalendarDate{2020, 1, 5}));
    // The source's own title, still and plot stay.
    const SeriesEpisode& second = merged->seasons()[0].episodes()[1];
    EXPECT_EQ(second.title(), u"The Real Title"_s);
    EXPECT_EQ(second.thumbnailUrl(), u"http://img.test/own.jpg"_s);
    EXPECT_EQ(second.plot(), u"Own plot"_s);
    // The other season is untouched.
    EXPECT_EQ(merged->seasons()[1].episodes()[0].title(), u"Episode 1"_s);

    // Nothing to fill, or no art: no new info.
    EXPECT_FALSE(EpisodeArtOverlay::mergeSeason(*merged, 1, art, kSeries));
    EXPECT_FALSE(EpisodeArtOverlay::mergeSeason(info, 1, {}, kSeries));
    // No season 3 exists in the info, so there is nothing to change even though rows are given.
    EXPECT_FALSE(EpisodeArtOverlay::mergeSeason(info, 3, art, kSeries));
}

// Both rows name the same episode. Filling gaps row by row would set "First", which is no longer
// generic, and then keep it; the expected "Second" means the later row must replace the earlier
// one before gaps are filled.
TEST(EpisodeArtOverlayTest, TmdbRowsMergeAsArtAndALaterRowWins) {
    const SeriesInfo info = infoOf({seasonOf(1, {episodeOf(3, u"Episode 3"_s)})});
    const QList<TmdbSeasonEpisode> rows = {
        {.episodeNumber = 3, .seasonNumber = 1, .name = u"First"_s},
        {.episodeNumber = 3, .seasonNumber = 1, .name = u"Second"_s, .overview = u"Plot"_s},
    };
    const std::optional<SeriesInfo> merged = TmdbEpisodeStills::mergeSeason(info, 1, rows, kSeries);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->seasons()[0].episodes()[0].title(), u"Second"_s);
    EXPECT_EQ(merged->seasons()[0].episodes()[0].plot(), u"Plot"_s);
}

} // namespace
} // namespace zelv::test
