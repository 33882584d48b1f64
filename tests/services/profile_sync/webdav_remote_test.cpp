// The WebDAV remote against Apache's mod_dav behind Basic auth on 127.0.0.1, against a scripted
// server of other dialects (redirects, 405 and 409 answers, no tags), and its pure parts:
// addresses, revisions in If-Match, listings, which hosts may see plain http, and the text a
// document's bytes become.

#include "services/profile_sync/webdav_remote.h"

#include "../../storage/stores/store_test_env.h"
#include "foundation/network/local_http_server.h"
#include "services/profile_sync/profile_sync_service.h"
#include "storage/stores/library_store.h"
#include "support/dav_servers.h"

#include <QFile>

#include <functional>
#include <map>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Path relative to the remote's base address. It lies two folders deep, so a write to a fresh
// server has to create zelv and then zelv/profiles before the document can be stored.
const QString kDoc = u"zelv/profiles/p.json"_s;

TEST(WebDavRemoteParts, AddressesRevisionsAndHosts) {
    // The base address carries a port, a space, a trailing slash and a query, so that joining has
    // something to get wrong: the slash must not be doubled, the space must become %20 and the
    // query must stay behind the joined path.
    const WebDavRemote remote(QUrl(u"https://h.example:8443/dav/my files/?x=1"_s), std::nullopt,
                              std::nullopt);
    EXPECT_EQ(remote.uriFor(u"zelv/profiles/a b.json"_s).toString(QUrl::FullyEncoded),
              u"https://h.example:8443/dav/my%20files/zelv/profiles/a%20b.json?x=1"_s);
    // An empty path names the base itself, and its trailing slash is dropped there too.
    EXPECT_EQ(remote.uriFor(QString()).toString(QUrl::FullyEncoded),
              u"https://h.example:8443/dav/my%20files?x=1"_s);
    struct Rev {
        const char* in;
        const char* out;
    };
    // If-Match needs an entity tag in quotes. A bare revision gets them, including one in the form
    // of a text fingerprint, while a quoted tag, a weak W/ tag and the wildcard pass through;
    // quoting those again would make them match nothing.
    for (const Rev& r : {Rev{"abc", "\"abc\""}, Rev{"\"abc\"", "\"abc\""}, Rev{"W/\"x\"", "W/\"x\""},
                         Rev{"*", "*"}, Rev{"3-e71fa2190541574b", "\"3-e71fa2190541574b\""}})
        EXPECT_EQ(WebDavRemote::quotedRevision(QString::fromLatin1(r.in)), QString::fromLatin1(r.out))
            << r.in;
    struct Host {
        const char* host;
        bool local;
    };
    for (const Host& h : {Host{"127.0.0.1", true}, Host{"10.0.0.2", true}, Host{"172.20.1.1", true},
                          Host{"172.32.0.1", false}, Host{"192.168.1.9", true}, Host{"198.51.100.2", false},
                          Host{"localhost", true}, Host{"nas.local", true}, Host{"dav.example.com", false},
                          Host{"[::1]", true}, Host{"fd00::1", true}, Host{"2001:db8::1", false}})
        EXPECT_EQ(WebDavRemote::isLocalHost(QString::fromLatin1(h.host)), h.local) << h.host;
}

TEST(WebDavRemoteParts, Listings) {
    // The hrefs come in the shapes servers use: a path, a padded path, a full URL, and a bare name
    // under a default namespace instead of the D: prefix. The folder itself and the subfolder end
    // in a slash and must drop out.
    const QByteArray xml = R"(<?xml version="1.0"?>
<D:multistatus xmlns:D="DAV:">
 <D:response><D:href>/dav/zelv/profiles/</D:href></D:response>
 <D:response><D:href> /dav/zelv/profiles/a%20b.json </D:href></D:response>
 <D:response><D:href>http://h/dav/zelv/profiles/c+d.json</D:href></D:response>
 <D:response><href xmlns="DAV:">e.json</href></D:response>
 <D:response><D:href>/dav/zelv/profiles/sub/</D:href></D:response>
</D:multistatus>)";
    // Names keep the order of the listing. Percent escapes are decoded, but the plus in c+d.json
    // stays a plus, since it means a space only in form data and not in a path.
    EXPECT_EQ(WebDavRemote::parseListing(xml), (QStringList{u"a b.json"_s, u"c+d.json"_s, u"e.json"_s}));
    // Broken XML throws instead of giving an empty list, which a caller could not tell from a
    // folder without documents.
    EXPECT_THROW(WebDavRemote::parseListing("<D:multistatus"), SyncRemoteException);
}

