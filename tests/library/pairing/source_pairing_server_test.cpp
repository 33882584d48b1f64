// The pairing server on loopback over its real TLS: the codes and their window, the pages, the
// session, adds, imports and exports with this device's confirmation, and the port range.

#include "../core/library_test_env.h"
#include "../sources/source_fixtures.h"
#include "foundation/async/promise.h"
#include "library/pairing/source_pairing_server.h"
#include "library/profiles/profile_provider.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/stored_parental_lock_provider.h"
#include "storage/stores/library_store.h"
#include "support/raw_http_client.h"

#include <QTcpServer>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Keeps profiles and sync settings in memory, with p1 fixed as the active id. Its lists are
// public, so a test can check after a request what the server created or stored.
class FakeProfiles final : public ProfileProvider {
public:
    QCoro::Task<> bootstrap() override { co_return; }
    QString activeProfileId() const override { return u"p1"_s; }
    QList<Profile> profiles() const override { return created; }
    QCoro::Task<> syncNow() override { co_return; }
    SyncSettings syncSettings() const override { return sync; }
    // Records each call, but only a write for p1 changes what syncSettings() returns. That is how
    // one import in a test can leave a back-end configured for the next import to meet.
    QCoro::Task<> updateSyncSettingsFor(QString id, SyncSettings s) override {
        stored.append({id, s.backend()});
        if (id == u"p1"_s) sync = s;
        co_return;
    }
    // The id comes from the count before the append, so the first profile is new-0 and the second
    // new-1. The import test uses that id to open the new profile's own store.
    QCoro::Task<std::optional<Profile>> createProfile(QString name) override {
        Profile p(u"new-"_s + QString::number(created.size()), name, DateTime::utc(2026, 1, 1));
        created.append(p);
        co_return p;
    }
    SyncSettings sync;
    QList<std::pair<QString, SyncBackend>> stored;
    QList<Profile> created;
};

// Stands in for the device's user. By default it says no at once; a test sets answer for a yes, or
// hold to leave the question open until withdraw() settles it.
class FakeConfirmer final : public PairingConfirmer {
public:
    QCoro::Task<bool> confirm(PairingQuestion q) override {
        // Recorded before the coroutine can suspend, so a test can wait on asked while the
        // question is still open.
        asked.append(q);
        // Held: the user never answers, and a withdrawn question closes as no, as the dialog's does.
        if (hold) co_return co_await held.future();
        co_return answer;
    }
    // Completes the promise that a held confirm() is waiting on, so that call resumes with false.
    // There is one promise and nothing renews it, so a test holds at most one question.
    void withdraw() override {
        ++withdrawn;
        held.complete(false);
    }
    Promise<bool> held;
    bool answer = false;
    bool hold = false;
    int withdrawn = 0;
    QList<PairingQuestion> asked;
};

// Port 0 makes the system choose. The probe closes on return, so the port is not reserved; the
// fixture therefore passes it as the start of a range of 20, not as the only port.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

IptvSource xtreamWith(QString id, QString password) {
    IptvSource::Fields f;
    // The id is read here, before it is moved into sourceOf() below. Putting it in the path gives
    // each source its own URL.
    f.serverUrl = u"http://127.0.0.1:9/"_s + id;
    f.username = u"ann"_s;
    f.password = std::move(password);
    return sourceOf(std::move(id), IptvSourceType::xtream, u"Panel <b>"_s, std::move(f));
}

