// Writes of the live channel database outside the streaming merge: whole sources, single
// groups, freshness stamps, the migration from the old catalogue, pruning and the family
// re-index.

#include "base/text.h"
#include "foundation/async/ui_yield.h"
#include "storage/live/live_channel_db_p.h"
#include "storage/live/live_channel_db_plan.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_transaction.h"

#include <algorithm>

namespace zelv {

namespace {

// Source and group writes fingerprint the incoming rows, compare the result with the one kept in
// live_meta, and only on a difference build an ingest plan and hand it to live_sql::writePlan. The
// Swap passed along names the source or group being replaced and carries the meta entries that
// belong to the write. Time stamps kept beside the fingerprints tell whether a group or source is
// older than a day. Pruning deletes a source's meta together with its rows, since a leftover
// fingerprint would make a later import look unchanged. The family_key_logic marker records which
// key logic the rows were indexed with; the re-index sets it last.
constexpr int64_t kDayMicros = 86'400'000'000;

// State and key are taken by value because the coroutine can suspend: its frame then owns both,
// where references could dangle.
QCoro::Task<std::optional<QString>> metaOnWriter(std::shared_ptr<LiveChannelDb::State> state, QString key) {
    auto conn = co_await live_sql::writer(state);
    co_return co_await conn->run<std::optional<QString>>(
        [key](SqliteDb& db) { return live_sql::kMeta.get(db, key); });
}

QCoro::Task<> setMetaOnWriter(std::shared_ptr<LiveChannelDb::State> state, QString key, QString value) {
    auto conn = co_await live_sql::writer(state);
    co_await conn->exec([key, value](SqliteDb& db) { live_sql::kMeta.set(db, key, value); });
}

// Gives nullopt for a missing, empty or unparseable stamp, so each caller decides what an unknown
// age means. A stamp ahead of the clock gives a negative age.
std::optional<int64_t> stampAgeMicros(const std::optional<QString>& stamp, const Clock& clock) {
    if (!stamp || stamp->isEmpty()) return std::nullopt;
    const std::optional<DateTime> at = DateTime::parse(*stamp);
    if (!at) return std::nullopt;
    return clock.nowUtc().micros() - at->micros();
}

// Meta keys of a source: its fingerprints and stamps, and those of its groups.
void deleteSourceMeta(SqliteDb& db, const QString& sourceId) {
    const QString enc = LiveChannelDb::encodeKeyPart(sourceId);
    // The two source-level keys are known in full and match exactly. Group keys vary with the
    // group name, so they are matched by prefix below; substr compares literally, where LIKE would
    // treat '%' and '_' as wildcards. No transaction is opened here: the caller's covers these
    // deletes.
    db.run("DELETE FROM live_meta WHERE key = ? OR key = ?",
           {LiveChannelDb::sourceFpMetaKey(sourceId), LiveChannelDb::sourceLiveDumpAtMetaKey(sourceId)});
    // Encoded ids hold no ':', so these prefixes name the source's group keys only.
    for (const QString& prefix : {QString(u"gfp:" + enc + u':'), QString(u"gfilled:" + enc + u':')})
        db.run("DELETE FROM live_meta WHERE substr(key, 1, ?) = ?", {int64_t(prefix.size()), prefix});
}

QSet<QString> readSourceIds(SqliteDb& db) {
    QSet<QString> out;
    auto st = db.prepare("SELECT DISTINCT source_id AS s FROM live_channels WHERE source_id IS NOT NULL AND "
                         "source_id != ''");
    while (st.step()) {
        // An id made only of whitespace passes the SQL filter, trims to empty and is left out.
        const QString id = text::trim(st.columnValue(0).textForm());
        if (!id.isEmpty()) out.insert(id);
    }
    return out;
}

} // namespace

QCoro::Task<bool> LiveChannelDb::replaceSourceLive(QList<MediaItem> items,
                                                   LiveEpgDisplayNames epgDisplayNames,
                                                   LivePreferredQualities preferredLiveQualities,
                                                   QString sourceId) {
    QList<LiveChannelRow> rows = co_await packLiveChannelRowsYielding(std::move(items));
    co_return co_await replaceSourceLivePacked(std::move(rows), std::move(epgDisplayNames),
                                               std::move(preferredLiveQualities), std::move(sourceId));
}

// Returns true after a write and false when the stored fingerprint already matches. With a plan
// given, rows, names and qualities are not looked at, so the plan must have been built for this
// same sourceId and content.
QCoro::Task<bool> LiveChannelDb::replaceSourceLivePacked(QList<LiveChannelRow> rows,
                                                         LiveEpgDisplayNames epgDisplayNames,
                                                         LivePreferredQualities preferredLiveQualities,
                                                         QString sourceId,
                                                         std::optional<LiveIngestPlan> plan) {
    auto state = m_state;
    // A given plan carries its fingerprint: the rows are not walked again on this thread.
    LiveEpgDisplayNames scoped;
    QString fp;
    if (plan) {
        fp = plan->contentFingerprint;
    } else {
        scoped = scopedEpgDisplayNamesForPacked(rows, epgDisplayNames);
        // The rows are not moved here because building the plan below still consumes them.
        // Fingerprint and plan get the same scoped names.
        fp = co_await liveContentFingerprintAsync(rows, scoped, preferredLiveQualities, sourceId);
    }
    const std::optional<QString> stored = co_await metaOnWriter(state, sourceFpMetaKey(sourceId));
    // A source without a stored fingerprint compares unequal to any value, so its first import
    // goes on to the write.
    if (stored == fp) co_return false;
    if (!plan) {
        plan =
            co_await buildLiveIngestPlanInIsolate(std::move(rows), scoped, preferredLiveQualities, sourceId);
    }
    live_sql::Swap swap{.sourceId = sourceId, .replaceListings = true, .pruneChannels = true};
    // The fingerprint travels with the rows instead of being stored beforehand: if it were stored
    // first and the write then failed, the next identical delivery would be skipped. The entries
    // are filled in before the plan is moved away below.
    swap.meta.append({sourceFpMetaKey(sourceId), fp});
    swap.meta.append({QStringLiteral("fingerprint"), plan->indexFingerprint});
    swap.meta.append({QStringLiteral("family_key_logic"), kFamilyKeyLogic});
    co_await live_sql::writePlan(state, std::move(*plan), std::move(swap), true);
    co_return true;
}

QCoro::Task<LiveGroupUpsertResult>
LiveChannelDb::upsertSourceGroupLivePacked(QList<LiveChannelRow> rows, LiveEpgDisplayNames epgDisplayNames,
                                           QString groupName, LivePreferredQualities preferredLiveQualities,
                                           QString sourceId) {
    auto state = m_state;
    const int64_t listed = co_await countListingsInGroup(groupName, sourceId);
    // An empty delivery never clears a group: with 40 listings stored the result is keptExisting,
    // with none it is unchanged.
    if (rows.isEmpty())
        co_return listed > 0 ? LiveGroupUpsertResult::keptExisting : LiveGroupUpsertResult::unchanged;

    const LiveEpgDisplayNames scoped = scopedEpgDisplayNamesForPacked(rows, epgDisplayNames);
    const QString fp = co_await liveContentFingerprintAsync(rows, scoped, preferredLiveQualities, sourceId);
    const QString fpKey = groupFpMetaKey(sourceId, groupName);
    const std::optional<QString> stored = co_await metaOnWriter(state, fpKey);
    // A matching fingerprint is not enough by itself: a group whose listings are gone must be
    // written again even if the same rows arrive.
    if (listed > 0 && stored == fp) {
        co_await touchGroupFilled(groupName, sourceId);
        co_return LiveGroupUpsertResult::unchanged;
    }
    // An equal fingerprint has already returned, so a stored one here is a different one. With 12
    // listings and stored "A" against new "B" the group is rewritten; with 12 listings and nothing
    // stored, the contents are compared below.
    bool rewrite = listed == 0 || stored.has_value();
    if (!rewrite) {
        auto conn = co_await live_sql::database(state);
        QList<LiveChannelRow> current =
            co_await conn->run<QList<LiveChannelRow>>([sourceId, groupName](SqliteDb& db) {
                // IFNULL lets an empty group name match channels stored with a NULL group.
                return live_sql::selectChannelRows(
                    db,
                    u"SELECT " + QString::fromLatin1(live_sql::kChannelColumns) +
                        u" FROM live_channels WHERE source_id = ? AND IFNULL(group_name, '') = ? ORDER BY id",
                    {sourceId, groupName});
            });
        // Listings were counted but no channel row carries this group name, so there is nothing to
        // compare with.
        if (current.isEmpty()) {
            rewrite = true;
        } else {
            // The stored order is not the delivered one: both sides are compared by id.
            QList<LiveChannelRow> sorted = rows;
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const LiveChannelRow& a, const LiveChannelRow& b) { return a.id < b.id; });
            // This fingerprint serves the comparison only. The one stored later is fp, taken over
            // the delivered order, because the next delivery is checked in that order.
            const QString given = co_await liveContentFingerprintAsync(std::move(sorted), scoped,
                                                                       preferredLiveQualities, sourceId);
            rewrite = co_await liveContentFingerprintAsync(std::move(current), scoped, preferredLiveQualities,
                                                           sourceId) != given;
        }
    }
    if (!rewrite) {
        // The stored rows already equal the delivery, so only the fingerprint is recorded. The
        // next identical delivery then stops at the first check without reading the rows back.
        co_await setMetaOnWriter(state, fpKey, fp);
        co_await touchGroupFilled(groupName, sourceId);
        co_return LiveGroupUpsertResult::unchanged;
    }
    // The plan comes first: a failure to build it writes nothing.
    LiveIngestPlan plan =
        co_await buildLiveIngestPlanInIsolate(std::move(rows), scoped, preferredLiveQualities, sourceId);
    // With the group set, the swap is limited to this group of the source.
    live_sql::Swap swap{
        .sourceId = sourceId, .group = groupName, .replaceListings = true, .pruneChannels = true};
    swap.meta.append({QStringLiteral("family_key_logic"), kFamilyKeyLogic});
    swap.meta.append({fpKey, fp});
    // The filled stamp goes with the write, so this path needs no separate touchGroupFilled.
    swap.meta.append({groupFilledMetaKey(sourceId, groupName), live_sql::nowStamp(*state->clock)});
    co_await live_sql::writePlan(state, std::move(plan), std::move(swap), true);
    co_return LiveGroupUpsertResult::written;
}

