#pragma once

// The user-interface locale and the content languages, over the interface's localisation
// scope: a chosen locale, or none to follow the system's.

#include "foundation/async/change_notifier.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelv {

class LocalizationScope;

class LocaleController : public ChangeNotifier {
    Q_OBJECT

public:
    explicit LocaleController(LocalizationScope& scope, QObject* parent = nullptr);
    ~LocaleController() override;

    // None while the system's locale is followed.
    std::optional<QString> chosenLocale() const;
    void setChosenLocale(const std::optional<QString>& identifier);
    // The resolved user-interface language code.
    QString effectiveLanguageCode() const;
    // The user's content languages when set, else the user-interface language.
    QStringList preferredContentLanguageCodes() const;
    void setContentLanguageCodes(QStringList codes);

    void dispose();

private:
    LocalizationScope* m_scope;
    QMetaObject::Connection m_connection;
    QStringList m_contentLanguages;
};

} // namespace zelv
