/*
 * Pins small display helpers with tables of input and expected result: capitals and letter spacing
 * by language, the letter that stands for a profile, the filled part of a bar and the decode width
 * of a channel logo. A new case is a new row.
 */
#include "ui/widgets/display_rules.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

TEST(DisplayRules, KickerCaseByLanguage) {
    struct Case {
        const char* language;
        const char* text;
        const char* shown;
        double spacing;
    } const cases[] = {
        {"de", "Neu für dich", "NEU FÜR DICH", 2.2},
        {"en", "Continue watching", "CONTINUE WATCHING", 2.2},
        {"ja", "おすすめ", "おすすめ", 0.4},
        {"tr", "İzlemeye devam et", "İzlemeye devam et", 0.4},
        {"iw", "Trending", "Trending", 0.4}, // deprecated code of Hebrew
        {"hi", "New", "New", 0.4},
    };
    for (const Case& c : cases) {
        // The language codes are plain ASCII, but the texts carry ü, İ and kana, so they go
        // through fromUtf8; read as Latin-1 they would become other characters.
        const QString lang = QString::fromLatin1(c.language);
        EXPECT_EQ(kickerText(QString::fromUtf8(c.text), lang), QString::fromUtf8(c.shown)) << c.language;
        EXPECT_DOUBLE_EQ(kickerLetterSpacing(lang), c.spacing) << c.language;
    }
}

TEST(DisplayRules, ProfileInitial) {
    struct Case {
        const char* name;
        const char* initial;
    } const cases[] = {
        {"anna", "A"},
        {"éloïse", "É"},
        {"e\u0301lodie", "E\u0301"}, // a combining accent stays with its letter
        {"   bob", "B"},             // leading blanks are not the initial
        {"", "?"},
        {"   ", "?"},
        {"\U0001F600 fun", "\U0001F600"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profileInitial(QString::fromUtf8(c.name)), QString::fromUtf8(c.initial)) << c.name;
}

TEST(DisplayRules, GlowBar) {
    struct Case {
        double value, width, fill;
    } const cases[] = {{0.5, 200, 100}, {1.4, 200, 200}, {-0.2, 200, 0}, {0.25, 0, 0}};
    // The value is held to 0..1 before it scales the width: 1.4 of 200 gives 200 and not 280, and
    // -0.2 gives 0.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(glowFillWidth(c.value, c.width), c.fill) << c.value;
    EXPECT_FALSE(glowBarHasGlow(3));
    EXPECT_TRUE(glowBarHasGlow(4));
}

TEST(DisplayRules, ChannelLogoDecodeWidth) {
    struct Case {
        double size;
        int width;
    } const cases[] = {{40, 80}, {52, 104}, {20, 48}, {200, 256}};
    // Twice the shown size, held to 48..256: 52 gives 104, 20 gives 48 instead of 40, and 200
    // gives 256 instead of 400.
    for (const Case& c : cases)
        EXPECT_EQ(tvChannelLogoDecodeWidth(c.size), c.width) << c.size;
}

} // namespace
} // namespace zelv
