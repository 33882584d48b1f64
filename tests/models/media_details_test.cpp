/*
 * Pins the JSON form and the derived values of media details and their nested cast members,
 * seasons, episodes and play variants. Sample builders nest into one another, and their output is
 * compared as exact text, so key order and the choice between null and an omitted key are part of
 * the contract. The reader tests separate three outcomes: a value is converted, an element is
 * skipped, or the read throws JsonFormatError. A refused nested object is skipped by the list that
 * holds it, while a wrong type in an object's own field fails that object. The remaining tests
 * cover copying, trailer links and display labels.
 */
#include "models/media_details.h"

#include "base/json.h"
#include "support/log_capture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zelv;

namespace {

// Decodes as UTF-8, which the expected display labels need because their "·" separator is not
// ASCII.
QString q(const char* s) {
    return QString::fromUtf8(s);
}

QStringList texts(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items)
        out.append(q(s));
    return out;
}

// The document is a named local, so it is still alive while fromJson walks its root, and it is
// destroyed before the caller looks at the result.
template <typename T> T read(const std::string& json) {
    const auto doc = JsonDocument::parse(json);
    return T::fromJson(doc.root().toObject());
}

// Gives each key of the written form a value, so a dropped or swapped field shows up in the text.
// It must be changed together with kSampleVariantJson, which spells out the same variant.
EpisodePlayVariant sampleVariant() {
    HeaderMap headers;
    headers.insert(q("Referer"), q("https://cdn/"));
    return EpisodePlayVariant({.id = q("v1"),
                               .label = q("1080p FR"),
                               .playUrl = q("https://cdn/e1-1080.mkv"),
                               .subtitle = q("Remux"),
                               .resolution = q("1080p"),
                               .videoCodec = q("hevc"),
                               .audioCodec = q("eac3"),
                               .hdr = q("HDR10"),
                               .torrentFile = q("e1.mkv"),
                               .audioLanguages = texts({"fr", "en"}),
                               .subtitleLanguages = texts({"en"}),
                               .httpHeaders = headers});
}

// Carries one variant and its own headers, so that headers at the two levels can be told apart:
// User-Agent here, Referer in the variant. The duration of 2700000 ms is 45 minutes.
SeriesEpisodeDetails sampleEpisode() {
    HeaderMap headers;
    headers.insert(q("User-Agent"), q("Zelv"));
    return SeriesEpisodeDetails({.id = q("e1"),
                                 .episodeNumber = 1,
                                 .seasonNumber = 2,
                                 .title = q("Pilot"),
                                 .plot = q("It begins."),
                                 .thumbnailUrl = q("https://img/e1.jpg"),
                                 .duration = millisToDuration(2700000),
                                 .airDate = CalendarDate{2024, 3, 9},
                                 .playUrl = q("https://cdn/e1.mkv"),
                                 .tmdbId = 555,
                                 .torrentFile = q("e1.mkv"),
                                 .resolution = q("1080p"),
                                 .playVariants = {sampleVariant()},
                                 .httpHeaders = headers});
}

// Mixes set and absent optionals so that the writer is seen producing both. The full-form test
// spells this object out as text, so a change here must be repeated there; the copy test also
// relies on the title, plot and ids being set.
MediaDetails sampleDetails() {
    return MediaDetails(
        {.id = q("tmdb:tv:1"),
         .title = q("Show"),
         .mediaItemId = q("item-1"),
         .tmdbId = 1,
         .simklId = q("s1"),
         .traktId = q("t1"),
         .anilistId = 2,
         .imdbId = q("tt1"),
         .tvdbId = 3,
         .plot = q("Plot \"quoted\""),
         .posterUrl = q("https://img/p.jpg"),
         .backdropUrl = q("https://img/b.jpg"),
         .genres = texts({"Drama", "Crime"}),
         .rating = 8.0,
         .year = 2024,
         .runtime = millisToDuration(3600000),
         .cast = {CastMember({.name = q("Ann"),
                              .character = q("Kim"),
                              .profileUrl = q("https://img/a.jpg"),
                              .order = 0}),
                  CastMember(
                      {.name = q("Bob"), .character = std::nullopt, .profileUrl = std::nullopt, .order = 1})},
         .trailerUrl = std::nullopt,
         .trailerKey = q("abc"),
         .collectionId = 10,
         .collectionName = q("Saga"),
         .seasons = {SeriesSeasonDetails({.seasonNumber = 2,
                                          .name = q("Season 2"),
                                          .posterUrl = std::nullopt,
                                          .episodes = {sampleEpisode()}})},
         .seasonNumber = std::nullopt,
         .episodeNumber = std::nullopt,
         .tags = texts({"4k"}),
         .contentRating = q("TV-MA"),
         .studio = q("HBO"),
         .originalTitle = q("Show"),
         .releaseDate = q("2024-01-05"),
         .updatedAt = DateTime::utc(2024, 5, 1, 10, 20, 30, 123)});
}

