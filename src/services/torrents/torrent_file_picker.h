#pragma once

// Chooses the one file of a torrent that the user asked for: by the catalogue's file hint,
// else by the episode (and season) number. Pure functions, on the loop.

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

struct TorrentFileCandidate {
    int index = 0;
    QString fileName;
    QString path;
    int64_t length = 0;
    bool isVideo = false;
};

bool looksLikeVideoFile(const QString& name);

// The chosen candidate's index, or none (the caller then takes the largest video).
std::optional<int> pickTorrentFileIndex(std::optional<int64_t> episodeNumber,
                                        const QList<TorrentFileCandidate>& candidates,
                                        const std::optional<QString>& fileHint,
                                        std::optional<int64_t> seasonNumber);

// 0 for no match, else 35 to 100. A file of another season scores 0.
int episodeMatchScore(int64_t episodeNumber, const QString& fileName, const QString& path,
                      std::optional<int64_t> seasonNumber);

} // namespace zelv
