/*
 * Tests the playback settings from their stored text to the picture on screen. Stored names turn
 * into enum values, with a fallback for text that matches none, and values turn back into names,
 * diagnostic strings and English labels. The geometry tests then check the rectangle that an
 * aspect mode gives for a view and a source ratio. The tests hand no state to one another, so
 * their order does not matter.
 */
#include "models/playback_preferences.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zelv;

TEST(PlaybackPreferences, StoredNamesMatchExactlyWithDefaults) {
    EXPECT_EQ(liveQualityModeFromStorage(u"ask"), LiveQualityMode::ask);
    EXPECT_EQ(liveQualityModeFromStorage(u"auto"), LiveQualityMode::auto_);
    // Matching respects case, so "Ask" is an unknown name and gives the default instead of ask.
    EXPECT_EQ(liveQualityModeFromStorage(u"Ask"), LiveQualityMode::auto_);
    EXPECT_EQ(liveQualityModeFromStorage(QStringView()), LiveQualityMode::auto_);

    EXPECT_EQ(liveScrubModeFromStorage(u"program"), LiveScrubMode::program);
    // The second argument is just a fallback: a known name wins over it.
    EXPECT_EQ(liveScrubModeFromStorage(u"timeline", LiveScrubMode::program), LiveScrubMode::timeline);
    EXPECT_EQ(liveScrubModeFromStorage(QStringView()), LiveScrubMode::timeline);
    EXPECT_EQ(liveScrubModeFromStorage(QStringView(), LiveScrubMode::program), LiveScrubMode::program);
    EXPECT_EQ(liveScrubModeFromStorage(u"", LiveScrubMode::program), LiveScrubMode::program);
    // This result comes from the fallback, not from a match, because the capital P makes the name
    // unknown.
    EXPECT_EQ(liveScrubModeFromStorage(u"Program", LiveScrubMode::program), LiveScrubMode::program);
    // A longer word that starts with a valid name does not match, and with no fallback given the
    // result is timeline.
    EXPECT_EQ(liveScrubModeFromStorage(u"programme"), LiveScrubMode::timeline);

    EXPECT_EQ(mediaServerStreamQualityFromStorage(u"dataSaver"), MediaServerStreamQuality::dataSaver);
    EXPECT_EQ(mediaServerStreamQualityFromStorage(u"datasaver"), MediaServerStreamQuality::original);
    EXPECT_EQ(mediaServerStreamQualityFromStorage(QStringView()), MediaServerStreamQuality::original);

    EXPECT_EQ(videoAspectModeFromStorage(u"ratio4x3"), VideoAspectMode::ratio4x3);
    // "4:3" is the label shown to the user, not the stored name, so it falls back to fit.
    EXPECT_EQ(videoAspectModeFromStorage(u"4:3"), VideoAspectMode::fit);
    EXPECT_EQ(videoDeinterlaceModeFromStorage(u"off"), VideoDeinterlaceMode::off);
    EXPECT_EQ(videoDeinterlaceModeFromStorage(u"OFF"), VideoDeinterlaceMode::auto_);

    // Round trip from value to name and back. An enumerator added later must join this list by
    // hand, or its name goes unchecked here.
    for (auto q : {MediaServerStreamQuality::original, MediaServerStreamQuality::high,
                   MediaServerStreamQuality::medium, MediaServerStreamQuality::low,
                   MediaServerStreamQuality::dataSaver})
        EXPECT_EQ(mediaServerStreamQualityFromStorage(toName(q)), q);
    // auto is a C++ keyword, hence the underscore in the enumerator. It must not reach the name,
    // or the stored "auto" would no longer agree with what is written.
    EXPECT_EQ(toName(LiveQualityMode::auto_), u"auto"_qs);
    EXPECT_EQ(toDiagnosticString(VideoDeinterlaceMode::auto_), u"VideoDeinterlaceMode.auto"_qs);
    EXPECT_EQ(toDiagnosticString(VideoAspectMode::ratio16x9), u"VideoAspectMode.ratio16x9"_qs);
}

