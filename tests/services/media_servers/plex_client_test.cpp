// The Plex client against Plex servers of ours on 127.0.0.1: its token and address rules, the
// probe of every address at once, the mapping of Plex metadata, pages, searches, details with
// seasons, and the play addresses and reports.

#include "services/media_servers/plex_client.h"

#include "base/json.h"
#include "foundation/network/curl_http_client.h"
#include "services/media_servers/plex_live_ids.h"
#include "services/media_servers/plex_service_settings.h"
#include "support/coro_test.h"
#include "support/fake_plex_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Every source built here has the id "px" unless the caller changes it, so on one client they
// share one remembered base address. Null and blank arguments are passed on as they are, since the
// client treats a null password and a blank one differently.
IptvSource plexSource(std::optional<QString> server, std::optional<QString> password,
                      std::optional<QString> username = std::nullopt, QStringList extra = {}) {
    IptvSource::Fields f;
    f.id = u"px"_s;
    f.name = u"Home"_s;
    f.type = IptvSourceType::plex;
    f.serverUrl = std::move(server);
    f.password = std::move(password);
    f.username = std::move(username);
    f.extraServerUrls = std::move(extra);
    return IptvSource(std::move(f));
}

// Holds the outcome of a task a test has started but does not wait for. Test and coroutine own it
// together through a shared_ptr, so a late finish still writes to living memory when the test has
// already left its scope. When done is true, either value or error is set.
template <typename T> struct Started {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

// Runs a task to its end and stores the result, so a test can act on the servers or the clock in
// the meantime. QCoro starts a task at once and lets it run on when the returned handle is
// dropped, which is why callers ignore the result. Both parameters are taken by value so that they
// live in the coroutine's frame; references could dangle after the first suspension.
template <typename T> QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<Started<T>> out) {
    try {
        out->value = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    // Set last and on both paths, so a test that sees done can read value or error straight away.
    out->done = true;
}

// Turns the event loop on the calling thread until the condition holds or 20 real seconds have
// passed. A condition that never comes true therefore fails the test instead of hanging it.
bool spinUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition met in the very last pass still counts.
    return done();
}

// Gives the text of the failure a call raises, for comparison in one line. A call that raises
// nothing gives "<no failure>", so a missing error shows up as a readable mismatch. Anything
// thrown that is neither of the two caught types passes through to the test framework.
QString messageOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const ZelvError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return u"<no failure>"_s;
}

// Two fake servers stand in for the two sides the client talks to: "server" is a media server at
// home, "cloud" answers for the account, discover, guide and on-demand services together.
class PlexClientTest : public ::testing::Test {
protected:
    // Runs after the members are built, so both servers already have addresses to put into the
    // settings.
    void SetUp() override {
        PlexServiceSettings settings;
        // One server plays all the cloud services, told apart by path: account and discover calls
        // arrive at the root, guide calls under /guide and on-demand calls under /vod. The paths
        // the tests set answers for show which service is meant.
        settings.accountBase = settings.signInPage = settings.discoverBase = QUrl(cloud.baseUrl());
        settings.cloudGuideBase = QUrl(cloud.baseUrl() + u"/guide"_s);
        settings.cloudOnDemandBase = QUrl(cloud.baseUrl() + u"/vod"_s);
        settings.webWatchOrigin = u"https://watch.example"_s;
        PlexServiceSettings::install(settings);
        // PlayAddresses looks for this value again in X-Plex-Client-Identifier.
        client.setClientIdentifier(u"install-1"_s);
        // A home server that answers its probe is the default; tests that need a refusing or
        // silent one make their own.
        server.answerJson("/identity", FakePlexServer::fixture("identity.json"));
    }
    // The settings are installed through a static call and outlive the fixture. Without the reset,
    // later tests in the same process would keep the addresses of a server that is gone.
    void TearDown() override { PlexServiceSettings::restoreDefaults(); }

    IptvSource source() const { return plexSource(server.baseUrl(), u"tok"_s); }
    MediaServerSession session() const { return {u"plex"_s, u"tok"_s, u"Home"_s, server.baseUrl()}; }
    // Counts as the cloud provider because its address is the guide base SetUp has installed, so
    // it only works after SetUp. It has an id of its own, which keeps it apart from what the
    // client remembers under "px".
    IptvSource fastSource() const {
        IptvSource::Fields f = plexSource(cloud.baseUrl() + u"/guide"_s, u"acct"_s).fields();
        f.id = u"fast"_s;
        return IptvSource(std::move(f));
    }
    // One metadata entry as JSON text mapped by the client.
    std::optional<MediaItem> map(const std::string& json, const IptvSource& s) {
        const JsonDocument doc = JsonDocument::parse(json);
        return client.mapMeta(doc.root().toObject(), s);
    }

    FakePlexServer server;
    FakePlexServer cloud;
    // Declared after the servers and therefore destroyed before them, so the client never outlives
    // the addresses it may still be talking to.
    PlexClient client{std::make_shared<CurlHttpClient>()};
};

