/*
 * Reads and writes two language choices in a preference store supplied by the caller, and reduces
 * raw language codes to the supported ones. The readers answer at once from the store's cache.
 * Both setters first compare with the cached value, so an unchanged choice causes no write, and
 * both take an empty input as a request to remove the key.
 */
#include "storage/stores/locale_preferences.h"

#include "storage/stores/preference_store.h"

namespace zelv {

std::optional<QString> LocalePreferences::uiLocale(const PreferenceStore& prefs) {
    std::optional<QString> v = prefs.getString(kUiLocaleKey);
    // A blank stored text counts as absent. Any other text is returned exactly as stored,
    // untrimmed.
    if (v && v->trimmed().isEmpty()) return std::nullopt;
    return v;
}

QCoro::Task<> LocalePreferences::setUiLocale(std::shared_ptr<PreferenceStore> prefs, QString locale) {
    if (locale.trimmed().isEmpty()) {
        if (prefs->containsKey(kUiLocaleKey)) co_await prefs->remove(kUiLocaleKey);
    } else if (prefs->getString(kUiLocaleKey) != locale) {
        co_await prefs->setString(kUiLocaleKey, locale);
    }
}

QStringList LocalePreferences::contentLocales(const PreferenceStore& prefs) {
    return prefs.getStringList(kContentLocalesKey).value_or(QStringList());
}

QStringList LocalePreferences::normalized(const QStringList& codes, const QStringList& supported) {
    QStringList out;
    for (const QString& raw : codes) {
        // "pt_BR" becomes "pt" and " EN-us " becomes "en". The comparison below is case-sensitive,
        // so supported must hold bare lower-case codes.
        const QString code = raw.trimmed().toLower().section(u'_', 0, 0).section(u'-', 0, 0);
        // The first occurrence keeps its place, so the order of preference survives: "pt_BR",
        // "en", "pt" gives "pt", "en".
        if (!code.isEmpty() && supported.contains(code) && !out.contains(code)) out.append(code);
    }
    return out;
}

QCoro::Task<> LocalePreferences::setContentLocales(std::shared_ptr<PreferenceStore> prefs,
                                                   QStringList codes) {
    if (codes.isEmpty()) {
        if (prefs->containsKey(kContentLocalesKey)) co_await prefs->remove(kContentLocalesKey);
    } else if (prefs->getStringList(kContentLocalesKey) != codes) {
        co_await prefs->setStringList(kContentLocalesKey, codes);
    }
}

} // namespace zelv