// Runs a started server over a library of two sources. Source a has a password and b has none, and
// the export tests rely on that difference to tell when a question is asked.
class PairingServer : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary(u"p1"_s);
        // The sources must be in the store before loadSourcesFromStore() reads it; the other way
        // round the server would start with an empty list.
        runTask(lib->store().saveSources(
            {xtreamWith(u"a"_s, u"pw-a"_s), sourceOf(u"b"_s, IptvSourceType::m3u, u"B"_s)}));
        runTask(lib->sources().loadSourcesFromStore());
        confirmer = std::make_shared<FakeConfirmer>();
        SourcePairingServerOptions o;
        o.timers = &timers;
        o.lanAddress = [] { return std::optional<LanAddress>(LanAddress::loopback()); };
        o.firstPort = freePort();
        o.portCount = 20;
        // PortsOfItsRange passes this same path to a second server and expects the same
        // fingerprint from it.
        o.certificateFile = profileFolder() + u"/pairing.pem"_s;
        o.confirmer = confirmer;
        server = std::make_unique<SourcePairingServer>(*lib, profiles, o);
        runTask(server->start());
        // Read back after start(), since the server may have moved past firstPort if that was
        // taken meanwhile.
        port = quint16(server->port());
    }
    void TearDown() override {
        // The server was built on *lib, so it goes first. The library is then disposed while it
        // still exists, and the base environment is torn down last.
        server.reset();
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    QByteArray exchange(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                        const QByteArray& extra = {}) {
        // Each call opens its own connection and returns the raw reply, head and body together.
        // extra goes in just before the blank line, so it must be whole header lines, each with
        // its own CRLF, or be empty.
        RawHttpClient c(port, true);
        QByteArray head =
            method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
        if (method == "POST")
            head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\n";
        c.send(head + extra + "\r\n" + body);
        return c.finish();
    }
    QByteArray post(const QByteArray& path, const QByteArray& body, const QByteArray& extra = {}) {
        return exchange("POST", path, body, extra);
    }
    // rest is a run of JSON members without outer braces: "mode":"merge" gives
    // {"token":"...","mode":"merge"}. The token is read at each call, so after rotateToken() the
    // body carries the new one.
    QByteArray withToken(const QByteArray& rest = {}) const {
        QByteArray out = "{\"token\":\"" + server->token().toUtf8() + "\"";
        if (!rest.isEmpty()) out += "," + rest;
        return out + "}";
    }
    static int status(const QByteArray& reply) { return RawHttpClient::statusOf(reply); }
    static QByteArray body(const QByteArray& reply) { return RawHttpClient::bodyOf(reply); }

    FakeProfiles profiles;
    std::shared_ptr<FakeConfirmer> confirmer;
    std::unique_ptr<LibraryProvider> lib;
    // Declared after profiles, confirmer and lib, so it is destroyed before them even where
    // TearDown() has not reset it.
    std::unique_ptr<SourcePairingServer> server;
    quint16 port = 0;
};

} // namespace

