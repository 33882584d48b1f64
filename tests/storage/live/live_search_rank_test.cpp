// The full-text figures of a channel row read from its columns: how many tokens start with each
// phrase, and a refusal whenever a column's tokens don't add up to the index's sizes.

#include "storage/live/live_search_rank.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(LiveSearchPhrases, CountsTokensByPrefixAndChecksTheSizes) {
    const LiveSearchPhrases phrases({u"sport"_s, u"1"_s, u"tele"_s});
    struct Case {
        const char* name;
        std::array<std::string_view, LiveSearchPhrases::kColumns> columns;
        std::vector<int> sizes;
        bool read;
        std::vector<double> freq;
    };
    const Case cases[] = {
        {"ascii, case folded, every column",
         {"SPORT 1 Sports", "", "Sport Group 12", "1234", "ch1.example"},
         {3, 0, 3, 1, 2},
         true,
         {3, 3, 0}},
        {"accents folded, other scripts kept",
         {"Télé Sport", "ΕΡΤ 1", "", "", ""},
         {2, 2, 0, 0, 0},
         true,
         {1, 1, 1}},
        {"punctuation separates", {"sport-1/tele", "", "", "", ""}, {3, 0, 0, 0, 0}, true, {1, 1, 1}},
        {"a size that differs", {"Sport 1", "", "", "", ""}, {3, 0, 0, 0, 0}, false, {}},
        {"too few sizes", {"Sport 1", "", "", "", ""}, {2}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> freq;
        EXPECT_EQ(phrases.countRow(c.columns, c.sizes, freq), c.read);
        if (c.read) {
            EXPECT_EQ(freq, c.freq);
        }
    }
}

// The terms a listing stores stand for its channel's columns: the same counts and token total
// as the columns give, the adult flag first, and none for text the index may read otherwise.
TEST(LiveSearchPhrases, RankTermsCountAsTheColumns) {
    const LiveSearchPhrases phrases({u"sport"_s, u"1"_s});
    struct Case {
        const char* name;
        LiveChannelRow row;
        std::optional<QString> terms;
        std::vector<double> freq;
        int tokens;
    };
    auto channel = [](QString title, std::optional<QString> name, std::optional<QString> group,
                      std::optional<QString> stream, std::optional<QString> epg, int64_t adult) {
        LiveChannelRow r;
        r.title = std::move(title);
        r.channelName = std::move(name);
        r.groupName = std::move(group);
        r.streamId = std::move(stream);
        r.epgChannelId = std::move(epg);
        r.isAdult = adult;
        // Not searched: never in the terms.
        r.channelId = u"1999"_s;
        r.playUrl = u"http://x/sport1"_s;
        return r;
    };
    const Case cases[] = {
        {"every column, folded",
         channel(u"SPORT 1 Sports"_s, u"Sport-Kanal"_s, u"Group 12"_s, u"1234"_s, u"ch1.example"_s, 0),
         u"0 sport 1 sports sport kanal group 12 1234 ch1 example"_s,
         {3, 3},
         10},
        {"adult, columns missing", channel(u"Sport 1"_s, {}, {}, {}, {}, 1), u"1 sport 1"_s, {1, 1}, 2},
        {"no tokens", channel(u"--"_s, u""_s, {}, {}, {}, 0), u"0"_s, {0, 0}, 0},
        {"accents", channel(u"Télé Sport 1"_s, {}, {}, {}, {}, 0), std::nullopt, {}, 0},
        {"another script in a later column",
         channel(u"Sport 1"_s, {}, u"Ελλάδα"_s, {}, {}, 0),
         std::nullopt,
         {},
         0},
        // The terms of the row before, left at a column beyond ASCII, leave nothing behind.
        {"after a row beyond ASCII", channel(u"Sport 2"_s, {}, {}, {}, {}, 0), u"0 sport 2"_s, {1, 0}, 2},
        // Columns longer than a few units, their one unit beyond ASCII at either end or inside.
        {"a long column beyond ASCII at its end",
         channel(u"Sport 1"_s, u"Sportkanal Deutschland\u00e9"_s, {}, {}, {}, 0),
         std::nullopt,
         {},
         0},
        {"a long column beyond ASCII inside",
         channel(u"Sport 1"_s, {}, {}, {}, u"channel.\u00a0example.de"_s, 0),
         std::nullopt,
         {},
         0},
        {"long ASCII columns",
         channel(u"Sport Eins Deutschland HD"_s, u"Sport Eins"_s, u"DE | Sport und Freizeit"_s, {},
                 u"sporteins.de"_s, 1),
         u"1 sport eins deutschland hd sport eins de sport und freizeit sporteins de"_s,
         {4, 0},
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> terms = liveRankTerms(c.row);
        EXPECT_EQ(terms, c.terms);
        // A plan makes the same terms in its arena.
        TextArena arena;
        EXPECT_EQ(liveRankTermsIn(arena, c.row), c.terms);
        if (!terms) continue;
        const QByteArray latin = terms->toLatin1();
        std::vector<double> freq;
        EXPECT_EQ(phrases.countTerms(std::string_view(latin.constData() + 1, size_t(latin.size() - 1)), freq),
                  c.tokens);
        EXPECT_EQ(freq, c.freq);
    }
}
