/*
 * Joins theme and member into one key, such as "a.b", and remembers it in a static set that lives
 * until the process ends.
 */
#include "library/core/not_built.h"

#include "base/log_hook.h"

#include <QSet>

namespace zelv {

bool noteNotBuilt(QStringView theme, QStringView member) {
    // Loop only, like every theme.
    static QSet<QString> logged;
    const QString key = theme + u'.' + member;
    if (logged.contains(key)) return false;
    logged.insert(key);
    logI(u"unbuilt", key + u" not built yet");
    return true;
}

} // namespace zelv
