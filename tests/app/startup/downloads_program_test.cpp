// Downloads through the program's library: films of an M3U served by nginx are fetched into the
// profile's downloads folder, listed as local media and offline copies, announced in desktop
// notifications, kept across a restart (found by their catalogue items) and deleted with their
// file. A film whose first request fails (the file is not there yet) fails with the server's
// answer, and queued again it completes as one task. An HLS film is fetched segment by segment
// into one file that plays, and a paused film goes on from its half file after a restart. A
// transfer broken off halfway is retried from its half file only while the server still has
// the same file; HLS streams that can't be stored whole fail with their reason and leave no file;
// a downloads folder that can't be written or fills up fails the task; five drops in a row are
// retried and the sixth fails it; a broken-off HLS segment is asked for again (up to four times)
// and the rest follow.

#include "app/startup/library_composition.h"
#include "app/startup/program_library.h"
#include "library/downloads/library_downloads.h"
#include "library/playback/playback_provider.h"
#include "library/vod/vod_theme.h"
#include "services/downloads/download_manager.h"
#include "services/downloads/download_notification_service.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/cutting_relay.h"
#include "support/log_capture.h"
#include "support/media_clip.h"

#include <QCryptographicHash>

#include <csignal>
#include <sys/resource.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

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

    // The first 64 KiB of a slow file come at once, the rest at 64 KiB a second: a pause lands
    // halfway.
    QString nginxConfig() const override {
        return u"    location /movie/slow/ { limit_rate_after 64k; limit_rate 64k; }\n"
               u"    location /movie/norange/ { max_ranges 0; }\n"
               // Compressed on the fly: the answer has no length.
               u"    location /movie/zipped/ { gzip on; gzip_types *; gzip_min_length 0; "
               u"limit_rate_after 64k; limit_rate 64k; }\n"_s;
    }

    static QByteArray randomBytes(int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& b : bytes)
            b = char(QRandomGenerator::global()->bounded(256));
        return bytes;
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The muxed stream's first variant, as a playlist the downloader must refuse or fail on.
    void writeVariantCopy(const QString& name, const std::function<QString(QString)>& change) {
        QFile source(nginx->root() + u"/movie/hls/v0/index.m3u8"_s);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        writeFile(nginx->root() + u"/movie/hls/v0/"_s + name,
                  change(QString::fromUtf8(source.readAll())).toUtf8());
    }

    void serve() override {
        ASSERT_TRUE(makeTestClip(nginx->root() + u"/movie/one.mp4"_s, 2));
        ASSERT_TRUE(makeMuxedHlsMaster(nginx->root() + u"/movie/hls"_s));
        ASSERT_TRUE(makeRenditionMaster(nginx->root() + u"/movie/renditions"_s));
        // The same master whose subtitle address answers a bare WebVTT file.
        {
            QString master = QString::fromUtf8(contents(nginx->root() + u"/movie/renditions/master.m3u8"_s));
            static const QRegularExpression subtitles(u"(TYPE=SUBTITLES[^\n]*URI=\")[^\"]*"_s);
            ASSERT_TRUE(master.contains(subtitles));
            master.replace(subtitles, u"\\1en.vtt"_s);
            writeFile(nginx->root() + u"/movie/renditions/bare.m3u8"_s, master.toUtf8());
            writeFile(nginx->root() + u"/movie/renditions/en.vtt"_s,
                      "WEBVTT\n\n00:00.000 --> 00:30.000\nHello\n");
        }
        ASSERT_TRUE(makeTwoSectionPlaylist(nginx->root() + u"/movie/fmp4"_s));
        QDir().mkpath(nginx->root() + u"/movie/slow"_s);
        QFile slow(nginx->root() + u"/movie/slow/big.mp4"_s);
        ASSERT_TRUE(slow.open(QIODevice::WriteOnly));
        QByteArray bytes(320 * 1024, Qt::Uninitialized);
        for (char& b : bytes)
            b = char(QRandomGenerator::global()->bounded(256));
        slow.write(bytes);
        slow.close();
        relay = std::make_unique<CuttingRelay>(QUrl(nginx->url(u"/"_s)).port());
        writeFile(nginx->root() + u"/movie/cut/big.mp4"_s, randomBytes(1024 * 1024));
        writeFile(nginx->root() + u"/movie/norange/big.mp4"_s, randomBytes(1024 * 1024));
        writeFile(nginx->root() + u"/movie/changed/big.mp4"_s, randomBytes(1024 * 1024));
        writeFile(nginx->root() + u"/movie/grown/big.mp4"_s, randomBytes(1024 * 1024));
        writeFile(nginx->root() + u"/movie/zipped/big.mp4"_s, randomBytes(320 * 1024));
        ASSERT_TRUE(QFile::copy(nginx->root() + u"/movie/hls/master.m3u8"_s,
                                nginx->root() + u"/movie/hls/play.php"_s));
        writeVariantCopy(u"gap.m3u8"_s, [](QString t) { return t.replace(u"seg5.ts"_s, u"missing.ts"_s); });
        writeVariantCopy(u"live.m3u8"_s, [](QString t) { return t.remove(u"#EXT-X-ENDLIST"_s); });
        writeVariantCopy(u"ranges.m3u8"_s, [](QString t) {
            return t.replace(u"#EXTINF:"_s, u"#EXT-X-BYTERANGE:1000@0\n#EXTINF:"_s);
        });
        writeVariantCopy(u"key.m3u8"_s, [](QString t) {
            return t.replace(u"#EXTINF:"_s, u"#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n#EXTINF:"_s);
        });
        QByteArray extra;
        for (const auto& [title, address] :
             {std::pair{"Film Cut (2024)", relay->url(u"/movie/cut/big.mp4"_s)},
              std::pair{"Film Norange (2024)", relay->url(u"/movie/norange/big.mp4"_s)},
              std::pair{"Film Changed (2024)", relay->url(u"/movie/changed/big.mp4"_s)},
              std::pair{"Film Grown (2024)", relay->url(u"/movie/grown/big.mp4"_s)},
              std::pair{"Film Zipped (2024)", nginx->url(u"/movie/zipped/big.mp4"_s)},
              std::pair{"Film Gap (2024)", nginx->url(u"/movie/hls/v0/gap.m3u8"_s)},
              std::pair{"Film Php (2024)", nginx->url(u"/movie/hls/play.php"_s)},
              std::pair{"Film Relayed (2024)", relay->url(u"/movie/hls/master.m3u8"_s)},
              std::pair{"Film Live (2024)", nginx->url(u"/movie/hls/v0/live.m3u8"_s)},
              std::pair{"Film Ranges (2024)", nginx->url(u"/movie/hls/v0/ranges.m3u8"_s)},
              std::pair{"Film Key (2024)", nginx->url(u"/movie/hls/v0/key.m3u8"_s)},
              std::pair{"Film Renditions (2024)", nginx->url(u"/movie/renditions/master.m3u8"_s)},
              std::pair{"Film Folder Relayed (2024)", relay->url(u"/movie/renditions/master.m3u8"_s)},
              std::pair{"Film Bare (2024)", nginx->url(u"/movie/renditions/bare.m3u8"_s)},
              std::pair{"Film Sections (2024)", nginx->url(u"/movie/fmp4/two.m3u8"_s)}})
            extra +=
                "#EXTINF:-1 group-title=\"Movies\"," + QByteArray(title) + "\n" + address.toUtf8() + "\n";
        QFile playlist(nginx->root() + u"/list.m3u"_s);
        ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
        playlist.write(("#EXTM3U\n"
                        "#EXTINF:-1 group-title=\"Movies\",Film One (2020)\n" +
                        nginx->url(u"/movie/one.mp4"_s).toUtf8() +
                        "\n"
                        "#EXTINF:-1 group-title=\"Movies\",Film Two (2021)\n" +
                        nginx->url(u"/movie/two.mp4"_s).toUtf8() +
                        "\n"
                        "#EXTINF:-1 group-title=\"Movies\",Film Hls (2022)\n" +
                        nginx->url(u"/movie/hls/master.m3u8"_s).toUtf8() +
                        "\n"
                        "#EXTINF:-1 group-title=\"Movies\",Film Slow (2023)\n" +
                        relay->url(u"/movie/slow/big.mp4"_s).toUtf8() + "\n" + extra));
    }

    // Ten seconds of fragmented MP4 segments, listed in "two.m3u8" with a second initialisation
    // section (the same file) half way, after a discontinuity.
    static bool makeTwoSectionPlaylist(const QString& dir) {
        QDir().mkpath(dir);
        QProcess ffmpeg;
        ffmpeg.setWorkingDirectory(dir);
        ffmpeg.start(u"ffmpeg"_s, {u"-v"_s,
                                   u"error"_s,
                                   u"-y"_s,
                                   u"-f"_s,
                                   u"lavfi"_s,
                                   u"-i"_s,
                                   u"testsrc=duration=10:size=160x120:rate=10"_s,
                                   u"-c:v"_s,
                                   u"libx264"_s,
                                   u"-preset"_s,
                                   u"ultrafast"_s,
                                   u"-g"_s,
                                   u"10"_s,
                                   u"-f"_s,
                                   u"hls"_s,
                                   u"-hls_time"_s,
                                   u"2"_s,
                                   u"-hls_playlist_type"_s,
                                   u"vod"_s,
                                   u"-hls_segment_type"_s,
                                   u"fmp4"_s,
                                   u"one.m3u8"_s});
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return false;
        QString text = QString::fromUtf8(contents(dir + u"/one.m3u8"_s));
        const qsizetype third =
            text.indexOf(u"#EXTINF"_s, text.indexOf(u"#EXTINF"_s, text.indexOf(u"#EXTINF"_s) + 1) + 1);
        if (third < 0 || !text.contains(u"#EXT-X-MAP:URI=\"init.mp4\""_s)) return false;
        text.insert(third, u"#EXT-X-DISCONTINUITY\n#EXT-X-MAP:URI=\"init.mp4\"\n"_s);
        QFile two(dir + u"/two.m3u8"_s);
        return two.open(QIODevice::WriteOnly) && two.write(text.toUtf8()) > 0;
    }

    void addAndSync() {
        const IptvSource source = runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
        ASSERT_TRUE(spinUntil([&] { return synced(source.id()); }));
    }

    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
    bool settled(const MediaItem& item) {
        const std::optional<DownloadTask> t = taskOf(item);
        return t && (t->status == DownloadStatus::completed || t->status == DownloadStatus::failed);
    }
    // The files the task left in the downloads folder, whatever their ending.
    QStringList filesOf(const QString& taskId) const {
        return QDir(downloadsFolder()).entryList({taskId + u"*"_s, u"hls-"_s + taskId}, QDir::AllEntries);
    }

    std::unique_ptr<CuttingRelay> relay;
    bool hasLocal(const QString& id) const {
        for (const MediaItem& m : lib->localMedia())
            if (m.id() == id) return true;
        return false;
    }
};

