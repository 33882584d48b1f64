/*
 * Shows a download message through the shared AppMessenger, either as bare text or with a view
 * action that carries the /downloads route.
 */
#include "ui/widgets/download/download_snack_bar.h"

#include "l10n/app_localizations.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

void showDownloadSnackBar(const QString& message, bool showView) {
    if (!showView) {
        AppMessenger::instance().showMessage(message);
        return;
    }
    AppMessenger::instance().showMessage(message, uiLocalization().catalogue().viewAction(),
                                         QStringLiteral("/downloads"));
}

} // namespace zelv
