/*
 * Exercises episodes, seasons and series: reading air dates and language lists from loosely typed
 * input, telling upcoming from aired episodes, choosing playable variants and finding an episode
 * by its numbers. Small builders fill a Data struct and move it into the finished object, so a
 * test states just the values it depends on. Air dates are tested both through JSON, with
 * airDateOfJson(), and by direct calls to parseAirDate(). The local time zone is shared state of
 * DateTime, so tests that set it do so through a ZoneGuard.
 */
#include "models/series_info.h"

#include "base/json.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ostream>

using namespace zelv;

namespace zelv {
// GoogleTest finds this function by argument-dependent lookup, so it has to be in the namespace of
// CalendarDate. It makes a failed comparison print an ISO date.
static void PrintTo(const CalendarDate& d, std::ostream* os) {
    *os << d.toIsoString().toStdString();
}
} // namespace zelv

namespace {

// Sets the local zone for one scope and resets it in the destructor, so it is undone even when an
// ASSERT leaves the test early. Guards do not nest: the destructor resets the zone rather than
// putting back an earlier one.
struct ZoneGuard {
    explicit ZoneGuard(const char* zone) { DateTime::setLocalZoneForTesting(QTimeZone(zone)); }
    ~ZoneGuard() { DateTime::resetLocalZone(); }
};

CalendarDate day(int y, int m, int d) {
    return CalendarDate{y, m, d};
}

// An absent "v" is passed on as well, and the {} case expects no date for it.
std::optional<CalendarDate> airDateOfJson(const char* json) {
    const auto doc = JsonDocument::parse(json);
    return SeriesEpisode::parseAirDate(doc.root().toObject().value("v"));
}

// The id is built from both numbers, so episode(1, 2) gets "s1e2" and the title "Episode 2", and
// EpisodeAt identifies its results by them. No play URL or variant is set, so the episode is not
// playable until a test adds one.
SeriesEpisode episode(int64_t season, int64_t number, std::optional<CalendarDate> airDate = std::nullopt) {
    SeriesEpisode::Data d;
    d.id = QStringLiteral("s%1e%2").arg(season).arg(number);
    d.seasonNumber = season;
    d.episodeNumber = number;
    d.title = QStringLiteral("Episode %1").arg(number);
    d.airDate = airDate;
    return SeriesEpisode(std::move(d));
}

// A blank playUrl is allowed and makes a variant that is listed but cannot be played.
EpisodePlayVariant variant(const char* id, const char* playUrl) {
    EpisodePlayVariant::Data d;
    d.id = QString::fromUtf8(id);
    d.label = QStringLiteral("v");
    d.playUrl = QString::fromUtf8(playUrl);
    return EpisodePlayVariant(std::move(d));
}

// The number is stored on the season alone; the episodes keep the season number they were built
// with, so callers must pass matching values.
SeriesSeason season(int64_t number, QList<SeriesEpisode> episodes) {
    SeriesSeason::Data d;
    d.seasonNumber = number;
    d.name = QStringLiteral("Season %1").arg(number);
    d.episodes = std::move(episodes);
    return SeriesSeason(std::move(d));
}

SeriesInfo series(QList<SeriesSeason> seasons) {
    SeriesInfo::Data d;
    d.seriesId = QStringLiteral("show");
    d.name = QStringLiteral("Show");
    d.seasons = std::move(seasons);
    return SeriesInfo(std::move(d));
}

} // namespace

