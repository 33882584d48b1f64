/*
 * Checks the text side of IPTV search: folding text to a normal form, joining an item's fields
 * into one haystack, cutting queries into tokens, cleaning titles and ranking matches. The
 * haystack tests use normalize as their yardstick: they join the parts by hand, normalise the
 * result and expect the same text, so a change in normalize itself shows up in the tests with
 * literal values. The tests share no state, but one of them runs many haystacks through a single
 * arena and memo.
 */
#include "models/iptv/iptv_search_query.h"

#include "base/text_arena.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// Kind is left at its default. Without a year argument the year stays unset, so it can then come
// only from the title.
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
    // The default argument is a null QString, so channelId stays unset for channels without one;
    // an empty but non-null text would be stored.
    if (!channelId.isNull()) d.channelId = channelId;
    return MediaItem(std::move(d));
}

} // namespace

TEST(IptvSearchQuery, Normalize) {
    // Case and Latin accents fold, listed marks turn into blanks, and runs of blanks shrink to one
    // with none at the ends: "  A | B  " gives "a b". Greek is lower-cased but keeps its accent,
    // and a capital sigma becomes σ even at the end of a word, where lower-casing by context would
    // give ς.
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
    // Initialisers must follow the declaration order of the fields, which is not the join order:
    // group is joined before channelName. So the surrogate case reads "A" with the first half, the
    // whole pair, then the second half with "B", and the halves must not merge across the blanks.
    // In the case before it, the accent that opens channelName folds away, giving "cafe group
    // noir".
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
        // This loop spells out the join order: title, group, subtitle, channelName, streamId,
        // channelId, epgChannelId, year. The title is taken even when null, while an unset part
        // adds neither text nor blank. A part that is set but empty adds a blank, which normalize
        // collapses.
        QString joined = f.title;
        for (const auto* part :
             {&f.group, &f.subtitle, &f.channelName, &f.streamId, &f.channelId, &f.epgChannelId, &f.year})
            if (*part) joined += u' ' + **part;
        const QString want = IptvSearchQuery::normalize(joined);
        const QString got = IptvSearchQuery::hay(f);
        EXPECT_EQ(got, want) << joined.toStdString();
        // QString compares null and empty as equal, so the line above cannot tell them apart. The
        // last case, a null title with no parts, needs this check of its own.
        EXPECT_EQ(got.isNull(), want.isNull()) << joined.toStdString();
    }
}

// The haystack is written a run of letters and digits at a time: each kind of unit (blanks,
// punctuation, the ends of the letter and digit ranges and the units beside them, accents, a
// dropped mark, a surrogate pair) at every position of parts around the run size, in the title
// and in a later part, reads as the joined parts normalised.
TEST(IptvSearchQuery, HayIsTheSameWhereverAUnitStands) {
    // Several entries sit just outside a range: @ and [ beside A to Z, ` and { beside a to z, /
    // and : beside 0 to 9. Two entries are two units long, the double blank and the surrogate
    // pair. The null unit counts because the literal carries its length.
    const QString specials[] = {
        u" "_s,      u"  "_s,     u"|"_s,      u"-"_s,      u"\u00a0"_s,     u"@"_s,      u"["_s,
        u"`"_s,      u"{"_s,      u"/"_s,      u":"_s,      u"A"_s,          u"Z"_s,      u"0"_s,
        u"9"_s,      u"\u00e9"_s, u"\u00c9"_s, u"\u0301"_s, u"\U0001F600"_s, u"\u2022"_s, u"\u00ad"_s,
        u"\u00df"_s, u"\u00ee"_s, u"&"_s,      u"\t"_s,     u"\u0000"_s,     u"\u00ff"_s, u"\u0100"_s};
    // Upper case, lower case and digits are mixed, so a run copied without lower-casing would
    // show. Length 4 with "|" at position 2 gives "aB|z", which normalises to "ab z".
    const QString filler = u"aB3zQ09y"_s;
    for (const QString& special : specials) {
        // Length counts pieces, not units, so a two-unit special makes a text of up to 20 units.
        // The 28 specials over 190 positions make 5320 haystacks.
        for (int length = 1; length <= 19; ++length) {
            for (int at = 0; at < length; ++at) {
                QString s;
                for (int i = 0; i < length; ++i)
                    s += i == at ? special : QString(filler[i % filler.size()]);
                const IptvSearchQuery::HayFields f{
                    .title = s, .channelName = u"x"_s + s, .group = s + u"."_s};
                const QString joined = s + u' ' + s + u"." + u" x"_s + s;
                // ASSERT leaves the test at the first mismatch, which for a given special is the
                // shortest failing length with the earliest position; EXPECT could print thousands
                // of failures.
                ASSERT_EQ(IptvSearchQuery::hay(f), IptvSearchQuery::normalize(joined))
                    << "length " << length << " at " << at;
            }
        }
    }
}

