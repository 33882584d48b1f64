// The ad tag client against a local server: wrapper depth, time-outs, failed and blank answers,
// the wrapper hints, blocked categories and verifications, VMAP breaks, the request headers, and
// the caps on pings.

#include "library/ads/vast_client.h"
#include "library/ads/vast_printers.h"

#include "base/zelv_error.h"
#include "foundation/network/curl_http_client.h"
#include "support/coro_test.h"
#include "support/test_servers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>

using namespace zelv;
using namespace zelv::test;
using namespace std::chrono_literals;

namespace {

// One request as the server received it. For Cookie and Authorization only their presence is kept,
// since the tests ask just whether they were sent.
struct Seen {
    std::string path;
    std::string query;
    std::string userAgent;
    std::string accept;
    bool cookie = false;
    bool authorization = false;
};

// Runs a real HTTP client against a local server that answers from a table and records each
// request. The handlers run on the server's threads while the test drives the client, so the table
// and the records are shared under the mutex. A test fills in answers, fetches, lets the pings
// settle and only then reads what was seen.
class VastClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.routes().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            // Rebuilt from the parsed parameters, so values are compared after URL decoding, as in
            // "c=410&r=2".
            std::string query;
            for (const auto& [k, v] : req.params)
                query += (query.empty() ? "" : "&") + k + "=" + v;
            std::unique_lock lock(mutex);
            // Recorded before any holding back, so a request that later times out on the client's
            // side still counts as seen.
            seen.push_back({req.path, query, req.get_header_value("User-Agent"),
                            req.get_header_value("Accept"), req.has_header("Cookie"),
                            req.has_header("Authorization")});
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            const std::string path = req.path;
            if (holdPaths.count(path)) {
                // Waiting gives up the mutex, so other requests are still served and the test can
                // still read the records. The condition also covers a release that came before the
                // wait began.
                released.wait(lock, [this] { return release; });
            }
            --inFlight;
            auto it = answers.find(path);
            if (it == answers.end()) {
                // Tracking paths under /t/ need no prepared answer. Any other path without one is
                // a 404, so a tag that a test forgot to set up shows as a failed fetch.
                res.status = path.rfind("/t/", 0) == 0 ? 204 : 404;
                return;
            }
            res.status = it->second.first;
            res.set_content(it->second.second, "application/xml");
        });
        server.start();
    }

    // Runs before the members are destroyed. A handler still held back would otherwise keep
    // waiting while the server is being stopped.
    void TearDown() override {
        {
            // Set under the mutex so that a handler between checking the flag and going to sleep
            // cannot miss the wake-up.
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
    }

    std::string url(const std::string& path) const {
        return server.url(QString::fromStdString(path)).toStdString();
    }
    QString qurl(const std::string& path) const { return server.url(QString::fromStdString(path)); }

    // Replaces an earlier answer for the same path, which lets one test change a link of its chain
    // between two fetches.
    void answer(const std::string& path, const std::string& body, int status = 200) {
        std::lock_guard lock(mutex);
        answers[path] = {status, body};
    }

    // The client fills in [ERRORCODE], so the path of a ping tells who was reported to and its
    // query tells why: a time-out below the wrapper "top" arrives as /t/err-top with the query
    // c=301. The attributes land in the Wrapper tag, the extra XML just before its end.
    std::string wrapper(const std::string& next, const std::string& name, const std::string& attrs = {},
                        const std::string& extra = {}) const {
        return "<VAST><Ad><Wrapper " + attrs + "><VASTAdTagURI>" + next + "</VASTAdTagURI><Error>" +
               url("/t/err-" + name + "?c=[ERRORCODE]") + "</Error><Impression>" + url("/t/imp-" + name) +
               "</Impression>" + extra + "</Wrapper></Ad></VAST>";
    }

    // The ads of one pod share a single error URL but have media files of their own, numbered from
    // 0, so a test can tell which of them was kept.
    std::string inlineAds(const std::string& name, int count = 1, const std::string& extra = {}) const {
        std::string out = "<VAST>";
        for (int i = 0; i < count; ++i)
            out += "<Ad><InLine><Error>" + url("/t/err-" + name + "?c=[ERRORCODE]") + "</Error>" + extra +
                   "<Creatives><Creative><Linear><Duration>4</Duration><MediaFiles><MediaFile "
                   "type=\"video/mp4\">" +
                   url("/media/" + name + "-" + std::to_string(i) + ".mp4") +
                   "</MediaFile></MediaFiles></Linear></Creative></Creatives></InLine></Ad>";
        return out + "</VAST>";
    }

    // Returns once the schedule is there. Error pings may still be on their way then, so call
    // settlePings before counting them.
    VastSchedule fetch(const std::string& path) {
        return runTask(client.fetchSchedule(qurl(path), VastMacroContext::now({}, 0ms, {}, {})));
    }

    // The pings of this name that reached the server, their error codes in order.
    std::vector<std::string> codes(const std::string& name) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const Seen& s : seen)
            if (s.path == "/t/err-" + name) out.push_back(s.query);
        return out;
    }

    // Matches by prefix, so "/t/" takes in the pings of every name, and "/t/many" ignores what
    // follows it.
    int count(const std::string& prefix) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const Seen& s : seen)
            n += s.path.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // Pings run on without the caller; wait until the client has none left.
    void settlePings() { settlePings(client); }
    // Takes the client as a parameter because one test pings through a client of its own. The
    // event loop has to turn for the pings to move on, and queued ones count as well, since they
    // start only as others finish. The limit is 20 seconds of real time.
    static void settlePings(VastClient& client) {
        const QDeadlineTimer deadline(20000);
        while ((client.pingsInFlight() > 0 || client.pingsQueued() > 0) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(client.pingsInFlight(), 0);
    }

    std::mutex mutex;
    std::condition_variable released;
    // Stays true once set, so it is left to TearDown; no path can be held back after that.
    bool release = false;
    // Paths whose answer is kept back until release, which is how a time-out is made.
    std::set<std::string> holdPaths;
    // Status and body by path.
    std::map<std::string, std::pair<int, std::string>> answers;
    std::vector<Seen> seen;
    int inFlight = 0;
    int maxInFlight = 0;
    // After what its handlers use, so it stops before they go.
    LocalHttpServer server;
    // Declared last and so destroyed first, while the server is still there. The short time-out
    // lets a held path fail after half a second.
    VastClient client{std::make_shared<CurlHttpClient>(), 500ms};
};

} // namespace

