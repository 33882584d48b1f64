#include "ingest/m3u/m3u_ingest.h"

#include "base/huge_pages.h"
#include "base/json.h"
#include "base/json_bytes.h"
#include "base/text.h"
#include "base/text_arena.h"
#include "foundation/async/job_exchange.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "ingest/m3u/m3u_playlist_io.h"
#include "models/iptv/iptv_search_query.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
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

// What comes before the chunks.
struct M3uHeader {
    std::optional<QString> epgUrl{};
    QString contentFp{};
    QString indexFp{};
};

// The lists go back whole (handOver): the rows stay where the worker built them, and the loop
// makes no second array of a plan (each one fresh memory, paid a page at a time).
using M3uPayload =
    std::variant<M3uHeader, HandedChunk<QList<LiveChannelRow>>, HandedChunk<QList<LiveListingRow>>,
                 HandedChunk<QList<LiveVariantRow>>, HandedChunk<QList<VodCatalogRow>>,
                 HandedChunk<OrderedMap<QStringList>>, HandedChunk<OrderedMap<QString>>>;
using M3uPort = ExchangeWorkerPort<M3uWorkerJob, NoRow, M3uPayload>;

const QString kHeader = QStringLiteral("header");
const QString kChannels = QStringLiteral("channels");
const QString kListings = QStringLiteral("listings");
const QString kVariants = QStringLiteral("variants");
const QString kVod = QStringLiteral("vod");
const QString kVodFamilies = QStringLiteral("vodFamilies");
const QString kVodCanonical = QStringLiteral("vodCanonical");

