// The streaming live merge: fingerprint skips, removal of the channels that did not come
// again, stamps, positions, aborts, and a 50,000-channel merge while readers on another
// connection and in another process keep reading the listing.

#include "live_test_support.h"

#include "support/child_test.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// Feeds a plan through a merge the way the Xtream live stream does, in chunks of 400.
QCoro::Task<bool> mergePlan(LiveChannelDb* db, LiveIngestPlan plan, QString source, QString fp,
                            QList<std::pair<int64_t, int64_t>>* progress = nullptr) {
    auto merge = db->beginStreamingMerge(
        [progress](int64_t done, int64_t total) {
            if (progress) progress->append({done, total});
        },
        source);
    if (co_await merge->skipIfFingerprint(fp)) co_return false;
    const int64_t total = plan.channels.size();
    for (qsizetype i = 0; i < plan.channels.size(); i += 400)
        co_await merge->addChannelChunk(plan.channels.mid(i, 400), total);
    for (qsizetype i = 0; i < plan.listings.size(); i += 400)
        co_await merge->addListingChunk(plan.listings.mid(i, 400));
    for (qsizetype i = 0; i < plan.variants.size(); i += 400)
        co_await merge->addVariantChunk(plan.variants.mid(i, 400));
    merge->setIndexFingerprint(plan.indexFingerprint);
    co_return co_await merge->finish(fp);
}

bool merge(LiveFixture& f, const QList<LiveChannelRow>& rows, const QString& source, const QString& fp) {
    return runTask(mergePlan(f.db.get(), planOf(rows, source), source, fp));
}

} // namespace

TEST(LiveStreamingMerge, StoredFingerprintSkipsEverything) {
    LiveFixture f;
    ASSERT_TRUE(merge(f, liveRows(u"s"_s, 5, u"Chan"_s), u"s"_s, u"fp-1"_s));
    auto run = [](LiveChannelDb* db) -> QCoro::Task<bool> {
        auto merge = db->beginStreamingMerge({}, u"s"_s);
        const bool skipped = co_await merge->skipIfFingerprint(u"fp-1"_s);
        co_await merge->addChannelChunk(liveRows(u"s"_s, 2, u"Other"_s, 100), 2);
        co_await merge->addListingChunk(planOf(liveRows(u"s"_s, 2, u"Other"_s, 100), u"s"_s).listings);
        const bool finished = co_await merge->finish(u"fp-2"_s);
        co_return skipped && !finished;
    };
    EXPECT_TRUE(runTask(run(f.db.get())));
    EXPECT_EQ(f.count("live_channels"), 5);
    EXPECT_EQ(f.meta(LiveChannelDb::sourceFpMetaKey(u"s"_s)), u"fp-1"_s);
}

TEST(LiveStreamingMerge, NoFingerprintNeverSkips) {
    for (const QString& fp : {u"0"_s, QString()}) {
        LiveFixture f;
        f.replace(liveRows(u"s"_s, 2, u"Chan"_s), u"s"_s);
        runTask(f.db->setMeta(LiveChannelDb::sourceFpMetaKey(u"s"_s), fp));
        auto run = [](LiveChannelDb* db, QString fp) -> QCoro::Task<bool> {
            auto merge = db->beginStreamingMerge({}, u"s"_s);
            co_return co_await merge->skipIfFingerprint(fp);
        };
        EXPECT_FALSE(runTask(run(f.db.get(), fp)));
    }
}

TEST(LiveStreamingMerge, MergeWithoutChannelsLeavesTheSource) {
    LiveFixture f;
    ASSERT_TRUE(merge(f, liveRows(u"s"_s, 3, u"Chan"_s), u"s"_s, u"fp-1"_s));
    const auto stamp = f.meta(LiveChannelDb::sourceLiveDumpAtMetaKey(u"s"_s));
    f.clock.advanceMicros(60'000'000);
    auto run = [](LiveChannelDb* db) -> QCoro::Task<bool> {
        auto merge = db->beginStreamingMerge({}, u"s"_s);
        co_await merge->addChannelChunk({}, 0);
        co_await merge->addListingChunk(planOf(liveRows(u"s"_s, 1, u"X"_s), u"s"_s).listings);
        co_return co_await merge->finish(u"fp-empty"_s);
    };
    EXPECT_FALSE(runTask(run(f.db.get())));
    EXPECT_EQ(f.count("live_channels"), 3);
    EXPECT_EQ(f.count("live_listings"), 3);
    EXPECT_EQ(f.meta(LiveChannelDb::sourceFpMetaKey(u"s"_s)), u"fp-1"_s);
    EXPECT_EQ(f.meta(LiveChannelDb::sourceLiveDumpAtMetaKey(u"s"_s)), stamp);
}

