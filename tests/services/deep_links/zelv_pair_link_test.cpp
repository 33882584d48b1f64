#include "services/deep_links/zelv_pair_link.h"

#include <QUrl>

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

QString web(const QString& rest) {
    return u"https://"_s + zelvWebHost() + rest;
}

} // namespace

TEST(ZelvPairLink, Parses) {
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

TEST(ZelvPairLink, SecretAndOrigin) {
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
    struct Row {
        QString host;
        QString pin;
        int port;
        QString token;
        QString query;
    };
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
        EXPECT_EQ(https, u"https://"_s + zelvWebHost() + u"/pair?"_s + r.query);
        const std::optional<QString> pin = r.pin.isEmpty() ? std::nullopt : std::optional<QString>(r.pin);
        const ZelvPairRequest expected{.host = r.host, .port = r.port, .token = r.token, .pin = pin};
        for (const QString& link : {app, https}) {
            const auto parsed = parseZelvPairLink(QUrl(link));
            ASSERT_TRUE(parsed.has_value()) << link.toStdString();
            EXPECT_EQ(*parsed, expected) << link.toStdString();
        }
    }
}
