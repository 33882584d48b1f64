/*
 * Keeps one profile's stored library and preferences in step with a JSON document on a remote. A
 * sync reads the stores into a snapshot, fetches the remote document, merges the two, uploads the
 * result only if the document still has the revision that was read, and then writes the sections
 * that differ back to the stores. A table of read and write functions drives both directions,
 * while stamps (hash, time, source ids) tell which sections changed since the last sync. Losing
 * the upload race, or an unexpected local change during the apply, restarts the attempt. Parsing,
 * merging, hashing and freeing large values run on workers.
 */
#include "services/profile_sync/profile_sync_service.h"

#include "base/text_hash.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/files/file_id.h"
#include "foundation/network/network_errors.h"
#include "models/address_credentials.h"
#include "models/playback_speed_cycle.h"
#include "models/tracker_status_store.h"
#include "storage/stores/library_store.h"
#include "storage/stores/profile_avatar_store.h"
#include "storage/stores/sources_export.h"

#include <QElapsedTimer>
#include <QUrl>

#include <algorithm>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("sync");

// sync() picks one per run: with no usable stamps stored it is a first sync, which adopts when the
// local snapshot holds no content and seeds when it does; with stamps it merges. The mode travels
// as an int, and the default branches of modeName and mergeIn both stand for kMerge.
enum Mode { kAdopt, kSeed, kMerge };
const char* modeName(int mode) {
    switch (mode) {
    case kAdopt:
        return "adopt";
    case kSeed:
        return "seed";
    default:
        return "merge";
    }
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Throws on malformed text, unlike the parse calls here that pass false and get a discarded value
// back. Its input is text the record types have just written.
SyncJson parseRecord(const std::string& json) {
    return SyncJson::parse(json);
}

// One JSON text for the whole list, parsed once.
template <typename T, typename F> SyncJson listJson(const QList<T>& items, F toJson) {
    // Each toJson must give one complete JSON value: two items giving {"a":1} and {"a":2} are
    // parsed as [{"a":1},{"a":2}], and an empty list as []. One malformed item text makes the
    // parse throw for the whole list.
    std::string text = "[";
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i) text += ',';
        text += toJson(items[i]);
    }
    text += ']';
    return SyncJson::parse(text);
}

// Starts from an explicit array because a default SyncJson is null: an empty list has to encode as
// [], or its hash would be that of an absent section.
SyncJson stringsJson(const QStringList& list) {
    SyncJson out = SyncJson::array();
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// QMap iterates in key order and SyncJson keeps insertion order, so equal maps give the same text
// and therefore the same hash.
SyncJson stringMapJson(const QMap<QString, QString>& map) {
    SyncJson out = SyncJson::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        out[it.key().toStdString()] = it.value().toStdString();
    return out;
}

// A string gives its bare content and anything else its compact JSON, so the id 42 and the id "42"
// both become the text 42 and compare equal.
QString textForm(const SyncJson& v) {
    return v.is_string() ? qs(v.get<std::string>()) : qs(encodeSyncJson(v));
}

// A value that is no array gives an empty list, and the writers that call this then save that
// empty list.
QStringList stringsOf(const SyncJson& v) {
    QStringList out;
    if (!v.is_array()) return out;
    for (const SyncJson& e : v)
        out.append(textForm(e));
    return out;
}

// Entries with a null value are dropped, while numbers and other values are kept in their text
// form.
QMap<QString, QString> stringMapOf(const SyncJson& v) {
    QMap<QString, QString> out;
    if (!v.is_object()) return out;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (!it->is_null()) out.insert(qs(it.key()), textForm(*it));
    return out;
}

// Rows of a list through a record parser; a row that is no object or fails to parse is skipped.
template <typename T, typename P> QCoro::Task<QList<T>> decodeRows(SyncJson value, P parse) {
    QList<T> out;
    if (!value.is_array()) co_return out;
    // The rows are walked on the caller's thread with pauses for the UI. The list is a by-value
    // parameter, so the coroutine owns it and the references into it stay good across those
    // pauses. The index also counts rows that are skipped, which keeps the checks evenly spaced.
    SliceWatch watch;
    int64_t index = 0;
    for (const SyncJson& row : value) {
        co_await yieldUiSlice(watch, index, kDefaultSliceCheckMask, QStringLiteral("sync-decode-rows"));
        ++index;
        if (!row.is_object()) continue;
        try {
            // The record parsers take a JsonObject, which is another JSON type, so each row is
            // written out as text and parsed again. A parser that returns none drops its row
            // without a log line; one that throws gets the row logged and skipped, and the rows
            // after it still count.
            const JsonDocument doc = JsonDocument::parse(encodeSyncJson(row));
            if (std::optional<T> parsed = parse(doc.root().toObject())) out.append(std::move(*parsed));
        } catch (...) {
            ZelvLog::w(kTag, QStringLiteral("skipped a synced row"), errorText(std::current_exception()));
        }
    }
    co_return out;
}

// Wraps a record's fromJson in the optional result decodeRows expects, for records that have no
// tryFromJson in use here.
template <typename T> auto viaFromJson() {
    return [](const JsonObject& o) { return std::optional<T>(T::fromJson(o)); };
}

// None means the value was no object, and the callers then leave the stored record alone. A record
// that fails to parse is not caught here: the exception reaches the caller and ends the apply.
template <typename T> std::optional<T> objectRecord(const SyncJson& v) {
    if (!v.is_object()) return std::nullopt;
    const JsonDocument doc = JsonDocument::parse(encodeSyncJson(v));
    return T::fromJson(doc.root().toObject());
}

// scheme://host:port of the source's server (else its playlist), for keeping a local secret.
QString serverOrigin(const IptvSource& s) {
    const std::optional<QString> address =
        s.serverUrl() && !s.serverUrl()->isEmpty() ? s.serverUrl() : s.playlistUrl();
    if (!address) return {};
    const QUrl url(*address);
    // An empty origin means the server is unknown. writeSources checks for it, so two sources
    // without a usable address do not pass for the same server.
    if (!url.isValid() || url.host().isEmpty()) return {};
    // Lower case and an explicit port let different spellings of one server compare equal: an
    // https address without a port gets 443 and any other scheme gets 80, the same result as
    // writing that port out.
    return url.scheme().toLower() + u"://" + url.host().toLower() + u':' +
           QString::number(url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80));
}

// A source row as it travels: no password or token, addresses with their credentials masked.
std::string sourceWireJson(const IptvSource& s) {
    // An address that is already masked is left as it is, so masking is not applied twice. What is
    // removed here is missing from the section's hash too: a changed password alone does not mark
    // the sources as changed, and with a passphrase set it shows up in the secrets section
    // instead.
    IptvSource::Fields f = s.fields();
    if (f.playlistUrl && !isMaskedAddress(*f.playlistUrl))
        f.playlistUrl = maskAddressCredentials(*f.playlistUrl);
    if (f.epgUrl && !isMaskedAddress(*f.epgUrl)) f.epgUrl = maskAddressCredentials(*f.epgUrl);
    return IptvSource(std::move(f)).toJson(IptvSource::Secrets::omit);
}

// One row of sectionTable(): the name is the key in the document and in the stamps, `read` turns
// the stored form into the value that travels and `write` does the reverse. The library flag picks
// the phase reported while applying. The store is passed as a shared_ptr by value because these
// are coroutines: each one then keeps the store alive across its own suspensions.
struct SectionSpec {
    QString name;
    bool library;
    QCoro::Task<SyncJson> (*read)(std::shared_ptr<LibraryStore> store);
    QCoro::Task<> (*write)(std::shared_ptr<LibraryStore> store, SyncJson value);
};

// Throwing puts the section into m_unreadable, which also stops readSecrets for this sync.
// Otherwise a secrets block lacking the unreadable passwords would be built and could travel as if
// they had been removed.
QCoro::Task<SyncJson> readSources(std::shared_ptr<LibraryStore> store) {
    const QList<IptvSource> sources = co_await store->loadSources();
    // A source whose password could not be read is an incomplete section.
    if (store->hasUnreadableSourceSecrets())
        throw UnreadableSectionError(QStringLiteral("The sources' passwords can't be read"));
    co_return listJson(sources, sourceWireJson);
}

QCoro::Task<> writeSources(std::shared_ptr<LibraryStore> store, SyncJson value) {
    // The incoming rows are what gets saved; the local rows only lend them secrets. A local source
    // missing from the incoming list is therefore not in the saved one.
    QList<IptvSource> incoming = co_await decodeRows<IptvSource>(
        std::move(value), [](const JsonObject& o) { return IptvSource::tryFromJson(o); });
    const QList<IptvSource> local = co_await store->loadSources();
    // A row without its secret keeps the local one only while it names the same server.
    for (IptvSource& row : incoming) {
        const auto mine =
            std::find_if(local.begin(), local.end(), [&](const IptvSource& s) { return s.id() == row.id(); });
        // A source that is new on this device has no local secret to keep. If one travelled for
        // it, applySecrets fills it in later, after the sources are written.
        if (mine == local.end()) continue;
        IptvSource::Fields f = row.fields();
        const bool sameServer = !serverOrigin(*mine).isEmpty() && serverOrigin(*mine) == serverOrigin(row);
        if (sameServer && (!f.password || f.password->isEmpty())) f.password = mine->password();
        if (sameServer && (!f.plexAccountToken || f.plexAccountToken->isEmpty()))
            f.plexAccountToken = mine->plexAccountToken();
        // A masked address has lost its credentials for good, so the local one is put back, but
        // only when masking it gives exactly the incoming text. If host, path or any other visible
        // part differs, the incoming address stays. This test does not depend on sameServer.
        if (f.playlistUrl && mine->playlistUrl() && isMaskedAddress(*f.playlistUrl) &&
            maskAddressCredentials(*mine->playlistUrl()) == *f.playlistUrl)
            f.playlistUrl = mine->playlistUrl();
        if (f.epgUrl && mine->epgUrl() && isMaskedAddress(*f.epgUrl) &&
            maskAddressCredentials(*mine->epgUrl()) == *f.epgUrl)
            f.epgUrl = mine->epgUrl();
        row = IptvSource(std::move(f));
    }
    co_await store->saveSources(std::move(incoming));
}

// The document carries categories as an empty list. Reading them as [] gives the section the same
// hash on every build, so it does not look changed from one sync to the next.
QCoro::Task<SyncJson> readNothing(std::shared_ptr<LibraryStore>) {
    co_return SyncJson::array();
}
QCoro::Task<> writeCategories(std::shared_ptr<LibraryStore> store, SyncJson value) {
    QList<IptvCategory> rows =
        co_await decodeRows<IptvCategory>(std::move(value), viaFromJson<IptvCategory>());
    // An empty list is what readNothing and wireText produce, so it says nothing about the
    // categories stored here and must not clear them.
    if (!rows.isEmpty()) co_await store->saveCategories(std::move(rows));
}

// A long list as a sync reads it: its value, the memo's own copy and the hash of its compact text.
struct ListRead {
    SyncJson value;
    // A separate tree, because `value` is moved on into the snapshot while the memo keeps this one
    // for later syncs.
    std::shared_ptr<const SyncJson> kept;
    // Has to equal syncJsonHash(value): buildSnapshot mixes these hashes with ones from hashValues
    // and compares both kinds with the stored stamps. A mismatch would make an unchanged list look
    // edited and give it a new time.
    QString hash;
};

// One piece of a long list, made on a worker of its own: its elements converted and parsed, a
// copy for the memo, and their compact text (comma-separated, without the brackets).
struct ListPiece {
    SyncJson value;
    SyncJson kept;
    QString inner;
};

