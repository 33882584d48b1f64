/*
 * Splits locale identifiers into language, script and country and joins them again. parse and
 * fromQLocale both end in the constructor, which is where a deprecated language code is replaced,
 * so no route to a filled locale skips that step.
 */
#include "l10n/app_locale.h"

#include "base/language_subtags.h"
#include "base/text_scan.h"

#include <QLocale>

namespace zelv {

AppLocale::AppLocale(const QString& language, const QString& script, const QString& country)
    : m_language(replaceDeprecatedLanguage(language)), m_script(script), m_country(country) {}

QString AppLocale::replaceDeprecatedLanguage(const QString& code) {
    return languages::currentLanguageCode(code);
}

AppLocale AppLocale::parse(QStringView identifier) {
    // POSIX forms carry an encoding and a modifier after the name.
    QStringView name = identifier;
    // The cut comes before the split: in "de_DE.UTF-8" the hyphen would otherwise yield the subtag
    // "DE.UTF" and the country would be lost.
    for (const QChar stop : {u'.', u'@'}) {
        const qsizetype at = name.indexOf(stop);
        if (at >= 0) name = name.left(at);
    }
    // The C and POSIX locales name no language; their texts and conventions are English.
    if (name == u"C" || name == u"POSIX") return AppLocale(QStringLiteral("en"));
    QString language, script, country;
    qsizetype start = 0;
    int part = 0;
    // i runs up to size() itself so that the last subtag, which no separator follows, is handled
    // too.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != u'_' && name[i] != u'-') continue;
        const QStringView subtag = name.mid(start, i - start);
        start = i + 1;
        if (part++ == 0) {
            // A script counts only before the country, and the first match of each kind is kept;
            // "es-419" takes the digit form of country.
            language = subtag.toString();
        } else if (script.isEmpty() && country.isEmpty() && subtag.size() == 4 &&
                   text::isAsciiLetters(subtag)) {
            script = subtag.toString();
        } else if (country.isEmpty() && ((subtag.size() == 2 && text::isAsciiLetters(subtag)) ||
                                         (subtag.size() == 3 && text::isAsciiDigits(subtag)))) {
            country = subtag.toString();
        }
    }
    return AppLocale(language, script, country);
}

// QLocale::name() gives language and country without the script, and "C" for the C locale, which
// parse turns into "en".
AppLocale AppLocale::fromQLocale(const QLocale& locale) {
    return parse(locale.name());
}

QString AppLocale::identifier() const {
    QString id = m_language;
    if (!m_script.isEmpty()) id += u'_' + m_script;
    if (!m_country.isEmpty()) id += u'_' + m_country;
    return id;
}

} // namespace zelv