// Used both alone and spliced into the full MediaDetails text, so it has to stay compact, with no
// spaces or line breaks between tokens.
const char* kSampleVariantJson =
    R"({"id":"v1","label":"1080p FR","playUrl":"https://cdn/e1-1080.mkv","subtitle":"Remux","resolution":"1080p",)"
    R"("videoCodec":"hevc","audioCodec":"eac3","hdr":"HDR10","torrentFile":"e1.mkv","audioLanguages":["fr","en"],)"
    R"("subtitleLanguages":["en"],"httpHeaders":{"Referer":"https://cdn/"}})";

} // namespace

// --- MediaDetails ---------------------------------------------------------------------------

TEST(MediaDetails, OnlyIdReadsDefaultsAndWritesEveryKey) {
    // The id is the one key that must be present. Absent texts read as empty, absent lists as
    // empty lists and absent optionals as nullopt.
    const MediaDetails d = read<MediaDetails>(R"({"id":"x"})");
    EXPECT_EQ(d.id(), q("x"));
    EXPECT_EQ(d.title(), QString());
    EXPECT_TRUE(d.genres().isEmpty() && d.cast().isEmpty() && d.seasons().isEmpty() && d.tags().isEmpty());
    EXPECT_FALSE(d.mediaItemId() || d.tmdbId() || d.rating() || d.runtime() || d.updatedAt() ||
                 d.releaseDate());
    // Absent optionals are written as null and empty lists as [], so the set of keys does not
    // depend on the content. Episodes differ: they leave some keys out.
    EXPECT_EQ(
        d.toJson(),
        R"({"id":"x","title":"","mediaItemId":null,"tmdbId":null,"simklId":null,"traktId":null,)"
        R"("anilistId":null,"imdbId":null,"tvdbId":null,"plot":null,"posterUrl":null,"backdropUrl":null,)"
        R"("genres":[],"rating":null,"year":null,"runtimeMs":null,"cast":[],"trailerUrl":null,)"
        R"("trailerKey":null,"collectionId":null,"collectionName":null,"seasons":[],"seasonNumber":null,)"
        R"("episodeNumber":null,"tags":[],"contentRating":null,"studio":null,"originalTitle":null,)"
        R"("releaseDate":null,"updatedAt":null})");
}

TEST(MediaDetails, FullFormInFieldOrderAndRoundTrip) {
    const std::string json = sampleDetails().toJson();
    // Numbers keep their kind in the text: the rating of 8 is written as 8.0 because it is a
    // floating-point value, while the ids and the year have no fraction. The runtime is written in
    // milliseconds, so one hour becomes 3600000.
    const std::string expected =
        R"({"id":"tmdb:tv:1","title":"Show","mediaItemId":"item-1","tmdbId":1,"simklId":"s1","traktId":"t1",)"
        R"("anilistId":2,"imdbId":"tt1","tvdbId":3,"plot":"Plot \"quoted\"","posterUrl":"https://img/p.jpg",)"
        R"("backdropUrl":"https://img/b.jpg","genres":["Drama","Crime"],"rating":8.0,"year":2024,)"
        R"("runtimeMs":3600000,"cast":[{"name":"Ann","character":"Kim","profileUrl":"https://img/a.jpg","order":0},)"
        R"({"name":"Bob","character":null,"profileUrl":null,"order":1}],"trailerUrl":null,"trailerKey":"abc",)"
        R"("collectionId":10,"collectionName":"Saga","seasons":[{"seasonNumber":2,"name":"Season 2",)"
        R"("posterUrl":null,"episodes":[{"id":"e1","episodeNumber":1,"seasonNumber":2,"title":"Pilot",)"
        R"("plot":"It begins.","thumbnailUrl":"https://img/e1.jpg","durationMs":2700000,"airDate":"2024-03-09",)"
        R"("playUrl":"https://cdn/e1.mkv","tmdbId":555,"torrentFile":"e1.mkv","resolution":"1080p",)"
        R"("playVariants":[)" +
        std::string(kSampleVariantJson) +
        R"(],"httpHeaders":{"User-Agent":"Zelv"}}]}],"seasonNumber":null,"episodeNumber":null,"tags":["4k"],)"
        R"("contentRating":"TV-MA","studio":"HBO","originalTitle":"Show","releaseDate":"2024-01-05",)"
        R"("updatedAt":"2024-05-01T10:20:30.123Z"})";
    EXPECT_EQ(json, expected);

    const MediaDetails back = read<MediaDetails>(json);
    // Comparing the rewritten text covers the whole tree at once; the checks below add what equal
    // text alone would not prove about the parsed values.
    EXPECT_EQ(back.toJson(), json);
    EXPECT_EQ(back.runtime(), Duration(std::chrono::hours(1)));
    EXPECT_TRUE(back.updatedAt()->isUtc());
    // The size checks are ASSERTs because the lines after them index into the lists, which would
    // be out of range if reading had dropped the element.
    ASSERT_EQ(back.seasons().size(), 1);
    ASSERT_EQ(back.seasons()[0].episodes().size(), 1);
    EXPECT_EQ(back.seasons()[0].episodes()[0].airDate(), (CalendarDate{2024, 3, 9}));
}