// The pieces of a long list side by side on workers (a first read of My List spends most of its
// time turning its items into sync values), in the list's order.
template <typename T, typename F>
QCoro::Task<std::vector<ListPiece>> listPieces(QList<T> items, F toJson, QString label) {
    constexpr qsizetype kPieceItems = 600;
    constexpr qsizetype kMostPieces = 8;
    // One read-only list shared by the workers, which saves copying the items into each task. The
    // last closure to go frees it.
    const auto shared = std::make_shared<const QList<T>>(std::move(items));
    const qsizetype n = shared->size();
    // One piece per 600 items, at least 1 and at most 8: 599 items make 1 piece, 1,800 make 3 and
    // 10,000 make 8. An empty list still makes one piece, whose text is [].
    const qsizetype count = std::clamp<qsizetype>(n / kPieceItems, 1, kMostPieces);
    std::vector<QCoro::Task<ListPiece>> running;
    running.reserve(size_t(count));
    for (qsizetype p = 0; p < count; ++p)
        running.push_back(zelvCompute(
            [shared, from = n * p / count, to = n * (p + 1) / count, toJson] {
                // The bounds multiply before they divide, so neighbouring pieces meet without a
                // gap or an overlap: 1,300 items in 2 pieces give 0 to 650 and 650 to 1,300. The
                // upper bound is exclusive.
                std::string text = "[";
                for (qsizetype i = from; i < to; ++i) {
                    if (i > from) text += ',';
                    text += toJson(shared->at(i));
                }
                text += ']';
                ListPiece piece;
                piece.value = SyncJson::parse(text);
                piece.kept = piece.value;
                // Encoded again from the parsed value instead of reusing `text`, because the hash
                // is defined over the compact form and the items' own JSON may be written
                // differently. Taking 2 off the size removes the brackets, which turns [] into an
                // empty text.
                const std::string compact = encodeSyncJson(piece.value);
                piece.inner = QString::fromUtf8(compact.data() + 1, qsizetype(compact.size()) - 2);
                return piece;
            },
            label));
    // Every piece is awaited, also after one failed: none runs on with its caller gone.
    std::vector<ListPiece> out;
    std::exception_ptr failure;
    // Awaited in the order they were created, so the result follows the list whichever worker
    // finishes first. After a failure the result lacks a piece, but the rethrow below discards it.
    // Only the first failure is reported.
    for (QCoro::Task<ListPiece>& task : running) {
        try {
            out.push_back(co_await std::move(task));
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    co_return out;
}

// The pieces as one list and its copy; the hash continues over their texts between brackets
// from `before` (the text ahead of the list in its section's compact form).
struct JoinedList {
    SyncJson value = SyncJson::array();
    SyncJson kept = SyncJson::array();
    uint64_t hash = kFnv1a64Basis;
};
// FNV-1a works unit by unit, so continuing from an earlier state gives the hash of the joined
// text. Pieces with the texts 1,2 and 3 hash as [1,2,3] without that text ever being built. The
// pieces are emptied by the moves and must not be used afterwards.
JoinedList joinPieces(std::vector<ListPiece>& pieces, uint64_t before) {
    JoinedList out;
    size_t total = 0;
    for (const ListPiece& p : pieces)
        total += p.value.size();
    // The JSON type offers no reserve of its own, so it is done on the array underneath. Appending
    // thousands of items would otherwise move them again at each growth.
    out.value.get_ref<SyncJson::array_t&>().reserve(total);
    out.kept.get_ref<SyncJson::array_t&>().reserve(total);
    uint64_t h = fnv1a64Utf16(u"[", before);
    bool first = true;
    for (ListPiece& p : pieces) {
        for (SyncJson& e : p.value)
            out.value.push_back(std::move(e));
        for (SyncJson& e : p.kept)
            out.kept.push_back(std::move(e));
        // Only the single piece of an empty list has no text. Skipping it makes the hashed text
        // [], with no stray comma.
        if (p.inner.isEmpty()) continue;
        if (!first) h = fnv1a64Utf16(u",", h);
        h = fnv1a64Utf16(p.inner, h);
        first = false;
    }
    out.hash = fnv1a64Utf16(u"]", h);
    return out;
}

// The result is compared with texts from syncJsonHash, so both must write the number alike. These
// are base 16 digits without leading zeros.
QString hashHex(uint64_t h) {
    return QString::number(h, 16);
}

QCoro::Task<ListRead> readWatchlistList(std::shared_ptr<LibraryStore> store) {
    std::vector<ListPiece> pieces = co_await listPieces(
        co_await store->loadWatchlist(), [](const MediaItem& m) { return m.toJson(); },
        QStringLiteral("sync-read-watchlist"));
    // The joining runs on a worker as well, since it moves every element twice and hashes the
    // whole text. The lambda is mutable so that it can move out of the captured pieces.
    co_return co_await zelvCompute(
        [pieces = std::move(pieces)]() mutable {
            JoinedList list = joinPieces(pieces, kFnv1a64Basis);
            return ListRead{std::move(list.value), std::make_shared<const SyncJson>(std::move(list.kept)),
                            hashHex(list.hash)};
        },
        QStringLiteral("sync-read-watchlist"));
}

// As HistorySyncValue::toWire: the bare list without tombstones, else {"items", "deleted"}.
QCoro::Task<ListRead> readHistoryList(std::shared_ptr<LibraryStore> store) {
    std::vector<ListPiece> pieces = co_await listPieces(
        co_await store->loadHistory(), [](const MediaItem& m) { return m.toSyncJson(); },
        QStringLiteral("sync-read-history"));
    // An ordered map, so that the tombstones are written in key order and the same set gives the
    // same hash.
    const QMap<QString, DateTime> deleted = co_await store->loadHistoryDeleted();
    co_return co_await zelvCompute(
        [pieces = std::move(pieces), deleted]() mutable {
            if (deleted.isEmpty()) {
                JoinedList list = joinPieces(pieces, kFnv1a64Basis);
                return ListRead{std::move(list.value), std::make_shared<const SyncJson>(std::move(list.kept)),
                                hashHex(list.hash)};
            }
            SyncJson marks = SyncJson::object();
            for (auto it = deleted.begin(); it != deleted.end(); ++it)
                marks[it.key().toStdString()] = syncTimeText(it.value().toUtc()).toStdString();
            // The hash is built over the text the finished object would have: {"items": first,
            // then the list, then ,"deleted": with the tombstones and the closing brace. The order
            // in which the keys are inserted below must match this, as must
            // HistorySyncValue::toWire; otherwise this hash and syncJsonHash would differ for the
            // same value.
            JoinedList list = joinPieces(pieces, fnv1a64Utf16(u"{\"items\":"));
            const uint64_t h = fnv1a64Utf16(
                QString(QStringLiteral(",\"deleted\":") + encodeSyncJsonText(marks) + u'}'), list.hash);
            SyncJson value = SyncJson::object();
            value["items"] = std::move(list.value);
            // Copied here because the memo's object below takes `marks` by move. Swapping the two
            // would leave this value without its tombstones.
            value["deleted"] = marks;
            auto kept = std::make_shared<SyncJson>(SyncJson::object());
            (*kept)["items"] = std::move(list.kept);
            (*kept)["deleted"] = std::move(marks);
            return ListRead{std::move(value), std::move(kept), hashHex(h)};
        },
        QStringLiteral("sync-read-history"));
}

// Any other list kept in a memo: read as the table reads it, then copied and hashed on a worker.
QCoro::Task<ListRead> readListAsTable(std::shared_ptr<LibraryStore> store,
                                      QCoro::Task<SyncJson> (*read)(std::shared_ptr<LibraryStore>)) {
    ListRead out{co_await read(std::move(store)), nullptr, QString()};
    // The worker reads out.value through a pointer. It lives in this coroutine's frame, which
    // stays in place while suspended, and nothing changes it before the result is back.
    auto made = co_await zelvCompute(
        [v = &out.value] { return std::make_pair(std::make_shared<const SyncJson>(*v), syncJsonHash(*v)); },
        QStringLiteral("sync-memo-copy"));
    out.kept = std::move(made.first);
    out.hash = std::move(made.second);
    co_return out;
}

// Gives the table a reader with the plain signature. Where the hash and the memo copy are wanted,
// readMemoSection calls readHistoryList itself.
QCoro::Task<SyncJson> readHistory(std::shared_ptr<LibraryStore> store) {
    co_return std::move((co_await readHistoryList(std::move(store))).value);
}
// Accepts both wire forms, since HistorySyncValue::parse sorts out whether the value is a bare
// list or an object with tombstones. The items are then put back into an array because decodeRows
// takes a list value.
QCoro::Task<> writeHistory(std::shared_ptr<LibraryStore> store, SyncJson value) {
    HistorySyncValue parsed =
        co_await zelvCompute([value = std::move(value)] { return HistorySyncValue::parse(value); },
                             QStringLiteral("sync-history-parse"));
    SyncJson list = SyncJson::array();
    for (SyncJson& item : parsed.items)
        list.push_back(std::move(item));
    QList<MediaItem> items = co_await decodeRows<MediaItem>(std::move(list), viaFromJson<MediaItem>());
    QMap<QString, DateTime> deleted;
    for (const auto& [key, at] : parsed.deleted)
        deleted.insert(key, at);
    // Items and tombstones are saved apart but belong to one section, so both are written every
    // time. A value without tombstones saves an empty set of them.
    co_await store->saveHistory(std::move(items));
    co_await store->saveHistoryDeleted(std::move(deleted));
}

QCoro::Task<SyncJson> readWatchlist(std::shared_ptr<LibraryStore> store) {
    co_return std::move((co_await readWatchlistList(std::move(store))).value);
}
QCoro::Task<> writeWatchlist(std::shared_ptr<LibraryStore> store, SyncJson value) {
    co_await store->saveWatchlist(co_await decodeRows<MediaItem>(std::move(value), viaFromJson<MediaItem>()));
}

QCoro::Task<SyncJson> readFavoriteChannels(std::shared_ptr<LibraryStore> store) {
    co_return stringsJson(co_await store->loadFavoriteChannelIds());
}
// The list is replaced as a whole: the merge has already decided which ids stay, so nothing is
// combined with the stored ones here. The other plain id lists and the two text maps work the same
// way.
QCoro::Task<> writeFavoriteChannels(std::shared_ptr<LibraryStore> store, SyncJson value) {
    co_await store->saveFavoriteChannelIds(stringsOf(value));
}
QCoro::Task<SyncJson> readFavoriteCategories(std::shared_ptr<LibraryStore> store) {
    co_return stringsJson(co_await store->loadFavoriteCategoryIds());
}
QCoro::Task<> writeFavoriteCategories(std::shared_ptr<LibraryStore> store, SyncJson value) {
    co_await store->saveFavoriteCategoryIds(stringsOf(value));
}
QCoro::Task<SyncJson> readRecentChannels(std::shared_ptr<LibraryStore> store) {
    co_return stringsJson(co_await store->loadRecentChannelIds());
}
QCoro::Task<> writeRecentChannels(std::shared_ptr<LibraryStore> store, SyncJson value) {
    co_await store->saveRecentChannelIds(stringsOf(value));
}
QCoro::Task<SyncJson> readLiveQualities(std::shared_ptr<LibraryStore> store) {
    co_return stringMapJson(co_await store->loadPreferredLiveQualities());
}
QCoro::Task<> writeLiveQualities(std::shared_ptr<LibraryStore> store, SyncJson value) {
    co_await store->savePreferredLiveQualities(stringMapOf(value));
}
QCoro::Task<SyncJson> readVodVariants(std::shared_ptr<LibraryStore> store) {
    co_return stringMapJson(co_await store->loadPreferredVodVariants());
}
QCoro::Task<> writeVodVariants(std::shared_ptr<LibraryStore> store, SyncJson value) {
    co_await store->savePreferredVodVariants(stringMapOf(value));
}
QCoro::Task<SyncJson> readCollections(std::shared_ptr<LibraryStore> store) {
    co_return listJson(co_await store->loadCollections(),
                       [](const LibraryCollection& c) { return c.toJson(); });
}
QCoro::Task<> writeCollections(std::shared_ptr<LibraryStore> store, SyncJson value) {
    co_await store->saveCollections(
        co_await decodeRows<LibraryCollection>(std::move(value), viaFromJson<LibraryCollection>()));
}
QCoro::Task<SyncJson> readPlaylists(std::shared_ptr<LibraryStore> store) {
    co_return listJson(co_await store->loadPlaylists(), [](const LibraryPlaylist& p) { return p.toJson(); });
}
QCoro::Task<> writePlaylists(std::shared_ptr<LibraryStore> store, SyncJson value) {
    co_await store->savePlaylists(
        co_await decodeRows<LibraryPlaylist>(std::move(value), viaFromJson<LibraryPlaylist>()));
}

// The preference objects: read through the record, written only from an object.
#define ZELV_SYNC_OBJECT_SECTION(Fn, Type, load, save)                                                       \
    QCoro::Task<SyncJson> read##Fn(std::shared_ptr<LibraryStore> store) {                                    \
        co_return parseRecord((co_await store->load()).toJson());                                            \
    }                                                                                                        \
    QCoro::Task<> write##Fn(std::shared_ptr<LibraryStore> store, SyncJson value) {                           \
        std::optional<Type> record = objectRecord<Type>(value);                                              \
        if (record) co_await store->save(std::move(*record));                                                \
    }
