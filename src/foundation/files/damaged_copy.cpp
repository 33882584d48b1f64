#include "foundation/files/damaged_copy.h"

#include "base/log_hook.h"

#include <mutex>

namespace zelv {

namespace {
std::mutex& listenerMutex() {
    static std::mutex m;
    return m;
}
DamageListener& listener() {
    static DamageListener l;
    return l;
}
} // namespace

QString damagedStamp(const DateTime& when) {
    const CivilTime c = when.toUtc().civil();
    return QString::asprintf("%04d%02d%02dT%02d%02d%02dZ", c.year, c.month, c.day, c.hour, c.minute,
                             c.second);
}

QString damagedCopyName(QStringView name, const DateTime& when) {
    return name.toString() + kDamagedInfix + damagedStamp(when);
}

void setDamageListener(DamageListener l) {
    std::lock_guard lock(listenerMutex());
    listener() = std::move(l);
}

void reportDamage(const QString& what, const QString& copiedTo, const QString& reason) {
    logW(u"storage", QStringLiteral("Unreadable stored data in ") + what + QStringLiteral(" (") + reason +
                         QStringLiteral("); kept as ") + copiedTo);
    DamageListener l;
    {
        std::lock_guard lock(listenerMutex());
        l = listener();
    }
    if (l) l(what, copiedTo);
}

} // namespace zelv
