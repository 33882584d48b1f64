// The tracker import's hot paths, each beside its limit in the same program:
// - a merge of 500 entries over a 100,000-item catalogue and a 200-entry history on the loop
//   (limit 12 ms), beside copying the catalogue list alone;
// - the match index over 100,300 items (limit 150 ms), with the loop's lateness while it builds
//   (limit 16 ms), beside inserting the same TMDB ids into a plain QHash;
// - 1,000 SIMKL rows resolved into a shelf, yields included (limit 30 ms);
// - a 10,000-film Letterboxd export read on the worker (limit 100 ms), beside libzip inflating
//   the same entries alone.

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "foundation/async/timer_source.h"
#include "services/trackers/import/tracker_progress_merger.h"
#include "services/trackers/import/tracker_shelves.h"
#include "services/trackers/letterboxd/letterboxd_export.h"

#include <QCoreApplication>
#include <QHash>

#include <zip.h>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace zelv;

namespace {

// Each timed section repeats this many times and is judged by its median, so a single slow round
// does not decide the verdict.
constexpr int kRounds = 7;

// Every field follows from the index, so other data can name the same film by repeating the
// formula. film(150) has the id vod-150, the title "A Film Called 150", the year 1950 (150 % 75 is
// 0) and the TMDB id 100150. Changing the title or the id here means changing the entries and rows
// built in main as well.
MediaItem film(int i) {
    return MediaItem({.id = QStringLiteral("vod-%1").arg(i),
                      .title = QStringLiteral("A Film Called %1").arg(i),
                      .playUrl = QStringLiteral("http://h/movie/%1.mkv").arg(i),
                      .kind = MediaKind::vod,
                      .year = 1950 + i % 75,
                      .tmdbId = 100000 + i});
}

// A caller that passes a named list keeps it: the by-value parameter shares the list's data, and
// only that handle is moved into the shared pointer.
ItemList listOf(QList<MediaItem> items) {
    return std::make_shared<const QList<MediaItem>>(std::move(items));
}

QByteArray zipOf(const QList<std::pair<QString, QByteArray>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // zip_close gives up the archive's reference to the buffer. This extra one keeps the buffer
    // alive so the finished bytes can be read back.
    zip_source_keep(buffer);
    // The final 0 of zip_source_buffer leaves the content owned by the caller and uncopied. libzip
    // reads it only in zip_close, so the entries must live until then.
    for (const auto& [name, content] : entries)
        zip_file_add(archive, name.toUtf8().constData(),
                     zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0), 0);
    zip_close(archive);
    QByteArray out;
    zip_source_open(buffer);
    char chunk[65536];
    for (zip_int64_t n; (n = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
        out.append(chunk, qsizetype(n));
    zip_source_close(buffer);
    // Gives back the reference taken by zip_source_keep.
    zip_source_free(buffer);
    return out;
}

// libzip alone: every entry of the archive inflated from memory.
int64_t inflateAll(const QByteArray& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The archive bytes are read in place, not copied, so they must outlive the archive handle.
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
    int64_t total = 0;
    std::vector<char> buf(65536);
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        // Each chunk overwrites the last and only its length is kept, which leaves inflating as
        // nearly the whole cost of this baseline.
        for (zip_int64_t n; (n = zip_fread(f, buf.data(), buf.size())) > 0;)
            total += n;
        zip_fclose(f);
    }
    // Closes without writing anything and also releases the source, which the archive took over
    // when it was opened.
    zip_discard(z);
    return total;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    // ---- the merge ----
    QList<MediaItem> catalogItems;
    catalogItems.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        catalogItems.append(film(i));
    const ItemList catalog = listOf(catalogItems);
    // The history repeats the first 200 catalogue films at progress 0.3, with watch times one
    // second apart.
    QList<MediaItem> historyItems;
    for (int i = 0; i < 200; ++i)
        historyItems.append(
            film(i).copyWith({.progress = 0.3, .lastWatchedAt = DateTime::utc(2025, 1, 1).addSeconds(i)}));
    const ItemList history = listOf(historyItems);
    QList<TrackerStatusEntry> entries;
    // Every 150th film gets an entry, the last being 499 * 150 = 74,850, so each has a catalogue
    // film with its TMDB id. Only films 0 and 150 are also in the history, where their progress is
    // lower and their date older than the entry's.
    for (int i = 0; i < 500; ++i)
        entries.append(TrackerStatusEntry(
            QStringLiteral("trakt"), TrackerStatusKind::watching,
            QStringLiteral("A Film Called %1").arg(i * 150),
            {.tmdbId = 100000 + i * 150, .progress = 0.6, .updatedAt = DateTime::utc(2025, 6, 1)}));
    // Built once, outside any timing, and shared by the merge and the shelf rounds, so neither
    // figure includes index construction.
    const auto index = std::make_shared<const SimklMatchIndex>(catalogItems);
    int changedTitles = 0;
    const bench::Runs merge = bench::timeRuns(kRounds, [&](int) {
        const TrackerProgressMergeResult r =
            bench::runOnLoop(TrackerProgressMerger::applyEntriesAsync(catalog, entries, history, index));
        changedTitles = int(r.applied.size());
    });
    const bench::Runs copy = bench::timeRuns(kRounds, [&](int) {
        QList<MediaItem> c = catalogItems;
        // The copy above only shares the list's data. Detaching forces the 100,000 items to be
        // really copied; without it the baseline would measure next to nothing.
        c.detach();
        if (c.size() != catalogItems.size()) std::printf("unexpected\n");
    });
    // The last argument turns the limit in milliseconds into a ratio to the baseline: a copy of 4
    // ms allows 12 / 4 = 3 times. The floor of 0.001 keeps a zero median from dividing.
    bench::printBeside("merge of 500 entries over 100,000 items (200 history)", merge,
                       "catalogue list copy alone", copy, 12.0 / std::max(0.001, copy.median()));
    std::printf("  merge median %.1f ms against the 12 ms limit: %s (%d titles changed)\n", merge.median(),
                merge.median() <= 12 ? "met" : "MISSED", changedTitles);

    // ---- the match index ----
    const TrackerMatchPools pools{.catalog = catalog,
                                  .history = history,
                                  .watchlist = listOf({}),
                                  .vodItems = listOf(catalogItems.mid(0, 100))};
    bench::LoopProbe probe;
    bench::LatenessRuns late;
    // The index is kept past the measurement, as a sync run keeps it; its teardown is timed apart.
    bench::Runs build;
    bench::Runs teardown;
    for (int r = 0; r < kRounds; ++r) {
        // The probe runs around the build alone. It is stopped before the index is dropped, so the
        // teardown adds nothing to the lateness.
        probe.start();
        const auto start = std::chrono::steady_clock::now();
        // Holding the index through a pointer lets the code below choose the moment of its
        // destruction and time it.
        auto kept = std::make_unique<SimklMatchIndex>(
            bench::runOnLoop(buildTrackerMatchIndex(pools, TimerSource::system())));
        build.values.push_back(bench::msSince(start));
        probe.stop();
        late.add(probe.lateness());
        const auto dropped = std::chrono::steady_clock::now();
        kept.reset();
        teardown.values.push_back(bench::msSince(dropped));
    }
    // The history and vodItems pools repeat catalogue films, and inserting an equal key replaces
    // its value. The id is dereferenced unchecked, which holds because every item here comes from
    // film() and has one.
    const bench::Runs hash = bench::timeRuns(kRounds, [&](int) {
        QHash<int64_t, MediaItem> h;
        for (const MediaItem& m : pools.chained())
            h.insert(*m.tmdbId(), m);
    });
    bench::printBeside("match index over 100,300 items", build, "plain QHash of the TMDB ids", hash,
                       150.0 / std::max(0.001, hash.median()));
    std::printf("  index median %.1f ms against the 150 ms limit: %s\n", build.median(),
                build.median() <= 150 ? "met" : "MISSED");
    bench::printLateness("match index build", late);
    bench::printRuns("index teardown (not in the build)", teardown);

    // ---- a SIMKL shelf ----
    QList<SimklLibraryItem> rows;
    // Rows take every seventh film, up to 999 * 7 = 6,993, with title and TMDB id matching that
    // catalogue film.
    for (int i = 0; i < 1000; ++i)
        rows.append({.title = QStringLiteral("A Film Called %1").arg(i * 7),
                     .ids = {.tmdb = 100000 + i * 7},
                     .watchedEpisodes = 3,
                     .totalEpisodes = 10,
                     .status = QStringLiteral("watching")});
    const bench::Runs shelf = bench::timeRuns(kRounds, [&](int) {
        // The resolved shelf is dropped at once, so releasing it counts in the round's time.
        bench::runOnLoop(resolveSimklWatchingItemsAsync(rows, pools, index, TimerSource::system()));
    });
    bench::printRuns("1,000 SIMKL rows into a shelf", shelf);
    std::printf("  shelf median %.1f ms against the 30 ms limit: %s\n", shelf.median(),
                shelf.median() <= 30 ? "met" : "MISSED");

    // ---- a Letterboxd export ----
    QByteArray watched = "Date,Name,Year,Letterboxd URI\n";
    // Diary rows leave Rewatch and Tags empty, hence the three commas after 4.5, and their Date is
    // a day later than their Watched Date.
    QByteArray diary = "Date,Name,Year,Letterboxd URI,Rating,Rewatch,Tags,Watched Date\n";
    QByteArray ratings = "Date,Name,Year,Letterboxd URI,Rating\n";
    for (int i = 0; i < 10000; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The name holds a comma and is therefore quoted, so a row splits into four fields only if
        // the quotes are honoured.
        watched += "2024-01-02,\"A Film, Called " + n + "\",2001,https://boxd.it/f" + n + "\n";
        diary += "2024-01-03,A Film Called " + n + ",2001,https://boxd.it/d" + n + ",4.5,,,2024-01-02\n";
        ratings += "2024-01-04,A Film Called " + n + ",2001,https://boxd.it/f" + n + ",3.5\n";
    }
    // The archive is packed once before the timing. The watchlist entry reuses the watched rows,
    // so the reader meets 10,000 rows in each of four files.
    const QByteArray zip = zipOf({{QStringLiteral("watched.csv"), watched},
                                  {QStringLiteral("diary.csv"), diary},
                                  {QStringLiteral("ratings.csv"), ratings},
                                  {QStringLiteral("watchlist.csv"), watched}});
    int films = 0;
    const bench::Runs read = bench::timeRuns(kRounds, [&](int) {
        const LetterboxdExportData d =
            bench::runOnLoop(readLetterboxdExportAsync(zip, QStringLiteral("export.zip")));
        films = int(d.watched.size());
    });
    const bench::Runs inflate = bench::timeRuns(kRounds, [&](int) { inflateAll(zip); });
    bench::printBeside("Letterboxd export of 10,000 films on the worker", read, "libzip inflating alone",
                       inflate, 100.0 / std::max(0.001, inflate.median()));
    std::printf("  read median %.1f ms against the 100 ms limit: %s (%d films)\n", read.median(),
                read.median() <= 100 ? "met" : "MISSED", films);
    // A missed limit shows only in the printed text; the exit status stays 0.
    return 0;
}
