#pragma once

// The video picture of the playback session: a framebuffer item whose renderer draws the libmpv
// engine through its OpenGL render API. The renderer makes the render context on the render
// thread (from the current OpenGL context, with the X11 display when there is one) and calls no
// other libmpv function; only once it exists does the engine send pictures to it. The window
// must use OpenGL (requireOpenGL before the first window). While keepAwake holds, the screen
// saver is held off.

#include "library/playback/playback_provider.h"
#include "library/playback/video_surface_port.h"

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zelv {

class MpvCore;
class PlayerEngine;
class ScreenAwake;
struct VideoSurfaceTarget;

class VideoSurface : public QQuickFramebufferObject, public VideoSurfacePort {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    Q_PROPERTY(bool keepAwake READ keepAwake WRITE setKeepAwake NOTIFY keepAwakeChanged)
    Q_PROPERTY(int revision READ revision NOTIFY engineChanged)
    Q_PROPERTY(bool rendering READ rendering NOTIFY renderingChanged)

public:
    // Qt Quick draws with OpenGL from here on (not on the offscreen platform); call once the
    // application exists, before its first window.
    static void requireOpenGL();

    explicit VideoSurface(QQuickItem* parent = nullptr);
    ~VideoSurface() override;

    Renderer* createRenderer() const override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    bool keepAwake() const { return m_keepAwake; }
    void setKeepAwake(bool keepAwake);
    int revision() const { return m_revision; }
    // The render context exists and the engine sends its pictures here.
    bool rendering() const { return m_rendering; }
    // The framebuffer the picture was last drawn into: the session's output pin when there is
    // one, else the item's size. Empty before the first frame.
    QSize framebufferSize() const;
    // Renders at this size whatever the item's (invalid: at the item's own size). The pinned
    // picture is drawn at its own aspect, centred in the item, with black bars beside it.
    void setOutputPin(QSize pin);
    QSize outputPin() const { return m_outputPin; }

    void showEngine(PlayerEngine* engine, int revision) override;
    // The engine has a new picture: drawn in the window's next frame, asked for once the frame
    // the render thread is drawing or swapping is out.
    void requestFrame();

    // For the renderer: the core to draw, on the render thread during synchronize.
    std::shared_ptr<MpvCore> renderCore() const { return m_core; }
    const std::shared_ptr<VideoSurfaceTarget>& target() const { return m_target; }

Q_SIGNALS:
    void playbackChanged();
    void keepAwakeChanged();
    void engineChanged();
    void renderingChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    friend class VideoSurfaceRenderer;
    void onRenderContextReady(MpvCore* core);
    void followPlayback();

    QPointer<PlaybackProvider> m_playback;
    QMetaObject::Connection m_playbackConnection;
    QPointer<PlayerEngine> m_engine;
    std::shared_ptr<MpvCore> m_core;
    std::shared_ptr<VideoSurfaceTarget> m_target;
    std::unique_ptr<ScreenAwake> m_awake;
    QSize m_outputPin;
    int m_revision = -1;
    bool m_keepAwake = false;
    bool m_rendering = false;
};

} // namespace zelv
