#pragma once

// Where "Record from archive" is asked from anywhere (the actions menu, the guide): the
// channel's archive is resolved first (a channel without one gets a message and no dialog),
// then the one record dialog the root window hosts opens; its Download queues the recording.
// The root window hosts the programme's pad dialog the same way, for a catch-up item's
// download started outside the guide and the player.

#include "base/date_time.h"
#include "foundation/async/task_scope.h"
#include "models/epg_program.h"
#include "models/media_item.h"
#include "ui/widgets/download/catchup_record_dialog_state.h"
#include "ui/widgets/download/dvr_pad_dialog_state.h"

#include <QObject>
#include <QPointer>
#include <QScopedPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class LibraryProvider;

// What the dialog starts from; none of them: the last hour before now, the channel's title.
struct CatchupRecordPresets {
    std::optional<DateTime> start{};
    std::optional<int> lengthMinutes{};
    std::optional<QString> title{};
};

class CatchupRecordDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("library/core/library_provider.h")
    // The dialog while it is open.
    Q_PROPERTY(zelv::CatchupRecordDialogState* dialog READ dialog NOTIFY dialogChanged)
    Q_PROPERTY(zelv::DvrPadDialogState* padDialog READ padDialog NOTIFY padDialogChanged)

public:
    static CatchupRecordDialogs& instance();
    static CatchupRecordDialogs* create(QQmlEngine*, QJSEngine*);

    void open(LibraryProvider* library, MediaItem channel, CatchupRecordPresets presets = {});
    CatchupRecordDialogState* dialog() const { return m_dialog.get(); }
    // The programme with the profile's pads, changeable for this download only.
    void openPad(LibraryProvider* library, MediaItem channel, EpgProgram programme);
    DvrPadDialogState* padDialog() const { return m_padDialog.get(); }

    // A catch-up item's download: its programme's pad dialog when the guide has it; the clip
    // itself when its channel is unknown or keeps no archive; else the record dialog set to the
    // clip's start, length and title.
    QCoro::Task<> downloadCatchupItem(QPointer<LibraryProvider> library, MediaItem clip);

Q_SIGNALS:
    void dialogChanged();
    void padDialogChanged();

private:
    CatchupRecordDialogs() = default;
    QCoro::Task<> show(QPointer<LibraryProvider> library, MediaItem channel, CatchupRecordPresets presets);
    QCoro::Task<> record(QPointer<LibraryProvider> library, MediaItem channel, int lengthMinutes,
                         DateTime start, QString title);

    QCoro::Task<> recordProgramme(QPointer<LibraryProvider> library, MediaItem channel, EpgProgram programme,
                                  int padBefore, int padAfter);

    std::unique_ptr<CatchupRecordDialogState, QScopedPointerDeleteLater> m_dialog;
    std::unique_ptr<DvrPadDialogState, QScopedPointerDeleteLater> m_padDialog;
    TaskScope m_scope;
};

} // namespace zelv
