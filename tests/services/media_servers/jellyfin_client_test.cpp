// The Jellyfin and Emby clients against servers of ours on 127.0.0.1: the base and header rules,
// sign-in with this installation's device id, views, pages and searches, the mapping of server
// items, and details with cast, seasons and episodes.

#include "services/media_servers/jellyfin_client.h"

#include "base/json.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/network/curl_http_client.h"
#include "services/media_servers/emby_client.h"
#include "support/coro_test.h"
#include "support/fake_jellyfin_server.h"

#include <gtest/gtest.h>

#include <functional>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Checks the client from its address and header rules through sign-in to lists, item mapping and
// details. Unlike a fixture that signs in during SetUp, this one leaves that to each test, so
// tests of the sign-in itself start with an unused server. The device id ties the parts together:
// it comes from the installation's identifier and the source's id, travels in the headers, is
// stored in the session, and the server keeps one live token for it. The identifier must therefore
// be set before the first sign-in, and signing in again for the same source ends the earlier
// session.
IptvSource jellyfinSource(std::optional<QString> server, std::optional<QString> username,
                          std::optional<QString> password, QString id = u"src1"_s) {
    IptvSource::Fields f;
    f.id = std::move(id);
    f.name = u"Den"_s;
    f.type = IptvSourceType::jellyfin;
    f.serverUrl = std::move(server);
    f.username = std::move(username);
    f.password = std::move(password);
    return IptvSource(std::move(f));
}

// Handlers are tried in order, so ZelvError has to come before std::exception for its own message
// to be used. Other standard exceptions give their what() text, which then shows up in the failed
// comparison.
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

class JellyfinClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.addUser("ann", "pw", "u1");
        client.setClientIdentifier(u"install-1"_s);
    }
    // The trailing slash and the blanks around the name are deliberate: tests that go through this
    // source also rely on the client tidying both.
    IptvSource source() const { return jellyfinSource(server.baseUrl() + u"/"_s, u" ann "_s, u"pw"_s); }
    // Each call is a new sign-in on the same device, which makes the token from an earlier call
    // invalid.
    MediaServerSession signIn() { return runTask(client.authenticate(source(), std::nullopt)); }
    // Mapping needs no session and sends no request; the server matters just for its address,
    // which goes into the image links.
    std::optional<MediaItem> map(const std::string& json) {
        const JsonDocument doc = JsonDocument::parse(json);
        return client.mapItem(doc.root().toObject(), source());
    }

    FakeJellyfinServer server;
    JellyfinClient client{std::make_shared<CurlHttpClient>()};
};

