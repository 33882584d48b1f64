#include "ui/widgets/video/video_surface.h"

#include "foundation/diagnostics/zelv_log.h"
#include "library/playback/engine/mpv_core.h"
#include "library/playback/engine/mpv_player_engine.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_provider.h"
#include "ui/widgets/video/render_pacer.h"
#include "ui/widgets/video/screen_awake.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSGSimpleTextureNode>

#include <mpv/render_gl.h>

#include <mutex>

namespace zelv {

using namespace Qt::StringLiterals;

// What libmpv's callbacks (any thread) may reach: the item, until it goes.
struct VideoSurfaceTarget {
    std::mutex mutex;
    QPointer<VideoSurface> item;
    // The session's output pin (invalid: the item's own size), set on the item's thread and
    // read by the renderer while the item's thread waits in synchronize.
    QSize outputSize;
    // The size of the framebuffer the renderer last drew into (render thread writes, under the
    // mutex).
    QSize framebufferSize;

    // Runs f(item) on the item's thread, unless the item is gone by then. The item is read only
    // here, under the mutex: libmpv's threads never copy the pointer the item's thread clears.
    template <typename F> void post(F&& f) {
        std::lock_guard lock(mutex);
        if (!item) return;
        VideoSurface* surface = item.data();
        // A queued call dies with its receiver, so the surface is alive whenever f runs.
        QMetaObject::invokeMethod(
            surface, [surface, f = std::forward<F>(f)]() mutable { f(*surface); }, Qt::QueuedConnection);
    }
};

namespace {

void* procAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

void* x11Display() {
#if QT_CONFIG(xcb)
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) return x11->display();
#endif
    return nullptr;
}

// The session's output pin, followed by the surface.
void followOutputPin(VideoSurface& surface, PlaybackProvider* playback) {
    QSize pin;
    if (playback) {
        const PlaybackState& s = playback->state();
        if (s.pinnedOutputWidth && s.pinnedOutputHeight)
            pin = QSize(*s.pinnedOutputWidth, *s.pinnedOutputHeight);
    }
    surface.setOutputPin(pin);
}

// A framebuffer of this size at its own aspect, as large as fits in the box and centred.
QRectF letterboxed(QSize framebuffer, const QRectF& box) {
    if (framebuffer.isEmpty() || box.isEmpty()) return box;
    const double aspect = double(framebuffer.width()) / double(framebuffer.height());
    if (box.width() / box.height() > aspect) {
        const double width = box.height() * aspect;
        return {box.x() + (box.width() - width) / 2, box.y(), width, box.height()};
    }
    const double height = box.width() / aspect;
    return {box.x(), box.y() + (box.height() - height) / 2, box.width(), height};
}

} // namespace

// Lives on the render thread; calls only libmpv's render functions.
class VideoSurfaceRenderer final : public QQuickFramebufferObject::Renderer {
public:
    ~VideoSurfaceRenderer() override { freeContext(); }

