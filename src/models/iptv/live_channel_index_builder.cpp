#include "models/iptv/live_channel_index_builder.h"

#include "base/ordered_map.h"
#include "base/slices.h"
#include "base/text.h"
#include "base/text_arena.h"
#include "models/iptv/channel_quality.h"

#include <algorithm>
#include <functional>
#include <span>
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

// What the family rules read of one channel, worked out for every channel before any of them
// is placed: each channel's facts depend on its own row only, so slices of the rows are worked
// on side by side. The threads make no text: a slice writes its channels' family keys into one
// buffer of its own (the heap is one arena, and threads that allocate wait for each other).
// There is one per row of a large list while the families are worked out: it is kept small.
struct Channel {
    const LiveIndexRowFields* row = nullptr;
    QStringView key{}; // its family key, into its slice's buffer; null for none
    size_t idHash = 0;
    size_t keyHash = 0;
    uint32_t keyAt = 0; // where the key starts in that buffer, while it is written
    int16_t rank = 0;   // its quality rank
    bool hasKey = false;
};

// The id stands in for an empty title.
const QString& titleOf(const LiveIndexRowFields& row) {
    return row.title->isEmpty() ? *row.id : *row.title;
}

// Where the base titles of the titles go when a caller asked for them.
struct TitleBases {
    const LiveIndexRowFields* rows = nullptr; // the first row, for a channel's row
    LiveIndexRowSlots* into = nullptr;
};

// titleBase: the title's base title when the key was read from it, else null.
void readChannel(Channel& c, std::u16string& keys, const LiveIndexGuideNames& guideNames, size_t seed,
                 ChannelQuality::BaseTitleBuffer& buf, QStringView& titleBase) {
    const LiveIndexRowFields& row = *c.row;
    std::optional<QString> official;
    if (const auto& epg = *row.epgChannelId; epg && !guideNames.isEmpty()) {
        const QString key = text::trim(*epg);
        const auto it = key.isEmpty() ? guideNames.cend() : guideNames.constFind(key);
        if (it != guideNames.cend()) {
            QString name = text::trim(*it);
            if (!name.isEmpty()) official = std::move(name);
        }
    }
    c.keyAt = uint32_t(keys.size());
    const QString& title = titleOf(row);
    buf.clear();
    unsigned marks = 0;
    c.hasKey = ChannelQuality::appendPreferenceKey(
        keys, row.sourceId ? QStringView(*row.sourceId) : QStringView(), title, *row.channelName,
        *row.epgChannelId, official, buf, titleBase, marks);
    // The id stands in for an empty title: that is no base title of the row's title.
    if (row.title->isEmpty()) titleBase = {};
    if (c.hasKey)
        c.keyHash = qHash(QStringView(keys.data() + c.keyAt, qsizetype(keys.size() - c.keyAt)), seed);
    c.idHash = qHash(*row.id, seed);
    // Read with the base title: the title is not scanned again.
    c.rank = int16_t(ChannelQuality::rankOfMarks(marks));
}

// Where a base title stands in its title as (start << 16 | size), or 0 when it is no run of it
// (blanks collapsed inside it) or the title is too long to say.
uint32_t titleRun(const QString& title, QStringView base) {
    const QStringView t = title;
    qsizetype at = -1;
    if (std::less_equal<>()(t.utf16(), base.utf16()) &&
        std::less_equal<>()(base.utf16() + base.size(), t.utf16() + t.size()))
        at = base.utf16() - t.utf16();
    else {
        // Mostly the title less its trailing tags: a run from its first non-blank.
        qsizetype b = 0;
        while (b < t.size() && text::isSpace(t[b].unicode()))
            ++b;
        at = t.sliced(b).startsWith(base) ? b : t.indexOf(base);
    }
    if (at < 0 || at > 0x7fff || base.size() > 0xffff) return 0;
    return uint32_t(at) << 16 | uint32_t(base.size());
}

constexpr qsizetype kFetchAhead = 8;
// How far ahead the id and family tables' slots are fetched while the channels are placed.
constexpr qsizetype kSlotsAhead = 16;

// The fields themselves, before their texts: the rows they stand in are out of the caches too.
void prefetchFields(const LiveIndexRowFields& row) {
    __builtin_prefetch(row.id);
    __builtin_prefetch(row.title);
    __builtin_prefetch(row.sourceId);
    __builtin_prefetch(row.channelName);
    __builtin_prefetch(row.epgChannelId);
}