// The user name is used only when the password is null. A password of blanks is trimmed to nothing
// and fails, even with a user name beside it, so "  " and null are not the same input.
TEST_F(PlexClientTest, TokenForms) {
    const struct {
        const char* name;
        std::optional<QString> password, username;
        QString token; // empty: fails
    } cases[] = {
        {"blanks around the password are dropped", u"  tok "_s, std::nullopt, u"tok"_s},
        {"a blank password fails even with a user name", u"  "_s, u"user"_s, {}},
        {"no password at all: the user name", std::nullopt, u" name-token "_s, u"name-token"_s},
        {"neither", std::nullopt, std::nullopt, {}},
    };
    // An empty expected token marks a row that must fail with the fixed message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IptvSource s = plexSource(u"http://h"_s, c.password, c.username);
        if (c.token.isEmpty())
            EXPECT_EQ(messageOf([&] { PlexClient::token(s); }), u"Plex token required (password field)"_s);
        else
            EXPECT_EQ(PlexClient::token(s), c.token);
    }
}

TEST_F(PlexClientTest, CandidatesAndBases) {
    const struct {
        const char* name;
        std::optional<QString> server;
        QStringList extra;
        std::optional<QString> preferred;
        QStringList candidates;
    } cases[] = {
        {"a preferred base equal but for a slash is one candidate",
         u"http://a:1"_s,
         {},
         u"http://a:1/"_s,
         {u"http://a:1"_s}},
        {"only one trailing slash goes", u"http://a:1//"_s, {}, std::nullopt, {u"http://a:1/"_s}},
        {"preferred first, then the source's in order, no duplicates",
         u"http://a"_s,
         {u"http://b"_s, u"http://a/"_s, u" "_s},
         u"http://c"_s,
         {u"http://c"_s, u"http://a"_s, u"http://b"_s}},
        {"none", std::nullopt, {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            PlexClient::identityCandidates(plexSource(c.server, u"t"_s, std::nullopt, c.extra), c.preferred),
            c.candidates);
    }
    // The base: the session's (then remembered), the remembered one, the first candidate.
    PlexClient fresh{std::make_shared<CurlHttpClient>()};
    // The next four checks build on each other, which is why they use a client with nothing
    // remembered yet. First the source's own address is used, then the session's replaces it, and
    // the last call shows that the session's address stays in force without a session.
    const IptvSource s = plexSource(u"http://first/"_s, u"t"_s);
    EXPECT_EQ(fresh.base(s), u"http://first"_s);
    EXPECT_EQ(fresh.base(s, MediaServerSession{u"plex"_s, u"t"_s, u"n"_s, u"http://session/"_s}),
              u"http://session"_s);
    EXPECT_EQ(fresh.base(s), u"http://session"_s);
    IptvSource::Fields none = plexSource(std::nullopt, u"t"_s).fields();
    none.id = u"none"_s;
    EXPECT_EQ(messageOf([&] { fresh.base(IptvSource(none)); }), u"Plex server URL required"_s);
}

// The base for artwork is the remembered one, not the address in the source, and an origin given
// by the caller comes before both. Only paths are completed: an address that is already absolute
// comes back unchanged and gets no token.
TEST_F(PlexClientTest, ArtworkAddresses) {
    client.rememberResolvedBase(u"px"_s, u"http://remembered:32400/"_s);
    // The token holds a space and an "&" on purpose. They must come out as "+" and "%26", because
    // a bare "&" would end the token there and start another parameter.
    const IptvSource s = plexSource(u"http://other"_s, u"a b&c"_s);
    EXPECT_EQ(client.absPath(s, u"/library/1/thumb"_s),
              u"http://remembered:32400/library/1/thumb?X-Plex-Token=a+b%26c"_s);
    EXPECT_EQ(client.absPath(s, u"https://cdn/x.jpg"_s), u"https://cdn/x.jpg"_s);
    EXPECT_EQ(client.absPath(s, u""_s), std::nullopt);
    EXPECT_EQ(client.absPath(s, u"/p"_s, u"http://origin"_s), u"http://origin/p?X-Plex-Token=a+b%26c"_s);
    // What the rows keep carries no token.
    EXPECT_EQ(client.artworkUrl(s, u"/library/1/thumb"_s), u"http://remembered:32400/library/1/thumb"_s);
}

// Every address is probed at once: a slow success beats an early refusal; when all fail, the
// one that failed last names the whole.
TEST_F(PlexClientTest, ProbeRaces) {
    FakePlexServer slow, refusing;
    // The fourth value names a gate: the server takes the request but holds its answer until
    // release is called with the same name. This puts the order of the answers in the test's hands
    // without any sleeping.
    slow.answer("GET", "/identity", {200, "{}", "application/json", "go"});
    refusing.answer("GET", "/identity", {401, "{}"});
    {
        // The refusing address comes first in the source and the slow one is both an extra and the
        // preferred address. Being the same address, it is probed once, so held() reaches 1 and
        // not 2.
        const IptvSource s = plexSource(refusing.baseUrl(), u"tok"_s, std::nullopt, {slow.baseUrl()});
        auto out = std::make_shared<Started<MediaServerSession>>();
        keep(client.authenticate(s, slow.baseUrl()), out);
        // Both requests have arrived while the slow one is still unanswered, which could not
        // happen if the addresses were tried one after the other with the slow one in front.
        ASSERT_TRUE(spinUntil([&] { return slow.held() == 1 && refusing.count("GET", "/identity") == 1; }));
        // A few passes of the event loop give the 401 a chance to reach the client before the test
        // checks that the race is still open.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(out->done) << "an early refusal does not end the race";
        slow.release("go");
        ASSERT_TRUE(spinUntil([&] { return out->done; }));
        ASSERT_TRUE(out->value);
        EXPECT_EQ(out->value->baseUrl, slow.baseUrl());
        EXPECT_EQ(out->value->userId, u"plex"_s);
        // The winner is remembered under the source's id, so later calls without a session go to
        // the address that answered.
        EXPECT_EQ(client.resolvedBase(u"px"_s), slow.baseUrl());
    }
    {
        // Here no address succeeds. The 500 is held back until the 401 has been sent, so it is the
        // failure that comes last.
        FakePlexServer late;
        late.answer("GET", "/identity", {500, "{}", "application/json", "late"});
        const IptvSource s = plexSource(refusing.baseUrl(), u"tok"_s, std::nullopt, {late.baseUrl()});
        auto out = std::make_shared<Started<MediaServerSession>>();
        keep(client.authenticate(s, std::nullopt), out);
        // The count is 2 because the refusing server was already asked once in the block above and
        // keeps counting.
        ASSERT_TRUE(spinUntil([&] { return late.held() == 1 && refusing.count("GET", "/identity") == 2; }));
        late.release("late");
        ASSERT_TRUE(spinUntil([&] { return out->done; }));
        // The message is nested: the inner part is the failure of the one probe, the outer part is
        // added by the race over several addresses.
        EXPECT_EQ(messageOf([&] { std::rethrow_exception(out->error); }),
                  u"Plex auth failed (Plex auth failed (500))"_s);
    }
    // With a single address its failure is raised as it is; with two, the last one is wrapped in
    // "Plex auth failed (...)". The first two rows show this with the same missing token. With no
    // address there is nothing to probe and the address itself is asked for.
    const struct {
        const char* name;
        IptvSource source;
        QString message;
    } failures[] = {
        {"no token, one address", plexSource(server.baseUrl(), std::nullopt),
         u"Plex token required (password field)"_s},
        {"no token, two addresses",
         plexSource(server.baseUrl(), std::nullopt, std::nullopt, {refusing.baseUrl()}),
         u"Plex auth failed (Plex token required (password field))"_s},
        {"one address refusing", plexSource(refusing.baseUrl(), u"tok"_s), u"Plex auth failed (401)"_s},
        {"no address", plexSource(std::nullopt, u"tok"_s), u"Plex server URL required"_s},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf([&] { runTask(client.authenticate(c.source, std::nullopt)); }), c.message);
    }
}

