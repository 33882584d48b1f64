/*
 * Checks the reading of an adult flag from optional text and from JSON values, including values
 * that are absent.
 */
#include "ingest/parental/adult_content.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(AdultContent, TruthyFlag) {
    struct Case {
        std::optional<QString> text;
        bool adult;
    };
    const Case cases[] = {
        {u"1"_s, true},   {u" TRUE "_s, true}, {u"yes"_s, true}, {u"Adult"_s, true}, {u"0"_s, false},
        {u"no"_s, false}, {u"null"_s, false},  {u""_s, false},   {u"2"_s, false},    {std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(truthyAdultFlag(c.text), c.adult) << c.text.value_or(u"<none>"_s).toStdString();

    const JsonDocument doc = JsonDocument::parse(R"({"b":true,"n":2,"z":0,"s":"yes","o":{},"x":null})");
    const JsonObject o = doc.root().toObject();
    EXPECT_TRUE(truthyAdultFlag(o.value("b")));
    // A JSON number counts when it is not zero, so 2 is true here although the text "2" is false
    // above: text has to be one of the accepted words, compared without case or outer blanks.
    EXPECT_TRUE(truthyAdultFlag(o.value("n")));
    EXPECT_FALSE(truthyAdultFlag(o.value("z")));
    EXPECT_TRUE(truthyAdultFlag(o.value("s")));
    EXPECT_FALSE(truthyAdultFlag(o.value("o")));
    EXPECT_FALSE(truthyAdultFlag(o.value("x")));
    EXPECT_FALSE(truthyAdultFlag(o.value("missing")));
}