TEST(MediaDetails, LocalUpdateTimeKeepsItsForm) {
    // Sets the process-wide local zone and restores it in the destructor, so the later tests are
    // unaffected even if this one leaves early. It must be declared before the first local
    // DateTime is built.
    struct ZoneGuard {
        ZoneGuard() { DateTime::setLocalZoneForTesting(QTimeZone("Europe/Berlin")); }
        ~ZoneGuard() { DateTime::resetLocalZone(); }
    } zone;
    const MediaDetails d = MediaDetails(
        {.id = q("x"), .title = q("t"), .updatedAt = DateTime::local(2024, 5, 1, 12, 0, 0, 5, 7)});
    const std::string json = d.toJson();
    // A local time is written without the trailing Z, and the reader takes that absence as local.
    // The fraction grows to six digits when there are microseconds: 5 ms and 7 µs give .005007,
    // whereas the UTC sample with whole milliseconds ends in .123Z.
    EXPECT_NE(json.find(R"("updatedAt":"2024-05-01T12:00:00.005007")"), std::string::npos);
    const MediaDetails back = read<MediaDetails>(json);
    EXPECT_FALSE(back.updatedAt()->isUtc());
    EXPECT_EQ(back.updatedAt()->micros(), d.updatedAt()->micros());
}

TEST(MediaDetails, ReaderAcceptsNumbersAndKeepsTexts) {
    // Integer fields accept fractions and drop them toward zero, so 12.9 becomes 12 and -3.7
    // becomes -3, not -4. Texts and list items keep their spaces, and empty items stay. An
    // unreadable updatedAt becomes absent instead of failing the read, while releaseDate is free
    // text and is kept as it stands.
    const MediaDetails d = read<MediaDetails>(
        R"({"id":" x ","title":" T ","tmdbId":12.9,"anilistId":-3.7,"year":2024.0,"rating":7,"runtimeMs":5400000,)"
        R"("updatedAt":"not a date","releaseDate":"circa 1999","genres":[" a ",""],"plot":null,"cast":null})");
    EXPECT_EQ(d.id(), q(" x "));
    EXPECT_EQ(d.title(), q(" T "));
    EXPECT_EQ(d.tmdbId(), 12);
    EXPECT_EQ(d.anilistId(), -3);
    EXPECT_EQ(d.year(), 2024);
    EXPECT_EQ(d.rating(), 7.0);
    EXPECT_EQ(d.runtime(), Duration(std::chrono::minutes(90)));
    EXPECT_FALSE(d.updatedAt());
    EXPECT_EQ(d.releaseDate(), q("circa 1999"));
    EXPECT_EQ(d.genres(), texts({" a ", ""}));
    EXPECT_FALSE(d.plot());
    // An explicit offset is converted to UTC: 12:00 at +02:00 is 10:00 UTC.
    EXPECT_EQ(read<MediaDetails>(R"({"id":"x","updatedAt":"2024-05-01T12:00:00+02:00"})").updatedAt(),
              DateTime::utc(2024, 5, 1, 10));
}

TEST(MediaDetails, ReaderFailsOnWrongTypes) {
    // Each row breaks one rule. The id has no default, so a missing or null one throws. runtimeMs
    // must be an integer token: even 5.0 is refused, unlike year, where 2024.0 is accepted. An
    // updatedAt of the wrong type throws, though a text that is no date does not. Lists of texts
    // are strict about their items, so one bad genre fails the whole object.
    const char* cases[] = {
        R"({})",
        R"({"id":null})",
        R"({"id":7})",
        R"({"id":"x","title":5})",
        R"({"id":"x","plot":false})",
        R"({"id":"x","tmdbId":"12"})",
        R"({"id":"x","rating":"8.1"})",
        R"({"id":"x","runtimeMs":1.5})",
        R"({"id":"x","runtimeMs":5.0})",
        R"({"id":"x","runtimeMs":"5000"})",
        R"({"id":"x","genres":"Drama"})",
        R"({"id":"x","genres":["Drama",1]})",
        R"({"id":"x","tags":[null]})",
        R"({"id":"x","cast":{"name":"A"}})",
        R"({"id":"x","seasons":"1"})",
        R"({"id":"x","updatedAt":1714557600})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_THROW(read<MediaDetails>(json), JsonFormatError);
    }
}

