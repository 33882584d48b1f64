/*
 * Turns the chosen locale, or the system's language list, into one supported language and serves
 * texts from its catalogue. Both setters store their value, announce it and then call resolve(),
 * which compares the result with the current locale. Views are told through languageChanged only
 * when that result differs, so a new request that resolves to the same language changes no texts.
 */
#include "l10n/localization_scope.h"

#include "base/log_hook.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"

#include <QLocale>

namespace zelv {

LocalizationScope::LocalizationScope(QObject* parent)
    : LocalizationScope(QLocale::system().uiLanguages(), parent) {}

// resolve() returns early when the result equals the default m_locale, so the catalogue pointer
// needs a valid target before that call.
LocalizationScope::LocalizationScope(const QStringList& systemLocales, QObject* parent)
    : QObject(parent), m_system(systemLocales), m_catalogue(&AppLocalizations::english()) {
    resolve();
}

void LocalizationScope::setRequestedLocale(const QString& identifier) {
    if (identifier == m_requested) return;
    m_requested = identifier;
    Q_EMIT requestedLocaleChanged();
    resolve();
}

void LocalizationScope::setSystemLocales(const QStringList& locales) {
    if (locales == m_system) return;
    m_system = locales;
    Q_EMIT systemLocalesChanged();
    resolve();
}

Qt::LayoutDirection LocalizationScope::layoutDirection() const {
    return m_locale.languageCode() == u"ar" ? Qt::RightToLeft : Qt::LeftToRight;
}

QString LocalizationScope::message(const QString& key, const QVariantList& args) const {
    QStringList texts;
    texts.reserve(args.size());
    for (const QVariant& a : args)
        texts.append(a.toString());
    if (std::optional<QString> text = m_catalogue->message(key, texts)) return *text;
    logW(u"l10n", QStringLiteral("No message ") % key % QStringLiteral(" with ") %
                      QString::number(args.size()) % QStringLiteral(" arguments"));
    return {};
}

void LocalizationScope::resolve() {
    // A chosen locale stands alone: when it is not supported the first supported locale
    // applies, not the system's languages.
    QList<AppLocale> preferred;
    if (!m_requested.isEmpty()) {
        // The list then holds this one entry, even if the system names other supported languages.
        preferred.append(AppLocale::parse(m_requested));
    } else {
        for (const QString& name : m_system)
            preferred.append(AppLocale::parse(name));
    }
    const AppLocale resolved = resolveAppLocale(preferred);
    if (resolved == m_locale) return;
    m_locale = resolved;
    // The catalogue is swapped before the signal, so a slot that reads its texts again already
    // gets the new language.
    m_catalogue = &AppLocalizationsDelegate::load(resolved);
    Q_EMIT languageChanged();
}

} // namespace zelv