// A probe no answer comes to fails when its 4 s have passed on the client's own timers: alone,
// with the time-out itself; in a race, as the failure that came last.
TEST_F(PlexClientTest, AProbeGivesUpOnTheClientsClock) {
    // Clock, timer source and client are declared in the order they depend on each other, so the
    // client, which uses the other two, is destroyed first.
    FakeClock clock;
    FakeTimerSource timers{clock};
    PlexClient timed{std::make_shared<CurlHttpClient>(), clock, timers};
    FakePlexServer silent, refusing;
    // This gate stays closed through both cases, so only the time-out can end a probe of the
    // silent server.
    silent.answer("GET", "/identity", {200, "{}", "application/json", "never"});
    refusing.answer("GET", "/identity", {401, "{}"});
    const struct {
        const char* name;
        IptvSource source;
        // How many requests the silent server is holding by then. The second case expects 2,
        // because the request of the first case is still held although the client has given up on
        // it.
        int held;
        QString prefix; // the message starts so and names the time-out
    } cases[] = {
        {"alone", plexSource(silent.baseUrl(), u"tok"_s), 1, QString()},
        {"after a refusal", plexSource(refusing.baseUrl(), u"tok"_s, std::nullopt, {silent.baseUrl()}), 2,
         u"Plex auth failed ("_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = std::make_shared<Started<MediaServerSession>>();
        keep(timed.authenticate(c.source, std::nullopt), out);
        // The fake time is moved only once the request has reached the server, so the time-out
        // hits a probe that is really under way.
        ASSERT_TRUE(spinUntil([&] { return silent.held() == c.held; }));
        // Stops at 3999 of the 4000 ms, so together with the 1 ms added below this pins the limit
        // to the millisecond.
        timers.advance(PlexClient::kIdentityTimeout - std::chrono::milliseconds(1));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(out->done) << "still within the probe's time";
        // It ends on the clock's move itself, with no wait for the network.
        timers.advance(std::chrono::milliseconds(1));
        // The event passes let the waiting coroutine resume after the timer has fired. Their
        // number is small and fixed, so an end that took real seconds would fail here, which
        // spinUntil would let through.
        for (int i = 0; i < 20 && !out->done; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(out->done);
        ASSERT_TRUE(out->error);
        const QString message = messageOf([&] { std::rethrow_exception(out->error); });
        EXPECT_TRUE(message.startsWith(c.prefix)) << message.toStdString();
        EXPECT_TRUE(message.contains(u"timed out after 4000 ms"_s)) << message.toStdString();
        EXPECT_FALSE(timed.resolvedBase(u"px"_s)) << "nothing is remembered after a failure";
    }
    // Lets both held requests go before the silent server is destroyed.
    silent.release("never");
}

// The cloud is checked with one request for the guide's channel list, asking for a container of
// size 0 so that no channels come back. A refusal there fails the sign-in with a message of its
// own.
TEST_F(PlexClientTest, TheCloudProviderSignsInOnItsGuideWithoutProbing) {
    cloud.answerJson("/guide/lineups/plex/channels", "{}");
    const MediaServerSession s = runTask(client.authenticate(fastSource(), std::nullopt));
    EXPECT_EQ(s.userId, u"plex-fast"_s);
    // The session carries no base address, since the cloud's addresses come from the settings and
    // not from a probe.
    EXPECT_EQ(s.baseUrl, std::nullopt);
    // Exactly one request in total, so /identity was not asked for as well.
    ASSERT_EQ(cloud.seen().size(), 1u);
    const FakePlexServer::Seen seen = cloud.seen().front();
    EXPECT_EQ(seen.query, "X-Plex-Container-Size=0");
    // Origin is the watch page's origin as installed in SetUp; Referer is the same with a slash at
    // the end.
    EXPECT_EQ(seen.origin, "https://watch.example");
    EXPECT_EQ(seen.referer, "https://watch.example/");
    cloud.answerJson("/guide/lineups/plex/channels", "{}", 403);
    EXPECT_EQ(messageOf([&] { runTask(client.authenticate(fastSource(), std::nullopt)); }),
              u"Plex Live TV auth failed (403)"_s);
    // A server on the cloud's host but another port is a server.
    EXPECT_FALSE(PlexClient::isFastProvider(plexSource(u"http://127.0.0.1:1"_s, u"t"_s)));
    // The user name "plex-fast" marks the cloud provider whatever the address is, and blanks
    // around it do not matter.
    EXPECT_TRUE(PlexClient::isFastProvider(plexSource(u"http://x"_s, std::nullopt, u" plex-fast "_s)));
}

TEST_F(PlexClientTest, Mapping) {
    const IptvSource s = source();
    const struct {
        const char* name;
        std::string json;
        bool mapped;
        QString subtitle;
        double progress;
        std::optional<double> rating;
        std::optional<int64_t> tmdb;
    } cases[] = {
        {"an episode: year, SxEy, two genres",
         R"({"ratingKey":5,"title":"E","type":"episode","parentIndex":2,"index":5,"year":2019,
             "Genre":[{"tag":"A"},{"tag":"B"},{"tag":"C"}]})",
         true, u"2019 · S2E5 · A, B"_s, 0, std::nullopt, std::nullopt},
        {"no year, no genres, no episode", R"({"ratingKey":"6","title":"F","type":"movie"})", true, u""_s, 0,
         std::nullopt, std::nullopt},
        {"a season is no title", R"({"ratingKey":"7","title":"S","type":"season"})", false, {}, 0, {}, {}},
        {"a trailer is no title", R"({"ratingKey":"7","title":"S","type":"trailer"})", false, {}, 0, {}, {}},
        {"no title", R"({"ratingKey":"8","type":"movie"})", false, {}, 0, {}, {}},
        {"no rating key", R"({"title":"T","type":"movie"})", false, {}, 0, {}, {}},
        {"a resume point of 0", R"({"ratingKey":"9","title":"T","duration":9000000,"viewOffset":0})", true,
         u""_s, 0, std::nullopt, std::nullopt},
        {"a resume point past the end", R"({"ratingKey":"9","title":"T","duration":1000,"viewOffset":5000})",
         true, u""_s, 1, std::nullopt, std::nullopt},
        {"the audience's rating when there is no other",
         R"({"ratingKey":"9","title":"T","audienceRating":7.5,"Guid":[{"id":"tmdb://x1"}]})", true, u""_s, 0,
         7.5, std::nullopt},
        {"a later TMDB id wins",
         R"({"ratingKey":"9","title":"T","Guid":[{"id":"tmdb://1"},{"id":"tmdb://603"}]})", true, u""_s, 0,
         std::nullopt, 603},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MediaItem> item = map(c.json, s);
        // An entry that must not be mapped is expected as null, not as an error, so that one odd
        // entry does not stop a whole list.
        ASSERT_EQ(item.has_value(), c.mapped);
        if (!item) continue;
        EXPECT_EQ(item->subtitle().value_or(u"<none>"_s), c.subtitle);
        EXPECT_DOUBLE_EQ(item->progress(), c.progress);
        EXPECT_EQ(item->rating(), c.rating);
        EXPECT_EQ(item->tmdbId(), c.tmdb);
        EXPECT_EQ(item->origin(), MediaOrigin::plex);
        // A mapped title has no play address yet; streamUrl works it out when it is asked for.
        EXPECT_TRUE(item->playUrl().isEmpty());
        // The id is "plex-", the source's id and the rating key, so equal rating keys from two
        // sources do not collide.
        EXPECT_TRUE(item->id().startsWith(u"plex-px-"_s));
    }
    const std::optional<MediaItem> episode =
        map(R"({"ratingKey":"5","title":"E","type":"episode","grandparentRatingKey":"200","thumb":"/t",
                "contentRating":"NC-17","librarySectionTitle":"TV"})",
            s);
    ASSERT_TRUE(episode);
    // The series id is built from grandparentRatingKey in the same form as a title's own id, so it
    // points at the show with rating key 200.
    EXPECT_EQ(episode->seriesId(), u"plex-px-200"_s);
    EXPECT_EQ(episode->group(), u"TV"_s);
    EXPECT_TRUE(episode->isAdult());
    EXPECT_EQ(episode->posterUrl(), server.baseUrl() + u"/t"_s) << "artwork is kept without the token";
    // With no library section title in the entry, the group falls back to the entry's type,
    // "show".
    const std::optional<MediaItem> show = map(R"({"ratingKey":"200","title":"S","type":"show"})", s);
    ASSERT_TRUE(show);
    EXPECT_EQ(show->kind(), MediaKind::series);
    EXPECT_EQ(show->group(), u"show"_s);
}

