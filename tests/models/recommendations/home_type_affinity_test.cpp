/*
 * Checks the order of the home content types: their names, the completion of a partial order, its
 * encoding as names and its reading from JSON. The functions treat gaps differently:
 * sanitizeOrder() and encodeOrder() fill in missing types, while parseOrder() gives no result when
 * one is absent. Repeats are dropped in both cases, and the first occurrence keeps its place.
 */
#include "models/recommendations/home_type_affinity.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {
constexpr auto L = HomeContentType::live;
constexpr auto M = HomeContentType::movies;
constexpr auto S = HomeContentType::series;
using Order = QList<HomeContentType>;
} // namespace

TEST(HomeContentType, NamesMatchExactly) {
    EXPECT_EQ(toName(M), QStringLiteral("movies"));
    EXPECT_EQ(homeContentTypeFromName(u"series"), S);
    EXPECT_FALSE(homeContentTypeFromName(u"Series"));
    EXPECT_EQ(toDiagnosticString(L), QStringLiteral("HomeContentType.live"));
}

// Missing types are appended in the order live, movies, series, so {S, L} becomes {S, L, M}.
// encodeOrder() gets the raw input, not the sanitized one, so it has to complete the order itself.
TEST(HomeTypeAffinity, SanitizeAndEncodeOrder) {
    struct Case {
        Order in;
        Order sanitized;
        QStringList encoded;
    };
    const Case cases[] = {
        {{}, {L, M, S}, {u"live"_s, u"movies"_s, u"series"_s}},
        {{M}, {M, L, S}, {u"movies"_s, u"live"_s, u"series"_s}},
        {{S, L}, {S, L, M}, {u"series"_s, u"live"_s, u"movies"_s}},
        {{S, M, L}, {S, M, L}, {u"series"_s, u"movies"_s, u"live"_s}},
        {{S, S, M, S}, {S, M, L}, {u"series"_s, u"movies"_s, u"live"_s}},
        {{M, L, S, M}, {M, L, S}, {u"movies"_s, u"live"_s, u"series"_s}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HomeTypeAffinity::sanitizeOrder(c.in), c.sanitized);
        EXPECT_EQ(HomeTypeAffinity::encodeOrder(c.in), c.encoded);
    }
}

// Unknown names and elements that are not strings are skipped, and what remains must hold all
// three types. "Live" fails on its case, which leaves two types and therefore no order.
TEST(HomeTypeAffinity, ParseOrder) {
    struct Case {
        const char* json;
        std::optional<Order> expected;
    };
    const Case cases[] = {
        {R"(["live","live","movies","series"])", Order{L, M, S}},
        {R"(["live","movies"])", std::nullopt},
        {R"(["series","trailers","movies","live"])", Order{S, M, L}},
        {R"(["series","live","movies"])", Order{S, L, M}},
        {R"(["Live","movies","series"])", std::nullopt},
        {R"([1,null,"movies","series","live",{}])", Order{M, S, L}},
        {R"("live,movies,series")", std::nullopt},
        {R"({"0":"live","1":"movies","2":"series"})", std::nullopt},
        {R"(null)", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const Case& c : cases) {
        const JsonDocument doc = JsonDocument::parse(c.json);
        EXPECT_EQ(HomeTypeAffinity::parseOrder(doc.root()), c.expected) << c.json;
    }
    EXPECT_FALSE(HomeTypeAffinity::parseOrder(JsonValue()));
}
