/*
 * Narrows a torrent's files to the videos, then takes the largest one matching the hint, or else
 * the one whose name fits the episode best. The fit is a score from a ladder of patterns, from a
 * full season and episode marker down to a bare number, and a marker of another season rules a
 * file out. Equal scores are settled by size. Nothing is kept between calls but a few compiled
 * patterns that don't depend on the input.
 */
#include "services/torrents/torrent_file_picker.h"

#include "base/regex.h"

#include <QStringList>

#include <algorithm>

namespace zelv {

namespace {

// Only ever widens: 5 at width 2 gives "05", while 123 stays "123".
QString padded(int64_t n, int width) {
    return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

bool matches(const QString& pattern, const QString& text, unsigned options) {
    return Regex(pattern, options).test(text);
}

// A marker of a season other than the wanted one, in the name or as a folder of the path.
bool namesAnotherSeason(const QString& fileName, const QString& path, int64_t season) {
    // Captures the season of markers such as "S02E05" or "s2 e5". The lookbehind skips an s that
    // ends a longer word.
    static const Regex sxe(QStringLiteral("(?<![a-z\\d])s(\\d{1,3})[\\s._-]*e\\d{1,4}(?!\\d)"),
                           Regex::CaseInsensitive);
    // The limit of two digits with no digit before them keeps "1920x1080" from being read as
    // season 20.
    static const Regex nxn(QStringLiteral("(?<![\\d])(\\d{1,2})x\\d{2,4}(?!\\d)"), Regex::CaseInsensitive);
    // This pattern must fit the whole folder name, as in "S2" or "Season 02"; seasonWord below
    // finds the word inside a longer name such as "Show Season 2 1080p".
    static const Regex folder(QStringLiteral("^(?:season|s)[\\s._-]*(\\d{1,3})$"), Regex::CaseInsensitive);
    static const Regex seasonWord(QStringLiteral("(?<![a-z\\d])season[\\s._-]*(\\d{1,3})(?!\\d)"),
                                  Regex::CaseInsensitive);
    // Compares numbers, not text, so "02" is the same season as 2.
    auto other = [season](const RegexMatch& m) { return m.captured(1).toLongLong() != season; };
    for (const Regex* r : {&sxe, &nxn}) {
        for (const auto& m : r->allMatches(fileName)) {
            if (other(m)) return true;
        }
    }
    QStringList folders = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    if (!folders.isEmpty()) folders.removeLast(); // the file's own name
    for (const QString& f : folders) {
        if (auto m = folder.firstMatch(f.trimmed()); m && other(*m)) return true;
        for (const auto& m : seasonWord.allMatches(f)) {
            if (other(m)) return true;
        }
    }
    return false;
}

} // namespace

bool looksLikeVideoFile(const QString& name) {
    static const char* const kExtensions[] = {".mkv", ".mp4",  ".avi", ".mov",
                                              ".m4v", ".webm", ".ts",  ".m2ts"};
    const QString lower = name.toLower();
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [&](const char* e) { return lower.endsWith(QLatin1String(e)); });
}

// For season 2 and episode 5, "Show.S02E05.mkv" scores 100, and for season 1 it scores 0. Without
// a season, the ladder alone decides and gives 80 at most.
int episodeMatchScore(int64_t episodeNumber, const QString& fileName, const QString& path,
                      std::optional<int64_t> seasonNumber) {
    const QString text = path + QLatin1Char('/') + fileName;
    const QString e = QString::number(episodeNumber);
    const QString e2 = padded(episodeNumber, 2);
    const QString e3 = padded(episodeNumber, 3);
    // Season 0 or below counts as no season given, so no file is ruled out by its season marker.
    const std::optional<int64_t> season = seasonNumber && *seasonNumber >= 1 ? seasonNumber : std::nullopt;
    int score = 0;
    if (season) {
        if (namesAnotherSeason(fileName, path, *season)) return 0;
        const QString s = QString::number(*season);
        const QString s2 = padded(*season, 2);
        // No digit right before the season number: 1x05 is not inside 11x05.
        const QStringList seasonPatterns{
            QStringLiteral("(?<!\\d)s") + s2 + QStringLiteral("e") + e2,
            QStringLiteral("(?<!\\d)s") + s + QStringLiteral("e") + e + QStringLiteral("\\b"),
            QStringLiteral("(?<!\\d)") + s + QStringLiteral("x") + e2,
            QStringLiteral("(?<!\\d)") + s + QStringLiteral("x") + e + QStringLiteral("\\b"),
        };
        // Any hit gives the full 100, so the first one ends the search. The unpadded forms end in
        // \b so that s1e5 is not found in s1e50.
        for (const auto& p : seasonPatterns) {
            if (matches(p, text, Regex::CaseInsensitive)) {
                score = 100;
                break;
            }
        }
    }
    struct Rule {
        QString pattern;
        unsigned options;
        int points;
    };
    // Ordered from the clearest marker to the weakest. For episode 5, "Show E05.mkv" gives 80,
    // "Show - 05.mkv" 70, "[05]" 65 and a bare "05" 40.
    QList<Rule> rules{
        {QStringLiteral("[^\\d]E0*") + e + QStringLiteral("(?!\\d)"), Regex::CaseInsensitive, 80},
        {QStringLiteral("EP(?:ISODE)?[\\s._-]*0*") + e + QStringLiteral("(?!\\d)"), Regex::CaseInsensitive,
         75},
        {QStringLiteral("[\\s._-]0*") + e + QStringLiteral("(?=\\s*[(\\[_.-]|$)"), Regex::NoOptions, 70},
        {QStringLiteral("\\[0*") + e + QStringLiteral("\\]"), Regex::NoOptions, 65},
        {QStringLiteral("(?<!\\d)0*") + e2 + QStringLiteral("(?!\\d)"), Regex::NoOptions, 40},
    };
    // From episode 100 on, both paddings give the same text and the extra rule would add nothing.
    if (e3 != e2)
        rules.append({QStringLiteral("(?<!\\d)") + e3 + QStringLiteral("(?!\\d)"), Regex::NoOptions, 35});
    for (const auto& r : rules) {
        if (r.points > score && matches(r.pattern, text, r.options)) score = r.points;
    }
    if (score > 0 && score <= 40) {
        // A bare number inside a resolution or a year is no episode.
        static const Regex resolutionOrYear(QStringLiteral("(?:480|720|1080|1440|2160|19\\d{2}|20\\d{2})"));
        const Regex bare(QString(QStringLiteral("(?<!\\d)0*") + e + QStringLiteral("(?!\\d)")));
        bool someFree = false;
        for (const auto& m : bare.allMatches(text)) {
            const qsizetype from = std::max<qsizetype>(0, m.start() - 4);
            const qsizetype to = std::min<qsizetype>(text.size(), m.end() + 4);
            // Looks at up to four characters on each side of the number, cut at the ends of the
            // text. For episode 1080, "Show 1080p.mkv" reaches 40 by its bare number, but the
            // window holds a resolution, so the file ends at 0. One occurrence away from such
            // numbers is enough to keep the score.
            if (!resolutionOrYear.test(QStringView(text).mid(from, to - from))) {
                someFree = true;
                break;
            }
        }
        if (!someFree) return 0;
    }
    return score;
}

std::optional<int> pickTorrentFileIndex(std::optional<int64_t> episodeNumber,
                                        const QList<TorrentFileCandidate>& candidates,
                                        const std::optional<QString>& fileHint,
                                        std::optional<int64_t> seasonNumber) {
    if (candidates.isEmpty()) return std::nullopt;
    QList<TorrentFileCandidate> pool;
    for (const auto& c : candidates) {
        if (c.isVideo || looksLikeVideoFile(c.fileName) || looksLikeVideoFile(c.path)) pool.append(c);
    }
    // When no file looks like a video, all of them stay in the running instead of giving up.
    if (pool.isEmpty()) pool = candidates;

    const QString hint = fileHint ? fileHint->trimmed().toLower() : QString();
    if (!hint.isEmpty()) {
        const TorrentFileCandidate* best = nullptr;
        for (const auto& c : pool) {
            if (!c.fileName.toLower().contains(hint) && !c.path.toLower().contains(hint)) continue;
            // Several files may contain the hint, such as a film and its sample; the largest wins,
            // and the first of equal size. A hint that fits no file falls through to the episode.
            if (!best || c.length > best->length) best = &c;
        }
        if (best) return best->index;
    }
    if (!episodeNumber || *episodeNumber <= 0) return std::nullopt;
    const TorrentFileCandidate* best = nullptr;
    int bestScore = 0;
    for (const auto& c : pool) {
        const int score = episodeMatchScore(*episodeNumber, c.fileName, c.path, seasonNumber);
        if (score <= 0) continue;
        // A higher score beats size, and size only breaks ties. The answer is the candidate's own
        // index, not its place in the filtered pool.
        if (!best || score > bestScore || (score == bestScore && c.length > best->length)) {
            best = &c;
            bestScore = score;
        }
    }
    if (!best) return std::nullopt;
    return best->index;
}

} // namespace zelv
