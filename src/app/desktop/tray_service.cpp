/*
 * Shows a tray icon whose menu opens the window, reaches the settings or quits through callbacks
 * handed to start. m_icon decides whether there is a tray: while it is null, rebuildMenu returns
 * at once and the other calls only store their values. New labels, a new playback provider and the
 * provider's change signal all lead to rebuildMenu, which fills the menu afresh from the current
 * state. dispose ends the service for good, as start refuses to run after it.
 */
#include "app/desktop/tray_service.h"

#include "foundation/diagnostics/zelv_log.h"
#include "library/playback/playback_provider.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("desktop");

} // namespace

SystemTrayService::SystemTrayService(std::optional<bool> available)
    : m_available(available.value_or(QSystemTrayIcon::isSystemTrayAvailable())) {}

SystemTrayService::~SystemTrayService() {
    m_scope.dispose();
    QObject::disconnect(m_playbackConnection);
}

QCoro::Task<> SystemTrayService::start(std::function<QCoro::Task<>()> onQuit,
                                       std::function<void()> onOpenSettings) {
    if (m_started || m_disposed) co_return;
    m_started = true;
    // Stored before the availability check, so openSettings and quit reach their callbacks even
    // when no icon is made.
    m_onQuit = std::move(onQuit);
    m_onOpenSettings = std::move(onOpenSettings);
    if (!m_available) co_return;
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setIcon(QGuiApplication::windowIcon());
    m_icon->setToolTip(QStringLiteral("ZELV"));
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // Trigger is the plain click; the context menu is opened by the icon
                         // itself.
                         if (reason == QSystemTrayIcon::Trigger) openWindow();
                     });
    rebuildMenu();
    m_icon->show();
    ZelvLog::i(kTag, QStringLiteral("tray started"));
}

void SystemTrayService::bindPlayback(PlaybackProvider* playback) {
    // Dropping the old connection first keeps a former provider from rebuilding the menu. Passing
    // null just unbinds.
    QObject::disconnect(m_playbackConnection);
    m_playback = playback;
    // The icon is the connection's context object, so start has to come before this call for the
    // menu to follow playback; start itself connects no provider.
    if (playback && m_icon)
        m_playbackConnection =
            QObject::connect(playback, &ChangeNotifier::changed, m_icon.get(), [this] { rebuildMenu(); });
    rebuildMenu();
}

QCoro::Task<> SystemTrayService::setLabels(TrayLabels labels) {
    m_labels = std::move(labels);
    rebuildMenu();
    co_return;
}

// Worked out from the labels and the playback state, not read from m_menu. The order and the
// condition for pause must match rebuildMenu; the separator is not listed.
QStringList SystemTrayService::entries() const {
    const bool playing = m_playback && m_playback->hasCurrentItem();
    QStringList list{m_labels.open};
    if (playing) list << m_labels.pause;
    list << m_labels.settings << m_labels.quit;
    return list;
}

void SystemTrayService::rebuildMenu() {
    if (!m_icon) return;
    // A menu needs the widgets application; without one the icon only opens the window.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (!m_menu) {
        // setContextMenu does not take ownership, so m_menu keeps the menu alive. It is created
        // once and later only refilled.
        m_menu = std::make_unique<QMenu>();
        m_icon->setContextMenu(m_menu.get());
    }
    m_menu->clear();
    const bool playing = m_playback && m_playback->hasCurrentItem();
    m_menu->addAction(m_labels.open, [this] { openWindow(); });
    if (playing) m_menu->addAction(m_labels.pause, [this] { togglePlayback(); });
    m_menu->addAction(m_labels.settings, [this] { openSettings(); });
    m_menu->addSeparator();
    m_menu->addAction(m_labels.quit, [this] { quit(); });
}

void SystemTrayService::openWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        window->show();
        window->raise();
        window->requestActivate();
    }
}

void SystemTrayService::togglePlayback() {
    // The playback state's pause and resume come with the player.
    ZelvLog::i(kTag, QStringLiteral("tray pause/resume"));
}

void SystemTrayService::openSettings() {
    openWindow();
    if (m_onOpenSettings) m_onOpenSettings();
}

void SystemTrayService::quit() {
    if (!m_onQuit) return;
    // The task's failure arrives as an exception_ptr, which has to be rethrown to get at its text.
    m_scope.start(m_onQuit(), [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            ZelvLog::e(kTag, QStringLiteral("quit from the tray failed"), QString::fromUtf8(e.what()));
        }
    });
}

QCoro::Task<> SystemTrayService::dispose() {
    if (m_disposed) co_return;
    m_disposed = true;
    QObject::disconnect(m_playbackConnection);
    m_playback = nullptr;
    // With the callbacks emptied, a later quit does nothing and openSettings only shows the
    // windows.
    m_onQuit = {};
    m_onOpenSettings = {};
    if (m_icon) m_icon->hide();
    m_menu.reset();
    m_icon.reset();
}

} // namespace zelv