TEST_F(VastClientTest, FiveWrappersPlayAndASixthReports302) {
    // w0 to w4 are five wrappers, each pointing at the next, and w5 at the end holds the ad.
    for (int i = 0; i < 5; ++i)
        answer("/w" + std::to_string(i), wrapper(url("/w" + std::to_string(i + 1)), "w" + std::to_string(i)));
    answer("/w5", inlineAds("deep"));
    const VastSchedule ok = fetch("/w0");
    ASSERT_EQ(ok.preroll.size(), 1);
    EXPECT_EQ(ok.preroll[0].impressions.size(), 5) << "every wrapper's impression is folded in";

    // The same path now answers with a wrapper, which makes it the sixth in the chain. The error
    // goes to the URL of that sixth wrapper itself.
    answer("/w5", wrapper(url("/w6"), "w5"));
    answer("/w6", inlineAds("deeper"));
    EXPECT_TRUE(fetch("/w0").preroll.isEmpty());
    settlePings();
    EXPECT_EQ(codes("w5"), std::vector<std::string>{"c=302"});
    EXPECT_EQ(count("/w6"), 0) << "the tag past the depth is never asked";
}

TEST_F(VastClientTest, FailuresReportToTheWrapperAboveAndNothingAtTheTag) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> wrapperCodes;
    };
    // Each way of failing has its own code, and it is the wrapper that named the tag that hears of
    // it, as the failed answer has no usable error URL to offer.
    const QList<Case> cases = {
        {"404 below a wrapper", [&] { answer("/below", "", 404); }, {"c=300"}},
        {"blank answer below a wrapper", [&] { answer("/below", "  "); }, {"c=303"}},
        {"broken XML below a wrapper", [&] { answer("/below", "<VAST><Ad>"); }, {"c=100"}},
        {"time-out below a wrapper", [&] { holdPaths.insert("/below"); }, {"c=301"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The cases share one server, so the records, answers and held paths of the case
            // before have to go, or its pings would be counted again.
            std::lock_guard lock(mutex);
            seen.clear();
            answers.clear();
            holdPaths.clear();
        }
        // Set after the clearing, which also removed the previous copy of this answer.
        answer("/top", wrapper(url("/below"), "top"));
        c.arrange();
        EXPECT_TRUE(fetch("/top").preroll.isEmpty());
        settlePings();
        // Comparing the whole list also catches a ping sent twice.
        EXPECT_EQ(codes("top"), c.wrapperCodes);
    }
    // At the configured tag itself: nothing anywhere, also for a time-out.
    {
        std::lock_guard lock(mutex);
        seen.clear();
    }
    answer("/tag404", "", 404);
    EXPECT_TRUE(fetch("/tag404").preroll.isEmpty());
    // An address that is not http gives an empty schedule rather than an exception.
    EXPECT_TRUE(runTask(client.fetchSchedule(QStringLiteral("ftp://x.test/tag"),
                                             VastMacroContext::now({}, 0ms, {}, {})))
                    .isEmpty());
    settlePings();
    // No wrapper stands above the first tag, so there is nobody to report to.
    EXPECT_EQ(count("/t/"), 0);
}

