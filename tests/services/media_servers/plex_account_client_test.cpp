// The Plex account client against an account service of ours on 127.0.0.1: the PIN and its
// sign-in address, the polls (with nudges, cancelling and the deadline on a fake clock), the
// servers with their connections ranked, and the probe of a server's connections in order.

#include "services/media_servers/plex_account_client.h"

#include "base/json.h"
#include "foundation/network/curl_http_client.h"
#include "services/media_servers/plex_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_plex_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <functional>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Hands back the text of the ZelvError that the action throws. A normal return gives the "<no
// failure>" marker instead, so comparing with an expected message fails visibly when nothing was
// thrown. Other exception types are not caught here and fail the test through gtest.
QString messageOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const ZelvError& e) {
        return e.message();
    }
    return u"<no failure>"_s;
}

// Turns the Qt event loop in slices of up to 10 ms until the condition holds or 20 s of real time
// have passed; the fake clock plays no part in this limit. The condition runs before each slice
// and once more at the end, so it may have side effects, such as moving timers, but must bear
// being called again after it was true.
bool spinUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked again rather than remembered, so a condition that came true during the last slice
    // still counts when the deadline has passed.
    return done();
}

// Points the installed Plex settings at a local server and runs the real HTTP client against it,
// while the waits between polls run on a fake clock. Network replies therefore need the event loop
// to turn, and waits need the timers to be moved; a test has to do both to get a sign-in to its
// end.
class PlexAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlexServiceSettings settings;
        settings.accountBase = QUrl(account.baseUrl());
        settings.signInPage = QUrl(u"https://sign.example"_s);
        PlexServiceSettings::install(settings);
    }
    // The settings are installed globally and outlive the fixture, so without this a later test
    // would be sent to the address of a server that is gone.
    void TearDown() override { PlexServiceSettings::restoreDefaults(); }

    // Runs the wait, moving the fake clock from wait to wait until it ends.
    QString waitFor(const PlexPinRequest& pin, std::function<bool()> cancelled = {},
                    std::shared_ptr<PlexAuthWake> wake = std::make_shared<PlexAuthWake>()) {
        std::optional<QString> token;
        std::optional<QString> failure;
        // A QCoro task starts at once and goes on after its handle is dropped. The coroutine
        // reaches its captures through this lambda object, so the lambda and the locals it refers
        // to have to live until a token or a failure is set.
        auto run = [&]() -> QCoro::Task<> {
            try {
                token = co_await client.waitForAuthToken(pin, std::move(cancelled), wake);
            } catch (const ZelvError& e) {
                failure = e.message();
            }
        };
        run();
        // The condition itself moves the timers: every round lets the fake waits pass, then the
        // event loop brings in the network reply that leads to the next wait.
        EXPECT_TRUE(spinUntil([&] {
            timers.runAll(std::chrono::seconds(2));
            return token || failure;
        }));
        // Success and failure share one string, so a caller checks either with a single
        // comparison: the bare token, or "failed: " and the message.
        return token ? *token : u"failed: "_s + failure.value_or(QString());
    }

    // The order of these members matters: the timers refer to the clock and the client is given
    // the timers, so each is built after what it uses and destroyed before it.
    FakePlexServer account;
    FakeClock clock;
    FakeTimerSource timers{clock};
    PlexAccountHttpClient client{std::make_shared<CurlHttpClient>(), timers};
    // The id 7 makes the polled path /api/v2/pins/7, and the code AB12 comes back as the query
    // code=AB12.
    const PlexPinRequest pin{u"7"_s, u"AB12"_s, u"install-1"_s, {}};
};

