// Skip segments as the program finds them: the library's segment lookup asks both public
// segment services (here local servers at the settings' base addresses) over the metadata
// client, keeps one segment per type, stores the bundle with the profile and answers from it
// after a restart with no request; a lookup that failed is not stored and is asked again only
// after a minute.

#include "app/startup/program_library.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "services/segments/segment_services.h"
#include "support/test_servers.h"

#include <mutex>

namespace zelv::test {
namespace {

// Both services are routes of one local server, told apart by the path prefix. The server runs its
// handlers on its own threads, so the handler and the helpers touch answers and paths only while
// they hold mutex.
class ProgramSegments : public ProgramLibrary {
protected:
    void SetUp() override {
        ProgramLibrary::SetUp();
        // A skip raised in the base SetUp returns only from that function, so this one has to stop
        // itself before it starts the server.
        if (IsSkipped()) return;
        services.routes().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // The path is noted before the lookup, so a request that ends in the default 404 is
            // counted too. The path leaves out the query.
            paths.push_back(req.path);
            const auto it = answers.find(req.path);
            res.status = it == answers.end() ? 404 : it->second.first;
            if (it != answers.end()) res.set_content(it->second.second, "application/json; charset=utf-8");
        });
        services.start();
        SegmentServiceSettings settings;
        settings.introDbBase = QUrl(services.url(u"/introdb"_s));
        settings.theIntroDbBase = QUrl(services.url(u"/theintrodb"_s));
        // These settings are shared by the whole process: they go in before a test calls start(),
        // and TearDown puts the defaults back for the next test.
        SegmentServiceSettings::install(settings);
    }
    void TearDown() override {
        SegmentServiceSettings::restoreDefaults();
        ProgramLibrary::TearDown();
    }
    void answer(const std::string& path, int status, std::string body) {
        std::lock_guard lock(mutex);
        answers[path] = {status, std::move(body)};
    }
    size_t asked() {
        std::lock_guard lock(mutex);
        return paths.size();
    }
    MediaSegmentBundle segmentsFor(const MediaItem& item) {
        return runTask(lib->details().navigation().segmentsFor(item));
    }
    static MediaItem episode(const QString& imdb, int season, int number) {
        MediaItem::Data d{.id = u"ep-"_s + imdb, .title = u"Episode"_s, .kind = MediaKind::vod};
        d.imdbId = imdb;
        d.seasonNumber = season;
        d.episodeNumber = number;
        return MediaItem(d);
    }

    LocalHttpServer services;
    std::mutex mutex;
    std::map<std::string, std::pair<int, std::string>> answers;
    std::vector<std::string> paths;
};

TEST_F(ProgramSegments, BothServicesMergeAndTheBundleOutlivesARestart) {
    answer("/introdb/segments", 200,
           R"({"segments":[{"segment_type":"intro","start_sec":"0:10","end_sec":80,"confidence":0.9}]})");
    answer("/theintrodb/v3/media", 200,
           R"({"intro":[{"start_ms":0,"end_ms":75000}],"credits":[{"start_ms":2400000}]})");
    start();
    const MediaItem item = episode(u"tt0903747"_s, 1, 2);
    const MediaSegmentBundle got = segmentsFor(item);
    EXPECT_EQ(got.key(), u"imdb:tt0903747:s1e2"_s);
    // Three segments come in and two stay. Both services send an intro; the one from introdb is
    // kept, starting at "0:10", and not the other's, which starts at 0. Only the second answer has
    // credits.
    ASSERT_EQ(got.segments().size(), 2);
    EXPECT_EQ(got.segments()[0].source(), u"introdb"_s);
    EXPECT_EQ(got.segments()[0].start(), Duration(std::chrono::seconds(10)));
    EXPECT_EQ(got.segments()[1].type(), MediaSegmentType::credits);
    EXPECT_TRUE(got.fetchedAt());
    EXPECT_EQ(asked(), 2u);
    // 2500 s lies past the credits' start of 2400000 ms, which is 2400 s. They came without an
    // end_ms, and a segment without an end is still active there.
    const std::optional<MediaSegment> at = got.activeAt(Duration(std::chrono::seconds(2500)));
    ASSERT_TRUE(at);
    EXPECT_EQ(at->type(), MediaSegmentType::credits);

    // Stored with the profile: a new program answers without asking.
    runTask(lib->dispose());
    // The server and its count belong to the fixture and outlast the library, so a total that is
    // still 2 shows the second start sent nothing.
    lib.reset();
    start();
    const MediaSegmentBundle again = segmentsFor(item);
    EXPECT_EQ(again.segments().size(), 2);
    EXPECT_EQ(asked(), 2u);
}

TEST_F(ProgramSegments, AFailedLookupIsNotStoredAndIsAskedAgainAfterAMinute) {
    answer("/introdb/segments", 502, "");
    answer("/introdb/intro", 502, "");
    answer("/theintrodb/v3/media", 502, "");
    answer("/theintrodb/v1/media", 502, "");
    start();
    const MediaItem item = episode(u"tt0000002"_s, 2, 1);
    EXPECT_TRUE(segmentsFor(item).segments().isEmpty());
    const size_t first = asked();
    // With all four addresses failing, one lookup makes four requests, against two when the first
    // address of each service answers.
    EXPECT_EQ(first, 4u);
    EXPECT_TRUE(segmentsFor(item).segments().isEmpty());
    EXPECT_EQ(asked(), first) << "within the minute nothing is asked";
    EXPECT_FALSE(lib->segmentCache().contains(u"imdb:tt0000002:s2e1"_s));

    answer("/introdb/segments", 200, R"([{"segment_type":"recap","start_sec":0,"end_sec":30}])");
    // A 404 does not count as a failed lookup: with a recap from one service and 404 from the
    // other, the bundle is stored, unlike after the 502s.
    answer("/theintrodb/v3/media", 404, "");
    answer("/theintrodb/v1/media", 404, "");
    timers.advance(std::chrono::seconds(61));
    const MediaSegmentBundle later = segmentsFor(item);
    ASSERT_EQ(later.segments().size(), 1);
    EXPECT_EQ(later.segments()[0].type(), MediaSegmentType::recap);
    EXPECT_TRUE(lib->segmentCache().contains(u"imdb:tt0000002:s2e1"_s));
}

} // namespace
} // namespace zelv::test
