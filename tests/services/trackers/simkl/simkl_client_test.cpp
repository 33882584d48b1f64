// The SIMKL client over a real HTTP client against a tracker server of ours: the client id
// rules (the build's, the user's, none), the query and headers, the per-type lists and their
// outcomes, playbacks and activities as failures rather than empty lists, the catalogue reads,
// the image addresses, the PIN sign-in's polls on a fake clock, and the scrobble.

#include "services/trackers/simkl/simkl_client.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/network/curl_http_client.h"
#include "services/trackers/simkl/simkl_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_tracker_server.h"
#include "support/log_capture.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using Answer = FakeTrackerServer::Answer;

// SetUp installs this as the build's own id, so a request that carries it shows that the client
// fell back on the build because the credentials held no usable id.
const QString kBuiltIn = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;
// The blanks around the id are deliberate: requests made with this record are expected to carry
// plain "mine", so they check the trimming as well.
const SimklCredentials kSignedIn({.clientId = u" mine "_s, .accessToken = u"tok"_s});

// Runs the client against a local HTTP server while its waits run on a fake clock. The client sets
// its pauses on the fake timer source, and a real Qt timer moves that source forward whenever the
// event loop turns, so a sign-in that pauses for seconds finishes at once. Tests block on a client
// task through runTask and then look at what the server recorded.
class SimklClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client member already exists when this runs, so the settings reach it only because
        // they are read at call time. The first test depends on that too when it installs an empty
        // id midway.
        install(kBuiltIn);
        // A zero-interval QTimer fires whenever the event loop has nothing else queued, so the
        // fake clock moves without a real wait.
        pump.setInterval(0);
        // Jumps straight to the next due timer: with a 3 s pause pending, one tick moves the clock
        // 3000 ms. With nothing pending the clock stands still, which keeps time comparisons
        // exact.
        QObject::connect(&pump, &QTimer::timeout, [this] {
            if (timers.pendingTimers() > 0)
                timers.advance(std::chrono::milliseconds(timers.nextDueInMillis()));
        });
        pump.start();
    }
    void TearDown() override {
        pump.stop();
        // Settings are installed through a static call and outlive the fixture. Left in place,
        // they would point later tests at a server that is destroyed with this one.
        SimklServiceSettings::restoreDefaults();
    }
    // Builds and installs a complete settings record, so calling it again in mid-test changes the
    // built-in id and keeps the same server and pages.
    void install(const QString& builtIn) {
        SimklServiceSettings s;
        s.apiBase = QUrl(server.baseUrl());
        s.imageBase = QUrl(u"https://img.test"_s);
        s.imageProxyBase = QUrl(u"https://proxy.test"_s);
        s.pinPage = QUrl(u"https://simkl.test/pin"_s);
        s.builtInClientId = builtIn;
        SimklServiceSettings::install(s);
    }
    // Turns a thrown ZelvError into its message so that a test can compare the exact text. Another
    // kind of exception passes through and fails the test.
    static QString failure(const std::function<void()>& run) {
        try {
            run();
        } catch (const ZelvError& e) {
            return e.message();
        }
        // A call that should have thrown yields this text, so the comparison fails with a readable
        // difference instead of passing silently.
        return u"(no failure)"_s;
    }
    QList<int64_t> pollSeconds() const { return polls; }

    FakeTrackerServer server;
    // Order matters from here on: the timers are built on the clock and the client on the timers,
    // and members are initialised in the order they are declared.
    FakeClock clock{DateTime::utc(2026, 3, 1, 12)};
    FakeTimerSource timers{clock};
    SimklClient client{std::make_shared<CurlHttpClient>(), timers};
    QTimer pump;
    QList<int64_t> polls;
};

