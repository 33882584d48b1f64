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
