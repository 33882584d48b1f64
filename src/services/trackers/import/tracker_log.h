#pragma once

// The diagnostic lines of tracker work, all under the tag "tracker": sync runs, merges (one line
// per changed title), shelves and scrobbles. Stateless; each call writes a line or a few.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zelv {

struct TrackerProgressMergeResult;

struct TrackerScrobbleParts {
    std::optional<QString> id{};
    std::optional<int64_t> season{};
    std::optional<int64_t> episode{};
    std::optional<double> progress{};
    std::optional<QString> detail{};
};

struct TrackerMediaIds {
    std::optional<int64_t> anilistId{};
    std::optional<int64_t> tvdbId{};
    std::optional<QString> imdbId{};
    std::optional<QString> simklId{};
};

class TrackerLog {
public:
    static constexpr int kMaxApplyLines = 8;
    static inline const QString kTag = QStringLiteral("tracker");

    static void syncStart(const QString& source, bool force);
    static void syncSkip(const QString& source, const QString& reason);
    static void syncEnd(const QString& source, int64_t elapsedMs, bool success,
                        const std::optional<QString>& detail = std::nullopt);
    static void shelf(const QString& source, const QString& name, int64_t count,
                      std::optional<bool> changed = std::nullopt);
    static void mergeResult(const QString& source, const TrackerProgressMergeResult& result,
                            int64_t entryCount);
    static void scrobble(const QString& source, const QString& outcome, const QString& title,
                         const TrackerScrobbleParts& parts = {});
    static void scrobbleFlush(const QString& source, int64_t remaining, int64_t sent);

    // Trimmed, white space runs made one blank, at most 40 UTF-16 units ("…" ends a cut one).
    static QString compactTitle(const QString& title);
    static QString formatSe(int64_t season, int64_t episode);
    // "al:", "tmdb:", "imdb:", "tvdb:" or "simkl:" and the id, the first that applies; else "-".
    static QString mediaId(std::optional<int64_t> tmdbId, const TrackerMediaIds& ids = {});
    // The value times 100, rounded half away from zero, then "%".
    static QString percent(double value);

    // The lines mergeResult writes, for tests and for the caller's own use.
    static QStringList mergeLines(const QString& source, const TrackerProgressMergeResult& result,
                                  int64_t entryCount);
    static QString scrobbleLine(const QString& source, const QString& outcome, const QString& title,
                                const TrackerScrobbleParts& parts = {});
};

} // namespace zelv