// The address is trimmed, then loses at most one trailing slash. When nothing is left, the call
// fails with a message instead of returning an empty base.
TEST_F(JellyfinClientTest, BaseUrlForms) {
    const struct {
        const char* name;
        std::optional<QString> url;
        QString base; // empty: fails
    } cases[] = {
        {"one trailing slash goes", u"http://h:8096/"_s, u"http://h:8096"_s},
        {"of two only the last", u"http://h//"_s, u"http://h/"_s},
        {"blanks around", u"  http://h/jf  "_s, u"http://h/jf"_s},
        {"blanks only", u"   "_s, {}},
        {"none", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The user and password are fillers, as base() is expected to depend on the server
        // address.
        const IptvSource s = jellyfinSource(c.url, u"a"_s, u"b"_s);
        if (c.base.isEmpty())
            EXPECT_EQ(messageOf([&] { JellyfinClient::base(s); }), u"Server URL required"_s);
        else
            EXPECT_EQ(JellyfinClient::base(s), c.base);
    }
}

TEST_F(JellyfinClientTest, HeadersInOrderWithTheInstallationsDeviceId) {
    // The id is worked out from the two texts alone, with no client or server involved, so the
    // same installation and source give the same id again.
    const QString device = JellyfinClient::deviceIdFor(u"install-1"_s, u"src1"_s);
    EXPECT_EQ(device.size(), 32);
    EXPECT_NE(device, u"cxgj-nhgsxce"_s);
    // Another source, or another installation, is another device.
    EXPECT_NE(device, JellyfinClient::deviceIdFor(u"install-1"_s, u"src2"_s));
    EXPECT_NE(device, JellyfinClient::deviceIdFor(u"install-2"_s, u"src1"_s));

    // Without a session there are three headers, and neither a Token part nor X-Emby-Token is
    // sent. The device id then has to be the one derived from this client's identifier.
    const HttpHeaders bare = client.headers(source(), std::nullopt);
    ASSERT_EQ(bare.size(), 3);
    EXPECT_EQ(bare.fields()[0].first, u"Content-Type"_s);
    EXPECT_EQ(bare.fields()[1].first, u"Accept"_s);
    EXPECT_EQ(bare.fields()[2].second, u"MediaBrowser Client=\"ZELV\", Device=\"Android\", DeviceId=\""_s +
                                           device + u"\", Version=\"0.1.0\""_s);
    // This session brings a device id that differs from the derived one, to show that the
    // session's own id wins.
    MediaServerSession session{u"u1"_s, u"t+k"_s, u"S"_s, std::nullopt, u"dev-of-session"_s};
    const HttpHeaders signedIn = client.headers(source(), session);
    ASSERT_EQ(signedIn.size(), 4);
    // The token comes last in the header and stands there as it is, "t+k" with no
    // percent-encoding.
    EXPECT_TRUE(signedIn.fields()[2].second.endsWith(
        u"DeviceId=\"dev-of-session\", Version=\"0.1.0\", Token=\"t+k\""_s));
    EXPECT_EQ(signedIn.fields()[3].first, u"X-Emby-Token"_s);
    EXPECT_EQ(signedIn.fields()[3].second, u"t+k"_s);
}

TEST_F(JellyfinClientTest, TheHeadersAndPlayAddressesAreRedactedInLogs) {
    // Nothing registered: the header and parameter names alone mask the token.
    LogRedactor redactor;
    // The token is a long, distinctive text, so finding it in a scrubbed line can't be an
    // accident.
    const MediaServerSession session{u"u1"_s, u"tok9876543210"_s, u"S"_s, std::nullopt, u"dev"_s};
    QStringList lines;
    for (const auto& [name, value] : client.headers(source(), session))
        lines << name + u": "_s + value;
    // Adds the third place where the token appears, the api_key parameter of a play address, next
    // to the two headers that carry it.
    lines << runTask(client.streamUrl(source(), session, u"f1"_s, MediaServerStreamQuality::medium));
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_FALSE(redactor.scrub(line).contains(u"tok9876543210"_s)) << redactor.scrub(line).toStdString();
    }
}

TEST_F(JellyfinClientTest, SignIn) {
    const MediaServerSession session = signIn();
    EXPECT_EQ(session.userId, u"u1"_s);
    // The fake numbers its tokens, and this is the first one it has issued.
    EXPECT_EQ(session.accessToken, u"tok-1"_s);
    EXPECT_EQ(session.serverName, u"Fake Jellyfin"_s);
    EXPECT_FALSE(session.baseUrl);
    // The session records the device id it was made with, so that later requests can repeat it.
    EXPECT_EQ(session.deviceId, JellyfinClient::deviceIdFor(u"install-1"_s, u"src1"_s));
    const auto posts = server.seen("POST", "/Users/AuthenticateByName");
    ASSERT_EQ(posts.size(), 1u);
    // The blanks around the source's user name are gone in the request.
    EXPECT_EQ(posts[0].body, R"({"Username":"ann","Pw":"pw"})");
    EXPECT_EQ(posts[0].deviceId, session.deviceId->toStdString());
    // There is no session yet during a sign-in, so the header must not contain a token part.
    EXPECT_EQ(posts[0].authorization.find("Token="), std::string::npos);

    // A session keeps its device id after the clients are built anew with another identifier.
    JellyfinClient rebuilt{std::make_shared<CurlHttpClient>()};
    rebuilt.setClientIdentifier(u"other"_s);
    runTask(rebuilt.libraries(source(), session));
    // From the identifier "other" a different id would be derived. The request must still carry
    // the one stored in the session, since the token was issued to that device.
    EXPECT_EQ(server.seen().back().deviceId, session.deviceId->toStdString());
}