TEST(PlaybackPreferences, LowerQualitySteps) {
    EXPECT_EQ(lowerQuality(MediaServerStreamQuality::original), MediaServerStreamQuality::high);
    EXPECT_EQ(lowerQuality(MediaServerStreamQuality::high), MediaServerStreamQuality::medium);
    EXPECT_EQ(lowerQuality(MediaServerStreamQuality::medium), MediaServerStreamQuality::low);
    EXPECT_EQ(lowerQuality(MediaServerStreamQuality::low), MediaServerStreamQuality::dataSaver);
    // The lowest step returns an empty optional, so a caller that keeps stepping down can tell
    // when to stop.
    EXPECT_EQ(lowerQuality(MediaServerStreamQuality::dataSaver), std::nullopt);
}

TEST(PlaybackPreferences, Labels) {
    const auto& l = AppLocalizations::english();
    EXPECT_EQ(localizedLabel(LiveQualityMode::auto_, l), u"Auto (best available)"_qs);
    EXPECT_EQ(localizedLabel(LiveQualityMode::ask, l), u"Ask each time"_qs);
    EXPECT_EQ(localizedLabel(LiveScrubMode::timeline, l), u"Timeline"_qs);
    // The label differs from the stored name, which is "program"; neither can take the place of
    // the other.
    EXPECT_EQ(localizedLabel(LiveScrubMode::program, l), u"Programme"_qs);
    EXPECT_EQ(localizedSubtitle(LiveScrubMode::timeline, l), u"Rolling catchup window"_qs);
    EXPECT_EQ(localizedSubtitle(LiveScrubMode::program, l), u"Current EPG programme length"_qs);
    EXPECT_EQ(localizedLabel(MediaServerStreamQuality::original, l), u"Original"_qs);
    EXPECT_EQ(localizedLabel(MediaServerStreamQuality::high, l), u"High (1080p)"_qs);
    EXPECT_EQ(localizedLabel(MediaServerStreamQuality::medium, l), u"Medium (720p)"_qs);
    EXPECT_EQ(localizedLabel(MediaServerStreamQuality::low, l), u"Low (480p)"_qs);
    EXPECT_EQ(localizedLabel(MediaServerStreamQuality::dataSaver, l), u"Data saver (360p)"_qs);
    EXPECT_EQ(localizedLabel(VideoAspectMode::fit, l), u"Fit"_qs);
    EXPECT_EQ(localizedLabel(VideoAspectMode::fill, l), u"Fill"_qs);
    EXPECT_EQ(localizedLabel(VideoAspectMode::zoom, l), u"Zoom"_qs);
    EXPECT_EQ(localizedLabel(VideoAspectMode::ratio16x9, l), u"16:9"_qs);
    EXPECT_EQ(localizedLabel(VideoAspectMode::ratio4x3, l), u"4:3"_qs);
    EXPECT_EQ(localizedLabel(VideoDeinterlaceMode::auto_, l), u"Auto"_qs);
    EXPECT_EQ(localizedLabel(VideoDeinterlaceMode::always, l), u"Always"_qs);
    EXPECT_EQ(localizedLabel(VideoDeinterlaceMode::off, l), u"Off"_qs);
    EXPECT_EQ(localizedSubtitle(VideoDeinterlaceMode::auto_, l), u"When the stream is marked interlaced"_qs);
    EXPECT_EQ(localizedSubtitle(VideoDeinterlaceMode::always, l),
              u"Every video \u2014 use if Auto still shows combing"_qs);
    EXPECT_EQ(localizedSubtitle(VideoDeinterlaceMode::off, l), u"Show fields as-is"_qs);
}

