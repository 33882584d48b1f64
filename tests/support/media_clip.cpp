/*
 * Turns a few parameters into ffmpeg command lines and runs them, so tests get their media
 * generated on the spot. The clip and on-demand HLS makers create the target folder, block until
 * ffmpeg ends and return a bool built from its exit code. The live writer instead hands back the
 * running process, and its playlist can then be polled by counting segments. Sources are ffmpeg's
 * synthetic lavfi inputs plus small SRT files written here, so no sample media is needed. No state
 * is kept between calls; what passes from one step to the next is files on disk.
 */
#include "support/media_clip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>

namespace zelv::test {

using namespace Qt::StringLiterals;

// Searches PATH, which is also where the bare name "ffmpeg" given to QProcess below is looked up,
// so a true here means those starts can find the program.
bool hasFfmpeg() {
    return !QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty();
}

// Blocks for up to a minute. The arguments go to ffmpeg as a list with no shell between, so spaces
// or quotes in path need no escaping.
bool makeTestClip(const QString& path, int seconds, QSize size) {
    QDir().mkpath(QFileInfo(path).path());
    const QString length = QString::number(seconds);
    // ffmpeg takes a frame size as WIDTHxHEIGHT: QSize(160, 120) becomes "160x120".
    const QString frame = QString::number(size.width()) + u'x' + QString::number(size.height());
    QProcess ffmpeg;
    // -y overwrites a clip left at path by an earlier run; without it ffmpeg would ask first or
    // refuse. +faststart moves the MP4 index to the front, so playback can begin before the whole
    // file has been read.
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
    // waitForFinished is false both on a timeout and when ffmpeg could not be started, so the exit
    // code is read only after a real end. After a timeout the QProcess destructor kills what still
    // runs.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// Replaces an existing file. The folder must already exist, since nothing here makes it and open()
// then fails.
bool writeSrtCue(const QString& path, const QByteArray& text, int seconds) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // 90 seconds give "00:01:30". QTime wraps at midnight, so 86400 would come out as "00:00:00"
    // and the length has to stay under a day.
    const QByteArray until = QTime(0, 0).addSecs(seconds).toString(u"hh:mm:ss"_s).toLatin1();
    // One SRT block: number, time range, text, and the blank line that ends it. A blank line
    // inside text would therefore end the cue early.
    f.write("1\n00:00:00,000 --> " + until + ",000\n" + text + "\n\n");
    // QFile buffers writes, so a failure such as a full disk may show only when the buffer is
    // flushed.
    return f.flush();
}

// Gathers the command in three lists, inputs, maps and tags, and joins them at the end, because
// ffmpeg wants all inputs before the options of the output. With two audio tracks and one
// subtitle, input 0 is the picture, 1 and 2 are the tones and 3 is the SRT file.
bool makeTaggedClip(const QString& path, const TaggedClip& clip) {
    QDir().mkpath(QFileInfo(path).path());
    // The cues' files stay out of the clip's folder, where a player could find them by name.
    QTemporaryDir cues;
    // The folder lives until the function returns, which is after ffmpeg has been waited for, so
    // the cue files are still there while it reads them.
    if (!cues.isValid()) return false;
    const QString length = QString::number(clip.seconds);
    const QString frame = QString::number(clip.size.width()) + u'x' + QString::number(clip.size.height());
    QStringList inputs{u"-f"_s, u"lavfi"_s, u"-i"_s,
                       u"testsrc=duration="_s + length + u":size="_s + frame + u":rate="_s +
                           QString::number(clip.rate)};
    // Once a -map is given, ffmpeg stops choosing streams itself. Its own choice would keep one
    // stream of a kind, so every track needs a -map of its own.
    QStringList maps{u"-map"_s, u"0:v"_s};
    QStringList tags;
    // Number of the next ffmpeg input. Both loops below advance it, so subtitles carry on where
    // audio stopped; the -i and -map entries have to be added in the same order.
    int input = 1;
    // Addresses output streams by kind and position, as in "s:a:1" for the second audio track.
    // This fits because the maps are added in list order, so index i in the list is also stream i
    // of its kind.
    const auto tag = [&tags](const QString& kind, const QList<ClipTrack>& tracks) {
        // Without a default track no disposition is written and ffmpeg's own flags stand. With
        // one, the others get "0", which clears their flags: for a second audio track marked
        // default, a:0 gets "0" and a:1 gets "default".
        const bool anyDefault =
            std::any_of(tracks.begin(), tracks.end(), [](const ClipTrack& t) { return t.isDefault; });
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const QString stream = kind + u':' + QString::number(i);
            tags << u"-metadata:s:"_s + stream << u"language="_s + tracks.at(i).language;
            if (anyDefault)
                tags << u"-disposition:"_s + stream << (tracks.at(i).isDefault ? u"default"_s : u"0"_s);
        }
    };
    for (qsizetype i = 0; i < clip.audio.size(); ++i, ++input) {
        // The tones are 440, 660, 880 Hz and so on, which lets a test tell by ear or by spectrum
        // which track is playing.
        inputs << u"-f"_s << u"lavfi"_s << u"-i"_s
               << u"sine=frequency="_s + QString::number(440 + 220 * i) + u":duration="_s + length;
        maps << u"-map"_s << QString::number(input) + u":a"_s;
    }
    for (qsizetype i = 0; i < clip.subtitles.size(); ++i, ++input) {
        const QString cue = cues.filePath(QString::number(i) + u".srt"_s);
        // Gives up before ffmpeg is started, so a clip lacking one of its subtitles is never
        // produced.
        if (!writeSrtCue(cue, clip.subtitles.at(i).text, clip.seconds)) return false;
        inputs << u"-i"_s << cue;
        maps << u"-map"_s << QString::number(input) + u":s"_s;
    }
    tag(u"a"_s, clip.audio);
    tag(u"s"_s, clip.subtitles);
    QStringList args{u"-v"_s, u"error"_s, u"-y"_s};
    // testsrc delivers RGB, from which libx264 would pick a 4:4:4 format that many decoders
    // reject; yuv420p is the widely playable one.
    args << inputs << maps << u"-c:v"_s << u"libx264"_s << u"-preset"_s << u"ultrafast"_s << u"-pix_fmt"_s
         << u"yuv420p"_s;
    if (!clip.audio.isEmpty()) args << u"-c:a"_s << u"aac"_s;
    // Subtitles are stored as SubRip, which Matroska holds but ffmpeg's MP4 muxer does not accept,
    // so a clip with subtitles needs a path such as "clip.mkv".
    if (!clip.subtitles.isEmpty()) args << u"-c:s"_s << u"srt"_s;
    // The tags are output options, so they stand after the inputs and before the path they apply
    // to.
    args << tags << path;
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, args);
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

