// The built program in its worker role: the exact lines it writes for each kind of job.

#include "base/process_heap.h"
#include "storage/epg/epg_program_db.h"

#include "support/coro_test.h"
#include "support/proxy_servers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

struct WorkerRun {
    // Stays -1 when the process crashed, because run() takes the code only after a normal exit. A
    // check for 0 or 1 therefore cannot pass on a crash.
    int exitCode = -1;
    QStringList lines; // standard output, "working" heartbeats left out
    QString errors;    // standard error
};

// Both secrets are plain letters and digits, so URL or JSON escaping would not alter them and a
// plain substring search finds them if they leak.
const QString kSecret = u"Sup3rSecretPw"_s;
const QString kProxySecret = u"Pr0xySecretPw"_s;

// GoogleTest builds a new fixture for each test, so every test starts with empty temporary
// folders. Runs within one test share the data folder, which is what lets a second run find what
// the first one stored.
class SyncWorkerProgramTest : public ::testing::Test {
protected:
    // Starts one process, feeds it the whole input and blocks until it ends. The checks are EXPECT
    // and not ASSERT because ASSERT can only be used in functions returning void; after a failure
    // the method still returns whatever it collected.
    WorkerRun run(const QByteArray& input, const QStringList& args = {u"--zelv-sync"_s}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Moves the program's data under the temporary folder, away from the data of the user
        // running the tests. appData() spells out the resulting path, so the two have to change
        // together.
        env.insert(u"XDG_DATA_HOME"_s, data.path());
        env.remove(u"ZELV_PORTABLE"_s);
        env.remove(u"QT_QPA_PLATFORM"_s); // the worker needs no display at all
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZELV_PROGRAM_PATH), args);
        EXPECT_TRUE(p.waitForStarted());
        p.write(input);
        // Gives the worker its end of input. The cases that contain no job depend on it, since the
        // worker can only report a missing job once nothing more can arrive.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        WorkerRun out;
        out.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // Heartbeats are dropped so that the exact line lists compared in the tests do not depend
        // on how many were sent.
        for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
            if (!line.contains(u"\"status\":\"working\"")) out.lines.append(line);
        out.errors = QString::fromUtf8(p.readAllStandardError());
        return out;
    }

    // extra: further members of the job, each with its leading comma.
    static QByteArray guideJob(const QStringList& urls, const QStringList& warm = {},
                               const QByteArray& extra = {}) {
        // The job is put together as text and not through SyncJob, so the worker's reader meets
        // literal input. URLs go in unescaped: one containing a double quote or a backslash would
        // break the JSON.
        QByteArray job = R"({"v":1,"t":"job","op":"xmltvEpg","reason":"manual","profileId":"default",)"
                         R"("source":{"id":"xmltv-merged","name":"XMLTV","type":"xmltv",)"
                         R"("createdAt":"1970-01-01T00:00:00.000Z"},"epgUrls":[)";
        // The comma goes before every entry but the first, so two URLs give "a","b" and an empty
        // list gives [].
        for (qsizetype i = 0; i < urls.size(); ++i)
            job += (i ? "," : "") + ('"' + urls[i].toUtf8() + '"');
        job += "]";
        // The key is left out entirely when there are no warm URLs. The separator holds the inner
        // quotes and the literals on either side supply the outer ones.
        if (!warm.isEmpty()) job += R"(,"warmEpgUrls":[")" + warm.join(u"\",\""_s).toUtf8() + "\"]";
        // The newline ends the job's line, so callers can put other lines in front by simple
        // concatenation.
        return job + extra + "}\n";
    }

    static QByteArray guide(const QString& channel, int programmes) {
        // Programme i runs from i:00 to i:59 on 1 March 2024, so i = 2 starts at 20240301020000
        // and stops at 20240301025900. The hour is a fixed 0 followed by i, so at most 10
        // programmes are possible; i = 10 would give a time two digits too long.
        QByteArray out = "<?xml version=\"1.0\"?>\n<tv><channel id=\"" + channel.toUtf8() +
                         "\"><display-name>C</display-name></channel>\n";
        for (int i = 0; i < programmes; ++i)
            out += "<programme channel=\"" + channel.toUtf8() + "\" start=\"202403010" +
                   QByteArray::number(i) + "0000 +0000\" stop=\"202403010" + QByteArray::number(i) +
                   "5900 +0000\"><title>T" + QByteArray::number(i) + "</title></programme>\n";
        return out + "</tv>\n";
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(files.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The data is flushed and the file closed when f is destroyed on return, so the path
        // handed back refers to a complete file.
        f.write(bytes);
        return path;
    }

    // The app data folder of the runs and its guide database.
    QString appData() const { return data.path() + u"/zelv/ZELV"_s; }
    // Opens the database from the test process, so call it only between runs, when the worker has
    // exited. The count covers the whole database, not one feed, and the database is closed again
    // before the next run needs it.
    int64_t storedProgrammes() {
        EpgProgramDb db(u"default"_s, appData());
        const int64_t n = test::runTask(db.countPrograms());
        db.close();
        return n;
    }
    // Returns the keys the feeds are stored under, which need not equal the URLs in the job.
    QSet<QString> storedFeeds() {
        EpgProgramDb db(u"default"_s, appData());
        QSet<QString> feeds = test::runTask(db.listFeedUrls());
        db.close();
        return feeds;
    }

    QTemporaryDir data;
    QTemporaryDir files;
};

