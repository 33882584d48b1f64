#include "storage/live/live_channel_db_plan.h"

#include "base/json.h"
#include "base/text.h"
#include "base/text_arena.h"
#include "foundation/async/job_exchange.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "models/iptv/channel_quality.h"
#include "models/iptv/iptv_search_query.h"
#include "models/iptv/live_channel_index_builder.h"
#include "storage/live/live_search_rank.h"
#include "storage/stores/sha1.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <type_traits>
#include <variant>

namespace zelv {

namespace {

constexpr qsizetype kScopeAllNamesUpTo = 512;
constexpr qsizetype kWorkerFrom = 400;

QStringView viewOf(const std::optional<QString>& v) {
    return v ? QStringView(*v) : QStringView();
}

void addField(Sha1& h, const QString& v) {
    h.addData(QByteArrayView("\t", 1));
    h.addData(v.toUtf8());
}

// A row's fields go into one reused buffer and the hash takes it whole: the same bytes as a
// field at a time, without a UTF-8 copy per field.
class RowBytes {
public:
    void row(const LiveChannelRow& r) {
        // One room for the whole row, for its worst case: three bytes a unit, a tab and a mark
        // for each text, a tab and 20 digits for each number. Only what is written counts.
        const auto bound = [](const auto& v) -> size_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, QString>)
                return 1 + size_t(v.size()) * 3;
            else
                return 2 + (v ? size_t(v->size()) * 3 : 0);
        };
        const size_t n = 1 + bound(r.id) + bound(r.sourceId) + bound(r.title) + bound(r.playUrl) +
                         bound(r.origin) + bound(r.thumbnailUrl) + bound(r.groupName) + bound(r.channelId) +
                         bound(r.channelName) + bound(r.streamId) + bound(r.epgChannelId) +
                         bound(r.serverItemId) + bound(r.httpHeadersJson) + 2 * 22;
        char* const start = room(n);
        char* o = start;
        *o++ = '\n';
        o = put(o, r.id);
        o = put(o, r.sourceId);
        o = put(o, r.title);
        o = put(o, r.playUrl);
        o = put(o, r.origin);
        o = put(o, r.thumbnailUrl);
        o = put(o, r.groupName);
        const char* const channelIdAt = o;
        o = put(o, r.channelId);
        const char* const channelIdEnd = o;
        o = put(o, r.channelName);
        o = put(o, r.streamId);
        // A channel's id is mostly its guide id, the very same text: its bytes once more.
        if (r.channelId && r.epgChannelId && r.channelId->constData() == r.epgChannelId->constData() &&
            r.channelId->size() == r.epgChannelId->size()) {
            std::memcpy(o, channelIdAt, size_t(channelIdEnd - channelIdAt));
            o += channelIdEnd - channelIdAt;
        } else {
            o = put(o, r.epgChannelId);
        }
        o = put(o, r.serverItemId);
        o = put(o, r.catchupDays);
        o = put(o, r.httpHeadersJson);
        o = put(o, r.isAdult != 0 ? int64_t(1) : int64_t(0));
        m_size += size_t(o - start);
    }
    // Handed to the hash in blocks of a few rows.
    void flushInto(Sha1& h, size_t atLeast) {
        if (m_size < atLeast) return;
        h.addData(QByteArrayView(m_data.get(), qsizetype(m_size)));
        m_size = 0;
    }

private:
    // A tab and the text as UTF-8 at o; answers the end.
    static char* put(char* o, const QString& v) {
        // constData, not utf16: that one copies a literal (the origin of every row) to end it.
        const char16_t* p = reinterpret_cast<const char16_t*>(v.constData());
        const qsizetype n = v.size();
        char* const start = o;
        *o++ = '\t';
#if defined(__SSE2__)
        // Whether the eight units before i were ASCII, a byte each: a field's last few units are
        // then narrowed as the eight that end it, over bytes already written with the same values.
        bool asciiBehind = false;
#endif
        for (qsizetype i = 0; i < n;) {
#if defined(__SSE2__)
            const __m128i highMask = _mm_set1_epi16(short(0xFF80));
            // ASCII is the rule: sixteen units at a time are checked and narrowed together.
            if (i + 16 <= n) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
                const __m128i high = _mm_and_si128(_mm_or_si128(a, b), highMask);
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
                    o += 16;
                    i += 16;
                    asciiBehind = true;
                    continue;
                }
            }
            // Eight units: a block with other units is narrowed all the same and only its
            // leading ASCII units count (the room holds three bytes a unit, so the eight bytes
            // always fit).
            if (i + 8 <= n) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                const __m128i high = _mm_and_si128(units, highMask);
                const unsigned ascii =
                    unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(units, units));
                if (ascii == 0xFFFF) {
                    o += 8;
                    i += 8;
                    asciiBehind = true;
                    continue;
                }
                const int run = __builtin_ctz(~ascii) / 2;
                o += run;
                i += run;
            } else if (asciiBehind) {
                // The last one to seven units, as the eight that end the field.
                const qsizetype back = 8 - (n - i);
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 8));
                const __m128i high = _mm_and_si128(units, highMask);
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(o - back), _mm_packus_epi16(units, units));
                    o += n - i;
                    break;
                }
                asciiBehind = false;
                continue;
            } else if (i + 4 <= n) {
                // The same for four units at the end of a field.
                const __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i));
                const __m128i high = _mm_and_si128(units, highMask);
                const unsigned ascii =
                    unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128()))) & 0xFF;
                const int narrowed = _mm_cvtsi128_si32(_mm_packus_epi16(units, units));
                std::memcpy(o, &narrowed, 4);
                const int run = ascii == 0xFF ? 4 : __builtin_ctz(~ascii) / 2;
                o += run;
                i += run;
                if (run == 4) continue;
            }
            asciiBehind = false;
