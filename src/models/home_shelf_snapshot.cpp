/*
 * Keeps a saved picture of the home screen's shelves and converts it to and from JSON. One table
 * of member pointers drives filtering, stamping, writing and reading, so a shelf is handled alike
 * everywhere. Decoding goes from text to document to tryDecode, which reads each shelf through
 * readShelf and drops bad items rather than the whole snapshot. The data sits behind a shared
 * pointer to const, so copies are cheap and a filter that removes nothing can hand back the same
 * block.
 */
#include "models/home_shelf_snapshot.h"

#include "base/json.h"
#include "base/log_hook.h"

#include <QHash>

#include <bit>

namespace zelv {

namespace {

using Shelf = QList<MediaItem> HomeShelfSnapshot::Data::*;
// Must stay in the same order as shelfKeys(), since both are indexed together when reading and
// writing: entry 0 is continueWatching, stored under "continue". The order also feeds
// contentStamp.
constexpr std::array<Shelf, HomeShelfSnapshot::kShelfCount> kShelfMembers = {
    &HomeShelfSnapshot::Data::continueWatching, &HomeShelfSnapshot::Data::watching,
    &HomeShelfSnapshot::Data::movies,           &HomeShelfSnapshot::Data::series,
    &HomeShelfSnapshot::Data::forYou,           &HomeShelfSnapshot::Data::myList,
    &HomeShelfSnapshot::Data::trending,         &HomeShelfSnapshot::Data::popular,
    &HomeShelfSnapshot::Data::recentLive,
};

// Shared by all default-constructed snapshots, so they compare as identical and m_d is never null
// after construction.
const std::shared_ptr<const HomeShelfSnapshot::Data>& emptyData() {
    static const auto empty = std::make_shared<const HomeShelfSnapshot::Data>();
    return empty;
}

// Order-sensitive 64-bit mixing (boost's hash_combine widened, with a final avalanche step).
void mix(uint64_t& h, uint64_t v) {
    v *= 0xbf58476d1ce4e5b9ull;
    v ^= v >> 31;
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}

} // namespace

HomeShelfSnapshot::HomeShelfSnapshot() : m_d(emptyData()) {}
HomeShelfSnapshot::HomeShelfSnapshot(Data data) : m_d(std::make_shared<const Data>(std::move(data))) {}

// The pointers lead into the shared data and stay valid only while some snapshot still holds it.
std::array<const QList<MediaItem>*, HomeShelfSnapshot::kShelfCount> HomeShelfSnapshot::shelves() const {
    std::array<const QList<MediaItem>*, kShelfCount> out{};
    for (int i = 0; i < kShelfCount; ++i)
        out[size_t(i)] = &((*m_d).*kShelfMembers[size_t(i)]);
    return out;
}

const std::array<std::string_view, HomeShelfSnapshot::kShelfCount>& HomeShelfSnapshot::shelfKeys() {
    static constexpr std::array<std::string_view, kShelfCount> keys = {
        "continue", "watching", "movies", "series", "forYou", "myList", "trending", "popular", "recentLive"};
    return keys;
}

bool HomeShelfSnapshot::hasContent() const {
    if (m_d->watchLive) return true;
    for (Shelf s : kShelfMembers)
        if (!((*m_d).*s).isEmpty()) return true;
    return false;
}

// Covers id and progress of the first kMaxShelfItems items, in order, so swapping two items alters
// the result. The hash seed is fixed at 0, which keeps equal ids equal across calls.
uint64_t HomeShelfSnapshot::idsFinger(const QList<MediaItem>& shelf) {
    if (shelf.isEmpty()) return 0;
    uint64_t h = 0;
    const qsizetype n = std::min(shelf.size(), kMaxShelfItems);
    for (qsizetype i = 0; i < n; ++i) {
        const MediaItem& item = shelf.at(i);
        mix(h, qHash(item.id(), size_t(0)));
        const double p = item.progress();
        mix(h, p == 0 ? 0 : std::bit_cast<uint64_t>(p)); // 0.0 and -0.0 are the same progress
    }
    return h;
}

// savedAt is left out, so saving the same shelves again later gives the same stamp. Full shelf
// sizes go in first, so growth from 24 to 30 items counts although idsFinger reads just 24.
int64_t HomeShelfSnapshot::contentStamp() const {
    uint64_t h = 0;
    for (Shelf s : kShelfMembers)
        mix(h, uint64_t(((*m_d).*s).size()));
    mix(h, m_d->watchLive ? 1 : 0);
    // The order is folded on its own and enters the stamp as one value, 0 when none was recorded.
    uint64_t order = 0;
    for (HomeContentType t : m_d->typeOrder)
        mix(order, uint64_t(t) + 1);
    mix(h, order);
    for (Shelf s : kShelfMembers)
        mix(h, idsFinger((*m_d).*s));
    return int64_t(h);
}

// Asks keep once per shelf entry, so an item on two shelves is asked about twice. If watchLive was
// set while recentLive was already empty, it stays set.
HomeShelfSnapshot HomeShelfSnapshot::whereItems(const std::function<bool(const MediaItem&)>& keep) const {
    Data next;
    bool changed = false;
    for (Shelf s : kShelfMembers) {
        const QList<MediaItem>& shelf = (*m_d).*s;
        if (shelf.isEmpty()) {
            next.*s = shelf;
            continue;
        }
        QList<MediaItem> kept;
        kept.reserve(shelf.size());
        for (const MediaItem& item : shelf)
            if (keep(item)) kept.append(item);
        // kept is a subset in the original order, so equal sizes mean equal content.
        if (kept.size() == shelf.size()) {
            next.*s = shelf; // nothing removed: keep the shelf's own list
        } else {
            next.*s = std::move(kept);
            changed = true;
        }
    }
    // Returning this object shares m_d, which is what isIdenticalTo tests.
    if (!changed) return *this;
    next.savedAt = m_d->savedAt;
    next.typeOrder = m_d->typeOrder;
    // A watch-live section whose recent channels were all removed is dropped.
    next.watchLive = m_d->watchLive && (!next.recentLive.isEmpty() || m_d->recentLive.isEmpty());
    return HomeShelfSnapshot(std::move(next));
}

// Writes whole shelves without a cap; the limit of kMaxShelfItems applies on reading. An empty
// typeOrder is omitted and reads back as empty.
void HomeShelfSnapshot::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("v", kFormatVersion);
    w.field("savedAt", m_d->savedAt.toUtc().toIsoString());
    for (int i = 0; i < kShelfCount; ++i) {
        w.key(shelfKeys()[size_t(i)]).beginArray();
        for (const MediaItem& item : (*m_d).*kShelfMembers[size_t(i)])
            item.writeSyncJson(w);
        w.endArray();
    }
    w.field("watchLive", m_d->watchLive);
    if (!m_d->typeOrder.isEmpty()) w.field("typeOrder", HomeTypeAffinity::encodeOrder(m_d->typeOrder));
    w.endObject();
}