// Replaces whatever the file held, which lets a test change a served guide between runs. A failed
// ASSERT here leaves only this function; the calling test carries on.
void putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

int modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // The mask drops the file type bits, so a folder compares directly with an octal mode such as
    // 0700. If stat fails, st is still zeroed and the result is 0.
    return int(st.st_mode & 07777);
}

// Comes first even in runs whose input turns out to be unusable, so the expected lists below begin
// with it.
const QString kHello = uR"({"v":1,"t":"hello"})"_s;

TEST_F(SyncWorkerProgramTest, InputWithoutAJobEndsWithAnErrorLine) {
    struct Case {
        const char* name;
        QByteArray input;
        QString error;
    };
    // The second case passes over an empty line, a blank one, an array, an object of another type
    // and a bare string, then ends like empty input. The last two cases are recognised as jobs and
    // fail with the message from reading them.
    const Case cases[] = {
        {"nothing", "", u"sync worker: no job on stdin"_s},
        {"only lines that are no job", "\n  \n[1,2]\n{\"t\":\"hello\"}\n\"job\"\n",
         u"sync worker: no job on stdin"_s},
        {"source missing", "{\"t\":\"job\",\"op\":\"xmltvEpg\"}\n", u"SyncJob missing source"_s},
        {"op unknown",
         "{\"t\":\"job\",\"op\":\"ftp\",\"source\":{\"id\":\"x\",\"name\":\"X\",\"type\":\"xmltv\","
         "\"createdAt\":\"1970-01-01\"}}\n",
         u"Unknown SyncOp: ftp"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkerRun r = run(c.input);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.lines, (QStringList{kHello, uR"({"v":1,"t":"error","error":")"_s + c.error + u"\"}"_s}));
    }
    // Text that is not JSON before the job fails with the decoder's message.
    const WorkerRun junk = run("hello there\n" + guideJob({}));
    // A valid job follows the junk but is not run: text that does not parse ends the run, unlike
    // lines that parse and are merely no job.
    EXPECT_EQ(junk.exitCode, 1);
    ASSERT_EQ(junk.lines.size(), 2);
    // Only the start is compared, because the rest is the JSON decoder's own wording.
    EXPECT_TRUE(junk.lines[1].startsWith(uR"({"v":1,"t":"error","error":")"_s))
        << junk.lines[1].toStdString();
    // Not UTF-8.
    const WorkerRun bytes = run("\xff\xfe\n" + guideJob({}));
    EXPECT_EQ(bytes.exitCode, 1);
    // value(1) gives an empty string when there is no second line, so a short output fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(bytes.lines.value(1),
              uR"({"v":1,"t":"error","error":"sync worker: standard input is not valid UTF-8"})"_s);
}

