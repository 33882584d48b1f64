/*
 * Drives the catalog HTTP client through curl against a fake catalog API and checks both ends of
 * each exchange: the request that arrived, and the parsed result or error text that came back. A
 * fixture test loads the fake with a document, page, item or failure, runs the client's coroutine
 * to its end, then compares. Order matters on one client: fetching a root leaves play headers and
 * named sources behind, and later queries for the same address use them. Joining addresses, adding
 * identity parameters and building auth headers are checked at the end without a server.
 */
#include "services/catalogs/custom_catalog_http_client.h"

#include "foundation/network/curl_http_client.h"
#include "support/coro_test.h"
#include "support/fake_catalog_api.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// These values appear literally in the expected query strings below, with the comma between the
// capabilities encoded as %2C, so a change here must be made there too.
CatalogClientProfile desktop() {
    return {.appVersion = u"1.4.0"_s,
            .platform = u"linux"_s,
            .device = u"desktop"_s,
            .capabilities = {u"torrents"_s, u"downloads"_s}};
}

// A document of exactly `size` bytes: one film, one series and one live row, padded.
std::string documentOfSize(size_t size) {
    // Three kinds of item, so that the packed and the plain form of the same document give
    // different counts.
    const std::string head = R"({"name":"Pad","items":[{"id":"f","title":"F","url":"http://h/f"},)"
                             R"({"id":"s","title":"S","kind":"series"},{"id":"l","title":"L","kind":"live",)"
                             R"("url":"http://h/l"}],"pad":")";
    const std::string tail = "\"}";
    // size must be at least the length of head plus tail: the subtraction is unsigned and would
    // wrap to a huge count below that. The smallest size used here is 1000.
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// A new fixture is built for each test, so each starts with its own fake and HTTP client, and
// failures or documents set in one do not reach the next.
class CustomCatalogHttpClientTest : public ::testing::Test {
protected:
    std::shared_ptr<HttpCustomCatalogClient> makeClient(HttpCustomCatalogClient::Limits limits = {}) {
        auto c = std::make_shared<HttpCustomCatalogClient>(http, limits);
        // Browse, search, item and episode calls take no profile argument, so the identity in
        // their queries comes from here. A root fetch is handed its profile separately.
        c->profile = desktop();
        return c;
    }
    CustomCatalogParseResult root(const std::shared_ptr<HttpCustomCatalogClient>& c,
                                  HttpHeaders headers = {}) {
        return test::runTask(
            c->fetchRoot(api.rootUrl(), std::nullopt, std::move(headers), desktop(), u"src"_s));
    }
    // Runs f and gives the message of its ZelvError, or a fixed marker if it returns normally, so
    // success cannot be confused with an error. Any other exception passes through and fails the
    // test.
    template <typename F> QString failureOf(F&& f) {
        try {
            f();
        } catch (const ZelvError& e) {
            return e.message();
        }
        return u"(no failure)"_s;
    }

    HttpClientPtr http = std::make_shared<CurlHttpClient>();
    test::FakeCatalogApi api;
};

} // namespace

