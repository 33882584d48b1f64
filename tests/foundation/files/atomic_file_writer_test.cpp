/*
 * Checks that a write through writeFileAtomically or AtomicFileStream either puts a complete file
 * with mode 0600 under the target name or leaves the old contents, with no stray file beside them.
 * The tests work in a QTemporaryDir and judge the result from outside, by the bytes, the mode, the
 * inode, the folder listing and the count of device syncs. Two guards change process-wide state,
 * the umask and the file size limit, and put it back in their destructors, so their scopes mark
 * which writes run under them. The FilePathLock tests cover writers that compete for one path.
 */
#include "foundation/files/atomic_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace zelv;

namespace {

// QFileInfo::permissions also sets the User flags, which describe the current user's access.
// Masking with these nine bits leaves the plain rwxrwxrwx part, which can be compared for
// equality.
constexpr QFileDevice::Permissions kAllBits =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
    QFileDevice::ExeOther;
constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QByteArray readAll(const QString& path) {
    QFile f(path);
    // The marker keeps a file that can't be opened apart from an empty one, which the "replaces
    // with nothing" case expects.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writePlain(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT returns from this helper alone; the calling test records the failure and
    // runs on. It also obliges the helper to return void.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList filesIn(const QTemporaryDir& dir) {
    // Hidden takes in names that begin with a dot, so a leftover temporary file can't escape the
    // listing. Folders are not listed.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Restores the process's umask when the test ends.
struct ScopedUmask {
    // umask can only be read by setting it, so the call that installs the new mask also yields the
    // one to restore. The mask belongs to the whole process, not to one thread.
    explicit ScopedUmask(mode_t mask) : old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old); }
    mode_t old;
};

// Writes past the limit fail with EFBIG (the signal is ignored) until the test ends.
struct ScopedFileSizeLimit {
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old);
        // The default action of SIGXFSZ ends the process, so it has to be ignored before the limit
        // drops; write then returns an error instead.
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        // The hard limit stays as it was, because an unprivileged process may raise its soft limit
        // again only up to the hard one.
        limit.rlim_cur = bytes;
        ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit goes back before the handler, so there is no moment when the low limit meets the
    // default, fatal action.
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    // A constructor can't use ASSERT, so the outcome is kept here for the test to check.
    bool ok = false;
};

} // namespace

TEST(AtomicFileWriter, WritesTheExactBytesAsAPrivateFile) {
    // The length is given because the bytes contain NULs, and a construction from the pointer
    // alone would stop at the first. The 11 bytes are the ten spelled out plus the literal's own
    // terminator.
    const QByteArray binary("\0\x01\xff zelv\n\0", 11);
    struct Case {
        const char* name;
        std::optional<QByteArray> before; // the target's contents before, if any
        // Used only when there are contents before. The result must be 0600 whatever stands here,
        // so the mode of the replaced file is not carried over.
        QFileDevice::Permissions beforeMode;
        QByteArray bytes;
        Durability durability;
    };
    const Case cases[] = {
        {"new file", std::nullopt, {}, "hello", Durability::durable},
        {"new file, best effort", std::nullopt, {}, "hello", Durability::bestEffort},
        {"replaces a world-readable file", QByteArray("old contents, longer than the new"),
         kPrivate | QFileDevice::ReadGroup | QFileDevice::ReadOther, "new", Durability::durable},
        {"replaces with nothing", QByteArray("old"), kPrivate, QByteArray(), Durability::durable},
        {"binary bytes", std::nullopt, {}, binary, Durability::bestEffort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.json"));
        if (c.before) {
            writePlain(path, *c.before);
            ASSERT_TRUE(QFile::setPermissions(path, c.beforeMode));
        }
        {
            // A umask that would leave the new file read-only: it is still exactly 0600.
            const ScopedUmask mask(0277);
            // Creating a file with mode 0600 under this mask gives 0600 & ~0277 = 0400, so the
            // expected 0600 can't come from the creation mode alone.
            writeFileAtomically(path, c.bytes, c.durability);
        }
        EXPECT_EQ(readAll(path), c.bytes);
        EXPECT_EQ(QFileInfo(path).permissions() & kAllBits, kPrivate);
        // No temporary file stays behind.
        EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("data.json")});
    }
}

