/*
 * Runs SyncEngine jobs in a temporary profile folder and compares the returned result, the emitted
 * events and the stored rows. Catalogue jobs read from a scripted fake source that calls the
 * engine's callbacks in a set order; guide jobs read XMLTV files the tests write themselves. A run
 * builds a new engine on the same folder, so a later run in a test can skip or prune just by what
 * an earlier one left on disk. Time comes from a fake clock that stands still until a test
 * advances it.
 */
#include "ingest/sync_worker/sync_engine.h"

#include "base/zelv_error.h"
#include "foundation/async/promise.h"
#include "storage/epg/epg_program_db.h"
#include "storage/live/live_channel_db.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/vod/vod_catalog_db.h"

#include "support/coro_test.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;
using test::runTask;

// What the fake Xtream loads hand to the engine, and how they end.
struct FakeCatalog {
    // Identifies the item list; both loads offer it together with the count. A test changes it to
    // make a later load differ from the stored one.
    QString fingerprint = u"fp1"_s;
    // Used by the on-demand load alone, which offers it before the item fingerprint.
    QString bodyFingerprint = u"body1"_s;
    // Number of items in either kind of load, so films too. Zero makes the live load return before
    // it calls the engine back.
    int channels = 2;
    bool failAfterFirstChunk = false;
    std::optional<Promise<>> gate{}; // held open: the load is slow
    // Counts loads that began, including those that skip, fail or still wait at the gate.
    int streams = 0;
};

// The id depends on i alone, so a repeated load delivers the same rows, and the source id matches
// the job's.
LiveChannelRow channel(int i) {
    LiveChannelRow r;
    r.id = u"x1:" + QString::number(i);
    r.sourceId = u"x1"_s;
    r.title = u"Channel " + QString::number(i);
    r.playUrl = u"http://127.0.0.1:9/live/" + QString::number(i);
    r.origin = u"xtream"_s;
    return r;
}

VodCatalogRow film(int i) {
    VodCatalogRow r;
    r.id = u"x1:m" + QString::number(i);
    r.sourceId = u"x1"_s;
    r.kind = u"vod"_s;
    r.origin = u"xtream"_s;
    r.title = u"Film " + QString::number(i);
    r.sortTitle = r.title.toLower();
    r.playUrl = u"http://127.0.0.1:9/movie/" + QString::number(i);
    return r;
}

// Asks the engine first whether the list is already stored, then hands over channels in two chunks
// and the listings last. The request is taken by value so its callbacks live in the coroutine
// frame across the awaits; f is borrowed and must outlive the task.
QCoro::Task<SyncPackedIngest> streamLive(FakeCatalog* f, SyncLiveCatalogRequest req) {
    // Counted before the gate, so a test can see that a slow load has begun while it is still
    // held.
    ++f->streams;
    if (f->gate) co_await *f->gate;
    if (f->channels == 0) co_return SyncPackedIngest{};
    const bool skip = co_await req.fingerprintTest(f->fingerprint, f->channels);
    // A skip still returns the fingerprint and the count; that is where the done event of an
    // unchanged list gets its 2.
    if (skip) co_return SyncPackedIngest{f->fingerprint, f->channels, {}, true};
    QList<LiveChannelRow> rows;
    QList<LiveListingRow> listings;
    for (int i = 0; i < f->channels; ++i) {
        rows.append(channel(i));
        listings.append(
            LiveListingRow{.id = channel(i).id, .sourceId = u"x1"_s, .sortTitle = channel(i).title});
    }
    // A first chunk of one row leaves a real partial state: with three channels, a break here has
    // delivered one of them.
    co_await req.onChannelChunk(rows.mid(0, 1));
    if (f->failAfterFirstChunk) throw ZelvError(u"Xtream live list broke off"_s);
    co_await req.onChannelChunk(rows.mid(1));
    co_await req.onListingChunk(listings);
    co_return SyncPackedIngest{f->fingerprint, f->channels, u"ix1"_s, false};
}