TEST_F(ProgramDownloads, FilmsAreFetchedIntoTheProfileKeptAcrossARestartAndARetryCompletes) {
    start();
    ASSERT_TRUE(lib->downloadManager().available());
    addAndSync();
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
    // The folder is the user's alone.
    EXPECT_EQ(QFileInfo(downloadsFolder()).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                   QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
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
    EXPECT_EQ(taskOf(two)->error, u"Download failed (404)"_s);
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
    // The catalogue's film still finds its copy: its page shows it downloaded.
    EXPECT_TRUE(statusIs(one, DownloadStatus::completed));
    EXPECT_EQ(lib->downloads().offlinePlayPathFor(one), done.localPath);

    // Deleting the copy deletes its file; the other stays.
    runTask(lib->downloads().removeOfflineLibraryItem(done.asLocalItem()));
    EXPECT_FALSE(QFile::exists(done.localPath));
    EXPECT_TRUE(QFile::exists(second.localPath));
    EXPECT_FALSE(taskOf(one));
    EXPECT_FALSE(hasLocal(u"dl-"_s + done.id));
}

TEST_F(ProgramDownloads, AnHlsFilmIsFetchedSegmentBySegmentIntoOneFileThatPlays) {
    start();
    addAndSync();
    const MediaItem film = this->film(u"Film Hls"_s);
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(film)));
    ASSERT_TRUE(spinUntil([&] {
        const std::optional<DownloadTask> t = taskOf(film);
        return t && (t->status == DownloadStatus::completed || t->status == DownloadStatus::failed);
    }));
    const DownloadTask done = *taskOf(film);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.error.toStdString();
    EXPECT_TRUE(done.localPath.endsWith(u".ts"_s)) << done.localPath.toStdString();
    // The master's larger variant, its segments one after the other.
    qint64 segments = 0;
    for (const QFileInfo& seg :
         QDir(nginx->root() + u"/movie/hls/v0"_s).entryInfoList({u"*.ts"_s}, QDir::Files))
        segments += seg.size();
    EXPECT_EQ(QFileInfo(done.localPath).size(), segments);
    EXPECT_FALSE(QFile::exists(downloadsFolder() + u"/"_s + done.id + u".part"_s));
    EXPECT_EQ(lib->downloads().offlinePlayPathFor(film), done.localPath);
    // It is one stream of the whole minute.
    QProcess probe;
    probe.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"stream=width:format=duration"_s,
                               u"-of"_s, u"default=noprint_wrappers=1"_s, done.localPath});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString facts = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(facts.contains(u"width=320"_s)) << facts.toStdString();
    const QString duration = facts.section(u"duration="_s, 1).section(u'\n', 0, 0);
    EXPECT_NEAR(duration.toDouble(), 60.0, 1.0) << facts.toStdString();
}

