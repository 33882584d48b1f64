#pragma once

// What the update dialog shows, worked out from the updater's state each time it changes: the
// title and button labels, which buttons show and are enabled, the version line, the release
// notes as rich text, the progress meter and the error. Its actions call the updater; what
// follows an await is dropped once the dialog is gone. On the television the arrow keys move
// between the usable buttons (tvFocusAfter), and never leave the dialog.

#include "foundation/async/task_scope.h"
#include "models/app_update_info.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelv {

class AppLocalizations;
class UpdateProvider;
struct UpdateState;

class UpdateDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the dialog presenter.")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString dismissLabel READ dismissLabel NOTIFY changed)
    Q_PROPERTY(QString ignoreLabel READ ignoreLabel NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(bool secondaryShown READ secondaryShown NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
    // Where the program can't replace itself the dialog only tells of the version.
    Q_PROPERTY(bool primaryShown READ primaryShown NOTIFY changed)
    Q_PROPERTY(bool meterShown READ meterShown NOTIFY changed)
    // The bar's fill, or -1 for the moving bar.
    Q_PROPERTY(double meterValue READ meterValue NOTIFY changed)
    Q_PROPERTY(QString meterText READ meterText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    struct Flags {
        bool downloading = false;
        bool installing = false;
        bool ready = false;
        bool busy = false;
        bool secondaryShown = false;
    };
    enum class Node { none, later, ignore, primary };

    UpdateDialogState(UpdateProvider& updates, std::optional<AppUpdateInfo> offered, bool fromSettings,
                      QObject* parent = nullptr);
    ~UpdateDialogState() override;

    static Flags flagsFor(const UpdateState& state);
    static QString primaryLabelFor(const AppLocalizations& l10n, const UpdateState& state);
    // Where an arrow key moves the focus from `focused` (none: the key is not the dialog's).
    // Left and Up: "Later", else "Ignore"; Right: from "Later" to "Ignore", else the primary
    // button; Down: the primary button. A hidden button is not usable.
    static Node tvFocusAfter(int key, Node focused, bool secondaryUsable);

    QString title() const;
    QString dismissLabel() const;
    QString ignoreLabel() const;
    QString versionLine() const;
    QString notes() const { return m_notes; }
    bool secondaryShown() const { return flagsFor(current()).secondaryShown; }
    bool busy() const { return flagsFor(current()).busy; }
    QString primaryLabel() const;
    bool primaryShown() const;
    bool meterShown() const;
    double meterValue() const;
    QString meterText() const;
    QString errorText() const;

    // "later", "ignore", "primary", or empty: where the key moves the focus from that button.
    Q_INVOKABLE QString tvFocusAfterKey(int key, const QString& focused) const;
    // Opens a link of the notes (http and https only) in the browser.
    Q_INVOKABLE void openLink(const QString& url) const;

    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void ignoreVersion();
    Q_INVOKABLE void downloadOrInstall();

Q_SIGNALS:
    void changed();
    // The dialog is to close.
    void closed();

private:
    const UpdateState& current() const;
    QCoro::Task<> runIgnore();
    QCoro::Task<> runPrimary(bool wasReady);

    QPointer<UpdateProvider> m_updates;
    std::optional<AppUpdateInfo> m_offered;
    bool m_fromSettings = false;
    bool m_closed = false;
    QString m_notes;
    TaskScope m_scope;
};

} // namespace zelv