TEST_F(SyncWorkerProgramTest, TheRoleArgumentMayCarryAValue) {
    // The blank address is dropped when the job is read, leaving no feed to load. The run
    // therefore ends at once as skipped, with a count of 0 and no progress lines.
    const WorkerRun r = run(guideJob({u"  "_s}), {u"--zelv-sync=anything"_s});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.lines,
              (QStringList{kHello, uR"({"v":1,"t":"done","skipped":true,"sqlCount":0,"written":false})"_s}));
}

// The program runs on the allocator its build chose, as the program itself finds it, and says so.
TEST_F(SyncWorkerProgramTest, TheWorkerLogsTheAllocatorItRunsOn) {
    const WorkerRun r = run(guideJob({u"  "_s}));
    EXPECT_EQ(r.exitCode, 0);
    // The name whole ("glibc" is not "glibc-one-arena"), then its version if it tells one.
    const QRegularExpression line(
        u"I/sync: worker heap allocator="_s +
            QRegularExpression::escape(QString::fromLatin1(heapAllocatorName(configuredHeapAllocator()))) +
            u"( [^ ]+)?$"_s,
        QRegularExpression::MultilineOption);
    // The matches are counted, so a worker that logged the line twice would fail as well. The
    // expected name is worked out in the test binary, which therefore has to be built with the
    // same allocator setting as the program.
    qsizetype found = 0;
    for (auto it = line.globalMatch(r.errors); it.hasNext(); it.next())
        ++found;
    EXPECT_EQ(found, 1) << r.errors.toStdString();
}

TEST_F(SyncWorkerProgramTest, ALocalGuideLoadsThenItsWarmRerunSkips) {
    const QString path = writeFile(u"guide.xml"_s, guide(u"one.tv"_s, 3));
    // Blank lines and other objects before the job are passed over.
    const WorkerRun first = run("\n{\"t\":\"note\"}\n" + guideJob({path}));
    EXPECT_EQ(first.exitCode, 0) << first.errors.toStdString();
    EXPECT_EQ(
        first.lines,
        (QStringList{
            kHello, uR"({"v":1,"t":"progress","phase":"epg","status":"fetching","finalized":false})"_s,
            uR"({"v":1,"t":"progress","phase":"epg","status":"fetching","committed":1,"total":1,"finalized":false})"_s,
            uR"({"v":1,"t":"progress","phase":"epg","status":"parsing","committed":1,"total":1,"finalized":false})"_s,
            uR"({"v":1,"t":"done","skipped":false,"sqlCount":3,"written":true})"_s}));

    // Listing the path as warm as well lets the worker keep what the first run stored: the status
    // is warm, nothing is written, and the count is still the 3 stored programmes. Without the
    // warm list, the same guide would be loaded again.
    const WorkerRun warm = run(guideJob({path}, {path}));
    EXPECT_EQ(warm.exitCode, 0) << warm.errors.toStdString();
    EXPECT_EQ(
        warm.lines,
        (QStringList{
            kHello, uR"({"v":1,"t":"progress","phase":"epg","status":"fetching","finalized":false})"_s,
            uR"({"v":1,"t":"progress","phase":"epg","status":"warm","committed":1,"total":1,"finalized":false})"_s,
            uR"({"v":1,"t":"done","skipped":true,"sqlCount":3,"written":false})"_s}));
}