TEST_F(JellyfinClientTest, SignInEdges) {
    // An account with an empty password, for the rows that sign in with an empty one and with none
    // at all.
    server.addUser("blank", "", "u2");
    const struct {
        const char* name;
        std::optional<QString> username, password;
        bool emby;
        QString failure; // empty: signs in
        // Zero means the client refuses before anything goes out. A missing password is no reason
        // to refuse: it is sent blank and the server decides.
        int requests;
    } cases[] = {
        {"a user of blanks sends nothing", u"   "_s, u"pw"_s, false, u"Username required"_s, 0},
        {"wrong password, Jellyfin", u"ann"_s, u"nope"_s, false, u"Jellyfin auth failed (401)"_s, 1},
        {"wrong password, Emby", u"ann"_s, u"nope"_s, true, u"Emby auth failed (401)"_s, 1},
        {"a blank password is a password", u"blank"_s, u""_s, false, {}, 1},
        {"no password is sent blank", u"blank"_s, std::nullopt, false, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearSeen();
        EmbyClient emby{std::make_shared<CurlHttpClient>()};
        // Both clients are used through the base type, so one call serves all rows, and the name
        // in the failure text shows which client ran.
        JellyfinClient& which = c.emby ? static_cast<JellyfinClient&>(emby) : client;
        const IptvSource s = jellyfinSource(server.baseUrl(), c.username, c.password);
        const QString got = messageOf([&] { runTask(which.authenticate(s, std::nullopt)); });
        EXPECT_EQ(got, c.failure.isEmpty() ? u"<no failure>"_s : c.failure);
        EXPECT_EQ(int(server.seen().size()), c.requests);
    }
    // A server address of blanks fails the sign-in with the same text as base().
    EXPECT_EQ(messageOf([&] {
                  runTask(client.authenticate(jellyfinSource(u" "_s, u"ann"_s, u"pw"_s), std::nullopt));
              }),
              u"Server URL required"_s);
}

TEST_F(JellyfinClientTest, SignInAnswers) {
    const struct {
        const char* name;
        std::string answer;
        QString failure;
        // Expected only where the sign-in succeeds. An answer without ServerName falls back to the
        // name of the source, "Den".
        QString serverName;
    } cases[] = {
        {"no ServerName: the source's name", R"({"AccessToken":"t","User":{"Id":"u"}})", {}, u"Den"_s},
        {"no token", R"({"User":{"Id":"u"}})", u"Invalid auth response"_s, {}},
        {"no user", R"({"AccessToken":"t"})", u"Invalid auth response"_s, {}},
        {"empty user id", R"({"AccessToken":"t","User":{"Id":""}})", u"Invalid auth response"_s, {}},
    };
    // The fake answers sign-ins from its accounts; these answers need a plain server.
    LocalHttpServer raw;
    std::string current;
    // The handler runs on the server's own thread while the test changes the answer, so both take
    // this lock around the shared string.
    std::mutex m;
    raw.routes().Post("/Users/AuthenticateByName", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(m);
        res.set_content(current, "application/json");
    });
    raw.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The lock ends with this block, before the client sends its request. If it were still
            // held then, the handler would wait for the lock and the test for the handler.
            std::lock_guard lock(m);
            current = c.answer;
        }
        const IptvSource s = jellyfinSource(raw.url(u""_s), u"ann"_s, u"pw"_s);
        if (!c.failure.isEmpty()) {
            // An answer with status 200 is not enough: without a token, or with a missing or empty
            // user id, there is no session to build.
            EXPECT_EQ(messageOf([&] { runTask(client.authenticate(s, std::nullopt)); }), c.failure);
        } else {
            EXPECT_EQ(runTask(client.authenticate(s, std::nullopt)).serverName, c.serverName);
        }
    }
}

TEST_F(JellyfinClientTest, OneSessionPerDevice) {
    // Two users of one server in one profile are two sources: two device ids, both tokens live.
    server.addUser("bob", "pw2", "u2");
    const MediaServerSession ann = signIn();
    const MediaServerSession bob = runTask(
        client.authenticate(jellyfinSource(server.baseUrl(), u"bob"_s, u"pw2"_s, u"src2"_s), std::nullopt));
    // User and source both differ here, and it is the source's id that changes the device id.
    EXPECT_NE(ann.deviceId, bob.deviceId);
    // Another profile (another identifier) on the same server keeps both as well.
    JellyfinClient otherProfile{std::make_shared<CurlHttpClient>()};
    otherProfile.setClientIdentifier(u"install-2"_s);
    // The same source and user as in the first sign-in, but another installation identifier, so
    // the server sees a third device.
    runTask(otherProfile.authenticate(source(), std::nullopt));
    // Three sign-ins on three devices leave three live tokens; had two of them shared a device,
    // one would be gone.
    EXPECT_EQ(server.liveTokens().size(), 3u);
    server.answerJson("/Users/u1/Views", R"({"Items":[{"Id":"v","Name":"Films"}]})");
    EXPECT_EQ(runTask(client.libraries(source(), ann)).size(), 1);
    // The same device signing in again revokes its earlier token, as the server does.
    signIn();
    // The answer with one view is still set, so the empty list comes from the revoked token being
    // refused. The client turns that refusal into no libraries and raises nothing.
    EXPECT_TRUE(runTask(client.libraries(source(), ann)).isEmpty());
}

