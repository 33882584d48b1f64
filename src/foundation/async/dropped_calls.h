#pragma once

// The calls posted to a loop (loop_post.h) that the loop dropped unrun at the application's
// end. A coroutine waiting for one can never go on: resuming it would run code on owners
// already gone, and freeing its frame alone would leave the frames awaiting it pointing into
// freed memory. So each such call is kept as it is, with what it holds, reachable to the
// process's end, and a leak check reports only what leaks while the program runs. Sanitized
// builds print the list at the exit.

#include <QStringList>

namespace zelv {

// Each call by the name of its type, which names the function that posted it; in the order dropped.
QStringList callsDroppedAtExit();

} // namespace zelv
