#include "models/catalog_category_args.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {
std::optional<CatalogCategoryArgs> parse(const char* json) {
    const auto doc = JsonDocument::parse(json);
    return CatalogCategoryArgs::tryParse(doc.root());
}
} // namespace

TEST(CatalogCategoryArgs, JsonRoundTripAndItsEdges) {
    const IptvCategory category(IptvCategory::Fields{
        .id = u"c1"_s, .name = u"Action"_s, .kind = IptvCategoryKind::vod, .sourceId = u"s"_s});
    // Without keys there is no "sourceKeys" key and none comes back.
    const std::string bare = CatalogCategoryArgs(category).toJson();
    EXPECT_EQ(bare.find("sourceKeys"), std::string::npos) << bare;
    const auto back = parse(bare.c_str());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->category().name(), u"Action"_s);
    EXPECT_EQ(back->category().sourceId(), std::optional<QString>(u"s"_s));
    EXPECT_FALSE(back->sourceKeys().has_value());
    // An empty set stays an empty set.
    const auto empty = parse(CatalogCategoryArgs(category, QSet<QString>{}).toJson().c_str());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->sourceKeys(), std::optional<QSet<QString>>(QSet<QString>{}));

    // Numbers in "sourceKeys" come back as their decimal texts, repeats once.
    const auto numbers = parse(
        R"({"__route":"CatalogCategoryArgs","category":{"id":"c1","name":"A","kind":"vod"},"sourceKeys":[12,"12",7]})");
    ASSERT_TRUE(numbers.has_value());
    EXPECT_EQ(numbers->sourceKeys(), std::optional<QSet<QString>>(QSet<QString>{u"12"_s, u"7"_s}));

    // Not the arguments: another tag, no tag, a category without a kind, not an object.
    for (const char* json : {R"({"__route":"IptvCategory","id":"c1","name":"A","kind":"vod"})",
                             R"({"category":{"id":"c1","name":"A","kind":"vod"}})",
                             R"({"__route":"CatalogCategoryArgs","category":"Action"})",
                             R"({"__route":"CatalogCategoryArgs"})", R"([1,2])"})
        EXPECT_FALSE(parse(json).has_value()) << json;
}
