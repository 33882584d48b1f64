#include "foundation/diagnostics/log_redactor.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {

struct ScrubCase {
    const char* name;
    const char16_t* input;
    const char16_t* expected;
};

// Fixed patterns only (no registered secrets).
const ScrubCase kPatternCases[] = {
    {"empty text", u"", u""},
    {"plain text untouched", u"sync finished in 120 ms", u"sync finished in 120 ms"},
    {"log line prefix untouched", u"2025-03-01T18:04:05.123456Z I/net: GET done",
     u"2025-03-01T18:04:05.123456Z I/net: GET done"},

    // Xtream stream paths.
    {"live path", u"http://h:8080/live/user/secretpw/1234.ts", u"http://h:8080/live/***/***/1234.ts"},
    {"movie path any case", u"http://h/MOVIE/u/p/77.mkv", u"http://h/MOVIE/***/***/77.mkv"},
    {"series path", u"http://h/series/u/p/5.mp4", u"http://h/series/***/***/5.mp4"},
    {"timeshift path", u"http://h/timeshift/u/p/120/2024-01-01:10-00/1.ts",
     u"http://h/timeshift/***/***/120/2024-01-01:10-00/1.ts"},
    {"bare xtream live url", u"open http://h:80/bob/pw123/4567", u"open http://h:80/***/***/4567"},
    {"bare xtream live url with ts", u"http://h/bob/pw/4567.ts?x=1", u"http://h/***/***/4567.ts?x=1"},
    {"bare xtream path alone", u"GET /bob/pw/4567.m3u8 failed", u"GET /***/***/4567.m3u8 failed"},
    {"short password in xtream path", u"http://h/live/u/ab/1.ts", u"http://h/live/***/***/1.ts"},
    {"other three-segment paths stay", u"read /home/user/notes.txt", u"read /home/user/notes.txt"},
    {"api path with more segments stays", u"https://api.x.org/3/movie/550/credits",
     u"https://api.x.org/3/movie/550/credits"},

    // Query parameters.
    {"username and password", u"get.php?username=bob&password=pw1&type=m3u",
     u"get.php?username=***&password=***&type=m3u"},
    {"name case kept", u"?PASSWORD=abc&Token=t1", u"?PASSWORD=***&Token=***"},
    {"plex token parameter", u"http://pms:32400/library?X-Plex-Token=abcdef",
     u"http://pms:32400/library?X-Plex-Token=***"},
    {"name ending in _token", u"?my_token=abc&keep=1", u"?my_token=***&keep=1"},
    {"name ending in token", u"?accessToken=abc", u"?accessToken=***"},
    {"tokens is not token", u"tokens=5 used", u"tokens=5 used"},
    {"access and refresh tokens", u"access_token=a1&refresh_token=r1", u"access_token=***&refresh_token=***"},
    {"client secret and api key", u"client_secret=s&api_key=k&apikey=k2",
     u"client_secret=***&api_key=***&apikey=***"},
    {"device flow", u"device_code=dc&code_verifier=cv", u"device_code=***&code_verifier=***"},
    {"pass passwd pwd", u"pass=a passwd=b pwd=c", u"pass=*** passwd=*** pwd=***"},
    {"stalker identity", u"?mac=00:1A:79:00:00:01&sn=ABC&serial=S1&device_id=D1&signature=G",
     u"?mac=***&sn=***&serial=***&device_id=***&signature=***"},
    {"key code sig as query parameters", u"/cb?code=123&key=k&sig=s", u"/cb?code=***&key=***&sig=***"},
    {"code in free text stays", u"HTTP failed code=404", u"HTTP failed code=404"},
    {"pairing link keys", u"zelv://pair?h=10.0.0.2&t=TOKEN1&c=4711", u"zelv://pair?h=10.0.0.2&t=***&c=***"},
    {"t and c in free text stay", u"took t=5ms c=3", u"took t=5ms c=3"},
    {"quoted parameter value", u"MediaBrowser Client=\"Zelv\", Token=\"abc\"",
     u"MediaBrowser Client=\"Zelv\", Token=***"},
    {"longer unlisted name stays", u"monkey=banana sort_key=x", u"monkey=banana sort_key=x"},
    {"encoded equals sign", u"get?password%3Dhunter2&x=1", u"get?password%3D***&x=1"},
    {"encoded name", u"get?pass%77ord=hunter2&x=1", u"get?pass%77ord=***&x=1"},
    {"encoded name and equals", u"get?%70assword%3dhunter2", u"get?%70assword%3d***"},
    {"encoded query-only name", u"/cb?%6Bey=k1&x=1", u"/cb?%6Bey=***&x=1"},
    {"encoded other name stays", u"get?sort%5Fkey%3Dname", u"get?sort%5Fkey%3Dname"},
    {"escape of a blank ends the name", u"x%20password=pw", u"x%20password=***"},

    // URL user-info.
    {"user and password", u"proxy http://bob:pw@10.0.0.1:3128", u"proxy http://***:***@10.0.0.1:3128"},
    {"user only", u"https://tok3n@api.host/x", u"https://***@api.host/x"},
    {"empty password", u"socks5://bob:@h:1080", u"socks5://***:***@h:1080"},
    {"host with port stays", u"http://h:8080/x?mail=a@b.c", u"http://h:8080/x?mail=a@b.c"},

    // Headers.
    {"authorization bearer", u"Authorization: Bearer abc.def-ghi", u"Authorization: ***"},
    {"authorization basic", u"Authorization: Basic dXNlcjpwYXNz", u"Authorization: ***"},
    {"authorization mediabrowser",
     u"Authorization: MediaBrowser Client=\"Zelv (Linux)\", Device=\"pc\", Token=\"abc123\"",
     u"Authorization: ***"},
    {"proxy authorization", u"Proxy-Authorization: Basic Ym9iOnB3", u"Proxy-Authorization: ***"},
    {"emby authorization", u"X-Emby-Authorization: MediaBrowser Token=\"t0k\"", u"X-Emby-Authorization: ***"},
    {"header list keeps other headers", u"{Authorization: Bearer abc, Accept: */*}",
     u"{Authorization: ***, Accept: */*}"},
    {"cookie", u"Cookie: sid=abc; theme=dark", u"Cookie: ***"},
    {"set-cookie with expiry", u"Set-Cookie: sid=abc; Expires=Wed, 21 Oct 2015 07:28:00 GMT; HttpOnly",
     u"Set-Cookie: ***"},
    {"header per line", u"Cookie: a=1\nAccept: x", u"Cookie: ***\nAccept: x"},
    {"plex token header", u"X-Plex-Token: abcdef", u"X-Plex-Token: ***"},
    {"emby token header", u"x-emby-token:abcdef", u"x-emby-token: ***"},
    {"mediabrowser token header", u"X-MediaBrowser-Token: abc", u"X-MediaBrowser-Token: ***"},
    {"api key header", u"X-Api-Key: k123", u"X-Api-Key: ***"},
    {"betaseries headers", u"X-BetaSeries-Key: k1, X-BetaSeries-Token: t1",
     u"X-BetaSeries-Key: ***, X-BetaSeries-Token: ***"},
    {"bare bearer", u"sent bearer abc.DEF_1 to host", u"sent Bearer *** to host"},

    // JSON forms.
    {"json plex token", u"{\"X-Plex-Token\":\"abc\",\"a\":1}", u"{\"X-Plex-Token\":\"***\",\"a\":1}"},
    {"json authorization", u"{\"Authorization\": \"Bearer x.y\"}", u"{\"Authorization\": \"***\"}"},
    {"json members", u"{\"username\":\"bob\",\"password\":\"p\\\"w\",\"title\":\"x\"}",
     u"{\"username\":\"***\",\"password\":\"***\",\"title\":\"x\"}"},
    {"json token names", u"{\"accessToken\":\"a\",\"refresh_token\":\"r\",\"id\":3}",
     u"{\"accessToken\":\"***\",\"refresh_token\":\"***\",\"id\":3}"},
    {"json numeric code", u"{\"code\": 482913, \"status\": 1}", u"{\"code\": \"***\", \"status\": 1}"},
    {"json secrets", u"{\"client_secret\":\"s\",\"api_key\":\"k\",\"key\":\"k2\",\"device_code\":\"d\"}",
     u"{\"client_secret\":\"***\",\"api_key\":\"***\",\"key\":\"***\",\"device_code\":\"***\"}"},
    {"json stalker identity",
     u"{\"mac\":\"00:1A\",\"sn\":\"X\",\"serial\":\"S\",\"device_id\":\"D\",\"sig\":\"G\"}",
     u"{\"mac\":\"***\",\"sn\":\"***\",\"serial\":\"***\",\"device_id\":\"***\",\"sig\":\"***\"}"},
    {"json null stays", u"{\"token\":null}", u"{\"token\":null}"},
    {"json cookie", u"{\"Set-Cookie\":\"sid=1\"}", u"{\"Set-Cookie\":\"***\"}"},
    {"json escaped quotes in other values", u"{\"title\":\"a \\\"b\\\": c\",\"token\":\"t\"}",
     u"{\"title\":\"a \\\"b\\\": c\",\"token\":\"***\"}"},
    {"json string values are not names", u"[\"password\",\"x\"] {\"a\":\"password\",\"b\":\"c\"}",
     u"[\"password\",\"x\"] {\"a\":\"password\",\"b\":\"c\"}"},
    {"json x- key header", u"{\"x-tmdb-key\" : \"k\"}", u"{\"x-tmdb-key\" : \"***\"}"},
};

} // namespace

