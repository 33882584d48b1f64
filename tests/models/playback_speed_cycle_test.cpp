/*
 * Tests the list of playback speeds a user can step through: cleaning it, saving and loading it,
 * stepping, switching a speed on or off, and limiting it for casting. Normalising keeps just the
 * allowed speeds, sorted and without repeats, and an empty result becomes the full list. Rates are
 * compared with a small tolerance, so a value that is slightly off still finds its entry.
 */
#include "models/playback_speed_cycle.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {
// Serves both as the full set of allowed speeds and as the wanted result when nothing usable is
// left. The index and step cases rely on its ascending order.
const QList<double> kAll = {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 3.0};
}

TEST(PlaybackSpeedCycle, NormalizeKeepsAllowedSpeedsInOrderWithoutRepeats) {
    struct Case {
        QList<double> in;
        // The lists are compared exactly, so 1.0004 must come out as the allowed 1.0 itself and
        // not as the value that was put in.
        QList<double> out;
    } cases[] = {
        {{2.0, 0.5, 2.0, 1.0004}, {0.5, 1.0, 2.0}},
        {{1.0004}, {1.0}},
        {{1.01}, kAll}, // nothing allowed: all eight
        {{}, kAll},
        {{3.0, 0.7495}, {0.75, 3.0}},
        {{0.4, 5.0, -1.0}, kAll},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeCyclePlaybackSpeeds(c.in), c.out);
}

TEST(PlaybackSpeedCycle, StorageForms) {
    struct Case {
        // An absent setting and an empty list are different inputs with the same result. Bad
        // entries are dropped one by one: " 1.5 " is trimmed and kept, while "1.25x" is not cut
        // down to 1.25.
        std::optional<QStringList> stored;
        QList<double> cycle;
    } cases[] = {
        {QStringList{u"2"_qs, u"abc"_qs, u"0.75"_qs}, {0.75, 2.0}},
        {QStringList{}, kAll},
        {std::nullopt, kAll},
        {QStringList{u" 1.5 "_qs, u""_qs, u"1.25x"_qs}, {1.5}},
        {QStringList{u"nope"_qs}, kAll},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cyclePlaybackSpeedsFromStorage(c.stored), c.cycle);

    // Whole speeds are written with ".0", while reading also accepts a bare "2".
    EXPECT_EQ(cyclePlaybackSpeedsToStorage(kAll), (QStringList{u"0.5"_qs, u"0.75"_qs, u"1.0"_qs, u"1.25"_qs,
                                                               u"1.5"_qs, u"1.75"_qs, u"2.0"_qs, u"3.0"_qs}));
    // Writing sorts and removes repeats too, so an untidy list is not stored as it came.
    EXPECT_EQ(cyclePlaybackSpeedsToStorage({3.0, 1.0, 1.0}), (QStringList{u"1.0"_qs, u"3.0"_qs}));
    EXPECT_EQ(cyclePlaybackSpeedsFromStorage(cyclePlaybackSpeedsToStorage({0.75, 1.75})),
              (QList<double>{0.75, 1.75}));
}

TEST(PlaybackSpeedCycle, RateEqualityAndIndex) {
    // The two checks enclose the tolerance: a difference of 0.0009 is equal, 0.0011 is not.
    EXPECT_TRUE(playbackRatesEqual(1.0, 1.0009));
    EXPECT_FALSE(playbackRatesEqual(1.0, 1.0011));
    EXPECT_EQ(playbackRateIndex(kAll, 1.25), 3);
    EXPECT_EQ(playbackRateIndex(kAll, 1.1), -1);
    EXPECT_EQ(playbackRateIndex({}, 1.0), -1);
    EXPECT_EQ(playbackRateIndex({1.0, 2.0, 1.0}, 1.0), 0);
    // Containment asks the normalised cycle: an input without allowed speeds holds all eight.
    EXPECT_TRUE(cycleContainsPlaybackSpeed({1.01}, 3.0));
    EXPECT_FALSE(cycleContainsPlaybackSpeed({1.0, 2.0}, 1.5));
}

// The cycle is a ring, so a step past either end continues at the other. A list with one speed
// wraps onto itself: from 1.0 the next speed is 1.0.
TEST(PlaybackSpeedCycle, Step) {
    struct Case {
        QList<double> speeds;
        int step;
        double current;
        double expected;
    } cases[] = {
        {kAll, +1, 3.0, 0.5}, // wraps forward
        {kAll, -1, 0.5, 3.0}, // wraps back
        {kAll, +1, 1.0, 1.25},      {kAll, -1, 1.0, 0.75},
        {kAll, +1, 1.1, 1.25},    // not in the cycle: next above
        {kAll, -1, 1.1, 1.0},     // next below
        {kAll, -1, 0.4, 3.0},     // nothing below: the last entry
        {kAll, +1, 4.0, 0.5},     // nothing above: the first entry
        {kAll, +1, 1.0005, 1.25}, // equal within the tolerance counts as in the cycle
        {{1.0, 2.0}, +1, 1.5, 2.0}, {{1.0, 2.0}, -1, 1.5, 1.0},
        {{1.0}, +1, 1.0, 1.0},      {{1.0, 2.0}, 0, 1.5, 2.0}, // a step that is not negative moves up
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(stepPlaybackSpeed(c.speeds, c.step, c.current), c.expected)
            << "step " << c.step << " from " << c.current;
}

// Removal uses the tolerance as well, so 2.9995 takes out 3.0. An added speed goes to its sorted
// place, as 0.5 does before 1.0.
TEST(PlaybackSpeedCycle, Toggle) {
    struct Case {
        QList<double> speeds;
        double rate;
        QList<double> expected;
    } cases[] = {
        {{1.0}, 1.0, {1.0}},           // never empties
        {{1.0, 2.0}, 1.1, {1.0, 2.0}}, // not an allowed speed: nothing changes
        {kAll, 1.1, kAll},
        {{1.0}, 3.0, {1.0, 3.0}},
        {{1.0, 3.0}, 0.5, {0.5, 1.0, 3.0}},
        {{1.0, 3.0}, 3.0, {1.0}},
        {{1.0, 3.0}, 2.9995, {1.0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toggleCyclePlaybackSpeed(c.speeds, c.rate), c.expected);
}

TEST(PlaybackSpeedCycle, CastSpeeds) {
    // Casting drops 3.0, which leaves nothing here, so a separate list of five steps in. Unlike
    // the full cycle it lacks 0.5 and 1.75.
    EXPECT_EQ(castPlaybackSpeeds({3.0}), (QList<double>{0.75, 1.0, 1.25, 1.5, 2.0}));
    EXPECT_EQ(castPlaybackSpeeds(kAll), (QList<double>{0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0}));
    // One remaining speed is enough to keep that replacement list out.
    EXPECT_EQ(castPlaybackSpeeds({0.5, 3.0}), (QList<double>{0.5}));
}

// Labels drop the ".0" that the stored form keeps, so the two formats are not interchangeable.
TEST(PlaybackSpeedCycle, RateLabels) {
    struct Case {
        double rate;
        const char16_t* label;
    } cases[] = {{1.0, u"1x"},   {2.0, u"2x"},     {3.0, u"3x"},
                 {1.5, u"1.5x"}, {0.75, u"0.75x"}, {1.25, u"1.25x"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatPlaybackRateLabel(c.rate), QString::fromUtf16(c.label));
}