// Zero and negative numbers mean no date, and a fraction of a second is dropped. Text is trimmed
// first and may hold a number or a date; other layouts, such as 09/03/2024, give no date. A
// written date is not shifted to UTC: 01:00 at +05:00 on 9 March would be 8 March there, and 23:30
// at -05:00 would be 10 March, yet both give the 9th.
TEST(SeriesEpisode, ParseAirDateFromJsonValues) {
    ZoneGuard zone("Europe/Paris");
    struct Case {
        const char* json;
        std::optional<CalendarDate> expected;
    };
    const Case cases[] = {
        {R"({"v":0})", std::nullopt},
        {R"({"v":-5})", std::nullopt},
        {R"({"v":""})", std::nullopt},
        {R"({"v":" \t "})", std::nullopt},
        {R"({"v":null})", std::nullopt},
        {R"({"v":true})", std::nullopt},
        {R"({"v":{"d":1}})", std::nullopt},
        {R"({})", std::nullopt},
        // 2023-11-14T22:13:20Z as seconds, milliseconds, a fraction and texts of each
        {R"({"v":1700000000})", day(2023, 11, 14)},
        {R"({"v":1700000000.9})", day(2023, 11, 14)},
        {R"({"v":1700000000000})", day(2023, 11, 14)},
        {R"({"v":" 1700000000 "})", day(2023, 11, 14)},
        {R"({"v":"+1700000000000"})", day(2023, 11, 14)},
        {R"({"v":"-1700000000"})", std::nullopt},
        // The boundary: 10^12 counts seconds, one more counts milliseconds.
        {R"({"v":1000000000000})", day(33658, 9, 27)},
        {R"({"v":1000000000001})", day(2001, 9, 9)},
        {R"({"v":"1000000000001"})", day(2001, 9, 9)},
        // The last representable day, then past it.
        {R"({"v":8640000000000000})", day(275760, 9, 13)},
        {R"({"v":8640000000000001})", std::nullopt},
        {R"({"v":"99999999999999999999"})", std::nullopt},
        {R"({"v":1e300})", std::nullopt},
        // Texts: the date in the first 10 characters, whatever the offset after it.
        {R"({"v":"2024-03-09"})", day(2024, 3, 9)},
        {R"({"v":" 2024-03-09T01:00:00+05:00 "})", day(2024, 3, 9)},
        {R"({"v":"2024-03-09T23:30:00-05:00"})", day(2024, 3, 9)},
        {R"({"v":"2024-03-09 garbage"})", day(2024, 3, 9)},
        {R"({"v":"20240309T233000Z"})", day(2024, 3, 9)},
        {R"({"v":"09/03/2024"})", std::nullopt},
        {R"({"v":"March 9, 2024"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(airDateOfJson(c.json), c.expected);
    }
}

// Digits in a text must give the same day as the number. The values lie on both sides of a day
// change, 86399 being the last second of 1970-01-01 and 86400 the first of the next day, and the
// last value is large enough to count as milliseconds. No zone is set, because numbers give a UTC
// day.
TEST(SeriesEpisode, ParseAirDateOfTextEqualsThatOfNumber) {
    for (int64_t n :
         {int64_t(1), int64_t(86399), int64_t(86400), int64_t(1234567890), int64_t(1234567890123)}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(SeriesEpisode::parseAirDate(QString::number(n)), SeriesEpisode::parseAirDate(n));
    }
    EXPECT_EQ(SeriesEpisode::parseAirDate(1700000000.5), day(2023, 11, 14));
    EXPECT_FALSE(SeriesEpisode::parseAirDate(0));
}

TEST(SeriesEpisode, ParseAirDateKeepsTheValuesOwnDay) {
    // New York is behind UTC, so the two days differ at the times used: 23:30 on 9 March is 04:30Z
    // on the 10th, and 01:00Z on the 10th is 20:00 on the 9th. Converting every DateTime to one
    // common zone would fail one of the two checks.
    ZoneGuard zone("America/New_York");
    // 23:30 in New York is already the next day in UTC.
    EXPECT_EQ(SeriesEpisode::parseAirDate(DateTime::local(2024, 3, 9, 23, 30)), day(2024, 3, 9));
    // A UTC value keeps its UTC day, though it is still the day before in New York.
    EXPECT_EQ(SeriesEpisode::parseAirDate(DateTime::utc(2024, 3, 10, 1, 0)), day(2024, 3, 10));
    // An empty optional is accepted as input and gives no date.
    EXPECT_FALSE(SeriesEpisode::parseAirDate(std::optional<DateTime>()));
    // Numbers always give the UTC day of the instant: 2024-03-10T01:00Z.
    EXPECT_EQ(SeriesEpisode::parseAirDate(int64_t(1710032400)), day(2024, 3, 10));
}

// An episode is upcoming when its air date lies after the clock's local day. One that airs today
// counts as aired, and so does one without a date.
TEST(SeriesEpisode, UpcomingAndCounts) {
    ZoneGuard zone("Asia/Tokyo");
    // One minute before midnight shows that whole days are compared: the 10th is a minute away and
    // still upcoming, while the 9th no longer is.
    const FakeClock clock(DateTime::local(2024, 3, 9, 23, 59));
    EXPECT_TRUE(episode(1, 1, day(2024, 3, 10)).isUpcoming(clock));
    EXPECT_FALSE(episode(1, 1, day(2024, 3, 9)).isUpcoming(clock));
    EXPECT_FALSE(episode(1, 1, day(2023, 12, 31)).isUpcoming(clock));
    EXPECT_FALSE(episode(1, 1).isUpcoming(clock));

    // Of the three episodes just the one dated 10 March is upcoming, which leaves 3 - 1 = 2 aired,
    // the undated one in season 2 among them.
    const SeriesInfo info =
        series({season(1, {episode(1, 1, day(2024, 3, 10)), episode(1, 2, day(2024, 3, 1))}),
                season(2, {episode(2, 1)})});
    EXPECT_EQ(info.episodeCount(), 3);
    EXPECT_EQ(info.upcomingEpisodeCount(clock), 1);
    EXPECT_EQ(info.airedEpisodeCount(clock), 2);
    EXPECT_EQ(series({}).episodeCount(), 0);
}

// Both numbers are padded to at least two digits and never cut: 5 becomes E05, while 123 stays
// E123.
TEST(SeriesEpisode, ShortLabel) {
    struct Case {
        int64_t season, number;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, "S00E00"}, {1, 5, "S01E05"}, {12, 99, "S12E99"}, {2, 123, "S02E123"}, {1000, 1, "S1000E01"}};
    for (const Case& c : cases)
        EXPECT_EQ(episode(c.season, c.number).shortLabel(), QString::fromUtf8(c.expected));
}

