/*
 * Feeds Letterboxd exports, as CSV text and as ZIP archives built in memory, through the importer.
 * Bytes are first taken as an archive or as text, then each CSV is sorted by its file name or
 * header into the watchlist, watched, diary or ratings rows. `letterboxdStatusesFromExport`
 * finally merges those lists into one status per film. The remaining tests set limits on entry
 * size, total size, entry count and entry paths, and expect a `ZelvError` when one is broken.
 */
#include "services/trackers/letterboxd/letterboxd_export.h"

#include "base/zelv_error.h"
#include "support/coro_test.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <stdexcept>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// An archive made in memory by libzip: (name, content) entries, deflated, in order; the entry
// named `linkName` is marked as a symbolic link.
QByteArray makeZip(const QList<std::pair<QString, QByteArray>>& entries, const QString& linkName = {}) {
    zip_error_t error;
    zip_error_init(&error);
    // Starts as an empty memory buffer; `zip_close` writes the finished archive into it.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open_from_source");
    // `zip_close` gives up the archive's reference to the buffer. This extra one keeps it alive
    // for reading afterwards and is released by `zip_source_free` below.
    zip_source_keep(buffer);
    for (const auto& [name, content] : entries) {
        // The archive frees each source; the bytes stay with the caller until zip_close.
        zip_source_t* s = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        // The temporary from `toUtf8()` lives until the end of this statement, long enough for the
        // call. On success the archive owns `s`.
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("zip_file_add");
        // Unix keeps the file mode in the upper 16 bits of the external attributes, hence the
        // shift. Octal 0120000 is the symbolic link type and 0777 the permissions.
        if (name == linkName)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    }
    // The entries are read and compressed here, not when they are added, so the contents in
    // `entries` must still exist.
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
    QByteArray out;
    zip_source_open(buffer);
    char chunk[65536];
    // A read returns the number of bytes it delivered, so only `n` bytes of the chunk are
    // appended; zero marks the end.
    for (zip_int64_t n; (n = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
        out.append(chunk, qsizetype(n));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

// Begins with the UTF-8 byte order mark, which would become part of the `Date` heading if the
// parser did not remove it.
const QByteArray kWatchlist = "\xEF\xBB\xBF"
                              "Date,Name,Year,Letterboxd URI\n"
                              "2024-01-02,Heat,1995,https://boxd.it/heat\n"
                              "2024-01-03,Alien,1979,https://boxd.it/alien\n";
// Heat is also on the watchlist, which tests the merge. Zodiac has neither a rating nor a watched
// date, which tests the fallback to `Date`.
const QByteArray kDiary = "Date,Name,Year,Letterboxd URI,Rating,Rewatch,Tags,Watched Date\n"
                          "2024-02-01,Heat,1995,https://boxd.it/heat,4.5,,,2024-01-31\n"
                          "2024-02-05,Zodiac,2007,https://boxd.it/zodiac,,,,\n";
const QByteArray kDeleted = "Date,Name,Year,Letterboxd URI,Rating,Rewatch,Tags,Watched Date\n"
                            "2024-02-01,Gone,2001,https://boxd.it/gone,1,,,2024-01-31\n";
const QByteArray kLikes = "Date,Name,Year,Letterboxd URI\n2024-01-01,Liked,2000,https://boxd.it/liked\n";

TEST(LetterboxdCsv, Cells) {
    // Mixes the line endings CRLF, CR and LF, a quoted cell with a comma and doubled quotes, and a
    // quoted line break. The empty line and the one holding just blanks and commas give no row,
    // and the last row counts without a line end.
    const QList<LetterboxdCsvRow> rows =
        parseLetterboxdCsv(QString::fromUtf8("\xEF\xBB\xBF"
                                             "Date,Name,Year,Letterboxd URI\r\n"
                                             "2024-01-02,\"Crouching, \"\"Tiger\"\"\",2000,u1\r"
                                             "2024-01-03,\"Two\nLines\",2001\n"
                                             "\n , ,\n"
                                             "2024-01-04,Last,2002,u3"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].keys().size(), 4);
    EXPECT_TRUE(rows[0].contains(u"letterboxdUri"_s));
    EXPECT_EQ(rows[0].value(u"name"_s), u"Crouching, \"Tiger\"");
    EXPECT_EQ(rows[1].value(u"name"_s), u"Two\nLines");
    EXPECT_EQ(rows[1].value(u"letterboxdUri"_s), u""); // a short row
    EXPECT_EQ(rows[2].value(u"name"_s), u"Last");
    EXPECT_TRUE(parseLetterboxdCsv(u"Date,Name\n"_s).isEmpty());
    EXPECT_TRUE(parseLetterboxdCsv(u"  \n "_s).isEmpty());
    // Title and Name: the later column gives the name.
    EXPECT_EQ(parseLetterboxdCsv(u"Title,Name\nA,B\n"_s).at(0).value(u"name"_s), u"B");
}

TEST(LetterboxdCsv, Headers) {
    // Known headings become camel-case keys whatever their case, blanks or underscores, and `Film`
    // is another word for `name`. An unknown heading is kept in lower case without its
    // punctuation.
    const QList<std::pair<QString, QString>> cases{{u"Watched Date"_s, u"watchedDate"_s},
                                                   {u"Letterboxd URI"_s, u"letterboxdUri"_s},
                                                   {u" TMDb ID "_s, u"tmdbId"_s},
                                                   {u"imdb_id"_s, u"imdbId"_s},
                                                   {u"Film"_s, u"name"_s},
                                                   {u"Other-Thing"_s, u"otherthing"_s}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizeLetterboxdHeader(in), out) << in.toStdString();
}

TEST(LetterboxdCsv, FilmRows) {
    // The capture has to exist before the parser runs, because the message about the skipped row
    // is checked further down.
    LogCapture log;
    const QList<LetterboxdFilmRow> rows =
        letterboxdRowsFromCsv(u"Name,Year,tmdbId,imdbId,Date,Watched Date,Rating\n"
                              "A,1999,0,111161,2024-03-09,,3.5\n"
                              "B,x,12,tt0000002,bad,2024-03-10T10:00:00Z,no\n"
                              ",2000,1,,,,\n"_s,
                              true);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].year, 1999);
    // A TMDB id of 0 counts as absent, so the key of this row comes from the IMDb id, which gains
    // its `tt` prefix.
    EXPECT_FALSE(rows[0].tmdbId);
    EXPECT_EQ(rows[0].imdbId, u"tt111161");
    EXPECT_EQ(rows[0].date, DateTime::local(2024, 3, 9));
    EXPECT_EQ(rows[0].watchedDate, rows[0].date); // the fallback
    EXPECT_EQ(rows[0].rating, 3.5);
    EXPECT_EQ(rows[0].stableKey(), u"tt111161");
    // Values that cannot be read (`x`, `bad`, `no`) leave their fields empty without costing the
    // row.
    EXPECT_FALSE(rows[1].year);
    EXPECT_EQ(rows[1].tmdbId, 12);
    EXPECT_EQ(rows[1].imdbId, u"tt0000002");
    EXPECT_FALSE(rows[1].date);
    EXPECT_TRUE(rows[1].watchedDate);
    EXPECT_FALSE(rows[1].rating);
    // With both ids present the TMDB one makes the key. Without ids, the trimmed lower-case title
    // and the year do, as in the check below.
    EXPECT_EQ(rows[1].stableKey(), u"tmdb:12");
    // The nameless row is skipped and logged.
    EXPECT_FALSE(log.messages(u"tracker").isEmpty());
    EXPECT_EQ((LetterboxdFilmRow{.name = u" The Thing "_s, .year = 1982}).stableKey(),
              u"title:the thing|1982");
    // A ratings row keeps no watched date of its own.
    EXPECT_FALSE(letterboxdRowsFromCsv(u"Name,Date\nA,2024-01-01\n"_s, false).at(0).watchedDate);
}

TEST(LetterboxdExport, NamesByFile) {
    struct Case {
        QString file;
        QByteArray bytes;
        int watchlist, watched, diary, ratings;
    };
    // Each case has one row that must land in exactly one list. A known word in the file name
    // decides, whatever the letter case. For `export.txt` the header decides instead: a `Watched
    // Date` column means diary and a `Rating` column means ratings.
    const QList<Case> cases{
        {u"my_watchlist.CSV"_s, "Name,Year\nA,2000\n", 1, 0, 0, 0},
        {u"watched.csv"_s, "Name,Year\nA,2000\n", 0, 1, 0, 0},
        {u"diary.csv"_s, "Name,Year\nA,2000\n", 0, 0, 1, 0},
        {u"ratings.csv"_s, "Name,Year\nA,2000\n", 0, 0, 0, 1},
        {u"export.txt"_s, "Name,Watched Date\nA,2024-01-01\n", 0, 0, 1, 0},
        {u"export.txt"_s, "Name,Rating\nA,4\n", 0, 0, 0, 1},
        {u"whatever.csv"_s, "Name,Rating,Letterboxd URI\nA,4,u\n", 1, 0, 0, 0},
        // The name decides before the magic bytes.
        {u"PK.csv"_s, "PK,Name\nx,A\n", 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " " + c.bytes.toStdString());
        const LetterboxdExportData d = parseLetterboxdExportBytes(c.bytes, c.file);
        EXPECT_EQ(d.watchlist.size(), c.watchlist);
        EXPECT_EQ(d.watched.size(), c.watched);
        EXPECT_EQ(d.diary.size(), c.diary);
        EXPECT_EQ(d.ratings.size(), c.ratings);
    }
}

TEST(LetterboxdExport, ZipArchive) {
    // The diary under `deleted/` and the file under `likes/` must not reach the lists: two diary
    // rows remain rather than three, and no watched rows appear.
    const QByteArray zip = makeZip({{u"export/watchlist.csv"_s, kWatchlist},
                                    {u"export/diary.csv"_s, kDiary},
                                    {u"export/deleted/diary.csv"_s, kDeleted},
                                    {u"likes/films.csv"_s, kLikes}});
    const LetterboxdExportData d = runTask(readLetterboxdExportAsync(zip, u"letterboxd-export.zip"_s));
    ASSERT_EQ(d.watchlist.size(), 2);
    EXPECT_EQ(d.watchlist[0].name, u"Heat"); // the mark at the start did not stick to "Date"
    EXPECT_EQ(d.watchlist[0].date, DateTime::local(2024, 1, 2));
    ASSERT_EQ(d.diary.size(), 2);
    EXPECT_TRUE(d.watched.isEmpty());
    EXPECT_TRUE(d.ratings.isEmpty());

    const QList<TrackerStatusEntry> statuses = letterboxdStatusesFromExport(d);
    // Four rows make three films, in order of first appearance. Heat is on the watchlist and in
    // the diary: it keeps the first place, but the diary makes it completed.
    ASSERT_EQ(statuses.size(), 3);
    EXPECT_EQ(statuses[0].title(), u"Heat");
    EXPECT_EQ(statuses[0].status(), TrackerStatusKind::completed);
    EXPECT_EQ(statuses[0].rating(), 4.5);
    EXPECT_EQ(statuses[0].progress(), 1.0);
    // The watched date is preferred to the later date on which the entry was logged, 1 February.
    EXPECT_EQ(statuses[0].updatedAt(), DateTime::local(2024, 1, 31));
    EXPECT_TRUE(statuses[0].moviesOnly());
    EXPECT_EQ(statuses[1].title(), u"Alien");
    EXPECT_EQ(statuses[1].status(), TrackerStatusKind::watchlist);
    EXPECT_FALSE(statuses[1].progress());
    EXPECT_EQ(statuses[2].title(), u"Zodiac");
    EXPECT_EQ(statuses[2].updatedAt(), DateTime::local(2024, 2, 5)); // the diary's date as watched

    // Bytes that claim an archive and are none fail; a guess falls back to text.
    EXPECT_THROW(parseLetterboxdExportBytes("PK\x03\x04garbage", u"x.zip"_s), ZelvError);
    EXPECT_TRUE(parseLetterboxdExportBytes("garbage", u"x.bin"_s).isEmpty());
}

TEST(LetterboxdExport, RatingsAndDiaryKeepEachOthersValues) {
    LetterboxdExportData d;
    // The rating and the date sit in different lists and meet through TMDB id 5. The diary row has
    // no rating and must not erase the 3.5.
    d.ratings = {LetterboxdFilmRow{.name = u"A"_s, .tmdbId = 5, .rating = 3.5}};
    d.diary = {LetterboxdFilmRow{.name = u"A"_s, .tmdbId = 5, .watchedDate = DateTime::local(2024, 5, 1)},
               LetterboxdFilmRow{.name = u"A"_s, .year = 2000}};
    const QList<TrackerStatusEntry> s = letterboxdStatusesFromExport(d);
    ASSERT_EQ(s.size(), 2); // one with a TMDB id, one without: two identities
    EXPECT_EQ(s[0].rating(), 3.5);
    EXPECT_EQ(s[0].updatedAt(), DateTime::local(2024, 5, 1));
}

TEST(LetterboxdExport, InflationIsCapped) {
    // Compresses to a few kilobytes, inflates past the 64 MiB cap of one entry.
    const QByteArray huge(qsizetype(64) * 1024 * 1024 + 1, 'a');
    const QByteArray zip = makeZip({{u"export/watchlist.csv"_s, kWatchlist}, {u"export/diary.csv"_s, huge}});
    // Makes sure the compressed archive is small, so that the failure comes from the inflated size
    // and not from the input's.
    ASSERT_LT(zip.size(), 1024 * 1024);
    try {
        runTask(readLetterboxdExportAsync(zip, u"export.zip"_s));
        // Reached when nothing was thrown. It records a failure without throwing, so the handler
        // below cannot swallow it.
        ADD_FAILURE() << "no failure";
    } catch (const ZelvError& e) {
        EXPECT_TRUE(e.message().contains(u"too large")) << e.message().toStdString();
    }
    // The archive's total counts too.
    const QByteArray mid(qsizetype(1) * 1024 * 1024, 'b');
    try {
        // Each entry is 1 MiB and fits the 2 MiB entry limit, but together they hold 2 MiB against
        // a total limit of 1.5 MiB.
        parseLetterboxdExportBytes(makeZip({{u"a/watched.csv"_s, mid}, {u"b/watched.csv"_s, mid}}),
                                   u"e.zip"_s, {.maxEntryBytes = 2 << 20, .maxArchiveBytes = (3 << 20) / 2});
        ADD_FAILURE() << "no failure";
    } catch (const ZelvError& e) {
        EXPECT_TRUE(e.message().contains(u"too large")) << e.message().toStdString();
    }
}

TEST(LetterboxdExport, UnsafeEntriesAreRefused) {
    // The paths climb out directly, start at the root, or climb out after entering a folder:
    // `a/../../diary.csv` goes down one level and up two. One such entry fails the whole archive.
    for (const QString& name : {u"../watchlist.csv"_s, u"/etc/watchlist.csv"_s, u"a/../../diary.csv"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(parseLetterboxdExportZip(makeZip({{name, kWatchlist}})), ZelvError);
    }
    EXPECT_THROW(parseLetterboxdExportZip(
                     makeZip({{u"export/watchlist.csv"_s, kWatchlist}}, u"export/watchlist.csv"_s)),
                 ZelvError);
    // Five entries against a limit of four. None of them is a CSV file, so entries count towards
    // the limit whatever their type.
    QList<std::pair<QString, QByteArray>> many;
    for (int i = 0; i < 5; ++i)
        many.append({u"f%1.txt"_s.arg(i), "x"});
    EXPECT_THROW(parseLetterboxdExportZip(makeZip(many), {.maxEntries = 4}), ZelvError);
}

} // namespace
} // namespace zelv::test
