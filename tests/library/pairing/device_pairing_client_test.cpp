// The phone's pairing client against a real pairing server on loopback: pinned TLS, the session,
// a pull and a push, and every refusal that must happen before a request leaves.

#include "../core/library_test_env.h"
#include "../sources/source_fixtures.h"
#include "foundation/network/curl_http_client.h"
#include "library/pairing/source_pairing_server.h"
#include "library/profiles/profile_provider.h"
#include "library/sources/sources_theme.h"
#include "services/pairing/device_pairing_client.h"
#include "storage/stores/library_store.h"

#include <QTcpServer>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

class OneProfile final : public ProfileProvider {
public:
    QCoro::Task<> bootstrap() override { co_return; }
    QString activeProfileId() const override { return u"p1"_s; }
    QList<Profile> profiles() const override { return {}; }
    QCoro::Task<> syncNow() override { co_return; }
};

class Yes final : public PairingConfirmer {
public:
    QCoro::Task<bool> confirm(PairingQuestion) override {
        ++asked;
        co_return true;
    }
    int asked = 0;
};

// Counts what would leave through the stack.
class CountingClient final : public HttpClient {
public:
    explicit CountingClient(HttpClientPtr inner) : m_inner(std::move(inner)) {}
    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        ++sent;
        return m_inner->send(std::move(request));
    }
    void close() override { m_inner->close(); }
    int sent = 0;

private:
    HttpClientPtr m_inner;
};

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString failureOf(QCoro::Task<DevicePairSession> task) {
    try {
        runTask(std::move(task));
    } catch (const ZelvError& e) {
        return e.message();
    }
    return u"(no failure)"_s;
}

class PairingClient : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        tv = makeLibrary(u"p1"_s);
        IptvSource::Fields f;
        f.serverUrl = u"http://127.0.0.1:9/x"_s;
        f.username = u"ann"_s;
        f.password = u"pw-x"_s;
        runTask(tv->store().saveSources({sourceOf(u"x"_s, IptvSourceType::xtream, u"X"_s, f),
                                         sourceOf(u"m"_s, IptvSourceType::m3u, u"M"_s)}));
        runTask(tv->sources().loadSourcesFromStore());
        yes = std::make_shared<Yes>();
        SourcePairingServerOptions o;
        o.lanAddress = [] { return std::optional<LanAddress>(LanAddress::loopback()); };
        o.firstPort = freePort();
        o.certificateFile = profileFolder() + u"/pairing.pem"_s;
        o.confirmer = yes;
        server = std::make_unique<SourcePairingServer>(*tv, profiles, o);
        runTask(server->start());
    }
    void TearDown() override {
        server.reset();
        runTask(tv->dispose());
        tv.reset();
        LibraryTestEnv::TearDown();
    }
    ZelvPairRequest link() const { return *parseZelvPairLink(QUrl(*server->appPairUri())); }
    std::unique_ptr<DevicePairingClient> client(ZelvPairRequest r) {
        counting = std::make_shared<CountingClient>(std::make_shared<CurlHttpClient>());
        return std::make_unique<DevicePairingClient>(std::move(r), counting);
    }

    OneProfile profiles;
    std::shared_ptr<Yes> yes;
    std::shared_ptr<CountingClient> counting;
    std::unique_ptr<LibraryProvider> tv;
    std::unique_ptr<SourcePairingServer> server;
};

} // namespace

TEST_F(PairingClient, SessionPullAndPushOverThePinnedKey) {
    auto c = client(link());
    const DevicePairSession s = runTask(c->fetchSession());
    EXPECT_EQ(s.sourceCount, 2);
    ASSERT_EQ(s.sources.size(), 2);
    EXPECT_EQ(s.sources[0], (DevicePairSourceInfo{u"x"_s, u"X"_s, u"xtream"_s}));
    EXPECT_FALSE(s.syncConfigured);

    const DevicePairPullResult pulled = runTask(c->pullSources(false, QSet<QString>{u"x"_s}));
    ASSERT_EQ(pulled.document.sources().size(), 1);
    EXPECT_EQ(pulled.document.sources()[0].password(), u"pw-x"_s);
    EXPECT_EQ(yes->asked, 1) << "a pull with passwords is confirmed on the TV";

    const SourcesExportDocument doc(1, DateTime::utc(2026, 1, 1), SourcesSecretsMode::omitted,
                                    {sourceOf(u"n"_s, IptvSourceType::m3u, u"N"_s)}, std::nullopt);
    const DevicePairPushResult pushed =
        runTask(c->pushSources(doc, SourcesImportMode::merge, false, std::nullopt, std::nullopt));
    EXPECT_EQ(pushed.count, 3);
    EXPECT_FALSE(pushed.syncResult.has_value());
    EXPECT_EQ(tv->sources().sources().size(), 3);
}

