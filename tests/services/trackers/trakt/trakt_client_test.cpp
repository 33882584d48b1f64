// The Trakt client over a real HTTP client against a tracker server of ours: the gates, the
// headers and queries each read sends, the row rules, the dropped shows' paging, failures and
// refused tokens told from empty lists (with one refresh), and the device sign-in's polls on a
// fake clock: interval bounds, the doubled pause, cancels and the failure messages.

#include "services/trackers/trakt/trakt_client.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/network/curl_http_client.h"
#include "services/trackers/trakt/trakt_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_tracker_server.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using Answer = FakeTrackerServer::Answer;

// The blanks around id and secret must be gone in what is sent. There is no refresh token, so a
// refused token stays refused with this record.
const TraktCredentials
    kSignedIn({.clientId = u" cid "_s, .clientSecret = u" sec "_s, .accessToken = u"tok"_s});
// The one record here with a refresh token, used where a 401 should lead to a renewal.
const TraktCredentials kRefreshable(
    {.clientId = u"cid"_s, .clientSecret = u"sec"_s, .accessToken = u"old"_s, .refreshToken = u"ref"_s});
// Enough for catalogue reads and for asking for a device code, but not for reads of an account.
const TraktCredentials kClientOnly({.clientId = u"cid"_s, .clientSecret = u"sec"_s});

// Notes the fake clock's time of every request the client sends.
class StampingHttp final : public HttpClient {
public:
    // Keeps a reference to the clock, so the clock has to outlive this object; the fixture
    // declares it first for that.
    StampingHttp(HttpClientPtr inner, const Clock& clock) : m_inner(std::move(inner)), m_clock(clock) {}
    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        // The path must be noted before the request is moved away on the next line. It is kept
        // fully encoded because the test server reports paths already decoded, which would hide a
        // %3A.
        sent.append({request.url.path(QUrl::FullyEncoded), m_clock.now()});
        return m_inner->send(std::move(request));
    }
    QList<std::pair<QString, DateTime>> sent;

private:
    HttpClientPtr m_inner;
    const Clock& m_clock;
};

// Builds a JSON list of n shows. rows(3, 100) gives the titles S100 to S102 with the Trakt ids 101
// to 103, so pages built with different offsets do not overlap; the added 1 keeps ids above 0.
std::string rows(int n, int from = 0) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        out += R"({"show":{"title":"S)" + std::to_string(from + i) + R"(","ids":{"trakt":)" +
               std::to_string(from + i + 1) + "}}}";
    }
    return out + "]";
}

// Joins the client to a local server through the stamping HTTP client and lets its pauses pass on
// a fake clock. The same clock drives the timers and stamps the requests, so a test can read the
// gaps between polls as exact seconds.
class TraktClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        TraktServiceSettings settings;
        settings.apiBase = QUrl(server.baseUrl());
        // Served as the verification address when an answer gives none that can be used, which the
        // activation test checks.
        settings.activationPage = QUrl(u"http://127.0.0.1:9/activate"_s);
        TraktServiceSettings::install(settings);
        // Fake waits fall due as soon as the loop has nothing else to do.
        pump.setInterval(0);
        // One tick moves the clock to the next due timer and no further, so a pause of 5 s shows
        // up as exactly 5 s between two stamps. Without the check for pending timers there would
        // be no due time to ask for.
        QObject::connect(&pump, &QTimer::timeout, [this] {
            if (timers.pendingTimers() > 0)
                timers.advance(std::chrono::milliseconds(timers.nextDueInMillis()));
        });
        pump.start();
    }
    void TearDown() override {
        pump.stop();
        // The settings are installed statically, so without this a later test would be sent to a
        // server that no longer exists.
        TraktServiceSettings::restoreDefaults();
    }

    // The polls' times, in seconds after the first.
    QList<int64_t> pollSeconds() const {
        // Requests to other paths are passed over, and the first poll becomes zero, so the numbers
        // do not depend on how far earlier cases moved the clock. Microseconds are divided down to
        // whole seconds: stamps 3,000,000 apart give 0 and 3.
        QList<int64_t> out;
        std::optional<DateTime> first;
        for (const auto& [path, at] : http->sent) {
            if (path != u"/oauth/device/token") continue;
            if (!first) first = at;
            out.append((at.micros() - first->micros()) / 1000000);
        }
        return out;
    }

    // The default lifetime of 600 s is far longer than the scripted polls need, so expiry comes
    // into play only where a test passes a short one. The device code "dev" reappears in the
    // poll's body.
    static TraktDeviceSession session(int64_t interval, int64_t expiresIn = 600) {
        TraktDeviceSession s;
        s.deviceCode = u"dev"_s;
        s.userCode = u"USER"_s;
        s.interval = interval;
        s.expiresIn = expiresIn;
        return s;
    }

    // Gives the message of a thrown ZelvError for comparison. Other exceptions are not caught and
    // fail the test.
    static QString failure(const std::function<void()>& run) {
        try {
            run();
        } catch (const ZelvError& e) {
            return e.message();
        }
        // Differs from the messages expected here, so a missing throw cannot pass unnoticed.
        return u"(no failure)"_s;
    }

    FakeTrackerServer server;
    // Declared before the timers and the HTTP wrapper, which both refer to it; members are
    // destroyed in reverse, so it also goes after them.
    FakeClock clock{DateTime::utc(2026, 3, 1, 12)};
    FakeTimerSource timers{clock};
    // The fixture keeps its own pointer beside the one the client gets, so tests can read and
    // clear the recorded requests.
    std::shared_ptr<StampingHttp> http =
        std::make_shared<StampingHttp>(std::make_shared<CurlHttpClient>(), clock);
    TraktClient client{http, timers};
    QTimer pump;
};

