#pragma once

// The desktop window as playback drives it: cinema mode's full screen and the mini player, a
// small frameless always-on-top window of the video's aspect parked at the bottom right. Lives
// for the process; the interface hands it the root window once that has loaded, and before that
// it changes nothing. Playback does not call it in the television layout.
//
// Qt has no aspect hint for a window, so the mini player keeps its aspect by snapping its
// height to the width after each resize. X11 honours the rest; Wayland lets no client place its
// window or keep it on top.

#include "library/playback/desktop_window_port.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWindow>

#include <optional>

namespace zelv {

class DesktopWindowService final : public QObject, public DesktopWindowPort {
    Q_OBJECT

public:
    static constexpr int kMiniWidth = 400;
    static constexpr QSize kMiniMinimum{240, 135};
    static constexpr QSize kNormalMinimum{960, 600};
    static constexpr int kParkMargin = 24;

    explicit DesktopWindowService(QWindow* window = nullptr);
    ~DesktopWindowService() override;

    void setWindow(QWindow* window);
    QWindow* window() const { return m_window; }

    // 400 wide, the height of the aspect (16:9 when a side is not positive) within 135 … 320.
    static QSizeF miniPlayerSize(double aspectWidth, double aspectHeight);

    QCoro::Task<> setCinemaFullscreen(bool on) override;
    QCoro::Task<bool> enterMiniPlayer(double aspectWidth, double aspectHeight) override;
    QCoro::Task<> exitMiniPlayer() override;
    bool miniPlayerActive() const override { return m_miniPlayer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void snapToAspect();

    QPointer<QWindow> m_window;
    bool m_miniPlayer = false;
    // Whether full screen was left for a maximised window, to return to it.
    bool m_wasMaximized = false;
    // The window's form before the mini player.
    bool m_miniWasMaximized = false;
    bool m_miniWasFullScreen = false;
    std::optional<QSize> m_savedSize;
    std::optional<QPoint> m_savedPosition;
    double m_aspect = 16.0 / 9.0;
    bool m_snapping = false;
};

} // namespace zelv