TEST_F(PairingServer, CodesAndTheirWindow) {
    EXPECT_EQ(server->token().size(), 22);
    EXPECT_EQ(server->pin().size(), 6);
    for (QChar c : server->pin())
        EXPECT_TRUE(QString::fromLatin1(PairingWindow::kPinAlphabet).contains(c));
    const QByteArray pinLower = server->pin().toLower().toUtf8();
    struct Case {
        const char* name;
        QByteArray target;
        QByteArray body;
        QByteArray extra;
        int status;
    };
    // The unknown route carries a valid token, so its 404 comes from the route and not from a
    // refused code.
    const QList<Case> cases = {
        {"the token in the body", "/api/session", withToken(), {}, 200},
        {"the PIN in lower case in the body", "/api/session", "{\"token\":\"" + pinLower + "\"}", {}, 200},
        {"the PIN in query c", "/api/session?c=" + pinLower, {}, {}, 200},
        {"an empty body and the header",
         "/api/session",
         {},
         "X-Zelv-Token: " + server->token().toUtf8() + "\r\n",
         200},
        {"no code", "/api/session", "{}", {}, 401},
        {"a body that is no object", "/api/session", "[1]", {}, 400},
        {"a token that is no text", "/api/session", "{\"token\":5}", {}, 500},
        {"an unknown route", "/api/other", withToken(), {}, 404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(status(post(c.target, c.body, c.extra)), c.status) << c.name;
    EXPECT_EQ(body(post("/api/session", "{}")), R"({"ok":false,"error":"Invalid or expired token"})");
    const QByteArray session = body(post("/api/session", withToken()));
    // The whole body is compared, so a new or reordered member fails here. It also shows that the
    // sources' URLs, usernames and passwords are not part of the reply.
    EXPECT_EQ(session,
              R"({"ok":true,"sourceCount":2,"sources":[{"id":"a","name":"Panel <b>","type":"xtream"},)"
              R"({"id":"b","name":"B","type":"m3u"}],"syncBackend":"none","syncConfigured":false,)"
              R"("capabilities":["add","import","export","syncSettings"]})");
    // Use does not extend the window; after 900 s every call is refused until a new code.
    timers.advance(std::chrono::seconds(899));
    EXPECT_EQ(status(post("/api/session", withToken())), 200);
    // 899 + 1 = 900 s since the start. Had the accepted call at 899 s renewed the window, the next
    // call would still get 200.
    timers.advance(std::chrono::seconds(1));
    EXPECT_EQ(status(post("/api/session", withToken())), 401);
    const QString old = server->token();
    server->rotateToken();
    EXPECT_NE(server->token(), old);
    EXPECT_EQ(status(post("/api/session", withToken())), 200);
    // The new window is open here, so this 401 is due to the replaced token and not to the time.
    EXPECT_EQ(status(post("/api/session", "{\"token\":\"" + old.toUtf8() + "\"}")), 401);
}

// Five wrong codes stop the PIN until the next code; the token still works.
TEST_F(PairingServer, WrongCodesStopThePin) {
    // Four wrong codes here and one on the page below make five; the lock is checked on both sides
    // of that last one.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(status(post("/api/session", "{\"token\":\"WRONG" + QByteArray::number(i) + "\"}")), 401);
    EXPECT_FALSE(server->pinLocked());
    // A wrong code on the page counts too.
    EXPECT_EQ(status(exchange("GET", "/pair?c=NOPE22")), 200);
    EXPECT_TRUE(server->pinLocked());
    const QByteArray pin = "{\"token\":\"" + server->pin().toUtf8() + "\"}";
    // The PIN is right, so the 429 shows the lock itself; a code that merely fails to match gets
    // 401.
    EXPECT_EQ(status(post("/api/session", pin)), 429);
    EXPECT_EQ(status(post("/api/session", withToken())), 200);
    server->rotateToken();
    EXPECT_FALSE(server->pinLocked());
    // The body is built afresh because the string above still holds the PIN from before the
    // rotation.
    EXPECT_EQ(status(post("/api/session", "{\"token\":\"" + server->pin().toUtf8() + "\"}")), 200);
}

// Walks the page through its states: a valid link shows the form, a wrong code asks again with an
// error, the bare address asks without one, and after the window both addresses say pairing is not
// active.
TEST_F(PairingServer, Pages) {
    const QByteArray form = exchange("GET", "/pair?t=" + server->token().toUtf8());
    EXPECT_EQ(status(form), 200);
    // The reply is raw bytes, so the middle dot is spelled as its two UTF-8 bytes. The space after
    // \xB7 also ends the hex escape.
    EXPECT_TRUE(form.contains("<title>Pair with this device \xC2\xB7 ZELV</title>"));
    EXPECT_TRUE(form.contains("Referrer-Policy: no-referrer\r\n"));
    EXPECT_TRUE(form.contains("X-Frame-Options: DENY\r\n"));
    EXPECT_TRUE(form.contains("Content-Security-Policy: default-src 'none'; script-src 'nonce-"));
    EXPECT_TRUE(form.contains("frame-src zelv:"));
    // The link sits in an HTML attribute, so its ampersands are expected as &amp; here and in the
    // fingerprint check below.
    EXPECT_TRUE(form.contains("id=\"applink\" href=\"zelv://pair?h=127.0.0.1&amp;p="));
    const QByteArray pinned = "&amp;f=" + server->fingerprint().toUtf8();
    EXPECT_TRUE(form.contains(pinned));
    const QByteArray withError = exchange("GET", "/pair?c=WRONG1");
    EXPECT_TRUE(withError.contains("Enter pairing code"));
    EXPECT_TRUE(withError.contains("That code or link is invalid."));
    const QByteArray plain = exchange("GET", "/");
    EXPECT_TRUE(plain.contains("Enter pairing code"));
    EXPECT_FALSE(plain.contains("That code or link is invalid."));
    // The policy allows zelv: frames on the page that holds the app link, and the code entry page
    // has to do without that allowance.
    EXPECT_FALSE(plain.contains("frame-src"));
    timers.advance(std::chrono::seconds(900));
    EXPECT_TRUE(exchange("GET", "/pair?t=" + server->token().toUtf8()).contains("Pairing not active"));
    EXPECT_TRUE(exchange("GET", "/").contains("Pairing not active"));
}

TEST_F(PairingServer, AddRequestsAreChecked) {
    struct Case {
        QByteArray fields;
        QByteArray error;
    };
    // Each case lacks something its type needs. A URL of blanks counts as missing, and xtream and
    // ministra do give a server URL, so there it is the second field that fails.
    const QList<Case> cases = {
        {R"("type":"m3u")", "Playlist URL required"},
        {R"("type":"xtream","serverUrl":"http://x"  )", "Server URL and username required"},
        {R"("type":"ministra","serverUrl":"http://x")", "Portal URL and MAC address required"},
        {R"("type":"custom","url":"  ")", "Catalog URL required"},
        {R"("type":"plex")", "Server URL required"},
        {R"("type":"ftp")", "Unknown source type: ftp"},
        {R"("zelvLink":"zelv://pair?h=1")", "Not a valid zelv://add quicklink"},
    };
    for (const Case& c : cases) {
        const QByteArray reply = post("/api/add", withToken(c.fields));
        EXPECT_EQ(status(reply), 400) << c.fields.toStdString();
        EXPECT_EQ(body(reply), R"({"ok":false,"error":")" + c.error + R"("})") << c.fields.toStdString();
    }
    // The names a request leaves out.
    JsonDocument plex = *JsonDocument::tryParse(R"({"type":"plex","serverUrl":"http://p"})");
    // The parser is called directly, without the server. With no name given, plex falls back to
    // the type's own text.
    EXPECT_EQ(parsePairingPayload(plex.root().toObject()).name, u"plex"_s);
    JsonDocument link =
        *JsonDocument::tryParse(R"({"link":"zelv://add?type=xc&host=http://x&user=u&pwd=p"})");
    // In a quicklink xc stands for Xtream, host fills serverUrl and pwd fills password; the name
    // falls back to a fixed text.
    const ParsedPairingPayload p = parsePairingPayload(link.root().toObject());
    EXPECT_EQ(p.name, u"Xtream Source"_s);
    EXPECT_EQ(p.serverUrl, u"http://x"_s);
    EXPECT_EQ(p.password, u"p"_s);
}

// A merge runs at once; a replace waits for this device's yes and, declined, changes nothing.
TEST_F(PairingServer, ImportsWithConfirmation) {
    // The steps build on each other: two sources become three by the merge, stay three when the
    // replace is declined, and drop to one when it is confirmed. Moving a step changes the counts
    // after it.
    QList<SourcePairingImported> events;
    QObject::connect(server.get(), &SourcePairingServer::sourcesImported,
                     [&](const SourcePairingImported& e) { events.append(e); });
    // Written without outer braces, so it can be spliced in beside the token or wrapped as the
    // value of "document".
    const QByteArray doc =
        R"("kind":"zelv-sources","exportedAt":"2026-01-01T00:00:00Z","secretsMode":"omitted",)"
        R"("sources":[{"id":"c","name":"C","type":"m3u","createdAt":"2026-01-01T00:00:00.000Z",)"
        R"("playlistUrl":"http://127.0.0.1:9/c.m3u"}])";
    // The body is the document itself.
    const QByteArray merged = post("/api/import", withToken(doc));
    // The count is the library's total after the import, a and b plus the new c, not the number of
    // sources sent. No mode was given, so merge is the default.
    EXPECT_EQ(body(merged), R"({"ok":true,"count":3,"mode":"merge"})");
    EXPECT_TRUE(confirmer->asked.isEmpty());
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(status(post("/api/import", withToken(R"("mode":"merge")"))), 400);
    EXPECT_TRUE(body(post("/api/import", withToken())).contains("Sources document required"));

    const QByteArray replace = withToken(R"("mode":"replace","document":{)" + doc + "}");
    // The confirmer's answer is still false here, so this is the declined case.
    EXPECT_EQ(status(post("/api/import", replace)), 403);
    ASSERT_EQ(confirmer->asked.size(), 1);
    EXPECT_EQ(confirmer->asked[0].kind, PairingQuestion::Kind::replaceImport);
    EXPECT_EQ(confirmer->asked[0].peer, u"127.0.0.1"_s);
    EXPECT_EQ(lib->sources().sources().size(), 3);
    confirmer->answer = true;
    EXPECT_EQ(body(post("/api/import", replace)), R"({"ok":true,"count":1,"mode":"replace"})");
    EXPECT_EQ(lib->sources().sources().size(), 1);

    // Sync settings of a folder store nothing and say a folder is to pick.
    const QByteArray folder =
        post("/api/import", withToken(R"("document":{)" + doc +
                                      R"(},"syncSettings":{"backend":"folder","folderPath":"/x"})"));
    // The library already holds only c, so merging the same id again leaves the count at 1.
    EXPECT_EQ(body(folder),
              R"({"ok":true,"count":1,"mode":"merge","syncApplied":false,"syncNeedsFolder":true,)"
              R"("syncBackend":"folder"})");
    EXPECT_TRUE(profiles.stored.isEmpty());

    // A new profile gets exactly the document's sources, once confirmed.
    const QByteArray asProfile =
        post("/api/import",
             withToken(R"("document":{)" + doc + R"(},"addAsNewProfile":true,"profileName":" Den ")"));
    // The blanks around the name are trimmed, and the yes set above is still in force for this
    // question.
    EXPECT_EQ(body(asProfile), R"({"ok":true,"count":1,"mode":"merge","profileName":"Den"})");
    ASSERT_EQ(profiles.created.size(), 1);
    // Reads the new profile's own store, new-0. A count of 1 shows that nothing was copied over
    // from p1.
    EXPECT_EQ(runTask(LibraryStore(profiles.created[0].id()).loadSources()).size(), 1);

    // Ids that cannot name a file here are refused before anything changes.
    QByteArray bad = doc;
    bad.replace(R"("id":"c")", R"("id":"../x")");
    EXPECT_EQ(body(post("/api/import", withToken(R"("document":{)" + bad + "}"))),
              R"({"ok":false,"error":"Invalid source id in document"})");
}

// A question nobody answers counts as no when its time is up, and it is withdrawn (the dialog
// closes) rather than left standing.
TEST_F(PairingServer, AnUnansweredQuestionIsWithdrawnAtItsTimeOut) {
    // Set before the request goes out, since confirm() looks at it as soon as the question
    // arrives.
    confirmer->hold = true;
    // Driven by hand because exchange() returns only with the reply, and this test has to move the
    // clock while the request is still waiting.
    RawHttpClient c(port, true);
    const QByteArray body = withToken(R"("includeSyncSettings":false)");
    c.send("POST /api/export HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body);
    // The server must have asked before the clock moves; time advanced earlier would not count
    // towards this question.
    ASSERT_TRUE(spinUntil([&] { return confirmer->asked.size() == 1; }));
    EXPECT_EQ(confirmer->withdrawn, 0);
    timers.advance(std::chrono::seconds(59));
    EXPECT_EQ(confirmer->withdrawn, 0);
    // 59 + 1 = 60 s, the question's limit. The step before shows that it is not withdrawn a second
    // early.
    timers.advance(std::chrono::seconds(1));
    EXPECT_EQ(status(c.finish()), 403);
    EXPECT_EQ(confirmer->withdrawn, 1);
}

TEST_F(PairingServer, ExportsOnlyWithConfirmationForSecrets) {
    // Ids of blanks are dropped, which leaves an empty selection and an error. Leaving sourceIds
    // out, as the calls further down do, exports a as well.
    EXPECT_EQ(body(post("/api/export", withToken(R"("sourceIds":["  "])"))),
              R"({"ok":false,"error":"No sources selected"})");
    // A source without a secret goes without asking.
    const QByteArray plain = post("/api/export", withToken(R"("sourceIds":["b"])"));
    EXPECT_EQ(status(plain), 200);
    EXPECT_TRUE(body(plain).startsWith(R"({"ok":true,"count":1,"document":)"));
    EXPECT_TRUE(confirmer->asked.isEmpty());
    // With a password it asks, and a no is a 403.
    EXPECT_EQ(status(post("/api/export", withToken())), 403);
    ASSERT_EQ(confirmer->asked.size(), 1);
    EXPECT_EQ(confirmer->asked[0].kind, PairingQuestion::Kind::exportSecrets);
    confirmer->answer = true;
    const QByteArray all = body(post("/api/export", withToken()));
    // The space after the colon matters: the document inside the reply is written with one, while
    // the envelope around it is not.
    EXPECT_TRUE(all.contains(R"("password": "pw-a")")) << all.left(400).toStdString();
    EXPECT_TRUE(all.contains(R"("secretsMode": "plaintext")"));
}

// Sync settings that would replace a configured back-end wait for this device's yes, which names
// the new back-end's host; without one configured they are stored at once.
TEST_F(PairingServer, SyncSettingsOverAConfiguredBackEndAreConfirmed) {
    // The source list is empty, so the count of 2 below is just a and b, and the sync settings are
    // all that can change.
    const QByteArray doc =
        R"("document":{"kind":"zelv-sources","exportedAt":"2026-01-01T00:00:00Z","sources":[]},)"
        R"("syncSettings":{"backend":"webdav","webdavUrl":"https://dav.test/z","username":"u"})";
    EXPECT_EQ(body(post("/api/import", withToken(doc))),
              R"({"ok":true,"count":2,"mode":"merge","syncApplied":true,"syncNeedsFolder":false,)"
              R"("syncBackend":"webdav"})");
    EXPECT_TRUE(confirmer->asked.isEmpty());
    ASSERT_EQ(profiles.stored.size(), 1);
    EXPECT_EQ(profiles.stored[0], std::make_pair(u"p1"_s, SyncBackend::webdav));
    // Now one is configured: the next settings are asked for, and a no stores nothing.
    EXPECT_EQ(status(post("/api/import", withToken(doc))), 403);
    ASSERT_EQ(confirmer->asked.size(), 1);
    EXPECT_EQ(confirmer->asked[0].kind, PairingQuestion::Kind::replaceSyncBackend);
    EXPECT_EQ(confirmer->asked[0].backendHost, u"dav.test"_s);
    EXPECT_EQ(profiles.stored.size(), 1);
}

// Under the parental lock a hidden source is listed nowhere, never exported (even by id), and a
// replace keeps it.
TEST_F(PairingServer, HiddenSourcesStayOutOfPairing) {
    auto lock = std::make_shared<StoredParentalLockProvider>(u"p1"_s, Clock::system());
    runTask(lock->load());
    runTask(lock->setPin(u"1234"_s));
    runTask(lock->setHiddenSourceIds({u"a"_s}));
    // The PIN and the hidden id are set first, then the session is locked; it is in the locked
    // state that a is expected to vanish from pairing.
    lock->lockSession();
    lib->sources().parentalLock = lock;
    const QByteArray session = body(post("/api/session", withToken()));
    EXPECT_TRUE(session.startsWith(R"({"ok":true,"sourceCount":1,"sources":[{"id":"b")"))
        << session.toStdString();
    EXPECT_FALSE(session.contains("Panel"));
    // With a yes given in advance, the missing password below cannot be put down to a declined
    // question.
    confirmer->answer = true;
    const QByteArray exported = body(post("/api/export", withToken(R"("sourceIds":["a","b"])")));
    EXPECT_TRUE(exported.startsWith(R"({"ok":true,"count":1,)")) << exported.left(200).toStdString();
    EXPECT_FALSE(exported.contains("pw-a"));
    const QByteArray doc = R"("kind":"zelv-sources","exportedAt":"2026-01-01T00:00:00Z","sources":[)"
                           R"({"id":"c","name":"C","type":"m3u","createdAt":"2026-01-01T00:00:00.000Z",)"
                           R"("playlistUrl":"http://127.0.0.1:9/c.m3u"}])";
    EXPECT_EQ(status(post("/api/import", withToken(R"("mode":"replace","document":{)" + doc + "}"))), 200);
    QStringList ids;
    for (const IptvSource& s : lib->sources().sources())
        ids << s.id();
    // The replace removes b, which was visible, and puts the document's c first, with the hidden a
    // kept after it.
    EXPECT_EQ(ids, (QStringList{u"c"_s, u"a"_s}));
    EXPECT_EQ(lib->sources().sourceById(u"a"_s)->password(), u"pw-a"_s);
}

TEST_F(PairingServer, PortsOfItsRange) {
    const int first = server->port();
    SourcePairingServerOptions o;
    o.timers = &timers;
    o.lanAddress = [] { return std::optional<LanAddress>(LanAddress::loopback()); };
    // The fixture's server already holds this port, so the second one has to move on within its
    // range of 20.
    o.firstPort = first;
    o.portCount = 20;
    o.certificateFile = profileFolder() + u"/pairing.pem"_s;
    SourcePairingServer second(*lib, profiles, o);
    runTask(second.start());
    EXPECT_GT(second.port(), first);
    EXPECT_EQ(second.fingerprint(), server->fingerprint()) << "one certificate per installation";
    EXPECT_TRUE(second.qrPayloadUri()->contains(u"&p="_s + QString::number(second.port())));
    // A range of one port, and that one is taken, so start() has nothing left to try and must
    // throw.
    o.portCount = 1;
    SourcePairingServer none(*lib, profiles, o);
    try {
        runTask(none.start());
        ADD_FAILURE() << "bound a taken port";
    } catch (const ZelvError& e) {
        EXPECT_TRUE(e.message().startsWith(u"Could not bind pairing port: "_s)) << e.message().toStdString();
    }
    EXPECT_FALSE(none.isListening());
    EXPECT_EQ(server->adbForwardCommand(), std::nullopt);
    EXPECT_TRUE(SourcePairingServer::looksLikeEmulatorIpv4(u"10.0.2.15"_s));
    EXPECT_FALSE(SourcePairingServer::looksLikeEmulatorIpv4(u"10.0.4.15"_s));
}

} // namespace zelv::test
