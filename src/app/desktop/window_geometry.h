#pragma once

// The desktop window reopens where the user left it: size, position and maximized state are
// kept in the device-wide preference "desktop_window_geometry" as "x,y,width,height,maximized".

#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QWindow;

namespace zelv {

class PreferenceStore;

struct WindowGeometry {
    static inline const QString kKey = QStringLiteral("desktop_window_geometry");
    static constexpr double kMinWidth = 960;
    static constexpr double kMinHeight = 600;
    static constexpr double kMaxSide = 20000;
    static constexpr double kPositionLow = -2000;
    static constexpr std::chrono::milliseconds kSaveDelay{600};
    static constexpr int kMaximizeChecks = 40;
    static constexpr std::chrono::milliseconds kMaximizePoll{16};

    double width = 1280;
    double height = 720;
    std::optional<QPointF> position{};
    bool maximized = false;

    // None for a text with the wrong number of fields, a non-number or an out-of-range size; an
    // out-of-range position alone drops only the position.
    static std::optional<WindowGeometry> parse(const QString& text);
    static QString format(const QRectF& bounds, bool maximized);
};

// What the geometry needs of the window manager.
class WindowManagerPort {
public:
    virtual ~WindowManagerPort() = default;
    virtual bool isMaximized() const = 0;
    virtual QRectF bounds() const = 0;
    // ---- maximize restore and the view's metrics ----
    virtual void maximize() {}
    // Makes the view re-read the window's size and pixel ratio now and after the next frame, so
    // it follows a change the window manager made outside a normal resize.
    virtual void nudgeView() {}
};

// Maximizes a window that is not, then asks up to 40 times, 16 ms apart, whether it is now, and
// nudges the view; failures are printed, never thrown. The number of checks made.
QCoro::Task<int> restoreMaximized(WindowManagerPort& window, TimerSource& timers);

// Saves the geometry after moves and resizes (600 ms after the last) and at once on maximize,
// unmaximize and restore; notes window events in the log.
class WindowGeometryListener {
public:
    WindowGeometryListener(WindowManagerPort& window, std::shared_ptr<PreferenceStore> prefs,
                           TimerSource& timers = TimerSource::system());
    ~WindowGeometryListener();

    void onMoved() { scheduleSave(); }
    // Also notes the size in the log in verbose hitch mode.
    void onResized();
    void onMaximize();
    void onUnmaximize();
    void onRestore();
    void onMinimize();
    void onFocus();
    void onBlur();

    // Stores the current geometry; while maximized only the last field changes, so the normal
    // window's bounds are kept.
    void save();

private:
    void scheduleSave();

    WindowManagerPort& m_window;
    std::shared_ptr<PreferenceStore> m_prefs;
    std::unique_ptr<LoopTimer> m_saveTimer;
    TaskScope m_scope;
};

// Follows a QWindow's events for the listener and applies a loaded geometry to it.
class QWindowGeometry : public QObject, public WindowManagerPort {
    Q_OBJECT

public:
    QWindowGeometry(QWindow* window, std::shared_ptr<PreferenceStore> prefs,
                    TimerSource& timers = TimerSource::system());
    ~QWindowGeometry() override;

    // Size (1280 × 720 when nothing was saved), the saved position or centred, and maximized
    // once the first frame is drawn when it was saved so.
    void apply(const std::optional<WindowGeometry>& saved);

    bool isMaximized() const override;
    QRectF bounds() const override;
    void maximize() override;
    void nudgeView() override;
    WindowGeometryListener& listener() { return m_listener; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWindow* m_window;
    TimerSource& m_timers;
    WindowGeometryListener m_listener;
    Qt::WindowStates m_lastStates;
    TaskScope m_scope;
};

} // namespace zelv
