/*
 * Checks three text helpers against real language tables: the label for an origin number, the
 * translation of a subtitle stored as English text, and the recognition of a source count such as
 * "3 sources". A test takes its table from AppLocalizations, passes it to the helper and compares
 * the answer with a literal or with the table's own getter. The tests share no state and can run
 * in any order.
 */
#include "l10n/ui_copy_l10n.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

// The lookup's result is dereferenced at once, so these tests rest on German being a supported
// language.
const AppLocalizations& de() {
    return *AppLocalizations::forLanguageCode(u"de");
}

TEST(GenericOriginLabel, EveryOrigin) {
    const AppLocalizations& en = AppLocalizations::english();
    const char16_t* expected[] = {u"Local file",     u"URL",     u"M3U",      u"Xtream", u"Stalker",
                                  u"Custom catalog", u"Torrent", u"Jellyfin", u"Emby",   u"Plex",
                                  u"Download"};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(genericOriginLabel(en, i), QString::fromUtf16(expected[i])) << i;
    // Numbers just outside 0 to 10, on either side, answer the last label instead of failing.
    EXPECT_EQ(genericOriginLabel(en, 11), u"Download");
    EXPECT_EQ(genericOriginLabel(en, -1), u"Download");
    // Labels 2 and 9 read the same in each supported language, while label 0 has to follow the
    // table.
    for (const QString& code : AppLocalizations::supportedLanguageCodes()) {
        const AppLocalizations& l = *AppLocalizations::forLanguageCode(code);
        EXPECT_EQ(genericOriginLabel(l, 2), u"M3U");
        EXPECT_EQ(genericOriginLabel(l, 9), u"Plex");
        EXPECT_EQ(genericOriginLabel(l, 0), l.originLocalFile());
    }
}

TEST(LocalizePersistedSubtitle, StoredLabelsOnly) {
    const AppLocalizations& en = AppLocalizations::english();
    using Opt = std::optional<QString>;
    EXPECT_EQ(localizePersistedSubtitle(en, Opt()), std::nullopt);
    // Blank text comes back with its blanks, not trimmed to nothing. A null QString equals an
    // empty one, so the next check does not tell the two apart.
    EXPECT_EQ(localizePersistedSubtitle(en, QStringLiteral("   ")), QStringLiteral("   "));
    EXPECT_EQ(localizePersistedSubtitle(en, QString()), QString());
    // Outer blanks are ignored for the match and are gone from the answer. The match is
    // case-sensitive, so "radio" is returned as it came.
    EXPECT_EQ(localizePersistedSubtitle(en, QStringLiteral("  Radio  ")), en.radio());
    EXPECT_EQ(localizePersistedSubtitle(en, QStringLiteral("radio")), QStringLiteral("radio"));
    EXPECT_EQ(localizePersistedSubtitle(en, QStringLiteral("Local file")), u"Local file");
    // The no-break space in front and the tab behind count as blanks too.
    EXPECT_EQ(localizePersistedSubtitle(en, QStringLiteral("\u00a0Direct URL\t")), u"Direct URL");
    EXPECT_EQ(localizePersistedSubtitle(en, QStringLiteral("Opened magnet")), u"Opened magnet");
    EXPECT_EQ(localizePersistedSubtitle(en, QStringLiteral("Opened torrent")), u"Opened torrent");
    // Anything else keeps its blanks.
    EXPECT_EQ(localizePersistedSubtitle(en, QStringLiteral(" Sports HD ")), QStringLiteral(" Sports HD "));
    // Keys without a German text of their own answer the English one.
    EXPECT_EQ(localizePersistedSubtitle(de(), QStringLiteral("Radio")), de().radio());
}

TEST(IsMultiSourceCountLabel, English) {
    const AppLocalizations& en = AppLocalizations::english();
    struct Case {
        const char16_t* label;
        bool expected;
    };
    // A match needs ASCII digits, exactly one space and the lower-case plural, with nothing but
    // blanks around them. The number itself is not judged, so 0 passes, and "3 source" fails for
    // want of the plural.
    static const Case cases[] = {
        {u"3 sources", true},
        {u"0 sources", true},
        {u"  12 sources  ", true},
        {u"sources", false},
        {u"3 Sources", false},
        {u"three sources", false},
        {u"3 source", false},
        {u"x3 sources", false},
        {u"3  sources", false},
        {u"", false},
        {u"   ", false},
        {u" sources", false},
        {u"3 sources extra", false},
        {u"٣ sources", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isMultiSourceCountLabel(en, QString::fromUtf16(c.label)), c.expected)
            << QString::fromUtf16(c.label).toStdString();
}

TEST(IsMultiSourceCountLabel, OtherLanguages) {
    EXPECT_TRUE(isMultiSourceCountLabel(de(), QStringLiteral("5 Quellen")));
    EXPECT_FALSE(isMultiSourceCountLabel(de(), QStringLiteral("5 sources")));
    const AppLocalizations& ko = *AppLocalizations::forLanguageCode(u"ko");
    // Korean puts the number inside the text, so what stands before and after it must both match,
    // with at least one digit between.
    EXPECT_TRUE(isMultiSourceCountLabel(ko, QString::fromUtf16(u"소스 12개")));
    EXPECT_FALSE(isMultiSourceCountLabel(ko, QString::fromUtf16(u"소스 개")));
    EXPECT_FALSE(isMultiSourceCountLabel(ko, QStringLiteral("12 sources")));
}

} // namespace
} // namespace zelv
