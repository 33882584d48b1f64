/*
 * Turns the window's placement into a line of text and back, and keeps the stored copy current.
 * QWindowGeometry applies a loaded geometry, then watches the window's events and passes them to
 * its WindowGeometryListener. The listener reads the window back through WindowManagerPort and
 * writes to the preference store, delayed for moves and resizes, directly for state changes.
 * restoreMaximized uses the same port to bring back a maximized window once the normal one is in
 * place.
 */
#include "app/desktop/window_geometry.h"

#include "base/json.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "foundation/diagnostics/zelv_log.h"
#include "storage/stores/preference_store.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace zelv {

std::optional<WindowGeometry> WindowGeometry::parse(const QString& text) {
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 5) return std::nullopt;
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = fields[i].toDouble(&ok);
        if (!ok || !std::isfinite(numbers[i])) return std::nullopt;
    }
    const double x = numbers[0], y = numbers[1], width = numbers[2], height = numbers[3];
    if (width < kMinWidth || height < kMinHeight || width > kMaxSide || height > kMaxSide)
        return std::nullopt;
    WindowGeometry g;
    g.width = width;
    g.height = height;
    // A screen to the left of the main one gives a negative x: -1920 is kept, while -5000 leaves
    // the position unset and the size still counts.
    if (x > kPositionLow && y > kPositionLow && x < kMaxSide && y < kMaxSide) g.position = QPointF(x, y);
    g.maximized = fields[4] == QLatin1String("1");
    return g;
}

QString WindowGeometry::format(const QRectF& bounds, bool maximized) {
    return jsonDoubleText(bounds.left()) + u',' + jsonDoubleText(bounds.top()) + u',' +
           jsonDoubleText(bounds.width()) + u',' + jsonDoubleText(bounds.height()) + u',' +
           (maximized ? u'1' : u'0');
}

// Both arguments are references held across the waits, so they must outlive the task. The result
// is 0 when the window was maximized already, 1 when the first check succeeds, and 40 when it does
// not answer within about 640 ms.
QCoro::Task<int> restoreMaximized(WindowManagerPort& window, TimerSource& timers) {
    int checks = 0;
    try {
        if (!window.isMaximized()) {
            window.maximize();
            // The window manager may take a few frames to answer.
            while (checks < WindowGeometry::kMaximizeChecks) {
                ++checks;
                if (window.isMaximized()) break;
                co_await timers.sleep(WindowGeometry::kMaximizePoll);
            }
        }
        // Runs after a timeout too, so the view is brought up to date whatever the window manager
        // did.
        window.nudgeView();
    } catch (const std::exception& e) {
        qDebug("Window maximize restore failed: %s", e.what());
    }
    co_return checks;
}

WindowGeometryListener::WindowGeometryListener(WindowManagerPort& window,
                                               std::shared_ptr<PreferenceStore> prefs, TimerSource& timers)
    : m_window(window), m_prefs(std::move(prefs)), m_saveTimer(timers.newTimer([this] { save(); })) {}

WindowGeometryListener::~WindowGeometryListener() = default;

void WindowGeometryListener::scheduleSave() {
    // Restarting the timer folds a whole drag into one write, made after its last event.
    m_saveTimer->stop();
    m_saveTimer->start(WindowGeometry::kSaveDelay, false);
}

void WindowGeometryListener::save() {
    if (!m_prefs) return;
    try {
        QString text;
        if (m_window.isMaximized()) {
            // The current bounds are those of the maximized window, so the stored ones are reused:
            // "100,50,1280,720,0" becomes "100,50,1280,720,1".
            const std::optional<QString> stored = m_prefs->getString(WindowGeometry::kKey);
            QStringList fields = stored ? stored->split(QLatin1Char(',')) : QStringList();
            if (fields.size() == 5) {
                fields[4] = QStringLiteral("1");
                text = fields.join(QLatin1Char(','));
            }
        }
        // Also reached by a maximized window when nothing with five fields is stored; its present
        // bounds are then saved.
        if (text.isEmpty()) {
            const QRectF bounds = m_window.bounds();
            // A window 400 wide, say, is not written: parse would refuse it, and the last usable
            // geometry would be lost.
            if (bounds.width() + 0.5 < WindowGeometry::kMinWidth ||
                bounds.height() + 0.5 < WindowGeometry::kMinHeight)
                return;
            text = WindowGeometry::format(bounds, m_window.isMaximized());
        }
        // A failure inside the running write goes to this callback; the catch below gets what is
        // thrown while the write is being prepared.
        m_scope.start(m_prefs->setString(WindowGeometry::kKey, text),
                      [](std::exception_ptr) { qDebug("Window geometry save failed"); });
    } catch (const std::exception& e) {
        qDebug("Window geometry save failed: %s", e.what());
    }
}

void WindowGeometryListener::onResized() {
    scheduleSave();
    if (!ZelvLog::instance().verboseHitch()) return;
    const QRectF bounds = m_window.bounds();
    // Rounding a non-finite number to an integer has no defined result, so the event is noted
    // without a size.
    if (!std::isfinite(bounds.width()) || !std::isfinite(bounds.height())) {
        ZelvLog::noteDesktopEvent(u"resize");
        return;
    }
    ZelvLog::noteDesktopEvent(u"resize", QString::number(qRound64(bounds.width())) + u'x' +
                                             QString::number(qRound64(bounds.height())));
}

