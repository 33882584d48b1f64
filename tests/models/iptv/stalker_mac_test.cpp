#include "models/iptv/stalker_mac.h"

#include "base/zelv_error.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(NormalizeMac, Table) {
    struct Case {
        const char16_t* in;
        const char16_t* out; // nullptr: invalid
    };
    const Case cases[] = {
        {u"00:1a:79:12:34:56", u"00:1A:79:12:34:56"},
        {u"001A79123456", u"00:1A:79:12:34:56"},
        {u"  00-1a-79 12.34.56 ", u"00:1A:79:12:34:56"},
        {u"mac=00:1A:79:12:34:5f", nullptr}, // the "a" and "c" of "mac" are hex digits too
        {u"00:1A:79:12:34:5G", nullptr},
        {u"00:1A:79:12:34:56:78", nullptr},
        {u"", nullptr},
        {u"\uFF10\uFF10:1A:79:12:34:56", nullptr}, // full-width digits are not hex digits
    };
    for (const Case& c : cases) {
        const QString in = QString::fromUtf16(c.in);
        if (c.out) {
            EXPECT_EQ(tryNormalizeMac(in), QString::fromUtf16(c.out)) << in.toStdString();
        } else {
            EXPECT_FALSE(tryNormalizeMac(in)) << in.toStdString();
        }
    }
}

TEST(NormalizeMac, ThrowsTheUserMessage) {
    EXPECT_EQ(normalizeMac(QStringLiteral("001a79123456")), QStringLiteral("00:1A:79:12:34:56"));
    try {
        normalizeMac(QStringLiteral("12:34"));
        FAIL() << "no error";
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Enter a valid MAC address (12 hex digits, e.g. 00:1A:79:12:34:56)"));
    }
}
