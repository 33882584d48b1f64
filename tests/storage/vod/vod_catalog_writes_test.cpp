/*
 * Drives the write side of VodCatalogDb on an actual database file: whole-source replacements,
 * upserts, deletions, pruning, sort-title reindexing and migration. A test usually writes through
 * f.db, lets runTask carry the coroutine to its end, and then reads the result back through the
 * fixture's count, meta, column or raw queries. Much of it turns on one stored value, the
 * fingerprint of a source's rows: a replacement whose fingerprint matches is skipped, so tests pin
 * both when it must differ and its exact text. Others inject a failure or interleave two writes,
 * then check that a source's rows are never left half replaced.
 */
#include "vod_test_support.h"

#include "storage/vod/vod_streaming_replace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace zelv::test;

namespace {

// Makes the staging insert of one title fail, on the catalogue's own connection.
void failStagingOf(VodCatalogDb& db, const QString& title) {
    // A trigger cannot take bound parameters, so the title goes into the SQL text itself; callers
    // pass titles without an apostrophe.
    const QString sql = u"CREATE TEMP TRIGGER boom BEFORE INSERT ON vod_items_staging WHEN new.title = '" +
                        title + u"' BEGIN SELECT RAISE(ABORT, 'injected failure'); END";
    // A TEMP trigger exists only for the connection that created it, so it has to be created
    // through db.database(); created through another connection it would never fire for the
    // catalogue's writes. The inner runTask obtains the database, the outer one waits for the
    // statement.
    runTask(runTask(db.database())->exec([sql](SqliteDb& d) { d.exec(sql.toStdString()); }));
}

// Puts an upsert of the same source between the staging of its new rows and finish. The extra row
// is in no chunk, so a swap that simply kept the staged rows would lose it.
QCoro::Task<> upsertWhileReplacing(VodCatalogDb* db) {
    auto replace = co_await db->beginStreamingReplace({}, QStringLiteral("s"));
    co_await replace->addChunk(vodRows(u"s"_s, 3, u"New"_s), 3);
    QList<MediaItem> extra{vodItem(u"extra"_s, u"Upserted"_s, u"s"_s)};
    co_await db->upsertItems(extra);
    // The total is the three rows delivered in the chunk; the upserted one is not counted.
    co_await replace->finish(QStringLiteral("fp1"), 3);
}

} // namespace

TEST(VodCatalogWrites, UnchangedRerunIsSkippedByFingerprint) {
    VodFixture f;
    const auto rows = vodRows(QStringLiteral("s"), 50, QStringLiteral("Film"));
    runTask(f.db->replaceSourceVodPacked(rows, QStringLiteral("s")));
    // The largest generation is the witness for a skipped write: a swap gives its rows a higher
    // one, so an equal value afterwards means the second call left the table alone.
    const auto generation = f.raw()->queryValue("SELECT MAX(sync_generation) FROM vod_items").toInt();
    QList<VodReplaceProgress> seen;
    runTask(f.db->replaceSourceVodPacked(rows, QStringLiteral("s"),
                                         [&](const VodReplaceProgress& p) { seen.append(p); }));
    // A skipped run reports once, straight at done. Had the rows been written, a {50, 50, false}
    // report for the slice would have come first.
    EXPECT_EQ(seen, (QList<VodReplaceProgress>{{50, 50, true}}));
    EXPECT_EQ(f.raw()->queryValue("SELECT MAX(sync_generation) FROM vod_items").toInt(), generation);
}

