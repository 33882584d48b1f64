#include "ui/widgets/download/catchup_record_dialogs.h"

#include "foundation/diagnostics/zelv_log.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

#include <QJSEngine>

namespace zelv {

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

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
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void CatchupRecordDialogs::open(LibraryProvider* library, MediaItem channel, CatchupRecordPresets presets) {
    if (!library) return;
    m_scope.start(show(library, std::move(channel), std::move(presets)), logFailure);
}

QCoro::Task<> CatchupRecordDialogs::show(QPointer<LibraryProvider> library, MediaItem channel,
                                         CatchupRecordPresets presets) {
    const std::optional<MediaItem> archive =
        co_await library->epg().catchup().resolveCatchupChannelAsync(channel);
    if (!library) co_return;
    if (!archive || archive->streamId().value_or(QString()).isEmpty()) {
        AppMessenger::instance().showMessage(l10n().channelNoCatchupArchive());
        co_return;
    }
    const QString channelTitle = library->live().families().officialLiveTitle(channel);
    m_dialog.reset(new CatchupRecordDialogState(
        *archive, channelTitle, presets.start, presets.lengthMinutes, presets.title,
        [library] { return library ? library->clock().now() : DateTime(); }));
    CatchupRecordDialogState* dialog = m_dialog.get();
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
    Q_EMIT dialogChanged();
}

QCoro::Task<> CatchupRecordDialogs::record(QPointer<LibraryProvider> library, MediaItem channel,
                                           int lengthMinutes, DateTime start, QString title) {
    // An empty title leaves the recording the library's own.
    const bool queued = co_await library->epg().catchup().enqueueCatchupDownloadAt(
        std::move(channel), std::chrono::minutes(lengthMinutes), start, std::move(title));
    if (!library) co_return;
    AppMessenger::instance().showMessage(queued ? l10n().downloadQueuedSeeLibrary()
                                                : l10n().downloadNotAvailable());
}

} // namespace zelv