// Resolving is needed when neither the episode nor any of its variants has a URL with text in it.
// A blank URL counts as missing, and a single playable variant is enough, wherever it stands in
// the list.
TEST(SeriesEpisode, NeedsPlaybackResolve) {
    struct Case {
        const char* name;
        std::optional<QString> playUrl;
        QList<EpisodePlayVariant> variants;
        bool expected;
    };
    const Case cases[] = {
        {"no url, no variants", std::nullopt, {}, true},
        {"a play url", QStringLiteral("http://x/1.mp4"), {}, false},
        {"blank url, one playable variant",
         QStringLiteral("  "),
         {variant("a", " "), variant("b", "http://x/b")},
         false},
        {"blank url, only blank variants", QStringLiteral(""), {variant("a", ""), variant("b", " \t")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SeriesEpisode e = episode(1, 1).copyWith({.playUrl = c.playUrl, .playVariants = c.variants});
        EXPECT_EQ(e.needsPlaybackResolve(), c.expected);
    }
}

// Without listed variants, an episode with a play URL is turned into one variant that takes over
// its id, URL, resolution, torrent file and headers. The label is the trimmed resolution, or
// "Default" when that is blank.
TEST(SeriesEpisode, EffectiveVariants) {
    SeriesEpisode::Data d = episode(1, 2).data();
    d.playUrl = QStringLiteral("  http://x/e2.mkv ");
    d.resolution = QStringLiteral("  ");
    d.torrentFile = QStringLiteral("e2.mkv");
    d.httpHeaders.insert(QStringLiteral("Referer"), QStringLiteral("http://x/"));
    const SeriesEpisode e(d);

    const QList<EpisodePlayVariant> own = e.effectiveVariants();
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].id(), e.id());
    EXPECT_EQ(own[0].label(), QStringLiteral("Default"));
    EXPECT_EQ(own[0].playUrl(), QStringLiteral("http://x/e2.mkv"));
    // The resolution keeps its two blanks; trimming applies to the URL and to the label, not to
    // this field.
    EXPECT_EQ(own[0].resolution(), QStringLiteral("  "));
    EXPECT_EQ(own[0].torrentFile(), QStringLiteral("e2.mkv"));
    EXPECT_EQ(own[0].httpHeaders(), e.httpHeaders());
    EXPECT_FALSE(own[0].subtitle());
    EXPECT_TRUE(own[0].audioLanguages().isEmpty());

    EXPECT_EQ(e.copyWith({.resolution = QStringLiteral(" 720p ")}).effectiveVariants()[0].label(),
              QStringLiteral("720p"));

    // The episode still has its own play URL, but a listed variant takes precedence and the two
    // are not merged.
    const auto listed = e.copyWith({.playVariants = QList{variant("a", "http://x/a")}}).effectiveVariants();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id(), QStringLiteral("a"));

    // A missing URL and a blank one both give an empty list rather than a variant that cannot be
    // played, so callers must not assume a first element.
    EXPECT_TRUE(episode(1, 3).effectiveVariants().isEmpty());
    EXPECT_TRUE(episode(1, 3).copyWith({.playUrl = QStringLiteral(" ")}).effectiveVariants().isEmpty());
}

