/*
 * Follows a locale name from its text form to the catalogue that is shown. Parsing yields an
 * AppLocale, the lookup and the delegate accept or reject it by language code, and
 * resolveAppLocale picks from a list of preferences with English as the last resort. Two helpers
 * go straight from a code to a catalogue without throwing. LocalizationScope adds run-time state:
 * a requested locale that outranks the system list, and a signal when the shown language changes.
 */
#include "l10n/app_localizations_delegate.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace zelv {
namespace {

TEST(AppLocale, ParsesIdentifiersAndReplacesDeprecatedLanguages) {
    struct Case {
        const char16_t* input;
        const char16_t* language;
        const char16_t* script;
        const char16_t* country;
        const char16_t* identifier;
    };
    // An encoding after a dot and a modifier after an at sign are dropped, so sr_RS@latin gets no
    // script. Deprecated languages are replaced while parsing (iw to he, in to id, ji to yi, mo to
    // ro), and the identifier is built from the replaced code with underscores. Letter case is
    // kept: DE stays a language code in capitals.
    static const Case cases[] = {
        {u"pt_BR", u"pt", u"", u"BR", u"pt_BR"},
        {u"pt-BR", u"pt", u"", u"BR", u"pt_BR"},
        {u"zh-Hant-TW", u"zh", u"Hant", u"TW", u"zh_Hant_TW"},
        {u"zh_TW", u"zh", u"", u"TW", u"zh_TW"},
        {u"de_DE.UTF-8", u"de", u"", u"DE", u"de_DE"},
        {u"sr_RS@latin", u"sr", u"", u"RS", u"sr_RS"},
        {u"es-419", u"es", u"", u"419", u"es_419"},
        {u"iw_IL", u"he", u"", u"IL", u"he_IL"},
        {u"in", u"id", u"", u"", u"id"},
        {u"ji", u"yi", u"", u"", u"yi"},
        {u"mo_MD", u"ro", u"", u"MD", u"ro_MD"},
        {u"DE", u"DE", u"", u"", u"DE"},
        {u"fi", u"fi", u"", u"", u"fi"},
        {u"C", u"en", u"", u"", u"en"},
        {u"C.UTF-8", u"en", u"", u"", u"en"},
        {u"POSIX", u"en", u"", u"", u"en"},
    };
    for (const Case& c : cases) {
        const AppLocale l = AppLocale::parse(c.input);
        SCOPED_TRACE(QString::fromUtf16(c.input).toStdString());
        EXPECT_EQ(l.languageCode(), QString::fromUtf16(c.language));
        EXPECT_EQ(l.scriptCode(), QString::fromUtf16(c.script));
        EXPECT_EQ(l.countryCode(), QString::fromUtf16(c.country));
        EXPECT_EQ(l.identifier(), QString::fromUtf16(c.identifier));
    }
    EXPECT_EQ(AppLocale::fromQLocale(QLocale::c()).languageCode(), u"en");
    EXPECT_EQ(AppLocale(QStringLiteral("iw")).languageCode(), u"he");
    // The replacement compares case-sensitively, so IN comes back unchanged although in would
    // become id.
    EXPECT_EQ(AppLocale::replaceDeprecatedLanguage(QStringLiteral("IN")), u"IN");
}

TEST(LookupAppLocalizations, ByLanguageCodeOnly) {
    struct Case {
        const char16_t* locale;
        const char16_t* language; // nullptr: unsupported
    };
    // Script and country play no part, so zh_Hant and zh_CN reach the same catalogue. The code is
    // matched after parsing: in_ID arrives as id and is found, while iw_IL arrives as he, for
    // which there is no catalogue.
    static const Case cases[] = {
        {u"pt_BR", u"pt"},   {u"pt_PT", u"pt"},   {u"pt", u"pt"},    {u"zh_CN", u"zh"},   {u"zh_TW", u"zh"},
        {u"zh_Hant", u"zh"}, {u"in", u"id"},      {u"in_ID", u"id"}, {u"de_AT", u"de"},   {u"ar_EG", u"ar"},
        {u"iw", nullptr},    {u"iw_IL", nullptr}, {u"DE", nullptr},  {u"fi_FI", nullptr}, {u"", nullptr},
    };
    for (const Case& c : cases) {
        const AppLocale locale = AppLocale::parse(c.locale);
        SCOPED_TRACE(QString::fromUtf16(c.locale).toStdString());
        EXPECT_EQ(AppLocalizationsDelegate::isSupported(locale), c.language != nullptr);
        if (c.language) {
            EXPECT_EQ(lookupAppLocalizations(locale).languageCode(), QString::fromUtf16(c.language));
            EXPECT_EQ(AppLocalizationsDelegate::load(locale).languageCode(), QString::fromUtf16(c.language));
        } else {
            // Unlike resolveAppLocale, the lookup has no English fallback and reports an
            // unsupported locale by throwing.
            EXPECT_THROW(lookupAppLocalizations(locale), UnsupportedLocaleError);
        }
    }
    EXPECT_FALSE(AppLocalizationsDelegate::shouldReload(AppLocalizationsDelegate()));
}

TEST(LookupAppLocalizations, UnsupportedLocaleMessageNamesTheLocale) {
    // Returns an empty string when nothing is thrown, so a locale that became supported fails the
    // text checks below.
    const auto messageFor = [](const char16_t* name) {
        try {
            lookupAppLocalizations(AppLocale::parse(name));
        } catch (const UnsupportedLocaleError& e) {
            return e.message();
        }
        return QString();
    };
    const QString fi = messageFor(u"fi");
    EXPECT_TRUE(fi.startsWith(u"AppLocalizations.delegate failed to load unsupported locale \"fi\". "))
        << fi.toStdString();
    // The prefix checked above is 66 characters long, so at least five more characters of
    // explanation must follow it.
    EXPECT_GT(fi.size(), 70);
    // The message names the parsed locale, so iw_IL is reported as he_IL.
    EXPECT_TRUE(messageFor(u"iw_IL").startsWith(
        u"AppLocalizations.delegate failed to load unsupported locale \"he_IL\"."));
    EXPECT_TRUE(messageFor(u"DE").contains(u"\"DE\"."));
}

TEST(ResolveAppLocale, FirstSupportedPreferenceElseEnglish) {
    // Parses each name first, so resolveAppLocale sees replaced language codes, as it would with
    // real preferences.
    const auto resolve = [](std::initializer_list<const char16_t*> names) {
        QList<AppLocale> preferred;
        for (const char16_t* n : names)
            preferred.append(AppLocale::parse(n));
        return resolveAppLocale(preferred).identifier();
    };
    // The result is the supported locale and not the preference that led to it, so the country is
    // gone.
    EXPECT_EQ(resolve({u"pt_BR"}), u"pt");
    EXPECT_EQ(resolve({u"zh_TW"}), u"zh");
    EXPECT_EQ(resolve({u"in_ID"}), u"id");
    EXPECT_EQ(resolve({u"iw_IL"}), u"en");
    EXPECT_EQ(resolve({u"fi_FI"}), u"en");
    EXPECT_EQ(resolve({u"DE"}), u"en");
    // The order of preference decides: fi has no catalogue, and sv comes before en.
    EXPECT_EQ(resolve({u"fi_FI", u"sv_FI", u"en_GB"}), u"sv");
    EXPECT_EQ(resolve({}), u"en");
    EXPECT_EQ(supportedAppLocales().first().identifier(), u"en");
    EXPECT_EQ(supportedAppLocales().size(), 19);
}

TEST(AppLocalizationsForCallers, ExactCodeOrEnglish) {
    // Only a bare lowercase code matches here: DE and pt_BR fall back to English. Deprecated codes
    // are still replaced first, which is why in gives Indonesian, while iw becomes he and ends in
    // English.
    EXPECT_EQ(appLocalizationsForLanguageCode(u"de").languageCode(), u"de");
    EXPECT_EQ(appLocalizationsForLanguageCode(u"DE").languageCode(), u"en");
    EXPECT_EQ(appLocalizationsForLanguageCode(u"in").languageCode(), u"id");
    EXPECT_EQ(appLocalizationsForLanguageCode(u"iw").languageCode(), u"en");
    EXPECT_EQ(appLocalizationsForLanguageCode(u"pt_BR").languageCode(), u"en");
    EXPECT_EQ(appLocalizationsForLanguageCode(u"").languageCode(), u"en");
}

TEST(AppLocalizationsForCallers, EffectiveLanguageIsTrimmedFoldedAndCut) {
    struct Case {
        const char16_t* code;
        const char16_t* language;
    };
    // The code is trimmed, lowercased and cut at the first hyphen or underscore. IN shows that
    // folding has to come before the replacement of deprecated codes, which would not recognise
    // capitals. For -de the cut leaves nothing, so the answer is English and not German.
    static const Case cases[] = {
        {u"PT-br", u"pt"}, {u"pt_BR", u"pt"}, {u"  de  ", u"de"}, {u"ZH-Hant-TW", u"zh"}, {u"IN", u"id"},
        {u"", u"en"},      {u"   ", u"en"},   {u"-de", u"en"},    {u"fi", u"en"},         {u"iw_IL", u"en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(appLocalizationsForEffectiveLanguage(c.code).languageCode(), QString::fromUtf16(c.language))
            << QString::fromUtf16(c.code).toStdString();
    }
}

TEST(LocalizationScope, FollowsSystemUntilALocaleIsChosen) {
    // Nothing is requested yet, so the system list decides; fi is passed over and de is the first
    // supported entry.
    LocalizationScope scope(QStringList{QStringLiteral("fi-FI"), QStringLiteral("de-DE")});
    int changes = 0;
    // Counts the signals, so the checks below can tell a real change of language from a request
    // that leads to the same one.
    QObject::connect(&scope, &LocalizationScope::languageChanged, [&] { ++changes; });
    EXPECT_EQ(scope.languageCode(), u"de");
    EXPECT_EQ(scope.catalogue().retry(), u"Erneut versuchen");

    scope.setRequestedLocale(QStringLiteral("pt_BR"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(scope.languageCode(), u"pt");
    // Reads the value through the meta-object system, the way QML reaches it.
    EXPECT_EQ(scope.property("languageCode").toString(), u"pt");
    EXPECT_EQ(scope.catalogue().retry(), u"Tentar de novo");

    // The same language again changes nothing.
    scope.setRequestedLocale(QStringLiteral("pt_PT"));
    EXPECT_EQ(changes, 1);

    // A chosen language the catalogue lacks shows English, not the system's language.
    scope.setRequestedLocale(QStringLiteral("fi"));
    EXPECT_EQ(scope.languageCode(), u"en");
    EXPECT_EQ(changes, 2);

    // An empty request removes the choice, and the scope returns to the system list it has kept,
    // which still leads to de.
    scope.setRequestedLocale(QString());
    EXPECT_EQ(scope.languageCode(), u"de");
    EXPECT_EQ(changes, 3);

    // With no locale requested, a new system list takes effect at once and raises the signal.
    scope.setSystemLocales({QStringLiteral("ar-EG")});
    EXPECT_EQ(scope.languageCode(), u"ar");
    EXPECT_EQ(scope.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(changes, 4);

    // The direction belongs to the language shown and not to the one asked for: Hebrew has no
    // catalogue, so English is shown from left to right.
    scope.setSystemLocales({QStringLiteral("iw-IL")});
    EXPECT_EQ(scope.languageCode(), u"en");
    EXPECT_EQ(scope.layoutDirection(), Qt::LeftToRight);
}

TEST(LocalizationScope, MessageByNameForQml) {
    LocalizationScope scope(QStringList{QStringLiteral("ko-KR")});
    EXPECT_EQ(scope.message(QStringLiteral("nSources"), {7}), QString::fromUtf16(u"소스 7개"));
    EXPECT_EQ(scope.message(QStringLiteral("castingTo"), {QStringLiteral("TV")}),
              QString::fromUtf16(u"TV(으)로 전송 중"));
    EXPECT_EQ(scope.message(QStringLiteral("retry")), QString::fromUtf16(u"다시 시도"));
    // An unknown name and a wrong number of arguments both give an empty string instead of an
    // error.
    EXPECT_EQ(scope.message(QStringLiteral("noSuchKey")), QString());
    EXPECT_EQ(scope.message(QStringLiteral("nSources")), QString());
}

} // namespace
} // namespace zelv
