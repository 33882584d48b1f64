// The TMDB client over a real HTTP client against a local JSON server: the key gate, the
// requests each operation sends (paths, parameters and their order), the hit rules of searches,
// lists and finds, failed lists told from empty ones, the detail maps (certification, trailer,
// cast and crew, seasons, episodes, collections) and members of the wrong kind.

#include "services/metadata/tmdb/http_tmdb_client.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/network/curl_http_client.h"
#include "foundation/network/network_errors.h"
#include "services/metadata/tmdb/tmdb_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_json_server.h"
#include "support/tmdb_fixtures.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// The blanks around the key are deliberate: the query checks below expect "api_key=k1", so each of
// them also shows that the key is trimmed.
const TmdbCredentials kKey(u" k1 "_s);

// Fixture with a local server that is set up for the key "k1" and an image base of its own, so
// that image addresses built from the settings can be recognised. The client member is built
// before SetUp installs the settings, so these tests rely on the client reading the settings when
// it is called and not when it is constructed.
class TmdbClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmdb::serve(server, "k1");
        TmdbServiceSettings settings;
        settings.apiBase = QUrl(server.baseUrl());
        settings.imageBase = QUrl(u"https://img.test/"_s);
        TmdbServiceSettings::install(settings);
    }
    // The mapping tests further down use no fixture and expect the default image host, so the
    // settings must not stay changed after a test.
    void TearDown() override { TmdbServiceSettings::restoreDefaults(); }

    // Gives an empty request if none was sent, so that a comparison fails cleanly instead of
    // reading the back of an empty list.
    FakeJsonServer::SeenRequest last() const {
        const auto seen = server.requests();
        return seen.empty() ? FakeJsonServer::SeenRequest{} : seen.back();
    }

    FakeJsonServer server;
    // Default member initializers may use members declared further down, so fixedClock can be
    // called here before its own definition.
    HttpTmdbClient client{std::make_shared<CurlHttpClient>(), fixedClock()};

    // The clock is a function-local static and so outlives each client of the fixture, even if the
    // client keeps a reference to it. Its time is what a fetched film carries as its update time.
    static const Clock& fixedClock() {
        static const FakeClock clock(DateTime::utc(2026, 1, 2, 3, 4, 5));
        return clock;
    }
};