// The ids are the same in all three replacements. A fingerprint built from ids alone would make
// the second and third calls look unchanged, and both counts below would be 0.
TEST(VodCatalogWrites, AChangedPosterOrTitleWithTheSameIdsIsWritten) {
    VodFixture f;
    auto rows = vodRows(QStringLiteral("s"), 20, QStringLiteral("Film"));
    runTask(f.db->replaceSourceVodPacked(rows, QStringLiteral("s")));
    for (auto& r : rows)
        r.posterUrl = u"http://img/" + r.id + u".jpg";
    runTask(f.db->replaceSourceVodPacked(rows, QStringLiteral("s")));
    EXPECT_EQ(f.count(QStringLiteral("poster_url LIKE 'http://img/%'")), 20);
    rows[3].title = QStringLiteral("Renamed");
    // Packed rows carry their own sort title, so a rename has to change both fields.
    rows[3].sortTitle = QStringLiteral("renamed");
    runTask(f.db->replaceSourceVodPacked(rows, QStringLiteral("s")));
    EXPECT_EQ(f.count(QStringLiteral("title = 'Renamed'")), 1);
    EXPECT_NE(VodCatalogDb::vodContentFingerprint(rows.mid(0, 1)),
              VodCatalogDb::vodContentFingerprint(rows.mid(1, 1)));
    // No rows give the fixed text "0" instead of a digest; the test of the empty replacement
    // relies on that value being stored.
    EXPECT_EQ(VodCatalogDb::vodContentFingerprint({}), QStringLiteral("0"));
    // The asynchronous form may differ in how it does the work, not in its text: either one's
    // result can be compared with a stored fingerprint.
    EXPECT_EQ(runTask(VodCatalogDb::vodContentFingerprintAsync(vodRows(u"s"_s, 900, u"X"_s))),
              VodCatalogDb::vodContentFingerprint(vodRows(u"s"_s, 900, u"X"_s)));
}

// The id-order form stands for the rows whatever order they came in; rows of one id keep
// theirs, since the later one is the one stored.
TEST(VodCatalogWrites, TheIdOrderFingerprintIgnoresTheOrderOfDistinctIds) {
    const QList<VodCatalogRow> rows = vodRows(u"s"_s, 3, u"Film"_s);
    // Shares its id with rows[0] and differs in the title only, which makes a pair whose order
    // matters.
    VodCatalogRow again = rows[0];
    again.title = u"Again"_s;
    const QList<VodCatalogRow> reversed{rows[2], rows[1], rows[0]};
    EXPECT_EQ(VodCatalogDb::vodContentFingerprintInIdOrder(rows),
              VodCatalogDb::vodContentFingerprintInIdOrder(reversed));
    EXPECT_NE(VodCatalogDb::vodContentFingerprint(rows), VodCatalogDb::vodContentFingerprint(reversed));
    // Storing {rows[0], again} leaves the title "Again", while the swapped pair leaves the title
    // of rows[0]. Equal fingerprints would let one result pass for the other.
    EXPECT_NE(VodCatalogDb::vodContentFingerprintInIdOrder({rows[0], again}),
              VodCatalogDb::vodContentFingerprintInIdOrder({again, rows[0]}));
    // Sorting by id must not reduce the rows to their ids: here the ids agree and a single title
    // differs.
    EXPECT_NE(VodCatalogDb::vodContentFingerprintInIdOrder({rows[0], rows[1]}),
              VodCatalogDb::vodContentFingerprintInIdOrder({again, rows[1]}));
    EXPECT_EQ(VodCatalogDb::vodContentFingerprintInIdOrder({}), u"0"_s);
}

namespace {

// Rows with every kind of text a fingerprint line writes: ASCII, accents, other scripts, a
// character beyond the basic plane, a lone surrogate, the field separator, empty and missing
// values, numbers, and a line longer than the buffer a line starts with.
QList<VodCatalogRow> fingerprintFixture() {
    QList<VodCatalogRow> rows = vodRows(u"s"_s, 40, u"Film"_s);
    rows[1].title = u"Crème brûlée"_s;
    rows[2].title = u"千と千尋の神隠し"_s;
    rows[3].title = u"Film \U0001F3AC night"_s;
    // A high surrogate without its partner has no UTF-8 form of its own, so the digest also pins
    // what is written in its place.
    rows[4].title = u"broken "_s + QChar(0xD800) + u" text"_s;
    // With the separator inside a value, the text of a line alone no longer shows where its fields
    // end.
    rows[5].subtitle = u"a|b"_s;
    rows[6].subtitle = QString();
    rows[6].groupName = u""_s;
    rows[7].rating = 6.8;
    rows[7].popularity = 1e-7;
    rows[7].year = 2019;
    rows[7].tmdbId = 603;
    rows[8].extrasJson = u"{\"plot\":\"Une histoire d\u2019amour\"}"_s;
    rows[9].posterUrl = u"http://img.example/"_s + QString(400, u'p') + u".jpg"_s;
    rows[10].isAdult = 1;
    rows[11].streamId = u"\t\n"_s;
    std::swap(rows[12], rows[30]); // not in id order
    return rows;
}

} // namespace

