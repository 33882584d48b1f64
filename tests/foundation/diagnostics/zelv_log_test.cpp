/*
 * Exercises the diagnostic logger end to end on a fake clock and fake timers, with real files in a
 * temporary folder. A line is formatted and redacted, enters the in-memory ring, is echoed to the
 * console callback unless it is a debug line, and waits in a batch until a timer, a full batch or
 * an error hands it to the writer. File work runs asynchronously, so the tests await flush()
 * before they read the disk. The fixture builds one logger at a time from options that borrow its
 * clock, redactor and timers. Route, stall summary and stderr echo are static state shared by all
 * loggers, so the fixture resets them around each test.
 */
#include "foundation/diagnostics/zelv_log.h"

#include "base/zelv_error.h"

#include "foundation/diagnostics/log_files.h"
#include "foundation/diagnostics/log_preferences.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/host/platform_directories.h"
#include "foundation/host/portable_path_provider.h"

#include "support/coro_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <thread>

using namespace zelv;
using zelv::test::runTask;

namespace {

// An in-memory preference store with switchable failures. The fixture holds it by shared pointer,
// so a second logger built in the same test reads what the first one stored.
class FakePreferences final : public LogPreferences {
public:
    std::map<QString, bool> values;
    bool failReads = false;
    bool failWrites = false;
    int writes = 0;

    // An absent key gives nullopt, which differs from a stored false: only nullopt lets the logger
    // use its channel default. As this is a coroutine, the exception travels in the task and
    // surfaces where the caller awaits it.
    QCoro::Task<std::optional<bool>> readBool(QString key) override {
        if (failReads) throw std::runtime_error("store unavailable");
        const auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<bool>(it->second);
    }
    QCoro::Task<> writeBool(QString key, bool value) override {
        // Counted before the failure check, so attempts that throw are included.
        ++writes;
        if (failWrites) throw std::runtime_error("store unavailable");
        values[key] = value;
        co_return;
    }
};

// One call of the console callback, kept so that tests can check which levels are echoed and with
// what text.
struct Echo {
    LogLevel level;
    QString text;
};

// A file that cannot be opened reads as an empty string, the same as an empty file. Tests that
// mean "no such file" therefore check QFileInfo::exists instead.
QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// Creates the parent folders first, so a test can plant log files before any logger has made the
// folder. The ASSERT leaves only this helper on failure; the calling test carries on.
void writeFile(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

class ZelvLogTest : public ::testing::Test {
protected:
    // The microseconds are non-zero on purpose: timestamps then print six fractional digits, as in
    // 18:04:05.123456.
    const DateTime kStart = DateTime::utc(2025, 3, 1, 18, 4, 5, 123, 456);

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ZelvLog::echoToStderr = false;
        ZelvLog::currentRoute.reset();
        ZelvLog::stallSummary = {};
    }
    void TearDown() override {
        // Pending file work is finished before the logger goes, and the logger goes before the
        // clock, timers, redactor and folder it uses.
        if (m_log) runTask(m_log->flush());
        m_log.reset();
        ZelvLog::echoToStderr = false;
        ZelvLog::currentRoute.reset();
        ZelvLog::stallSummary = {};
        // Undoes the zone set by the session header tests, which is process-wide and would
        // otherwise shift later tests.
        DateTime::resetLocalZone();
    }

    // The clock, redactor and timers are passed as plain pointers to fixture members, and the
    // console callback captures the fixture, so a logger built from these options must not outlive
    // it. The channel callbacks describe a stable build with no baked channel and no package name.
    ZelvLogOptions options() {
        return ZelvLogOptions{
            .logFolder = folder(),
            .temporaryFolder = m_dir.path() + u"/tmp",
            .clock = &m_clock,
            .redactor = &m_redactor,
            .timers = &m_timers,
            .preferences = m_prefs,
            .console =
                [this](LogLevel level, const QString& text) {
                    m_echoes.push_back({level, text});
                },
            .session = {},
            .bakedChannel = [] { return std::optional<UpdateChannel>(); },
            .defaultChannel = [] { return UpdateChannel::stable; },
            .packageName = [] { return std::optional<QString>(); },
        };
    }
    // Replaces the fixture's logger, so a reference returned by an earlier call is dangling
    // afterwards. Only the temporary folder is created here, and the result is ignored so that a
    // test can pass a path that cannot be made. The log folder is left to the logger.
    ZelvLog& makeLog(ZelvLogOptions o) {
        QDir().mkpath(o.temporaryFolder);
        if (m_log) runTask(m_log->flush()); // no file work of the old logger outlives it
        m_log = std::make_unique<ZelvLog>(std::move(o));
        return *m_log;
    }
    ZelvLog& makeLog() { return makeLog(options()); }

    QString folder() const { return m_dir.path() + u"/support/logs"; }
    QString file(int n) const { return folder() + u'/' + LogFiles::fileName(n); }
    // Builds the expected text with the clock's present time. Call it before the clock moves on
    // from the moment the line was logged.
    QString line(const QString& levelTag, const QString& message) const {
        return m_clock.nowUtc().toIsoString() + u' ' + levelTag + QStringLiteral(": ") + message;
    }

    QTemporaryDir m_dir;
    FakeClock m_clock{kStart};
    LogRedactor m_redactor;
    // Must be declared after the clock, because members are initialised in declaration order and
    // the timers take a reference to it.
    FakeTimerSource m_timers{m_clock};
    std::shared_ptr<FakePreferences> m_prefs = std::make_shared<FakePreferences>();
    std::vector<Echo> m_echoes;
    std::unique_ptr<ZelvLog> m_log;
};

} // namespace