TEST_F(SimklClientTest, ClientIdsQueryAndHeaders) {
    server.set("GET", "/search/movie", "[]");
    runTask(client.search(SimklCredentials({.clientId = u"  "_s}), u"Matrix"_s, u"movie"_s));
    runTask(client.search(kSignedIn, u"Matrix"_s, u"movie"_s));
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    // The id of two blanks counts as none, so the build's id is used, and it goes out both as a
    // query parameter and as a header.
    EXPECT_EQ(seen[0].param("client_id"), kBuiltIn.toStdString());
    EXPECT_EQ(seen[0].header("simkl-api-key"), kBuiltIn.toStdString());
    EXPECT_FALSE(seen[0].hasHeader("Authorization"));
    // Comparing the raw query string fixes the order of the parameters as well as their values.
    EXPECT_EQ(seen[1].query, "client_id=mine&app-name=zelv&app-version=0.1.0&q=Matrix&extended=full");
    EXPECT_EQ(seen[1].header("simkl-api-key"), "mine");
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer tok");
    EXPECT_EQ(seen[1].header("User-Agent"), "zelv/0.1.0");
    EXPECT_EQ(seen[1].header("Content-Type"), "application/json");

    // A build given no id, and a user without one: SIMKL is never asked.
    install(QString());
    // Drops the two searches recorded above, so the emptiness check further down speaks for the
    // calls without an id alone.
    server.clearRequests();
    // A token does not make up for a missing client id: the reads below give their empty result
    // and the scrobble returns quietly.
    const SimklCredentials none({.accessToken = u"tok"_s});
    EXPECT_TRUE(runTask(client.search(none, u"Matrix"_s, u"movie"_s)).isEmpty());
    EXPECT_FALSE(runTask(client.searchById(none, u"tt1"_s, 603, std::nullopt, u"movie"_s)));
    EXPECT_FALSE(runTask(client.fetchMovie(none, u"53992"_s)));
    EXPECT_TRUE(runTask(client.fetchEpisodes(none, u"1"_s, false, u"en"_s)).isEmpty());
    EXPECT_TRUE(runTask(client.getWatching(none)).items.isEmpty());
    EXPECT_TRUE(runTask(client.getPlaybacks(none)).rows.isEmpty());
    runTask(client.scrobble(none, SimklScrobbleEvent{.title = u"x"_s}));
    // Asking for a PIN is the exception among these calls: with no id from the user or the build
    // it throws instead of returning something empty.
    EXPECT_EQ(failure([&] { runTask(client.requestPin(std::nullopt)); }),
              u"SIMKL client id not configured"_s);
    EXPECT_TRUE(server.requests().empty());
    // The user's own id is enough.
    runTask(client.search(kSignedIn, u"Matrix"_s, u"movie"_s));
    EXPECT_EQ(server.count("/search/movie"), 1);
}