QCoro::Task<> LiveChannelDb::touchGroupFilled(QString groupName, QString sourceId) {
    co_await setMetaOnWriter(m_state, groupFilledMetaKey(sourceId, groupName),
                             live_sql::nowStamp(*m_state->clock));
}

// An existing stamp stays even when it is old: a group filled 30 hours ago remains stale after
// this call.
QCoro::Task<> LiveChannelDb::touchGroupFilledIfMissing(QString groupName, QString sourceId) {
    const std::optional<QString> stamp =
        co_await metaOnWriter(m_state, groupFilledMetaKey(sourceId, groupName));
    if (stamp && !stamp->isEmpty()) co_return;
    co_await touchGroupFilled(groupName, sourceId);
}

QCoro::Task<bool> LiveChannelDb::groupIsStale(QString groupName, QString sourceId) {
    const std::optional<QString> stamp = co_await getMeta(groupFilledMetaKey(sourceId, groupName));
    const std::optional<int64_t> age = stampAgeMicros(stamp, *m_state->clock);
    // A group with no readable stamp is not stale. The limit is exclusive: 25 hours, or
    // 90,000,000,000 microseconds, is stale, while exactly 86,400,000,000 is not.
    co_return age&&* age > kDayMicros;
}

QCoro::Task<> LiveChannelDb::touchSourceLiveDumpAt(QString sourceId) {
    co_await setMetaOnWriter(m_state, sourceLiveDumpAtMetaKey(sourceId), live_sql::nowStamp(*m_state->clock));
}

