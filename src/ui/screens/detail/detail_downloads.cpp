/*
 * Queues downloads for the detail pages and reports the outcome in the message bar. The two
 * feedback coroutines wait for the library's work first and show a message only if the page's
 * token is still alive. The button's label, its enabled state and the state hash are all read from
 * the item's current download task, so they agree with one another.
 */
#include "ui/screens/detail/detail_downloads.h"

#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "services/downloads/download_manager.h"
#include "ui/models/media_item_actions_model.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/download/download_snack_bar.h"
#include "ui/widgets/ui_localization.h"

#include <cmath>

namespace zelv {

QString queuedDownloadsMessage(const AppLocalizations& l10n, int count) {
    if (count == 1) return l10n.queuedOneDownload();
    if (count > 1) return l10n.queuedNDownloads(QString::number(count));
    return l10n.nothingNewToDownload();
}

QCoro::Task<> enqueueDownloadsWithFeedback(LivenessToken page, QCoro::Task<int> action) {
    const int count = co_await std::move(action);
    if (!page) co_return;
    showDownloadSnackBar(queuedDownloadsMessage(uiLocalization().catalogue(), count), count > 0);
}

QCoro::Task<> downloadWithFeedback(QPointer<LibraryProvider> library, LivenessToken page, RouterPort* router,
                                   MediaItem item) {
    const std::optional<bool> queued =
        co_await MediaItemActionsModel::openOrQueueDownload(std::move(library), router, std::move(item));
    // An empty result means there is nothing to announce, so the page stays quiet; true and false
    // each get their own message.
    if (!queued || !page) co_return;
    const AppLocalizations& l10n = uiLocalization().catalogue();
    if (*queued)
        showDownloadSnackBar(l10n.downloadQueued());
    else
        showDownloadSnackBar(l10n.downloadNotAvailable(), false);
}

QString downloadButtonLabel(const LibraryProvider& library, const MediaItem& item) {
    return MediaItemActionsModel::downloadStatusLabel(uiLocalization().catalogue(),
                                                      library.downloads().downloadTaskFor(item));
}

bool downloadButtonEnabled(const LibraryProvider& library, const MediaItem& item) {
    const LibraryProvider& lib = library;
    // An existing task keeps the button usable even where a new download would be refused, since
    // the press may then act on that task.
    if (lib.downloads().downloadTaskFor(item)) return true;
    return isDownloadActionAvailable(library, item);
}

bool isDownloadActionAvailable(const LibraryProvider& library, const MediaItem& item) {
    if (item.kind() == MediaKind::live || item.kind() == MediaKind::series || item.kind() == MediaKind::local)
        return false;
    return library.downloadManager().isEligible(item, item.playUrl());
}

size_t downloadStateHash(const LibraryProvider& library, const MediaItem& item) {
    const std::optional<DownloadTask> task = library.downloads().downloadTaskFor(item);
    if (!task) return 0;
    // Progress is cut to a whole percent, so 0.426 and 0.429 both hash as 42 and cause no repaint
    // between them.
    return qHashMulti(1, task->id, int(task->status), int(std::floor(task->progress * 100)));
}

} // namespace zelv
