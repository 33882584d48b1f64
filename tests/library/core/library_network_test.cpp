/*
 * Builds library objects with chosen proxy settings and checks which HTTP client each network
 * scope hands out, how a proxy failure is recorded and cleared, and how the app version is looked
 * up. Some tests use marker clients and compare pointers; others send real requests to servers on
 * this machine, through tinyproxy when it is installed. Settings take effect through
 * saveProxySettings, or through setProxySettings followed by rebuildNetworkClients. Either way the
 * clients are replaced, so a test asks the library for a scope's client again afterwards. Each
 * library is disposed, and the task awaited, before it is destroyed.
 */
#include "library_test_env.h"

#include "foundation/network/app_http_client.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/fallback_http_client.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/network_settings.h"
#include "foundation/network/prioritized_http_client.h"
#include "ingest/xtream/xtream_client.h"
#include "services/torrents/torrent_stream_service.h"
#include "storage/stores/library_store.h"

#include "support/proxy_servers.h"
#include "support/test_certificates.h"
#include "support/test_servers.h"

#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zelv::test {
namespace {

// The login the test proxies are started with. proxyFor sends it unless a test passes another
// password.
const ProxyLogin kLogin{QStringLiteral("alice"), QStringLiteral("s3cret")};

// Builds enabled HTTP proxy settings. The routes callback runs last, so it can override anything
// set before it; an empty callback is allowed and leaves the other routes at their defaults.
ProxySettings proxyFor(int port, std::function<void(ProxySettings::Fields&)> routes,
                       QString password = kLogin.password, QString host = QStringLiteral("127.0.0.1")) {
    ProxySettings::Fields f;
    f.enabled = true;
    f.type = ProxyType::http;
    f.host = std::move(host);
    f.port = port;
    f.username = kLogin.user;
    f.password = std::move(password);
    f.routeTorrents = false;
    if (routes) routes(f);
    return ProxySettings(f);
}

void metadataOnly(ProxySettings::Fields& f) {
    f.routeMetadata = true;
}

// Looks through the priority wrapper to the client underneath. It gives null when the scope is not
// wrapped, so a comparison with the direct client fails as a normal expectation.
HttpClientPtr innerOf(const HttpClientPtr& scoped) {
    auto p = std::dynamic_pointer_cast<PrioritizedHttpClient>(scoped);
    return p ? p->inner() : nullptr;
}

// Notes the proxy host from each applyProxySettings call and counts stops, without streaming
// anything.
class RecordingTorrents final : public TorrentStreamService {
public:
    bool applyProxySettings(const ProxySettings& s) override {
        applied.push_back(s.host());
        return true;
    }
    void stopActive() override { ++stops; }
    QCoro::Task<TorrentPlayback> resolveToStream(QString, std::optional<int64_t>, std::optional<QString>,
                                                 std::optional<int64_t>) override {
        co_return TorrentPlayback{};
    }
    bool hasActiveStream() const override { return false; }
    std::optional<TorrentStreamHealth> activeHealth() const override { return std::nullopt; }
    std::vector<QString> applied;
    int stops = 0;
};

// Returns a client that merely carries the proxy host in its name. The settings are taken by value
// because a coroutine's parameters must live as long as its frame.
QCoro::Task<HttpClientPtr> markerProxied(ProxySettings settings) {
    co_return std::make_shared<MarkerHttpClient>(u"proxied:" + settings.host());
}

// Decides by the trimmed host: "good" succeeds, and anything else fails as a refused proxy login,
// with the message and flag the library should record.
QCoro::Task<ProxyProbeResult> scriptedProbe(ProxySettings settings) {
    if (settings.host().trimmed() == u"good") co_return ProxyProbeResult::success();
    ProxyProbeResult r;
    r.message = QStringLiteral("Proxy authentication required (HTTP 407)");
    r.authFailure = true;
    co_return r;
}

class LibraryNetwork : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        NetworkSettings s;
        s.dohResolvers.clear(); // nothing leaves 127.0.0.1
        NetworkSettings::install(s);
    }
    void TearDown() override {
        // The settings hold for the whole process, so they are put back here or they would leak
        // into the next test.
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }

    // Replaces only the proxied factory and the torrent service. Direct clients still come from
    // the environment, which is why tests can count them in directClients.
    LibraryProviderOptions markerOptions() {
        LibraryProviderOptions o = options();
        o.createProxiedClient = markerProxied;
        o.torrents = torrents;
        return o;
    }

    // Real raw clients on the HTTP stack.
    LibraryProviderOptions realOptions() {
        LibraryProviderOptions o = options();
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        // An empty factory leaves it to the library to build the proxied client itself, so the
        // tests with tinyproxy run its real path.
        o.createProxiedClient = {};
        o.torrents = torrents;
        return o;
    }

    // Blocks until the whole response is read. The status is not looked at here, so callers
    // compare the body.
    static QByteArray fetch(const HttpClientPtr& client, const QString& url) {
        return runTask(sendAndRead(client, HttpRequest::get(QUrl(url)), 1 << 20)).body;
    }
    // Any std::exception counts as a failure. If fetch returns at all, the answer is false,
    // whatever the body says.
    static bool fails(const HttpClientPtr& client, const QString& url) {
        try {
            fetch(client, url);
            return false;
        } catch (const std::exception&) {
            return true;
        }
    }

    // Kept by the fixture so a test can read the recorded calls after the library has taken its
    // options. Each test gets a new fixture and so an empty record.
    std::shared_ptr<RecordingTorrents> torrents = std::make_shared<RecordingTorrents>();
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test body.
#define REQUIRE_TINYPROXY()                                                                                  \
    if (!TinyproxyServer::isInstalled()) GTEST_SKIP() << "tinyproxy is not installed"