TEST(LogRedactor, FixedPatterns) {
    const LogRedactor redactor;
    for (const auto& c : kPatternCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redactor.scrub(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected));
    }
}

TEST(LogRedactor, RegisteredSecretsAreMaskedInEveryForm) {
    LogRedactor redactor;
    redactor.registerSecret(QStringLiteral("  p@ss w/rd!  ")); // trimmed
    const ScrubCase cases[] = {
        {"as is", u"login with p@ss w/rd! failed", u"login with *** failed"},
        {"percent-encoded", u"url x?q=p%40ss%20w%2Frd%21", u"url x?q=***"},
        {"lower-case hex", u"p%40ss%20w%2frd%21 sent", u"*** sent"},
        {"form-encoded", u"body q=p%40ss+w%2Frd%21", u"body q=***"},
        {"json-escaped slash", u"\"note\":\"p@ss w\\/rd!\"", u"\"note\":\"***\""},
        {"base64", u"blob cEBzcyB3L3JkIQ== end", u"blob *** end"},
        {"base64 inside a basic value", u"user:p@ss w/rd! as dXNlcjpwQHNzIHcvcmQh",
         u"user:*** as dXNlcjp***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redactor.scrub(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected));
    }
}

TEST(LogRedactor, FormEncodedAndBase64FormsOfAnySecret) {
    LogRedactor redactor;
    redactor.registerSecrets(QStringList{QStringLiteral("a~b*c d"), QStringLiteral("s3cr3t-value")});
    const ScrubCase cases[] = {
        {"form-encoded tilde and star", u"body=a%7Eb*c+d&x=1", u"body=***&x=1"},
        {"form-encoded lower-case hex", u"a%7eb*c+d", u"***"},
        {"url-safe base64", u"c=czNjcjN0LXZhbHVl", u"c=***"},
        {"base64 at each alignment", u"eDpzM2NyM3QtdmFsdWU= eHg6czNjcjN0LXZhbHVl eHh4OnMzY3IzdC12YWx1ZQ==",
         u"eDp***U= eHg6*** eHh4On***Q=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redactor.scrub(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected));
    }
}

TEST(LogRedactor, LongerSecretsAreMaskedWhole) {
    LogRedactor redactor;
    redactor.registerSecrets(QStringList{QStringLiteral("abcdef"), QStringLiteral("abcdef123456")});
    EXPECT_EQ(redactor.secrets(), (QStringList{QStringLiteral("abcdef123456"), QStringLiteral("abcdef")}));
    EXPECT_EQ(redactor.scrub(QStringLiteral("x abcdef123456 y abcdef z")), QStringLiteral("x *** y *** z"));
    // Overlapping occurrences leave nothing of either visible.
    redactor.registerSecret(QStringLiteral("xxabcd"));
    EXPECT_EQ(redactor.scrub(QStringLiteral("[xxabcdef123456]")), QStringLiteral("[***]"));
}

TEST(LogRedactor, RegistrationRules) {
    LogRedactor redactor;
    redactor.registerSecret(std::nullopt);
    redactor.registerSecret(QStringLiteral("   "));
    redactor.registerSecret(QStringLiteral("secret1"));
    redactor.registerSecret(QStringLiteral(" secret1 "));
    redactor.registerSecrets(QList<std::optional<QString>>{std::nullopt, QStringLiteral("abc")});
    EXPECT_EQ(redactor.secrets(), QStringList{QStringLiteral("secret1")});
    EXPECT_EQ(redactor.shortSecrets(), QStringList{QStringLiteral("abc")});
    // No upper bound on the number of secrets.
    for (int i = 0; i < 200; ++i)
        redactor.registerSecret(QStringLiteral("token-%1-value").arg(i));
    EXPECT_EQ(redactor.secrets().size(), 201);
    EXPECT_EQ(redactor.scrub(QStringLiteral("a token-0-value b token-199-value")),
              QStringLiteral("a *** b ***"));
}

TEST(LogRedactor, ShortSecretsOnlyInCredentialPositions) {
    LogRedactor redactor;
    redactor.registerSecret(QStringLiteral("abc"));
    const ScrubCase cases[] = {
        {"free text keeps it", u"abc of the abcs", u"abc of the abcs"},
        {"any parameter value", u"list?x=abc&y=abcd", u"list?x=***&y=abcd"},
        {"url path segment", u"http://h/get/abc/list.m3u", u"http://h/get/***/list.m3u"},
        {"path outside a url stays", u"moved to /tmp/abc/x", u"moved to /tmp/abc/x"},
        {"user-info", u"http://bob:abc@h/", u"http://***:***@h/"},
        {"xtream path", u"http://h/live/u/abc/1.ts", u"http://h/live/***/***/1.ts"},
        {"json member", u"{\"password\":\"abc\"}", u"{\"password\":\"***\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redactor.scrub(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected));
    }
}

TEST(LogRedactor, SecretsAndPatternsTogether) {
    LogRedactor redactor;
    redactor.registerSecret(QStringLiteral("hunter22"));
    EXPECT_EQ(
        redactor.scrub(QStringLiteral("E/net: failed http://bob:x@h/a hunter22 | Authorization: Bearer q")),
        QStringLiteral("E/net: failed http://***:***@h/a *** | Authorization: ***"));
}

TEST(LogRedactor, InstanceIsProcessWide) {
    EXPECT_EQ(&LogRedactor::instance(), &LogRedactor::instance());
}
