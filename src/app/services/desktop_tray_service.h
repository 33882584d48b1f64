#pragma once

// The desktop tray: open, pause or resume, settings and quit. Where the system has no tray
// (no tray host, the offscreen platform) it does nothing.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace zelv {

class PlaybackProvider;

struct TrayLabels {
    QString open = QStringLiteral("Open");
    QString pause = QStringLiteral("Pause");
    QString quit = QStringLiteral("Quit");
    QString resume = QStringLiteral("Resume");
    QString settings = QStringLiteral("Settings");
    bool operator==(const TrayLabels&) const = default;
};

class DesktopTrayService {
public:
    virtual ~DesktopTrayService() = default;
    // onQuit is awaited before the tray lets the application end.
    virtual QCoro::Task<> start(std::function<QCoro::Task<>()> onQuit,
                                std::function<void()> onOpenSettings) = 0;
    // Follows the playback state for the pause and resume entry.
    virtual void bindPlayback(PlaybackProvider* playback) = 0;
    virtual QCoro::Task<> setLabels(TrayLabels labels) = 0;
    // Stops following the playback state and drops the callbacks; once.
    virtual QCoro::Task<> dispose() = 0;
};

class NullDesktopTrayService final : public DesktopTrayService {
public:
    QCoro::Task<> start(std::function<QCoro::Task<>()>, std::function<void()>) override { co_return; }
    void bindPlayback(PlaybackProvider*) override {}
    QCoro::Task<> setLabels(TrayLabels) override { co_return; }
    QCoro::Task<> dispose() override { co_return; }
};

} // namespace zelv
