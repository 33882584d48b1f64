#pragma once

// The plain form of a guide feed's write, the limit of the guide benches: its programmes through
// prepared multi-row inserts, then its channel names and its bookkeeping row, as the guide
// database stores them (run inside the caller's transaction).

#include "storage/epg/epg_program_db.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_statement.h"

#include <string>

namespace zelv::bench {

// "head (?,…),(?,…)…": rows rows of columns values each.
inline std::string multiRowInsert(const char* head, int columns, int64_t rows) {
    std::string row = "(";
    for (int c = 0; c < columns; ++c)
        row += c ? ",?" : "?";
    row += ')';
    std::string sql = head;
    for (int64_t r = 0; r < rows; ++r) {
        if (r) sql += ',';
        sql += row;
    }
    return sql;
}

inline void insertFeedPlainly(SqliteDb& db, const QString& feed, const QList<EpgProgramRow>& programs,
                              const EpgChannelNames& names = {}) {
    static const QString kProgram = QStringLiteral("Program");
    constexpr const char* kPrograms =
        "INSERT OR IGNORE INTO epg_programs (feed_url, channel_id, start_ms, end_ms, "
        "title, description, image_url, catchup_id, has_archive) VALUES ";
    const int64_t per = db.rowsPerInsert(9, 100);
    SqliteStatement many = db.prepare(multiRowInsert(kPrograms, 9, per));
    SqliteStatement one = db.prepare(multiRowInsert(kPrograms, 9, 1));
    auto bindRow = [&feed](SqliteStatement& st, int at, const EpgProgramRow& r) {
        st.bind(at + 1, feed).bind(at + 2, r.channelId).bind(at + 3, r.startMs).bind(at + 4, r.endMs);
        st.bind(at + 5, r.title ? *r.title : kProgram).bind(at + 6, r.description).bind(at + 7, r.imageUrl);
        st.bind(at + 8, r.catchupId).bind(at + 9, r.hasArchive);
    };
    qsizetype i = 0;
    for (; i + per <= programs.size(); i += per) {
        for (int64_t k = 0; k < per; ++k)
            bindRow(many, int(k * 9), programs[i + k]);
        many.run();
        many.reset();
    }
    for (; i < programs.size(); ++i) {
        bindRow(one, 0, programs[i]);
        one.run();
        one.reset();
    }
    SqliteStatement ch =
        db.prepare("INSERT OR REPLACE INTO epg_channels (feed_url, exact_id, display_name) VALUES (?, ?, ?)");
    for (const auto& [id, name] : names) {
        ch.bind(1, feed).bind(2, id).bind(3, name);
        ch.run();
        ch.reset();
    }
    db.run("INSERT OR REPLACE INTO epg_feeds (url, program_count, applied_at_ms) VALUES (?, ?, ?)",
           {feed, int64_t(programs.size()), int64_t(1)});
}

} // namespace zelv::bench
