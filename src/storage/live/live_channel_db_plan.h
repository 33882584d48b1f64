#pragma once

// Packing live items into channel rows and planning a source's listings and families: what
// the live channel database writes for a whole source, a group or a re-index. The families
// follow the channel quality rules (ChannelQuality): one listing per family (its chosen
// variant) or per lone channel, in the order channels first appear.
//
// The content fingerprint covers every stored column of every row and the inputs that shape
// the listings (the guide names in scope and the source's preferred variants), so any change
// that would be written is written, and unchanged content is skipped.

#include "models/iptv/live_channel_index_builder.h"
#include "models/media_item.h"
#include "storage/live/live_channel_db_rows.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace zelv {

LiveChannelRow packLiveChannelRow(const MediaItem& item);
// The headers column of a row: a JSON object of the headers in their order, none without any.
std::optional<QString> liveHeadersJson(const HeaderMap& headers);
// Packs on the loop, yielding between slices ("live-pack-rows").
QCoro::Task<QList<LiveChannelRow>> packLiveChannelRowsYielding(QList<MediaItem> items);

// The guide names the rows can use: all of them up to 512 entries, else only those of the
// rows' guide channel ids; none when either side is empty.
LiveEpgDisplayNames scopedEpgDisplayNamesForPacked(const QList<LiveChannelRow>& rows,
                                                   const LiveEpgDisplayNames& names);
// "0" without rows; else "count|first id|last id|names in scope".
QString liveIndexFingerprint(const QList<LiveChannelRow>& rows, const LiveEpgDisplayNames& scopedNames);
// "0" without rows; else the lower-case hex SHA-1 of every row's columns, the names and the
// preferred variants of the source.
QString liveContentFingerprint(const QList<LiveChannelRow>& rows, const LiveEpgDisplayNames& scopedNames = {},
                               const LivePreferredQualities& preferred = {}, const QString& sourceId = {});
// The same over the rows in id order (rows of one id as given): a server that lists the same
// rows in another order gives the same fingerprint.
QString liveContentFingerprintInIdOrder(const QList<LiveChannelRow>& rows,
                                        const LiveEpgDisplayNames& scopedNames = {},
                                        const LivePreferredQualities& preferred = {},
                                        const QString& sourceId = {});
// The same as liveContentFingerprint, off the loop for 400 rows and more.
QCoro::Task<QString> liveContentFingerprintAsync(QList<LiveChannelRow> rows,
                                                 LiveEpgDisplayNames scopedNames = {},
                                                 LivePreferredQualities preferred = {},
                                                 QString sourceId = {});

// The plan of a source's rows; no input or output. Pure: safe on any thread.
LiveIngestPlan buildLiveIngestPlan(QList<LiveChannelRow> rows, const LiveEpgDisplayNames& epgNames,
                                   const LivePreferredQualities& preferred, const QString& sourceId);
// The same on a worker thread for 400 rows and more (watchdog phase "live-ingest").
QCoro::Task<LiveIngestPlan> buildLiveIngestPlanInIsolate(QList<LiveChannelRow> rows,
                                                         LiveEpgDisplayNames epgNames,
                                                         LivePreferredQualities preferred, QString sourceId);

// What the index builder reads of a channel row, and the item it stands for.
LiveIndexRow liveIndexRowOf(const LiveChannelRow& row);
MediaItem familyItemFromRow(const LiveChannelRow& row);

} // namespace zelv
