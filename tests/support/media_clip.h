#pragma once

// Small media files made by ffmpeg for the tests that play something: a test pattern with a tone.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

class QProcess;

namespace zelv::test {

bool hasFfmpeg();
// An H.264/AAC MP4 of ffmpeg's test pattern and a sine tone, seconds long, written to path
// (folders made); false when ffmpeg fails.
bool makeTestClip(const QString& path, int seconds, QSize size = {160, 120});

// A track of a tagged clip, tagged with its language as files tag them (ISO 639-2).
struct ClipTrack {
    QString language;
    // When a track of its kind is the default one, the others of that kind are flagged not to be.
    bool isDefault = false;
    QByteArray text = {}; // a subtitle's one cue, shown for the whole clip
};
struct TaggedClip {
    int seconds = 3;
    QSize size = {160, 120};
    int rate = 10;
    QList<ClipTrack> audio;     // a tone each, each of its own pitch
    QList<ClipTrack> subtitles; // SRT
};
// The test pattern with those tracks, H.264/AAC in the container path's suffix names (folders
// made); false when ffmpeg fails.
bool makeTaggedClip(const QString& path, const TaggedClip& clip);
// An SRT file of one cue shown from the start for that many seconds.
bool writeSrtCue(const QString& path, const QByteArray& text, int seconds);

// An on-demand HLS master in dir (folders made), "master.m3u8", as ffmpeg's -var_stream_map
// writes it: two variants of a minute of the test pattern, 320x240 and 160x120, each with its
// own audio.
bool makeMuxedHlsMaster(const QString& dir);
// A short on-demand HLS stream in dir (folders made) as a transcoder hands it out: "master.m3u8"
// naming one variant, "v0/index.m3u8", and its one-second segments "v0/seg<n>.ts".
bool makeHlsStream(const QString& dir, int seconds, QSize size = {320, 180});
// An on-demand HLS master in dir as ffmpeg's -var_stream_map writes it: thirty seconds of one
// video variant, English and French audio renditions and a WebVTT subtitle rendition. ffmpeg
// names no language for the subtitles, so the master is given LANGUAGE="en" for them afterwards.
bool makeRenditionMaster(const QString& dir);

// A live HLS stream that ffmpeg goes on writing in real time to playlistPath (folders made):
// the lavfi video source (such as "color=c=red:size=320x180:rate=10") with a sine tone, one
// second a segment, the last five listed. Null when ffmpeg does not start. The caller kills it.
std::unique_ptr<QProcess> startLiveHlsWriter(const QString& playlistPath, const QString& videoSource);
// The segments a media playlist lists now.
int hlsSegmentsIn(const QString& playlistPath);

} // namespace zelv::test