// One entry written wrongly is skipped, the others load; outside text is bounded.
TEST_F(PlexClientTest, ListsSkipWhatTheyCannotReadAndBoundTheRest) {
    const std::string longTitle(5000, 'x');
    const std::string json = R"([{"ratingKey":"1","title":"A","year":"2001"},{"ratingKey":"2","title":")" +
                             longTitle + R"("},{"ratingKey":"3","title":"C\u0000D"}])";
    const JsonDocument doc = JsonDocument::parse(json);
    QList<JsonObject> entries;
    for (const JsonValue& v : doc.root().toArray())
        entries.append(v.toObject());
    const QList<MediaItem> items = client.mapList(entries, source());
    // The entry with the bad year is gone, so items[0] is the long title, cut to 1024 characters,
    // and items[1] is the third entry with its NUL removed.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title().size(), 1024);
    EXPECT_EQ(items[1].title(), u"CD"_s);
}

// The bytes are tried as UTF-8 first, whatever charset the header names, which saves answers
// wrongly declared as Latin-1. If they are not valid UTF-8, Latin-1 is used when there is no
// header, but a header that promised UTF-8 makes it a failure.
TEST_F(PlexClientTest, AnswersAreReadAsUtf8First) {
    // In UTF-8 "é" is the two bytes c3 a9, in Latin-1 the single byte e9. The "l" that follows is
    // no hex digit, so it ends the escape and the literal needs no splitting.
    const QByteArray amelie = QByteArrayLiteral("{\"t\":\"Am\xc3\xa9lie\"}");
    const struct {
        const char* name;
        QByteArray body;
        std::optional<QString> type;
        QString title; // empty: fails
    } cases[] = {
        {"UTF-8 without a charset", amelie, u"application/json"_s, u"Amélie"_s},
        {"UTF-8 declared Latin-1", amelie, u"application/json; charset=ISO-8859-1"_s, u"Amélie"_s},
        {"Latin-1 bytes without a header", QByteArrayLiteral("{\"t\":\"Am\xe9lie\"}"), std::nullopt,
         u"Amélie"_s},
        {"bytes no UTF-8 reads, declared UTF-8",
         QByteArrayLiteral("{\"t\":\"Am\xe9lie\"}"),
         u"application/json; charset=utf-8"_s,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.title.isEmpty()) {
            // The failure must come from jsonText itself; the JSON is not parsed here at all.
            EXPECT_THROW(PlexClient::jsonText(c.body, c.type), JsonFormatError);
            continue;
        }
        const JsonDocument doc = JsonDocument::parse(PlexClient::jsonText(c.body, c.type));
        EXPECT_EQ(doc.root().toObject().value("t").toString(), c.title);
    }
}

