#include "storage/live/live_channel_db_plan.h"

#include "base/json.h"
#include "base/text.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "models/iptv/channel_quality.h"
#include "models/iptv/iptv_search_query.h"

#include <QCryptographicHash>

#include <algorithm>

namespace zelv {

namespace {

constexpr qsizetype kScopeAllNamesUpTo = 512;
constexpr qsizetype kWorkerFrom = 400;

std::optional<QString> nonEmpty(const std::optional<QString>& v) {
    if (!v || v->isEmpty()) return std::nullopt;
    return v;
}

void addField(QCryptographicHash& h, const QString& v) {
    h.addData(QByteArrayView("\t", 1));
    h.addData(v.toUtf8());
}
void addField(QCryptographicHash& h, const std::optional<QString>& v) {
    // An absent value and an empty text differ: both can be stored.
    if (v)
        addField(h, *v);
    else
        h.addData(QByteArrayView("\t\x01", 2));
}
void addField(QCryptographicHash& h, int64_t v) {
    addField(h, QString::number(v));
}

void addRow(QCryptographicHash& h, const LiveChannelRow& r) {
    h.addData(QByteArrayView("\n", 1));
    addField(h, r.id);
    addField(h, r.sourceId);
    addField(h, r.title);
    addField(h, r.playUrl);
    addField(h, r.origin);
    addField(h, r.thumbnailUrl);
    addField(h, r.groupName);
    addField(h, r.channelId);
    addField(h, r.channelName);
    addField(h, r.streamId);
    addField(h, r.epgChannelId);
    addField(h, r.serverItemId);
    addField(h, r.catchupDays);
    addField(h, r.httpHeadersJson);
    addField(h, r.isAdult != 0 ? int64_t(1) : int64_t(0));
}

template <typename Map> QStringList sortedKeys(const Map& m) {
    QStringList keys = m.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The guide names and the source's own preferred variants: both shape the listings.
void addInputs(QCryptographicHash& h, const LiveEpgDisplayNames& names,
               const LivePreferredQualities& preferred, const QString& sourceId) {
    if (!names.isEmpty()) {
        h.addData(QByteArrayView("\nnames", 6));
        for (const QString& k : sortedKeys(names)) {
            addField(h, k);
            addField(h, names.value(k));
        }
    }
    const QString prefix = sourceId + u'|';
    QStringList mine;
    for (auto it = preferred.cbegin(); it != preferred.cend(); ++it)
        if (sourceId.isEmpty() || it.key().startsWith(prefix)) mine.append(it.key());
    if (!mine.isEmpty()) {
        std::sort(mine.begin(), mine.end());
        h.addData(QByteArrayView("\npreferred", 10));
        for (const QString& k : mine) {
            addField(h, k);
            addField(h, preferred.value(k));
        }
    }
}

QString finishDigest(QCryptographicHash& h) {
    return QString::fromLatin1(h.result().toHex());
}

} // namespace

LiveChannelRow packLiveChannelRow(const MediaItem& item) {
    LiveChannelRow r;
    r.id = item.id();
    r.sourceId = item.sourceId().value_or(QString());
    r.title = item.title();
    r.playUrl = item.playUrl();
    r.origin = toName(item.origin());
    r.thumbnailUrl = item.thumbnailUrl();
    r.groupName = item.group();
    r.channelId = item.channelId();
    r.channelName = item.channelName();
    r.streamId = item.streamId();
    r.epgChannelId = item.epgChannelId();
    r.serverItemId = item.serverItemId();
    r.catchupDays = item.catchupDays();
    if (!item.httpHeaders().isEmpty()) {
        JsonWriter w;
        w.beginObject();
        for (const auto& [name, value] : item.httpHeaders())
            w.field(name.toStdString(), value);
        w.endObject();
        r.httpHeadersJson = QString::fromStdString(w.take());
    }
    r.isAdult = item.isAdult() ? 1 : 0;
    return r;
}

QCoro::Task<QList<LiveChannelRow>> packLiveChannelRowsYielding(QList<MediaItem> items) {
    auto pack = [](const MediaItem& i) { return packLiveChannelRow(i); };
    co_return co_await mapYielding(std::move(items), pack, QStringLiteral("live-pack-rows"));
}

LiveEpgDisplayNames scopedEpgDisplayNamesForPacked(const QList<LiveChannelRow>& rows,
                                                   const LiveEpgDisplayNames& names) {
    if (rows.isEmpty() || names.isEmpty()) return {};
    if (names.size() <= kScopeAllNamesUpTo) return names;
    LiveEpgDisplayNames out;
    for (const LiveChannelRow& r : rows) {
        if (!r.epgChannelId) continue;
        const QString id = text::trim(*r.epgChannelId);
        if (id.isEmpty()) continue;
        const auto it = names.constFind(id);
        if (it != names.cend()) out.insert(id, *it);
    }
    return out;
}

QString liveIndexFingerprint(const QList<LiveChannelRow>& rows, const LiveEpgDisplayNames& scopedNames) {
    if (rows.isEmpty()) return QStringLiteral("0");
    return QString::number(rows.size()) + u'|' + rows.first().id + u'|' + rows.last().id + u'|' +
           QString::number(scopedNames.size());
}

QString liveContentFingerprint(const QList<LiveChannelRow>& rows, const LiveEpgDisplayNames& scopedNames,
                               const LivePreferredQualities& preferred, const QString& sourceId) {
    if (rows.isEmpty()) return QStringLiteral("0");
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QString::number(rows.size()).toUtf8());
    for (const LiveChannelRow& r : rows)
        addRow(h, r);
    addInputs(h, scopedNames, preferred, sourceId);
    return finishDigest(h);
}

QCoro::Task<QString> liveContentFingerprintAsync(QList<LiveChannelRow> rows, LiveEpgDisplayNames scopedNames,
                                                 LivePreferredQualities preferred, QString sourceId) {
    if (rows.size() < kWorkerFrom) co_return liveContentFingerprint(rows, scopedNames, preferred, sourceId);
    auto fn = [rows = std::move(rows), scopedNames = std::move(scopedNames), preferred = std::move(preferred),
               sourceId = std::move(sourceId)] {
        return liveContentFingerprint(rows, scopedNames, preferred, sourceId);
    };
    co_return co_await zelvCompute(std::move(fn), QStringLiteral("live-fingerprint"));
}

MediaItem familyItemFromRow(const LiveChannelRow& row) {
    MediaItem::Data d;
    d.id = row.id;
    d.title = row.title.isEmpty() ? row.id : row.title;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::iptvXtream;
    d.group = row.groupName;
    if (!row.sourceId.isEmpty()) d.sourceId = row.sourceId;
    d.streamId = row.streamId;
    d.epgChannelId = row.epgChannelId;
    d.channelName = row.channelName;
    d.catchupDays = row.catchupDays;
    return MediaItem(std::move(d));
}

LiveIngestPlan buildLiveIngestPlan(QList<LiveChannelRow> rows, const LiveEpgDisplayNames& epgNames,
                                   const LivePreferredQualities& preferred, const QString& sourceId) {
    LiveIngestPlan plan;
    if (rows.isEmpty()) {
        plan.contentFingerprint = QStringLiteral("0");
        plan.indexFingerprint = QStringLiteral("0");
        return plan;
    }
    const LiveEpgDisplayNames names = scopedEpgDisplayNamesForPacked(rows, epgNames);

    // Families in order of first appearance; lone channels keep their place among them.
    struct Slot {
        qsizetype row = -1;  // a lone channel
        QString familyKey{}; // or a family
    };
    QList<Slot> order;
    QSet<QString> loneSeen;
    QHash<QString, QList<qsizetype>> members; // family key → row indexes
    QHash<QString, QString> familyById;
    QList<MediaItem> items;
    items.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const LiveChannelRow& r = rows.at(i);
        items.append(familyItemFromRow(r));
        if (r.id.isEmpty()) continue; // stored, but never listed
        std::optional<QString> official;
        if (r.epgChannelId) {
            const QString epg = text::trim(*r.epgChannelId);
            const auto it = epg.isEmpty() ? names.cend() : names.constFind(epg);
            if (it != names.cend()) {
                const QString name = text::trim(*it);
                if (!name.isEmpty()) official = name;
            }
        }
        const std::optional<QString> key = ChannelQuality::preferenceKey(items.last(), official);
        if (!key) {
            if (!loneSeen.contains(r.id)) {
                loneSeen.insert(r.id);
                order.append(Slot{i, {}});
            }
            continue;
        }
        auto it = members.find(*key);
        if (it == members.end()) {
            it = members.insert(*key, {});
            order.append(Slot{-1, *key});
        }
        it->append(i);
        familyById.insert(r.id, *key);
    }
    for (auto it = members.begin(); it != members.end(); ++it)
        std::sort(it->begin(), it->end(), [&items](qsizetype a, qsizetype b) {
            return ChannelQuality::compareVariants(items.at(a), items.at(b)) < 0;
        });