TEST_F(JellyfinClientTest, Views) {
    const MediaServerSession session = signIn();
    // Three of five entries remain. The one without an Id and the bare 7 are skipped, while x has
    // just an Id and is kept with an empty title.
    server.answerJson("/Users/u1/Views", R"({"Items":[
        {"Id":"m","Name":"Movies","CollectionType":"movies","ChildCount":3},
        {"Name":"No id"},
        {"Id":"x"},
        7,
        {"Id":"mu","Name":"Music","CollectionType":"music"}]})");
    const QList<MediaServerLibrary> views = runTask(client.libraries(source(), session));
    ASSERT_EQ(views.size(), 3);
    EXPECT_EQ(views[0].id, u"m"_s);
    EXPECT_EQ(views[0].collectionType, u"movies"_s);
    EXPECT_EQ(views[1].title, u""_s);
    EXPECT_FALSE(views[1].collectionType);
    EXPECT_EQ(views[2].collectionType, u"music"_s);
    server.answerJson("/Users/u1/Views", "{}", 503);
    // A refused request gives an empty list, so a caller can't tell it from a server without
    // libraries.
    EXPECT_TRUE(runTask(client.libraries(source(), session)).isEmpty());
    server.answerJson("/Users/u1/Views", R"({"Items":[{"Id":"m","ChildCount":"3"}]})");
    // With status 200 a value of the wrong type is raised. Here one bad ChildCount fails the whole
    // list, whereas an entry without an Id is merely skipped.
    EXPECT_THROW(runTask(client.libraries(source(), session)), JsonFormatError);
}