TEST_F(ZelvLogTest, LineFormat) {
    auto& log = makeLog();
    log.info(u"net", QStringLiteral("GET done"));
    log.warn(u"sync", QStringLiteral("retrying"), QStringLiteral("timeout after 30 s"));
    // With no microseconds left the timestamp shortens to three fractional digits, .124 instead of
    // .124000.
    m_clock.set(DateTime::utc(2025, 3, 1, 18, 4, 5, 124));
    log.capture(QStringLiteral("printed"));
    log.capture(QString()); // nothing
    // The limit of 24 applies before blank lines are dropped. "#0 main", two blanks and "#1 start"
    // use up four, so 20 of the 30 "#n" lines fit, and 22 lines are left once the blanks are gone.
    log.error(u"ui-freeze", QStringLiteral("boom"), std::nullopt,
              QStringLiteral("#0 main\n\n  \n#1 start\n") + QStringLiteral("#n\n").repeated(30));

    const QStringList lines = log.recentLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], u"2025-03-01T18:04:05.123456Z I/net: GET done");
    EXPECT_EQ(lines[1], u"2025-03-01T18:04:05.123456Z W/sync: retrying | timeout after 30 s");
    EXPECT_EQ(lines[2], u"2025-03-01T18:04:05.124Z D/print: printed");
    // The first 24 lines of the trace, blank ones dropped, indented.
    const QString stack =
        QStringLiteral("\n    #0 main\n    #1 start") + QStringLiteral("\n    #n").repeated(20);
    EXPECT_EQ(lines[3], u"2025-03-01T18:04:05.124Z E/ui-freeze: boom" + stack);

    // Debug lines are never echoed; the others are, as recorded.
    ASSERT_EQ(m_echoes.size(), 3u);
    EXPECT_EQ(m_echoes[0].level, LogLevel::Info);
    EXPECT_EQ(m_echoes[1].text, lines[1]);
    EXPECT_EQ(m_echoes[2].level, LogLevel::Error);

    // The debug line is written nevertheless.
    runTask(log.flush());
    EXPECT_EQ(readFile(file(0)), lines.join(u'\n') + u'\n');
}

TEST_F(ZelvLogTest, LinesAndStacksAreRedacted) {
    // A registered secret is replaced wherever it occurs. The two path segments after /live/ and
    // the value after password= are masked without being registered, so three kinds of redaction
    // meet in one entry.
    m_redactor.registerSecret(QStringLiteral("hunter2-pw"));
    auto& log = makeLog();
    log.error(u"net", QStringLiteral("GET http://h/live/u/p/1.ts"), QStringLiteral("auth hunter2-pw refused"),
              QStringLiteral("at login password=abc"));
    const QString expected =
        line(QStringLiteral("E/net"), QStringLiteral("GET http://h/live/***/***/1.ts | auth *** refused")) +
        QStringLiteral("\n    at login password=***");
    EXPECT_EQ(log.recentLines().value(0), expected);
    // Ring, console and file must all receive the redacted text; checking just one of them would
    // miss a leak through another path.
    EXPECT_EQ(m_echoes.at(0).text, expected);
    runTask(log.flush());
    EXPECT_FALSE(readFile(file(0)).contains(QStringLiteral("hunter2")));
}

TEST_F(ZelvLogTest, RingKeepsTheLast500) {
    auto& log = makeLog();
    // Logs 0 to 500, one more than the ring holds, so just the entry "0" is pushed out and "1"
    // becomes the first.
    for (int i = 0; i < 501; ++i)
        log.info(u"t", QString::number(i));
    const QStringList lines = log.recentLines();
    ASSERT_EQ(lines.size(), 500);
    EXPECT_TRUE(lines.first().endsWith(u"I/t: 1"));
    EXPECT_TRUE(lines.last().endsWith(u"I/t: 500"));
}

TEST_F(ZelvLogTest, BatchesWaitForTheOneShotTimer) {
    auto& log = makeLog();
    log.info(u"a", QStringLiteral("one"));
    const QString one = line(QStringLiteral("I/a"), QStringLiteral("one"));
    ASSERT_TRUE(log.flushTimerActive());
    // The first line of a batch starts the 2000 ms timer. After 500 ms the second line joins the
    // batch and 1500 ms remain, so a steady stream of lines cannot postpone the write.
    EXPECT_EQ(m_timers.nextDueInMillis(), 2000);
    m_timers.advance(std::chrono::milliseconds(500));
    log.info(u"a", QStringLiteral("two"));
    const QString two = line(QStringLiteral("I/a"), QStringLiteral("two"));
    EXPECT_EQ(m_timers.nextDueInMillis(), 1500); // the second line does not restart it
    EXPECT_FALSE(QFileInfo::exists(file(0)));

    const int revision = log.revision();
    m_timers.advance(std::chrono::milliseconds(1500));
    // The whole batch raises the revision once, not once per line. This happens when the batch is
    // handed over, before flush() has been awaited.
    EXPECT_EQ(log.revision(), revision + 1);
    EXPECT_FALSE(log.flushTimerActive()); // one shot
    runTask(log.flush());
    EXPECT_EQ(readFile(file(0)), one + u'\n' + two + u'\n');
    // The logger keeps its own count of the file size, which has to agree with the bytes on disk
    // because rotation depends on the size.
    EXPECT_EQ(log.knownSize(), QFileInfo(file(0)).size());

    // The next line starts a new timer.
    log.info(u"a", QStringLiteral("three"));
    EXPECT_TRUE(log.flushTimerActive());
    EXPECT_EQ(m_timers.nextDueInMillis(), 2000);
}

