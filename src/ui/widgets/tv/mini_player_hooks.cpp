/*
 * Keeps one pair of callbacks in static members and answers false through them while none is set.
 */
#include "ui/widgets/tv/mini_player_hooks.h"

namespace zelv {

int MiniPlayerHooks::install(Hook isOpen, Hook consumeLongSelect) {
    s_isOpen = std::move(isOpen);
    s_consume = std::move(consumeLongSelect);
    return ++s_token;
}

void MiniPlayerHooks::clear(int token) {
    // After a second install the first owner still holds token 1 against 2, so its late clear
    // leaves the new hooks in place.
    if (token != s_token) return;
    s_isOpen = nullptr;
    s_consume = nullptr;
}

bool MiniPlayerHooks::isOpen() {
    return s_isOpen && s_isOpen();
}

bool MiniPlayerHooks::consumeLongSelect() {
    return s_consume && s_consume();
}

} // namespace zelv
