#pragma once

// Lower layers log through this hook; the diagnostics log installs itself as the handler at
// start-up. Until then (and in tests) lines go to Qt's message handler.

#include <QString>
#include <QStringView>

#include <functional>

namespace zelv {

enum class LogLevel { Debug, Info, Warning, Error };

using LogHandler = std::function<void(LogLevel, QStringView tag, const QString& message)>;

// An empty handler restores the default. Answers the handler it replaced, so a scope can put it back.
LogHandler setLogHandler(LogHandler handler);
void logLine(LogLevel level, QStringView tag, const QString& message);
inline void logD(QStringView tag, const QString& m) {
    logLine(LogLevel::Debug, tag, m);
}
inline void logI(QStringView tag, const QString& m) {
    logLine(LogLevel::Info, tag, m);
}
inline void logW(QStringView tag, const QString& m) {
    logLine(LogLevel::Warning, tag, m);
}
inline void logE(QStringView tag, const QString& m) {
    logLine(LogLevel::Error, tag, m);
}

} // namespace zelv
