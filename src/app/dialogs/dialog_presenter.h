#pragma once

// The dialogs, sheets and snack bars that the application state shows on the root window. The
// flows only ask; the program's presenter shows them in QML, tests answer them with a fake.

#include "app/links/external_link_gate.h"
#include "models/app_update_info.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace zelv {

class AppLocalizations;

enum class ConfirmAnswer { completed, edit, cancel };
enum class AlertAnswer { button, secondary, dismissed };

// A confirmation that runs its action itself: busy while it runs, a failure shown inside (the
// dialog stays open), completed after a successful run.
struct ConfirmDialog {
    QString title{};
    QString body{};
    QString actionLabel{};
    QString busyLabel{};
    bool offerEdit = false;
    std::function<QCoro::Task<>()> run{};
    // How a failure of run reads inside the dialog; the plain error text when unset.
    std::function<QString(const QString& error)> describeFailure{};
};

struct AlertDialog {
    QString title{};
    QString body{};
    QString buttonLabel{};
    // A second, quieter button beside it (answers secondary); none when empty.
    QString secondaryLabel{};
};

class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;

    // The root window can show dialogs now.
    virtual bool navigatorReady() const = 0;
    // The root view is still there to show in; flows stop when it is gone.
    virtual bool hasContext() const = 0;
    // The catalogue of the root view's locale.
    virtual const AppLocalizations& l10n() const = 0;

    // Not dismissed by a tap outside.
    virtual QCoro::Task<ConfirmAnswer> confirm(ConfirmDialog dialog) = 0;
    // The confirmation showing now closes as cancelled (its question is over); none: nothing.
    virtual void cancelConfirm() {}
    virtual QCoro::Task<AlertAnswer> alert(AlertDialog dialog) = 0;
    // The add-source sheet prefilled with the request; true when a source was added.
    virtual QCoro::Task<bool> addSourceSheet(SourceAddRequest prefill) = 0;
    // Asks for the parental PIN before the sources show; a refusal shows its own snack bar.
    virtual QCoro::Task<bool> unlockParentalForSources() = 0;
    // One snack bar at a time: a new one replaces the one showing.
    virtual void snackBar(const QString& text) = 0;
    // A dialog or sheet of the presenter is open now.
    virtual bool dialogOpen() const = 0;
    // Offers an update; completes when the dialog is closed.
    virtual QCoro::Task<> showUpdateDialog(AppUpdateInfo update) = 0;
};

} // namespace zelv
