#pragma once

// Gives the app a web host for the length of a test (the build has none by default).

#include "models/deep_links/deep_link_predicates.h"

namespace zelv::test {

class ScopedWebHost {
public:
    explicit ScopedWebHost(const QString& host) : m_previous(zelvWebHost()) { setZelvWebHost(host); }
    ~ScopedWebHost() { setZelvWebHost(m_previous); }
    ScopedWebHost(const ScopedWebHost&) = delete;
    ScopedWebHost& operator=(const ScopedWebHost&) = delete;

private:
    QString m_previous;
};

} // namespace zelv::test