TEST_F(SyncWorkerProgramTest, ABrokenFeedIsListedAndTheOthersLoad) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    test::NginxServer server;
    {
        // Both files live in this inner block so that they are flushed and closed before the
        // worker asks nginx for them.
        QFile f(QDir(server.root()).filePath(u"a.xml"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(guide(u"a.tv"_s, 2));
        QFile bad(QDir(server.root()).filePath(u"bad.xml"_s));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // Ends in the middle of a tag, so the download succeeds and the failure comes from
        // parsing.
        bad.write("<tv><programme channel=\"b\" start=");
    }
    const QString good = server.url(u"/a.xml"_s);
    // This file does not exist on the server, and its query carries the secret, so the failure has
    // to be reported without repeating the full address.
    const QString missing = server.url(u"/missing.xml?username=me&password="_s) + kSecret;
    const QString broken = server.url(u"/bad.xml"_s);
    const WorkerRun r = run(guideJob({good, missing, broken}));
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    ASSERT_FALSE(r.lines.isEmpty());
    const QString done = r.lines.last();
    // The count of 2 comes from a.xml alone. Feeds that fail do not fail the run: the exit code is
    // 0 and they are listed in the done line.
    EXPECT_TRUE(done.startsWith(
        uR"({"v":1,"t":"done","skipped":false,"sqlCount":2,"written":true,"failedFeeds":[")"_s))
        << done.toStdString();
    EXPECT_TRUE(done.contains(u"/missing.xml"_s)) << done.toStdString();
    EXPECT_TRUE(done.contains(broken)) << done.toStdString();
    EXPECT_FALSE(done.contains(kSecret)) << done.toStdString();
    EXPECT_FALSE(r.errors.contains(kSecret)) << r.errors.toStdString();
    // Progress counts feeds dealt with, not feeds loaded, so it reaches 3 of 3 although two of
    // them failed.
    EXPECT_TRUE(r.lines.contains(
        uR"({"v":1,"t":"progress","phase":"epg","status":"parsing","committed":3,"total":3,"finalized":false})"_s));
}

// What a hostile server or a careless provider puts at a guide address that loaded before:
// each fails its feed, named with its reason, and keeps the feed's programmes; the next feed
// still loads. The trickles run at a byte a second with the deadlines the job shortened.
TEST_F(SyncWorkerProgramTest, ProbedFeedsFailAndKeepTheirProgrammes) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    test::NginxServer server(u"    location /trickle/ { limit_rate 1; }"_s);
    QDir(server.root()).mkpath(u"trickle"_s);
    const QString feedPath = QDir(server.root()).filePath(u"feed.xml"_s);
    const QString otherPath = QDir(server.root()).filePath(u"other.xml"_s);
    const QString feed = server.url(u"/feed.xml"_s);
    const QString other = server.url(u"/other.xml"_s);
    const QString trickle = server.url(u"/trickle/feed.xml"_s);
    // At one byte a second these 100000 bytes would take more than 27 hours, so within the test
    // only a deadline can end the download.
    putFile(QDir(server.root()).filePath(u"trickle/feed.xml"_s), QByteArray(100000, ' '));

    struct Case {
        const char* name;
        QByteArray body;      // served at the feed's address
        QString url;          // the feed of the job, before the other one
        QByteArray deadlines; // the job's shortened deadlines
        QString reason;       // logged with the feed
    };
    // The trickle rows leave the body empty because their branch ends before it would be written.
    // Each of them sets a single deadline, so the logged reason shows which of the two limits
    // stopped the download.
    const Case cases[] = {
        {"an HTML page", "<html><body>404</body></html>", feed, {}, u"Guide is not XMLTV"_s},
        {"a tv root without channel or programme",
         "<tv><generator/></tv>",
         feed,
         {},
         u"Guide is not XMLTV"_s},
        {"channels only",
         "<tv><channel id=\"c1\"><display-name>One</display-name></channel></tv>",
         feed,
         {},
         u"The guide has no programmes"_s},
        {"a trickle past the feed's deadline",
         {},
         trickle,
         R"(,"epgDeadlines":{"feedMs":1500})",
         u"Guide download took too long"_s},
        {"a trickle under the floor rate",
         {},
         trickle,
         R"(,"epgDeadlines":{"lowSpeedSeconds":1})",
         u"Guide download too slow"_s},
    };
    // All cases share one data folder, so each starts by restoring both guides and loading them
    // again, whatever the previous case left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both feeds loaded before.
        putFile(feedPath, guide(u"feed.tv"_s, 5));
        putFile(otherPath, guide(u"other.tv"_s, 2));
        const WorkerRun seeded = run(guideJob({c.url == trickle ? feed : c.url, other}));
        // The seed has to be 5 + 2 = 7 programmes, or the totals below would prove nothing. With
        // no output at all the index is -1, for which value() gives an empty string and the check
        // fails cleanly.
        ASSERT_EQ(seeded.lines.value(seeded.lines.size() - 1),
                  uR"({"v":1,"t":"done","skipped":false,"sqlCount":7,"written":true})"_s)
            << seeded.errors.toStdString();
        if (c.url == trickle) {
            // The trickle replaces the feed in the job; the loaded feed stays as it was.
            const WorkerRun r = run(guideJob({trickle, other, feed}, {feed}, c.deadlines));
            EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
            // The trickle adds nothing, the other feed loads its 2 again and the warm feed keeps
            // its 5, which makes 7. written is true because of the other feed.
            EXPECT_EQ(r.lines.value(r.lines.size() - 1),
                      uR"({"v":1,"t":"done","skipped":false,"sqlCount":7,"written":true,"failedFeeds":[")"_s +
                          trickle + u"\"]}"_s);
            EXPECT_TRUE(r.errors.contains(u"url=" + trickle + u" (" + c.reason + u")"))
                << r.errors.toStdString();
            // The steps below replace the body of the feed itself, which the trickle cases do not
            // do.
            continue;
        }
        putFile(feedPath, c.body);
        // The other guide grows from 2 to 3 programmes so that the total shows it was really
        // loaded again: 5 kept + 3 new = 8, where 7 would mean its old data was still there.
        putFile(otherPath, guide(u"other.tv"_s, 3));
        const WorkerRun r = run(guideJob({feed, other}));
        EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
        EXPECT_EQ(r.lines.value(r.lines.size() - 1),
                  uR"({"v":1,"t":"done","skipped":false,"sqlCount":8,"written":true,"failedFeeds":[")"_s +
                      feed + u"\"]}"_s);
        EXPECT_TRUE(r.errors.contains(u"url=" + feed + u" (" + c.reason + u")")) << r.errors.toStdString();
        EXPECT_EQ(storedProgrammes(), 8);

        // Alone in its job it writes nothing, and says so.
        const WorkerRun alone = run(guideJob({feed}));
        EXPECT_EQ(alone.lines.value(alone.lines.size() - 1),
                  uR"({"v":1,"t":"done","skipped":false,"sqlCount":0,"written":false,"failedFeeds":[")"_s +
                      feed + u"\"]}"_s);
        // The run reported a count of 0, yet the database still holds the 5 programmes of the
        // failed feed and the 3 of the other feed, which this job did not even mention.
        EXPECT_EQ(storedProgrammes(), 8);
    }
}