TEST_F(TmdbClientTest, ABlankKeyAnswersEmptyWithoutARequest) {
    // Three blanks and not an empty text, so the key is judged after trimming.
    const TmdbCredentials blank(u"   "_s);
    EXPECT_FALSE(runTask(client.validate(blank)));
    EXPECT_TRUE(runTask(client.search(blank, u"en-US"_s, u"Matrix"_s, std::nullopt, std::nullopt)).isEmpty());
    EXPECT_FALSE(runTask(client.findByExternalId(blank, u"tt0133093"_s, u"en-US"_s, 5)));
    EXPECT_TRUE(runTask(client.trending(blank, u"en-US"_s)).hits.isEmpty());
    EXPECT_TRUE(runTask(client.popularTv(blank, u"en-US"_s)).hits.isEmpty());
    EXPECT_FALSE(runTask(client.fetchMovie(blank, 603, u"en-US"_s, u"i"_s)));
    EXPECT_TRUE(runTask(client.fetchTvSeason(blank, 1399, u"en-US"_s, 1)).isEmpty());
    EXPECT_FALSE(runTask(client.fetchCollection(blank, 2344, u"en-US"_s)));
    // Ids and a season below their ranges ask nothing either.
    EXPECT_TRUE(runTask(client.similar(kKey, u"movie"_s, 0)).hits.isEmpty());
    // Season 0 is a valid request, as the specials test shows, so -1 is the first number below the
    // range.
    EXPECT_TRUE(runTask(client.fetchTvSeason(kKey, 1399, u"en-US"_s, -1)).isEmpty());
    EXPECT_TRUE(runTask(client.search(kKey, u"en-US"_s, u"  "_s, std::nullopt, std::nullopt)).isEmpty());
    // Checked once at the end for all calls above: an empty answer alone would not show that the
    // server was left alone.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TmdbClientTest, SearchSendsItsParametersInOrder) {
    // The type picks both the path and the name of the year parameter: "tv" sends
    // first_air_date_year, while a film or multi search sends year. An unknown type such as
    // "anime" falls back to the multi search, and an empty language or a missing year leaves its
    // parameter out.
    const struct {
        std::optional<QString> type;
        std::optional<int64_t> year;
        QString language;
        std::string path, query;
    } cases[] = {
        {u"tv"_s, 2011, u"en-US"_s, "/3/search/tv",
         "api_key=k1&query=Game%20of%20Thrones&include_adult=false&language=en-US&first_air_date_year=2011"},
        {u"movie"_s, 2011, u"de"_s, "/3/search/movie",
         "api_key=k1&query=Game%20of%20Thrones&include_adult=false&language=de&year=2011"},
        {std::nullopt, 2011, QString(), "/3/search/multi",
         "api_key=k1&query=Game%20of%20Thrones&include_adult=false&year=2011"},
        {u"anime"_s, std::nullopt, u"fr-FR"_s, "/3/search/multi",
         "api_key=k1&query=Game%20of%20Thrones&include_adult=false&language=fr-FR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.query);
        runTask(client.search(kKey, c.language, u" Game of Thrones "_s, c.type, c.year));
        EXPECT_EQ(last().path, c.path);
        // The whole query text is compared, so an extra, missing or moved parameter fails the
        // case. The title was passed with blanks around it and is expected without them.
        EXPECT_EQ(last().query, c.query);
    }
    // Characters that mean something in an address are sent encoded, text beyond ASCII as its
    // UTF-8 bytes (from wherever it starts), and the server reads back what was asked.
    const struct {
        QString query;
        std::string sent; // the query parameter as it went out
    } texts[] = {
        {u"Tom & Jerry=1+1"_s, "Tom%20%26%20Jerry%3D1%2B1"},
        {u"100% / #1 ?~_.-"_s, "100%25%20%2F%20%231%20%3F~_.-"},
        {u"Amélie"_s, "Am%C3%A9lie"},
        {u"東京物語 2"_s, "%E6%9D%B1%E4%BA%AC%E7%89%A9%E8%AA%9E%202"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.sent);
        runTask(client.search(kKey, QString(), t.query, u"movie"_s, std::nullopt));
        // The first check reads the decoded parameter, the second the text as it was sent. Both
        // are needed: a raw plus sign, for example, can be read back as a blank, which is why it
        // goes out as %2B and a blank as %20.
        EXPECT_EQ(last().param("query"), t.query.toStdString());
        EXPECT_EQ(last().query, "api_key=k1&query=" + t.sent + "&include_adult=false");
    }
}

TEST_F(TmdbClientTest, SearchHitRules) {
    const struct {
        const char* name;
        const char* answer;
        std::optional<QString> type;
        // Each hit is flattened to one line of text. A dash marks a missing year or poster, so an
        // empty poster text would not pass for a missing one.
        QStringList want; // "<id> <type> <title> <year or -> <poster or ->"
    } cases[] = {
        {"a multi search skips the person and types the others",
         R"({"results":[{"id":1,"media_type":"person","name":"Keanu"},{"id":603,"media_type":"movie","title":"The Matrix",
          "release_date":"1999-03-30"},{"id":1399,"media_type":"tv","name":"Game of Thrones","first_air_date":"2011"}]})",
         std::nullopt,
         {u"603 movie The Matrix 1999 -"_s, u"1399 tv Game of Thrones 2011 -"_s}},
        {"short, empty and unreadable dates give no year",
         R"({"results":[{"id":1,"title":"A","release_date":""},{"id":2,"title":"B","release_date":"199"},
          {"id":3,"title":"C","release_date":"abcd-01-01"}]})",
         u"movie"_s,
         {u"1 movie A - -"_s, u"2 movie B - -"_s, u"3 movie C - -"_s}},
        {"posters: a full web address stays, an empty path and other schemes give none",
         R"({"results":[{"id":1,"title":"A","poster_path":"/a.jpg"},{"id":2,"title":"B","poster_path":"https://x.test/b.jpg"},
          {"id":3,"title":"C","poster_path":""},{"id":4,"title":"D","poster_path":"httpx://x.test/d.jpg"}]})",
         u"movie"_s,
         {u"1 movie A - https://img.test/t/p/w500/a.jpg"_s, u"2 movie B - https://x.test/b.jpg"_s,
          u"3 movie C - -"_s, u"4 movie D - -"_s}},
        {"the asked type stands in for a missing one; a title falls back to the name; no title skips",
         R"({"results":[{"id":5,"name":"Show"},{"id":6,"title":"","name":"Other"},{"id":7},"junk"]})",
         u"tv"_s,
         {u"5 tv Show - -"_s, u"6 tv Other - -"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is stored under the path that the client picks for the type: "tv", any other
        // given type here as a film, and no type as the multi search. A path that does not fit
        // would leave the client without this answer.
        server.set(c.type == u"tv"_s ? "/3/search/tv"
                   : c.type          ? "/3/search/movie"
                                     : "/3/search/multi",
                   c.answer);
        QStringList got;
        // The year needs four leading digits: "2011" alone is enough, while "199" and "abcd-01-01"
        // give none. In the last case the entry with id 7 has neither title nor name, and "junk"
        // is no object, so two of the four entries remain.
        for (const TmdbSearchHit& h : runTask(client.search(kKey, QString(), u"q"_s, c.type, std::nullopt)))
            got << QString::number(h.id) + u' ' + h.mediaType + u' ' + h.title + u' ' +
                       (h.year ? QString::number(*h.year) : u"-"_s) + u' ' + h.posterUrl.value_or(u"-"_s);
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(TmdbClientTest, WrongKindsFailAndStatusesGiveEmpty) {
    const struct {
        const char* name;
        int status;
        const char* body;
        // Tells a malformed answer, which throws, from an error status, which gives an empty list.
        bool throws;
    } cases[] = {
        {"results not a list", 200, R"({"results":{}})", true},
        {"a title that is a number", 200, R"({"results":[{"id":1,"title":5}]})", true},
        {"a search entry without an id", 200, R"({"results":[{"title":"A"}]})", true},
        {"a media type that is a number", 200, R"({"results":[{"id":1,"media_type":3,"title":"A"}]})", true},
        {"an answer that is no object", 200, R"([1,2])", true},
        {"an answer that is no JSON", 200, "<html>", true},
        {"a 404", 404, R"({"results":[{"id":1,"title":"A"}]})", false},
        {"a 500", 500, R"({})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 404 case carries a well-formed hit on purpose: the body of an error answer must not
        // be used.
        server.set("/3/search/movie", c.body, c.status);
        bool threw = false;
        // Stays empty when the search throws, so the last check of the loop has weight for the two
        // status cases.
        QList<TmdbSearchHit> hits;
        try {
            hits = runTask(client.search(kKey, QString(), u"q"_s, u"movie"_s, std::nullopt));
        } catch (const ZelvError&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throws);
        EXPECT_TRUE(hits.isEmpty());
    }
    // A list skips ids that are missing, not numbers or below 1; a wrong "results" still fails.
    server.set("/3/movie/popular", R"({"results":[{"title":"A"},{"id":"7","title":"B"},{"id":0,"title":"C"},
        {"id":8.9,"title":"D"}]})");
    const TmdbHitList popular = runTask(client.popularMovies(kKey, u"en-US"_s));
    ASSERT_EQ(popular.hits.size(), 1);
    // The number 8.9 is cut to 8 and kept. The entry without an id, the one with the text "7" and
    // the one with id 0 are skipped, although a search throws when an id is missing.
    EXPECT_EQ(popular.hits[0].id, 8);
    server.set("/3/movie/popular", R"({"results":"x"})");
    // Skipping covers single entries; a "results" member of the wrong kind still throws here.
    EXPECT_THROW(runTask(client.popularMovies(kKey, u"en-US"_s)), JsonFormatError);
}

TEST_F(TmdbClientTest, ListsSayWhetherTheirReadFailed) {
    // The flag separates a read that may succeed later from an answer that is simply empty. 429,
    // 500 and 503 set it; 401 and 404 do not. A 200 whose body is no JSON or lacks "results"
    // counts as an empty list, whereas a search throws on a body that is no JSON.
    const struct {
        int status;
        const char* body;
        bool failed;
        qsizetype hits;
    } cases[] = {
        {200, tmdb::kPopularTv, false, 1},
        {404, "{}", false, 0},
        {401, "{}", false, 0},
        {429, "{}", true, 0},
        {500, "{}", true, 0},
        {503, "{}", true, 0},
        {200, "not json", false, 0},
        {200, R"({"x":1})", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        server.set("/3/tv/popular", c.body, c.status);
        const TmdbHitList got = runTask(client.popularTv(kKey, u"en-US"_s));
        EXPECT_EQ(got.failed, c.failed);
        EXPECT_EQ(got.hits.size(), c.hits);
    }
    // No answer at all is a failed read too.
    TmdbServiceSettings settings = TmdbServiceSettings::current();
    // Starts from a copy of the current settings so that only the address changes. The test relies
    // on nothing listening on this local port, so the connection fails and no status comes back.
    // TearDown removes the change.
    settings.apiBase = QUrl(u"http://127.0.0.1:9"_s);
    TmdbServiceSettings::install(settings);
    // The failed connection is reported through the flag and does not reach the caller as an
    // exception.
    EXPECT_TRUE(runTask(client.trending(kKey, u"en-US"_s)).failed);
}

TEST_F(TmdbClientTest, RelatedAndDiscoveryRequests) {
    runTask(client.similar(kKey, u"tv"_s, 1399));
    EXPECT_EQ(last().path, "/3/tv/1399/similar");
    // Related titles are asked for without a language; the lists below add it after the page.
    EXPECT_EQ(last().query, "api_key=k1&page=1");
    // Any text other than "tv" is expected to lead to the film path, unlike in a search, where an
    // unknown type means the multi search.
    runTask(client.recommendations(kKey, u"anything"_s, 603));
    EXPECT_EQ(last().path, "/3/movie/603/recommendations");
    const TmdbHitList trending = runTask(client.trending(kKey, u"de-DE"_s));
    EXPECT_EQ(last().query, "api_key=k1&page=1&language=de-DE");
    // The person is skipped; each entry's own type decides.
    ASSERT_EQ(trending.hits.size(), 3);
    EXPECT_EQ(trending.hits[1].mediaType, u"tv"_s);
    EXPECT_EQ(runTask(client.popularTv(kKey, u"en-US"_s)).hits[0].mediaType, u"tv"_s);
    EXPECT_EQ(last().path, "/3/tv/popular");
}

TEST_F(TmdbClientTest, FindByExternalIds) {
    // An IMDb id TMDB does not know and no TVDB id: one request, nothing found.
    EXPECT_FALSE(runTask(client.findByExternalId(kKey, u"tt404"_s, u"en-US"_s, 0)));
    // A TVDB id of 0 counts as none; otherwise a second find request would have followed the
    // failed IMDb one.
    EXPECT_EQ(server.count("/3/find/"), 1);
    // A blank IMDb id and a TVDB id: one request by "tvdb_id".
    server.set("/3/find/121361",
               R"({"tv_results":[{"id":1399,"name":"Game of Thrones","first_air_date":"2011-04-17"}]})");
    const std::optional<TmdbSearchHit> show =
        runTask(client.findByExternalId(kKey, u"  "_s, u"en-US"_s, 121361));
    ASSERT_TRUE(show);
    EXPECT_EQ(show->mediaType, u"tv"_s);
    EXPECT_EQ(show->year, 2011);
    EXPECT_EQ(last().query, "api_key=k1&external_source=tvdb_id&language=en-US");
    // The count runs over the whole test: one request from before plus one for the TVDB id. The
    // blank IMDb id added none.
    EXPECT_EQ(server.count("/3/find/"), 2);
    // An episode's IMDb id finds only episode results: none.
    server.set("/3/find/tt1480055",
               R"({"movie_results":[],"tv_episode_results":[{"id":63056,"name":"Winter Is Coming"}]})");
    EXPECT_FALSE(runTask(client.findByExternalId(kKey, u"tt1480055"_s, u"en-US"_s, std::nullopt)));
    // Both ids are given here. The last request is still the one by IMDb id, so the TVDB id is not
    // tried once the first has found something.
    const std::optional<TmdbSearchHit> film =
        runTask(client.findByExternalId(kKey, u"tt0133093"_s, QString(), 121361));
    ASSERT_TRUE(film);
    EXPECT_EQ(film->id, 603);
    // The empty language leaves its parameter out, as in a search.
    EXPECT_EQ(last().query, "api_key=k1&external_source=imdb_id");
}

TEST_F(TmdbClientTest, ValidateIsTheStatusOfConfiguration) {
    EXPECT_TRUE(runTask(client.validate(kKey)));
    EXPECT_EQ(last().query, "api_key=k1");
    // A refused key gives false and no exception, the same answer a blank key gets without a
    // request.
    EXPECT_FALSE(runTask(client.validate(TmdbCredentials(u"wrong"_s))));
}

// Runs the film mapper on JSON text without a server or client. The parsed document is held in a
// local so that it stays alive while the mapper reads its root object. The item id "item-1" and
// the time are handed in from outside and do not come from the JSON.
MediaDetails film(const std::string& json, const QString& language = u"en-US"_s) {
    const JsonDocument doc = JsonDocument::parse(json);
    return HttpTmdbClient::mapMovie(doc.root().toObject(), language, u"item-1"_s, DateTime::utc(2026, 1, 1));
}

// The counterpart for series; it passes no media item id.
MediaDetails series(const std::string& json, const QString& language = u"en-US"_s) {
    const JsonDocument doc = JsonDocument::parse(json);
    return HttpTmdbClient::mapTv(doc.root().toObject(), language, std::nullopt, DateTime::utc(2026, 1, 1));
}

TEST(TmdbDetailsMap, CertificationByCountry) {
    const char* dates = R"({"id":1,"title":"T","release_dates":{"results":[
        {"iso_3166_1":"FR","release_dates":[{"certification":"12"}]},
        {"iso_3166_1":"us","release_dates":[{"certification":"PG-13"}]},
        {"iso_3166_1":"DE","release_dates":[{"certification":"  "},{"certification":"12"}]}]}})";
    const char* frenchOnly = R"({"id":1,"title":"T","release_dates":{"results":[
        {"iso_3166_1":"GB","release_dates":[{"certification":""}]},
        {"iso_3166_1":"FR","release_dates":[{"certification":"TP"}]}]}})";
    // The order is the language's country, then US, then the first rating that is not blank. With
    // "de-DE" the blank German entry is passed over for "12". "de" names no country and "pt_br"
    // leads to BR, which is not listed, so both take the US rating although it is stored as "us".
    // In the second text neither DE nor US exists and GB is blank, which leaves "TP".
    const struct {
        const char* json;
        QString language;
        std::optional<QString> want;
    } cases[] = {
        {dates, u"de-DE"_s, u"12"_s},
        {dates, u"de"_s, u"PG-13"_s},
        {dates, u"pt_br"_s, u"PG-13"_s},
        {frenchOnly, u"de-DE"_s, u"TP"_s},
        {R"({"id":1,"title":"T"})", u"en-US"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        EXPECT_EQ(film(c.json, c.language).contentRating(), c.want);
    }
    // The country is found after an underscore as well as after a hyphen and is returned in
    // capitals. A language without a country gives US, even "fr".
    EXPECT_EQ(HttpTmdbClient::preferredCountry(u"pt_br"_s), u"BR"_s);
    EXPECT_EQ(HttpTmdbClient::preferredCountry(u"fr"_s), u"US"_s);
    EXPECT_EQ(series(tmdb::kThronesSeries, u"de-DE"_s).contentRating(), u"16"_s);
    // A series goes through a similar choice by country, with a fallback when the language's own
    // country yields no rating.
    EXPECT_EQ(series(tmdb::kThronesSeries, u"ja-JP"_s).contentRating(), u"TV-MA"_s);
}