    QHash<QString, qsizetype> rowById;
    for (qsizetype i = 0; i < rows.size(); ++i)
        rowById.insert(rows.at(i).id, i);

    for (const Slot& slot : order) {
        qsizetype shown = slot.row;
        int64_t count = 1;
        std::optional<QString> familyKey;
        int64_t catchup = 0;
        if (slot.row >= 0) {
            const QString& id = rows.at(slot.row).id;
            shown = rowById.value(id, slot.row);
            if (const auto f = familyById.constFind(id); f != familyById.cend()) familyKey = *f;
        } else {
            const QList<qsizetype>& family = members.value(slot.familyKey);
            if (family.isEmpty()) continue;
            const QString& firstId = rows.at(family.first()).id;
            count = family.size();
            familyKey = familyById.value(firstId, slot.familyKey);
            shown = rowById.value(firstId, family.first());
        }
        const QList<qsizetype> family = familyKey ? members.value(*familyKey) : QList<qsizetype>();
        if (familyKey && !family.isEmpty()) {
            const auto pref = preferred.constFind(*familyKey);
            if (pref != preferred.cend()) {
                for (qsizetype m : family)
                    if (rows.at(m).streamId.value_or(QString()) == *pref) {
                        shown = rowById.value(rows.at(m).id, m);
                        break;
                    }
            }
        }
        const LiveChannelRow& s = rows.at(shown);
        catchup = s.catchupDays;
        for (qsizetype m : family)
            catchup = std::max(catchup, rows.at(rowById.value(rows.at(m).id, m)).catchupDays);
        const QString base = ChannelQuality::baseTitle(s.title);
        plan.listings.append(LiveListingRow{
            .id = s.id,
            .sourceId = sourceId,
            .groupName = nonEmpty(s.groupName),
            .familyKey = familyKey,
            .variantCount = count,
            .sortTitle = s.title.toLower(),
            .searchTitle = IptvSearchQuery::hay({.title = base.isEmpty() ? s.title : base,
                                                 .channelName = nonEmpty(s.channelName),
                                                 .group = nonEmpty(s.groupName),
                                                 .streamId = nonEmpty(s.streamId),
                                                 .channelId = nonEmpty(s.channelId),
                                                 .epgChannelId = nonEmpty(s.epgChannelId)}),
            .catchupDays = catchup,
        });
    }
    for (const Slot& slot : order) {
        if (slot.row >= 0) continue;
        const QList<qsizetype>& family = members.value(slot.familyKey);
        for (qsizetype rank = 0; rank < family.size(); ++rank)
            plan.variants.append(LiveVariantRow{slot.familyKey, rows.at(family.at(rank)).id, rank});
    }
    plan.indexFingerprint = liveIndexFingerprint(rows, names);
    plan.contentFingerprint = liveContentFingerprint(rows, names, preferred, sourceId);
    plan.channels = std::move(rows);
    return plan;
}

QCoro::Task<LiveIngestPlan> buildLiveIngestPlanInIsolate(QList<LiveChannelRow> rows,
                                                         LiveEpgDisplayNames epgNames,
                                                         LivePreferredQualities preferred, QString sourceId) {
    UiStallWatchdog::PhaseScope phase(QStringLiteral("live-ingest"));
    if (rows.size() < kWorkerFrom)
        co_return buildLiveIngestPlan(std::move(rows), epgNames, preferred, sourceId);
    auto fn = [rows = std::move(rows), epgNames = std::move(epgNames), preferred = std::move(preferred),
               sourceId = std::move(sourceId)]() mutable {
        return buildLiveIngestPlan(std::move(rows), epgNames, preferred, sourceId);
    };
    co_return co_await zelvCompute(std::move(fn), QStringLiteral("live-ingest"));
}

} // namespace zelv
