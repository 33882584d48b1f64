#pragma once

// Opens a link in the system's browser. Only http and https addresses with a host leave the
// program: a file, script or custom-scheme address from outside text is refused.

#include <QString>

namespace zelv {

class ExternalBrowser {
public:
    // True when the address was handed to the system.
    static bool open(const QString& url);
    static bool isOpenable(const QString& url);
};

} // namespace zelv