TEST_F(VastClientTest, WrapperHints) {
    // allowMultipleAds="false": the first tag that yields ends the loop, and its pod is cut to one ad.
    answer("/multi", "<VAST><Ad><Wrapper allowMultipleAds=\"false\"><VASTAdTagURI>" + url("/a") +
                         "</VASTAdTagURI></Wrapper></Ad><Ad><Wrapper><VASTAdTagURI>" + url("/b") +
                         "</VASTAdTagURI></Wrapper></Ad><Ad><Wrapper><VASTAdTagURI>" + url("/c") +
                         "</VASTAdTagURI></Wrapper></Ad></VAST>");
    // Blank with status 200, so it yields no ad and the loop goes on to /b. That one yields three
    // ads, of which b-0 is kept, and /c is not asked.
    answer("/a", "");
    answer("/b", inlineAds("b", 3));
    answer("/c", inlineAds("c"));
    const VastSchedule multi = fetch("/multi");
    ASSERT_EQ(multi.preroll.size(), 1);
    EXPECT_TRUE(multi.preroll[0].mediaUrl.toString().contains(u"/media/b-0.mp4"));
    EXPECT_EQ(count("/c"), 0);

    // followAdditionalWrappers="false": a wrapper below reports 302, an InLine below plays.
    answer("/nofollow", wrapper(url("/next"), "nf", "followAdditionalWrappers=\"false\""));
    // This wrapper is the one refused, and its own error URL gets the 302, not the one of the
    // wrapper that forbade it.
    answer("/next", wrapper(url("/leaf"), "next"));
    answer("/leaf", inlineAds("leaf"));
    EXPECT_TRUE(fetch("/nofollow").preroll.isEmpty());
    answer("/next", inlineAds("next"));
    EXPECT_EQ(fetch("/nofollow").preroll.size(), 1);
    settlePings();
    // Both answers for /next use the same error URL, so a single entry shows that the InLine
    // version reported nothing.
    EXPECT_EQ(codes("next"), std::vector<std::string>{"c=302"});
}