// Every unit of Latin-1 and the blocks after it, alone, between letters, beside blanks and
// beside a mark that folds away, in the title and in a later part: the haystack reads as its
// joined parts normalised.
TEST(IptvSearchQuery, HayOfEveryUnitBeyondAsciiReadsAsItsPartsNormalised) {
    // The range ends just before U+0300, where the combining marks begin, and holds 640 units.
    for (char16_t u = 0x80; u < 0x300; ++u) {
        const QString c(QChar{u});
        // For é the shapes fold to "e", "aeb", "e 1", "ex" and "ee": the loose accent must vanish
        // without splitting the word.
        const QString shapes[] = {c, u"a"_s + c + u"B"_s, u" "_s + c + u" 1"_s, c + u"\u0301x"_s, c + c};
        for (const QString& s : shapes) {
            const IptvSearchQuery::HayFields f{.title = s, .channelName = s + u"-"_s, .group = u"G"_s + s};
            const QString joined = s + u' ' + u"G"_s + s + u' ' + s + u"-"_s;
            ASSERT_EQ(IptvSearchQuery::hay(f), IptvSearchQuery::normalize(joined)) << int(u);
        }
    }
}

// A part that is the very text of the one before it (a channel's id is mostly its guide id) is
// written as a copy of that part's units: the haystack reads the same as with a text of its own,
// whatever stands before the two, at their ends or in between.
TEST(IptvSearchQuery, HayOfARepeatedPartReadsAsItsJoinedPartsNormalised) {
    // Parts with blanks, marks or accents at their ends are the hard ones, since exactly one blank
    // may stand between the two copies: "-x-" twice reads "x x", and the lone accent twice leaves
    // nothing at all.
    const QString parts[] = {u"c1.fr"_s, u" c1 "_s,        u"!!"_s,  u"\u0301"_s, u"Cha\u00eene"_s,
                             u"a  b"_s,  u"\U0001F600x"_s, u"-x-"_s, u"Z"_s,      u"\u00a0y\u00a0"_s};
    // What stands in front decides whether a blank is due before the first part. Null, blank and
    // lone-accent titles fold to nothing, so without a group the part opens the haystack.
    const QString titles[] = {QString(), u"  "_s, u"T"_s, u"(T)"_s, u"\u0301"_s};
    for (const QString& part : parts) {
        for (const QString& title : titles) {
            for (const bool group : {false, true}) {
                QString copy = part;
                // Copying a QString shares its buffer; detach is what gives the copy equal units
                // at another address.
                copy.detach();
                // These two ids are neighbours in the join order, and here both share the buffer
                // of part, so the second is the very text of the first.
                IptvSearchQuery::HayFields shared{.title = title, .channelId = part, .epgChannelId = part};
                if (group) shared.group = u"G."_s;
                IptvSearchQuery::HayFields own = shared;
                own.epgChannelId = copy;
                // These two checks guard the setup: if the fields did not share a buffer, or the
                // copy did, the expectations below could pass without trying both situations.
                ASSERT_EQ(shared.channelId->constData(), shared.epgChannelId->constData());
                ASSERT_NE(own.channelId->constData(), own.epgChannelId->constData());
                const QString joined = title + (group ? u" G."_s : QString()) + u' ' + part + u' ' + part;
                const QString want = IptvSearchQuery::normalize(joined);
                EXPECT_EQ(IptvSearchQuery::hay(shared), want) << joined.toStdString();
                EXPECT_EQ(IptvSearchQuery::hay(own), want) << joined.toStdString();
            }
        }
    }
}

// Hays made in turn through one memo (a plan's listings) read as those made alone, whatever the
// group before: the same group again after a title or none, a group of blanks, one beyond
// ASCII, one that ends in a blank run, and a subtitle that is the group's own text.
TEST(IptvSearchQuery, HaysThroughOneMemoReadAsHaysMadeAlone) {
    // The order matters: the same group comes twice running, then one of blanks, then the first
    // again after others came between. The list is walked anew for each title, so "Z | " is
    // followed by "FR | Infos 1" under the next title.
    const QString groups[] = {u"FR | Infos 1"_s, u"FR | Infos 1"_s, u"  "_s,         u"Caf\u00e9 --"_s,
                              u"FR | Infos 1"_s, u"\u0301x"_s,      u"\U0001F600"_s, u"Z | "_s};
    const QString titles[] = {u"Cha\u00eene 1"_s, QString(), u"  "_s, u"\u0301"_s, u"T"_s};
    TextArena arena;
    // One memo and one arena live through 160 haystacks (2 rounds, 5 titles, 8 groups, with and
    // without subtitle), so anything wrongly kept from an earlier haystack can show in a later
    // one. The second round starts with a memo already used.
    IptvSearchQuery::HayMemo memo;
    for (int round = 0; round < 2; ++round) {
        for (const QString& title : titles) {
            for (const QString& group : groups) {
                for (const bool subtitle : {false, true}) {
                    const IptvSearchQuery::HayViews v{.title = title,
                                                      .group = group,
                                                      .subtitle =
                                                          subtitle ? QStringView(group) : QStringView(),
                                                      .channelName = u"c1"_s};
                    // The subtitle belongs between group and channel name: title "T" with "Z | "
                    // as both group and subtitle normalises to "t z z c1".
                    const QString joined =
                        title + u' ' + group + (subtitle ? u' ' + group : QString()) + u" c1"_s;
                    const QString got = IptvSearchQuery::hayIn(arena, v, &memo);
                    // Comparing with the call without a memo first tells the two kinds of mismatch
                    // apart: if this passes and the next line fails, the memo is not the cause.
                    ASSERT_EQ(got, IptvSearchQuery::hayIn(arena, v)) << joined.toStdString();
                    ASSERT_EQ(got, IptvSearchQuery::normalize(joined)) << joined.toStdString();
                }
            }
        }
    }
}

