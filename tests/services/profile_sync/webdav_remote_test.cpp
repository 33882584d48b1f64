// The WebDAV remote against Apache's mod_dav behind Basic auth on 127.0.0.1, and its pure
// parts: addresses, revisions in If-Match, listings, and which hosts may see plain http.

#include "services/profile_sync/webdav_remote.h"

#include "../../storage/stores/store_test_env.h"
#include "services/profile_sync/profile_sync_service.h"
#include "storage/stores/library_store.h"
#include "support/dav_servers.h"

#include <QFile>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

const QString kDoc = u"zelv/profiles/p.json"_s;

TEST(WebDavRemoteParts, AddressesRevisionsAndHosts) {
    const WebDavRemote remote(QUrl(u"https://h.example:8443/dav/my files/?x=1"_s), std::nullopt,
                              std::nullopt);
    EXPECT_EQ(remote.uriFor(u"zelv/profiles/a b.json"_s).toString(QUrl::FullyEncoded),
              u"https://h.example:8443/dav/my%20files/zelv/profiles/a%20b.json?x=1"_s);
    EXPECT_EQ(remote.uriFor(QString()).toString(QUrl::FullyEncoded),
              u"https://h.example:8443/dav/my%20files?x=1"_s);
    struct Rev {
        const char* in;
        const char* out;
    };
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
    const QByteArray xml = R"(<?xml version="1.0"?>
<D:multistatus xmlns:D="DAV:">
 <D:response><D:href>/dav/zelv/profiles/</D:href></D:response>
 <D:response><D:href> /dav/zelv/profiles/a%20b.json </D:href></D:response>
 <D:response><D:href>http://h/dav/zelv/profiles/c+d.json</D:href></D:response>
 <D:response><href xmlns="DAV:">e.json</href></D:response>
 <D:response><D:href>/dav/zelv/profiles/sub/</D:href></D:response>
</D:multistatus>)";
    EXPECT_EQ(WebDavRemote::parseListing(xml), (QStringList{u"a b.json"_s, u"c+d.json"_s, u"e.json"_s}));
    EXPECT_THROW(WebDavRemote::parseListing("<D:multistatus"), SyncRemoteException);
}

TEST(WebDavRemoteParts, PlainHttpToAPublicHostIsRefusedBeforeARequest) {
    // Nothing listens there; a request would fail differently.
    WebDavRemote remote(QUrl(u"http://198.51.100.2:9/dav"_s), u"u"_s, u"p"_s);
    try {
        runTask(remote.probe(true));
        FAIL();
    } catch (const SyncRemoteException& e) {
        EXPECT_TRUE(e.message().startsWith(u"WebDAV over http is only allowed"_s))
            << e.message().toStdString();
    }
}

// A document's bytes as the remotes turn them into text off the loop.
TEST(SyncRemoteText, ChunksDecodeAsOneTextWithItsFingerprint) {
    struct Case {
        const char* what;
        QList<QByteArray> chunks;
        std::optional<QString> text;
    };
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
        if (c.text) EXPECT_EQ(d.fingerprint, fingerprint(*c.text)) << c.what;
    }
    EXPECT_EQ(runTask(decodeDocumentBytes({QByteArray("abc")}, false)).fingerprint, QString());
    EXPECT_EQ(runTask(fingerprintOffLoop(u"abc"_s)), u"3-e71fa2190541574b"_s);
}

class WebDavRemoteApache : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ApacheDavServer::isInstalled()) GTEST_SKIP() << "apache2 with mod_dav_fs is not installed";
        server = std::make_unique<ApacheDavServer>(u"alice"_s, u"pässword"_s);
    }
    WebDavRemote remote(const QString& password = u"pässword"_s) {
        return WebDavRemote(QUrl(server->url()), u"alice"_s, password);
    }
    std::unique_ptr<ApacheDavServer> server;
};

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
    EXPECT_TRUE(runTask(r.writeIfUnchanged(kDoc, u"z"_s, read.revision)));
    EXPECT_EQ(runTask(r.read(kDoc)), u"z"_s);
    runTask(r.write(u"zelv/profiles/q.json"_s, u"{}"_s));
    QStringList names = runTask(r.list(u"zelv/profiles"_s));
    names.sort();
    EXPECT_EQ(names, (QStringList{u"p.json"_s, u"q.json"_s}));
    const QStringList log = server->accessLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) {
        return l.startsWith(u"PUT "_s) && l.contains(u" 412 "_s) && l.contains(u"stale"_s);
    })) << log.join(u'\n').toStdString();
}

// A read that names the validator it last saw gets no body while the document stays; once it
// changed (another writer), the new text and a new validator.
TEST_F(WebDavRemoteApache, AReadOfAnUnchangedDocumentSendsNoText) {
    auto r = remote();
    EXPECT_EQ(runTask(r.readIfChanged(kDoc, u"\"gone\""_s)).text, std::nullopt);
    runTask(r.write(kDoc, u"{\"a\":1}"_s));
    const RemoteRead first = runTask(r.readWithRevision(kDoc));
    ASSERT_TRUE(first.validator);
    EXPECT_FALSE(first.unchanged);
    const RemoteRead same = runTask(r.readIfChanged(kDoc, *first.validator));
    EXPECT_TRUE(same.unchanged);
    EXPECT_EQ(same.text, std::nullopt);
    EXPECT_EQ(same.validator, first.validator);
    {
        // Another writer, straight into the served folder.
        QFile file(server->root() + u'/' + kDoc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"a\":22}");
    }
    const RemoteRead changed = runTask(r.readIfChanged(kDoc, *first.validator));
    EXPECT_FALSE(changed.unchanged);
    EXPECT_EQ(changed.text, u"{\"a\":22}"_s);
    ASSERT_TRUE(changed.validator);
    EXPECT_NE(*changed.validator, *first.validator);
    const QStringList log = server->accessLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) {
        return l.startsWith(u"GET "_s) && l.contains(u" 304 "_s);
    })) << log.join(u'\n').toStdString();
    // Another server or account names another store.
    EXPECT_NE(r.identity(), WebDavRemote(QUrl(server->url()), u"bob"_s, u"x"_s).identity());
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
        EXPECT_TRUE(e.message().startsWith(u"WebDAV write failed ("_s)) << e.message().toStdString();
    }
}

} // namespace
} // namespace zelv::test
