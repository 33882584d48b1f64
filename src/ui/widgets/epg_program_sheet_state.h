#pragma once

// The programme sheet: one programme of a live channel's guide with its picture, title,
// channel, status line (calendar stamp, window, state word), the reminder chip, the
// description and the actions that fit the programme now (watch live, start over, play catch-up,
// download, notify me / cancel reminder, watch channel). Everything is read again, with a fresh
// now, whenever the library notifies. Closing actions close first, then ask the opener to play.

#include "base/date_time.h"
#include "foundation/async/task_scope.h"
#include "models/epg_program.h"
#include "models/media_item.h"
#include "ui/widgets/download/dvr_pad_dialog_state.h"

#include <QObject>
#include <QPointer>
#include <QScopedPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class AppLocalizations;
class LibraryProvider;

class EpgProgramSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString channelTitle READ channelTitle NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY changed)
    Q_PROPERTY(bool reminded READ reminded NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(bool hasDescription READ hasDescription NOTIFY changed)
    // {id, label, variant ("filled" or "outlined"), icon}, in order.
    Q_PROPERTY(QVariantList actions READ actions NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // "Download for offline" asks for the pads first: the dialog while it is open.
    Q_PROPERTY(zelv::DvrPadDialogState* padDialog READ padDialog NOTIFY padDialogChanged)

public:
    enum class Action { watchLive, startOver, playCatchup, remind, watchChannel, download, watchChannelNow };

    struct Facts {
        bool airing = false;
        bool ended = false;
        bool upcoming = false;
        bool hasCatchup = false;
        bool replayable = false;
        bool canStartOver = false;
        bool reminded = false;
    };
    static Facts factsOf(const EpgProgram& program, const DateTime& now, bool channelSupportsCatchup,
                         bool reminded);
    static QList<Action> actionsFor(const Facts& facts);
    static QString actionId(Action action);
    // "Today · Mon 14 Dec · 20:00–21:00", or across days "… 23:30 – Tomorrow · Tue 15 Dec 00:30".
    static QString windowLabel(const AppLocalizations& l10n, const DateTime& start, const DateTime& end,
                               const DateTime& now);
    static QString statusLineOf(const AppLocalizations& l10n, const EpgProgram& program, const Facts& facts,
                                const DateTime& now);

    explicit EpgProgramSheetState(QObject* parent = nullptr);
    ~EpgProgramSheetState() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);

    // Shows the programme; the callbacks run after the sheet closed.
    void show(MediaItem channel, EpgProgram program, std::function<void()> onWatchLive,
              std::function<void()> onPlayProgram);
    // The sheet went away (dismissed or closed by an action).
    Q_INVOKABLE void close();
    Q_INVOKABLE void act(const QString& id);

    bool isOpen() const { return m_program.has_value(); }
    QString title() const;
    QString channelTitle() const;
    QString statusLine() const;
    QString imageUrl() const;
    bool reminded() const { return m_facts.reminded; }
    QString description() const;
    bool hasDescription() const;
    QVariantList actions() const;
    bool busy() const { return m_busy; }
    DvrPadDialogState* padDialog() const { return m_padDialog.get(); }
    const Facts& facts() const { return m_facts; }
    const std::optional<MediaItem>& channel() const { return m_channel; }
    const std::optional<EpgProgram>& program() const { return m_program; }

Q_SIGNALS:
    void libraryChanged();
    void changed();
    // The host closes the modal.
    void closeRequested();
    void padDialogChanged();

private:
    void refresh();
    QCoro::Task<> toggleReminder(MediaItem channel, EpgProgram program, bool reminded);
    // Asks for the pads, the download settings' first.
    void openPadDialog(MediaItem channel, EpgProgram program);
    // Queues the programme's recording from the archive with those pads.
    QCoro::Task<> recordProgramme(QPointer<LibraryProvider> library, MediaItem channel, EpgProgram program,
                                  Duration padAfter, Duration padBefore);

    QPointer<LibraryProvider> m_library;
    QMetaObject::Connection m_libraryConnection;
    std::optional<MediaItem> m_channel;
    std::optional<EpgProgram> m_program;
    std::function<void()> m_onWatchLive;
    std::function<void()> m_onPlayProgram;
    DateTime m_now;
    Facts m_facts;
    QString m_channelTitle;
    bool m_busy = false;
    // Grows with each show and close: a reminder answer for an earlier showing says nothing.
    int m_generation = 0;
    std::unique_ptr<DvrPadDialogState, QScopedPointerDeleteLater> m_padDialog;
    TaskScope m_scope;
};

} // namespace zelv
