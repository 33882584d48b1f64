/*
 * Keeps the library tab's rows in step with the library provider and runs the add, remove,
 * download and open operations on them. Change signals lead to refresh(), which compares a hash of
 * its inputs with the one last built and, when they differ, rebuilds the rows, their download
 * button maps and the counters behind the status line and badge. The add, remove and download
 * operations are coroutines that run() starts in m_scope. Actions given a row look the item up
 * when they are called, so a row that has gone does nothing.
 */
#include "ui/screens/library/library_screen_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "models/playback/media_tags.h"
#include "services/downloads/download_manager.h"
#include "ui/screens/detail/detail_downloads.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/download/download_status_presentation.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

#include <QHashFunctions>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("library");

// An exception_ptr gives no direct access to its text, so it is rethrown here and caught again.
// Whatever does not derive from std::exception becomes "unknown error".
QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// One of three signs is enough. The address is judged for live items alone, so a film or file is
// not dropped just because its URL looks like audio.
bool isAudioEntry(const MediaItem& item) {
    return mediaTagsIndicateAudioOnly(item.tags()) || looksLikeRadioGroup(item.group()) ||
           (item.kind() == MediaKind::live && looksLikeAudioOnlyUrl(item.playUrl()));
}

} // namespace

QVariant LibraryItemsModel::data(const QModelIndex& index, int role) const {
    if (role != DownloadButtonRole) return MediaItemListModel::data(index, role);
    // The button maps are a list of their own and are replaced before the rows, so for a moment
    // the two can differ in length. A row beyond the end gets an empty map, the same value as a
    // row without a download action.
    if (!index.isValid() || index.row() >= m_buttons.size()) return QVariantMap();
    return m_buttons.at(index.row());
}

QHash<int, QByteArray> LibraryItemsModel::roleNames() const {
    QHash<int, QByteArray> names = MediaItemListModel::roleNames();
    names.insert(DownloadButtonRole, QByteArrayLiteral("downloadButton"));
    return names;
}

LibraryScreenState::LibraryScreenState(QObject* parent)
    : BranchTabState(parent), m_items(std::make_unique<LibraryItemsModel>()) {}

LibraryScreenState::~LibraryScreenState() {
    // Both calls stand in the body, where the members are still whole: the tasks in m_scope and
    // the connected lambdas reach them through this.
    m_scope.dispose();
    disconnectLibrary();
}

void LibraryScreenState::run(QCoro::Task<> task, const QString& what) {
    // The error boundary of the screen: logged and shown, never passed on.
    m_scope.start(std::move(task), [what](std::exception_ptr error) {
        const QString text = describe(std::move(error));
        ZelvLog::w(kTag, what + u" failed: " + text);
        AppMessenger::instance().showMessage(text);
    });
}

QList<QMetaObject::Connection> LibraryScreenState::bindLibrary(LibraryProvider* library) {
    m_items->setLibrary(library);
    // The stamp of another library says nothing about this one; without a value the next refresh()
    // rebuilds even if the hashes happen to be equal.
    m_builtStamp.reset();
    if (!library) return {};
    return {
        connect(library, &ChangeNotifier::changed, this, [this] { refresh(); }),
        connect(&library->sources(), &SourcesTheme::sourceLabelsChanged, this, [this] { refresh(); }),
    };
}

QList<MediaItem> LibraryScreenState::libraryList(const QList<MediaItem>& localMedia,
                                                 const QList<MediaItem>& completed) {
    QList<MediaItem> out;
    QSet<QString> seen;
    for (const MediaItem& item : localMedia) {
        // A skipped audio entry is not put into seen. Local media [a, radio b, a] with completed
        // [a, b, c] gives a, b, c: the second a is a duplicate, while b comes in through the
        // completed list, where the audio test does not apply.
        if (isAudioEntry(item) || seen.contains(item.id())) continue;
        seen.insert(item.id());
        out.append(item);
    }
    // A completed download of an id already listed keeps the local entry.
    for (const MediaItem& item : completed) {
        if (seen.contains(item.id())) continue;
        seen.insert(item.id());
        out.append(item);
    }
    return out;
}

bool LibraryScreenState::isOffline(const MediaItem& item) {
    return item.origin() == MediaOrigin::download || item.origin() == MediaOrigin::localFile ||
           item.kind() == MediaKind::local;
}

QString LibraryScreenState::downloadsStatus() const {
    // The order of the tests sets what wins: waiting for Wi-Fi hides the counts, and running
    // downloads hide the offline count. Two active and five offline reads "2 downloading", and the
    // badge shows 2 as well.
    if (m_waitingForWifi) return uiLocalization().catalogue().waitingForWifi();
    if (m_activeCount == 0 && m_offlineCount == 0)
        return uiLocalization().catalogue().offlineCopiesAndQueue();
    if (m_activeCount == 0) return QString::number(m_offlineCount) + u" available offline";
    return QString::number(m_activeCount) + u" downloading";
}

