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

LiveChannelIndex buildLiveChannelIndex(const QList<MediaItem>& channels,
                                       const LiveIndexGuideNames& guideNames, const QString& fingerprint) {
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

    for (qsizetype i = 0; i < channels.size(); ++i) {
        const MediaItem& item = channels.at(i);
        const QString& id = item.id();
        if (id.isEmpty()) continue;
        latestById.insert(id, i);

        std::optional<QString> official;
        if (const auto& epg = item.epgChannelId(); epg && !guideNames.isEmpty()) {
            const QString key = text::trim(*epg);
            const auto it = key.isEmpty() ? guideNames.cend() : guideNames.constFind(key);
            if (it != guideNames.cend()) {
                QString name = text::trim(*it);
                if (!name.isEmpty()) official = std::move(name);
            }
        }
        const std::optional<QString> key = ChannelQuality::preferenceKey(item, official);

        // A repeated id: the earlier row leaves its family; the later row stands.
        if (const auto prev = familyById.constFind(id); prev != familyById.cend()) {
            QList<qsizetype>& list = members[*prev];
            list.removeIf([&](qsizetype m) { return channels.at(m).id() == id; });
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

    for (const MediaItem& item : channels) {
        const QString& id = item.id();
        if (id.isEmpty() || &item != &channels.at(latestById.value(id))) continue;
        if (const auto key = familyById.constFind(id); key != familyById.cend())
            out.familyByChannelId.insert(id, *key);
    }

    auto add = [&out](const MediaItem& item, int64_t count) {
        out.allIds.append(item.id());
        out.variantCountById.insert(item.id(), count);
        if (const auto& group = item.group()) {
            const QString name = text::trim(*group);
            if (!name.isEmpty()) out.idsByGroup.slot(name).append(item.id());
        }
    };
    for (const Slot& slot : order) {
        if (slot.dropped) continue;
        if (slot.item >= 0) {
            add(channels.at(slot.item), 1);
            continue;
        }
        QList<qsizetype>& list = members[slot.familyKey];
        std::sort(list.begin(), list.end(), [&channels](qsizetype a, qsizetype b) {
            return ChannelQuality::compareVariants(channels.at(a), channels.at(b)) < 0;
        });
        QStringList ids;
        ids.reserve(list.size());
        for (qsizetype m : list)
            ids.append(channels.at(m).id());
        // A family every member of which moved elsewhere keeps no place.
        if (ids.isEmpty()) continue;
        out.variantIdsByFamily.insert(slot.familyKey, ids);
        add(channels.at(list.first()), ids.size());
    }
    return LiveChannelIndex(std::move(out));
}

LiveChannelIndex buildLiveChannelIndexFromIsolatePayload(const LiveIndexPayload& payload) {
    QList<MediaItem> items;
    items.reserve(payload.channels.size());
    for (const LiveIndexRow& row : payload.channels)
        if (!row.id.isEmpty()) items.append(liveIndexItem(row));
    return buildLiveChannelIndex(items, payload.epgNames, payload.fingerprint);
}

} // namespace zelv