TEST_F(CustomCatalogHttpClientTest, TheRootCarriesTheIdentityAndTheToken) {
    api.setRoot(R"({"name":"Films","items":[{"id":"a","title":"A","url":"http://h/a"}]})");
    auto c = makeClient();
    // authHeaders returns an optional, which is empty for a blank token. This token is not blank,
    // so there is a value to dereference.
    const CustomCatalogParseResult r = root(c, *CustomCatalogClient::authHeaders(u"tok"_s));
    ASSERT_EQ(r.entries.size(), 1);
    const std::vector<test::FakeCatalogApi::Request> got = api.requestsTo("/api/catalog");
    // Must be an ASSERT: it ends the test before got[0] would read from an empty vector.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].authorization, "Bearer tok");
    EXPECT_EQ(got[0].platform, "linux");
    EXPECT_EQ(
        got[0].query,
        "zelv_version=1.4.0&zelv_platform=linux&zelv_device=desktop&zelv_capabilities=torrents%2Cdownloads");
}

TEST_F(CustomCatalogHttpClientTest, RootStatusesAndSize) {
    const struct {
        int status;
        // Only 401 and 403 get the wording about the access token. 402 lies right beside them and
        // keeps the general text.
        QString message;
    } cases[] = {
        {402, u"Failed to fetch catalog (402)"_s},
        {403, u"Catalog auth failed (403) \u2014 check the access token"_s},
        {401, u"Catalog auth failed (401) \u2014 check the access token"_s},
        {500, u"Failed to fetch catalog (500)"_s},
    };
    auto c = makeClient();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.status);
        // The body carries an error text, yet the expected messages ignore it: a root failure is
        // described by its status alone, unlike the item and episode queries further down.
        api.fail("/api/catalog", k.status, R"({"error":"nope"})");
        EXPECT_EQ(failureOf([&] { root(c); }), k.message);
    }
    // The last failure outlives the loop and would otherwise answer in place of the document set
    // next.
    api.clearFailure("/api/catalog");
    const std::string exact = documentOfSize(1000);
    api.setRoot(exact);
    // The limit is inclusive: a document of exactly 1000 bytes is parsed, and one more space,
    // making 1001, is refused.
    auto small = makeClient({.rootBytes = 1000});
    EXPECT_EQ(root(small).entries.size(), 3u);
    api.setRoot(exact + " ");
    EXPECT_EQ(failureOf([&] { root(small); }), u"Catalog is too large"_s);
}

TEST_F(CustomCatalogHttpClientTest, BelowTheThresholdRowsStayAboveThemComePacked) {
    // The switch happens at 65536 bytes. One byte less keeps all three items as entries; from
    // there on they split into one entry and two rows of the plan.
    const struct {
        size_t size;
        bool packed;
    } cases[] = {{65535, false}, {65536, true}};
    auto c = makeClient();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.size);
        api.setRoot(documentOfSize(k.size));
        const CustomCatalogParseResult r = root(c);
        EXPECT_EQ(r.vodPlan != nullptr, k.packed);
        EXPECT_EQ(r.entries.size(), k.packed ? 1 : 3);
        // The plan is null for the smaller document, so its rows may be read only in the packed
        // case.
        if (k.packed) EXPECT_EQ(r.vodPlan->rows.size(), 2);
    }
}

TEST_F(CustomCatalogHttpClientTest, ARefusedDocumentFailsTheParse) {
    const struct {
        std::string doc;
        // A prefix, as the version message goes on to name the app's own version. Rows with {} ask
        // only that the fetch fails, whatever the wording: one is not JSON at all, the other holds
        // a byte that is not valid UTF-8.
        QString message;
    } cases[] = {
        {R"({"min_version":"99","items":[]})", u"This catalog requires ZELV 99 or later"_s},
        {R"({"platforms":"ios","items":[]})",
         u"This catalog is not available on this device (linux desktop)."_s},
        {"not json", {}},
        {"{\"name\":\"\xff\",\"items\":[]}", {}},
    };
    auto c = makeClient();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.doc);
        // Each document is tried as it stands and again with 70000 bytes of padding, which takes
        // it past 65536, so the packed route has to refuse it as well.
        for (size_t pad : {size_t(0), size_t(70000)}) {
            std::string doc = k.doc;
            // The padding goes in as a first key behind the opening brace, which keeps a valid
            // object valid. Text without a brace has no place for it and is sent unchanged both
            // times.
            if (pad && doc.front() == '{')
                doc = "{\"pad\":\"" + std::string(pad, 'y') + "\"," + doc.substr(1);
            api.setRoot(doc);
            const QString failure = failureOf([&] { root(c); });
            // This is the check that matters for rows without a message, since the prefix test
            // below accepts any text for them.
            EXPECT_NE(failure, u"(no failure)"_s);
            EXPECT_TRUE(failure.startsWith(k.message)) << failure.toStdString();
        }
    }
}

