#include "models/iptv/live_channel_index_builder.h"

#include "base/text.h"
#include "models/iptv/channel_quality.h"

#include <algorithm>

namespace zelv {

MediaItem liveIndexItem(const LiveIndexRow& row) {
    MediaItem::Data d;
    d.id = row.id;
    d.title = row.title.isEmpty() ? row.id : row.title;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::iptvXtream;
    d.group = row.group;
    if (row.sourceId && !row.sourceId->isEmpty()) d.sourceId = row.sourceId;
    d.streamId = row.streamId;
    d.epgChannelId = row.epgChannelId;
    d.channelName = row.channelName;
    d.catchupDays = row.catchupDays;
    return MediaItem(std::move(d));
}

namespace {

// What the family rules read of one channel, borrowed from its row.
struct Channel {
    const LiveIndexRow* row;
    QString title; // the id when the row has none
};

} // namespace

LiveChannelIndex buildLiveChannelIndex(const QList<LiveIndexRow>& rows, const LiveIndexGuideNames& guideNames,
                                       const QString& fingerprint) {
    QList<Channel> channels;
    channels.reserve(rows.size());
    for (const LiveIndexRow& row : rows)
        if (!row.id.isEmpty()) channels.append(Channel{&row, row.title.isEmpty() ? row.id : row.title});
    LiveChannelIndex::Data out;
    out.fingerprint = fingerprint;

    // The listing order: a lone channel (its latest row) or a family, by first appearance.
    struct Slot {
        qsizetype item = -1; // a lone channel, or -1 for a family
        QString familyKey{};
        bool dropped = false; // the lone channel's id joined a family later
    };
    QList<Slot> order;
    QHash<QString, qsizetype> loneSlotById;
    QHash<QString, QString> familyById;
    QHash<QString, QList<qsizetype>> members;
    QHash<QString, qsizetype> latestById;
    // Sized once: growing four tables of 100,000 ids rehashes each of them many times.
    order.reserve(channels.size());
    loneSlotById.reserve(channels.size());
    familyById.reserve(channels.size());
    members.reserve(channels.size());
    latestById.reserve(channels.size());

    for (qsizetype i = 0; i < channels.size(); ++i) {
        const LiveIndexRow& item = *channels.at(i).row;
        const QString& id = item.id;
        latestById.insert(id, i);

        std::optional<QString> official;
        if (const auto& epg = item.epgChannelId; epg && !guideNames.isEmpty()) {
            const QString key = text::trim(*epg);
            const auto it = key.isEmpty() ? guideNames.cend() : guideNames.constFind(key);
            if (it != guideNames.cend()) {
                QString name = text::trim(*it);
                if (!name.isEmpty()) official = std::move(name);
            }
        }
        const std::optional<QString> key = ChannelQuality::preferenceKeyFor(
            item.sourceId, channels.at(i).title, item.channelName, item.epgChannelId, official);

        // A repeated id: the earlier row leaves its family; the later row stands.
        if (const auto prev = familyById.constFind(id); prev != familyById.cend()) {
            QList<qsizetype>& list = members[*prev];
            list.removeIf([&](qsizetype m) { return channels.at(m).row->id == id; });
            familyById.erase(prev);
        }
        if (!key) {
            const auto lone = loneSlotById.constFind(id);
            if (lone == loneSlotById.cend()) {
                loneSlotById.insert(id, order.size());
                order.append(Slot{i, {}, false});
            } else {
                order[*lone].item = i;
            }
            continue;
        }
        if (const auto lone = loneSlotById.constFind(id); lone != loneSlotById.cend()) {
            order[*lone].dropped = true;
            loneSlotById.erase(lone);
        }
        auto family = members.find(*key);
        if (family == members.end()) {
            family = members.insert(*key, {});
            order.append(Slot{-1, *key, false});
        }
        family->append(i);
        familyById.insert(id, *key);
    }

    for (qsizetype i = 0; i < channels.size(); ++i) {
        const QString& id = channels.at(i).row->id;
        if (latestById.value(id) != i) continue;
        if (const auto key = familyById.constFind(id); key != familyById.cend())
            out.familyByChannelId.insert(id, *key);
    }

    auto add = [&out](const LiveIndexRow& item, int64_t count) {
        out.allIds.append(item.id);
        out.variantCountById.insert(item.id, count);
        if (const auto& group = item.group) {
            const QString name = text::trim(*group);
            if (!name.isEmpty()) out.idsByGroup.slot(name).append(item.id);
        }
    };
    for (const Slot& slot : order) {
        if (slot.dropped) continue;
        if (slot.item >= 0) {
            add(*channels.at(slot.item).row, 1);
            continue;
        }
        QList<qsizetype>& list = members[slot.familyKey];
        std::sort(list.begin(), list.end(), [&channels](qsizetype a, qsizetype b) {
            return ChannelQuality::compareVariantTitles(channels.at(a).title, channels.at(b).title) < 0;
        });
        QStringList ids;
        ids.reserve(list.size());
        for (qsizetype m : list)
            ids.append(channels.at(m).row->id);
        // A family every member of which moved elsewhere keeps no place.
        if (ids.isEmpty()) continue;
        out.variantIdsByFamily.insert(slot.familyKey, ids);
        add(*channels.at(list.first()).row, ids.size());
    }
    return LiveChannelIndex(std::move(out));
}

LiveIndexRow liveIndexRowOfItem(const MediaItem& item) {
    return LiveIndexRow{.id = item.id(),
                        .title = item.title(),
                        .group = item.group(),
                        .sourceId = item.sourceId(),
                        .streamId = item.streamId(),
                        .epgChannelId = item.epgChannelId(),
                        .channelName = item.channelName(),
                        .catchupDays = item.catchupDays()};
}

LiveChannelIndex buildLiveChannelIndex(const QList<MediaItem>& channels,
                                       const LiveIndexGuideNames& guideNames, const QString& fingerprint) {
    QList<LiveIndexRow> rows;
    rows.reserve(channels.size());
    for (const MediaItem& item : channels)
        rows.append(liveIndexRowOfItem(item));
    return buildLiveChannelIndex(rows, guideNames, fingerprint);
}

LiveChannelIndex buildLiveChannelIndexFromIsolatePayload(const LiveIndexPayload& payload) {
    return buildLiveChannelIndex(payload.channels, payload.epgNames, payload.fingerprint);
}

} // namespace zelv