void WindowGeometryListener::onMaximize() {
    // Saved without the delay; a timer already running is left alone and simply writes the then
    // current geometry again.
    save();
    ZelvLog::noteDesktopEvent(u"maximize");
    m_window.nudgeView();
}

void WindowGeometryListener::onUnmaximize() {
    save();
    ZelvLog::noteDesktopEvent(u"unmaximize");
    m_window.nudgeView();
}

void WindowGeometryListener::onRestore() {
    save();
    ZelvLog::noteDesktopEvent(u"restore");
    m_window.nudgeView();
}

void WindowGeometryListener::onMinimize() {
    ZelvLog::noteDesktopEvent(u"minimize");
}

void WindowGeometryListener::onFocus() {
    ZelvLog::noteDesktopEvent(u"focus");
    HwndSyncTrace::noteDesktop(QStringLiteral("focus"));
}

void WindowGeometryListener::onBlur() {
    ZelvLog::noteDesktopEvent(u"blur");
    HwndSyncTrace::noteDesktop(QStringLiteral("blur"));
}

// The window must not be null, as its states are read here, and it must outlive this object,
// because the pointer is a plain one that the destructor still uses.
QWindowGeometry::QWindowGeometry(QWindow* window, std::shared_ptr<PreferenceStore> prefs, TimerSource& timers)
    : m_window(window), m_timers(timers), m_listener(*this, std::move(prefs), timers),
      m_lastStates(window->windowStates()) {}

QWindowGeometry::~QWindowGeometry() {
    if (m_window) m_window->removeEventFilter(this);
}

void QWindowGeometry::apply(const std::optional<WindowGeometry>& saved) {
    const QSize size = saved ? QSize(qRound(saved->width), qRound(saved->height)) : QSize(1280, 720);
    m_window->resize(size);
    if (saved && saved->position) {
        m_window->setPosition(saved->position->toPoint());
    } else if (!saved) {
        if (QScreen* screen = m_window->screen()) {
            const QRect area = screen->availableGeometry();
            // In an area of 1920 × 1040 at 0,0 the centre is 959,519, so a 1280 × 720 window goes
            // to 319,159.
            m_window->setPosition(area.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    if (saved && saved->maximized) {
        // After the first frame, so that the window manager has placed the normal window.
        if (auto* quick = qobject_cast<QQuickWindow*>(m_window)) {
            // frameSwapped can be emitted on the render thread; the queued connection brings the
            // call to this object's thread, and single-shot limits it to the first frame.
            connect(
                quick, &QQuickWindow::frameSwapped, this,
                [this] {
                    // self and the token are parameters, not captures: parameters are kept in the
                    // coroutine's frame, while captures would vanish with the lambda at the first
                    // wait.
                    m_scope.start([](QWindowGeometry* self, LivenessToken alive) -> QCoro::Task<> {
                        // The window lives as long as this object; the poll stops with it.
                        if (!alive) co_return;
                        co_await restoreMaximized(*self, self->m_timers);
                    }(this, m_scope.token()));
                },
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        } else {
            m_scope.start([](QWindowGeometry* self) -> QCoro::Task<> {
                co_await restoreMaximized(*self, self->m_timers);
            }(this));
        }
    }
    m_lastStates = m_window->windowStates();
    // Installed last, so the resize and move made above are not saved as if the user had made
    // them. m_lastStates is refreshed just before as the starting point for later state changes.
    m_window->installEventFilter(this);
}

void QWindowGeometry::maximize() {
    m_window->showMaximized();
}

void QWindowGeometry::nudgeView() {
    auto* quick = qobject_cast<QQuickWindow*>(m_window);
    if (!quick) return;
    const auto follow = [](QQuickWindow* w) {
        if (QQuickItem* root = w->contentItem()) root->setSize(w->size());
        // Asks for a new frame, whose swap triggers the second pass connected below.
        w->requestUpdate();
    };
    follow(quick);
    connect(
        quick, &QQuickWindow::frameSwapped, this, [quick, follow] { follow(quick); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

bool QWindowGeometry::isMaximized() const {
    return m_window->windowStates().testFlag(Qt::WindowMaximized);
}

QRectF QWindowGeometry::bounds() const {
    return QRectF(m_window->geometry());
}

bool QWindowGeometry::eventFilter(QObject* watched, QEvent* event) {
    // The result is false on each path, because events are only observed here and must still reach
    // the window.
    if (watched != m_window) return false;
    switch (event->type()) {
    case QEvent::Move:
        m_listener.onMoved();
        break;
    case QEvent::Resize:
        m_listener.onResized();
        break;
    case QEvent::FocusIn:
        m_listener.onFocus();
        break;
    case QEvent::FocusOut:
        m_listener.onBlur();
        break;
    case QEvent::WindowStateChange: {
        const Qt::WindowStates now = m_window->windowStates();
        const bool wasMax = m_lastStates.testFlag(Qt::WindowMaximized);
        const bool wasMin = m_lastStates.testFlag(Qt::WindowMinimized);
        // Minimized is tested first, as a window can be minimized and maximized at once. Going
        // from both back to maximized alone fails the second test, since wasMax is set, and ends
        // in onRestore through wasMin.
        if (now.testFlag(Qt::WindowMinimized))
            m_listener.onMinimize();
        else if (now.testFlag(Qt::WindowMaximized) && !wasMax)
            m_listener.onMaximize();
        else if (wasMin)
            m_listener.onRestore();
        else if (wasMax)
            m_listener.onUnmaximize();
        // Updated even when no branch matched, or the next change would be compared with an
        // outdated state.
        m_lastStates = now;
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace zelv
