#pragma once

// The Linux backlight: the level is read from the device's files (/sys/class/backlight/<device>)
// and set without privileges through logind (org.freedesktop.login1.Session.SetBrightness on the
// caller's own session), which writes the same files.

#include "services/app_services/screen_brightness.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdint>

namespace zelv {

class LogindScreenBrightness final : public ScreenBrightness {
    Q_OBJECT

public:
    static constexpr int kCallTimeoutMs = 5000;
    static inline const QString kService = QStringLiteral("org.freedesktop.login1");
    static inline const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");
    static inline const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");

    // deviceFolder holds the device's "brightness" and "max_brightness" files; its name is the
    // device name logind is given.
    LogindScreenBrightness(QString deviceFolder, QDBusConnection bus);
    // Gives the system's level back when a change is still standing (a quit with the player
    // open), without waiting for the answer.
    ~LogindScreenBrightness() override;

    // The first device (by name) under the folder with both files; nullopt when none.
    static std::optional<QString> firstDevice(const QString& backlightFolder);
    // The raw level for a level of 0..1 on a device of that maximum: never below 1 % (and 1),
    // so a drag to the bottom dims the screen without switching its backlight off.
    static uint32_t rawLevel(double level, uint32_t maximum);

    QCoro::Task<std::optional<double>> get() override;
    QCoro::Task<> set(std::optional<double> level) override;
    bool available() const override { return true; }
    QString name() const override { return QStringLiteral("logind"); }

private:
    std::optional<uint32_t> readValue(const QString& file) const;
    QCoro::Task<> send(uint32_t raw);
    QDBusMessage setBrightnessCall(uint32_t raw) const;

    QString m_folder;
    QString m_device;
    QDBusConnection m_bus;
    // The raw level before the first change, given back by set(nullopt).
    std::optional<uint32_t> m_systemLevel;
    std::optional<uint32_t> m_lastSent;
    bool m_failureLogged = false;
};

} // namespace zelv
