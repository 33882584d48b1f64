/*
 * Offers the entry when either of the two flags is set.
 */
#include "services/pairing/phone_remote.h"

namespace zelv {

bool phoneRemoteEntryAvailable(bool tvShell, bool desktopUi) {
    return tvShell || desktopUi;
}

} // namespace zelv