size_t LibraryScreenState::stamp() const {
    // Dereferenced without a test, so callers must check m_library first, as refresh() does.
    const LibraryProvider& lib = *m_library;
    const DownloadManager& manager = lib.downloadManager();
    const QList<DownloadTask> tasks = manager.tasks();
    size_t seed =
        qHashMulti(0, lib.localMedia().size(), quintptr(lib.localMediaList().get()), manager.activeCount(),
                   manager.waitingForWifi(), tasks.size(),
                   int(lib.displaySettings().moviesCoverOrientation()), lib.sources().sourceLabelsRevision());
    // A progress change rebuilds the tab only when it crosses a tenth.
    for (const DownloadTask& t : tasks)
        seed = qHashMulti(seed, t.id, int(t.status), int(t.progress * 10));
    // With progress times ten cut to an int, 0.42 and 0.49 both hash as 4 and leave the rows
    // alone, while 0.51 gives 5 and rebuilds them.
    return seed;
}

void LibraryScreenState::refresh() {
    // Leaving early keeps the old stamp, so the first refresh() after the tab is shown again sees
    // the difference and catches up on what changed meanwhile.
    if (!m_library || !m_tabVisible || m_covered) return;
    const size_t s = stamp();
    if (m_builtStamp == s) return;
    m_builtStamp = s;
    ++m_listBuilds;
    const QList<MediaItem> list = libraryList(m_library->localMedia(), {});
    m_offlineCount = int(m_library->downloads().offlineLibraryItems().size());
    m_activeCount = m_library->downloadManager().activeCount();
    m_waitingForWifi = m_library->downloadManager().waitingForWifi();
    const bool portrait = m_library->displaySettings().resolveMoviesCoverPortrait(list);
    QList<MediaItemListModel::Row> rows;
    QList<QVariantMap> buttons;
    for (const MediaItem& item : list) {
        // One entry goes in for each row, an empty map included, because data() finds the button
        // by row number; leaving one out would shift the buttons of all later rows.
        buttons << (isDownloadActionAvailable(*m_library, item)
                        ? downloadStatusButtonModel(m_library->downloads().downloadTaskFor(item), item.id(),
                                                    uiLocalization().catalogue(), false)
                        : QVariantMap());
        MediaItemListModel::Row row{item};
        row.inputs.portrait = portrait && item.kind() != MediaKind::live;
        row.inputs.sourceLabel = isOffline(item) ? uiLocalization().catalogue().offline()
                                                 : m_library->sources().sourceLabelFor(item);
        rows << row;
    }
    // Setting the rows can make a view read data() at once, so the buttons have to be in place by
    // then.
    m_items->setDownloadButtons(std::move(buttons));
    m_items->setRows(std::move(rows));
    Q_EMIT listChanged();
}

QString LibraryScreenState::titleAt(int row) const {
    const MediaItem* item = m_items->itemAt(row);
    return item ? item->title() : QString();
}

void LibraryScreenState::open(int row) {
    const MediaItem* item = m_items->itemAt(row);
    RouterPort* router = m_router ? m_router : RouterPort::current();
    if (!item || !router) return;
    // An offline entry goes straight to the player; others open their title page first.
    router->push(isOffline(*item) ? QStringLiteral("/player") : QStringLiteral("/title"),
                 MediaItemNavigation::extraOf(*item));
}

void LibraryScreenState::remove(int row) {
    const MediaItem* item = m_items->itemAt(row);
    if (!item || !m_library) return;
    run(m_library->downloads().removeOfflineLibraryItem(*item), QStringLiteral("remove library item"));
}

void LibraryScreenState::download(int row) {
    const MediaItem* item = m_items->itemAt(row);
    if (!item || !m_library) return;
    run(downloadWithFeedback(m_library, m_alive.token(), m_router ? m_router : RouterPort::current(), *item),
        QStringLiteral("download library item"));
}

void LibraryScreenState::addUrl(const QString& title, const QString& url) {
    // Trimming is used for the blank test alone; the address is passed on as typed, unlike the
    // link in addMagnet().
    if (!m_library || url.trimmed().isEmpty()) return;
    run(m_library->sources().addNetworkUrl(title, url), QStringLiteral("add URL"));
}

void LibraryScreenState::addMagnet(const QString& title, const QString& link) {
    if (!m_library || link.trimmed().isEmpty()) return;
    run(addTorrentAndPlay(link.trimmed(), title), QStringLiteral("add torrent"));
}

void LibraryScreenState::addTorrentFile(const QString& title, const QUrl& file) {
    // A URL that is no local file yields an empty path and ends on the next line.
    const QString path = file.isLocalFile() ? file.toLocalFile() : QString();
    if (!m_library || path.isEmpty()) return;
    run(addTorrentAndPlay(path, title), QStringLiteral("add torrent file"));
}

// The strings are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> LibraryScreenState::addTorrentAndPlay(QString link, QString title) {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    if (!lib) co_return;
    const MediaItem item = co_await lib->sources().addTorrent(std::move(link), std::move(title));
    // The torrent has been added by now. If the screen went away during the wait, only the
    // navigation is dropped, and m_router must not be read.
    if (!alive) co_return;
    if (RouterPort* router = m_router ? m_router : RouterPort::current())
        router->push(QStringLiteral("/player"), MediaItemNavigation::extraOf(item));
}

} // namespace zelv
