/*
 * Checks that pairing links are parsed, built and read back without loss, and which hosts count as
 * pairing targets. Links come in an app form, with the codes in the query, and a web form, with
 * the codes after "#"; both go through the same parser. Tests that involve the web host first set
 * it with ScopedWebHost, and this must happen before any link is built, because the expected texts
 * read the same setting.
 */
#include "services/deep_links/zelv_pair_link.h"

#include <QUrl>

#include "models/deep_links/scoped_web_host.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// "host:port token=… pin=…"; "none" when refused.
QString describe(const std::optional<ZelvPairRequest>& r) {
    if (!r) return u"none"_s;
    QString text = r->host + u':' + QString::number(r->port) + u" token="_s + r->token;
    if (r->pin) text += u" pin="_s + *r->pin;
    return text;
}

// Reads the current web host, so it may only be called while the ScopedWebHost of the test is in
// place.
QString web(const QString& rest) {
    return u"https://"_s + zelvWebHost() + rest;
}

} // namespace

TEST(ZelvPairLink, Parses) {
    const zelv::test::ScopedWebHost webHost(u"zelv-web.test"_s);
    // Key names have a fixed priority that does not depend on their place in the link: with
    // port=1&p=8600 the port is 8600. An empty "c" also hides a filled "pin", which leaves neither
    // token nor PIN, and the link is refused. Host and port are trimmed after percent-decoding.
    struct Row {
        QString link;
        QString expected;
    };
    // clang-format off
    const Row rows[] = {
        {u"zelv://pair?h=192.168.1.5&p=19287&t=tok&c=1234"_s, u"192.168.1.5:19287 token=tok pin=1234"_s},
        {u"zelv://pair?host=192.168.1.5&port=19287&pin=1234"_s, u"192.168.1.5:19287 token= pin=1234"_s},
        {u"zelv://pair?ip=%20tv.local%20&p=%2019287%20&token=tok&code=99"_s, u"tv.local:19287 token=tok pin=99"_s},
        // Ports: 1 to 65535, decimal.
        {u"zelv://pair?h=h&p=0&t=tok"_s, u"none"_s},
        {u"zelv://pair?h=h&p=1&t=tok"_s, u"h:1 token=tok"_s},
        {u"zelv://pair?h=h&p=65535&t=tok"_s, u"h:65535 token=tok"_s},
        {u"zelv://pair?h=h&p=65536&t=tok"_s, u"none"_s},
        {u"zelv://pair?h=h&p=70000&t=tok"_s, u"none"_s},
        {u"zelv://pair?h=h&p=-1&t=tok"_s, u"none"_s},
        {u"zelv://pair?h=h&p=0x50&t=tok"_s, u"none"_s},
        {u"zelv://pair?h=h&p=&t=tok"_s, u"none"_s},
        {u"zelv://pair?h=h&t=tok"_s, u"none"_s},
        // A host and a token or a PIN; an empty PIN is none.
        {u"zelv://pair?p=8600&t=tok"_s, u"none"_s},
        {u"zelv://pair?h=h&p=8600"_s, u"none"_s},
        {u"zelv://pair?h=h&p=8600&t=&c="_s, u"none"_s},
        {u"zelv://pair?h=h&p=8600&t=tok&c="_s, u"h:8600 token=tok"_s},
        {u"zelv://pair?h=h&p=8600&t=tok&c=%20%20"_s, u"h:8600 token=tok"_s},
        // The first key present counts, even when it is empty.
        {u"zelv://pair?h=&host=h&p=8600&t=tok"_s, u"none"_s},
        {u"zelv://pair?h=h&p=8600&c=&pin=1234"_s, u"none"_s},
        {u"zelv://pair?h=h&port=1&p=8600&t=tok"_s, u"h:8600 token=tok"_s},
        // Pair paths are case-sensitive, with at most one trailing slash.
        {web(u"/pair/?h=h&p=8600&t=tok"_s), u"h:8600 token=tok"_s},
        {web(u"/pair//?h=h&p=8600&t=tok"_s), u"none"_s},
        {web(u"/PAIR?h=h&p=8600&t=tok"_s), u"none"_s},
        {u"http://www."_s + zelvWebHost() + u"/app/pair?h=h&p=8600&t=tok"_s, u"h:8600 token=tok"_s},
        {u"zelv://x/pair?h=h&p=8600&t=tok"_s, u"h:8600 token=tok"_s},
        {u"pair?h=h&p=8600&t=tok"_s, u"h:8600 token=tok"_s},
        {u"https://elsewhere.example/pair?h=h&p=8600&t=tok"_s, u"none"_s},
        {u"zelv://add?h=h&p=8600&t=tok"_s, u"none"_s},
    };
    // clang-format on
    for (const Row& r : rows)
        EXPECT_EQ(describe(parseZelvPairLink(QUrl(r.link))), r.expected) << r.link.toStdString();
}