TEST_F(ZelvLogTest, AnErrorOrThe200thLineWritesAtOnce) {
    auto& log = makeLog();
    log.info(u"a", QStringLiteral("before"));
    const int revision = log.revision();
    log.error(u"a", QStringLiteral("failed"));
    // The error takes the waiting "before" line along, which leaves nothing for the timer and puts
    // two lines in the file.
    EXPECT_FALSE(log.flushTimerActive());
    EXPECT_EQ(log.revision(), revision + 1); // handed to the writer already
    runTask(log.flush());
    EXPECT_EQ(readFile(file(0)).count(u'\n'), 2);

    // The count starts afresh after the error's write. 199 lines still wait for the timer, and the
    // next one fills the batch; the file then holds 2 + 200 = 202 lines.
    for (int i = 0; i < 199; ++i)
        log.info(u"b", QString::number(i));
    EXPECT_TRUE(log.flushTimerActive());
    const int before200 = log.revision();
    log.info(u"b", QStringLiteral("199"));
    EXPECT_FALSE(log.flushTimerActive());
    EXPECT_EQ(log.revision(), before200 + 1);
    runTask(log.flush());
    EXPECT_EQ(readFile(file(0)).count(u'\n'), 202);
}

TEST_F(ZelvLogTest, DisabledLoggingTouchesNothing) {
    auto& log = makeLog();
    log.info(u"a", QStringLiteral("kept"));
    runTask(log.setEnabled(false));
    EXPECT_FALSE(log.flushTimerActive()); // the pending line was dropped
    EXPECT_EQ(m_prefs->values[LogPreferences::kLoggingEnabledKey], false);
    m_echoes.clear();
    log.info(u"a", QStringLiteral("x"));
    log.warn(u"a", QStringLiteral("x"));
    log.error(u"a", QStringLiteral("x"));
    // 500 ms is far above the slow threshold, so it is the disabled switch that suppresses this
    // line.
    log.logSlow(u"a", QStringLiteral("x"), 500);
    log.capture(QStringLiteral("x"));
    log.addDesktopEvent(u"focus");
    runTask(log.flush());
    // Disabling drops the batch meant for the file but leaves the ring alone, so the line logged
    // earlier is still there.
    EXPECT_EQ(log.recentLines().size(), 1);
    EXPECT_TRUE(m_echoes.empty());
    EXPECT_FALSE(QFileInfo::exists(file(0)));

    // Back on: recording resumes with the ring as it was.
    runTask(log.setEnabled(true));
    log.info(u"a", QStringLiteral("again"));
    EXPECT_EQ(log.recentLines().size(), 2);
}

TEST_F(ZelvLogTest, RotatesAtOneMebibyte) {
    // The stamps are a minute old so that pruning by age leaves these files alone and only
    // rotation can move them.
    const QString recent = m_clock.nowUtc().addSeconds(-60).toIsoString() + QStringLiteral(" I/x: ");
    // The prefix has 33 characters and the newline is one more, so the file starts 100 - 33 - 1 =
    // 66 bytes below the limit. The error line appended below takes 27 + 8 + 120 + 1 = 156 bytes
    // and carries it 90 bytes past.
    writeFile(file(0), recent + QString(int(LogFiles::kRotateBytes) - 100, u'a') + u'\n');
    for (int n = 1; n < LogFiles::kFileCount; ++n)
        writeFile(file(n), recent + QString::number(n) + u'\n');
    auto& log = makeLog();

    log.error(u"big", QString(120, u'b'));
    runTask(log.flush());
    // Rotation follows the append: the line that crosses the limit stays at the end of the old
    // file, which becomes number 1, and file 0 does not exist until the next write.
    EXPECT_FALSE(QFileInfo::exists(file(0)));
    EXPECT_TRUE(readFile(file(1)).endsWith(QString(120, u'b') + u'\n'));
    EXPECT_EQ(readFile(file(2)), recent + u"1\n");
    EXPECT_EQ(readFile(file(3)), recent + u"2\n");
    EXPECT_EQ(readFile(file(4)), recent + u"3\n"); // the old fourth file is gone
    EXPECT_EQ(log.knownSize(), 0);

    log.error(u"next", QStringLiteral("fresh"));
    runTask(log.flush());
    EXPECT_EQ(readFile(file(0)), line(QStringLiteral("E/next"), QStringLiteral("fresh")) + u'\n');
}

