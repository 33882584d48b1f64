// Read operations of the on-demand catalogue: pages, previews, groups, look-ups and counts.

#include "base/text.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_transaction.h"
#include "storage/vod/vod_catalog_db_p.h"

#include <algorithm>

namespace zelv {

namespace {

// Every order ends in the rowid, so that ties have one order and a page can read on from the
// last row of the one before (the keys below follow these clauses term by term).
QString orderClause(VodCatalogOrder order) {
    switch (order) {
    case VodCatalogOrder::title:
        return QStringLiteral("ORDER BY sort_title COLLATE NOCASE, title COLLATE NOCASE, rowid");
    case VodCatalogOrder::popularity:
        return QStringLiteral(
            "ORDER BY (popularity IS NULL) ASC, popularity DESC, (rating IS NULL) ASC, rating DESC, "
            "(year IS NULL) ASC, year DESC, sort_title COLLATE NOCASE, title COLLATE NOCASE, rowid");
    case VodCatalogOrder::rating:
        return QStringLiteral("ORDER BY (rating IS NULL) ASC, rating DESC, (year IS NULL) ASC, year DESC, "
                              "sort_title COLLATE NOCASE, title COLLATE NOCASE, rowid");
    case VodCatalogOrder::year:
        return QStringLiteral(
            "ORDER BY (year IS NULL) ASC, year DESC, sort_title COLLATE NOCASE, title COLLATE NOCASE, rowid");
    case VodCatalogOrder::rowid:
        return QStringLiteral("ORDER BY rowid");
    }
    return {};
}

struct SortKey {
    QString expr;
    bool descending = false;
    SqliteValue value;
};

// The terms of orderClause with the cursor's value of each.
QList<SortKey> sortKeys(const VodPageCursor& c) {
    QList<SortKey> keys;
    const auto nullable = [&keys](const QString& column, const auto& value) {
        keys.append({u"(" + column + u" IS NULL)", false, int64_t(value ? 0 : 1)});
        keys.append({column, true, SqliteValue(value)});
    };
    const auto titles = [&keys, &c] {
        keys.append({QStringLiteral("sort_title COLLATE NOCASE"), false, c.sortTitle});
        keys.append({QStringLiteral("title COLLATE NOCASE"), false, c.title});
    };
    switch (c.order) {
    case VodCatalogOrder::title:
        titles();
        break;
    case VodCatalogOrder::popularity:
        nullable(QStringLiteral("popularity"), c.popularity);
        nullable(QStringLiteral("rating"), c.rating);
        nullable(QStringLiteral("year"), c.year);
        titles();
        break;
    case VodCatalogOrder::rating:
        nullable(QStringLiteral("rating"), c.rating);
        nullable(QStringLiteral("year"), c.year);
        titles();
        break;
    case VodCatalogOrder::year:
        nullable(QStringLiteral("year"), c.year);
        titles();
        break;
    case VodCatalogOrder::rowid:
        break;
    }
    keys.append({QStringLiteral("rowid"), false, c.rowid});
    return keys;
}

// Rows after the cursor: the first term that differs decides. IS compares missing values as
// equal (a comparison with a missing value is never true). The bound on the first term alone
// lets an index seek.
void appendAfterCursor(const VodPageCursor& c, QStringList& conditions, QList<SqliteValue>& values) {
    const QList<SortKey> keys = sortKeys(c);
    conditions.append(keys.first().expr + (keys.first().descending ? u" <= ?" : u" >= ?"));
    values.append(keys.first().value);
    QStringList alternatives;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QStringList parts;
        for (qsizetype j = 0; j < i; ++j) {
            parts.append(keys.at(j).expr + u" IS ?");
            values.append(keys.at(j).value);
        }
        parts.append(keys.at(i).expr + (keys.at(i).descending ? u" < ?" : u" > ?"));
        values.append(keys.at(i).value);
        alternatives.append(u"(" + parts.join(QStringLiteral(" AND ")) + u")");
    }
    conditions.append(u"(" + alternatives.join(QStringLiteral(" OR ")) + u")");
}

struct KeyedRows {
    QList<VodCatalogRow> rows;
    int64_t lastRowid = 0;
};

QString whereClause(const QStringList& conditions) {
    return conditions.isEmpty() ? QString() : u"WHERE " + conditions.join(QStringLiteral(" AND "));
}

} // namespace

QString vod_sql::kindCondition(const std::optional<bool>& series, const QString& column) {
    // The unary plus keeps the planner from choosing the kind index over the ordered ones:
    // nearly every row passes the kind test.
    if (!series) return u"+" + column + u" IN ('vod', 'series')";
    return *series ? QString(u"+" + column + u" = 'series'") : QString(u"+" + column + u" = 'vod'");
}