// Fit in a 1000x1000 view with 16:9: the full width gives a height of 1000 / (16 / 9) = 562.5, and
// half of the remaining 437.5 is the top edge, 218.75. Zoom fills the height instead, so the width
// is 1777.78 and the left edge is (1000 - 1777.78) / 2 = -388.89, outside the view. The ratio
// modes ignore the source ratio, and fill stretches to the view whatever the ratio is.
TEST(PlaybackPreferences, DestinationRect) {
    // Comparisons such as aspect <= 0 are false for NaN, so that test alone would let it through
    // as a ratio. Infinity passes it as well, which is why both have a row.
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double k169 = 16.0 / 9.0;
    struct Case {
        VideoAspectMode mode;
        double w, h, aspect;
        // These are edges, not a width and a height: right is left plus width, and bottom is top
        // plus height.
        double left, top, right, bottom;
    } cases[] = {
        // Square view, 16:9 source.
        {VideoAspectMode::fit, 1000, 1000, k169, 0, 218.75, 1000, 781.25},
        {VideoAspectMode::zoom, 1000, 1000, k169, -388.8889, 0, 1388.8889, 1000},
        {VideoAspectMode::fill, 1000, 1000, k169, 0, 0, 1000, 1000},
        {VideoAspectMode::ratio16x9, 1000, 1000, 4.0 / 3.0, 0, 218.75, 1000, 781.25},
        {VideoAspectMode::ratio4x3, 1000, 1000, k169, 0, 125, 1000, 875},
        // Wide view, 4:3 source: height fills for fit, width for zoom.
        {VideoAspectMode::fit, 1920, 1080, 4.0 / 3.0, 240, 0, 1680, 1080},
        {VideoAspectMode::zoom, 1920, 1080, 4.0 / 3.0, 0, -180, 1920, 1260},
        {VideoAspectMode::ratio4x3, 1920, 1080, k169, 240, 0, 1680, 1080},
        {VideoAspectMode::ratio16x9, 1920, 1080, 1.0, 0, 0, 1920, 1080}, // equal ratio: width fills
        {VideoAspectMode::zoom, 1920, 1080, k169, 0, 0, 1920, 1080},
        // Unusable source ratios count as 16:9.
        {VideoAspectMode::fit, 1000, 1000, 0, 0, 218.75, 1000, 781.25},
        {VideoAspectMode::fit, 1000, 1000, -2, 0, 218.75, 1000, 781.25},
        {VideoAspectMode::fit, 1000, 1000, kNan, 0, 218.75, 1000, 781.25},
        {VideoAspectMode::fit, 1000, 1000, kInf, 0, 218.75, 1000, 781.25},
        // A view without a size is returned whole.
        {VideoAspectMode::fit, 0, 500, k169, 0, 0, 0, 500},
        {VideoAspectMode::zoom, 800, -1, k169, 0, 0, 800, -1},
    };
    for (const auto& c : cases) {
        const QRectF r = destinationRect(c.mode, QSizeF(c.w, c.h), c.aspect);
        // The rows have no name, so the mode, view and ratio identify the one that fails.
        SCOPED_TRACE(toDiagnosticString(c.mode).toStdString() + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h) + " a=" + std::to_string(c.aspect));
        // The tolerance is needed because edges such as -388.8889 are rounded to four places in
        // the table.
        EXPECT_NEAR(r.left(), c.left, 1e-3);
        EXPECT_NEAR(r.top(), c.top, 1e-3);
        EXPECT_NEAR(r.right(), c.right, 1e-3);
        EXPECT_NEAR(r.bottom(), c.bottom, 1e-3);
    }
    const QRectF whole = destinationRect(VideoAspectMode::fit, QSizeF(kNan, 300), k169);
    // NaN equals nothing, itself included, so this case cannot be a row of the table and needs
    // isnan.
    EXPECT_TRUE(std::isnan(whole.right()));
    EXPECT_EQ(whole.bottom(), 300);
}

TEST(PlaybackPreferences, ContainAndCoverDirectly) {
    // The full width gives a height of 400 / 2.0 = 200, and the 100 left over is split into 50
    // above and 50 below. QRectF takes a width and a height here, unlike the edges in the table of
    // the previous test.
    const QRectF contain = containRect(QSizeF(400, 300), 2.0);
    EXPECT_EQ(contain, QRectF(0, 50, 400, 200));
    // The full height gives a width of 300 * 2.0 = 600, which is 200 more than the view, so 100
    // hangs over on either side and the left edge is negative.
    const QRectF cover = coverRect(QSizeF(400, 300), 2.0);
    EXPECT_EQ(cover, QRectF(-100, 0, 600, 300));
}
