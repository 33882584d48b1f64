#pragma once

// The player's small preference values: live quality and scrub modes, the media-server
// transcoding quality, the aspect and deinterlace modes. Each is stored by its value name.

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

class AppLocalizations;

// Whether a live channel with several quality variants plays the best one or asks.
enum class LiveQualityMode { auto_, ask };
// What the live seek bar spans.
enum class LiveScrubMode { timeline, program };
// The transcoding quality asked of Plex, Jellyfin and Emby servers, best first.
enum class MediaServerStreamQuality { original, high, medium, low, dataSaver };
// How the video is fitted into the player view.
enum class VideoAspectMode { fit, fill, zoom, ratio16x9, ratio4x3 };
// When the player deinterlaces.
enum class VideoDeinterlaceMode { auto_, always, off };

QString toName(LiveQualityMode v);
QString toName(LiveScrubMode v);
QString toName(MediaServerStreamQuality v);
QString toName(VideoAspectMode v);
QString toName(VideoDeinterlaceMode v);

// Exact match of a value name (letter case included); nullopt otherwise.
std::optional<LiveQualityMode> liveQualityModeFromName(QStringView name);
std::optional<LiveScrubMode> liveScrubModeFromName(QStringView name);
std::optional<MediaServerStreamQuality> mediaServerStreamQualityFromName(QStringView name);
std::optional<VideoAspectMode> videoAspectModeFromName(QStringView name);
std::optional<VideoDeinterlaceMode> videoDeinterlaceModeFromName(QStringView name);

QString toDiagnosticString(LiveQualityMode v); // "LiveQualityMode.auto"
QString toDiagnosticString(LiveScrubMode v);
QString toDiagnosticString(MediaServerStreamQuality v);
QString toDiagnosticString(VideoAspectMode v);
QString toDiagnosticString(VideoDeinterlaceMode v);

// Stored names as read back: a null, empty or unknown text gives the default.
LiveQualityMode liveQualityModeFromStorage(QStringView stored); // auto
LiveScrubMode liveScrubModeFromStorage(QStringView stored, LiveScrubMode fallback = LiveScrubMode::timeline);
MediaServerStreamQuality mediaServerStreamQualityFromStorage(QStringView stored); // original
VideoAspectMode videoAspectModeFromStorage(QStringView stored);                   // fit
VideoDeinterlaceMode videoDeinterlaceModeFromStorage(QStringView stored);         // auto

// The next lower quality; none below dataSaver.
std::optional<MediaServerStreamQuality> lowerQuality(MediaServerStreamQuality v);

QString localizedLabel(LiveQualityMode v, const AppLocalizations& l10n);
QString localizedLabel(LiveScrubMode v, const AppLocalizations& l10n);
QString localizedLabel(MediaServerStreamQuality v, const AppLocalizations& l10n);
QString localizedLabel(VideoAspectMode v, const AppLocalizations& l10n);
QString localizedLabel(VideoDeinterlaceMode v, const AppLocalizations& l10n);
QString localizedSubtitle(LiveScrubMode v, const AppLocalizations& l10n);
QString localizedSubtitle(VideoDeinterlaceMode v, const AppLocalizations& l10n);

// The video rectangle inside a view, for a source aspect ratio (width over height). A view
// without a positive finite size gives the whole view; a source ratio that is not a finite
// number above 0 counts as 16:9. Parts of the rectangle may lie outside the view (zoom).
QRectF destinationRect(VideoAspectMode mode, QSizeF view, double sourceAspect);
// The largest rectangle of that ratio inside the view, centred.
QRectF containRect(QSizeF view, double aspect);
// The smallest rectangle of that ratio covering the view, centred.
QRectF coverRect(QSizeF view, double aspect);

} // namespace zelv
