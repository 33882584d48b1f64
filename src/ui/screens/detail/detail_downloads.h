#pragma once

// The detail pages' download actions: one item's download button (a finished copy plays, a
// running one opens the queue, anything else is queued with a message) and the bulk queueing of
// episodes with its count in the message bar.

#include "foundation/async/liveness.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

namespace zelv {

class AppLocalizations;
class LibraryProvider;
class RouterPort;

// "Queued 1 download", "Queued N downloads", "Nothing new to download".
QString queuedDownloadsMessage(const AppLocalizations& l10n, int count);
// Runs the queueing and, while the page lives, says how many were queued.
QCoro::Task<> enqueueDownloadsWithFeedback(LivenessToken page, QCoro::Task<int> action);
// The press of an item's download button.
QCoro::Task<> downloadWithFeedback(QPointer<LibraryProvider> library, LivenessToken page, RouterPort* router,
                                   MediaItem item);
// The button's text for the item's task ("Download", "Queued", "Downloading 42%", "Downloaded",
// "Retry download"), and whether it does anything: false for live and local items that have no
// task, and for items that can't be downloaded.
QString downloadButtonLabel(const LibraryProvider& library, const MediaItem& item);
bool downloadButtonEnabled(const LibraryProvider& library, const MediaItem& item);
// Whether rows and cards offer a download for the item at all: not live, a series or a local
// file, and the manager can fetch its address.
bool isDownloadActionAvailable(const LibraryProvider& library, const MediaItem& item);
// Changes when the item's task changes status or whole percent.
size_t downloadStateHash(const LibraryProvider& library, const MediaItem& item);

} // namespace zelv