// Guide URLs that carry an account: fetched as given, stored under keys without the secrets
// (two accounts of one server stay two feeds), so the database file holds none of them.
TEST_F(SyncWorkerProgramTest, CredentialsOfGuideUrlsNeverReachTheDatabase) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    test::NginxServer server;
    // Each guide has 2 programmes under its own channel, a.tv, b.tv or c.tv. b.xml is fetched for
    // two accounts, so the job has four feeds and 4 x 2 = 8 programmes.
    for (const char* name : {"a.xml", "b.xml", "c.xml"})
        putFile(QDir(server.root()).filePath(QString::fromLatin1(name)),
                guide(QString::fromLatin1(name).left(1) + u".tv"_s, 2));
    const QString authority = server.url(u"/"_s).section(u'/', 2, 2);
    const QStringList secrets = {u"UsrInfoPw111"_s, u"QueryPw2222"_s, u"QueryPw3333"_s, u"TokenTk4444"_s};
    const QStringList urls = {
        u"http://joe:"_s + secrets[0] + u"@"_s + authority + u"/a.xml"_s,
        server.url(u"/b.xml?username=joe&password="_s) + secrets[1],
        server.url(u"/b.xml?username=ann&password="_s) + secrets[2],
        server.url(u"/c.xml?region=1&token="_s) + secrets[3],
    };
    const WorkerRun r = run(guideJob(urls));
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(r.lines.value(r.lines.size() - 1),
              uR"({"v":1,"t":"done","skipped":false,"sqlCount":8,"written":true})"_s);
    const QSet<QString> feeds = storedFeeds();
    EXPECT_EQ(feeds.size(), 4);
    // A warm rerun finds every feed under its key.
    const WorkerRun warm = run(guideJob(urls, urls));
    // All 8 programmes are found again although the job gives the full URLs, so the stored keys
    // have to come out the same on every run.
    EXPECT_EQ(warm.lines.value(warm.lines.size() - 1),
              uR"({"v":1,"t":"done","skipped":true,"sqlCount":8,"written":false})"_s);

    // Gathers the raw bytes of every file whose name begins with epg_programs.db, so files kept
    // beside the database are searched too.
    QByteArray bytes;
    for (const QString& file : QDir(appData()).entryList({u"epg_programs.db*"_s}, QDir::Files)) {
        QFile f(QDir(appData()).filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes += f.readAll();
    }
    // With nothing read, the searches below would pass without having checked anything.
    ASSERT_FALSE(bytes.isEmpty());
    for (const QString& secret : secrets) {
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();
        for (const QString& feedKey : feeds)
            EXPECT_FALSE(feedKey.contains(secret)) << feedKey.toStdString();
        EXPECT_FALSE(r.errors.contains(secret)) << r.errors.toStdString();
    }
}

