#include "support/media_clip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace zelv::test {

using namespace Qt::StringLiterals;

bool hasFfmpeg() {
    return !QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty();
}

bool makeTestClip(const QString& path, int seconds, QSize size) {
    QDir().mkpath(QFileInfo(path).path());
    const QString length = QString::number(seconds);
    const QString frame = QString::number(size.width()) + u'x' + QString::number(size.height());
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, {u"-v"_s,
                               u"error"_s,
                               u"-y"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"testsrc=duration="_s + length + u":size="_s + frame + u":rate=10"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"sine=duration="_s + length,
                               u"-c:v"_s,
                               u"libx264"_s,
                               u"-preset"_s,
                               u"ultrafast"_s,
                               u"-c:a"_s,
                               u"aac"_s,
                               u"-movflags"_s,
                               u"+faststart"_s,
                               path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

bool makeMuxedHlsMaster(const QString& dir) {
    QDir().mkpath(dir);
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(dir);
    ffmpeg.start(u"ffmpeg"_s, {u"-v"_s,
                               u"error"_s,
                               u"-y"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"testsrc=duration=60:size=320x240:rate=10"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"sine=duration=60"_s,
                               u"-filter_complex"_s,
                               u"[0:v]split=2[a][b];[b]scale=160:120[c]"_s,
                               u"-map"_s,
                               u"[a]"_s,
                               u"-map"_s,
                               u"[c]"_s,
                               u"-map"_s,
                               u"1:a"_s,
                               u"-map"_s,
                               u"1:a"_s,
                               u"-c:v"_s,
                               u"libx264"_s,
                               u"-preset"_s,
                               u"ultrafast"_s,
                               u"-g"_s,
                               u"20"_s,
                               u"-b:v:0"_s,
                               u"400k"_s,
                               u"-b:v:1"_s,
                               u"100k"_s,
                               u"-c:a"_s,
                               u"aac"_s,
                               u"-f"_s,
                               u"hls"_s,
                               u"-hls_time"_s,
                               u"2"_s,
                               u"-hls_playlist_type"_s,
                               u"vod"_s,
                               u"-master_pl_name"_s,
                               u"master.m3u8"_s,
                               u"-var_stream_map"_s,
                               u"v:0,a:0 v:1,a:1"_s,
                               u"-hls_segment_filename"_s,
                               u"v%v/seg%d.ts"_s,
                               u"v%v/index.m3u8"_s});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

std::unique_ptr<QProcess> startLiveHlsWriter(const QString& playlistPath, const QString& videoSource) {
    QDir().mkpath(QFileInfo(playlistPath).path());
    auto writer = std::make_unique<QProcess>();
    writer->start(u"ffmpeg"_s, {u"-v"_s,
                                u"error"_s,
                                u"-re"_s,
                                u"-f"_s,
                                u"lavfi"_s,
                                u"-i"_s,
                                videoSource,
                                u"-f"_s,
                                u"lavfi"_s,
                                u"-i"_s,
                                u"sine"_s,
                                u"-c:a"_s,
                                u"aac"_s,
                                u"-c:v"_s,
                                u"libx264"_s,
                                u"-preset"_s,
                                u"ultrafast"_s,
                                u"-g"_s,
                                u"10"_s,
                                u"-pix_fmt"_s,
                                u"yuv420p"_s,
                                u"-f"_s,
                                u"hls"_s,
                                u"-hls_time"_s,
                                u"1"_s,
                                u"-hls_list_size"_s,
                                u"5"_s,
                                u"-hls_flags"_s,
                                u"delete_segments+omit_endlist"_s,
                                playlistPath});
    if (!writer->waitForStarted(10000)) return nullptr;
    return writer;
}

int hlsSegmentsIn(const QString& playlistPath) {
    QFile file(playlistPath);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return int(file.readAll().count("#EXTINF"));
}

} // namespace zelv::test