TEST_F(TraktClientTest, GatesSendNothingBelowThem) {
    const TraktCredentials blank({.clientId = u"   "_s, .accessToken = u"tok"_s});
    // Account reads need an id and a token: the first record lacks a usable id, the second a
    // token, and both are stopped.
    for (const TraktCredentials& c : {blank, kClientOnly}) {
        EXPECT_TRUE(runTask(client.getWatchlist(c)).rows().isEmpty());
        // A read stopped at the gate reports ok with no rows, not a failure or a refused token.
        EXPECT_TRUE(runTask(client.getWatchlist(c)).outcome() == TrackerReadOutcome::ok);
        EXPECT_TRUE(runTask(client.getMovieRecommendations(c)).rows.isEmpty());
        EXPECT_TRUE(runTask(client.getPlaybacks(c)).rows.isEmpty());
        EXPECT_TRUE(runTask(client.getDroppedShows(c)).rows.isEmpty());
        EXPECT_FALSE(runTask(client.getLastActivities(c)).activities);
    }
    // Catalogue reads need the id alone, so the blank record is what stops these. The calls after
    // it have a valid id and are stopped by a blank query, a blank id or a season below 0.
    EXPECT_TRUE(runTask(client.getRelated(blank, 603, false)).isEmpty());
    EXPECT_TRUE(runTask(client.search(blank, u"Matrix"_s, u"movie"_s)).isEmpty());
    EXPECT_TRUE(runTask(client.search(kClientOnly, u"   "_s, u"movie"_s)).isEmpty());
    EXPECT_TRUE(runTask(client.searchById(kClientOnly, u" "_s, u"imdb"_s)).isEmpty());
    EXPECT_FALSE(runTask(client.fetchMovie(blank, u"603"_s)));
    EXPECT_TRUE(runTask(client.fetchSeasonEpisodes(kClientOnly, u"1399"_s, -1)).isEmpty());
    // Stands for everything above at once, so no request may be added before this line.
    EXPECT_TRUE(server.requests().empty());

    // Without a token the catalogue reads still ask, without Authorization.
    server.set("GET", "/movies/603", R"({"title":"The Matrix"})");
    const std::optional<OwnedJsonObject> movie = runTask(client.fetchMovie(kClientOnly, u"603"_s));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->object.optString("title"), u"The Matrix"_s);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].hasHeader("Authorization"));
    EXPECT_EQ(server.requests()[0].header("trakt-api-key"), "cid");
}

