// The three databases of record (catalogue, channels, guide) on disk: damaged files are kept
// aside and replaced, orphan staged rows go, and the files are private.

#include "foundation/files/damaged_copy.h"
#include "storage/epg/epg_program_db.h"
#include "storage/live/live_channel_db.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/vod/vod_catalog_db.h"

#include "support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <sys/stat.h>

using namespace zelv;
using namespace zelv::test;

namespace {

// One database class behind one shape: open it in a folder, and count what a fresh file holds.
struct DatabaseKind {
    const char* name;
    QString fileName;
    std::function<std::shared_ptr<void>(const QString& folder)> open; // opened, schema made
    std::function<int64_t(void* db)> count;                           // its rows of one kind
};

const std::vector<DatabaseKind>& kinds() {
    static const std::vector<DatabaseKind> all = {
        {"catalogue", VodCatalogDb::kFileName,
         [](const QString& folder) {
             auto db = std::make_shared<VodCatalogDb>(QStringLiteral("p1"), folder);
             runTask(db->ensureOpen());
             return std::shared_ptr<void>(db);
         },
         [](void* db) { return runTask(static_cast<VodCatalogDb*>(db)->countItems()); }},
        {"channels", LiveChannelDb::kFileName,
         [](const QString& folder) {
             auto db = std::make_shared<LiveChannelDb>(QStringLiteral("p1"), folder);
             runTask(db->ensureOpen());
             return std::shared_ptr<void>(db);
         },
         [](void* db) {
             return runTask(static_cast<LiveChannelDb*>(db)->countChannels(QStringLiteral("s1")));
         }},
        {"guide", EpgProgramDb::kFileName,
         [](const QString& folder) {
             auto db = std::make_shared<EpgProgramDb>(QStringLiteral("p1"), folder);
             runTask(db->ensureOpen());
             return std::shared_ptr<void>(db);
         },
         [](void* db) { return runTask(static_cast<EpgProgramDb*>(db)->countPrograms()); }},
    };
    return all;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

// Collects the damage reports for the test's lifetime (they may come from a database thread).
struct DamageReports {
    std::mutex mutex;
    std::vector<std::pair<QString, QString>> reports;
    DamageReports() {
        setDamageListener([this](const QString& what, const QString& copy) {
            std::lock_guard lock(mutex);
            reports.emplace_back(what, copy);
        });
    }
    ~DamageReports() { setDamageListener({}); }
};

// A file of the kind, made by its class, with a filler table of many pages, checkpointed.
void makeFilledFile(const DatabaseKind& kind, const QString& folder) {
    kind.open(folder).reset();
    auto raw = SqliteDb::open(QDir(folder).filePath(kind.fileName));
    raw->exec("CREATE TABLE filler (x TEXT)");
    raw->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
              "INSERT INTO filler SELECT printf('%.200c', 'x') || i FROM n");
    raw->queryValue("PRAGMA wal_checkpoint(TRUNCATE)");
}

struct DamageShape {
    const char* name;
    std::function<QByteArray(const QByteArray&)> damage;
};

const DamageShape kShapes[] = {
    {"garbage",
     [](const QByteArray& b) {
         QByteArray out(b.size(), '\0');
         for (qsizetype i = 0; i < out.size(); ++i)
             out[i] = char((i * 7919 + 13) % 251);
         return out;
     }},
    {"half", [](const QByteArray& b) { return b.left(b.size() / 2); }},
    {"100 bytes", [](const QByteArray& b) { return b.left(100); }},
    {"zero bytes", [](const QByteArray&) { return QByteArray(); }},
    {"pages 2 to 5 overwritten",
     [](const QByteArray& b) {
         QByteArray out = b;
         const int pageSize = (uchar(b[16]) << 8) | uchar(b[17]);
         for (qsizetype i = pageSize; i < 5 * pageSize && i < out.size(); ++i)
             out[i] = char(0xA5 ^ (i & 0x3F));
         return out;
     }},
};

} // namespace

