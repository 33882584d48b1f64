/*
 * Turns a value into text by its held type; blob bytes are decoded as UTF-8.
 */
#include "storage/sqlite/sqlite_value.h"

#include "base/json.h"

namespace zelv {

QString SqliteValue::textForm() const {
    if (isText()) return text();
    if (isInt()) return QString::number(toInt());
    if (isDouble()) return jsonDoubleText(toDouble());
    if (isBlob()) return QString::fromUtf8(blob());
    return QString();
}

} // namespace zelv