TEST(TmdbDetailsMap, TrailerChoice) {
    // Ties are settled differently by kind: among unofficial trailers a later one replaces an
    // earlier one, among teasers the first is kept. An official trailer wins in either direction,
    // as the first case shows with unofficial ones on both sides.
    const struct {
        const char* name;
        const char* videos;
        std::optional<QString> want;
    } cases[] = {
        {"an official trailer anywhere wins",
         R"([{"site":"YouTube","type":"Trailer","key":"a"},{"site":"YouTube","type":"Trailer","official":true,"key":"b"},
           {"site":"YouTube","type":"Trailer","key":"c"}])",
         u"b"_s},
        {"of two unofficial trailers the later", R"([{"site":"YouTube","type":"Trailer","key":"a"},
           {"site":"YouTube","type":"Teaser","key":"t"},{"site":"YouTube","type":"Trailer","key":"b"}])",
         u"b"_s},
        {"only teasers: the first",
         R"([{"site":"YouTube","type":"Teaser","key":"t1"},{"site":"YouTube","type":"Teaser","key":"t2"}])",
         u"t1"_s},
        {"elsewhere than YouTube is ignored",
         R"([{"site":"Vimeo","type":"Trailer","official":true,"key":"v"}])", std::nullopt},
        {"a key that is no plain video key is dropped",
         R"([{"site":"YouTube","type":"Trailer","official":true,"key":"x&autoplay=1"}])", std::nullopt},
        {"no type is not considered", R"([{"site":"YouTube","key":"n"}])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is spliced into a minimal film; the closing braces end the "videos" object and
        // the film itself.
        EXPECT_EQ(
            film(std::string(R"({"id":1,"title":"T","videos":{"results":)") + c.videos + "}}").trailerKey(),
            c.want);
    }
}

