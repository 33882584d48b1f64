#include "ui/screens/sources/source_sheet_gate.h"

#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

bool SourceSheetGate::passes(LibraryProvider* library) const {
    if (!library) return false;
    const std::shared_ptr<ParentalLockProvider>& lock = library->sources().parentalLock;
    if (!lock || !lock->hasPin()) return true;
    if (lock->loaded() && lock->unlocked()) return true;
    AppMessenger::instance().showMessage(uiLocalization().catalogue().parentalUnlockToManageSources());
    return false;
}

} // namespace zelv