// The fingerprints are stored with the rows: the same rows must give the same text in every
// build, or every source would be written again after an update. Values taken from a build
// that wrote each field through QString::toUtf8.
TEST(VodCatalogWrites, FingerprintsOfAFixedSetStayTheSame) {
    const QList<VodCatalogRow> rows = fingerprintFixture();
    // 30 copies of 40 rows make 1200 rows in which every id comes back thirty times. The plain and
    // the asynchronous form are held to one literal.
    QList<VodCatalogRow> many;
    for (int i = 0; i < 30; ++i)
        many.append(rows);
    // These texts depend on every field and on the order of the fixture's rows, and on what
    // vodRows fills in. A change to either helper changes them even when the fingerprint code is
    // untouched.
    EXPECT_EQ(VodCatalogDb::vodContentFingerprint(rows), u"03b8f632f5705c30a2c9ed95c7aae432a3911d2d"_s);
    EXPECT_EQ(VodCatalogDb::vodContentFingerprintInIdOrder(rows),
              u"c5bee4f04963ed4d574ea14e592837301a006eb8"_s);
    EXPECT_EQ(runTask(VodCatalogDb::vodContentFingerprintAsync(many)),
              u"81b459f68f61416ee974eb15eb11f9620dd0484c"_s);
    EXPECT_EQ(VodCatalogDb::vodContentFingerprint(many), u"81b459f68f61416ee974eb15eb11f9620dd0484c"_s);
}

// The id-order form is the plain form of the rows stably sorted by id, whatever the ids share.
TEST(VodCatalogWrites, TheIdOrderFingerprintIsThatOfTheRowsSortedById) {
    // Ids compare as text, not as numbers: the first set sorts to 1, 10, 100, 9. In the set beyond
    // ASCII, QString compares UTF-16 units, so the clapper board (first unit 0xD83C) comes before
    // U+FFFD, although its UTF-8 bytes would sort after it.
    const QList<QStringList> idSets = {
        {u"xtream-vod-s-10"_s, u"xtream-vod-s-9"_s, u"xtream-vod-s-100"_s, u"xtream-vod-s-1"_s},
        {u"xtream-vod-s-"_s, u"xtream-vod-s-2"_s, u"xtream-vod-s"_s, u"xtream-vod-s-"_s}, // the prefix itself
        {u"b"_s, u"a"_s, u"b"_s, u"a"_s, u"c"_s},                                         // repeated ids
        {u"x-é"_s, u"x-e"_s, u"x-\U0001F3AC"_s, u"x-\uFFFD"_s, u"x-z"_s},                 // beyond ASCII
        {u"one"_s},
        {u"id-3"_s, u"other-1"_s, u"id-20"_s}, // nothing shared past "i"/"o"
    };
    for (const QStringList& ids : idSets) {
        SCOPED_TRACE(ids.join(u' ').toStdString());
        QList<VodCatalogRow> rows = vodRows(u"s"_s, int(ids.size()), u"Film"_s);
        // Only the ids are replaced. The titles still carry the row's number, so rows that share
        // an id remain distinguishable and a wrong order among them changes the digest.
        for (qsizetype i = 0; i < rows.size(); ++i)
            rows[i].id = ids[i];
        QList<VodCatalogRow> sorted = rows;
        // Stability matters for the repeated ids: b, a, b, a, c has to become rows 1, 3, 0, 2, 4.
        // An unstable sort could give 3 before 1 and so another expected text.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const VodCatalogRow& a, const VodCatalogRow& b) { return a.id < b.id; });
        EXPECT_EQ(VodCatalogDb::vodContentFingerprintInIdOrder(rows),
                  VodCatalogDb::vodContentFingerprint(sorted));
    }
}