TEST(TmdbDetailsMap, CastAndCrew) {
    const MediaDetails matrix = film(tmdb::kMatrixFilm);
    // Guards the three indexed reads that follow.
    ASSERT_GE(matrix.cast().size(), 3);
    EXPECT_EQ(matrix.cast()[0].name(), u"Lana Wachowski"_s);
    EXPECT_EQ(matrix.cast()[0].character(), u"Director"_s);
    // Crew orders start at -20 and count up, which keeps crew below the cast orders, counted from
    // 0, and so ahead of the cast in an ascending sort.
    EXPECT_EQ(matrix.cast()[0].order(), -20);
    EXPECT_EQ(matrix.cast()[1].order(), -19);
    // This test has no fixture, so the address is built from the default image base with the size
    // for profiles.
    EXPECT_EQ(matrix.cast()[2].profileUrl(), u"https://image.tmdb.org/t/p/w185/keanu.jpg"_s);

    // A director who acts is listed once, as director; an unbilled cast member gets the count
    // taken before it; cast beyond the twentieth is not read.
    std::string cast;
    // Makes 25 names without an order. The comma goes in front of every name but the first, so the
    // list can follow the entry that already ends in a comma.
    for (int i = 0; i < 25; ++i)
        cast += (i ? "," : "") + std::string(R"({"name":"Actor )") + std::to_string(i) + R"("})";
    const MediaDetails crew =
        film(std::string(R"({"id":2,"title":"T","credits":{"crew":[{"name":"Ann Lee","job":" Director "}],
        "cast":[{"name":" ann lee ","character":"Herself","order":0},)") +
             cast + "]}}");
    // Ann Lee's entry and Actor 0 to Actor 18 are the first twenty of the cast. Her entry is
    // dropped because she is already listed as director, which leaves nineteen actors plus the
    // director. The names match although case and outer blanks differ.
    ASSERT_EQ(crew.cast().size(), 20);
    EXPECT_EQ(crew.cast()[0].character(), u"Director"_s);
    EXPECT_EQ(crew.cast()[1].name(), u"Actor 0"_s);
    // Actor 0 has no order of its own and gets 1, because one person is already listed when it is
    // added.
    EXPECT_EQ(crew.cast()[1].order(), 1);

    // A series: at most three creators, then directors, up to six crew orders.
    const MediaDetails show =
        series(R"({"id":3,"name":"S","created_by":[{"name":"A"},{"name":"B"},{"name":"C"},{"name":"D"}],
        "credits":{"crew":[{"name":"E","job":"Director"},{"name":"F","job":"Director"},{"name":"G","job":"Director"},
        {"name":"H","job":"Director"}],"cast":[]}})");
    QStringList got;
    for (const CastMember& m : show.cast())
        got << m.name() + u':' + m.character().value_or(QString()) + u':' + QString::number(m.order());
    // Three creators take -20 to -18 and the directors go on from -17. The six places end at -15,
    // so the creator D and the director H are left out.
    EXPECT_EQ(got, (QStringList{u"A:Creator:-20"_s, u"B:Creator:-19"_s, u"C:Creator:-18"_s,
                                u"E:Director:-17"_s, u"F:Director:-16"_s, u"G:Director:-15"_s}));
}

TEST(TmdbDetailsMap, FilmAndSeriesFields) {
    const MediaDetails matrix = film(tmdb::kMatrixFilm);
    // The id is built from the source, the kind and the TMDB number.
    EXPECT_EQ(matrix.id(), u"tmdb-movie-603"_s);
    EXPECT_EQ(matrix.mediaItemId(), u"item-1"_s);
    EXPECT_EQ(matrix.year(), 1999);
    EXPECT_EQ(matrix.collectionId(), 2344);
    EXPECT_EQ(matrix.collectionName(), u"The Matrix Collection"_s);
    EXPECT_EQ(matrix.studio(), u"Village Roadshow Pictures"_s);
    EXPECT_EQ(matrix.genres(), (QStringList{u"Action"_s, u"Science Fiction"_s}));
    EXPECT_EQ(matrix.runtime(), std::chrono::minutes(136));
    EXPECT_EQ(matrix.backdropUrl(), u"https://image.tmdb.org/t/p/w780/matrix-b.jpg"_s);
    // A film's runtime of 0 is kept as a zero duration and not turned into a missing one; for an
    // episode it is the other way round.
    EXPECT_EQ(film(R"({"id":5,"title":"T","runtime":0})").runtime(), Duration(0));
    EXPECT_FALSE(film(R"({"id":5,"title":"T"})").collectionId());
    // The top-level IMDb id serves a film only.
    EXPECT_EQ(film(R"({"id":5,"title":"T","imdb_id":"tt5","external_ids":{}})").imdbId(), u"tt5"_s);
    // For the series the same top-level id is ignored, and the empty "external_ids" offers nothing
    // else.
    EXPECT_FALSE(series(R"({"id":5,"name":"S","imdb_id":"tt5","external_ids":{}})").imdbId());

    // Five seasons go in and three come out: season 0 and the entry without a number are dropped.
    // Season 3 has no name and gets one made from its number, and a poster that is already a full
    // web address is taken as it is.
    const MediaDetails got =
        series(R"({"id":7,"name":"S","seasons":[{"season_number":0},{"season_number":1,"name":"One"},
        {"season_number":2,"name":"Two","poster_path":"http://x.test/2.jpg"},{"season_number":3},{"name":"none"}]})");
    QStringList seasons;
    for (const SeriesSeasonDetails& s : got.seasons())
        seasons << QString::number(s.seasonNumber()) + u':' + s.name() + u':' +
                       s.posterUrl().value_or(u"-"_s);
    EXPECT_EQ(seasons, (QStringList{u"1:One:-"_s, u"2:Two:http://x.test/2.jpg"_s, u"3:Season 3:-"_s}));
    const MediaDetails thrones = series(tmdb::kThronesSeries);
    EXPECT_EQ(thrones.tvdbId(), 121361);
    EXPECT_EQ(thrones.studio(), u"HBO"_s);
    // No value at all, unlike the zero duration of the film above.
    EXPECT_FALSE(thrones.runtime());

    // Each text breaks one member, and the whole mapping has to throw. The id given as text would
    // merely be skipped in a list, but here it is the title itself that cannot be identified. An
    // empty object for "external_ids" is accepted, an empty array is not.
    const struct {
        const char* json;
    } wrong[] = {{R"({"id":1,"title":7})"},
                 {R"({"id":"1","title":"T"})"},
                 {R"({"id":1,"genres":{}})"},
                 {R"({"id":1,"credits":{"cast":"x"}})"},
                 {R"({"id":1,"external_ids":[]})"}};
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.json);
        EXPECT_THROW(film(c.json), JsonFormatError);
    }
}