// Asks twice: the body fingerprint can end the load before anything is counted, and the item
// fingerprint catches a changed body that holds the same items.
QCoro::Task<SyncPackedIngest> streamVod(FakeCatalog* f, SyncVodCatalogRequest req) {
    ++f->streams;
    if (f->gate) co_await *f->gate;
    // Ending here returns a count of 0 and the body fingerprint in place of the item one, and the
    // done event shows both.
    if (co_await req.bodyFingerprintTest(f->bodyFingerprint))
        co_return SyncPackedIngest{f->bodyFingerprint, 0, {}, true};
    if (co_await req.idsFingerprintTest(f->fingerprint, f->channels)) {
        // The items are unchanged but the body is new, so its fingerprint is stored to let the
        // next load of that body end at the first test.
        co_await req.storeBodyFingerprint(f->bodyFingerprint);
        co_return SyncPackedIngest{f->fingerprint, f->channels, {}, true};
    }
    QList<VodCatalogRow> rows;
    for (int i = 0; i < f->channels; ++i)
        rows.append(film(i));
    // The films go over in one chunk, so the failure below comes after the engine has received the
    // full new list.
    co_await req.onRowChunk(rows);
    if (f->failAfterFirstChunk) throw ZelvError(u"Xtream film list broke off"_s);
    // Stored after the rows: a load that breaks off never records its body as loaded.
    co_await req.storeBodyFingerprint(f->bodyFingerprint);
    co_return SyncPackedIngest{f->fingerprint, f->channels, {}, false};
}

// Borrows the fixture's FakeCatalog, so the gate, the counter and the fingerprints outlast any one
// source object.
class FakeCatalogSource final : public SyncCatalogSource {
public:
    explicit FakeCatalogSource(FakeCatalog* f) : m_f(f) {}
    // Not a coroutine itself: the task it returns holds the FakeCatalog pointer and the request,
    // and no reference to this source.
    QCoro::Task<SyncPackedIngest> streamLiveCatalog(SyncLiveCatalogRequest request) override {
        return streamLive(m_f, std::move(request));
    }
    QCoro::Task<SyncPackedIngest> streamOnDemandCatalog(SyncVodCatalogRequest request) override {
        return streamVod(m_f, std::move(request));
    }
    void close() override {}

private:
    FakeCatalog* m_f;
};

// The path is a by-value parameter and so lives in the coroutine frame. A coroutine lambda with
// captures would read them from the lambda object, which may be gone when it resumes.
QCoro::Task<QString> folderTask(QString path) {
    co_return path;
}

class SyncEngineTest : public ::testing::Test {
protected:
    // The callbacks capture this fixture, so an engine built from these options must not outlive
    // it.
    SyncEngineOptions options() {
        SyncEngineOptions o;
        o.timers = &timers;
        const QString folder = dir.path();
        o.profileFolder = [folder](QString) { return folderTask(folder); };
        // The HTTP client is ignored: catalogue loads here touch no network.
        o.createCatalogSource = [this](HttpClientPtr) {
            return std::make_unique<FakeCatalogSource>(&catalog);
        };
        return o;
    }

    // Profile and source ids must match those used by channels() and by the fake rows, or the
    // counts would look at other data.
    SyncJob xtreamJob(SyncOp op) {
        IptvSource::Fields f;
        f.id = u"x1"_s;
        f.name = u"Box"_s;
        f.type = IptvSourceType::xtream;
        SyncJob job;
        job.op = op;
        job.profileId = u"default"_s;
        job.source = IptvSource(f);
        return job;
    }

    // Events are cleared first and kept afterwards, so they describe the latest run even when it
    // threw. The new engine has no memory of earlier runs; a skip must come from what is stored.
    SyncJobResult run(SyncJob job) {
        events.clear();
        SyncEngine engine(options());
        return runTask(engine.run(std::move(job), [this](const SyncEvent& e) { events.append(e); }));
    }