TEST(IptvSearchQuery, TokensAndMatchExpression) {
    // An apostrophe survives normalize, as in "l'ete & co", yet splits tokens: "l'été" gives "l"
    // and "ete", with the accents already folded. Text without letters or digits gives an empty
    // list, as does a null string.
    EXPECT_EQ(IptvSearchQuery::tokens(u"l'été"_s), (QStringList{u"l"_s, u"ete"_s}));
    EXPECT_TRUE(IptvSearchQuery::tokens(u"--"_s).isEmpty());
    EXPECT_TRUE(IptvSearchQuery::tokens(QString()).isEmpty());
    EXPECT_EQ(IptvSearchQuery::tokens(u"Москва 24"_s), (QStringList{u"москва"_s, u"24"_s}));
    // Each token is quoted and followed by a star, which full-text query syntax reads as a prefix,
    // so "vie"* also finds "vies". The quotes keep a typed word from being read as an operator.
    EXPECT_EQ(IptvSearchQuery::ftsMatchQuery(u"C'est la vie!"_s), u"\"c\"* \"est\"* \"la\"* \"vie\"*"_s);
    EXPECT_EQ(IptvSearchQuery::ftsMatchQuery(u"Le Bureau des Légendes"_s),
              u"\"le\"* \"bureau\"* \"des\"* \"legendes\"*"_s);
    // Without tokens the expression is empty, not a quoted empty word, so a caller can tell that
    // there is nothing to look up.
    EXPECT_EQ(IptvSearchQuery::ftsMatchQuery(u"?!"_s), QString());
}

TEST(IptvSearchQuery, YearTokenAndRankTitle) {
    // A year in the title is taken after a dash but not after a mere blank; a year set on the item
    // is used although its title has none.
    EXPECT_EQ(IptvSearchQuery::yearToken(film(u"Heat - 1995"_s)), u"1995"_s);
    EXPECT_FALSE(IptvSearchQuery::yearToken(film(u"Heat 1995"_s)).has_value());
    EXPECT_EQ(IptvSearchQuery::yearToken(film(u"Heat"_s, 1995)), u"1995"_s);
    // The rank title is the cleaned title, normalised, with the year appended unless it is there
    // already. For "EN: The Thing [VOSTFR] – 1982" the prefix, the tag and the dash with its year
    // go, then 1982 is put back; normalize alone would keep the long dash.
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
    // Removing a tag also closes the gap: "Heat [MultiSub] x" becomes "Heat x". HD is no tag word
    // here, so "(HD)" stays even beside a "(vf)" that goes. "Infinity" holds the letters nf, but
    // not as a word in brackets, and "(sux)" is a near miss of sub that must stay. A language
    // prefix is dropped as well.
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
    // Two letters are accepted even when they name no known language, as zz, while three must be
    // known: ENG maps to en and ZZQ gives none. Without a separator there is no prefix, as in "FR
    // A".
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"FR: A"_s, u"fr"_s},        {u"fr | B"_s, u"fr"_s},        {u"Fr - C"_s, u"fr"_s},
        {u"IT | Roma"_s, u"it"_s},    {u"IT: Roma"_s, std::nullopt}, {u"it | Roma"_s, u"it"_s},
        {u"EN: A"_s, u"en"_s},        {u"ENG: A"_s, u"en"_s},        {u"ZZ: A"_s, u"zz"_s},
        {u"zz | A"_s, u"zz"_s},       {u"FR A"_s, std::nullopt},     {u"ZZQ: A"_s, std::nullopt},
        {u"zzq | A"_s, std::nullopt},
    };
    // In the second pass each prefix has been seen before, and the answers must not change. "IT:
    // Roma" right after "IT | Roma" would wrongly give "it" if a remembered answer skipped the
    // separator rule.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [in, want] : cases)
            EXPECT_EQ(IptvSearchQuery::languageFromTitle(in), want) << in.toStdString() << " pass " << pass;
}

