// Upkeep of the on-demand catalogue: sort-title recomputation, the move from the JSON store,
// and pruning of removed sources.

#include "foundation/async/ui_yield.h"
#include "models/iptv/iptv_search_query.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_transaction.h"
#include "storage/vod/vod_catalog_db_p.h"

#include <QUrl>

namespace zelv {

// A missing key counts as needing the pass too, since an empty optional is unequal to "1". Only
// that exact value, which reindexSortTitles writes at its end, turns the answer to false.
QCoro::Task<bool> VodCatalogDb::needsSortTitleReindex() {
    const auto v = co_await getMeta(QStringLiteral("sort_title_logic"));
    co_return v != QStringLiteral("1");
}

// Reads a page, ranks its titles between the two database jobs, then writes back just the titles
// that differ. Pages commit one by one and the marker comes last, so a pass cut short starts again
// from the first row but finds the titles it already corrected equal and leaves them. Returns the
// number of changed titles, not of rows read.
QCoro::Task<int64_t> VodCatalogDb::reindexSortTitles() {
    auto conn = co_await vod_sql::database(m_state);
    struct Page {
        QList<int64_t> rowids;
        QList<VodCatalogRow> rows;
    };
    int64_t lastRowid = 0;
    int64_t updated = 0;
    for (;;) {
        // Paged by rowid, never by OFFSET: an update keeps the rowid, so every row is read once.
        const Page page = co_await conn->run<Page>([lastRowid](SqliteDb& db) {
            auto st = db.prepare(std::string("SELECT rowid, ") + vod_sql::kColumns +
                                 " FROM vod_items WHERE rowid > ? ORDER BY rowid LIMIT 400");
            st.bind(1, lastRowid);
            Page p;
            while (st.step()) {
                p.rowids.append(st.columnInt(0));
                p.rows.append(vod_sql::readRow(st, 1));
            }
            return p;
        });
        QList<std::pair<QString, QString>> changes;
        for (const VodCatalogRow& row : page.rows) {
            const QString rank = IptvSearchQuery::rankTitle(itemFromRow(row));
            if (rank != row.sortTitle) changes.append({row.id, rank});
        }
        if (!changes.isEmpty()) {
            co_await conn->exec([changes](SqliteDb& db) {
                SqliteTransaction tx(db);
                for (const auto& [id, rank] : changes)
                    db.run("UPDATE vod_items SET sort_title = ? WHERE id = ?", {rank, id});
                tx.commit();
            });
            updated += changes.size();
        }
        // A short page is the last one. With 800 rows the pages hold 400, 400 and 0, and the empty
        // third ends the loop here, before last() could be called on an empty list.
        if (page.rows.size() < 400) break;
        lastRowid = page.rowids.last();
        co_await yieldAfterIsolateChunk();
    }
    co_await setMeta(QStringLiteral("sort_title_logic"), QStringLiteral("1"));
    co_return updated;
}

// An empty list returns without setting the marker, while a list holding only other kinds replaces
// nothing and still sets it. The markers follow the last replacement, so an exception from one
// leaves them unwritten.
QCoro::Task<> VodCatalogDb::migrateFromMediaItems(QList<MediaItem> items) {
    if (items.isEmpty()) co_return;
    // QHash iterates in no fixed order, so this list keeps the sources in the order they first
    // appear.
    QStringList order;
    QHash<QString, QList<MediaItem>> groups;
    SliceWatch watch;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const MediaItem& item = items.at(i);
        if (item.kind() != MediaKind::vod && item.kind() != MediaKind::series) continue;
        const QString key =
            item.sourceId() && !item.sourceId()->isEmpty() ? *item.sourceId() : QStringLiteral("__unknown__");
        if (!groups.contains(key)) order.append(key);
        groups[key].append(item);
        co_await yieldUiSlice(watch, i, kDefaultSliceCheckMask, QStringLiteral("vod-migrate-group"));
    }
    for (const QString& key : order)
        co_await replaceSourceVod(groups.value(key), key);
    co_await setMeta(QStringLiteral("migrated_from_json"), QStringLiteral("1"));
    co_await setMeta(QStringLiteral("schema_note"), QStringLiteral("v1"));
}

QCoro::Task<> VodCatalogDb::markMigratedFromJson() {
    co_await setMeta(QStringLiteral("migrated_from_json"), QStringLiteral("1"));
}

// Everything happens in one transaction, so rows and fingerprints go together. An empty set clears
// both tables entirely; otherwise rows with an empty source_id are kept. Staged rows are not part
// of the returned count.
QCoro::Task<int64_t> VodCatalogDb::pruneUnknownSources(QSet<QString> known) {
    auto conn = co_await vod_sql::database(m_state);
    co_return co_await conn->run<int64_t>([known](SqliteDb& db) {
        SqliteTransaction tx(db);
        int64_t deleted = 0;
        if (known.isEmpty()) {
            deleted = db.queryValue("SELECT COUNT(*) FROM vod_items WHERE kind IN ('vod', 'series')").toInt();
            db.run("DELETE FROM vod_items");
            db.run("DELETE FROM vod_items_staging");
        } else {
            // Each of the three statements below contains the IN list exactly once, so the same
            // values bind to all of them.
            QList<SqliteValue> values;
            const QString in =
                vod_sql::inList(QStringLiteral("source_id"), QStringList(known.begin(), known.end()), values);
            // Stops at the first row of an unknown source; without one, the DELETE on vod_items is
            // skipped and the count stays 0.
            const QByteArray probe =
                (u"SELECT 1 AS x FROM vod_items WHERE NOT (" + in + u") AND source_id != '' LIMIT 1")
                    .toUtf8();
            if (!db.queryValue(std::string_view(probe.constData(), size_t(probe.size())), values).isNull()) {
                const QByteArray del =
                    (u"DELETE FROM vod_items WHERE NOT (" + in + u") AND source_id != ''").toUtf8();
                deleted = db.run(std::string_view(del.constData(), size_t(del.size())), values);
            }
            // Staged rows of removed sources would wait for a swap that never comes.
            const QByteArray delStaged =
                (u"DELETE FROM vod_items_staging WHERE NOT (" + in + u") AND source_id != ''").toUtf8();
            db.run(std::string_view(delStaged.constData(), size_t(delStaged.size())), values);
        }
        // The fingerprints of removed sources go with their rows, so a re-added source syncs fully.
        QStringList staleKeys;
        {
            // The keys are collected first and deleted after this block has ended the SELECT, so
            // the table is not changed while it is being read.
            auto st = db.prepare("SELECT key FROM vod_meta WHERE key LIKE 'sfp:%' OR key LIKE 'sbfp:%'");
            while (st.step()) {
                const QString key = st.columnText(0);
                // Cutting after the first colon serves both prefixes: "sfp:a%20b" and "sbfp:a%20b"
                // both give "a%20b", decoded to the source id "a b".
                const QString encoded = key.mid(key.indexOf(u':') + 1);
                const QString source = QUrl::fromPercentEncoding(encoded.toLatin1());
                if (!known.contains(source)) staleKeys.append(key);
            }
        }
        for (const QString& key : staleKeys)
            db.run("DELETE FROM vod_meta WHERE key = ?", {key});
        tx.commit();
        return deleted;
    });
}

} // namespace zelv