TEST_F(LibraryNetwork, EachScopeGetsTheProxiedClientOnlyWhenItsRouteIsOn) {
    struct Case {
        const char* name;
        ProxySettings settings;
        bool proxied; // a proxied raw client exists
        bool metadataProxied;
        bool iptvProxied;
        // Whether the metadata client also holds a direct client to fall back on. It is checked
        // only where metadata is proxied at all.
        bool directFallback;
    };
    const Case cases[] = {
        {"metadata only", proxyFor(3128, metadataOnly), true, true, false, false},
        {"metadata and iptv with fallback",
         proxyFor(3128,
                  [](ProxySettings::Fields& f) {
                      f.routeMetadata = f.routeIptv = true;
                      f.allowDirectFallback = true;
                  }),
         true, true, true, true},
        {"enabled with a blank host is no proxy",
         proxyFor(3128, metadataOnly, kLogin.password, QStringLiteral("  ")), false, false, false, false},
        {"disabled", ProxySettings(), false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so index 0 is the client made by the constructor and index 1 the
        // one made by the rebuild.
        directClients.clear();
        auto lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, markerOptions());
        const auto first = directClients.at(0);
        // The rebuild works from the stored settings, so they are set first.
        lib->setProxySettings(c.settings);
        runTask(lib->rebuildNetworkClients());
        // The rebuild makes one new direct client in every case, even when no proxy is in use. The
        // assertion also guards the index below.
        ASSERT_EQ(directClients.size(), 2u);
        const HttpClientPtr direct = directClients.at(1);
        EXPECT_EQ(first->closes, 1); // the old raw client is closed after the new set is attached
        EXPECT_EQ(lib->directHttpClient(), direct);
        EXPECT_EQ(lib->proxiedHttpClient() != nullptr, c.proxied);

        // Null means that the scope has no proxy route, since only proxied scopes are wrapped in a
        // FallbackHttpClient.
        auto fallbackOf = [](const HttpClientPtr& c) {
            return std::dynamic_pointer_cast<FallbackHttpClient>(c);
        };
        const auto metadata = fallbackOf(lib->metadataHttp());
        EXPECT_EQ(metadata != nullptr, c.metadataProxied);
        if (metadata) {
            // The proxy is tried first. With "metadata only" the direct side is null, so a dead
            // proxy makes the request fail and not slip past it.
            EXPECT_EQ(metadata->primary(), lib->proxiedHttpClient());
            EXPECT_EQ(metadata->direct() != nullptr, c.directFallback);
        } else {
            EXPECT_EQ(lib->metadataHttp(), direct);
        }
        // The iptv scope has the priority wrapper outside and the fallback inside, so it is
        // unwrapped first. The metadata scope has no priority wrapper and is cast as it is.
        const auto iptv = fallbackOf(innerOf(lib->iptvHttp()));
        EXPECT_EQ(iptv != nullptr, c.iptvProxied);
        if (!iptv) EXPECT_EQ(innerOf(lib->iptvHttp()), direct);
        // No case turns on a route for catalogues or downloads, so both stay on the new direct
        // client throughout.
        EXPECT_EQ(innerOf(lib->catalogsHttp()), direct);
        EXPECT_EQ(lib->downloadsHttp(), direct);
        // The consumers outside follow the rebuild.
        EXPECT_EQ(images->httpClient(), lib->metadataHttp());
        EXPECT_EQ(lib->clients().tmdb->http(), lib->metadataHttp());
        EXPECT_EQ(lib->clients().xtream->httpClient(), lib->iptvHttp());
        runTask(lib->dispose());
    }
}

