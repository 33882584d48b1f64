#pragma once

// The freedesktop notification server (org.freedesktop.Notifications) on a D-Bus connection.
// The body is sent as markup only to a server that says it reads markup, so a channel named
// "Q&A <HD>" shows as named.

#include "services/app_services/notifier.h"

#include <QDBusConnection>

#include <memory>
#include <optional>

namespace zelv {

class DbusNotifier final : public Notifier {
public:
    static constexpr int kCallTimeoutMs = 5000;
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kAppName = QStringLiteral("Zelv");

    explicit DbusNotifier(QDBusConnection bus);

    // The session bus's notifier, or the logged no-op when there is no session bus.
    static std::shared_ptr<Notifier> forSessionBus();

    QCoro::Task<uint32_t> notify(DesktopNotification notification) override;
    QCoro::Task<> close(uint32_t id) override;
    QString name() const override { return QStringLiteral("dbus"); }

private:
    QCoro::Task<bool> serverReadsMarkup();

    QDBusConnection m_bus;
    std::optional<bool> m_bodyMarkup;
};

} // namespace zelv