// A wrong key, a host that is no LAN literal, or no key at all: refused before a request leaves
// (a wrong key fails in the handshake, so the server sees no request either).
TEST_F(PairingClient, RefusesBeforeAnyRequest) {
    ZelvPairRequest wrongKey = link();
    wrongKey.fingerprint = QString(43, u'A');
    auto a = client(wrongKey);
    // The token is right: only the key check can refuse it.
    EXPECT_NE(failureOf(a->fetchSession()), u"(no failure)"_s);

    struct Case {
        const char* name;
        QString host;
        std::optional<QString> fingerprint;
        QString message;
    };
    const QString f = server->fingerprint();
    const QList<Case> cases = {
        {"a public address", u"8.8.8.8"_s, f, u"Invalid link"_s},
        {"a name", u"tv.local"_s, f, u"Invalid link"_s},
        {"no key and no PIN", u"127.0.0.1"_s, std::nullopt,
         u"The pairing link has no key to check the device with"_s},
        {"a typed public address", u"8.8.8.8"_s, std::nullopt, u"Invalid link"_s},
    };
    for (const Case& c : cases) {
        ZelvPairRequest r = link();
        r.host = c.host;
        r.fingerprint = c.fingerprint;
        if (!c.fingerprint && c.host == u"127.0.0.1") r.pin.reset();
        auto cl = client(r);
        EXPECT_EQ(failureOf(cl->fetchSession()), c.message) << c.name;
        EXPECT_EQ(counting->sent, 0) << c.name;
    }
}

// A typed host and PIN: the PIN proves the server's key before the PIN itself is sent, and the
// client pins that key. A wrong PIN learns no key and counts as a wrong code on the TV.
TEST_F(PairingClient, ATypedHostAndPinPinTheKeyThePinProves) {
    const auto typed = [&](const QString& pin) {
        ZelvPairRequest r;
        r.host = u"127.0.0.1"_s;
        r.port = server->port();
        r.pin = pin;
        return r;
    };
    auto c = client(typed(server->pin().toLower()));
    const DevicePairSession s = runTask(c->fetchSession());
    EXPECT_EQ(s.sourceCount, 2);
    EXPECT_EQ(c->request().fingerprint, server->fingerprint());
    // The exchange, its confirmation, the session.
    EXPECT_EQ(counting->sent, 3);
    EXPECT_EQ(server->pinLocked(), false);
    // The pinned key carries the rest.
    const DevicePairPullResult pulled = runTask(c->pullSources(false, QSet<QString>{u"m"_s}));
    EXPECT_EQ(pulled.document.sources().size(), 1);
    EXPECT_EQ(counting->sent, 4);

    // Four wrong runs, then the right PIN still connects (its own run is given back).
    for (int i = 0; i < 4; ++i) {
        auto wrong = client(typed(u"ZZZZZZ"_s));
        EXPECT_EQ(failureOf(wrong->fetchSession()),
                  u"Wrong PIN, or another device answered at this address"_s);
        EXPECT_EQ(wrong->request().fingerprint, std::nullopt);
        // Only the exchange left: no session asked, no PIN sent.
        EXPECT_EQ(counting->sent, 1);
    }
    EXPECT_EQ(failureOf(client(typed(server->pin()))->fetchSession()), u"(no failure)"_s);
    // The fifth wrong run locks the PIN; the token still works.
    EXPECT_NE(failureOf(client(typed(u"ZZZZZZ"_s))->fetchSession()), u"(no failure)"_s);
    EXPECT_TRUE(server->pinLocked());
    EXPECT_EQ(failureOf(client(typed(server->pin()))->fetchSession()),
              u"Too many wrong codes: use the code on the TV after New code"_s);
    EXPECT_EQ(failureOf(client(link())->fetchSession()), u"(no failure)"_s);
    server->rotateToken();
    EXPECT_EQ(failureOf(client(typed(server->pin()))->fetchSession()), u"(no failure)"_s);
}

// Another pairing server (another key, another PIN) at the typed address proves nothing.
TEST_F(PairingClient, AnotherDeviceAtTheTypedAddressIsRefused) {
    auto other = makeLibrary(u"p2"_s);
    SourcePairingServerOptions o;
    o.lanAddress = [] { return std::optional<LanAddress>(LanAddress::loopback()); };
    o.firstPort = freePort();
    o.certificateFile = profileFolder() + u"/other.pem"_s;
    o.confirmer = yes;
    SourcePairingServer impostor(*other, profiles, o);
    runTask(impostor.start());
    ASSERT_NE(impostor.fingerprint(), server->fingerprint());
    ZelvPairRequest r;
    r.host = u"127.0.0.1"_s;
    r.port = impostor.port();
    r.pin = server->pin();
    auto c = client(r);
    EXPECT_EQ(failureOf(c->fetchSession()), u"Wrong PIN, or another device answered at this address"_s);
    EXPECT_EQ(counting->sent, 1);
    impostor.stop();
    runTask(other->dispose());
}

TEST_F(PairingClient, ServerRefusalsAsTexts) {
    ZelvPairRequest wrong = link();
    wrong.token.clear();
    wrong.pin = u"ZZZZZZ"_s;
    // The server's own text for a 401.
    EXPECT_EQ(failureOf(client(wrong)->fetchSession()), u"Invalid or expired token"_s);
    server->rotateToken();
    EXPECT_EQ(failureOf(client(link())->fetchSession()), u"(no failure)"_s);
}

} // namespace zelv::test