// Follows the recorded failure through three probes: a success with nothing recorded, a failure,
// and a success that clears it.
TEST_F(LibraryNetwork, ProxyTestsRecordAndClearTheFailure) {
    LibraryProviderOptions o = markerOptions();
    o.probeProxy = scriptedProbe;
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
    auto count = countChanges(*lib);
    ProxySettings::Fields good;
    good.enabled = true;
    good.host = QStringLiteral("good");
    EXPECT_TRUE(runTask(lib->testProxyConnection(ProxySettings(good))).succeeded());
    EXPECT_EQ(*count, 0); // nothing recorded: no notification

    ProxySettings::Fields bad = good;
    // The blanks show that the recorded host is trimmed: the probe is given the padded text, and
    // the library reports "bad.example".
    bad.host = QStringLiteral("  bad.example  ");
    const ProxyProbeResult failed = runTask(lib->testProxyConnection(ProxySettings(bad)));
    EXPECT_FALSE(failed.succeeded());
    EXPECT_EQ(*count, 1);
    EXPECT_EQ(lib->proxyFailureHost(), QStringLiteral("bad.example"));
    EXPECT_EQ(lib->proxyFailureDetail(), QStringLiteral("Proxy authentication required (HTTP 407)"));
    EXPECT_TRUE(lib->proxyFailureIsAuth());
    EXPECT_EQ(lib->proxySettings().host(), QString()); // tested, not saved

    EXPECT_TRUE(runTask(lib->testProxyConnection(ProxySettings(good))).succeeded());
    // Clearing a recorded failure is a change and notifies, so the count goes from 1 to 2, while
    // the first success left it at 0.
    EXPECT_EQ(*count, 2);
    EXPECT_EQ(lib->proxyFailureDetail(), std::nullopt);
    runTask(lib->dispose());
}

