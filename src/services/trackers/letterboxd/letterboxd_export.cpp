/*
 * Turns a Letterboxd export, either one CSV or a ZIP of CSVs, into film rows grouped as watchlist,
 * watched, diary and ratings, and merges those into one tracker status per film. The bytes are
 * first sorted into ZIP or CSV by name and content; both routes end in the same CSV scanner, whose
 * headers are normalised so that columns are found by key rather than by position. Refusals are
 * thrown as ZelvError, while a missing or unreadable cell just leaves its field unset. The parsers
 * share no mutable state, and the async entry runs the whole parse on a worker thread.
 */
#include "services/trackers/letterboxd/letterboxd_export.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/worker.h"

#include <QDate>
#include <QRegularExpression>

#include <zip.h>

#include <memory>
#include <vector>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("tracker");

// Discarding closes the archive without writing anything back, and also releases the source that
// the archive took over when it opened.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Throws the same ZelvError type that parseLetterboxdExportBytes catches when it only tries bytes
// as a ZIP.
[[noreturn]] void refuse(const QString& why) {
    throw ZelvError(QStringLiteral("Letterboxd export: ") + why);
}

QString decode(const QByteArray& bytes) {
    // Malformed sequences become U+FFFD.
    return QString::fromUtf8(bytes);
}

// Blank text, fractions such as "1995.0" and values beyond 64 bits all give nullopt rather than 0.
std::optional<int64_t> readInt(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<int64_t>(v) : std::nullopt;
}

// A plain day such as "2024-03-05" (10 characters) becomes a local date. Longer text goes to
// DateTime::parse even when it begins with a valid day, so that a time part isn't dropped.
std::optional<DateTime> readDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    const QDate day = QDate::fromString(t, Qt::ISODate);
    if (day.isValid() && t.size() <= 10) return DateTime::local(day.year(), day.month(), day.day());
    return DateTime::parse(t);
}

// Matches absolute paths, drive prefixes such as "C:" and any ".." path part, with either slash.
// "a\..\b" matches; "a..b" doesn't, because only whole parts are compared.
bool isUnsafeName(const QString& name) {
    if (name.startsWith(u'/') || name.startsWith(u'\\') || (name.size() > 1 && name.at(1) == u':'))
        return true;
    const QStringList parts = QString(name).replace(u'\\', u'/').split(u'/');
    return parts.contains(QStringLiteral(".."));
}

} // namespace

// Falls from the most specific identifier to the least: URI, TMDB id, IMDb id, then lower-cased
// title and year. A row with only the name "Heat" and year 1995 gives "title:heat|1995"; without a
// year it ends in "|0".
QString LetterboxdFilmRow::stableKey() const {
    if (letterboxdUri && !letterboxdUri->trimmed().isEmpty()) return letterboxdUri->trimmed();
    if (tmdbId && *tmdbId > 0) return QStringLiteral("tmdb:%1").arg(*tmdbId);
    if (imdbId && !imdbId->trimmed().isEmpty()) return imdbId->trimmed();
    return QStringLiteral("title:%1|%2").arg(name.toLower().trimmed()).arg(year.value_or(0));
}

// Case, spaces, underscores and hyphens don't count, so "Watched Date" and "watched_date" both
// give "watchedDate". Headers without an alias come back squeezed and lower-cased, which is how
// "Year", "Date" and "Rating" reach the keys "year", "date" and "rating".
QString normalizeLetterboxdHeader(const QString& header) {
    static const QRegularExpression strip(QStringLiteral("[\\s_\\-]+"));
    QString h = header.trimmed().toLower();
    h.remove(strip);
    if (h == u"name" || h == u"title" || h == u"film") return QStringLiteral("name");
    if (h == u"watcheddate") return QStringLiteral("watchedDate");
    if (h == u"letterboxduri" || h == u"uri" || h == u"url") return QStringLiteral("letterboxdUri");
    if (h == u"tmdbid" || h == u"tmdb") return QStringLiteral("tmdbId");
    if (h == u"imdbid" || h == u"imdb") return QStringLiteral("imdbId");
    return h;
}