TEST_F(JellyfinClientTest, BrowseQueries) {
    const MediaServerSession session = signIn();
    // An empty page is enough, since this test looks at the request and not at the result.
    server.answerJson("/Users/u1/Items", R"({"Items":[],"TotalRecordCount":0})");
    const struct {
        const char* name;
        QString library;
        std::optional<QString> search;
        // Episodes are part of a library page but not of a search, which asks for films and series
        // only.
        std::string types;
        std::string parent; // "" absent
        // The term is trimmed at its ends, but the two blanks inside it stay. A search of blanks
        // counts as no search, so its types are those of a library page.
        std::string term;   // "" absent
    } cases[] = {
        {"a library page", u"lib1"_s, std::nullopt, "Movie,Series,Episode", "lib1", ""},
        {"a search", u""_s, u" the  cat "_s, "Movie,Series", "", "the  cat"},
        {"a blank search is none", u""_s, u"   "_s, "Movie,Series,Episode", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearSeen();
        // The arguments are 200 for the page size and 400 for the start, which must arrive as
        // Limit and StartIndex and not the other way round.
        runTask(client.browse(source(), session, c.library, 200, 400, c.search));
        const auto seen = server.seen("GET", "/Users/u1/Items");
        ASSERT_EQ(seen.size(), 1u);
        const auto& p = seen[0].params;
        EXPECT_EQ(p.at("IncludeItemTypes"), c.types);
        EXPECT_EQ(p.at("Recursive"), "true");
        EXPECT_EQ(p.at("StartIndex"), "400");
        EXPECT_EQ(p.at("Limit"), "200");
        // Checks for the key first, because at() throws when it is missing; an absent parameter is
        // compared as empty.
        EXPECT_EQ(p.count("ParentId") ? p.at("ParentId") : "", c.parent);
        EXPECT_EQ(p.count("SearchTerm") ? p.at("SearchTerm") : "", c.term);
        // The raw query is used since params holds decoded values. Searching backwards from
        // position 0 tests for a prefix: the types come first, with their comma sent as %2C.
        EXPECT_EQ(seen[0].query.rfind("IncludeItemTypes=Movie%2CSeries", 0), 0u);
        // Blanks are sent as +, so two blanks in the term become "++".
        if (!c.term.empty()) EXPECT_NE(seen[0].query.find("SearchTerm=the++cat"), std::string::npos);
    }
}

TEST_F(JellyfinClientTest, PagesCountWhatTheServerSent) {
    const MediaServerSession session = signIn();
    // 200 entries, 20 of which don't map (a box set, a season, a text year): paging moves by 200.
    std::string items;
    for (int i = 0; i < 200; ++i) {
        if (!items.empty()) items += ',';
        const std::string id = std::to_string(i);
        // Every tenth entry is one that doesn't map: the ten multiples of 20 are box sets, and the
        // ten in between have their year as text.
        if (i % 10 == 0)
            items += i % 20 == 0 ? R"({"Id":"b)" + id + R"(","Name":"Box","Type":"BoxSet"})"
                                 : R"({"Id":"y)" + id +
                                       R"(","Name":"Text year","Type":"Movie","ProductionYear":"2001"})";
        else
            items += R"({"Id":")" + id + R"(","Name":"Film )" + id + R"(","Type":"Movie"})";
    }
    server.answerJson("/Users/u1/Items", R"({"Items":[)" + items + R"(],"TotalRecordCount":1000})");
    const MediaServerPage page = runTask(client.browse(source(), session, u"lib"_s, 200, 200));
    // 200 entries less the 20 above. The entry with the text year is dropped by itself, and the
    // rest of the page is kept.
    EXPECT_EQ(page.items.size(), 180);
    EXPECT_EQ(page.rawItemCount, 200);
    EXPECT_EQ(page.totalCount, 1000);
    // The start is the one asked for, as the answer doesn't contain it.
    EXPECT_EQ(page.startIndex, 200);

    server.answerJson(
        "/Users/u1/Items",
        R"({"Items":[{"Id":"1","Name":"A","Type":"Movie"},{"Id":"2","Name":"B","Type":"Folder"}]})");
    const MediaServerPage noTotal = runTask(client.browse(source(), session, u"lib"_s, 200, 400));
    EXPECT_EQ(noTotal.totalCount, 1) << "no total: the mapped items, whatever the start";
    // The folder is not mapped but still counts here, so the next page would start at the right
    // place.
    EXPECT_EQ(noTotal.rawItemCount, 2);
}

TEST_F(JellyfinClientTest, FailedPagesAndSearches) {
    const MediaServerSession session = signIn();
    server.answerJson("/Users/u1/Items", "{}", 500);
    // A failed library page is raised, so it can't be taken for the end of the library.
    EXPECT_EQ(messageOf([&] { runTask(client.browse(source(), session, u"lib"_s, 200, 0)); }),
              u"Jellyfin library page failed (500)"_s);
    // The same 500 on a search gives an empty page instead, with a total of 0.
    const MediaServerPage search = runTask(client.browse(source(), session, u""_s, 40, 0, u"cat"_s));
    EXPECT_TRUE(search.items.isEmpty());
    EXPECT_EQ(search.totalCount, 0);
    server.answerJson("/Users/u1/Items", "[1,2]");
    // The status is 200, but a list stands where an object is needed; that is a format error and
    // not an empty page.
    EXPECT_THROW(runTask(client.browse(source(), session, u"lib"_s, 200, 0)), JsonFormatError);
}

