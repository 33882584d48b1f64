#include "ingest/rules/display_name_cleaning.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(CleanIptvDisplayName, Cases) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"==== SPORTS ====", "SPORTS"},
        {"##### FR | CINEMA #####", "FR | CINEMA"},
        {"== ## News ## ==", "News"},       // two symmetric passes
        {"=== News ##", "News"},            // different runs: one leading and one trailing removed
        {"** == ## Deep ## == **", "Deep"}, // three passes
        {"-- ** == ## X ## == ** --", "X"}, // three symmetric passes, then one leading and trailing run
        {"~~ -- ** == ## X ## == ** -- ~~", "## X ##"}, // at most three symmetric passes
        {"[VIP]", "VIP"},
        {"[(HD)]", "HD"},
        {"[]", "[]"},                           // removing the pair would leave nothing
        {"(HD) Movies (FR)", "HD) Movies (FR"}, // only the first and last characters count
        {"[ VIP ]", "VIP"},                     // a blank inside stops further passes; blanks then trimmed
        {"[ (HD) ]", "(HD)"},
        {"{[(((x)))]}", "((x))"}, // at most three bracket passes
        {"  Kids   &   Family  ", "Kids & Family"},
        {"====", "===="}, // the runs leave nothing: the trimmed name
        {"  ==  ", "=="},
        {"   ", "   "}, // a blank name is answered unchanged
        {"", ""},
        {"~~ Ñandú ~~", "Ñandú"},
        {"== Новости ==", "Новости"},
        {"== 日本 ==", "日本"},
        {"Sports\u00a0\u00a0HD", "Sports HD"}, // Unicode blanks collapse too
        {"A.B", "A.B"},
        {"..Docs..", "Docs"},
        {"Plain", "Plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cleanIptvDisplayName(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected));
    }
}
