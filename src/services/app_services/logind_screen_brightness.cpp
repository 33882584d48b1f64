/*
 * Reads the backlight level from two sysfs files and changes it through an asynchronous D-Bus call
 * to logind. The first set() that can read the device remembers the raw level it found, later ones
 * leave that alone, and set(nullopt) or the destructor sends it back. Each awaited send records
 * its raw value first, so a drag that stays on the same raw step makes no second call.
 */
#include "services/app_services/logind_screen_brightness.h"

#include "base/log_hook.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

const QString kSubsystem = QStringLiteral("backlight");

} // namespace

LogindScreenBrightness::LogindScreenBrightness(QString deviceFolder, QDBusConnection bus)
    : m_folder(std::move(deviceFolder)), m_device(QDir(m_folder).dirName()), m_bus(std::move(bus)) {}

LogindScreenBrightness::~LogindScreenBrightness() {
    // A destructor cannot await, so the message is only handed to the bus. After set(nullopt) the
    // member is empty and nothing is sent twice.
    if (m_systemLevel) m_bus.send(setBrightnessCall(*m_systemLevel));
}

QDBusMessage LogindScreenBrightness::setBrightnessCall(uint32_t raw) const {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kSessionPath, kSessionInterface,
                                                       QStringLiteral("SetBrightness"));
    // The arguments make up the D-Bus signature "ssu" that logind's method takes, so raw has to
    // stay a 32-bit unsigned value.
    call << kSubsystem << m_device << raw;
    return call;
}

std::optional<QString> LogindScreenBrightness::firstDevice(const QString& backlightFolder) {
    const QDir dir(backlightFolder);
    // The sysfs entries are links to the device folders.
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString folder = dir.filePath(name);
        if (QFile::exists(folder + QStringLiteral("/brightness")) &&
            QFile::exists(folder + QStringLiteral("/max_brightness")))
            return folder;
    }
    return std::nullopt;
}

uint32_t LogindScreenBrightness::rawLevel(double level, uint32_t maximum) {
    if (maximum == 0) return 0;
    // With a maximum of 255 the floor is 3 (2.55 rounded), so level 0 gives 3. With a maximum of 7
    // the rounding gives 0, which is lifted to 1.
    const uint32_t floor = std::max<uint32_t>(1, uint32_t(std::lround(maximum * 0.01)));
    const auto raw = uint32_t(std::lround(std::clamp(level, 0.0, 1.0) * maximum));
    return std::clamp(raw, std::min(floor, maximum), maximum);
}

std::optional<uint32_t> LogindScreenBrightness::readValue(const QString& file) const {
    QFile f(m_folder + u'/' + file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // A sysfs attribute: one short line.
    bool ok = false;
    const uint32_t value = QString::fromLatin1(f.read(32)).trimmed().toUInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

QCoro::Task<std::optional<double>> LogindScreenBrightness::get() {
    const std::optional<uint32_t> maximum = readValue(QStringLiteral("max_brightness"));
    const std::optional<uint32_t> value = readValue(QStringLiteral("brightness"));
    // A maximum of 0 is turned away here because it is the divisor below.
    if (!maximum || !value || *maximum == 0) co_return std::nullopt;
    co_return std::clamp(double(*value) / double(*maximum), 0.0, 1.0);
}

QCoro::Task<> LogindScreenBrightness::set(std::optional<double> level) {
    if (!level) {
        // Nothing changed by us: the system's level stands.
        if (!m_systemLevel) co_return;
        const uint32_t raw = *m_systemLevel;
        // Cleared before the wait, so the destructor does not send the same level again.
        m_systemLevel.reset();
        co_await send(raw);
        co_return;
    }
    const std::optional<uint32_t> maximum = readValue(QStringLiteral("max_brightness"));
    if (!maximum || *maximum == 0) co_return;
    if (!m_systemLevel) {
        const std::optional<uint32_t> current = readValue(QStringLiteral("brightness"));
        // Without a level to go back to, the screen is left as it is.
        if (!current) co_return;
        m_systemLevel = current;
    }
    const uint32_t raw = rawLevel(*level, *maximum);
    if (m_lastSent == raw) co_return;
    co_await send(raw);
}

QCoro::Task<> LogindScreenBrightness::send(uint32_t raw) {
    // Recorded before the wait, so a set() that arrives while the reply is pending is compared
    // with this value too.
    m_lastSent = raw;
    // The object can be destroyed while the call is pending; self is tested before a member is
    // touched again.
    QPointer<LogindScreenBrightness> self = this;
    const QDBusMessage reply = co_await m_bus.asyncCall(setBrightnessCall(raw), kCallTimeoutMs);
    if (!self || reply.type() == QDBusMessage::ReplyMessage) co_return;
    // The next drag sends it again.
    m_lastSent.reset();
    // One log line per object, since a drag on a refusing system would fail at every step.
    if (m_failureLogged) co_return;
    m_failureLogged = true;
    logW(u"player", QStringLiteral("logind refused the brightness (") + reply.errorName() +
                        QStringLiteral(": ") + reply.errorMessage() + u')');
}

} // namespace zelv