// Not a pure read: it may write a first stamp. Without a stored source fingerprint the answer is
// false, whatever the stamp says.
QCoro::Task<bool> LiveChannelDb::sourceLiveDumpIsFresh(QString sourceId) {
    const std::optional<QString> fp = co_await getMeta(sourceFpMetaKey(sourceId));
    if (!fp || fp->isEmpty()) co_return false;
    const std::optional<QString> stamp = co_await getMeta(sourceLiveDumpAtMetaKey(sourceId));
    // A source with a fingerprint but no stamp counts as fresh, and its day starts now.
    if (!stamp || stamp->isEmpty()) {
        co_await touchSourceLiveDumpAt(sourceId);
        co_return true;
    }
    const std::optional<int64_t> age = stampAgeMicros(stamp, *m_state->clock);
    // An unparseable stamp gives no age and so counts as not fresh, which leads to a new dump
    // rather than to trusting old data.
    co_return age&&* age <= kDayMicros;
}

QCoro::Task<> LiveChannelDb::migrateFromMediaItems(QList<MediaItem> items,
                                                   LiveEpgDisplayNames epgDisplayNames,
                                                   LivePreferredQualities preferredLiveQualities) {
    if (items.isEmpty()) co_return;
    // QHash has no stable order, so the first-seen order is kept apart. Items from sources A, B, A
    // give the order A, B, with two items under A.
    QStringList order;
    QHash<QString, QList<MediaItem>> bySource;
    for (const MediaItem& item : items) {
        const QString key =
            item.sourceId() && !item.sourceId()->isEmpty() ? *item.sourceId() : LiveChannelDb::kUnknownSource;
        auto it = bySource.find(key);
        if (it == bySource.end()) {
            order.append(key);
            it = bySource.insert(key, {});
        }
        it->append(item);
    }
    for (const QString& source : order) {
        co_await replaceSourceLive(bySource.value(source), epgDisplayNames, preferredLiveQualities, source);
    }
    // Set here as well because replaceSourceLive writes no marker when it finds a source
    // unchanged.
    co_await setMetaOnWriter(m_state, QStringLiteral("family_key_logic"), kFamilyKeyLogic);
}

