#pragma once

// The speeds the player's speed button steps through, and their stored and shown forms.

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace zelv {

// Every speed the player offers, in cycle order.
inline constexpr std::array<double, 8> kAllowedPlaybackSpeeds = {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 3.0};

// Speeds closer than this are the same speed.
inline constexpr double kPlaybackRateTolerance = 0.001;

QList<double> allPlaybackSpeeds();

// The allowed speeds that some input value matches, in cycle order, without repeats; all eight
// when none matches, so a cycle is never empty.
QList<double> normalizeCyclePlaybackSpeeds(const QList<double>& speeds);

// No stored list gives all eight; texts that are not numbers are dropped.
QList<double> cyclePlaybackSpeedsFromStorage(const std::optional<QStringList>& stored);
// "0.5", "0.75", "1.0" … of the normalised speeds.
QStringList cyclePlaybackSpeedsToStorage(const QList<double>& speeds);

bool playbackRatesEqual(double a, double b);
// Index of the first entry equal to the rate, or -1.
int playbackRateIndex(const QList<double>& cycle, double rate);
bool cycleContainsPlaybackSpeed(const QList<double>& speeds, double rate);

// The speed after `current` in the direction of `step` (+1 forward, -1 back), wrapping around.
// A rate outside the cycle moves to the nearest entry in that direction.
double stepPlaybackSpeed(const QList<double>& speeds, int step, double current);

// Adds an allowed speed that is missing, or removes one that is there unless it is the last.
QList<double> toggleCyclePlaybackSpeed(const QList<double>& speeds, double rate);

// Cast receivers take 0.5x to 2x only.
QList<double> castPlaybackSpeeds(const QList<double>& speeds);

// "1x", "2x", "1.25x".
QString formatPlaybackRateLabel(double rate);

} // namespace zelv
