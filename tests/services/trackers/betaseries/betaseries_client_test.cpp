// The BetaSeries client against a tracker server of ours: the headers, the member lists' paging
// by raw shows and their outcomes, the show rules (counts, dates, ids), the tolerant body reading
// and error codes, and the form-encoded device sign-in on a fake clock.

#include "services/trackers/betaseries/betaseries_client.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/network/curl_http_client.h"
#include "services/trackers/betaseries/betaseries_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_tracker_server.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using Answer = FakeTrackerServer::Answer;

// The spaces around the key and the secret matter. The tests below expect a bare "key" in the
// request header and "client_id=key&client_secret=sec" in the form body, so trimming is checked
// through this constant.
const BetaseriesCredentials
    kSignedIn({.apiKey = u" key "_s, .apiSecret = u" sec "_s, .accessToken = u"tok"_s});

// Ids run upward from `from`, so shows(3, 200) holds 200, 201 and 202. The text must end in
// exactly "]}", because the paging test cuts those two characters off to append another show.
std::string shows(int n, int from = 1) {
    std::string out = R"({"shows":[)";
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        out += R"({"id":)" + std::to_string(from + i) + R"(,"title":"S"})";
    }
    return out + "]}";
}

class BetaseriesClientTest : public ::testing::Test {
protected:
    // The client member is already constructed when this runs, so the tests rely on it picking up
    // the installed settings afterwards.
    void SetUp() override {
        BetaseriesServiceSettings s;
        s.apiBase = QUrl(server.baseUrl());
        s.activationPage = QUrl(u"https://bs.test/device"_s);
        BetaseriesServiceSettings::install(s);
        // With a zero interval the timer fires on each pass of the Qt event loop. Each tick jumps
        // the fake clock to the next due timer, so a wait of many seconds costs no real time yet
        // still shows in full on the clock.
        pump.setInterval(0);
        QObject::connect(&pump, &QTimer::timeout, [this] {
            // The pump leaves the clock alone while no timer is pending. Time spent on a server
            // answer is therefore not counted, which the exact second totals in the sign-in test
            // depend on.
            if (timers.pendingTimers() > 0)
                timers.advance(std::chrono::milliseconds(timers.nextDueInMillis()));
        });
        pump.start();
    }
    void TearDown() override {
        pump.stop();
        // The settings are installed through a static call and outlive the fixture. Left in place,
        // they would point later tests at this fixture's server.
        BetaseriesServiceSettings::restoreDefaults();
    }
    // Returns the message of a ZelvError and lets other exceptions through. The fixed text for a
    // run that throws nothing makes a missing error show up as an ordinary string mismatch.
    static QString failure(const std::function<void()>& run) {
        try {
            run();
        } catch (const ZelvError& e) {
            return e.message();
        }
        return u"(no failure)"_s;
    }
    static std::optional<BetaseriesShowHit> show(const char* json) {
        const JsonDocument doc = JsonDocument::parse(json);
        return BetaseriesShowHit::fromApiShow(doc.root().toObject(), TrackerStatusKind::watching);
    }

    FakeTrackerServer server;
    // Declaration order matters here: the timers hold on to the clock and the client is given the
    // timers, so each must be built before, and destroyed after, the one that uses it.
    FakeClock clock{DateTime::utc(2026, 3, 1, 12)};
    FakeTimerSource timers{clock};
    BetaseriesClient client{std::make_shared<CurlHttpClient>(), timers};
    QTimer pump;
};

