#pragma once

// The interface role of the program: a QGuiApplication, the profile state, the application
// state and the root window, and the quit path that loses nothing.

#include "app/desktop/window_geometry.h"
#include "app/startup/jank_monitor.h"
#include "app/zelv_app_state.h"
#include "ui/widgets/desktop/desktop_scroll_behavior.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

class QQmlApplicationEngine;

namespace zelv {

struct InterfaceOptions {
    // The process's arguments, the program's name first.
    QStringList args{};
    // Created from the profile store when not given.
    std::shared_ptr<ProfileProvider> profiles{};
    ZelvAppStateOptions state{};
};

// One run of the interface inside an existing QGuiApplication.
class InterfaceSession : public QObject {
    Q_OBJECT

public:
    explicit InterfaceSession(InterfaceOptions options, QObject* parent = nullptr);
    ~InterfaceSession() override;

    // Bootstraps the profiles, opens the window at once and starts the library behind it. A
    // failing bootstrap is logged and shown in the window, never left without one.
    QCoro::Task<> start();
    QWindowGeometry* geometry() const { return m_geometry.get(); }
    // Awaits the final flushes, then closes the window; finished() follows. Safe to call twice.
    QCoro::Task<> quit();

    QQuickWindow* window() const { return m_window; }
    ZelvAppState* state() const { return m_state.get(); }
    // The library's start (not awaited by start()).
    bool libraryStarted() const { return m_libraryStarted; }
    // Links another start of the program handed over: the window comes to the front and the
    // first link opens as a launch link would (held until the library has loaded).
    void openHandedLinks(const QStringList& links);

Q_SIGNALS:
    void finished();
    void libraryReady();
    // The root window's first frame is on screen (tests and the start-up benchmark wait for it).
    void firstFrameSwapped();
    // The application state exists (before its library starts loading).
    void stateCreated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> startLibrary();

    InterfaceOptions m_options;
    std::unique_ptr<ZelvAppState> m_state;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<QWindowGeometry> m_geometry;
    std::optional<QString> m_launchLink;
    QStringList m_handedLinks;
    bool m_quitting = false;
    bool m_libraryStarted = false;

    // ---- diagnostics: the frame-timing hook of the root window ----
    JankReporter m_jank;
    std::unique_ptr<FrameTimingHook> m_frameTiming;
    std::unique_ptr<DesktopScrollBehavior> m_scrollBehavior;

    Liveness m_liveness;
};

// Runs the interface role to its end; the exit code. launchArgs are the links and files given
// (no longer in argv).
int runInterface(int argc, char** argv, const QStringList& launchArgs);

} // namespace zelv