// A master whose variant has audio and subtitles of their own is kept as its folder: a local
// master naming the variant, audio and subtitle playlists, each beside its segment files, which
// play offline. A bare WebVTT subtitle is wrapped in a playlist; a playlist with a second
// initialisation section keeps both. Removing the copy deletes the folder.
TEST_F(ProgramDownloads, HlsStreamsWithRenditionsOrTwoSectionsAreKeptAsTheirFolder) {
    start();
    addAndSync();
    const MediaItem renditions = film(u"Film Renditions"_s);
    const MediaItem bare = film(u"Film Bare"_s);
    const MediaItem sections = film(u"Film Sections"_s);
    for (const MediaItem& item : {renditions, bare, sections}) {
        ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(item)));
        ASSERT_TRUE(spinUntil([&] { return settled(item); }));
        ASSERT_EQ(taskOf(item)->status, DownloadStatus::completed) << taskOf(item)->error.toStdString();
    }
    const DownloadTask done = *taskOf(renditions);
    const QString folder = downloadsFolder() + u"/hls-"_s + done.id;
    EXPECT_EQ(done.localPath, folder + u"/master.m3u8"_s);
    EXPECT_EQ(lib->downloads().offlinePlayPathFor(renditions), done.localPath);
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    const QString master = QString::fromUtf8(contents(done.localPath));
    EXPECT_TRUE(master.contains(u"URI=\"audio/playlist.m3u8\""_s)) << master.toStdString();
    EXPECT_TRUE(master.contains(u"LANGUAGE=\"en\""_s)) << master.toStdString();
    EXPECT_TRUE(master.contains(u"URI=\"subs/playlist.m3u8\""_s)) << master.toStdString();
    for (const QString& part : {u"video"_s, u"audio"_s, u"subs"_s}) {
        SCOPED_TRACE(part.toStdString());
        const QString playlist = QString::fromUtf8(contents(folder + u'/' + part + u"/playlist.m3u8"_s));
        EXPECT_TRUE(playlist.contains(u"#EXT-X-ENDLIST"_s));
        EXPECT_FALSE(playlist.contains(u"http"_s)) << "every address is a file beside it";
        for (const QString& line : playlist.split(u'\n'))
            if (!line.isEmpty() && !line.startsWith(u'#'))
                EXPECT_TRUE(QFile::exists(folder + u'/' + part + u'/' + line)) << line.toStdString();
    }
    QDirIterator walk(folder, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext())
        EXPECT_FALSE(walk.next().endsWith(u".part"_s));
    // The copy plays offline: the picture and the English audio.
    QProcess probe;
    probe.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"stream=codec_type"_s, u"-of"_s,
                               u"csv=p=0"_s, done.localPath});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString streams = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(streams.contains(u"video"_s) && streams.contains(u"audio"_s)) << streams.toStdString();

    // In libmpv, offline: the picture, the English audio rendition and the subtitles.
    {
        std::unique_ptr<PlaybackProvider> playback = composePlayback(*lib);
        ASSERT_TRUE(playback);
        bool opened = false;
        [](PlaybackProvider* p, MediaItem item, bool* flag) -> QCoro::Task<> {
            try {
                co_await p->open(std::move(item), true);
            } catch (...) {
            }
            *flag = true;
        }(playback.get(), done.asLocalItem(), &opened);
        const auto tracksOf = [&](const QString& type) {
            QStringList found;
            if (!playback->state().player) return found;
            for (const QVariant& entry : playback->state().player->property(u"track-list"_s).toList()) {
                const QVariantMap t = entry.toMap();
                if (t.value(u"type"_s) == type) found << t.value(u"lang"_s).toString();
            }
            return found;
        };
        const auto played = [&] {
            return opened && playback->playing() && !tracksOf(u"audio"_s).isEmpty() &&
                   !tracksOf(u"sub"_s).isEmpty();
        };
        // The engine plays in real time; the deadline only ends a run that went wrong.
        const QDeadlineTimer deadline(60000);
        while (!played() && !deadline.hasExpired()) {
            timers.advance(std::chrono::milliseconds(40));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        EXPECT_TRUE(played()) << "audio " << tracksOf(u"audio"_s).join(u',').toStdString() << " sub "
                              << tracksOf(u"sub"_s).join(u',').toStdString() << " "
                              << playback->errorText().toStdString();
        playback->dispose();
        spinUntil([&] { return !playback->state().player; });
    }

    // The bare file, wrapped.
    const QString bareFolder = downloadsFolder() + u"/hls-"_s + taskOf(bare)->id;
    const QString wrapped = QString::fromUtf8(contents(bareFolder + u"/subs/playlist.m3u8"_s));
    EXPECT_TRUE(wrapped.contains(u"segments/00000_en.vtt"_s)) << wrapped.toStdString();
    EXPECT_TRUE(contents(bareFolder + u"/subs/segments/00000_en.vtt"_s).startsWith("WEBVTT"));

    // Two initialisation sections: one playlist, both kept with the discontinuity.
    const DownloadTask twice = *taskOf(sections);
    EXPECT_EQ(twice.localPath, downloadsFolder() + u"/hls-"_s + twice.id + u"/playlist.m3u8"_s);
    const QString playlist = QString::fromUtf8(contents(twice.localPath));
    EXPECT_EQ(playlist.count(u"#EXT-X-MAP:URI=\"segments/"_s), 2) << playlist.toStdString();
    EXPECT_TRUE(playlist.contains(u"#EXT-X-DISCONTINUITY\n#EXT-X-MAP"_s)) << playlist.toStdString();

    // Removed: the whole folder goes.
    runTask(lib->downloads().removeOfflineLibraryItem(done.asLocalItem()));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(bareFolder));
}

