// The printers every test program gets (support/qt_printers.h), as a failed comparison shows them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

using ::testing::PrintToString;

TEST(QtPrinters, TextPrintsQuotedAndEscaped) {
    struct Case {
        QString text;
        const char* printed;
    } cases[] = {
        {QString(), R"("")"},
        {QStringLiteral("plain"), R"("plain")"},
        {QString::fromUtf8("été ✓"), "\"été ✓\""},
        {QStringLiteral("say \"hi\"\\"), R"("say \"hi\"\\")"},
        {QStringLiteral("a\nb\tc\x01"), R"("a\nb\tc\x01")"},
    };
    // A null QString prints as an empty pair of quotes. Accented letters stay readable, while
    // quotes, backslashes and control characters are escaped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(PrintToString(c.text), c.printed);
        EXPECT_EQ(PrintToString(QStringView(c.text)), c.printed);
    }
    EXPECT_EQ(PrintToString(QChar(u'é')), "\"é\"");
}

TEST(QtPrinters, BytesPrintAsTextUnlessTheyAreNotUtf8) {
    EXPECT_EQ(PrintToString(QByteArray("ok\n")), R"("ok\n")");
    EXPECT_EQ(PrintToString(QByteArray("\xc3\xa9t\xc3\xa9")), "\"été\"");
    // The byte 0xff cannot occur in UTF-8, so the bytes print as hex escapes, with the printable z
    // left as it is. The length 3 is given because the array would otherwise end at its NUL.
    EXPECT_EQ(PrintToString(QByteArray("\xff\x00z", 3)), R"("\xff\x00z")");
}

TEST(QtPrinters, ContainersAndOptionalsPrintTheirTextElements) {
    EXPECT_EQ(PrintToString(QStringList{QStringLiteral("a"), QStringLiteral("b")}), R"({ "a", "b" })");
    // The parentheses are GoogleTest's own form for a filled optional; the quotes inside come from
    // the text printer.
    EXPECT_EQ(PrintToString(std::optional<QString>(QStringLiteral("x"))), R"(("x"))");
}
