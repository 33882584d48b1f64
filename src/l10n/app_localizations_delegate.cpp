/*
 * Maps locales and bare language codes to catalogues, all through
 * AppLocalizations::forLanguageCode. The ways in differ in how they treat a language without a
 * catalogue: lookupAppLocalizations throws, resolveAppLocale moves on to the next preference, and
 * the two functions taking a bare code fall back to English.
 */
#include "l10n/app_localizations_delegate.h"

#include "base/text.h"
#include "l10n/app_localizations.h"

namespace zelv {

namespace {

QString unsupportedMessage(const AppLocale& locale) {
    return QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"") %
           locale.identifier() %
           QStringLiteral("\". Please report this problem with a reproducible sample app and the "
                          "configuration that produced the message catalogue.");
}

} // namespace

UnsupportedLocaleError::UnsupportedLocaleError(const AppLocale& locale)
    : ZelvError(unsupportedMessage(locale)), m_locale(locale) {}

const QList<AppLocale>& supportedAppLocales() {
    // Built once, in the order the catalogue lists its codes; resolveAppLocale relies on the first
    // entry being the fallback.
    static const QList<AppLocale> locales = [] {
        QList<AppLocale> list;
        for (const QString& code : AppLocalizations::supportedLanguageCodes())
            list.append(AppLocale(code));
        return list;
    }();
    return locales;
}

const AppLocalizations& lookupAppLocalizations(const AppLocale& locale) {
    if (const AppLocalizations* catalogue = AppLocalizations::forLanguageCode(locale.languageCode()))
        return *catalogue;
    throw UnsupportedLocaleError(locale);
}

AppLocale resolveAppLocale(const QList<AppLocale>& preferred) {
    for (const AppLocale& locale : preferred) {
        // Only the language survives: a supported "pt_BR" comes back as "pt", which equals an
        // entry of supportedAppLocales().
        if (AppLocalizationsDelegate::isSupported(locale)) return AppLocale(locale.languageCode());
    }
    return supportedAppLocales().first();
}

bool AppLocalizationsDelegate::isSupported(const AppLocale& locale) {
    return AppLocalizations::forLanguageCode(locale.languageCode()) != nullptr;
}

const AppLocalizations& appLocalizationsForLanguageCode(QStringView code) {
    // A bare code has not been through the AppLocale constructor, so a deprecated one is replaced
    // here.
    const AppLocalizations* catalogue =
        AppLocalizations::forLanguageCode(AppLocale::replaceDeprecatedLanguage(code.toString()));
    return catalogue ? *catalogue : AppLocalizations::english();
}

const AppLocalizations& appLocalizationsForEffectiveLanguage(QStringView code) {
    // " IW_il " is trimmed and lower-cased to "iw_il", cut to "iw" and then looked up as "he".
    QString language = text::trim(code.toString()).toLower();
    for (qsizetype i = 0; i < language.size(); ++i) {
        if (language[i] == u'_' || language[i] == u'-') {
            language.truncate(i);
            break;
        }
    }
    if (language.isEmpty()) return AppLocalizations::english();
    return appLocalizationsForLanguageCode(language);
}

} // namespace zelv