// A segment broken off halfway is asked for again after a short wait, without the task's own
// retry; broken off on each of its four tries, the task's retry goes on from the segments already
// in the half file. Either way the copy is the whole stream, each segment once, the broken one
// once per try.
TEST_F(ProgramDownloads, AnHlsSegmentBrokenOffIsFetchedAgainAndTheRestFollow) {
    start();
    addAndSync();
    const MediaItem film = this->film(u"Film Relayed"_s);
    QByteArray whole;
    const QStringList names = QDir(nginx->root() + u"/movie/hls/v0"_s).entryList({u"seg*.ts"_s}, QDir::Files);
    for (int i = 0; i < names.size(); ++i)
        whole += contents(nginx->root() + u"/movie/hls/v0/seg"_s + QString::number(i) + u".ts"_s);
    const struct {
        int cuts;
        bool taskRetries;
    } cases[] = {{1, false}, {3, false}, {4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cuts);
        relay->cutAnswersTo(u"/v0/seg3.ts"_s, 1000, c.cuts);
        const qsizetype before = relay->requests().size();
        ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(film)));
        QStringList details;
        ASSERT_TRUE(advanceUntil([&] {
            const std::optional<DownloadTask> t = taskOf(film);
            if (t && t->detail.startsWith(u"Retrying"_s) && !details.contains(t->detail))
                details.append(t->detail);
            return settled(film);
        }));
        const DownloadTask done = *taskOf(film);
        ASSERT_EQ(done.status, DownloadStatus::completed) << done.error.toStdString();
        EXPECT_EQ(details, c.taskRetries ? QStringList{u"Retrying (1/5)\u2026"_s} : QStringList{});
        EXPECT_EQ(QCryptographicHash::hash(contents(done.localPath), QCryptographicHash::Sha256),
                  QCryptographicHash::hash(whole, QCryptographicHash::Sha256));
        int seg0 = 0, seg3 = 0;
        for (const QString& request : relay->requests().mid(before)) {
            seg0 += request.startsWith(u"GET /movie/hls/v0/seg0.ts "_s);
            seg3 += request.startsWith(u"GET /movie/hls/v0/seg3.ts "_s);
        }
        EXPECT_EQ(seg0, 1);
        EXPECT_EQ(seg3, c.cuts + 1);
        runTask(lib->downloads().removeOfflineLibraryItem(done.asLocalItem()));
        ASSERT_FALSE(taskOf(film));
    }
}