// Version and build are trimmed and joined with a plus: " 2.1.0 " and " 42 " give "2.1.0+42". A
// missing build leaves the version alone, and without a version there is no answer, even if a
// build number exists.
TEST_F(LibraryNetwork, AppVersion) {
    struct Case {
        const char* name;
        std::function<PackageVersionInfo()> lookup;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"version and build",
         [] {
             return PackageVersionInfo{QStringLiteral(" 2.1.0 "), QStringLiteral(" 42 ")};
         },
         QStringLiteral("2.1.0+42")},
        {"no build number",
         [] {
             return PackageVersionInfo{QStringLiteral("2.1.0"), QString()};
         },
         QStringLiteral("2.1.0")},
        {"no version at all",
         [] {
             return PackageVersionInfo{QString(), QStringLiteral("42")};
         },
         std::nullopt},
        {"the lookup fails", []() -> PackageVersionInfo { throw std::runtime_error("no package"); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the library, which keeps a closure with a reference to it.
        int asked = 0;
        LibraryProviderOptions o = markerOptions();
        o.packageVersion = [&asked, lookup = c.lookup] {
            ++asked;
            return lookup();
        };
        auto lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
        EXPECT_EQ(lib->currentAppVersion(), c.expected);
        // The second call must give the same answer from memory. That holds for the empty results
        // too: a lookup that threw is not tried again.
        EXPECT_EQ(lib->currentAppVersion(), c.expected);
        EXPECT_EQ(asked, 1); // not asked again in this object's life
        runTask(lib->dispose());
    }
}

// A real proxy: metadata requests go through it, iptv requests stay direct.
TEST_F(LibraryNetwork, AMetadataOnlyProxyCarriesMetadataRequestsAndIptvStaysDirect) {
    REQUIRE_TINYPROXY();
    LocalHttpServer server;
    // Atomic because the server's handler runs on another thread than the test.
    std::atomic<int> hits{0};
    server.routes().Get("/x", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("ok", "text/plain");
    });
    server.start();
    auto tinyproxy = std::make_unique<TinyproxyServer>(kLogin);
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, realOptions());
    runTask(lib->saveProxySettings(proxyFor(tinyproxy->port(), metadataOnly)));
    // The torrent service is told about new settings once per save, even though these settings do
    // not route torrents.
    EXPECT_EQ(torrents->applied, std::vector<QString>{QStringLiteral("127.0.0.1")});
    const QString url = server.url(QStringLiteral("/x"));
    EXPECT_EQ(fetch(lib->metadataHttp(), url), QByteArray("ok"));
    EXPECT_EQ(fetch(lib->iptvHttp(), url), QByteArray("ok"));
    // Without the proxy, only the metadata scope is cut off.
    tinyproxy.reset();
    // No direct fallback was allowed, so with the proxy gone the metadata request has no other way
    // to the server.
    EXPECT_TRUE(fails(lib->metadataHttp(), url));
    EXPECT_EQ(fetch(lib->iptvHttp(), url), QByteArray("ok"));
    EXPECT_EQ(fetch(lib->downloadsHttp(), url), QByteArray("ok"));
    // Two requests before the proxy stopped and two after it. The failed metadata request never
    // reached the server.
    EXPECT_EQ(hits.load(), 4);
    // The settings were stored for the next start.
    EXPECT_EQ(runTask(lib->store().loadProxySettings()).port(), lib->proxySettings().port());
    runTask(lib->dispose());
}

