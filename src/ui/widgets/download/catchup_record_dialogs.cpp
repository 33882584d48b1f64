/*
 * Opens the record and pad dialogs for the root window and queues the downloads they are answered
 * with. A request runs as a coroutine in the task scope, resolves what it needs from the library,
 * then publishes a dialog through a change signal. The dialog's accepted signal starts a second
 * coroutine that queues the recording and reports the outcome in a snack bar; closed takes the
 * dialog away. The library is held by QPointer and checked again after each wait, since it can be
 * destroyed meanwhile.
 */
#include "ui/widgets/download/catchup_record_dialogs.h"

#include "foundation/diagnostics/zelv_log.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/startup/startup_theme.h"
#include "models/downloads/catchup_air_date.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/download/download_snack_bar.h"
#include "ui/widgets/ui_localization.h"

#include <QJSEngine>

namespace zelv {

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

// Receives what escaped a coroutine. Rethrowing is the way to get at the message inside an
// exception_ptr; something not derived from std::exception is logged without one.
void logFailure(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& error) {
        ZelvLog::w(QStringLiteral("downloads"), u"record dialog failed: " + QString::fromUtf8(error.what()));
    } catch (...) {
        ZelvLog::w(QStringLiteral("downloads"), QStringLiteral("record dialog failed"));
    }
}

} // namespace

CatchupRecordDialogs& CatchupRecordDialogs::instance() {
    static CatchupRecordDialogs* dialogs = new CatchupRecordDialogs(); // process lifetime; QML never owns it
    return *dialogs;
}

CatchupRecordDialogs* CatchupRecordDialogs::create(QQmlEngine*, QJSEngine*) {
    // QML's engine would otherwise take ownership of what a singleton factory returns, and could
    // delete the object that instance() keeps handing out.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void CatchupRecordDialogs::open(LibraryProvider* library, MediaItem channel, CatchupRecordPresets presets) {
    if (!library) return;
    m_scope.start(show(library, std::move(channel), std::move(presets)), logFailure);
}