TEST(IptvSearchQuery, Scores) {
    // Higher is better: a query word at the start of the title scores 125 here and one after
    // another word 96. One missing token makes the whole score 0, even though heat was found.
    EXPECT_EQ(IptvSearchQuery::scoreNorm(u"heat 1995"_s, {u"heat"_s}), 125);
    EXPECT_EQ(IptvSearchQuery::scoreNorm(u"the heat"_s, {u"heat"_s}), 96);
    EXPECT_EQ(IptvSearchQuery::scoreNorm(u"the heat"_s, {u"heat"_s, u"missing"_s}), 0);
    // A query equal to an id scores at least 1000, and one that only starts it, 101 in 1015, at
    // least 500. Relevance runs the other way: 0 for the exact id, 1 for its start and 99 for no
    // match.
    EXPECT_GE(IptvSearchQuery::scoreItem(u"101"_s, channel(u"News"_s, u"101"_s)), 1000);
    EXPECT_EQ(IptvSearchQuery::relevance(u"101"_s, channel(u"News"_s, u"101"_s)), 0);
    EXPECT_GE(IptvSearchQuery::scoreItem(u"101"_s, channel(u"News"_s, u"1015"_s)), 500);
    EXPECT_EQ(IptvSearchQuery::relevance(u"101"_s, channel(u"News"_s, u"1015"_s)), 1);
    // The stream id 9 does not match, so the score must come from the channel id, whose outer
    // blanks are ignored.
    EXPECT_GE(IptvSearchQuery::scoreItem(u"101"_s, channel(u"News"_s, u"9"_s, u" 101 "_s)), 1000);
    EXPECT_EQ(IptvSearchQuery::relevance(u"   "_s, film(u"Heat"_s)), 99);
    EXPECT_EQ(IptvSearchQuery::relevance(u"heat"_s, film(u"Heat"_s)), 0);
    EXPECT_EQ(IptvSearchQuery::relevance(u"zzz"_s, film(u"Heat"_s)), 99);
}

TEST(IptvSearchQuery, MatchesFieldsNeedsEveryToken) {
    // Tokens may be found in different fields, ελλάδα in the first and news in the third, and the
    // unset field between them is passed over. Greek keeps its accent when folded, so the query
    // carries it too.
    const QList<std::optional<QString>> fields{u"Ελλάδα Live"_s, std::nullopt, u"News"_s};
    EXPECT_TRUE(IptvSearchQuery::matchesFields(u"ελλάδα news"_s, fields));
    EXPECT_FALSE(IptvSearchQuery::matchesFields(u"ελλάδα sport"_s, fields));
    // A query without tokens matches nothing.
    EXPECT_FALSE(IptvSearchQuery::matchesFields(u"?!"_s, fields));
}