namespace {

// The header's keys and the later rows' cells, blank rows dropped.
struct CsvTable {
    QStringList keys;
    QList<QStringList> rows;
};

// One pass over the text with a single quoted flag. Inside quotes, commas and line breaks are data
// and a doubled quote stands for one quote character. Quotes may open mid-field: ab"c,d"e reads as
// abc,de. A quote that is never closed runs to the end of the text.
CsvTable scanCsv(QString text) {
    // A byte order mark left in place would become part of the first header, and that column would
    // no longer match its key.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    if (text.trimmed().isEmpty()) return {};
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    const auto endField = [&] {
        row.append(field);
        field.clear();
    };
    const auto endRow = [&] {
        for (const QString& f : std::as_const(row))
            if (!f.trimmed().isEmpty()) {
                rows.append(row);
                break;
            }
        row.clear();
    };
    const QStringView view(text);
    const qsizetype n = view.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = view.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && view.at(i + 1) == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
                continue;
            }
            // A run of plain characters at once.
            qsizetype j = i;
            // c is not a quote here, so the run holds at least one character. Setting i to j - 1
            // lets the loop's own ++i land on the character that ended the run.
            while (j < n && view.at(j) != u'"')
                ++j;
            field.append(view.sliced(i, j - i));
            i = j - 1;
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            endField();
        } else if (c == u'\n') {
            endField();
            endRow();
        } else if (c == u'\r') {
            endField();
            endRow();
            // CRLF counts as one row end; a lone CR ends a row too.
            if (i + 1 < n && view.at(i + 1) == u'\n') ++i;
        } else {
            qsizetype j = i;
            while (j < n) {
                const QChar d = view.at(j);
                if (d == u'"' || d == u',' || d == u'\n' || d == u'\r') break;
                ++j;
            }
            field.append(view.sliced(i, j - i));
            i = j - 1;
        }
    }
    // Flushes a last line that has no line break. After a final line break both are empty and no
    // extra row is made.
    if (!field.isEmpty() || !row.isEmpty()) {
        endField();
        endRow();
    }
    CsvTable table;
    if (rows.isEmpty()) return table;
    // The header is the first row that isn't blank, so empty lines above it do no harm.
    for (const QString& h : rows.first())
        table.keys.append(normalizeLetterboxdHeader(h));
    rows.removeFirst();
    table.rows = std::move(rows);
    return table;
}

// The column a key reads from: the last one under that key (a later column overwrites).
qsizetype columnOf(const QStringList& keys, QStringView key) {
    for (qsizetype k = keys.size() - 1; k >= 0; --k)
        if (keys.at(k) == key) return k;
    return -1;
}

// A missing column (-1) and a row shorter than the header both read as blank, so callers need no
// bounds checks.
QString cell(const QStringList& cells, qsizetype column) {
    return column >= 0 && column < cells.size() ? cells.at(column).trimmed() : QString();
}

} // namespace

// Generic form of the table: each row becomes a map from normalised key to trimmed text, with
// blank strings kept for missing cells.
QList<LetterboxdCsvRow> parseLetterboxdCsv(QString text) {
    const CsvTable table = scanCsv(std::move(text));
    QList<LetterboxdCsvRow> out;
    for (const QStringList& cells : table.rows) {
        LetterboxdCsvRow map;
        bool any = false;
        for (qsizetype k = 0; k < table.keys.size(); ++k) {
            if (table.keys.at(k).isEmpty()) continue;
            const QString v = k < cells.size() ? cells.at(k).trimmed() : QString();
            if (!v.isEmpty()) any = true;
            map.insert(table.keys.at(k), v);
        }
        // scanCsv counts every cell, so a row whose only text sits under a blank header gets this
        // far and is dropped here.
        if (!any) continue;
        // A later column of the same key overwrote an earlier one; a blank later one too.
        out.append(std::move(map));
    }
    return out;
}

