#include "foundation/diagnostics/log_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelv;

namespace {

// Owner, group and other bits (Qt also reports the current user's, which repeat the owner's).
const QFileDevice::Permissions kOwnerGroupOther(0x7077);
const int64_t kCutoff = DateTime::utc(2025, 3, 1, 12).millis();

QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

void writeText(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

} // namespace

TEST(LogFiles, LineTimestamp) {
    struct Case {
        const char16_t* line;
        std::optional<int64_t> millis;
    };
    const Case cases[] = {
        {u"2025-03-01T12:00:00.000Z I/a: x", DateTime::utc(2025, 3, 1, 12).millis()},
        {u"2025-03-01T12:00:00Z I/a: x", DateTime::utc(2025, 3, 1, 12).millis()}, // blank at 20
        {u"2025-03-01T13:00:00+01:00 I/a: x", DateTime::utc(2025, 3, 1, 12).millis()},
        {u"2025-03-01 12:00 I/a: x", std::nullopt},    // first blank before 20
        {u"    at frame (file.cpp:12)", std::nullopt}, // stack line
        {u"", std::nullopt},
        {u"x2025-03-01T12:00:00.000Z I/a: x", std::nullopt},
        {u"2025-03-01Tab:cd:ef.000Zxx I/a: x", std::nullopt}, // unparsable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.line).toStdString());
        const auto t = LogFiles::lineTimestamp(QString::fromUtf16(c.line));
        ASSERT_EQ(t.has_value(), c.millis.has_value());
        if (t) {
            EXPECT_EQ(t->millis(), *c.millis);
            EXPECT_TRUE(t->isUtc());
        }
    }
}

TEST(LogFiles, KeepRecent) {
    struct Case {
        const char* name;
        const char16_t* text;
        const char16_t* kept;
    };
    const Case cases[] = {
        {"empty", u"", u""},
        {"all recent", u"2025-03-01T12:00:00.000Z I/a: new\n", u"2025-03-01T12:00:00.000Z I/a: new\n"},
        {"all old", u"2025-03-01T11:59:59.999Z I/a: old\n", u""},
        {"stack lines follow their line",
         u"2025-03-01T11:00:00.000Z E/a: old\n    at f\n2025-03-01T12:30:00.000Z E/b: new\n    at g\n",
         u"2025-03-01T12:30:00.000Z E/b: new\n    at g\n"},
        {"lines before the first timed line are kept", u"header\n2025-03-01T11:00:00.000Z I/a: old\n",
         u"header\n"},
        {"missing final newline is added", u"2025-03-01T13:00:00.000Z I/a: x",
         u"2025-03-01T13:00:00.000Z I/a: x\n"},
        {"short-stamped line is untimed",
         u"2025-03-01T11:00:00.000Z I/a: old\n2025-03-01 13:00 I/b: follows\n", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogFiles::keepRecent(QString::fromUtf16(c.text), kCutoff), QString::fromUtf16(c.kept));
    }
}

TEST(LogFiles, PruneDeletesRewritesAndReportsSize) {
    QTemporaryDir dir;
    const QString f = dir.path();
    const QString oldLine = QStringLiteral("2025-03-01T10:00:00.000Z I/a: old\n");
    const QString newLine = QStringLiteral("2025-03-01T12:10:00.000Z I/a: new\n");
    writeText(f + u"/zelv.log", oldLine + newLine);
    writeText(f + u"/zelv.1.log", oldLine);
    writeText(f + u"/zelv.2.log", newLine);

    const int64_t size = LogFiles::prune(f, kCutoff);
    EXPECT_EQ(readAll(f + u"/zelv.log"), newLine);
    EXPECT_EQ(size, newLine.toUtf8().size());
    EXPECT_FALSE(QFileInfo::exists(f + u"/zelv.1.log"));
    EXPECT_EQ(readAll(f + u"/zelv.2.log"), newLine);

    // A file that is not UTF-8 is left alone.
    QFile bad(f + u"/zelv.3.log");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\xff\xfe old bytes\n");
    bad.close();
    LogFiles::prune(f, kCutoff);
    EXPECT_TRUE(QFileInfo::exists(f + u"/zelv.3.log"));

    // A deleted current file reports 0.
    writeText(f + u"/zelv.log", oldLine);
    EXPECT_EQ(LogFiles::prune(f, kCutoff), 0);
    EXPECT_FALSE(QFileInfo::exists(f + u"/zelv.log"));
}

TEST(LogFiles, RotateShiftsFilesAndDropsTheOldest) {
    QTemporaryDir dir;
    const QString f = dir.path();
    for (int n = 0; n < LogFiles::kFileCount; ++n)
        writeText(f + u'/' + LogFiles::fileName(n), QString::number(n));
    LogFiles::rotate(f);
    EXPECT_FALSE(QFileInfo::exists(f + u"/zelv.log"));
    EXPECT_EQ(readAll(f + u"/zelv.1.log"), u"0");
    EXPECT_EQ(readAll(f + u"/zelv.2.log"), u"1");
    EXPECT_EQ(readAll(f + u"/zelv.3.log"), u"2");
    EXPECT_EQ(readAll(f + u"/zelv.4.log"), u"3"); // "4" is gone

    // Gaps are fine.
    QFile::remove(f + u"/zelv.2.log");
    writeText(f + u"/zelv.log", QStringLiteral("new"));
    LogFiles::rotate(f);
    EXPECT_EQ(readAll(f + u"/zelv.1.log"), u"new");
    EXPECT_EQ(readAll(f + u"/zelv.2.log"), u"0");
    EXPECT_FALSE(QFileInfo::exists(f + u"/zelv.3.log"));
    EXPECT_EQ(readAll(f + u"/zelv.4.log"), u"2");
}

TEST(LogFiles, AppendCreatesPrivateFilesAndRotatesAtOneMebibyte) {
    QTemporaryDir dir;
    const QString f = dir.path() + u"/support/logs";
    const QByteArray line = "2025-03-01T12:30:00.000Z I/a: line\n";

    auto r = LogFiles::append(
        {.folder = f, .bytes = line, .knownSize = std::nullopt, .prune = false, .cutoffMillis = kCutoff});
    EXPECT_EQ(r.knownSize, line.size());
    EXPECT_FALSE(r.pruned);
    EXPECT_EQ(QFileInfo(f + u"/zelv.log").permissions() & kOwnerGroupOther,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(f).permissions() & kOwnerGroupOther,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The known size decides; the batch that reaches 1 MiB rotates.
    r = LogFiles::append({.folder = f,
                          .bytes = line,
                          .knownSize = LogFiles::kRotateBytes - line.size(),
                          .prune = false,
                          .cutoffMillis = kCutoff});
    EXPECT_EQ(r.knownSize, 0);
    EXPECT_TRUE(r.pruned);
    EXPECT_FALSE(QFileInfo::exists(f + u"/zelv.log"));
    EXPECT_EQ(readAll(f + u"/zelv.1.log"), QString::fromUtf8(line + line));

    // Failure: the folder is a file.
    const QString blocked = dir.path() + u"/file";
    writeText(blocked, QStringLiteral("x"));
    r = LogFiles::append(
        {.folder = blocked, .bytes = line, .knownSize = 5, .prune = false, .cutoffMillis = kCutoff});
    EXPECT_FALSE(r.knownSize.has_value());
}

TEST(LogFiles, EveryFolderMadeIsPrivateWhateverTheUmask) {
    QTemporaryDir dir;
    const mode_t previous = ::umask(022);
    const auto r = LogFiles::append({.folder = dir.path() + u"/a/b/logs",
                                     .bytes = "2025-03-01T12:30:00.000Z I/a: line\n",
                                     .knownSize = std::nullopt,
                                     .prune = false,
                                     .cutoffMillis = kCutoff});
    ::umask(previous);
    EXPECT_TRUE(r.knownSize.has_value());
    for (const char* folder : {"/a", "/a/b", "/a/b/logs"})
        EXPECT_EQ(modeOf(dir.path() + QLatin1StringView(folder)), 0700) << folder;
    EXPECT_EQ(modeOf(dir.path() + u"/a/b/logs/zelv.log"), 0600);
}

TEST(LogFiles, UnsafeFoldersAndPlantedLinksAreRefused) {
    const QByteArray line = "2025-03-01T12:30:00.000Z I/a: line\n";
    struct Case {
        const char* name;
        std::function<bool(const QString& folder)> plant; // false: can't be planted here
    } cases[] = {
        {"folder writable by everyone",
         [](const QString& f) { return ::chmod(QFile::encodeName(f).constData(), 0777) == 0; }},
        {"folder writable by the group",
         [](const QString& f) { return ::chmod(QFile::encodeName(f).constData(), 0770) == 0; }},
        {"folder of another user",
         [](const QString& f) {
             // Only root can give a folder away.
             return ::geteuid() == 0 && ::chown(QFile::encodeName(f).constData(), 65534, 65534) == 0;
         }},
        {"zelv.log planted as a link",
         [](const QString& f) { return QFile::link(f + u"/../target.txt", f + u"/zelv.log"); }},
        {"zelv.log planted as a dangling link",
         [](const QString& f) { return QFile::link(f + u"/../missing.txt", f + u"/zelv.log"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.path() + u"/logs";
        ASSERT_TRUE(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        writeText(dir.path() + u"/target.txt", QStringLiteral("theirs\n"));
        if (!c.plant(folder)) continue;
        const auto r = LogFiles::append({.folder = folder,
                                         .bytes = line,
                                         .knownSize = std::nullopt,
                                         .prune = true,
                                         .cutoffMillis = kCutoff});
        EXPECT_FALSE(r.knownSize.has_value());
        EXPECT_EQ(readAll(dir.path() + u"/target.txt"), QStringLiteral("theirs\n"));
        EXPECT_FALSE(QFileInfo::exists(dir.path() + u"/missing.txt"));
        EXPECT_FALSE(QFileInfo(folder + u"/zelv.log").isFile() &&
                     !QFileInfo(folder + u"/zelv.log").isSymLink());
    }
}

TEST(LogFiles, ReadRecentAndMeasure) {
    QTemporaryDir dir;
    const QString f = dir.path();
    EXPECT_EQ(LogFiles::readRecent(f, kCutoff, 1000), QString());
    writeText(f + u"/zelv.1.log", QStringLiteral("2025-03-01T12:01:00.000Z I/a: older\n"));
    writeText(f + u"/zelv.log", QStringLiteral("2025-03-01T12:02:00.000Z I/a: newer\n"));
    writeText(f + u"/zelv.2.log", QStringLiteral("2025-03-01T12:00:30.000Z I/a: not read\n"));
    EXPECT_EQ(LogFiles::readRecent(f, kCutoff, 1000),
              QStringLiteral("2025-03-01T12:01:00.000Z I/a: older\n2025-03-01T12:02:00.000Z I/a: newer\n"));
    EXPECT_EQ(LogFiles::readRecent(f, kCutoff, 6), QStringLiteral("newer\n"));

    QFile::link(f + u"/zelv.log", f + u"/link.log");
    QDir(f).mkdir(QStringLiteral("sub"));
    const int64_t expected = QFileInfo(f + u"/zelv.log").size() + QFileInfo(f + u"/zelv.1.log").size() +
                             QFileInfo(f + u"/zelv.2.log").size();
    EXPECT_EQ(LogFiles::measure(f), expected);
    EXPECT_EQ(LogFiles::measure(f + u"/missing"), 0);

    LogFiles::removeAll(f);
    EXPECT_EQ(LogFiles::measure(f), 0);
}