TEST(MediaDetails, BadCastMembersAndSeasonsAreSkipped) {
    // Must exist before the read, since the warnings counted at the end are logged while reading.
    test::LogCapture log;
    // Of the five cast entries, 1 and "Ann" are not objects, the one with name 5 is refused, and
    // Bob and {} remain, the latter with default values. Of the three seasons, null is passed
    // over, "one" is refused and 1.5 is read as 1. That makes two refused objects and so two
    // warnings.
    const MediaDetails d = read<MediaDetails>(
        R"({"id":"x","cast":[1,"Ann",{"name":"Bob","order":2.9},{"name":5},{}],)"
        R"("seasons":[null,{"seasonNumber":"one"},{"seasonNumber":1.5,"name":"S1","episodes":[3,"e",{"id":"e1"}]}]})");
    ASSERT_EQ(d.cast().size(), 2);
    EXPECT_EQ(d.cast()[0].name(), q("Bob"));
    EXPECT_EQ(d.cast()[0].order(), 2);
    EXPECT_EQ(d.cast()[1].name(), QString());
    EXPECT_EQ(d.cast()[1].order(), 0);
    ASSERT_EQ(d.seasons().size(), 1);
    EXPECT_EQ(d.seasons()[0].seasonNumber(), 1);
    ASSERT_EQ(d.seasons()[0].episodes().size(), 1);
    EXPECT_EQ(d.seasons()[0].episodes()[0].id(), q("e1"));
    // Elements of the wrong kind are passed over silently; refused objects are logged.
    EXPECT_EQ(log.messages(LogLevel::Warning).size(), 2);
}

TEST(MediaDetails, CopyWith) {
    const MediaDetails d = sampleDetails();
    const MediaDetails same = d.copyWith({});
    EXPECT_EQ(same.toJson(), d.toJson());

    // An argument that holds an empty value is still a value: the empty QStringList clears the
    // genres. Because nullopt means unchanged, this call has no way to make a set plot absent
    // again.
    const MediaDetails changed = d.copyWith({.title = q("New"),
                                             .tmdbId = 99,
                                             .plot = std::nullopt,
                                             .genres = QStringList(),
                                             .rating = 6.5,
                                             .updatedAt = DateTime::utc(2025, 1, 1)});
    EXPECT_EQ(changed.title(), q("New"));
    EXPECT_EQ(changed.tmdbId(), 99);
    EXPECT_EQ(changed.plot(), d.plot()); // nullopt keeps
    EXPECT_TRUE(changed.genres().isEmpty());
    EXPECT_EQ(changed.rating(), 6.5);
    EXPECT_EQ(changed.updatedAt(), DateTime::utc(2025, 1, 1));
    // Fields copyWith does not offer stay as they were.
    EXPECT_EQ(changed.id(), d.id());
    EXPECT_EQ(changed.imdbId(), d.imdbId());
    EXPECT_EQ(changed.runtime(), d.runtime());
    EXPECT_EQ(changed.collectionName(), d.collectionName());
    // The copy is a separate object; the one it was made from must not change.
    EXPECT_EQ(d.title(), q("Show"));
}

TEST(MediaDetails, Trailer) {
    struct Case {
        std::optional<QString> url, key;
        std::optional<QString> expected;
        bool has;
    };
    // A non-empty URL wins over the key and is returned untouched, and no trimming is done, so a
    // single space counts as a trailer. The key is percent-encoded into the watch link: in "a&b c"
    // a raw & would end the v parameter, so it becomes a%26b%20c. hasTrailer must agree with
    // whether a link comes out.
    const Case cases[] = {
        {q("https://vimeo.com/1"), q("abc"), q("https://vimeo.com/1"), true},
        {q(""), q("abc"), q("https://www.youtube.com/watch?v=abc"), true},
        {std::nullopt, q("a&b c"), q("https://www.youtube.com/watch?v=a%26b%20c"), true},
        {q(""), q(""), std::nullopt, false},
        {std::nullopt, std::nullopt, std::nullopt, false},
        {q(" "), std::nullopt, q(" "), true},
    };
    for (const Case& c : cases) {
        const MediaDetails d({.id = q("x"), .title = q("t"), .trailerUrl = c.url, .trailerKey = c.key});
        EXPECT_EQ(d.youtubeTrailerUrl(), c.expected);
        EXPECT_EQ(d.hasTrailer(), c.has);
    }
}

// --- SeriesSeasonDetails and CastMember -----------------------------------------------------

