#pragma once

#include "base/zelv_error.h"

namespace zelv {

// Work that waited on a scheduler whose owner went away; callers stop quietly on it.
class WorkCancelledError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

} // namespace zelv
