#include "app/dialogs/qml_dialog_presenter.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "l10n/app_localizations.h"
#include "services/app_services/update_provider.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"
#include "ui/widgets/update_dialog_state.h"

namespace zelv {

namespace {

const QString kTag = QStringLiteral("dialogs");

} // namespace

QmlDialogPresenter::QmlDialogPresenter(QObject* parent) : QObject(parent) {}

QmlDialogPresenter::~QmlDialogPresenter() {
    m_scope.dispose();
    // A flow still waiting hears the cautious answer.
    if (m_confirmAnswer) m_confirmAnswer->complete(ConfirmAnswer::cancel);
    if (m_alertAnswer) m_alertAnswer->complete(AlertAnswer::dismissed);
    if (m_updateClosed) m_updateClosed->complete();
    if (m_sheetClosed) m_sheetClosed->complete(false);
}

void QmlDialogPresenter::setReady(bool ready) {
    if (ready == m_ready) return;
    m_ready = ready;
    Q_EMIT readyChanged();
}

const AppLocalizations& QmlDialogPresenter::l10n() const {
    return uiLocalization().catalogue();
}

QCoro::Task<ConfirmAnswer> QmlDialogPresenter::confirm(ConfirmDialog dialog) {
    // One dialog at a time: the link flows never ask for two.
    if (m_confirm || m_alertAnswer || m_update) co_return ConfirmAnswer::cancel;
    m_dialog = {{QStringLiteral("kind"), QStringLiteral("confirm")},
                {QStringLiteral("title"), dialog.title},
                {QStringLiteral("body"), dialog.body},
                {QStringLiteral("actionLabel"), dialog.actionLabel},
                {QStringLiteral("busyLabel"), dialog.busyLabel},
                {QStringLiteral("offerEdit"), dialog.offerEdit},
                {QStringLiteral("busy"), false},
                {QStringLiteral("error"), QString()}};
    // The title only: a body may carry what a link brought.
    ZelvLog::i(kTag, QStringLiteral("confirm shown: ") + dialog.title);
    m_confirm = std::move(dialog);
    m_confirmAnswer.emplace();
    const Promise<ConfirmAnswer> answer = *m_confirmAnswer;
    Q_EMIT dialogChanged();
    co_return co_await answer;
}

QCoro::Task<AlertAnswer> QmlDialogPresenter::alert(AlertDialog dialog) {
    if (m_confirm || m_alertAnswer || m_update) co_return AlertAnswer::dismissed;
    m_dialog = {{QStringLiteral("kind"), QStringLiteral("alert")},
                {QStringLiteral("title"), dialog.title},
                {QStringLiteral("body"), dialog.body},
                {QStringLiteral("buttonLabel"), dialog.buttonLabel},
                {QStringLiteral("secondaryLabel"), dialog.secondaryLabel}};
    m_alertAnswer.emplace();
    const Promise<AlertAnswer> answer = *m_alertAnswer;
    Q_EMIT dialogChanged();
    co_return co_await answer;
}

QCoro::Task<bool> QmlDialogPresenter::addSourceSheet(SourceAddRequest prefill) {
    if (m_sheetClosed || !m_ready) co_return false;
    QVariantMap map{{QStringLiteral("type"), toName(prefill.type)}, {QStringLiteral("url"), prefill.url}};
    const auto put = [&map](const char* key, const std::optional<QString>& value) {
        if (value) map.insert(QString::fromLatin1(key), *value);
    };
    put("name", prefill.name);
    put("epgUrl", prefill.epgUrl);
    put("username", prefill.username);
    put("password", prefill.password);
    put("alternateServerUrl", prefill.alternateServerUrl);
    m_sheetClosed.emplace();
    const Promise<bool> closed = *m_sheetClosed;
    Q_EMIT sourceSheetRequested(map);
    co_return co_await closed;
}

void QmlDialogPresenter::sourceSheetClosed(bool added) {
    if (!m_sheetClosed) return;
    Promise<bool> promise = *m_sheetClosed;
    m_sheetClosed.reset();
    promise.complete(added);
}

QCoro::Task<bool> QmlDialogPresenter::unlockParentalForSources() {
    // Without the PIN prompt the lock stays engaged.
    ZelvLog::i(kTag, QStringLiteral("the parental PIN prompt is not available yet"));
    co_return false;
}

void QmlDialogPresenter::snackBar(const QString& text) {
    AppMessenger::instance().showMessage(text);
}

QCoro::Task<> QmlDialogPresenter::showUpdateDialog(AppUpdateInfo update) {
    if (!m_updates) {
        ZelvLog::w(kTag, QStringLiteral("no updater for the update dialog"));
        co_return;
    }
    if (m_confirm || m_alertAnswer || m_update) co_return;
    m_update = std::make_unique<UpdateDialogState>(*m_updates, std::move(update), false);
    connect(m_update.get(), &UpdateDialogState::closed, this, &QmlDialogPresenter::closeUpdate);
    m_updateClosed.emplace();
    const Promise<> closed = *m_updateClosed;
    m_dialog = {{QStringLiteral("kind"), QStringLiteral("update")}};
    Q_EMIT dialogChanged();
    co_await closed;
}

void QmlDialogPresenter::closeUpdate() {
    if (!m_update) return;
    // Deleted after its own signal has returned.
    m_update.release()->deleteLater();
    m_dialog.clear();
    Q_EMIT dialogChanged();
    if (m_updateClosed) {
        Promise<> promise = *m_updateClosed;
        m_updateClosed.reset();
        promise.complete();
    }
}

void QmlDialogPresenter::close() {
    m_confirm.reset();
    m_dialog.clear();
    Q_EMIT dialogChanged();
}

void QmlDialogPresenter::cancelConfirm() {
    if (!m_confirm || !m_confirmAnswer) return;
    Promise<ConfirmAnswer> promise = *m_confirmAnswer;
    m_confirmAnswer.reset();
    close();
    promise.complete(ConfirmAnswer::cancel);
}

void QmlDialogPresenter::respond(const QString& answer) {
    if (m_update) {
        // Back or Escape on the update dialog is its dismiss button.
        m_update->dismiss();
        return;
    }
    if (m_alertAnswer) {
        Promise<AlertAnswer> promise = *m_alertAnswer;
        m_alertAnswer.reset();
        close();
        promise.complete(answer == QLatin1String("button")      ? AlertAnswer::button
                         : answer == QLatin1String("secondary") ? AlertAnswer::secondary
                                                                : AlertAnswer::dismissed);
        return;
    }
    if (!m_confirm || !m_confirmAnswer) return;
    if (m_dialog.value(QStringLiteral("busy")).toBool()) return;
    if (answer == QLatin1String("action")) {
        m_scope.start(runAction());
        return;
    }
    const bool edit = answer == QLatin1String("edit") && m_confirm->offerEdit;
    Promise<ConfirmAnswer> promise = *m_confirmAnswer;
    m_confirmAnswer.reset();
    close();
    promise.complete(edit ? ConfirmAnswer::edit : ConfirmAnswer::cancel);
}

QCoro::Task<> QmlDialogPresenter::runAction() {
    const LivenessToken alive = m_scope.token();
    const ConfirmDialog dialog = *m_confirm;
    m_dialog[QStringLiteral("busy")] = true;
    m_dialog[QStringLiteral("error")] = QString();
    Q_EMIT dialogChanged();
    std::optional<QString> failure;
    try {
        if (dialog.run) co_await dialog.run();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!alive || !m_confirmAnswer) co_return;
    if (failure) {
        // The dialog stays open for another try or a cancel.
        ZelvLog::w(kTag, QStringLiteral("dialog action failed"), *failure);
        m_dialog[QStringLiteral("busy")] = false;
        m_dialog[QStringLiteral("error")] =
            dialog.describeFailure ? dialog.describeFailure(*failure) : *failure;
        Q_EMIT dialogChanged();
        co_return;
    }
    Promise<ConfirmAnswer> promise = *m_confirmAnswer;
    m_confirmAnswer.reset();
    close();
    promise.complete(ConfirmAnswer::completed);
}

} // namespace zelv
