/*
 * Checks the table of deprecated language codes row by row for order, case and finality, then runs
 * single codes through currentLanguageCode. A listed code comes back as its replacement, and one
 * that is not listed comes back as it was given.
 */
#include "base/language_subtags.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(LanguageSubtags, TableIsSortedLowerCaseAndFinal) {
    const auto table = languages::deprecatedLanguages();
    // On an empty table the loop would make no check at all and the test would still pass.
    ASSERT_FALSE(table.empty());
    for (size_t i = 0; i < table.size(); ++i) {
        const QStringView from(table[i].deprecated), to(table[i].preferred);
        SCOPED_TRACE(from.toString().toStdString());
        // Strictly less, so a code listed twice fails as well as one out of order.
        if (i > 0) EXPECT_LT(QStringView(table[i - 1].deprecated).compare(from), 0);
        EXPECT_EQ(from.toString(), from.toString().toLower());
        EXPECT_NE(from, to);
        // One step reaches the current code: a preferred value is never deprecated itself.
        EXPECT_EQ(languages::preferredLanguage(to), std::nullopt);
        EXPECT_EQ(languages::preferredLanguage(from), to);
    }
}

TEST(LanguageSubtags, ReplacesDeprecatedCodesOnly) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"iw", u"he"},
        {u"in", u"id"},
        {u"ji", u"yi"},
        {u"jw", u"jv"},
        {u"mo", u"ro"},
        {u"aam", u"aas"},
        {u"yuu", u"yug"},
        {u"he", u"he"},
        {u"en", u"en"},
        {u"", u""},
        {u"IN", u"IN"}, // compared as given: callers lower-case first
                        // where they mean to
        {u"iwx", u"iwx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(languages::currentLanguageCode(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}
