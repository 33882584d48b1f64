// Downloads through the program's library: films of an M3U served by nginx are fetched into the
// profile's downloads folder, listed as local media and offline copies, announced in desktop
// notifications, kept across a restart and deleted with their file. A film whose first request
// fails (the file is not there yet) fails with the server's answer, and queued again it completes
// as one task.

#include "app/startup/program_library.h"
#include "library/downloads/library_downloads.h"
#include "services/downloads/download_manager.h"
#include "services/downloads/download_notification_service.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/media_clip.h"

#include <QDir>
#include <QFileInfo>

namespace zelv::test {
namespace {

class ProgramDownloads : public ProgramLibrary {
protected:
    void SetUp() override {
        if (!hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        // The files are served on 127.0.0.1, which downloads refuse by default.
        DownloadNetworkSettings::install({.allowLoopbackHosts = true});
        ProgramLibrary::SetUp();
    }
    void TearDown() override {
        ProgramLibrary::TearDown();
        DownloadNetworkSettings::restoreDefaults();
    }

    void serve() override {
        ASSERT_TRUE(makeTestClip(nginx->root() + u"/movie/one.mp4"_s, 2));
        QFile playlist(nginx->root() + u"/list.m3u"_s);
        ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
        playlist.write(("#EXTM3U\n"
                        "#EXTINF:-1 group-title=\"Movies\",Film One (2020)\n" +
                        nginx->url(u"/movie/one.mp4"_s).toUtf8() +
                        "\n"
                        "#EXTINF:-1 group-title=\"Movies\",Film Two (2021)\n" +
                        nginx->url(u"/movie/two.mp4"_s).toUtf8() + "\n"));
    }

    MediaItem film(const QString& title) {
        const QList<MediaItem> films = runTask(lib->vodDb().pageItems({.series = false}));
        for (const MediaItem& m : films)
            if (m.title().startsWith(title)) return m;
        ADD_FAILURE() << "no " << title.toStdString();
        return {};
    }

    std::optional<DownloadTask> taskOf(const MediaItem& item) {
        return lib->downloads().downloadTaskFor(item);
    }
    bool statusIs(const MediaItem& item, DownloadStatus status) {
        const std::optional<DownloadTask> t = taskOf(item);
        return t && t->status == status;
    }
    QString downloadsFolder() const { return lib->profileFolder() + u"/downloads"_s; }
    bool hasLocal(const QString& id) const {
        for (const MediaItem& m : lib->localMedia())
            if (m.id() == id) return true;
        return false;
    }
};

TEST_F(ProgramDownloads, FilmsAreFetchedIntoTheProfileKeptAcrossARestartAndARetryCompletes) {
    start();
    ASSERT_TRUE(lib->downloadManager().available());
    const IptvSource source = runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return synced(source.id()); }));
    const MediaItem one = film(u"Film One"_s);
    const MediaItem two = film(u"Film Two"_s);

    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(one)));
    ASSERT_TRUE(spinUntil([&] { return statusIs(one, DownloadStatus::completed); }));
    const DownloadTask done = *taskOf(one);
    // The whole file, under the profile's folder, listed as a local item of origin download.
    const QFileInfo file(done.localPath);
    EXPECT_EQ(file.canonicalPath(), QFileInfo(downloadsFolder()).canonicalFilePath());
    EXPECT_EQ(file.size(), QFileInfo(nginx->root() + u"/movie/one.mp4"_s).size());
    EXPECT_FALSE(QFile::exists(done.localPath + u".part"_s));
    EXPECT_EQ(lib->downloads().offlinePlayPathFor(one), done.localPath);
    ASSERT_TRUE(spinUntil([&] { return hasLocal(u"dl-"_s + done.id); }));
    EXPECT_EQ(lib->downloads().offlineLibraryItems().size(), 1);
    // Queued again while it has a task: the same task.
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(one)));
    EXPECT_EQ(lib->downloadManager().tasks().size(), 1);
    // The desktop was told it finished.
    EXPECT_TRUE(advanceUntil([&] { return notifier->bodies().contains(u"Download complete"_s); }))
        << notifier->bodies().join(u" | "_s).toStdString();

    // Not on the server yet: the task fails with its answer, and no half file stays.
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(two)));
    ASSERT_TRUE(spinUntil([&] { return statusIs(two, DownloadStatus::failed); }));
    EXPECT_EQ(taskOf(two)->error, u"HTTP 404"_s);
    EXPECT_EQ(QDir(downloadsFolder()).entryList(QDir::Files).size(), 1);
    // The retry finds the file: one task for the film, completed.
    ASSERT_TRUE(QFile::copy(nginx->root() + u"/movie/one.mp4"_s, nginx->root() + u"/movie/two.mp4"_s));
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(two)));
    ASSERT_TRUE(spinUntil([&] { return statusIs(two, DownloadStatus::completed); }));
    int tasksOfTwo = 0;
    for (const DownloadTask& t : lib->downloadManager().tasks())
        tasksOfTwo += t.item.id() == two.id();
    EXPECT_EQ(tasksOfTwo, 1);
    const DownloadTask second = *taskOf(two);

    // A new start of the profile has both as offline copies.
    ASSERT_TRUE(spinUntil([&] { return hasLocal(u"dl-"_s + second.id); }));
    runTask(lib->dispose());
    lib.reset();
    start();
    EXPECT_EQ(lib->downloadManager().completedItems().size(), 2);
    EXPECT_EQ(lib->downloads().offlinePlayPathFor(done.asLocalItem()), done.localPath);

    // Deleting the copy deletes its file; the other stays.
    runTask(lib->downloads().removeOfflineLibraryItem(done.asLocalItem()));
    EXPECT_FALSE(QFile::exists(done.localPath));
    EXPECT_TRUE(QFile::exists(second.localPath));
    EXPECT_FALSE(taskOf(one));
    EXPECT_FALSE(hasLocal(u"dl-"_s + done.id));
}

} // namespace
} // namespace zelv::test