// Builds typed rows. Only the name is required; the other fields stay unset when their column is
// missing or their text can't be read.
QList<LetterboxdFilmRow> letterboxdRowsFromCsv(const QString& text, bool watchedDateFallback) {
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    const CsvTable table = scanCsv(text);
    const qsizetype cName = columnOf(table.keys, u"name"), cYear = columnOf(table.keys, u"year"),
                    cUri = columnOf(table.keys, u"letterboxdUri"), cTmdb = columnOf(table.keys, u"tmdbId"),
                    cImdb = columnOf(table.keys, u"imdbId"), cDate = columnOf(table.keys, u"date"),
                    cWatched = columnOf(table.keys, u"watchedDate"),
                    cRating = columnOf(table.keys, u"rating");
    // Exports repeat their days: each text is read once.
    QHash<QString, std::optional<DateTime>> dates;
    // Failed reads are cached as well, including the blank text that a missing date column gives.
    // The result is returned by value, so later inserts can't invalidate it.
    const auto dateOf = [&](const QString& t) {
        const auto it = dates.constFind(t);
        if (it != dates.cend()) return *it;
        return *dates.insert(t, readDate(t));
    };
    QList<LetterboxdFilmRow> out;
    out.reserve(table.rows.size());
    int skipped = 0;
    for (const QStringList& cells : table.rows) {
        LetterboxdFilmRow row;
        row.name = cell(cells, cName);
        if (row.name.isEmpty()) {
            ++skipped;
            continue;
        }
        row.year = readInt(cell(cells, cYear));
        const QString uri = cell(cells, cUri);
        if (!uri.isEmpty()) row.letterboxdUri = uri;
        row.tmdbId = readInt(cell(cells, cTmdb));
        // Zero and negative ids count as no id, in line with the check in stableKey.
        if (row.tmdbId && *row.tmdbId < 1) row.tmdbId.reset();
        QString imdb = cell(cells, cImdb);
        // Bare digits gain the usual prefix: "0113277" becomes "tt0113277". Anything else that
        // isn't blank is kept as written.
        if (!imdb.isEmpty() && !imdb.startsWith(QStringLiteral("tt")) && digits.match(imdb).hasMatch())
            imdb.prepend(QStringLiteral("tt"));
        if (!imdb.isEmpty()) row.imdbId = imdb;
        row.date = dateOf(cell(cells, cDate));
        row.watchedDate = dateOf(cell(cells, cWatched));
        // The fallback is on for watched and diary lists. Watchlist and ratings rows keep
        // watchedDate empty, so their plain date is not passed off as a viewing date.
        if (!row.watchedDate && watchedDateFallback) row.watchedDate = row.date;
        bool ok = false;
        // Blank or non-numeric text leaves the rating unset, which differs from a rating of 0 and
        // lets a merge fill it from another row.
        const double rating = cell(cells, cRating).toDouble(&ok);
        if (ok) row.rating = rating;
        out.append(std::move(row));
    }
    if (skipped > 0)
        logW(kTag, QStringLiteral("letterboxd skipped rows without a name count=%1").arg(skipped));
    return out;
}

// Guesses from words in the text and fills exactly one list. The watched date test comes first
// because a diary may carry ratings too: "Name,Watched Date,Rating" must land in diary.
LetterboxdExportData inferLetterboxdCsvKind(const QString& text) {
    const QString lower = text.toLower();
    LetterboxdExportData d;
    if (lower.contains(QStringLiteral("watched date")) || lower.contains(QStringLiteral("watcheddate")))
        d.diary = letterboxdRowsFromCsv(text, true);
    else if (lower.contains(QStringLiteral("rating")) && !lower.contains(QStringLiteral("letterboxd uri")))
        d.ratings = letterboxdRowsFromCsv(text, false);
    else
        d.watchlist = letterboxdRowsFromCsv(text, false);
    return d;
}