void CatchupRecordDialogs::openPad(LibraryProvider* library, MediaItem channel, EpgProgram programme) {
    if (!library) return;
    const QPointer<LibraryProvider> lib = library;
    const DownloadSettings& settings = library->startup().sectionState().downloadSettings;
    // Replaces a pad dialog that is still open; the old one is deleted later, from the event loop.
    // The clock callback may outlive the library, hence its empty DateTime when the pointer has
    // been cleared.
    m_padDialog.reset(new DvrPadDialogState(channel, programme, settings.dvrPadBefore(),
                                            settings.dvrPadAfter(),
                                            [lib] { return lib ? lib->clock().now() : DateTime(); }));
    DvrPadDialogState* dialog = m_padDialog.get();
    connect(dialog, &DvrPadDialogState::accepted, this,
            [this, lib, channel, programme](int before, int after) {
                // The chosen pads apply to this download only.
                if (lib) m_scope.start(recordProgramme(lib, channel, programme, before, after), logFailure);
            });
    connect(dialog, &DvrPadDialogState::closed, this, [this, dialog] {
        // A dialog that has since been replaced may still emit closed, and must not take its
        // successor down with it.
        if (m_padDialog.get() != dialog) return;
        // This runs inside the dialog's own signal. The pointer's deleter uses deleteLater, so the
        // object survives until the emitting method has returned.
        m_padDialog.reset();
        Q_EMIT padDialogChanged();
    });
    Q_EMIT padDialogChanged();
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references could dangle at the first suspension.
QCoro::Task<> CatchupRecordDialogs::recordProgramme(QPointer<LibraryProvider> library, MediaItem channel,
                                                    EpgProgram programme, int padBefore, int padAfter) {
    // The after pad is passed ahead of the before pad. Both are minutes, so a swapped pair would
    // still compile.
    const bool queued = co_await library->epg().catchup().enqueueCatchupDownload(
        std::move(channel), std::move(programme), std::chrono::minutes(padAfter),
        std::chrono::minutes(padBefore));
    if (!library) co_return;
    showDownloadSnackBar(queued ? l10n().downloadQueuedSeeLibrary() : l10n().downloadNotAvailable(), queued);
}

// Chooses between three routes by what the library knows of the clip. Channel and programme both
// found lead to the pad dialog; no channel, or one without catch-up, queues the clip directly; a
// catch-up channel without a programme leads to the record dialog.
QCoro::Task<> CatchupRecordDialogs::downloadCatchupItem(QPointer<LibraryProvider> library, MediaItem clip) {
    if (!library) co_return;
    LibraryCatchup& catchup = library->epg().catchup();
    const std::optional<MediaItem> channel = catchup.liveChannelForCatchup(clip);
    const std::optional<EpgProgram> programme = catchup.programForCatchup(clip);
    if (channel && programme) {
        openPad(library, *channel, *programme);
        co_return;
    }
    // The order of the test matters: the channel is dereferenced only once it is known to exist.
    if (!channel || !library->live().families().liveSupportsCatchup(*channel)) {
        const bool queued = co_await catchup.enqueueCatchupDownloadForClip(std::move(clip));
        if (!library) co_return;
        showDownloadSnackBar(queued ? l10n().downloadQueuedSeeLibrary() : l10n().downloadNotAvailable(),
                             queued);
        co_return;
    }
    CatchupRecordPresets presets{.start = catchupStartOf(clip), .title = clip.title()};
    // Whole minutes only: a clip of 45 min 30 s presets 45. Without a duration the length stays
    // unset, and the dialog's own suggestion decides.
    if (clip.duration())
        presets.lengthMinutes =
            int(std::chrono::duration_cast<std::chrono::minutes>(*clip.duration()).count());
    open(library, *channel, std::move(presets));
}

QCoro::Task<> CatchupRecordDialogs::show(QPointer<LibraryProvider> library, MediaItem channel,
                                         CatchupRecordPresets presets) {
    // The channel is not moved into this call because its title and the later recording still need
    // it.
    const std::optional<MediaItem> archive =
        co_await library->epg().catchup().resolveCatchupChannelAsync(channel);
    if (!library) co_return;
    // An archive channel without a stream id is treated like no archive at all.
    if (!archive || archive->streamId().value_or(QString()).isEmpty()) {
        showDownloadSnackBar(l10n().channelNoCatchupArchive(), false);
        co_return;
    }
    const QString channelTitle = library->live().families().officialLiveTitle(channel);
    // The archive channel sets how far back the dialog reaches, while the title comes from the
    // channel that was asked for. If two requests overlap, the one that resolves last keeps the
    // dialog.
    m_dialog.reset(new CatchupRecordDialogState(
        *archive, channelTitle, presets.start, presets.lengthMinutes, presets.title,
        [library] { return library ? library->clock().now() : DateTime(); }));
    CatchupRecordDialogState* dialog = m_dialog.get();
    // The choices are read from the dialog here and handed over as values, since closed follows at
    // once and releases it while the recording may still be waiting.
    connect(dialog, &CatchupRecordDialogState::accepted, this, [this, library, channel, dialog] {
        if (library)
            m_scope.start(
                record(library, channel, dialog->lengthMinutes(), dialog->start(), dialog->title().trimmed()),
                logFailure);
    });
    connect(dialog, &CatchupRecordDialogState::closed, this, [this, dialog] {
        if (m_dialog.get() != dialog) return;
        m_dialog.reset();
        Q_EMIT dialogChanged();
    });
    // Announced after both connections are made, so an answer from QML cannot arrive unheard.
    Q_EMIT dialogChanged();
}

QCoro::Task<> CatchupRecordDialogs::record(QPointer<LibraryProvider> library, MediaItem channel,
                                           int lengthMinutes, DateTime start, QString title) {
    // An empty title leaves the recording the library's own.
    const bool queued = co_await library->epg().catchup().enqueueCatchupDownloadAt(
        std::move(channel), std::chrono::minutes(lengthMinutes), start, std::move(title));
    if (!library) co_return;
    // The message depends on the queueing result alone; true means queued, not that the download
    // has finished.
    showDownloadSnackBar(queued ? l10n().downloadQueuedSeeLibrary() : l10n().downloadNotAvailable(), queued);
}

} // namespace zelv