TEST_F(BetaseriesClientTest, MemberListsPageByRawShowsWithTheirOwnOutcomes) {
    // Credentials without an access token give empty lists, and no request reaches the server.
    EXPECT_TRUE(runTask(client.getUserLists(BetaseriesCredentials({.apiKey = u"k"_s})))
                    .lists.toStatusEntries()
                    .isEmpty());
    EXPECT_TRUE(server.requests().empty());

    // Current: a full page (one show unreadable) asks for the next; not started: 99 end it;
    // stopped: a failed second page fails the list; completed: 8 full pages end it.
    std::string page0 = shows(99);
    // Replaces the closing "]}" with a hundredth show whose id is unreadable. The page then counts
    // as 100 raw shows but yields 99, so counting parsed shows would end the list too early.
    page0 = page0.substr(0, page0.size() - 2) + R"(,{"id":"x"}]})";
    // Answers are used up in request order across the lists: two for current, one for not started,
    // two for stopped.
    server.script("GET", "/shows/member",
                  {{200, page0}, {200, shows(3, 200)}, {200, shows(99)}, {200, shows(100)}, {500, "{}"}});
    const BetaseriesListsRead got = runTask(client.getUserLists(kSignedIn));
    // 99 readable shows from the first page plus 3 from the second.
    EXPECT_EQ(got.lists.current.size(), 102);
    EXPECT_EQ(got.outcomes[0], TrackerReadOutcome::ok);
    EXPECT_EQ(got.lists.notStarted.size(), 99);
    EXPECT_EQ(got.outcomes[2], TrackerReadOutcome::failed);
    // The first stopped page held 99 or 100 good shows in its own right, but a later failure
    // discards the whole list instead of keeping part of it.
    EXPECT_TRUE(got.lists.stopped.isEmpty());
    EXPECT_EQ(got.outcome(), TrackerReadOutcome::failed);
    const auto seen = server.requests();
    // Two, one and two requests for the first three lists, plus at least one for the next, make
    // six. The assert also guards the indexing below.
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(seen[0].query, "status=current&limit=100&offset=0&order=last_seen&summary=true&includes=user");
    EXPECT_EQ(seen[1].param("offset"), "100");
    EXPECT_EQ(seen[2].param("status"), "not_started");
    EXPECT_EQ(seen[0].header("X-BetaSeries-Key"), "key");
    EXPECT_EQ(seen[0].header("X-BetaSeries-Version"), "3.0");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");

    // Eight full pages end the list after the page at offset 700.
    server.clearRequests();
    server.script("GET", "/shows/member", {{200, shows(100)}});
    runTask(client.getUserLists(kSignedIn));
    const auto current = server.requests("GET", "/shows/member");
    // Offsets 0 to 700 sit at indexes 0 to 7, so index 8 is the first request of the next list.
    // Without the cap, a server that always answers with full pages would keep one list going
    // forever.
    EXPECT_EQ(current[7].param("offset"), "700");
    EXPECT_EQ(current[8].param("status"), "not_started");
    // A refused token is its own outcome.
    server.script("GET", "/shows/member", {{401, "{}"}});
    EXPECT_EQ(runTask(client.getUserLists(kSignedIn)).outcome(), TrackerReadOutcome::refusedToken);
}

TEST_F(BetaseriesClientTest, ShowRules) {
    // A null thetvdb_id gives way to tvdb_id, numbers are accepted as padded text, and a blank id
    // counts as absent. Progress is 5 seen of 10, or 0.5.
    const auto s = show(R"({"id":7,"title":" T ","thetvdb_id":null,"tvdb_id":" 42 ","tmdb_id":"  ",
        "images":{"poster":" p "},"creation":"2010","user":{"seen":5,"last":1700000000},"episodes":10})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title, u"T"_s);
    EXPECT_EQ(s->tvdbId, 42);
    EXPECT_FALSE(s->tmdbId);
    EXPECT_EQ(s->posterUrl, u"p"_s);
    EXPECT_EQ(s->year, 2010);
    EXPECT_DOUBLE_EQ(s->progress.value(), 0.5);
    // The API value is in seconds and is scaled to microseconds. The LL suffix keeps the product
    // in 64 bits.
    EXPECT_EQ(s->lastSeenAt, DateTime::fromMicros(1700000000LL * 1000000, true));
    const struct {
        const char* json;
        std::optional<double> progress;
    } counts[] = {
        {R"({"id":1,"episodes":10,"user":{"seen":12}})", 1.0},
        {R"({"id":1,"user":{"remaining":3,"total":10}})", 0.7},
        {R"({"id":1,"episodes":0,"user":{"seen":1}})", std::nullopt},
    };
    for (const auto& c : counts)
        EXPECT_EQ(show(c.json)->progress, c.progress) << c.json;
    // A value this small is not taken as a date, though 1700000000 above is. An unreadable user
    // date also stays empty and does not fall back to last_seen.
    EXPECT_FALSE(show(R"({"id":1,"user":{"last":999999999}})")->lastSeenAt);
    EXPECT_FALSE(show(R"({"id":1,"user":{"last":"no date"},"last_seen":"2026-01-01"})")->lastSeenAt);
    // A blank title with no id yields no show, while a title of the wrong type throws. An id of 0
    // with a title still makes a row, but one without a key.
    EXPECT_FALSE(show(R"({"title":""})"));
    EXPECT_THROW(show(R"({"id":1,"title":3})"), JsonFormatError);
    const TrackerStatusEntry row = show(R"({"id":0,"title":"No id"})")->toStatusEntry();
    EXPECT_FALSE(row.key());
    EXPECT_EQ(show(R"({"id":5,"title":"x"})")->toStatusEntry().key(), u"bs:5"_s);

    EXPECT_EQ(BetaseriesShowHit::statusFromApiFilter(u" Archived "_s), TrackerStatusKind::hold);
    EXPECT_EQ(BetaseriesShowHit::statusFromApiFilter(u"not_started"_s), TrackerStatusKind::planToWatch);
    EXPECT_EQ(BetaseriesShowHit::statusFromApiFilter(u"whatever"_s), TrackerStatusKind::watching);
}

