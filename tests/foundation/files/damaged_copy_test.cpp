/*
 * Checks how a damaged file is put aside: its bytes go to a private copy beside it, named after
 * the UTC second, and the original stays in place. The fixture installs a damage listener that
 * collects reports and a clock that moves only when a test advances it, so copy names are
 * predictable. keepDamagedFile copies and reports, and an empty result means that no copy was
 * made; copyDamagedFile takes the time directly, brings companion files along and reports nothing.
 */
#include "foundation/files/damaged_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace zelv;

namespace {

constexpr QFileDevice::Permissions kAllBits =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
    QFileDevice::ExeOther;
constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kShared = kPrivate | QFileDevice::ReadGroup | QFileDevice::ReadOther;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writePlain(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    // Closing flushes the buffered bytes before the mode is changed and the code under test reads
    // the file.
    f.close();
    // The source is readable by all (0644), so a copy with mode 0600 shows that the mode is not
    // taken over from it.
    ASSERT_TRUE(QFile::setPermissions(path, kShared));
}

// One call of the damage listener; copiedTo is empty when no copy could be made.
struct Report {
    QString what;
    QString copiedTo;
};

class DamagedCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDamageListener([this](const QString& what, const QString& copiedTo) {
            reports.push_back({what, copiedTo});
        });
    }
    // The listener captures this fixture, so it must be gone before the fixture is destroyed, or a
    // later report would write into a dead object.
    void TearDown() override { setDamageListener({}); }

    QTemporaryDir dir;
    FakeClock clock{DateTime::utc(2024, 5, 1, 10, 20, 30)};
    std::vector<Report> reports;
};

} // namespace

TEST(DamagedCopyName, StampIsTheUtcTime) {
    const DateTime when = DateTime::utc(2024, 5, 1, 10, 20, 30);
    EXPECT_EQ(damagedStamp(when), QStringLiteral("20240501T102030Z"));
    EXPECT_EQ(damagedCopyName(u"live_index.json", when),
              QStringLiteral("live_index.json.damaged-20240501T102030Z"));
}

TEST_F(DamagedCopyTest, KeepsThePrivateBytesBesideTheFileAndReports) {
    const QString path = dir.filePath(QStringLiteral("home_shelves.json"));
    writePlain(path, QByteArray("{not json", 9));

    const QString copy = keepDamagedFile(path, QStringLiteral("not a JSON document"), clock);
    EXPECT_EQ(copy, path + QStringLiteral(".damaged-20240501T102030Z"));
    EXPECT_EQ(readAll(copy), QByteArray("{not json"));
    EXPECT_EQ(QFileInfo(copy).permissions() & kAllBits, kPrivate);
    // The damaged file itself is left for the caller.
    EXPECT_EQ(readAll(path), QByteArray("{not json"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].what, path);
    EXPECT_EQ(reports[0].copiedTo, copy);
}

TEST_F(DamagedCopyTest, ACopyThatCannotBeMadeIsStillReported) {
    const QString path = dir.filePath(QStringLiteral("catalog.json"));
    writePlain(path, "first damage");
    ASSERT_FALSE(keepDamagedFile(path, QStringLiteral("bad"), clock).isEmpty());

    // A second copy in the same second would replace the first: none is made.
    writePlain(path, "second damage");
    // The contents differ from the first copy, so that copy can't be handed back, and the name for
    // 10:20:30 is taken. Losing the second copy is preferred to overwriting the first.
    EXPECT_EQ(keepDamagedFile(path, QStringLiteral("bad"), clock), QString());
    EXPECT_EQ(readAll(path + QStringLiteral(".damaged-20240501T102030Z")), QByteArray("first damage"));

    // Nothing to copy.
    EXPECT_EQ(keepDamagedFile(dir.filePath(QStringLiteral("missing.json")), QStringLiteral("bad"), clock),
              QString());
    // Three calls give three reports: the copy made, the name already taken and the missing
    // source.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1].copiedTo, QString());
    EXPECT_EQ(reports[2].copiedTo, QString());
}

TEST_F(DamagedCopyTest, TheSameDamagedBytesReadAgainLaterAreCopiedOnce) {
    const QString path = dir.filePath(QStringLiteral("vod_streams.json"));
    writePlain(path, "[{\"id\":");
    const QString first = keepDamagedFile(path, QStringLiteral("bad"), clock);
    ASSERT_FALSE(first.isEmpty());
    // At 10:20:31 a new name would be free, so getting the first path back shows that the contents
    // are compared and not just the name.
    clock.advanceSeconds(1);
    EXPECT_EQ(keepDamagedFile(path, QStringLiteral("bad"), clock), first)
        << "no second copy of the same bytes";
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("vod_streams.json.damaged-*")}).size(), 1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].copiedTo, first);

    // Other damage a second later is kept beside the first.
    writePlain(path, "[{\"id\":2");
    // The clock now stands at 10:20:32, which gives the different contents a name of their own.
    clock.advanceSeconds(1);
    const QString second = keepDamagedFile(path, QStringLiteral("bad"), clock);
    EXPECT_NE(second, first);
    EXPECT_EQ(readAll(second), QByteArray("[{\"id\":2"));
}

TEST_F(DamagedCopyTest, CompanionFilesFollowTheCopyAndNothingIsReported) {
    const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
    writePlain(path, "main");
    writePlain(path + QStringLiteral("-wal"), "journal");

    // The suffix goes after the stamped name, as in prefs.sqlite.damaged-20240501T102030Z-wal.
    // SQLite looks for a journal under the database's name plus "-wal", so the copied pair still
    // belongs together.
    const QString copy = copyDamagedFile(path, clock.now(), {u"-wal", u"-shm"});
    EXPECT_EQ(copy, path + QStringLiteral(".damaged-20240501T102030Z"));
    EXPECT_EQ(readAll(copy), QByteArray("main"));
    EXPECT_EQ(readAll(copy + QStringLiteral("-wal")), QByteArray("journal"));
    EXPECT_EQ(QFileInfo(copy + QStringLiteral("-wal")).permissions() & kAllBits, kPrivate);
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("-shm"))); // there was none
    EXPECT_TRUE(reports.empty());
}