TEST(DatabaseFiles, DamagedFileIsKeptAsideReportedAndReplacedByAnEmptyOne) {
    for (const DatabaseKind& kind : kinds()) {
        for (const DamageShape& shape : kShapes) {
            SCOPED_TRACE(std::string(kind.name) + ", " + shape.name);
            QTemporaryDir dir;
            const QString path = QDir(dir.path()).filePath(kind.fileName);
            makeFilledFile(kind, dir.path());
            const QByteArray damaged = shape.damage(readAll(path));
            writeAll(path, damaged);
            const QByteArray wal = "not a real log, kept all the same";
            writeAll(path + u"-wal", wal);

            DamageReports seen;
            auto db = kind.open(dir.path());
            ASSERT_EQ(seen.reports.size(), 1u);
            const auto& [what, copy] = seen.reports.front();
            EXPECT_TRUE(what.contains(path)) << what.toStdString();
            EXPECT_TRUE(copy.startsWith(path + u".damaged-")) << copy.toStdString();
            EXPECT_EQ(readAll(copy), damaged);
            EXPECT_EQ(QFileInfo(copy).size(), damaged.size()); // zero bytes too
            EXPECT_EQ(readAll(copy + u"-wal"), wal);
            EXPECT_EQ(modeOf(copy), 0600);
            // A working, empty database in its place; the next sync fills it.
            EXPECT_EQ(kind.count(db.get()), 0);
            db.reset();
            auto raw = SqliteDb::open(path);
            EXPECT_EQ(raw->queryValue("PRAGMA quick_check").text(), QStringLiteral("ok"));
            EXPECT_TRUE(raw->queryValue("SELECT 1 FROM sqlite_master WHERE name = 'filler'").isNull());
        }
    }
}

TEST(DatabaseFiles, SoundFileIsUsedAsItIs) {
    for (const DatabaseKind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(kind.fileName);
        makeFilledFile(kind, dir.path());
        DamageReports seen;
        kind.open(dir.path()).reset();
        EXPECT_TRUE(seen.reports.empty());
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files), QStringList());
        auto raw = SqliteDb::open(path);
        EXPECT_EQ(raw->queryValue("SELECT COUNT(*) FROM filler").toInt(), 2000);
    }
}

TEST(DatabaseFiles, OpeningRemovesStagedRowsNoReplacementOwns) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(VodCatalogDb::kFileName);
    kinds()[0].open(dir.path()).reset();
    auto stage = [&](int count) {
        auto raw = SqliteDb::open(path);
        for (int i = 0; i < count; ++i)
            raw->run(
                "INSERT INTO vod_items_staging (id, source_id, kind, origin, title, sort_title, play_url, "
                "sync_generation) VALUES (?, 's1', 'vod', 'iptvM3u', 't', 't', 'u', ?)",
                {QStringLiteral("i%1").arg(i), int64_t(1000 + i % 3)});
    };
    auto staged = [&] {
        return SqliteDb::open(path)->queryValue("SELECT COUNT(*) FROM vod_items_staging").toInt();
    };

    // While another connection (another process's replacement) has the file open, they stay.
    stage(30);
    {
        SqliteOpenOptions guarded;
        guarded.guard = SqliteFileGuard{.label = QStringLiteral("on-demand catalogue"), .stagingTables = {}};
        auto other = SqliteDb::open(path, guarded);
        kinds()[0].open(dir.path()).reset();
        EXPECT_EQ(staged(), 30);
    }
    // Opened with no other user: a killed replacement's rows are gone.
    kinds()[0].open(dir.path()).reset();
    EXPECT_EQ(staged(), 0);
}

TEST(DatabaseFiles, PruningUnknownSourcesRemovesTheirStagedRows) {
    QTemporaryDir dir;
    VodCatalogDb db(QStringLiteral("p1"), dir.path());
    runTask(db.ensureOpen());
    const QString path = QDir(dir.path()).filePath(VodCatalogDb::kFileName);
    {
        auto raw = SqliteDb::open(path);
        for (const char* source : {"kept", "gone"})
            raw->run(
                "INSERT INTO vod_items_staging (id, source_id, kind, origin, title, sort_title, play_url, "
                "sync_generation) VALUES (?, ?, 'vod', 'iptvM3u', 't', 't', 'u', 7)",
                {QString(QString::fromLatin1(source) + u"-1"), QString::fromLatin1(source)});
    }
    runTask(db.pruneUnknownSources({QStringLiteral("kept")}));
    auto raw = SqliteDb::open(path);
    EXPECT_EQ(raw->queryValue("SELECT group_concat(source_id) FROM vod_items_staging").text(),
              QStringLiteral("kept"));
}

TEST(DatabaseFiles, FilesArePrivateWhateverTheUmask) {
    const mode_t previous = ::umask(022);
    for (const DatabaseKind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir dir;
        const QString folder = dir.path() + u"/profiles/p1";
        const QString path = QDir(folder).filePath(kind.fileName);
        {
            auto db = kind.open(folder);
            // The log and its index exist while the connection is open.
            for (const char* suffix : {"", "-wal", "-shm", ".lock"}) {
                const QString file = path + QLatin1StringView(suffix);
                ASSERT_TRUE(QFileInfo::exists(file)) << suffix;
                EXPECT_EQ(modeOf(file), 0600) << suffix;
            }
        }
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(modeOf(dir.path() + u"/profiles"), 0700);

        // A file an earlier version made readable by others is made private.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        kind.open(folder).reset();
        EXPECT_EQ(modeOf(path), 0600);
    }
    ::umask(previous);
}