// The client id holds a space on purpose: it must be encoded in the sign-in address yet reach the
// service unchanged with the request. The PIN id is a JSON number in the reply and text in the
// result.
TEST_F(PlexAccountTest, PinsAndTheSignInAddress) {
    account.answer("POST", "/api/v2/pins", {201, R"({"id":7,"code":"AB12"})"});
    const PlexPinRequest made = runTask(client.createPin(u"install 1"_s));
    EXPECT_EQ(made.id, u"7"_s);
    EXPECT_EQ(made.code, u"AB12"_s);
    EXPECT_EQ(made.clientId, u"install 1"_s);
    // The parameters stand after the "#", in the fragment. The space in the client id becomes "+",
    // and the brackets of context[device][product] are percent-encoded.
    EXPECT_EQ(
        made.authUrl,
        u"https://sign.example/auth#?clientID=install+1&code=AB12&context%5Bdevice%5D%5Bproduct%5D=ZELV"_s);
    const FakePlexServer::Seen asked = account.seen().back();
    EXPECT_EQ(asked.query, "strong=true");
    EXPECT_EQ(asked.clientIdentifier, "install 1");
    EXPECT_TRUE(asked.token.empty());

    // A successful status is not enough: a reply without an id or with an empty code is reported
    // as incomplete, while a refusing status is named by its number.
    const struct {
        const char* name;
        FakePlexServer::Reply reply;
        QString message;
    } failures[] = {
        {"an empty code", {201, R"({"id":7,"code":""})"}, u"Plex PIN response incomplete"_s},
        {"no id", {201, R"({"code":"AB12"})"}, u"Plex PIN response incomplete"_s},
        {"a refusal", {429, "{}"}, u"Plex PIN failed (429)"_s},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        // A new answer for the same method and path takes the place of the one before, so each
        // case sees its own reply.
        account.answer("POST", "/api/v2/pins", c.reply);
        EXPECT_EQ(messageOf([&] { runTask(client.createPin(u"i"_s)); }), c.message);
    }
}

TEST_F(PlexAccountTest, PollsUntilTheTokenComes) {
    // Allowed on the second poll: the first answers without a token.
    account.answer("GET", "/api/v2/pins/7", {200, R"({"id":7,"authToken":null})"});
    int polls = 0;
    std::optional<QString> token;
    auto run = [&]() -> QCoro::Task<> {
        token = co_await client.waitForAuthToken(pin, {}, std::make_shared<PlexAuthWake>());
    };
    run();
    // The timers are not moved here, so the client stays in the wait after its first poll while
    // the reply is exchanged. Moving them could let a further poll see the old reply and spoil the
    // count of 2 below.
    ASSERT_TRUE(spinUntil([&] { return account.count("GET", "/api/v2/pins/7") == 1; }));
    account.answer("GET", "/api/v2/pins/7", {200, R"({"id":7,"authToken":"account-token"})"});
    ASSERT_TRUE(spinUntil([&] {
        timers.runAll(std::chrono::seconds(2));
        return token.has_value();
    }));
    polls = account.count("GET", "/api/v2/pins/7");
    EXPECT_EQ(*token, u"account-token"_s);
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(account.seen("GET", "/api/v2/pins/7").back().query, "code=AB12");

    // A refused poll ends the sign-in with its status instead of being tried again until the
    // deadline, which would give the time-out message.
    account.answer("GET", "/api/v2/pins/7", {404, "{}"});
    EXPECT_EQ(waitFor(pin), u"failed: Plex PIN check failed (404)"_s);
}

TEST_F(PlexAccountTest, NudgesCancellingAndTheDeadline) {
    account.answer("GET", "/api/v2/pins/7", {200, R"({"id":7})"});
    // A nudge ends the wait at once: the next poll comes without the clock moving.
    auto wake = std::make_shared<PlexAuthWake>();
    bool stop = false;
    std::optional<QString> failure;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await client.waitForAuthToken(
                pin, [&] { return stop; }, wake);
        } catch (const ZelvError& e) {
            failure = e.message();
        }
    };
    run();
    // The count alone shows that the poll reached the server, not that the client has dealt with
    // its answer. The one pending timer is the sign that it waits again, so the nudge falls into a
    // wait.
    ASSERT_TRUE(spinUntil(
        [&] { return account.count("GET", "/api/v2/pins/7") == 1 && timers.pendingTimers() == 1; }));
    wake->nudge();
    ASSERT_TRUE(spinUntil(
        [&] { return account.count("GET", "/api/v2/pins/7") == 2 && timers.pendingTimers() == 1; }));
    // Both nudges come before the event loop turns, so they meet the same wait; the second must
    // not be kept for the next one.
    wake->nudge();
    wake->nudge();
    ASSERT_TRUE(spinUntil(
        [&] { return account.count("GET", "/api/v2/pins/7") == 3 && timers.pendingTimers() == 1; }));
    // The absence of a poll cannot be waited for, so the loop gets 20 rounds in which a surplus
    // one could show. The clock stands still meanwhile, leaving a left-over nudge as the thing
    // that could cause it.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(account.count("GET", "/api/v2/pins/7"), 3) << "two nudges end one wait";
    // Cancelled during a wait: no further poll.
    stop = true;
    // The flag alone wakes nobody: the wait has to come round on the clock to ask the callback.
    // The unchanged count of 3 below shows that it is asked before another poll goes out.
    timers.advance(std::chrono::seconds(1));
    ASSERT_TRUE(spinUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(*failure, u"Plex sign-in cancelled"_s);
    EXPECT_EQ(account.count("GET", "/api/v2/pins/7"), 3);

    // Never allowed: the sign-in ends after 900 seconds of the clock.
    const int64_t start = clock.monotonicMicros();
    // The reply is still a 200 without a token, and this wait has no cancel callback and a fresh
    // wake that nobody nudges, so the deadline is what ends it.
    EXPECT_EQ(waitFor(pin), u"failed: Plex sign-in timed out"_s);
    // Measured from the start taken above, since the clock has already moved in this test. The
    // division drops any part of a second.
    EXPECT_EQ((clock.monotonicMicros() - start) / 1000000, 900);
}