// Returns the ids that were removed. An empty known set means that every stored source is unknown.
QCoro::Task<QSet<QString>> LiveChannelDb::pruneUnknownSources(QSet<QString> knownSourceIds) {
    const QSet<QString> stored = co_await listSourceIds();
    QSet<QString> unknown;
    for (const QString& id : stored)
        if (!knownSourceIds.contains(id)) unknown.insert(id);
    if (unknown.isEmpty()) co_return unknown;
    auto conn = co_await live_sql::writer(m_state);
    co_await conn->exec([knownSourceIds, unknown](SqliteDb& db) {
        SqliteTransaction tx(db);
        live_sql::finishSearchIndexes(db);
        // This branch also removes rows with an empty or NULL source_id. The other branch keeps
        // them: '' is excluded explicitly, and NULL NOT IN (...) is never true.
        if (knownSourceIds.isEmpty()) {
            db.exec("DELETE FROM live_variants; DELETE FROM live_listings; DELETE FROM live_channels;");
        } else {
            QList<SqliteValue> values;
            QStringList marks;
            // Two known ids give "?,?"; the ids are bound as values and never become part of the
            // SQL text.
            for (const QString& id : knownSourceIds) {
                values.append(id);
                marks.append(QStringLiteral("?"));
            }
            const QString in = marks.join(u',');
            const QString variants = u"DELETE FROM live_variants WHERE channel_id IN (SELECT id FROM "
                                     u"live_channels WHERE source_id NOT IN (" +
                                     in + u") AND source_id != '')";
            const QString listings =
                u"DELETE FROM live_listings WHERE source_id NOT IN (" + in + u") AND source_id != ''";
            const QString channels =
                u"DELETE FROM live_channels WHERE source_id NOT IN (" + in + u") AND source_id != ''";
            // Variants must go first, since they find their source through live_channels; once the
            // channels are deleted the subquery would match nothing. The text changes with the
            // number of ids, hence the uncached prepare.
            for (const QString& sql : {variants, listings, channels})
                db.prepareUncached(sql.toStdString()).bindAll(values).run();
        }
        // A re-added source syncs fully: its fingerprints and stamps go with its rows.
        for (const QString& id : unknown)
            deleteSourceMeta(db, id);
        tx.commit();
    });
    co_return unknown;
}