TEST_F(VastClientTest, ABlockedCategoryReports205AndVerificationsStillReport410) {
    const std::string verification = "<AdVerifications><Verification vendor=\"v\"><TrackingEvents>"
                                     "<Tracking event=\"verificationNotExecuted\">" +
                                     url("/t/ver?c=[ERRORCODE]&r=[REASON]") +
                                     "</Tracking></TrackingEvents></Verification></AdVerifications>";
    // The wrapper blocks "Violence" and the ad below says "violence", so the comparison must
    // ignore case.
    answer("/blocking",
           wrapper(url("/violent"), "blocking", {}, "<BlockedAdCategories>Violence</BlockedAdCategories>"));
    answer("/violent",
           inlineAds("violent", 1, "<Category authority=\"x\">violence</Category>" + verification));
    EXPECT_TRUE(fetch("/blocking").preroll.isEmpty());
    settlePings();
    // The refusal is reported to the blocked ad's own error URL.
    EXPECT_EQ(codes("violent"), std::vector<std::string>{"c=205"});
    // Locked only after codes(), which takes the same mutex; std::mutex must not be locked twice
    // by one thread.
    std::lock_guard lock(mutex);
    const auto ver = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.path == "/t/ver"; });
    ASSERT_NE(ver, seen.end());
    // The ad is dropped before it plays, yet its verification is still told that it was not run,
    // with both macros filled in.
    EXPECT_EQ(ver->query, "c=410&r=2");
}

TEST_F(VastClientTest, VmapBreaksBecomeOneSchedule) {
    answer("/vmap", "<vmap:VMAP xmlns:vmap=\"v\">"
                    "<vmap:AdBreak timeOffset=\"start\"><vmap:AdSource><vmap:AdTagURI>" +
                        url("/pre1") +
                        "</vmap:AdTagURI></vmap:AdSource></vmap:AdBreak>"
                        "<vmap:AdBreak timeOffset=\"50%\"><vmap:AdSource><vmap:AdTagURI>" +
                        url("/mid") +
                        "</vmap:AdTagURI></vmap:AdSource></vmap:AdBreak>"
                        "<vmap:AdBreak timeOffset=\"0%\"><vmap:AdSource><vmap:AdTagURI>" +
                        url("/pre2") +
                        "</vmap:AdTagURI></vmap:AdSource></vmap:AdBreak>"
                        "<vmap:AdBreak timeOffset=\"end\"><vmap:AdSource><vmap:AdTagURI>" +
                        url("/post") + "</vmap:AdTagURI></vmap:AdSource></vmap:AdBreak></vmap:VMAP>");
    answer("/pre1", inlineAds("pre1"));
    answer("/pre2", inlineAds("pre2"));
    answer("/mid", inlineAds("mid"));
    answer("/post", inlineAds("post"));
    const VastSchedule s = fetch("/vmap");
    // "0%" counts as the start just as "start" does. The two pre-rolls keep their document order
    // although a mid-roll stands between them.
    ASSERT_EQ(s.preroll.size(), 2);
    EXPECT_TRUE(s.preroll[0].mediaUrl.toString().contains(u"pre1"));
    EXPECT_TRUE(s.preroll[1].mediaUrl.toString().contains(u"pre2"));
    ASSERT_EQ(s.midrolls.size(), 1);
    // The offset stays a percentage in the schedule and is not turned into a time.
    EXPECT_EQ(s.midrolls[0].offset.percent, 50.0);
    // The later breaks keep their tags for after the content's start.
    EXPECT_EQ(count("/mid"), 0);
    EXPECT_EQ(count("/post"), 0);
    EXPECT_TRUE(s.midrolls[0].ads.isEmpty());
    EXPECT_EQ(s.midrolls[0].tagUrls, QStringList{qurl("/mid")});
    EXPECT_EQ(s.postrollTagUrls, QStringList{qurl("/post")});
    ASSERT_TRUE(s.hasLaterTags());
    // The tags and laterTagsParent belong together and both come from the same schedule. Resolving
    // a tag gives the list of its ads, here one.
    const QList<VastLinearAd> mid = runTask(client.resolveLaterTags(s.midrolls[0].tagUrls, s.laterTagsParent,
                                                                    VastMacroContext::now({}, 0ms, {}, {})));
    ASSERT_EQ(mid.size(), 1);
    EXPECT_TRUE(mid[0].mediaUrl.toString().contains(u"mid"));
    const QList<VastLinearAd> post = runTask(client.resolveLaterTags(s.postrollTagUrls, s.laterTagsParent,
                                                                     VastMacroContext::now({}, 0ms, {}, {})));
    ASSERT_EQ(post.size(), 1);
    EXPECT_TRUE(post[0].mediaUrl.toString().contains(u"post"));
}

