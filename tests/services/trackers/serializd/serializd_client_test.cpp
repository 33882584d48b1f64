// The Serializd client against a tracker server of ours: the web front end's headers, the
// sign-in and its messages (blocked pages, non-JSON answers, the server's own message), the lists
// by user name paged by "totalPages" with the user context as fallback, the show rules, the
// season look-up and the episode log.

#include "services/trackers/serializd/serializd_client.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/network/curl_http_client.h"
#include "services/metadata/tmdb/tmdb_service_settings.h"
#include "services/trackers/serializd/serializd_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_tracker_server.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using Answer = FakeTrackerServer::Answer;

// The blanks around the token are deliberate input: the episode log test checks that the stored
// token is sent unchanged.
const SerializdCredentials kSignedIn({.accessToken = u" tok "_s, .username = u"me"_s});

// Google Test builds a new fixture for each test, so answers and recorded requests do not carry
// over from one test to the next.
class SerializdClientTest : public ::testing::Test {
protected:
    // Requests go to `apiBase`, which is the local server, while `origin` appears in the headers.
    // Keeping the two different shows that the headers are not derived from the request's address.
    void SetUp() override {
        SerializdServiceSettings s;
        s.origin = QUrl(u"https://serializd.test"_s);
        s.apiBase = QUrl(server.baseUrl() + u"/api"_s);
        SerializdServiceSettings::install(s);
        TmdbServiceSettings tmdb;
        tmdb.imageBase = QUrl(u"https://img.test"_s);
        TmdbServiceSettings::install(tmdb);
    }
    // The settings are shared by the whole process and outlive the fixture, so later tests would
    // otherwise see this server's address.
    void TearDown() override {
        SerializdServiceSettings::restoreDefaults();
        TmdbServiceSettings::restoreDefaults();
    }
    // Returns the message of a `ZelvError`, or a fixed text when nothing was thrown, so a missing
    // failure shows up as a mismatch. Exceptions of other types pass through and fail the test.
    static QString failure(const std::function<void()>& run) {
        try {
            run();
        } catch (const ZelvError& e) {
            return e.message();
        }
        return u"(no failure)"_s;
    }
    static std::optional<SerializdShowHit> hit(const char* json) {
        const JsonDocument doc = JsonDocument::parse(json);
        // The status handed in is `completed`, which is why a row made from this hit has a
        // progress of 1.0.
        return SerializdShowHit::fromMap(doc.root().toObject(), TrackerStatusKind::completed,
                                         u"https://img.test"_s);
    }

    // Declared before the client, so the server is created first and destroyed last.
    FakeTrackerServer server;
    SerializdClient client{std::make_shared<CurlHttpClient>()};
};

TEST_F(SerializdClientTest, SignIn) {
    struct Case {
        Answer answer;
        QString expected;
    };
    // HTML counts as a blocked page even with status 200, and so does the checkpoint text sent as
    // plain text. Other text that is not JSON is reported with its status. A JSON message is shown
    // trimmed, an empty body falls back to the status, and a success without a token is still a
    // failure.
    const Case cases[] = {
        {{200, "<!DOCTYPE html><html></html>", "text/html"},
         u"Serializd login blocked (wrong host or bot check). Try again later."_s},
        {{403, "Vercel Security Checkpoint", "text/plain"},
         u"Serializd login blocked (wrong host or bot check). Try again later."_s},
        {{502, "bad gateway", "text/plain"}, u"Serializd login returned non-JSON (502)"_s},
        {{401, R"({"message":" Wrong password "})"}, u"Wrong password"_s},
        {{401, ""}, u"Serializd login failed (401)"_s},
        {{200, R"({"username":"me"})"}, u"Serializd login returned no token"_s},
    };
    for (const Case& c : cases) {
        server.set("POST", "/api/login", c.answer);
        EXPECT_EQ(failure([&] { runTask(client.login(u" me@x.test "_s, u"pw"_s)); }), c.expected);
    }
    server.set("POST", "/api/login", R"({"token":" t ","username":" me "})");
    // The address is trimmed before sending but the password is not, since blanks may belong to
    // it. The returned token and user name are trimmed too.
    const SerializdCredentials got = runTask(client.login(u" me@x.test "_s, u" pw "_s));
    EXPECT_EQ(got.accessToken(), u"t"_s);
    EXPECT_EQ(got.username(), u"me"_s);
    const auto seen = server.requests().back();
    // Compares the raw text, so the order of the keys is fixed as well.
    EXPECT_EQ(seen.body, R"({"email":"me@x.test","password":" pw "})");
    EXPECT_EQ(seen.header("Origin"), "https://serializd.test");
    EXPECT_EQ(seen.header("Referer"), "https://serializd.test/");
    EXPECT_EQ(seen.header("X-Requested-With"), "serializd_vercel");
    EXPECT_EQ(seen.header("User-Agent"), "zelv/0.3.3");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_FALSE(seen.hasHeader("Authorization"));
}

