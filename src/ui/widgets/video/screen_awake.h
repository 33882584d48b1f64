#pragma once

// Holds the screen saver off over D-Bus: the desktop portal's Inhibit when there is one, else
// the older org.freedesktop.ScreenSaver. Every call is asynchronous; without a session bus it
// does nothing.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

namespace zelv {

class ScreenAwake final : public QObject {
    Q_OBJECT

public:
    explicit ScreenAwake(QDBusConnection bus = QDBusConnection::sessionBus());
    ~ScreenAwake() override;

    void setHeld(bool held);
    bool held() const { return m_held; }
    // What holds the screen now: "portal", "screensaver" or empty.
    QString holder() const;

Q_SIGNALS:
    void holderChanged();
    // An attempt to hold the screen ended, held or not.
    void settled();

private:
    void acquire();
    void release();

    QDBusConnection m_bus;
    bool m_held = false;
    // Moved whenever the wish changes: a late answer for an old wish releases what it got.
    int m_generation = 0;
    std::optional<QString> m_portalRequest;
    std::optional<uint> m_screenSaverCookie;
};

} // namespace zelv