TEST(WebDavRemoteParts, PlainHttpToAPublicHostIsRefusedBeforeARequest) {
    // Nothing listens there; a request would fail differently.
    WebDavRemote remote(QUrl(u"http://198.51.100.2:9/dav"_s), u"u"_s, u"p"_s);
    try {
        runTask(remote.probe(true));
        // FAIL records the failure and returns from the test, so a probe that went through cannot
        // pass unnoticed.
        FAIL();
    } catch (const SyncRemoteException& e) {
        EXPECT_TRUE(e.message().startsWith(u"WebDAV over http is only allowed"_s))
            << e.message().toStdString();
    }
}

// A document's bytes as the remotes turn them into text off the loop.
TEST(SyncRemoteText, ChunksDecodeAsOneTextWithItsFingerprint) {
    // A text of nullopt means the bytes must be refused as invalid UTF-8, which differs from an
    // empty text.
    struct Case {
        const char* what;
        QList<QByteArray> chunks;
        std::optional<QString> text;
    };
    // The splits fall inside characters: é is C3 A9 and is cut after C3, while U+1F600 is F0 9F 98
    // 80 cut into two, one and one bytes. Decoding each chunk by itself would break them. A lead
    // byte left open at the very end is an error, but no chunks at all is a valid empty text.
    const Case cases[] = {
        {"one chunk", {QByteArray("abc")}, u"abc"_s},
        {"a character across two chunks",
         {QByteArray("{\"n\":\"\xc3"), QByteArray("\xa9\"}")},
         u"{\"n\":\"é\"}"_s},
        {"an astral character in three",
         {QByteArray("\xf0\x9f"), QByteArray("\x98"), QByteArray("\x80")},
         u"\U0001F600"_s},
        {"nothing", {}, u""_s},
        {"not UTF-8", {QByteArray("ok"), QByteArray("\xff")}, std::nullopt},
        {"cut short", {QByteArray("ab\xc3")}, std::nullopt},
    };
    for (const Case& c : cases) {
        const DecodedDocument d = runTask(decodeDocumentBytes(c.chunks, true));
        EXPECT_EQ(d.text, c.text) << c.what;
        // The guard is needed because a refused case has no text to dereference or to fingerprint.
        if (c.text) EXPECT_EQ(d.fingerprint, fingerprint(*c.text)) << c.what;
    }
    // With the flag off the text is decoded but the fingerprint stays empty.
    EXPECT_EQ(runTask(decodeDocumentBytes({QByteArray("abc")}, false)).fingerprint, QString());
    // A literal value pins the fingerprint's format. The loop above compares with fingerprint()
    // itself and would not notice if the algorithm changed, although revisions taken earlier would
    // then stop matching.
    EXPECT_EQ(runTask(fingerprintOffLoop(u"abc"_s)), u"3-e71fa2190541574b"_s);
}

// A server of other dialects than Apache's: each answer scripted by method and path, each
// request noted with its conditions.
class ScriptedDav {
public:
    // The handler captures this, so the object has to stay where it was built. The server is the
    // last member and therefore destroyed first, while the maps and lists its handler uses still
    // exist.
    ScriptedDav() {
        m_server = std::make_unique<zelv::LocalHttpServer>(
            LocalHttpServerOptions{}, [this](LocalHttpRequest r) -> QCoro::Task<LocalHttpResponse> {
                QString line = QString::fromLatin1(r.method) + u' ' + r.path;
                // Conditions are added in this fixed order and only when present, so a noted
                // request reads like PUT /dav/p.json if-match="abc". An empty header looks the
                // same as a missing one.
                for (const char* h : {"if-match", "if-none-match", "depth"})
                    if (!r.header(h).isEmpty())
                        line += u' ' + QString::fromLatin1(h) + u'=' + QString::fromLatin1(r.header(h));
                requests.append(line);
                // Noted for each request, as an empty string when the header is missing, so the
                // entries stay in step with requests.
                authorizations.append(QString::fromLatin1(r.header("authorization")));
                // The key is method and path without the conditions. This server doesn't evaluate
                // If-Match; a lost race happens only because a case scripts a 412 or 409.
                const auto it = answers.find(QString::fromLatin1(r.method) + u' ' + r.path);
                // Whatever a case leaves unscripted answers 404, which is how the cases for a
                // missing document and a missing folder work with an empty map.
                LocalHttpResponse out =
                    LocalHttpResponse::text(it == answers.end() ? 404 : it->second.status,
                                            it == answers.end() ? QByteArray() : it->second.body);
                // Without a scripted tag no ETag header is sent at all, which is what drives the
                // remote to fall back on the text's fingerprint.
                if (it != answers.end() && !it->second.etag.isEmpty())
                    out.headers.append({"etag", it->second.etag});
                co_return out;
            });
        // Port 0 lets the system pick a free port, so the address is known only after this call
        // and url() asks the server for it.
        m_server->listen(0, 1);
    }
    // The base path is /dav, so the keys in answers and the noted requests begin with it.
    QUrl url() const { return QUrl(u"http://127.0.0.1:"_s + QString::number(m_server->port()) + u"/dav"_s); }

