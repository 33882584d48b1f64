/*
 * Builds the log lines for tracker syncs, merges and scrobbles as key=value text and writes them.
 * toLogLine, mergeLines and scrobbleLine only return text, which mergeResult and scrobble then
 * log. Failed syncs and failed scrobbles go out as warnings, the rest as information.
 */
#include "services/trackers/import/tracker_log.h"

#include "base/log_hook.h"
#include "services/trackers/import/tracker_progress_merger.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace zelv {

namespace {

QString flag(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Takes a fraction and rounds to a whole percent: 0.876 gives "88%", and 0.996 already shows
// "100%". Values are not clamped, so 1.2 gives "120%".
QString TrackerLog::percent(double value) {
    return QString::number(int64_t(std::round(value * 100.0))) + u'%';
}

// Whitespace runs, line breaks included, shrink to one space before the length is measured, which
// keeps the title on one log line. A longer title is cut to 39 characters plus an ellipsis, 40 in
// total.
QString TrackerLog::compactTitle(const QString& title) {
    static const QRegularExpression ws(QStringLiteral("\\s+"));
    QString t = title.trimmed();
    t.replace(ws, QStringLiteral(" "));
    if (t.size() > 40) return t.left(39) + QChar(0x2026);
    return t;
}

QString TrackerLog::formatSe(int64_t season, int64_t episode) {
    return TrackerProgressMerger::formatSe(season, episode);
}

// The first usable id wins, in the order AniList, TMDB, IMDb, TVDB, SIMKL. Zero, negative and
// blank ids are passed over: AniList 0 with TMDB 42 gives "tmdb:42". The final "-" keeps the field
// from being empty.
QString TrackerLog::mediaId(std::optional<int64_t> tmdbId, const TrackerMediaIds& ids) {
    if (ids.anilistId && *ids.anilistId > 0) return QStringLiteral("al:%1").arg(*ids.anilistId);
    if (tmdbId && *tmdbId > 0) return QStringLiteral("tmdb:%1").arg(*tmdbId);
    if (ids.imdbId) {
        const QString imdb = ids.imdbId->trimmed().toLower();
        if (!imdb.isEmpty()) return QStringLiteral("imdb:") + imdb;
    }
    if (ids.tvdbId && *ids.tvdbId > 0) return QStringLiteral("tvdb:%1").arg(*ids.tvdbId);
    if (ids.simklId) {
        const QString simkl = ids.simklId->trimmed();
        if (!simkl.isEmpty()) return QStringLiteral("simkl:") + simkl;
    }
    return QStringLiteral("-");
}

QString TrackerProgressApplySummary::toLogLine() const {
    QStringList parts{QStringLiteral("id=") + id, QStringLiteral("title=") + TrackerLog::compactTitle(title)};
    if (isMovie) {
        parts.append(progress ? QStringLiteral("movie progress=") + TrackerLog::percent(*progress)
                              : QStringLiteral("movie"));
    } else {
        if (watched) {
            QString w = QStringLiteral("watched=%1").arg(*watched);
            // A total below 1 is left out, so 5 watched prints "watched=5/12" with a total of 12
            // but "watched=5" with a total of 0.
            if (total && *total >= 1) w += QStringLiteral("/%1").arg(*total);
            parts.append(w);
        }
        if (next && !next->isEmpty()) parts.append(QStringLiteral("next=") + *next);
        // Written for shows even when it is 0, unlike the optional parts before it.
        parts.append(QStringLiteral("marked=%1").arg(marked));
    }
    return parts.join(u' ');
}

void TrackerLog::syncStart(const QString& source, bool force) {
    logI(kTag, QStringLiteral("sync start source=%1 force=%2").arg(source, flag(force)));
}

void TrackerLog::syncSkip(const QString& source, const QString& reason) {
    // Passing both texts in one arg call fills the places in a single pass, so a "%2" inside
    // source is not replaced by the reason.
    logI(kTag, QStringLiteral("sync skip source=%1 reason=%2").arg(source, reason));
}

void TrackerLog::syncEnd(const QString& source, int64_t elapsedMs, bool success,
                         const std::optional<QString>& detail) {
    // The detail is joined on after the arg calls, so percent signs in it are left as they are.
    const QString tail = detail && !detail->isEmpty() ? u' ' + *detail : QString();
    if (success)
        logI(kTag, QStringLiteral("sync end source=%1 in %2ms").arg(source).arg(elapsedMs) + tail);
    else
        logW(kTag, QStringLiteral("sync end source=%1 failed in %2ms").arg(source).arg(elapsedMs) + tail);
}

void TrackerLog::shelf(const QString& source, const QString& name, int64_t count,
                       std::optional<bool> changed) {
    QString line = QStringLiteral("shelf source=%1 %2=%3").arg(source, name).arg(count);
    // An unset value leaves the field out, which reads differently from changed=false.
    if (changed) line += QStringLiteral(" changed=") + flag(*changed);
    logI(kTag, line);
}

// entries is the number the caller passes in, while titles counts what was applied. Without a
// change there is a single short line and no apply lines.
QStringList TrackerLog::mergeLines(const QString& source, const TrackerProgressMergeResult& r,
                                   int64_t entries) {
    if (!r.changed)
        return {QStringLiteral("merge source=%1 entries=%2 changed=false").arg(source).arg(entries)};
    QStringList lines{
        QStringLiteral("merge source=%1 entries=%2 changed=true titles=%3 epsMarked=%4 movies=%5")
            .arg(source)
            .arg(entries)
            .arg(r.applied.size())
            .arg(r.episodesMarked)
            .arg(r.moviesUpdated)};
    // With a limit of 5 and 8 applied titles, five are written out and the closing line says "+3
    // more".
    const qsizetype shown = std::min<qsizetype>(kMaxApplyLines, r.applied.size());
    for (qsizetype i = 0; i < shown; ++i)
        lines.append(QStringLiteral("apply ") + r.applied.at(i).toLogLine());
    if (shown < r.applied.size())
        lines.append(QStringLiteral("apply ") + QChar(0x2026) +
                     QStringLiteral(" +%1 more").arg(r.applied.size() - shown));
    return lines;
}

void TrackerLog::mergeResult(const QString& source, const TrackerProgressMergeResult& result,
                             int64_t entries) {
    for (const QString& line : mergeLines(source, result, entries))
        logI(kTag, line);
}

QString TrackerLog::scrobbleLine(const QString& source, const QString& outcome, const QString& title,
                                 const TrackerScrobbleParts& p) {
    QStringList parts{QStringLiteral("scrobble source=") + source, QStringLiteral("outcome=") + outcome};
    if (p.id && !p.id->isEmpty()) parts.append(QStringLiteral("id=") + *p.id);
    if (!title.isEmpty()) parts.append(QStringLiteral("title=") + compactTitle(title));
    // Season and episode are printed as a pair; if one is missing, the field is dropped.
    if (p.season && p.episode) parts.append(QStringLiteral("ep=") + formatSe(*p.season, *p.episode));
    if (p.progress) parts.append(QStringLiteral("progress=") + percent(*p.progress));
    // The detail has no key of its own, so it goes last, after the keyed fields.
    if (p.detail && !p.detail->isEmpty()) parts.append(*p.detail);
    return parts.join(u' ');
}

void TrackerLog::scrobble(const QString& source, const QString& outcome, const QString& title,
                          const TrackerScrobbleParts& parts) {
    const QString line = scrobbleLine(source, outcome, title, parts);
    // The match is exact: "fail" is logged as a warning, while "failed" or "Fail" would go out as
    // information.
    if (outcome == u"fail")
        logW(kTag, line);
    else
        logI(kTag, line);
}

// The parameters are remaining, then sent, but the line prints them the other way round: 2 and 5
// give "sent=5 remaining=2".
void TrackerLog::scrobbleFlush(const QString& source, int64_t remaining, int64_t sent) {
    logI(
        kTag,
        QStringLiteral("scrobble flush source=%1 sent=%2 remaining=%3").arg(source).arg(sent).arg(remaining));
}

} // namespace zelv
