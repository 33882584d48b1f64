#pragma once

// Shared by the live channel database tests: rows, a database in a temporary profile folder
// and direct reads of the file.

#include "storage/live/live_channel_db.h"
#include "storage/live/live_channel_db_plan.h"
#include "storage/live/live_streaming_merge.h"
#include "storage/sqlite/sqlite_db.h"

#include "storage/sqlite_rows.h"
#include "support/coro_test.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    QStringList column(const QString& sql) const { return firstColumn(*raw(), sql); }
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

// Rows for the checks that a listing carries what its channel stores: channels "s-0" on
// (stream ids 100 on, every other one adult), a later row of s-1 with other ids, a nameless
// channel, and listings of t-0 (another source's channel), of no id and of a missing channel.
struct ChannelIdsRows {
    QList<LiveChannelRow> rows;
    LiveChannelRow later;
    LiveChannelRow nameless;
    QStringList foreignListings{QStringLiteral("t-0"), QString(), QStringLiteral("missing")};

    explicit ChannelIdsRows(int count) : rows(liveRows(QStringLiteral("s"), count, QStringLiteral("Chan"))) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            rows[i].streamId = QString::number(100 + i);
            rows[i].isAdult = i % 2;
        }
        later = rows[1];
        later.streamId = QStringLiteral("9001");
        later.channelId = QStringLiteral("c-9001");
        later.isAdult = 0;
        nameless =
            liveRow(QString(), QStringLiteral("Nameless"), QStringLiteral("s"), QStringLiteral("Group 1"));
        nameless.streamId = QStringLiteral("9002");
    }

    // After a write of them over source "t" (liveRows "t", 3), every listing holds its
    // channel's stored ids: the later row's, another source's, or none.
    static void expectStored(const LiveFixture& f) {
        const QString copies = QStringLiteral(
            "SELECT IFNULL(stream_id, '-') || '/' || IFNULL(channel_id, '-') || '/' || is_adult "
            "FROM live_listings WHERE id = ");
        const std::pair<const char*, const char*> expected[] = {
            {"'s-1'", "9001/c-9001/0"}, {"'s-2'", "102/-/0"}, {"'s-3'", "103/-/1"},
            {"'t-0'", "0/-/0"},         {"''", "-/-/0"},      {"'missing'", "-/-/0"},
        };
        for (const auto& [id, ids] : expected)
            EXPECT_EQ(f.column(copies + QString::fromLatin1(id)), QStringList{QString::fromLatin1(ids)})
                << id;
        EXPECT_EQ(
            f.value(QStringLiteral(
                "SELECT COUNT(*) FROM live_listings l LEFT JOIN live_channels c ON c.id = l.id WHERE "
                "l.stream_id IS NOT c.stream_id OR l.channel_id IS NOT c.channel_id OR l.is_adult IS NOT "
                "IFNULL(c.is_adult, 0)")),
            0);
    }
};

} // namespace zelv::test