std::string HomeShelfSnapshot::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

// The cap counts items kept, not elements seen: with two bad elements early in an array of 30,
// reading goes on to the 26th. Anything thrown other than a ZelvError passes through to the
// caller.
QList<MediaItem> HomeShelfSnapshot::readShelf(const JsonValue& value, std::string_view key) {
    QList<MediaItem> out;
    if (!value.isArray()) return out;
    const JsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size() && out.size() < kMaxShelfItems; ++i) {
        const JsonValue element = array.at(i);
        if (!element.isObject()) continue;
        try {
            out.append(MediaItem::fromJson(element.toObject()));
        } catch (const ZelvError& e) {
            logW(u"home", QStringLiteral("snapshot shelf %1: item %2 skipped: %3")
                              .arg(QString::fromUtf8(key.data(), qsizetype(key.size())))
                              .arg(i)
                              .arg(e.message()));
        }
    }
    return out;
}

// Only an integer "v" above kFormatVersion is refused; a missing or non-integer one is read as the
// current format.
std::optional<HomeShelfSnapshot> HomeShelfSnapshot::tryDecode(const JsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const JsonObject o = value.toObject();
    const JsonValue version = o.value("v");
    if (version.isInt() && version.toInt() > kFormatVersion) return std::nullopt;

    Data d;
    const JsonValue savedAt = o.value("savedAt");
    const std::optional<DateTime> parsed =
        DateTime::parse(savedAt.isMissingOrNull() ? QString() : savedAt.textForm());
    // An unreadable time becomes the epoch, so the snapshot looks old but its shelves are kept.
    d.savedAt = parsed ? parsed->toUtc() : DateTime::fromMicros(0, true);
    for (int i = 0; i < kShelfCount; ++i) {
        const std::string_view key = shelfKeys()[size_t(i)];
        d.*kShelfMembers[size_t(i)] = readShelf(o.value(key), key);
    }
    const JsonValue watchLive = o.value("watchLive");
    // Only a JSON boolean counts; a 1 or "true" reads as false.
    d.watchLive = watchLive.isBool() && watchLive.toBool();
    d.typeOrder = HomeTypeAffinity::parseOrder(o.value("typeOrder")).value_or(QList<HomeContentType>());
    return HomeShelfSnapshot(std::move(d));
}

// Broken JSON and a refused snapshot both end as nullopt, so callers cannot tell them apart.
std::optional<HomeShelfSnapshot> HomeShelfSnapshot::tryDecodeText(std::string_view json) {
    const std::optional<JsonDocument> doc = JsonDocument::tryParse(json);
    if (!doc) return std::nullopt;
    return tryDecode(doc->root());
}

} // namespace zelv
