// The tracker match index: id evidence with its scores and bonuses, title evidence (exact, then
// loose within the prefix bucket) with the year window, no episodes or channels ever, the series
// look-up, and the sliced build on a fake clock.

#include "ingest/metadata/simkl_match_index.h"

#include "foundation/async/timer_source.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

MediaItem itemOf(const QString& id, MediaItem::Data d = {}) {
    d.id = id;
    if (d.title.isEmpty()) d.title = id;
    return MediaItem(std::move(d));
}

std::optional<QString> idOf(const std::optional<MediaItem>& m) {
    return m ? std::optional<QString>(m->id()) : std::nullopt;
}

TEST(SimklMatchIndexTest, TitleKeysAndLooseMatches) {
    const struct {
        QString title, key;
    } cases[] = {
        {u"[Group] Show Name (2019) S01E02 Complete"_s, u"showname"_s},
        {u"The Office (US) {HD}"_s, u"theoffice"_s},
        {u"Breaking Bad Season 2"_s, u"breakingbad"_s},
        {u"Seasons"_s, u"seasons"_s},
        {u"Pack 3"_s, u"3"_s},
        {u"Am\u00E9lie"_s, u"amlie"_s},
        {u"\u6771\u4EAC"_s, u""_s},
        // Plain ASCII titles: letters lower-cased, everything else out.
        {u"Apollo 13: The Re-Release!"_s, u"apollo13thererelease"_s},
        {u"S.W.A.T."_s, u"swat"_s},
        {u"Se7en"_s, u"se7en"_s},
        {u"The COMPLETE Series"_s, u"theseries"_s},
        {u"Packers"_s, u"packers"_s},
        {u"Dune S2"_s, u"dunes2"_s},
        // Lower-casing beyond ASCII can give an ASCII letter (the Kelvin sign).
        {u"\u212Aing"_s, u"king"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimklMatchIndex::normTitle(c.title), c.key) << c.title.toStdString();
    EXPECT_TRUE(SimklMatchIndex::normKeysLooselyMatch(u"starwars"_s, u"starwarsanewhope"_s));
    EXPECT_FALSE(SimklMatchIndex::normKeysLooselyMatch(u"dune"_s, u"duneparttwo"_s));
    EXPECT_FALSE(SimklMatchIndex::normKeysLooselyMatch(u""_s, u""_s));
}

TEST(SimklMatchIndexTest, IdEvidenceScoresAndBonuses) {
    const MediaItem film = itemOf(u"film"_s, {.playUrl = u"http://a/1.mp4"_s, .tmdbId = 10});
    const MediaItem series = itemOf(u"series"_s, {.kind = MediaKind::series, .tmdbId = 10});
    const MediaItem episode = itemOf(u"ep"_s, {.tmdbId = 10, .imdbId = u"tt1"_s, .seasonNumber = 1});
    const MediaItem live = itemOf(u"live"_s, {.kind = MediaKind::live, .imdbId = u"tt1"_s});
    const MediaItem anilistOnly = itemOf(u"ani"_s, {.anilistId = 3});
    const MediaItem both = itemOf(u"both"_s, {.tmdbId = 20, .imdbId = u"TT2"_s});
    const MediaItem firstTwin = itemOf(u"twin1"_s, {.tvdbId = 5});
    const MediaItem secondTwin = itemOf(u"twin2"_s, {.tvdbId = 5});
    const SimklMatchIndex index({film, series, episode, live, anilistOnly, both, firstTwin, secondTwin});

    const struct {
        SimklIds ids;
        std::optional<QString> want;
    } cases[] = {
        {{.tmdb = 10}, u"series"_s},                               // 44 beats 43
        {{.imdb = u"tt1"_s}, std::nullopt},                        // only an episode and a channel carry it
        {{.tmdb = 20, .imdb = u"tt2"_s, .anilist = 3}, u"both"_s}, // 70 beats 50
        {{.tvdb = 5}, u"twin1"_s},                                 // a tie goes to the first added
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idOf(index.match(c.ids)), c.want);
}

TEST(SimklMatchIndexTest, TitleEvidenceWithTheYearWindow) {
    SimklMatchIndex index;
    index.add(itemOf(u"hope"_s, {.title = u"Star Wars: A New Hope"_s}));
    index.add(itemOf(u"dune2"_s, {.title = u"Dune: Part Two"_s}));
    index.add(itemOf(u"orig"_s, {.title = u"Le Fabuleux Destin"_s, .originalTitle = u"Amelie"_s}));
    for (int year : {2018, 2019, 2020, 2021, 2022})
        index.add(itemOf(u"y"_s + QString::number(year),
                         {.title = u"Yearly"_s + QString::number(year % 2 ? 1 : 0), .year = year}));
    index.add(itemOf(u"undated"_s, {.title = u"Plain"_s}));

    EXPECT_EQ(idOf(index.match({}, u"Star Wars"_s)), u"hope"_s);
    EXPECT_EQ(idOf(index.match({}, u"Dune"_s)), std::nullopt);
    EXPECT_EQ(idOf(index.match({}, u"Amelie"_s)), u"orig"_s);
    EXPECT_EQ(idOf(index.match({}, u"Plain"_s, 1990)), u"undated"_s);
    EXPECT_EQ(idOf(index.match({}, u"  "_s)), std::nullopt);
    // 2018, 2020 and 2022 share a key: only 2020 is within a year of 2020 or 2021.
    EXPECT_EQ(idOf(index.match({}, u"Yearly0"_s, 2021)), u"y2020"_s);
    EXPECT_EQ(idOf(index.match({}, u"Yearly0"_s, 2024)), std::nullopt);
    EXPECT_EQ(idOf(index.match({}, u"Yearly0"_s)), u"y2018"_s);
}

TEST(SimklMatchIndexTest, SeriesByIdAndTheCatalogueWinsTies) {
    const MediaItem series = itemOf(u"s1"_s, {.kind = MediaKind::series, .streamId = u"42"_s});
    const SimklMatchIndex index({series});
    EXPECT_EQ(idOf(index.seriesById(u" 42 "_s)), u"s1"_s);
    EXPECT_EQ(idOf(index.seriesById(u"s1"_s)), u"s1"_s);
    EXPECT_EQ(idOf(index.seriesById(u"43"_s)), std::nullopt);
    EXPECT_EQ(idOf(index.seriesById(std::nullopt)), std::nullopt);

    const MediaItem inCatalogue = itemOf(u"cat"_s, {.tmdbId = 7});
    const MediaItem inHistory = itemOf(u"hist"_s, {.tmdbId = 7});
    EXPECT_EQ(
        idOf(matchSimklIdsToLocal({.tmdb = 7}, {inCatalogue}, {inHistory}, {}, std::nullopt, std::nullopt)),
        u"cat"_s);
}

// Every read of the clock moves it 3 ms on; sleeps answer at once and are counted.
class TickingTimers final : public TimerSource {
public:
    class Ticking final : public Clock {
    public:
        DateTime now() const override { return DateTime::utc(2026, 3, 1, 12); }
        int64_t monotonicMicros() const override {
            const int64_t t = m_t;
            m_t += 3000;
            return t;
        }

    private:
        mutable int64_t m_t = 0;
    };
    QCoro::Task<> sleep(std::chrono::milliseconds ms) override {
        sleeps.append(ms.count());
        co_return;
    }
    std::unique_ptr<LoopTimer> newTimer(std::function<void()>, TimerPrecision) override { return nullptr; }
    const Clock& clock() const override { return m_clock; }
    QList<int64_t> sleeps;

private:
    Ticking m_clock;
};

TEST(SimklMatchIndexTest, BuildAsyncYieldsOnlyAfterSlicesOfWork) {
    QList<MediaItem> items;
    for (int i = 0; i < 10; ++i)
        items.append(itemOf(u"i"_s + QString::number(i), {.tmdbId = i + 1}));

    // Read at items 2, 4, … (3 ms a read): 9 ms at item 6 is a slice, one 1 ms yield.
    TickingTimers sliced;
    const SimklMatchIndex index = runTask(SimklMatchIndex::buildAsync(items, sliced, 2));
    EXPECT_EQ(idOf(index.match({.tmdb = 10})), u"i9"_s);
    EXPECT_EQ(sliced.sleeps, (QList<int64_t>{1}));

    TickingTimers never;
    runTask(SimklMatchIndex::buildAsync(items, never, 0));
    EXPECT_TRUE(never.sleeps.isEmpty());
}

// TMDB numbers films and series apart: a known kind agrees only with its own; an unknown one
// keeps the plain rule (the series without an address still beats the film with one).
TEST(SimklMatchIndexTest, TmdbAgreementIsTyped) {
    const SimklMatchIndex index(
        {itemOf(u"film"_s, {.playUrl = u"http://f"_s, .kind = MediaKind::vod, .tmdbId = 44}),
         itemOf(u"series"_s, {.kind = MediaKind::series, .tmdbId = 44}),
         itemOf(u"lonely-film"_s, {.playUrl = u"http://f"_s, .tmdbId = 45})});
    EXPECT_EQ(idOf(index.match({.tmdb = 44})), u"series"_s);
    EXPECT_EQ(idOf(index.match({.tmdb = 44}, std::nullopt, std::nullopt, MatchKind::film)), u"film"_s);
    EXPECT_EQ(idOf(index.match({.tmdb = 44}, std::nullopt, std::nullopt, MatchKind::show)), u"series"_s);
    EXPECT_FALSE(index.match({.tmdb = 45}, std::nullopt, std::nullopt, MatchKind::show));
    // Other ids agree whatever the kind.
    const SimklMatchIndex imdb({itemOf(u"f"_s, {.playUrl = u"http://f"_s, .imdbId = u"tt9"_s})});
    EXPECT_EQ(idOf(imdb.match({.imdb = u"TT9"_s}, std::nullopt, std::nullopt, MatchKind::show)), u"f"_s);
}

} // namespace
} // namespace zelv::test
