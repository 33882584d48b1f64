#pragma once

// The desktop and touch controls of the full player: the chrome that hides 3 s after the last
// input while playback runs settled, the key and controller map, Space as tap or hold-to-boost,
// the seek burst, the volume and mute hints, and the bottom bar's values and labels. Every timed
// rule reads UiClock, so tests move time by hand.

#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "ui/widgets/player/player_key_map.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace zelv {

class PlaybackProvider;

class GesturePlayerControlsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    // The page shows a sheet or panel over the player: keys are not ours, the chrome stays.
    Q_PROPERTY(bool overlayOpen READ overlayOpen WRITE setOverlayOpen NOTIFY chromeChanged)
    Q_PROPERTY(bool chromeVisible READ chromeVisible NOTIFY chromeChanged)
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY chromeChanged)
    Q_PROPERTY(bool boosting READ boosting NOTIFY chromeChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged)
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

public:
    static constexpr std::chrono::milliseconds kHideDelay{3000};
    static constexpr std::chrono::milliseconds kToggleGuard{280};
    static constexpr std::chrono::milliseconds kSpaceHold{280};
    static constexpr std::chrono::milliseconds kBurstEnd{300};
    static constexpr std::chrono::milliseconds kHintTime{1300};

    explicit GesturePlayerControlsState(QObject* parent = nullptr);
    // Gives back the rate a boost raised.
    ~GesturePlayerControlsState() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    bool overlayOpen() const { return m_overlayOpen; }
    void setOverlayOpen(bool open);
    bool chromeVisible() const { return m_chromeVisible && !m_locked; }
    bool locked() const { return m_locked; }
    void setLocked(bool locked);
    bool boosting() const { return m_boosting; }
    QString hint() const { return m_hint; }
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
    Q_INVOKABLE void cycleSpeed();
    Q_INVOKABLE void toggleCinema();

Q_SIGNALS:
    void playbackChanged();
    void chromeChanged();
    void hintChanged();
    void sessionChanged();
    void positionChanged();
    // An accepted play/pause toggle (the centre flash).
    void playToggled();
    // What the page does: leave, cinema, captions, settings, the shortcut sheet.
    void leaveRequested();
    void cinemaToggleRequested();
    void captionsRequested();
    void settingsRequested();
    void shortcutsRequested();

private:
    void run(PlayerAction action, int digit);
    void armHideTimer();
    void showHint(const QString& text);
    void spaceDown();
    void spaceUp();
    void beginBoost();
    void endBoost();
    void nudgeVolume(double delta);
    void stepSpeed(int direction);
    void exitCinemaOrLeave();
    void clearSeekBurst();
    void onSessionChanged();
    int64_t nowMs() const;
    std::unique_ptr<LoopTimer> timer(std::function<void()> onTimeout);

    QPointer<PlaybackProvider> m_playback;
    QMetaObject::Connection m_sessionConnection;
    QMetaObject::Connection m_positionConnection;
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
    std::optional<std::chrono::milliseconds> m_burstTarget;
    int m_burstEpoch = -1;
    QString m_lastItemId;
    TaskScope m_scope;
};

} // namespace zelv