// The first argument names the generated pair, here readCaptionStyle and writeCaptionStyle, which
// sectionTable() refers to. A value that is no object leaves the stored settings as they are.
ZELV_SYNC_OBJECT_SECTION(CaptionStyle, CaptionStyleSettings, loadCaptionStyle, saveCaptionStyle)
ZELV_SYNC_OBJECT_SECTION(SkipSettings, SkipSegmentSettings, loadSkipSettings, saveSkipSettings)
ZELV_SYNC_OBJECT_SECTION(TrackLanguages, TrackLanguageSettings, loadTrackLanguageSettings,
                         saveTrackLanguageSettings)
ZELV_SYNC_OBJECT_SECTION(DownloadSettings, DownloadSettings, loadDownloadSettings, saveDownloadSettings)
ZELV_SYNC_OBJECT_SECTION(MetadataSettings, MetadataSettings, loadMetadataSettings, saveMetadataSettings)
ZELV_SYNC_OBJECT_SECTION(DisplaySettings, DisplaySettings, loadDisplaySettings, saveDisplaySettings)
#undef ZELV_SYNC_OBJECT_SECTION

// The proxy travels without its password.
QCoro::Task<SyncJson> readProxy(std::shared_ptr<LibraryStore> store) {
    SyncJson v = parseRecord((co_await store->loadProxySettings()).toJson());
    // Erased before the value is hashed or put into a snapshot, so the password neither leaves the
    // device nor makes the section look changed when it alone is edited.
    if (v.is_object()) v.erase("password");
    co_return v;
}
QCoro::Task<> writeProxy(std::shared_ptr<LibraryStore> store, SyncJson value) {
    if (!value.is_object()) co_return;
    const ProxySettings local = co_await store->loadProxySettings();
    // Taken through the record's own JSON, so host and port are compared in the form they travel
    // in. A key missing on both sides reads as null twice and counts as equal. An incoming value
    // that does contain a password keeps that one.
    const SyncJson mine = parseRecord(local.toJson());
    // The local password stays while the proxy's host and port stay.
    if (!value.contains("password") && mine.is_object() && mine.contains("password") &&
        value.value("host", SyncJson()) == mine.value("host", SyncJson()) &&
        value.value("port", SyncJson()) == mine.value("port", SyncJson()))
        value["password"] = mine["password"];
    if (std::optional<ProxySettings> record = objectRecord<ProxySettings>(value))
        co_await store->saveProxySettings(std::move(*record));
}

QCoro::Task<SyncJson> readScrub(std::shared_ptr<LibraryStore> store) {
    co_return toName(co_await store->loadLiveScrubMode()).toStdString();
}
// The section is a bare JSON string. Any other type is passed on as an empty name, and whatever
// mode that name maps to is saved. writeLiveQualityMode does the same.
QCoro::Task<> writeScrub(std::shared_ptr<LibraryStore> store, SyncJson value) {
    co_await store->saveLiveScrubMode(
        liveScrubModeFromStorage(value.is_string() ? qs(value.get<std::string>()) : QString()));
}
QCoro::Task<SyncJson> readLiveQualityMode(std::shared_ptr<LibraryStore> store) {
    co_return toName(co_await store->loadLiveQualityMode()).toStdString();
}
QCoro::Task<> writeLiveQualityMode(std::shared_ptr<LibraryStore> store, SyncJson value) {
    co_await store->saveLiveQualityMode(
        liveQualityModeFromStorage(value.is_string() ? qs(value.get<std::string>()) : QString()));
}
QCoro::Task<SyncJson> readServerQuality(std::shared_ptr<LibraryStore> store) {
    co_return toName(co_await store->loadMediaServerStreamQuality()).toStdString();
}
// An unknown name, or a value that is no string, saves the original quality instead of leaving the
// stored one.
QCoro::Task<> writeServerQuality(std::shared_ptr<LibraryStore> store, SyncJson value) {
    co_await store->saveMediaServerStreamQuality(
        mediaServerStreamQualityFromName(value.is_string() ? qs(value.get<std::string>()) : QString())
            .value_or(MediaServerStreamQuality::original));
}
QCoro::Task<SyncJson> readSpeeds(std::shared_ptr<LibraryStore> store) {
    SyncJson out = SyncJson::array();
    for (double v : co_await store->loadCyclePlaybackSpeeds())
        out.push_back(v);
    co_return out;
}
// Numbers are taken as they are and strings when they hold a number after trimming, so 1.5 and "
// 1.5 " both count while "fast" is skipped. The list then goes through
// normalizeCyclePlaybackSpeeds, so even an empty one is saved in the form that function gives.
QCoro::Task<> writeSpeeds(std::shared_ptr<LibraryStore> store, SyncJson value) {
    QList<double> speeds;
    if (value.is_array())
        for (const SyncJson& e : value) {
            if (e.is_number()) speeds.append(e.get<double>());
            bool ok = false;
            if (e.is_string())
                if (const double d = qs(e.get<std::string>()).trimmed().toDouble(&ok); ok) speeds.append(d);
        }
    co_await store->saveCyclePlaybackSpeeds(normalizeCyclePlaybackSpeeds(speeds));
}
QCoro::Task<SyncJson> readSports(std::shared_ptr<LibraryStore> store) {
    co_return parseRecord((co_await store->loadSportsFollows()).toJsonText());
}
// Unlike the preference objects above, a value that is no object is not ignored here: it saves an
// empty set of follows.
QCoro::Task<> writeSports(std::shared_ptr<LibraryStore> store, SyncJson value) {
    co_await store->saveSportsFollows(value.is_object() ? JsonMap::parse(encodeSyncJson(value)) : JsonMap());
}
QCoro::Task<SyncJson> readReminders(std::shared_ptr<LibraryStore> store) {
    co_return listJson(co_await store->loadEpgReminders(), [](const EpgReminder& r) { return r.toJson(); });
}
QCoro::Task<> writeReminders(std::shared_ptr<LibraryStore> store, SyncJson value) {
    co_await store->saveEpgReminders(
        co_await decodeRows<EpgReminder>(std::move(value), viaFromJson<EpgReminder>()));
}

// Decides what leaves the device. Entries with any other status, such as completed, stay out of
// the section, so the write below has to put the completed ones back.
bool syncedTrackerStatus(TrackerStatusKind k) {
    return k == TrackerStatusKind::watching || k == TrackerStatusKind::hold ||
           k == TrackerStatusKind::dropped;
}
QCoro::Task<SyncJson> readTrackerStatuses(std::shared_ptr<LibraryStore> store) {
    QList<TrackerStatusEntry> synced;
    for (const TrackerStatusEntry& e : co_await store->loadTrackerStatuses())
        if (syncedTrackerStatus(e.status())) synced.append(e);
    co_return listJson(synced, [](const TrackerStatusEntry& e) { return e.toJson(); });
}
// Nothing is saved when no incoming row could be used, so an empty or unreadable list does not
// touch the stored statuses.
QCoro::Task<> writeTrackerStatuses(std::shared_ptr<LibraryStore> store, SyncJson value) {
    const QList<TrackerStatusEntry> incoming =
        co_await decodeRows<TrackerStatusEntry>(std::move(value), viaFromJson<TrackerStatusEntry>());
    if (incoming.isEmpty()) co_return;
    QList<TrackerStatusEntry> completed;
    for (const TrackerStatusEntry& e : co_await store->loadTrackerStatuses())
        if (e.status() == TrackerStatusKind::completed) completed.append(e);
    // Saving the incoming rows alone would lose the completed entries, which never travelled.
    // Stored entries with a synced status are not added back: one that is missing from the
    // incoming list is gone after the save.
    co_await store->saveTrackerStatuses(mergeTrackerStatuses(completed, incoming));
}

// The order here is the order of the sections in a local snapshot, of the stamps and of the writes
// during an apply. The arrays that readSections fills use the same indexes. The names are keys in
// stored stamps and in remote documents, so renaming one orphans what was saved under the old
// name. Workers call this too; the language sees to it that the static is initialised once even if
// two threads arrive together.
const std::vector<SectionSpec>& sectionTable() {
    static const std::vector<SectionSpec> table = {
        {QStringLiteral("sources"), true, readSources, writeSources},
        {QStringLiteral("categories"), true, readNothing, writeCategories},
        {QStringLiteral("history"), true, readHistory, writeHistory},
        {QStringLiteral("watchlist"), true, readWatchlist, writeWatchlist},
        {QStringLiteral("favoriteChannels"), true, readFavoriteChannels, writeFavoriteChannels},
        {QStringLiteral("favoriteCategories"), true, readFavoriteCategories, writeFavoriteCategories},
        {QStringLiteral("recentChannels"), true, readRecentChannels, writeRecentChannels},
        {QStringLiteral("preferredLiveQualities"), true, readLiveQualities, writeLiveQualities},
        {QStringLiteral("preferredVodVariants"), true, readVodVariants, writeVodVariants},
        {QStringLiteral("collections"), true, readCollections, writeCollections},
        {QStringLiteral("playlists"), true, readPlaylists, writePlaylists},
        {QStringLiteral("captionStyle"), false, readCaptionStyle, writeCaptionStyle},
        {QStringLiteral("skipSettings"), false, readSkipSettings, writeSkipSettings},
        {QStringLiteral("trackLanguages"), false, readTrackLanguages, writeTrackLanguages},
        {QStringLiteral("downloadSettings"), false, readDownloadSettings, writeDownloadSettings},
        {QStringLiteral("metadataSettings"), false, readMetadataSettings, writeMetadataSettings},
        {QStringLiteral("displaySettings"), false, readDisplaySettings, writeDisplaySettings},
        {QStringLiteral("proxySettings"), false, readProxy, writeProxy},
        {QStringLiteral("liveScrubMode"), false, readScrub, writeScrub},
        {QStringLiteral("liveQualityMode"), false, readLiveQualityMode, writeLiveQualityMode},
        {QStringLiteral("mediaServerQuality"), false, readServerQuality, writeServerQuality},
        {QStringLiteral("cyclePlaybackSpeeds"), false, readSpeeds, writeSpeeds},
        {QStringLiteral("sportsFollows"), false, readSports, writeSports},
        {QStringLiteral("epgReminders"), true, readReminders, writeReminders},
        {QStringLiteral("trackerStatuses"), true, readTrackerStatuses, writeTrackerStatuses},
    };
    return table;
}

// Gives -1 for a name outside the table, such as the secrets, which buildSnapshot adds on its own.
// Callers test for that before using it as an index.
int sectionIndex(const QString& name) {
    const auto& table = sectionTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name) return int(i);
    return -1;
}

using Hashes = std::map<QString, QString>;

// The hash of each named value (an absent one hashes as null), on a worker thread. The values
// are read there in place: the caller holds them, unchanged, until the hashes come back.
using NamedValues = std::vector<std::pair<QString, const SyncJson*>>;
QCoro::Task<Hashes> hashValues(NamedValues values) {
    co_return co_await zelvCompute(
        [values = std::move(values)] {
            static const SyncJson null;
            Hashes out;
            for (const auto& [name, v] : values)
                out[name] = syncJsonHash(v ? *v : null);
            return out;
        },
        QStringLiteral("sync-hash"));
}

