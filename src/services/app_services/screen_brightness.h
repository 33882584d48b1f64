#pragma once

// The screen's backlight as the player's brightness strip reads and sets it: logind's form
// (logind_screen_brightness.h) where the host has a backlight device and a system bus, else the
// unavailable form below, which reads nothing and sets nothing. One per process: the application
// state makes it when the player first asks.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zelv {

class ScreenBrightness : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // The level, 0..1; nullopt when it cannot be read.
    virtual QCoro::Task<std::optional<double>> get() = 0;
    // Sets the level (clamped to 0..1); nullopt gives the screen back the level it had before
    // the first change. Failures are logged, never thrown: a strip keeps working without it.
    virtual QCoro::Task<> set(std::optional<double> level) = 0;
    virtual bool available() const = 0;
    // "logind", "none", for the log.
    virtual QString name() const = 0;

    // The host's: the first device under $ZELV_BACKLIGHT_DIR (else /sys/class/backlight), set
    // through logind on the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set); the unavailable
    // form when either is missing.
    static std::shared_ptr<ScreenBrightness> forHost();
};

class UnavailableScreenBrightness final : public ScreenBrightness {
public:
    QCoro::Task<std::optional<double>> get() override;
    QCoro::Task<> set(std::optional<double> level) override;
    bool available() const override { return false; }
    QString name() const override { return QStringLiteral("none"); }
};

} // namespace zelv
