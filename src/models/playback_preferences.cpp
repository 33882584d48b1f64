/*
 * Converts the player's preference values to and from their stored names, picks their translated
 * texts and computes where the picture goes in the view. Reading from storage runs through the
 * exact name lookup and adds a default, and the lookup shares its table with the writing side, so
 * the two stay in step. For the picture, destinationRect first deals with unusable sizes and
 * ratios, then leaves the geometry to containRect or coverRect.
 */
#include "models/playback_preferences.h"

#include "l10n/app_localizations.h"
#include "models/enum_names.h"

#include <cmath>

namespace zelv {

namespace {
// These tables list the names in the declaration order of their enums, so a change to one needs
// the same change in the other. The texts are also the stored form: renaming an entry would turn
// settings already saved under the old name into the default. The enumerator auto_ has its
// underscore because auto is a C++ keyword; the stored name goes without it.
constexpr const char16_t* kLiveQualityNames[] = {u"auto", u"ask"};
constexpr const char16_t* kLiveScrubNames[] = {u"timeline", u"program"};
constexpr const char16_t* kQualityNames[] = {u"original", u"high", u"medium", u"low", u"dataSaver"};
constexpr const char16_t* kAspectNames[] = {u"fit", u"fill", u"zoom", u"ratio16x9", u"ratio4x3"};
constexpr const char16_t* kDeinterlaceNames[] = {u"auto", u"always", u"off"};

constexpr double kDefaultAspect = 16.0 / 9.0;

// The four-number constructor of QRectF takes a width and height, not right and bottom edges, so
// the edges go in as two corner points.
QRectF fromEdges(double left, double top, double right, double bottom) {
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}
} // namespace

QString toName(LiveQualityMode v) {
    return enumName(std::span(kLiveQualityNames), v);
}
QString toName(LiveScrubMode v) {
    return enumName(std::span(kLiveScrubNames), v);
}
QString toName(MediaServerStreamQuality v) {
    return enumName(std::span(kQualityNames), v);
}
QString toName(VideoAspectMode v) {
    return enumName(std::span(kAspectNames), v);
}
QString toName(VideoDeinterlaceMode v) {
    return enumName(std::span(kDeinterlaceNames), v);
}

std::optional<LiveQualityMode> liveQualityModeFromName(QStringView name) {
    return enumFromName<LiveQualityMode>(std::span(kLiveQualityNames), name);
}
std::optional<LiveScrubMode> liveScrubModeFromName(QStringView name) {
    return enumFromName<LiveScrubMode>(std::span(kLiveScrubNames), name);
}
std::optional<MediaServerStreamQuality> mediaServerStreamQualityFromName(QStringView name) {
    return enumFromName<MediaServerStreamQuality>(std::span(kQualityNames), name);
}
std::optional<VideoAspectMode> videoAspectModeFromName(QStringView name) {
    return enumFromName<VideoAspectMode>(std::span(kAspectNames), name);
}
std::optional<VideoDeinterlaceMode> videoDeinterlaceModeFromName(QStringView name) {
    return enumFromName<VideoDeinterlaceMode>(std::span(kDeinterlaceNames), name);
}

// The type prefix exists only in this diagnostic form; the lookups by name do not accept it.
QString toDiagnosticString(LiveQualityMode v) {
    return QStringLiteral("LiveQualityMode.") + toName(v);
}
QString toDiagnosticString(LiveScrubMode v) {
    return QStringLiteral("LiveScrubMode.") + toName(v);
}
QString toDiagnosticString(MediaServerStreamQuality v) {
    return QStringLiteral("MediaServerStreamQuality.") + toName(v);
}
QString toDiagnosticString(VideoAspectMode v) {
    return QStringLiteral("VideoAspectMode.") + toName(v);
}
QString toDiagnosticString(VideoDeinterlaceMode v) {
    return QStringLiteral("VideoDeinterlaceMode.") + toName(v);
}

// A damaged or unknown text ends in the same default as a missing one, so the caller cannot tell
// these cases apart.
LiveQualityMode liveQualityModeFromStorage(QStringView stored) {
    return liveQualityModeFromName(stored).value_or(LiveQualityMode::auto_);
}
// The caller may choose the fallback here, unlike in the other storage readers.
LiveScrubMode liveScrubModeFromStorage(QStringView stored, LiveScrubMode fallback) {
    return liveScrubModeFromName(stored).value_or(fallback);
}
MediaServerStreamQuality mediaServerStreamQualityFromStorage(QStringView stored) {
    return mediaServerStreamQualityFromName(stored).value_or(MediaServerStreamQuality::original);
}
VideoAspectMode videoAspectModeFromStorage(QStringView stored) {
    return videoAspectModeFromName(stored).value_or(VideoAspectMode::fit);
}
VideoDeinterlaceMode videoDeinterlaceModeFromStorage(QStringView stored) {
    return videoDeinterlaceModeFromName(stored).value_or(VideoDeinterlaceMode::auto_);
}

// Calling this repeatedly from original takes four steps down to dataSaver, and the fifth call
// gives nullopt, which ends such a loop.
std::optional<MediaServerStreamQuality> lowerQuality(MediaServerStreamQuality v) {
    switch (v) {
    case MediaServerStreamQuality::original:
        return MediaServerStreamQuality::high;
    case MediaServerStreamQuality::high:
        return MediaServerStreamQuality::medium;
    case MediaServerStreamQuality::medium:
        return MediaServerStreamQuality::low;
    case MediaServerStreamQuality::low:
        return MediaServerStreamQuality::dataSaver;
    case MediaServerStreamQuality::dataSaver:
        break;
    }
    return std::nullopt;
}

QString localizedLabel(LiveQualityMode v, const AppLocalizations& l10n) {
    return v == LiveQualityMode::ask ? l10n.liveQualityAsk() : l10n.liveQualityAuto();
}

QString localizedLabel(LiveScrubMode v, const AppLocalizations& l10n) {
    return v == LiveScrubMode::program ? l10n.scrubModeProgramme() : l10n.scrubModeTimeline();
}

QString localizedSubtitle(LiveScrubMode v, const AppLocalizations& l10n) {
    return v == LiveScrubMode::program ? l10n.currentEpgProgrammeLength() : l10n.rollingCatchupWindow();
}

QString localizedLabel(MediaServerStreamQuality v, const AppLocalizations& l10n) {
    switch (v) {
    case MediaServerStreamQuality::original:
        // The default value leaves the switch to share the final return, which also gives a label
        // to a number outside the enum.
        break;
    case MediaServerStreamQuality::high:
        return l10n.qualityHigh1080();
    case MediaServerStreamQuality::medium:
        return l10n.qualityMedium720();
    case MediaServerStreamQuality::low:
        return l10n.qualityLow480();
    case MediaServerStreamQuality::dataSaver:
        return l10n.qualityDataSaver360();
    }
    return l10n.qualityOriginal();
}

QString localizedLabel(VideoAspectMode v, const AppLocalizations& l10n) {
    switch (v) {
    case VideoAspectMode::fit:
        break;
    case VideoAspectMode::fill:
        return l10n.aspectFill();
    case VideoAspectMode::zoom:
        return l10n.aspectZoom();
    case VideoAspectMode::ratio16x9:
        return l10n.aspect16x9();
    case VideoAspectMode::ratio4x3:
        return l10n.aspect4x3();
    }
    return l10n.aspectFit();
}

QString localizedLabel(VideoDeinterlaceMode v, const AppLocalizations& l10n) {
    switch (v) {
    case VideoDeinterlaceMode::auto_:
        break;
    case VideoDeinterlaceMode::always:
        return l10n.deinterlaceAlways();
    case VideoDeinterlaceMode::off:
        return l10n.off();
    }
    return l10n.auto_();
}

QString localizedSubtitle(VideoDeinterlaceMode v, const AppLocalizations& l10n) {
    switch (v) {
    case VideoDeinterlaceMode::auto_:
        break;
    case VideoDeinterlaceMode::always:
        return l10n.deinterlaceAlwaysSubtitle();
    case VideoDeinterlaceMode::off:
        return l10n.deinterlaceOffSubtitle();
    }
    return l10n.deinterlaceAutoSubtitle();
}

// Compares the picture's ratio with the view's to find which side limits the size. Neither
// argument is checked here; destinationRect filters out empty views and unusable ratios before it
// calls, and a direct caller has to do the same.
QRectF containRect(QSizeF view, double a) {
    const double w = view.width(), h = view.height();
    if (a < w / h) {
        // The view is wider than the picture, so the height is filled and space stays left and
        // right: a 1200×600 view with ratio 1.5 gives a width of 900 and a left edge of 150.
        const double width = a * h;
        const double left = (w - width) / 2;
        return fromEdges(left, 0, left + width, h);
    }
    // The width limits here: a 1000×1000 view with ratio 2 gives a height of 500 and a top edge of
    // 250.
    const double height = w / a;
    const double top = (h - height) / 2;
    return fromEdges(0, top, w, top + height);
}

// Uses the same test as containRect with the two branches swapped, so the picture overflows one
// side instead of leaving space.
QRectF coverRect(QSizeF view, double a) {
    const double w = view.width(), h = view.height();
    if (a < w / h) {
        // For a 1200×600 view and ratio 1.5 the height becomes 800 and the top edge -100, so 100
        // is cut off above and below.
        const double height = w / a;
        const double top = (h - height) / 2;
        return fromEdges(0, top, w, top + height);
    }
    const double width = a * h;
    const double left = (w - width) / 2;
    return fromEdges(left, 0, left + width, h);
}

QRectF destinationRect(VideoAspectMode mode, QSizeF view, double a) {
    const double w = view.width(), h = view.height();
    // The negated form also catches NaN, for which every one of these comparisons is false.
    if (!(std::isfinite(w) && w > 0 && std::isfinite(h) && h > 0)) return fromEdges(0, 0, w, h);
    // A ratio from a zero source height is infinite: no usable picture shape either.
    if (!(a > 0) || !std::isfinite(a)) a = kDefaultAspect;
    // The source ratio matters only to fit and zoom; fill stretches to the view and the two fixed
    // modes bring their own ratio.
    switch (mode) {
    case VideoAspectMode::fit:
        break;
    case VideoAspectMode::fill:
        return fromEdges(0, 0, w, h);
    case VideoAspectMode::zoom:
        return coverRect(view, a);
    case VideoAspectMode::ratio16x9:
        return containRect(view, 16.0 / 9.0);
    case VideoAspectMode::ratio4x3:
        // In a 1920×1080 view this is 1440 wide, starting at 240.
        return containRect(view, 4.0 / 3.0);
    }
    return containRect(view, a);
}

} // namespace zelv