// Expects the name already in lower case. Matching is by substring, so "my-watchlist-2.csv" works;
// a name that says nothing falls back to the content.
LetterboxdExportData parseLetterboxdNamedCsv(const QString& text, const QString& lowerName) {
    LetterboxdExportData d;
    if (lowerName.contains(QStringLiteral("watchlist")))
        d.watchlist = letterboxdRowsFromCsv(text, false);
    else if (lowerName.contains(QStringLiteral("watched")))
        d.watched = letterboxdRowsFromCsv(text, true);
    else if (lowerName.contains(QStringLiteral("diary")))
        d.diary = letterboxdRowsFromCsv(text, true);
    else if (lowerName.contains(QStringLiteral("rating")))
        d.ratings = letterboxdRowsFromCsv(text, false);
    else
        return inferLetterboxdCsvKind(text);
    return d;
}

// Walks the entries in order and parses only the four known CSV names, at any folder depth. Any
// refusal abandons the whole archive, so no partial result is returned. If two entries fill the
// same list, the later one replaces the earlier.
LetterboxdExportData parseLetterboxdExportZip(const QByteArray& bytes, const LetterboxdLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the data with the caller: libzip reads straight from bytes, which
    // must outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        refuse(QStringLiteral("it is not a ZIP archive"));
    }
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        // A failed open doesn't take over the source, so it has to be freed here. After a
        // successful open the archive owns it, and freeing it would be a double free.
        zip_source_free(source);
        refuse(QStringLiteral("it is not a ZIP archive"));
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) refuse(QStringLiteral("it is not a ZIP archive"));
    if (count > limits.maxEntries)
        refuse(QStringLiteral("it has more than %1 entries").arg(limits.maxEntries));
    LetterboxdExportData d;
    int64_t total = 0;
    std::vector<char> buffer(size_t(64) * 1024);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            refuse(QStringLiteral("an entry can't be read"));
        const QString raw = QString::fromUtf8(st.name);
        // Runs before the skips below, so even an entry that would be ignored can refuse the
        // archive.
        if (isUnsafeName(raw)) refuse(QStringLiteral("an entry has an unsafe name"));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), zip_uint64_t(i), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            // For Unix entries the upper 16 bits hold the file mode, and the mask keeps its type.
            // Mode 0120777 masks to 0120000, a symbolic link; a regular file's 0100644 masks to
            // 0100000 and passes.
            const uint32_t type = (attributes >> 16) & 0170000;
            if (type == 0120000) refuse(QStringLiteral("an entry is a link"));
        }
        if (raw.endsWith(u'/')) continue; // a folder
        const QString path = QString(raw).replace(u'\\', u'/').toLower();
        if (path.contains(QStringLiteral("/deleted/")) || path.contains(QStringLiteral("/orphaned/")))
            continue;
        const QString base = path.mid(path.lastIndexOf(u'/') + 1);
        if (!base.endsWith(QStringLiteral(".csv"))) continue;
        QList<LetterboxdFilmRow>* list = nullptr;
        bool fallback = false;
        if (base == u"watchlist.csv") {
            list = &d.watchlist;
        } else if (base == u"watched.csv") {
            list = &d.watched;
            fallback = true;
        } else if (base == u"diary.csv") {
            list = &d.diary;
            fallback = true;
        } else if (base == u"ratings.csv") {
            list = &d.ratings;
        }
        if (!list) continue;
        // Declared after archive, so it is closed first, while the archive is still open.
        std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!in) refuse(QStringLiteral("an entry can't be read"));
        QByteArray content;
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n < 0) refuse(QStringLiteral("an entry is damaged"));
            if (n == 0) break;
            total += n;
            // Limits apply to the unpacked bytes actually read, not to sizes the archive declares,
            // and are tested before appending, so content never grows past its limit. total runs
            // across entries, but skipped ones add nothing.
            if (content.size() + n > limits.maxEntryBytes || total > limits.maxArchiveBytes)
                refuse(QStringLiteral("it is too large"));
            content.append(buffer.data(), qsizetype(n));
        }
        *list = letterboxdRowsFromCsv(decode(content), fallback);
    }
    return d;
}