TEST(SeriesSeasonDetails, ReaderDefaultsAndEpisodesOfOtherKinds) {
    // Numbers and text are skipped in the episode list, leaving one episode. A season without a
    // number reads as 0, and so do the missing season and episode numbers inside the episode.
    const auto s = read<SeriesSeasonDetails>(R"({"episodes":[1,"text",{"id":"e1","title":"One"}]})");
    EXPECT_EQ(s.seasonNumber(), 0);
    EXPECT_EQ(s.name(), QString());
    EXPECT_FALSE(s.posterUrl());
    ASSERT_EQ(s.episodes().size(), 1);
    EXPECT_EQ(s.episodes()[0].title(), q("One"));
    EXPECT_EQ(
        s.toJson(),
        R"({"seasonNumber":0,"name":"","posterUrl":null,"episodes":[{"id":"e1","episodeNumber":0,)"
        R"("seasonNumber":0,"title":"One","plot":null,"thumbnailUrl":null,"durationMs":null,"playUrl":null,)"
        R"("tmdbId":null,"torrentFile":null,"resolution":null,"playVariants":[]}]})");
    // Read directly, a season throws on a wrong type. Inside MediaDetails the same failure would
    // only drop that season.
    EXPECT_THROW(read<SeriesSeasonDetails>(R"({"name":1})"), JsonFormatError);
    EXPECT_THROW(read<SeriesSeasonDetails>(R"({"episodes":{}})"), JsonFormatError);
}

TEST(CastMember, RoundTripAndTypes) {
    // Truncation is toward zero for negative values too, so -1.5 is read as -1 and written back as
    // -1.
    const CastMember m = read<CastMember>(R"({"name":"Ann","character":null,"order":-1.5})");
    EXPECT_EQ(m.order(), -1);
    EXPECT_FALSE(m.character());
    EXPECT_EQ(m.toJson(), R"({"name":"Ann","character":null,"profileUrl":null,"order":-1})");
    EXPECT_THROW(read<CastMember>(R"({"order":"1"})"), JsonFormatError);
    EXPECT_THROW(read<CastMember>(R"({"profileUrl":1})"), JsonFormatError);
}

// --- SeriesEpisodeDetails --------------------------------------------------------------------