TEST(SeriesEpisode, CopyWithReplacesOnlyWhatIsNamed) {
    SeriesEpisode::Data d = episode(3, 4, day(2024, 1, 2)).data();
    // Differs from the default "mp4" checked at the end, so a copy that dropped this field could
    // not pass.
    d.containerExtension = QStringLiteral("mkv");
    d.plot = QStringLiteral("Plot");
    d.httpHeaders.insert(QStringLiteral("A"), QStringLiteral("1"));
    const SeriesEpisode e(d);

    const SeriesEpisode same = e.copyWith({});
    EXPECT_EQ(same.title(), e.title());
    EXPECT_EQ(same.plot(), QStringLiteral("Plot"));
    EXPECT_EQ(same.airDate(), day(2024, 1, 2));

    // Designated initializers must follow the order in which the fields are declared, so another
    // override goes in at its declared place, not simply at the end.
    const SeriesEpisode changed = e.copyWith({.title = QStringLiteral("New"),
                                              .duration = Duration(std::chrono::minutes(42)),
                                              .airDate = day(2025, 5, 6),
                                              .torrentFile = QStringLiteral("f.mkv")});
    EXPECT_EQ(changed.title(), QStringLiteral("New"));
    EXPECT_EQ(changed.duration(), Duration(std::chrono::minutes(42)));
    EXPECT_EQ(changed.airDate(), day(2025, 5, 6));
    EXPECT_EQ(changed.torrentFile(), QStringLiteral("f.mkv"));
    EXPECT_EQ(changed.plot(), QStringLiteral("Plot"));
    EXPECT_EQ(changed.id(), e.id());
    EXPECT_EQ(changed.seasonNumber(), 3);
    EXPECT_EQ(changed.episodeNumber(), 4);
    EXPECT_EQ(changed.containerExtension(), QStringLiteral("mkv"));
    EXPECT_EQ(changed.httpHeaders(), e.httpHeaders());
    // The original is untouched.
    EXPECT_EQ(e.title(), QStringLiteral("Episode 4"));
    EXPECT_EQ(SeriesEpisode().containerExtension(), QStringLiteral("mp4"));
}

// The search covers every season with the wanted number, in list order, and the first match wins.
// Episode 3 is missing from the first season 1 and is found in the second; episode 1 is in both
// and gives "Episode 1", not "dup".
TEST(SeriesInfo, EpisodeAt) {
    const SeriesInfo info =
        series({season(1, {episode(1, 1), episode(1, 2)}), season(2, {episode(2, 1)}),
                // a second season 1 that holds the episode the first lacks
                season(1, {episode(1, 3), episode(1, 1).copyWith({.title = QStringLiteral("dup")})})});
    // Ends the test on an empty result, since the next line dereferences the same lookup.
    ASSERT_TRUE(info.episodeAt(1, 2));
    EXPECT_EQ(info.episodeAt(1, 2)->id(), QStringLiteral("s1e2"));
    EXPECT_EQ(info.episodeAt(1, 3)->id(), QStringLiteral("s1e3"));
    EXPECT_EQ(info.episodeAt(1, 1)->title(), QStringLiteral("Episode 1"));
    EXPECT_EQ(info.episodeAt(2, 1)->id(), QStringLiteral("s2e1"));
    EXPECT_FALSE(info.episodeAt(2, 2));
    EXPECT_FALSE(info.episodeAt(3, 1));
}

// A string is split at commas, and the elements of an array are turned into text. Pieces are
// trimmed and blank ones dropped, while order and repeats are kept. Inside an array 5, null and
// true become "5", "null" and "true", but a bare 7 or true gives an empty list, as does a missing
// key.
TEST(SeriesInfo, LanguageList) {
    struct Case {
        const char* json;
        std::initializer_list<const char*> expected;
    };
    const Case cases[] = {
        {R"({"v":"en, fr, ,de"})", {"en", "fr", "de"}},
        {R"({"v":["en", 5, " ", null, true]})", {"en", "5", "null", "true"}},
        {R"({"v":[" en ", "en"]})", {"en", "en"}},
        {R"({"v":"en|fr"})", {"en|fr"}},
        {R"({"v":true})", {}},
        {R"({"v":"   "})", {}},
        {R"({"v":7})", {}},
        {R"({"v":{"a":"en"}})", {}},
        {R"({})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto doc = JsonDocument::parse(c.json);
        QStringList expected;
        for (const char* e : c.expected)
            expected.append(QString::fromUtf8(e));
        EXPECT_EQ(languageListFromJson(doc.root().toObject().value("v")), expected);
    }
}