TEST_F(SerializdClientTest, ListsByNameThenTheUserContext) {
    // A blank token gives empty lists without a single request.
    EXPECT_TRUE(runTask(client.getUserLists(SerializdCredentials({.accessToken = u"  "_s}))).lists.isEmpty());
    EXPECT_TRUE(server.requests().empty());

    // Three pages of the watching list; fifty stop after twenty; the others are empty. A page that
    // fails would make the lists unknown (the user context is asked then).
    server.setWhen("GET", "/api/user/me/currently_watching_page/1", "sort_by", "date_added_desc",
                   {200, R"({"totalPages":3,"items":[{"show_id":1396}]})"});
    // An empty page in the middle must not end the reading: `totalPages` is 3, and the third page
    // still holds an item. That item spells its key `showId`, the first page `show_id`, and both
    // are read.
    server.set("GET", "/api/user/me/currently_watching_page/2", R"({"totalPages":3,"items":[]})");
    server.set("GET", "/api/user/me/currently_watching_page/3", R"({"totalPages":3,"items":[{"showId":2}]})");
    for (const char* list : {"watchlistpage_v2", "dropped_shows_page", "paused_shows_page"})
        server.set("GET", std::string("/api/user/me/") + list + "/1", R"({"items":[]})");
    // Answers exist for 25 pages, so stopping after 20 is the client's own limit and not a lack of
    // answers.
    for (int n = 1; n <= 25; ++n)
        server.set("GET", "/api/user/me/watchedpage_v2/" + std::to_string(n),
                   R"({"totalPages":50,"items":[]})");
    const SerializdListsRead got = runTask(client.getUserLists(kSignedIn));
    EXPECT_EQ(got.outcome, TrackerReadOutcome::ok);
    ASSERT_EQ(got.lists.currentlyWatching.size(), 2);
    // The row has no name, so the title is built from the id.
    EXPECT_EQ(got.lists.currentlyWatching[0].title, u"TMDB 1396"_s);
    EXPECT_EQ(got.lists.currentlyWatching[0].status, TrackerStatusKind::watching);
    EXPECT_EQ(server.count("/api/user/me/watchedpage_v2/"), 20);
    EXPECT_EQ(server.count("/api/user/me/currently_watching_page/"), 3);
    EXPECT_EQ(server.count("/api/user_information"), 0);

    // A blank user name asks the token check; with five empty lists the user context answers.
    server.clearRequests();
    server.set("POST", "/api/validateauthtoken", R"({"isValid":true,"username":"me"})");
    server.setWhen("GET", "/api/user/me/currently_watching_page/1", "sort_by", "date_added_desc",
                   {200, R"({"items":[]})"});
    // Page 3 held an item before. It is emptied so that no list by name can supply a show.
    server.set("GET", "/api/user/me/currently_watching_page/3", R"({"items":[]})");
    server.set(
        "GET", "/api/user_information",
        R"({"username":"ctx","context":{"watchlist":[{"showId":5,"showName":"W","seasonIds":[10,"x",11.0]}]}})");
    const SerializdListsRead context =
        runTask(client.getUserLists(SerializdCredentials({.accessToken = u"tok"_s, .username = u"  "_s})));
    EXPECT_EQ(server.count("/api/validateauthtoken"), 1);
    ASSERT_EQ(context.lists.watchlist.size(), 1);
    // The text `"x"` among the season ids is skipped, and 11.0 is taken as the whole number 11.
    EXPECT_EQ(context.lists.watchlist[0].seasonIds, (QList<int64_t>{10, 11}));
    // The name from the token check is kept over the `ctx` in the context's answer.
    EXPECT_EQ(context.lists.username, u"me"_s);
    EXPECT_EQ(server.requests("GET", "/api/user_information").back().header("Authorization"), "Bearer tok");

    // A refused context is its own outcome; a blocked one fails.
    server.set("POST", "/api/validateauthtoken", R"({"isValid":false})");
    // The token check now gives no name to read lists by, so the outcome rests on the context
    // alone.
    server.set("GET", "/api/user_information", "{}", 401);
    EXPECT_EQ(runTask(client.getUserLists(SerializdCredentials({.accessToken = u"tok"_s}))).outcome,
              TrackerReadOutcome::refusedToken);
    server.set("GET", "/api/user_information", {200, "<!doctype html>", "text/html"});
    const SerializdListsRead blocked =
        runTask(client.getUserLists(SerializdCredentials({.accessToken = u"tok"_s})));
    // Here a blocked page comes back as an outcome with its message, whereas `login` throws.
    EXPECT_EQ(blocked.outcome, TrackerReadOutcome::failed);
    EXPECT_EQ(blocked.error,
              u"Serializd user_information blocked (wrong host or bot check). Try again later."_s);
}

