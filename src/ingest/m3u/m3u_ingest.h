#pragma once

// A playlist's bytes to the live and on-demand ingest plans of its source, off the loop: the
// bytes move to a short-lived worker thread, which parses them entry by entry, packs each
// entry into its row as it comes (a live entry straight from the playlist's texts, with no
// item in between), plans both sides and streams the plans back in chunks of at most 400 rows
// or pairs. The loop only collects them.
//
// A local playlist (a folder given) may name files, relative ones resolved against its folder;
// a downloaded one keeps only network stream addresses, and the others are counted in the log.

#include "ingest/m3u/m3u_parser.h"
#include "ingest/plans/vod_ingest_plan.h"
#include "storage/live/live_channel_db_plan.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zelv {

struct M3uIngestResult {
    LiveIngestPlan live{};
    VodIngestPlan vod{};
    // The header's guide URL; none when the header names none or an empty one.
    std::optional<QString> epgUrl{};

    qsizetype liveCount() const { return live.channels.size(); }
    qsizetype vodCount() const { return vod.rows.size(); }
};

// What the worker needs besides the bytes.
struct M3uIngestJob {
    QString sourceId{};
    std::optional<QString> baseDir{}; // the local playlist's folder; none for a downloaded one
    LiveEpgDisplayNames epgNames{};
    LivePreferredQualities preferred{};
};

// The whole ingest on a worker thread (watchdog phase "m3u-ingest"). The worker's failure is
// the call's; nothing built from part of its output is returned, and the worker is stopped
// whatever the outcome.
QCoro::Task<M3uIngestResult> ingestM3uBytesInIsolate(QByteArray bytes, QString sourceId,
                                                     std::optional<QString> baseDir = std::nullopt,
                                                     LiveEpgDisplayNames epgNames = {},
                                                     LivePreferredQualities preferred = {});

// The same computation on the calling thread; the bytes are released once parsed.
M3uIngestResult ingestM3uBytesSync(QByteArray bytes, const QString& sourceId,
                                   const std::optional<QString>& baseDir = std::nullopt,
                                   const LiveEpgDisplayNames& epgNames = {},
                                   const LivePreferredQualities& preferred = {});

// The parsed items as the ingest keeps them (entries resolved or dropped as above); the guide
// URL as the parser gave it.
M3uParseResult parseM3uBytesSync(QByteArrayView bytes, const QString& sourceId,
                                 const std::optional<QString>& baseDir = std::nullopt);

namespace detail {
// The worker's computation, replaceable so a test can make it fail.
using M3uIngestComputation = std::function<M3uIngestResult(QByteArray, const M3uIngestJob&)>;
// Sees each message from the worker on the loop: its tag and how many rows or pairs it holds.
using M3uChunkObserver = std::function<void(const QString& tag, qsizetype size)>;
QCoro::Task<M3uIngestResult> ingestM3uBytesChunked(QByteArray bytes, M3uIngestJob job,
                                                   M3uIngestComputation compute,
                                                   M3uChunkObserver observe = {});
} // namespace detail

} // namespace zelv