TEST(LiveStreamingMerge, RemovesWhatDidNotComeAndStamps) {
    LiveFixture f;
    const LiveChannelRow a = liveRow(u"A"_s, u"Alpha"_s, u"s"_s, u" News "_s);
    const LiveChannelRow b = liveRow(u"B"_s, u"Bravo"_s, u"s"_s, u"Sport"_s);
    LiveChannelRow c = liveRow(u"C"_s, u"Charlie"_s, u"s"_s, u"Kids"_s);
    ASSERT_TRUE(merge(f, {a, b, c}, u"s"_s, u"fp-1"_s));
    f.replace(liveRows(u"t"_s, 2, u"Other"_s), u"t"_s);
    EXPECT_EQ(f.count("live_variants", u"channel_id = 'C'"_s), 1);
    f.clock.advanceMicros(3'600'000'000);

    QList<std::pair<int64_t, int64_t>> progress;
    EXPECT_TRUE(runTask(mergePlan(f.db.get(), planOf({a, b}, u"s"_s), u"s"_s, u"fp-2"_s, &progress)));
    EXPECT_EQ(f.column(u"SELECT id FROM live_channels WHERE source_id = 's' ORDER BY id"_s),
              (QStringList{u"A"_s, u"B"_s}));
    EXPECT_EQ(f.count("live_variants", u"channel_id = 'C'"_s), 0);
    EXPECT_EQ(f.count("live_listings", u"source_id = 's'"_s), 2);
    EXPECT_EQ(f.count("live_channels", u"source_id = 't'"_s), 2);
    const QString now = f.clock.nowUtc().toIsoString();
    EXPECT_EQ(f.meta(LiveChannelDb::sourceFpMetaKey(u"s"_s)), u"fp-2"_s);
    EXPECT_EQ(f.meta(LiveChannelDb::sourceLiveDumpAtMetaKey(u"s"_s)), now);
    EXPECT_EQ(f.meta(LiveChannelDb::groupFilledMetaKey(u"s"_s, u"News"_s)), now);
    EXPECT_EQ(f.meta(LiveChannelDb::groupFilledMetaKey(u"s"_s, u"Sport"_s)), now);
    EXPECT_NE(f.meta(LiveChannelDb::groupFilledMetaKey(u"s"_s, u"Kids"_s)), now);
    EXPECT_EQ(f.meta(u"fingerprint"_s), u"2|A|B|0"_s);
    EXPECT_EQ(f.meta(u"family_key_logic"_s), u"8"_s);
    EXPECT_EQ(progress, (QList<std::pair<int64_t, int64_t>>{{2, 2}}));
    // The index forgot the removed channel.
    EXPECT_TRUE(f.page({.search = u"charlie"_s, .sourceId = u"s"_s}).isEmpty());
}

TEST(LiveStreamingMerge, PositionsFollowOtherSourcesInArrivalOrder) {
    LiveFixture f;
    f.replace(liveRows(u"other"_s, 3, u"O"_s), u"other"_s);
    ASSERT_TRUE(merge(f, liveRows(u"s"_s, 900, u"S"_s), u"s"_s, u"fp"_s));
    const QStringList positions =
        f.column(u"SELECT position FROM live_listings WHERE source_id = 's' ORDER BY position"_s);
    ASSERT_EQ(positions.size(), 900);
    EXPECT_EQ(positions.first(), u"33"_s); // right after the other source's last (0, 16, 32)
    const QStringList ids =
        f.column(u"SELECT id FROM live_listings WHERE source_id = 's' ORDER BY position"_s);
    ASSERT_EQ(ids.size(), 900);
    EXPECT_EQ(ids.at(0), u"s-0"_s);
    EXPECT_EQ(ids.at(400), u"s-400"_s); // the second chunk follows the first
    EXPECT_EQ(ids.at(899), u"s-899"_s);
}

TEST(LiveStreamingMerge, ResyncMovesOnlyWhatChanged) {
    LiveFixture f;
    QList<LiveChannelRow> rows = liveRows(u"s"_s, 10, u"S"_s);
    ASSERT_TRUE(merge(f, rows, u"s"_s, u"fp-1"_s));
    auto positionOf = [&f](const QString& id) {
        return f.value(u"SELECT position FROM live_listings WHERE id = ?"_s, {id});
    };
    QHash<QString, int64_t> before;
    for (const auto& r : rows)
        before.insert(r.id, positionOf(r.id));

    // s-3 goes, s-new comes between s-5 and s-6, s-7 is renamed, s-end comes last.
    QList<LiveChannelRow> next = rows;
    next.removeAt(3);
    next.insert(5, liveRow(u"s-new"_s, u"Newcomer"_s, u"s"_s, u"Group 0"_s));
    next[7].title = u"S n7 renamed"_s;
    next.append(liveRow(u"s-end"_s, u"Last"_s, u"s"_s, u"Group 0"_s));
    ASSERT_TRUE(merge(f, next, u"s"_s, u"fp-2"_s));

    QStringList expected;
    for (const auto& r : next)
        expected.append(r.id);
    EXPECT_EQ(f.column(u"SELECT id FROM live_listings ORDER BY position"_s), expected);
    for (const auto& r : next) {
        if (before.contains(r.id)) {
            EXPECT_EQ(positionOf(r.id), before.value(r.id)) << r.id.toStdString();
        }
    }
    EXPECT_EQ(f.count("live_listings", u"id = 's-3'"_s), 0);
    EXPECT_EQ(f.column(u"SELECT sort_title FROM live_listings WHERE id = 's-7'"_s),
              QStringList{u"s n7 renamed"_s});
}

TEST(LiveStreamingMerge, AbortSwapsNothing) {
    LiveFixture f;
    ASSERT_TRUE(merge(f, liveRows(u"s"_s, 3, u"Old"_s), u"s"_s, u"fp-1"_s));
    auto run = [](LiveChannelDb* db) -> QCoro::Task<bool> {
        auto merge = db->beginStreamingMerge({}, u"s"_s);
        const auto plan = planOf(liveRows(u"s"_s, 2, u"New"_s, 10), u"s"_s);
        co_await merge->addChannelChunk(plan.channels, 2);
        co_await merge->addListingChunk(plan.listings);
        co_await merge->abort();
        co_await merge->addVariantChunk(plan.variants);
        co_return co_await merge->finish(u"fp-2"_s);
    };
    EXPECT_FALSE(runTask(run(f.db.get())));
    EXPECT_EQ(f.count("live_channels"), 3); // nothing staged was written
    EXPECT_EQ(f.column(u"SELECT id FROM live_listings ORDER BY position"_s),
              (QStringList{u"s-0"_s, u"s-1"_s, u"s-2"_s}));
    EXPECT_EQ(f.meta(LiveChannelDb::sourceFpMetaKey(u"s"_s)), u"fp-1"_s);
    // A merge dropped unfinished leaves nothing staged behind for the next one.
    {
        auto dropped = f.db->beginStreamingMerge({}, u"s"_s);
        runTask(dropped->addListingChunk(planOf(liveRows(u"s"_s, 2, u"Dropped"_s, 20), u"s"_s).listings));
    }
    ASSERT_TRUE(merge(f, liveRows(u"s"_s, 3, u"Old"_s), u"s"_s, u"fp-3"_s));
    EXPECT_EQ(f.count("live_listings"), 3);
}

TEST(LiveStreamingMerge, RowsWithoutIdOrGroupProtectAndStampNothing) {
    LiveFixture f;
    ASSERT_TRUE(merge(f, {liveRow(u"A"_s, u"Alpha"_s, u"s"_s, u"G"_s)}, u"s"_s, u"fp-1"_s));
    LiveChannelRow noId = liveRow(QString(), u"Nameless"_s, u"s"_s, u"G2"_s);
    LiveChannelRow blankGroup = liveRow(u"B"_s, u"Bravo"_s, u"s"_s, u"   "_s);
    EXPECT_TRUE(merge(f, {noId, blankGroup}, u"s"_s, u"fp-2"_s));
    EXPECT_EQ(f.count("live_channels", u"id = 'A'"_s), 0);
    EXPECT_EQ(f.count("live_channels", u"id = ''"_s), 0); // written, but not even kept itself
    EXPECT_TRUE(f.meta(LiveChannelDb::groupFilledMetaKey(u"s"_s, u"G2"_s)).has_value());
    EXPECT_EQ(
        f.count("live_meta", u"key LIKE 'gfilled:s:%' AND key NOT IN ('gfilled:s:G', 'gfilled:s:G2')"_s), 0);
    // Only rows without an id: nothing is kept, so nothing is swapped.
    EXPECT_FALSE(merge(f, {noId}, u"s"_s, u"fp-3"_s));
    EXPECT_EQ(f.count("live_channels", u"id = 'B'"_s), 1);
}

// A merged listing keeps what its channel stores after the merge: the later staged row of an
// id, the stored channel of another source when its own is not staged, and no ids (not adult)
// without a channel; into an empty source (small and bulk), over it, and when a channel comes
// after the listings.
TEST(LiveStreamingMerge, ListingsCopyTheIdsTheirChannelsStore) {
    struct Case {
        const char* name;
        int extra;               // generated channels beyond the first five
        bool over;               // the source holds channels and listings already
        bool laterAfterListings; // the later row of s-1 comes after the listings
    };
    const Case cases[] = {
        {"into empty", 0, false, false},
        {"bulk into empty", 2600, false, false},
        {"over stored", 0, true, false},
        {"a channel after the listings", 0, false, true},
        {"a channel after the listings, over stored", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveFixture f;
        f.replace(liveRows(u"t"_s, 3, u"Other"_s), u"t"_s);
        if (c.over) ASSERT_TRUE(merge(f, liveRows(u"s"_s, 5, u"Old"_s, 0, 2), u"s"_s, u"fp-0"_s));
        const ChannelIdsRows given(5 + c.extra);
        QList<LiveListingRow> listings = planOf(given.rows, u"s"_s).listings;
        for (const QString& id : given.foreignListings) {
            LiveListingRow l = listings.first();
            l.id = id;
            listings.append(l);
        }
        const bool merged = runTask([](LiveChannelDb* db, QList<LiveChannelRow> rows, LiveChannelRow later,
                                       LiveChannelRow nameless, QList<LiveListingRow> listings,
                                       bool laterAfterListings) -> QCoro::Task<bool> {
            auto merge = db->beginStreamingMerge({}, u"s"_s);
            co_await merge->addChannelChunk(rows + QList{nameless}, rows.size() + 2);
            if (!laterAfterListings) co_await merge->addChannelChunk({later}, rows.size() + 2);
            co_await merge->addListingChunk(listings);
            if (laterAfterListings) co_await merge->addChannelChunk({later}, rows.size() + 2);
            co_return co_await merge->finish(u"fp-1"_s);
        }(f.db.get(), given.rows, given.later, given.nameless, listings, c.laterAfterListings));
        ASSERT_TRUE(merged);
        ChannelIdsRows::expectStored(f);
    }
}

// ---- 50,000 channels with readers ----

namespace {

constexpr int kChannels = 50000;
constexpr int kShift = 5000; // the new set drops the first 5,000 and brings 5,000 new ones

struct Snapshot {
    int64_t total = 0;
    int64_t fresh = 0;
    bool whole() const { return total == kChannels && (fresh == 0 || fresh == kChannels); }
};

// One statement, so one consistent snapshot of the listing as a page sees it.
Snapshot readSnapshot(SqliteDb& db) {
    auto st = db.prepare("SELECT COUNT(*), IFNULL(SUM(l.sort_title LIKE 'new %'), 0) FROM live_listings l "
                         "INNER JOIN live_channels c ON c.id = l.id WHERE l.source_id = 's'");
    st.step();
    Snapshot s{st.columnInt(0), st.columnInt(1)};
    st.reset();
    return s;
}

// 0: every read whole and the new set seen; 1: a partial or empty listing; 2: never saw the new set.
int readerLoop(const QString& dbPath, const QString& doneMarker, const std::function<void()>& onFirstRead) {
    auto db = SqliteDb::open(dbPath, {.readOnly = true});
    bool first = true;
    for (;;) {
        const bool writerDone = QFile::exists(doneMarker);
        const Snapshot s = readSnapshot(*db);
        if (!s.whole()) return 1;
        if (first) {
            first = false;
            onFirstRead();
        }
        if (s.fresh == kChannels) return 0;
        if (writerDone) return 2;
    }
}

QList<LiveChannelRow> bigSet(const QString& prefix, int first) {
    QList<LiveChannelRow> rows;
    rows.reserve(kChannels);
    for (int i = first; i < first + kChannels; ++i) {
        LiveChannelRow r = liveRow(u"s-" + QString::number(i), prefix + u" channel n" + QString::number(i),
                                   u"s"_s, u"Group " + QString::number(i % 40));
        r.streamId = QString::number(i);
        rows.append(r);
    }
    return rows;
}

} // namespace

// Run by LiveStreamingMergeLarge as a separate process.
TEST(LiveMergeReaderChild, ReadsWholeListings) {
    if (!isChildTestRun()) GTEST_SKIP() << "only as the reader process of LiveStreamingMergeLarge";
    const QByteArray db = qgetenv("ZELV_LIVE_READER_DB");
    const QString done = QString::fromLocal8Bit(qgetenv("ZELV_LIVE_READER_DONE"));
    const int rc = readerLoop(QString::fromLocal8Bit(db), done, [] {
        fputs("ready\n", stdout);
        fflush(stdout);
    });
    fprintf(stdout, "result %d\n", rc);
    fflush(stdout);
    EXPECT_EQ(rc, 0);
}

TEST(LiveStreamingMergeLarge, FiftyThousandChannelsWhileOthersRead) {
    LiveFixture f;
    const LiveIngestPlan oldPlan = planOf(bigSet(u"Old"_s, 0), u"s"_s);
    ASSERT_EQ(oldPlan.listings.size(), kChannels);
    ASSERT_TRUE(runTask(mergePlan(f.db.get(), oldPlan, u"s"_s, u"fp-old"_s)));
    f.replace(liveRows(u"t"_s, 10, u"Other"_s), u"t"_s);
    const LiveIngestPlan newPlan = planOf(bigSet(u"New"_s, kShift), u"s"_s);
    const QString done = QDir(f.dir.path()).filePath(u"merge-done"_s);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ZELV_LIVE_READER_DB"_s, f.path());
    env.insert(u"ZELV_LIVE_READER_DONE"_s, done);
    ChildTest child(u"LiveMergeReaderChild.ReadsWholeListings"_s, env);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForOutput("ready\n")) << child.output().toStdString();

    std::atomic<int> threadResult{-1};
    std::atomic<bool> threadReading{false};
    const QString path = f.path();
    std::thread reader([&] { threadResult = readerLoop(path, done, [&] { threadReading = true; }); });
    while (!threadReading && threadResult == -1)
        std::this_thread::yield();

    EXPECT_TRUE(runTask(mergePlan(f.db.get(), newPlan, u"s"_s, u"fp-new"_s)));
    QFile marker(done);
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    reader.join();
    EXPECT_EQ(threadResult, 0);
    child.finish();
    EXPECT_TRUE(child.output().contains("result 0")) << child.output().toStdString();

    // The missing ones are gone, the new ones in, the other source untouched.
    EXPECT_EQ(f.count("live_channels", u"source_id = 's'"_s), kChannels);
    EXPECT_EQ(
        f.value(u"SELECT MIN(CAST(substr(id, 3) AS INTEGER)) FROM live_channels WHERE source_id = 's'"_s),
        kShift);
    EXPECT_EQ(f.count("live_variants",
                      u"CAST(substr(channel_id, 3) AS INTEGER) < 5000 AND channel_id LIKE 's-%'"_s),
              0);
    EXPECT_EQ(f.count("live_listings", u"source_id = 's'"_s), kChannels);
    EXPECT_EQ(f.count("live_channels", u"source_id = 't'"_s), 10);
    EXPECT_TRUE(f.page({.search = u"old channel n7"_s, .sourceId = u"s"_s}).isEmpty());
    EXPECT_EQ(f.ids(f.page({.limit = 1, .search = u"new channel n54999"_s, .sourceId = u"s"_s})),
              QStringList{u"s-54999"_s});
    // The same catalogue again is skipped by its fingerprint.
    EXPECT_FALSE(runTask(mergePlan(f.db.get(), newPlan, u"s"_s, u"fp-new"_s)));
}

namespace {

// Channels of source s as a load writes them: families of two qualities and a few headers, so
// variants and every column are written; `changed` renames every tenth and replaces the first
// 300 by new ones.
QList<LiveChannelRow> bulkRows(bool changed) {
    QList<LiveChannelRow> rows = liveRows(u"s"_s, 2500, u"Bulk"_s, changed ? 300 : 0);
    for (int i = 0; i < rows.size(); i += 7) {
        rows[i].title = u"Bulk n" + QString::number(i - i % 14) + (i % 14 ? u" FHD"_s : u" HD"_s);
        rows[i].httpHeadersJson = u"{\"User-Agent\":\"x\"}"_s;
        rows[i].catchupDays = i % 5;
    }
    if (changed)
        for (int i = 0; i < rows.size(); i += 10)
            rows[i].title += u" (new)"_s;
    return rows;
}

// The same rows, listings, variants, search hits and schema in both files.
void expectSameSource(LiveFixture& bulk, LiveFixture& byRow) {
    const QString channels =
        u"SELECT id || '|' || title || '|' || play_url || '|' || IFNULL(group_name, '-') || '|' || "
        u"IFNULL(stream_id, '-') || '|' || catchup_days || '|' || IFNULL(http_headers_json, '-') "
        u"FROM live_channels WHERE source_id = 's' ORDER BY rowid"_s;
    const QString listings = u"SELECT id || '|' || IFNULL(family_key, '-') || '|' || variant_count || '|' || "
                             u"sort_title || '|' || search_title || '|' || catchup_days FROM live_listings "
                             u"WHERE source_id = 's' ORDER BY position"_s;
    const QString variants =
        u"SELECT family_key || '|' || channel_id || '|' || rank FROM live_variants WHERE channel_id LIKE 's-%' ORDER BY 1"_s;
    for (const QString& sql : {channels, listings, variants}) {
        SCOPED_TRACE(sql.toStdString());
        const QStringList expected = byRow.column(sql);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(bulk.column(sql), expected);
    }
    for (const QString& query :
         {u"bulk"_s, u"n14 fhd"_s, u"1400"_s, u"group 3"_s, u"nothing"_s, u"new"_s, u"n2"_s}) {
        SCOPED_TRACE(query.toStdString());
        const LivePageQuery q{
            .limit = 100, .search = query, .sort = LiveListingSort::name, .sourceId = u"s"_s};
        EXPECT_EQ(LiveFixture::ids(bulk.page(q)), LiveFixture::ids(byRow.page(q)));
    }
    const QString schema = u"SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                           u"ORDER BY 1"_s;
    EXPECT_EQ(bulk.column(schema), byRow.column(schema));
    EXPECT_NO_THROW(bulk.raw()->exec("INSERT INTO live_fts(live_fts) VALUES('integrity-check')"));
}

} // namespace

// A merge's rows are read as soon as it ends; its log is copied into the file by a job of its
// own after that, which the writes done after it wait for.
TEST(LiveStreamingMerge, ItsLogIsCopiedIntoTheFileAfterTheRowsCanBeRead) {
    LiveFixture f;
    runTask(f.db->ensureOpen());
    const qint64 before = QFileInfo(f.path()).size();
    ASSERT_TRUE(runTask(mergePlan(f.db.get(), planOf(bulkRows(false), u"s"_s), u"s"_s, u"fp"_s)));
    EXPECT_EQ(f.count("live_channels", u"source_id = 's'"_s), 2500);
    runTask(f.db->writesDone());
    constexpr qint64 kCopied = 256 * 1024;
    EXPECT_GE(QFileInfo(f.path()).size(), before + kCopied) << before;
}

// A first load of most of the file's channels builds the indexes once at the end: the same rows,
// listings, variants and search hits as the row-by-row path (taken when the file holds more
// channels than the load), every index and trigger back, and a full-text index that checks.
TEST(LiveStreamingMerge, BulkFirstLoadGivesTheRowsOfTheRowByRowPath) {
    LiveFixture bulk;
    ASSERT_TRUE(runTask(mergePlan(bulk.db.get(), planOf(bulkRows(false), u"s"_s), u"s"_s, u"fp"_s)));
    LiveFixture byRow;
    byRow.replace(liveRows(u"t"_s, 3000, u"Other"_s), u"t"_s);
    ASSERT_TRUE(runTask(mergePlan(byRow.db.get(), planOf(bulkRows(false), u"s"_s), u"s"_s, u"fp"_s)));
    expectSameSource(bulk, byRow);
    // Later writes keep the index through the triggers that came back.
    bulk.replace({liveRow(u"s-1"_s, u"Renamed Channel"_s, u"s"_s)}, u"s"_s);
    EXPECT_EQ(LiveFixture::ids(bulk.page({.search = u"renamed"_s, .sourceId = u"s"_s})),
              QStringList{u"s-1"_s});
    EXPECT_TRUE(bulk.page({.search = u"bulk"_s, .sourceId = u"s"_s}).isEmpty());
}

// A re-sync (a tenth renamed, 300 replaced) of the source that holds the whole file gives what
// the same re-sync gives in a file where another source holds most channels.
// Beside 6,000 other rows the source still holds more than a quarter of each table, which the
// swap reads in one pass; beside 10,000 it holds less, which it reads through its index.
TEST(LiveStreamingMerge, ResyncOfTheWholeFileGivesTheRowsOfAResyncBesideOthers) {
    LiveFixture alone;
    ASSERT_TRUE(runTask(mergePlan(alone.db.get(), planOf(bulkRows(false), u"s"_s), u"s"_s, u"fp-1"_s)));
    ASSERT_TRUE(runTask(mergePlan(alone.db.get(), planOf(bulkRows(true), u"s"_s), u"s"_s, u"fp-2"_s)));
    EXPECT_EQ(alone.count("live_channels"), 2500);
    for (const int others : {6000, 10000}) {
        SCOPED_TRACE(others);
        LiveFixture beside;
        beside.replace(liveRows(u"t"_s, others, u"Other"_s), u"t"_s);
        ASSERT_TRUE(runTask(mergePlan(beside.db.get(), planOf(bulkRows(false), u"s"_s), u"s"_s, u"fp-1"_s)));
        ASSERT_TRUE(runTask(mergePlan(beside.db.get(), planOf(bulkRows(true), u"s"_s), u"s"_s, u"fp-2"_s)));
        expectSameSource(alone, beside);
        EXPECT_EQ(beside.count("live_channels", u"source_id = 't'"_s), others);
    }
}

// A re-sync of a source that holds most of the file writes its rows afresh and sorts each index
// once: the same rows (with the rowids the full-text index reads), listings at the same
// positions, variants and search hits as the swap gives, alone and beside a smaller source one
// of whose channels it takes over; a repeated id and a row without an id come in too.
TEST(LiveStreamingMerge, ResyncOfMostOfTheFileWrittenAfreshGivesTheRowsOfTheSwap) {
    auto second = [] {
        QList<LiveChannelRow> rows = bulkRows(true);
        rows.insert(40, liveRow(u"t-5"_s, u"Taken over"_s, u"s"_s, u"Group 1"_s));
        LiveChannelRow twice = rows.at(100);
        twice.title += u" again"_s;
        rows.append(twice);
        rows.insert(7, liveRow(QString(), u"Nameless"_s, u"s"_s, u"Group 1"_s));
        return rows;
    };
    for (const int others : {0, 1000}) {
        SCOPED_TRACE(others);
        LiveFixture afresh, swapped;
        for (LiveFixture* f : {&afresh, &swapped})
            if (others > 0) f->replace(liveRows(u"t"_s, others, u"Other"_s), u"t"_s);
        ASSERT_TRUE(runTask(afresh.db->replaceSourceLivePacked(bulkRows(false), {}, {}, u"s"_s)));
        ASSERT_TRUE(runTask(afresh.db->replaceSourceLivePacked(second(), {}, {}, u"s"_s)));
        runTask(afresh.db->writesDone());
        ASSERT_TRUE(runTask(mergePlan(swapped.db.get(), planOf(bulkRows(false), u"s"_s), u"s"_s, u"fp-1"_s)));
        ASSERT_TRUE(runTask(mergePlan(swapped.db.get(), planOf(second(), u"s"_s), u"s"_s, u"fp-2"_s)));
        expectSameSource(afresh, swapped);
        for (
            const QString& sql :
            {u"SELECT rowid || '|' || id || '|' || source_id || '|' || title FROM live_channels ORDER BY rowid"_s,
             u"SELECT id || '|' || source_id || '|' || position || '|' || IFNULL(stream_id, '-') || '|' || "
             u"IFNULL(rank_terms, '-') FROM live_listings ORDER BY position"_s,
             u"SELECT family_key || '|' || channel_id || '|' || rank FROM live_variants ORDER BY 1"_s}) {
            SCOPED_TRACE(sql.toStdString());
            EXPECT_EQ(afresh.column(sql), swapped.column(sql));
        }
        EXPECT_EQ(afresh.count("live_channels", u"id = ''"_s), 0);
        EXPECT_EQ(afresh.count("live_channels", u"id = 't-5' AND source_id = 's'"_s), 1);
    }
}
