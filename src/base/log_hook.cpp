/*
 * Sends each log line to one process-wide handler, or to Qt's message functions when none is set.
 */
#include "base/log_hook.h"

#include <QDebug>

#include <mutex>
#include <utility>

namespace zelv {

namespace {
std::mutex g_mutex;
LogHandler& handler() {
    static LogHandler h;
    return h;
}
} // namespace

LogHandler setLogHandler(LogHandler h) {
    std::lock_guard lock(g_mutex);
    return std::exchange(handler(), std::move(h));
}

void logLine(LogLevel level, QStringView tag, const QString& message) {
    LogHandler h;
    {
        std::lock_guard lock(g_mutex);
        // Copied so that the handler runs unlocked: it may call setLogHandler without deadlocking,
        // and a swap meanwhile cannot destroy it.
        h = handler();
    }
    if (h) {
        h(level, tag, message);
        return;
    }
    const QString line = tag.toString() + QStringLiteral(": ") + message;
    switch (level) {
    case LogLevel::Debug:
        // Without noquote, QDebug would put the line in quotes and escape it.
        qDebug().noquote() << line;
        break;
    case LogLevel::Info:
        qInfo().noquote() << line;
        break;
    case LogLevel::Warning:
        qWarning().noquote() << line;
        break;
    case LogLevel::Error:
        qCritical().noquote() << line;
        break;
    }
}

} // namespace zelv