// Sends wrong proxy credentials and checks that two failing requests in a row lead to one
// notification, that other scopes keep working, and that saving new settings clears the record.
TEST_F(LibraryNetwork, AFailingProxyNotifiesOnceForABurstOfRequests) {
    REQUIRE_TINYPROXY();
    static TestCertificateAuthority ca;
    NetworkSettings s;
    // This object replaces the settings installed by SetUp, so the resolver list has to be emptied
    // here again.
    s.dohResolvers.clear();
    // Lets the clients accept the certificate that the local server gets from the test authority.
    s.caFile = ca.caFile();
    NetworkSettings::install(s);
    // A tunnelled (https) request meets the proxy login itself.
    LocalHttpServer tls(ca.issue({QStringLiteral("localhost")}));
    tls.routes().Get(
        "/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    tls.start();
    TinyproxyServer tinyproxy(kLogin);
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, realOptions());
    int syncable = 0;
    lib->onSyncableChange = [&](bool) { ++syncable; };
    runTask(lib->saveProxySettings(proxyFor(tinyproxy.port(), metadataOnly, QStringLiteral("wrong"))));
    EXPECT_EQ(syncable, 1);
    // Counting starts after the save, so notifications caused by the save itself do not disturb
    // the expected single one.
    auto count = countChanges(*lib);
    const QString url = tls.url(QStringLiteral("/x"), QStringLiteral("localhost"));
    EXPECT_TRUE(fails(lib->metadataHttp(), url));
    EXPECT_TRUE(fails(lib->metadataHttp(), url));
    EXPECT_EQ(*count, 1);
    // For a failed request the recorded host is the one the request was for. The proxy itself was
    // configured by its loopback number, so the two can be told apart here.
    EXPECT_EQ(lib->proxyFailureHost(), QStringLiteral("localhost"));
    EXPECT_TRUE(lib->proxyFailureDetail().has_value());
    EXPECT_TRUE(lib->proxyFailureIsAuth());
    EXPECT_EQ(fetch(lib->iptvHttp(), tls.url(QStringLiteral("/x"))), QByteArray("ok"));
    // Saving again clears the failure.
    runTask(lib->saveProxySettings(ProxySettings()));
    EXPECT_EQ(lib->proxyFailureDetail(), std::nullopt);
    EXPECT_EQ(fetch(lib->metadataHttp(), tls.url(QStringLiteral("/x"))), QByteArray("ok"));
    runTask(lib->dispose());
}

// Reports through reached that the rebuild has come to the proxied client, then holds it there
// until gate completes. Copies of a Promise share their state, so the test can complete the gate
// from outside.
QCoro::Task<HttpClientPtr> gatedProxied(Promise<> gate, Promise<> reached, ProxySettings settings) {
    reached.complete();
    co_await gate;
    co_return co_await createAppHttpClient(std::move(settings));
}

// The new clients are attached before the old raw ones close: a request sent while the rebuild
// waits for the proxied client (and one still in flight) succeeds.
TEST_F(LibraryNetwork, ARequestSentDuringSaveProxySettingsSucceeds) {
    REQUIRE_TINYPROXY();
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    LocalHttpServer server;
    server.routes().Get(
        "/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    // Keeps a server thread waiting until the test sets release, so this response is certain to be
    // unfinished while the clients are swapped.
    server.routes().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return release; });
        res.set_content("slow", "text/plain");
    });
    server.start();
    TinyproxyServer tinyproxy(kLogin);
    Promise<> gate, reached;
    LibraryProviderOptions o = realOptions();
    o.createProxiedClient = [gate, reached](ProxySettings s) {
        return gatedProxied(gate, reached, std::move(s));
    };
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));

    // Holding the old client keeps it alive for the request in flight and allows the comparison
    // after the save.
    const HttpClientPtr before = lib->iptvHttp();
    // A QCoro task starts running when it is created, so this request is under way before the save
    // begins. It is awaited only at the end.
    QCoro::Task<HttpFullResponse> inFlight =
        sendAndRead(before, HttpRequest::get(QUrl(server.url(QStringLiteral("/slow")))), 1 << 20);
    QCoro::Task<> save = lib->saveProxySettings(proxyFor(tinyproxy.port(), metadataOnly));
    // Waits until the save stands inside the proxied factory. Without this the next request might
    // run before the rebuild had begun.
    runTask(reached.future());
    EXPECT_EQ(fetch(lib->iptvHttp(), server.url(QStringLiteral("/x"))), QByteArray("ok"));
    gate.complete();
    runTask(std::move(save));
    EXPECT_NE(lib->iptvHttp(), before);
    {
        // The flag changes under the mutex, so the handler cannot miss the wake-up between testing
        // it and going to sleep. This happens after the save is done, so the slow answer arrives
        // when the old client has already been replaced.
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    EXPECT_EQ(runTask(std::move(inFlight)).body, QByteArray("slow"));
    EXPECT_EQ(fetch(lib->metadataHttp(), server.url(QStringLiteral("/x"))), QByteArray("ok"));
    runTask(lib->dispose());
}

} // namespace
} // namespace zelv::test