void prefetchTexts(const LiveIndexRowFields& row) {
    __builtin_prefetch(row.id->constData());
    __builtin_prefetch(row.title->constData());
    if (*row.channelName) __builtin_prefetch((*row.channelName)->constData());
    if (*row.epgChannelId) __builtin_prefetch((*row.epgChannelId)->constData());
}

// Below this many rows a second thread costs more than it saves.
constexpr qsizetype kRowsPerThread = 8192;

// The buffers the channels' keys point into.
using KeyBuffers = std::vector<std::u16string>;

void readChannels(std::span<Channel> channels, KeyBuffers& buffers, const LiveIndexGuideNames& guideNames,
                  int threads, const TitleBases& bases) {
    const size_t seed = QHashSeed::globalSeed(); // as HashedSlots::hashOf
    const qsizetype n = qsizetype(channels.size());
    const qsizetype slices = std::clamp<qsizetype>(n / kRowsPerThread, 1, std::max(1, threads));
    const qsizetype step = (n + slices - 1) / slices;
    buffers.assign(size_t(slices), {});
    const auto readSlice = [&](qsizetype k) {
        const qsizetype from = k * step, end = std::min(n, (k + 1) * step);
        std::u16string& keys = buffers[size_t(k)];
        keys.reserve(size_t(std::max<qsizetype>(0, end - from)) * 40);
        ChannelQuality::BaseTitleBuffer buf;
        QStringView base;
        for (qsizetype i = from; i < end; ++i) {
            // The texts a channel reads, of a later one, fetched while this one is read: those
            // of a large list are long out of the caches.
            if (i + 2 * kFetchAhead < end) prefetchFields(*channels[size_t(i + 2 * kFetchAhead)].row);
            if (i + kFetchAhead < end) prefetchTexts(*channels[size_t(i + kFetchAhead)].row);
            Channel& c = channels[size_t(i)];
            readChannel(c, keys, guideNames, seed, buf, base);
            if (bases.into && !base.isNull())
                bases.into->titleBases[size_t(c.row - bases.rows)] = titleRun(*c.row->title, base);
        }
        // The buffer grows no more: the keys can point into it.
        for (qsizetype i = from; i < end; ++i) {
            Channel& c = channels[size_t(i)];
            if (!c.hasKey) continue;
            const size_t until = i + 1 < end ? channels[size_t(i + 1)].keyAt : keys.size();
            c.key = QStringView(keys.data() + c.keyAt, qsizetype(until - c.keyAt));
        }
    };
    runSlices(slices, readSlice);
}

} // namespace