QCoro::Task<QSet<QString>> LiveChannelDb::listSourceIds() {
    auto conn = co_await live_sql::database(m_state);
    co_return co_await conn->run<QSet<QString>>([](SqliteDb& db) { return readSourceIds(db); });
}

QCoro::Task<bool> LiveChannelDb::needsFamilyKeyReindex() {
    const std::optional<QString> logic = co_await getMeta(QStringLiteral("family_key_logic"));
    // A missing marker differs from the current logic too, so an unmarked database asks for a
    // re-index.
    co_return logic != kFamilyKeyLogic;
}

// Rebuilds the plan of each source from its stored channel rows, without a new delivery. If it
// stops midway the marker is not updated, and a later run starts over from the first source.
QCoro::Task<> LiveChannelDb::reindexFamilyKeys(LiveEpgDisplayNames epgDisplayNames,
                                               LivePreferredQualities preferredLiveQualities) {
    auto state = m_state;
    auto conn = co_await live_sql::writer(state);
    const QStringList sources = co_await conn->run<QStringList>([](SqliteDb& db) {
        QStringList out;
        auto st = db.prepare("SELECT DISTINCT source_id AS s FROM live_channels");
        while (st.step()) {
            // The id is kept untrimmed, unlike in readSourceIds, because the page query below
            // compares it with the stored value exactly.
            const QString id = st.columnValue(0).textForm();
            if (!id.isEmpty()) out.append(id);
        }
        return out;
    });
    for (const QString& source : sources) {
        QList<LiveChannelRow> rows;
        // Lies below the rowids SQLite assigns by itself, so the first page starts at the source's
        // first row.
        int64_t after = -1;
        for (;;) {
            // Pages by rowid: each page starts where the last ended, whatever changes meanwhile.
            using Page = std::pair<QList<LiveChannelRow>, int64_t>;
            // 1000 rows come as pages of 400, 400 and 200, and a fourth, empty page ends the loop.
            Page page = co_await conn->run<Page>([source, after](SqliteDb& db) {
                static const std::string sql =
                    std::string("SELECT rowid, ") + live_sql::kChannelColumns +
                    " FROM live_channels WHERE source_id = ? AND rowid > ? ORDER BY "
                    "rowid LIMIT 400";
                auto st = db.prepare(sql);
                st.bind(1, source).bind(2, after);
                Page page{{}, after};
                while (st.step()) {
                    page.second = st.columnInt(0);
                    // Column 0 is the rowid, so the channel columns start at 1.
                    page.first.append(live_sql::readChannelRow(st, 1));
                }
                return page;
            });
            if (page.first.isEmpty()) break;
            rows.append(page.first);
            after = page.second;
            co_await yieldAfterIsolateChunk();
        }
        // The source's rows may have been deleted since the list of sources was read.
        if (rows.isEmpty()) continue;
        LiveIngestPlan plan = co_await buildLiveIngestPlanInIsolate(std::move(rows), epgDisplayNames,
                                                                    preferredLiveQualities, source);
        // No fingerprint is put in the swap: the stored ones describe delivered content, which a
        // re-index does not change.
        live_sql::Swap swap{.sourceId = source, .replaceListings = true, .pruneChannels = false};
        co_await live_sql::writePlan(state, std::move(plan), std::move(swap), false);
    }
    co_await setMetaOnWriter(state, QStringLiteral("family_key_logic"), kFamilyKeyLogic);
}

} // namespace zelv
