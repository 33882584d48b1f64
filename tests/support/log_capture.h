#pragma once

// Records the lines logged through the log hook while it lives, then puts back the handler it
// replaced, also when an exception leaves the scope. Captures nest.

#include "base/log_hook.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

namespace zelv::test {

struct CapturedLine {
    LogLevel level = LogLevel::Info;
    QString tag{};
    QString message{};
};

class LogCapture {
public:
    // `onLine` sees each line after it is recorded; what it throws reaches the code that logged.
    explicit LogCapture(std::function<void(const CapturedLine&)> onLine = {});
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedLine> tagged(QStringView tag) const;
    std::vector<CapturedLine> atLevel(LogLevel level) const;
    QStringList messages(QStringView tag) const;
    QStringList messages(LogLevel level) const;
    const CapturedLine* find(QStringView message) const; // the first line with this message
    void clear();

    // Read it once the code that logs is done; lines may come from other threads.
    std::vector<CapturedLine> lines;

private:
    std::mutex m_mutex;
    LogHandler m_previous;
};

} // namespace zelv::test
