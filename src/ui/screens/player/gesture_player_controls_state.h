#pragma once

// The desktop and touch controls of the full player: the chrome that hides 3 s after the last
// input while playback runs settled, the key and controller map, Space as tap or hold-to-boost,
// the seek burst, the volume and mute hints, and the bottom bar's values and labels. Every timed
// rule reads UiClock, so tests move time by hand.

#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "models/epg_program.h"
#include "models/media_item.h"
#include "models/media_segment_bundle.h"
#include "services/app_services/screen_brightness.h"
#include "ui/widgets/gamepad_source.h"
#include "ui/widgets/player/now_playing_banner.h"
#include "ui/widgets/player/player_key_map.h"
#include "ui/widgets/player/player_skip_segments.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace zelv {

class PlaybackProvider;

// Where the touch form's centre transport stands between the bottom of the top bar and the top
// of the bottom area (all in the picture's coordinates): in the middle of the picture when it
// fits there, else in the middle of the free band, shrunk to fit it; hidden when even half its
// size would not fit, so it never covers the bars.
struct CentreTransportFit {
    double centreY = 0;
    double scale = 1;
    bool shown = true;
};
CentreTransportFit fitCentreTransport(double areaHeight, double freeTop, double freeBottom,
                                      double clusterHeight);

// The host's backlight as QML names it: the application state hands it to the player screen,
// whose touch controls set it from the left strip.
struct ScreenBrightnessForeign {
    Q_GADGET
    QML_FOREIGN(zelv::ScreenBrightness)
    QML_NAMED_ELEMENT(ScreenBrightness)
    QML_UNCREATABLE("The host's backlight is ZelvAppState.brightness.")
};

class GesturePlayerControlsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    // The window showing it: its changes wait for the frame the render thread is swapping.
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    // The host's backlight, which the left strip of touch input sets (none: the strip shows its
    // hint and changes nothing).
    Q_PROPERTY(
        zelv::ScreenBrightness* brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
    // The page shows a sheet or panel over the player: keys are not ours, the chrome stays.
    Q_PROPERTY(bool overlayOpen READ overlayOpen WRITE setOverlayOpen NOTIFY chromeChanged)
    Q_PROPERTY(bool chromeVisible READ chromeVisible NOTIFY chromeChanged)
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY chromeChanged)
    Q_PROPERTY(bool boosting READ boosting NOTIFY chromeChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged)
    // The hint's icon: "volume", "muted", "brightness" or empty.
    Q_PROPERTY(QString hintIcon READ hintIcon NOTIFY hintChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY sessionChanged)
    Q_PROPERTY(bool live READ live NOTIFY sessionChanged)
    Q_PROPERTY(bool cinemaMode READ cinemaMode NOTIFY sessionChanged)
    Q_PROPERTY(double volume READ volume NOTIFY sessionChanged)
    Q_PROPERTY(QString rateLabel READ rateLabel NOTIFY sessionChanged)
    Q_PROPERTY(bool rateHighlighted READ rateHighlighted NOTIFY sessionChanged)
    Q_PROPERTY(double progress READ progress NOTIFY positionChanged)
    Q_PROPERTY(double bufferedProgress READ bufferedProgress NOTIFY positionChanged)
    Q_PROPERTY(QString positionLabel READ positionLabel NOTIFY positionChanged)
    Q_PROPERTY(QString durationLabel READ durationLabel NOTIFY positionChanged)
    Q_PROPERTY(bool showVodRemaining READ showVodRemaining NOTIFY positionChanged)
    Q_PROPERTY(bool scrubbable READ scrubbable NOTIFY sessionChanged)
    // Live DVR: the bar previews a drag and seeks on release, the label tells how far behind
    // live the playhead (or the dragged place) stands, and the LIVE chip goes back to the edge.
    Q_PROPERTY(bool canDvr READ canDvr NOTIFY sessionChanged)
    // At the live edge with no drag previewing another place.
    Q_PROPERTY(bool atLiveEdge READ atLiveEdge NOTIFY positionChanged)
    // The main label takes a tap: the programme scrubber and back, or elapsed and remaining.
    Q_PROPERTY(bool timeLabelTappable READ timeLabelTappable NOTIFY positionChanged)
    // The transport's episode buttons: shown when either exists, the missing one dim.
    Q_PROPERTY(bool hasPreviousEpisode READ hasPreviousEpisode NOTIFY sessionChanged)
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode NOTIFY sessionChanged)
    // Another player program can take what plays (the error card's "Open in external player").
    Q_PROPERTY(bool canOpenExternally READ canOpenExternally NOTIFY sessionChanged)
    // The top bar's title block: the title (a channel's display title for live and catch-up),
    // the quality and sleep line with the source, the programme (or subtitle and year) line and
    // the next programme's line. The last two only while the browse panel is not beside.
    Q_PROPERTY(QString titleText READ titleText NOTIFY sessionChanged)
    Q_PROPERTY(QString infoLine READ infoLine NOTIFY sessionChanged)
    Q_PROPERTY(QString programmeLine READ programmeLine NOTIFY bannerChanged)
    Q_PROPERTY(bool programmeLineIsTitle READ programmeLineIsTitle NOTIFY bannerChanged)
    Q_PROPERTY(QString nextLine READ nextLine NOTIFY bannerChanged)
    Q_PROPERTY(bool canEnterPip READ canEnterPip NOTIFY sessionChanged)
    // "+20s" while a seek burst lives.
    Q_PROPERTY(QString seekBadge READ seekBadge NOTIFY seekBadgeChanged)
    Q_PROPERTY(bool lockButtonVisible READ lockButtonVisible NOTIFY chromeChanged)
    // "Skip Intro" while the position lies in a segment (and the controls are not locked).
    Q_PROPERTY(QString skipLabel READ skipLabel NOTIFY segmentChanged)
    // A live channel (or its catch-up) with a programme on now: the title opens the guide sheet.
    Q_PROPERTY(bool nearbyAvailable READ nearbyAvailable NOTIFY sessionChanged)
    Q_PROPERTY(bool browseCollapsed READ browseCollapsed NOTIFY sessionChanged)
    // The speed chip: every item but a live one without DVR.
    Q_PROPERTY(bool speedChipShown READ speedChipShown NOTIFY sessionChanged)
    // The slow-load pill: "Taking a while… Try a lower quality? · High (1080p)" while the
    // session offers a lower media-server quality.
    Q_PROPERTY(QString lowerQualityPrompt READ lowerQualityPrompt NOTIFY sessionChanged)
    // The now-playing banner over the bottom bar: a live or catch-up item with a programme at
    // the playhead, while the browse panel is not beside the picture.
    Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerBadge READ bannerBadge NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerTimes READ bannerTimes NOTIFY bannerChanged)
    Q_PROPERTY(double bannerProgress READ bannerProgress NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerDescription READ bannerDescription NOTIFY bannerChanged)
    Q_PROPERTY(bool bannerExpanded READ bannerExpanded NOTIFY bannerChanged)
    Q_PROPERTY(bool bannerCanStartOver READ bannerCanStartOver NOTIFY bannerChanged)

