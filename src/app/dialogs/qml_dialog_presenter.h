#pragma once

// The program's presenter: the root window shows the dialog described by `dialog` and answers
// through respond(). Snack bars go to the application's message bar. Sheets and PIN prompts of
// screens that are not built yet answer "nothing done".

#include "app/dialogs/dialog_presenter.h"
#include "foundation/async/promise.h"
#include "foundation/async/task_scope.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace zelv {

class UpdateDialogState;
class UpdateProvider;

class QmlDialogPresenter : public QObject, public DialogPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The presenter is ZelvAppState.dialogs.")
    // kind ("confirm", "alert" or empty), title, body, actionLabel, busyLabel, offerEdit, busy, error.
    Q_PROPERTY(QVariantMap dialog READ dialog NOTIFY dialogChanged)
    Q_PROPERTY(bool ready READ navigatorReady WRITE setReady NOTIFY readyChanged)
    // The update dialog's state while kind is "update".
    Q_PROPERTY(zelv::UpdateDialogState* updateDialog READ updateDialog NOTIFY dialogChanged)
    Q_MOC_INCLUDE("ui/widgets/update_dialog_state.h")

public:
    explicit QmlDialogPresenter(QObject* parent = nullptr);
    ~QmlDialogPresenter() override;

    QVariantMap dialog() const { return m_dialog; }
    // Set by the root window once it shows pages, cleared when it goes.
    void setReady(bool ready);
    // The updater the update dialog follows (the application state's).
    void setUpdates(UpdateProvider* updates) { m_updates = updates; }
    UpdateDialogState* updateDialog() const { return m_update.get(); }

    bool navigatorReady() const override { return m_ready; }
    bool hasContext() const override { return m_ready; }
    const AppLocalizations& l10n() const override;
    QCoro::Task<ConfirmAnswer> confirm(ConfirmDialog dialog) override;
    void cancelConfirm() override;
    QCoro::Task<AlertAnswer> alert(AlertDialog dialog) override;
    QCoro::Task<bool> addSourceSheet(SourceAddRequest prefill) override;
    QCoro::Task<bool> unlockParentalForSources() override;
    void snackBar(const QString& text) override;
    bool dialogOpen() const override { return !m_dialog.isEmpty(); }
    QCoro::Task<> showUpdateDialog(AppUpdateInfo update) override;

    // "action", "edit" or "cancel" for a confirmation; "button", "secondary" or "dismiss" for an
    // alert.
    Q_INVOKABLE void respond(const QString& answer);
    // The add-source sheet asked for by addSourceSheet closed: true when a source was saved.
    Q_INVOKABLE void sourceSheetClosed(bool added);

Q_SIGNALS:
    void dialogChanged();
    // The root window opens the add-source sheet with this prefill, then calls sourceSheetClosed.
    void sourceSheetRequested(const QVariantMap& prefill);
    void readyChanged();

private:
    QCoro::Task<> runAction();
    void close();
    void closeUpdate();

    bool m_ready = false;
    QVariantMap m_dialog;
    std::optional<ConfirmDialog> m_confirm;
    std::optional<Promise<ConfirmAnswer>> m_confirmAnswer;
    std::optional<Promise<AlertAnswer>> m_alertAnswer;
    std::optional<Promise<bool>> m_sheetClosed;
    UpdateProvider* m_updates = nullptr;
    std::unique_ptr<UpdateDialogState> m_update;
    std::optional<Promise<>> m_updateClosed;
    TaskScope m_scope;
};

} // namespace zelv
