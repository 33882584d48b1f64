#include "ingest/m3u/m3u_ingest.h"

#include "foundation/async/job_exchange.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "ingest/m3u/m3u_playlist_io.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>
#include <variant>

namespace zelv {

namespace {

// The job itself carries the bytes: moved to the worker as one buffer, never sliced or copied.
struct M3uWorkerJob {
    QByteArray bytes{};
    M3uIngestJob job{};
};
struct NoRow {};

// What comes before the chunks; the counts let the loop make room for each list once.
struct M3uHeader {
    std::optional<QString> epgUrl{};
    QString contentFp{};
    QString indexFp{};
    qsizetype channels = 0, listings = 0, variants = 0, vod = 0, families = 0, canonical = 0;
};

using FamilyPair = std::pair<QString, QStringList>;
using CanonicalPair = std::pair<QString, QString>;
using M3uPayload =
    std::variant<M3uHeader, QList<LiveChannelRow>, QList<LiveListingRow>, QList<LiveVariantRow>,
                 QList<VodCatalogRow>, QList<FamilyPair>, QList<CanonicalPair>>;
using M3uPort = ExchangeWorkerPort<M3uWorkerJob, NoRow, M3uPayload>;

const QString kHeader = QStringLiteral("header");
const QString kChannels = QStringLiteral("channels");
const QString kListings = QStringLiteral("listings");
const QString kVariants = QStringLiteral("variants");
const QString kVod = QStringLiteral("vod");
const QString kVodFamilies = QStringLiteral("vodFamilies");
const QString kVodCanonical = QStringLiteral("vodCanonical");

// Slices of 400 moved out of the list, which is then freed: the worker's copy of a plan goes
// away as the loop's grows, instead of both being held whole.
template <typename T> void sendMoving(M3uPort& port, const QString& tag, QList<T>& items) {
    for (qsizetype i = 0; i < items.size(); i += kExchangeSliceRows) {
        const qsizetype n = std::min(kExchangeSliceRows, items.size() - i);
        QList<T> part;
        part.reserve(n);
        for (qsizetype k = 0; k < n; ++k)
            part.append(std::move(items[i + k]));
        port.send(tag, M3uPayload(std::move(part)));
    }
    items = QList<T>();
}

template <typename V> QList<std::pair<QString, V>> pairsOf(OrderedMap<V>& map) {
    QList<std::pair<QString, V>> out;
    out.reserve(map.size());
    for (const auto& entry : std::as_const(map))
        out.append(entry);
    map = OrderedMap<V>();
    return out;
}

void m3uIngestWorkerMain(M3uPort& port, const detail::M3uIngestComputation& compute) {
    M3uPort::Input in = port.receiveInput();
    M3uIngestResult r = compute(std::move(in.header.bytes), in.header.job);
    QList<FamilyPair> families = pairsOf(r.vod.families);
    QList<CanonicalPair> canonical = pairsOf(r.vod.canonical);
    port.send(kHeader, M3uHeader{
                           .epgUrl = std::move(r.epgUrl),
                           .contentFp = std::move(r.live.contentFingerprint),
                           .indexFp = std::move(r.live.indexFingerprint),
                           .channels = r.live.channels.size(),
                           .listings = r.live.listings.size(),
                           .variants = r.live.variants.size(),
                           .vod = r.vod.rows.size(),
                           .families = families.size(),
                           .canonical = canonical.size(),
                       });
    sendMoving(port, kChannels, r.live.channels);
    sendMoving(port, kListings, r.live.listings);
    sendMoving(port, kVariants, r.live.variants);
    sendMoving(port, kVod, r.vod.rows);
    sendMoving(port, kVodFamilies, families);
    sendMoving(port, kVodCanonical, canonical);
}

template <typename T> void absorb(QList<T>& into, M3uPayload& payload) {
    if (auto* part = std::get_if<QList<T>>(&payload))
        for (T& item : *part)
            into.append(std::move(item));
}

template <typename V> void absorbPairs(OrderedMap<V>& into, M3uPayload& payload) {
    if (auto* part = std::get_if<QList<std::pair<QString, V>>>(&payload))
        for (auto& [key, value] : *part)
            into.insert(key, std::move(value));
}

// The lines that can be an entry's URL (non-empty, not a directive): at least as many as the
// entries, so the row lists grow once. Lines ended by a lone CR count together: a hint only.
qsizetype countUrlLines(QByteArrayView bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    qsizetype n = 0;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = nl ? nl : end;
        while (p < stop && (*p == ' ' || *p == '\t' || *p == '\r'))
            ++p;
        if (p < stop && *p != '#') ++n;
        p = nl ? nl + 1 : end;
    }
    return n;
}

// A live entry's row, as packLiveChannelRow packs the entry's item. The texts every row of a
// source shares are made once.
class M3uLiveRowPacker {
public:
    explicit M3uLiveRowPacker(const QString& sourceId)
        : m_sourceId(sourceId), m_origin(toName(MediaOrigin::iptvM3u)) {}

    LiveChannelRow pack(M3uEntry&& e) {
        LiveChannelRow r;
        r.id = std::move(e.id);
        r.sourceId = m_sourceId;
        r.title = std::move(e.title);
        r.playUrl = std::move(e.playUrl);
        r.origin = m_origin;
        r.thumbnailUrl = std::move(e.thumbnailUrl);
        r.groupName = std::move(e.group);
        r.channelId = e.tvgId;
        r.channelName = std::move(e.channelName);
        r.epgChannelId = std::move(e.tvgId);
        r.catchupDays = e.catchupDays;
        if (e.drm) r.httpHeadersJson = headersOf(*e.drm);
        r.isAdult = e.isAdult ? 1 : 0;
        return r;
    }

private:
    const std::optional<QString>& headersOf(DrmKind kind) {
        std::optional<QString>& slot = m_drmHeaders[size_t(kind)];
        if (!slot) slot = liveHeadersJson(drmHintHeadersFor(kind));
        return slot;
    }

