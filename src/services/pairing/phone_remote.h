#pragma once

// The phone remote: a phone's browser on the same network drives this device through the TV
// remote screen, which runs its server while it is open. Screens offer an entry that opens it.

namespace zelv {

// Whether a screen offers the entry: the television shell, else the desktop interface (every
// layout but the television's has it, so the entry is offered everywhere).
bool phoneRemoteEntryAvailable(bool tvShell, bool desktopUi);

} // namespace zelv
