#pragma once

// A Letterboxd export (a ZIP archive of CSV files, or one CSV file) as four film lists, and
// those as tracker statuses. Archive names only decide which list a file fills; nothing of the
// archive reaches the file system. Inflated sizes are counted while reading.

#include "base/date_time.h"
#include "models/tracker_status_entry.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

struct LetterboxdFilmRow {
    QString name{};
    std::optional<int64_t> year{};
    std::optional<QString> letterboxdUri{};
    std::optional<int64_t> tmdbId{};
    std::optional<QString> imdbId{};
    std::optional<DateTime> date{};
    std::optional<DateTime> watchedDate{};
    std::optional<double> rating{};

    // The address, "tmdb:<id>", the IMDb id, or "title:<name>|<year>": never empty.
    QString stableKey() const;
};

struct LetterboxdExportData {
    QList<LetterboxdFilmRow> watchlist{};
    QList<LetterboxdFilmRow> watched{};
    QList<LetterboxdFilmRow> diary{};
    QList<LetterboxdFilmRow> ratings{};

    bool isEmpty() const {
        return watchlist.isEmpty() && watched.isEmpty() && diary.isEmpty() && ratings.isEmpty();
    }
};

struct LetterboxdLimits {
    int64_t maxEntryBytes = int64_t(64) << 20;
    int64_t maxArchiveBytes = int64_t(256) << 20;
    int64_t maxEntries = 4096;
};

using LetterboxdCsvRow = QHash<QString, QString>;

// Rows keyed by canonical column key ("name", "year", "watchedDate", …), cells trimmed.
QList<LetterboxdCsvRow> parseLetterboxdCsv(QString text);
QString normalizeLetterboxdHeader(const QString& header);
// Rows without a name are dropped (and logged); with the fallback, a row without a watched date
// takes its date.
QList<LetterboxdFilmRow> letterboxdRowsFromCsv(const QString& text, bool watchedDateFallback);
LetterboxdExportData inferLetterboxdCsvKind(const QString& text);
LetterboxdExportData parseLetterboxdNamedCsv(const QString& text, const QString& lowerName);

// Throws ZelvError for an archive that can't be read, holds an unsafe entry, or inflates past a
// cap ("… too large").
LetterboxdExportData parseLetterboxdExportZip(const QByteArray& bytes, const LetterboxdLimits& limits = {});
LetterboxdExportData parseLetterboxdExportBytes(const QByteArray& bytes, const QString& fileName,
                                                const LetterboxdLimits& limits = {});
// The same on a worker thread.
QCoro::Task<LetterboxdExportData> readLetterboxdExportAsync(QByteArray bytes, QString fileName,
                                                            LetterboxdLimits limits = {});

// One entry per film: a watchlist film seen in the ratings, watched list or diary becomes one
// completed entry, keeping a rating or date the later row lacks.
QList<TrackerStatusEntry> letterboxdStatusesFromExport(const LetterboxdExportData& data);

} // namespace zelv
