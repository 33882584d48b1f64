/*
 * Drives the update dialog: it reads the updater's state for the texts, the meter and the buttons,
 * and runs the chosen action as a coroutine. The offered version and its notes are fixed at
 * construction, while the rest is computed from current() at each read and announced by the
 * forwarded changed() signal. Both actions run in m_scope and check its token after waiting,
 * because the dialog can go away in the meantime.
 */
#include "ui/widgets/update_dialog_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "l10n/app_localizations.h"
#include "services/app_services/update_provider.h"
#include "ui/widgets/release_notes.h"
#include "ui/widgets/ui_localization.h"

#include <QDesktopServices>
#include <QUrl>

#include <cmath>

namespace zelv {

namespace {

const AppLocalizations& texts() {
    return uiLocalization().catalogue();
}

// Rounds to the nearest whole percent: 0.426 gives 43.
int64_t percentOf(double progress) {
    return std::llround(progress * 100);
}

} // namespace

UpdateDialogState::UpdateDialogState(UpdateProvider& updates, std::optional<AppUpdateInfo> offered,
                                     bool fromSettings, QObject* parent)
    : QObject(parent), m_updates(&updates), m_offered(std::move(offered)), m_fromSettings(fromSettings) {
    // The caller's offer wins; the updater's own is only the fallback, and with neither the notes
    // stay empty.
    if (!m_offered) m_offered = updates.state().available;
    if (m_offered) {
        const UpdateState& s = updates.state();
        m_notes = m_offered->changelogFor(s.currentVersionCode, s.currentVersionName).trimmed();
        if (!m_notes.isEmpty()) m_notes = ReleaseNotes::toRichText(m_notes);
    }
    connect(&updates, &UpdateProvider::stateChanged, this, &UpdateDialogState::changed);
}

UpdateDialogState::~UpdateDialogState() {
    // Ends the scope whose tokens the coroutines test before they touch this object again.
    m_scope.dispose();
}

const UpdateState& UpdateDialogState::current() const {
    // Static because a reference is returned; it stands in once the updater is gone.
    static const UpdateState none;
    return m_updates ? m_updates->state() : none;
}

UpdateDialogState::Flags UpdateDialogState::flagsFor(const UpdateState& state) {
    Flags f;
    f.downloading = state.status == UpdateStatus::downloading;
    f.installing = state.status == UpdateStatus::installing;
    f.ready = state.status == UpdateStatus::readyToInstall;
    f.busy = f.downloading || f.installing || state.status == UpdateStatus::checking;
    // A required update offers no way to put it off, and a running step hides the secondary
    // buttons too.
    f.secondaryShown = !state.required && !f.busy;
    return f;
}

QString UpdateDialogState::primaryLabelFor(const AppLocalizations& l10n, const UpdateState& state) {
    const Flags f = flagsFor(state);
    if (f.ready) return state.supportsInAppUpdates ? l10n.installAndRestart() : l10n.install();
    if (f.installing) return l10n.installingEllipsis();
    // Until progress rises above 0 the label carries no number.
    if (f.downloading)
        return state.progress > 0 ? l10n.downloadingPercent(percentOf(state.progress))
                                  : l10n.downloadingEllipsis();
    return l10n.downloadAndInstall();
}

// The stops run later, ignore, primary. With the secondary buttons usable, Right from later goes
// to ignore and Right again to primary, while Left from either end of that path leads to later.
// Without them, Left and Up keep the focus where it is.
UpdateDialogState::Node UpdateDialogState::tvFocusAfter(int key, Node focused, bool secondaryUsable) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        return secondaryUsable ? Node::later : focused;
    case Qt::Key_Right:
        if (focused == Node::later && secondaryUsable) return Node::ignore;
        return Node::primary;
    case Qt::Key_Down:
        return Node::primary;
    default:
        return Node::none;
    }
}