TEST_F(TmdbClientTest, SeasonsAndCollections) {
    const QList<TmdbSeasonEpisode> eps = runTask(client.fetchTvSeason(kKey, 1399, u"en-US"_s, 1));
    EXPECT_EQ(last().path, "/3/tv/1399/season/1");
    EXPECT_EQ(last().query, "api_key=k1&language=en-US");
    ASSERT_EQ(eps.size(), 2);
    // The image base comes from the fixture's settings, with a size for stills that differs from
    // the one used for posters.
    EXPECT_EQ(eps[0].stillUrl, u"https://img.test/t/p/w300/e1.jpg"_s);
    EXPECT_EQ(eps[0].runtime, std::chrono::minutes(62));
    EXPECT_EQ(eps[0].airDate, (CalendarDate{2011, 4, 17}));
    EXPECT_FALSE(eps[1].overview) << "a blank overview is none";
    // Specials can be fetched; a blank name is the empty text, an unnumbered episode dropped.
    server.set("/3/tv/1399/season/0",
               R"({"episodes":[{"episode_number":1,"name":"  ","runtime":0},{"name":"x"}]})");
    const QList<TmdbSeasonEpisode> specials = runTask(client.fetchTvSeason(kKey, 1399, QString(), 0));
    // The second entry has a name but no episode number and is dropped.
    ASSERT_EQ(specials.size(), 1);
    EXPECT_EQ(specials[0].name, QString());
    // A runtime of 0 counts as unknown for an episode.
    EXPECT_FALSE(specials[0].runtime);

    const std::optional<TmdbCollectionInfo> coll = runTask(client.fetchCollection(kKey, 2344, u"en-US"_s));
    ASSERT_TRUE(coll);
    EXPECT_EQ(coll->name, u"The Matrix Collection"_s);
    ASSERT_EQ(coll->parts.size(), 2) << "the part with a blank title is left out";
    // The parts carry a year and not a full date.
    EXPECT_EQ(coll->parts[1].year, 2003);
    server.set("/3/collection/7", R"({"parts":[]})");
    // A collection without a name is still returned, with an empty name. The arrow needs a value
    // to be there, so a missing result would not pass here.
    EXPECT_EQ(runTask(client.fetchCollection(kKey, 7, QString()))->name, QString());
}

