#pragma once

// The controls over the desktop mini window: back to the player, close, and play/pause. They
// fade 1.6 s after the pointer left the window while the video plays, and come back when it
// enters, moves or clicks. A click toggles playback once the double-click time has passed
// without a second click; a double click goes back to the full player. Times run on UiClock.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace zelv {

class LoopTimer;
class PlaybackProvider;

class DesktopPipChromeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds kHideDelay{1600};
    static constexpr std::chrono::milliseconds kDoubleClick{400};

    explicit DesktopPipChromeState(QObject* parent = nullptr);
    ~DesktopPipChromeState() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    bool controlsVisible() const { return m_visible; }
    bool hovering() const { return m_hovering; }
    bool playing() const;

    Q_INVOKABLE void pointerEntered();
    Q_INVOKABLE void pointerMoved();
    Q_INVOKABLE void pointerLeft();
    // A press of the primary button on the picture (a second one soon after: a double click).
    Q_INVOKABLE void click();
    // Escape, P and F11 restore; Space, K and the media key toggle; true when taken.
    Q_INVOKABLE bool handleKey(int key);
    Q_INVOKABLE void togglePlay();
    // Back into the full player.
    Q_INVOKABLE void restore();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void playbackChanged();
    void changed();
    // The page stops playback and leaves the player.
    void closeRequested();

private:
    void reveal();
    void armHide();

    QPointer<PlaybackProvider> m_playback;
    QMetaObject::Connection m_connection;
    bool m_visible = true;
    bool m_hovering = false;
    bool m_lastPlaying = false;
    std::unique_ptr<LoopTimer> m_hideTimer;
    std::unique_ptr<LoopTimer> m_clickTimer;
    TaskScope m_scope;
};

} // namespace zelv
