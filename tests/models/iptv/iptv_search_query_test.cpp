#include "models/iptv/iptv_search_query.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

MediaItem film(const QString& title, std::optional<int64_t> year = std::nullopt) {
    MediaItem::Data d;
    d.id = u"f"_s;
    d.title = title;
    d.playUrl = u"http://x"_s;
    d.year = year;
    return MediaItem(std::move(d));
}

MediaItem channel(const QString& title, const QString& streamId, const QString& channelId = {}) {
    MediaItem::Data d;
    d.id = u"c"_s;
    d.title = title;
    d.playUrl = u"http://x"_s;
    d.kind = MediaKind::live;
    d.streamId = streamId;
    if (!channelId.isNull()) d.channelId = channelId;
    return MediaItem(std::move(d));
}

} // namespace

TEST(IptvSearchQuery, Normalize) {
    const std::pair<QString, QString> cases[] = {
        {u"Amélie (2001)"_s, u"amelie 2001"_s},
        {u"Ça va?"_s, u"ca va"_s},
        {u"  A | B  "_s, u"a b"_s},
        {u"Le_Bureau-des.Légendes"_s, u"le bureau des legendes"_s},
        {u"l'été & co"_s, u"l'ete & co"_s}, // marks outside the list stay
        {u"ΣΊΣΥΦΟΣ"_s, u"σίσυφοσ"_s},
        {u"Straße"_s, u"straße"_s}, // as the full-text index folds it
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(IptvSearchQuery::normalize(in), want) << in.toStdString();
        EXPECT_EQ(IptvSearchQuery::normalize(want), want); // idempotent
    }
}

// The haystack is its present parts joined by blanks, then normalised: folded part by part,
// it must read the same where a part starts or ends with a mark, a surrogate or punctuation.
TEST(IptvSearchQuery, HayReadsAsItsJoinedPartsNormalised) {
    const QString high(QChar(0xD83D)), low(QChar(0xDE00));
    const IptvSearchQuery::HayFields cases[] = {
        {.title = u"FR: Cha\u00eene 1"_s,
         .channelName = u"Cha\u00eene"_s,
         .group = u"FR | Infos"_s,
         .channelId = u"c1.fr"_s,
         .epgChannelId = u"c1.fr"_s},
        {.title = u"Caf\u00e9"_s, .channelName = u"\u0301Noir"_s, .group = u"(Group)"_s},
        {.title = u"A"_s + high, .channelName = low + u"B"_s, .group = high + low, .subtitle = u""_s},
        {.title = u"\U0001F600 \u00c9T\u00c9"_s, .streamId = u"--"_s, .year = u"1999"_s},
        {.title = u"\u0130stanbul \u03a3\u038a\u03a3"_s,
         .channelName = u"  "_s,
         .group = u"\u041c\u043e\u0441"_s},
        {.title = QString(), .group = u"Only"_s},
        {.title = QString()},
    };
    for (const auto& f : cases) {
        QString joined = f.title;
        for (const auto* part :
             {&f.group, &f.subtitle, &f.channelName, &f.streamId, &f.channelId, &f.epgChannelId, &f.year})
            if (*part) joined += u' ' + **part;
        const QString want = IptvSearchQuery::normalize(joined);
        const QString got = IptvSearchQuery::hay(f);
        EXPECT_EQ(got, want) << joined.toStdString();
        EXPECT_EQ(got.isNull(), want.isNull()) << joined.toStdString();
    }
}

TEST(IptvSearchQuery, TokensAndMatchExpression) {
    EXPECT_EQ(IptvSearchQuery::tokens(u"l'été"_s), (QStringList{u"l"_s, u"ete"_s}));
    EXPECT_TRUE(IptvSearchQuery::tokens(u"--"_s).isEmpty());
    EXPECT_TRUE(IptvSearchQuery::tokens(QString()).isEmpty());
    EXPECT_EQ(IptvSearchQuery::tokens(u"Москва 24"_s), (QStringList{u"москва"_s, u"24"_s}));
    EXPECT_EQ(IptvSearchQuery::ftsMatchQuery(u"C'est la vie!"_s), u"\"c\"* \"est\"* \"la\"* \"vie\"*"_s);
    EXPECT_EQ(IptvSearchQuery::ftsMatchQuery(u"Le Bureau des Légendes"_s),
              u"\"le\"* \"bureau\"* \"des\"* \"legendes\"*"_s);
    EXPECT_EQ(IptvSearchQuery::ftsMatchQuery(u"?!"_s), QString());
}