TEST_F(PlexClientTest, LibrariesAndPages) {
    server.answerJson("/library/sections", FakePlexServer::fixture("sections.json"));
    const QList<MediaServerLibrary> libs = runTask(client.libraries(source(), session()));
    ASSERT_EQ(libs.size(), 3);
    EXPECT_EQ(libs[0].id, u"1"_s);
    EXPECT_EQ(libs[1].collectionType, u"show"_s);
    // A missing list of libraries gives an empty list and no error, unlike a failed page further
    // down.
    server.answerJson("/library/sections", "{}", 404);
    EXPECT_TRUE(runTask(client.libraries(source(), session())).isEmpty());
    // The cloud refuses its list too, yet two libraries come back: for the cloud the client falls
    // back to a pair of its own.
    cloud.answerJson("/vod/library/sections", "{}", 404);
    const QList<MediaServerLibrary> cloudLibs = runTask(client.libraries(fastSource(), {}));
    ASSERT_EQ(cloudLibs.size(), 2);
    EXPECT_EQ(cloudLibs[1].title, u"TV Shows"_s);

    // A page without a total: start plus what it held.
    std::string entries;
    for (int i = 0; i < 200; ++i)
        entries += (i ? "," : "") + std::string(R"({"ratingKey":")") + std::to_string(1000 + i) +
                   R"(","title":"T","type":"movie"})";
    server.answerJson("/library/sections/1/all", R"({"MediaContainer":{"Metadata":[)" + entries + "]}}");
    // The size comes before the start in this call. The answer names no total, so it is worked out
    // as 400 + 200 = 600, just enough to say that everything up to here exists.
    const MediaServerPage page = runTask(client.browse(source(), session(), u"1"_s, 200, 400));
    EXPECT_EQ(page.totalCount, 600);
    EXPECT_EQ(page.rawItemCount, 200);
    EXPECT_EQ(page.startIndex, 400);
    const FakePlexServer::Seen asked = server.seen("GET", "/library/sections/1/all").back();
    EXPECT_EQ(asked.query, "X-Plex-Container-Start=400&X-Plex-Container-Size=200");

    // A failed page is no empty library; a failed search finds nothing.
    server.answerJson("/library/sections/1/all", "{}", 500);
    EXPECT_EQ(messageOf([&] { runTask(client.browse(source(), session(), u"1"_s, 200, 0)); }),
              u"Plex library page failed (500)"_s);
    server.answerJson("/hubs/search", "{}", 404);
    EXPECT_TRUE(runTask(client.browse(source(), session(), QString(), 40, 0, u"matr"_s)).items.isEmpty());
    EXPECT_TRUE(runTask(client.browse(source(), session(), QString(), 40, 0, u"  "_s)).items.isEmpty());
}

