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
};

} // namespace zelv
