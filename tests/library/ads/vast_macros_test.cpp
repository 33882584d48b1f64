// Macro expansion of tracking URLs on fixed random digits and a fixed clock: shared cache
// busters, any-case names, encoding, unknown macros kept, and what the content address tells.

#include "library/ads/vast_macros.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace std::chrono_literals;

namespace {

// Both sources return the same value on every call, so expansions can be compared as whole
// strings. The default clock is in microseconds and stands for 2023-11-14T22:13:20.123Z.
VastMacroSources fixed(int digits, int64_t micros = 1'700'000'000'123'000) {
    return {[digits] { return digits; }, [micros] { return micros; }};
}

// The 90 s playhead and the player flags true, false, false show up in the table below as
// 00:01:30.000 and "muted,normal,paused", both percent-encoded.
VastMacroContext context(const QString& contentUrl = QStringLiteral("http://cdn.test/film.mp4"),
                         int digits = 12345678) {
    return VastMacroContext::now(QStringLiteral("id 1"), 90s, contentUrl,
                                 VastMacros::playerState(true, false, false), fixed(digits));
}

} // namespace

TEST(VastMacros, Expansion) {
    struct Case {
        const char* name;
        QString url;
        QString expected;
        // Left unset, an [ERRORCODE] in the address still expands, to 900.
        std::optional<QString> error = std::nullopt;
        VastDuration adPlayhead = 0ms;
    };
    // Values are percent-encoded as they go in: the colons of 00:00:12.300 become %3A, the commas
    // of a list %2C and the space in "id 1" %20. A known macro without a value, such as [IFA],
    // becomes nothing, while an unknown one keeps its brackets.
    const QList<Case> cases = {
        {"one buster in every place", QStringLiteral("http://t.test/p?a=[CACHEBUSTING]&b=[RANDOM]"),
         QStringLiteral("http://t.test/p?a=12345678&b=12345678")},
        {"any case", QStringLiteral("http://t.test/p?a=[cachebusting]"),
         QStringLiteral("http://t.test/p?a=12345678")},
        {"unknown macros stay", QStringLiteral("http://t.test/p?n=[ADCOUNT]&g=[GDPRCONSENT]"),
         QStringLiteral("http://t.test/p?n=[ADCOUNT]&g=[GDPRCONSENT]")},
        {"error code and playhead", QStringLiteral("http://t.test/e?c=[ERRORCODE]&t=[ADPLAYHEAD]"),
         QStringLiteral("http://t.test/e?c=405&t=00%3A00%3A12.300"), QStringLiteral("405"), 12300ms},
        {"default error code", QStringLiteral("http://t.test/e?c=[ERRORCODE]"),
         QStringLiteral("http://t.test/e?c=900")},
        {"percent form", QStringLiteral("http://t.test/p?a=%%CACHEBUSTER%%&b=[CACHEBUSTER]"),
         QStringLiteral("http://t.test/p?a=12345678&b=12345678")},
        {"player state", QStringLiteral("http://t.test/s?s=[PLAYERSTATE]"),
         QStringLiteral("http://t.test/s?s=muted%2Cnormal%2Cpaused")},
        {"content id encoded", QStringLiteral("http://t.test/c?id=[CONTENTID]&p=[CONTENTPLAYHEAD]"),
         QStringLiteral("http://t.test/c?id=id%201&p=00%3A01%3A30.000")},
        {"fixed values", QStringLiteral("[PAGEURL]|[VASTVERSIONS]|[CLIENTUA]|[IFA]|[PLAYERSIZE]"),
         QStringLiteral("0|2%2C3%2C4%2C4.1%2C4.2|ZELV||1920x1080")},
        {"time stamp", QStringLiteral("[TIMESTAMP]"), QStringLiteral("2023-11-14T22%3A13%3A20.123Z")},
    };
    const VastMacroContext c = context();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(replaceVastMacros(k.url, c, k.error, k.adPlayhead), k.expected);
    }
    // A new context draws new digits.
    EXPECT_EQ(replaceVastMacros(QStringLiteral("[RANDOM]"), context({}, 99999999), std::nullopt, 0ms),
              u"99999999");
}

TEST(VastMacros, TheContentAddressCarriesNoCredentials) {
    struct Case {
        QString url;
        QString expected;
    };
    // In the first address the two path parts between "movie" and the file name go, along with the
    // query. The second loses its user info, query and fragment. Local files give an empty string,
    // so their paths are not told.
    const QList<Case> cases = {
        {QStringLiteral("http://host.test/movie/user/secret/7.mp4?token=abc"),
         QStringLiteral("http://host.test/movie/7.mp4")},
        {QStringLiteral("https://me:pw@cdn.test/a/b.m3u8?x=1#f"),
         QStringLiteral("https://cdn.test/a/b.m3u8")},
        {QStringLiteral("file:///home/u/film.mkv"), QString()},
        {QStringLiteral("/home/u/film.mkv"), QString()},
        {QString(), QString()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.url.toStdString());
        EXPECT_EQ(VastMacros::contentUriForAds(k.url), k.expected);
    }
    // A query in what remains is encoded.
    const VastMacroContext c = context(QStringLiteral("http://cdn.test/a/b.mp4"));
    EXPECT_EQ(VastMacros::expand(QStringLiteral("[CONTENTURI]"), c), u"http%3A%2F%2Fcdn.test%2Fa%2Fb.mp4");
}

TEST(VastMacros, Formats) {
    EXPECT_EQ(VastMacros::playhead(5500ms), u"00:00:05.500");
    // Hours are not folded into days: 123 hours stay 123 and the field grows past two digits.
    EXPECT_EQ(VastMacros::playhead(std::chrono::hours(123) + 4min + 5s + 6ms), u"123:04:05.006");
    // The fraction takes six digits here because 456 microseconds are left over; the table above,
    // with whole milliseconds, gets three.
    EXPECT_EQ(VastMacros::timestamp(1'700'000'000'123'456), u"2023-11-14T22:13:20.123456Z");
    EXPECT_EQ(VastMacros::cacheBuster(10000000), u"10000000");
    // No sources are passed, so the digits are not fixed here, and fifty draws check the range:
    // eight characters and at least 10000000 means no leading zero.
    for (int i = 0; i < 50; ++i) {
        const VastMacroContext c = VastMacroContext::now({}, 0ms, {}, {});
        ASSERT_EQ(c.cacheBuster.size(), 8);
        EXPECT_GE(c.cacheBuster.toInt(), 10000000);
    }
}