// Source t is there to show that emptying s touches nothing else.
TEST(VodCatalogWrites, EmptyReplacementEmptiesTheSourceAndResetsItsFingerprints) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 10, u"Film"_s), QStringLiteral("s")));
    runTask(f.db->replaceSourceVodPacked(vodRows(u"t"_s, 5, u"Other"_s), QStringLiteral("t")));
    QList<VodReplaceProgress> seen;
    runTask(f.db->replaceSourceVodPacked({}, QStringLiteral("s"),
                                         [&](const VodReplaceProgress& p) { seen.append(p); }));
    EXPECT_EQ(seen, QList<VodReplaceProgress>{VodReplaceProgress::emptyDone()});
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's'")), 0);
    EXPECT_EQ(f.count(QStringLiteral("source_id = 't'")), 5);
    // Both fingerprints have to leave their old values. If the one of the ten films stayed,
    // delivering those films again would look unchanged and the source would remain empty.
    EXPECT_EQ(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), QStringLiteral("0"));
    EXPECT_EQ(f.meta(VodCatalogDb::sourceBodyFpMetaKey(u"s"_s)), QStringLiteral("0"));
    seen.clear();
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 10, u"Film"_s), QStringLiteral("s"),
                                         [&](const auto& p) { seen.append(p); }));
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's'")), 10); // never skipped after "0"
}

TEST(VodCatalogWrites, ProgressReportsEverySliceThenDone) {
    VodFixture f;
    QList<VodReplaceProgress> seen;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 1000, u"Film"_s), QStringLiteral("s"),
                                         [&](const VodReplaceProgress& p) { seen.append(p); }));
    // Slices hold 400 rows, so 1000 rows report 400, 800 and 1000. The last slice still says not
    // done; a separate report with the same numbers follows once the replacement is complete.
    EXPECT_EQ(seen, (QList<VodReplaceProgress>{
                        {400, 1000, false}, {800, 1000, false}, {1000, 1000, false}, {1000, 1000, true}}));
}

TEST(VodCatalogWrites, AFailedReplacementKeepsTheOldRowsAndItsFingerprint) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 1000, u"Old"_s), QStringLiteral("s")));
    const auto oldFp = f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s));
    // Slices of 400 put row 900 in the third one (800 to 999), so two slices have gone through
    // staging before the failure.
    failStagingOf(*f.db, QStringLiteral("New 900")); // in the third slice
    EXPECT_THROW(runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 1000, u"New"_s), QStringLiteral("s"))),
                 ZelvError);
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's' AND title LIKE 'Old %'")), 1000);
    // Nothing of the first two slices may stay behind, or a later replacement would find rows it
    // did not stage.
    EXPECT_EQ(f.raw()->queryValue("SELECT COUNT(*) FROM vod_items_staging").toInt(), 0);
    // The old rows are still the stored ones, so the old fingerprint has to stay with them. With
    // the new one in place, a retry of the same rows would be skipped.
    EXPECT_EQ(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), oldFp);
}

TEST(VodCatalogWrites, ReplacementsOfOneSourceRunOneAfterTheOther) {
    VodFixture f;
    QStringList order;
    // Takes all it needs as parameters, since a coroutine copies those into its frame while
    // captures stay in the lambda object. The catalogue and the log are passed as pointers and
    // have to outlive the task.
    auto run = [](VodCatalogDb* db, QList<VodCatalogRow> rows, QStringList* log,
                  QString name) -> QCoro::Task<> {
        co_await db->replaceSourceVodPacked(rows, QStringLiteral("s"),
                                            [log, name](const VodReplaceProgress& p) {
                                                // The 900 rows also send a report for each slice;
                                                // logging only the done report gives one entry per
                                                // replacement.
                                                if (p.done) log->append(name);
                                            });
    };
    // Awaits the tasks in turn, so that a single runTask can carry both to their end.
    auto both = [](QCoro::Task<> a, QCoro::Task<> b) -> QCoro::Task<> {
        co_await std::move(a);
        co_await std::move(b);
    };
    // Both start before either is awaited: the second waits for the first.
    auto first = run(f.db.get(), vodRows(u"s"_s, 900, u"First"_s), &order, QStringLiteral("first"));
    // Much smaller than the first, so if the two did not queue it could finish earlier and the log
    // would show "second" in front.
    auto second = run(f.db.get(), vodRows(u"s"_s, 10, u"Second"_s), &order, QStringLiteral("second"));
    runTask(both(std::move(first), std::move(second)));
    EXPECT_EQ(order, (QStringList{u"first"_s, u"second"_s}));
    // Ten rows, all from the second call: the 900 rows of the first were stored and then replaced
    // as a whole.
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's'")), 10);
    EXPECT_EQ(f.count(QStringLiteral("title LIKE 'Second %'")), 10);
}

