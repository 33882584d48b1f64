#include "app/services/locale_controller.h"

#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "l10n/localization_scope.h"
#include "storage/stores/locale_preferences.h"
#include "storage/stores/preference_store.h"

namespace zelv {

LocaleController::LocaleController(LocalizationScope& scope, std::shared_ptr<PreferenceStore> prefs,
                                   QObject* parent)
    : ChangeNotifier(parent), m_scope(&scope), m_prefs(std::move(prefs)) {
    if (m_prefs)
        if (const std::optional<QString> stored = LocalePreferences::uiLocale(*m_prefs))
            m_scope->setRequestedLocale(*stored);
    m_connection = connect(m_scope, &LocalizationScope::languageChanged, this, [this] { notifyListeners(); });
    if (m_prefs)
        m_storeConnection = connect(m_scope, &LocalizationScope::requestedLocaleChanged, this, [this] {
            // Listeners hear of the choice at once; the write follows the next frame.
            std::shared_ptr<PreferenceStore> prefs = m_prefs;
            QString locale = m_scope->requestedLocale();
            m_writes.start(persistAfterFrame([prefs, locale]() -> QCoro::Task<> {
                               return LocalePreferences::setUiLocale(prefs, locale);
                           }),
                           [](std::exception_ptr error) {
                               ZelvLog::w(QStringLiteral("LocaleController"),
                                          QStringLiteral("the interface language was not stored"),
                                          errorText(error));
                           });
        });
}

LocaleController::~LocaleController() {
    disconnect(m_connection);
    disconnect(m_storeConnection);
    m_writes.dispose();
}

std::optional<QString> LocaleController::chosenLocale() const {
    const QString requested = m_scope->requestedLocale();
    if (requested.isEmpty()) return std::nullopt;
    return requested;
}

void LocaleController::setChosenLocale(const std::optional<QString>& identifier) {
    m_scope->setRequestedLocale(identifier.value_or(QString()));
}

QString LocaleController::effectiveLanguageCode() const {
    return m_scope->languageCode();
}

QStringList LocaleController::preferredContentLanguageCodes() const {
    if (!m_contentLanguages.isEmpty()) return m_contentLanguages;
    if (m_prefs)
        if (QStringList stored = LocalePreferences::contentLocales(*m_prefs); !stored.isEmpty())
            return stored;
    return {effectiveLanguageCode()};
}

void LocaleController::setContentLanguageCodes(QStringList codes) {
    if (codes == m_contentLanguages) return;
    m_contentLanguages = std::move(codes);
    notifyListeners();
}

void LocaleController::dispose() {
    disconnect(m_connection);
    disconnect(m_storeConnection);
    disposeNotifier();
}

} // namespace zelv