TEST(IptvSearchQuery, YearTokenAndRankTitle) {
    EXPECT_EQ(IptvSearchQuery::yearToken(film(u"Heat - 1995"_s)), u"1995"_s);
    EXPECT_FALSE(IptvSearchQuery::yearToken(film(u"Heat 1995"_s)).has_value());
    EXPECT_EQ(IptvSearchQuery::yearToken(film(u"Heat"_s, 1995)), u"1995"_s);
    EXPECT_EQ(IptvSearchQuery::rankTitle(film(u"Heat"_s, 1995)), u"heat 1995"_s);
    EXPECT_EQ(IptvSearchQuery::rankTitle(film(u"Heat (1995)"_s, 1995)), u"heat 1995"_s); // year not repeated
    EXPECT_EQ(IptvSearchQuery::rankTitle(film(u"EN: The Thing [VOSTFR] – 1982"_s)), u"the thing 1982"_s);
    EXPECT_EQ(IptvSearchQuery::displayTitleFor(u"IT: Roma"_s),
              u"IT: Roma"_s); // "it" with a colon is no language
    EXPECT_EQ(IptvSearchQuery::displayTitleFor(u"IT | Roma"_s), u"Roma"_s);
}

// The tag noise goes only with a tag word inside brackets, in any case; the word elsewhere,
// or brackets without one, leave the title as it is. Beyond ASCII the pattern's own case
// folding decides ("ſ" reads as "s").
TEST(IptvSearchQuery, DisplayTitleDropsBracketedTagWords) {
    const std::pair<QString, QString> cases[] = {
        {u"Heat (1995)"_s, u"Heat (1995)"_s},
        {u"Heat (VOSTFR) - 1995"_s, u"Heat"_s},
        {u"Heat [multi-sub]"_s, u"Heat"_s},
        {u"Heat [MultiSub] x"_s, u"Heat x"_s},
        {u"Heat (Nf)"_s, u"Heat"_s},
        {u"Heat (vf) (HD)"_s, u"Heat (HD)"_s},
        {u"Infinity (HD)"_s, u"Infinity (HD)"_s},
        {u"Vo Sub (HD)"_s, u"Vo Sub (HD)"_s},
        {u"FR - Le Film (2019)"_s, u"Le Film (2019)"_s},
        {u"Amélie (VF)"_s, u"Amélie"_s},
        {u"Heat (ſub)"_s, u"Heat"_s},
        {u"Heat (sux)"_s, u"Heat (sux)"_s},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(IptvSearchQuery::displayTitleFor(in), want) << in.toStdString();
}

// A prefix's language is remembered by its letters whatever their case; the separator rule of
// "it" still applies to each title.
TEST(IptvSearchQuery, LanguageFromTitleByPrefix) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"FR: A"_s, u"fr"_s},        {u"fr | B"_s, u"fr"_s},        {u"Fr - C"_s, u"fr"_s},
        {u"IT | Roma"_s, u"it"_s},    {u"IT: Roma"_s, std::nullopt}, {u"it | Roma"_s, u"it"_s},
        {u"EN: A"_s, u"en"_s},        {u"ENG: A"_s, u"en"_s},        {u"ZZ: A"_s, u"zz"_s},
        {u"zz | A"_s, u"zz"_s},       {u"FR A"_s, std::nullopt},     {u"ZZQ: A"_s, std::nullopt},
        {u"zzq | A"_s, std::nullopt},
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [in, want] : cases)
            EXPECT_EQ(IptvSearchQuery::languageFromTitle(in), want) << in.toStdString() << " pass " << pass;
}

TEST(IptvSearchQuery, Scores) {
    EXPECT_EQ(IptvSearchQuery::scoreNorm(u"heat 1995"_s, {u"heat"_s}), 125);
    EXPECT_EQ(IptvSearchQuery::scoreNorm(u"the heat"_s, {u"heat"_s}), 96);
    EXPECT_EQ(IptvSearchQuery::scoreNorm(u"the heat"_s, {u"heat"_s, u"missing"_s}), 0);
    EXPECT_GE(IptvSearchQuery::scoreItem(u"101"_s, channel(u"News"_s, u"101"_s)), 1000);
    EXPECT_EQ(IptvSearchQuery::relevance(u"101"_s, channel(u"News"_s, u"101"_s)), 0);
    EXPECT_GE(IptvSearchQuery::scoreItem(u"101"_s, channel(u"News"_s, u"1015"_s)), 500);
    EXPECT_EQ(IptvSearchQuery::relevance(u"101"_s, channel(u"News"_s, u"1015"_s)), 1);
    EXPECT_GE(IptvSearchQuery::scoreItem(u"101"_s, channel(u"News"_s, u"9"_s, u" 101 "_s)), 1000);
    EXPECT_EQ(IptvSearchQuery::relevance(u"   "_s, film(u"Heat"_s)), 99);
    EXPECT_EQ(IptvSearchQuery::relevance(u"heat"_s, film(u"Heat"_s)), 0);
    EXPECT_EQ(IptvSearchQuery::relevance(u"zzz"_s, film(u"Heat"_s)), 99);
}

TEST(IptvSearchQuery, MatchesFieldsNeedsEveryToken) {
    const QList<std::optional<QString>> fields{u"Ελλάδα Live"_s, std::nullopt, u"News"_s};
    EXPECT_TRUE(IptvSearchQuery::matchesFields(u"ελλάδα news"_s, fields));
    EXPECT_FALSE(IptvSearchQuery::matchesFields(u"ελλάδα sport"_s, fields));
    // A query without tokens matches nothing.
    EXPECT_FALSE(IptvSearchQuery::matchesFields(u"?!"_s, fields));
}