TEST(VodCatalogWrites, AnUpsertDuringAReplacementSurvivesTheSwap) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 5, u"Old"_s), QStringLiteral("s")));
    runTask(upsertWhileReplacing(f.db.get()));
    // Three staged rows and the upserted one; the five old rows are gone.
    EXPECT_EQ(f.count(QStringLiteral("source_id = 's'")), 4);
    EXPECT_EQ(f.count(QStringLiteral("title = 'Upserted'")), 1);
    // The upserted row must carry the same generation as the swapped ones, although it was written
    // before finish.
    EXPECT_EQ(f.raw()->queryValue("SELECT COUNT(DISTINCT sync_generation) FROM vod_items").toInt(), 1);
}

TEST(VodCatalogWrites, FirstUpsertTakesTheLargestGenerationOfItsSource) {
    VodFixture f;
    // A source without rows starts at generation 0.
    EXPECT_EQ(runTask(f.db->writeGenerationFor(QStringLiteral("s"))), 0);
    runTask(f.db->upsertItems({vodItem(u"a"_s, u"A"_s, u"s"_s)}));
    // Changes the number behind the back of f.db, to a value that ordinary counting would not
    // reach here.
    f.raw()->exec("UPDATE vod_items SET sync_generation = 77");
    // A second catalogue object on the same directory has not written to this source yet, so it
    // has to find the generation in the table. Row b must join row a at 77 instead of starting
    // again from a low number.
    VodCatalogDb fresh(QStringLiteral("p1"), f.dir.path());
    runTask(fresh.upsertItems({vodItem(u"b"_s, u"B"_s, u"s"_s)}));
    EXPECT_EQ(f.count(QStringLiteral("sync_generation = 77")), 2);
}

TEST(VodCatalogWrites, GroupReplacementRemovesTheWholeGroupOnly) {
    VodFixture f;
    runTask(f.db->upsertItems({vodItem(u"1"_s, u"A"_s, u"s"_s, QStringLiteral("G")),
                               vodItem(u"2"_s, u"B"_s, u"s"_s, QStringLiteral("G")),
                               vodItem(u"3"_s, u"C"_s, u"s"_s, QStringLiteral("H"))}));
    // The item names another group, yet it is stored under G: the group passed to the call wins.
    // Rows 1 and 2 leave because the new list does not hold them, and row 3 stays because it
    // belongs to H.
    runTask(f.db->upsertSourceGroupVod(QStringLiteral("G"),
                                       {vodItem(u"4"_s, u"D"_s, u"s"_s, QStringLiteral("elsewhere"))},
                                       QStringLiteral("s")));
    EXPECT_EQ(f.count(QStringLiteral("group_name = 'G'")), 1);
    EXPECT_EQ(f.count(QStringLiteral("id = '4' AND group_name = 'G'")), 1);
    EXPECT_EQ(f.count(QStringLiteral("group_name = 'H'")), 1);
}

TEST(VodCatalogWrites, ReplaceWithItemsStoresOnlyFilmsAndSeries) {
    VodFixture f;
    runTask(f.db->replaceSourceVod(
        {vodItem(u"a"_s, u"A"_s, u"s"_s), vodItem(u"l"_s, u"L"_s, u"s"_s, std::nullopt, MediaKind::live)},
        QStringLiteral("s")));
    // The live channel is dropped without an error and only the film is stored.
    EXPECT_EQ(f.count(), 1);
}