void m3uIngestWorkerMain(M3uPort& port, const detail::M3uIngestComputation& compute) {
    M3uPort::Input in = port.receiveInput();
    M3uIngestResult r = compute(std::move(in.header.bytes), in.header.job);
    port.send(kHeader, M3uHeader{
                           .epgUrl = std::move(r.epgUrl),
                           .contentFp = std::move(r.live.contentFingerprint),
                           .indexFp = std::move(r.live.indexFingerprint),
                       });
    port.handOver(kChannels, r.live.channels);
    port.handOver(kListings, r.live.listings);
    port.handOver(kVariants, r.live.variants);
    port.handOver(kVod, r.vod.rows);
    port.handOver(kVodFamilies, r.vod.families);
    port.handOver(kVodCanonical, r.vod.canonical);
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

    // Into a fresh row where it stays: a row built aside and moved in cost a move and the
    // destruction of what it left behind, field by field.
    void packInto(LiveChannelRow& r, M3uEntry&& e) {
        r.id = std::move(e.id);
        r.sourceId = m_sourceId;
        r.title = std::move(e.title);
        r.playUrl = std::move(e.playUrl);
        r.origin = m_origin;
        r.thumbnailUrl = std::move(e.thumbnailUrl);
        r.groupName = std::move(e.group);
        r.channelId = M3uParser::channelIdOf(e);
        r.channelName = std::move(e.channelName);
        r.epgChannelId = std::move(e.tvgId);
        r.catchupDays = e.catchupDays;
        if (e.drm) r.httpHeadersJson = headersOf(*e.drm);
        r.isAdult = e.isAdult ? 1 : 0;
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

// An on-demand entry's catalogue and variant rows, as VodCatalogDb::packItem and
// VodVariantIndex::packRow pack the entry's item (a playlist entry is a film: never a series
// or an episode, with no year, no tags and none of the fields an item adds).
class M3uVodRowPacker {
public:
    explicit M3uVodRowPacker(const QString& sourceId)
        : m_sourceId(sourceId),
          m_rowSourceId(text::trim(sourceId).isEmpty() ? sourceId : text::trim(sourceId)),
          m_kind(toName(MediaKind::vod)), m_origin(toName(MediaOrigin::iptvM3u)) {}

    // Into fresh rows where they stay, as the live rows are.
    void add(M3uEntry&& e, VodIngestPlanBuilder& into) {
        auto [r, v] = into.emplacePacked();
        v.id = e.id;
        v.title = e.title;
        v.sourceId = m_sourceId;
        // The parser resolved both ids from the entry's attributes and title; its derived id
        // ("m3u-" and hex digits) can hold neither, so resolving them again finds the same.
        v.tmdbId = e.tmdbId;
        v.imdbId = e.imdbId;
        v.origin = m_origin;
        v.group = e.group;
        v.subtitle = e.group;

        r.sourceId = m_rowSourceId;
        r.kind = m_kind;
        r.origin = m_origin;
        r.sortTitle = IptvSearchQuery::rankTitleIn(m_texts, MediaKind::vod, e.title, std::nullopt);
        r.extrasJson = extrasOf(e);
        r.id = std::move(e.id);
        r.title = std::move(e.title);
        r.playUrl = std::move(e.playUrl);
        r.subtitle = e.group;
        r.groupName = std::move(e.group);
        r.thumbnailUrl = std::move(e.thumbnailUrl);
        r.tmdbId = e.tmdbId;
        r.imdbId = std::move(e.imdbId);
        r.isAdult = e.isAdult ? 1 : 0;
    }

private:
    // The extras object the item's fields without a column make, in the writer's key order.
    std::optional<QString> extrasOf(const M3uEntry& e) {
        const auto filled = [](const std::optional<QString>& v) { return v && !v->isEmpty(); };
        // Most films carry none of these: no writer for them.
        if (!filled(e.channelNumber) && !filled(e.tvgId) && !filled(e.channelName) && !e.drm)
            return std::nullopt;
        if (!e.drm) return plainExtrasOf(M3uParser::channelIdOf(e), e.channelName, e.tvgId);
        // One writer for every film, and the text in the rows' arena: no allocation per film.
        JsonWriter& w = m_extras;
        w.clearBuffer();
        bool any = false;
        auto begin = [&](std::string_view key) -> JsonWriter& {
            if (!any) w.beginObject();
            any = true;
            return w.key(key);
        };
        auto text = [&](std::string_view key, const std::optional<QString>& v) {
            if (v && !v->isEmpty()) begin(key).value(*v);
        };
        text("channelId", M3uParser::channelIdOf(e));
        text("channelName", e.channelName);
        text("epgChannelId", e.tvgId);
        if (e.drm) {
            const HeaderMap headers = drmHintHeadersFor(*e.drm);
            if (!headers.isEmpty()) {
                begin("httpHeaders").beginObject();
                for (const auto& [name, value] : headers)
                    w.field(name.toStdString(), value);
                w.endObject();
            }
        }
        if (!any) return std::nullopt;
        w.endObject();
        return m_texts.fromValidUtf8(w.text().data(), qsizetype(w.text().size()));
    }

    // The same object without headers, written as UTF-16 straight into the arena: the texts
    // are UTF-16 already, and a round trip through UTF-8 cost more than the writing.
    std::optional<QString> plainExtrasOf(const std::optional<QString>& channelId,
                                         const std::optional<QString>& channelName,
                                         const std::optional<QString>& epgChannelId) {
        struct Field {
            std::u16string_view key; // quoted, with its colon
            const std::optional<QString>& value;
        };
        const Field fields[] = {{u"\"channelId\":", channelId},
                                {u"\"channelName\":", channelName},
                                {u"\"epgChannelId\":", epgChannelId}};
        size_t bound = 2;
        for (const Field& f : fields)
            if (f.value && !f.value->isEmpty())
                bound += 1 + f.key.size() + jsonbytes::stringBound(size_t(f.value->size()));
        if (bound == 2) return std::nullopt;
        char16_t* const start = m_texts.room(qsizetype(bound));
        char16_t* o = start;
        *o++ = u'{';
        for (const Field& f : fields) {
            if (!f.value || f.value->isEmpty()) continue;
            if (o != start + 1) *o++ = u',';
            std::memcpy(o, f.key.data(), f.key.size() * sizeof(char16_t));
            o += f.key.size();
            o = jsonbytes::putString16(o, reinterpret_cast<const char16_t*>(f.value->constData()),
                                       size_t(f.value->size()));
        }
        *o++ = u'}';
        return m_texts.finish(o - start);
    }

    const QString m_sourceId;
    const QString m_rowSourceId;
    const QString m_kind;
    const QString m_origin;
    TextArena m_texts; // the rows' own texts, which go with the plan
    JsonWriter m_extras;
};

} // namespace

M3uParseResult parseM3uBytesSync(QByteArrayView bytes, const QString& sourceId,
                                 const std::optional<QString>& baseDir) {
    const QByteArray utf8 = M3uParser::playlistUtf8(QByteArray(bytes.data(), bytes.size()));
    QList<MediaItem> items;
    qsizetype skipped = 0;
    M3uParseResult parsed = M3uParser::forEachRawEntry(utf8, sourceId, [&](M3uEntry&& entry) {
        if (M3uPlaylistIo::admitEntry(entry, baseDir))
            items.append(M3uParser::itemOf(std::move(entry), sourceId));
        else
            ++skipped;
    });
    M3uPlaylistIo::logSkipped(skipped);
    parsed.items = std::move(items);
    return parsed;
}

M3uIngestResult ingestM3uBytesSync(QByteArray bytes, const QString& sourceId,
                                   const std::optional<QString>& baseDir, const LiveEpgDisplayNames& epgNames,
                                   const LivePreferredQualities& preferred) {
    bytes = M3uParser::playlistUtf8(std::move(bytes));
    // Each entry is packed into its row as it is read, with no item in between: an item
    // costs more than its row, and a large playlist must not hold all of them at once.
    const qsizetype expected = countUrlLines(bytes);
    QList<LiveChannelRow> liveRows;
    liveRows.reserve(expected);
    // Tens of megabytes of fresh rows: in 2 MiB pages they fault in a few dozen times instead
    // of ten thousand; on a virtual machine those faults were a quarter of the ingest.
    adviseHugePages(liveRows.constData(), size_t(liveRows.capacity()) * sizeof(LiveChannelRow));
    VodIngestPlanBuilder vod(sourceId);
    vod.reserve(expected);
    M3uLiveRowPacker live(sourceId);
    M3uVodRowPacker vodRows(sourceId);
    qsizetype skipped = 0;
    M3uParseResult parsed = M3uParser::forEachRawEntry(bytes, sourceId, [&](M3uEntry&& entry) {
        if (!M3uPlaylistIo::admitEntry(entry, baseDir)) {
            ++skipped;
        } else if (entry.kind == MediaKind::live) {
            live.packInto(liveRows.emplaceBack(), std::move(entry));
        } else {
            vodRows.add(std::move(entry), vod);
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
    HandedList<QList<LiveChannelRow>> channels;
    HandedList<QList<LiveListingRow>> listings;
    HandedList<QList<LiveVariantRow>> variants;
    HandedList<QList<VodCatalogRow>> vod;
    HandedList<OrderedMap<QStringList>> families;
    HandedList<OrderedMap<QString>> canonical;
    auto onResult = [&](const QString& tag, M3uPayload&& payload) {
        if (observe)
            observe(tag, std::visit(
                             [](const auto& p) -> qsizetype {
                                 if constexpr (std::is_same_v<std::decay_t<decltype(p)>, M3uHeader>)
                                     return 0;
                                 else
                                     return p.count;
                             },
                             payload));
        if (tag == kHeader) {
            if (auto* h = std::get_if<M3uHeader>(&payload)) {
                result.epgUrl = std::move(h->epgUrl);
                result.live.contentFingerprint = std::move(h->contentFp);
                result.live.indexFingerprint = std::move(h->indexFp);
            }
        } else if (tag == kChannels) {
            channels.absorb(payload);
        } else if (tag == kListings) {
            listings.absorb(payload);
        } else if (tag == kVariants) {
            variants.absorb(payload);
        } else if (tag == kVod) {
            vod.absorb(payload);
        } else if (tag == kVodFamilies) {
            families.absorb(payload);
        } else if (tag == kVodCanonical) {
            canonical.absorb(payload);
        }
    };
    // Each message is a handle on a list the worker has already built: the worker hands them
    // all over without waiting for the loop, which takes them in a few passes rather than
    // waking once for each chunk.
    JobExchangeOptions options{.handshakeFailure =
                                   QStringLiteral("m3u ingest isolate exited before handshake"),
                               .pause = ExchangePause::ChunkWait};
    auto main = [compute = std::move(compute)](M3uPort& port) { m3uIngestWorkerMain(port, compute); };
    co_await runJobExchange<M3uWorkerJob, NoRow, M3uPayload>(std::move(options),
                                                             M3uWorkerJob{std::move(bytes), std::move(job)},
                                                             QList<NoRow>(), std::move(main), onResult);
    channels.takeInto(result.live.channels);
    listings.takeInto(result.live.listings);
    variants.takeInto(result.live.variants);
    vod.takeInto(result.vod.rows);
    families.takeInto(result.vod.families);
    canonical.takeInto(result.vod.canonical);
    co_return result;
}

} // namespace zelv
