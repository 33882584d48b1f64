#pragma once

// Tracks in files of their own that an engine adds to the next file it loads, once that file is
// open and before the engine picks its first tracks, so the file's languages choose among them
// too: an HLS master's renditions, without which a variant of picture alone has nothing to play.

#include <QList>
#include <QString>

namespace zelv {

struct FileTrack {
    QString url;
    QString title{};
    QString language{};
};

struct FileTracks {
    QList<FileTrack> audio{};
    QList<FileTrack> subtitles{};

    bool isEmpty() const { return audio.isEmpty() && subtitles.isEmpty(); }
};

// An engine that can add them; the session hands them over right before the file's open.
class FileTracksReceiver {
public:
    virtual ~FileTracksReceiver() = default;
    virtual void setNextFileTracks(FileTracks tracks) = 0;
};

} // namespace zelv