TEST(VodCatalogWrites, DeletingOrPruningASourceDropsItsFingerprints) {
    VodFixture f;
    // Three sources of four rows each, so the numbers returned by the prunes below can be traced
    // to a source.
    for (const char* s : {"A", "B", "C"})
        runTask(
            f.db->replaceSourceVodPacked(vodRows(QString::fromLatin1(s), 4, u"T"_s), QString::fromLatin1(s)));
    runTask(f.db->upsertItems({vodItem(u"lone"_s, u"Lone"_s, u""_s)}));
    runTask(f.db->deleteSource(QStringLiteral("A")));
    EXPECT_EQ(f.count(QStringLiteral("source_id = 'A'")), 0);
    EXPECT_FALSE(f.meta(VodCatalogDb::sourceFpMetaKey(u"A"_s)).has_value());
    // A is already deleted and B is known, so the four removed rows are those of C.
    EXPECT_EQ(runTask(f.db->pruneUnknownSources({QStringLiteral("B")})), 4);
    EXPECT_FALSE(f.meta(VodCatalogDb::sourceFpMetaKey(u"C"_s)).has_value());
    EXPECT_TRUE(f.meta(VodCatalogDb::sourceFpMetaKey(u"B"_s)).has_value());
    EXPECT_EQ(f.count(QStringLiteral("id = 'lone'")), 1); // rows of no source survive
    EXPECT_EQ(runTask(f.db->pruneUnknownSources({QStringLiteral("B")})), 0);
    // An empty list of known sources clears everything, including the row of no source that
    // survived the earlier prunes: four rows of B and the lone one make 5.
    EXPECT_EQ(runTask(f.db->pruneUnknownSources({})), 5);
    EXPECT_EQ(f.count(), 0);
}

TEST(VodCatalogMaintenance, SortTitlesAreRecomputedOncePagedByRowid) {
    VodFixture f;
    runTask(f.db->upsertItemsPacked(vodRows(u"s"_s, 800, u"Film"_s)));
    // Packed rows bring their own sort titles, and the catalogue still asks for a reindex until
    // one has run.
    EXPECT_TRUE(runTask(f.db->needsSortTitleReindex()));
    // Rowids run from 1 to 800, so 266 of them are divisible by 3. The other 534 already hold the
    // title that the reindex computes.
    f.raw()->exec("UPDATE vod_items SET sort_title = 'stale' WHERE rowid % 3 = 0");
    // Returns the number of rows changed, not the number visited.
    EXPECT_EQ(runTask(f.db->reindexSortTitles()), 266);
    EXPECT_EQ(f.count(QStringLiteral("sort_title = 'stale'")), 0);
    EXPECT_FALSE(runTask(f.db->needsSortTitleReindex()));
    EXPECT_EQ(runTask(f.db->reindexSortTitles()), 0); // nothing differs: nothing written
}

TEST(VodCatalogMaintenance, MigrationReplacesSourceBySource) {
    VodFixture f;
    // The three items without a source have to be replaced together. Taken one at a time, each
    // replacement of their shared source would remove the item before it.
    runTask(f.db->migrateFromMediaItems(
        {vodItem(u"1"_s, u"A"_s, u"S1"_s), vodItem(u"2"_s, u"B"_s, u"S2"_s), vodItem(u"3"_s, u"C"_s, u""_s),
         vodItem(u"4"_s, u"D"_s, u""_s), vodItem(u"5"_s, u"E"_s, u""_s),
         vodItem(u"6"_s, u"Live"_s, u"S1"_s, std::nullopt, MediaKind::live)}));
    EXPECT_EQ(f.count(QStringLiteral("source_id = '__unknown__'")), 3);
    // One film for S1, one for S2 and three without a source; the live item of S1 is left out.
    EXPECT_EQ(f.count(), 5);
    EXPECT_EQ(f.meta(QStringLiteral("migrated_from_json")), QStringLiteral("1"));
    EXPECT_EQ(f.meta(QStringLiteral("schema_note")), QStringLiteral("v1"));
}

