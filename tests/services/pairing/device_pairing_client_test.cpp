// The pairing client's reading of replies, against a scripted pinned-TLS server on loopback.

#include "base/zelv_error.h"
#include "foundation/network/curl_http_client.h"
#include "foundation/network/local_http_server.h"
#include "services/pairing/device_pairing_client.h"
#include "services/pairing/pairing_certificate.h"
#include "support/coro_test.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// A pairing client talks to a TLS server in the same process that answers each request with
// whatever the shared script holds at that moment and stores the request's body there. The test
// sets status and body, makes one call, then checks the value or failure the client reads and, for
// some calls, the body it sent. One client and one server last for the whole test, so the recorded
// body is that of the latest request.
struct Script {
    int status = 200;
    QByteArray body;
    QByteArray seen;
};

QCoro::Task<LocalHttpResponse> scripted(LocalHttpRequest r, Script* s) {
    s->seen = r.body;
    co_return LocalHttpResponse::json(s->status, s->body);
}

// Port 0 lets the system pick an unused port. The probe's socket closes on return, which frees the
// number for the server to bind.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs the task to its end and drops its value. Success has a text of its own, so one table can
// hold both outcomes; an exception of another type passes through and fails the test.
template <typename T> QString failureOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const ZelvError& e) {
        return e.message();
    }
    return u"(no failure)"_s;
}

} // namespace

TEST(DevicePairingClient, ReadsRepliesAsTheirTexts) {
    QTemporaryDir dir;
    const PairingCertificate cert = runTask(PairingCertificate::loadOrCreate(dir.path() + u"/c.pem"_s));
    // Made once: a second read gives the same key.
    EXPECT_EQ(runTask(PairingCertificate::loadOrCreate(dir.path() + u"/c.pem"_s)).fingerprint,
              cert.fingerprint);
    EXPECT_EQ(QFile(dir.path() + u"/c.pem"_s).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    Script script;
    LocalHttpServerOptions o;
    o.tls = cert.identity;
    // The lambda is no coroutine itself: scripted keeps its own copies of the request and the
    // pointer while it runs. The script is declared before the server and so outlives it.
    LocalHttpServer server(o, [&script](LocalHttpRequest r) { return scripted(std::move(r), &script); });
    server.listen(freePort(), 20);
    // Token and PIN are both set, so the recorded bodies show that the token wins. The port is
    // read only after listen, and the fingerprint is that of the certificate the server presents.
    ZelvPairRequest request{.host = u"127.0.0.1"_s,
                            .port = server.port(),
                            .token = u"tok"_s,
                            .pin = u"ABC234"_s,
                            .fingerprint = cert.fingerprint};
    DevicePairingClient client(request, std::make_shared<CurlHttpClient>());

    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString failure;
    };
    // A reply's own error comes first, even as a number: 42 reads "42". Without one, the text
    // depends on the status and on whether the body was JSON: 429 with JSON gives "Request failed
    // (429)", 500 without gives "Bad response from device (500)".
    const QList<Case> cases = {
        {"401 without JSON", 401, "nope", u"Invalid or expired pairing code"_s},
        {"401 with the server's text", 401, R"({"ok":false,"error":"Invalid or expired token"})",
         u"Invalid or expired token"_s},
        {"500 without JSON", 500, "Error", u"Bad response from device (500)"_s},
        {"403 with a text", 403, R"({"ok":false,"error":"Declined on the other device"})",
         u"Declined on the other device"_s},
        {"429 without a text", 429, R"({"ok":false})", u"Request failed (429)"_s},
        {"an error that is no text", 400, R"({"ok":false,"error":42})", u"42"_s},
        {"ok false", 200, R"({"ok":false})", u"Session check failed"_s},
        {"a name that is no text", 200, R"({"ok":true,"sources":[{"id":"a","name":5}]})",
         u"Bad response from device"_s},
        {"a session", 200,
         R"({"ok":true,"sourceCount":0,"sources":[{"id":"a","name":"A"},{"id":"","name":"B"},3]})",
         u"(no failure)"_s},
    };
    for (const Case& c : cases) {
        script.status = c.status;
        script.body = c.body;
        EXPECT_EQ(failureOf(client.fetchSession()), c.failure) << c.name;
    }
    // The body starts with the token (the link's, else the PIN); a missing type reads "custom".
    EXPECT_TRUE(script.seen.startsWith(R"({"token":"tok")")) << script.seen.toStdString();
    const DevicePairSession s = runTask(client.fetchSession());
    // The script still holds the last case. Of its three entries, the one with an empty id and the
    // bare 3 are dropped, so the count is 1 although the reply says 0.
    EXPECT_EQ(s.sourceCount, 1);
    EXPECT_EQ(s.sources, (QList<DevicePairSourceInfo>{{u"a"_s, u"A"_s, u"custom"_s}}));

    // A pull asks for the chosen ids and sync settings only when wanted.
    script.body = R"({"ok":true,"count":0})";
    EXPECT_EQ(failureOf(client.pullSources(true, QSet<QString>{u"x"_s})),
              u"Host returned no sources document"_s);
    EXPECT_EQ(script.seen, R"({"token":"tok","sourceIds":["x"],"includeSyncSettings":true})");
    script.body = R"({"ok":true,"document":{"kind":"other"}})";
    EXPECT_EQ(failureOf(client.pullSources(false, std::nullopt)),
              u"Host returned an invalid sources document"_s);
    // Without chosen ids and with sync settings off, both keys are left out, not sent as null or
    // false.
    EXPECT_EQ(script.seen, R"({"token":"tok"})");
    // A push reads the count, the sync result and the new profile's name.
    script.body =
        R"({"ok":true,"mode":"merge","profileName":" Den ","syncApplied":true,"syncBackend":"webdav"})";
    const SourcesExportDocument doc(1, DateTime::utc(2026, 1, 1), SourcesSecretsMode::omitted, {},
                                    std::nullopt);
    const DevicePairPushResult pushed =
        runTask(client.pushSources(doc, SourcesImportMode::replace, true, u"  Den "_s, std::nullopt));
    // The reply has no count, which reads as 0.
    EXPECT_EQ(pushed.count, 0);
    ASSERT_TRUE(pushed.syncResult.has_value());
    EXPECT_TRUE(pushed.syncResult->syncApplied);
    EXPECT_EQ(pushed.syncResult->backend, SyncBackend::webdav);
    // Names are trimmed in both directions: " Den " in the reply here, "  Den " in the request
    // below.
    EXPECT_EQ(pushed.profileName, u"Den"_s);
    EXPECT_TRUE(script.seen.startsWith(R"({"token":"tok","mode":"replace","document":)"));
    EXPECT_TRUE(script.seen.endsWith(R"(,"addAsNewProfile":true,"profileName":"Den"})"))
        << script.seen.toStdString();
}
