#include "base/text_hash.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

TEST(TextHash, VectorsOverUtf16Units) {
    struct Case {
        QString text;
        const char* hex;
        const char* fingerprint;
    };
    const Case cases[] = {
        {QString(), "cbf29ce484222325", "0-cbf29ce484222325"},
        {QStringLiteral("abc"), "e71fa2190541574b", "3-e71fa2190541574b"},
        // Fifteen digits: no leading zero is written.
        {QStringLiteral("[]"), "9612b07b5ecb5a5", "2-9612b07b5ecb5a5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fnv1a64Hex(c.text), QLatin1String(c.hex)) << c.text.toStdString();
        EXPECT_EQ(textFingerprint(c.text), QLatin1String(c.fingerprint)) << c.text.toStdString();
    }
}

TEST(TextHash, UnitsNotBytes) {
    // "é" is one unit (0xE9), not its two UTF-8 bytes.
    uint64_t bytes = 0xcbf29ce484222325ULL;
    for (const unsigned char b : QByteArrayLiteral("\xc3\xa9")) {
        bytes ^= b;
        bytes *= 0x100000001b3ULL;
    }
    const QString e = QString(QChar(0xe9));
    EXPECT_NE(fnv1a64Utf16(e), bytes);
    uint64_t unit = 0xcbf29ce484222325ULL;
    unit ^= 0xe9;
    unit *= 0x100000001b3ULL;
    EXPECT_EQ(fnv1a64Utf16(e), unit);
    // An astral character counts as its two surrogates.
    const QString astral = QString::fromUcs4(U"\U0001F600");
    EXPECT_EQ(textFingerprint(astral).section(u'-', 0, 0), QStringLiteral("2"));
}

} // namespace
} // namespace zelv
