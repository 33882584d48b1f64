#pragma once

// The message a download action ends with: it takes the place of any message on screen and,
// unless told otherwise, carries "View", which opens the downloads screen.

#include <QString>

namespace zelv {

void showDownloadSnackBar(const QString& message, bool showView = true);

} // namespace zelv
