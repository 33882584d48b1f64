#pragma once

// Keeps the network's multicast reception on while discovery runs, for hosts whose Wi-Fi drops
// it to save power and offer a switch for it. No host of this build has one (the host channel
// for it goes unanswered), so the lock only records whether discovery holds it.

namespace zelv {

class LanMulticastLock {
public:
    void acquire() { m_held = true; }
    void release() { m_held = false; }
    bool held() const { return m_held; }

private:
    bool m_held = false;
};

} // namespace zelv
