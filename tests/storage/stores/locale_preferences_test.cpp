// The device's language choices: the content languages are kept in their normal form, and an
// empty choice leaves no key behind.

#include "storage/stores/locale_preferences.h"

#include "storage/stores/preference_store.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

TEST(LocalePreferences, ContentLanguagesAreNormalised) {
    // The table holds bare language codes, so pt_BR can match only once its region is cut off.
    const QStringList supported = {u"en"_s, u"de"_s, u"pt"_s, u"zh"_s};
    struct Case {
        const char* name;
        QStringList in;
        QStringList out;
    };
    // In the third case de_AT shortens to de, which is already taken, so the result stays de, en:
    // repeats are judged after shortening, not on the input text.
    const QList<Case> cases = {
        {"trimmed and lower-cased", {u" DE "_s}, {u"de"_s}},
        {"the language part of a locale", {u"pt_BR"_s, u"zh-Hant"_s}, {u"pt"_s, u"zh"_s}},
        {"repeats once, in first order", {u"de"_s, u"en"_s, u"de_AT"_s}, {u"de"_s, u"en"_s}},
        {"outside the table, and blanks, dropped", {u"xx"_s, u""_s, u"  "_s}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalePreferences::normalized(c.in, supported), c.out) << c.name;
}

TEST(LocalePreferences, AnEmptyChoiceRemovesItsKey) {
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    runTask(LocalePreferences::setUiLocale(prefs, u"de"_s));
    runTask(LocalePreferences::setContentLocales(prefs, {u"ja"_s, u"de"_s}));
    EXPECT_EQ(LocalePreferences::uiLocale(*prefs), u"de"_s);
    EXPECT_EQ(LocalePreferences::contentLocales(*prefs), (QStringList{u"ja"_s, u"de"_s}));
    // A single space must count as no choice, just like the empty list on the next line; storing
    // it would leave a key with a blank value.
    runTask(LocalePreferences::setUiLocale(prefs, u" "_s));
    runTask(LocalePreferences::setContentLocales(prefs, {}));
    EXPECT_FALSE(prefs->containsKey(LocalePreferences::kUiLocaleKey));
    EXPECT_FALSE(prefs->containsKey(LocalePreferences::kContentLocalesKey));
    // With the key gone the getter returns an empty optional, which a caller can tell apart from a
    // chosen language.
    EXPECT_FALSE(LocalePreferences::uiLocale(*prefs).has_value());
}