// The secret is the token if there is one, otherwise the PIN, otherwise empty. The origin keeps
// the port even when it is 80, puts an IPv6 host in brackets and has no trailing slash.
TEST(ZelvPairLink, SecretAndOrigin) {
    const zelv::test::ScopedWebHost webHost(u"zelv-web.test"_s);
    struct Row {
        ZelvPairRequest request;
        QString secret;
        QString origin;
    };
    const Row rows[] = {
        {{.host = u"192.168.1.5"_s, .port = 19287, .token = u"tok"_s, .pin = u"1234"_s},
         u"tok"_s,
         u"http://192.168.1.5:19287"_s},
        {{.host = u"tv.local"_s, .port = 80, .pin = u"1234"_s}, u"1234"_s, u"http://tv.local:80"_s},
        {{.host = u"fe80::1"_s, .port = 8600}, u""_s, u"http://[fe80::1]:8600"_s},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.request.authSecret(), r.secret) << r.origin.toStdString();
        EXPECT_EQ(r.request.httpOrigin().toString(), r.origin);
        EXPECT_TRUE(r.request.httpOrigin().path().isEmpty());
    }
}

TEST(ZelvPairLink, BuildsLinksThatReadBack) {
    const zelv::test::ScopedWebHost webHost(u"zelv-web.test"_s);
    struct Row {
        QString host;
        QString pin;
        int port;
        QString token;
        QString query;
    };
    // An empty token is still written as "t=", but an empty PIN leaves out "c" altogether. The PIN
    // is text, so 0042 keeps its zeros. In the last row "+", "/", "=" and "&" must be escaped, or
    // the token would be split or altered when read back.
    const Row rows[] = {
        {u"192.168.1.5"_s, u"1234"_s, 19287, u"aB-_9"_s, u"h=192.168.1.5&p=19287&t=aB-_9&c=1234"_s},
        {u"192.168.1.5"_s, u""_s, 19287, u"tok"_s, u"h=192.168.1.5&p=19287&t=tok"_s},
        {u"tv.local"_s, u"0042"_s, 1, u""_s, u"h=tv.local&p=1&t=&c=0042"_s},
        {u"fe80::1"_s, u"1 2"_s, 65535, u"a+b/c=&d"_s, u"h=fe80%3A%3A1&p=65535&t=a%2Bb%2Fc%3D%26d&c=1%202"_s},
    };
    for (const Row& r : rows) {
        const QString app = buildZelvPairLink(r.host, r.pin, r.port, r.token);
        const QString https = buildZelvPairHttpsLink(r.host, r.pin, r.port, r.token);
        EXPECT_EQ(app, u"zelv://pair?"_s + r.query);
        // On the web host the codes follow "#": a browser never sends them there.
        EXPECT_EQ(https, u"https://"_s + zelvWebHost() + u"/pair#"_s + r.query);
        // An empty PIN passed to the builder reads back as no PIN, not as an empty one.
        const std::optional<QString> pin = r.pin.isEmpty() ? std::nullopt : std::optional<QString>(r.pin);
        const ZelvPairRequest expected{.host = r.host, .port = r.port, .token = r.token, .pin = pin};
        for (const QString& link : {app, https}) {
            const auto parsed = parseZelvPairLink(QUrl(link));
            ASSERT_TRUE(parsed.has_value()) << link.toStdString();
            EXPECT_EQ(*parsed, expected) << link.toStdString();
        }
    }
}

