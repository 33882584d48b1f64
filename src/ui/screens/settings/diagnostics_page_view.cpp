/*
 * Puts the logger's asynchronous calls behind plain properties and invokables. Switches, storage
 * size and busy flag are cached here and published by one shared signal, while the recent lines
 * are read from the logger on demand. Each operation is a coroutine started in the scope, and the
 * liveness token is checked after every wait, before the view is touched again. Copy, share and
 * clear exclude one another through the busy flag, which both their normal end and their error
 * handler must release.
 */
#include "ui/screens/settings/diagnostics_page_view.h"

#include "base/text.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "l10n/app_localizations.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

const QString kTag = QStringLiteral("diagnostics");

} // namespace

DiagnosticsPageView::DiagnosticsPageView(QObject* parent) : QObject(parent) {
    ZelvLog& log = ZelvLog::instance();
    LivenessToken alive = m_scope.token();
    // The id is kept because the logger outlives this view; the destructor needs it to unregister
    // the callback.
    m_listener = log.addRevisionListener([this, alive] {
        if (alive) mirror();
    });
    m_enabled = log.enabled();
    m_verbose = log.verboseHitch();
    refreshUsage();
    // The lambda captures nothing on purpose: its closure dies at the end of this statement, while
    // parameters are copied into the coroutine's frame and survive the wait.
    m_scope.start([](DiagnosticsPageView* self, LivenessToken alive) -> QCoro::Task<> {
        co_await ZelvLog::instance().ensureVerboseHitchReady();
        if (alive) self->mirror();
    }(this, alive));
}

DiagnosticsPageView::~DiagnosticsPageView() {
    m_scope.dispose();
    ZelvLog::instance().removeRevisionListener(m_listener);
}

QString DiagnosticsPageView::formatBytes(int64_t bytes) {
    return text::formatBytes(bytes);
}

QStringList DiagnosticsPageView::recentLines() const {
    QStringList lines = ZelvLog::instance().recentLines();
    // Reversing puts the newest line first for the page.
    std::reverse(lines.begin(), lines.end());
    return lines;
}

void DiagnosticsPageView::mirror() {
    m_enabled = ZelvLog::instance().enabled();
    m_verbose = ZelvLog::instance().verboseHitch();
    Q_EMIT changed();
}

void DiagnosticsPageView::setBusy(bool busy) {
    m_busy = busy;
    // This also publishes other fields set just before the call, as runClear does with the byte
    // count.
    Q_EMIT changed();
}

void DiagnosticsPageView::refreshUsage() {
    LivenessToken alive = m_scope.token();
    m_scope.start([](DiagnosticsPageView* self, LivenessToken alive) -> QCoro::Task<> {
        const int64_t bytes = co_await ZelvLog::instance().diskUsage();
        if (!alive) co_return;
        self->m_bytes = bytes;
        Q_EMIT self->changed();
    }(this, alive));
}

void DiagnosticsPageView::setLoggingEnabled(bool on) {
    // The switch shows the new state at once instead of waiting for the logger; mirror() later
    // overwrites it with the logger's own value.
    m_enabled = on;
    Q_EMIT changed();
    m_scope.start(runSetEnabled(on));
}

QCoro::Task<> DiagnosticsPageView::runSetEnabled(bool on) {
    LivenessToken alive = m_scope.token();
    co_await ZelvLog::instance().setEnabled(on);
    // The size is measured again only after the logger has finished switching.
    if (alive) refreshUsage();
}

void DiagnosticsPageView::setVerboseHitch(bool on) {
    m_verbose = on;
    Q_EMIT changed();
    m_scope.start(ZelvLog::instance().setVerboseHitch(on));
}

void DiagnosticsPageView::copyLog() {
    if (m_busy) return;
    setBusy(true);
    LivenessToken alive = m_scope.token();
    // runCopy releases the flag itself when it succeeds. If it throws, this handler does,
    // otherwise copy, share and clear would stay blocked.
    m_scope.start(runCopy(), [this, alive](std::exception_ptr) {
        if (alive) setBusy(false);
    });
}

QCoro::Task<> DiagnosticsPageView::runCopy() {
    LivenessToken alive = m_scope.token();
    const QString text = co_await ZelvLog::instance().exportText();
    if (!alive) co_return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    setBusy(false);
    AppMessenger::instance().showMessage(l10n().diagnosticsLogCopied());
}

void DiagnosticsPageView::share() {
    if (m_busy) return;
    setBusy(true);
    LivenessToken alive = m_scope.token();
    m_scope.start(runShare(), [this, alive](std::exception_ptr error) {
        // Logged before the liveness check, as this needs nothing from the view.
        ZelvLog::w(kTag, QStringLiteral("share failed"), errorText(error));
        if (!alive) return;
        AppMessenger::instance().showMessage(l10n().diagnosticsShareFailed());
        setBusy(false);
    });
}

QCoro::Task<> DiagnosticsPageView::runShare() {
    LivenessToken alive = m_scope.token();
    // No share sheet on this platform: the log goes to the clipboard, and the private export
    // file is written and its folder opened.
    const QString text = co_await ZelvLog::instance().exportText();
    if (!alive) co_return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    const QString path = co_await ZelvLog::instance().exportShareFile();
    if (!alive) co_return;
    // absolutePath() drops the file name, so /a/b/log.txt opens /a/b. If the folder can't be
    // opened, the failure message shows although the text is already on the clipboard.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())))
        AppMessenger::instance().showMessage(l10n().diagnosticsShareFailed());
    setBusy(false);
}

void DiagnosticsPageView::clear() {
    if (m_busy) return;
    setBusy(true);
    LivenessToken alive = m_scope.token();
    m_scope.start(runClear(), [this, alive](std::exception_ptr) {
        if (alive) setBusy(false);
    });
}

QCoro::Task<> DiagnosticsPageView::runClear() {
    LivenessToken alive = m_scope.token();
    co_await ZelvLog::instance().clear();
    if (!alive) co_return;
    // The size is set to zero directly rather than measured again; setBusy below announces it.
    m_bytes = 0;
    setBusy(false);
    AppMessenger::instance().showMessage(l10n().diagnosticsLogsCleared());
}

void DiagnosticsPageView::openFolder() {
    m_scope.start(runOpenFolder());
}

QCoro::Task<> DiagnosticsPageView::runOpenFolder() {
    LivenessToken alive = m_scope.token();
    const QString path = co_await ZelvLog::instance().directoryPath();
    // An empty path leaves nothing to open, so the request ends silently.
    if (!alive || path.isEmpty()) co_return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace zelv
