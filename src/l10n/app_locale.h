#pragma once

#include <QString>
#include <QStringView>

class QLocale;

namespace zelv {

// A locale as the catalogue sees it: language, optional script and country. A deprecated
// language subtag is replaced by its preferred one on construction ("iw" → "he", "in" → "id"),
// so every comparison sees the current code. Codes keep the case they were given in.
class AppLocale {
public:
    AppLocale() = default;
    explicit AppLocale(const QString& language, const QString& script = {}, const QString& country = {});

    // Reads "pt_BR", "pt-BR", "zh-Hant-TW", "de_DE.UTF-8" or "sr@latin": language first, then a
    // four-letter script and a two-letter or three-digit country; other parts are ignored.
    static AppLocale parse(QStringView identifier);
    static AppLocale fromQLocale(const QLocale& locale);

    const QString& languageCode() const { return m_language; }
    const QString& scriptCode() const { return m_script; }
    const QString& countryCode() const { return m_country; }
    // Language, script and country joined by "_" ("he_IL", "zh_Hant_TW").
    QString identifier() const;

    bool operator==(const AppLocale&) const = default;

    // The preferred value of a deprecated language subtag, or the code itself.
    static QString replaceDeprecatedLanguage(const QString& code);

private:
    QString m_language;
    QString m_script;
    QString m_country;
};

} // namespace zelv