// Data folders that exist as 0755 are made private; the databases in them are 0600.
TEST_F(SyncWorkerProgramTest, ExistingDataFoldersAreMadePrivate) {
    const QString documents = data.path() + u"/zelv"_s;
    ASSERT_TRUE(QDir().mkpath(appData()));
    // The mode is set explicitly because the mode mkpath leaves depends on the umask. Both levels
    // are opened up, so the test shows that the parent folder is tightened too and not only the
    // innermost one.
    for (const QString& folder : {documents, appData()})
        ASSERT_TRUE(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    const WorkerRun r = run(guideJob({writeFile(u"guide.xml"_s, guide(u"one.tv"_s, 1))}));
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(modeOf(documents), 0700);
    EXPECT_EQ(modeOf(appData()), 0700);
    EXPECT_EQ(modeOf(appData() + u"/epg_programs.db"_s), 0600);
}

// A damaged guide database is kept aside and replaced, and the done line names the copy.
TEST_F(SyncWorkerProgramTest, ADamagedGuideDatabaseIsNamedInTheDoneLine) {
    // No run has created the folder yet, and putFile does not create missing folders.
    ASSERT_TRUE(QDir().mkpath(appData()));
    const QByteArray junk = "this was never a database, but it is kept";
    putFile(appData() + u"/epg_programs.db"_s, junk);
    const QString path = writeFile(u"guide.xml"_s, guide(u"one.tv"_s, 3));
    const WorkerRun r = run(guideJob({path}));
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QString done = r.lines.value(r.lines.size() - 1);
    // The re delimiter is needed because the pattern itself contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early. The pattern is anchored at
    // both ends, so an extra key such as failedFeeds would not match, and group 1 captures the
    // name of the copy.
    const QRegularExpression form(
        uR"re(^\{"v":1,"t":"done","skipped":false,"sqlCount":3,"written":true,"damaged":\["(epg_programs\.db\.damaged-\d{8}T\d{6}Z)"\]\}$)re"_s);
    const QRegularExpressionMatch m = form.match(done);
    // The captured name is used to open the copy, so the test cannot go on without a match.
    ASSERT_TRUE(m.hasMatch()) << done.toStdString();
    QFile copy(appData() + u'/' + m.captured(1));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), junk);
    // The next run finds a sound file: nothing to name.
    const WorkerRun again = run(guideJob({path}));
    // The guide is loaded again and not skipped, because the job does not list it as warm; the
    // point here is that the damaged key is gone.
    EXPECT_EQ(again.lines.value(again.lines.size() - 1),
              uR"({"v":1,"t":"done","skipped":false,"sqlCount":3,"written":true})"_s);
}