// Stored fingerprints decide whether a sync writes anything: the same rows give the same
// digests release after release. Values taken from the plain Qt-hashed writer; the cases reach
// its every form of a field: non-ASCII and paired units, absent against empty, reals, whole
// numbers at their ends, NaN and infinities, ids that tie on their first units, a row longer
// than a hashing block and many rows over several blocks.
TEST(VodCatalogWrites, FingerprintsOfStoredRowsStayTheSame) {
    // Fills the fields that the cases have in common. The sort title and the play URL follow from
    // the arguments, so changing an id or a title changes several fields of the line.
    const auto row = [](const QString& id, const QString& title) {
        VodCatalogRow r;
        r.id = id;
        r.sourceId = u"s"_s;
        r.kind = u"movie"_s;
        r.origin = u"iptvXtream"_s;
        r.title = title;
        r.sortTitle = title.toLower();
        r.playUrl = u"http://x.example/movie/" + id + u".mkv";
        return r;
    };
    QList<VodCatalogRow> mixed;
    {
        VodCatalogRow a = row(u"13"_s, u"Amélie à Paris"_s);
        a.year = 2001;
        a.rating = 6.8;
        a.popularity = 0.1;
        a.tmdbId = 194;
        a.imdbId = u"tt0211915"_s;
        a.groupName = u"Films | FR"_s;
        // The doubled backslash keeps the escape as six ASCII characters in the value; no accented
        // letter reaches the hash from this field.
        a.extrasJson = u"{\"plot\":\"Une fille \\u00e9trange\"}"_s;
        VodCatalogRow b = row(u"0013"_s, u"Emoji 🎬 film"_s);
        b.subtitle = QString(); // empty, not absent
        // Negative zero equals 0.0 in a comparison but can print with a sign, so the digest fixes
        // which text it gets.
        b.rating = -0.0;
        b.popularity = 1e20;
        b.tmdbId = std::numeric_limits<int64_t>::max();
        b.anilistId = std::numeric_limits<int64_t>::min();
        b.isAdult = 1;
        VodCatalogRow c = row(u"130"_s, u"Not a number"_s);
        c.rating = std::numeric_limits<double>::quiet_NaN();
        c.popularity = std::numeric_limits<double>::infinity();
        c.tvdbId = 0;
        VodCatalogRow d = row(u"1300"_s, u"Minus infinity"_s);
        d.rating = -std::numeric_limits<double>::infinity();
        d.syncGeneration = 7;
        d.seriesId = u"series-9"_s;
        d.detailsId = u"ξ-details"_s;
        VodCatalogRow again = row(u"13"_s, u"Amélie again"_s);
        again.rating = 7.25;
        // The delivery order differs from the id order, which is b (0013), again, a (both 13), c
        // (130), d (1300). The two rows with id 13 keep their delivery order, so again stays ahead
        // of a.
        mixed = {d, again, c, a, b};
    }
    VodCatalogRow huge = row(u"huge"_s, QString(70000, u'a') + u"é" + QString(30000, u'b'));
    huge.extrasJson = QString(5000, u'ü');
    QList<VodCatalogRow> many = vodRows(u"s"_s, 900, u"Film with a longer title to fill the blocks"_s);
    // Delivered last but first in id order, since "huge" sorts before every id that starts with
    // "s-".
    many.append(huge);
    struct Case {
        const char* name;
        QList<VodCatalogRow> rows;
        QString plain;
        QString inIdOrder;
    };
    // A single row has only one order, so both forms agree on it. The 901 rows differ between the
    // forms, also because s-10 sorts before s-2 as text.
    const Case cases[] = {
        {"mixed fields", mixed, u"6f23bd055183e1b084d2170244306d51f3b4b9b8"_s,
         u"2ab214822a485a51117f7e7bceda8f10c21d4286"_s},
        {"one row over a block",
         {huge},
         u"b9357deca7463c65279deb7b671cc208d8ad03a4"_s,
         u"b9357deca7463c65279deb7b671cc208d8ad03a4"_s},
        {"many rows", many, u"98cb57fc0ebd5e7d64d23c979cbd1a121e3e3e1e"_s,
         u"ab8b3cd6235d22b654c5c120dadeaa38712d0e65"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VodCatalogDb::vodContentFingerprint(c.rows), c.plain);
        EXPECT_EQ(VodCatalogDb::vodContentFingerprintInIdOrder(c.rows), c.inIdOrder);
    }
}