namespace {

// The parts into `out`, the slots into `placed`; either may be null. Without parts only the
// families' keys are made: the lists of ids cost a text copy per row each.
void buildIndexParts(std::span<const LiveIndexRowFields> rows, const LiveIndexGuideNames& guideNames,
                     LiveIndexParts* out, LiveIndexRowSlots* placed, int threads,
                     bool withTitleBases = false) {
    std::vector<Channel> channels;
    channels.reserve(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const LiveIndexRowFields& row = rows[r];
        if (!row.id->isEmpty()) channels.push_back(Channel{&row});
    }
    const qsizetype n = qsizetype(channels.size());
    const auto rowOf = [&rows](const Channel& c) { return int32_t(c.row - rows.data()); };
    KeyBuffers keyBuffers;
    // Kept apart while the slots are made, which starts them afresh.
    LiveIndexRowSlots titleBases;
    if (placed && withTitleBases) titleBases.titleBases.assign(rows.size(), 0);
    readChannels(channels, keyBuffers, guideNames, threads,
                 TitleBases{rows.data(), placed && withTitleBases ? &titleBases : nullptr});

    // One table entry per id and per family key; a family's rows are a chain through `next`,
    // so no family owns a list of its own. A row that left its family (its id came again)
    // stays in the chain with no family. Entries of 32 bits, as the hash tables' own: there is
    // one of each per row of a large list.
    struct IdState {
        int32_t row = -1;      // a row of this id
        int32_t loneSlot = -1; // its place in the listing order while it is alone
        int32_t family = -1;   // the family its latest row joined
    };
    struct Family {
        QString key;
        int32_t head = -1;
        int32_t tail = -1;
    };
    // The listing order: a lone channel (its latest row) or a family, by first appearance.
    struct Slot {
        int32_t item = -1;    // a lone channel, or -1 for a family
        int32_t family = -1;  // the family of a family slot
        bool dropped = false; // the lone channel's id joined a family later
    };
    std::vector<IdState> ids;
    // The keys go out with the slots and the parts, and from there into a plan's rows.
    TextArena keyTexts;
    std::vector<Family> families;
    std::vector<Slot> order;
    std::vector<int32_t> next(size_t(n), -1);
    std::vector<int32_t> familyOfRow(size_t(n), -1);
    // Sized once: growing tables of 100,000 ids rehashes each of them many times.
    HashedSlots idSlots(n);
    HashedSlots familySlots(n);
    ids.reserve(size_t(n));
    families.reserve(size_t(n));
    order.reserve(size_t(n));
    const auto idOf = [&](qsizetype state) -> QStringView {
        return *channels[size_t(ids[size_t(state)].row)].row->id;
    };
    const auto keyOf = [&](qsizetype family) -> const QString& { return families[size_t(family)].key; };

    for (qsizetype i = 0; i < n; ++i) {
        if (i + kSlotsAhead < n) {
            const Channel& later = channels[size_t(i + kSlotsAhead)];
            idSlots.prefetch(later.idHash);
            if (later.hasKey) familySlots.prefetch(later.keyHash);
        }
        const Channel& channel = channels[size_t(i)];
        const QString& id = *channel.row->id;
        const qsizetype stateAt = idSlots.insert(channel.idHash, id, qsizetype(ids.size()), idOf);
        if (stateAt == qsizetype(ids.size())) ids.push_back(IdState{int32_t(i)});
        IdState& state = ids[size_t(stateAt)];
        // A repeated id: the earlier row leaves its family; the later row stands.
        if (state.family >= 0) {
            for (qsizetype m = families[size_t(state.family)].head; m >= 0; m = next[size_t(m)])
                if (familyOfRow[size_t(m)] == state.family && *channels[size_t(m)].row->id == id)
                    familyOfRow[size_t(m)] = -1;
            state.family = -1;
        }
        if (!channel.hasKey) {
            if (state.loneSlot < 0) {
                state.loneSlot = int32_t(order.size());
                order.push_back(Slot{int32_t(i), -1, false});
            } else {
                order[size_t(state.loneSlot)].item = int32_t(i);
            }
            continue;
        }
        if (state.loneSlot >= 0) {
            order[size_t(state.loneSlot)].dropped = true;
            state.loneSlot = -1;
        }
        const qsizetype f = familySlots.insert(channel.keyHash, channel.key, qsizetype(families.size()),
                                               [&](qsizetype e) { return QStringView(keyOf(e)); });
        if (f == qsizetype(families.size())) {
            families.push_back(Family{keyTexts.copy(channel.key)});
            order.push_back(Slot{-1, int32_t(f), false});
        }
        Family& family = families[size_t(f)];
        if (family.tail < 0)
            family.head = int32_t(i);
        else
            next[size_t(family.tail)] = int32_t(i);
        family.tail = int32_t(i);
        familyOfRow[size_t(i)] = int32_t(f);
        state.family = int32_t(f);
    }

    // The listing: a lone channel, or the best member of a family, in the order of first
    // appearance; with its group's entry and its place in that group's list.
    struct Listed {
        qsizetype channel = -1;
        int64_t count = 1;
        qsizetype group = -1;
        qsizetype inGroup = 0;
    };
    // Only the parts read them.
    std::vector<Listed> listed;
    if (out) listed.reserve(order.size());
    if (out) out->variantIdsByFamily.reserve(qsizetype(families.size()));
    // The slots' lists sized for the most they can hold, filled in place and cut to size after:
    // a value appended at a time went through the list's general insert.
    int32_t* listedRowsAt = nullptr;
    int32_t* listedFamilyAt = nullptr;
    int32_t* familyRowsAt = nullptr;
    int32_t* familyStartAt = nullptr;
    if (placed) {
        *placed = {};
        placed->listedRows.resize(qsizetype(order.size()));
        placed->listedFamily.resize(qsizetype(order.size()));
        placed->familyRows.resize(n);
        placed->familyStart.resize(qsizetype(families.size()) + 1);
        listedRowsAt = placed->listedRows.data();
        listedFamilyAt = placed->listedFamily.data();
        familyRowsAt = placed->familyRows.data();
        familyStartAt = placed->familyStart.data();
        *familyStartAt++ = 0;
        placed->familyKeys.reserve(qsizetype(families.size()));
        placed->titleBases = std::move(titleBases.titleBases);
    }
    QList<std::pair<int, qsizetype>> members; // rank, row
    for (const Slot& slot : order) {
        if (slot.dropped) continue;
        if (slot.item >= 0) {
            if (out) listed.push_back(Listed{slot.item});
            if (placed) {
                *listedRowsAt++ = rowOf(channels[size_t(slot.item)]);
                *listedFamilyAt++ = -1;
            }
            continue;
        }
        members.clear();
        for (qsizetype m = families[size_t(slot.family)].head; m >= 0; m = next[size_t(m)])
            if (familyOfRow[size_t(m)] == slot.family) members.append({channels[size_t(m)].rank, m});
        // A family every member of which moved elsewhere keeps no place.
        if (members.isEmpty()) continue;
        // compareVariantTitles, its ranks taken once per member.
        if (members.size() > 1)
            std::sort(members.begin(), members.end(), [&channels](const auto& a, const auto& b) {
                if (a.first != b.first) return a.first > b.first;
                return ChannelQuality::compareVariantTitles(titleOf(*channels[size_t(a.second)].row),
                                                            titleOf(*channels[size_t(b.second)].row)) < 0;
            });
        if (placed) {
            for (const auto& member : std::as_const(members))
                *familyRowsAt++ = rowOf(channels[size_t(member.second)]);
            *familyStartAt++ = int32_t(familyRowsAt - placed->familyRows.data());
            *listedRowsAt++ = rowOf(channels[size_t(members.first().second)]);
            *listedFamilyAt++ = int32_t(placed->familyKeys.size());
            placed->familyKeys.append(keyOf(slot.family));
        }
        if (out) {
            QStringList variantIds;
            variantIds.reserve(members.size());
            for (const auto& member : std::as_const(members))
                variantIds.append(*channels[size_t(member.second)].row->id);
            out->variantIdsByFamily.append({keyOf(slot.family), std::move(variantIds)});
        }
        if (out) listed.push_back(Listed{members.first().second, members.size()});
    }
    if (placed) {
        placed->listedRows.resize(listedRowsAt - placed->listedRows.data());
        placed->listedFamily.resize(listedFamilyAt - placed->listedFamily.data());
        placed->familyRows.resize(familyRowsAt - placed->familyRows.data());
        placed->familyStart.resize(familyStartAt - placed->familyStart.data());
    }
    if (!out) return;

    // Groups by first appearance among the listed channels, each list sized before it is filled.
    HashedSlots groupSlots;
    std::vector<qsizetype> groupSizes;
    const auto groupOf = [out](qsizetype g) -> QStringView { return out->idsByGroup.at(g).first; };
    for (Listed& l : listed) {
        const std::optional<QString>& name = *channels[size_t(l.channel)].row->group;
        if (!name) continue;
        // The group name trimmed, a view into the row.
        QStringView group = *name;
        while (!group.isEmpty() && text::isSpace(group.front().unicode()))
            group = group.sliced(1);
        while (!group.isEmpty() && text::isSpace(group.back().unicode()))
            group.chop(1);
        if (group.isEmpty()) continue;
        const qsizetype known = out->idsByGroup.size();
        l.group = groupSlots.insert(HashedSlots::hashOf(group), group, known, groupOf);
        if (l.group == known) {
            out->idsByGroup.append({group.size() == name->size() ? *name : group.toString(), {}});
            groupSizes.push_back(0);
        }
        l.inGroup = groupSizes[size_t(l.group)]++;
    }
    std::vector<QString*> groupIds(groupSizes.size());
    for (size_t g = 0; g < groupSizes.size(); ++g) {
        out->idsByGroup[qsizetype(g)].second.resize(groupSizes[g]);
        groupIds[g] = out->idsByGroup[qsizetype(g)].second.data();
    }

    // A row still in a family is the latest row of its id. The lists are sized here and filled
    // in slices side by side: the slices copy texts, they make none.
    const qsizetype slices = std::clamp<qsizetype>(n / kRowsPerThread, 1, std::max(1, threads));
    const qsizetype rowStep = (n + slices - 1) / slices;
    std::vector<qsizetype> familyFrom(size_t(slices) + 1, 0);
    for (qsizetype k = 0; k < slices; ++k) {
        qsizetype count = 0;
        for (qsizetype i = k * rowStep, end = std::min(n, (k + 1) * rowStep); i < end; ++i)
            count += familyOfRow[size_t(i)] >= 0;
        familyFrom[size_t(k) + 1] = familyFrom[size_t(k)] + count;
    }
    const qsizetype listedCount = qsizetype(listed.size());
    const qsizetype listedStep = (listedCount + slices - 1) / slices;
    out->allIds.resize(listedCount);
    out->variantCountById.resize(listedCount);
    out->familyByChannelId.resize(familyFrom.back());
    QString* allIds = out->allIds.data();
    std::pair<QString, int64_t>* counts = out->variantCountById.data();
    std::pair<QString, QString>* familyOf = out->familyByChannelId.data();
    runSlices(slices, [&](qsizetype k) {
        for (qsizetype e = k * listedStep, end = std::min(listedCount, (k + 1) * listedStep); e < end; ++e) {
            const Listed& l = listed[size_t(e)];
            const QString& id = *channels[size_t(l.channel)].row->id;
            allIds[e] = id;
            counts[e] = {id, l.count};
            if (l.group >= 0) groupIds[size_t(l.group)][l.inGroup] = id;
        }
        qsizetype at = familyFrom[size_t(k)];
        for (qsizetype i = k * rowStep, end = std::min(n, (k + 1) * rowStep); i < end; ++i)
            if (const qsizetype f = familyOfRow[size_t(i)]; f >= 0)
                familyOf[at++] = {*channels[size_t(i)].row->id, keyOf(f)};
    });
}

std::vector<LiveIndexRowFields> fieldsOf(const QList<LiveIndexRow>& rows) {
    std::vector<LiveIndexRowFields> out;
    out.reserve(size_t(rows.size()));
    for (const LiveIndexRow& r : rows)
        out.push_back({.id = &r.id,
                       .title = &r.title,
                       .group = &r.group,
                       .sourceId = r.sourceId ? &*r.sourceId : nullptr,
                       .epgChannelId = &r.epgChannelId,
                       .channelName = &r.channelName});
    return out;
}

} // namespace

