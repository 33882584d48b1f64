#include "models/catalog/catalog_playback_headers.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {

using Entries = QList<std::pair<QString, QString>>;

HeaderMap mapOf(std::initializer_list<std::pair<const char*, const char*>> entries) {
    HeaderMap out;
    for (const auto& [name, value] : entries)
        out.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    return out;
}

Entries entriesOf(std::initializer_list<std::pair<const char*, const char*>> entries) {
    Entries out;
    for (const auto& [name, value] : entries)
        out.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    return out;
}

HeaderMap readHolder(const char* json, const HeaderMap& inherit = {}) {
    const auto doc = JsonDocument::parse(json);
    return catalogPlaybackHeadersFromJson(doc.root().toObject(), inherit);
}

struct HolderCase {
    const char* name;
    const char* json;
    HeaderMap inherit;
    Entries expected;
};

} // namespace

TEST(CatalogPlaybackHeaders, ReadsHolders) {
    const HolderCase cases[] = {
        {"null httpHeaders falls through to headers",
         R"({"httpHeaders":null,"headers":{"Referer":"r"}})",
         {},
         entriesOf({{"Referer", "r"}})},
        {"a list under httpHeaders stops the search",
         R"({"httpHeaders":["x"],"headers":{"Referer":"r"}})",
         {},
         {}},
        {"a text under httpHeaders stops the search",
         R"({"httpHeaders":"Referer: r","playHeaders":{"A":"b"}})",
         {},
         {}},
        {"playHttpHeaders is the last alias",
         R"({"playHttpHeaders":{"Cookie":"c=1"}})",
         {},
         entriesOf({{"Cookie", "c=1"}})},
        {"blank names and values dropped; null, numbers and bools in text form",
         R"({"headers":{"  ":"v","A":"  ","B":null,"C":5,"D":true,"E":2.5}})",
         {},
         entriesOf({{"B", "null"}, {"C", "5"}, {"D", "true"}, {"E", "2.5"}})},
        {"names and values trimmed", R"({"headers":{" X-A ":"\u00a0v "}})", {}, entriesOf({{"X-A", "v"}})},
        {"a repeated member keeps the first position and the last value",
         R"({"headers":{"A":"1","B":"2","A":"3"}})",
         {},
         entriesOf({{"A", "3"}, {"B", "2"}})},
        {"an object value is kept as its JSON text",
         R"({"headers":{"X":{"k":1}}})",
         {},
         entriesOf({{"X", R"({"k":1})"}})},
        {"user-agent field wins over the header object and comes last",
         R"({"headers":{"user-agent":"A","Referer":"r"},"ua":"B"})",
         {},
         entriesOf({{"Referer", "r"}, {"User-Agent", "B"}})},
        {"a user-agent in the object is renamed",
         R"({"headers":{"USER-AGENT":" A "}})",
         {},
         entriesOf({{"User-Agent", "A"}})},
        {"a non-text userAgent is passed over for ua",
         R"({"userAgent":7,"ua":" Mozilla "})",
         {},
         entriesOf({{"User-Agent", "Mozilla"}})},
        {"a blank userAgent is passed over for user-agent",
         R"({"userAgent":"  ","user-agent":"VLC"})",
         {},
         entriesOf({{"User-Agent", "VLC"}})},
        {"the capitalised alias is tried last",
         R"({"User-Agent":"Kodi"})",
         {},
         entriesOf({{"User-Agent", "Kodi"}})},
        {"nothing applies: the empty map", R"({"headers":{},"userAgent":""})", {}, {}},
        {"inherit is kept when the holder has nothing", R"({})", mapOf({{"Referer", "a"}}),
         entriesOf({{"Referer", "a"}})},
        {"holder overrides inherit by exact name only", R"({"headers":{"Referer":"c","referer":"d"}})",
         mapOf({{"Referer", "a"}, {"X", "b"}}), entriesOf({{"Referer", "c"}, {"X", "b"}, {"referer", "d"}})},
        {"a user-agent field replaces an inherited one of any case", R"({"ua":"New"})",
         mapOf({{"user-agent", "Old"}, {"X", "b"}}), entriesOf({{"X", "b"}, {"User-Agent", "New"}})},
    };
    for (const HolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readHolder(c.json, c.inherit).entries(), c.expected);
    }
}

TEST(CatalogPlaybackHeaders, InheritIsNotChanged) {
    const HeaderMap inherit = mapOf({{"Referer", "a"}});
    const HeaderMap out = readHolder(R"({"headers":{"Referer":"b"},"ua":"x"})", inherit);
    EXPECT_EQ(inherit.entries(), entriesOf({{"Referer", "a"}}));
    EXPECT_EQ(out.entries(), entriesOf({{"Referer", "b"}, {"User-Agent", "x"}}));
}

TEST(CatalogPlaybackHeaders, UserAgentField) {
    const auto doc = JsonDocument::parse(R"({"userAgent":null,"user-agent":["x"],"ua":" A "})");
    EXPECT_EQ(catalogUserAgentFieldFromJson(doc.root().toObject()), QStringLiteral("A"));
    const auto none = JsonDocument::parse(R"({"userAgent":" ","ua":false})");
    EXPECT_FALSE(catalogUserAgentFieldFromJson(none.root().toObject()));
}

