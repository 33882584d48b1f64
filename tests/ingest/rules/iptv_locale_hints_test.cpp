/*
 * Checks how a language and country pair is normalised, turned into tags, codes and tokens, and
 * then used to score and order channel group names. Most checks are tables of input and expected
 * result, with a trace naming the failing row. French-Canadian depends on the device's time
 * offset, so tests that touch it either pass the offset directly or install a fixed device through
 * the fixture. The other tables avoid that locale and so give the same result on a machine in any
 * time zone.
 */
#include "ingest/rules/iptv_locale_hints.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <ostream>

using namespace zelv;
using namespace std::chrono_literals;

namespace zelv {
// GoogleTest finds this by argument-dependent lookup, so it must sit in the namespace of
// IptvLocale. A failed comparison then prints "fr-CA" instead of raw bytes.
static void PrintTo(const IptvLocale& l, std::ostream* os) {
    *os << l.language.toStdString() << '-' << l.country.toStdString();
}
} // namespace zelv

namespace {

// Decodes as UTF-8 because some names and tokens hold accented or Cyrillic letters.
QString q(const char* s) {
    return QString::fromUtf8(s);
}
QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items)
        out.append(q(s));
    return out;
}
// Leaving out the country gives an empty string, which the tables use for a locale with a language
// only.
IptvLocale loc(const char* lang, const char* country = "") {
    return {q(lang), q(country)};
}

// Installs a fixed device locale and offset for one test.
class DeviceLocaleFixture : public ::testing::Test {
protected:
    // The lambda captures by value because it is stored and called after this function has
    // returned.
    void setDevice(IptvLocale locale, Duration offset) {
        IptvLocaleHints::setDeviceLocaleSource([locale, offset] { return IptvDeviceLocale{locale, offset}; });
    }
    // The source is shared by the whole process, so it is cleared here; otherwise a fixed locale
    // would leak into the tests that run next.
    void TearDown() override { IptvLocaleHints::setDeviceLocaleSource({}); }
};

using IptvLocaleHintsDevice = DeviceLocaleFixture;

} // namespace

TEST(IptvLocaleHints, NormalizeWithOffset) {
    struct Case {
        IptvLocale in;
        Duration offset;
        IptvLocale expected;
    };
    // An offset of 0h already counts as the French side, so fr-CA stays Canadian here only with
    // the negative offset. Language and country codes are replaced independently: "iw" becomes
    // "he" while IL stays, and DD becomes DE while "de" stays.
    const Case cases[] = {
        {loc("fr", "CA"), -5h, loc("fr", "CA")}, // west of Greenwich stays Canadian
        {loc("fr", "CA"), 1h, loc("fr", "FR")},
        {loc("fr", "CA"), 0h, loc("fr", "FR")},
        {loc("FR", "ca"), -5h, loc("fr", "CA")}, // case normalised first
        {loc("iw", "IL"), 0h, loc("he", "IL")},
        {loc("in", "ID"), 0h, loc("id", "ID")},
        {loc("mo"), 0h, loc("ro")},
        {loc("tnf"), 0h, loc("prs")}, // a deprecated three-letter code
        {loc("de", "DD"), 0h, loc("de", "DE")},
        {loc("my", "BU"), 0h, loc("my", "MM")},
        {loc("fr", "FX"), 0h, loc("fr", "FR")},
        {loc("en", "uk"), 0h, loc("en", "UK")}, // UK is not a deprecated country code
        {loc("EN"), 0h, loc("en")},
        {loc("en", "CA"), 1h, loc("en", "CA")}, // only French-Canadian depends on the offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.language.toStdString() + "-" + c.in.country.toStdString());
        EXPECT_EQ(IptvLocaleHints::normalize(c.in, c.offset), c.expected);
    }
}

TEST_F(IptvLocaleHintsDevice, DeviceOffsetDecidesFrenchCanadian) {
    // The calls below pass the same fr-CA each time, so the differing answers can come only from
    // the device offset.
    setDevice(loc("fr", "CA"), -5h);
    EXPECT_EQ(IptvLocaleHints::contentLocale(), loc("fr", "CA"));
    EXPECT_EQ(IptvLocaleHints::regionTagsFor(loc("fr", "CA")), list({"fr", "ca", "qc"}));
    EXPECT_EQ(IptvLocaleHints::matchCode(loc("fr", "CA")), q("CA"));

    // Replacing the source within one test also shows that the answers follow the new device at
    // once, with nothing kept from the earlier one.
    setDevice(loc("fr", "CA"), 1h);
    EXPECT_EQ(IptvLocaleHints::contentLocale(), loc("fr", "FR"));
    EXPECT_EQ(IptvLocaleHints::regionTagsFor(loc("fr", "CA")), list({"fr", "be"}));
    EXPECT_EQ(IptvLocaleHints::matchCode(loc("fr", "CA")), q("FR"));

    setDevice(loc("fr", "CA"), 0h);
    EXPECT_EQ(IptvLocaleHints::contentLocale(), loc("fr", "FR"));
    EXPECT_EQ(IptvLocaleHints::timeZoneOffset(), 0h);
}