TEST_F(SyncWorkerProgramTest, XtreamJobsFailCleanlyAndLeakNoSecret) {
    const QByteArray source =
        R"({"id":"x1","name":"Box","type":"xtream","createdAt":"2024-01-01T00:00:00.000Z",)"
        R"("serverUrl":"http://127.0.0.1:9","username":"me","password":")" +
        kSecret.toUtf8() + "\"}";
    const QByteArray guideSource =
        R"({"id":"g1","name":"Guide","type":"xmltv","createdAt":"2024-01-01T00:00:00.000Z"})";
    const QByteArray proxy =
        R"(,"proxy":{"enabled":true,"type":"http","host":"127.0.0.1","port":9,"username":"u",)"
        R"("password":")" +
        kProxySecret.toUtf8() + R"(","routeIptv":true})";
    struct Case {
        const char* name;
        QByteArray job;
        QString error;
    };
    // Each source is readable and each op is known, so reading the job succeeds; it is the pairing
    // of the two that is refused.
    const Case cases[] = {
        {"live job on a guide source", R"({"t":"job","op":"xtreamLive","source":)" + guideSource + "}",
         u"xtreamLive requires an xtream source"_s},
        {"on-demand job on a guide source", R"({"t":"job","op":"xtreamVod","source":)" + guideSource + "}",
         u"xtreamVod requires an xtream source"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkerRun r = run(c.job + "\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.lines, (QStringList{kHello, uR"({"v":1,"t":"error","error":")"_s + c.error + u"\"}"_s}));
        EXPECT_FALSE(r.errors.contains(kSecret)) << r.errors.toStdString();
        EXPECT_FALSE(r.errors.contains(kProxySecret)) << r.errors.toStdString();
        // The same message goes out twice: as the error event on standard output and, with this
        // prefix, in the log.
        EXPECT_TRUE(r.errors.contains(u"worker failed: "_s + c.error)) << r.errors.toStdString();
    }

    // A live job through a proxy that refuses: the real Xtream load fails, naming neither secret.
    const WorkerRun r = run(R"({"t":"job","op":"xtreamLive","source":)" + source + proxy + "}\n");
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_FALSE(r.lines.isEmpty());
    // The text of a failed connection is not fixed here, so only the kind of the line is checked.
    // It has to be the last line, since progress may have been reported before the failure.
    EXPECT_TRUE(r.lines.last().startsWith(uR"({"v":1,"t":"error","error":")"_s))
        << r.lines.last().toStdString();
    // Either secret could slip out through an event or through the log, so both streams are
    // searched for both of them.
    for (const QString& secret : {kSecret, kProxySecret}) {
        EXPECT_FALSE(r.lines.join(u'\n').contains(secret));
        EXPECT_FALSE(r.errors.contains(secret)) << r.errors.toStdString();
    }
}

TEST_F(SyncWorkerProgramTest, TheExampleJobLoadsTheExampleGuide) {
    QFile job(QStringLiteral(ZELV_EXAMPLES_DIR "/guide-job.json"));
    ASSERT_TRUE(job.open(QIODevice::ReadOnly));
    // Every EXAMPLES in the file is replaced by the folder of the examples, so the guide is found
    // wherever the sources lie. Nothing is appended, so the file has to hold the whole job on one
    // line.
    const QByteArray line = job.readAll().replace("EXAMPLES", ZELV_EXAMPLES_DIR);
    const WorkerRun r = run(line);
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // The count is tied to the example guide: adding or removing a programme there changes this
    // number.
    EXPECT_EQ(r.lines.value(r.lines.size() - 1),
              uR"({"v":1,"t":"done","skipped":false,"sqlCount":3,"written":true})"_s);
}

} // namespace
} // namespace zelv
