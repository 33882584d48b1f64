#pragma once

// Provider group and category names as they are fit to show: "==== SPORTS ====" → "SPORTS",
// "[VIP]" → "VIP". Stored names are never changed; screens show names through this.

#include <QString>

namespace zelv {

// Symmetric decoration runs, one leading and trailing run, enclosing brackets and repeated
// blanks removed; the trimmed name when nothing would be left, and a blank name unchanged.
QString cleanIptvDisplayName(const QString& name);

} // namespace zelv
