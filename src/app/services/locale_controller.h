#pragma once

// The user-interface locale and the content languages, over the interface's localisation
// scope: a chosen locale, or none to follow the system's. With the device's preference store
// the stored locale is applied at construction, and every later choice, wherever it is made, is
// stored; the content languages are read from the store at each call.

#include "foundation/async/change_notifier.h"
#include "foundation/async/task_scope.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zelv {

class LocalizationScope;
class PreferenceStore;

class LocaleController : public ChangeNotifier {
    Q_OBJECT

public:
    explicit LocaleController(LocalizationScope& scope, std::shared_ptr<PreferenceStore> prefs = nullptr,
                              QObject* parent = nullptr);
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
    std::shared_ptr<PreferenceStore> m_prefs;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_storeConnection;
    QStringList m_contentLanguages;
    TaskScope m_writes;
};

} // namespace zelv
