#pragma once

// The device-wide language choices in the preference store: the interface locale ("ui_locale",
// absent while the system's is followed) and the preferred content languages
// ("content_preferred_locales", absent while the device's are followed). The settings page
// writes them; the start applies the first and the catalogue reads the second.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zelv {

class PreferenceStore;

struct LocalePreferences {
    static inline const QString kUiLocaleKey = QStringLiteral("ui_locale");
    static inline const QString kContentLocalesKey = QStringLiteral("content_preferred_locales");

    static std::optional<QString> uiLocale(const PreferenceStore& prefs);
    // Empty removes the key. The store's cache holds the value before the call returns; the
    // task ends once it is durable.
    static QCoro::Task<> setUiLocale(std::shared_ptr<PreferenceStore> prefs, QString locale);
    static QStringList contentLocales(const PreferenceStore& prefs);
    // Trimmed, lower-cased, the language part before "_" or "-", repeats and codes outside
    // supported dropped (normalized); an empty list removes the key. As setUiLocale.
    static QCoro::Task<> setContentLocales(std::shared_ptr<PreferenceStore> prefs, QStringList codes);
    static QStringList normalized(const QStringList& codes, const QStringList& supported);
};

} // namespace zelv
