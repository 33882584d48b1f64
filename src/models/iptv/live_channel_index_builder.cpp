#include "models/iptv/live_channel_index_builder.h"

#include "base/text.h"
#include "models/iptv/channel_quality.h"

#include <algorithm>
#include <vector>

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
    qsizetype at;  // the row's place among the rows given
};

} // namespace

LiveIndexParts buildLiveChannelIndexParts(const QList<LiveIndexRow>& rows,
                                          const LiveIndexGuideNames& guideNames, LiveIndexRowSlots* placed) {
    QList<Channel> channels;
    channels.reserve(rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const LiveIndexRow& row = rows.at(r);
        if (!row.id.isEmpty()) channels.append(Channel{&row, row.title.isEmpty() ? row.id : row.title, r});
    }
    const qsizetype n = channels.size();

    // One table entry per id and per family key; a family's rows are a chain through `next`,
    // so no family owns a list of its own. A row that left its family (its id came again)
    // stays in the chain with no family.
    struct IdState {
        qsizetype loneSlot = -1; // its place in the listing order while it is alone
        qsizetype family = -1;   // the family its latest row joined
    };
    struct Family {
        QString key;
        qsizetype head = -1;
        qsizetype tail = -1;
    };
    // The listing order: a lone channel (its latest row) or a family, by first appearance.
    struct Slot {
        qsizetype item = -1;   // a lone channel, or -1 for a family
        qsizetype family = -1; // the family of a family slot
        bool dropped = false;  // the lone channel's id joined a family later
    };
    QHash<QString, IdState> ids;
    QHash<QString, qsizetype> familyByKey;
    std::vector<Family> families;
    std::vector<Slot> order;
    std::vector<qsizetype> next(size_t(n), -1);
    std::vector<qsizetype> familyOfRow(size_t(n), -1);
    // Sized once: growing tables of 100,000 ids rehashes each of them many times.
    ids.reserve(n);
    familyByKey.reserve(n);
    order.reserve(size_t(n));

    for (qsizetype i = 0; i < n; ++i) {
        const LiveIndexRow& item = *channels.at(i).row;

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

        IdState& state = ids[item.id];
        // A repeated id: the earlier row leaves its family; the later row stands.
        if (state.family >= 0) {
            for (qsizetype m = families[size_t(state.family)].head; m >= 0; m = next[size_t(m)])
                if (familyOfRow[size_t(m)] == state.family && channels.at(m).row->id == item.id)
                    familyOfRow[size_t(m)] = -1;
            state.family = -1;
        }
        if (!key) {
            if (state.loneSlot < 0) {
                state.loneSlot = qsizetype(order.size());
                order.push_back(Slot{i, -1, false});
            } else {
                order[size_t(state.loneSlot)].item = i;
            }
            continue;
        }
        if (state.loneSlot >= 0) {
            order[size_t(state.loneSlot)].dropped = true;
            state.loneSlot = -1;
        }
        const qsizetype known = familyByKey.size();
        qsizetype& familySlot = familyByKey[*key];
        if (familyByKey.size() != known) {
            familySlot = qsizetype(families.size());
            families.push_back(Family{*key});
            order.push_back(Slot{-1, familySlot, false});
        }
        const qsizetype f = familySlot;
        Family& family = families[size_t(f)];
        if (family.tail < 0)
            family.head = i;
        else
            next[size_t(family.tail)] = i;
        family.tail = i;
        familyOfRow[size_t(i)] = f;
        state.family = f;
    }

    LiveIndexParts out;
    // A row still in a family is the latest row of its id.
    out.familyByChannelId.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        if (const qsizetype f = familyOfRow[size_t(i)]; f >= 0)
            out.familyByChannelId.append({channels.at(i).row->id, families[size_t(f)].key});

    out.allIds.reserve(qsizetype(order.size()));
    out.variantCountById.reserve(qsizetype(order.size()));
    out.variantIdsByFamily.reserve(qsizetype(families.size()));
    QHash<QString, qsizetype> groupSlot;
    auto add = [&out, &groupSlot](const LiveIndexRow& item, int64_t count) {
        out.allIds.append(item.id);
        out.variantCountById.append({item.id, count});
        if (const auto& group = item.group) {
            const QString name = text::trim(*group);
            if (name.isEmpty()) return;
            const qsizetype known = groupSlot.size();
            qsizetype& slot = groupSlot[name];
            if (groupSlot.size() != known) {
                slot = out.idsByGroup.size();
                out.idsByGroup.append({name, {}});
            }
            out.idsByGroup[slot].second.append(item.id);
        }
    };
    if (placed) {
        *placed = {};
        placed->listedRows.reserve(qsizetype(order.size()));
        placed->listedFamily.reserve(qsizetype(order.size()));
        placed->familyStart.reserve(qsizetype(families.size()) + 1);
        placed->familyStart.append(0);
    }
    QList<std::pair<int, qsizetype>> members; // rank, row
    for (const Slot& slot : order) {
        if (slot.dropped) continue;
        if (slot.item >= 0) {
            add(*channels.at(slot.item).row, 1);
            if (placed) {
                placed->listedRows.append(channels.at(slot.item).at);
                placed->listedFamily.append(-1);
            }
            continue;
        }
        members.clear();
        for (qsizetype m = families[size_t(slot.family)].head; m >= 0; m = next[size_t(m)])
            if (familyOfRow[size_t(m)] == slot.family)
                members.append({ChannelQuality::rankForTitle(channels.at(m).title), m});
        // A family every member of which moved elsewhere keeps no place.
        if (members.isEmpty()) continue;
        // compareVariantTitles, its ranks taken once per member.
        std::sort(members.begin(), members.end(), [&channels](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first > b.first;
            return ChannelQuality::compareVariantTitles(channels.at(a.second).title,
                                                        channels.at(b.second).title) < 0;
        });
        QStringList variantIds;
        variantIds.reserve(members.size());
        for (const auto& member : std::as_const(members))
            variantIds.append(channels.at(member.second).row->id);
        if (placed) {
            for (const auto& member : std::as_const(members))
                placed->familyRows.append(channels.at(member.second).at);
            placed->familyStart.append(placed->familyRows.size());
            placed->listedRows.append(channels.at(members.first().second).at);
            placed->listedFamily.append(out.variantIdsByFamily.size());
        }
        out.variantIdsByFamily.append({families[size_t(slot.family)].key, std::move(variantIds)});
        add(*channels.at(members.first().second).row, members.size());
    }
    return out;
}

