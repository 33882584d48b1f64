#pragma once

// Binds the texts of bulk-inserted rows (live channels, listings and variants, guide
// programmes) as UTF-8 encoded straight into a reused arena, so a value costs no allocation
// and no copy. The bytes stay where they are until the next begin(), that is until the
// statement has run. Use on the statement's thread.

#include "storage/sqlite/sqlite_statement.h"

#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zelv {

class RowTextBinder {
public:
    RowTextBinder() = default;
    RowTextBinder(const RowTextBinder&) = delete;
    RowTextBinder& operator=(const RowTextBinder&) = delete;

    // Binds to this statement from now on; the texts bound before may be overwritten.
    void begin(SqliteStatement& statement);
    // Parameters count from 1. A null QString binds the empty text; an absent optional NULL.
    RowTextBinder& text(int index, QStringView value);
    RowTextBinder& text(int index, const QString& value) { return text(index, QStringView(value)); }
    RowTextBinder& text(int index, const std::optional<QString>& value);
    RowTextBinder& integer(int index, int64_t value);

private:
    char* reserve(qsizetype bytes);

    SqliteStatement* m_statement = nullptr;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    // Blocks never move once allocated: bound pointers stay valid while the row runs.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<qsizetype> m_blockSizes;
    size_t m_block = 0;
    qsizetype m_used = 0;
};

} // namespace zelv