TEST_F(JellyfinClientTest, ItemMapping) {
    const QString b = server.baseUrl();
    {
        // One film with nearly all fields set, each chosen to show a rule: three genres, two
        // backdrops, a rating with blanks around it and a Tvdb id that is no number.
        const auto film = map(R"({"Id":"f1","Name":"Film","Type":"Movie","ProductionYear":2019,
            "Genres":["Drama","Crime","War"],"Tags":["t"],"OfficialRating":" PG-13 ","CommunityRating":7.5,
            "RunTimeTicks":72000000000,"UserData":{"PlayedPercentage":37.5},"Overview":"Plot",
            "ImageTags":{"Primary":"ptag"},"BackdropImageTags":["bd1","bd2"],
            "ProviderIds":{"Tmdb":"1399","Tvdb":"x12","Imdb":"tt1"}})");
        ASSERT_TRUE(film);
        EXPECT_EQ(film->id(), u"jf-src1-f1"_s);
        EXPECT_EQ(film->serverItemId(), u"f1"_s);
        EXPECT_EQ(film->kind(), MediaKind::vod);
        EXPECT_EQ(film->origin(), MediaOrigin::jellyfin);
        // The address is left empty in the item and is built by streamUrl for the quality wanted
        // at the time.
        EXPECT_TRUE(film->playUrl().isEmpty());
        // The year and at most two genres make the subtitle, so War is left out.
        EXPECT_EQ(film->subtitle(), u"2019 · Drama, Crime"_s);
        EXPECT_EQ(film->posterUrl(), b + u"/Items/f1/Images/Primary?tag=ptag"_s);
        EXPECT_EQ(film->thumbnailUrl(), film->posterUrl());
        // Just the first of the two backdrops is used, with its index 0 in the path and its tag in
        // the query.
        EXPECT_EQ(film->backdropUrl(), b + u"/Items/f1/Images/Backdrop/0?tag=bd1"_s);
        // Without a SeriesName the group is the item's type; further down an episode takes the
        // name of its show instead.
        EXPECT_EQ(film->group(), u"Movie"_s);
        // 72000000000 ticks at ten million a second are 7200 seconds.
        EXPECT_EQ(film->duration(), Duration(std::chrono::seconds(7200)));
        // The server sends percent and the item holds a fraction, so 37.5 becomes 0.375.
        EXPECT_DOUBLE_EQ(film->progress(), 0.375);
        EXPECT_EQ(film->tmdbId(), 1399);
        EXPECT_FALSE(film->tvdbId()) << "a Tvdb id with letters is none";
        EXPECT_EQ(film->imdbId(), u"tt1"_s);
        EXPECT_EQ(film->contentRating(), u"PG-13"_s);
        EXPECT_EQ(film->rating(), 7.5);
        EXPECT_EQ(film->tags(), QStringList{u"t"_s});
        EXPECT_EQ(film->catchupDays(), 0);
    }
    const struct {
        const char* name;
        std::string json;
        bool maps;
        QString subtitle;
        // A missing season number stays unset in the item, although the subtitle writes it as 0:
        // "S0E2".
        std::optional<int64_t> season, episode;
        // The series id gets the same prefix as an item id, "jf-src1-s9", so it equals the id
        // under which that series itself is mapped.
        std::optional<QString> seriesId;
        // Mapping doesn't cut the value off: 120 percent gives 1.2.
        double progress;
        std::optional<int64_t> tmdb;
    } cases[] = {
        {"episode",
         R"({"Id":"e","Name":"E","Type":"Episode","ParentIndexNumber":1,"IndexNumber":4,"SeriesId":"s9","SeriesName":"Show"})",
         true, u"S1E4"_s, 1, 4, u"jf-src1-s9"_s, 0, std::nullopt},
        {"episode without season number", R"({"Id":"e","Name":"E","Type":"Episode","IndexNumber":2})", true,
         u"S0E2"_s, std::nullopt, 2, std::nullopt, 0, std::nullopt},
        {"played over 100 percent",
         R"({"Id":"v","Name":"V","Type":"Video","UserData":{"PlayedPercentage":120}})", true, u""_s,
         std::nullopt, std::nullopt, std::nullopt, 1.2, std::nullopt},
        {"tmdb as a number", R"({"Id":"s","Name":"S","Type":"Series","ProviderIds":{"Tmdb":1399}})", true,
         u""_s, std::nullopt, std::nullopt, std::nullopt, 0, 1399},
        {"music video", R"({"Id":"mv","Name":"M","Type":"MusicVideo"})", true, u""_s, {}, {}, {}, 0, {}},
        {"a box set", R"({"Id":"b","Name":"B","Type":"BoxSet"})", false, {}, {}, {}, {}, 0, {}},
        {"a season", R"({"Id":"b","Name":"B","Type":"Season"})", false, {}, {}, {}, {}, 0, {}},
        {"no type", R"({"Id":"b","Name":"B"})", false, {}, {}, {}, {}, 0, {}},
        {"no name", R"({"Id":"b","Type":"Movie"})", false, {}, {}, {}, {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MediaItem> item = map(c.json);
        // Ends the test on a mismatch. The rows that don't map stop at the next line, so their
        // other columns are unused.
        ASSERT_EQ(item.has_value(), c.maps);
        if (!item) continue;
        // An absent subtitle and an empty one count as the same here.
        EXPECT_EQ(item->subtitle().value_or(QString()), c.subtitle);
        EXPECT_EQ(item->seasonNumber(), c.season);
        EXPECT_EQ(item->episodeNumber(), c.episode);
        EXPECT_EQ(item->seriesId(), c.seriesId);
        EXPECT_DOUBLE_EQ(item->progress(), c.progress);
        EXPECT_EQ(item->tmdbId(), c.tmdb);
    }
    EXPECT_EQ(map(R"({"Id":"s","Name":"S","Type":"Series"})")->kind(), MediaKind::series);
    EXPECT_EQ(map(R"({"Id":"e","Name":"E","Type":"Episode","SeriesName":"Show"})")->group(), u"Show"_s);
    // A value of the wrong type fails the item (the page skips it); text is bounded and keeps UTF-8.
    EXPECT_THROW(map(R"({"Id":"y","Name":"Y","Type":"Movie","ProductionYear":"2001"})"), JsonFormatError);
    // The backslashes are doubled so that the JSON parser, not the C++ compiler, reads the
    // escapes. The null character is removed from the title, while the é after it is kept.
    EXPECT_EQ(map("{\"Id\":\"n\",\"Name\":\"Am\\u0000\\u00e9lie\",\"Type\":\"Movie\"}")->title(),
              u"Amélie"_s);
    EmbyClient emby{std::make_shared<CurlHttpClient>()};
    const JsonDocument doc = JsonDocument::parse(R"({"Id":"f","Name":"F","Type":"Movie"})");
    const std::optional<MediaItem> embyItem = emby.mapItem(doc.root().toObject(), source());
    // The source is of the Jellyfin type, so the prefix and the origin are decided by the client's
    // class.
    EXPECT_EQ(embyItem->id(), u"emby-src1-f"_s);
    EXPECT_EQ(embyItem->origin(), MediaOrigin::emby);
}

TEST_F(JellyfinClientTest, FilmDetailsWithCast) {
    const MediaServerSession session = signIn();
    // Five directors stand before the twenty actors, so that the limit on people and the choice of
    // actors affect each other.
    std::string people = R"({"Name":"D0","Type":"Director"},{"Name":"D1","Type":"Director"},)"
                         R"({"Name":"D2","Type":"Director"},{"Name":"D3","Type":"Director"},)"
                         R"({"Name":"D4","Type":"Director"})";
    for (int i = 0; i < 20; ++i)
        people += R"(,{"Name":"A)" + std::to_string(i) + R"(","Role":"R","Type":"Actor"})";
    server.answerJson("/Users/u1/Items/f1", R"({"Id":"f1","Name":"Film","Type":"Movie","ProductionYear":2020,
        "RunTimeTicks":600000000,"People":[)" + people +
                                                "]}");
    const std::optional<MediaDetails> d = runTask(client.details(source(), session, u"f1"_s));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->id(), u"jf-src1-f1"_s);
    EXPECT_EQ(d->mediaItemId(), u"jf-src1-f1"_s);
    EXPECT_EQ(d->year(), 2020);
    // 600000000 ticks are 60 seconds.
    EXPECT_EQ(d->runtime(), Duration(std::chrono::seconds(60)));
    ASSERT_EQ(d->cast().size(), 15) << "of 25 people only the first 20 count, 5 of them directors";
    EXPECT_EQ(d->cast()[0].name(), u"A0"_s);
    EXPECT_EQ(d->cast()[0].order(), 0);
    // The order counts the cast alone: A0 has 0 although five directors precede it, and the
    // fifteenth actor has 14.
    EXPECT_EQ(d->cast()[14].order(), 14);
    EXPECT_TRUE(d->seasons().isEmpty());

    // The server has no answer set for this item. That gives no details and no exception.
    EXPECT_FALSE(runTask(client.details(source(), session, u"missing"_s)));
    server.answerJson("/Users/u1/Items/box", R"({"Id":"box","Name":"Box","Type":"BoxSet"})");
    // The box set is found, but its type can't be mapped. This is raised, unlike an item that is
    // missing.
    EXPECT_THROW(runTask(client.details(source(), session, u"box"_s)), ZelvError);
}

