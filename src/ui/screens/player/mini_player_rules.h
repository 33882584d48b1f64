#pragma once

// Where the docked mini player shows and what it shows: the paths that never host the dock,
// the room it takes, the clearance scrolling pages leave for it, its labels, its progress
// strip, whether it shows the session's picture, and where a tap on it leads.

#include "models/media_item.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace zelv {

class AppLocalizations;

struct MiniPlayerLabels {
    QString title;
    QString subtitle;
};

// What the labels read besides the item.
struct MiniPlayerLabelInputs {
    // The title the live and catch-up items show under (the library's display title).
    QString liveTitle{};
    // The programme the playback is on, if any.
    std::optional<QString> programTitle{};
    // The title of the episode's series, if the library knows the series.
    std::optional<QString> seriesTitle{};
    bool audioOnly = false;
};

struct MiniPlayerStrip {
    double fraction = 0;
    // Live DVR behind the live edge: the strip shows green, else red.
    bool behindLive = false;
};

enum class MiniPlayerRestore { nothing, castRemote, tvWatch, player };

struct MiniPlayerRules {
    static constexpr double kBarHeight = 66;
    static constexpr double kTvClearance = 280;
    static constexpr double kClearance = 88;

    // The tab pages of the shell: the shell hosts the bar there itself.
    static bool isShellTabPath(const QString& path);
    // The full player, the television live overlay, the cast remote and the tab pages.
    static bool overlayExcluded(const QString& path);
    static bool shouldHostDock(bool docked, const QString& path);
    // The page is laid out above the dock band (always when the dock is hosted off the television).
    static bool shouldInflateMediaQuery(bool visibleItem, bool docked, bool tvShell, const QString& path);
    static double bandHeight(double bottomInset) { return bottomInset + kBarHeight; }
    // The blank that scrolling pages end with.
    static double miniPlayerScrollBottomInset(bool tvShell, bool docked);
    // The television card: 26 % of the screen width, held to 240..360.
    static double tvCardWidth(double screenWidth);
    static bool shouldHostVideo(bool casting, int engineRevision, bool fullPlayerOwnsSurface, bool minimized);
    static MiniPlayerLabels labels(const AppLocalizations& l10n, const MediaItem& item,
                                   const MiniPlayerLabelInputs& inputs);
    static MiniPlayerStrip strip(bool atLiveEdge, bool canLiveDvr, double liveDvrProgress, int64_t positionMs,
                                 int64_t durationMs);
    // liveItem: the current item is live; liveChannel: the playback has a live channel (a catch-up).
    static MiniPlayerRestore restoreTarget(bool hasItem, bool casting, bool tvShell, bool liveItem,
                                           bool liveChannel);
};

// The sizes of the rules above for the QML layouts.
class MiniPlayerLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static double tvCardWidth(double screenWidth) {
        return MiniPlayerRules::tvCardWidth(screenWidth);
    }
    Q_INVOKABLE static double miniPlayerScrollBottomInset(bool tvShell, bool docked) {
        return MiniPlayerRules::miniPlayerScrollBottomInset(tvShell, docked);
    }
    Q_INVOKABLE static double bandHeight(double bottomInset) {
        return MiniPlayerRules::bandHeight(bottomInset);
    }
};

} // namespace zelv
