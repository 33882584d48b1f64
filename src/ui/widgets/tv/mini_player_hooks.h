#pragma once

// The two hooks the television shell registers while it is shown: whether playback sits in the
// mini player, and a long select that stops it. Unregistered, the mini player counts as closed
// and the long select as not consumed.

#include <functional>

namespace zelv {

class MiniPlayerHooks {
public:
    using Hook = std::function<bool()>;

    // Registers both hooks; the token clears them later.
    static int install(Hook isOpen, Hook consumeLongSelect);
    // Clears the hooks only while they are still the ones this token registered.
    static void clear(int token);

    static bool isOpen();
    static bool consumeLongSelect();

private:
    static inline Hook s_isOpen;
    static inline Hook s_consume;
    static inline int s_token = 0;
};

} // namespace zelv