TEST_F(TmdbClientTest, DetailFetchesThrowOnlyWhatMayPass) {
    const std::optional<MediaDetails> matrix = runTask(client.fetchMovie(kKey, 603, u"en-US"_s, u"it"_s));
    ASSERT_TRUE(matrix);
    // The appended parts travel as one parameter, so their commas are sent encoded. A film asks
    // for release_dates and a series for content_ratings, which is where each finds its
    // certification.
    EXPECT_EQ(last().query,
              "api_key=k1&append_to_response=credits%2Cvideos%2Cexternal_ids%2Crelease_dates&language=en-US");
    // The time comes from the fixture's clock and not from the answer.
    EXPECT_EQ(matrix->updatedAt(), DateTime::utc(2026, 1, 2, 3, 4, 5));
    runTask(client.fetchTv(kKey, 1399, QString(), u"it"_s));
    EXPECT_EQ(last().query,
              "api_key=k1&append_to_response=credits%2Cvideos%2Cexternal_ids%2Ccontent_ratings");
    // A 404 means that the title does not exist, so the fetch answers with no value. The 500 and
    // 429 below may pass on a later try and are thrown, which lets a caller tell the two apart.
    EXPECT_FALSE(runTask(client.fetchMovie(kKey, 777, u"en-US"_s, u"it"_s))) << "404";
    server.set("/3/movie/778", "{}", 500);
    EXPECT_THROW(runTask(client.fetchMovie(kKey, 778, u"en-US"_s, u"it"_s)), NetworkError);
    server.set("/3/movie/779", "{}", 429);
    EXPECT_THROW(runTask(client.fetchMovie(kKey, 779, u"en-US"_s, u"it"_s)), NetworkError);
    server.set("/3/movie/780", "[]");
    // Valid JSON that is no object gives no value either, while the mapper throws when a member
    // inside the object has the wrong kind.
    EXPECT_FALSE(runTask(client.fetchMovie(kKey, 780, u"en-US"_s, u"it"_s))) << "no object";
}

TEST_F(TmdbClientTest, UtfEightFirstThenTheDeclaredCharset) {
    // Declared for the server as a whole and set before the first fetch, so both answers below
    // arrive with the same charset.
    server.setContentType("application/json; charset=iso-8859-1");
    // Valid UTF-8 is read as UTF-8 whatever is declared.
    server.set("/3/movie/10", "{\"id\":10,\"title\":\"Am\xC3\xA9lie\"}");
    // The bytes C3 A9 form one valid UTF-8 letter. Read by the declared charset they would become
    // two characters and the title would not match.
    EXPECT_EQ(runTask(client.fetchMovie(kKey, 10, QString(), QString()))->title(), u"Amélie"_s);
    // Other bytes by the declared set.
    server.set("/3/movie/11", "{\"id\":11,\"title\":\"Am\xE9lie\"}");
    // The byte E9 followed by a plain "l" is not valid UTF-8, so the declared charset decides, and
    // there E9 is the accented letter. In the literal the escape ends at the "l" because that is
    // no hex digit.
    EXPECT_EQ(runTask(client.fetchMovie(kKey, 11, QString(), QString()))->title(), u"Amélie"_s);
}

} // namespace
} // namespace zelv::test
