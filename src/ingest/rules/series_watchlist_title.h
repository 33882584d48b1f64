#pragma once

// Show titles as catalogues spell them: the bare show title inside a release-style name
// ("[HEVC] Netflix - Stranger Things S02E03" → "Stranger Things"), whether a title is only a
// streaming service's label ("Netflix", "Disney+"), and whether two titles name the same show.
// Stateless; the patterns are compiled once.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace zelv {

class SeriesWatchlistTitle {
public:
    SeriesWatchlistTitle() = delete;

    // None when the name holds no usable title (only tags, labels or an episode number).
    static std::optional<QString> showTitleFromReleaseName(const QString& name);
    // The title's key is one of the streaming services or their release-group abbreviations.
    static bool isPlatformLabel(QStringView title);
    // Only an episode label, trimmed: "Episode 3", "Épisode 12", "EP4".
    static bool isBareEpisodeTitle(QStringView title);
    // Both titles normalise (VodGrouping::normalizeTitle) to the same non-empty form.
    static bool titlesMatch(const QString& a, const QString& b);
    // Lower-case ASCII letters, digits and "+" only: "Disney +" and "disney+" both give "disney+".
    static QString normKey(QStringView title);
};

} // namespace zelv