TEST_F(TraktClientTest, RequestsCarryTheHeadersPathsAndQueriesInOrder) {
    // The fields are compared as an ordered list, so the order counts as well as the values. The
    // id loses its blanks.
    EXPECT_EQ(TraktClient::headers(kSignedIn).fields(),
              (QList<std::pair<QString, QString>>{{u"User-Agent"_s, u"zelv/0.1.0"_s},
                                                  {u"trakt-api-version"_s, u"2"_s},
                                                  {u"trakt-api-key"_s, u"cid"_s},
                                                  {u"Content-Type"_s, u"application/json"_s},
                                                  {u"Authorization"_s, u"Bearer tok"_s}}));
    // A token of blanks counts as present and goes as it is.
    const TraktCredentials blanks({.clientId = u"cid"_s, .accessToken = u"  "_s});
    EXPECT_EQ(TraktClient::headers(blanks).value(u"Authorization"), u"Bearer   "_s);

    // The results are ignored from here on; what matters is what the server saw, and the checks
    // below follow the order of these calls by index.
    runTask(client.getMovieRecommendations(kSignedIn));
    runTask(client.getRelated(kSignedIn, 603, true));
    runTask(client.searchById(kSignedIn, u"tt01"_s, u"imdb"_s));
    runTask(client.searchById(kSignedIn, u"603"_s, u"tmdb"_s, u"movie"_s));
    // An empty type is treated like a missing one: the path ends after the id, without a trailing
    // slash.
    runTask(client.searchById(kSignedIn, u"603"_s, u"tmdb"_s, u""_s));
    runTask(client.search(kSignedIn, u" The Matrix "_s, u"movie"_s));
    // Season 0 is a valid request, while -1 was turned away by the gate in the test before.
    runTask(client.fetchSeasonEpisodes(kSignedIn, u"the show"_s, 0));
    runTask(client.fetchPeople(kSignedIn, u"603"_s, false));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0].path, "/recommendations/movies");
    EXPECT_EQ(seen[0].query, "ignore_collected=true&ignore_watchlisted=true&limit=20");
    EXPECT_EQ(seen[1].path, "/shows/tmdb:603/related"); // the server decodes the colon
    EXPECT_EQ(seen[1].query, "limit=8");
    EXPECT_EQ(seen[2].path, "/search/imdb/tt01");
    EXPECT_EQ(seen[2].query, "extended=full");
    EXPECT_EQ(seen[3].path, "/search/tmdb/603/movie");
    EXPECT_EQ(seen[4].path, "/search/tmdb/603");
    EXPECT_EQ(seen[5].path, "/search/movie");
    // The server keeps the query undecoded, so this shows that the title was trimmed and that its
    // inner space goes out as %20, not as a plus sign.
    EXPECT_EQ(seen[5].query, "query=The%20Matrix&extended=full");
    // The blank in the id is seen decoded here, as the colon was above.
    EXPECT_EQ(seen[6].path, "/shows/the show/seasons/0/episodes");
    EXPECT_EQ(seen[7].path, "/movies/603/people");
    for (const auto& r : seen) {
        EXPECT_EQ(r.header("User-Agent"), "zelv/0.1.0");
        EXPECT_EQ(r.header("trakt-api-version"), "2");
    }
    // The colon of the related path travels encoded.
    EXPECT_TRUE(std::any_of(http->sent.begin(), http->sent.end(),
                            [](const auto& s) { return s.first == u"/shows/tmdb%3A603/related"; }));
    EXPECT_EQ(encodePathSegment(u"tmdb:603"_s), u"tmdb%3A603"_s);
    // The slash has to be encoded, or one id would split into two path segments. The marks after
    // it stay as they are.
    EXPECT_EQ(encodePathSegment(u"a b/c!*'()~"_s), u"a%20b%2Fc!*'()~"_s);
}