TEST_F(CustomCatalogHttpClientTest, TheRootsPlayHeadersAndNamedSourcesReachTheQueryAnswers) {
    // The root has to be fetched before the browse call: the Referer and the gate on source tv are
    // given only here and are applied to the page's items.
    api.setRoot(
        R"({"version":2,"headers":{"Referer":"http://r/"},"sources":[{"id":"tv","platforms":"tv"}]})");
    // One of the three entries survives. The second names source tv, which is limited to a
    // platform the desktop profile does not match, and 7 is not an object.
    api.setBrowsePage(1, R"({"page":1,"items":[{"id":"a","title":"A","url":"http://h/a"},
      {"id":"b","title":"B","url":"http://h/b","source":"tv"},7]})");
    auto c = makeClient();
    root(c);
    // Spaces after the address must not matter: what was stored under the plain root address is
    // still found, and the browse request still goes to the right place. The locale is trimmed
    // too, so " fr " is sent as fr.
    const QString trailing = api.rootUrl() + u"  "_s;
    EXPECT_EQ(c->playHeadersFor(trailing).value(u"Referer"_s), u"http://r/"_s);
    const CustomCatalogPage page = test::runTask(c->browse(trailing, {}, 50, u" fr "_s, u"src"_s, 1));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].httpHeaders().value(u"Referer"_s), u"http://r/"_s);
    EXPECT_EQ(api.requestsTo("/api/browse").back().query,
              "page=1&limit=50&locale=fr&zelv_version=1.4.0&zelv_platform=linux&zelv_device=desktop&"
              "zelv_capabilities=torrents%2Cdownloads");
    // A root without either forgets them.
    api.setRoot(R"({"version":2})");
    // A new root replaces what the old one left instead of adding to it.
    root(c);
    EXPECT_TRUE(c->playHeadersFor(api.rootUrl()).isEmpty());
    EXPECT_TRUE(c->namedSourcesFor(api.rootUrl()).isEmpty());
}

TEST_F(CustomCatalogHttpClientTest, QueryStatuses) {
    auto c = makeClient();
    const QString r = api.rootUrl();
    const struct {
        const char* name;
        std::string path;
        int status;
        std::string body;
        // The lambdas hold c and r by reference, which works because they are run only inside this
        // test, while both are alive.
        std::function<void()> call;
        // For items and episodes a text in the body wins, trimmed, whether under error.message or
        // detail. Without readable JSON the message falls back to the kind of query and the
        // status. A 401 keeps the access token wording here too.
        QString message;
    } cases[] = {
        {"browse 404", "/api/browse", 404, "", [&] { test::runTask(c->browse(r, {}, 10, {}, u"s"_s, 1)); },
         u"Catalog browse failed (404)"_s},
        {"browse 401", "/api/browse", 401, "", [&] { test::runTask(c->browse(r, {}, 10, {}, u"s"_s, 1)); },
         u"Catalog auth failed (401) \u2014 check the access token"_s},
        {"search 404", "/api/search", 404, "",
         [&] { test::runTask(c->search(r, {}, 10, {}, u"q"_s, u"s"_s)); },
         u"Catalog search unsupported (404)"_s},
        {"search 500", "/api/search", 500, "",
         [&] { test::runTask(c->search(r, {}, 10, {}, u"q"_s, u"s"_s)); }, u"Catalog search failed (500)"_s},
        {"item 500 with an error object", "/api/items/x", 500, R"({"error":{"message":"  down  "}})",
         [&] { test::runTask(c->fetchItem(r, {}, u"x"_s, {}, u"s"_s)); }, u"down"_s},
        {"item 500 not JSON", "/api/items/x", 500, "oops",
         [&] { test::runTask(c->fetchItem(r, {}, u"x"_s, {}, u"s"_s)); }, u"Catalog item failed (500)"_s},
        {"episodes 502", "/api/items/x/episodes", 502, R"({"detail":"gone"})",
         [&] { test::runTask(c->fetchEpisodes(r, {}, u"x"_s, {}, {})); }, u"gone"_s},
        {"page not an object", "/api/browse", 200, "[]",
         [&] { test::runTask(c->browse(r, {}, 10, {}, u"s"_s, 1)); },
         u"Catalog page must be a JSON object"_s},
        {"page items not a list", "/api/browse", 200, R"({"items":{}})",
         [&] { test::runTask(c->browse(r, {}, 10, {}, u"s"_s, 1)); }, u"Catalog page missing items array"_s},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Also used with status 200, to send a body of the wrong shape in an answer that otherwise
        // succeeds.
        api.fail(k.path, k.status, k.body);
        EXPECT_EQ(failureOf(k.call), k.message);
        // Several rows share one path, and the browse calls after the loop need theirs free to
        // deliver the pages set there.
        api.clearFailure(k.path);
    }
    // A page whose total is text fails; one without items is empty.
    api.setBrowsePage(1, R"({"total":"9","items":[]})");
    EXPECT_NE(failureOf([&] { test::runTask(c->browse(r, {}, 10, {}, u"s"_s, 1)); }), u"(no failure)"_s);
    api.setBrowsePage(1, R"({"total":9})");
    EXPECT_TRUE(test::runTask(c->browse(r, {}, 10, {}, u"s"_s, 1)).items.isEmpty());
    // 404 of an item is none, of episodes an empty list.
    EXPECT_FALSE(test::runTask(c->fetchItem(r, {}, u"missing"_s, {}, u"s"_s)).has_value());
    EXPECT_TRUE(test::runTask(c->fetchEpisodes(r, {}, u"missing"_s, {}, {})).isEmpty());
}

