// The shared metadata rules: the cleaned search title, the guessed year, the anime test, which
// origins are enriched, the thin cast, and the three ways of combining details records.

#include "ingest/metadata/metadata_match.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// An empty id becomes "i", so a case can set just the field it is about. An id that is given
// stays, which the "AniList:12" case of the anime test relies on.
MediaItem itemOf(MediaItem::Data d) {
    if (d.id.isEmpty()) d.id = u"i"_s;
    return MediaItem(std::move(d));
}

CastMember castOf(const QString& name, std::optional<QString> character) {
    return CastMember({.name = name, .character = std::move(character)});
}

// A fixed time handed to both combining functions, so that the stamp on the result can be compared
// exactly instead of against a running clock.
const DateTime kNow = DateTime::utc(2026, 3, 1, 12);

// A bare year survives while a bracketed one goes: "EN | The.Matrix.1999.1080p.BluRay" loses its
// prefix, its dots turn into spaces and the release tags drop out, leaving "The Matrix 1999", but
// "(2001)" and "(2019)" vanish with their brackets. A title of blanks gives an empty string.
TEST(MetadataMatchTest, CleanTitleDropsOnePrefixBracketsAndReleaseTags) {
    const struct {
        QString in, out;
    } cases[] = {
        {u"EN | The.Matrix.1999.1080p.BluRay"_s, u"The Matrix 1999"_s},
        {u"FR: Am\u00E9lie (2001) [VOSTFR]"_s, u"Am\u00E9lie"_s},
        {u"UK: Film_Name [HD] (2019) HEVC"_s, u"Film Name"_s},
        {u"Dune 4K HDR"_s, u"Dune"_s},
        {u"en | Matrix"_s, u"en | Matrix"_s},    // a lower-case prefix stays
        {u"EN | FR | Title"_s, u"FR | Title"_s}, // only the first goes
        {u"ABCD - Title"_s, u"ABCD - Title"_s},  // four letters are no prefix
        {u"DE\uFF1ATitel"_s, u"Titel"_s},        // the full-width colon
        {u"  "_s, u""_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MetadataMatch::cleanTitle(c.in), c.out) << c.in.toStdString();
}

// Four digits are not enough to make a year: 2049 is taken but 1408 is not, and "20000" shows that
// part of a longer number is not read as one. The last two rows fix the order, with 1999 in the
// subtitle beating 2005 in the title and the field's 2010 beating both.
TEST(MetadataMatchTest, GuessYearPrefersTheFieldThenTheSubtitleThenTheTitle) {
    const struct {
        std::optional<int64_t> year;
        std::optional<QString> subtitle;
        QString title;
        std::optional<int64_t> want;
    } cases[] = {
        {std::nullopt, std::nullopt, u"Station 2049"_s, 2049},
        {std::nullopt, std::nullopt, u"Room 1408"_s, std::nullopt},
        {std::nullopt, std::nullopt, u"20000 Leagues"_s, std::nullopt},
        {std::nullopt, u"1999"_s, u"Film 2005"_s, 1999},
        {2010, u"1999"_s, u"Film 2005"_s, 2010},
    };
    for (const auto& c : cases) {
        const MediaItem item = itemOf({.title = c.title, .subtitle = c.subtitle, .year = c.year});
        EXPECT_EQ(MetadataMatch::guessYear(item), c.want) << c.title.toStdString();
    }
}

// "Bossa Nova" ends in the letters of "OVA" and must still be refused, so a plain substring search
// for that tag would fail here. The genre "Animation" alone is not enough either, while the id
// prefix is found in mixed case.
TEST(MetadataMatchTest, AnimeIsSeenInIdsGenresTagsGroupAndSubtitle) {
    const struct {
        MediaItem::Data d;
        bool anime;
    } cases[] = {
        {{.anilistId = 7}, true},
        {{.id = u"AniList:12"_s}, true},
        {{.genres = {u"Animation"_s}}, false},
        {{.tags = {u"OVA"_s}}, true},
        {{.group = u"Bossa Nova"_s}, false},
        {{.subtitle = u"Japanese anime"_s}, true},
        {{.genres = {u"Drama"_s}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MetadataMatch::looksLikeAnime(itemOf(c.d)), c.anime);
}

TEST(MetadataMatchTest, OriginsAndThinCasts) {
    // The origin can decide whatever the flag says: a local file is refused even with true, and
    // Xtream is accepted even with false.
    EXPECT_FALSE(MetadataMatch::shouldEnrich(MediaOrigin::localFile, true));
    EXPECT_FALSE(MetadataMatch::shouldEnrich(MediaOrigin::jellyfin, false));
    EXPECT_TRUE(MetadataMatch::shouldEnrich(MediaOrigin::plex, true));
    EXPECT_TRUE(MetadataMatch::shouldEnrich(MediaOrigin::iptvXtream, false));

    EXPECT_TRUE(MetadataMatch::isThinCast({}));
    // A cast is thin when it is empty or holds nothing but crew roles, compared without regard to
    // case or outer blanks. A member with no role text counts as a real one, and a single "Neo"
    // beside a director is enough to make the cast worth keeping.
    EXPECT_TRUE(MetadataMatch::isThinCast({castOf(u"A"_s, u" Director"_s), castOf(u"B"_s, u"creator"_s)}));
    EXPECT_FALSE(MetadataMatch::isThinCast({castOf(u"A"_s, std::nullopt)}));
    EXPECT_FALSE(MetadataMatch::isThinCast({castOf(u"A"_s, u"Director"_s), castOf(u"B"_s, u"Neo"_s)}));
}

TEST(MetadataMatchTest, FillMissingKeepsThePrimaryAndTakesOnlyGaps) {
    MediaDetails::Data p{.id = u"simkl-movie-1"_s, .title = u"Mine"_s};
    p.imdbId = u"  "_s; // blanks count as missing
    p.plot = u"Own plot"_s;
    // A lone director is a thin cast, so the fallback's list replaces it whole. Appending instead
    // would give two members and fail the size check below.
    p.cast = {castOf(u"Dir"_s, u"Director"_s)};
    MediaDetails::Data f{.id = u"tmdb-movie-5"_s, .title = u"Theirs"_s};
    f.imdbId = u"tt0000005"_s;
    f.plot = u"Their plot"_s;
    f.cast = {castOf(u"Actor"_s, u"Hero"_s)};
    f.collectionId = 99;
    f.trailerKey = u"abc"_s;
    f.seasons = {SeriesSeasonDetails()}; // no episodes: not taken
    const MediaDetails out = MetadataMatch::fillMissing(MediaDetails(p), MediaDetails(f), kNow);
    EXPECT_EQ(out.id(), u"simkl-movie-1"_s);
    EXPECT_EQ(out.title(), u"Mine"_s);
    EXPECT_EQ(out.imdbId(), u"tt0000005"_s);
    EXPECT_EQ(out.plot(), u"Own plot"_s);
    // Stops the test here if the size is wrong, because the next check indexes the list.
    ASSERT_EQ(out.cast().size(), 1);
    EXPECT_EQ(out.cast()[0].name(), u"Actor"_s);
    EXPECT_EQ(out.collectionId(), 99);
    EXPECT_EQ(out.trailerKey(), u"abc"_s);
    EXPECT_TRUE(out.seasons().isEmpty());
    EXPECT_EQ(out.updatedAt(), kNow);
}

// The overlay supplies the id and the provider's values, but the media item id and season number
// stay with the base even though the overlay sets both. An empty title falls back to the base's.
TEST(MetadataMatchTest, OverlayPresentationLetsTheProviderWinButKeepsTheStructure) {
    MediaDetails::Data b{.id = u"x1"_s, .title = u"Source"_s};
    b.mediaItemId = u"item"_s;
    b.imdbId = u"tt1"_s;
    b.plot = u"Source plot"_s;
    b.seasonNumber = 2;
    MediaDetails::Data o{.id = u"trakt-show-7"_s, .title = u""_s};
    o.mediaItemId = u"other"_s;
    o.imdbId = u""_s; // present though empty: kept
    o.plot = u"  "_s; // blank: the base's
    o.traktId = u"7"_s;
    o.seasonNumber = 5;
    const MediaDetails out = MetadataMatch::overlayPresentation(MediaDetails(b), MediaDetails(o), kNow);
    EXPECT_EQ(out.id(), u"trakt-show-7"_s);
    EXPECT_EQ(out.title(), u"Source"_s);
    EXPECT_EQ(out.mediaItemId(), u"item"_s);
    EXPECT_EQ(out.imdbId(), u""_s);
    EXPECT_EQ(out.plot(), u"Source plot"_s);
    EXPECT_EQ(out.traktId(), u"7"_s);
    EXPECT_EQ(out.seasonNumber(), 2);
}

TEST(MetadataMatchTest, MergeOntoItemBuildsTheSubtitleFromYearAndTwoGenres) {
    const MediaItem item = itemOf({.title = u"T"_s, .subtitle = u"own"_s, .thumbnailUrl = u"t.jpg"_s});
    MediaDetails::Data d{.id = u"tmdb-movie-5"_s, .title = u"T"_s};
    // With no year, genres or poster in the details, the item's own subtitle and thumbnail must
    // survive, and only the link to the details record is added.
    const MediaItem bare = MetadataMatch::mergeOntoItem(item, MediaDetails(d));
    EXPECT_EQ(bare.subtitle(), u"own"_s);
    EXPECT_EQ(bare.detailsId(), u"tmdb-movie-5"_s);
    EXPECT_EQ(bare.thumbnailUrl(), u"t.jpg"_s);

    d.year = 2019;
    // Three genres, so that the cut after two shows: the subtitle becomes "2019 · Drama, Crime"
    // and "Mystery" is left out.
    d.genres = {u"Drama"_s, u"Crime"_s, u"Mystery"_s};
    d.posterUrl = u"p.jpg"_s;
    d.trailerKey = u"k1"_s;
    d.tmdbId = 5;
    // Merges onto the untouched first item again, not onto the earlier result, so nothing from
    // that merge can carry over.
    const MediaItem full = MetadataMatch::mergeOntoItem(item, MediaDetails(d));
    EXPECT_EQ(full.subtitle(), u"2019 \u00B7 Drama, Crime"_s);
    EXPECT_EQ(full.thumbnailUrl(), u"p.jpg"_s);
    EXPECT_EQ(full.posterUrl(), u"p.jpg"_s);
    EXPECT_EQ(full.tmdbId(), 5);
    // The check below dereferences the optional, so the test has to stop if there is no address.
    // Only the key is looked for in it, which leaves the rest of the address free.
    ASSERT_TRUE(full.trailerUrl());
    EXPECT_TRUE(full.trailerUrl()->contains(u"k1"));
}

} // namespace
} // namespace zelv::test