TEST_F(TraktClientTest, ListRowsFollowTheirRules) {
    // Seven entries give four rows: the full film, the show, the one with an empty IMDb id and the
    // last one. The entry with just a TVDB id and slug, the numeric title and the bare string are
    // left out.
    server.set("GET", "/sync/watchlist/movies", R"([
        {"listed_at":"2026-01-02T03:04:05.000Z","movie":{"title":" The Matrix ","year":1999,
         "ids":{"trakt":481,"tmdb":"603","imdb":" tt0133093 ","slug":" the-matrix "}}},
        {"show":{"title":"Listed as a show","ids":{"trakt":2}}},
        {"movie":{"title":"","ids":{"tvdb":5,"slug":"only-tvdb"}}},
        {"movie":{"title":"","ids":{"imdb":""}}},
        {"movie":{"title":42,"ids":{"trakt":3}}},
        "not an object",
        {"movie":{"title":"After the bad one","ids":{"tmdb":" x "}}}
    ])");
    // Has to exist before the read so that it sees the messages logged during it.
    LogCapture log;
    const TraktRows<TraktIdHit> got = runTask(client.getWatchlistMovies(kSignedIn));
    EXPECT_TRUE(got.ok());
    ASSERT_EQ(got.rows.size(), 4);
    const TraktIdHit& m = got.rows[0];
    EXPECT_EQ(m.title, u"The Matrix"_s);
    EXPECT_FALSE(m.isShow);
    EXPECT_EQ(m.year, 1999);
    EXPECT_EQ(m.traktId, 481);
    // The id arrives as the text "603" and is read as a number. The Trakt id above came as a
    // number to begin with.
    EXPECT_EQ(m.tmdbId, 603);
    EXPECT_EQ(m.imdbId, u"tt0133093"_s);
    EXPECT_EQ(m.slug, u"the-matrix"_s);
    EXPECT_EQ(m.listedAt, DateTime::utc(2026, 1, 2, 3, 4, 5));
    // A "show" member makes a show even when read as a film.
    EXPECT_EQ(got.rows[1].title, u"Listed as a show"_s);
    EXPECT_TRUE(got.rows[1].isShow);
    // An empty IMDb id is still an id; a TVDB id and a slug alone are not.
    EXPECT_EQ(got.rows[2].imdbId, u""_s);
    // A row of the wrong shape is skipped and logged; the rest stays.
    EXPECT_EQ(got.rows[3].title, u"After the bad one"_s);
    // The text " x " is no number, so the id is left absent, but the row is kept for its title.
    EXPECT_FALSE(got.rows[3].tmdbId);
    // One message for the whole read, although both the numeric title and the bare string were
    // left out.
    EXPECT_EQ(log.messages(u"tracker").size(), 1);
}