QString vod_sql::inList(const QString& column, const QStringList& ids, QList<SqliteValue>& values) {
    if (ids.isEmpty()) return QStringLiteral("0");
    QString marks;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        marks.append(i ? QStringLiteral(",?") : QStringLiteral("?"));
        values.append(ids.at(i));
    }
    return column + u" IN (" + marks + u")";
}

void vod_sql::appendSourceFilter(const std::optional<QStringList>& allowed,
                                 const std::optional<QString>& sourceId, const QString& column,
                                 QStringList& conditions, QList<SqliteValue>& values) {
    if (sourceId && !sourceId->isEmpty()) {
        conditions.append(column + u" = ?");
        values.append(*sourceId);
    } else if (allowed) {
        conditions.append(inList(column, *allowed, values));
    }
}

void vod_sql::appendItemFilters(const ItemFilter& f, QStringList& conditions, QList<SqliteValue>& values) {
    conditions.append(kindCondition(f.series));
    const bool hasGroup = f.groupName && !f.groupName->isEmpty();
    if (hasGroup) {
        conditions.append(QStringLiteral("group_name = ?"));
        values.append(*f.groupName);
    }
    appendSourceFilter(f.allowedSourceIds, f.sourceId, QStringLiteral("source_id"), conditions, values);
    if (f.excludeAdult) conditions.append(QStringLiteral("IFNULL(is_adult, 0) = 0"));
    if (hasGroup && f.latestGenerationOnly) {
        // The group is non-empty here, so equality serves the index.
        conditions.append(QStringLiteral(
            "vod_items.sync_generation = (SELECT MAX(g.sync_generation) FROM vod_items g "
            "WHERE g.source_id = vod_items.source_id AND g.group_name = vod_items.group_name)"));
    }
}

namespace {

// Holds the catalogue's state, never the catalogue: a caller may still be reading pages when
// the catalogue's owner lets it go (a library disposed mid-load), and its next page then fails
// on the closed state instead of reading a freed object.
QCoro::Task<QList<MediaItem>> pageItemsOf(std::shared_ptr<VodCatalogDb::State> state, VodPageQuery q) {
    auto conn = co_await vod_sql::database(std::move(state));
    QStringList conditions;
    QList<SqliteValue> values;
    vod_sql::appendItemFilters({.allowedSourceIds = q.allowedSourceIds,
                                .excludeAdult = q.excludeAdult,
                                .series = q.series,
                                .groupName = q.groupName,
                                .latestGenerationOnly = q.latestGenerationOnly,
                                .sourceId = q.sourceId},
                               conditions, values);
    // Every page starts at the first row (callers ask for a larger limit), so no OFFSET.
    const QString sql = u"SELECT " + QString::fromLatin1(vod_sql::kColumns) + u" FROM vod_items\n" +
                        whereClause(conditions) + u"\n" + orderClause(q.order) + u"\nLIMIT ?";
    values.append(int64_t(std::max<int64_t>(q.limit, 0)));
    auto rows = co_await conn->run<QList<VodCatalogRow>>(
        [sql, values](SqliteDb& db) { return vod_sql::selectRows(db, sql, values); });
    co_return co_await VodCatalogDb::itemsFromRowsYielding(std::move(rows));
}

} // namespace

QCoro::Task<QList<MediaItem>> VodCatalogDb::pageItems(VodPageQuery q) {
    return pageItemsOf(m_state, std::move(q));
}

QCoro::Task<VodPage> VodCatalogDb::pageItemsAfter(VodPageQuery q, std::optional<VodPageCursor> after) {
    auto conn = co_await vod_sql::database(m_state);
    QStringList conditions;
    QList<SqliteValue> values;
    vod_sql::appendItemFilters({.allowedSourceIds = q.allowedSourceIds,
                                .excludeAdult = q.excludeAdult,
                                .series = q.series,
                                .groupName = q.groupName,
                                .latestGenerationOnly = q.latestGenerationOnly,
                                .sourceId = q.sourceId},
                               conditions, values);
    if (after) appendAfterCursor(*after, conditions, values);
    const QString sql = u"SELECT " + QString::fromLatin1(vod_sql::kColumns) + u", rowid FROM vod_items\n" +
                        whereClause(conditions) + u"\n" + orderClause(q.order) + u"\nLIMIT ?";
    values.append(int64_t(std::max<int64_t>(q.limit, 0)));
    KeyedRows read = co_await conn->run<KeyedRows>([sql, values](SqliteDb& db) {
        const QByteArray utf8 = sql.toUtf8();
        auto st = db.prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
        st.bindAll(values);
        KeyedRows out;
        while (st.step()) {
            out.rows.append(vod_sql::readRow(st));
            out.lastRowid = st.columnInt(vod_sql::kColumnCount);
        }
        return out;
    });
    VodPage page;
    if (!read.rows.isEmpty()) {
        const VodCatalogRow& last = read.rows.constLast();
        page.last = VodPageCursor{.order = q.order,
                                  .sortTitle = last.sortTitle,
                                  .title = last.title,
                                  .popularity = last.popularity,
                                  .rating = last.rating,
                                  .year = last.year,
                                  .rowid = read.lastRowid};
    }
    page.items = co_await itemsFromRowsYielding(std::move(read.rows));
    co_return page;
}