// The hash of each section of a snapshot, on a worker thread. The snapshot is read there in
// place: the caller holds it, unchanged, until the hashes come back; a copy made here would be a
// deep one of every section, on the loop.
QCoro::Task<Hashes> hashSections(const ProfileSnapshot& snapshot) {
    co_return co_await zelvCompute(
        [s = &snapshot] {
            Hashes out;
            // Goes by the table, not by the snapshot: a section the snapshot lacks hashes as null,
            // and one the table does not know gets no entry. The secrets are among the latter, so
            // sectionsNeedingWrite compares them separately.
            for (const SectionSpec& spec : sectionTable()) {
                const SnapshotSection* section = s->section(spec.name);
                out[spec.name] = syncJsonHash(section ? section->data : SyncJson());
            }
            return out;
        },
        QStringLiteral("sync-hash"));
}

// An empty text stands for a hash that is not known. Two names that are both missing therefore
// compare as equal.
QString hashOr(const Hashes& h, const QString& name) {
    const auto it = h.find(name);
    return it == h.end() ? QString() : it->second;
}

// Playheads or tombstones differ between two history values.
bool playheadsOrTombstonesDiffer(const SyncJson& a, const SyncJson& b) {
    // Asked once the hashes of two histories already differ, to decide whether that merits a
    // write. A difference in other item fields only gives false, and the stored history then stays
    // as it is.
    const HistorySyncValue A = HistorySyncValue::parse(a);
    const HistorySyncValue B = HistorySyncValue::parse(b);
    // With equal counts and unique keys, finding each key of A in B with the same time is enough;
    // B cannot hold an extra one.
    if (A.deleted.size() != B.deleted.size()) return true;
    for (const auto& [key, at] : A.deleted) {
        const DateTime* other = B.tombstone(key);
        if (!other || *other != at) return true;
    }
    if (A.items.size() != B.items.size()) return true;
    std::map<QString, const SyncJson*> index;
    // Indexed by id so that the order of the items does not matter. The pointers refer to A's
    // items, which outlive the index.
    for (const SyncJson& item : A.items) {
        const auto id = item.find("id");
        if (id == item.end() || id->is_null()) continue;
        index[textForm(*id)] = &item;
    }
    // A missing or non-numeric progress counts as 0, so an item without one equals an item that
    // has progress 0.
    const auto progress = [](const SyncJson& i) {
        const auto p = i.find("progress");
        return p != i.end() && p->is_number() ? p->get<double>() : 0.0;
    };
    const auto watched = [](const SyncJson& i) {
        const auto w = i.find("lastWatchedAt");
        return w == i.end() ? QString() : textForm(*w);
    };
    for (const SyncJson& item : B.items) {
        const auto id = item.find("id");
        const QString key = id == item.end() ? QString() : textForm(*id);
        if (key.isEmpty()) continue;
        const auto found = index.find(key);
        if (found == index.end()) return true;
        if (progress(*found->second) != progress(item) || watched(*found->second) != watched(item))
            return true;
        // Each match is taken out, so what remains at the end are ids that B lacks. For A with x
        // and y against B with x and z, x is erased and z is not found, which already gives true.
        index.erase(found);
    }
    return !index.empty();
}

// Decides between adopting and seeding on a first sync. Recent channels, preferred qualities and
// variants, and the preference sections are not looked at, so a profile that has only those still
// adopts the remote.
bool holdsNoContent(const ProfileSnapshot& s) {
    for (const char* name : {"sources", "history", "watchlist", "favoriteChannels", "favoriteCategories",
                             "collections", "playlists", "epgReminders", "trackerStatuses"}) {
        const SnapshotSection* section = s.section(QString::fromLatin1(name));
        if (!section) continue;
        // History can be an object that holds nothing but tombstones, so a plain test for an empty
        // array would not do.
        if (qstrcmp(name, "history") == 0) {
            if (!HistorySyncValue::isItemsEmpty(section->data)) return false;
        } else if (section->data.is_array() && !section->data.empty()) {
            return false;
        }
    }
    return true;
}

// The document's text, or none when it can't be read; a schema this version does not know
// fails the sync so that the document is left alone.
std::optional<ProfileSnapshot> decodeDocument(const QString& text, bool* newer) {
    SyncJson doc = SyncJson::parse(text.toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    // Checked ahead of tryFromJson, which also gives none for a higher schema. Without the
    // separate flag the caller would take such a document for a damaged one and replace it with
    // local data.
    const auto schema = doc.find("schema");
    if (schema != doc.end() && schema->is_number() && schema->get<double>() >= 2) {
        *newer = true;
        return std::nullopt;
    }
    try {
        return ProfileSnapshot::tryFromJson(doc);
    } catch (...) {
        return std::nullopt;
    }
}

// The worker sets a flag of its own inside Result; the caller's pointer is written only back here,
// after the await, so no other thread touches it.
QCoro::Task<std::optional<ProfileSnapshot>> decodeOnWorker(QString text, bool* newer) {
    struct Result {
        std::optional<ProfileSnapshot> snapshot;
        bool newer = false;
    };
    Result r = co_await zelvCompute(
        [text = std::move(text)] {
            Result out;
            out.snapshot = decodeDocument(text, &out.newer);
            return out;
        },
        QStringLiteral("sync-decode"));
    *newer = r.newer;
    co_return std::move(r.snapshot);
}

struct Encoded {
    QString text;
    qsizetype bytes = 0; // UTF-8
};

// The text of forWire().toJson(), written straight from the snapshot: the copies of every
// section that the two would make, and their freeing, are most of an encode's time.
std::string wireText(const ProfileSnapshot& s) {
    // The text is compared with the downloaded document to decide whether to upload, so it must
    // match forWire().toJson() to the byte, including the order of the keys. A field that changes
    // there has to change here as well, or every sync would see a difference and upload again. The
    // helper encodes through the JSON type so that quotes and control characters are escaped.
    const auto text = [](const QString& v) { return encodeSyncJson(SyncJson(v.toStdString())); };
    std::string out = "{\"schema\":" + encodeSyncJson(SyncJson(s.schema));
    out += ",\"profileId\":" + text(s.profileId);
    out += ",\"profileName\":" + text(s.profileName);
    out += ",\"deviceId\":" + text(s.deviceId);
    out += ",\"updatedAt\":" + text(syncTimeText(s.updatedAt));
    out += ",\"sections\":{";
    std::vector<QString> seen;
    bool first = true;
    // Follows the snapshot, not the table: a section this code does not know is written through
    // unchanged, which keeps data from other devices in the document.
    for (const auto& [name, section] : s.sections) {
        // A name met twice keeps its first place and its last value, as an object would.
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            return encodeSyncJson(s.forWire().toJson());
        seen.push_back(name);
        if (!first) out += ',';
        first = false;
        out += text(name) + ":{\"updatedAt\":" + text(syncTimeText(section.updatedAt)) + ",\"data\":";
        // These three are the sections whose travelling form differs from what the snapshot holds;
        // all the others are written as they are.
        if (name == u"categories")
            out += "[]";
        else if (name == u"history")
            out += encodeSyncJson(HistorySyncValue::parse(section.data).slimmed().toWire());
        else if (name == u"trackerStatuses")
            out += encodeSyncJson(ProfileSnapshot::slimTrackerStatusesData(section.data));
        else
            out += encodeSyncJson(section.data);
        out += '}';
    }
    out += '}';
    // The time decides whether a photo is mentioned at all. A time with an empty photo says that
    // the photo was removed, while no time leaves both keys out.
    if (s.avatarUpdatedAt) {
        out += ",\"avatarUpdatedAt\":" + text(syncTimeText(*s.avatarUpdatedAt));
        out += ",\"avatarPhoto\":" + text(s.avatarPhoto.value_or(QString()));
    }
    out += '}';
    return out;
}

// Read in place on the worker, as the caller holds the snapshot until the text comes back.
QCoro::Task<Encoded> encodeOnWorker(const ProfileSnapshot& snapshot) {
    co_return co_await zelvCompute(
        [s = &snapshot] {
            std::string utf8 = wireText(*s);
            const auto bytes = qsizetype(utf8.size());
            return Encoded{qs(utf8), bytes};
        },
        QStringLiteral("sync-encode"));
}

void gatherInto(std::vector<ProfileSnapshot>& out, ProfileSnapshot& s) {
    out.push_back(std::move(s));
}
void gatherInto(std::vector<ProfileSnapshot>& out, std::optional<ProfileSnapshot>& s) {
    if (s) out.push_back(std::move(*s));
    // Moving out of an optional leaves it engaged around a hollow snapshot; the reset makes it
    // plain that nothing is left.
    s.reset();
}
// Moves the snapshots out, to be freed together.
template <typename... T> std::vector<ProfileSnapshot> gather(T&... parts) {
    // The arguments are empty afterwards, so the callers gather only once they have copied what
    // they still need, such as the avatar fields in a SyncOutcome.
    std::vector<ProfileSnapshot> out;
    (gatherInto(out, parts), ...);
    return out;
}

// Freed on a worker: taking a document's trees apart holds the loop for tens of milliseconds.
QCoro::Task<> freeOnWorker(std::vector<ProfileSnapshot> snapshots) {
    if (snapshots.empty()) co_return;
    // Cleared inside the lambda, because trees left to the closure would be freed wherever the
    // closure itself is destroyed, which could be the loop again.
    co_await zelvCompute([s = std::move(snapshots)]() mutable { s.clear(); }, QStringLiteral("sync-free"));
}
QCoro::Task<> freeValuesOnWorker(std::vector<std::optional<SyncJson>> values) {
    co_await zelvCompute([v = std::move(values)]() mutable { v.clear(); }, QStringLiteral("sync-free"));
}

int64_t msSince(const QElapsedTimer& t) {
    return t.isValid() ? t.elapsed() : 0;
}

// What a sync made of a large stored list, kept while the list stays as it is stored: an
// unchanged list is neither decoded, converted nor hashed again. Loop thread only; entries of
// one profile at a time.
struct SectionMemo {
    // What the store held for the section's lists when the value was made. As long as the store
    // gives equal forms, the value and its hash still hold.
    std::vector<std::optional<PreferenceValue>> forms;
    std::shared_ptr<const SyncJson> value;
    QString hash;
    // Tells this memo from a later one under the same key. buildSnapshot compares it, so a hash
    // goes only into the memo that its own read used. A read that left no memo reports 0.
    uint64_t serial = 0;
};

// Shared by every service in the process, so a service newly made for the same profile still finds
// what an earlier one kept.
std::map<QString, SectionMemo>& sectionMemos() {
    static std::map<QString, SectionMemo> memos;
    return memos;
}

// The first serial is 1, which leaves 0 free to mean that no memo is involved.
uint64_t nextMemoSerial() {
    static uint64_t serial = 0;
    return ++serial;
}

// The stored lists a section is made of alone; none for the sections read afresh every time.
std::vector<LibraryStore::StoredList> storedListsOf(const QString& section) {
    using L = LibraryStore::StoredList;
    // History needs both lists, because its value carries items and tombstones and a change in
    // either must void the memo. An empty result sends a section through the table's reader in
    // readSections. A list named here must be the whole source of its section: anything else the
    // section drew on could change without the memo noticing.
    if (section == u"history") return {L::history, L::historyDeleted};
    if (section == u"watchlist") return {L::watchlist};
    if (section == u"favoriteChannels") return {L::favoriteChannels};
    return {};
}

QCoro::Task<std::vector<std::optional<PreferenceValue>>>
storedForms(LibraryStore& store, const std::vector<LibraryStore::StoredList>& lists) {
    // In the order of the given lists, so two results for one section can be compared element by
    // element.
    std::vector<std::optional<PreferenceValue>> out;
    for (LibraryStore::StoredList l : lists)
        out.push_back(co_await store.storedForm(l));
    co_return out;
}

// The memo's key: reads that fail on damage never take a value made by reads that don't.
QString memoKey(const LibraryStore& store, const QString& section) {
    // For profile p1 the history key is p1|strict|history or p1|lenient|history. readMemoSection
    // relies on the id and the bar coming first when it clears out the entries of other profiles.
    return store.profileId() + (store.strictReads() ? u"|strict|" : u"|lenient|") + section;
}

// This device's side of a sync as the next one would build it: the profile's fields, its photo
// and every section's stamp (hash, time, source ids).
QString localFingerprint(const ProfileSnapshot& local, const SectionStamps& stamps) {
    QString text = local.profileId + u'\n' + local.profileName + u'\n' + local.deviceId + u'\n' +
                   (local.avatarUpdatedAt ? syncTimeText(*local.avatarUpdatedAt) : QStringLiteral("-")) +
                   u'\n' + (local.avatarPhoto ? fnv1a64Hex(*local.avatarPhoto) : QStringLiteral("-"));
    // Built from the stamps instead of the data, which already carry each section's hash, so no
    // tree is walked here. The tabs and line breaks keep neighbouring fields from running
    // together.
    for (const auto& [name, section] : local.sections) {
        text += u'\n' + name;
        const auto stamp = stamps.find(name);
        if (stamp == stamps.end()) continue;
        text += u'\t' + stamp->second.hash + u'\t' + syncTimeText(stamp->second.updatedAt);
        // The ids belong to the fingerprint because they are the base of the source merge: with
        // other base ids, the same two documents can merge differently.
        if (stamp->second.ids) text += u'\t' + stamp->second.ids->join(u'\x1f');
    }
    return fnv1a64Hex(text);
}

// The last sync that found both sides as they were: the remote document's validator then and
// this device's fingerprint. While both still hold, the merge would give the same answer.
struct SettledState {
    // A hash of the remote's identity. A validator means something only to the remote that issued
    // it, so a state saved for another one is dropped in sync().
    QString remote;
    QString validator;
    QString local;
};
const QString kSettledKey = QStringLiteral("sync_document_state");

std::optional<SettledState> parseSettled(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const SyncJson doc = SyncJson::parse(text->toStdString(), nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    // A field of the wrong type reads as empty, just like a missing one, and the test below then
    // rejects the whole state. The cost is one full sync, not an error.
    const auto field = [&](const char* k) {
        const auto it = doc.find(k);
        return it != doc.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
    };
    SettledState out{field("remote"), field("validator"), field("local")};
    if (out.remote.isEmpty() || out.validator.isEmpty() || out.local.isEmpty()) return std::nullopt;
    return out;
}

QString encodeSettled(const SettledState& s) {
    SyncJson doc = SyncJson::object();
    doc["remote"] = s.remote.toStdString();
    doc["validator"] = s.validator.toStdString();
    doc["local"] = s.local.toStdString();
    return encodeSyncJsonText(doc);
}

} // namespace

// A value outside the enumerators passes the switch and gives an empty text, as in the overload
// below.
QString toName(SyncPhase v) {
    switch (v) {
    case SyncPhase::downloading:
        return QStringLiteral("downloading");
    case SyncPhase::readingLocal:
        return QStringLiteral("readingLocal");
    case SyncPhase::merging:
        return QStringLiteral("merging");
    case SyncPhase::uploading:
        return QStringLiteral("uploading");
    case SyncPhase::applyingLibrary:
        return QStringLiteral("applyingLibrary");
    case SyncPhase::applyingPrefs:
        return QStringLiteral("applyingPrefs");
    }
    return {};
}

QString toName(SyncStatus v) {
    switch (v) {
    case SyncStatus::idle:
        return QStringLiteral("idle");
    case SyncStatus::running:
        return QStringLiteral("running");
    case SyncStatus::ok:
        return QStringLiteral("ok");
    case SyncStatus::failed:
        return QStringLiteral("failed");
    }
    return {};
}

ProfileSyncService::ProfileSyncService(Parts parts) : m_parts(std::move(parts)) {
    // From here on the clock pointer is set, so the other methods use it without a test.
    if (!m_parts.clock) m_parts.clock = &Clock::system();
}

ProfileSyncService::~ProfileSyncService() = default;

// The id becomes part of a path, and the .json ending is what listRemoteProfiles looks for.
QString ProfileSyncService::snapshotPath(const QString& profileId) {
    return kFolder + u'/' + profileId + QStringLiteral(".json");
}

const QStringList& ProfileSyncService::sectionNames() {
    static const QStringList names = [] {
        QStringList out;
        for (const SectionSpec& s : sectionTable())
            out.append(s.name);
        return out;
    }();
    return names;
}

// A name outside the table gives false.
bool ProfileSyncService::isLibrarySection(const QString& name) {
    const int i = sectionIndex(name);
    return i >= 0 && sectionTable()[size_t(i)].library;
}

QCoro::Task<> ProfileSyncService::phase(SyncPhase p) {
    if (m_onPhase) m_onPhase(p);
    // The status gets a frame to show the phase.
    co_await pumpUi(QStringLiteral("sync-phase"));
}

// ---- stamps ----

std::optional<SectionStamps> ProfileSyncService::parseStamps(const QString& text) {
    // Blank text is a valid state meaning that nothing was synced yet, while none means that the
    // text could not be read. sync() treats both as a first sync, so damaged stamps lead to
    // seeding or adopting and not to a merge against a wrong base.
    if (text.trimmed().isEmpty()) return SectionStamps{};
    const SyncJson doc = SyncJson::parse(text.toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    SectionStamps out;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!it->is_object()) continue;
        const auto hash = it->find("hash");
        const auto at = it->find("updatedAt");
        // A field of the wrong type makes all the stamps doubtful and gives up on the whole text.
        // A missing field, or a time that does not parse, loses only its own entry; that section
        // is then stamped as changed at the next build.
        if ((hash != it->end() && !hash->is_string()) || (at != it->end() && !at->is_string()))
            return std::nullopt;
        if (hash == it->end() || at == it->end()) continue;
        const std::optional<DateTime> t = parseSyncTime(*at);
        if (!t) continue;
        SectionStamp stamp{qs(hash->get<std::string>()), *t, std::nullopt};
        // The ids stay unset when they are absent, which is not the same as an empty list: unset
        // means there is no base for the source merge, empty means the last sync ended without
        // sources.
        if (const auto ids = it->find("ids"); ids != it->end() && ids->is_array()) {
            QStringList list;
            for (const SyncJson& id : *ids)
                if (id.is_string()) list.append(qs(id.get<std::string>()));
            stamp.ids = list;
        }
        out[qs(it.key())] = stamp;
    }
    return out;
}

