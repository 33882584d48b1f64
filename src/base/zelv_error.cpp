/*
 * Keeps the message twice: as UTF-8 for what(), unchanged for message().
 */
#include "base/zelv_error.h"

namespace zelv {

ZelvError::ZelvError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

} // namespace zelv