TEST(IptvLocaleHints, RegionTags) {
    struct Case {
        IptvLocale locale;
        QStringList expected;
    };
    // Plain French, fr-FR and fr-BE share one list, and GB and UK give both spellings whichever is
    // passed. Australia adds no tag of its own. The "iw" row yields "he", so normalising comes
    // before the tags are built.
    const Case cases[] = {
        {loc("fr", "FR"), list({"fr", "be"})},
        {loc("fr"), list({"fr", "be"})},
        {loc("fr", "BE"), list({"fr", "be"})},
        {loc("en", "GB"), list({"en", "uk", "gb"})},
        {loc("en", "UK"), list({"en", "uk", "gb"})},
        {loc("en", "US"), list({"en", "us"})},
        {loc("en", "AU"), list({"en"})},
        {loc("en"), list({"en"})},
        {loc("de", "AT"), list({"de", "at"})},
        {loc("de"), list({"de"})},
        {loc("iw", "IL"), list({"he", "il"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.language.toStdString() + "-" + c.locale.country.toStdString());
        EXPECT_EQ(IptvLocaleHints::regionTagsFor(c.locale), c.expected);
    }
}

TEST(IptvLocaleHints, MatchCodeAndTokens) {
    // The code is the country in capitals, or the language in capitals when there is no country.
    // "iw" gives HE because it is normalised first.
    EXPECT_EQ(IptvLocaleHints::matchCode(loc("en", "us")), q("US"));
    EXPECT_EQ(IptvLocaleHints::matchCode(loc("fr")), q("FR"));
    EXPECT_EQ(IptvLocaleHints::matchCode(loc("iw")), q("HE"));

    struct Case {
        IptvLocale locale;
        QStringList expected;
    };
    // The order of the tokens is checked too. Where a country is given, its "xx |" token is
    // present once: at the end for FR, GB and SE, but earlier for JP. A language with no country,
    // such as "ko", can yield just its own code.
    const Case cases[] = {
        {loc("fr", "FR"), list({"fr", "france", "french", "francais", "français", "belg", "suisse", "eu | fr",
                                "eu | france", "be |", "fr |"})},
        {loc("ja", "JP"), list({"ja", "japan", "japon", "jp |", "ja |"})},
        {loc("en", "GB"), list({"en", "english", "british", "america", "uk |", "us |", "eu | uk", "eu | en",
                                "au |", "nz |", "gb |"})},
        {loc("sv", "SE"), list({"sv", "se |"})},
        {loc("ko"), list({"ko"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.language.toStdString() + "-" + c.locale.country.toStdString());
        EXPECT_EQ(IptvLocaleHints::tokensFor(c.locale), c.expected);
    }
}

TEST(IptvLocaleHints, ScoreGroup) {
    struct Case {
        const char* group;
        IptvLocale locale;
        int expected;
    };
    // The sums add a leading code, bracket tags and every token found as a substring. In these
    // rows tokens of two to four characters add 2 and longer ones add 4. "EU | FRANCE HD" thus
    // gets 2 for the leading "eu", 2 for "fr", and 4 each for "france", "eu | fr" and "eu |
    // france", making 16. "fr|Kids" misses the token "fr |" for want of a space and stops at 14.
    const Case cases[] = {
        {"FR | CINEMA", loc("fr", "FR"), 16},    // 10 + 2 leading, 2 "fr", 2 "fr |"
        {"[FR] Films", loc("fr", "FR"), 18},     // 16 bracket + 2 "fr"
        {"EU | FRANCE HD", loc("fr", "FR"), 16}, // 2 leading eu, 2 + 4 + 4 + 4 tokens
        {"UK | Sports", loc("fr", "FR"), 0},
        {"[MULTI] Movies", loc("en", "US"), 1},
        {"Entertainment", loc("en", "US"), 2}, // the token "en" is a bare substring
        {"   ", loc("fr", "FR"), 0},
        {"", loc("fr", "FR"), 0},
        {"DE | Sport", loc("de", "AT"), 10},    // 6 for the language's code, 2 "de", 2 "de |"
        {"[DE][AT] Kino", loc("de", "AT"), 34}, // both brackets 16 each + 2 "de"
        {"JP | Anime", loc("ja", "JP"), 16},    // 10 + 4 leading, 2 "jp |" (listed twice, counted once)
        {"multi-lang Films", loc("ko"), 1},
        {"Österreich", loc("de"), 4},
        {"ÖSTERREICH", loc("de"), 4},        // lower-casing covers accented capitals
        {"Русские каналы", loc("ru"), 0},    // non-Latin words are not tokens
        {"Films [FR]", loc("fr", "FR"), 18}, // a bracket tag anywhere: 16 + 2 "fr"
        {"fr|Kids", loc("fr", "FR"), 14},    // 10 + 2 leading without spaces, 2 "fr"
        {"Kids | FR", loc("fr", "FR"), 2},   // a code after the bar is no leading code: 2 "fr"
    };
    // One scorer per locale, kept across that locale's names, gives each the same score.
    std::map<std::pair<QString, QString>, IptvLocaleHints::GroupScorer> scorers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(IptvLocaleHints::scoreGroup(q(c.group), c.locale), c.expected);
        // try_emplace constructs a scorer only for the first row of a locale; later rows reuse it,
        // which would expose any state left over from an earlier name. References into a std::map
        // stay valid as more locales are inserted.
        const IptvLocaleHints::GroupScorer& scorer =
            scorers.try_emplace({c.locale.language, c.locale.country}, c.locale).first->second;
        EXPECT_EQ(scorer.score(q(c.group)), c.expected);
    }
}

TEST_F(IptvLocaleHintsDevice, ScoreGroupFrenchCanadian) {
    // The negative offset is needed: at 0h or later fr-CA would be normalised to fr-FR, and QC and
    // CA would lose their weight as the country.
    setDevice(loc("fr", "CA"), -5h);
    // 10 (qc counts as the country), 4 for a Canadian leading code, 2 for "qc |".
    EXPECT_EQ(IptvLocaleHints::scoreGroup(q("QC | TVA"), loc("fr", "CA")), 16);
    // 10 for the country, 4 for a Canadian leading code, 2 for "ca |".
    EXPECT_EQ(IptvLocaleHints::scoreGroup(q("CA | Sports"), loc("fr", "CA")), 16);
}

TEST_F(IptvLocaleHintsDevice, CompareAndSort) {
    // The device locale equals the one passed explicitly, so both forms of the comparison must
    // agree.
    setDevice(loc("fr", "FR"), 1h);
    const IptvLocale fr = loc("fr", "FR");
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // The result is exactly -1, 0 or 1. A higher score sorts first, so "FR | CINEMA" with 16 comes
    // before "UK | Sports" with 0, and names are compared only when scores tie.
    const Case cases[] = {
        {"FR | CINEMA", "UK | Sports", -1},
        {"UK | Sports", "FR | CINEMA", 1},
        {"arte", "BBC", -1}, // equal scores: case-insensitive
        {"BBC", "arte", 1},
        {"Kids", "kids", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(IptvLocaleHints::compareGroupNames(q(c.a), q(c.b), fr), c.expected);
        EXPECT_EQ(IptvLocaleHints::compareGroupNames(q(c.a), q(c.b)), c.expected); // the device locale
    }

    // Under fr-FR the scores are 18 for "[FR] Films", 16 for "FR | CINEMA" and 0 for the other
    // four. Those four follow alphabetically without regard to case, and the blank name leads them
    // because a space sorts before letters.
    const QStringList names = list({"UK | Sports", "BBC", "[FR] Films", "arte", "FR | CINEMA", "  "});
    EXPECT_EQ(IptvLocaleHints::sortedGroupNames(names),
              list({"[FR] Films", "FR | CINEMA", "  ", "arte", "BBC", "UK | Sports"}));
    // Unlike sorting, ranking drops the names that score 0, so only two of the six remain.
    EXPECT_EQ(IptvLocaleHints::rankGroups(names, fr), list({"[FR] Films", "FR | CINEMA"}));
    EXPECT_EQ(IptvLocaleHints::rankGroups(list({" FR | Kids ", "fr | news"}), fr),
              list({" FR | Kids ", "fr | news"})); // names kept untrimmed
}