// Works in two stages: ffmpeg writes the playlists and segments, then the finished master is read
// back, edited as text and written again. A failure in the second stage leaves ffmpeg's files in
// dir.
bool makeRenditionMaster(const QString& dir) {
    QDir().mkpath(dir);
    // The cue file goes into dir itself, because ffmpeg runs there and opens it by the relative
    // name "en.srt".
    if (!writeSrtCue(dir + u"/en.srt"_s, "Hello", 30)) return false;
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(dir);
    // The -map order fixes the numbers used in -var_stream_map: v:0 is the picture, a:0 the 440 Hz
    // tone, a:1 the 660 Hz one and s:0 the cue. The audio entries share the group "aud" that the
    // video entry refers to, which makes them alternatives for it. At 10 frames a second -g 10
    // puts a keyframe on every second, so segments can be cut at exactly 2 seconds.
    ffmpeg.start(u"ffmpeg"_s,
                 {u"-v"_s,
                  u"error"_s,
                  u"-y"_s,
                  u"-f"_s,
                  u"lavfi"_s,
                  u"-i"_s,
                  u"testsrc=duration=30:size=160x120:rate=10"_s,
                  u"-f"_s,
                  u"lavfi"_s,
                  u"-i"_s,
                  u"sine=frequency=440:duration=30"_s,
                  u"-f"_s,
                  u"lavfi"_s,
                  u"-i"_s,
                  u"sine=frequency=660:duration=30"_s,
                  u"-i"_s,
                  u"en.srt"_s,
                  u"-map"_s,
                  u"0:v"_s,
                  u"-map"_s,
                  u"1:a"_s,
                  u"-map"_s,
                  u"2:a"_s,
                  u"-map"_s,
                  u"3:s"_s,
                  u"-c:v"_s,
                  u"libx264"_s,
                  u"-preset"_s,
                  u"ultrafast"_s,
                  u"-g"_s,
                  u"10"_s,
                  u"-c:a"_s,
                  u"aac"_s,
                  u"-c:s"_s,
                  u"webvtt"_s,
                  u"-f"_s,
                  u"hls"_s,
                  u"-hls_time"_s,
                  u"2"_s,
                  u"-hls_playlist_type"_s,
                  u"vod"_s,
                  u"-master_pl_name"_s,
                  u"master.m3u8"_s,
                  u"-var_stream_map"_s,
                  u"v:0,s:0,agroup:aud,sgroup:subs a:0,agroup:aud,language:en,name:en,default:yes "
                  u"a:1,agroup:aud,language:fr,name:fr"_s,
                  u"-hls_segment_filename"_s,
                  u"v%v/seg%d.ts"_s,
                  u"v%v/index.m3u8"_s});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return false;
    QFile master(dir + u"/master.m3u8"_s);
    if (!master.open(QIODevice::ReadOnly)) return false;
    QByteArray text = master.readAll();
    master.close();
    // replace() does nothing when the text is absent, so without this check a master with no
    // subtitle language would be reported as a success.
    if (!text.contains("TYPE=SUBTITLES,")) return false;
    // The comma belongs to the match, so the new attribute lands between two existing ones:
    // "TYPE=SUBTITLES,X" becomes "TYPE=SUBTITLES,LANGUAGE="en",X".
    text.replace("TYPE=SUBTITLES,", "TYPE=SUBTITLES,LANGUAGE=\"en\",");
    // The old content is already in memory, so the file can be truncated here.
    if (!master.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return master.write(text) == text.size();
}

// Both variants come from a single ffmpeg run, so they share the same timeline and keyframe
// positions, and their segments line up for switching.
bool makeMuxedHlsMaster(const QString& dir) {
    QDir().mkpath(dir);
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(dir);
    // A filter output can be used only once, hence split: [a] stays 320x240 and [b] is scaled to
    // [c]. The tone is mapped twice to give each variant its own audio stream. -g 20 at 10 frames
    // a second means a keyframe every 2 seconds, matching -hls_time 2, so a minute gives 30
    // segments a variant. %v becomes 0 or 1, in the order of -var_stream_map.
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

bool makeHlsStream(const QString& dir, int seconds, QSize size) {
    QDir().mkpath(dir);
    const QString length = QString::number(seconds);
    const QString frame = QString::number(size.width()) + u'x' + QString::number(size.height());
    QProcess ffmpeg;
    // The playlist and segment names are relative, so this is what places them in dir.
    ffmpeg.setWorkingDirectory(dir);
    // Even for one variant -var_stream_map is given, as it supplies the number for %v and so the
    // folder "v0". -g 10 at 10 frames a second allows a cut on each second.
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
                               u"-map"_s,
                               u"0:v"_s,
                               u"-map"_s,
                               u"1:a"_s,
                               u"-c:v"_s,
                               u"libx264"_s,
                               u"-preset"_s,
                               u"ultrafast"_s,
                               u"-g"_s,
                               u"10"_s,
                               u"-c:a"_s,
                               u"aac"_s,
                               u"-f"_s,
                               u"hls"_s,
                               u"-hls_time"_s,
                               u"1"_s,
                               u"-hls_playlist_type"_s,
                               u"vod"_s,
                               u"-master_pl_name"_s,
                               u"master.m3u8"_s,
                               u"-var_stream_map"_s,
                               u"v:0,a:0"_s,
                               u"-hls_segment_filename"_s,
                               u"v%v/seg%d.ts"_s,
                               u"v%v/index.m3u8"_s});
    // Also checks that the master is there, since it is a side output of the HLS muxer and not the
    // file named on the command line.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0 && QFile::exists(dir + u"/master.m3u8"_s);
}