// Whether to go on depends on how many entries a page holds: 100 means there may be more, fewer
// means the end. Twenty pages are the upper limit.
TEST_F(TraktClientTest, DroppedShowsPageByRawEntries) {
    struct Case {
        const char* name;
        // In the last case 25 full pages are on offer and 20 are fetched: 20 × 100 = 2000 rows.
        std::vector<int> pages; // raw entries per page
        int requests;
        qsizetype rows;
    };
    const Case cases[] = {
        {"a full page asks for the next", {100, 3}, 2, 103},
        {"a short page is the last", {99}, 1, 99},
        {"twenty full pages end the list", std::vector<int>(25, 100), 20, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // Pages count from 1 while the index counts from 0. The offset continues the numbering, so
        // page 2 starts at S100 with the id 101.
        for (size_t p = 0; p < c.pages.size(); ++p)
            server.setWhen("GET", "/users/hidden/dropped", "page", std::to_string(p + 1),
                           {200, rows(c.pages[p], int(p) * 100)});
        const TraktRows<TraktIdHit> got = runTask(client.getDroppedShows(kSignedIn));
        EXPECT_TRUE(got.ok());
        EXPECT_EQ(got.rows.size(), c.rows);
        const auto seen = server.requests("GET", "/users/hidden/dropped");
        // Has to stop the test on a mismatch, since the next line reads the first request.
        ASSERT_EQ(int(seen.size()), c.requests);
        EXPECT_EQ(seen[0].query, "page=1&limit=100");
        EXPECT_TRUE(
            std::all_of(got.rows.begin(), got.rows.end(), [](const TraktIdHit& h) { return h.isShow; }));
    }

    // The hiding time stands in for a missing listing time; a page that fails fails the list.
    server.setWhen("GET", "/users/hidden/dropped", "page", "1",
                   {200, R"([{"listed_at":null,"hidden_at":"2026-02-03T04:05:06Z","show":{"title":"A"}},
                             {"show":{"title":"B"}}])"});
    const TraktRows<TraktIdHit> hidden = runTask(client.getDroppedShows(kSignedIn));
    ASSERT_EQ(hidden.rows.size(), 2);
    EXPECT_EQ(hidden.rows[0].listedAt, DateTime::utc(2026, 2, 3, 4, 5, 6));
    // With neither time in the entry the listing time stays empty; the row is still returned.
    EXPECT_FALSE(hidden.rows[1].listedAt);

    // The first page has to be full, otherwise the failing second page would not be asked for.
    server.setWhen("GET", "/users/hidden/dropped", "page", "1", {200, rows(100)});
    server.setWhen("GET", "/users/hidden/dropped", "page", "2", {500, "{}"});
    const TraktRows<TraktIdHit> failed = runTask(client.getDroppedShows(kSignedIn));
    EXPECT_EQ(failed.outcome, TrackerReadOutcome::failed);
    // The 100 rows already read are dropped too, so a partial list cannot be taken for a complete
    // one.
    EXPECT_TRUE(failed.rows.isEmpty());
}

TEST_F(TraktClientTest, FailuresAndRefusedTokensAreTheirOwnOutcomes) {
    // Each half of the watchlist has its own outcome.
    server.set("GET", "/sync/watchlist/movies", "{}", 500);
    server.set("GET", "/sync/watchlist/shows", rows(2));
    TraktClient::Watchlist halves = runTask(client.getWatchlist(kSignedIn));
    EXPECT_EQ(halves.movies.outcome, TrackerReadOutcome::failed);
    EXPECT_EQ(halves.shows.outcome, TrackerReadOutcome::ok);
    EXPECT_EQ(halves.rows().size(), 2);
    // The failed half decides the joint outcome, although rows() still returns the two shows that
    // were read.
    EXPECT_EQ(halves.outcome(), TrackerReadOutcome::failed);

    // A body that is no list fails; an empty list is an empty account.
    server.set("GET", "/sync/playback", R"({"not":"a list"})");
    // The status was 200 here; the shape of the body alone makes it a failure.
    EXPECT_EQ(runTask(client.getPlaybacks(kSignedIn)).outcome, TrackerReadOutcome::failed);
    server.set("GET", "/sync/playback", "[]");
    EXPECT_EQ(runTask(client.getPlaybacks(kSignedIn)).outcome, TrackerReadOutcome::ok);
    server.set("GET", "/sync/last_activities", "{}", 403);
    // A 403 is read as a refused token, like a 401, and not as a general failure.
    EXPECT_EQ(runTask(client.getLastActivities(kSignedIn)).outcome, TrackerReadOutcome::refusedToken);

    // A refused token is refreshed once; a refused refresh leaves the refused token.
    server.clearRequests();
    server.set("GET", "/sync/watchlist/movies", "{}", 401);
    server.set("POST", "/oauth/token", R"({"error":"invalid_grant"})", 401);
    const TraktRows<TraktIdHit> refused = runTask(client.getWatchlistMovies(kRefreshable));
    EXPECT_EQ(refused.outcome, TrackerReadOutcome::refusedToken);
    // Stays empty when the renewal was refused, so a caller does not replace its stored record.
    EXPECT_FALSE(refused.refreshed);
    const auto refresh = server.requests("POST", "/oauth/token");
    ASSERT_EQ(refresh.size(), 1u);
    const JsonDocument body = JsonDocument::parse(refresh[0].body);
    EXPECT_EQ(body.root().toObject().optString("grant_type"), u"refresh_token"_s);
    EXPECT_EQ(body.root().toObject().optString("refresh_token"), u"ref"_s);
    EXPECT_EQ(body.root().toObject().optString("client_secret"), u"sec"_s);
    // One request means that the list was not asked again after the refused renewal.
    EXPECT_EQ(server.requests("GET", "/sync/watchlist/movies").size(), 1u);

    // Without a refresh token nothing is refreshed.
    server.clearRequests();
    // The 401 set for this path further up still applies, so the read is refused; this record
    // simply has nothing to renew with.
    EXPECT_EQ(runTask(client.getWatchlistMovies(kSignedIn)).outcome, TrackerReadOutcome::refusedToken);
    EXPECT_EQ(server.count("/oauth/token"), 0);

    // A granted refresh asks again with the new token and hands the new record back.
    server.clearRequests();
    server.set("POST", "/oauth/token",
               R"({"access_token":" new ","refresh_token":"ref2","expires_in":3600})");
    // The first read is refused and the second, made after the renewal, gets one row. Scripted
    // answers are used up in order, which a single set answer could not show.
    server.script("GET", "/sync/watchlist/movies", {{401, "{}"}, {200, rows(1)}});
    const TraktRows<TraktIdHit> renewed = runTask(client.getWatchlistMovies(kRefreshable));
    EXPECT_TRUE(renewed.ok());
    EXPECT_EQ(renewed.rows.size(), 1);
    // Credentials are passed in with each call, so this is how the caller learns of the new ones.
    // It has to keep them, as the refresh token has changed along with the access token.
    ASSERT_TRUE(renewed.refreshed);
    EXPECT_EQ(renewed.refreshed->accessToken(), u"new"_s);
    EXPECT_EQ(renewed.refreshed->refreshToken(), u"ref2"_s);
    // Exact equality works because the fake clock moves only when a pending timer is advanced, so
    // no time passes during the read.
    EXPECT_EQ(renewed.refreshed->expiresAt(), clock.now().addSeconds(3600));
    const auto asked = server.requests("GET", "/sync/watchlist/movies");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].header("Authorization"), "Bearer new");

    // Catalogue reads answer a status with their empty result.
    server.set("GET", "/search/movie", "{}", 500);
    // Here a 500 cannot be told from a search without hits, unlike the account reads above, which
    // carry an outcome.
    EXPECT_TRUE(runTask(client.search(kSignedIn, u"x"_s, u"movie"_s)).isEmpty());
}

