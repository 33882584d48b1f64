/*
 * Gathers what the actions sheet of a live category shows and runs its two toggles. The facts are
 * a snapshot in a map, so they must be asked for again after a toggle.
 */
#include "ui/screens/live/live_category_actions.h"

#include "ingest/rules/display_name_cleaning.h"
#include "ingest/rules/live_category_order.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

#include <QSet>

namespace zelv {

QVariantMap liveCategoryActionFacts(LibraryProvider& library, const IptvCategory& category,
                                    const QString& id) {
    const AppLocalizations& l10n = uiLocalization().catalogue();
    const std::shared_ptr<ParentalLockProvider>& lock = library.sources().parentalLock;
    const QStringList favIds = library.live().pins().favoriteCategoryIds();
    const QSet<QString> fav(favIds.begin(), favIds.end());
    return QVariantMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), cleanIptvDisplayName(category.name())},
        {QStringLiteral("pinned"), iptvCategoryIsFavorite(category, fav)},
        {QStringLiteral("canHide"), lock != nullptr},
        {QStringLiteral("hidden"), lock && lock->hiddenLiveCategoryIds().contains(category.id())},
        {QStringLiteral("hideHelp"),
         lock && lock->hasPin() ? l10n.hideCategoryHelp() : l10n.hideCategoryNeedsPin()}};
}

// Pointer and category are held by value, since the coroutine may go on after the caller's objects
// have gone.
QCoro::Task<> toggleLiveCategoryPinned(QPointer<LibraryProvider> library, IptvCategory category) {
    if (library) co_await library->live().pins().toggleFavoriteCategory(category);
}

QCoro::Task<> toggleLiveCategoryHidden(QPointer<LibraryProvider> library, IptvCategory category) {
    if (!library || !library->sources().parentalLock) co_return;
    // An own reference keeps the lock alive across the wait below, even if the library goes away.
    const std::shared_ptr<ParentalLockProvider> lock = library->sources().parentalLock;
    const AppLocalizations& l10n = uiLocalization().catalogue();
    const QString name = cleanIptvDisplayName(category.name());
    // The confirmation is chosen before anything changes.
    const bool wasHidden = lock->hiddenLiveCategoryIds().contains(category.id());
    QString message = wasHidden ? l10n.categoryShown(name) : l10n.categoryHidden(name);
    co_await lock->toggleHiddenLiveCategory(category);
    // Hiding without a PIN set adds the PIN hint to the confirmation; showing a category again
    // does not. The PIN is looked up after the toggle, the wording above before it.
    if (!wasHidden && !lock->hasPin()) message += u" \u00b7 " + l10n.hideCategoryNeedsPin();
    AppMessenger::instance().showMessage(message);
}

} // namespace zelv
