#include "app/services/locale_controller.h"

#include "l10n/localization_scope.h"

namespace zelv {

LocaleController::LocaleController(LocalizationScope& scope, QObject* parent)
    : ChangeNotifier(parent), m_scope(&scope) {
    m_connection = connect(m_scope, &LocalizationScope::languageChanged, this, [this] { notifyListeners(); });
}

LocaleController::~LocaleController() {
    disconnect(m_connection);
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
    return {effectiveLanguageCode()};
}

void LocaleController::setContentLanguageCodes(QStringList codes) {
    if (codes == m_contentLanguages) return;
    m_contentLanguages = std::move(codes);
    notifyListeners();
}

void LocaleController::dispose() {
    disconnect(m_connection);
    disposeNotifier();
}

} // namespace zelv
