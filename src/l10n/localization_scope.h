#pragma once

#include "l10n/app_locale.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace zelv {

class AppLocalizations;

// The catalogue that the interface shows, and its language. The language follows the locale the
// user chose, or the system's preferred languages while none is chosen, resolved against the
// supported locales (English when nothing matches). languageChanged fires whenever the
// resolved language changes, so every view can take its texts again.
class LocalizationScope : public QObject {
    Q_OBJECT
    // A locale identifier ("pt_BR", "de"); empty to follow the system.
    Q_PROPERTY(
        QString requestedLocale READ requestedLocale WRITE setRequestedLocale NOTIFY requestedLocaleChanged)
    // The system's preferred languages, best first (BCP 47 or POSIX names).
    Q_PROPERTY(
        QStringList systemLocales READ systemLocales WRITE setSystemLocales NOTIFY systemLocalesChanged)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY languageChanged)
    Q_PROPERTY(Qt::LayoutDirection layoutDirection READ layoutDirection NOTIFY languageChanged)

public:
    // Starts with the system's preferred languages of QLocale::system().
    explicit LocalizationScope(QObject* parent = nullptr);
    LocalizationScope(const QStringList& systemLocales, QObject* parent = nullptr);

    QString requestedLocale() const { return m_requested; }
    void setRequestedLocale(const QString& identifier);
    QStringList systemLocales() const { return m_system; }
    void setSystemLocales(const QStringList& locales);

    AppLocale locale() const { return m_locale; }
    QString languageCode() const { return m_locale.languageCode(); }
    Qt::LayoutDirection layoutDirection() const;
    const AppLocalizations& catalogue() const { return *m_catalogue; }

    // A message by key name for QML; an unknown key or a wrong argument count gives an empty
    // text and a warning.
    Q_INVOKABLE QString message(const QString& key, const QVariantList& args = {}) const;

Q_SIGNALS:
    void requestedLocaleChanged();
    void systemLocalesChanged();
    void languageChanged();

private:
    void resolve();

    QString m_requested;
    QStringList m_system;
    AppLocale m_locale;
    const AppLocalizations* m_catalogue;
};

} // namespace zelv