QCoro::Task<QList<MediaItem>> VodCatalogDb::pageHomePreviewItems(std::optional<QStringList> allowedSourceIds,
                                                                 bool excludeAdult,
                                                                 std::optional<bool> series) {
    constexpr int64_t kMax = 64;
    // The pages after the first are asked for after a suspension: through the state only.
    const std::shared_ptr<State> state = m_state;
    if (allowedSourceIds && !allowedSourceIds->isEmpty()) {
        const int64_t n = allowedSourceIds->size();
        const int64_t perSource = std::clamp<int64_t>((kMax + n - 1) / n, 8, kMax);
        QList<MediaItem> out;
        QSet<QString> seen;
        for (const QString& id : *allowedSourceIds) {
            if (id.isEmpty()) continue;
            const auto page = co_await pageItemsOf(state, {.excludeAdult = excludeAdult,
                                                           .limit = perSource,
                                                           .order = VodCatalogOrder::rowid,
                                                           .series = series,
                                                           .sourceId = id});
            for (const MediaItem& item : page) {
                if (seen.contains(item.id())) continue;
                seen.insert(item.id());
                out.append(item);
                if (out.size() >= kMax) co_return out;
            }
        }
        co_return out;
    }
    co_return co_await pageItemsOf(state, {.excludeAdult = excludeAdult,
                                           .limit = kMax,
                                           .order = VodCatalogOrder::rowid,
                                           .series = series,
                                           .allowedSourceIds = allowedSourceIds});
}

QCoro::Task<QList<VodGroupCount>> VodCatalogDb::listGroupCounts(std::optional<QStringList> allowedSourceIds,
                                                                bool excludeAdult) {
    auto conn = co_await vod_sql::database(m_state);
    QStringList conditions{QStringLiteral("group_name IS NOT NULL AND group_name != ''")};
    QList<SqliteValue> values;
    vod_sql::appendItemFilters({.allowedSourceIds = allowedSourceIds, .excludeAdult = excludeAdult},
                               conditions, values);
    const QString sql = u"SELECT group_name AS g, COUNT(*) AS c FROM vod_items\n" + whereClause(conditions) +
                        u"\nGROUP BY group_name\nORDER BY g COLLATE NOCASE";
    co_return co_await conn->run<QList<VodGroupCount>>([sql, values](SqliteDb& db) {
        const QByteArray utf8 = sql.toUtf8();
        auto st = db.prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
        st.bindAll(values);
        QList<VodGroupCount> out;
        while (st.step()) {
            const QString name = text::trim(st.columnValue(0).textForm());
            if (name.isEmpty()) continue;
            out.append({st.columnInt(1), name});
        }
        return out;
    });
}

QCoro::Task<QHash<QString, QSet<QString>>> VodCatalogDb::listGroupsBySource(bool excludeAdult,
                                                                            std::optional<bool> series) {
    auto conn = co_await vod_sql::database(m_state);
    QStringList conditions{QStringLiteral("group_name IS NOT NULL AND group_name != ''"),
                           QStringLiteral("source_id IS NOT NULL AND source_id != ''"),
                           vod_sql::kindCondition(series)};
    if (excludeAdult) conditions.append(QStringLiteral("IFNULL(is_adult, 0) = 0"));
    const QString sql = u"SELECT source_id AS s, group_name AS g FROM vod_items\n" + whereClause(conditions) +
                        u"\nGROUP BY source_id, group_name";
    co_return co_await conn->run<QHash<QString, QSet<QString>>>([sql](SqliteDb& db) {
        const QByteArray utf8 = sql.toUtf8();
        auto st = db.prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
        QHash<QString, QSet<QString>> out;
        while (st.step()) {
            const QString s = text::trim(st.columnValue(0).textForm());
            const QString g = text::trim(st.columnValue(1).textForm());
            if (!s.isEmpty() && !g.isEmpty()) out[s].insert(g);
        }
        return out;
    });
}

