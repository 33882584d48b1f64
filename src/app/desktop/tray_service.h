#pragma once

// The desktop tray through the system's tray icon, where the system has one: a menu with
// open, pause or resume, settings and quit. Without a tray (no tray host, the offscreen
// platform) every operation does nothing.

#include "app/services/desktop_tray_service.h"
#include "foundation/async/task_scope.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace zelv {

class SystemTrayService final : public DesktopTrayService {
public:
    // available: whether to use the system tray; by default asked of the system.
    explicit SystemTrayService(std::optional<bool> available = std::nullopt);
    ~SystemTrayService() override;

    QCoro::Task<> start(std::function<QCoro::Task<>()> onQuit, std::function<void()> onOpenSettings) override;
    void bindPlayback(PlaybackProvider* playback) override;
    QCoro::Task<> setLabels(TrayLabels labels) override;
    QCoro::Task<> dispose() override;

    bool active() const { return m_icon != nullptr; }
    const TrayLabels& labels() const { return m_labels; }
    // The menu's entries as shown (tests read them).
    QStringList entries() const;
    // What the entries do (the menu's actions call these).
    void openWindow();
    void togglePlayback();
    void openSettings();
    void quit();

private:
    void rebuildMenu();

    bool m_available;
    bool m_started = false;
    bool m_disposed = false;
    TrayLabels m_labels;
    std::function<QCoro::Task<>()> m_onQuit;
    std::function<void()> m_onOpenSettings;
    QPointer<PlaybackProvider> m_playback;
    QMetaObject::Connection m_playbackConnection;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    TaskScope m_scope;
};

} // namespace zelv