// For a home server, hits from all hubs are merged. An episode is not listed itself but stands for
// its show, and only when that show was not found directly.
TEST_F(PlexClientTest, Searches) {
    server.answerJson("/hubs/search", R"({"MediaContainer":{"Hub":[
        {"type":"movie","Metadata":[{"ratingKey":"101","title":"The Matrix","type":"movie"},
                                    {"ratingKey":"102","title":"Matrix II","type":"movie"}]},
        {"type":"episode","Metadata":[{"ratingKey":"9","title":"E","type":"episode","grandparentRatingKey":"201",
                                       "grandparentTitle":"Show","year":2020},
                                      {"ratingKey":"10","title":"E2","type":"episode","grandparentRatingKey":"301",
                                       "grandparentTitle":"Listed"}]},
        {"type":"show","Metadata":[{"ratingKey":"301","title":"Listed","type":"show"}]}]}})");
    // The search text is trimmed before it is sent, and the library id "1" does not appear in the
    // request, so the search covers the whole server.
    const MediaServerPage page = runTask(client.browse(source(), session(), u"1"_s, 40, 0, u" matr "_s));
    QStringList titles;
    for (const MediaItem& m : page.items)
        titles << m.title() + u'/' + m.subtitle().value_or(QString());
    // Direct hits come first, then shows derived from episodes. Episode 10 belongs to show 301,
    // which has a hit of its own and is not added twice, even though its hub comes after the
    // episodes. Episode 9 brings in show 201 with the subtitle "2020 · Series".
    EXPECT_EQ(titles,
              (QStringList{u"The Matrix/"_s, u"Matrix II/"_s, u"Listed/"_s, u"Show/2020 · Series"_s}));
    const FakePlexServer::Seen asked = server.seen("GET", "/hubs/search").back();
    EXPECT_EQ(asked.query, "query=matr&limit=40");
    // The limit is applied to the merged list as well: the server sends the same hits again, but
    // only two of the four remain.
    EXPECT_EQ(runTask(client.browse(source(), session(), QString(), 2, 0, u"matr"_s)).items.size(), 2);

    // The cloud searches through the discover service and lists only what plays for free.
    cloud.answerJson("/library/search", R"({"MediaContainer":{"SearchResults":[{"SearchResult":[
        {"Metadata":{"ratingKey":"c1","title":"Free","type":"movie","Media":[{"container":"mp4"}]}},
        {"Metadata":{"ratingKey":"c2","title":"Rent","type":"movie","Availability":[{"platform":"x","offerType":"rent"}]}},
        {"ratingKey":"c3","title":"Plain","type":"show"}]}]}})");
    const MediaServerPage found = runTask(client.browse(fastSource(), {}, QString(), 40, 0, u"fr ee"_s));
    // "Rent" goes because all it offers is a rental. "Plain" stays: it states no offer at all, and
    // it is read although it stands in the list directly and not under "Metadata".
    ASSERT_EQ(found.items.size(), 2);
    EXPECT_EQ(found.items[0].title(), u"Free"_s);
    EXPECT_EQ(found.items[1].title(), u"Plain"_s);
    EXPECT_EQ(cloud.seen("GET", "/library/search").back().query,
              "query=fr+ee&limit=40&searchTypes=movies%2Ctv&searchProviders=PLEXAVOD&includeMetadata=1");
    // An answer that cannot be parsed counts as a search without hits.
    cloud.answerJson("/library/search", "not json");
    EXPECT_TRUE(runTask(client.browse(fastSource(), {}, QString(), 40, 0, u"x"_s)).items.isEmpty());
}