TEST_F(SimklClientTest, ListsAskEachTypeAndKeepTheirOwnOutcome) {
    const SimklCredentials noToken({.clientId = u"mine"_s});
    EXPECT_TRUE(runTask(client.getWatching(noToken)).items.isEmpty());
    // No type was asked, so there is no outcome per type either; an empty list here differs from
    // types that were asked and had nothing.
    EXPECT_TRUE(runTask(client.getPlanToWatch(noToken)).types.isEmpty());
    EXPECT_EQ(runTask(client.getActivities(noToken)).activities.toJson(), SimklActivities().toJson());
    EXPECT_TRUE(server.requests().empty());

    // Shows refuse the token; anime still come, with an entry of another status dropped and an
    // unreadable one skipped.
    server.set("GET", "/sync/all-items/shows/watching", "{}", 401);
    // Two of these five entries survive. The first is kept although its details sit under "show"
    // and its status has blanks and a capital; the third is kept because a missing status does not
    // exclude it. The last has no title and just a TVDB id, and is left out as well.
    server.set("GET", "/sync/all-items/anime/watching", R"({"anime":[
        {"status":" Watching ","show":{"title":"Under show","ids":{"simkl":1}},"next_to_watch":"S01E08",
         "watched_episodes_count":12,"total_episodes_count":24},
        {"status":"completed","anime":{"title":"Done","ids":{"simkl":2}}},
        {"anime":{"title":"No status","ids":{"simkl":3}}},
        {"anime":{"title":["bad"],"ids":{"simkl":4}}},
        {"anime":{"title":"","ids":{"tvdb":5}}}
    ]})");
    LogCapture log;
    const SimklItemsRead watching = runTask(client.getWatching(kSignedIn));
    ASSERT_EQ(watching.types.size(), 2);
    EXPECT_EQ(watching.types[0].type, u"shows"_s);
    EXPECT_EQ(watching.types[0].outcome, TrackerReadOutcome::refusedToken);
    EXPECT_EQ(watching.types[0].error, u"SIMKL watching (shows) failed (401)"_s);
    EXPECT_EQ(watching.types[1].outcome, TrackerReadOutcome::ok);
    // One refused type decides the outcome of the whole read, yet the items of the type that
    // succeeded are still returned. A caller has to look at both.
    EXPECT_EQ(watching.outcome(), TrackerReadOutcome::refusedToken);
    ASSERT_EQ(watching.items.size(), 2);
    EXPECT_EQ(watching.items[0].title, u"Under show"_s);
    EXPECT_TRUE(watching.items[0].isShow);
    EXPECT_EQ(watching.items[0].status, u"watching"_s);
    // The next episode wins over the plain count: S01E08 is next, so 8 - 1 = 7 are shown as
    // watched, although watched_episodes_count says 12.
    EXPECT_EQ(watching.items[0].displayWatchedEpisodes(), 7);
    EXPECT_EQ(watching.items[1].title, u"No status"_s);
    // The logged number covers the entry whose title is an array. The completed entry was left out
    // by its status and is not counted as skipped.
    EXPECT_FALSE(log.messages(u"tracker").filter(u"skipped 1"_s).isEmpty());
    const auto asked = server.requests("GET", "/sync/all-items/");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].param("next_watch_info"), "yes");

    // The types each status asks for, in order.
    const struct {
        // The status is trimmed and lowercased before it enters the path, so " Hold " asks for
        // "hold". A status of blanks sends no request.
        const char* status;
        std::vector<std::string> paths;
    } cases[] = {
        {" Hold ", {"/sync/all-items/shows/hold", "/sync/all-items/anime/hold"}},
        {"completed",
         {"/sync/all-items/shows/completed", "/sync/all-items/anime/completed",
          "/sync/all-items/movies/completed"}},
        {"  ", {}},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        runTask(client.getStatusItems(kSignedIn, QString::fromLatin1(c.status)));
        std::vector<std::string> paths;
        for (const auto& r : server.requests()) {
            paths.push_back(r.path);
            // The parameter belongs to the watching read checked above; these statuses must go out
            // without it.
            EXPECT_FALSE(r.params.count("next_watch_info"));
        }
        EXPECT_EQ(paths, c.paths) << c.status;
    }
    server.clearRequests();
    runTask(client.getPlanToWatch(kSignedIn));
    // Films come first here, whereas the completed list asks for them last.
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.requests()[0].path, "/sync/all-items/movies/plantowatch");

    // Playbacks and activities: a failure is not an empty answer.
    server.set("GET", "/sync/playback", "{}", 500);
    const TrackerRows<SimklPlayback> failed = runTask(client.getPlaybacks(kSignedIn));
    EXPECT_EQ(failed.outcome, TrackerReadOutcome::failed);
    EXPECT_EQ(failed.error, u"SIMKL playback failed (500)"_s);
    // Three entries give two rows, since the bare 7 is no object. The progress of 150 is out of
    // range and comes back as 1.0, and an entry with both "movie" and "show" is read as a film.
    server.set("GET", "/sync/playback", R"([{"progress":150,"movie":{"title":"M"},"show":{"title":"S"}},
        {"show":{"title":"Ep"},"episode":{"season":2,"episode":5}}, 7])");
    const TrackerRows<SimklPlayback> paused = runTask(client.getPlaybacks(kSignedIn));
    ASSERT_EQ(paused.rows.size(), 2);
    EXPECT_DOUBLE_EQ(paused.rows[0].progress, 1.0);
    EXPECT_FALSE(paused.rows[0].isShow);
    EXPECT_EQ(paused.rows[1].episodeNumber, 5);
    server.set("GET", "/sync/activities", "{}", 403);
    // A 403 counts as a refused token just as the 401 did above, while the 500 was a plain
    // failure.
    EXPECT_EQ(runTask(client.getActivities(kSignedIn)).outcome, TrackerReadOutcome::refusedToken);
    server.set("GET", "/sync/activities",
               R"({"tv":{"all":"2026-01-01"},"playback":{"episodes":"2026-02-02"}})");
    const SimklActivitiesRead stamps = runTask(client.getActivities(kSignedIn));
    EXPECT_EQ(stamps.activities.tvWatching, u"2026-01-01"_s);
    EXPECT_EQ(stamps.activities.playback, u"2026-02-02"_s);
}