// The key fingerprint travels as f, in the query or after "#"; a fragment counts only when the
// query has none.
TEST(ZelvPairLink, CarriesTheKeyFingerprint) {
    const zelv::test::ScopedWebHost webHost(u"zelv-web.test"_s);
    const QString f = u"q1w2e3r4t5y6u7i8o9p0a1s2d3f4g5h6j7k8l9z0x1c"_s;
    const QString app = buildZelvPairLink(u"192.168.77.1"_s, u"ABC234"_s, 19287, u"tok"_s, f);
    EXPECT_EQ(app, u"zelv://pair?h=192.168.77.1&p=19287&t=tok&c=ABC234&f="_s + f);
    const QString https = buildZelvPairHttpsLink(u"192.168.77.1"_s, u"ABC234"_s, 19287, u"tok"_s, f);
    EXPECT_TRUE(https.startsWith(u"https://zelv-web.test/pair#h="_s)) << https.toStdString();
    EXPECT_FALSE(QUrl(https).hasQuery());
    for (const QString& link : {app, https}) {
        const auto parsed = parseZelvPairLink(QUrl(link));
        ASSERT_TRUE(parsed.has_value()) << link.toStdString();
        EXPECT_EQ(parsed->fingerprint, f);
        EXPECT_EQ(parsed->token, u"tok"_s);
        EXPECT_EQ(parsed->pin, u"ABC234"_s);
    }
    EXPECT_FALSE(parseZelvPairLink(QUrl(u"zelv://pair?h=10.0.0.2&p=1&t=tok"_s))->fingerprint.has_value());
    // Query and fragment are not merged: the query is present, so its token "q" wins over "x".
    EXPECT_EQ(parseZelvPairLink(QUrl(u"zelv://pair?h=10.0.0.2&p=1&t=q#h=10.0.0.9&p=2&t=x"_s))->token, u"q"_s);
}

// Without a web host the build makes no web link and takes none for its own.
TEST(ZelvPairLink, NoWebHostNoWebLinks) {
    const zelv::test::ScopedWebHost webHost(QString());
    EXPECT_EQ(buildZelvPairHttpsLink(u"192.168.1.5"_s, u"ABC234"_s, 19287, u"tok"_s), QString());
    EXPECT_FALSE(parseZelvPairLink(QUrl(u"https:///pair?h=192.168.1.5&p=1&t=tok"_s)).has_value());
    EXPECT_FALSE(parseZelvPairLink(QUrl(u"https://zelv.app/pair?h=192.168.1.5&p=1&t=tok"_s)).has_value());
    EXPECT_TRUE(parseZelvPairLink(QUrl(u"zelv://pair?h=192.168.1.5&p=1&t=tok"_s)).has_value());
}

TEST(ZelvPairLink, TargetsAreLanAddressLiterals) {
    for (const char* host :
         {"10.0.0.1", "172.16.0.1", "172.31.255.254", "192.168.77.1", "169.254.3.4", "127.0.0.1"})
        EXPECT_TRUE(isPairTargetAddress(QString::fromLatin1(host))) << host;
    for (const char* host : {"8.8.8.8", "172.32.0.1", "192.169.0.1", "tv.local", "localhost", "0x7f.0.0.1",
                             "127.1", "010.0.0.1", "192.168.1.256", "::1", "fe80::1", "", " 10.0.0.1"})
        EXPECT_FALSE(isPairTargetAddress(QString::fromLatin1(host))) << host;
}