// In a folder copy a segment broken off twice is asked for again each time; its file is the
// server's, written from the start of each try.
TEST_F(ProgramDownloads, AFolderCopysSegmentBrokenOffIsFetchedAgainWhole) {
    start();
    addAndSync();
    const MediaItem film = this->film(u"Film Folder Relayed"_s);
    relay->cutAnswersTo(u"/renditions/v0/seg1.ts"_s, 1000, 2);
    const qsizetype before = relay->requests().size();
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(film)));
    QStringList details;
    ASSERT_TRUE(advanceUntil([&] {
        const std::optional<DownloadTask> t = taskOf(film);
        if (t && t->detail.startsWith(u"Retrying"_s) && !details.contains(t->detail))
            details.append(t->detail);
        return settled(film);
    }));
    const DownloadTask done = *taskOf(film);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.error.toStdString();
    EXPECT_TRUE(details.isEmpty()) << details.join(u' ').toStdString();
    int seg1 = 0;
    for (const QString& request : relay->requests().mid(before))
        seg1 += request.startsWith(u"GET /movie/renditions/v0/seg1.ts "_s);
    EXPECT_EQ(seg1, 3);
    const QString folder = downloadsFolder() + u"/hls-"_s + done.id;
    QStringList stored;
    QDirIterator it(folder, {u"*seg1.ts"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        stored << it.next();
    ASSERT_FALSE(stored.isEmpty());
    bool found = false;
    for (const QString& path : stored)
        found = found || contents(path) == contents(nginx->root() + u"/movie/renditions/v0/seg1.ts"_s);
    EXPECT_TRUE(found) << stored.join(u' ').toStdString();
    EXPECT_TRUE(QDir(folder).entryList({u"*.part"_s}, QDir::Files).isEmpty());
}

// An address that names no playlist but answers one is fetched as the stream, not kept as its
// text.
TEST_F(ProgramDownloads, AnAddressThatAnswersAPlaylistIsFetchedAsTheStream) {
    start();
    addAndSync();
    const MediaItem film = this->film(u"Film Php"_s);
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(film)));
    ASSERT_TRUE(spinUntil([&] { return settled(film); }));
    const DownloadTask done = *taskOf(film);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.error.toStdString();
    EXPECT_TRUE(done.localPath.endsWith(u".ts"_s)) << done.localPath.toStdString();
    qint64 segments = 0;
    for (const QFileInfo& seg :
         QDir(nginx->root() + u"/movie/hls/v0"_s).entryInfoList({u"*.ts"_s}, QDir::Files))
        segments += seg.size();
    EXPECT_EQ(QFileInfo(done.localPath).size(), segments);
}

TEST_F(ProgramDownloads, APausedFilmGoesOnFromItsHalfFileAfterARestart) {
    start();
    addAndSync();
    const MediaItem slow = film(u"Film Slow"_s);
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(slow)));
    ASSERT_TRUE(spinUntil([&] {
        const std::optional<DownloadTask> t = taskOf(slow);
        return t && t->status == DownloadStatus::downloading && t->receivedBytes >= 64 * 1024;
    }));
    const QString id = taskOf(slow)->id;
    lib->downloads().pauseDownload(id);
    ASSERT_TRUE(statusIs(slow, DownloadStatus::paused));
    const QString half = downloadsFolder() + u"/"_s + id + u".part"_s;
    const qint64 kept = QFileInfo(half).size();
    const QByteArray original = contents(nginx->root() + u"/movie/slow/big.mp4"_s);
    EXPECT_GE(kept, 64 * 1024);
    EXPECT_LT(kept, original.size());
    EXPECT_EQ(lib->downloads().downloadTaskFor(slow)->status, DownloadStatus::paused);

    // A new start: the task is back, paused, still the catalogue's film.
    runTask(lib->dispose());
    lib.reset();
    start();
    ASSERT_TRUE(statusIs(slow, DownloadStatus::paused));
    EXPECT_EQ(taskOf(slow)->id, id);
    EXPECT_EQ(QFileInfo(half).size(), kept);

    // Queued again it asks for the rest only, and the file is whole.
    LogCapture log;
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(slow)));
    ASSERT_TRUE(spinUntil([&] {
        const std::optional<DownloadTask> t = taskOf(slow);
        return t && (t->status == DownloadStatus::completed || t->status == DownloadStatus::failed);
    }));
    const DownloadTask done = *taskOf(slow);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.error.toStdString();
    EXPECT_EQ(done.id, id);
    EXPECT_TRUE(log.messages(u"downloads")
                    .contains(u"going on with "_s + id + u" from byte "_s + QString::number(kept)))
        << log.messages(u"downloads").join(u" | "_s).toStdString();
    // The validator of the first answer outlived the restart: the rest only while it is the same file.
    const QString resume = relay->requests().last();
    EXPECT_TRUE(resume.contains(u"Range: bytes="_s + QString::number(kept) + u"-"_s)) << resume.toStdString();
    EXPECT_TRUE(resume.contains(u"If-Range: \""_s)) << resume.toStdString();
    EXPECT_EQ(contents(done.localPath), original);
    EXPECT_FALSE(QFile::exists(half));
}

