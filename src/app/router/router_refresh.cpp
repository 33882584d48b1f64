#include "app/router/router_refresh.h"

namespace zelv {

void RouterRefresh::attach(ChangeNotifier* library, FlagsReader flags) {
    detach();
    m_flags = std::move(flags);
    m_last = m_flags ? m_flags() : RouterFlags{};
    if (library) m_connection = connect(library, &ChangeNotifier::changed, this, &RouterRefresh::onLibrary);
    Q_EMIT refreshNeeded();
}

void RouterRefresh::detach() {
    disconnect(m_connection);
    m_connection = {};
}

void RouterRefresh::onLibrary() {
    if (!m_flags) return;
    const RouterFlags now = m_flags();
    if (now == m_last) return;
    m_last = now;
    Q_EMIT refreshNeeded();
}

} // namespace zelv
