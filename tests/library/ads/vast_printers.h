#pragma once

// The records' texts print as their text in failure messages.

#include "library/ads/vast_document.h"

#include <ostream>

namespace zelv {

inline void PrintTo(const VastText& text, std::ostream* os) {
    ::PrintTo(text.toString(), os);
}

inline void PrintTo(const VastTexts& texts, std::ostream* os) {
    *os << '[';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0) *os << ", ";
        PrintTo(texts[i], os);
    }
    *os << ']';
}

} // namespace zelv