TEST_F(SimklClientTest, CatalogueReads) {
    // A type alone is a search by id.
    EXPECT_FALSE(runTask(client.searchById(kSignedIn, u" "_s, 0, std::nullopt, QString())));
    // A blank IMDb id and a TMDB id of 0 both count as absent, so without a type there was nothing
    // to search by.
    EXPECT_TRUE(server.requests().empty());
    server.set("GET", "/search/id", R"([{"title":"The Matrix","ids":{"simkl":53992}}])");
    const std::optional<OwnedJsonObject> typeOnly =
        runTask(client.searchById(kSignedIn, std::nullopt, std::nullopt, std::nullopt, u"movie"_s));
    ASSERT_TRUE(typeOnly);
    EXPECT_EQ(typeOnly->object.optString("title"), u"The Matrix"_s);
    EXPECT_EQ(server.requests().back().query, "client_id=mine&app-name=zelv&app-version=0.1.0&type=movie");
    // The arguments come as IMDb, TMDB, TVDB, but the query puts TMDB first; the IMDb id is
    // trimmed on the way.
    runTask(client.searchById(kSignedIn, u" tt0133093 "_s, 603, 5, u"movie"_s));
    EXPECT_EQ(server.requests().back().query,
              "client_id=mine&app-name=zelv&app-version=0.1.0&tmdb=603&imdb=tt0133093&tvdb=5&type=movie");

    // Related titles: a tv detail without them tries the anime one.
    server.set("GET", "/tv/7", R"({"title":"Show"})");
    // The id " 7 " has to be trimmed to reach this path. The second entry has neither a title nor
    // ids and is dropped.
    server.set("GET", "/anime/7", R"({"users_recommendations":[{"title":" Rec ","ids":{"simkl":8},"year":2001,
        "type":"anime"},{"title":"","ids":{}}]})");
    const QList<SimklRecHit> related =
        runTask(client.fetchRelatedRecommendations(kSignedIn, u"tv"_s, u" 7 "_s));
    ASSERT_EQ(related.size(), 1);
    EXPECT_EQ(related[0].title, u"Rec"_s);
    // The answer holds the number 8, and ids are kept as text.
    EXPECT_EQ(related[0].ids.simkl, u"8"_s);

    // Episodes: a missing series is an empty list, a server error may pass and throws.
    server.set("GET", "/tv/episodes/9", "{}", 404);
    EXPECT_TRUE(runTask(client.fetchEpisodes(kSignedIn, u"9"_s, false, u"en"_s)).isEmpty());
    server.set("GET", "/anime/episodes/9", "{}", 503);
    EXPECT_THROW(runTask(client.fetchEpisodes(kSignedIn, u"9"_s, true, u"en"_s)), ZelvError);
}

// A relative path gets its folder, a size suffix and the proxy around it, with or without a
// leading slash. Fanart and stills bring their own suffix, here _medium and _w.
TEST_F(SimklClientTest, ImageAddresses) {
    EXPECT_EQ(SimklClient::posterUrl(u"/ab/cd"_s, u"_c"_s),
              u"https://proxy.test/?url=https://img.test/posters/ab/cd_c.webp&q=90"_s);
    EXPECT_EQ(SimklClient::fanartUrl(u"ab/cd"_s),
              u"https://proxy.test/?url=https://img.test/fanart/ab/cd_medium.webp&q=90"_s);
    EXPECT_EQ(SimklClient::episodeStillUrl(u"e/f"_s),
              u"https://proxy.test/?url=https://img.test/episodes/e/f_w.webp&q=90"_s);
    // A complete web address is returned untouched, without the proxy or a suffix.
    EXPECT_EQ(SimklClient::posterUrl(u"https://a.test/p.jpg"_s), u"https://a.test/p.jpg"_s);
    // Starting with the letters "http" is not enough to count as a complete address, and this text
    // is not treated as a relative path either.
    EXPECT_FALSE(SimklClient::posterUrl(u"httpx:evil"_s));
    EXPECT_FALSE(SimklClient::posterUrl(u""_s));
    EXPECT_FALSE(SimklClient::posterUrl(std::nullopt));
}