public:
    static constexpr std::chrono::milliseconds kHideDelay{3000};
    static constexpr std::chrono::milliseconds kToggleGuard{280};
    static constexpr std::chrono::milliseconds kSpaceHold{280};
    static constexpr std::chrono::milliseconds kBurstEnd{300};
    static constexpr std::chrono::milliseconds kHintTime{1300};

    explicit GesturePlayerControlsState(QObject* parent = nullptr);
    // Gives back the rate a boost raised, and the screen's brightness to the system when a
    // strip changed it.
    ~GesturePlayerControlsState() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    bool overlayOpen() const { return m_overlayOpen; }
    void setOverlayOpen(bool open);
    bool chromeVisible() const { return m_chromeVisible && !m_locked; }
    bool locked() const { return m_locked; }
    void setLocked(bool locked);
    bool boosting() const { return m_boosting; }
    QString hint() const { return m_hint; }
    QString hintIcon() const { return m_hintIcon; }
    ScreenBrightness* brightness() const;
    void setBrightness(ScreenBrightness* brightness);
    // A brightness strip changed the screen's level (given back at disposal).
    bool brightnessTouched() const { return m_brightnessChanged; }
    // The running brightness strip waits for the screen's starting level.
    bool brightnessPending() const { return m_stripActive && !m_stripVolume && !m_brightnessReady; }
    bool playing() const;
    bool live() const;
    bool cinemaMode() const;
    double volume() const;
    QString rateLabel() const;
    bool rateHighlighted() const;
    double progress() const;
    double bufferedProgress() const;
    QString positionLabel() const;
    QString durationLabel() const;
    bool showVodRemaining() const { return m_showVodRemaining; }
    bool scrubbable() const;
    bool canDvr() const;
    bool atLiveEdge() const;
    bool timeLabelTappable() const;
    bool hasPreviousEpisode() const;
    bool hasNextEpisode() const;
    bool canOpenExternally() const;
    QString titleText() const;
    QString infoLine() const;
    QString programmeLine() const;
    bool programmeLineIsTitle() const;
    QString nextLine() const;
    // The place a live DVR drag previews (0..1 of the bar), none while no drag runs.
    std::optional<double> scrubFraction() const { return m_scrubFraction; }
    // The rate the speed chip shows: the user's own while a hold-to-boost plays at 2x.
    double shownRate() const;
    bool canEnterPip() const;
    QString seekBadge() const { return m_seekBadge; }
    bool lockButtonVisible() const { return m_locked && m_lockButtonVisible; }
    QString skipLabel() const;
    bool nearbyAvailable() const;
    // The playing item's segments arrived (tests: an item without them loads an empty bundle).
    bool segmentsLoaded() const { return m_skip.loaded(); }
    bool browseCollapsed() const;
    bool speedChipShown() const;
    QString lowerQualityPrompt() const;
    bool bannerShown() const { return m_banner.has_value(); }
    QString bannerBadge() const { return m_banner ? m_banner->badge : QString(); }
    QString bannerTitle() const { return m_banner ? m_banner->title : QString(); }
    QString bannerTimes() const { return m_banner ? m_banner->timesLine : QString(); }
    double bannerProgress() const { return m_banner ? m_banner->progress : 0.0; }
    QString bannerDescription() const { return m_banner ? m_banner->description : QString(); }
    bool bannerExpanded() const { return m_bannerExpanded; }
    bool bannerCanStartOver() const { return m_banner && m_bannerCanStartOver; }
    // Settled: no error, no open, the first frame came.
    bool settled() const;
    // The target of the running seek burst, if any.
    std::optional<std::chrono::milliseconds> burstTarget() const { return m_burstTarget; }

    // A key of the player's map; true when it was ours. modifiers: Qt::KeyboardModifiers.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool release, bool autoRepeat, bool keypad = false);
    // A controller action in the service's order.
    Q_INVOKABLE bool handleGamepad(int index);
    // Keyboard focus went elsewhere: a held Space lets go.
    Q_INVOKABLE void keyFocusLost();
    Q_INVOKABLE void wakeChrome();
    Q_INVOKABLE void togglePlay(bool force = false);
    Q_INVOKABLE void seekBy(int seconds);
    Q_INVOKABLE void seekToFraction(double fraction);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void toggleVodRemaining();
    Q_INVOKABLE void beginScrub();
    Q_INVOKABLE void scrubTo(double fraction);
    Q_INVOKABLE void endScrub(double fraction);
    // The time label's tap: the live scrubber between timeline and programme, or the on-demand
    // elapsed and remaining views.
    Q_INVOKABLE void tapTimeLabel();
    // The LIVE chip behind the edge.
    Q_INVOKABLE void goLive();
    Q_INVOKABLE void playPreviousEpisode();
    Q_INVOKABLE void playNextEpisode();
    // Hands what plays to the external player and says how it went.
    Q_INVOKABLE void openExternally();
    Q_INVOKABLE void cycleSpeed();
    Q_INVOKABLE void toggleCinema();
    Q_INVOKABLE void toggleBrowse();
    // Pointer input on the picture. x and width in the controls' coordinates.
    Q_INVOKABLE void desktopClick();
    Q_INVOKABLE void touchTap(double x, double width);
    Q_INVOKABLE void pointerDown(double x, double width);
    Q_INVOKABLE void pointerUp();
    // A touch drag from (ox, oy): a side strip changes brightness or volume; true while it does.
    Q_INVOKABLE bool stripMove(double ox, double oy, double x, double y, double width, double height,
                               bool touch);
    // A wheel step: down lowers the volume by 5, up raises it.
    Q_INVOKABLE void wheel(double dy);
    Q_INVOKABLE void toggleChrome();
    Q_INVOKABLE void skipSegment();
    // The guide sheet: asks for the channel's guide and opens; its rows ({heading, title, line,
    // badge, tone, icon, index}), title and loading flag; a picked programme plays.
    Q_INVOKABLE void openNearby();
    Q_INVOKABLE QVariantList nearbyRows();
    Q_INVOKABLE QString nearbyTitle() const;
    Q_INVOKABLE bool nearbyLoading() const;
    Q_INVOKABLE void playNearby(int index);
    // The banner's description shows or folds; its Start Over plays the programme from its start.
    Q_INVOKABLE void toggleBannerExpanded();
    Q_INVOKABLE void startOver();
    // The pill: reopen one quality lower where playback stood, or hide it for this open.
    Q_INVOKABLE void tryLowerQuality();
    Q_INVOKABLE void dismissLowerQuality();
    // An airing programme returns to live, a later one says when it starts, an earlier one
    // seeks the time-shift window or opens its catch-up.
    QCoro::Task<> playGuideProgram(MediaItem channel, EpgProgram programme);
    // The desktop mini window (or the host's picture-in-picture).
    Q_INVOKABLE void enterPip();
    // The right-click menu's entries ({value, label, glyph}), and the chosen one's action.
    Q_INVOKABLE QVariantList contextMenuEntries() const;
    Q_INVOKABLE void chooseMenuEntry(const QString& value);
    // The shortcut sheet's rows ({keys, description}).
    Q_INVOKABLE QVariantList shortcutRows() const;
    // The speed picker: the eight speeds ({speed, label, inCycle, current}), a tick, a pick.
    Q_INVOKABLE QVariantList speedRows() const;
    Q_INVOKABLE void toggleCycleSpeed(double speed);
    Q_INVOKABLE void pickSpeed(double speed);
    // fitCentreTransport for the chrome: {centreY, scale, shown}.
    Q_INVOKABLE QVariantMap centreTransportFit(double areaHeight, double freeTop, double freeBottom,
                                               double clusterHeight) const;

