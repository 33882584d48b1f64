/*
 * Checks the colours that tell sources apart: their text form, the choice of a default for a
 * source without one, and the darker fill of a badge. Texts are written as six hex digits but read
 * more loosely, with or without "#" and with an optional alpha. The default picker reads the texts
 * in use through the same loose rules, and filling a whole source list repeats that choice from
 * the first source to the last.
 */
#include "ingest/rules/source_colors.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace zelv;

namespace zelv {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// colour type. A failed comparison then shows the value in hex, like the literals below.
static void PrintTo(const SourceColor& c, std::ostream* os) {
    *os << std::hex << c.argb();
}
} // namespace zelv

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}
QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items)
        out.append(q(s));
    return out;
}
// Built from the palette itself, so the cases where every default is taken hold even if a colour
// is added.
QStringList fullPalette() {
    QStringList out;
    for (const SourceColor& c : defaultSourcePalette())
        out.append(encodeSourceColor(c));
    return out;
}
IptvSource source(const char* id, std::optional<QString> color) {
    return IptvSource(
        {.id = q(id), .name = q(id), .createdAt = DateTime::utc(2024, 1, 1), .color = std::move(color)});
}

} // namespace

TEST(SourceColors, Encode) {
    struct Case {
        SourceColor color;
        const char* expected;
    };
    const Case cases[] = {
        {SourceColor::fromRgb(0xFF, 0, 0), "#FF0000"},
        {SourceColor::fromRgb(0, 0, 10), "#00000A"},
        {SourceColor::fromArgb(0x12, 0xAB, 0xCD, 0xEF), "#ABCDEF"}, // alpha never shows
        {SourceColor::fromArgb(0, 0, 0, 0), "#000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodeSourceColor(c.color), q(c.expected));
}

// Six digits get an opaque alpha, so "1E88E5" reads as 0xFF1E88E5; with eight, the first two are
// the alpha. The refused texts have a plausible length or shape but contain something other than
// ASCII hex digits, which a general number parser might let through.
TEST(SourceColors, Parse) {
    struct Case {
        std::optional<QString> text;
        std::optional<SourceColor> expected;
    };
    const Case cases[] = {
        {q("  #1e88e5 "), SourceColor(0xFF1E88E5u)},
        {q("1E88E5"), SourceColor(0xFF1E88E5u)},
        {q("#801E88E5"), SourceColor(0x801E88E5u)},
        {q("00000000"), SourceColor(0x00000000u)},
        {q("#1E88E"), std::nullopt},
        {q("#GGGGGG"), std::nullopt},
        {q("+1E88E5"), std::nullopt},  // a sign is no hex digit
        {q("0x1E88E5"), std::nullopt}, // eight characters, but not hex
        {q("##1E88E5"), std::nullopt}, // only one "#" is dropped
        {q("#١٢٣٤٥٦"), std::nullopt},  // non-ASCII digits
        {q(""), std::nullopt},
        {q("   "), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text->toStdString() : "(none)");
        EXPECT_EQ(parseSourceColor(c.text), c.expected);
    }
}

// While a palette colour is free, the first free one is taken and the index plays no part: two
// unparsable texts with index 2 still give the first colour. The index decides only when all are
// in use, and it wraps: 10 comes back to the first colour, 13 lands three further, and -1 gives
// the last.
TEST(SourceColors, NextDefault) {
    struct Case {
        const char* name;
        QStringList inUse;
        int64_t index;
        const char* expected;
    };
    const Case cases[] = {
        {"none in use", {}, 0, "#E53935"},
        {"first two in use", list({"#E53935", "#FB8C00"}), 2, "#FDD835"},
        {"another alpha still counts", list({"#00E53935"}), 1, "#FB8C00"},
        {"lower case and no hash count", list({"e53935"}), 1, "#FB8C00"},
        {"unparsable texts are skipped", list({"red", ""}), 2, "#E53935"},
        {"a gap is filled first", list({"#E53935", "#FDD835"}), 2, "#FB8C00"},
        {"all in use, index 13", fullPalette(), 13, "#43A047"},
        {"all in use, index 10", fullPalette(), 10, "#E53935"},
        {"all in use, negative index", fullPalette(), -1, "#78909C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextDefaultSourceColor(c.inUse, c.index), q(c.expected));
    }
}

TEST(SourceColors, AssignMissing) {
    // An absent, a blank and an empty colour all count as missing. Each colour given out counts as
    // used for the next source, so the three differ.
    const QList<IptvSource> imported = {source("a", std::nullopt), source("b", q("  ")), source("c", q(""))};
    const QList<IptvSource> out = assignMissingSourceColors(imported);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].color(), q("#E53935"));
    EXPECT_EQ(out[1].color(), q("#FB8C00"));
    EXPECT_EQ(out[2].color(), q("#FDD835"));
    EXPECT_EQ(out[1].id(), q("b"));

    // Colours of earlier sources are avoided; later ones are not looked at.
    const QList<IptvSource> mixed = {source("a", q("#E53935")), source("b", std::nullopt),
                                     source("c", q("#FB8C00"))};
    const QList<IptvSource> out2 = assignMissingSourceColors(mixed);
    EXPECT_EQ(out2[0].color(), q("#E53935"));
    EXPECT_EQ(out2[1].color(), q("#FB8C00"));
    EXPECT_EQ(out2[2].color(), q("#FB8C00"));
}

// The expected values fit each channel scaled by 0.72 and rounded: 255 gives 183.6, so 184, and
// 100, 50, 25 give 72, 36, 18.
TEST(SourceColors, BadgeFill) {
    EXPECT_EQ(sourceBadgeFill(SourceColor(0xFFFFFFFFu)), SourceColor::fromRgb(184, 184, 184));
    EXPECT_EQ(sourceBadgeFill(SourceColor(0x00FFFFFFu)),
              SourceColor::fromRgb(184, 184, 184)); // always opaque
    EXPECT_EQ(sourceBadgeFill(SourceColor(0xFF000000u)), SourceColor::fromRgb(0, 0, 0));
    EXPECT_EQ(sourceBadgeFill(SourceColor(0xFF643219u)), SourceColor::fromRgb(72, 36, 18));
}
