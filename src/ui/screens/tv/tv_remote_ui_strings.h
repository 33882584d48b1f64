#pragma once

// The phone remote page's texts in the screen's language, from the message catalogue.

#include "services/pairing/tv_remote_server.h"

namespace zelv {

class AppLocalizations;

TvRemoteUiStrings tvRemoteUiStringsFor(const AppLocalizations& l10n);

} // namespace zelv