// Search texts are stored with the rows and compared with texts folded later: the normal form,
// the rank titles and the haystacks of texts with every kind of blank, case rule and mark stay
// what they are (values taken from the code before its fast paths).
TEST(IptvSearchQuery, SearchTextsOfTrickyInputsStayPinned) {
    struct Case {
        QString in;
        QString normalized;
        // Ranked as vod, a title loses its language prefix and bracketed tag words but keeps
        // quality words: "FR: Chaîne 12 HD" gives "chaine 12 hd".
        QString vodRankTitle;
        // Ranked as live, it loses the prefix and quality words but keeps tag words: the same
        // input gives "chaine 12", while "Heat (VOSTFR) - 1995" gives "heat vostfr 1995".
        QString liveRankTitle;
        QString hayOfChannel; // the input as title, channel name, group and channel id
        QString hayOfParts;   // the input as group, stream id and year beside other parts
    };
    // No-break, ideographic and line separator characters fold to a plain blank, while the
    // zero-width space stays and a leading byte order mark goes. U+0085 stays in the normal form
    // but is cut from the end of rank titles. Ligatures and full-width letters are not taken
    // apart, the latter only lower-cased, yet the Kelvin and ohm signs become k and ω. Lone
    // surrogates pass through unchanged. ǖ keeps its marks, although à folds to a.
    const Case cases[] = {
        {u""_s, u""_s, u""_s, u""_s, u"g x c"_s, u"t"_s},
        {u"   "_s, u""_s, u""_s, u""_s, u"g x c"_s, u"t"_s},
        {u"\u00a0\u2003\u0009\u3000"_s, u""_s, u""_s, u""_s, u"g x c"_s, u"t"_s},
        {u"FR: Cha\u00eene 12 HD"_s, u"fr chaine 12 hd"_s, u"chaine 12 hd"_s, u"chaine 12"_s,
         u"fr chaine 12 hd g fr chaine 12 hd fr chaine 12 hd x c fr chaine 12 hd"_s,
         u"t fr chaine 12 hd fr chaine 12 hd fr chaine 12 hd"_s},
        {u"\uff26\uff32\uff5c\uff23\uff41\uff4e\uff41\uff4c\uff0b \uff28\uff24"_s,
         u"\uff46\uff52\uff5c\uff43\uff41\uff4e\uff41\uff4c\uff0b \uff48\uff44"_s,
         u"\uff46\uff52\uff5c\uff43\uff41\uff4e\uff41\uff4c\uff0b \uff48\uff44"_s,
         u"\uff46\uff52\uff5c\uff43\uff41\uff4e\uff41\uff4c\uff0b \uff48\uff44"_s,
         u"\uff46\uff52\uff5c\uff43\uff41\uff4e\uff41\uff4c\uff0b \uff48\uff44 g \uff46\uff52\uff5c\uff43\uff41\uff4e\uff41\uff4c\uff0b \uff48\uff44 \uff46\uff52\uff5c\uff43\uff41\uff4e\uff41\uff4c\uff0b \uff48\uff44 x c \uff46\uff52\uff5c\uff43\uff41\uff4e\uff41\uff4c\uff0b \uff48\uff44"_s,
         u"t \uff46\uff52\uff5c\uff43\uff41\uff4e\uff41\uff4c\uff0b \uff48\uff44 \uff46\uff52\uff5c\uff43\uff41\uff4e\uff41\uff4c\uff0b \uff48\uff44 \uff46\uff52\uff5c\uff43\uff41\uff4e\uff41\uff4c\uff0b \uff48\uff44"_s},
        {u"\u0130stanbul TV \u0130\u0307"_s, u"istanbul tv i"_s, u"istanbul tv i"_s, u"istanbul tv i"_s,
         u"istanbul tv i g istanbul tv i istanbul tv i x c istanbul tv i"_s,
         u"t istanbul tv i istanbul tv i istanbul tv i"_s},
        {u"STRASSE \u00df \u1e9e Stra\u00dfe"_s, u"strasse \u00df \u00df stra\u00dfe"_s,
         u"strasse \u00df \u00df stra\u00dfe"_s, u"strasse \u00df \u00df stra\u00dfe"_s,
         u"strasse \u00df \u00df stra\u00dfe g strasse \u00df \u00df stra\u00dfe strasse \u00df \u00df stra\u00dfe x c strasse \u00df \u00df stra\u00dfe"_s,
         u"t strasse \u00df \u00df stra\u00dfe strasse \u00df \u00df stra\u00dfe strasse \u00df \u00df stra\u00dfe"_s},
        {u"Cafe\u0301 Noir \u0301lead"_s, u"cafe noir lead"_s, u"cafe noir lead"_s, u"cafe noir lead"_s,
         u"cafe noir lead g cafe noir lead cafe noir lead x c cafe noir lead"_s,
         u"t cafe noir lead cafe noir lead cafe noir lead"_s},
        {u"e\u0301\u0301 \u0300"_s, u"e"_s, u"e"_s, u"e"_s, u"e g e e x c e"_s, u"t e e e"_s},
        {u"\u03a9 Ohm \u2126 K\u212a \u212b"_s, u"\u03c9 ohm \u03c9 kk a"_s, u"\u03c9 ohm \u03c9 kk a"_s,
         u"\u03c9 ohm \u03c9 kk a"_s,
         u"\u03c9 ohm \u03c9 kk a g \u03c9 ohm \u03c9 kk a \u03c9 ohm \u03c9 kk a x c \u03c9 ohm \u03c9 kk a"_s,
         u"t \u03c9 ohm \u03c9 kk a \u03c9 ohm \u03c9 kk a \u03c9 ohm \u03c9 kk a"_s},
        {u"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3"_s, u"\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c3"_s,
         u"\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c3"_s, u"\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c3"_s,
         u"\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c3 g \u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c3 \u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c3 x c \u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c3"_s,
         u"t \u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c3 \u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c3 \u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c3"_s},
        {u"\u01c5emal \u01c4"_s, u"\u01c6emal \u01c6"_s, u"\u01c6emal \u01c6"_s, u"\u01c6emal \u01c6"_s,
         u"\u01c6emal \u01c6 g \u01c6emal \u01c6 \u01c6emal \u01c6 x c \u01c6emal \u01c6"_s,
         u"t \u01c6emal \u01c6 \u01c6emal \u01c6 \u01c6emal \u01c6"_s},
        {u"\ufb01lm \ufb06 \ufb00"_s, u"\ufb01lm \ufb06 \ufb00"_s, u"\ufb01lm \ufb06 \ufb00"_s,
         u"\ufb01lm \ufb06 \ufb00"_s,
         u"\ufb01lm \ufb06 \ufb00 g \ufb01lm \ufb06 \ufb00 \ufb01lm \ufb06 \ufb00 x c \ufb01lm \ufb06 \ufb00"_s,
         u"t \ufb01lm \ufb06 \ufb00 \ufb01lm \ufb06 \ufb00 \ufb01lm \ufb06 \ufb00"_s},
        {u"\u24b6 \u24b7 circled \u2160\u216b"_s, u"\u24b6 \u24b7 circled \u2170\u217b"_s,
         u"\u24b6 \u24b7 circled \u2170\u217b"_s, u"\u24b6 \u24b7 circled \u2170\u217b"_s,
         u"\u24b6 \u24b7 circled \u2170\u217b g \u24b6 \u24b7 circled \u2170\u217b \u24b6 \u24b7 circled \u2170\u217b x c \u24b6 \u24b7 circled \u2170\u217b"_s,
         u"t \u24b6 \u24b7 circled \u2170\u217b \u24b6 \u24b7 circled \u2170\u217b \u24b6 \u24b7 circled \u2170\u217b"_s},
        {u""_s + QChar(0xD835) + u""_s + QChar(0xDC00) + u" bold "_s + QChar(0xD83D) + u""_s + QChar(0xDE00) +
             u" smile"_s,
         u""_s + QChar(0xD835) + u""_s + QChar(0xDC00) + u" bold "_s + QChar(0xD83D) + u""_s + QChar(0xDE00) +
             u" smile"_s,
         u""_s + QChar(0xD835) + u""_s + QChar(0xDC00) + u" bold "_s + QChar(0xD83D) + u""_s + QChar(0xDE00) +
             u" smile"_s,
         u""_s + QChar(0xD835) + u""_s + QChar(0xDC00) + u" bold "_s + QChar(0xD83D) + u""_s + QChar(0xDE00) +
             u" smile"_s,
         u""_s + QChar(0xD835) + u""_s + QChar(0xDC00) + u" bold "_s + QChar(0xD83D) + u""_s + QChar(0xDE00) +
             u" smile g "_s + QChar(0xD835) + u""_s + QChar(0xDC00) + u" bold "_s + QChar(0xD83D) + u""_s +
             QChar(0xDE00) + u" smile "_s + QChar(0xD835) + u""_s + QChar(0xDC00) + u" bold "_s +
             QChar(0xD83D) + u""_s + QChar(0xDE00) + u" smile x c "_s + QChar(0xD835) + u""_s +
             QChar(0xDC00) + u" bold "_s + QChar(0xD83D) + u""_s + QChar(0xDE00) + u" smile"_s,
         u"t "_s + QChar(0xD835) + u""_s + QChar(0xDC00) + u" bold "_s + QChar(0xD83D) + u""_s +
             QChar(0xDE00) + u" smile "_s + QChar(0xD835) + u""_s + QChar(0xDC00) + u" bold "_s +
             QChar(0xD83D) + u""_s + QChar(0xDE00) + u" smile "_s + QChar(0xD835) + u""_s + QChar(0xDC00) +
             u" bold "_s + QChar(0xD83D) + u""_s + QChar(0xDE00) + u" smile"_s},
        {u"A"_s + QChar(0xD800) + u" lone "_s + QChar(0xDC00) + u"B"_s,
         u"a"_s + QChar(0xD800) + u" lone "_s + QChar(0xDC00) + u"b"_s,
         u"a"_s + QChar(0xD800) + u" lone "_s + QChar(0xDC00) + u"b"_s,
         u"a"_s + QChar(0xD800) + u" lone "_s + QChar(0xDC00) + u"b"_s,
         u"a"_s + QChar(0xD800) + u" lone "_s + QChar(0xDC00) + u"b g a"_s + QChar(0xD800) + u" lone "_s +
             QChar(0xDC00) + u"b a"_s + QChar(0xD800) + u" lone "_s + QChar(0xDC00) + u"b x c a"_s +
             QChar(0xD800) + u" lone "_s + QChar(0xDC00) + u"b"_s,
         u"t a"_s + QChar(0xD800) + u" lone "_s + QChar(0xDC00) + u"b a"_s + QChar(0xD800) + u" lone "_s +
             QChar(0xDC00) + u"b a"_s + QChar(0xD800) + u" lone "_s + QChar(0xDC00) + u"b"_s},
        {u"A\u0085B \u0085"_s, u"a\u0085b \u0085"_s, u"a\u0085b"_s, u"a\u0085b"_s,
         u"a\u0085b \u0085 g a\u0085b \u0085 a\u0085b \u0085 x c a\u0085b \u0085"_s,
         u"t a\u0085b \u0085 a\u0085b \u0085 a\u0085b \u0085"_s},
        {u"\u3000\u5168\u89d2\u3000\u30b9\u30da\u30fc\u30b9"_s, u"\u5168\u89d2 \u30b9\u30da\u30fc\u30b9"_s,
         u"\u5168\u89d2 \u30b9\u30da\u30fc\u30b9"_s, u"\u5168\u89d2 \u30b9\u30da\u30fc\u30b9"_s,
         u"\u5168\u89d2 \u30b9\u30da\u30fc\u30b9 g \u5168\u89d2 \u30b9\u30da\u30fc\u30b9 \u5168\u89d2 \u30b9\u30da\u30fc\u30b9 x c \u5168\u89d2 \u30b9\u30da\u30fc\u30b9"_s,
         u"t \u5168\u89d2 \u30b9\u30da\u30fc\u30b9 \u5168\u89d2 \u30b9\u30da\u30fc\u30b9 \u5168\u89d2 \u30b9\u30da\u30fc\u30b9"_s},
        {u"BBC One | HD"_s, u"bbc one hd"_s, u"bbc one hd"_s, u"bbc one"_s,
         u"bbc one hd g bbc one hd bbc one hd x c bbc one hd"_s, u"t bbc one hd bbc one hd bbc one hd"_s},
        {u"[FHD] TF1 (Backup)"_s, u"fhd tf1 backup"_s, u"fhd tf1 backup"_s, u"tf1 backup"_s,
         u"fhd tf1 backup g fhd tf1 backup fhd tf1 backup x c fhd tf1 backup"_s,
         u"t fhd tf1 backup fhd tf1 backup fhd tf1 backup"_s},
        {u"  multiple   spaces\u0009\u000a here  "_s, u"multiple spaces here"_s, u"multiple spaces here"_s,
         u"multiple spaces here"_s,
         u"multiple spaces here g multiple spaces here multiple spaces here x c multiple spaces here"_s,
         u"t multiple spaces here multiple spaces here multiple spaces here"_s},
        {u"l'\u00e9t\u00e9 & co"_s, u"l'ete & co"_s, u"l'ete & co"_s, u"l'ete & co"_s,
         u"l'ete & co g l'ete & co l'ete & co x c l'ete & co"_s, u"t l'ete & co l'ete & co l'ete & co"_s},
        {u"--==**A**==--"_s, u"== a =="_s, u"== a =="_s, u"== a =="_s,
         u"== a == g == a == == a == x c == a =="_s, u"t == a == == a == == a =="_s},
        {u"\ufeffbom title"_s, u"bom title"_s, u"bom title"_s, u"bom title"_s,
         u"bom title g bom title bom title x c bom title"_s, u"t bom title bom title bom title"_s},
        {u"1 - ABC: News"_s, u"1 abc news"_s, u"1 abc news"_s, u"news"_s,
         u"1 abc news g 1 abc news 1 abc news x c 1 abc news"_s, u"t 1 abc news 1 abc news 1 abc news"_s},
        {u"DE-AT: ORF 1 FHD"_s, u"de at orf 1 fhd"_s, u"at orf 1 fhd"_s, u"orf 1"_s,
         u"de at orf 1 fhd g de at orf 1 fhd de at orf 1 fhd x c de at orf 1 fhd"_s,
         u"t de at orf 1 fhd de at orf 1 fhd de at orf 1 fhd"_s},
        {u"TV5Monde (FR) H.265"_s, u"tv5monde fr h 265"_s, u"tv5monde fr h 265"_s, u"tv5monde fr"_s,
         u"tv5monde fr h 265 g tv5monde fr h 265 tv5monde fr h 265 x c tv5monde fr h 265"_s,
         u"t tv5monde fr h 265 tv5monde fr h 265 tv5monde fr h 265"_s},
        {u"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"_s,
         u"\u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"_s,
         u"\u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"_s,
         u"\u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"_s,
         u"\u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac g \u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac x c \u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"_s,
         u"t \u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"_s},
        {u"\u041c\u043e\u0441\u043a\u0432\u0430 24"_s, u"\u043c\u043e\u0441\u043a\u0432\u0430 24"_s,
         u"\u043c\u043e\u0441\u043a\u0432\u0430 24"_s, u"\u043c\u043e\u0441\u043a\u0432\u0430 24"_s,
         u"\u043c\u043e\u0441\u043a\u0432\u0430 24 g \u043c\u043e\u0441\u043a\u0432\u0430 24 \u043c\u043e\u0441\u043a\u0432\u0430 24 x c \u043c\u043e\u0441\u043a\u0432\u0430 24"_s,
         u"t \u043c\u043e\u0441\u043a\u0432\u0430 24 \u043c\u043e\u0441\u043a\u0432\u0430 24 \u043c\u043e\u0441\u043a\u0432\u0430 24"_s},
        {u"x\u200bzero\u200dwidth"_s, u"x\u200bzero\u200dwidth"_s, u"x\u200bzero\u200dwidth"_s,
         u"x\u200bzero\u200dwidth"_s,
         u"x\u200bzero\u200dwidth g x\u200bzero\u200dwidth x\u200bzero\u200dwidth x c x\u200bzero\u200dwidth"_s,
         u"t x\u200bzero\u200dwidth x\u200bzero\u200dwidth x\u200bzero\u200dwidth"_s},
        {u"line\u2028sep\u2029para"_s, u"line sep para"_s, u"line sep para"_s, u"line sep para"_s,
         u"line sep para g line sep para line sep para x c line sep para"_s,
         u"t line sep para line sep para line sep para"_s},
        {u"\u01d6 \u1ec7 \u01fe \u0451"_s, u"\u01d6 \u1ec7 \u01ff \u0451"_s, u"\u01d6 \u1ec7 \u01ff \u0451"_s,
         u"\u01d6 \u1ec7 \u01ff \u0451"_s,
         u"\u01d6 \u1ec7 \u01ff \u0451 g \u01d6 \u1ec7 \u01ff \u0451 \u01d6 \u1ec7 \u01ff \u0451 x c \u01d6 \u1ec7 \u01ff \u0451"_s,
         u"t \u01d6 \u1ec7 \u01ff \u0451 \u01d6 \u1ec7 \u01ff \u0451 \u01d6 \u1ec7 \u01ff \u0451"_s},
        {u"Heat (VOSTFR) - 1995"_s, u"heat vostfr 1995"_s, u"heat 1995"_s, u"heat vostfr 1995"_s,
         u"heat vostfr 1995 g heat vostfr 1995 heat vostfr 1995 x c heat vostfr 1995"_s,
         u"t heat vostfr 1995 heat vostfr 1995 heat vostfr 1995"_s},
        {u"EN: The Thing [VOSTFR] \u2013 1982"_s, u"en the thing vostfr \u2013 1982"_s, u"the thing 1982"_s,
         u"the thing vostfr \u2013 1982"_s,
         u"en the thing vostfr \u2013 1982 g en the thing vostfr \u2013 1982 en the thing vostfr \u2013 1982 x c en the thing vostfr \u2013 1982"_s,
         u"t en the thing vostfr \u2013 1982 en the thing vostfr \u2013 1982 en the thing vostfr \u2013 1982"_s},
        {u"FR - Film 12 (2019)"_s, u"fr film 12 2019"_s, u"film 12 2019"_s, u"film 12 2019"_s,
         u"fr film 12 2019 g fr film 12 2019 fr film 12 2019 x c fr film 12 2019"_s,
         u"t fr film 12 2019 fr film 12 2019 fr film 12 2019"_s},
        {u"IT: Roma"_s, u"it roma"_s, u"it roma"_s, u"roma"_s, u"it roma g it roma it roma x c it roma"_s,
         u"t it roma it roma it roma"_s},
        {u"Heat (\u017fub)"_s, u"heat sub"_s, u"heat"_s, u"heat sub"_s,
         u"heat sub g heat sub heat sub x c heat sub"_s, u"t heat sub heat sub heat sub"_s},
        {u"Am\u00e9lie (VF) \u2014 2001"_s, u"amelie vf \u2014 2001"_s, u"amelie 2001"_s,
         u"amelie vf \u2014 2001"_s,
         u"amelie vf \u2014 2001 g amelie vf \u2014 2001 amelie vf \u2014 2001 x c amelie vf \u2014 2001"_s,
         u"t amelie vf \u2014 2001 amelie vf \u2014 2001 amelie vf \u2014 2001"_s},
        {u"\u00e0\u00c0\u00ff\u0178\u0100\u0101\u07ff\u0800\uffff"_s, u"aayyaa\u07ff\u0800\uffff"_s,
         u"aayyaa\u07ff\u0800\uffff"_s, u"aayyaa\u07ff\u0800\uffff"_s,
         u"aayyaa\u07ff\u0800\uffff g aayyaa\u07ff\u0800\uffff aayyaa\u07ff\u0800\uffff x c aayyaa\u07ff\u0800\uffff"_s,
         u"t aayyaa\u07ff\u0800\uffff aayyaa\u07ff\u0800\uffff aayyaa\u07ff\u0800\uffff"_s},
        {u"___a_b___"_s, u"a b"_s, u"a b"_s, u"a b"_s, u"a b g a b a b x c a b"_s, u"t a b a b a b"_s},
        {u"UK| Sky Sports 1 \u00b7 4K \u2022 UHD"_s, u"uk sky sports 1 \u00b7 4k \u2022 uhd"_s,
         u"sky sports 1 \u00b7 4k \u2022 uhd"_s, u"sky sports 1 \u00b7 \u2022"_s,
         u"uk sky sports 1 \u00b7 4k \u2022 uhd g uk sky sports 1 \u00b7 4k \u2022 uhd uk sky sports 1 \u00b7 4k \u2022 uhd x c uk sky sports 1 \u00b7 4k \u2022 uhd"_s,
         u"t uk sky sports 1 \u00b7 4k \u2022 uhd uk sky sports 1 \u00b7 4k \u2022 uhd uk sky sports 1 \u00b7 4k \u2022 uhd"_s},
        {u"ES-CAT-HD: TV3 \u0131\u0130"_s, u"es cat hd tv3 \u0131i"_s, u"cat hd tv3 \u0131i"_s,
         u"tv3 \u0131i"_s,
         u"es cat hd tv3 \u0131i g es cat hd tv3 \u0131i es cat hd tv3 \u0131i x c es cat hd tv3 \u0131i"_s,
         u"t es cat hd tv3 \u0131i es cat hd tv3 \u0131i es cat hd tv3 \u0131i"_s},
    };
    for (const Case& c : cases) {
        // Lone surrogates have no UTF-8 form, so for that case the label shows substitutes and not
        // the real input.
        const std::string in = c.in.toStdString();
        EXPECT_EQ(IptvSearchQuery::normalize(c.in), c.normalized) << in;
        // No year is passed, so a year in the expected text has to come from the title: "Amélie
        // (VF) — 2001" gives "amelie 2001", without the long dash that normalize keeps.
        EXPECT_EQ(IptvSearchQuery::rankTitleOf(MediaKind::vod, c.in, std::nullopt), c.vodRankTitle) << in;
        // The live rules cut more in front: "IT: Roma" gives "roma" here but "it roma" as vod. Of
        // the prefix in "ES-CAT-HD: TV3" vod drops only ES, live the whole.
        EXPECT_EQ(IptvSearchQuery::rankTitleOf(MediaKind::live, c.in, std::nullopt), c.liveRankTitle) << in;
        // The added x, "G | " and "c." are landmarks that show where each part went: title, group,
        // channel name, channel id. With an empty input they alone remain, as "g x c".
        EXPECT_EQ(IptvSearchQuery::hay({.title = c.in,
                                        .channelName = c.in + u" x"_s,
                                        .group = u"G | "_s + c.in,
                                        .channelId = u"c."_s + c.in}),
                  c.hayOfChannel)
            << in;
        // The guide id "-" folds away and must leave no second blank between stream id and year.
        // For "___a_b___" the result is "t a b a b a b": title, group, stream id, year.
        EXPECT_EQ(
            IptvSearchQuery::hay(
                {.title = u"T"_s, .group = c.in, .streamId = c.in, .epgChannelId = u"-"_s, .year = c.in}),
            c.hayOfParts)
            << in;
    }
}