    // The defaults let a case give only what it needs: {301} is a bare status, and {200, "abc"} a
    // body without a tag.
    struct Answer {
        int status = 200;
        QByteArray body{};
        QByteArray etag{};
    };
    std::map<QString, Answer> answers;
    QStringList requests;
    QStringList authorizations;

private:
    std::unique_ptr<zelv::LocalHttpServer> m_server;
};

// What one step gave: "ok", "false" (a lost race), the revision or names read, or the message.
QString outcome(const std::function<QString()>& step) {
    // Turning the exception into text lets one expected string cover success, a lost race and
    // failure. Exceptions of other types pass through and fail the test.
    try {
        return step();
    } catch (const SyncRemoteException& e) {
        return u"error: "_s + e.message();
    }
}

TEST(WebDavRemoteDialects, StatusesOfServersOtherThanApache) {
    const QString doc = u"zelv/profiles/p.json"_s;
    // The prefix here is a lower-case d:, so elements have to be recognised by their namespace and
    // not by the prefix.
    const QByteArray listing = R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">
        <d:response><d:href>/dav/zelv/profiles/</d:href></d:response>
        <d:response><d:href>http://h/dav/zelv/profiles/a%20b.json</d:href></d:response>
        <d:response><d:href>c.json</d:href></d:response></d:multistatus>)";
    // The requests are the complete, ordered list, so an extra, missing or reordered request fails
    // a case even when its outcome is right.
    struct Case {
        const char* what;
        std::map<QString, ScriptedDav::Answer> answers;
        std::function<QString(WebDavRemote&)> step;
        QString expected;
        QStringList requests;
    };
    const auto write = [doc](WebDavRemote& r) {
        runTask(r.write(doc, u"{}"_s));
        return u"ok"_s;
    };
    // Builds a step for a conditional write. The expected revision is copied into the inner
    // lambda, which runs only later in the loop; nullopt means the document must not exist yet.
    const auto cas = [doc](std::optional<QString> expected) {
        return [doc, expected](WebDavRemote& r) {
            return runTask(r.writeIfUnchanged(doc, u"{}"_s, expected)) ? u"ok"_s : u"false"_s;
        };
    };
    // Parents come first, because MKCOL cannot create a collection whose parent is missing.
    const QStringList mkcols{u"MKCOL /dav/zelv"_s, u"MKCOL /dav/zelv/profiles"_s};
    // The same 409 on a PUT has two meanings: without a revision the write throws, with one it is
    // a lost race and gives false. In the cases without a tag, the revision is the fingerprint of
    // "old": a GET returning "old" matches and the PUT goes out without a condition, while "newer"
    // differs and ends the attempt before a PUT.
    const Case cases[] = {
        {"a redirect and 405 for the collections let the write go on",
         {{u"MKCOL /dav/zelv"_s, {301}},
          {u"MKCOL /dav/zelv/profiles"_s, {405}},
          {u"PUT /dav/zelv/profiles/p.json"_s, {201}}},
         write,
         u"ok"_s,
         mkcols + QStringList{u"PUT /dav/zelv/profiles/p.json"_s}},
        {"a document at the root makes no collection",
         {{u"PUT /dav/p.json"_s, {204}}},
         [](WebDavRemote& r) {
             runTask(r.write(u"p.json"_s, u"{}"_s));
             return u"ok"_s;
         },
         u"ok"_s,
         {u"PUT /dav/p.json"_s}},
        {"a collection refused fails the write",
         {{u"MKCOL /dav/zelv"_s, {403}}},
         write,
         u"error: WebDAV could not create zelv (403)"_s,
         {u"MKCOL /dav/zelv"_s}},
        {"an unconditional write answered 409 fails",
         {{u"MKCOL /dav/zelv"_s, {201}},
          {u"MKCOL /dav/zelv/profiles"_s, {201}},
          {u"PUT /dav/zelv/profiles/p.json"_s, {409}}},
         write,
         u"error: WebDAV write failed (409)"_s,
         mkcols + QStringList{u"PUT /dav/zelv/profiles/p.json"_s}},
        {"no document yet: if-none-match, a 412 is a lost race",
         {{u"MKCOL /dav/zelv"_s, {405}},
          {u"MKCOL /dav/zelv/profiles"_s, {405}},
          {u"PUT /dav/zelv/profiles/p.json"_s, {412}}},
         cas(std::nullopt),
         u"false"_s,
         mkcols + QStringList{u"PUT /dav/zelv/profiles/p.json if-none-match=*"_s}},
        {"a bare tag is quoted in if-match, a 409 is a lost race",
         {{u"MKCOL /dav/zelv"_s, {405}},
          {u"MKCOL /dav/zelv/profiles"_s, {405}},
          {u"PUT /dav/zelv/profiles/p.json"_s, {409}}},
         cas(u"abc"_s),
         u"false"_s,
         mkcols + QStringList{u"PUT /dav/zelv/profiles/p.json if-match=\"abc\""_s}},
        {"a quoted tag is sent as it is",
         {{u"MKCOL /dav/zelv"_s, {405}},
          {u"MKCOL /dav/zelv/profiles"_s, {405}},
          {u"PUT /dav/zelv/profiles/p.json"_s, {200}}},
         cas(u"\"abc\""_s),
         u"ok"_s,
         mkcols + QStringList{u"PUT /dav/zelv/profiles/p.json if-match=\"abc\""_s}},
        {"no tag from the server: the text is compared, then the write has no tag to send",
         {{u"MKCOL /dav/zelv"_s, {405}},
          {u"MKCOL /dav/zelv/profiles"_s, {405}},
          {u"GET /dav/zelv/profiles/p.json"_s, {200, "old"}},
          {u"PUT /dav/zelv/profiles/p.json"_s, {201}}},
         cas(fingerprint(u"old")),
         u"ok"_s,
         mkcols + QStringList{u"GET /dav/zelv/profiles/p.json"_s, u"PUT /dav/zelv/profiles/p.json"_s}},
        {"no tag, and the text moved on: a lost race before any PUT",
         {{u"MKCOL /dav/zelv"_s, {405}},
          {u"MKCOL /dav/zelv/profiles"_s, {405}},
          {u"GET /dav/zelv/profiles/p.json"_s, {200, "newer"}}},
         cas(fingerprint(u"old")),
         u"false"_s,
         mkcols + QStringList{u"GET /dav/zelv/profiles/p.json"_s}},
        {"a read without a tag takes the text's fingerprint",
         {{u"GET /dav/zelv/profiles/p.json"_s, {200, "abc"}}},
         [doc](WebDavRemote& r) { return runTask(r.readWithRevision(doc)).revision.value_or(u"none"_s); },
         u"3-e71fa2190541574b"_s,
         {u"GET /dav/zelv/profiles/p.json"_s}},
        {"a read with a strong tag takes the tag",
         {{u"GET /dav/zelv/profiles/p.json"_s, {200, "abc", "\"t1\""}}},
         [doc](WebDavRemote& r) { return runTask(r.readWithRevision(doc)).revision.value_or(u"none"_s); },
         u"\"t1\""_s,
         {u"GET /dav/zelv/profiles/p.json"_s}},
        {"a missing document reads as none",
         {},
         [doc](WebDavRemote& r) { return runTask(r.readWithRevision(doc)).text.value_or(u"none"_s); },
         u"none"_s,
         {u"GET /dav/zelv/profiles/p.json"_s}},
        {"a failed read names its status",
         {{u"GET /dav/zelv/profiles/p.json"_s, {500}}},
         [doc](WebDavRemote& r) { return runTask(r.readWithRevision(doc)).text.value_or(u"none"_s); },
         u"error: WebDAV read failed (500)"_s,
         {u"GET /dav/zelv/profiles/p.json"_s}},
        {"a listing keeps the file names, decoded",
         {{u"PROPFIND /dav/zelv/profiles"_s, {207, listing}}},
         [](WebDavRemote& r) { return runTask(r.list(u"zelv/profiles"_s)).join(u'|'); },
         u"a b.json|c.json"_s,
         {u"PROPFIND /dav/zelv/profiles depth=1"_s}},
        {"a missing folder lists nothing",
         {},
         [](WebDavRemote& r) { return runTask(r.list(u"zelv/profiles"_s)).join(u'|'); },
         QString(),
         {u"PROPFIND /dav/zelv/profiles depth=1"_s}},
        {"a failed listing names its status",
         {{u"PROPFIND /dav/zelv/profiles"_s, {500}}},
         [](WebDavRemote& r) { return runTask(r.list(u"zelv/profiles"_s)).join(u'|'); },
         u"error: WebDAV list failed (500)"_s,
         {u"PROPFIND /dav/zelv/profiles depth=1"_s}},
        {"refused credentials",
         {{u"PROPFIND /dav"_s, {401}}},
         [](WebDavRemote& r) {
             runTask(r.probe(true));
             return u"ok"_s;
         },
         u"error: WebDAV rejected these credentials."_s,
         {u"PROPFIND /dav depth=0"_s}},
    };
    for (const Case& c : cases) {
        // A fresh server for each case keeps answers and noted requests from leaking into the next
        // one.
        ScriptedDav dav;
        dav.answers = c.answers;
        WebDavRemote remote(dav.url(), u" ann "_s.trimmed(), u"pw"_s);
        EXPECT_EQ(outcome([&] { return c.step(remote); }), c.expected) << c.what;
        EXPECT_EQ(dav.requests, c.requests) << c.what;
        // Each request must already carry the credentials, including the first, with no 401
        // challenge to prompt them. The name was trimmed before it reached the remote, so the
        // encoded pair is ann:pw.
        for (const QString& a : dav.authorizations)
            EXPECT_EQ(a, u"Basic "_s + QString::fromLatin1(QByteArray("ann:pw").toBase64())) << c.what;
        remote.close();
    }
    // Any other answer to the probe names the status and the address.
    ScriptedDav dav;
    dav.answers = {{u"PROPFIND /dav"_s, {500}}};
    // With neither name nor password, the one probe request must leave a single empty entry in
    // authorizations.
    WebDavRemote remote(dav.url(), std::nullopt, std::nullopt);
    EXPECT_EQ(outcome([&] {
                  runTask(remote.probe(false));
                  return u"ok"_s;
              }),
              u"error: WebDAV returned 500 for "_s + dav.url().toString());
    // Without a user name no credentials are sent at all.
    EXPECT_EQ(dav.authorizations, QStringList{QString()});
    remote.close();
}