QString UpdateDialogState::tvFocusAfterKey(int key, const QString& focused) const {
    // Any other name, the empty one included, counts as primary.
    const Node from = focused == QLatin1String("later")    ? Node::later
                      : focused == QLatin1String("ignore") ? Node::ignore
                                                           : Node::primary;
    switch (tvFocusAfter(key, from, secondaryShown())) {
    case Node::later:
        return QStringLiteral("later");
    case Node::ignore:
        return QStringLiteral("ignore");
    case Node::primary:
        return QStringLiteral("primary");
    case Node::none:
        break;
    }
    // An empty answer means the key moves nothing.
    return {};
}

QString UpdateDialogState::title() const {
    return current().required ? texts().updateRequired() : texts().updateAvailable();
}

QString UpdateDialogState::dismissLabel() const {
    return m_fromSettings ? texts().close() : texts().later();
}

QString UpdateDialogState::ignoreLabel() const {
    return texts().ignoreThisVersion();
}

QString UpdateDialogState::versionLine() const {
    if (!m_offered) return texts().newerBuildReady();
    return texts().updateVersionAvailable(m_offered->versionName(), QString::number(m_offered->versionCode()),
                                          current().currentLabel);
}

QString UpdateDialogState::primaryLabel() const {
    return primaryLabelFor(texts(), current());
}

bool UpdateDialogState::meterShown() const {
    const Flags f = flagsFor(current());
    return f.downloading || f.installing;
}

double UpdateDialogState::meterValue() const {
    const UpdateState& s = current();
    // Returns -1 when there is no share to show, which is the case during installation whatever
    // the progress says, and before the first progress above 0.
    if (s.status != UpdateStatus::installing && s.progress > 0) return s.progress;
    return -1;
}

QString UpdateDialogState::meterText() const {
    const UpdateState& s = current();
    if (s.status == UpdateStatus::installing) return texts().installingEllipsis();
    if (s.progress > 0) return texts().downloadingPercent(percentOf(s.progress));
    return texts().downloadingEllipsis();
}

QString UpdateDialogState::errorText() const {
    return current().errorText;
}

void UpdateDialogState::openLink(const QString& url) const {
    // The link is trimmed again for opening, as the check is made on the text as given.
    if (!url.trimmed().isEmpty() && ReleaseNotes::isOpenableLink(url))
        QDesktopServices::openUrl(QUrl(url.trimmed()));
}

void UpdateDialogState::dismiss() {
    // The flag lets closed() go out once only, even if a dismissal arrives while the ignore step
    // is still waiting.
    if (m_closed) return;
    m_closed = true;
    Q_EMIT closed();
}

void UpdateDialogState::ignoreVersion() {
    if (m_closed || !m_updates) return;
    m_scope.start(runIgnore());
}

void UpdateDialogState::downloadOrInstall() {
    // The busy test keeps a second press from starting another download or installation.
    if (m_closed || !m_updates || busy()) return;
    if (!primaryShown()) return;
    // Readiness is read before the task starts, since the status changes while it runs.
    m_scope.start(runPrimary(flagsFor(current()).ready));
}

bool UpdateDialogState::primaryShown() const {
    return current().canInstall;
}

QCoro::Task<> UpdateDialogState::runIgnore() {
    const LivenessToken alive = m_scope.token();
    // The local pointer lives in the coroutine, so it can be tested after a wait without reading a
    // member of a dialog that may be gone.
    const QPointer<UpdateProvider> updates = m_updates;
    if (updates) co_await updates->skipAvailable();
    // This must come before dismiss(), which uses the object.
    if (!alive) co_return;
    dismiss();
}

QCoro::Task<> UpdateDialogState::runPrimary(bool wasReady) {
    const LivenessToken alive = m_scope.token();
    const QPointer<UpdateProvider> updates = m_updates;
    try {
        // An update that was already downloaded goes straight to install().
        if (!wasReady && updates) co_await updates->download();
        // Either side may have vanished during the download; installing needs both.
        if (!alive || !updates) co_return;
        co_await updates->install();
    } catch (...) {
        // The updater keeps the error, which the body shows; its status picks the next label.
        ZelvLog::w(QStringLiteral("update"), QStringLiteral("update action failed"),
                   zelv::errorText(std::current_exception()));
    }
}

} // namespace zelv
