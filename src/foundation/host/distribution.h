#pragma once

#include <QString>

namespace zelv {

// The distribution channel of the build, as the log header and support texts name it.
class Distribution {
public:
    static QString label() { return QStringLiteral("Sideload"); }
};

} // namespace zelv