TEST_F(SerializdClientTest, ShowRulesAndRows) {
    // A path with a leading slash is taken as a TMDB image path and gets the image base and size
    // in front. A bare file name or a full address stays as it is.
    EXPECT_EQ(hit(R"({"showId":1,"posterPath":"/p.jpg"})")->posterUrl, u"https://img.test/t/p/w500/p.jpg"_s);
    EXPECT_EQ(hit(R"({"showId":1,"bannerImage":"p.jpg"})")->posterUrl, u"p.jpg"_s);
    EXPECT_EQ(hit(R"({"showId":1,"posterUrl":"https://x.test/p.jpg"})")->posterUrl,
              u"https://x.test/p.jpg"_s);
    // Neither an id nor a usable name: there is no hit. An id of the wrong type throws instead, as
    // the next line shows.
    EXPECT_FALSE(hit(R"({"name":"  "})"));
    EXPECT_THROW(hit(R"({"showId":"1"})"), JsonFormatError);
    // A name alone is enough for a hit. Its show id is then 0, and the status row has no TMDB id
    // and no key, so 0 is never used as a real id.
    const SerializdShowHit named = *hit(R"({"name":"Named","dateAdded":"2026-01-02T00:00:00Z"})");
    EXPECT_EQ(named.showId, 0);
    const TrackerStatusEntry row = named.toStatusEntry();
    EXPECT_FALSE(row.tmdbId());
    EXPECT_FALSE(row.key());
    EXPECT_EQ(row.progress(), 1.0);
    // The show id serves as the TMDB id: 7 gives the key `tmdb:7`.
    const TrackerStatusEntry id = hit(R"({"showId":7})")->toStatusEntry();
    EXPECT_EQ(id.key(), u"tmdb:7"_s);
    EXPECT_EQ(id.tmdbId(), 7);
}

TEST_F(SerializdClientTest, SeasonsAndEpisodeLogs) {
    // Show id 0 is turned down before any request is sent.
    EXPECT_FALSE(runTask(client.resolveSeasonId(0, 1)));
    EXPECT_TRUE(server.requests().empty());
    server.set("GET", "/api/show/1396/season/2", R"({"seasonId":777})");
    EXPECT_EQ(runTask(client.resolveSeasonId(1396, 2)), 777);
    // A blocked page during the season look-up gives an empty result, while the episode log below
    // throws for the same kind of answer.
    server.set("GET", "/api/show/1396/season/3", {200, "<!x>", "text/html"});
    EXPECT_FALSE(runTask(client.resolveSeasonId(1396, 3)));

    server.clearRequests();
    // No episodes, no season id and no credentials: each gap alone gives false, and nothing is
    // sent.
    EXPECT_FALSE(runTask(client.logEpisodes(kSignedIn, 1396, 777, {})));
    EXPECT_FALSE(runTask(client.logEpisodes(kSignedIn, 1396, 0, {1})));
    EXPECT_FALSE(runTask(client.logEpisodes(SerializdCredentials(), 1396, 777, {1})));
    EXPECT_TRUE(server.requests().empty());
    server.set("POST", "/api/episode_log/add", "{}");
    EXPECT_TRUE(runTask(client.logEpisodes(kSignedIn, 1396, 777, {3, 4})));
    EXPECT_EQ(server.requests().back().body, R"({"showId":1396,"seasonId":777,"episodeNumbers":[3,4]})");
    // The stored token goes as it is (the server sees the trailing blank dropped).
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer  tok");
    // A refusal in JSON is an ordinary false. The same status with an HTML page means the service
    // was not reached, and throws.
    server.set("POST", "/api/episode_log/add", "{}", 400);
    EXPECT_FALSE(runTask(client.logEpisodes(kSignedIn, 1396, 777, {3})));
    server.set("POST", "/api/episode_log/add", {400, "<!html>", "text/html"});
    EXPECT_EQ(failure([&] { runTask(client.logEpisodes(kSignedIn, 1396, 777, {3})); }),
              u"Serializd log_episodes blocked (wrong host or bot check). Try again later."_s);
}

} // namespace
} // namespace zelv::test