TEST(SeriesEpisodeDetails, TextVariantsAreNumberedAndEmptyObjectsDropped) {
    // The two lists run in parallel: labels[i] belongs to expected[i], so they need the same
    // length.
    struct Case {
        const char* name;
        const char* json;
        QList<std::pair<const char*, const char*>> expected; // id, play URL
        QStringList labels;
    };
    const Case cases[] = {
        {"a URL text, then an object without URL",
         R"({"id":"ep1","variants":["  http://x/a  ",{"url":" "}]})",
         {{"ep1-v0", "http://x/a"}},
         texts({"Version 1"})},
        {"an object, then a URL text",
         R"({"id":"ep1","variants":[{"id":"hd","url":"http://x/hd"},"http://x/b"]})",
         {{"hd", "http://x/hd"}, {"ep1-v1", "http://x/b"}},
         texts({"Version", "Version 2"})},
        {"playVariants wins over variants",
         R"({"id":"e","playVariants":["http://x/p"],"variants":["http://x/v"]})",
         {{"e-v0", "http://x/p"}},
         texts({"Version 1"})},
        {"null playVariants falls back",
         R"({"id":"e","playVariants":null,"variants":["http://x/v"]})",
         {{"e-v0", "http://x/v"}},
         texts({"Version 1"})},
        {"a non-array playVariants gives none",
         R"({"id":"e","playVariants":"http://x/p","variants":["http://x/v"]})",
         {},
         {}},
        {"blank texts and other kinds skipped",
         R"({"id":"e","variants":[" ",5,null,[],"http://x/1"]})",
         {{"e-v0", "http://x/1"}},
         texts({"Version 1"})},
        {"a missing id reads as null",
         R"({"variants":["http://x/1"]})",
         {{"null-v0", "http://x/1"}},
         texts({"Version 1"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = read<SeriesEpisodeDetails>(c.json);
        // A size mismatch ends the whole test, so the rows after it are not run; going on would
        // index past the end of the shorter list.
        ASSERT_EQ(e.playVariants().size(), c.expected.size());
        for (qsizetype i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(e.playVariants()[i].id(), q(c.expected[i].first));
            EXPECT_EQ(e.playVariants()[i].playUrl(), q(c.expected[i].second));
            EXPECT_EQ(e.playVariants()[i].label(), c.labels[i]);
        }
    }
}

TEST(SeriesEpisodeDetails, AirDateAliasesAndTorrentFile) {
    struct Case {
        const char* json;
        std::optional<CalendarDate> airDate;
        std::optional<QString> torrentFile;
    };
    // The first alias that is not null is chosen, and only then is it parsed. So "02/02/2020"
    // gives no date even though releaseDate is readable, and a blank torrentFile is trimmed to
    // empty text and still hides fileHint. A number is taken as seconds since the epoch:
    // 1700000000 falls on 2023-11-14 in UTC. A timestamp keeps just its date.
    const Case cases[] = {
        {R"({"releaseDate":"2024-03-09"})", CalendarDate{2024, 3, 9}, std::nullopt},
        {R"({"air_date":"2023-01-02T20:00:00Z"})", CalendarDate{2023, 1, 2}, std::nullopt},
        {R"({"airDate":null,"releaseDate":null,"air_date":1700000000})", CalendarDate{2023, 11, 14},
         std::nullopt},
        {R"({"airDate":"2020-02-02","releaseDate":"2024-03-09"})", CalendarDate{2020, 2, 2}, std::nullopt},
        {R"({"airDate":"02/02/2020","releaseDate":"2024-03-09"})", std::nullopt, std::nullopt},
        {R"({"airDate":true})", std::nullopt, std::nullopt},
        {R"({"torrentFile":null,"fileHint":"  Show S01E01.mkv "})", std::nullopt, q("Show S01E01.mkv")},
        {R"({"torrentFile":" ","fileHint":"b.mkv"})", std::nullopt, q("")},
        {R"({"fileHint":null})", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto e = read<SeriesEpisodeDetails>(c.json);
        EXPECT_EQ(e.airDate(), c.airDate);
        EXPECT_EQ(e.torrentFile(), c.torrentFile);
    }
}

TEST(SeriesEpisodeDetails, ReaderTypesAndHeaders) {
    // Trimming differs by field: resolution is trimmed but the episode's playUrl is not, whereas a
    // variant's playUrl is. A null title reads as empty text.
    const auto e = read<SeriesEpisodeDetails>(
        R"({"id":"e","episodeNumber":3.9,"seasonNumber":-1.2,"title":null,"durationMs":60000,"tmdbId":7.5,)"
        R"("playUrl":" http://x/e ","resolution":" 720p ","headers":{"Referer":"r"},"ua":"UA"})");
    EXPECT_EQ(e.episodeNumber(), 3);
    EXPECT_EQ(e.seasonNumber(), -1);
    EXPECT_EQ(e.title(), QString());
    EXPECT_EQ(e.duration(), Duration(std::chrono::minutes(1)));
    EXPECT_EQ(e.tmdbId(), 7);
    EXPECT_EQ(e.playUrl(), q(" http://x/e ")); // not trimmed
    EXPECT_EQ(e.resolution(), q("720p"));
    // The ua value is stored as a User-Agent entry after those from the headers object; entries()
    // exposes the order, so the comparison checks that as well.
    EXPECT_EQ(e.httpHeaders().entries(),
              (QList<std::pair<QString, QString>>{{q("Referer"), q("r")}, {q("User-Agent"), q("UA")}}));

    // A wrong type in the preferred alias is not rescued by the next one: torrentFile 1 throws
    // although fileHint is a valid text. The duration has to be an integer, while fractions are
    // fine for the episode number and tmdbId.
    const char* failing[] = {
        R"({"id":5})",
        R"({"episodeNumber":"3"})",
        R"({"title":[]})",
        R"({"durationMs":1.5})",
        R"({"durationMs":"60000"})",
        R"({"playUrl":1})",
        R"({"torrentFile":1,"fileHint":"a"})",
        R"({"fileHint":false})",
        R"({"resolution":1080})",
        R"({"tmdbId":"5"})",
    };
    for (const char* json : failing) {
        SCOPED_TRACE(json);
        EXPECT_THROW(read<SeriesEpisodeDetails>(json), JsonFormatError);
    }
}

TEST(SeriesEpisodeDetails, UnreadableVariantObjectsAreSkipped) {
    test::LogCapture log;
    // Label 5 makes the first variant unreadable. It is dropped with one warning, and the episode
    // and its second variant are still read.
    const auto e = read<SeriesEpisodeDetails>(
        R"({"id":"e","playVariants":[{"label":5,"url":"http://x/bad"},{"label":"ok","url":"http://x/ok"}]})");
    ASSERT_EQ(e.playVariants().size(), 1);
    EXPECT_EQ(e.playVariants()[0].label(), q("ok"));
    EXPECT_EQ(log.messages(LogLevel::Warning).size(), 1);
}

TEST(SeriesEpisodeDetails, WriterOmitsAbsentAirDateAndEmptyHeaders) {
    // airDate and httpHeaders are the two keys left out when there is nothing to write; the other
    // absent values appear as null and the empty variant list as [].
    const SeriesEpisodeDetails bare({.id = q("e"), .episodeNumber = 1, .seasonNumber = 1, .title = q("t")});
    EXPECT_EQ(bare.toJson(),
              R"({"id":"e","episodeNumber":1,"seasonNumber":1,"title":"t","plot":null,"thumbnailUrl":null,)"
              R"("durationMs":null,"playUrl":null,"tmdbId":null,"torrentFile":null,"resolution":null,)"
              R"("playVariants":[]})");
    // Duration counts microseconds here. The year 987 is padded to four digits when written, and
    // the read below confirms that the padded form gives the same date.
    const SeriesEpisodeDetails dated({.id = q("e"),
                                      .episodeNumber = 1,
                                      .seasonNumber = 1,
                                      .title = q("t"),
                                      .duration = Duration(1999999), // 1999.999 ms, written truncated
                                      .airDate = CalendarDate{987, 3, 9}});
    const std::string json = dated.toJson();
    EXPECT_NE(json.find(R"("durationMs":1999,"airDate":"0987-03-09","playUrl")"), std::string::npos);
    EXPECT_EQ(read<SeriesEpisodeDetails>(json).airDate(), (CalendarDate{987, 3, 9}));
}

TEST(SeriesEpisodeDetails, RoundTrip) {
    const SeriesEpisodeDetails e = sampleEpisode();
    const SeriesEpisodeDetails back = read<SeriesEpisodeDetails>(e.toJson());
    EXPECT_EQ(back.toJson(), e.toJson());
    // Headers are also compared as objects, at the episode level and inside the variant, so that a
    // loss at either level is reported directly.
    EXPECT_EQ(back.httpHeaders(), e.httpHeaders());
    ASSERT_EQ(back.playVariants().size(), 1);
    EXPECT_EQ(back.playVariants()[0].httpHeaders(), sampleVariant().httpHeaders());
}

TEST(SeriesEpisodeDetails, CopyWith) {
    const SeriesEpisodeDetails e = sampleEpisode();
    EXPECT_EQ(e.copyWith({}).toJson(), e.toJson());
    // The empty variant list and the empty HeaderMap are values, not "unchanged", so they clear
    // what the sample episode had. Fields that are not named keep their values.
    const SeriesEpisodeDetails c = e.copyWith({.title = q("New"),
                                               .playUrl = q("http://x/new"),
                                               .playVariants = QList<EpisodePlayVariant>(),
                                               .httpHeaders = HeaderMap()});
    EXPECT_EQ(c.title(), q("New"));
    EXPECT_EQ(c.playUrl(), q("http://x/new"));
    EXPECT_TRUE(c.playVariants().isEmpty());
    EXPECT_TRUE(c.httpHeaders().isEmpty());
    EXPECT_EQ(c.id(), e.id());
    EXPECT_EQ(c.airDate(), e.airDate());
    EXPECT_EQ(c.tmdbId(), e.tmdbId());
    EXPECT_EQ(c.plot(), e.plot());
    EXPECT_EQ(e.title(), q("Pilot"));
}

// --- EpisodePlayVariant ---------------------------------------------------------------------

TEST(EpisodePlayVariant, WriterAndRoundTrip) {
    // The same constant checks the writer and then the reader, so an error that merely cancels out
    // in a round trip is still caught.
    EXPECT_EQ(sampleVariant().toJson(), kSampleVariantJson);
    EXPECT_EQ(read<EpisodePlayVariant>(kSampleVariantJson).toJson(), kSampleVariantJson);
    const EpisodePlayVariant bare({.id = q("a"), .label = q("b"), .playUrl = q("c")});
    EXPECT_EQ(
        bare.toJson(),
        R"({"id":"a","label":"b","playUrl":"c","subtitle":null,"resolution":null,"videoCodec":null,)"
        R"("audioCodec":null,"hdr":null,"torrentFile":null,"audioLanguages":[],"subtitleLanguages":[]})");
}

TEST(EpisodePlayVariant, ReaderAliases) {
    struct Case {
        const char* json;
        const char* label;
        const char* playUrl;
    };
    // A null or missing label gives way to a title, name or resolution, and to "Version" when none
    // is there. An empty label is a value, so it stays empty and hides the title. The play URL
    // comes from playUrl, then url, and is empty text if neither is given.
    const Case cases[] = {
        {R"({"title":" Director's cut ","playUrl":"  http://x/a  "})", "Director's cut", "http://x/a"},
        {R"({"label":"","title":"T","url":"u"})", "", "u"},
        {R"({"label":null,"name":"N","playUrl":null,"url":" u "})", "N", "u"},
        {R"({"resolution":" 4K "})", "4K", ""},
        {R"({})", "Version", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto v = read<EpisodePlayVariant>(c.json);
        EXPECT_EQ(v.label(), q(c.label));
        EXPECT_EQ(v.playUrl(), q(c.playUrl));
    }

    // Languages may be an array or one comma-separated text: "fr, en" splits into two trimmed
    // items and takes precedence over audioLangs. A null subLanguages is passed over for
    // subtitleLangs, whose empty item is dropped. The blank videoCodec turns into empty text, not
    // an absent value, unlike the subtitle that is missing altogether.
    const auto v = read<EpisodePlayVariant>(
        R"({"id":" a ","audio":"fr, en","audioLangs":["de"],"subLanguages":null,"subtitleLangs":[" en ",""],)"
        R"("fileHint":" f.mkv ","hdr":" DV ","videoCodec":"  ","httpHeaders":{"Cookie":"c"},"userAgent":"UA"})");
    EXPECT_EQ(v.id(), q("a"));
    EXPECT_EQ(v.audioLanguages(), texts({"fr", "en"}));
    EXPECT_EQ(v.subtitleLanguages(), texts({"en"}));
    EXPECT_EQ(v.torrentFile(), q("f.mkv"));
    EXPECT_EQ(v.hdr(), q("DV"));
    EXPECT_EQ(v.videoCodec(), q(""));
    EXPECT_FALSE(v.subtitle());
    EXPECT_EQ(v.httpHeaders().entries(),
              (QList<std::pair<QString, QString>>{{q("Cookie"), q("c")}, {q("User-Agent"), q("UA")}}));
    // A language value of an unusable kind gives an empty list without throwing, and it still
    // hides the subs alias. The genres of MediaDetails are stricter and throw.
    EXPECT_EQ(read<EpisodePlayVariant>(R"({"subs":"en,fr","subtitleLanguages":true})").subtitleLanguages(),
              QStringList());

    const char* failing[] = {R"({"id":1})",  R"({"label":5})",  R"({"label":null,"title":[]})",
                             R"({"url":1})", R"({"hdr":true})", R"({"torrentFile":null,"fileHint":2})"};
    for (const char* json : failing) {
        SCOPED_TRACE(json);
        EXPECT_THROW(read<EpisodePlayVariant>(json), JsonFormatError);
    }
}

TEST(EpisodePlayVariant, DisplayLabel) {
    struct Case {
        const char* label;
        std::optional<QString> subtitle;
        // These lists only refer to their elements; the arrays behind them live as long as cases
        // does, so a copied row must not outlive it.
        std::initializer_list<const char*> audio;
        std::initializer_list<const char*> subs;
        std::optional<QString> resolution;
        const char* expected;
    };
    // The label comes first, else the subtitle, else "Version", with blank text counting as
    // missing. Languages are upper-cased and cut to four. Two or more are listed even if the label
    // names one, so "1080p FR" with fr and en gives "Audio FR/EN", after which the single subtitle
    // language EN is already spelt and is left out. The resolution is skipped if an earlier part
    // contains it, and case matters there: "4K remux" still gets "4k".
    const Case cases[] = {
        {"1080p FR", std::nullopt, {"fr", "en"}, {"en"}, q("1080p"), "1080p FR · Audio FR/EN"},
        {"1080p FR", std::nullopt, {"fr"}, {"en"}, q("1080p"), "1080p FR · Subs EN"},
        {"", std::nullopt, {}, {}, std::nullopt, "Version"},
        {"  ", q("  "), {}, {}, q(" "), "Version"},
        {"", q("Extended"), {"fr"}, {}, q("720p"), "Extended · Audio FR · 720p"},
        // A single language already spelt by an earlier part is left out ("EXTENDED" holds "EN").
        {"", q("Extended"), {"en"}, {}, std::nullopt, "Extended"},
        {"Extended Cut", q("Extended"), {}, {}, std::nullopt, "Extended Cut"},
        {"Multi",
         std::nullopt,
         {"a", "b", "c", "d", "e"},
         {"x", "y", "z", "w", "v"},
         std::nullopt,
         "Multi · Audio A/B/C/D · Subs X/Y/Z/W"},
        {"Multi", std::nullopt, {"a", "b", "c", "d", "e"}, {}, std::nullopt, "Multi · Audio A/B/C/D"},
        {"VOSTFR sub", std::nullopt, {}, {"fr"}, std::nullopt, "VOSTFR sub"},
        {"Remux", std::nullopt, {}, {"fr", "en"}, q("4k"), "Remux · Subs FR/EN · 4k"},
        {"4K remux", std::nullopt, {}, {}, q("4k"), "4K remux · 4k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The codes are passed in lower case as the table has them, so the upper-casing seen in
        // the expected text is the work of displayLabel.
        QStringList audio, subs;
        for (const char* a : c.audio)
            audio.append(q(a));
        for (const char* s : c.subs)
            subs.append(q(s));
        const EpisodePlayVariant v({.id = q("v"),
                                    .label = q(c.label),
                                    .playUrl = q("http://x"),
                                    .subtitle = c.subtitle,
                                    .resolution = c.resolution,
                                    .audioLanguages = audio,
                                    .subtitleLanguages = subs});
        EXPECT_EQ(v.displayLabel(), q(c.expected));
    }
}