// The sources have no set length unless videoSource gives one, so ffmpeg normally runs until it is
// stopped. Destroying the returned QProcess kills it too, so the pointer must be kept as long as
// the stream is needed.
std::unique_ptr<QProcess> startLiveHlsWriter(const QString& playlistPath, const QString& videoSource) {
    QDir().mkpath(QFileInfo(playlistPath).path());
    auto writer = std::make_unique<QProcess>();
    // -re reads the sources at their own speed; without it ffmpeg would encode as fast as it can
    // and the stream would not be live. delete_segments removes files that have left the list, and
    // omit_endlist keeps players from taking the stream as ended. -g counts frames, so the
    // one-second cuts rely on a rate that puts a keyframe on the second: 10 does, while 25 has its
    // first one past a second at 1.2.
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
    // Started means only that the process runs. The playlist appears later, once a first segment
    // is done, so callers have to wait for it.
    if (!writer->waitForStarted(10000)) return nullptr;
    return writer;
}

// Each segment has one #EXTINF line. For the live writer above the count levels off at 5, its list
// size, so it does not tell how many segments were made in all.
int hlsSegmentsIn(const QString& playlistPath) {
    QFile file(playlistPath);
    // A playlist not written yet counts as 0, so this can be polled right after the writer starts.
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return int(file.readAll().count("#EXTINF"));
}

} // namespace zelv::test