// The reply lists beta first, yet the result runs Alpha, beta, Relayed; a case-sensitive order by
// name would put Relayed before beta. The entry that provides "player" is left out, which makes
// three of four.
TEST_F(PlexAccountTest, ServersAndTheirConnectionsByRank) {
    account.answerJson("/api/v2/resources", R"({"MediaContainer":{"Device":[
        {"name":"beta","provides":"server","owned":true,"presence":true,"clientIdentifier":"b","accessToken":"tb",
         "connections":[{"uri":"https://remote:1/","local":false,"protocol":"https"},
                        {"uri":"http://local:1","local":true,"protocol":"http"},
                        {"uri":"https://relay:1","local":false,"relay":true,"protocol":"https"}]},
        {"name":"Alpha","provides":"server","owned":true,"presence":true,"httpsRequired":true,"clientIdentifier":"a",
         "accessToken":"ta","connections":[{"uri":"http://local:2","local":true,"protocol":"http"},
                                           {"uri":"https://remote:2","local":false,"protocol":"https"}]},
        {"name":"Relayed","provides":"server","owned":true,"clientIdentifier":"r","accessToken":"tr",
         "connections":[{"uri":"https://relay:3","local":false,"relay":true},
                        {"uri":"https://relay6:3","local":false,"relay":true,"IPv6":true},
                        {"uri":"http://local:3","local":true,"relay":true}]},
        {"name":"Player","provides":"player","clientIdentifier":"p","accessToken":"tp","connections":[{"uri":"http://x"}]}]}})");
    const QList<PlexServerResource> servers = runTask(client.listServers(u"acct"_s, u"install-1"_s));
    ASSERT_EQ(servers.size(), 3);
    EXPECT_EQ(account.seen().back().query, "includeHttps=1&includeRelay=1");
    EXPECT_EQ(account.seen().back().token, "acct");
    // The usual order is local, remote, relay, with the IPv6 relay after the other one; an address
    // marked both local and relay ranks as local. Alpha requires https, so its https remote goes
    // before its http local address. With no reachable base given, the first in order becomes the
    // primary, and the preferred remote is a further non-local address: none for Alpha, whose
    // remote is already the primary.
    const struct {
        int index;
        QString name;
        QStringList ordered;
        QString primary;
        std::optional<QString> remote;
    } cases[] = {
        {0, u"Alpha"_s, {u"https://remote:2"_s, u"http://local:2"_s}, u"https://remote:2"_s, std::nullopt},
        {1,
         u"beta"_s,
         {u"http://local:1"_s, u"https://remote:1"_s, u"https://relay:1"_s},
         u"http://local:1"_s,
         u"https://remote:1"_s},
        {2,
         u"Relayed"_s,
         {u"http://local:3"_s, u"https://relay:3"_s, u"https://relay6:3"_s},
         u"http://local:3"_s,
         u"https://relay:3"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const PlexServerResource& s = servers[c.index];
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(PlexAccountHttpClient::orderedConnectionUris(s), c.ordered);
        const PlexStoredConnections stored = PlexStoredConnections::fromResource(s, std::nullopt);
        EXPECT_EQ(stored.primary, c.primary);
        EXPECT_EQ(stored.preferredRemote, c.remote);
    }
    // The reachable base given first, without its slash and without a duplicate.
    const PlexStoredConnections stored =
        PlexStoredConnections::fromResource(servers[1], u"https://relay:1/"_s);
    EXPECT_EQ(stored.primary, u"https://relay:1"_s);
    EXPECT_EQ(stored.preferredRemote, u"https://remote:1"_s);
    // The preferred remote has its own field and is not repeated here, so of beta's three
    // addresses only the local one is left.
    EXPECT_EQ(stored.others, QStringList{u"http://local:1"_s});

    account.answerJson("/api/v2/resources", "{}", 401);
    EXPECT_EQ(messageOf([&] { runTask(client.listServers(u"acct"_s, u"i"_s)); }),
              u"Plex servers failed (401)"_s);
}