TEST_F(TraktClientTest, ActivationAddresses) {
    EXPECT_FALSE(parseOptionalUri(std::nullopt));
    EXPECT_FALSE(parseOptionalUri(u"  "_s));
    EXPECT_FALSE(parseOptionalUri(u"/activate/ABC"_s));       // no host
    EXPECT_FALSE(parseOptionalUri(u"javascript:alert(1)"_s)); // not a web address
    // Surrounding blanks are removed before parsing, and the query part is kept.
    EXPECT_EQ(parseOptionalUri(u" https://trakt.test/a?c=1 "_s), QUrl(u"https://trakt.test/a?c=1"_s));

    // The parsed document ends with this call, so the session handed back must hold its own
    // values.
    const auto read = [](const char* json) {
        const JsonDocument doc = JsonDocument::parse(json);
        return TraktDeviceSession::fromJson(doc.root().toObject());
    };
    // Defaults; an empty "verification_url" takes the activation page, not "verification_uri".
    const TraktDeviceSession bare = read(
        R"({"device_code":" d ","user_code":" U ","verification_url":"","verification_uri":"https://x.test/v"})");
    // Both codes are trimmed as they are read.
    EXPECT_EQ(bare.deviceCode, u"d"_s);
    EXPECT_EQ(bare.userCode, u"U"_s);
    // The answer names neither a lifetime nor an interval, so these two are the defaults, in
    // seconds.
    EXPECT_EQ(bare.expiresIn, 600);
    EXPECT_EQ(bare.interval, 5);
    EXPECT_EQ(bare.verificationUrl, QUrl(u"http://127.0.0.1:9/activate"_s));
    // With "verification_url" missing altogether, "verification_uri" is used; being present but
    // empty, as above, is a different case.
    const TraktDeviceSession uri = read(R"({"verification_uri":"https://x.test/v"})");
    EXPECT_EQ(uri.verificationUrl, QUrl(u"https://x.test/v"_s));
    // A complete address without a host is ignored for the QR code.
    const TraktDeviceSession hostless =
        read(R"({"verification_url":"https://x.test/v","verification_uri_complete":"/v/ABC"})");
    EXPECT_EQ(hostless.scanUri(), QUrl(u"https://x.test/v"_s));
    const TraktDeviceSession complete =
        read(R"({"verification_url":"https://x.test/v","verification_uri_complete":"https://x.test/v/ABC"})");
    // With a host of its own, the complete address is preferred over the plain one for scanning.
    EXPECT_EQ(complete.scanUri(), QUrl(u"https://x.test/v/ABC"_s));
}

TEST_F(TraktClientTest, RequestingACode) {
    // An empty record fails with this message before the server's answers below are set up at all.
    EXPECT_EQ(failure([&] { runTask(client.requestDeviceCode(TraktCredentials())); }),
              u"Trakt client id not configured"_s);
    struct Case {
        Answer answer;
        QString expected;
    };
    const Case cases[] = {
        {{500, "{}"}, u"Trakt device code failed (500)"_s},
        {{200, "[]"}, u"Trakt device code returned unexpected body"_s},
        {{200, R"({"device_code":"d","user_code":""})"}, u"Trakt device code returned empty codes"_s},
    };
    // Three ways for the request to go wrong: a bad status, a body that is no object, and an
    // object with an empty code. Each must throw its own text, since the sign-in cannot go on
    // without both codes.
    for (const Case& c : cases) {
        server.set("POST", "/oauth/device/code", c.answer);
        EXPECT_EQ(failure([&] { runTask(client.requestDeviceCode(kSignedIn)); }), c.expected);
    }
    server.set("POST", "/oauth/device/code", R"({"device_code":"d","user_code":"U","interval":7})");
    const TraktDeviceSession got = runTask(client.requestDeviceCode(kSignedIn));
    EXPECT_EQ(got.interval, 7);
    const auto seen = server.requests("POST", "/oauth/device/code");
    // The client secret is not part of this request even though the record has one; it goes out
    // later with the polls.
    EXPECT_EQ(seen.back().body, R"({"client_id":"cid"})");
}

TEST_F(TraktClientTest, PollsWithinTheirBoundsAndDoubleOnceOnSlowDown) {
    const Answer pending{400, R"({"error":"authorization_pending"})"};
    // The blanks around the access token must be gone in the result.
    const Answer token{200, R"({"access_token":" at ","refresh_token":"rt","expires_in":7200})"};
    struct Case {
        const char* name;
        int64_t interval;
        std::vector<Answer> answers;
        // In the slow-down case the first pause is 5 s, the one after "slow_down" is 10 s and the
        // next is 5 s again, which gives 0, 5, 15 and 20. Had the doubling stayed, the last poll
        // would come at 25.
        QList<int64_t> polls; // seconds after the first
    };
    const Case cases[] = {
        {"an interval of 1 polls every 3 s", 1, {pending, pending, token}, {0, 3, 6}},
        {"an interval of 60 polls every 30 s", 60, {pending, token}, {0, 30}},
        {"slow down doubles one pause",
         5,
         {pending, {400, R"({"error":"slow_down"})"}, pending, token},
         {0, 5, 15, 20}},
        {"a body that is no JSON is pending", 3, {{400, "oops"}, token}, {0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded polls must start fresh here, or the seconds would be counted from the first
        // poll of an earlier case.
        http->sent.clear();
        server.script("POST", "/oauth/device/token", c.answers);
        const TraktTokenResult got = runTask(client.waitForDeviceToken(
            kSignedIn, [] { return false; }, session(c.interval)));
        EXPECT_EQ(got.accessToken, u"at"_s);
        EXPECT_EQ(got.refreshToken, u"rt"_s);
        EXPECT_EQ(got.expiresIn, 7200);
        EXPECT_EQ(pollSeconds(), c.polls);
    }
    // Holds the polls of all four cases; the body is the same for each, so looking at the last one
    // is enough.
    const auto polls = server.requests("POST", "/oauth/device/token");
    EXPECT_EQ(polls.back().body, R"({"code":"dev","client_id":"cid","client_secret":"sec"})");

    // The record the card keeps.
    const TraktCredentials kept = TraktClient::signedIn(
        kSignedIn, {.accessToken = u"at"_s, .refreshToken = u"rt"_s, .expiresIn = 60}, clock.now());
    EXPECT_EQ(kept.clientId(), u"cid"_s);
    EXPECT_EQ(kept.clientSecret(), u"sec"_s);
    EXPECT_EQ(kept.expiresAt(), clock.now().addSeconds(60));
}

TEST_F(TraktClientTest, SignInFailuresAndCancels) {
    // An empty function is accepted as the cancel check, here and in the cases below.
    EXPECT_EQ(failure([&] { runTask(client.waitForDeviceToken(TraktCredentials(), {}, session(5))); }),
              u"Trakt client id not configured"_s);
    // A secret of blanks counts as missing.
    const TraktCredentials noSecret({.clientId = u"cid"_s, .clientSecret = u"  "_s});
    EXPECT_EQ(failure([&] { runTask(client.waitForDeviceToken(noSecret, {}, session(5))); }),
              u"Trakt client secret required for device login — set it under Developer"_s);
    struct Case {
        Answer answer;
        QString expected;
    };
    // Each of these answers ends the wait on the first poll. That includes a 200 without a token,
    // which is an error here and not a reason to go on polling.
    const Case cases[] = {
        {{200, "{}"}, u"Trakt token response missing access_token"_s},
        {{200, "[]"}, u"Trakt token returned unexpected body"_s},
        {{401, "{}"}, u"Trakt device token failed (401)"_s},
        {{400, R"({"error":"expired_token"})"}, u"Trakt device code expired — request a new one"_s},
        {{400, R"({"error":"access_denied"})"}, u"Trakt authorization denied"_s},
    };
    for (const Case& c : cases) {
        server.script("POST", "/oauth/device/token", {c.answer});
        EXPECT_EQ(failure([&] { runTask(client.waitForDeviceToken(kSignedIn, {}, session(5))); }),
                  c.expected);
    }

    // Past the code's lifetime the wait ends.
    server.script("POST", "/oauth/device/token", {{400, R"({"error":"authorization_pending"})"}});
    // With a lifetime of 12 s and pauses of 5 s, two pauses fit (10 s) and a third would end at 15
    // s, past the code's life. The message is the same as when the server itself reports an
    // expired token.
    EXPECT_EQ(failure([&] { runTask(client.waitForDeviceToken(kSignedIn, {}, session(5, 12))); }),
              u"Trakt device code expired — request a new one"_s);

    // A cancel before the first poll sends nothing.
    server.clearRequests();
    EXPECT_EQ(failure([&] {
                  runTask(client.waitForDeviceToken(
                      kSignedIn, [] { return true; }, session(5)));
              }),
              u"Trakt device login cancelled"_s);
    EXPECT_EQ(server.count("/oauth/device/token"), 0);

    // A cancel during a pause ends it at once, without another poll.
    http->sent.clear();
    server.script("POST", "/oauth/device/token", {{400, R"({"error":"authorization_pending"})"}});
    bool cancel = false;
    int asked = 0;
    const DateTime before = clock.now();
    EXPECT_EQ(failure([&] {
                  runTask(client.waitForDeviceToken(
                      kSignedIn,
                      [&] {
                          // Asked before the poll, after its answer, then during the pause.
                          if (++asked == 3) cancel = true;
                          return cancel;
                      },
                      session(30)));
              }),
              u"Trakt device login cancelled"_s);
    EXPECT_EQ(pollSeconds().size(), 1);
    // The pause was set to 30 s, yet less than 1 s passed on the fake clock. This fails if the
    // cancel is checked only at the end of a pause.
    EXPECT_LT(clock.now().micros() - before.micros(), 1000000);

    // A token that arrives after the cancel is dropped.
    server.script("POST", "/oauth/device/token", {{200, R"({"access_token":"late"})"}});
    // Starting again from zero, the first question is answered with no, so the poll is sent, and
    // the second, after the answer has come, with yes.
    asked = 0;
    EXPECT_EQ(failure([&] {
                  runTask(client.waitForDeviceToken(
                      kSignedIn, [&] { return ++asked > 1; }, session(5)));
              }),
              u"Trakt device login cancelled"_s);
}

} // namespace
} // namespace zelv::test