TEST_F(VastClientTest, RequestsCarryOnlyTheirTwoHeadersAndPingsAreCapped) {
    answer("/tag", inlineAds("h"));
    // Goes through the fixture's client, so the header checks at the end cover a tag request as
    // well as the pings.
    ASSERT_EQ(fetch("/tag").preroll.size(), 1);
    QStringList many;
    // A hundred URLs are more than one event may send, and the running number keeps them distinct.
    for (int i = 0; i < 100; ++i)
        many.append(qurl("/t/many?i=" + std::to_string(i) + "&cb=[CACHEBUSTING]"));
    // Nothing has run yet: eight are on their way, the rest of the first 64 wait.
    VastClient client{std::make_shared<CurlHttpClient>()};
    client.pingAll(many, std::nullopt, VastMacroContext::now({}, 0ms, {}, {}));
    // Exact only because the event loop has not turned since pingAll: with 8 in flight and at most
    // 64 URLs, 56 are queued.
    EXPECT_EQ(client.pingsInFlight(), VastClient::kMaxPingsInFlight);
    EXPECT_EQ(client.pingsQueued(), VastClient::kMaxUrlsPerEvent - VastClient::kMaxPingsInFlight);
    settlePings(client);
    // The 36 URLs past the first 64 are dropped for good, not sent later.
    EXPECT_EQ(count("/t/many"), VastClient::kMaxUrlsPerEvent);
    EXPECT_LE(maxInFlight, VastClient::kMaxPingsInFlight);
    // Taken after settlePings and count, as the handlers and count need the same mutex.
    std::lock_guard lock(mutex);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.path);
        EXPECT_EQ(s.userAgent, "ZELV");
        EXPECT_EQ(s.accept, "application/xml, application/vast+xml, text/xml, */*");
        EXPECT_FALSE(s.cookie);
        EXPECT_FALSE(s.authorization);
    }
}

TEST(VastClientBody, ABodyReadsAsUtf8InItsCharset) {
    // The expected bytes are UTF-8 whatever came in. The lone 0xC3 is no complete UTF-8 sequence,
    // so without a charset it is read as the Latin-1 character U+00C3, which is 0xC3 0x83 in
    // UTF-8.
    const struct {
        const char* body;
        const char* charset;
        const char* utf8;
    } cases[] = {
        {"<VAST/>", "", "<VAST/>"},
        // No charset: UTF-8 (XML's default) when the bytes read as such, the BOM dropped;
        // otherwise Latin-1, every byte at or above 0x80 a character of its own.
        {"caf\xc3\xa9", "", "caf\xc3\xa9"},
        {"\xef\xbb\xbf<VAST>caf\xc3\xa9</VAST>", "", "<VAST>caf\xc3\xa9</VAST>"},
        {"caf\xe9", "", "caf\xc3\xa9"},
        {"caf\xc3", "", "caf\xc3\x83"},
        {"caf\xc3\xa9", "UTF-8", "caf\xc3\xa9"},
        {"caf\xc3\xa9", "utf-8", "caf\xc3\xa9"},
        // Decoding drops the byte order mark.
        {"\xef\xbb\xbf<VAST/>", "utf-8", "<VAST/>"},
        {"caf\xe9", "ISO-8859-1", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " in " + c.charset);
        // An empty charset stands for an answer that named none.
        EXPECT_EQ(VastClient::bodyUtf8(QByteArray(c.body), QString::fromLatin1(c.charset)),
                  QByteArray(c.utf8));
    }
    // Bytes that are not UTF-8 (a cut sequence, an overlong one), and an unknown charset.
    for (const auto& [body, charset] : {std::pair{"caf\xc3", "utf-8"}, std::pair{"\xc0\xaf", "UTF-8"},
                                        std::pair{"<VAST/>", "no-such-charset"}}) {
        // A named charset is taken at its word, with no falling back to Latin-1: the cut "caf"
        // sequence that is accepted without a charset throws under "utf-8". The pair 0xC0 0xAF is
        // an overlong form of the slash.
        SCOPED_TRACE(std::string(body) + " in " + charset);
        EXPECT_THROW(VastClient::bodyUtf8(QByteArray(body), QString::fromLatin1(charset)), ZelvError);
    }
}