TEST_F(PlexAccountTest, TheProbeTriesEachConnectionInOrder) {
    FakePlexServer refusing, answering;
    refusing.answer("GET", "/identity", {401, "{}"});
    answering.answer("GET", "/identity", {200, "{}"});
    PlexServerResource server{.name = u"Den"_s, .clientIdentifier = u"d"_s, .accessToken = u"td"_s};
    server.connections = {{refusing.baseUrl() + u'/', true}, {answering.baseUrl(), false}};
    // A 401 from the first address does not end the probe; it goes on to the next and returns that
    // base address without the /identity path.
    EXPECT_EQ(runTask(client.resolveReachableUrl(server, u"i"_s)), answering.baseUrl());
    // The probe signs in with the server's own access token, not with that of the account.
    EXPECT_EQ(answering.seen().back().token, "td");
    server.connections = {{refusing.baseUrl(), true}};
    EXPECT_EQ(messageOf([&] { runTask(client.resolveReachableUrl(server, u"i"_s)); }),
              u"Could not reach Den (HTTP 401)"_s);
    // An empty list has its own message, as there is no failed attempt whose reason could be
    // named.
    server.connections = {};
    EXPECT_EQ(messageOf([&] { runTask(client.resolveReachableUrl(server, u"i"_s)); }),
              u"No connections listed for Den"_s);
}

// A refusal, then an address that never answers: its 4 s pass on the client's own timers, and
// the time-out is the failure named.
TEST_F(PlexAccountTest, TheProbeGivesUpWhenItsTimeHasPassed) {
    FakePlexServer refusing, silent;
    refusing.answer("GET", "/identity", {401, "{}"});
    // The last value names a gate: the server takes the request and holds its reply until release
    // is called with the same name.
    silent.answer("GET", "/identity", {200, "{}", "application/json", "never"});
    PlexServerResource server{.name = u"Den"_s, .clientIdentifier = u"d"_s, .accessToken = u"td"_s};
    server.connections = {{refusing.baseUrl(), true}, {silent.baseUrl(), false}};
    std::optional<QString> reached;
    std::optional<QString> failure;
    auto run = [&]() -> QCoro::Task<> {
        try {
            reached = co_await client.resolveReachableUrl(server, u"i"_s);
        } catch (const ZelvError& e) {
            failure = e.message();
        }
    };
    run();
    // Once the silent server holds the request, the probe has left the refusal behind, so the
    // clock moves below count against the second address.
    ASSERT_TRUE(spinUntil([&] { return silent.held() == 1; }));
    // Stops 1 ms short of the limit, at 3999 of 4000 ms, so that this step and the next one pin
    // the time-out to the exact millisecond.
    timers.advance(PlexAccountHttpClient::kProbeTimeout - std::chrono::milliseconds(1));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(reached || failure) << "still within the probe's time";
    // It ends on the clock's move itself, with no wait for the network.
    timers.advance(std::chrono::milliseconds(1));
    for (int i = 0; i < 20 && !reached && !failure; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(reached || failure);
    EXPECT_FALSE(reached);
    // The reason given is that of the last address tried, so the time-out takes the place of the
    // earlier HTTP 401.
    EXPECT_TRUE(failure->startsWith(u"Could not reach Den ("_s)) << failure->toStdString();
    EXPECT_TRUE(failure->contains(u"timed out after 4000 ms"_s)) << failure->toStdString();
    // Lets the held reply go before the servers are destroyed at the end of the test.
    silent.release("never");
}

// 250 entries with one collection among the first 100: the pages start at 0, 100 and 200, as
// the service counted, and 249 hits come back.
TEST_F(PlexAccountTest, TheWatchlistPagesByWhatTheServiceSent) {
    // Starts from the settings that SetUp installed, so the account address stays in force beside
    // the two values changed here.
    PlexServiceSettings settings = PlexServiceSettings::current();
    settings.discoverBase = QUrl(account.baseUrl());
    settings.webWatchOrigin = u"https://watch.example"_s;
    PlexServiceSettings::install(settings);
    for (int page = 0; page < 3; ++page) {
        std::string entries;
        const int count = page < 2 ? 100 : 50;
        for (int i = 0; i < count; ++i) {
            const int n = page * 100 + i;
            // Entry 42 is the collection; of the others, odd numbers are shows and even ones
            // movies. Entry n carries the TMDB id 1000 + n.
            const std::string type = n == 42 ? "collection" : n % 2 ? "show" : "movie";
            entries += (i ? "," : "") + std::string(R"({"ratingKey":"k)") + std::to_string(n) +
                       R"(","title":"T)" + std::to_string(n) + R"(","type":")" + type +
                       R"(","Guid":[{"id":"tmdb://)" + std::to_string(1000 + n) +
                       R"("}],"watchlistedAt":1700000000})";
        }
        // Each page is tied to its own start. The first page holds 100 entries but gives 99 hits,
        // so a client that went on by its hits would ask for 99 instead of 100.
        account.answer("GET", "/library/sections/watchlist/all",
                       {200, R"({"MediaContainer":{"totalSize":250,"Metadata":[)" + entries + "]}}"},
                       "X-Plex-Container-Start=" + std::to_string(page * 100) + "&");
    }
    const QList<PlexWatchlistHit> hits = runTask(client.fetchWatchlist(u" acct "_s, u"install-1"_s));
    EXPECT_EQ(hits.size(), 249);
    std::vector<std::string> starts;
    for (const FakePlexServer::Seen& s : account.seen("GET", "/library/sections/watchlist/all")) {
        starts.push_back(s.params.at("X-Plex-Container-Start"));
        EXPECT_EQ(s.origin, "https://watch.example");
        EXPECT_EQ(s.token, "acct");
    }
    EXPECT_EQ(starts, (std::vector<std::string>{"0", "100", "200"}));
    ASSERT_FALSE(hits.isEmpty());
    // Positions equal entry numbers here because the dropped entry, 42, comes later: hit 1 is the
    // odd entry 1, a show.
    EXPECT_EQ(hits[1].isShow, true);
    EXPECT_EQ(hits[0].tmdbId, 1000);
    // The service sends seconds, 1700000000, and the time is built from milliseconds, hence the
    // three further zeros.
    EXPECT_EQ(hits[0].watchlistedAt, DateTime::fromMillis(1700000000000LL, true));
    // The three pages are still on offer, so the empty list shows that a blank token ends the call
    // without reading them, and without a failure.
    EXPECT_TRUE(runTask(client.fetchWatchlist(u"  "_s, u"i"_s)).isEmpty());
    account.answer("GET", "/library/sections/watchlist/all", {401, "{}"});
    // The page registered above for start 0 would still answer the first request, so it has to be
    // replaced along with the general reply.
    account.answer("GET", "/library/sections/watchlist/all", {401, "{}"}, "X-Plex-Container-Start=0&");
    EXPECT_EQ(messageOf([&] { runTask(client.fetchWatchlist(u"acct"_s, u"i"_s)); }),
              u"Plex watchlist failed (401)"_s);
}

