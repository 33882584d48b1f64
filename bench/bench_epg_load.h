#pragma once

// The plain form of a guide feed's write, the limit of the guide benches: its programmes through
// prepared multi-row inserts (with their title ids and titles where asked), then its channel
// names and its bookkeeping row, as the guide database stores them (run inside the caller's
// transaction).

#include "base/text.h"
#include "storage/epg/epg_program_db.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_statement.h"

#include <QHash>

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

// Each row's title id and the folded titles in id order, as a fresh store numbers them (from 1,
// in the order the rows first name them): what a limit of a first write stores beside the rows.
struct PlainTitles {
    QList<QString> folded; // the title of id i + 1
    QList<int64_t> idOfRow;
};

inline PlainTitles plainTitlesOf(const QList<EpgProgramRow>& programs) {
    static const QString kProgram = QStringLiteral("Program");
    PlainTitles out;
    QHash<QString, int64_t> ids;
    out.idOfRow.reserve(programs.size());
    for (const EpgProgramRow& r : programs) {
        const QString folded = text::foldForSearch(r.title ? *r.title : kProgram);
        auto it = ids.constFind(folded);
        if (it == ids.cend()) {
            out.folded.append(folded);
            it = ids.insert(folded, out.folded.size());
        }
        out.idOfRow.append(*it);
    }
    return out;
}

// With titles, the rows carry their title ids and the titles go into epg_titles first (into a
// file that has none yet), as the store writes them.
inline void insertFeedPlainly(SqliteDb& db, const QString& feed, const QList<EpgProgramRow>& programs,
                              const EpgChannelNames& names = {}, const PlainTitles* titles = nullptr) {
    static const QString kProgram = QStringLiteral("Program");
    if (titles) {
        const int64_t per = db.rowsPerInsert(2, 100);
        SqliteStatement many =
            db.prepare(multiRowInsert("INSERT INTO epg_titles (id, folded) VALUES ", 2, per));
        SqliteStatement one = db.prepare(multiRowInsert("INSERT INTO epg_titles (id, folded) VALUES ", 2, 1));
        qsizetype i = 0;
        for (; i + per <= titles->folded.size(); i += per) {
            for (int64_t k = 0; k < per; ++k)
                many.bind(int(2 * k + 1), int64_t(i + k + 1)).bind(int(2 * k + 2), titles->folded[i + k]);
            many.run();
            many.reset();
        }
        for (; i < titles->folded.size(); ++i) {
            one.bind(1, int64_t(i + 1)).bind(2, titles->folded[i]);
            one.run();
            one.reset();
        }
    }
    const char* head = titles ? "INSERT OR IGNORE INTO epg_programs (feed_url, channel_id, start_ms, end_ms, "
                                "title, description, image_url, catchup_id, has_archive, title_id) VALUES "
                              : "INSERT OR IGNORE INTO epg_programs (feed_url, channel_id, start_ms, end_ms, "
                                "title, description, image_url, catchup_id, has_archive) VALUES ";
    const int columns = titles ? 10 : 9;
    const int64_t per = db.rowsPerInsert(columns, 100);
    SqliteStatement many = db.prepare(multiRowInsert(head, columns, per));
    SqliteStatement one = db.prepare(multiRowInsert(head, columns, 1));
    auto bindRow = [&](SqliteStatement& st, int at, qsizetype row) {
        const EpgProgramRow& r = programs[row];
        st.bind(at + 1, feed).bind(at + 2, r.channelId).bind(at + 3, r.startMs).bind(at + 4, r.endMs);
        st.bind(at + 5, r.title ? *r.title : kProgram).bind(at + 6, r.description).bind(at + 7, r.imageUrl);
        st.bind(at + 8, r.catchupId).bind(at + 9, r.hasArchive);
        if (titles) st.bind(at + 10, titles->idOfRow[row]);
    };
    qsizetype i = 0;
    for (; i + per <= programs.size(); i += per) {
        for (int64_t k = 0; k < per; ++k)
            bindRow(many, int(k * columns), i + k);
        many.run();
        many.reset();
    }
    for (; i < programs.size(); ++i) {
        bindRow(one, 0, i);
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