    QStringList lines() const {
        QStringList out;
        for (const SyncEvent& e : events)
            out.append(QString::fromStdString(e.toJson()));
        return out;
    }

    // Opens its own database object on the profile folder, so it counts what the job stored and
    // not the engine's view of it.
    int64_t channels() {
        LiveChannelDb db(u"default"_s, dir.path());
        const int64_t n = runTask(db.countChannels(u"x1"_s));
        db.close();
        return n;
    }

    // Counts the items of the whole catalogue, without the source filter that channels() uses.
    int64_t films() {
        VodCatalogDb db(u"default"_s, dir.path());
        const int64_t n = runTask(db.countItems());
        db.close();
        return n;
    }

    QTemporaryDir dir;
    FakeClock clock;
    // Declared after the clock because it is built from it, and members are initialised in
    // declaration order.
    FakeTimerSource timers{clock};
    FakeCatalog catalog;
    QList<SyncEvent> events;
};

TEST_F(SyncEngineTest, LiveLoadsThenSkipsAnUnchangedCatalogue) {
    // The result reads as skipped, row count, written.
    EXPECT_EQ(run(xtreamJob(SyncOp::xtreamLive)), (SyncJobResult{false, 2, true}));
    EXPECT_EQ(lines().first(),
              uR"({"v":1,"t":"progress","phase":"live","status":"fetching","finalized":false})"_s);
    EXPECT_EQ(lines().at(1),
              uR"({"v":1,"t":"progress","phase":"live","status":"categories","finalized":false})"_s);
    // The total is known before any row arrives, because the fingerprint test passes the count
    // along.
    EXPECT_EQ(
        lines().at(2),
        uR"({"v":1,"t":"progress","phase":"live","status":"saving","committed":0,"total":2,"finalized":false})"_s);
    EXPECT_EQ(
        lines().last(),
        uR"({"v":1,"t":"done","skipped":false,"sqlCount":2,"fingerprint":"fp1","indexFingerprint":"ix1","written":true})"_s);
    EXPECT_EQ(channels(), 2);
    // The clock stands still: after the fingerprint test's 0 of 2, only the first chunk's report
    // passes the 750 ms throttle.
    QStringList saving;
    // The committed value is optional; it is read just for saving events, which carry it.
    for (const SyncEvent& e : events)
        if (e.status == std::optional<QString>(u"saving"_s)) saving.append(QString::number(*e.committed));
    EXPECT_EQ(saving, (QStringList{u"0"_s, u"1"_s}));

    SyncJob withCategories = xtreamJob(SyncOp::xtreamLive);
    // With a category in the job, the step after fetching is reported as dump, where the first run
    // reported categories.
    withCategories.liveCategories.append(IptvCategory({.id = u"1"_s, .name = u"News"_s}));
    EXPECT_EQ(run(withCategories), (SyncJobResult{true, 2, false}));
    // Comparing the whole list also shows that a skipped load reports no saving step.
    EXPECT_EQ(
        lines(),
        (QStringList{
            uR"({"v":1,"t":"progress","phase":"live","status":"fetching","finalized":false})"_s,
            uR"({"v":1,"t":"progress","phase":"live","status":"dump","finalized":false})"_s,
            uR"({"v":1,"t":"done","skipped":true,"sqlCount":2,"fingerprint":"fp1","written":false})"_s}));
}

