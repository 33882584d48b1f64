// The two segment services over a real HTTP client against local servers: the time reader, the
// body forms of each service, the merge of one segment per type, the requests sent (and the
// ones never sent), the fall-backs to the older paths, and failed lookups told from empty ones.

#include "services/segments/segment_services.h"

#include "base/json.h"
#include "foundation/network/curl_http_client.h"
#include "support/coro_test.h"
#include "support/test_servers.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

#include <mutex>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The value sits under the key t, so a body without that key reaches parseTime through the same
// lookup as an explicit null.
std::optional<Duration> timeOf(const char* json) {
    const JsonDocument doc = JsonDocument::parse(json);
    return segment_services::parseTime(doc.root().toObject().value("t"));
}

TEST(SegmentTimeReader, NumbersAndTexts) {
    // A bare number is seconds when small and milliseconds when large: 90 gives 90 s, while 95000
    // gives 95 s rather than more than a day. Seconds round to the nearest millisecond, so 1.2345
    // becomes 1235 ms, but a value already in milliseconds drops its fraction, so 10000.9 becomes
    // 10000 ms. Numeric text follows the same split: "12.5" is 12500 ms and "20000" is 20 s.
    const struct {
        const char* json;
        // Empty means that no time could be read, which is not the same as zero. Clock text is
        // more lenient: in "1:2x" the unreadable seconds count as 0, which leaves 60 s.
        std::optional<Duration> want;
    } cases[] = {
        {R"({"t":90})", 90s},
        {R"({"t":95000})", 95s},
        {R"({"t":10000.9})", 10000ms},
        {R"({"t":1.2345})", 1235ms},
        {R"({"t":"1:02:03"})", 3723s},
        {R"({"t":"01:30"})", 90s},
        {R"({"t":"1:2x"})", 60s},
        {R"({"t":"12.5"})", 12500ms},
        {R"({"t":"20000"})", 20s},
        {R"({"t":"soon"})", std::nullopt},
        {R"({"t":null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"t":true})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeOf(c.json), c.want) << c.json;
}

TEST(SegmentBodies, IntroDbListFormsSkipOnlyTheirBadEntries) {
    // Two of the five entries survive. The string is no object, opening is not a known type, and
    // the recap has an end but no start. The credits entry uses the other spelling of the keys,
    // type and start.
    const QList<MediaSegment> list = segment_services::parseIntroDbList(
        R"({"segments":[{"segment_type":"intro","start_sec":10,"end_sec":80,"confidence":0.9},
                         "junk",
                         {"type":"credits","start":"1:20:00"},
                         {"segment_type":"opening","start_sec":1},
                         {"segment_type":"recap","end_sec":5}]})");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].type(), MediaSegmentType::intro);
    EXPECT_EQ(list[0].start(), 10s);
    EXPECT_EQ(list[0].end(), Duration(80s));
    EXPECT_EQ(list[0].confidence(), 0.9);
    EXPECT_EQ(list[0].source(), u"introdb"_s);
    EXPECT_EQ(list[1].type(), MediaSegmentType::credits);
    EXPECT_EQ(list[1].start(), 4800s);
    EXPECT_FALSE(list[1].end()) << "no end: open to the end of the title";
    EXPECT_EQ(segment_services::parseIntroDbList(R"([{"type":"preview","start_ms":95000}])").size(), 1);
    // Bodies of the wrong shape give an empty list and no error. The last is keyed by type, the
    // form parseTheIntroDb reads, and has no segments list.
    for (const char* none : {"{\"segments\":3}", "\"intro\"", "{not json", "{\"intro\":[]}"})
        EXPECT_TRUE(segment_services::parseIntroDbList(none).isEmpty()) << none;

    const QList<MediaSegment> legacy =
        segment_services::parseIntroDbLegacy(R"({"start_ms":5000,"end_ms":65000,"confidence":0.5})");
    ASSERT_EQ(legacy.size(), 1);
    EXPECT_EQ(legacy[0].start(), 5s);
    EXPECT_EQ(legacy[0].end(), Duration(65s));
    // The older form needs both ends: without end_ms nothing comes back, whereas the list form
    // takes a missing end as open.
    EXPECT_TRUE(segment_services::parseIntroDbLegacy(R"({"start_ms":5000})").isEmpty());
}