LiveChannelIndex liveChannelIndexOfParts(QString fingerprint, LiveIndexParts parts) {
    LiveChannelIndex::Data out;
    out.fingerprint = std::move(fingerprint);
    out.allIds = std::move(parts.allIds);
    out.idsByGroup.reserve(parts.idsByGroup.size());
    out.variantCountById.reserve(parts.variantCountById.size());
    out.familyByChannelId.reserve(parts.familyByChannelId.size());
    out.variantIdsByFamily.reserve(parts.variantIdsByFamily.size());
    for (auto& [group, ids] : parts.idsByGroup)
        out.idsByGroup.insert(group, std::move(ids));
    for (const auto& [id, count] : std::as_const(parts.variantCountById))
        out.variantCountById.insert(id, count);
    for (auto& [id, family] : parts.familyByChannelId)
        out.familyByChannelId.insert(id, std::move(family));
    for (auto& [family, ids] : parts.variantIdsByFamily)
        out.variantIdsByFamily.insert(family, std::move(ids));
    return LiveChannelIndex(std::move(out));
}

LiveChannelIndex buildLiveChannelIndex(const QList<LiveIndexRow>& rows, const LiveIndexGuideNames& guideNames,
                                       const QString& fingerprint) {
    return liveChannelIndexOfParts(fingerprint, buildLiveChannelIndexParts(rows, guideNames));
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
