#pragma once

// The link the process was started with (a launch argument), held until the application state
// takes it, once.

#include <QString>
#include <QStringList>

#include <optional>

namespace zelv {

class WindowsProtocol {
public:
    // args without the program's own name.
    void captureLaunchArgs(const QStringList& args);
    bool hasInitialLink() const { return m_link.has_value(); }
    // The held link, cleared here: it is used once.
    std::optional<QString> takeInitialLink();

private:
    std::optional<QString> m_link;
};

} // namespace zelv