#endif
            const char16_t c = p[i++];
            if (c < 0x80) {
                *o++ = char(c);
            } else if (c < 0x800) {
                *o++ = char(0xC0 | (c >> 6));
                *o++ = char(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                // A field with any surrogate goes through Qt's encoder, which decides what a
                // lone one becomes (never more than three bytes a unit either), written over
                // what this field wrote so far.
                const QByteArray utf8 = v.toUtf8();
                std::memcpy(start + 1, utf8.constData(), size_t(utf8.size()));
                return start + 1 + utf8.size();
            } else {
                *o++ = char(0xE0 | (c >> 12));
                *o++ = char(0x80 | ((c >> 6) & 0x3F));
                *o++ = char(0x80 | (c & 0x3F));
            }
        }
        return o;
    }
    static char* put(char* o, const std::optional<QString>& v) {
        // An absent value and an empty text differ: both can be stored.
        if (v) return put(o, *v);
        *o++ = '\t';
        *o++ = '\x01';
        return o;
    }
    static char* put(char* o, int64_t v) {
        *o++ = '\t';
        if (v >= 0 && v < 10) {
            *o++ = char('0' + v);
            return o;
        }
        return std::to_chars(o, o + 21, v).ptr;
    }

    // Room for n more bytes at the end, written before m_size moves: no byte is filled twice.
    char* room(size_t n) {
        if (m_size + n > m_capacity) {
            const size_t capacity = std::max(m_size + n, m_capacity * 2 + 4096);
            std::unique_ptr<char[]> grown(new char[capacity]);
            if (m_size > 0) std::memcpy(grown.get(), m_data.get(), m_size);
            m_data = std::move(grown);
            m_capacity = capacity;
        }
        return m_data.get() + m_size;
    }
    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

