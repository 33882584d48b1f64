#pragma once

// The remote-control sets of the full player on the television shell. TvRemotePlayerControlsState
// (libmpv hosts): the info bar that hides after 4 s, quick access (Select gives its buttons the
// focus), side panels, accelerating seeks, and the up-next card that counts down 15 s near the
// end of an episode. SimpleTvPlayerControlsState (Tizen and webOS, the platform engine): the
// same bar, quick access and seeks, without panels or the card. Back goes through the screen's
// TvBackDispatcher: what it does not consume leaves the player. Timers run on UiClock.

#include "foundation/async/task_scope.h"
#include "models/media_item.h"
#include "ui/widgets/player/player_skip_segments.h"
#include "ui/widgets/tv/tv_back_gate.h"
#include "ui/widgets/ui_environment.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zelv {

class LoopTimer;
class PlaybackProvider;

enum class TvVodBackAction { closePanel, dismissUpNext, hideChrome, leavePlayer };
enum class TvVodSelectAction { openQuickAccess, deferToActions };

TvVodBackAction tvVodBackAction(bool panelOpen, bool upNextVisible, bool chromeOrQuickAccess);
TvVodSelectAction tvVodSelectAction(bool quickAccess);

class SimpleTvPlayerControlsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY changed)
    Q_PROPERTY(
        zelv::TvBackDispatcher* backDispatcher READ backDispatcher WRITE setBackDispatcher NOTIFY changed)
    Q_PROPERTY(bool chromeVisible READ chromeVisible NOTIFY changed)
    Q_PROPERTY(bool quickAccess READ quickAccess NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(double positionMs READ positionMs NOTIFY changed)
    Q_PROPERTY(double durationMs READ durationMs NOTIFY changed)
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode NOTIFY changed)
    Q_PROPERTY(bool hasPreviousEpisode READ hasPreviousEpisode NOTIFY changed)
    // The scrub row: both clocks with padded minutes, and the played share 0..1.
    Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    // The slow-load offer of a lower media-server quality; empty when there is none.
    Q_PROPERTY(QString lowerQualityPrompt READ lowerQualityPrompt NOTIFY changed)
    // The error card's "Open in external player": another player program can take the stream.
    Q_PROPERTY(bool canOpenExternally READ canOpenExternally NOTIFY changed)

public:
    static constexpr int kHideMs = 4000;
    static constexpr int kLeaveRetryMs = 180;
    static constexpr int kSeekStep = 10;

    explicit SimpleTvPlayerControlsState(QObject* parent = nullptr);
    ~SimpleTvPlayerControlsState() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    TvBackDispatcher* backDispatcher() const { return m_dispatcher; }
    void setBackDispatcher(TvBackDispatcher* dispatcher);
    bool chromeVisible() const { return m_chromeVisible; }
    bool quickAccess() const { return m_quickAccess; }
    QString title() const;
    QString subtitle() const;
    bool playing() const;
    double positionMs() const;
    double durationMs() const;
    bool hasNextEpisode() const;
    bool hasPreviousEpisode() const;
    QString positionText() const;
    QString durationText() const;
    double progress() const;
    QString lowerQualityPrompt() const;
    bool canOpenExternally() const;

    Q_INVOKABLE void start();
    // A key the focused buttons left: true when handled.
    Q_INVOKABLE virtual bool key(int key, bool repeat);
    Q_INVOKABLE void togglePlay();
    // sign: -1 back, +1 forward.
    Q_INVOKABLE void seekBy(int sign);
    Q_INVOKABLE void nextEpisode();
    Q_INVOKABLE void previousEpisode();
    // The prompt's Select: the session reopens one quality lower.
    Q_INVOKABLE void tryLowerQuality();
    // Hands the stream to the other player program; a message tells how it went.
    Q_INVOKABLE void openExternally();

    // For tests: the step the last seek took, in seconds.
    int lastSeekStep() const { return m_seekStep; }
    // Back as the dispatcher asks it: true when consumed.
    virtual bool consumeBack();

Q_SIGNALS:
    void changed();
    // Nothing took Back: the player leaves.
    void leaveRequested();
    void focusQuickAccess();