LiveIndexParts buildLiveChannelIndexParts(const QList<LiveIndexRow>& rows,
                                          const LiveIndexGuideNames& guideNames, LiveIndexRowSlots* placed,
                                          int threads) {
    LiveIndexParts out;
    buildIndexParts(fieldsOf(rows), guideNames, &out, placed, threads);
    return out;
}

LiveIndexRowSlots placeLiveChannelRows(const QList<LiveIndexRow>& rows,
                                       const LiveIndexGuideNames& guideNames) {
    return placeLiveChannelRows(fieldsOf(rows), guideNames);
}

LiveIndexRowSlots placeLiveChannelRows(std::span<const LiveIndexRowFields> rows,
                                       const LiveIndexGuideNames& guideNames, bool withTitleBases) {
    LiveIndexRowSlots placed;
    buildIndexParts(rows, guideNames, nullptr, &placed, 1, withTitleBases);
    return placed;
}

namespace {

template <typename V> OrderedMap<V> keyed(QList<std::pair<QString, V>>&& entries) {
    return OrderedMap<V>::ofEntries(std::exchange(entries, {}));
}

} // namespace

LiveChannelIndex liveChannelIndexOfParts(QString fingerprint, LiveIndexParts parts, int threads) {
    LiveChannelIndex::Data out;
    out.fingerprint = std::move(fingerprint);
    out.allIds = std::move(parts.allIds);
    // Each map is keyed from its own list: the two largest take a thread each when asked.
    const bool beside = threads > 1 && parts.familyByChannelId.size() >= kRowsPerThread;
    const auto keyPart = [&](std::ptrdiff_t k) {
        if (k == 1) {
            out.familyByChannelId = keyed(std::move(parts.familyByChannelId));
        } else if (k == 2) {
            out.variantCountById = keyed(std::move(parts.variantCountById));
        } else {
            out.variantIdsByFamily = keyed(std::move(parts.variantIdsByFamily));
            out.idsByGroup = keyed(std::move(parts.idsByGroup));
        }
    };
    if (beside) {
        runSlices(3, keyPart);
    } else {
        for (std::ptrdiff_t k = 0; k < 3; ++k)
            keyPart(k);
    }
    return LiveChannelIndex(std::move(out));
}

LiveChannelIndex buildLiveChannelIndex(const QList<LiveIndexRow>& rows, const LiveIndexGuideNames& guideNames,
                                       const QString& fingerprint, int threads) {
    return liveChannelIndexOfParts(fingerprint,
                                   buildLiveChannelIndexParts(rows, guideNames, nullptr, threads), threads);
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