// The relay breaks the first answer off at 40 %. The retry asks for the rest with the first
// answer's ETag: nginx sends the rest when the file is the same, the whole file when it ignores
// ranges or the file changed meanwhile, and 416 when the half file has grown past the end (the
// file is then asked for again without a range). Either way the copy is the server's file,
// byte for byte.
TEST_F(ProgramDownloads, ATransferBrokenOffIsRetriedAndTheCopyIsTheServersFile) {
    start();
    addAndSync();
    struct Case {
        const char* title;
        const char* path;
        bool changeMeanwhile;
        bool resumed;          // the rest was appended to the half file
        bool growHalf = false; // the half file is made longer than the server's file
    };
    const Case cases[] = {
        {"Film Cut", "/movie/cut/big.mp4", false, true},
        {"Film Norange", "/movie/norange/big.mp4", false, false},
        {"Film Changed", "/movie/changed/big.mp4", true, false},
        {"Film Grown", "/movie/grown/big.mp4", false, false, true},
    };
    constexpr int64_t kSize = 1024 * 1024;
    constexpr int64_t kCut = kSize * 4 / 10;
    constexpr int64_t kGrown = kSize + 4096;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const MediaItem item = film(QString::fromUtf8(c.title));
        const QString source = nginx->root() + QString::fromUtf8(c.path);
        const qsizetype before = relay->requests().size();
        relay->cutNextBodyAt(kCut);
        LogCapture log;
        ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(item)));
        // The break is a dropped link: queued again, the half file kept, told on screen.
        ASSERT_TRUE(spinUntil([&] {
            const std::optional<DownloadTask> t = taskOf(item);
            return t && t->detail == u"Retrying (1/5)\u2026"_s;
        }));
        const DownloadTask waiting = *taskOf(item);
        EXPECT_EQ(waiting.status, DownloadStatus::queued);
        EXPECT_TRUE(waiting.error.isEmpty());
        EXPECT_EQ(QFileInfo(downloadsFolder() + u"/"_s + waiting.id + u".part"_s).size(), kCut);
        if (c.growHalf) {
            QFile half(downloadsFolder() + u"/"_s + waiting.id + u".part"_s);
            ASSERT_TRUE(half.open(QIODevice::Append));
            half.write(randomBytes(int(kGrown - kCut)));
        }
        if (c.changeMeanwhile) {
            writeFile(source, randomBytes(int(kSize)));
            QFile touched(source);
            ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
            ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                            QFileDevice::FileModificationTime));
        }
        // A second later it goes on.
        ASSERT_TRUE(advanceUntil([&] { return settled(item); }));
        const DownloadTask done = *taskOf(item);
        ASSERT_EQ(done.status, DownloadStatus::completed) << done.error.toStdString();
        EXPECT_EQ(QCryptographicHash::hash(contents(done.localPath), QCryptographicHash::Sha256),
                  QCryptographicHash::hash(contents(source), QCryptographicHash::Sha256));
        EXPECT_EQ(filesOf(done.id), QStringList{QFileInfo(done.localPath).fileName()});
        const QStringList requests = relay->requests().mid(before);
        const int64_t offset = c.growHalf ? kGrown : kCut;
        ASSERT_EQ(requests.size(), c.growHalf ? 3 : 2) << requests.join(u"\n"_s).toStdString();
        EXPECT_FALSE(requests.at(0).contains(u"Range:"_s, Qt::CaseInsensitive));
        EXPECT_TRUE(requests.at(1).contains(u"Range: bytes="_s + QString::number(offset) + u"-"_s))
            << requests.at(1).toStdString();
        EXPECT_TRUE(requests.at(1).contains(u"If-Range: \""_s)) << requests.at(1).toStdString();
        // After a 416 the whole file is asked for, without a range.
        if (c.growHalf) EXPECT_FALSE(requests.at(2).contains(u"Range:"_s, Qt::CaseInsensitive));
        const QStringList lines = log.messages(u"downloads");
        EXPECT_EQ(lines.contains(u"going on with "_s + done.id + u" from byte "_s + QString::number(kCut)),
                  c.resumed)
            << lines.join(u" | "_s).toStdString();
        EXPECT_EQ(lines.contains(u"starting "_s + done.id + u" again: the server sent the whole file"_s),
                  !c.resumed && !c.growHalf)
            << lines.join(u" | "_s).toStdString();
        EXPECT_EQ(lines.contains(u"starting "_s + done.id + u" again: the server has no range from byte "_s +
                                 QString::number(kGrown)),
                  c.growHalf)
            << lines.join(u" | "_s).toStdString();
    }
}