TEST_F(CustomCatalogHttpClientTest, ItemAnswers) {
    auto c = makeClient();
    const QString r = api.rootUrl();
    // The headers stand beside the item, not in it, and must still end up on the item that is
    // returned.
    api.setItem("wrapped",
                R"({"headers":{"Cookie":"c=1"},"item":{"id":"w","title":"W","url":"http://h/w"}})");
    // Neither this answer nor the next holds a usable item. With an error text the call fails with
    // that text; with just an empty title it quietly returns nothing.
    api.setItem("empty-error", R"({"error":"no such title"})");
    api.setItem("empty", R"({"title":""})");
    // Two variants under one id give a result with two items. The space in the id must survive the
    // trip through the address as part of a single path segment.
    api.setItem("a b", R"({"id":"ab","title":"AB","variants":["http://h/1","http://h/2"]})");
    const std::optional<CustomCatalogItemResult> w =
        test::runTask(c->fetchItem(r, {}, u"wrapped"_s, {}, u"s"_s));
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->item.id(), u"w"_s);
    EXPECT_EQ(w->item.httpHeaders().value(u"Cookie"_s), u"c=1"_s);
    EXPECT_EQ(failureOf([&] { test::runTask(c->fetchItem(r, {}, u"empty-error"_s, {}, u"s"_s)); }),
              u"no such title"_s);
    EXPECT_FALSE(test::runTask(c->fetchItem(r, {}, u"empty"_s, {}, u"s"_s)).has_value());
    const std::optional<CustomCatalogItemResult> ab =
        test::runTask(c->fetchItem(r, {}, u"a b"_s, u"de"_s, u"s"_s));
    ASSERT_TRUE(ab.has_value());
    EXPECT_EQ(ab->items.size(), 2);
    EXPECT_EQ(api.requests().back().path, "/api/items/a b");
    EXPECT_TRUE(api.requests().back().query.starts_with("locale=de&")) << api.requests().back().query;
}

TEST_F(CustomCatalogHttpClientTest, EpisodeQueriesAndAnswers) {
    auto c = makeClient();
    const QString r = api.rootUrl();
    const std::string identity =
        "zelv_version=1.4.0&zelv_platform=linux&zelv_device=desktop&zelv_capabilities=torrents%2Cdownloads";
    const struct {
        const char* name;
        CatalogEpisodesQuery query;
        std::optional<QString> locale;
        // The part of the query before the identity, each parameter ending in & so that the two
        // can simply be joined. With resolve set the limit is held between 1 and 24: 0 becomes 1,
        // 100 becomes 24, and none becomes 24. Without resolve a limit of 5 goes out as given and
        // a missing one is not sent. An offset of 0 is left out.
        std::string sent;
    } queries[] = {
        {"resolve without a limit",
         {.season = 1, .resolve = true},
         std::nullopt,
         "season=1&resolve=1&limit=24&"},
        {"limit 0", {.resolve = true, .limit = 0}, std::nullopt, "resolve=1&limit=1&"},
        {"limit 100", {.resolve = true, .limit = 100}, std::nullopt, "resolve=1&limit=24&"},
        {"a limit alone", {.limit = 5}, std::nullopt, "limit=5&"},
        {"offset 0", {.offset = 0}, std::nullopt, ""},
        {"offset and locale", {.offset = 24}, u"fr"_s, "locale=fr&offset=24&"},
    };
    api.setEpisodes("x", "*", "[]");
    for (const auto& q : queries) {
        SCOPED_TRACE(q.name);
        test::runTask(c->fetchEpisodes(r, {}, u"x"_s, q.locale, q.query));
        EXPECT_EQ(api.requests().back().query, q.sent + identity);
    }
    const struct {
        const char* name;
        std::string answer;
        std::optional<int64_t> season;
        // Each season is written as number:name:episode count. A missing name becomes "Season 2",
        // but a blank one stays empty, giving "3::1". Episodes without a season number take the
        // requested one, here 5, or 1 for a bare list with no request. A season without episodes
        // is kept with a count of 0, while episodes that are not a list give no season at all.
        QStringList seasons;
    } answers[] = {
        {"a bare list", R"([{"episode":1,"url":"http://h/1"}])", std::nullopt, {u"1:Season 1:1"_s}},
        {"an empty list", "[]", std::nullopt, {}},
        {"seasons",
         R"({"seasons":[{"season":2,"episodes":[{"episode":1}]},{"season":3}]})",
         std::nullopt,
         {u"2:Season 2:1"_s, u"3:Season 3:0"_s}},
        {"a blank name", R"({"season":3,"name":"  ","episodes":[{"episode":4}]})", std::nullopt, {u"3::1"_s}},
        {"the requested season", R"({"items":[{"episode":4}]})", 5, {u"5:Season 5:1"_s}},
        {"not a list", R"({"episodes":{}})", std::nullopt, {}},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        api.setEpisodes("y", "*", a.answer);
        QStringList got;
        for (const SeriesSeasonDetails& s :
             test::runTask(c->fetchEpisodes(r, {}, u"y"_s, {}, {.season = a.season})))
            got << QString::number(s.seasonNumber()) + u':' + s.name() + u':' +
                       QString::number(s.episodes().size());
        EXPECT_EQ(got, a.seasons);
    }
}

TEST(CustomCatalogHttpClient, JoinIdentityQueryAndAuthHeaders) {
    const struct {
        // The path replaces the last segment of the root if that is catalog or a script or JSON
        // file name, and is appended otherwise, as with api. The file extension matches in
        // capitals, but Catalog with a capital is kept as an ordinary folder. Port and leading
        // folders stay; the root's query and fragment are dropped.
        QString root, path, want;
    } joins[] = {
        {u"http://h:8/x/catalog"_s, u"/browse"_s, u"http://h:8/x/browse"_s},
        {u"http://h/x/catalog/"_s, u"/browse"_s, u"http://h/x/browse"_s},
        {u"http://h/x/catalog.json?k=1#f"_s, u"/browse"_s, u"http://h/x/browse"_s},
        {u"http://h/x/feed.JS"_s, u"/search"_s, u"http://h/x/search"_s},
        {u"http://h/x/api"_s, u"/items/7"_s, u"http://h/x/api/items/7"_s},
        {u"http://h/x/Catalog"_s, u"/browse"_s, u"http://h/x/Catalog/browse"_s},
        {u"http://h"_s, u"/browse"_s, u"http://h/browse"_s},
    };
    for (const auto& j : joins)
        EXPECT_EQ(HttpCustomCatalogClient::joinApi(j.root, j.path).toString(), j.want)
            << j.root.toStdString();

    // Device and capabilities are left unset, so just two parameters can be added.
    const CatalogClientProfile p = {.appVersion = u"1.0"_s, .platform = u"linux"_s};
    const struct {
        // A parameter already in the address wins: zelv_version=9 stays and only the platform is
        // added. New parameters go before the fragment, so #top remains last.
        QString url, want;
    } queries[] = {
        {u"http://h/c.json"_s, u"http://h/c.json?zelv_version=1.0&zelv_platform=linux"_s},
        {u"http://h/c.json?zelv_version=9"_s, u"http://h/c.json?zelv_version=9&zelv_platform=linux"_s},
        {u"http://h/c.json#top"_s, u"http://h/c.json?zelv_version=1.0&zelv_platform=linux#top"_s},
        {u"http://h/c.json?zelv_version=9&zelv_platform=x"_s,
         u"http://h/c.json?zelv_version=9&zelv_platform=x"_s},
    };
    for (const auto& q : queries)
        EXPECT_EQ(HttpCustomCatalogClient::withClientQuery(QUrl(q.url), p).toString(), q.want)
            << q.url.toStdString();
    EXPECT_EQ(HttpCustomCatalogClient::withClientQuery(QUrl(u"http://h/c"_s), std::nullopt).toString(),
              u"http://h/c"_s);

    const struct {
        std::optional<QString> token;
        // A token that already starts with bearer keeps its own spelling and is only trimmed. The
        // word Bearer with nothing after it counts as the token itself, hence "Bearer Bearer".
        // Blank and absent tokens give no headers.
        std::optional<QString> header;
    } tokens[] = {
        {u"abc"_s, u"Bearer abc"_s}, {u" bearer XYZ "_s, u"bearer XYZ"_s}, {u"Bearer"_s, u"Bearer Bearer"_s},
        {u"  "_s, std::nullopt},     {std::nullopt, std::nullopt},
    };
    for (const auto& t : tokens) {
        const std::optional<HttpHeaders> h = CustomCatalogClient::authHeaders(t.token);
        // Folds "no headers" into an empty value, so that those rows compare like the others.
        EXPECT_EQ(h ? h->value(u"Authorization") : std::nullopt, t.header);
    }
}

TEST_F(CustomCatalogHttpClientTest, AnswersAreUtf8FirstThenTheirCharset) {
    auto c = makeClient();
    // Valid UTF-8 declared as Latin-1 keeps its accents; Latin-1 bytes read by their charset.
    api.setRaw("/api/search", R"({"items":[{"id":"a","title":"Amélie","url":"http://h/a"}]})",
               "application/json; charset=iso-8859-1");
    // value(0) gives a default item when the list is empty, so a lost item shows up as a failed
    // comparison, not as an index out of range.
    EXPECT_EQ(test::runTask(c->search(api.rootUrl(), {}, 5, {}, u"a"_s, u"s"_s)).items.value(0).title(),
              u"Amélie"_s);
    // The byte e9 directly before a quote is not valid UTF-8, as it would need continuation bytes
    // after it, so here the declared charset has to decide.
    api.setRaw("/api/search", "{\"items\":[{\"id\":\"a\",\"title\":\"Caf\xe9\",\"url\":\"http://h/a\"}]}",
               "application/json; charset=iso-8859-1");
    EXPECT_EQ(test::runTask(c->search(api.rootUrl(), {}, 5, {}, u"a"_s, u"s"_s)).items.value(0).title(),
              u"Café"_s);
}
