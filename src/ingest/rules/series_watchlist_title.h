#pragma once

// The show's name inside release-style catalogue names ("[HEVC] Netflix - Stranger Things
// S02E03", "EN | NF | Dark (2017) S01"), the streaming-service labels that are no title, and
// the comparison of two show titles. Stateless; the patterns are compiled once.

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

class SeriesWatchlistTitle {
public:
    SeriesWatchlistTitle() = delete;

    // None when the name holds no usable title.
    static std::optional<QString> showTitleFromReleaseName(const QString& name);
    // Only a streaming service's label ("Netflix", "Apple TV+", "NF").
    static bool isPlatformLabel(const QString& title);
    // Both normalise to the same non-empty form.
    static bool titlesMatch(const QString& a, const QString& b);

    // The comparison key of a label: ASCII letters, digits and "+" only, lower-cased.
    static QString normKey(const QString& title);
};

} // namespace zelv
