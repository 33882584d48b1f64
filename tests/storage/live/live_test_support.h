#pragma once

// Shared by the live channel database tests: rows, a database in a temporary profile folder
// and direct reads of the file.

#include "storage/live/live_channel_db.h"
#include "storage/live/live_channel_db_plan.h"
#include "storage/live/live_streaming_merge.h"
#include "storage/sqlite/sqlite_db.h"

#include "support/coro_test.h"

#include <QDir>
#include <QTemporaryDir>

namespace zelv::test {

inline LiveChannelRow liveRow(const QString& id, const QString& title, const QString& source,
                              std::optional<QString> group = std::nullopt) {
    LiveChannelRow r;
    r.id = id;
    r.sourceId = source;
    r.title = title;
    r.playUrl = u"http://live.invalid/" + id;
    r.origin = QStringLiteral("iptvM3u");
    r.groupName = std::move(group);
    return r;
}

// count channels "<source>-<i>" titled prefix + " n" + i (no number reads as a quality tag, so
// each channel is a family of its own), in `groups` groups, stream id i.
inline QList<LiveChannelRow> liveRows(const QString& source, int count, const QString& prefix, int first = 0,
                                      int groups = 10) {
    QList<LiveChannelRow> rows;
    rows.reserve(count);
    for (int i = first; i < first + count; ++i) {
        LiveChannelRow r = liveRow(source + u'-' + QString::number(i), prefix + u" n" + QString::number(i),
                                   source, u"Group " + QString::number(i % groups));
        r.streamId = QString::number(i);
        rows.append(r);
    }
    return rows;
}

inline LiveIngestPlan planOf(const QList<LiveChannelRow>& rows, const QString& source,
                             const LiveEpgDisplayNames& names = {},
                             const LivePreferredQualities& preferred = {}) {
    return buildLiveIngestPlan(rows, names, preferred, source);
}

struct LiveFixture {
    QTemporaryDir dir;
    FakeClock clock{DateTime::utc(2024, 3, 1, 12)};
    std::unique_ptr<LiveChannelDb> db =
        std::make_unique<LiveChannelDb>(QStringLiteral("p1"), dir.path(), &clock);

    QString path() const { return QDir(dir.path()).filePath(LiveChannelDb::kFileName); }
    std::unique_ptr<SqliteDb> raw() const { return SqliteDb::open(path()); }
    int64_t value(const QString& sql, const QList<SqliteValue>& values = {}) const {
        const QByteArray utf8 = sql.toUtf8();
        return raw()->queryValue(std::string_view(utf8.constData(), size_t(utf8.size())), values).toInt();
    }
    int64_t count(const char* table, const QString& where = QStringLiteral("1")) const {
        return value(u"SELECT COUNT(*) FROM " + QString::fromLatin1(table) + u" WHERE " + where);
    }
    std::optional<QString> meta(const QString& key) const {
        const auto v = raw()->queryValue("SELECT value FROM live_meta WHERE key = ?", {key});
        if (v.isNull()) return std::nullopt;
        return v.text();
    }
    QStringList column(const QString& sql) const {
        auto r = raw();
        const QByteArray utf8 = sql.toUtf8();
        auto st = r->prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
        QStringList out;
        while (st.step())
            out.append(st.columnValue(0).textForm());
        return out;
    }
    // Writes a source whole from its rows.
    void replace(const QList<LiveChannelRow>& rows, const QString& source) {
        runTask(db->replaceSourceLivePacked(rows, {}, {}, source));
    }
    QList<LiveListingEntry> page(LivePageQuery q) { return runTask(db->pageListings(std::move(q))); }
    static QStringList ids(const QList<LiveListingEntry>& entries) {
        QStringList out;
        for (const auto& e : entries)
            out.append(e.item.id());
        return out;
    }
    static QStringList ids(const QList<MediaItem>& items) {
        QStringList out;
        for (const auto& i : items)
            out.append(i.id());
        return out;
    }
};

} // namespace zelv::test
