#include "app/services/windows_protocol.h"

#include "app/startup/launch_args.h"

namespace zelv {

void WindowsProtocol::captureLaunchArgs(const QStringList& args) {
    m_link = captureLaunchLink(args);
    if (m_link && m_link->trimmed().isEmpty()) m_link.reset();
}

std::optional<QString> WindowsProtocol::takeInitialLink() {
    return std::exchange(m_link, std::nullopt);
}

} // namespace zelv