QString ProfileSyncService::encodeStamps(const SectionStamps& stamps) {
    SyncJson doc = SyncJson::object();
    const auto put = [&](const QString& name, const SectionStamp& s) {
        SyncJson entry = SyncJson::object();
        entry["hash"] = s.hash.toStdString();
        entry["updatedAt"] = syncTimeText(s.updatedAt).toStdString();
        if (s.ids) entry["ids"] = stringsJson(*s.ids);
        doc[name.toStdString()] = std::move(entry);
    };
    // Known sections come first in table order and the rest in the map's order, so equal stamps
    // always encode to the same text.
    for (const QString& name : sectionNames())
        if (const auto it = stamps.find(name); it != stamps.end()) put(name, it->second);
    for (const auto& [name, s] : stamps)
        if (!sectionNames().contains(name)) put(name, s);
    return encodeSyncJsonText(doc);
}

QCoro::Task<SectionStamps> ProfileSyncService::loadStamps() {
    // Read from the store once and then kept. buildSnapshot and the apply steps replace the kept
    // copy, and sync() resets it so that each run starts from what was saved.
    if (m_stamps) co_return *m_stamps;
    const std::optional<QString> text = co_await m_parts.store->loadSyncState();
    m_stamps = text ? parseStamps(*text).value_or(SectionStamps{}) : SectionStamps{};
    co_return *m_stamps;
}

QCoro::Task<> ProfileSyncService::commitStamps(const ProfileSnapshot& result) {
    SectionStamps stamps = m_stamps.value_or(SectionStamps{});
    // A section left out of this sync keeps its stored stamp.
    for (const QString& name : std::as_const(m_unreadable))
        stamps.erase(name);
    // The ids come from the merged result, not from the local list: the next merge needs to know
    // what both sides agreed on to tell an added source from a removed one.
    if (const SnapshotSection* sources = result.section(QStringLiteral("sources")))
        if (auto it = stamps.find(QStringLiteral("sources")); it != stamps.end())
            it->second.ids = sourceIdsOf(sources->data);
    m_stamps = stamps;
    co_await m_parts.store->saveSyncState(encodeStamps(stamps));
}

// ---- the local snapshot ----

namespace {

// A section kept in a memo: the memo's value while its stored lists stay as they were, else read
// afresh (and kept when the lists did not change meanwhile).
struct MemoRead {
    std::optional<SyncJson> value;
    QString hash;
    uint64_t serial = 0;
    // The message of an UnreadableSectionError, handed back as a result so that readSections can
    // leave the section out. Any other exception still passes through the await.
    std::optional<QString> unreadable;
};

QCoro::Task<MemoRead> readMemoSection(std::shared_ptr<LibraryStore> store, size_t index) {
    const SectionSpec& spec = sectionTable()[index];
    MemoRead out;
    try {
        const std::vector<LibraryStore::StoredList> lists = storedListsOf(spec.name);
        const QString key = memoKey(*store, spec.name);
        // Taken before the lists are read and compared again afterwards. If a write lands in
        // between, the value may belong to either state, so it is returned for this sync but not
        // kept.
        const auto forms = co_await storedForms(*store, lists);
        auto& memos = sectionMemos();
        if (const auto memo = memos.find(key); memo != memos.end() && memo->second.forms == forms) {
            // Hash and serial are copied before the await below, because other reads use the same
            // map and may replace or erase entries while this one waits. The closure holds the
            // value by its shared pointer, so it survives that too.
            out.hash = memo->second.hash;
            out.serial = memo->second.serial;
            // Copied on a worker: the memo's value is never changed, only replaced.
            out.value = co_await zelvCompute([v = memo->second.value] { return SyncJson(*v); },
                                             QStringLiteral("sync-memo-copy"));
            co_return out;
        }
        ListRead read = spec.name == u"watchlist" ? co_await readWatchlistList(store)
                        : spec.name == u"history" ? co_await readHistoryList(store)
                                                  : co_await readListAsTable(store, spec.read);
        out.value = std::move(read.value);
        out.hash = read.hash;
        // Kept only when the lists did not change while they were read.
        if (co_await storedForms(*store, lists) != forms) co_return out;
        // Drops the memos of other profiles, so a switch of profile does not leave the old lists
        // in memory. Both the strict and the lenient entries of this profile stay.
        for (auto it = memos.begin(); it != memos.end();)
            it = it->first.startsWith(store->profileId() + u'|') ? std::next(it) : memos.erase(it);
        out.serial = nextMemoSerial();
        memos[key] = SectionMemo{forms, std::move(read.kept), read.hash, out.serial};
    } catch (const UnreadableSectionError& e) {
        // The second storedForms call can throw when the value is already set, and a section
        // reported as unreadable must not come with one.
        out.value.reset();
        out.unreadable = e.message();
    }
    co_return out;
}

} // namespace