TEST(AtomicFileWriter, AcceptsEveryByteContainer) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    writeFileAtomically(path, std::string("from a std::string"));
    EXPECT_EQ(readAll(path), QByteArray("from a std::string"));
    writeFileAtomically(path, std::string_view("from a view"));
    EXPECT_EQ(readAll(path), QByteArray("from a view"));
}

TEST(AtomicFileWriter, ReplacesTheFileRatherThanWritingIntoIt) {
    // A reader that opened the old file keeps reading all of it: the new bytes go to another file
    // that takes the name, so no one ever sees the target half-written.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("index.json"));
    const QByteArray oldBytes(64 * 1024, 'o');
    writeFileAtomically(path, oldBytes);
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

    writeFileAtomically(path, QByteArray(1000, 'n'));
    // Nothing was read before the replacement. Had the target been truncated and rewritten in
    // place, this descriptor would now deliver the 1000 new bytes.
    EXPECT_EQ(reader.readAll(), oldBytes);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // The open reader keeps the old inode in use, so its number can't be given to the new file and
    // the comparison means something.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(readAll(path), QByteArray(1000, 'n'));
}

TEST(AtomicFileWriter, AFailedWriteLeavesTheOldContents) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("catalog.json"));
    writeFileAtomically(path, QByteArray("the old catalogue"));
    {
        // The device fills up half way through the new bytes.
        const ScopedFileSizeLimit limit(4096);
        // Without the limit the write below would succeed and the test would fail for the wrong
        // reason.
        ASSERT_TRUE(limit.ok);
        try {
            // 65,536 bytes against a limit of 4096: the file can take a first part before the
            // error comes.
            writeFileAtomically(path, QByteArray(64 * 1024, 'x'));
            ADD_FAILURE() << "expected a failure";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("cannot write ") + path + QStringLiteral(": File too large"));
        }
    }
    EXPECT_EQ(readAll(path), QByteArray("the old catalogue"));
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("catalog.json")});
}

TEST(AtomicFileWriter, FailuresNameThePathAndLeaveNothingBehind) {
    struct Case {
        const char* name;
        QString path;
        const char* reason;
    };
    QTemporaryDir dir;
    // A folder where the file should be: the rename fails, the folder stays as it was.
    const QString folder = dir.filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // The file inside makes the folder non-empty and shows at the end that the folder was not
    // replaced or cleared.
    writePlain(folder + QStringLiteral("/inside"), "kept");
    writePlain(dir.filePath(QStringLiteral("plain")), "a file");
    const Case cases[] = {
        {"missing folder", dir.filePath(QStringLiteral("missing/f.json")), "No such file or directory"},
        {"a file as the folder", dir.filePath(QStringLiteral("plain/f.json")), "Not a directory"},
        {"a folder as the target", folder, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Durability d : {Durability::durable, Durability::bestEffort}) {
            try {
                writeFileAtomically(c.path, QByteArray("new"), d);
                ADD_FAILURE() << "expected a failure";
            } catch (const FileWriteError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("cannot write ") + c.path + QStringLiteral(": ") +
                                           QString::fromLatin1(c.reason));
            }
        }
    }
    EXPECT_EQ(readAll(folder + QStringLiteral("/inside")), QByteArray("kept"));
    // The folder "taken" is missing here because the listing holds files alone. A temporary file
    // left by the failed rename would show up.
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("plain")});
}

TEST(AtomicFileWriter, OnlyDurableWritesForceTheFileAndItsFolderToTheDevice) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    struct Case {
        Durability durability;
        uint64_t syncs; // the file, then the folder after the rename
    };
    for (const Case& c : {Case{Durability::durable, 2}, Case{Durability::bestEffort, 0}}) {
        // The count runs on across writes, so the difference is what matters. It is kept per
        // thread, which works here because the write runs on the calling thread.
        const uint64_t before = deviceSyncsOnThisThread();
        writeFileAtomically(path, QByteArray("x"), c.durability);
        EXPECT_EQ(deviceSyncsOnThisThread() - before, c.syncs);
    }
    // The default is durable.
    const uint64_t before = deviceSyncsOnThisThread();
    writeFileAtomically(path, QByteArray("y"));
    EXPECT_EQ(deviceSyncsOnThisThread() - before, 2u);
}