TEST(SegmentBodies, TheIntroDbTakesTheFirstOfEachType) {
    // Each key is a type and its value a list whose first entry counts, so credits start at
    // 3000000 ms and not at 1 ms. The empty recap list and the preview that is no list add
    // nothing.
    const QList<MediaSegment> got = segment_services::parseTheIntroDb(
        R"({"credits":[{"start_ms":3000000},{"start_ms":1}],"intro":[{"end_ms":60000}],
            "recap":[], "preview":"x"})");
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].type(), MediaSegmentType::intro) << "in the fixed type order";
    // This entry gives only an end and its start is taken as 0, unlike in the IntroDB list, where
    // an entry without a start is dropped.
    EXPECT_EQ(got[0].start(), 0s);
    EXPECT_EQ(got[0].end(), Duration(60s));
    EXPECT_EQ(got[1].type(), MediaSegmentType::credits);
    EXPECT_EQ(got[1].start(), 3000s);
    EXPECT_FALSE(got[1].end());
    EXPECT_EQ(got[1].source(), u"theintrodb"_s);
    EXPECT_FALSE(got[1].confidence());
    EXPECT_TRUE(segment_services::parseTheIntroDb("[]").isEmpty());
}

TEST(SegmentMerge, OnePerTypeAndOnlyAStrictlyHigherConfidenceReplaces) {
    auto seg = [](MediaSegmentType t, int start, std::optional<double> c, const char* source) {
        return MediaSegment({.type = t,
                             .start = Duration(std::chrono::seconds(start)),
                             .source = QString::fromLatin1(source),
                             .confidence = c});
    };
    using T = MediaSegmentType;
    // Recap begins with no confidence and loses to 0.1, so the start of 2 s wins. Intro goes from
    // 0.9 to 0.95 within the first list, then holds against one without a confidence. Credits at
    // 3000 s counts as 0 and the later one has 0.0, which is no gain. A replacement takes the
    // place of the segment it replaces, so recap is still first.
    const QList<MediaSegment> merged = segment_services::mergeSegments(
        {seg(T::recap, 1, std::nullopt, "introdb"), seg(T::intro, 10, 0.9, "introdb"),
         seg(T::intro, 11, 0.95, "introdb")},
        {seg(T::intro, 12, std::nullopt, "theintrodb"), seg(T::credits, 3000, std::nullopt, "theintrodb"),
         seg(T::recap, 2, 0.1, "theintrodb"), seg(T::credits, 3100, 0.0, "theintrodb")});
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].type(), T::recap);
    EXPECT_EQ(merged[0].start(), 2s) << "an absent confidence counts as 0";
    EXPECT_EQ(merged[1].start(), 11s);
    EXPECT_EQ(merged[2].start(), 3000s) << "an equal confidence keeps the earlier";
}

TEST(SegmentBodies, TheDeclaredCharacterSetIsRead) {
    // In Latin-1 the accented letter is the single byte E9, which is not valid UTF-8 here, so the
    // text can be read only after a conversion by the declared character set.
    QStringEncoder latin1(QStringEncoder::Latin1);
    const QByteArray body = latin1.encode(u"{\"t\":\"caf\u00e9\"}"_s);
    const QByteArray utf8 = segment_services::bodyAsUtf8(body, u"application/json; charset=ISO-8859-1"_s);
    EXPECT_EQ(JsonDocument::parse(utf8).root().toObject().value("t").toString(), u"caf\u00e9"_s);
    EXPECT_EQ(segment_services::bodyAsUtf8(body, u"application/json"_s), body);
}