protected:
    void showChrome();
    virtual void scheduleHide();
    virtual bool hideAllowed() const { return !m_quickAccess; }
    void openQuickAccess();
    void hideChrome();
    bool backKey();
    void startTask(QCoro::Task<> task);
    QCoro::Task<> seek(int sign);
    std::optional<MediaItem> itemInForce() const;
    // The session or its position changed.
    virtual void playbackMoved();

    QPointer<PlaybackProvider> m_playback;
    QPointer<TvBackDispatcher> m_dispatcher;
    std::unique_ptr<LoopTimer> m_hideTimer;
    std::unique_ptr<LoopTimer> m_leaveTimer;
    bool m_chromeVisible = true;
    bool m_quickAccess = false;
    int m_seekStep = kSeekStep;
    std::optional<int64_t> m_lastSeekAtMs;
    int m_maxSeekStep = 60;
    bool m_doubleEachBurst = false;
    // A seek forward stops at the end of the title.
    bool m_clampAtEnd = true;
    QList<QMetaObject::Connection> m_connections;
    TaskScope m_scope;
};

class TvRemotePlayerControlsState : public zelv::SimpleTvPlayerControlsState {
    Q_OBJECT
    QML_ELEMENT
    // "none", "settings", "episodes", "related", "search".
    Q_PROPERTY(QString panel READ panel NOTIFY changed)
    Q_PROPERTY(bool upNextVisible READ upNextVisible NOTIFY changed)
    Q_PROPERTY(int upNextSeconds READ upNextSeconds NOTIFY changed)
    Q_PROPERTY(QString upNextTitle READ upNextTitle NOTIFY changed)
    Q_PROPERTY(QString upNextMeta READ upNextMeta NOTIFY changed)
    Q_PROPERTY(QString upNextArtUrl READ upNextArtUrl NOTIFY changed)
    Q_PROPERTY(bool isEpisode READ isEpisode NOTIFY changed)
    // The library search takes its text from a paired phone: without the phone remote there is
    // no search panel.
    Q_PROPERTY(bool phoneRemoteEntryAvailable READ phoneRemoteEntryAvailable NOTIFY changed)
    // "Skip Intro" while the playhead lies in a skip segment; empty otherwise.
    Q_PROPERTY(QString skipLabel READ skipLabel NOTIFY changed)

public:
    static constexpr int kUpNextSeconds = 15;

    explicit TvRemotePlayerControlsState(QObject* parent = nullptr);
    ~TvRemotePlayerControlsState() override;

    QString panel() const { return m_panel; }
    bool upNextVisible() const { return m_upNextVisible; }
    int upNextSeconds() const { return m_upNextSeconds; }
    QString upNextTitle() const;
    QString upNextMeta() const;
    QString upNextArtUrl() const;
    bool isEpisode() const;
    bool phoneRemoteEntryAvailable() const;
    QString skipLabel() const { return m_skip.label(); }

    bool key(int key, bool repeat) override;
    bool consumeBack() override;
    Q_INVOKABLE void openPanel(const QString& panel);
    Q_INVOKABLE void closePanel();
    Q_INVOKABLE void dismissUpNext();
    Q_INVOKABLE void playNow();
    Q_INVOKABLE void startOverFromCard();
    // The settings panel is on one of its pages: Back steps it back first.
    Q_INVOKABLE void setSettingsOnSubPage(bool onSubPage) { m_settingsSubPage = onSubPage; }
    // Seeks past the segment at the playhead.
    Q_INVOKABLE void skipSegment();
    // The item's segments arrived (tests give them here).
    void setSegments(MediaSegmentBundle bundle);
    const PlayerSkipSegments& segments() const { return m_skip; }

    bool upNextDismissed() const { return m_upNextDismissed; }
    bool countdownRunning() const;
    // The position moved (the playback's ticks): the card comes or goes.
    void syncUpNext();

protected:
    void scheduleHide() override;
    bool hideAllowed() const override;
    void playbackMoved() override;

private:
    void resetUpNext();
    void startCountdown();
    void loadSegments();
    // The playhead moved: the segment there, an automatic skip.
    void followSegments();

    std::unique_ptr<LoopTimer> m_upNextTimer;
    QString m_panel = QStringLiteral("none");
    bool m_upNextDismissed = false;
    bool m_upNextVisible = false;
    int m_upNextSeconds = kUpNextSeconds;
    bool m_settingsSubPage = false;
    QString m_itemId;
    PlayerSkipSegments m_skip;
};

} // namespace zelv