TEST_F(SimklClientTest, PinSignIn) {
    const auto read = [](const char* json) {
        const JsonDocument doc = JsonDocument::parse(json);
        return SimklPinSession::fromJson(doc.root().toObject());
    };
    const SimklPinSession bare = read(R"({"user_code":"ABC"})");
    EXPECT_EQ(bare.expiresIn, 900);
    EXPECT_EQ(bare.interval, 5);
    EXPECT_EQ(bare.verificationUrl, QUrl(u"https://simkl.test/pin"_s));
    EXPECT_EQ(read(R"({"verification_url":"https://s.test/p"})").verificationUrl,
              QUrl(u"https://s.test/p"_s));
    // "p/ABC" has no scheme or host, so the address to scan falls back to the plain verification
    // address.
    EXPECT_EQ(
        read(R"({"verification_url":"https://s.test/p","verification_uri_complete":"p/ABC"})").scanUri(),
        QUrl(u"https://s.test/p"_s));

    server.set("GET", "/oauth/pin", R"({"user_code":"   "})");
    EXPECT_EQ(failure([&] { runTask(client.requestPin(u" mine "_s)); }),
              u"SIMKL PIN request returned no user_code"_s);
    EXPECT_EQ(server.requests().back().param("client_id"), "mine");
    // The PIN request names the client in the query alone, unlike the searches, which repeat the
    // id in a header.
    EXPECT_FALSE(server.requests().back().hasHeader("simkl-api-key"));
    server.set("GET", "/oauth/pin", "[]");
    EXPECT_EQ(failure([&] { runTask(client.requestPin(std::nullopt)); }),
              u"SIMKL PIN request returned unexpected body"_s);
    EXPECT_EQ(server.requests().back().param("client_id"), kBuiltIn.toStdString());
    server.set("GET", "/oauth/pin", "{}", 500);
    EXPECT_EQ(failure([&] { runTask(client.requestPin(std::nullopt)); }),
              u"SIMKL PIN request failed (500)"_s);

    // Neither this answer nor the blank token below ends the wait, so the first case needs its
    // third answer to finish.
    const Answer pending{200, R"({"result":"KO"})"};
    const Answer blanks{200, R"({"access_token":"  "})"};
    const Answer token{200, R"({"access_token":" tok "})"};
    // One field holds the expected token or the expected failure text, because the loop collects
    // both in the same string.
    struct Case {
        const char* name;
        int64_t interval;
        std::vector<Answer> answers;
        QString expected;
        int requests;
    };
    const Case cases[] = {
        {"a token", 1, {pending, blanks, token}, u"tok"_s, 3},
        {"a device code without a token has expired",
         60,
         {{200, R"({"device_code":"d"})"}},
         u"SIMKL PIN expired — request a new one"_s,
         1},
        {"a poll that fails", 5, {{500, "{}"}}, u"SIMKL PIN poll failed (500)"_s, 1},
        {"an answer that is no object", 5, {{200, "[]"}}, u"SIMKL PIN poll returned unexpected body"_s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // The path ends in the session's user code, here the ABC of the bare session, and the
        // scripted answers are handed out in order.
        server.script("GET", "/oauth/pin/ABC", c.answers);
        SimklPinSession s = bare;
        s.interval = c.interval;
        // The clock runs on from case to case, so elapsed time is taken from here. Three polls
        // have two pauses between them: 2 × 3 s = 6 s.
        const DateTime start = clock.now();
        QString got;
        try {
            got = runTask(client.waitForPinToken(
                std::nullopt, [] { return false; }, s));
        } catch (const ZelvError& e) {
            got = e.message();
        }
        EXPECT_EQ(got, c.expected);
        // Also catches a poll too many after an answer that should have ended the wait.
        EXPECT_EQ(int(server.requests().size()), c.requests);
        // An interval of 1 polls every 3 s.
        if (c.requests == 3) EXPECT_EQ((clock.now().micros() - start.micros()) / 1000000, 6);
    }
    server.clearRequests();
    EXPECT_EQ(failure([&] {
                  runTask(client.waitForPinToken(
                      std::nullopt, [] { return true; }, bare));
              }),
              u"SIMKL PIN cancelled"_s);
    // The cancel was already set at the start, so the wait must end before its first poll.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SimklClientTest, Scrobbles) {
    // Without a token the scrobble is dropped quietly; with one, a server error is thrown, as the
    // end of this test shows.
    runTask(client.scrobble(SimklCredentials({.clientId = u"mine"_s}), SimklScrobbleEvent{.title = u"x"_s}));
    EXPECT_TRUE(server.requests().empty());
    server.set("POST", "/sync/history", "{}", 201);
    const SimklScrobbleEvent film{
        .title = u"The Matrix"_s, .status = SimklWatchStatus::completed, .year = 1999, .tmdbId = 603};
    runTask(client.scrobble(kSignedIn, film));
    ASSERT_EQ(server.requests().size(), 1u);
    // Checks that the event's own payload is sent unchanged; what that payload contains is not
    // examined here.
    EXPECT_EQ(server.requests()[0].body, film.toHistoryPayload());
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok");
    server.set("POST", "/sync/history", "{}", 500);
    EXPECT_EQ(failure([&] { runTask(client.scrobble(kSignedIn, film)); }), u"SIMKL scrobble failed (500)"_s);
}

} // namespace
} // namespace zelv::test