// Runs the remote against a real server that evaluates the conditions itself. Each test gets its
// own fixture and server, so none sees documents another one wrote.
class WebDavRemoteApache : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies can use server
        // without checking it for null.
        if (!ApacheDavServer::isInstalled()) GTEST_SKIP() << "apache2 with mod_dav_fs is not installed";
        server = std::make_unique<ApacheDavServer>(u"alice"_s, u"pässword"_s);
    }
    // The password has a non-ASCII letter, so logging in works only if client and server agree on
    // how its characters become bytes.
    WebDavRemote remote(const QString& password = u"pässword"_s) {
        return WebDavRemote(QUrl(server->url()), u"alice"_s, password);
    }
    std::unique_ptr<ApacheDavServer> server;
};

// The steps build on each other: the reads of nothing need the store still empty, and the later
// swaps need the document the first conditional write created.
TEST_F(WebDavRemoteApache, ProbeReadWriteAndCompareAndSwap) {
    try {
        auto wrong = remote(u"nope"_s);
        runTask(wrong.probe(true));
        FAIL();
    } catch (const SyncRemoteException& e) {
        EXPECT_EQ(e.message(), u"WebDAV rejected these credentials."_s);
    }
    auto r = remote();
    runTask(r.probe(true));
    // Neither the document nor its folders exist yet; both calls must report that as nothing found
    // and not as an error.
    EXPECT_EQ(runTask(r.readWithRevision(kDoc)).text, std::nullopt);
    EXPECT_TRUE(runTask(r.list(u"zelv/profiles"_s)).isEmpty());
    // The folders are made on the way; a second create-only write loses.
    EXPECT_TRUE(runTask(r.writeIfUnchanged(kDoc, u"{\"a\":\"é\"}"_s, std::nullopt)));
    EXPECT_FALSE(runTask(r.writeIfUnchanged(kDoc, u"x"_s, std::nullopt)));
    const RemoteRead read = runTask(r.readWithRevision(kDoc));
    EXPECT_EQ(read.text, u"{\"a\":\"é\"}"_s);
    ASSERT_TRUE(read.revision);
    // Apache enforces If-Match: a stale revision loses, the current one stores.
    EXPECT_FALSE(runTask(r.writeIfUnchanged(kDoc, u"y"_s, u"\"stale\""_s)));
    // The revision read earlier still fits only because the create-only and the stale write before
    // it stored nothing.
    EXPECT_TRUE(runTask(r.writeIfUnchanged(kDoc, u"z"_s, read.revision)));
    EXPECT_EQ(runTask(r.read(kDoc)), u"z"_s);
    runTask(r.write(u"zelv/profiles/q.json"_s, u"{}"_s));
    // The server promises no order for its listing, so the names are sorted before they are
    // compared.
    QStringList names = runTask(r.list(u"zelv/profiles"_s));
    names.sort();
    EXPECT_EQ(names, (QStringList{u"p.json"_s, u"q.json"_s}));
    // The log shows that the stale tag reached Apache and was answered with 412, so the lost race
    // was decided by the server and not by a comparison in the client.
    const QStringList log = server->accessLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) {
        return l.startsWith(u"PUT "_s) && l.contains(u" 412 "_s) && l.contains(u"stale"_s);
    })) << log.join(u'\n').toStdString();
}