TEST_F(SyncEngineTest, LiveEmptyOrBrokenListsChangeNothing) {
    run(xtreamJob(SyncOp::xtreamLive));
    // A new fingerprint keeps the broken load below from ending as a skip before it reaches its
    // failure.
    catalog.fingerprint = u"fp2"_s;
    catalog.channels = 0;
    // An empty answer is neither a skip nor a write, and its done event carries no fingerprint.
    EXPECT_EQ(run(xtreamJob(SyncOp::xtreamLive)), (SyncJobResult{false, 0, false}));
    EXPECT_EQ(lines().last(), uR"({"v":1,"t":"done","skipped":false,"sqlCount":0,"written":false})"_s);
    EXPECT_EQ(channels(), 2);

    // Three channels with one delivered before the break: a count of 1 or 3 afterwards would show
    // that the partial list got through.
    catalog.channels = 3;
    catalog.failAfterFirstChunk = true;
    try {
        run(xtreamJob(SyncOp::xtreamLive));
        ADD_FAILURE() << "ran";
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(), u"Xtream live list broke off"_s);
    }
    // A failed job ends by its exception; a done event would tell the listener that it succeeded.
    for (const SyncEvent& e : events)
        EXPECT_NE(e.t, u"done"_s);
    EXPECT_EQ(channels(), 2) << "the old channels stay";
}

TEST_F(SyncEngineTest, OnDemandReplacesThenSkipsByTheBodyFingerprint) {
    // The written value is false here although two films were stored, so it does not tell whether
    // an on-demand job changed rows.
    EXPECT_EQ(run(xtreamJob(SyncOp::xtreamVod)), (SyncJobResult{false, 2, false}));
    EXPECT_EQ(lines().first(),
              uR"({"v":1,"t":"progress","phase":"vod","status":"fetching","finalized":false})"_s);
    EXPECT_TRUE(lines().contains(
        uR"({"v":1,"t":"progress","phase":"vod","status":"saving","committed":0,"total":2,"finalized":false})"_s));
    EXPECT_EQ(lines().last(),
              uR"({"v":1,"t":"done","skipped":false,"sqlCount":2,"fingerprint":"fp1","written":false})"_s);
    EXPECT_EQ(films(), 2);

    // The count of 0 comes from the body test, which ends before counting; the two films are still
    // stored.
    EXPECT_EQ(run(xtreamJob(SyncOp::xtreamVod)), (SyncJobResult{true, 0, false}));
    EXPECT_EQ(lines().last(),
              uR"({"v":1,"t":"done","skipped":true,"sqlCount":0,"fingerprint":"body1","written":false})"_s);

    // Both fingerprints must change, since either one matching would end the load before it
    // delivers rows.
    catalog.bodyFingerprint = u"body2"_s;
    catalog.fingerprint = u"fp2"_s;
    catalog.channels = 3;
    catalog.failAfterFirstChunk = true;
    EXPECT_THROW(run(xtreamJob(SyncOp::xtreamVod)), ZelvError);
    EXPECT_EQ(films(), 2) << "a failed replace keeps the old rows";
}

