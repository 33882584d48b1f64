// Letterboxd: an export file the user picks becomes the watchlist shelf and completed statuses.

#include "library/trackers/trackers_theme.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/worker.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/history/file_picker_port.h"
#include "library/history/history_theme.h"
#include "library/home/library_home.h"
#include "library/home/recommendations.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "models/tracker_status_store.h"
#include "models/trackers/tracker_list_shells.h"
#include "services/trackers/import/tracker_log.h"
#include "services/trackers/letterboxd/letterboxd_export.h"
#include "storage/stores/library_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace zelv {

namespace {

// Reads a picked export file on a worker thread, parses it and stores its watchlist and statuses.
// importLetterboxdExport handles the dialog and the file, then passes the bytes to
// importLetterboxdExportBytes, which does the import and holds m_letterboxdImporting while it
// runs. Outcomes reach the caller as a result with counts, a short error code or the cancelled
// mark; only an unreadable file is thrown as a ZelvError. The tap lookup later matches a stored
// shelf entry to a local title.
struct PickedFile {
    QByteArray bytes{};
    // Kept apart from error because the two end differently: this one becomes the "parse" code,
    // while an error text is thrown.
    bool tooLarge = false;
    QString error{};
};

// Off the loop; a file over the cap is not read at all.
PickedFile readPicked(const QString& path, int64_t cap) {
    PickedFile out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = file.errorString();
        return out;
    }
    if (file.size() > cap) {
        out.tooLarge = true;
        return out;
    }
    // Asks for one byte more than the cap to notice a file that grew after the size test. With a
    // cap of 100, a file of 100 bytes is accepted; if 101 bytes arrive, they are dropped and the
    // file counts as too large.
    out.bytes = file.read(cap + 1);
    if (out.bytes.size() > cap) {
        out.bytes.clear();
        out.tooLarge = true;
    }
    return out;
}

} // namespace

// A missing picker, a closed dialog and a library that went away all count as cancelled, not as
// errors. The busy test here only saves opening the dialog: the flag is set in
// importLetterboxdExportBytes, which tests it again once the file has been read.
QCoro::Task<LetterboxdImportResult> TrackersTheme::importLetterboxdExport() {
    if (m_letterboxdImporting) co_return LetterboxdImportResult{.error = QStringLiteral("busy")};
    // A picker set on this object wins over the one the history part holds.
    FilePickerPort* picker = m_letterboxdPicker ? m_letterboxdPicker.get() : m_lib.history().filePicker();
    if (!picker) co_return LetterboxdImportResult{.cancelled = true};
    const LivenessToken alive = m_lib.livenessToken();
    const std::optional<QString> path =
        co_await picker->pickFile({QStringLiteral("zip"), QStringLiteral("csv")});
    if (!alive) co_return LetterboxdImportResult{.cancelled = true};
    if (!path || path->isEmpty()) co_return LetterboxdImportResult{.cancelled = true};
    // The path and the cap are copied into the job, so the worker thread touches no member of this
    // object.
    const PickedFile read = co_await runOnWorkerThread<PickedFile>(
        [p = *path, cap = kLetterboxdMaxBytes] { return readPicked(p, cap); });
    if (!alive) co_return LetterboxdImportResult{.cancelled = true};
    if (!read.error.isEmpty()) throw ZelvError(u"The file could not be read: " + read.error);
    // The reader's cap for one entry holds for the file itself too.
    if (read.tooLarge) co_return LetterboxdImportResult{.error = QStringLiteral("parse")};
    if (read.bytes.isEmpty()) co_return LetterboxdImportResult{.error = QStringLiteral("empty")};
    co_return co_await importLetterboxdExportBytes(read.bytes, QFileInfo(*path).fileName());
}