TEST_F(JellyfinClientTest, SeriesSeasonsAndEpisodesInOrder) {
    const MediaServerSession session = signIn();
    server.answerJson("/Users/u1/Items/s1", R"({"Id":"s1","Name":"Show","Type":"Series"})");
    // Seasons and episodes are asked for on the same path, so the last argument ties each answer
    // to one parent in the query. The & closes the id, so that a longer id beginning the same way
    // would not match.
    server.answer("GET", "/Users/u1/Items",
                  {200, R"({"Items":[{"Id":"se2","Type":"Season","IndexNumber":2,"Name":"Second"},
                         {"Id":"se0","Type":"Season"},{"Id":"","Type":"Season","IndexNumber":9},
                         {"Id":"ep","Type":"Episode"},
                         {"Id":"se1","Type":"Season","IndexNumber":1,"ImageTags":{"Primary":"p"}}]})"},
                  "ParentId=s1&");
    // The episodes are sent as 3, 1, 2, and e1 and e2 have no name, to test both the sorting and
    // the made-up titles.
    server.answer("GET", "/Users/u1/Items",
                  {200, R"({"Items":[{"Id":"e3","Type":"Episode","IndexNumber":3,"Name":"Three"},
                         {"Id":"e1","Type":"Episode","IndexNumber":1,"RunTimeTicks":13000000000},
                         {"Id":"e2","Type":"Episode","IndexNumber":2}]})"},
                  "ParentId=se1&");
    server.answer(
        "GET", "/Users/u1/Items",
        {200, R"({"Items":[{"Id":"x1","Type":"Episode","IndexNumber":5},{"Id":"x2","Type":"Episode"},
                         {"Id":"x3","Type":"Episode"}]})"},
        "ParentId=se2&");
    // One season's episodes are refused. That season must still be listed, with no episodes, and
    // the others must stay whole.
    server.answer("GET", "/Users/u1/Items", {500, "{}"}, "ParentId=se0&");
    const std::optional<MediaDetails> d = runTask(client.details(source(), session, u"s1"_s));
    ASSERT_TRUE(d);
    const QList<SeriesSeasonDetails>& seasons = d->seasons();
    // Of five children, the season with an empty Id and the stray episode are left out. The rest
    // arrive as 2, none, 1 and come back sorted by number.
    ASSERT_EQ(seasons.size(), 3);
    EXPECT_EQ(seasons[0].seasonNumber(), 0);
    // A season without a number counts as 0, and one without a name is named after its number.
    EXPECT_EQ(seasons[0].name(), u"Season 0"_s);
    EXPECT_TRUE(seasons[0].episodes().isEmpty());
    EXPECT_EQ(seasons[1].seasonNumber(), 1);
    EXPECT_EQ(seasons[1].posterUrl(), server.baseUrl() + u"/Items/se1/Images/Primary?tag=p"_s);
    ASSERT_EQ(seasons[1].episodes().size(), 3);
    EXPECT_EQ(seasons[1].episodes()[0].id(), u"e1"_s);
    EXPECT_EQ(seasons[1].episodes()[0].title(), u"Episode 1"_s);
    // 13000000000 ticks are 1300 seconds.
    EXPECT_EQ(seasons[1].episodes()[0].duration(), Duration(std::chrono::seconds(1300)));
    EXPECT_EQ(seasons[1].episodes()[2].title(), u"Three"_s);
    // Without numbers: counted from those taken before in the season.
    ASSERT_EQ(seasons[2].episodes().size(), 3);
    EXPECT_EQ(seasons[2].name(), u"Second"_s);
    // x1 has number 5. x2 is the second episode taken and gets 2, x3 is the third and gets 3.
    // Sorting comes after that, which puts x1 last.
    EXPECT_EQ(seasons[2].episodes()[0].episodeNumber(), 2);
    EXPECT_EQ(seasons[2].episodes()[1].episodeNumber(), 3);
    EXPECT_EQ(seasons[2].episodes()[2].episodeNumber(), 5);
    const auto children = server.seen("GET", "/Users/u1/Items");
    ASSERT_FALSE(children.empty());
    // Seasons are asked for as direct children of the series; a recursive query would bring in the
    // episodes of all seasons as well.
    EXPECT_EQ(children[0].params.at("Recursive"), "false");
    EXPECT_EQ(children[0].params.at("SortBy"), "IndexNumber,SortName");
}

} // namespace
} // namespace zelv::test