TEST_F(SyncEngineTest, SlowLoadsBeatEveryTwentySeconds) {
    for (SyncOp op : {SyncOp::xtreamLive, SyncOp::xtreamVod}) {
        SCOPED_TRACE(toName(op).toStdString());
        // Each operation needs a fresh promise, as a completed one would no longer hold the load.
        catalog.gate.emplace();
        events.clear();
        SyncEngine engine(options());
        bool done = false;
        // Drives the job without blocking, which run() cannot do, so the test can move the clock
        // in mid-load. State comes in as parameters, which the coroutine frame keeps.
        auto drive = [](SyncEngine* e, SyncJob job, QList<SyncEvent>* events, bool* done) -> QCoro::Task<> {
            co_await e->run(std::move(job), [events](const SyncEvent& ev) { events->append(ev); });
            *done = true;
        };
        const int streamsBefore = catalog.streams;
        QCoro::Task<> task = drive(&engine, xtreamJob(op), &events, &done);
        // Real time, not the fake clock: it keeps a stuck engine from hanging the test, and both
        // wait loops share it.
        QDeadlineTimer bound(60000);
        // The counter rises just before the load stops at the gate, so the clock moves once the
        // load is really waiting.
        while (catalog.streams == streamsBefore && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_GT(catalog.streams, streamsBefore);
        // With a beat every 20 seconds, 45 seconds cover those at 20 and 40; the next would come
        // at 60.
        timers.advance(std::chrono::seconds(45));
        int working = 0;
        for (const SyncEvent& e : events)
            working += e.status == std::optional<QString>(u"working"_s);
        EXPECT_EQ(working, 2);
        catalog.gate->complete();
        while (!done && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(done);
        catalog.gate.reset();
    }
}

TEST_F(SyncEngineTest, JobsOfTheWrongSourceTypeFailBeforeAnyEvent) {
    SyncJob live = xtreamJob(SyncOp::xtreamLive);
    IptvSource::Fields m3u = live.source.fields();
    m3u.type = IptvSourceType::m3u;
    live.source = IptvSource(m3u);
    // Copied after the source was replaced, so both jobs carry the m3u type.
    SyncJob vod = live;
    vod.op = SyncOp::xtreamVod;
    for (const auto& [job, message] : {std::pair{live, u"xtreamLive requires an xtream source"_s},
                                       std::pair{vod, u"xtreamVod requires an xtream source"_s}}) {
        try {
            run(job);
            ADD_FAILURE() << "ran";
        } catch (const ZelvError& e) {
            EXPECT_EQ(e.message(), message);
        }
        // Since run() empties the list first, this shows that the type check comes before the
        // first report.
        EXPECT_TRUE(events.isEmpty());
    }
}

// ---- guide feeds ----

class SyncEngineGuideTest : public SyncEngineTest {
protected:
    // Writes a guide with one channel, named like the file, and returns its path for use as a feed
    // URL.
    QString feed(const QString& name, int programmes) {
        QByteArray out = "<?xml version=\"1.0\"?>\n<tv><channel id=\"" + name.toUtf8() +
                         "\"><display-name>C</display-name></channel>\n";
        // Programme i fills hour i up to minute 59: i = 2 runs from 02:00 to 02:59. The hour is a
        // fixed 0 plus one digit, so at most ten programmes fit.
        for (int i = 0; i < programmes; ++i)
            out += "<programme channel=\"" + name.toUtf8() + "\" start=\"202403010" + QByteArray::number(i) +
                   "0000 +0000\" stop=\"202403010" + QByteArray::number(i) +
                   "5900 +0000\"><title>T</title></programme>\n";
        const QString path = QDir(dir.path()).filePath(name + u".xml");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(out + "</tv>\n");
        return path;
    }

    // Warm URLs name feeds whose stored rows are to be kept without loading them again.
    SyncJob guideJob(const QStringList& urls, const QStringList& warm = {}) {
        SyncJob job;
        job.op = SyncOp::xmltvEpg;
        job.profileId = u"default"_s;
        IptvSource::Fields f;
        f.id = u"xmltv-merged"_s;
        f.name = u"XMLTV"_s;
        f.type = IptvSourceType::xmltv;
        job.source = IptvSource(f);
        job.epgUrls = urls;
        job.warmEpgUrls = warm;
        return job;
    }

    int64_t programmes() {
        EpgProgramDb db(u"default"_s, dir.path());
        const int64_t n = runTask(db.countPrograms());
        db.close();
        return n;
    }

    // What a copy of the guide file without its log holds: the job's rows are in the file itself
    // by the time it ends.
    int64_t programmesInTheFileAlone() {
        // A separate folder and a new name keep SQLite from finding the original's log beside the
        // copy.
        QTemporaryDir aside;
        const QString copy = QDir(aside.path()).filePath(u"copy.db"_s);
        EXPECT_TRUE(QFile::copy(QDir(dir.path()).filePath(EpgProgramDb::kFileName), copy));
        return SqliteDb::open(copy)->queryValue("SELECT COUNT(*) FROM epg_programs").toInt();
    }
};

TEST_F(SyncEngineGuideTest, FailedDownloadsKeepStoredFeedsAndWarmRunsPruneOthers) {
    const QString a = feed(u"a"_s, 3);
    const QString b = feed(u"b"_s, 2);
    EXPECT_EQ(run(guideJob({a, b})), (SyncJobResult{false, 5, true}));

    // Every download fails: nothing changes, and the failures are listed.
    QFile::remove(a);
    QFile::remove(b);
    // The count of 0 is what this run wrote, not the five programmes still stored.
    EXPECT_EQ(run(guideJob({a, b})), (SyncJobResult{false, 0, false, {a, b}}));
    EXPECT_EQ(events.last().failedFeeds, (QStringList{a, b}));
    EXPECT_EQ(programmes(), 5);

    // All warm: nothing parsed, but the feed outside the job is removed, and that is a write.
    EXPECT_EQ(run(guideJob({a}, {a})), (SyncJobResult{true, 3, true}));
    // The file of feed a was deleted above, so an empty failure list shows that a warm feed is not
    // even opened.
    EXPECT_TRUE(events.last().failedFeeds.isEmpty());
    EXPECT_EQ(programmes(), 3);
    // Warm again: no row changes.
    EXPECT_EQ(run(guideJob({a}, {a})), (SyncJobResult{true, 3, false}));
}

TEST_F(SyncEngineGuideTest, FeedsAreWrittenInTheirOrderWhileTheNextOneLoads) {
    // Each feed loads and parses while the one before it is written: a failure in between
    // neither stops nor reorders the others.
    const QString a = feed(u"a"_s, 3);
    const QString broken = QDir(dir.path()).filePath(u"broken.xml"_s);
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Cut off inside a tag, so the file can be read but not parsed.
    f.write("<tv><programme channel=\"x\"");
    f.close();
    const QString c = feed(u"c"_s, 2);
    const QString missing = QDir(dir.path()).filePath(u"missing.xml"_s);
    const QString e = feed(u"e"_s, 4);
    // Three, two and four programmes make 9, and the failures are listed in the order of the job.
    EXPECT_EQ(run(guideJob({a, broken, c, missing, e})), (SyncJobResult{false, 9, true, {broken, missing}}));
    EXPECT_EQ(programmesInTheFileAlone(), 9);
    // The numbers are feed positions counted from 1. The missing feed is the fourth and delivers
    // no bytes, so 4 is absent.
    QList<int64_t> parsing;
    for (const SyncEvent& ev : std::as_const(events))
        if (ev.t == u"progress" && ev.status.value_or(QString()) == u"parsing"_s)
            parsing.append(ev.committed.value_or(0));
    // The broken feed's bytes came: it is told as parsed, and fails there.
    EXPECT_EQ(parsing, (QList<int64_t>{1, 2, 3, 5}));
    EpgProgramDb db(u"default"_s, dir.path());
    // Channel x appears just in the broken feed, and its zero shows that the cut programme left no
    // row.
    const QHash<QString, int64_t> counts = {{u"a"_s, 3}, {u"c"_s, 2}, {u"e"_s, 4}, {u"x"_s, 0}};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        EXPECT_EQ(runTask(db.programsForChannel(it.key(), 0, std::numeric_limits<int64_t>::max())).size(),
                  it.value())
            << it.key().toStdString();
    db.close();

    // A warm feed in the middle is kept as it is; the cold ones around it are written again.
    EXPECT_EQ(run(guideJob({a, c, e}, {c})), (SyncJobResult{false, 9, true}));
    // Still 9: the rows of a and e replaced their old ones instead of adding to them, and c kept
    // its two.
    EXPECT_EQ(programmes(), 9);
}

TEST_F(SyncEngineGuideTest, ABlankListEndsAtOnceWithoutOpeningAnything) {
    // One entry is a space and the other is empty; neither counts as a feed, so the job is a skip
    // and not a failure.
    EXPECT_EQ(run(guideJob({u" "_s, {}})), (SyncJobResult{true, 0, false}));
    EXPECT_EQ(lines(), QStringList{uR"({"v":1,"t":"done","skipped":true,"sqlCount":0,"written":false})"_s});
    // The missing file shows that the job ended before it opened the guide database.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(EpgProgramDb::kFileName)));
}

} // namespace
} // namespace zelv