TEST(CatalogPlaybackHeaders, Merge) {
    struct Case {
        const char* name;
        HeaderMap base;
        HeaderMap overlay;
        std::optional<QString> userAgent;
        Entries expected;
    };
    const Case cases[] = {
        {"user agent of another case becomes one User-Agent", mapOf({{"user-agent", "a"}, {"X", "1"}}),
         mapOf({{"USER-AGENT", "b"}}), std::nullopt, entriesOf({{"X", "1"}, {"User-Agent", "b"}})},
        {"other names compare exactly", mapOf({{"Referer", "x"}}), mapOf({{"referer", "y"}}), std::nullopt,
         entriesOf({{"Referer", "x"}, {"referer", "y"}})},
        {"same name replaced in place", mapOf({{"A", "1"}, {"B", "2"}}), mapOf({{"A", "3"}}), std::nullopt,
         entriesOf({{"A", "3"}, {"B", "2"}})},
        {"a blank overlay value does not remove the base entry", mapOf({{"Cookie", "c"}}),
         mapOf({{"Cookie", " "}}), std::nullopt, entriesOf({{"Cookie", "c"}})},
        {"overlay names and values trimmed",
         {},
         mapOf({{" A ", " 1 "}}),
         std::nullopt,
         entriesOf({{"A", "1"}})},
        {"user agent argument laid last", mapOf({{"User-Agent", "a"}}),
         mapOf({{"user-agent", "b"}, {"X", "1"}}), QStringLiteral(" c "),
         entriesOf({{"X", "1"}, {"User-Agent", "c"}})},
        {"a blank user agent argument changes nothing",
         mapOf({{"User-Agent", "a"}}),
         {},
         QStringLiteral("  "),
         entriesOf({{"User-Agent", "a"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entries before = c.base.entries();
        EXPECT_EQ(mergePlaybackHeaders(c.base, c.overlay, c.userAgent).entries(), c.expected);
        EXPECT_EQ(c.base.entries(), before);
    }
}

TEST(CatalogPlaybackHeaders, UserAgentFromHeaders) {
    EXPECT_EQ(userAgentFromHttpHeaders(mapOf({{"X", "1"}, {"User-Agent", "  "}, {"user-agent", " VLC/3 "}})),
              QStringLiteral("VLC/3"));
    EXPECT_FALSE(userAgentFromHttpHeaders(HeaderMap()));
    EXPECT_FALSE(userAgentFromHttpHeaders(std::optional<HeaderMap>()));
    EXPECT_FALSE(userAgentFromHttpHeaders(mapOf({{"Referer", "r"}})));
}

TEST(CatalogPlaybackHeaders, StoredFormRoundTrips) {
    // Names are HTTP tokens (others are dropped on reading); values may be any text.
    const HeaderMap headers = mapOf({{"Referer", "https://a/\"q\""}, {"X-Note", "ü"}, {"User-Agent", "UA"}});
    JsonWriter w;
    w.beginObject().key("httpHeaders");
    writePlaybackHeaders(w, headers);
    w.endObject();
    EXPECT_EQ(w.text(), R"({"httpHeaders":{"Referer":"https://a/\"q\"","X-Note":"ü","User-Agent":"UA"}})");
    EXPECT_EQ(readHolder(w.text().c_str()).entries(), headers.entries());
}

TEST(CatalogPlaybackHeaders, InheritanceThroughACatalogue) {
    const auto doc = JsonDocument::parse(R"({
        "headers": {"Referer": "https://cat/", "Cookie": "c=1"},
        "items": [{
            "ua": "ItemUA",
            "headers": {"Cookie": "c=2"},
            "variants": [{"headers": {"X-Variant": "v"}}],
            "episodes": [{"httpHeaders": {"X-Ep": "e"}, "variants": [{"userAgent": "EpVariantUA"}]}]
        }]
    })");
    const JsonObject top = doc.root().toObject();
    const HeaderMap catalogue = catalogPlaybackHeadersFromJson(top);
    const JsonObject item = top.value("items").toArray().at(0).toObject();
    const HeaderMap itemHeaders = catalogPlaybackHeadersFromJson(item, catalogue);
    EXPECT_EQ(itemHeaders.entries(),
              entriesOf({{"Referer", "https://cat/"}, {"Cookie", "c=2"}, {"User-Agent", "ItemUA"}}));

    // A play variant of an item inherits nothing at parse time; its row lays it over the item's.
    const JsonObject variant = item.value("variants").toArray().at(0).toObject();
    const HeaderMap variantOwn = catalogPlaybackHeadersFromJson(variant);
    EXPECT_EQ(variantOwn.entries(), entriesOf({{"X-Variant", "v"}}));
    EXPECT_EQ(
        mergePlaybackHeaders(itemHeaders, variantOwn).entries(),
        entriesOf(
            {{"Referer", "https://cat/"}, {"Cookie", "c=2"}, {"User-Agent", "ItemUA"}, {"X-Variant", "v"}}));

    // Episodes inherit the item's headers, and their variants the episode's.
    const JsonObject episode = item.value("episodes").toArray().at(0).toObject();
    const HeaderMap episodeHeaders = catalogPlaybackHeadersFromJson(episode, itemHeaders);
    const JsonObject episodeVariant = episode.value("variants").toArray().at(0).toObject();
    EXPECT_EQ(
        catalogPlaybackHeadersFromJson(episodeVariant, episodeHeaders).entries(),
        entriesOf(
            {{"Referer", "https://cat/"}, {"Cookie", "c=2"}, {"X-Ep", "e"}, {"User-Agent", "EpVariantUA"}}));
    EXPECT_EQ(userAgentFromHttpHeaders(catalogPlaybackHeadersFromJson(episodeVariant, episodeHeaders)),
              QStringLiteral("EpVariantUA"));
}
