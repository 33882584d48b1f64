#include "base/text.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(Text, TrimRemovesUnicodeSpacesAndTheBom) {
    EXPECT_EQ(text::trim(QString::fromUtf16(u"\ufeff\u00a0 a b\u3000\n")), QStringLiteral("a b"));
    EXPECT_EQ(text::trimLeft(QStringLiteral("  a ")), QStringLiteral("a "));
    EXPECT_EQ(text::trimRight(QStringLiteral("  a ")), QStringLiteral("  a"));
    EXPECT_TRUE(text::isBlank(QString::fromUtf16(u" \u2003\t")));
    EXPECT_FALSE(text::isBlank(QStringLiteral(" x ")));
    EXPECT_EQ(text::trimmedOrNull(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(text::trimmedOrNull(QStringLiteral(" v ")), QStringLiteral("v"));
    EXPECT_FALSE(text::hasText(std::nullopt));
}