QCoro::Task<ProfileSyncService::SectionValues> ProfileSyncService::readSections() {
    const auto& table = sectionTable();
    SectionValues out(table.size());
    // These members describe the latest read only, and the two vectors share the table's indexes.
    // A second readSections overwrites them, so applyOrSkip uses the new hashes before it goes on.
    m_unreadable.clear();
    m_readHashes.assign(table.size(), QString());
    m_readMemos.assign(table.size(), 0);
    // The long lists are read side by side, while the other sections are read in turn.
    std::vector<std::optional<QCoro::Task<MemoRead>>> memoReads(table.size());
    // A QCoro task starts running when it is called, so the long reads are already under way here
    // and the loop below merely collects them.
    for (size_t i = 0; i < table.size(); ++i)
        if (!storedListsOf(table[i].name).empty()) memoReads[i].emplace(readMemoSection(m_parts.store, i));
    for (size_t i = 0; i < table.size(); ++i) {
        if (memoReads[i]) {
            MemoRead read = co_await std::move(*memoReads[i]);
            if (read.unreadable) {
                // Left out of this sync: never uploaded, applied or stamped from a default.
                m_unreadable.append(table[i].name);
                ZelvLog::w(kTag, u"section unreadable name=" + table[i].name, *read.unreadable);
                continue;
            }
            out[i] = std::move(read.value);
            m_readHashes[i] = read.hash;
            m_readMemos[i] = read.serial;
            continue;
        }
        try {
            out[i] = co_await table[i].read(m_parts.store);
        } catch (const UnreadableSectionError& e) {
            m_unreadable.append(table[i].name);
            ZelvLog::w(kTag, u"section unreadable name=" + table[i].name, e.message());
        }
    }
    m_secretsValue.reset();
    // Reading the secrets needs the sources, so an unreadable source list rules them out. A
    // failure here costs only the secrets, and the rest of the sync goes on without that section.
    if (!m_parts.passphrase.isEmpty() && !m_unreadable.contains(QStringLiteral("sources"))) {
        try {
            m_secretsValue = co_await readSecrets();
        } catch (...) {
            ZelvLog::w(kTag, QStringLiteral("secrets left out of this sync"),
                       errorText(std::current_exception()));
        }
    }
    co_return out;
}

namespace {

// Stored beside a source's secrets and compared as text in applySecrets. Changing its form would
// make the blocks already written stop matching, and their secrets would not be filled in.
QString endpointOf(const IptvSource& s) {
    return s.dedupeKey() + u'|' + s.alternateServerUrl().value_or(QString());
}

// Salt, nonce and ciphertext are raw bytes, which JSON strings can't carry, hence base64. blockOf
// reads back the same keys.
SyncJson blockJson(const SourcesExportSecrets& b) {
    SyncJson o = SyncJson::object();
    o["kdf"] = b.kdf.toStdString();
    o["iterations"] = b.iterations;
    o["salt"] = b.salt.toBase64().toStdString();
    o["nonce"] = b.nonce.toBase64().toStdString();
    o["ciphertext"] = b.ciphertext.toBase64().toStdString();
    return o;
}

std::optional<SourcesExportSecrets> blockOf(const SyncJson& o) {
    if (!o.is_object()) return std::nullopt;
    // A missing or mistyped field becomes an empty text. An empty salt or nonce then fails the
    // size test below (16 and 12 bytes), and a missing count reads as 0, under the minimum of 1.
    const auto text = [&](const char* k) {
        const auto it = o.find(k);
        return it != o.end() && it->is_string() ? QByteArray::fromStdString(it->get<std::string>())
                                                : QByteArray();
    };
    const auto it = o.find("iterations");
    SourcesExportSecrets b;
    b.kdf = QString::fromLatin1(text("kdf"));
    b.iterations = it != o.end() && it->is_number_integer() ? int(it->get<int64_t>()) : 0;
    b.salt = QByteArray::fromBase64(text("salt"));
    b.nonce = QByteArray::fromBase64(text("nonce"));
    b.ciphertext = QByteArray::fromBase64(text("ciphertext"));
    // Bounds before any key is derived.
    if (b.iterations < 1 || b.iterations > 2000000 || b.salt.size() != 16 || b.nonce.size() != 12)
        return std::nullopt;
    return b;
}

const QString kSecretsCache = QStringLiteral("sync_secrets_block");

} // namespace

QCoro::Task<std::optional<SyncJson>> ProfileSyncService::readSecrets() {
    const QList<IptvSource> sources = co_await m_parts.store->loadSources();
    SourcesExportSecrets::Entries entries;
    // A source s1 with only a password adds s1::password and s1::endpoint; a source without any
    // secret adds nothing. The entries follow the order of the stored sources, so reordering them
    // changes the hash below and makes a new block.
    for (const IptvSource& s : sources) {
        const bool password = s.password() && !s.password()->isEmpty();
        const bool token = s.plexAccountToken() && !s.plexAccountToken()->isEmpty();
        if (!password && !token) continue;
        if (password) entries.append({s.id() + QStringLiteral("::password"), *s.password()});
        if (token) entries.append({s.id() + QStringLiteral("::plexToken"), *s.plexAccountToken()});
        entries.append({s.id() + QStringLiteral("::endpoint"), endpointOf(s)});
    }
    QString plain;
    for (const auto& [k, v] : entries)
        plain += k + u'\n' + v + u'\n';
    // The plaintext's hash keys the block, so unchanged secrets upload the same bytes.
    const QString plainHash = fnv1a64Hex(QString(plain + u'\n' + m_parts.passphrase));
    const LibraryStore::ScopedPrefs prefs = co_await m_parts.store->ensurePrefs();
    if (const std::optional<QString> cached = prefs.getString(kSecretsCache)) {
        const SyncJson doc = SyncJson::parse(cached->toStdString(), nullptr, false);
        // The passphrase is part of the hash, so a new passphrase misses the cached block just as
        // a changed password does, and the entries are encrypted again.
        if (doc.is_object() && doc.value("plainHash", std::string()) == plainHash.toStdString() &&
            doc.contains("block"))
            co_return doc["block"];
    }
    const SourcesExportSecrets block = co_await SourcesExportSecrets::encrypt(entries, m_parts.passphrase);
    SyncJson doc = SyncJson::object();
    doc["plainHash"] = plainHash.toStdString();
    doc["block"] = blockJson(block);
    // Kept in the profile's preferences so that the next sync finds the block. Only the hash and
    // the encrypted form are written, not the entries.
    co_await prefs.setString(kSecretsCache, encodeSyncJsonText(doc));
    co_return doc["block"];
}

QCoro::Task<bool> ProfileSyncService::applySecrets(SyncJson value) {
    // A malformed block throws the same exception type as a passphrase problem. applySnapshot
    // catches it and logs it, and the sections already written stay.
    const std::optional<SourcesExportSecrets> block = blockOf(value);
    if (!block) throw SourcesExportPassphraseException(QStringLiteral("Invalid secrets payload"));
    const SourcesExportSecrets::Entries entries =
        co_await SourcesExportSecrets::decrypt(*block, m_parts.passphrase);
    QHash<QString, QString> map;
    for (const auto& [k, v] : entries)
        map.insert(k, v);
    QList<IptvSource> sources = co_await m_parts.store->loadSources();
    bool changed = false;
    for (IptvSource& s : sources) {
        // A secret goes only to the server it was given for.
        const auto endpoint = map.constFind(s.id() + QStringLiteral("::endpoint"));
        if (endpoint != map.constEnd() && *endpoint != endpointOf(s)) continue;
        IptvSource::Fields f = s.fields();
        bool touched = false;
        // Fills gaps only: a source that already has a password or token on this device keeps it.
        if (const auto pw = map.constFind(s.id() + QStringLiteral("::password"));
            pw != map.constEnd() && (!f.password || f.password->isEmpty())) {
            f.password = *pw;
            touched = true;
        }
        if (const auto token = map.constFind(s.id() + QStringLiteral("::plexToken"));
            token != map.constEnd() && (!f.plexAccountToken || f.plexAccountToken->isEmpty())) {
            f.plexAccountToken = *token;
            touched = true;
        }
        if (!touched) continue;
        s = IptvSource(std::move(f));
        changed = true;
    }
    // Without a change nothing is saved, and the returned flag tells applySnapshot whether to
    // report the sources as written.
    if (changed) co_await m_parts.store->saveSources(std::move(sources));
    co_return changed;
}

QCoro::Task<ProfileSnapshot> ProfileSyncService::buildSnapshot(DateTime now,
                                                               std::optional<SectionValues> preloaded) {
    // Hashes the reads already know (their lists unchanged since a memo was made) stand.
    const bool fresh = !preloaded;
    // Given values are used as they are, which lets applyOrSkip build from the same read it goes
    // on to compare with. In that case the hashes and memo serials of the read are not consulted
    // and every value is hashed anew.
    SectionValues values = preloaded ? std::move(*preloaded) : co_await readSections();
    const SectionStamps old = co_await loadStamps();
    std::vector<std::pair<QString, SyncJson>> named;
    const auto& table = sectionTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (values[i]) named.emplace_back(table[i].name, std::move(*values[i]));
    if (m_secretsValue) named.emplace_back(kSecrets, *m_secretsValue);
    Hashes hashes;
    NamedValues toHash;
    // toHash points at the values inside `named`, so that vector must not grow from here until the
    // hashes are back; a reallocation would leave the pointers dangling.
    for (const auto& [name, value] : named) {
        const int i = sectionIndex(name);
        if (fresh && i >= 0 && size_t(i) < m_readHashes.size() && !m_readHashes[size_t(i)].isEmpty())
            hashes[name] = m_readHashes[size_t(i)];
        else
            toHash.emplace_back(name, &value);
    }
    // The two maps have no name in common, since each one went either to `hashes` or to `toHash`,
    // so the merge loses nothing.
    hashes.merge(co_await hashValues(std::move(toHash)));
    if (fresh) {
        auto& memos = sectionMemos();
        for (size_t i = 0; i < m_readMemos.size(); ++i) {
            if (!m_readMemos[i]) continue;
            const auto memo = memos.find(memoKey(*m_parts.store, table[i].name));
            // The key alone is not enough: another read may have replaced the memo while the
            // hashes were computed, and this hash would then describe a different value.
            if (memo != memos.end() && memo->second.serial == m_readMemos[i])
                memo->second.hash = hashOr(hashes, table[i].name);
        }
    }
    ProfileSnapshot snap;
    snap.profileId = m_parts.profile.id();
    snap.profileName = m_parts.profile.name();
    snap.deviceId = m_parts.deviceId;
    // Starts from the old stamps, so names that are not part of this build stay in the kept copy.
    SectionStamps next = old;
    DateTime latest = DateTime::fromMicros(0, true);
    const DateTime nowUtc = now.toUtc();
    for (auto& [name, value] : named) {
        const QString hash = hashOr(hashes, name);
        // This is how a local edit gets its time. Say a section was stamped with hash H at 10:00:
        // if it still hashes to H it keeps 10:00, and otherwise it gets the time of this build. A
        // section without a stamp counts as changed now. The merges compare these times.
        const auto stamp = old.find(name);
        const DateTime at =
            stamp != old.end() && stamp->second.hash == hash ? stamp->second.updatedAt : nowUtc;
        SectionStamp fresh{hash, at, stamp != old.end() ? stamp->second.ids : std::nullopt};
        next[name] = fresh;
        if (at.isAfter(latest)) latest = at;
        snap.sections.emplace_back(name, SnapshotSection{at, std::move(value)});
    }
    // Held in memory only. They are saved by commitStamps once the sync has gone through, so a
    // sync that fails leaves the old stamps stored and the edit is found again next time.
    m_stamps = next;
    snap.updatedAt = latest;
    // Asked for at build time because the photo or its time may have changed since the service was
    // made with its own copy of the profile.
    const Profile current = m_parts.currentProfile ? m_parts.currentProfile() : m_parts.profile;
    if (current.avatarUpdatedAt()) {
        // If the photo should exist but its file is missing or empty, both avatar fields stay
        // unset. Setting the time with an empty photo would tell the other devices that it was
        // removed.
        if (current.hasAvatar()) {
            ProfileAvatarStore avatars;
            if (const std::optional<QByteArray> bytes = co_await avatars.load(current.id());
                bytes && !bytes->isEmpty()) {
                snap.avatarPhoto = QString::fromLatin1(bytes->toBase64());
                snap.avatarUpdatedAt = current.avatarUpdatedAt()->toUtc();
            }
        } else {
            // An empty photo with a time is a removal, which the merge can weigh against a photo
            // set on another device.
            snap.avatarPhoto = QString();
            snap.avatarUpdatedAt = current.avatarUpdatedAt()->toUtc();
        }
    }
    co_return snap;
}

