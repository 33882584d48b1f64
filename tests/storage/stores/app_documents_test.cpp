/*
 * Drives AppDocuments against real temporary folders: the move of files from docs() to appData(),
 * the translation of stored paths, and the folders and file paths of profiles. A test seeds files
 * with put(), lets runTask() finish a call such as AppDocuments::directory(), then looks at the
 * disk through read() and QFileInfo. directory() sets off the move, so files must be seeded before
 * it is called. A test that wants a second move within itself calls resetForTesting() first.
 */
#include "store_test_env.h"

#include "foundation/files/file_id.h"

#include <QFileInfo>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

class AppDocumentsTest : public StoreTestEnv {
protected:
    // Creates the parent folders first because QFile::open() doesn't, and replaces the content of
    // a file that is already there. A failed ASSERT_TRUE leaves only this helper, so the calling
    // test runs on and fails again at its own checks.
    void put(const QString& path, const QByteArray& bytes = "x") {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that can't be opened reads the same as an empty one, so tests that mean "gone" ask
    // QFileInfo::exists() instead.
    QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(AppDocumentsTest, FirstStartMovesLegacyFilesWithTheirCompanions) {
    put(docs() + u"/vod_catalog.db"_s, "db");
    put(docs() + u"/vod_catalog.db-wal"_s, "wal");
    put(docs() + u"/media_catalog.json"_s, "[]");
    // A database whose target exists stays, companions included.
    put(docs() + u"/live_channels.db"_s, "old");
    // A -wal file belongs to one particular SQLite database. Moved beside the "new" file it would
    // be paired with the wrong one, so it has to stay with "old".
    put(docs() + u"/live_channels.db-wal"_s, "oldwal");
    put(appData() + u"/live_channels.db"_s, "new");

    EXPECT_EQ(runTask(AppDocuments::directory()), appData());
    EXPECT_EQ(read(appData() + u"/vod_catalog.db"_s), "db");
    EXPECT_EQ(read(appData() + u"/vod_catalog.db-wal"_s), "wal");
    EXPECT_EQ(read(appData() + u"/media_catalog.json"_s), "[]");
    EXPECT_FALSE(QFileInfo::exists(docs() + u"/vod_catalog.db"_s));
    EXPECT_FALSE(QFileInfo::exists(docs() + u"/vod_catalog.db-wal"_s));
    EXPECT_FALSE(QFileInfo::exists(docs() + u"/media_catalog.json"_s));
    EXPECT_EQ(read(appData() + u"/live_channels.db"_s), "new");
    EXPECT_EQ(read(docs() + u"/live_channels.db"_s), "old");
    EXPECT_EQ(read(docs() + u"/live_channels.db-wal"_s), "oldwal");
    // Later runs leave it there again.
    AppDocuments::resetForTesting();
    runTask(AppDocuments::directory());
    EXPECT_EQ(read(docs() + u"/live_channels.db"_s), "old");
}

// The merge is decided file by file: a.json exists on both sides and keeps "current-a", while
// b.json has no counterpart and moves. Unlike the databases above, the losing legacy copy isn't
// kept, since the whole legacy profiles folder must be gone afterwards.
TEST_F(AppDocumentsTest, LegacyProfilesFolderIsMergedAppDataCopiesWin) {
    put(docs() + u"/profiles/p1/a.json"_s, "legacy-a");
    put(docs() + u"/profiles/p1/b.json"_s, "legacy-b");
    put(appData() + u"/profiles/p1/a.json"_s, "current-a");
    put(docs() + u"/downloads/film.mp4"_s, "film");
    runTask(AppDocuments::directory());
    EXPECT_EQ(read(appData() + u"/profiles/p1/a.json"_s), "current-a");
    EXPECT_EQ(read(appData() + u"/profiles/p1/b.json"_s), "legacy-b");
    EXPECT_EQ(read(appData() + u"/downloads/film.mp4"_s), "film");
    EXPECT_FALSE(QFileInfo::exists(docs() + u"/profiles"_s));
    EXPECT_FALSE(QFileInfo::exists(docs() + u"/downloads"_s));
}

// With source and target the same, a move that first cleared either side would destroy the only
// copy.
TEST_F(AppDocumentsTest, NothingMovesWhenBothFoldersAreOne) {
    put(appData() + u"/vod_catalog.db"_s, "db");
    AppDocuments::migrateLegacyBlocking(appData(), appData());
    EXPECT_EQ(read(appData() + u"/vod_catalog.db"_s), "db");
}

TEST_F(AppDocumentsTest, RelocationOfStoredPaths) {
    // Before any preparation, paths pass through.
    EXPECT_EQ(AppDocuments::tryRelocateSync(u"  "_s + docs() + u"/downloads/a.mp4 "_s),
              docs() + u"/downloads/a.mp4"_s);
    runTask(AppDocuments::directory());
    struct Case {
        QString stored;
        QString expected;
    };
    // Only paths below docs() change, by swapping that leading folder for appData(). docs() itself
    // stays, and so does docs()/ZELV, while docs()/ZELVISH/a moves: the name is compared as a
    // whole folder, not by its first letters.
    const Case cases[] = {
        {docs() + u"/downloads/a.mp4"_s, appData() + u"/downloads/a.mp4"_s},
        {appData() + u"/downloads/a.mp4"_s, appData() + u"/downloads/a.mp4"_s},
        {u"/elsewhere/a.mp4"_s, u"/elsewhere/a.mp4"_s},
        {docs(), docs()},
        {docs() + u"/ZELV"_s, docs() + u"/ZELV"_s},
        {docs() + u"/ZELVISH/a"_s, appData() + u"/ZELVISH/a"_s},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppDocuments::tryRelocateSync(c.stored), c.expected) << c.stored.toStdString();

    // relocateIfMoved: the stored path when nothing exists anywhere, the moved one once it exists.
    const QString stored = docs() + u"/downloads/b.mp4"_s;
    EXPECT_EQ(runTask(AppDocuments::relocateIfMoved(stored)), stored);
    put(appData() + u"/downloads/b.mp4"_s);
    EXPECT_EQ(runTask(AppDocuments::relocateIfMoved(stored)), appData() + u"/downloads/b.mp4"_s);
}

TEST_F(AppDocumentsTest, ProfileFoldersAndFilePaths) {
    EXPECT_EQ(runTask(AppDocuments::profileDirectory(u"default"_s)), appData());
    EXPECT_EQ(runTask(AppDocuments::profileFilePath(u"p1"_s, u"vod_catalog.db"_s)),
              appData() + u"/profiles/p1/vod_catalog.db"_s);
    // profileFilePath() only composes the path. The folder appears with the profileDirectory()
    // call on the next line.
    EXPECT_FALSE(QFileInfo::exists(appData() + u"/profiles/p1"_s));
    EXPECT_EQ(runTask(AppDocuments::profileDirectory(u"p1"_s)), appData() + u"/profiles/p1"_s);
    EXPECT_TRUE(QFileInfo(appData() + u"/profiles/p1"_s).isDir());
    EXPECT_EQ(runTask(AppDocuments::profileFilePath(u"default"_s, u"epg_programs.db"_s)),
              appData() + u"/epg_programs.db"_s);

    // Downloads live in the profile's own folder, private to the user.
    using Expected = std::pair<QString, QString>;
    for (const auto& [id, folder] : {Expected{u"default"_s, appData() + u"/downloads"_s},
                                     Expected{u"p2"_s, appData() + u"/profiles/p2/downloads"_s}}) {
        EXPECT_EQ(runTask(AppDocuments::profileDownloadsDirectory(id)), folder);
        const QFileInfo info(folder);
        EXPECT_TRUE(info.isDir());
        // Masks out the owner's bits, so the check fails only if group or others can read or enter
        // the folder.
        EXPECT_EQ(info.permissions() &
                      (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                  0);
    }
    EXPECT_THROW(runTask(AppDocuments::profileDownloadsDirectory(u"../x"_s)), InvalidFileIdError);
}

TEST_F(AppDocumentsTest, UnsafeIdsAndNamesAreRefusedBeforeAnyFileIsTouched) {
    for (const QString& id : {u"../x"_s, u"a/b"_s, u"."_s, u""_s, u"p.1"_s, QString(65, u'a')}) {
        EXPECT_THROW(runTask(AppDocuments::profileDirectory(id)), InvalidFileIdError) << id.toStdString();
        EXPECT_THROW(runTask(AppDocuments::profileFilePath(id, u"a.db"_s)), InvalidFileIdError)
            << id.toStdString();
    }
    EXPECT_THROW(runTask(AppDocuments::profileFilePath(u"p1"_s, u"../a.db"_s)), InvalidFileIdError);
    // Even the app data folder wasn't created, so the refusal comes before directory() has
    // prepared anything.
    EXPECT_FALSE(QFileInfo::exists(appData()));
    EXPECT_FALSE(QFileInfo::exists(tmpPath() + u"/docs/x"_s));
}