template <typename Map> QStringList sortedKeys(const Map& m) {
    QStringList keys = m.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The guide names and the source's own preferred variants: both shape the listings.
void addInputs(Sha1& h, const LiveEpgDisplayNames& names, const LivePreferredQualities& preferred,
               const QString& sourceId) {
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

QString finishDigest(Sha1& h) {
    return h.hex();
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
    r.httpHeadersJson = liveHeadersJson(item.httpHeaders());
    r.isAdult = item.isAdult() ? 1 : 0;
    return r;
}

std::optional<QString> liveHeadersJson(const HeaderMap& headers) {
    if (headers.isEmpty()) return std::nullopt;
    JsonWriter w;
    w.beginObject();
    for (const auto& [name, value] : headers)
        w.field(name.toStdString(), value);
    w.endObject();
    return QString::fromStdString(w.take());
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

namespace {

constexpr qsizetype kPrefetchAhead = 12;

void prefetchText(const QString& v) {
    __builtin_prefetch(v.constData());
}
void prefetchText(const std::optional<QString>& v) {
    if (v) __builtin_prefetch(v->constData());
}

void prefetchTexts(const LiveChannelRow& r) {
    prefetchText(r.id);
    prefetchText(r.title);
    prefetchText(r.playUrl);
    prefetchText(r.thumbnailUrl);
    prefetchText(r.groupName);
    prefetchText(r.channelId);
    prefetchText(r.channelName);
    prefetchText(r.epgChannelId);
}

// A row itself, every cache line of it, fetched before its texts are asked for: the rows of a
// large list are long out of the caches too, and reading a row's text pointers waited on them.
void prefetchRow(const LiveChannelRow& r) {
    const char* const p = reinterpret_cast<const char*>(&r);
    for (size_t at = 0; at < sizeof(LiveChannelRow); at += 64)
        __builtin_prefetch(p + at);
}

void prefetchListingTexts(const LiveChannelRow& r) {
    prefetchText(r.title);
    prefetchText(r.groupName);
    prefetchText(r.channelName);
    prefetchText(r.channelId);
    prefetchText(r.epgChannelId);
}

// The content fingerprint of some rows, fed a row at a time (at least one).
class ContentDigest {
public:
    explicit ContentDigest(qsizetype rowCount) { m_hash.addData(QString::number(rowCount).toUtf8()); }

    void add(const LiveChannelRow& r) {
        m_bytes.row(r);
        m_bytes.flushInto(m_hash, 16384);
    }
    QString finish(const LiveEpgDisplayNames& scopedNames, const LivePreferredQualities& preferred,
                   const QString& sourceId) {
        m_bytes.flushInto(m_hash, 0);
        addInputs(m_hash, scopedNames, preferred, sourceId);
        return finishDigest(m_hash);
    }

private:
    Sha1 m_hash;
    RowBytes m_bytes;
};

// `order` lists the rows to hash by index; none: as given.
QString contentDigest(const QList<LiveChannelRow>& rows, const QList<qsizetype>* order,
                      const LiveEpgDisplayNames& scopedNames, const LivePreferredQualities& preferred,
                      const QString& sourceId) {
    if (rows.isEmpty()) return QStringLiteral("0");
    ContentDigest digest(rows.size());
    const auto rowAt = [&](qsizetype i) -> const LiveChannelRow& {
        return rows.at(order ? order->at(i) : i);
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The texts of a large list are long out of the caches by now: those of a later row are
        // fetched while this one is read (the hash itself waits on nothing).
        if (i + 2 * kPrefetchAhead < rows.size()) prefetchRow(rowAt(i + 2 * kPrefetchAhead));
        if (i + kPrefetchAhead < rows.size()) prefetchTexts(rowAt(i + kPrefetchAhead));
        digest.add(rowAt(i));
    }
    return digest.finish(scopedNames, preferred, sourceId);
}

} // namespace

QString liveContentFingerprint(const QList<LiveChannelRow>& rows, const LiveEpgDisplayNames& scopedNames,
                               const LivePreferredQualities& preferred, const QString& sourceId) {
    return contentDigest(rows, nullptr, scopedNames, preferred, sourceId);
}

QString liveContentFingerprintInIdOrder(const QList<LiveChannelRow>& rows,
                                        const LiveEpgDisplayNames& scopedNames,
                                        const LivePreferredQualities& preferred, const QString& sourceId) {
    QList<qsizetype> order(rows.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Stable: rows of one id keep their order, since the later one is the one stored.
    std::stable_sort(order.begin(), order.end(),
                     [&rows](qsizetype a, qsizetype b) { return rows.at(a).id < rows.at(b).id; });
    return contentDigest(rows, &order, scopedNames, preferred, sourceId);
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

LiveIndexRow liveIndexRowOf(const LiveChannelRow& row) {
    return LiveIndexRow{.id = row.id,
                        .title = row.title,
                        .group = row.groupName,
                        .sourceId =
                            row.sourceId.isEmpty() ? std::nullopt : std::optional<QString>(row.sourceId),
                        .streamId = row.streamId,
                        .epgChannelId = row.epgChannelId,
                        .channelName = row.channelName,
                        .catchupDays = row.catchupDays};
}

MediaItem familyItemFromRow(const LiveChannelRow& row) {
    return liveIndexItem(liveIndexRowOf(row));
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

    // The families are the index's: one builder decides them for the plan and the library. Its
    // lists are read by row, not keyed by id: each id stands once, with its later row. It reads
    // the rows where they are, without an index row (and a count touched on each text) per row.
    const LiveIndexRowSlots at = [&] {
        std::vector<LiveIndexRowFields> fields;
        fields.reserve(size_t(rows.size()));
        for (const LiveChannelRow& r : std::as_const(rows))
            fields.push_back({.id = &r.id,
                              .title = &r.title,
                              .group = &r.groupName,
                              .sourceId = &r.sourceId,
                              .epgChannelId = &r.epgChannelId,
                              .channelName = &r.channelName});
        return placeLiveChannelRows(fields, names, true);
    }();

    // The listings' texts are made for this plan and go with it.
    TextArena texts;
    IptvSearchQuery::HayMemo hays;
    // The content fingerprint is read in the same pass, in row order: the rows hashed are those
    // the listings have just read (they mostly follow each other), while they are in the caches.
    ContentDigest digest(rows.size());
    qsizetype hashed = 0;
    plan.listings.reserve(at.listedRows.size());
    for (qsizetype k = 0; k < at.listedRows.size(); ++k) {
        // The texts a listing reads, of the row it will most likely show, fetched ahead.
        if (k + 2 * kPrefetchAhead < at.listedRows.size())
            prefetchRow(rows.at(at.listedRows.at(k + 2 * kPrefetchAhead)));
        if (k + kPrefetchAhead < at.listedRows.size()) {
            const LiveChannelRow& later = rows.at(at.listedRows.at(k + kPrefetchAhead));
            prefetchListingTexts(later);
            prefetchText(later.id);
            prefetchText(later.playUrl);
            prefetchText(later.thumbnailUrl);
        }
        const qsizetype f = at.listedFamily.at(k);
        const QString* familyKey = f >= 0 ? &at.familyKeys.at(f) : nullptr;
        const int32_t* members = f >= 0 ? at.familyRows.constData() + at.familyStart.at(f) : nullptr;
        const qsizetype memberCount = f >= 0 ? at.familyStart.at(f + 1) - at.familyStart.at(f) : 0;

        qsizetype shown = at.listedRows.at(k);
        if (memberCount > 0) {
            shown = members[0];
            const auto pref = preferred.constFind(*familyKey);
            if (pref != preferred.cend()) {
                for (qsizetype m = 0; m < memberCount; ++m) {
                    const qsizetype row = members[m];
                    if (rows.at(row).streamId.value_or(QString()) == *pref) {
                        shown = row;
                        break;
                    }
                }
            }
        }
        const LiveChannelRow& s = rows.at(shown);
        int64_t catchup = s.catchupDays;
        for (qsizetype m = 0; m < memberCount; ++m)
            catchup = std::max(catchup, rows.at(members[m]).catchupDays);
        // The base title the family key was read from, unless the key came from elsewhere.
        ChannelQuality::BaseTitleBuffer baseRoom;
        QStringView base = at.titleBase(shown, s.title);
        if (base.isNull()) base = ChannelQuality::baseTitleView(s.title, baseRoom);
        // A title already in lower case is shared, not copied.
        QString sortTitle = text::toLowerIn(texts, s.title);
        std::optional<QString> rankTerms = liveRankTermsIn(texts, s);
        QString searchTitle = IptvSearchQuery::hayIn(texts,
                                                     {.title = base.isEmpty() ? QStringView(s.title) : base,
                                                      .group = viewOf(s.groupName),
                                                      .channelName = viewOf(s.channelName),
                                                      .streamId = viewOf(s.streamId),
                                                      .channelId = viewOf(s.channelId),
                                                      .epgChannelId = viewOf(s.epgChannelId)},
                                                     &hays);
        // Filled where it stands: a listing moved into the list costs a copy of its columns.
        LiveListingRow& listing = plan.listings.emplaceBack();
        listing.id = s.id;
        listing.sourceId = sourceId;
        if (s.groupName && !s.groupName->isEmpty()) listing.groupName = *s.groupName;
        if (familyKey) listing.familyKey = *familyKey;
        listing.variantCount = f >= 0 ? int64_t(memberCount) : 1;
        listing.sortTitle = std::move(sortTitle);
        listing.searchTitle = std::move(searchTitle);
        listing.catchupDays = catchup;
        listing.rankTerms = std::move(rankTerms);
        for (const qsizetype upTo = std::max(shown, qsizetype(at.listedRows.at(k))); hashed <= upTo; ++hashed)
            digest.add(rows.at(hashed));
    }
    for (; hashed < rows.size(); ++hashed)
        digest.add(rows.at(hashed));
    plan.variants.reserve(at.familyRows.size());
    for (qsizetype f = 0; f < at.familyKeys.size(); ++f) {
        const qsizetype first = at.familyStart.at(f);
        for (qsizetype m = first; m < at.familyStart.at(f + 1); ++m)
            plan.variants.append(
                LiveVariantRow{at.familyKeys.at(f), rows.at(at.familyRows.at(m)).id, m - first});
    }
    plan.indexFingerprint = liveIndexFingerprint(rows, names);
    plan.contentFingerprint = digest.finish(names, preferred, sourceId);
    plan.channels = std::move(rows);
    return plan;
}

namespace {

struct LiveIngestHeader {
    QString sourceId{};
    LiveEpgDisplayNames epgNames{};
    LivePreferredQualities preferred{};
};
struct LiveIngestMeta {
    QString contentFp{};
    QString indexFp{};
};
using LiveIngestPayload =
    std::variant<LiveIngestMeta, HandedChunk<QList<LiveListingRow>>, HandedChunk<QList<LiveVariantRow>>>;
using LiveIngestPort = ExchangeWorkerPort<LiveIngestHeader, LiveChannelRow, LiveIngestPayload>;

void liveIngestWorkerMain(LiveIngestPort& port) {
    LiveIngestPort::Input in = port.receiveInput();
    // The rows are the loop's, read where they are; the plan's lists go back whole.
    LiveIngestPlan plan =
        buildLiveIngestPlan(std::move(in.rows), in.header.epgNames, in.header.preferred, in.header.sourceId);
    port.send(QStringLiteral("meta"),
              LiveIngestMeta{std::move(plan.contentFingerprint), std::move(plan.indexFingerprint)});
    port.handOver(QStringLiteral("listings"), plan.listings);
    port.handOver(QStringLiteral("variants"), plan.variants);
}

} // namespace

QCoro::Task<LiveIngestPlan> buildLiveIngestPlanInIsolate(QList<LiveChannelRow> rows,
                                                         LiveEpgDisplayNames epgNames,
                                                         LivePreferredQualities preferred, QString sourceId) {
    UiStallWatchdog::PhaseScope phase(QStringLiteral("live-ingest"));
    if (rows.size() < kWorkerFrom)
        co_return buildLiveIngestPlan(std::move(rows), epgNames, preferred, sourceId);

    LiveIngestPlan plan;
    HandedList<QList<LiveListingRow>> listings;
    HandedList<QList<LiveVariantRow>> variants;
    auto onResult = [&](const QString& tag, LiveIngestPayload&& payload) {
        if (tag == u"meta") {
            if (auto* meta = std::get_if<LiveIngestMeta>(&payload)) {
                plan.contentFingerprint = std::move(meta->contentFp);
                plan.indexFingerprint = std::move(meta->indexFp);
            }
        } else if (tag == u"listings") {
            listings.absorb(payload);
        } else if (tag == u"variants") {
            variants.absorb(payload);
        }
    };
    JobExchangeOptions options{.handshakeFailure =
                                   QStringLiteral("live ingest isolate exited before handshake"),
                               .pause = ExchangePause::Pump,
                               .pauseLabel = QStringLiteral("live-ingest")};
    // The rows are shared, not copied: the worker reads the plan's own.
    plan.channels = rows;
    co_await runJobExchange<LiveIngestHeader, LiveChannelRow, LiveIngestPayload>(
        std::move(options), LiveIngestHeader{std::move(sourceId), std::move(epgNames), std::move(preferred)},
        std::move(rows), liveIngestWorkerMain, onResult);
    listings.takeInto(plan.listings);
    variants.takeInto(plan.variants);
    co_return plan;
}

} // namespace zelv