// A .csv name wins over content; then a "PK" start or a .zip name commits to ZIP, and its errors
// reach the caller. Otherwise text with a comma and "name" is read as CSV.
LetterboxdExportData parseLetterboxdExportBytes(const QByteArray& bytes, const QString& fileName,
                                                const LetterboxdLimits& limits) {
    const QString name = fileName.toLower();
    if (name.endsWith(QStringLiteral(".csv"))) return parseLetterboxdNamedCsv(decode(bytes), name);
    if (bytes.startsWith("PK") || name.endsWith(QStringLiteral(".zip")))
        return parseLetterboxdExportZip(bytes, limits);
    const QString text = decode(bytes);
    if (text.contains(u',') && text.toLower().contains(QStringLiteral("name")))
        return inferLetterboxdCsvKind(text);
    // Nothing has identified the bytes by now, so a refused ZIP isn't final. The CSV attempt gives
    // empty lists, not an error, when there is no name column.
    try {
        return parseLetterboxdExportZip(bytes, limits);
    } catch (const ZelvError&) {
        return inferLetterboxdCsvKind(text);
    }
}

// Parameters are taken by value and moved into the job, so the parse never depends on the caller's
// buffers staying alive.
QCoro::Task<LetterboxdExportData> readLetterboxdExportAsync(QByteArray bytes, QString fileName,
                                                            LetterboxdLimits limits) {
    co_return co_await runOnWorkerThread<LetterboxdExportData>(
        [bytes = std::move(bytes), fileName = std::move(fileName), limits] {
            return parseLetterboxdExportBytes(bytes, fileName, limits);
        });
}

// Merges rows that share an identity key into one entry, which keeps the position of its first
// appearance.
QList<TrackerStatusEntry> letterboxdStatusesFromExport(const LetterboxdExportData& data) {
    // Decides which status survives a merge. Only watchlist (1) and completed (4) occur here, so a
    // film on both lists ends up completed.
    const auto rank = [](TrackerStatusKind s) {
        switch (s) {
        case TrackerStatusKind::completed:
            return 4;
        case TrackerStatusKind::dropped:
            return 3;
        case TrackerStatusKind::watching:
        case TrackerStatusKind::hold:
            return 2;
        case TrackerStatusKind::watchlist:
        case TrackerStatusKind::planToWatch:
            return 1;
        }
        return 0;
    };
    QList<TrackerStatusEntry> entries;
    QHash<QString, qsizetype> at;
    const auto put = [&](const LetterboxdFilmRow& row, TrackerStatusKind status) {
        const bool completed = status == TrackerStatusKind::completed;
        TrackerStatusEntry e(QStringLiteral("letterboxd"), status, row.name,
                             {.tmdbId = row.tmdbId,
                              .imdbId = row.imdbId,
                              .year = row.year,
                              .progress = completed ? std::optional<double>(1.0) : std::nullopt,
                              .updatedAt = row.watchedDate ? row.watchedDate : row.date,
                              .rating = row.rating,
                              .moviesOnly = true,
                              .key = row.stableKey()});
        const auto it = at.constFind(e.identityKey());
        if (it == at.cend()) {
            // The index is taken before the append, so it equals the new entry's position. Entries
            // are replaced but never removed, which keeps stored indexes valid.
            at.insert(e.identityKey(), entries.size());
            entries.append(std::move(e));
            return;
        }
        const TrackerStatusEntry& stored = entries.at(*it);
        // Only a strictly lower rank is ignored; on a tie the later row wins and takes just the
        // rating and date it lacks from the stored one. A ratings row with 4.5 followed by an
        // unrated diary row gives the diary's date with rating 4.5.
        if (rank(e.status()) < rank(stored.status())) return;
        TrackerStatusEntry::Details d = e.details();
        if (!d.rating) d.rating = stored.rating();
        if (!d.updatedAt) d.updatedAt = stored.updatedAt();
        entries[*it] = TrackerStatusEntry(e.source(), e.status(), e.title(), d);
    };
    for (const LetterboxdFilmRow& r : data.watchlist)
        put(r, TrackerStatusKind::watchlist);
    // Order matters because ties go to the later row: diary details override watched ones, which
    // override ratings.
    for (const QList<LetterboxdFilmRow>* list : {&data.ratings, &data.watched, &data.diary})
        for (const LetterboxdFilmRow& r : *list)
            put(r, TrackerStatusKind::completed);
    return entries;
}

} // namespace zelv
