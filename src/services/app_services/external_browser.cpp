/*
 * Checks an address and passes it to the desktop's handler if it qualifies.
 */
#include "services/app_services/external_browser.h"

#include "foundation/diagnostics/zelv_log.h"

#include <QDesktopServices>
#include <QUrl>

namespace zelv {

bool ExternalBrowser::isOpenable(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // The host test refuses addresses that have the right scheme but name no server.
    return parsed.isValid() && (scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty();
}

bool ExternalBrowser::open(const QString& url) {
    if (!isOpenable(url)) {
        ZelvLog::w(QStringLiteral("browser"), QStringLiteral("refused a link that is not http or https"));
        return false;
    }
    // Trimmed and parsed exactly as in isOpenable, so what is opened is what was checked.
    return QDesktopServices::openUrl(QUrl(url.trimmed(), QUrl::StrictMode));
}

} // namespace zelv
