/*
 * Keeps the list of speeds to cycle through and moves within it. Stored lists, toggles and steps
 * all pass through normalizeCyclePlaybackSpeeds, which yields a non-empty ascending list, so the
 * code after it can take a remainder by the size or read the first and last entry without
 * checking.
 */
#include "models/playback_speed_cycle.h"

#include "base/json.h"
#include "base/text.h"

#include <cmath>

namespace zelv {

QList<double> allPlaybackSpeeds() {
    return QList<double>(kAllowedPlaybackSpeeds.begin(), kAllowedPlaybackSpeeds.end());
}

bool playbackRatesEqual(double a, double b) {
    return std::abs(a - b) < kPlaybackRateTolerance;
}

QList<double> normalizeCyclePlaybackSpeeds(const QList<double>& speeds) {
    QList<double> out;
    out.reserve(qsizetype(kAllowedPlaybackSpeeds.size()));
    // Looping over the allowed speeds outside gives their order and exact values: 2.0004, 1 and 2
    // become 1.0 and 2.0. The break prevents repeats.
    for (double allowed : kAllowedPlaybackSpeeds) {
        for (double s : speeds) {
            if (playbackRatesEqual(allowed, s)) {
                out.append(allowed);
                break;
            }
        }
    }
    return out.isEmpty() ? allPlaybackSpeeds() : out;
}

QList<double> cyclePlaybackSpeedsFromStorage(const std::optional<QStringList>& stored) {
    if (!stored) return allPlaybackSpeeds();
    QList<double> parsed;
    parsed.reserve(stored->size());
    for (const QString& t : *stored) {
        bool ok = false;
        const double v = text::trim(t).toDouble(&ok);
        if (ok) parsed.append(v);
    }
    return normalizeCyclePlaybackSpeeds(parsed);
}

QStringList cyclePlaybackSpeedsToStorage(const QList<double>& speeds) {
    QStringList out;
    for (double s : normalizeCyclePlaybackSpeeds(speeds))
        out.append(jsonDoubleText(s));
    return out;
}

int playbackRateIndex(const QList<double>& cycle, double rate) {
    for (qsizetype i = 0; i < cycle.size(); ++i)
        if (playbackRatesEqual(cycle[i], rate)) return int(i);
    return -1;
}

bool cycleContainsPlaybackSpeed(const QList<double>& speeds, double rate) {
    return playbackRateIndex(normalizeCyclePlaybackSpeeds(speeds), rate) != -1;
}

double stepPlaybackSpeed(const QList<double>& speeds, int step, double current) {
    const QList<double> cycle = normalizeCyclePlaybackSpeeds(speeds);
    const int n = int(cycle.size());
    const int i = playbackRateIndex(cycle, current);
    // In C++ the remainder keeps the sign, hence the added n: from index 0 of 8, step -1 gives -1,
    // then 7.
    if (i >= 0) return cycle[((i + step) % n + n) % n];
    // Off the cycle only the sign of the step counts: at 1.25 in 1, 1.5, 2, back gives 1 and
    // forward 1.5.
    if (step < 0) {
        for (int k = n - 1; k >= 0; --k)
            if (cycle[k] < current - kPlaybackRateTolerance) return cycle[k];
        return cycle.last();
    }
    for (double s : cycle)
        if (s > current + kPlaybackRateTolerance) return s;
    return cycle.first();
}

QList<double> toggleCyclePlaybackSpeed(const QList<double>& speeds, double rate) {
    QList<double> cycle = normalizeCyclePlaybackSpeeds(speeds);
    if (playbackRateIndex(cycle, rate) == -1) {
        // Normalising again puts the new speed in its place and drops one that is not allowed.
        cycle.append(rate);
        return normalizeCyclePlaybackSpeeds(cycle);
    }
    // An emptied list would come back as all eight speeds at the next normalising, so the last one
    // stays.
    if (cycle.size() < 2) return cycle;
    cycle.removeIf([rate](double s) { return playbackRatesEqual(s, rate); });
    return cycle;
}

QList<double> castPlaybackSpeeds(const QList<double>& speeds) {
    QList<double> out;
    // The margins admit 0.5 and 2.0 themselves; of the allowed speeds only 3.0 falls out.
    for (double s : normalizeCyclePlaybackSpeeds(speeds))
        if (s >= 0.499 && s <= 2.001) out.append(s);
    if (out.isEmpty()) return {0.75, 1.0, 1.25, 1.5, 2.0};
    return out;
}

QString formatPlaybackRateLabel(double rate) {
    // Infinity equals its own truncation, so it has to be excluded first.
    if (std::isfinite(rate) && rate == std::trunc(rate)) return QString::number(rate, 'f', 0) + u'x';
    return jsonDoubleText(rate) + u'x';
}

} // namespace zelv