TEST_F(ZelvLogTest, PrunesAtStartAndAtMostHourlyAfterAppends) {
    // 25 hours is past the age limit and one hour is within it. The indented stack line has no
    // timestamp of its own and goes with the entry above it.
    const QString old = m_clock.nowUtc().addSeconds(-25 * 3600).toIsoString() + QStringLiteral(" I/x: old\n");
    const QString fresh = m_clock.nowUtc().addSeconds(-3600).toIsoString() + QStringLiteral(" I/x: fresh\n");
    writeFile(file(0), old + QStringLiteral("    stack of old\n") + fresh);
    writeFile(file(2), old);
    auto& log = makeLog();
    runTask(log.start());
    runTask(log.flush()); // the start-up prune is on the write chain
    EXPECT_EQ(readFile(file(0)), fresh);
    // A file left with no entries is deleted, not kept empty.
    EXPECT_FALSE(QFileInfo::exists(file(2)));

    // Within the hour an append does not prune.
    writeFile(file(1), old);
    // Half an hour after the start-up prune. The error forces an append at once, so the planted
    // old file shows whether that append pruned.
    m_clock.advanceSeconds(30 * 60);
    log.error(u"a", QStringLiteral("one"));
    runTask(log.flush());
    EXPECT_TRUE(QFileInfo::exists(file(1)));

    // An hour after the last prune it does.
    m_clock.advanceSeconds(30 * 60);
    log.error(u"a", QStringLiteral("two"));
    runTask(log.flush());
    EXPECT_FALSE(QFileInfo::exists(file(1)));
    // Pruning rewrites files, so the tracked size must be brought up to date with the result.
    EXPECT_EQ(log.knownSize(), QFileInfo(file(0)).size());
}

TEST_F(ZelvLogTest, ExportReadsTheRecentFilesOrFallsBackToTheRing) {
    auto& log = makeLog();
    // No files: the ring's lines.
    log.info(u"a", QStringLiteral("in memory"));
    // Empties the ring too, so "in memory" cannot turn up in the export checked below.
    runTask(log.clear());
    log.info(u"a", QStringLiteral("ring only"));
    // Drops the waiting batch before it is written. With no files on disk the export falls back to
    // the ring, whose lines are joined without a final newline, unlike the text of a file.
    runTask(log.setEnabled(false)); // nothing reaches the files
    EXPECT_EQ(runTask(log.exportText()), line(QStringLiteral("I/a"), QStringLiteral("ring only")));
    runTask(log.setEnabled(true));

    // 90000 s is 25 hours, past the age limit, while the 7200 s of the next entry is two hours and
    // stays.
    const QString old = m_clock.nowUtc().addSeconds(-90000).toIsoString() + QStringLiteral(" I/x: stale\n");
    const QString older =
        m_clock.nowUtc().addSeconds(-7200).toIsoString() + QStringLiteral(" I/x: archived\n");
    writeFile(file(1), old + older);
    // Recent enough to survive pruning, so its absence from the export shows that only files 1 and
    // 0 are read.
    writeFile(file(2), m_clock.nowUtc().toIsoString() + QStringLiteral(" I/x: not exported\n"));
    log.info(u"a", QStringLiteral("current"));
    const QString text = runTask(log.exportText());
    // File 1 comes before file 0, which puts the older entries first. The "current" line was still
    // waiting for the timer, so the export has to write out the pending batch before reading.
    EXPECT_EQ(text, older + line(QStringLiteral("I/a"), QStringLiteral("current")) + u'\n');
    EXPECT_EQ(readFile(file(1)), older); // the export pruned first

    const QString path = runTask(log.exportShareFile());
    EXPECT_EQ(path, m_dir.path() + u"/tmp/zelv-diagnostics.log");
    EXPECT_EQ(readFile(path), text);
}

TEST_F(ZelvLogTest, ExportKeepsTheLastCharactersAndWritesAPlaceholderWhenEmpty) {
    auto& log = makeLog();
    EXPECT_EQ(readFile(runTask(log.exportShareFile())), u"(empty log)\n");

    const QString stamp = m_clock.nowUtc().toIsoString() + QStringLiteral(" I/x: ");
    QString big;
    // Goes at least 1000 characters over the limit, so the export has to cut. The text is plain
    // ASCII, where characters and bytes count the same.
    while (big.size() < ZelvLog::kExportMaxChars + 1000)
        big += stamp + QString(200, u'z') + u'\n';
    big += stamp + QStringLiteral("last\n");
    writeFile(file(0), big);
    const QString text = runTask(log.exportText());
    // The cut is made at the front and by exact length, so the first exported line may be a
    // partial one; the newest entry survives.
    EXPECT_EQ(text.size(), ZelvLog::kExportMaxChars);
    EXPECT_TRUE(text.endsWith(u"last\n"));
}

TEST_F(ZelvLogTest, ExportShareFileReportsWriteFailures) {
    writeFile(m_dir.path() + u"/blocker", QStringLiteral("a file, not a folder"));
    auto o = options();
    // A regular file stands where the parent folder should be, so the folder cannot be created and
    // the write must fail. The error has to reach the caller, who would otherwise be given a path
    // to nothing.
    o.temporaryFolder = m_dir.path() + u"/blocker/tmp";
    auto& log = makeLog(o);
    EXPECT_THROW(runTask(log.exportShareFile()), ZelvError);
}