// An answer without a length shows a token 5 % once bytes arrive (nothing says how far along it
// is) and the byte count as its detail; the copy is whole when the body ends.
TEST_F(ProgramDownloads, AFileWithoutALengthShowsFivePercentUntilItIsWhole) {
    start();
    addAndSync();
    const MediaItem zipped = film(u"Film Zipped"_s);
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(zipped)));
    ASSERT_TRUE(spinUntil([&] {
        const std::optional<DownloadTask> t = taskOf(zipped);
        return t && t->status == DownloadStatus::downloading && t->receivedBytes >= 64 * 1024;
    }));
    const DownloadTask running = *taskOf(zipped);
    EXPECT_FALSE(running.totalBytes.has_value());
    EXPECT_DOUBLE_EQ(running.progress, 0.05);
    EXPECT_TRUE(running.detail.endsWith(u" KB"_s)) << running.detail.toStdString();
    ASSERT_TRUE(spinUntil([&] { return settled(zipped); }));
    const DownloadTask done = *taskOf(zipped);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.error.toStdString();
    EXPECT_DOUBLE_EQ(done.progress, 1.0);
    EXPECT_EQ(contents(done.localPath), contents(nginx->root() + u"/movie/zipped/big.mp4"_s));
}

// Streams that can't be stored as they are fail with their reason, and nothing of them stays
// that could pass for a copy.
TEST_F(ProgramDownloads, HlsStreamsThatCantBeStoredFailWithTheirReasonAndLeaveNoFile) {
    start();
    addAndSync();
    const std::pair<const char*, QString> cases[] = {
        {"Film Gap", u"HLS segment failed (404)"_s},
        {"Film Live", u"Live / sliding-window HLS cannot be downloaded offline"_s},
        {"Film Ranges", u"HLS byte-range playlists are not supported for offline download"_s},
        {"Film Key", u"Encrypted HLS is not supported for offline download"_s},
    };
    for (const auto& [title, error] : cases) {
        SCOPED_TRACE(title);
        const MediaItem item = film(QString::fromUtf8(title));
        ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(item)));
        ASSERT_TRUE(spinUntil([&] { return settled(item); }));
        const DownloadTask failed = *taskOf(item);
        ASSERT_EQ(failed.status, DownloadStatus::failed);
        EXPECT_EQ(failed.error, error);
        EXPECT_FALSE(failed.error.contains(u"127.0.0.1"_s));
        EXPECT_TRUE(filesOf(failed.id).isEmpty()) << filesOf(failed.id).join(u' ').toStdString();
        EXPECT_FALSE(lib->downloads().offlinePlayPathFor(item));
    }
    EXPECT_TRUE(lib->downloadManager().completedItems().isEmpty());
}

// A downloads folder that can't be made fails the task with that reason; nothing is listed.
TEST_F(ProgramDownloads, ADownloadsFolderThatCantBeWrittenFailsTheTask) {
    start();
    addAndSync();
    const QString folder = downloadsFolder();
    runTask(lib->dispose());
    lib.reset();
    QDir(folder).removeRecursively();
    writeFile(folder, "not a folder");
    start();
    const MediaItem one = film(u"Film One"_s);
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(one)));
    ASSERT_TRUE(spinUntil([&] { return settled(one); }));
    EXPECT_EQ(taskOf(one)->error, u"The downloads folder can't be written"_s);
    EXPECT_TRUE(lib->downloadManager().completedItems().isEmpty());
    EXPECT_EQ(contents(folder), QByteArray("not a folder"));
}

// A disk that fills up halfway (a file size limit stands in for it): the task fails with the
// write error, and neither a half file nor a copy is left to pass for the film.
TEST_F(ProgramDownloads, AFullDiskFailsTheTaskAndLeavesNoHalfFile) {
    start();
    addAndSync();
    const MediaItem item = film(u"Film Norange"_s);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(item)));
    const bool ended = spinUntil([&] { return settled(item); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);
    ASSERT_TRUE(ended);
    const DownloadTask failed = *taskOf(item);
    ASSERT_EQ(failed.status, DownloadStatus::failed);
    // The system's reason, or the full disk when a short write gives none.
    EXPECT_TRUE(failed.error.startsWith(u"Can't write the file: "_s)) << failed.error.toStdString();
    EXPECT_FALSE(failed.error.contains(u"Unknown error"_s)) << failed.error.toStdString();
    EXPECT_TRUE(filesOf(failed.id).isEmpty()) << filesOf(failed.id).join(u' ').toStdString();
    EXPECT_FALSE(lib->downloads().offlinePlayPathFor(item));
    EXPECT_TRUE(lib->downloadManager().completedItems().isEmpty());
}

