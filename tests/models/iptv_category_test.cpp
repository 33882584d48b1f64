#include "models/iptv_category.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

IptvCategory read(const std::string& text) {
    const JsonDocument doc = JsonDocument::parse(text);
    return IptvCategory::fromJson(doc.root().toObject());
}

} // namespace

TEST(IptvCategoryKind, NamesMatchExactly) {
    for (auto k : {IptvCategoryKind::live, IptvCategoryKind::vod, IptvCategoryKind::series})
        EXPECT_EQ(iptvCategoryKindFromName(toName(k)), k);
    EXPECT_FALSE(iptvCategoryKindFromName(u"Live"));
    EXPECT_EQ(toDiagnosticString(IptvCategoryKind::series), u"IptvCategoryKind.series"_s);
}

TEST(IptvCategory, WritesKeysInOrderAndOnlyWhatIsSet) {
    const IptvCategory plain({.id = u"12"_s, .name = u"News"_s, .kind = IptvCategoryKind::live});
    EXPECT_EQ(plain.toJson(), R"({"id":"12","name":"News","kind":"live","parentId":null})");

    const IptvCategory full({.id = u"7"_s,
                             .name = u"Films"_s,
                             .kind = IptvCategoryKind::vod,
                             .parentId = u"1"_s,
                             .sourceId = u"s1"_s,
                             .isAdult = true});
    const std::string json = full.toJson();
    EXPECT_EQ(json,
              R"({"id":"7","name":"Films","kind":"vod","parentId":"1","sourceId":"s1","isAdult":true})");
    EXPECT_EQ(read(json).toJson(), json);
}

TEST(IptvCategory, ReadsTextFormsLeniently) {
    const IptvCategory c = read(R"({"id":5,"name":null,"kind":"series","parentId":0,"sourceId":null})");
    EXPECT_EQ(c.id(), u"5"_s);
    EXPECT_EQ(c.name(), u"null"_s);
    EXPECT_EQ(c.kind(), IptvCategoryKind::series);
    EXPECT_EQ(c.parentId(), u"0"_s);
    EXPECT_FALSE(c.sourceId());
    EXPECT_EQ(read(R"({"kind":"live"})").id(), u"null"_s);
}

TEST(IptvCategory, AdultFlagSpellings) {
    struct Row {
        const char* members;
        bool adult;
    };
    const Row rows[] = {
        {R"("isAdult":true)", true},     {R"("isAdult":1)", true},
        {R"("isAdult":1.0)", true},      {R"("isAdult":"1")", false},
        {R"("isAdult":false)", false},   {R"("adult":true)", true},
        {R"("adult":1)", false},         {R"("adult":"1")", false},
        {R"("is_adult":true)", true},    {R"("is_adult":1)", true},
        {R"("is_adult":"1")", false},    {R"("censored":true)", true},
        {R"("censored":1)", true},       {R"("censored":"1")", true},
        {R"("censored":"true")", false}, {R"("censored":0,"adult":true)", true},
        {R"("isAdult":0)", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.members);
        EXPECT_EQ(read(std::string(R"({"id":5,"name":"x","kind":"live",)") + r.members + "}").isAdult(),
                  r.adult);
    }
}

TEST(IptvCategory, KindMustNameAValueExactly) {
    for (const char* text : {R"({"id":"1","kind":"Live"})", R"({"id":"1"})", R"({"id":"1","kind":null})",
                             R"({"id":"1","kind":1})", R"({"id":"1","kind":" live"})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(read(text), JsonFormatError);
    }
}
