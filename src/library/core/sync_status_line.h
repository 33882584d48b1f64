#pragma once

// The one line a sync notice shows of all the status lines the library keeps.

#include <QString>

#include <optional>

namespace zelv {

class LibraryCore;

// The latest status line of any source, else the guide reload's progress, else none.
std::optional<QString> syncStatusLine(const LibraryCore& library);

} // namespace zelv