TEST_F(PlexClientTest, DetailsWithCastAndSeasons) {
    server.answerJson("/library/metadata/101", FakePlexServer::fixture("metadata-101.json"));
    server.answerJson("/library/metadata/201", FakePlexServer::fixture("metadata-201.json"));
    // The children of show 201 are its two seasons, and the children of 301 and 302 are their
    // episodes. The client has to follow both levels to fill in the seasons below.
    for (const char* key : {"201", "301", "302"})
        server.answerJson(std::string("/library/metadata/") + key + "/children",
                          FakePlexServer::fixture(std::string("children-") + key + ".json"));
    const std::optional<MediaDetails> film = runTask(client.details(source(), session(), u"101"_s));
    ASSERT_TRUE(film);
    EXPECT_EQ(film->plot(), u"A hacker learns what the world is."_s);
    ASSERT_EQ(film->cast().size(), 2);
    EXPECT_EQ(film->cast()[1].name(), u"Carrie-Anne Moss"_s);
    EXPECT_EQ(film->cast()[1].character(), u"Trinity"_s);
    // The order counts from 0, so the second of the cast has 1.
    EXPECT_EQ(film->cast()[1].order(), 1);
    EXPECT_EQ(film->tmdbId(), 603);
    EXPECT_TRUE(film->seasons().isEmpty());

    const std::optional<MediaDetails> show = runTask(client.details(source(), session(), u"201"_s));
    ASSERT_TRUE(show);
    ASSERT_EQ(show->seasons().size(), 2);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(show->seasons()[s].seasonNumber(), s + 1);
        ASSERT_EQ(show->seasons()[s].episodes().size(), 3);
        // "%1" is replaced by the season number and the ".1" after it stays, which gives "Tide
        // 1.1" and "Tide 2.1".
        EXPECT_EQ(show->seasons()[s].episodes()[0].title(), QStringLiteral("Tide %1.1").arg(s + 1));
        EXPECT_EQ(show->seasons()[s].episodes()[2].episodeNumber(), 3);
    }
    const size_t before = server.seen().size();
    EXPECT_FALSE(runTask(client.details(source(), session(), PlexLiveIds::liveServerItemId(u"c"_s, u"1"_s))));
    EXPECT_FALSE(runTask(client.details(source(), session(), u"fast:abc"_s)));
    EXPECT_EQ(server.seen().size(), before) << "channel ids are never asked for";
    // The server has no answer set for this id; details that cannot be fetched are null, not an
    // error.
    EXPECT_FALSE(runTask(client.details(source(), session(), u"999"_s)));
}

// On a home server the original quality is the file itself, found by asking for the metadata and
// adding the token to the part's key. The other qualities, and all of the cloud's, are transcode
// addresses put together without a request.
TEST_F(PlexClientTest, PlayAddresses) {
    // The part's key has no slash in front, so the client must add one between base and key to get
    // a valid address.
    server.answerJson(
        "/library/metadata/101",
        R"({"MediaContainer":{"Metadata":[{"Media":[{"Part":[{"key":"library/parts/1/f.mp4"}]}]}]}})");
    EXPECT_EQ(runTask(client.streamUrl(source(), session(), u"101"_s, MediaServerStreamQuality::original)),
              server.baseUrl() + u"/library/parts/1/f.mp4?X-Plex-Token=tok"_s);
    // An entry without media and an entry that cannot be fetched, as with id 404 below, fail with
    // different messages.
    server.answerJson("/library/metadata/102", R"({"MediaContainer":{"Metadata":[{"Media":[]}]}})");
    EXPECT_EQ(messageOf([&] {
                  runTask(
                      client.streamUrl(source(), session(), u"102"_s, MediaServerStreamQuality::original));
              }),
              u"No Plex media part"_s);
    EXPECT_EQ(messageOf([&] {
                  runTask(
                      client.streamUrl(source(), session(), u"404"_s, MediaServerStreamQuality::original));
              }),
              u"Could not resolve Plex stream"_s);

    // The size and bitrate expected for each quality. The cloud's original gets the same 1920x1080
    // and 20000 as a server's high quality. The cloud also differs in allowing the direct stream
    // and in presenting itself as Chrome and not Android.
    const struct {
        const char* name;
        bool fast;
        MediaServerStreamQuality quality;
        QString resolution, bitrate, directStream, platform;
    } ladder[] = {
        {"server high", false, MediaServerStreamQuality::high, u"1920x1080"_s, u"20000"_s, u"0"_s,
         u"Android"_s},
        {"server medium", false, MediaServerStreamQuality::medium, u"1280x720"_s, u"8000"_s, u"0"_s,
         u"Android"_s},
        {"server low", false, MediaServerStreamQuality::low, u"854x480"_s, u"3000"_s, u"0"_s, u"Android"_s},
        {"server data saver", false, MediaServerStreamQuality::dataSaver, u"640x360"_s, u"1500"_s, u"0"_s,
         u"Android"_s},
        {"cloud original", true, MediaServerStreamQuality::original, u"1920x1080"_s, u"20000"_s, u"1"_s,
         u"Chrome"_s},
        {"cloud medium", true, MediaServerStreamQuality::medium, u"1280x720"_s, u"8000"_s, u"1"_s,
         u"Chrome"_s},
    };
    const size_t before = server.seen().size() + cloud.seen().size();
    for (const auto& c : ladder) {
        SCOPED_TRACE(c.name);
        const IptvSource s = c.fast ? fastSource() : source();
        const QUrl url(
            runTask(client.streamUrl(s, c.fast ? MediaServerSession{} : session(), u"101"_s, c.quality)));
        // The cloud's address starts at the on-demand base, hence /vod in front of the same path.
        EXPECT_EQ(url.path(), c.fast ? u"/vod/video/:/transcode/universal/start.m3u8"_s
                                     : u"/video/:/transcode/universal/start.m3u8"_s);
        const QUrlQuery q(url);
        QStringList keys;
        for (const auto& [k, v] : q.queryItems())
            keys << k;
        // Compares the whole list, so a parameter that is missing, doubled, added or moved fails
        // the test.
        EXPECT_EQ(keys, (QStringList{u"path"_s, u"mediaIndex"_s, u"partIndex"_s, u"protocol"_s, u"fastSeek"_s,
                                     u"directPlay"_s, u"directStream"_s, u"videoQuality"_s,
                                     u"videoResolution"_s, u"maxVideoBitrate"_s, u"subtitleSize"_s,
                                     u"audioBoost"_s, u"X-Plex-Platform"_s, u"X-Plex-Client-Identifier"_s,
                                     u"X-Plex-Product"_s, u"X-Plex-Device"_s, u"X-Plex-Token"_s}));
        // Compared fully decoded, so it does not matter how the slashes are escaped in the
        // address.
        EXPECT_EQ(q.queryItemValue(u"path"_s, QUrl::FullyDecoded), u"/library/metadata/101"_s);
        EXPECT_EQ(q.queryItemValue(u"videoResolution"_s), c.resolution);
        EXPECT_EQ(q.queryItemValue(u"maxVideoBitrate"_s), c.bitrate);
        EXPECT_EQ(q.queryItemValue(u"directStream"_s), c.directStream);
        EXPECT_EQ(q.queryItemValue(u"X-Plex-Device"_s), c.platform);
        EXPECT_EQ(q.queryItemValue(u"X-Plex-Client-Identifier"_s), u"install-1"_s);
    }
    EXPECT_EQ(server.seen().size() + cloud.seen().size(), before) << "a transcode address needs no request";
    EXPECT_EQ(messageOf([&] {
                  runTask(client.streamUrl(fastSource(), {}, u"  "_s, MediaServerStreamQuality::medium));
              }),
              u"Plex movie id required"_s);
}