// Both services on one local server; each path answers as the case sets.
class SegmentServicesTest : public ::testing::Test {
protected:
    // The routes are set before the server starts, and its addresses are read after that. The
    // resolver member already exists when SetUp runs, so it has to look the settings up when it
    // resolves. One base ends in a slash and the other does not, and both must join to the same
    // kind of path.
    void SetUp() override {
        auto handle = [this](const char* path) {
            // The handler runs long after handle has returned, so it copies the path pointer; a
            // reference to the parameter would dangle.
            server.routes().Get(path, [this, path](const httplib::Request& req, httplib::Response& res) {
                // Requests are handled off the test's own thread, so answers and seen are touched
                // under this lock on both sides.
                std::lock_guard lock(mutex);
                // The request is recorded before its answer is looked up, so one that ends in 404
                // is listed too.
                seen.push_back(std::string(path) + "?" + queryOf(req));
                const auto it = answers.find(path);
                if (it == answers.end()) {
                    res.status = 404;
                    return;
                }
                res.status = it->second.first;
                res.set_content(it->second.second, "application/json");
            });
        };
        for (const char* path : {"/idb/segments", "/idb/intro", "/tidb/v3/media", "/tidb/v1/media"})
            handle(path);
        server.start();
        SegmentServiceSettings settings;
        settings.introDbBase = QUrl(server.url(u"/idb"_s));
        settings.theIntroDbBase = QUrl(server.url(u"/tidb/"_s));
        SegmentServiceSettings::install(settings);
    }
    // The installed settings outlast the fixture, so without this a later test would look for a
    // server that is gone.
    void TearDown() override { SegmentServiceSettings::restoreDefaults(); }