Q_SIGNALS:
    void playbackChanged();
    void windowChanged();
    void brightnessChanged();
    void chromeChanged();
    void hintChanged();
    void sessionChanged();
    void positionChanged();
    // An accepted play/pause toggle (the centre flash).
    void playToggled();
    // The flash of a click that a second click turned into a double click goes.
    void flashCancelled();
    void seekBadgeChanged();
    void segmentChanged();
    void nearbyRequested();
    // The library changed: the guide sheet reads its rows again.
    void nearbyChanged();
    // What the banner shows changed (its progress in steps of a thousandth).
    void bannerChanged();
    // What the page does: leave, cinema, captions, settings, the shortcut sheet.
    void leaveRequested();
    void cinemaToggleRequested();
    void captionsRequested();
    void settingsRequested();
    void shortcutsRequested();
    void speedPickerRequested();
    // The speed cycle changed (the picker's ticks).
    void speedCycleChanged();

private:
    void run(PlayerAction action, int digit);
    void armHideTimer();
    void showHint(const QString& text, const QString& icon = {});
    void beginBrightnessStrip();
    void applyStripDelta(double dy, double height);
    void spaceDown();
    void spaceUp();
    void beginBoost();
    void endBoost();
    void nudgeVolume(double delta);
    void stepSpeed(int direction);
    void exitCinemaOrLeave();
    void clearSeekBurst();
    void showBurstBadge(bool keepChrome);
    void nudgeDvrSeek(bool firstStep, int deltaSeconds, bool keepChrome);
    void nudgeSeek(int direction, bool keepChrome, int stepSeconds);
    void beginPointerBoost();
    void loadSegments();
    void onPosition();
    void onSessionChanged();
    void refreshBanner(bool force);
    bool liveWithoutDvr() const;
    int64_t nowMs() const;
    std::unique_ptr<LoopTimer> timer(std::function<void()> onTimeout);

    QPointer<PlaybackProvider> m_playback;
    QPointer<QQuickWindow> m_window;
    QPointer<GamepadSource> m_gamepad;
    int m_gamepadHandler = 0;
    QMetaObject::Connection m_sessionConnection;
    QMetaObject::Connection m_positionConnection;
    QMetaObject::Connection m_libraryConnection;
    bool m_overlayOpen = false;
    bool m_chromeVisible = true;
    bool m_locked = false;
    bool m_scrubbing = false;
    bool m_showVodRemaining = false;
    QString m_hint;
    std::unique_ptr<LoopTimer> m_hideTimer;
    std::unique_ptr<LoopTimer> m_hintTimer;
    std::unique_ptr<LoopTimer> m_spaceTimer;
    std::unique_ptr<LoopTimer> m_burstTimer;
    std::optional<int64_t> m_lastToggleMs;
    bool m_spaceHeld = false;
    bool m_spaceTapPending = false;
    bool m_boosting = false;
    double m_rateBeforeBoost = 1.0;
    // The engine has not yet confirmed the rate a boost's end restored (of this generation).
    bool m_boostRatePending = false;
    int m_boostGeneration = 0;
    std::optional<double> m_scrubFraction;
    // A live DVR burst: the wall-clock place its steps add up to.
    std::optional<DateTime> m_burstDvrTarget;
    std::optional<std::chrono::milliseconds> m_burstTarget;
    std::optional<int> m_burstDirection;
    int m_burstSeconds = 0;
    QString m_seekBadge;
    std::optional<int64_t> m_lastDesktopClickMs;
    std::optional<int64_t> m_lastTapMs;
    std::optional<int> m_lastTapSide;
    std::unique_ptr<LoopTimer> m_pendingChromeTimer;
    std::unique_ptr<LoopTimer> m_pointerHoldTimer;
    std::unique_ptr<LoopTimer> m_lockTimer;
    bool m_pointerBoost = false;
    bool m_swallowNextTap = false;
    bool m_lockButtonVisible = true;
    bool m_stripActive = false;
    bool m_stripVolume = true;
    double m_stripStartVolume = 100;
    QPointer<ScreenBrightness> m_brightness;
    QString m_hintIcon;
    // Counts strips, so a late starting level is dropped when its strip ended.
    int m_stripSerial = 0;
    double m_stripStartBrightness = 0.5;
    bool m_brightnessReady = false;
    // The newest drag received while the starting level is read, with the height it had.
    std::optional<std::pair<double, double>> m_pendingBrightnessDelta;
    bool m_brightnessChanged = false;
    PlayerSkipSegments m_skip;
    QList<EpgProgram> m_nearby;
    int m_burstEpoch = -1;
    QString m_lastItemId;
    std::optional<NowPlayingBannerView> m_banner;
    bool m_bannerCanStartOver = false;
    bool m_bannerExpanded = false;
    TaskScope m_scope;
};

} // namespace zelv