TEST(AtomicFileWriter, ConcurrentWritersOfOnePathLeaveOneWholeVersion) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.json"));
    constexpr int kThreads = 8;
    constexpr int kWrites = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&path, t] {
            // Length and letter both name the writer: thread 3 writes 8195 times 'd'. A mixture of
            // two versions, or one cut short, can't match the comparison after the joins.
            for (int i = 0; i < kWrites; ++i)
                writeFileAtomically(path, QByteArray(8192 + t, char('a' + t)), Durability::bestEffort);
        });
    }
    for (auto& th : threads)
        th.join();
    const QByteArray result = readAll(path);
    // front() needs a non-empty array, so this check has to stop the test.
    ASSERT_FALSE(result.isEmpty());
    const int t = result.front() - 'a';
    EXPECT_EQ(result, QByteArray(8192 + t, char('a' + t)));
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("shared.json")});
    // Every path's lock is gone with its last user.
    EXPECT_EQ(FilePathLock::lockedPathCount(), 0);
}

TEST(AtomicFileWriter, AHeldPathLockMakesTheWriterWait) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked.json"));
    writeFileAtomically(path, QByteArray("before"));
    // Declared outside the lock's scope so that the join comes after the release; joining while
    // the lock is held would wait for ever.
    std::thread writer;
    {
        // Another spelling of the same path is the same lock.
        const FilePathLock lock(dir.path() + QStringLiteral("/./locked.json"));
        EXPECT_EQ(FilePathLock::lockedPathCount(), 1);
        writer = std::thread([&path] { writeFileAtomically(path, QByteArray("after")); });
        // Whenever the writer gets this far, it waits for the lock: the file is unchanged.
        EXPECT_EQ(readAll(path), QByteArray("before"));
    }
    writer.join();
    EXPECT_EQ(readAll(path), QByteArray("after"));
    EXPECT_EQ(FilePathLock::lockedPathCount(), 0);
}

TEST(AtomicFileStream, PiecesMakeOneFileOnlyWhenCommitted) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("catalog.json"));
    writeFileAtomically(path, QByteArray("the old catalogue"));
    // Pieces past the point where the device is asked to start writing, then a small one.
    const QByteArray big(3 << 20, 'a');
    {
        AtomicFileStream file(path);
        file.write(big);
        file.write(big);
        // Dropped without a commit: the old file stands, and nothing else is left.
    }
    EXPECT_EQ(readAll(path), QByteArray("the old catalogue"));
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("catalog.json")});
    {
        AtomicFileStream file(path);
        file.write(big);
        file.write(big);
        file.write(QByteArray("]"));
        // Taken after the pieces are written, so the two syncs counted below belong to commit
        // alone.
        const uint64_t before = deviceSyncsOnThisThread();
        file.commit();
        EXPECT_EQ(deviceSyncsOnThisThread() - before, 2u);
    }
    EXPECT_EQ(readAll(path), big + big + QByteArray("]"));
    EXPECT_EQ(QFileInfo(path).permissions() & kAllBits, kPrivate);
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("catalog.json")});

    // A piece that fails leaves the last whole file; the stream can't be committed after it.
    const ScopedFileSizeLimit limit(4096);
    // The limit is declared before the stream and so outlives it; the stream's destructor still
    // runs under the low limit.
    ASSERT_TRUE(limit.ok);
    AtomicFileStream file(path);
    file.write(QByteArray(1024, 'b'));
    // The first 1024 bytes fit, but 1024 + 8192 = 9216 is past 4096. The error has to come from
    // this write and not wait for the commit.
    EXPECT_THROW(file.write(QByteArray(8192, 'b')), FileWriteError);
    EXPECT_THROW(file.commit(), FileWriteError);
    EXPECT_EQ(readAll(path).size(), 2 * big.size() + 1);
    // The failed stream is still alive, so the folder must be free of leftovers before its
    // destructor runs.
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("catalog.json")});
}
