#pragma once

// The worker's own port: a Channel without a bound, so the loop sends without ever waiting
// and the worker thread receives. Pairs with the Channel that carries the worker's messages back.

#include "foundation/async/worker.h"

namespace zelv {

template <typename T> class Mailbox : public Channel<T> {
public:
    Mailbox() : Channel<T>(Channel<T>::kUnbounded) {}
};

} // namespace zelv