// Bytes and name are taken by value, so they live in the coroutine's own frame across its waits.
// The import replaces the shelf as a whole and merges the statuses under the source name.
QCoro::Task<LetterboxdImportResult> TrackersTheme::importLetterboxdExportBytes(QByteArray bytes,
                                                                               QString fileName) {
    const QString source = QStringLiteral("letterboxd");
    if (m_letterboxdImporting) {
        TrackerLog::syncSkip(source, QStringLiteral("in-flight"));
        co_return LetterboxdImportResult{.error = QStringLiteral("busy")};
    }
    const LivenessToken alive = m_lib.livenessToken();
    // No suspension lies between the test above and this line, so two imports cannot both pass.
    // Each path on which the library still lives reaches the reset below, as exceptions of the
    // standard type are caught on the way.
    m_letterboxdImporting = true;
    setTrackerSyncPhase(TrackerSyncPhase::fetching);
    m_lib.notifyListeners();
    const int64_t startedMicros = m_ctx.clock.monotonicMicros();
    TrackerLog::syncStart(source, true);
    LetterboxdImportResult result;
    std::optional<QString> failure;
    try {
        const LetterboxdExportData data = co_await readLetterboxdExportAsync(bytes, fileName);
        if (!alive) co_return result;
        // An export with nothing in it is a failure, not an empty watchlist: shelf, statuses and
        // import time stay as they were.
        if (data.isEmpty()) {
            failure = QStringLiteral("empty");
        } else {
            IndexPtr index = co_await ensureTrackerMatchIndex();
            if (!alive) co_return result;
            setTrackerSyncPhase(TrackerSyncPhase::matching);
            QList<MediaItem> shelf = co_await resolveLetterboxdWatchlistItemsAsync(data.watchlist, index);
            if (!alive) co_return result;
            state().letterboxdWatchlist = shelf;
            co_await m_lib.store().saveLetterboxdWatchlist(shelf);
            if (!alive) co_return result;
            TrackerLog::shelf(source, QStringLiteral("watchlist"), shelf.size());
            setTrackerSyncPhase(TrackerSyncPhase::merging);
            const QList<TrackerStatusEntry> entries = letterboxdStatusesFromExport(data);
            co_await saveStatuses(mergeTrackerStatuses(state().statuses, entries, source));
            if (!alive) co_return result;
            {
                LibraryCore::QuietScope quiet(m_lib);
                co_await applyTrackerProgressEntries(entries, index, source, true, true);
                if (!alive) co_return result;
            }
            const DateTime now = m_ctx.clock.now();
            state().letterboxdLastImportAt = now;
            co_await m_lib.store().saveLetterboxdLastImportAt(now);
            if (!alive) co_return result;
            m_lib.home().recommendations().clearRecommendationsCache();
            m_lib.notifyListenersAfterIdle();
            // Filled in last, so a result with counts belongs to an import that went all the way.
            // With 12 shelf items and 30 statuses, 25 of them completed, the counts are 12 and 25.
            result.watchlistCount = int(shelf.size());
            for (const TrackerStatusEntry& e : entries)
                if (e.status() == TrackerStatusKind::completed) ++result.watchedCount;
        }
    } catch (const std::exception& e) {
        // Covers the whole block, so a failed save is reported as "parse" too; the real text goes
        // only to the log. A shelf already set before the throw stays.
        logW(TrackerLog::kTag, u"letterboxd import failed: " + errorText(e));
        failure = QStringLiteral("parse");
    }
    if (!alive) co_return result;
    // Flag and phase are cleared before the listeners are told, so what they read is the idle
    // state.
    m_letterboxdImporting = false;
    m_phase.reset();
    // The clock counts microseconds and the log gets milliseconds: 2500000 becomes 2500.
    TrackerLog::syncEnd(source, (m_ctx.clock.monotonicMicros() - startedMicros) / 1000, !failure, failure);
    m_lib.notifyListeners();
    Q_EMIT trackerSyncPhaseChanged();
    if (failure) co_return LetterboxdImportResult{.error = *failure};
    co_return result;
}

// Items that are not Letterboxd watchlist shells come back unchanged. A shell is matched against
// the catalogue, history, watchlist and cached on-demand titles as they are now, and the result
// may be empty.
std::optional<MediaItem> TrackersTheme::resolveLetterboxdWatchlistTap(const MediaItem& item) const {
    if (!isLetterboxdWatchlistShell(item)) return item;
    // An export row names a film by title and year; the TMDB and IMDb ids are all a shell may
    // carry beyond them.
    QList<MediaItem> vod;
    for (const MediaItem& v : m_lib.vod().store().vodStreamCache())
        vod.append(v);
    return matchSimklIdsToLocal({.tmdb = item.tmdbId(), .imdb = item.imdbId()}, m_lib.catalog(),
                                m_lib.history().history(), m_lib.watchlist(), item.title(), item.year(), vod);
}

} // namespace zelv