    static std::string queryOf(const httplib::Request& req) {
        // The query as sent, in its order.
        const std::string& target = req.target;
        const auto q = target.find('?');
        return q == std::string::npos ? std::string() : target.substr(q + 1);
    }
    void answer(const char* path, int status, std::string body) {
        std::lock_guard lock(mutex);
        answers[path] = {status, std::move(body)};
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
    SegmentResolution resolve(const MediaItem& item) { return runTask(resolver.resolve(item)); }

    static MediaItem item(std::optional<QString> imdb, std::optional<int64_t> tmdb,
                          std::optional<int64_t> season = std::nullopt,
                          std::optional<int64_t> episode = std::nullopt) {
        MediaItem::Data d{.id = u"i"_s, .title = u"T"_s};
        d.imdbId = std::move(imdb);
        d.tmdbId = tmdb;
        d.seasonNumber = season;
        d.episodeNumber = episode;
        return MediaItem(d);
    }

    LocalHttpServer server;
    std::mutex mutex;
    std::map<std::string, std::pair<int, std::string>> answers;
    std::vector<std::string> seen;
    ServiceSegmentResolver resolver{std::make_shared<CurlHttpClient>()};
};

TEST_F(SegmentServicesTest, AFilmAsksBothAndKeepsIntroDbsIntroBesideTheOtherCredits) {
    answer("/idb/segments", 200,
           R"([{"segment_type":"intro","start_sec":10,"end_sec":80,"confidence":0.9}])");
    answer("/tidb/v3/media", 200,
           R"({"intro":[{"start_ms":0,"end_ms":70000}],"credits":[{"start_ms":5000000}]})");
    const SegmentResolution got = resolve(item(u"tt0000001"_s, 603));
    EXPECT_FALSE(got.servicesFailed);
    // With both ids present the IMDb id makes the key, and an item without season and episode
    // counts as s0e0.
    EXPECT_EQ(got.bundle.key(), u"imdb:tt0000001:s0e0"_s);
    EXPECT_FALSE(got.bundle.fetchedAt()) << "the caller's cache sets the time";
    ASSERT_EQ(got.bundle.segments().size(), 2);
    EXPECT_EQ(got.bundle.segments()[0].source(), u"introdb"_s);
    EXPECT_EQ(got.bundle.segments()[0].start(), 10s);
    EXPECT_EQ(got.bundle.segments()[1].type(), MediaSegmentType::credits);
    // Comparing the whole list also shows that the older paths are not asked once the newer ones
    // have answered.
    EXPECT_EQ(requests(),
              (std::vector<std::string>{"/idb/segments?imdb_id=tt0000001",
                                        "/tidb/v3/media?tmdb_id=603&imdb_id=tt0000001&type=movie"}));
}

TEST_F(SegmentServicesTest, OlderPathsAreTriedAndIdsDecideWhoIsAsked) {
    // The path /idb/segments is left unset and so answers 404, which sends the resolver on to
    // /idb/intro, just as the 410 of v3 sends it on to v1.
    answer("/idb/intro", 200, R"({"start_ms":1000,"end_ms":31000})");
    answer("/tidb/v3/media", 410, "gone");
    answer("/tidb/v1/media", 200, R"({"recap":[{"start_ms":0,"end_ms":5000}]})");
    const SegmentResolution episode = resolve(item(u"tt9"_s, std::nullopt, 2, 3));
    EXPECT_EQ(episode.bundle.key(), u"imdb:tt9:s2e3"_s);
    ASSERT_EQ(episode.bundle.segments().size(), 2);
    // The intro comes first although it starts at 1 s and the recap at 0 s: IntroDB's segments
    // lead and the bundle is not sorted by start.
    EXPECT_EQ(episode.bundle.segments()[0].type(), MediaSegmentType::intro);
    EXPECT_EQ(episode.bundle.segments()[1].type(), MediaSegmentType::recap);
    EXPECT_FALSE(episode.servicesFailed) << "404 and 410 are answers";
    EXPECT_EQ(requests(),
              (std::vector<std::string>{"/idb/segments?imdb_id=tt9&season=2&episode=3",
                                        "/idb/intro?imdb_id=tt9&season=2&episode=3",
                                        "/tidb/v3/media?imdb_id=tt9&type=tv&season=2&episode=3",
                                        "/tidb/v1/media?imdb_id=tt9&type=tv&season=2&episode=3"}));

    // Only a TMDB id: IntroDB is never asked. Neither id: nothing is sent at all.
    const size_t before = requests().size();
    const SegmentResolution tmdbOnly = resolve(item(std::nullopt, 42, 1, 1));
    EXPECT_EQ(tmdbOnly.bundle.key(), u"tmdb:42:s1e1"_s);
    const std::vector<std::string> after = requests();
    // v3 still answers 410 from above, so this one lookup sends two requests.
    ASSERT_EQ(after.size(), before + 2);
    EXPECT_EQ(after[before], "/tidb/v3/media?tmdb_id=42&type=tv&season=1&episode=1");
    EXPECT_EQ(after[before + 1], "/tidb/v1/media?tmdb_id=42&type=tv&season=1&episode=1");
    const SegmentResolution none = resolve(item(std::nullopt, std::nullopt));
    EXPECT_EQ(none.bundle.key(), SegmentResolver::kUnknownKey);
    EXPECT_EQ(requests().size(), before + 2);
}

TEST_F(SegmentServicesTest, AServerFailureIsToldFromAnEmptyAnswer) {
    // Both IntroDB paths answer 503, so the lookup fails whether or not the older one is tried
    // after the first.
    answer("/idb/segments", 503, "busy");
    answer("/idb/intro", 503, "busy");
    answer("/tidb/v3/media", 200, R"({"credits":[{"start_ms":100000}]})");
    const SegmentResolution failed = resolve(item(u"tt1"_s, 1));
    EXPECT_TRUE(failed.servicesFailed);
    // A set servicesFailed does not mean an empty bundle; what the other service found is still
    // delivered.
    ASSERT_EQ(failed.bundle.segments().size(), 1) << "the other service still counts";

    answer("/idb/segments", 200, "{broken");
    const SegmentResolution malformed = resolve(item(u"tt1"_s, 1));
    EXPECT_FALSE(malformed.servicesFailed) << "a malformed body is an answer with nothing in it";
    EXPECT_EQ(malformed.bundle.segments().size(), 1);

    // Nobody listening: a network failure.
    server.stop();
    // A refused connection comes back through the same flag as a 503 and is not thrown to the
    // caller.
    EXPECT_TRUE(resolve(item(u"tt1"_s, 1)).servicesFailed);
}

} // namespace
} // namespace zelv::test
