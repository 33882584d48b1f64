#pragma once

// Shared by the catalogue tests: items, rows and direct reads of the database file.

#include "models/media_item.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/vod/vod_catalog_db.h"

#include "storage/sqlite_rows.h"
#include "support/coro_test.h"

#include <QDir>
#include <QTemporaryDir>

namespace zelv::test {

inline MediaItem vodItem(const QString& id, const QString& title, const QString& source,
                         std::optional<QString> group = std::nullopt, MediaKind kind = MediaKind::vod) {
    MediaItem::Data d;
    d.id = id;
    d.title = title;
    d.playUrl = u"http://example.invalid/" + id;
    d.kind = kind;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = source;
    d.group = std::move(group);
    return MediaItem(std::move(d));
}

inline QList<VodCatalogRow> vodRows(const QString& source, int count, const QString& titlePrefix,
                                    int firstId = 0, int groups = 10) {
    QList<VodCatalogRow> rows;
    rows.reserve(count);
    for (int i = firstId; i < firstId + count; ++i)
        rows.append(VodCatalogDb::packItem(vodItem(source + u"-" + QString::number(i),
                                                   titlePrefix + u" " + QString::number(i), source,
                                                   u"Group " + QString::number(i % groups))));
    return rows;
}

// `count` films of the source, then the sixth again with the title "Film again": a repeated id
// keeps its first place and takes its last row.
inline QList<VodCatalogRow> vodRowsWithARepeat(const QString& source, int count) {
    QList<VodCatalogRow> rows = vodRows(source, count, QStringLiteral("Film"));
    VodCatalogRow again = rows[5];
    again.title = QStringLiteral("Film again");
    rows.append(again);
    return rows;
}

// A catalogue in a temporary profile folder.
struct VodFixture {
    QTemporaryDir dir;
    std::unique_ptr<VodCatalogDb> db = std::make_unique<VodCatalogDb>(QStringLiteral("p1"), dir.path());
    QString path() const { return QDir(dir.path()).filePath(VodCatalogDb::kFileName); }

    // A direct connection of the test's own, for checks and for damage.
    std::unique_ptr<SqliteDb> raw() const { return SqliteDb::open(path()); }
    int64_t count(const QString& where = QStringLiteral("1"), const QList<SqliteValue>& values = {}) const {
        const QByteArray sql = (u"SELECT COUNT(*) FROM vod_items WHERE " + where).toUtf8();
        return raw()->queryValue(std::string_view(sql.constData(), size_t(sql.size())), values).toInt();
    }
    // The first column of every row the query gives, as text.
    QStringList column(const QString& sql) const { return firstColumn(*raw(), sql); }
    std::optional<QString> meta(const QString& key) const {
        const auto v = raw()->queryValue("SELECT value FROM vod_meta WHERE key = ?", {key});
        if (v.isNull()) return std::nullopt;
        return v.text();
    }
    QStringList titles(const QList<MediaItem>& items) const {
        QStringList out;
        for (const auto& i : items)
            out.append(i.title());
        return out;
    }
};

} // namespace zelv::test
