#pragma once

// Lists of sub-records in stored forms: elements that are not objects are passed over, and an
// object its reader refuses is skipped and logged, so one bad element never costs the record.

#include "base/json.h"
#include "base/log_hook.h"

#include <QList>
#include <QString>

namespace zelv {

template <typename T, typename Read>
QList<T> readObjectList(const JsonArray& array, QStringView tag, const char* what, Read read) {
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const JsonValue element = array.at(i);
        if (!element.isObject()) continue;
        try {
            out.append(read(element.toObject()));
        } catch (const JsonFormatError& e) {
            logW(tag, QStringLiteral("%1 %2 skipped: %3").arg(QLatin1String(what)).arg(i).arg(e.message()));
        }
    }
    return out;
}

} // namespace zelv