// Called on a worker without the service object, so it must depend on its arguments alone. The
// base ids matter only to the merge; adopting and seeding ignore them.
ProfileSnapshot ProfileSyncService::mergeIn(int mode, const ProfileSnapshot& local,
                                            const ProfileSnapshot& remote,
                                            const std::optional<QStringList>& baseSourceIds) {
    switch (mode) {
    case kAdopt:
        return local.adopt(remote);
    case kSeed:
        return local.seededWith(remote);
    default:
        return local.mergedWith(remote, baseSourceIds);
    }
}

// ---- apply ----

QCoro::Task<QStringList> ProfileSyncService::sectionsNeedingWrite(const ProfileSnapshot& merged,
                                                                  const ProfileSnapshot& local,
                                                                  const Hashes& buildHashes) {
    // Compares the merged side with the hashes taken when the local snapshot was built, so only
    // the merged snapshot has to be hashed here.
    const Hashes mergedHashes = co_await hashSections(merged);
    QStringList out;
    for (const QString& name : sectionNames()) {
        if (m_unreadable.contains(name) || !merged.section(name)) continue;
        if (hashOr(mergedHashes, name) == hashOr(buildHashes, name)) continue;
        if (name == u"history") {
            const SnapshotSection* l = local.section(name);
            if (!playheadsOrTombstonesDiffer(l ? l->data : SyncJson(), merged.section(name)->data)) continue;
        }
        out.append(name);
    }
    // The secrets are not in the table. They count as needing a write only if this device could
    // read its own, which takes a passphrase; otherwise they are merely carried along.
    if (const SnapshotSection* secrets = merged.section(kSecrets);
        secrets && m_secretsValue && hashOr(buildHashes, kSecrets) != syncJsonHash(secrets->data))
        out.append(kSecrets);
    co_return out;
}

QCoro::Task<QStringList> ProfileSyncService::applySnapshot(const ProfileSnapshot& snapshot,
                                                           const SectionValues& current) {
    SectionStamps stamps = co_await loadStamps();
    const auto& table = sectionTable();
    // Both sides of each section go to the worker in one trip, and the prefixes keep them apart:
    // cur:history is the stored value and in:history the merged one. The pointers lead into the
    // caller's objects, which must stay unchanged until the hashes are back.
    NamedValues named;
    for (size_t i = 0; i < table.size(); ++i) {
        named.emplace_back(u"cur:" + table[i].name, current[i] ? &*current[i] : nullptr);
        const SnapshotSection* s = snapshot.section(table[i].name);
        named.emplace_back(u"in:" + table[i].name, s ? &s->data : nullptr);
    }
    const Hashes hashes = co_await hashValues(std::move(named));
    QStringList written;
    bool libraryReported = false, prefsReported = false;
    for (size_t i = 0; i < table.size(); ++i) {
        const QString& name = table[i].name;
        const SnapshotSection* s = snapshot.section(name);
        if (!s || m_unreadable.contains(name)) continue;
        const QString in = hashOr(hashes, u"in:" + name);
        const QString cur = hashOr(hashes, u"cur:" + name);
        bool differs = in != cur;
        if (differs && name == u"history")
            differs = playheadsOrTombstonesDiffer(current[i] ? *current[i] : SyncJson(), s->data);
        if (differs) {
            // Each of the two phases is reported once, at the first write of its kind, although
            // library and preference sections are mixed in the table.
            if (table[i].library && !libraryReported) {
                libraryReported = true;
                co_await phase(SyncPhase::applyingLibrary);
            } else if (!table[i].library && !prefsReported) {
                prefsReported = true;
                co_await phase(SyncPhase::applyingPrefs);
            }
            co_await table[i].write(m_parts.store, s->data);
            written.append(name);
            co_await pumpUi(QStringLiteral("sync-apply"));
        }
        // Stamped whether or not anything was written, since the section may take over a newer
        // time from the merge. The hash must describe what the store now holds: for a history left
        // unwritten that is the current one. Otherwise the next build would see an edit that never
        // happened.
        SectionStamp& stamp = stamps[name];
        stamp.hash = differs ? in : cur;
        stamp.updatedAt = s->updatedAt;
    }
    // The secrets, after the sources they belong to; without a passphrase they are carried unread.
    const SnapshotSection* secrets = snapshot.section(kSecrets);
    if (secrets && !m_parts.passphrase.isEmpty() && m_secretsValue &&
        syncJsonHash(secrets->data) != syncJsonHash(*m_secretsValue)) {
        try {
            if (co_await applySecrets(secrets->data) && !written.contains(QStringLiteral("sources")))
                written.append(QStringLiteral("sources"));
        } catch (...) {
            ZelvLog::w(kTag, QStringLiteral("synced secrets not applied"),
                       errorText(std::current_exception()));
        }
        stamps[kSecrets] = {syncJsonHash(secrets->data), secrets->updatedAt, std::nullopt};
    }
    // Saved after the writes, because a stored stamp must not vouch for content that has not
    // reached the stores.
    m_stamps = stamps;
    co_await commitStamps(snapshot);
    co_return written;
}

// The result has three readings: none asks sync() for another attempt, an empty list means that
// the stores already held the result, and names are the sections written, or those still due when
// applying is switched off.
QCoro::Task<std::optional<QStringList>> ProfileSyncService::applyOrSkip(const ProfileSnapshot& local,
                                                                        const ProfileSnapshot& remote,
                                                                        const ProfileSnapshot& merged,
                                                                        int mode, const Hashes& buildHashes) {
    // With local writes held back, the method only reports what would be written. No stamps are
    // saved either, so the next sync starts from the same base and finds the same work.
    if (!m_applyLocally) {
        const QStringList needed = co_await sectionsNeedingWrite(merged, local, buildHashes);
        ZelvLog::i(kTag, u"apply skip reason=playback sections=" +
                             (needed.isEmpty() ? QStringLiteral("-") : needed.join(u',')));
        co_return needed;
    }
    co_await phase(SyncPhase::applyingLibrary);
    const QStringList needed = co_await sectionsNeedingWrite(merged, local, buildHashes);
    if (needed.isEmpty()) {
        ZelvLog::i(kTag, QStringLiteral("apply fast-path reason=no-op"));
        SectionStamps stamps = co_await loadStamps();
        const Hashes mergedHashes = co_await hashSections(merged);
        for (const auto& [name, section] : merged.sections) {
            if (m_unreadable.contains(name)) continue;
            // The hash of the build is preferred because nothing is written on this path: a
            // history that differs only in minor fields keeps its local content, and its stamp has
            // to match that content. The merged hash stands in where the build had none.
            const QString build = hashOr(buildHashes, name);
            stamps[name].hash = build.isEmpty() ? hashOr(mergedHashes, name) : build;
            stamps[name].updatedAt = section.updatedAt;
        }
        m_stamps = stamps;
        co_await commitStamps(merged);
        co_return QStringList{};
    }
    // Merging and uploading took time during which the user may have changed something. Writing
    // the merged sections without looking again would overwrite that change.
    SectionValues now = co_await readSections();
    co_await pumpUi(QStringLiteral("sync-apply"));
    NamedValues named;
    Hashes nowHashes;
    const auto& table = sectionTable();
    for (size_t i = 0; i < table.size(); ++i) {
        // Hashes from the memo reads are reused, so only the remaining sections are hashed for the
        // comparison.
        if (now[i] && i < m_readHashes.size() && !m_readHashes[i].isEmpty())
            nowHashes[table[i].name] = m_readHashes[i];
        else
            named.emplace_back(table[i].name, now[i] ? &*now[i] : nullptr);
    }
    nowHashes.merge(co_await hashValues(std::move(named)));
    bool drift = false;
    for (const QString& name : sectionNames())
        if (!m_unreadable.contains(name) && hashOr(nowHashes, name) != hashOr(buildHashes, name))
            drift = true;
    if (!drift) {
        ZelvLog::i(kTag, u"apply fast-path reason=no-local-drift sections=" + needed.join(u','));
        QStringList written = co_await applySnapshot(merged, now);
        co_await freeValuesOnWorker(std::move(now));
        co_return written;
    }
    // Something changed here during the sync: merge again with what the stores hold now.
    co_await phase(SyncPhase::merging);
    // Given a copy of the values, because `now` is still needed as the current side in
    // applySnapshot.
    ProfileSnapshot again = co_await buildSnapshot(m_parts.clock->now(), now);
    ProfileSnapshot second = co_await zelvCompute(
        [mode, a = &again, r = &remote, base = m_baseSourceIds] { return mergeIn(mode, *a, *r, base); },
        QStringLiteral("sync-merge"));
    const Hashes a = co_await hashSections(merged);
    const Hashes b = co_await hashSections(second);
    std::optional<QStringList> written;
    // The remote already holds `merged`, so the second result may be applied only if it has the
    // same content. That is the case when, for example, the new local change loses to the remote
    // side anyway. If it differs, nothing is written and the caller starts over, so the change
    // goes through a fresh download, merge and upload.
    if (a == b) {
        co_await phase(SyncPhase::applyingLibrary);
        written = co_await applySnapshot(second, now);
    }
    co_await freeValuesOnWorker(std::move(now));
    co_await freeOnWorker(gather(again, second));
    co_return written;
}

// ---- the loop ----