    const QString m_sourceId;
    const QString m_origin;
    std::array<std::optional<QString>, 4> m_drmHeaders{};
};

} // namespace

M3uParseResult parseM3uBytesSync(QByteArrayView bytes, const QString& sourceId,
                                 const std::optional<QString>& baseDir) {
    M3uParseResult parsed = M3uParser::parseBytes(bytes, sourceId);
    parsed.items = M3uPlaylistIo::entriesForPlaylist(parsed.items, baseDir);
    return parsed;
}

M3uIngestResult ingestM3uBytesSync(QByteArray bytes, const QString& sourceId,
                                   const std::optional<QString>& baseDir, const LiveEpgDisplayNames& epgNames,
                                   const LivePreferredQualities& preferred) {
    // Each entry is packed into its row as it is read, with no item in between: an item
    // costs more than its row, and a large playlist must not hold all of them at once.
    const qsizetype expected = countUrlLines(bytes);
    QList<LiveChannelRow> liveRows;
    liveRows.reserve(expected);
    VodIngestPlanBuilder vod(sourceId);
    vod.reserve(expected);
    M3uLiveRowPacker live(sourceId);
    qsizetype skipped = 0;
    M3uParseResult parsed = M3uParser::forEachRawEntry(bytes, sourceId, [&](M3uEntry&& entry) {
        if (!M3uPlaylistIo::keepEntryUrl(entry.playUrl, baseDir)) {
            ++skipped;
        } else if (entry.kind == MediaKind::live) {
            liveRows.append(live.pack(std::move(entry)));
        } else {
            vod.add(M3uParser::itemOf(std::move(entry), sourceId));
        }
    });
    M3uPlaylistIo::logSkipped(skipped);
    bytes = QByteArray();

    M3uIngestResult result;
    result.vod = vod.finish();
    result.live = buildLiveIngestPlan(std::move(liveRows), epgNames, preferred, sourceId);
    // An empty guide URL names nothing to load.
    if (parsed.epgUrl && !parsed.epgUrl->isEmpty()) result.epgUrl = std::move(parsed.epgUrl);
    return result;
}

QCoro::Task<M3uIngestResult> ingestM3uBytesInIsolate(QByteArray bytes, QString sourceId,
                                                     std::optional<QString> baseDir,
                                                     LiveEpgDisplayNames epgNames,
                                                     LivePreferredQualities preferred) {
    auto compute = [](QByteArray b, const M3uIngestJob& job) {
        return ingestM3uBytesSync(std::move(b), job.sourceId, job.baseDir, job.epgNames, job.preferred);
    };
    co_return co_await detail::ingestM3uBytesChunked(
        std::move(bytes),
        M3uIngestJob{std::move(sourceId), std::move(baseDir), std::move(epgNames), std::move(preferred)},
        compute);
}

QCoro::Task<M3uIngestResult> detail::ingestM3uBytesChunked(QByteArray bytes, M3uIngestJob job,
                                                           M3uIngestComputation compute,
                                                           M3uChunkObserver observe) {
    UiStallWatchdog::PhaseScope phase(QStringLiteral("m3u-ingest"));
    M3uIngestResult result;
    auto onResult = [&result, &observe](const QString& tag, M3uPayload&& payload) {
        if (observe)
            observe(tag, std::visit(
                             [](const auto& p) -> qsizetype {
                                 if constexpr (std::is_same_v<std::decay_t<decltype(p)>, M3uHeader>)
                                     return 0;
                                 else
                                     return p.size();
                             },
                             payload));
        if (tag == kHeader) {
            if (auto* h = std::get_if<M3uHeader>(&payload)) {
                result.epgUrl = std::move(h->epgUrl);
                result.live.contentFingerprint = std::move(h->contentFp);
                result.live.indexFingerprint = std::move(h->indexFp);
                result.live.channels.reserve(h->channels);
                result.live.listings.reserve(h->listings);
                result.live.variants.reserve(h->variants);
                result.vod.rows.reserve(h->vod);
            }
        } else if (tag == kChannels) {
            absorb(result.live.channels, payload);
        } else if (tag == kListings) {
            absorb(result.live.listings, payload);
        } else if (tag == kVariants) {
            absorb(result.live.variants, payload);
        } else if (tag == kVod) {
            absorb(result.vod.rows, payload);
        } else if (tag == kVodFamilies) {
            absorbPairs(result.vod.families, payload);
        } else if (tag == kVodCanonical) {
            absorbPairs(result.vod.canonical, payload);
        }
    };
    JobExchangeOptions options{.handshakeFailure =
                                   QStringLiteral("m3u ingest isolate exited before handshake"),
                               .pause = ExchangePause::ChunkWait};
    auto main = [compute = std::move(compute)](M3uPort& port) { m3uIngestWorkerMain(port, compute); };
    co_await runJobExchange<M3uWorkerJob, NoRow, M3uPayload>(std::move(options),
                                                             M3uWorkerJob{std::move(bytes), std::move(job)},
                                                             QList<NoRow>(), std::move(main), onResult);
    co_return result;
}

} // namespace zelv
