#pragma once

// Builds the live channel index: channels grouped into quality families (ChannelQuality), the
// listing order of families and lone channels, and which channel belongs to which family. Pure:
// the live ingest plan calls it on whatever thread builds the plan, the library on a worker.
//
// A channel id given twice stands once, with its later row, in the place its first row took.

#include "models/live_channel_index.h"
#include "models/media_item.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zelv {

// One channel as the index builder needs it.
struct LiveIndexRow {
    QString id{};
    QString title{}; // the id stands in when empty
    std::optional<QString> group{};
    std::optional<QString> sourceId{};
    std::optional<QString> streamId{};
    std::optional<QString> epgChannelId{};
    std::optional<QString> channelName{};
    int64_t catchupDays = 0;

    bool operator==(const LiveIndexRow&) const = default;
};

// Guide channel id → display name.
using LiveIndexGuideNames = QHash<QString, QString>;

struct LiveIndexPayload {
    QString fingerprint{};
    LiveIndexGuideNames epgNames{};
    QList<LiveIndexRow> channels{};
};

// The index as lists in their final order, before its maps are keyed: what a worker builds
// and hands back in slices. A key stands once in each list.
struct LiveIndexParts {
    QStringList allIds{};
    QList<std::pair<QString, QStringList>> idsByGroup{};
    QList<std::pair<QString, int64_t>> variantCountById{};
    QList<std::pair<QString, QString>> familyByChannelId{};
    QList<std::pair<QString, QStringList>> variantIdsByFamily{};
};

// Where the parts' lists stand among the rows they were built from, as indices into those
// rows: a caller that holds the rows reads them without a look-up by id.
// Entries of 32 bits: a plan holds them beside its rows while it makes its listings.
struct LiveIndexRowSlots {
    QList<int32_t> listedRows{};   // per entry of allIds: its row
    QList<int32_t> listedFamily{}; // per entry of allIds: its entry of variantIdsByFamily, or -1
    QList<int32_t> familyRows{};   // the members' rows of every family in turn, best first
    QList<int32_t> familyStart{};  // per entry of variantIdsByFamily and one more: its first member
    QStringList familyKeys{};      // per entry of variantIdsByFamily: its key
    // When asked for, per row: where its title's base title stands in the title, when the family
    // key was read from it and it is a run of the title (most are), else 0. A listing shows it too.
    std::vector<uint32_t> titleBases{};

    // The row's title base as carried (title: the row's), or null when it is not.
    QStringView titleBase(qsizetype row, const QString& title) const {
        if (size_t(row) >= titleBases.size() || titleBases[size_t(row)] == 0) return {};
        const uint32_t at = titleBases[size_t(row)];
        return QStringView(title).sliced(at >> 16, at & 0xffff);
    }
};

// What the placement reads of one channel, pointing into a row the caller holds (valid while
// that row lives): rows of another form are placed without a copy of their texts.
struct LiveIndexRowFields {
    const QString* id = nullptr;
    const QString* title = nullptr; // the id stands in when empty
    const std::optional<QString>* group = nullptr;
    const QString* sourceId = nullptr; // none when null or blank
    const std::optional<QString>* epgChannelId = nullptr;
    const std::optional<QString>* channelName = nullptr;
};

// The live item that carries what the family rules read of a row.
MediaItem liveIndexItem(const LiveIndexRow& row);

LiveIndexRow liveIndexRowOfItem(const MediaItem& item);

// The index of the channels, in input order; rows without an id are left out. Up to `threads`
// threads share the work on a large list; the index is the same whatever their number.
LiveChannelIndex buildLiveChannelIndex(const QList<LiveIndexRow>& rows, const LiveIndexGuideNames& guideNames,
                                       const QString& fingerprint, int threads = 1);
LiveChannelIndex buildLiveChannelIndex(const QList<MediaItem>& channels,
                                       const LiveIndexGuideNames& guideNames, const QString& fingerprint);
LiveChannelIndex buildLiveChannelIndexFromIsolatePayload(const LiveIndexPayload& payload);
// The two halves of buildLiveChannelIndex: the lists, then the index keyed over them (a key
// given twice keeps its first place and its later value).
LiveIndexParts buildLiveChannelIndexParts(const QList<LiveIndexRow>& rows,
                                          const LiveIndexGuideNames& guideNames,
                                          LiveIndexRowSlots* placed = nullptr, int threads = 1);
// Only the slots (with the families' keys), on one thread: for a caller that reads the rows
// themselves and needs none of the parts' lists.
LiveIndexRowSlots placeLiveChannelRows(const QList<LiveIndexRow>& rows,
                                       const LiveIndexGuideNames& guideNames);
// The same over the fields of rows held elsewhere; the slots index `rows`.
LiveIndexRowSlots placeLiveChannelRows(std::span<const LiveIndexRowFields> rows,
                                       const LiveIndexGuideNames& guideNames, bool withTitleBases = false);
LiveChannelIndex liveChannelIndexOfParts(QString fingerprint, LiveIndexParts parts, int threads = 1);

} // namespace zelv
