#pragma once

// Finding the catalogue for a locale: the supported locales, the lookup, the delegate the
// interface loads the catalogue through, and the lookups of callers that have no view.

#include "base/zelv_error.h"
#include "l10n/app_locale.h"

#include <QList>
#include <QStringView>

namespace zelv {

class AppLocalizations;

// Thrown by lookupAppLocalizations for a language the catalogue does not have.
class UnsupportedLocaleError : public ZelvError {
public:
    explicit UnsupportedLocaleError(const AppLocale& locale);
    const AppLocale& locale() const { return m_locale; }

private:
    AppLocale m_locale;
};

// The supported locales, language codes only, English first (the locale used when nothing
// else matches), then alphabetical.
const QList<AppLocale>& supportedAppLocales();

// The catalogue of the locale's language code, compared exactly; country and script play no
// part. Throws UnsupportedLocaleError for a language outside the catalogue.
const AppLocalizations& lookupAppLocalizations(const AppLocale& locale);

// The supported locale for a list of preferred locales, best first: the first whose language is
// supported, else the first supported locale (English).
AppLocale resolveAppLocale(const QList<AppLocale>& preferred);

// How the interface loads the catalogue. Loading reads no file and finishes at once.
class AppLocalizationsDelegate {
public:
    static bool isSupported(const AppLocale& locale);
    static const AppLocalizations& load(const AppLocale& locale) { return lookupAppLocalizations(locale); }
    // The catalogue never changes under a loaded locale.
    static bool shouldReload(const AppLocalizationsDelegate&) { return false; }
};

// For callers that hold a bare language code (notification texts, presence texts, the system
// locale's language): the catalogue whose code equals it exactly (after replacing a deprecated
// code), else English.
const AppLocalizations& appLocalizationsForLanguageCode(QStringView code);

// For the library's status lines: the effective language code trimmed, lower-cased and cut at
// the first "_" or "-" ("PT-br" gives Portuguese); empty, missing or unsupported gives English.
const AppLocalizations& appLocalizationsForEffectiveLanguage(QStringView code);

} // namespace zelv