// A read that names the validator it last saw gets no body while the document stays; once it
// changed (another writer), the new text and a new validator.
TEST_F(WebDavRemoteApache, AReadOfAnUnchangedDocumentSendsNoText) {
    auto r = remote();
    // A validator for a document that doesn't exist must give no text, and no exception either.
    EXPECT_EQ(runTask(r.readIfChanged(kDoc, u"\"gone\""_s)).text, std::nullopt);
    runTask(r.write(kDoc, u"{\"a\":1}"_s));
    const RemoteRead first = runTask(r.readWithRevision(kDoc));
    // An assertion that stops the test, because the validator is dereferenced below.
    ASSERT_TRUE(first.validator);
    EXPECT_FALSE(first.unchanged);
    const RemoteRead same = runTask(r.readIfChanged(kDoc, *first.validator));
    // An unchanged answer carries no text, so a caller has to keep the copy it read before. The
    // validator comes back the same and can be used for the next read.
    EXPECT_TRUE(same.unchanged);
    EXPECT_EQ(same.text, std::nullopt);
    EXPECT_EQ(same.validator, first.validator);
    {
        // Another writer, straight into the served folder.
        QFile file(server->root() + u'/' + kDoc);
        // The surrounding block matters: leaving it destroys the QFile, which flushes and closes
        // it, so the server sees the whole new text on the next read.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // This text has 8 bytes where the first had 7. Apache's default tag is built from
        // modification time and size, so it changes even if both writes fall on the same time
        // stamp.
        file.write("{\"a\":22}");
    }
    const RemoteRead changed = runTask(r.readIfChanged(kDoc, *first.validator));
    EXPECT_FALSE(changed.unchanged);
    EXPECT_EQ(changed.text, u"{\"a\":22}"_s);
    ASSERT_TRUE(changed.validator);
    EXPECT_NE(*changed.validator, *first.validator);
    // A 304 in the log shows the server itself left out the body; the client did not fetch the
    // text and then discard it.
    const QStringList log = server->accessLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) {
        return l.startsWith(u"GET "_s) && l.contains(u" 304 "_s);
    })) << log.join(u'\n').toStdString();
    // Another server or account names another store.
    EXPECT_NE(r.identity(), WebDavRemote(QUrl(server->url()), u"bob"_s, u"x"_s).identity());
    // Two separate remotes for the same address and account must agree, so the identity cannot
    // depend on the object.
    EXPECT_EQ(r.identity(), remote().identity());
}

TEST_F(WebDavRemoteApache, AWriteRefusedByTheServerFails) {
    auto r = remote();
    // A collection where the document should be: the server refuses the PUT.
    runTask(r.write(u"zelv/profiles/p.json/inner.json"_s, u"{}"_s));
    try {
        runTask(r.write(kDoc, u"{}"_s));
        FAIL();
    } catch (const SyncRemoteException& e) {
        // Only the start of the message is compared, leaving the status to Apache. The prefix also
        // shows that the PUT failed and not the creation of the folders, which already exist.
        EXPECT_TRUE(e.message().startsWith(u"WebDAV write failed ("_s)) << e.message().toStdString();
    }
}

} // namespace
} // namespace zelv::test