// The desktop hears of each task through one notification: a film that fails says why, a running
// film removed from the queue takes its notification away, a paused one too, and a new start of
// the profile says nothing of the copies it restores.
TEST_F(ProgramDownloads, EachTaskHasOneNotificationThatSaysHowItEnded) {
    start();
    addAndSync();
    // The interface in French on an English device: the notifications speak the device's language.
    lib->vod().locale().catalogLocaleResolver = [] { return std::optional<QString>(u"fr"_s); };
    lib->vod().locale().platformLanguageCode = [] { return u"en"_s; };
    const auto ofTitle = [&](const QString& title) {
        QList<DesktopNotification> out;
        for (const DesktopNotification& n : notifier->shown)
            if (n.summary == title) out.append(n);
        return out;
    };

    const MediaItem two = film(u"Film Two"_s);
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(two)));
    ASSERT_TRUE(spinUntil([&] { return statusIs(two, DownloadStatus::failed); }));
    ASSERT_TRUE(advanceUntil([&] {
        const QList<DesktopNotification> said = ofTitle(two.title());
        return !said.isEmpty() && said.last().body.startsWith(u"Download failed"_s);
    })) << notifier->bodies().join(u" | "_s).toStdString();
    const QList<DesktopNotification> failed = ofTitle(two.title());
    EXPECT_EQ(failed.last().body, u"Download failed — Download failed (404)"_s);
    for (const DesktopNotification& n : failed)
        EXPECT_FALSE(n.body.contains(u"http"_s)) << n.body.toStdString();
    // Said once.
    for (int i = 0; i < 3; ++i)
        timers.advance(std::chrono::seconds(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(ofTitle(two.title()).size(), failed.size());

    // Running, then removed from the queue: its notification is closed.
    const MediaItem slow = film(u"Film Slow"_s);
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(slow)));
    ASSERT_TRUE(spinUntil([&] {
        const std::optional<DownloadTask> t = taskOf(slow);
        return t && t->status == DownloadStatus::downloading && t->receivedBytes > 0;
    }));
    ASSERT_TRUE(advanceUntil([&] { return !ofTitle(slow.title()).isEmpty(); }));
    const uint32_t shown = lib->downloads().notifications().shownIds().value(
        DownloadNotificationService::notificationKey(taskOf(slow)->id));
    ASSERT_NE(shown, 0u);
    runTask(lib->downloadManager().remove(taskOf(slow)->id));
    EXPECT_TRUE(advanceUntil([&] { return notifier->closed.contains(shown); }));

    // Paused: closed as well.
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(slow)));
    ASSERT_TRUE(spinUntil([&] { return statusIs(slow, DownloadStatus::downloading); }));
    const QString again = DownloadNotificationService::notificationKey(taskOf(slow)->id);
    ASSERT_TRUE(advanceUntil([&] { return lib->downloads().notifications().shownIds().contains(again); }));
    const uint32_t paused = lib->downloads().notifications().shownIds().value(again);
    lib->downloads().pauseDownload(taskOf(slow)->id);
    EXPECT_TRUE(advanceUntil([&] { return notifier->closed.contains(paused); }));

    // Spoken the other way round: French.
    lib->vod().locale().catalogLocaleResolver = [] { return std::optional<QString>(u"en"_s); };
    lib->vod().locale().platformLanguageCode = [] { return u"fr"_s; };
    const qsizetype english = notifier->shown.size();
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(slow)));
    ASSERT_TRUE(advanceUntil([&] { return notifier->shown.size() > english; }));
    const QString french = notifier->shown.last().body;
    EXPECT_TRUE(french == u"En attente\u2026"_s || french.startsWith(u"T\u00e9l\u00e9chargement "_s))
        << french.toStdString();
    lib->downloads().pauseDownload(taskOf(slow)->id);
    lib->vod().locale().catalogLocaleResolver = {};
    lib->vod().locale().platformLanguageCode = [] { return u"en"_s; };

    // A completed copy, then a new start: the restored copy is not announced again.
    const MediaItem one = film(u"Film One"_s);
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(one)));
    ASSERT_TRUE(spinUntil([&] { return statusIs(one, DownloadStatus::completed); }));
    ASSERT_TRUE(advanceUntil([&] { return notifier->bodies().contains(u"Download complete"_s); }));
    ASSERT_TRUE(spinUntil([&] { return hasLocal(u"dl-"_s + taskOf(one)->id); }));
    runTask(lib->dispose());
    lib.reset();
    const qsizetype before = notifier->shown.size();
    start();
    ASSERT_TRUE(statusIs(one, DownloadStatus::completed));
    lib->notifyListeners();
    for (int i = 0; i < 3; ++i)
        timers.advance(std::chrono::seconds(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(notifier->shown.size(), before) << notifier->bodies().mid(before).join(u" | "_s).toStdString();
}

// A link that drops every answer: five retries, 1 to 16 s apart, each told on screen; the sixth
// drop fails the task and deletes its half file.
TEST_F(ProgramDownloads, TheSixthDropInARowFailsTheTask) {
    start();
    addAndSync();
    const MediaItem item = film(u"Film Cut"_s);
    const qsizetype before = relay->requests().size();
    relay->cutBodiesAt(100 * 1024, 6);
    ASSERT_TRUE(runTask(lib->downloads().enqueueDownload(item)));
    QStringList notices;
    ASSERT_TRUE(advanceUntil([&] {
        const std::optional<DownloadTask> t = taskOf(item);
        if (t && !t->detail.isEmpty() && !notices.contains(t->detail) && t->detail.startsWith(u"Retrying"_s))
            notices.append(t->detail);
        return settled(item);
    }));
    const DownloadTask failed = *taskOf(item);
    ASSERT_EQ(failed.status, DownloadStatus::failed);
    EXPECT_EQ(notices,
              (QStringList{u"Retrying (1/5)\u2026"_s, u"Retrying (2/5)\u2026"_s, u"Retrying (3/5)\u2026"_s,
                           u"Retrying (4/5)\u2026"_s, u"Retrying (5/5)\u2026"_s}));
    EXPECT_TRUE(failed.error.contains(u"Connection closed"_s)) << failed.error.toStdString();
    EXPECT_EQ(relay->requests().size() - before, 6);
    EXPECT_TRUE(filesOf(failed.id).isEmpty()) << filesOf(failed.id).join(u' ').toStdString();
}

} // namespace
} // namespace zelv::test