TEST(PlexWatchlistEntries, WhatAnEntryGives) {
    // A case without a key expects no hit at all, and its remaining values are then not looked at.
    // An episode takes key, title and poster from its grandparent, with the title trimmed from "
    // Show " to "Show"; a relative poster costs the hit its art but not its place.
    const struct {
        const char* name;
        const char* json;
        std::optional<QString> key, title;
        bool show;
        std::optional<QString> art;
    } cases[] = {
        {"an episode stands for its show",
         R"({"type":"episode","ratingKey":"e1","grandparentRatingKey":"s1","title":"E","grandparentTitle":" Show ",
             "grandparentThumb":"https://img/s.jpg"})",
         u"s1"_s, u"Show"_s, true, u"https://img/s.jpg"_s},
        {"a relative poster is dropped", R"({"type":"movie","ratingKey":"m1","title":"F","thumb":"/t.jpg"})",
         u"m1"_s, u"F"_s, false, std::nullopt},
        {"a collection is no hit", R"({"type":"collection","ratingKey":"c","title":"C"})", std::nullopt,
         std::nullopt, false, std::nullopt},
        {"no title", R"({"type":"movie","ratingKey":"m"})", std::nullopt, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonDocument doc = JsonDocument::parse(c.json);
        const std::optional<PlexWatchlistHit> hit =
            PlexAccountHttpClient::watchlistHitFromMeta(doc.root().toObject());
        // Has to be an ASSERT: the lines below read the hit and the expected key, and both must be
        // present by then.
        ASSERT_EQ(hit.has_value(), c.key.has_value());
        if (!hit) continue;
        EXPECT_EQ(hit->ratingKey, *c.key);
        EXPECT_EQ(hit->title, *c.title);
        EXPECT_EQ(hit->isShow, c.show);
        EXPECT_EQ(hit->artUrl, c.art);
    }
}

} // namespace
} // namespace zelv::test