QCoro::Task<SyncOutcome> ProfileSyncService::sync(SyncRemote& remote, bool applyLocally,
                                                  std::function<void(SyncPhase)> onPhase) {
    QElapsedTimer total;
    total.start();
    // The arguments and the stamps of a run are kept in members, so one service can handle only
    // one sync at a time; a second call before the first has finished would mix their state.
    m_applyLocally = applyLocally;
    m_onPhase = std::move(onPhase);
    try {
        // Reported as syncedAt. Taken before anything is read, so a change made while the sync
        // runs is later than it.
        const DateTime started = m_parts.clock->now().toUtc();
        m_stamps.reset();
        const std::optional<QString> storedStamps = co_await m_parts.store->loadSyncState();
        const std::optional<SectionStamps> parsed =
            storedStamps ? parseStamps(*storedStamps) : SectionStamps{};
        // Fixed before the loop, because buildSnapshot fills the stamps and a second attempt would
        // otherwise no longer look like a first sync.
        const bool firstSync = !parsed || parsed->empty();
        m_stamps = parsed.value_or(SectionStamps{});
        if (const auto it = m_stamps->find(QStringLiteral("sources")); it != m_stamps->end())
            m_baseSourceIds = it->second.ids;
        const QString path = snapshotPath(m_parts.profile.id());
        // Only a hash of the remote's name is kept (its address and account stay in the settings).
        const QString identity = remote.identity().isEmpty() ? QString() : fnv1a64Hex(remote.identity());
        const LibraryStore::ScopedPrefs prefs = co_await m_parts.store->ensurePrefs();
        std::optional<SettledState> settled = parseSettled(prefs.getString(kSettledKey));
        // A saved state is of use only for the same remote, and only if that remote has an
        // identity to check. On a first sync there is nothing it could vouch for.
        if (settled && (settled->remote != identity || identity.isEmpty() || firstSync)) settled.reset();
        const auto storeSettled = [&](std::optional<SettledState> next) -> QCoro::Task<> {
            // Clearing a state that is not there would be a needless write to the preferences.
            if (!next && !prefs.containsKey(kSettledKey)) co_return;
            if (next)
                co_await prefs.setString(kSettledKey, encodeSettled(*next));
            else
                co_await prefs.remove(kSettledKey);
        };
        // Every attempt starts with a new download and a new local snapshot, so nothing from a
        // lost race is carried into the next merge.
        for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
            QElapsedTimer step;
            int64_t readMs = 0, buildMs = 0, mergeMs = 0, encodeMs = 0, writeMs = 0, applyMs = 0;
            step.start();
            co_await phase(SyncPhase::downloading);
            // The first attempt asks only for a document that changed since the last settled sync.
            const bool askChanged = attempt == 0 && settled;
            RemoteRead read = askChanged ? co_await remote.readIfChanged(path, settled->validator)
                                         : co_await remote.readWithRevision(path);
            // A remote that gives no separate validator is asked with its revision next time.
            if (!read.validator) read.validator = read.revision;
            readMs = msSince(step);
            step.restart();
            co_await phase(SyncPhase::readingLocal);
            ProfileSnapshot local = co_await buildSnapshot(m_parts.clock->now());
            // Copied out of the stamps now, because the apply replaces them while it still needs
            // the hashes of the local side as it was merged. The fingerprint is taken here for the
            // same reason.
            Hashes buildHashes;
            for (const auto& [name, stamp] : *m_stamps)
                buildHashes[name] = stamp.hash;
            const QString builtFingerprint = localFingerprint(local, *m_stamps);
            buildMs = msSince(step);
            if (askChanged && read.unchanged && m_unreadable.isEmpty() &&
                builtFingerprint == settled->local) {
                // Neither side moved since a sync that changed nothing: this one would change
                // nothing either.
                ZelvLog::i(kTag, QStringLiteral("apply fast-path reason=settled"));
                ZelvLog::i(kTag, u"attempt=" + QString::number(attempt) + u" mode=merge readMs=" +
                                     QString::number(readMs) + u" buildMs=" + QString::number(buildMs) +
                                     u" mergeMs=0 encodeMs=0 writeMs=0 applyMs=0 bytes=0 sections=" +
                                     QString::number(local.sections.size()));
                ZelvLog::i(kTag, u"done in " + QString::number(total.elapsed()) +
                                     u"ms pulled=true pushed=false changed=");
                SyncOutcome o;
                o.pulled = true;
                o.syncedAt = started;
                const Profile current = m_parts.currentProfile ? m_parts.currentProfile() : m_parts.profile;
                o.localAvatarToken = current.avatarToken();
                o.localAvatarUpdatedAt = current.avatarUpdatedAt();
                o.avatarUpdatedAt = local.avatarUpdatedAt;
                o.avatarPhoto = local.avatarPhoto;
                co_await freeOnWorker(gather(local));
                co_return o;
            }
            if (read.unchanged && !read.text) {
                // Something changed here: the document itself is needed after all.
                step.restart();
                // The second read also replaces the revision, which the conditional write below
                // needs in order to notice another device's upload.
                read = co_await remote.readWithRevision(path);
                if (!read.validator) read.validator = read.revision;
                readMs += msSince(step);
            }
            std::optional<ProfileSnapshot> remoteSnap;
            if (read.text) {
                bool newer = false;
                remoteSnap = co_await decodeOnWorker(*read.text, &newer);
                // Thrown before any write, so a document with a newer schema stays as it is on the
                // remote, and so do the local stores.
                if (newer) throw SyncRemoteException(kNewerVersion);
                // A document that belongs to another profile is handled like an unreadable one:
                // kept aside first, then replaced.
                if (remoteSnap && remoteSnap->profileId != m_parts.profile.id()) remoteSnap.reset();
                if (!remoteSnap) {
                    // The document is replaced only once its copy reads back.
                    const QString copy = kFolder + u'/' + m_parts.profile.id() + QStringLiteral(".damaged-") +
                                         syncTimeText(started).replace(u':', u'-') +
                                         QStringLiteral(".json.bak");
                    // The time in the copy's name has its colons replaced, as Windows does not
                    // allow them in file names. The name ends in .json.bak and not in .json, so
                    // listRemoteProfiles passes over it.
                    co_await remote.write(copy, *read.text);
                    const std::optional<QString> back = co_await remote.read(copy);
                    if (back != read.text)
                        throw SyncRemoteException(
                            QStringLiteral("The damaged sync document could not be kept aside."));
                    ZelvLog::w(kTag, u"remote document unreadable, kept as " + copy);
                }
            }
            const auto logAttempt = [&](const char* mode, qsizetype bytes, qsizetype sections, bool retry) {
                ZelvLog::i(kTag, u"attempt=" + QString::number(attempt) + u" mode=" + QLatin1String(mode) +
                                     u" readMs=" + QString::number(readMs) + u" buildMs=" +
                                     QString::number(buildMs) + u" mergeMs=" + QString::number(mergeMs) +
                                     u" encodeMs=" + QString::number(encodeMs) + u" writeMs=" +
                                     QString::number(writeMs) + u" applyMs=" + QString::number(applyMs) +
                                     u" bytes=" + QString::number(bytes) + u" sections=" +
                                     QString::number(sections) + (retry ? u" cas=retry" : u""));
            };
            const auto outcome = [&](bool pulled, bool pushed, const ProfileSnapshot& merged,
                                     QStringList changed) {
                SyncOutcome o;
                o.pulled = pulled;
                o.pushed = pushed;
                o.syncedAt = started;
                o.changedSections = std::move(changed);
                const Profile current = m_parts.currentProfile ? m_parts.currentProfile() : m_parts.profile;
                o.localAvatarToken = current.avatarToken();
                o.localAvatarUpdatedAt = current.avatarUpdatedAt();
                o.avatarUpdatedAt = merged.avatarUpdatedAt;
                o.avatarPhoto = merged.avatarPhoto;
                // A different time is enough. With equal times the photos are compared too, but
                // only if there is a time at all.
                o.avatarChanged = merged.avatarUpdatedAt != local.avatarUpdatedAt ||
                                  (merged.avatarUpdatedAt && merged.avatarPhoto != local.avatarPhoto);
                o.unreadableSections = m_unreadable;
                return o;
            };
            if (!remoteSnap) {
                step.restart();
                const Encoded encoded = co_await encodeOnWorker(local);
                const QString& text = encoded.text;
                encodeMs = msSince(step);
                step.restart();
                co_await phase(SyncPhase::uploading);
                // Conditional on the revision just read, so a document that another device
                // uploaded meanwhile is not overwritten. A refusal is no error: the next attempt
                // downloads that document and takes it into account.
                const bool written = co_await remote.writeIfUnchanged(path, text, read.revision);
                writeMs = msSince(step);
                const qsizetype bytes = encoded.bytes;
                logAttempt("seedEmpty", bytes, qsizetype(local.sections.size()), false);
                if (!written) {
                    co_await freeOnWorker(gather(local));
                    continue;
                }
                // Only after the upload has succeeded. Stamps saved before a refused write would
                // turn the next sync into an ordinary merge although the two sides had never met.
                co_await commitStamps(local);
                // The document has just been replaced, so a validator from before no longer fits
                // it.
                co_await storeSettled(std::nullopt);
                SyncOutcome o = outcome(false, true, local, {});
                o.avatarChanged = false;
                ZelvLog::i(kTag, u"done in " + QString::number(total.elapsed()) +
                                     u"ms pulled=false pushed=true changed=");
                co_await freeOnWorker(gather(local));
                co_return o;
            }
            // The content test matters only on a first sync; later ones merge even if this device
            // is empty, so that emptying a list counts as an edit.
            const int mode = firstSync ? (holdsNoContent(local) ? kAdopt : kSeed) : kMerge;
            step.restart();
            co_await phase(SyncPhase::merging);
            ProfileSnapshot merged =
                co_await zelvCompute([mode, l = &local, r = &*remoteSnap,
                                      base = m_baseSourceIds] { return mergeIn(mode, *l, *r, base); },
                                     QStringLiteral("sync-merge"));
            mergeMs = msSince(step);
            step.restart();
            const Encoded encoded = co_await encodeOnWorker(merged);
            const QString& text = encoded.text;
            encodeMs = msSince(step);
            const qsizetype bytes = encoded.bytes;
            bool pushed = false;
            // Compared as text with the downloaded document. If nothing new came from this device,
            // the upload is skipped and the document keeps its revision, which spares the other
            // devices a download.
            if (text != *read.text) {
                step.restart();
                co_await phase(SyncPhase::uploading);
                const bool written = co_await remote.writeIfUnchanged(path, text, read.revision);
                writeMs = msSince(step);
                if (!written) {
                    logAttempt(modeName(mode), bytes, qsizetype(merged.sections.size()), true);
                    co_await freeOnWorker(gather(local, remoteSnap, merged));
                    continue;
                }
                pushed = true;
            }
            step.restart();
            // The upload comes first and the local write second, so a lost race leaves the stores
            // untouched and the whole attempt can simply be repeated.
            const std::optional<QStringList> applied =
                co_await applyOrSkip(local, *remoteSnap, merged, mode, buildHashes);
            applyMs = msSince(step);
            logAttempt(modeName(mode), bytes, qsizetype(merged.sections.size()), false);
            // The upload may have gone through by now. The next attempt then reads back that
            // document and merges the later local change into it.
            if (!applied) {
                co_await freeOnWorker(gather(local, remoteSnap, merged));
                continue;
            }
            SyncOutcome o = outcome(true, pushed, merged, *applied);
            // Settled: nothing was written on either side and the stamps stayed as built.
            std::optional<SettledState> next;
            // Nothing may be pending: no upload, no section written or held back, none unreadable
            // and no new avatar. The last test catches stamps whose time moved without a write,
            // since the next build would give a different fingerprint from the saved one. If any
            // of this fails, the state is cleared and the next sync runs in full.
            if (!pushed && applied->isEmpty() && m_applyLocally && m_unreadable.isEmpty() &&
                !o.avatarChanged && !identity.isEmpty() && read.validator &&
                localFingerprint(local, *m_stamps) == builtFingerprint)
                next = SettledState{identity, *read.validator, builtFingerprint};
            co_await storeSettled(std::move(next));
            ZelvLog::i(kTag, u"done in " + QString::number(total.elapsed()) + u"ms pulled=true pushed=" +
                                 (pushed ? u"true" : u"false") + u" changed=" + applied->join(u','));
            co_await freeOnWorker(gather(local, remoteSnap, merged));
            co_return o;
        }
        // Reached only through the `continue` paths, when every attempt was overtaken by another
        // device's upload or by local changes.
        throw SyncRemoteException(kRaceLost);
    } catch (...) {
        ZelvLog::w(kTag, u"failed after " + QString::number(total.elapsed()) + u"ms",
                   errorText(std::current_exception()));
        // Logged here for the elapsed time and passed on unchanged, so the caller still sees the
        // type of the exception.
        throw;
    }
}

QCoro::Task<QList<RemoteProfileEntry>> ProfileSyncService::listRemoteProfiles(SyncRemote& remote) {
    QList<RemoteProfileEntry> out;
    const QStringList names = co_await remote.list(kFolder);
    for (const QString& name : names) {
        // Skips everything else in the folder, including the copies of damaged documents, which
        // end in .bak.
        if (!name.endsWith(u".json")) continue;
        std::optional<QString> text = co_await remote.read(kFolder + u'/' + name);
        if (!text) continue;
        // Decoded, and the document freed, on a worker: only its header comes back.
        const std::optional<RemoteProfileEntry> found = co_await zelvCompute(
            [text = std::move(*text)]() -> std::optional<RemoteProfileEntry> {
                bool newer = false;
                // The flag is not looked at: a document with a newer schema gives no snapshot and
                // is left out of the list, just like an unreadable one.
                const std::optional<ProfileSnapshot> snap = decodeDocument(text, &newer);
                // Ids name files here: one that is no safe file name is not offered.
                if (!snap || !isSafeFileId(snap->profileId)) return std::nullopt;
                return RemoteProfileEntry{snap->profileId, snap->profileName, snap->updatedAt};
            },
            QStringLiteral("sync-decode"));
        if (!found) continue;
        // One entry per profile, the newest.
        auto existing = std::find_if(out.begin(), out.end(),
                                     [&](const RemoteProfileEntry& e) { return e.id == found->id; });
        if (existing != out.end()) {
            if (found->updatedAt.isAfter(existing->updatedAt)) *existing = *found;
            continue;
        }
        out.append(*found);
    }
    // Newest first. Profiles with equal times keep the order in which the remote listed them,
    // because the sort is stable.
    std::stable_sort(out.begin(), out.end(), [](const RemoteProfileEntry& a, const RemoteProfileEntry& b) {
        return a.updatedAt.isAfter(b.updatedAt);
    });
    co_return out;
}

} // namespace zelv