TEST_F(BetaseriesClientTest, BodiesAndErrorCodes) {
    // Form text becomes a JSON object: "+" turns into a space and "%21" into "!".
    const std::optional<JsonDocument> form = BetaseriesClient::decodeBody(u"a=1&b=x+y%21"_s);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->root().toObject().optString("b"), u"x y!"_s);
    EXPECT_EQ(form->root().toObject().size(), 2);
    EXPECT_FALSE(BetaseriesClient::decodeBody(u"not json"_s));
    EXPECT_FALSE(BetaseriesClient::decodeBody(u"   "_s));
    const struct {
        const char* json;
        const char* code;
    } codes[] = {
        {R"({"errors":[{"code":2001,"text":"x"}]})", "2001"},
        {R"({"errors":[],"error":" Slow_Down  "})", "slow_down"},
        {R"({"errors":["Pending"]})", "pending"},
        {R"([1,2])", ""},
    };
    for (const auto& c : codes) {
        const JsonDocument doc = JsonDocument::parse(c.json);
        EXPECT_EQ(BetaseriesClient::firstErrorCode(doc.root()), QString::fromLatin1(c.code)) << c.json;
    }
}

TEST_F(BetaseriesClientTest, DeviceSignIn) {
    server.set("POST", "/oauth/device", {200, "", "text/plain"});
    EXPECT_EQ(failure([&] { runTask(client.requestDeviceCode(kSignedIn)); }),
              u"BetaSeries device code returned unexpected body"_s);
    server.set("POST", "/oauth/device",
               {200, "device_code=d&user_code=U&verification_url=https%3A%2F%2Fbs.test%2Fgo", "text/plain"});
    const BetaseriesDeviceSession session = runTask(client.requestDeviceCode(kSignedIn));
    EXPECT_EQ(session.userCode, u"U"_s);
    // The body carries no expiry, so this is the default lifetime.
    EXPECT_EQ(session.expiresIn, 1800);
    EXPECT_EQ(session.verificationUrl, QUrl(u"https://bs.test/go"_s));
    EXPECT_EQ(server.requests().back().body, "client_id=key");

    const Answer pending{400, R"({"error":"authorization_pending"})"};
    const Answer slow{400, R"({"errors":[{"code":"slow_down"}]})"};
    struct Case {
        const char* name;
        int64_t interval;
        std::vector<Answer> answers;
        QString expected;
        int64_t seconds; // from the first poll to the last
    };
    const Case cases[] = {
        {"slow down doubles for good, up to 30",
         2,
         {pending, slow, pending, slow, slow, slow, {200, "access_token=tok&login=me", "text/plain"}},
         u"tok|me"_s,
         3 + 6 + 6 + 12 + 24 + 30},
        {"an empty 401 and a numeric code are pending",
         3,
         {{401, ""},
          {400, R"({"errors":[{"code":4}]})"},
          {200, R"({"token":" t ","user":{"login":" bob "}})"}},
         u"t|bob"_s,
         6},
        {"denied", 3, {{401, R"({"error":"access_denied"})"}}, u"BetaSeries authorization denied"_s, 0},
        {"a 403", 3, {{403, "{}"}}, u"BetaSeries device token failed (403)"_s, 0},
        {"no token", 3, {{200, R"({"ok":1})"}}, u"BetaSeries token response missing access_token"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.script("POST", "/oauth/access_token", c.answers);
        BetaseriesDeviceSession s = session;
        s.interval = c.interval;
        const DateTime start = clock.now();
        QString got;
        try {
            const BetaseriesTokenResult r = runTask(client.waitForDeviceToken(
                kSignedIn, [] { return false; }, s));
            // Success and failure both end up in one string, so a single expected value covers
            // either result.
            got = r.accessToken + u'|' + r.login.value_or(QString());
        } catch (const ZelvError& e) {
            got = e.message();
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ((clock.now().micros() - start.micros()) / 1000000, c.seconds);
    }
    EXPECT_EQ(server.requests().back().body, "client_id=key&client_secret=sec&code=d");
    server.clearRequests();
    // Cancellation is checked before the first poll, so no request is sent.
    EXPECT_EQ(failure([&] {
                  runTask(client.waitForDeviceToken(
                      kSignedIn, [] { return true; }, session));
              }),
              u"BetaSeries device login cancelled"_s);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(failure([&] {
                  runTask(client.waitForDeviceToken(BetaseriesCredentials({.apiKey = u"k"_s}), {}, session));
              }),
              u"BetaSeries API secret required for device login — set it under Developer"_s);
}

} // namespace
} // namespace zelv::test
