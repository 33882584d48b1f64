#pragma once

// The first column of every row a query gives, as text: what the storage tests compare.

#include "storage/sqlite/sqlite_db.h"

#include <QString>
#include <QStringList>

namespace zelv::test {

inline QStringList firstColumn(SqliteDb& db, const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    auto st = db.prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
    QStringList out;
    while (st.step())
        out.append(st.columnValue(0).textForm());
    return out;
}

} // namespace zelv::test