namespace {
// Installs a folder provider for one test and restores the standard one after it.
struct InstalledDirectories {
    explicit InstalledDirectories(std::shared_ptr<const PlatformDirectories> provider) {
        PlatformDirectories::install(std::move(provider));
    }
    // Runs even when a failed ASSERT leaves the test early, so a provider cannot leak into the
    // next test.
    ~InstalledDirectories() { PlatformDirectories::install(nullptr); }
};
} // namespace

TEST_F(ZelvLogTest, LogsGoToTheSupportFolderAndTheExportToTheTemporaryOne) {
    // One provider with the folders expected from it: support is the parent of the log folder,
    // temporary is where the export goes.
    struct Case {
        const char* name;
        std::shared_ptr<const PlatformDirectories> provider;
        QString support;
        QString temporary;
    };
    const QString root = m_dir.path() + u"/portable/data";
    const QString app = m_dir.path() + u"/app";
    const Case cases[] = {
        {"portable root", std::make_shared<PortablePathProvider>(root), root + u"/support", root + u"/tmp"},
        {"injected folders",
         std::make_shared<StandardPlatformDirectories>(
             StandardPlatformDirectories::Roots{.documents = app,
                                                .support = app + u"/support",
                                                .cache = app + u"/cache",
                                                .temporary = app + u"/tmp"}),
         app + u"/support", app + u"/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InstalledDirectories installed(c.provider);
        auto o = options();
        // With both folders empty the logger has to ask the installed provider, so the provider
        // must be in place before makeLog is called.
        o.logFolder.clear();
        o.temporaryFolder.clear();
        auto& log = makeLog(std::move(o));
        log.error(u"a", QStringLiteral("to the file"));
        runTask(log.flush());

        const QString logs = c.support + u"/logs";
        EXPECT_EQ(log.logFolder(), logs);
        EXPECT_TRUE(readFile(logs + u"/zelv.log").contains(u"E/a: to the file"));
        // The mask keeps the owner, group and other bits and leaves out the ones Qt reports for
        // the current user. Equality therefore also demands that group and other have no access:
        // 0700 for the folder and, below, 0600 for the export.
        EXPECT_EQ(QFileInfo(logs).permissions() & QFileDevice::Permissions(0x7077),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Never in the shared temporary folder.
        EXPECT_NE(QFileInfo(logs).absolutePath(), QDir::tempPath());
        EXPECT_FALSE(logs.startsWith(QDir::tempPath() + u"/logs"));
        EXPECT_EQ(runTask(log.directoryPath()), logs);

        const QString exported = runTask(log.exportShareFile());
        EXPECT_EQ(exported, c.temporary + u"/zelv-diagnostics.log");
        EXPECT_TRUE(readFile(exported).contains(u"E/a: to the file"));
        EXPECT_EQ(QFileInfo(exported).permissions() & QFileDevice::Permissions(0x7077),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        runTask(log.flush());
        // The logger is destroyed while its provider is still installed; the provider is removed
        // at the end of this loop pass.
        m_log.reset();
    }
}

TEST_F(ZelvLogTest, WithoutASupportFolderNothingIsWrittenAnywhere) {
    writeFile(m_dir.path() + u"/blocker", QStringLiteral("a file, not a folder"));
    // All the roots lie on or below a regular file, so no folder can be created for logs or
    // exports.
    const InstalledDirectories installed(std::make_shared<StandardPlatformDirectories>(
        StandardPlatformDirectories::Roots{.documents = m_dir.path() + u"/blocker",
                                           .support = m_dir.path() + u"/blocker/support",
                                           .cache = m_dir.path() + u"/blocker/cache",
                                           .temporary = m_dir.path() + u"/blocker/tmp"}));
    auto o = options();
    o.logFolder.clear();
    o.temporaryFolder.clear();
    auto& log = makeLog(std::move(o));
    log.error(u"a", QStringLiteral("kept in memory"));
    runTask(log.flush());
    EXPECT_EQ(log.logFolder(), QString());
    // No value means there is no file to measure, which is distinct from the 0 known after a clear
    // or a rotation.
    EXPECT_FALSE(log.knownSize().has_value());
    EXPECT_EQ(runTask(log.directoryPath()), QString());
    EXPECT_EQ(runTask(log.diskUsage()), 0);
    // Reading falls back to the ring, but the share file needs a real folder and so fails with an
    // error.
    EXPECT_TRUE(runTask(log.exportText()).endsWith(u"E/a: kept in memory"));
    EXPECT_THROW(runTask(log.exportShareFile()), ZelvError);
    runTask(log.clear());
    // The planted blocker is still the only entry, so neither logging, exporting nor clearing
    // created anything beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("blocker")});
    m_log.reset();
}

TEST_F(ZelvLogTest, DiskUsageClearAndDirectory) {
    auto& log = makeLog();
    EXPECT_EQ(runTask(log.directoryPath()), folder());
    log.error(u"a", QStringLiteral("x"));
    runTask(log.flush());
    writeFile(file(3), QStringLiteral("12345"));
    // Usage sums the rotated files as well as the current one: the five bytes planted in file 3
    // are added to the size of file 0.
    EXPECT_EQ(runTask(log.diskUsage()), QFileInfo(file(0)).size() + 5);

    const int revision = log.revision();
    runTask(log.clear());
    EXPECT_EQ(log.revision(), revision + 1);
    EXPECT_TRUE(log.recentLines().isEmpty());
    EXPECT_EQ(runTask(log.diskUsage()), 0);
    EXPECT_EQ(log.knownSize(), 0);
}

TEST_F(ZelvLogTest, SessionHeader) {
    // 5 * 3600 + 1800 = 19800 seconds, which the header reports as 330 minutes.
    DateTime::setLocalZoneForTesting(QTimeZone(5 * 3600 + 1800));
    auto o = options();
    o.session = {.hostLabel = QStringLiteral("Android"),
                 .distributionLabel = QStringLiteral("Sideload"),
                 .osName = QStringLiteral("linux"),
                 .osVersion = QStringLiteral("Debian 12"),
                 .localeName = QStringLiteral("en_GB"),
                 .isTvShell = [] { return true; }};
    auto& log = makeLog(o);
    runTask(log.writeHeader(QStringLiteral("1.4.0"), QStringLiteral("77")));
    EXPECT_EQ(
        log.recentLines().value(0),
        line(QStringLiteral("I/session"),
             QStringLiteral("ZELV 1.4.0 (77) host=Android channel=Sideload update=stable verboseHitch=false "
                            "os=linux Debian 12 tv=true locale=en_GB tzOffset=330m")));

    // A package name ending in ".dev" means the dev channel, unless the build fixes one.
    runTask(log.writeHeader(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("app.zelv.dev")));
    EXPECT_TRUE(log.recentLines().value(1).contains(u" update=dev "));
    o.bakedChannel = [] { return std::optional<UpdateChannel>(UpdateChannel::stable); };
    // Destroys the logger that "log" refers to, so only "baked" may be used from here on. The
    // baked stable channel must win over the package name ending in .dev.
    auto& baked = makeLog(o);
    runTask(baked.writeHeader(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("app.zelv.dev")));
    EXPECT_TRUE(baked.recentLines().value(0).contains(u" update=stable "));
}

TEST_F(ZelvLogTest, NegativeZoneOffsetTruncatesTowardZero) {
    // -(10800 + 1800) = -12600 seconds, or -210 minutes, with the sign kept in the header.
    DateTime::setLocalZoneForTesting(QTimeZone(-(3 * 3600 + 30 * 60)));
    auto o = options();
    o.session.osVersion = QStringLiteral("v");
    o.session.localeName = QStringLiteral("l");
    auto& log = makeLog(o);
    runTask(log.writeHeader(QStringLiteral("1"), QStringLiteral("2")));
    EXPECT_TRUE(log.recentLines().value(0).endsWith(u" tzOffset=-210m"));
}

TEST_F(ZelvLogTest, SlowThresholds) {
    auto& log = makeLog();
    struct Case {
        int64_t elapsed;
        std::optional<int64_t> threshold;
        bool verbose;
        bool logged;
    };
    // Without an explicit threshold the limit is 50 ms, or 16 ms in verbose hitch mode, and a
    // value equal to the limit is logged. An explicit threshold replaces both: 49 ms passes a
    // limit of 49, while 60 ms fails a limit of 100 even in verbose mode.
    const Case cases[] = {
        {49, std::nullopt, false, false}, {50, std::nullopt, false, true}, {16, std::nullopt, true, true},
        {15, std::nullopt, true, false},  {49, 49, false, true},           {60, 100, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        runTask(log.setVerboseHitch(c.verbose));
        // Taken after the mode is set, because a change of mode logs a line of its own that would
        // upset the difference.
        const auto before = log.recentLines().size();
        log.logSlow(u"db", QStringLiteral("query"), c.elapsed, c.threshold);
        EXPECT_EQ(log.recentLines().size() - before, c.logged ? 1 : 0);
    }
}

TEST_F(ZelvLogTest, DesktopEventsAreRateLimited) {
    auto& log = makeLog();
    log.addDesktopEvent(u"focus");
    // One millisecond short of the one-second gap, so "blur" is dropped. The dropped event does
    // not restart the gap: "maximize" is accepted 1000 ms after "focus", though only 1 ms after
    // "blur".
    m_clock.advanceMillis(999);
    log.addDesktopEvent(u"blur");
    m_clock.advanceMillis(1);
    log.addDesktopEvent(u"maximize", QStringLiteral("screen 1"));
    // Well past the gap, so the rate limit cannot be the reason why "resize" is left out.
    m_clock.advanceMillis(5000);
    log.addDesktopEvent(u"resize", QStringLiteral("1280x720")); // only in verbose hitch mode
    QStringList lines = log.recentLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(u"I/desktop: focus"));
    EXPECT_TRUE(lines[1].endsWith(u"I/desktop: maximize screen 1"));

    runTask(log.setVerboseHitch(true));
    m_clock.advanceMillis(1000);
    log.addDesktopEvent(u"resize", QStringLiteral("1280x720"));
    EXPECT_TRUE(log.recentLines().last().endsWith(u"I/desktop: resize 1280x720"));
}

TEST_F(ZelvLogTest, HitchSummary) {
    auto& log = makeLog();
    log.addJank(80); // not counted outside verbose hitch mode
    EXPECT_FALSE(log.hitchTimerActive());
    runTask(log.setVerboseHitch(true));
    ASSERT_TRUE(log.hitchTimerActive());
    EXPECT_TRUE(log.recentLines().last().endsWith(
        u"I/hitch: verbose on threshold=16ms (not a stack sampler; extra journal volume)"));

    // Silent without janks, notifies or slow tags, even with blamed stalls.
    ZelvLog::stallSummary = [](int max) { return QStringLiteral("build x%1").arg(max); };
    const auto count = log.recentLines().size();
    m_timers.advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(log.recentLines().size(), count);
    EXPECT_TRUE(log.hitchTimerActive()); // it repeats

    ZelvLog::currentRoute = QStringLiteral("/live");
    // The worst value is the maximum, 70, not the sum. The earlier jank of 80 was reported outside
    // verbose mode and must appear neither in the count nor in the maximum.
    log.addJank(40);
    log.addJank(70);
    log.addNotify();
    // Ten tags go in and eight come out in order of arrival: the oldest, "a" and the first "b",
    // are gone, and the later "b" stands last.
    for (const char16_t* t : {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"b"})
        log.addSlowTag(t);
    m_timers.advance(std::chrono::milliseconds(4999));
    EXPECT_FALSE(log.recentLines().last().contains(u"summary"));
    m_timers.advance(std::chrono::milliseconds(1)); // every 5 s
    // The "x4" comes from the hook, which repeats the maximum it was given, so it shows that the
    // logger asks for at most four stalls.
    EXPECT_TRUE(log.recentLines().last().endsWith(u"I/hitch: summary 5s janks=2 worst=70ms notifies=1 "
                                                  u"tags=c,d,e,f,g,h,i,b stalls=build x4 route=/live"));

    // Counters start again; no hook and no route give "-".
    ZelvLog::stallSummary = {};
    ZelvLog::currentRoute.reset();
    log.addNotify();
    // Produces the summary directly, without waiting for the timer. The single notify is enough to
    // make it speak, and the zero janks show that the previous summary reset the counters.
    log.emitHitchSummary();
    EXPECT_TRUE(log.recentLines().last().endsWith(
        u"I/hitch: summary 5s janks=0 worst=0ms notifies=1 tags=- stalls=- route=-"));

    runTask(log.setVerboseHitch(false));
    EXPECT_FALSE(log.hitchTimerActive());
    EXPECT_TRUE(log.recentLines().last().endsWith(u"I/hitch: verbose off threshold=40ms"));
    EXPECT_EQ(m_prefs->values[LogPreferences::kVerboseHitchKey], false);
}

TEST_F(ZelvLogTest, SameVerboseValueWritesAndStoresNothing) {
    auto& log = makeLog();
    const int revision = log.revision();
    // Verbose mode is already off by default on the stable channel, so this call changes nothing
    // and must not log, store or notify.
    runTask(log.setVerboseHitch(false));
    EXPECT_TRUE(log.recentLines().isEmpty());
    EXPECT_EQ(m_prefs->writes, 0);
    EXPECT_EQ(log.revision(), revision);
}

TEST_F(ZelvLogTest, RecentTagsBrief) {
    auto& log = makeLog();
    EXPECT_EQ(log.tagsBrief(), u"-");
    log.info(u"sync", QStringLiteral("x"));
    log.warn(u"epg", QStringLiteral("y"));
    EXPECT_EQ(log.tagsBrief(), u"I/sync,W/epg");
    for (const char16_t* t : {u"a", u"b", u"c", u"d", u"e"})
        log.info(t, QStringLiteral("m"));
    log.error(u"ui-freeze", QStringLiteral("z"));
    // Eight lines have been logged and the brief shows the last six, oldest first, so sync and epg
    // have dropped out.
    EXPECT_EQ(log.tagsBrief(), u"I/a,I/b,I/c,I/d,I/e,E/ui-freeze");
}

TEST_F(ZelvLogTest, StartRestoresTheStoredSwitches) {
    m_prefs->values[LogPreferences::kVerboseHitchKey] = true;
    auto& log = makeLog();
    log.info(u"a", QStringLiteral("early"));
    runTask(log.start());
    // Awaited separately from start(), so that the stored verbose switch is known to be loaded
    // before it is checked.
    runTask(log.ensureVerboseHitchReady());
    EXPECT_TRUE(log.verboseHitch());
    EXPECT_TRUE(log.hitchTimerActive());
    EXPECT_TRUE(log.enabled());

    m_prefs->values[LogPreferences::kLoggingEnabledKey] = false;
    auto& off = makeLog();
    off.info(u"a", QStringLiteral("early"));
    runTask(off.start());
    EXPECT_FALSE(off.enabled());
    // A stored "off" also discards what was recorded before start(), ring and waiting batch alike.
    // Switching off with setEnabled(false) keeps the ring.
    EXPECT_TRUE(off.recentLines().isEmpty());
    EXPECT_FALSE(off.flushTimerActive());
}

TEST_F(ZelvLogTest, VerboseDefaultFollowsTheChannelAndSurvivesStoreFailures) {
    auto o = options();
    o.packageName = [] { return std::optional<QString>(QStringLiteral("app.zelv.dev")); };
    auto& log = makeLog(o);
    runTask(log.start());
    runTask(log.ensureVerboseHitchReady());
    EXPECT_TRUE(log.verboseHitch()); // absent key: the package's dev channel

    m_prefs->failReads = true;
    m_prefs->failWrites = true;
    o.defaultChannel = [] { return UpdateChannel::dev; };
    auto& failing = makeLog(o);
    // Already on before start(), so the channel default applies as soon as the logger is built.
    // The failing read then leaves it in place.
    EXPECT_TRUE(failing.verboseHitch());
    // runTask passes exceptions on to the test, so this call and the next also show that store
    // failures stay inside the logger.
    runTask(failing.start());
    runTask(failing.setEnabled(false)); // the failed store leaves the switch as set
    EXPECT_FALSE(failing.enabled());
    EXPECT_TRUE(failing.verboseHitch());
}

TEST_F(ZelvLogTest, ARecentUserChoiceWinsOverTheStoredOne) {
    m_prefs->values[LogPreferences::kVerboseHitchKey] = true;
    auto& log = makeLog();
    // Set before start() reads the store, which was prepared with the opposite value; loading it
    // must not undo the choice.
    runTask(log.setVerboseHitch(false));
    runTask(log.start());
    runTask(log.ensureVerboseHitchReady());
    EXPECT_FALSE(log.verboseHitch());
}

TEST_F(ZelvLogTest, RevisionListeners) {
    auto& log = makeLog();
    int calls = 0;
    const int id = log.addRevisionListener([&] { ++calls; });
    runTask(log.setVerboseHitch(true));
    log.error(u"a", QStringLiteral("x"));
    // One call comes from the change of mode and one from the error, which is handed to the writer
    // at once.
    EXPECT_EQ(calls, 2);
    // The listener refers to a local variable, while the logger lives until TearDown, so it has to
    // be removed before the test returns. The clear below would otherwise make a third call.
    log.removeRevisionListener(id);
    runTask(log.clear());
    EXPECT_EQ(calls, 2);
}

TEST_F(ZelvLogTest, LowerLayersLogThroughTheHook) {
    auto& log = makeLog();
    log.installAsLogHandler();
    logW(u"models", QStringLiteral("skipped a malformed cast member"));
    std::thread worker([] { logI(u"worker", QStringLiteral("from a worker thread")); });
    worker.join();
    // Lines from the logger's own thread are recorded at once, but a worker's line is queued.
    // Joining the thread ensures it has been posted, and this call delivers it.
    QCoreApplication::processEvents(); // the worker's line is handed to the loop
    const QStringList lines = log.recentLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], line(QStringLiteral("W/models"), QStringLiteral("skipped a malformed cast member")));
    EXPECT_EQ(lines[1], line(QStringLiteral("I/worker"), QStringLiteral("from a worker thread")));

    // Once the logger is gone the hook falls back to Qt's output.
    runTask(log.flush());
    m_log.reset();
    // Reaches the hook after its logger was destroyed, so it must not touch the old object.
    logI(u"models", QStringLiteral("after"));
}

TEST_F(ZelvLogTest, TheSyncWorkerEchoesToStandardErrorAndWritesNoFiles) {
    // Set before the logger is built and started, as a worker process would have it. TearDown
    // switches it off again.
    ZelvLog::echoToStderr = true;
    auto& log = makeLog();
    runTask(log.start());
    log.error(u"sync", QStringLiteral("failed"));
    log.info(u"sync", QStringLiteral("progress"));
    runTask(log.flush());
    EXPECT_FALSE(log.flushTimerActive());
    EXPECT_EQ(m_echoes.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(file(0)));
    // Two lines joined without a final newline contain one line break.
    EXPECT_EQ(runTask(log.exportText()).count(u'\n'), 1); // the ring
}

TEST(ZelvLogInstance, StaticOperationsUseTheProcessWideLogger) {
    // This logger is shared by the whole process and outlives the test, so it may hold lines from
    // elsewhere. The checks below look only at the last line and the last tag.
    auto& log = ZelvLog::instance();
    EXPECT_EQ(&log, &ZelvLog::instance());
    std::vector<QString> echoed;
    QTemporaryDir logs;
    ZelvLogOptions o;
    o.logFolder = logs.path();
    // Captures a local vector by reference, so this callback must be replaced before the test
    // returns.
    o.console = [&](LogLevel, const QString& text) { echoed.push_back(text); };
    log.configure(std::move(o));
    ZelvLog::i(u"tag", QStringLiteral("static info"));
    EXPECT_TRUE(log.recentLines().last().endsWith(u"I/tag: static info"));
    EXPECT_EQ(ZelvLog::recentTagsBrief().right(5), u"I/tag");
    // Awaited while the temporary folder still exists, so the waiting line is dropped and no file
    // work is left for later.
    runTask(log.clear());
    ZelvLogOptions quiet;
    quiet.logFolder = logs.path();
    // Captures nothing, so it stays valid after the locals of this test are gone.
    quiet.console = [](LogLevel, const QString&) {};
    log.configure(std::move(quiet));
}
