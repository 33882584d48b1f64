#pragma once

// The platform's file picker as the library asks for it: several video files, in the picker's
// order. The program's is a file dialog in the window; a library without one imports nothing.

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

namespace zelv {

class FilePickerPort {
public:
    virtual ~FilePickerPort() = default;
    // The picked files' local paths; none when the pick was cancelled.
    virtual QCoro::Task<std::optional<QStringList>> pickVideoFiles() = 0;
    // One file whose name ends in one of the extensions (without the dot); none when the pick
    // was cancelled. A picker that offers only video files cancels.
    virtual QCoro::Task<std::optional<QString>> pickFile(QStringList extensions) {
        Q_UNUSED(extensions);
        co_return std::nullopt;
    }
};

} // namespace zelv