QCoro::Task<int64_t> VodCatalogDb::fillEmptyGroups(QHash<QString, QString> groupBySource) {
    if (groupBySource.isEmpty()) co_return 0;
    auto conn = co_await vod_sql::database(m_state);
    co_return co_await conn->run<int64_t>([groupBySource](SqliteDb& db) {
        int64_t changed = 0;
        for (auto it = groupBySource.cbegin(); it != groupBySource.cend(); ++it) {
            const QString source = text::trim(it.key());
            const QString group = text::trim(it.value());
            if (source.isEmpty() || group.isEmpty()) continue;
            changed += db.run("UPDATE vod_items SET group_name = ? WHERE source_id = ? AND "
                              "(group_name IS NULL OR TRIM(group_name) = '')",
                              {group, source});
        }
        return changed;
    });
}

QCoro::Task<QList<MediaItem>> VodCatalogDb::itemsByTmdbIds(QList<int64_t> tmdbIds,
                                                           std::optional<QStringList> allowedSourceIds,
                                                           bool excludeAdult, std::optional<bool> series) {
    QList<int64_t> ids;
    for (int64_t id : tmdbIds)
        if (id > 0) ids.append(id);
    if (ids.isEmpty()) co_return QList<MediaItem>();
    auto conn = co_await vod_sql::database(m_state);
    QList<QString> statements;
    QList<QList<SqliteValue>> bound;
    for (qsizetype start = 0; start < ids.size(); start += 200) {
        QStringList conditions;
        QList<SqliteValue> values;
        QString marks;
        for (qsizetype i = start; i < std::min<qsizetype>(start + 200, ids.size()); ++i) {
            marks.append(i == start ? QStringLiteral("?") : QStringLiteral(",?"));
            values.append(ids.at(i));
        }
        conditions.append(u"tmdb_id IN (" + marks + u")");
        conditions.append(vod_sql::kindCondition(series));
        vod_sql::appendSourceFilter(allowedSourceIds, std::nullopt, QStringLiteral("source_id"), conditions,
                                    values);
        if (excludeAdult) conditions.append(QStringLiteral("IFNULL(is_adult, 0) = 0"));
        statements.append(u"SELECT " + QString::fromLatin1(vod_sql::kColumns) + u" FROM vod_items WHERE " +
                          conditions.join(QStringLiteral(" AND ")));
        bound.append(values);
    }
    auto rows = co_await conn->run<QList<VodCatalogRow>>([statements, bound](SqliteDb& db) {
        QList<VodCatalogRow> out;
        for (qsizetype i = 0; i < statements.size(); ++i)
            out.append(vod_sql::selectRows(db, statements.at(i), bound.at(i)));
        return out;
    });
    co_return co_await itemsFromRowsYielding(std::move(rows));
}

QCoro::Task<int64_t> VodCatalogDb::countItems() {
    auto conn = co_await vod_sql::database(m_state);
    co_return co_await conn->run<int64_t>([](SqliteDb& db) {
        return db.queryValue("SELECT COUNT(*) AS c FROM vod_items WHERE kind IN ('vod', 'series')").toInt();
    });
}

QCoro::Task<QSet<QString>> VodCatalogDb::idsForSource(QString sourceId) {
    auto conn = co_await vod_sql::database(m_state);
    co_return co_await conn->run<QSet<QString>>([sourceId](SqliteDb& db) {
        auto st = db.prepare("SELECT id FROM vod_items WHERE source_id = ?");
        st.bind(1, sourceId);
        QSet<QString> out;
        while (st.step())
            out.insert(st.columnValue(0).textForm());
        return out;
    });
}

QCoro::Task<QSet<QString>> VodCatalogDb::listSourceIds() {
    auto conn = co_await vod_sql::database(m_state);
    co_return co_await conn->run<QSet<QString>>([](SqliteDb& db) {
        auto st = db.prepare("SELECT DISTINCT source_id AS s FROM vod_items WHERE source_id IS NOT NULL AND "
                             "source_id != '' AND kind IN ('vod', 'series')");
        QSet<QString> out;
        while (st.step()) {
            const QString s = text::trim(st.columnValue(0).textForm());
            if (!s.isEmpty()) out.insert(s);
        }
        return out;
    });
}

QCoro::Task<bool> VodCatalogDb::hasItems() {
    auto conn = co_await vod_sql::database(m_state);
    co_return co_await conn->run<bool>(
        [](SqliteDb& db) { return !db.queryValue("SELECT 1 AS x FROM vod_items LIMIT 1").isNull(); });
}

QCoro::Task<> VodCatalogDb::storeCachedItemCount(int64_t count) {
    co_await setMeta(QStringLiteral("item_count"), QString::number(count));
}

QCoro::Task<std::optional<int64_t>> VodCatalogDb::cachedItemCount() {
    const auto v = co_await getMeta(QStringLiteral("item_count"));
    if (!v || v->isEmpty()) co_return std::nullopt;
    bool ok = false;
    const int64_t n = v->toLongLong(&ok);
    if (!ok) co_return std::nullopt;
    co_return n;
}

} // namespace zelv
