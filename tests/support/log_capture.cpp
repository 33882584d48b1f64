/*
 * Puts a handler in the log hook that appends to the public list, and gives the hook its former
 * handler back at the end. The mutex covers adding and clearing only; the queries read the list
 * without it and return matches in logged order.
 */
#include "support/log_capture.h"

#include <utility>

namespace zelv::test {

LogCapture::LogCapture(std::function<void(const CapturedLine&)> onLine) {
    m_previous = setLogHandler(
        [this, onLine = std::move(onLine)](LogLevel level, QStringView tag, const QString& message) {
            CapturedLine line{level, tag.toString(), message};
            {
                std::lock_guard lock(m_mutex);
                lines.push_back(line);
            }
            // Called after the lock is released and with the local copy, so onLine may call
            // clear() without a deadlock or a dangling line.
            if (onLine) onLine(line);
        });
}

LogCapture::~LogCapture() {
    // Nested captures have to end in reverse order, since each puts back the handler it found.
    setLogHandler(std::move(m_previous));
}

std::vector<CapturedLine> LogCapture::tagged(QStringView tag) const {
    std::vector<CapturedLine> out;
    for (const auto& l : lines)
        if (l.tag == tag) out.push_back(l);
    return out;
}

std::vector<CapturedLine> LogCapture::atLevel(LogLevel level) const {
    std::vector<CapturedLine> out;
    for (const auto& l : lines)
        if (l.level == level) out.push_back(l);
    return out;
}

QStringList LogCapture::messages(QStringView tag) const {
    QStringList out;
    for (const auto& l : tagged(tag))
        out.append(l.message);
    return out;
}

QStringList LogCapture::messages(LogLevel level) const {
    QStringList out;
    for (const auto& l : atLevel(level))
        out.append(l.message);
    return out;
}

// The pointer leads into lines, so it is good only until another line is logged or clear() is
// called.
const CapturedLine* LogCapture::find(QStringView message) const {
    for (const auto& l : lines)
        if (l.message == message) return &l;
    return nullptr;
}

void LogCapture::clear() {
    std::lock_guard lock(m_mutex);
    lines.clear();
}

} // namespace zelv::test