// A first load into an empty catalogue goes straight into it, never through the staging table:
// the same rows in the same order (a repeated id keeps its first place and takes its last row),
// one generation, the fingerprint, the search hits and every index and trigger that the staged
// path gives (taken when the catalogue holds a row already), small and bulk.
TEST(VodCatalogWrites, AFirstLoadIntoAnEmptyCatalogueStoresWhatTheStagedPathStored) {
    // The IFNULL calls are needed because joining text with a NULL gives NULL, which would blank
    // the whole line for a row without a group or extras. Ordering by rowid makes the comparison
    // cover the places as well as the contents.
    const QString rowsOfS =
        u"SELECT id || '|' || title || '|' || sort_title || '|' || IFNULL(group_name, '-') || '|' || kind || "
        u"'|' || play_url || '|' || IFNULL(extras_json, '-') FROM vod_items WHERE source_id = 's' "
        u"ORDER BY rowid"_s;
    const QString schema =
        u"SELECT type || ' ' || name FROM sqlite_master WHERE type IN ('index', 'trigger') ORDER BY 1"_s;
    for (const int count : {30, 2600}) {
        SCOPED_TRACE(count);
        const QList<VodCatalogRow> rows = vodRowsWithARepeat(u"s"_s, count);
        VodFixture direct;
        VodFixture staged;
        // One row of another source is enough to make the catalogue non-empty, which sends the
        // next load through staging.
        runTask(staged.db->upsertItemsPacked(vodRows(u"t"_s, 1, u"Other"_s)));
        failStagingOf(*direct.db, u"Film 7"_s); // a staged write of the first load would fail
        runTask(direct.db->replaceSourceVodPacked(rows, u"s"_s));
        runTask(staged.db->replaceSourceVodPacked(rows, u"s"_s));
        const QStringList stored = direct.column(rowsOfS);
        EXPECT_EQ(stored.size(), count);
        EXPECT_EQ(stored, staged.column(rowsOfS));
        // Place 5 belongs to the first row with the repeated id, while the title comes from the
        // last one.
        EXPECT_TRUE(stored.value(5).contains(u"|Film again|"_s));
        EXPECT_EQ(direct.column(u"SELECT COUNT(DISTINCT sync_generation) FROM vod_items"_s),
                  QStringList{u"1"_s});
        EXPECT_EQ(direct.column(u"SELECT COUNT(*) FROM vod_items_staging"_s), QStringList{u"0"_s});
        EXPECT_EQ(direct.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)),
                  staged.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)));
        EXPECT_EQ(direct.column(schema), staged.column(schema));
        EXPECT_EQ(direct.titles(runTask(direct.db->searchFts({.query = u"again"_s}))),
                  QStringList{u"Film again"_s});
        // This command of the full-text table raises an error if the index does not agree with the
        // rows it covers.
        EXPECT_NO_THROW(direct.raw()->exec("INSERT INTO vod_fts(vod_fts) VALUES('integrity-check')"));
        // The same rows again are skipped by their fingerprint.
        runTask(direct.db->replaceSourceVodPacked(rows, u"s"_s));
        EXPECT_EQ(direct.column(rowsOfS), stored);
    }
}

// A swap's commit leaves its pages in the log: the readers see the rows at once, and the
// checkpointer copies the pages into the file afterwards, beside them.
TEST(VodCatalogWrites, ASwapIsReadAtOnceAndCopiedIntoTheFileAfter) {
    VodFixture f;
    runTask(f.db->ensureOpen());
    // Taken after ensureOpen, so the size already includes the empty schema and any later growth
    // comes from the rows.
    const qint64 before = QFileInfo(f.path()).size();
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 3000, u"Film"_s), u"s"_s));
    EXPECT_EQ(runTask(f.db->countItems()), 3000);
    // The copy ends on the loop: wait for it there, within a cap.
    constexpr qint64 kCopied = 256 * 1024;
    QDeadlineTimer cap(20000);
    // When the cap runs out the loop simply ends, and the check below then fails and prints the
    // starting size.
    while (QFileInfo(f.path()).size() < before + kCopied && !cap.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(QFileInfo(f.path()).size(), before + kCopied) << before;
}