    void synchronize(QQuickFramebufferObject* item) override {
        auto* surface = static_cast<VideoSurface*>(item);
        m_window = surface->window();
        std::shared_ptr<MpvCore> core = surface->renderCore();
        if (core != m_core) {
            freeContext();
            m_core = std::move(core);
        }
        m_target = surface->target();
        // A new pin makes a framebuffer of that size; the item places it at its own aspect.
        const QSize pin = m_target ? m_target->outputSize : QSize();
        if (pin != m_outputSize) {
            m_outputSize = pin;
            invalidateFramebufferObject();
        }
    }

    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        return new QOpenGLFramebufferObject(m_outputSize.isValid() ? m_outputSize : size, format);
    }

    void render() override {
        QOpenGLFramebufferObject* fbo = framebufferObject();
        if (m_target) {
            std::lock_guard lock(m_target->mutex);
            m_target->framebufferSize = fbo->size();
        }
        if (!m_context && m_core) createContext();
        if (m_context) {
            mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
            int flipY = 0;
            mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                         {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            mpv_render_context_render(m_context, params);
        } else {
            QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
            QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
        }
        if (m_window) QQuickOpenGLUtils::resetOpenGLState();
    }

private:
    void createContext() {
        mpv_opengl_init_params gl{&procAddress, nullptr};
        int advanced = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
            {MPV_RENDER_PARAM_X11_DISPLAY, x11Display()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        // Without an X11 display the list ends one entry earlier.
        if (!params[3].data) params[3] = {MPV_RENDER_PARAM_INVALID, nullptr};
        if (mpv_render_context_create(&m_context, m_core->handle(), params) < 0) {
            m_context = nullptr;
            m_core.reset();
            return;
        }
        mpv_render_context_set_update_callback(
            m_context,
            [](void* data) {
                static_cast<VideoSurfaceTarget*>(data)->post([](VideoSurface& item) { item.requestFrame(); });
            },
            m_target.get());
        MpvCore* core = m_core.get();
        if (m_target) m_target->post([core](VideoSurface& item) { item.onRenderContextReady(core); });
    }

    void freeContext() {
        // Freed before the core may go: libmpv requires that order.
        if (m_context) mpv_render_context_free(m_context);
        m_context = nullptr;
        m_core.reset();
    }

    QPointer<QQuickWindow> m_window;
    std::shared_ptr<MpvCore> m_core;
    std::shared_ptr<VideoSurfaceTarget> m_target;
    mpv_render_context* m_context = nullptr;
    QSize m_outputSize;
};

void VideoSurface::requireOpenGL() {
    // Without a display Qt Quick paints in software; there the picture stays black.
    if (QGuiApplication::platformName() == u"offscreen"_s) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

VideoSurface::VideoSurface(QQuickItem* parent)
    : QQuickFramebufferObject(parent), m_target(std::make_shared<VideoSurfaceTarget>()),
      m_awake(std::make_unique<ScreenAwake>()) {
    m_target->item = this;
}

VideoSurface::~VideoSurface() {
    std::lock_guard lock(m_target->mutex);
    m_target->item = nullptr;
}

QSize VideoSurface::framebufferSize() const {
    std::lock_guard lock(m_target->mutex);
    return m_target->framebufferSize;
}

void VideoSurface::setOutputPin(QSize pin) {
    if (!pin.isValid() || pin.isEmpty()) pin = QSize();
    if (pin == m_outputPin) return;
    m_outputPin = pin;
    {
        std::lock_guard lock(m_target->mutex);
        m_target->outputSize = pin;
    }
    // Pinned, the framebuffer keeps its size when the item resizes; unpinned it follows the item.
    setTextureFollowsItemSize(!pin.isValid());
    update();
}

QSGNode* VideoSurface::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) {
    QSGNode* node = QQuickFramebufferObject::updatePaintNode(old, data);
    // The base stretches the framebuffer over the item: a pinned one of another aspect than the
    // item's would draw a distorted picture, so it is placed at its own aspect instead.
    if (auto* texture = dynamic_cast<QSGSimpleTextureNode*>(node); texture && m_outputPin.isValid())
        texture->setRect(letterboxed(m_outputPin, boundingRect()));
    return node;
}

QQuickFramebufferObject::Renderer* VideoSurface::createRenderer() const {
    return new VideoSurfaceRenderer;
}

void VideoSurface::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    disconnect(m_playbackConnection);
    m_playback = playback;
    if (playback)
        // A new engine (its revision moved) gets a new render context; a released one none. Only
        // binding asks for an engine: a stopped session keeps none.
        m_playbackConnection = connect(playback, &PlaybackProvider::sessionChanged, this, [this] {
            if (m_playback && m_playback->engineRevision() != m_revision)
                showEngine(m_playback->engine().engineOrNull(), m_playback->engineRevision());
            followOutputPin(*this, m_playback);
        });
    followPlayback();
    followOutputPin(*this, m_playback);
    Q_EMIT playbackChanged();
}

void VideoSurface::followPlayback() {
    if (!m_playback) {
        showEngine(nullptr, -1);
        return;
    }
    m_playback->engine().buildVideoSurface(*this);
}

void VideoSurface::setKeepAwake(bool keepAwake) {
    if (keepAwake == m_keepAwake) return;
    m_keepAwake = keepAwake;
    m_awake->setHeld(keepAwake);
    Q_EMIT keepAwakeChanged();
}

void VideoSurface::requestFrame() {
    if (RenderPacer* pacer = RenderPacer::of(window()))
        pacer->whenIdle(this, [this] { update(); });
    else
        update();
}

void VideoSurface::showEngine(PlayerEngine* engine, int revision) {
    if (engine == m_engine && revision == m_revision) return;
    m_engine = engine;
    m_revision = revision;
    auto* mpv = qobject_cast<MpvPlayerEngine*>(engine);
    m_core = mpv ? mpv->core() : nullptr;
    if (m_rendering) {
        m_rendering = false;
        Q_EMIT renderingChanged();
    }
    Q_EMIT engineChanged();
    update();
}

void VideoSurface::onRenderContextReady(MpvCore* core) {
    auto* mpv = qobject_cast<MpvPlayerEngine*>(m_engine.data());
    if (!mpv || mpv->core().get() != core) return;
    [](QPointer<VideoSurface> self, QPointer<MpvPlayerEngine> engine) -> QCoro::Task<> {
        try {
            co_await engine->attachVideoOutput();
        } catch (const std::exception& e) {
            ZelvLog::w(u"VideoSurface", u"The video output failed: "_s + QString::fromUtf8(e.what()));
            co_return;
        }
        if (self && self->m_engine == engine) {
            self->m_rendering = true;
            Q_EMIT self->renderingChanged();
        }
    }(this, mpv);
}

} // namespace zelv