TEST_F(PlexClientTest, ProgressPlayedAndTimeline) {
    using std::chrono::milliseconds;
    // The position is kept between 0 and the duration: -5 is sent as 0, and 5000 of 1000 as 1000.
    // An unknown duration is sent as 0 and then does not cap the position. When both flags are
    // set, stopped wins over paused.
    const struct {
        const char* name;
        std::optional<milliseconds> duration;
        milliseconds position;
        bool paused, stopped;
        std::string query; // empty: nothing sent
        QString itemId = u"101"_s;
    } reports[] = {
        {"no total duration", std::nullopt, milliseconds(90000), false, false,
         "ratingKey=101&key=%2Flibrary%2Fmetadata%2F101&state=playing&time=90000&duration=0"},
        {"a negative position", std::nullopt, milliseconds(-5), true, false,
         "ratingKey=101&key=%2Flibrary%2Fmetadata%2F101&state=paused&time=0&duration=0"},
        {"past the end", milliseconds(1000), milliseconds(5000), true, true,
         "ratingKey=101&key=%2Flibrary%2Fmetadata%2F101&state=stopped&time=1000&duration=1000"},
        {"a live id",
         milliseconds(1000),
         milliseconds(5),
         false,
         false,
         {},
         PlexLiveIds::liveServerItemId(u"c"_s, u"1"_s)},
    };
    server.answerJson("/:/timeline", "{}");
    for (const auto& c : reports) {
        SCOPED_TRACE(c.name);
        // The server's count runs on across the rows, so each row compares with the count just
        // before its own report.
        const int before = server.count("GET", "/:/timeline");
        runTask(client.reportProgress(source(), session(), c.duration, c.paused, c.itemId, c.position,
                                      c.stopped));
        if (c.query.empty()) {
            EXPECT_EQ(server.count("GET", "/:/timeline"), before);
            continue;
        }
        ASSERT_EQ(server.count("GET", "/:/timeline"), before + 1);
        EXPECT_EQ(server.seen("GET", "/:/timeline").back().query, c.query);
    }

    // A resume point gives a share, 250 of 1000 being 0.25. Without one, a view count means
    // finished, with or without a duration. With neither, a known duration means 0.0, and an entry
    // that says nothing gives null, so "not started" and "unknown" stay apart.
    const struct {
        const char* name;
        std::string json;
        std::optional<double> progress;
    } progress[] = {
        {"watched without a resume point", R"({"duration":1000,"viewCount":1})", 1.0},
        {"unwatched", R"({"duration":1000})", 0.0},
        {"unwatched without a duration", R"({"title":"x"})", std::nullopt},
        {"watched without a duration", R"({"viewCount":2})", 1.0},
        {"a resume point", R"({"duration":1000,"viewOffset":250})", 0.25},
    };
    for (const auto& c : progress) {
        SCOPED_TRACE(c.name);
        server.answerJson("/library/metadata/55", R"({"MediaContainer":{"Metadata":[)" + c.json + "]}}");
        EXPECT_EQ(runTask(client.remoteProgress(source(), session(), u"55"_s)), c.progress);
    }
    EXPECT_EQ(runTask(client.remoteProgress(source(), session(), u"fast:x"_s)), std::nullopt);

    server.answerJson("/:/scrobble", "{}");
    runTask(client.setPlayed(source(), session(), u"101"_s, true));
    // Marking as played goes to /:/scrobble with the bare rating key, not with the metadata path
    // the timeline uses.
    EXPECT_EQ(server.seen("GET", "/:/scrobble").back().query,
              "key=101&identifier=com.plexapp.plugins.library");
    // An unreachable server: nothing raised.
    const IptvSource gone = plexSource(u"http://127.0.0.1:9"_s, u"tok"_s);
    runTask(client.setPlayed(gone, {}, u"101"_s, false));
    runTask(client.reportProgress(gone, {}, std::nullopt, false, u"101"_s, milliseconds(1), true));
    EXPECT_EQ(runTask(client.remoteProgress(gone, {}, u"101"_s)), std::nullopt);
}

} // namespace
} // namespace zelv::test
