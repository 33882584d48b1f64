/*
 * Merges the local and the remote copy of a profile section by section, and turns a snapshot into
 * sync JSON and back. A document enters through tryFromJson, is combined by mergedWith, seededWith
 * or adopt, and is cut down by forWire before toJson writes it. The three merges share the header
 * rules and the history union, and differ in how they choose the other sections. History holds
 * items and dated deletion marks, so a removal can outlast an old copy of the item. The functions
 * return new values and leave their inputs as they were.
 */
#include "services/profile_sync/profile_snapshot.h"

#include "base/text_hash.h"
#include "base/zelv_error.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zelv {

namespace {

// Sections with a rule of their own below. A section of another name is opaque and is taken whole
// from one side or the other.
const QString kHistory = QStringLiteral("history");
const QString kSources = QStringLiteral("sources");
const QString kCategories = QStringLiteral("categories");
const QString kTrackerStatuses = QStringLiteral("trackerStatuses");

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
std::string ss(const QString& s) {
    return s.toStdString();
}

// Strict, so equal times are not later. A tie goes to the side the caller falls back on: local in
// mergedHeader, remote in historyUnion.
bool later(const DateTime& a, const DateTime& b) {
    return a.isAfter(b);
}

// "id" as text, or none when absent; a present id of another type fails the merge.
std::optional<QString> itemId(const SyncJson& item, const char* what) {
    const auto it = item.find("id");
    if (it == item.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw ZelvError(QStringLiteral("History item ") + QLatin1String(what) +
                        QStringLiteral(" has an id that is not text"));
    return qs(it->get<std::string>());
}

std::optional<DateTime> watchedAt(const SyncJson& item) {
    const auto it = item.find("lastWatchedAt");
    // A missing, empty or unreadable time counts as never watched and does not fail the merge,
    // unlike an id of the wrong type.
    if (it == item.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return parseSyncTime(*it);
}

double progressOf(const SyncJson& item) {
    const auto it = item.find("progress");
    if (it == item.end() || !it->is_number()) return 0;
    return it->get<double>();
}

// A dated item beats an undated one, then the later time wins, then the greater progress. With
// equal times, progress 40 beats 30. Full equality gives false, which leaves the item already
// stored as the primary one.
bool isFresher(const SyncJson& a, const SyncJson& b) {
    const std::optional<DateTime> ta = watchedAt(a);
    const std::optional<DateTime> tb = watchedAt(b);
    if (ta && !tb) return true;
    if (!ta && !tb) return progressOf(a) > progressOf(b);
    if (!ta) return false;
    if (*ta != *tb) return later(*ta, *tb);
    return progressOf(a) > progressOf(b);
}

// Adds a list to items, one entry for each id. The index maps an id to its position and not to an
// address, since push_back may move the items. Elements without a usable id are left out.
void absorbInto(const SyncJson& list, QHash<QString, qsizetype>& index, std::vector<SyncJson>& items) {
    std::vector<SyncJson> elements;
    // A bare array is walked as it is; the object form with deletion marks is unwrapped by parse
    // first.
    if (list.is_array())
        elements.assign(list.begin(), list.end());
    else
        elements = HistorySyncValue::parse(list).items;
    for (const SyncJson& element : elements) {
        if (!element.is_object()) continue;
        const std::optional<QString> id = itemId(element, "in a list");
        if (!id || id->isEmpty()) continue;
        const auto found = index.constFind(*id);
        if (found == index.constEnd()) {
            index.insert(*id, qsizetype(items.size()));
            items.push_back(element);
            continue;
        }
        SyncJson& stored = items[size_t(*found)];
        // The fresher item goes in as primary, so its fields win and the other only fills its
        // gaps. The result is built as a new value before it replaces the stored one.
        stored = isFresher(element, stored) ? ProfileSnapshot::coalesceHistoryItem(element, stored)
                                            : ProfileSnapshot::coalesceHistoryItem(stored, element);
    }
}

ProfileSnapshot::Avatar avatarOf(const ProfileSnapshot& s) {
    return {s.avatarPhoto, s.avatarUpdatedAt};
}

// The header of a merge; the sections follow.
ProfileSnapshot mergedHeader(const ProfileSnapshot& local, const ProfileSnapshot& remote, bool adopting) {
    ProfileSnapshot out;
    // The result stays the local profile even when the remote document carries another id.
    out.profileId = local.profileId;
    const bool remoteNewer = later(remote.updatedAt, local.updatedAt);
    // Adopting takes the name and the device from the remote whatever the times say. Otherwise the
    // newer header gives both, and a tie keeps the local ones. The time below is the later one in
    // either case.
    if (adopting) {
        out.profileName = remote.profileName;
        out.deviceId = remote.deviceId;
    } else {
        out.profileName = remoteNewer ? remote.profileName : local.profileName;
        out.deviceId = remoteNewer ? remote.deviceId : local.deviceId;
    }
    out.updatedAt = remoteNewer ? remote.updatedAt : local.updatedAt;
    // The avatar has a clock of its own: an older document can still bring the newer photo.
    const ProfileSnapshot::Avatar avatar = ProfileSnapshot::mergeAvatar(avatarOf(local), avatarOf(remote));
    out.avatarPhoto = avatar.photo;
    out.avatarUpdatedAt = avatar.updatedAt;
    return out;
}

// The union of both histories; the later time, the remote one on a tie.
SnapshotSection historyUnion(const SnapshotSection& l, const SnapshotSection& r) {
    SnapshotSection out;
    out.data = ProfileSnapshot::mergeHistoryData(l.data, r.data).toWire();
    out.updatedAt = later(l.updatedAt, r.updatedAt) ? l.updatedAt : r.updatedAt;
    return out;
}

// Brings one side into wire form without merging: elements that are not objects and marks without
// a readable time fall away.
SnapshotSection normalisedHistory(const SnapshotSection& s) {
    return {s.updatedAt, HistorySyncValue::parse(s.data).toWire()};
}

} // namespace

// ---- text, hash and times ----

std::string encodeSyncJson(const SyncJson& value) {
    // Compact text with non-ASCII characters left unescaped. The replace handler puts a substitute
    // for invalid UTF-8, where the default would throw. syncJsonHash hashes this text, so a change
    // of form here changes the hashes as well.
    return value.dump(-1, ' ', false, SyncJson::error_handler_t::replace);
}

QString encodeSyncJsonText(const SyncJson& value) {
    return qs(encodeSyncJson(value));
}

// Compares written forms, not numeric values: 1 and 1.0 are encoded differently and hash
// differently.
QString syncJsonHash(const SyncJson& value) {
    return fnv1a64Hex(encodeSyncJsonText(value));
}

QString syncTimeText(const DateTime& t) {
    QString text = t.toUtc().toIsoString();
    if (!text.endsWith(u'Z')) text += u'Z';
    return text;
}

// Anything but readable text gives none, which lets the callers skip one bad entry without failing
// the document.
std::optional<DateTime> parseSyncTime(const SyncJson& value) {
    if (!value.is_string()) return std::nullopt;
    const std::optional<DateTime> t = DateTime::parse(qs(value.get<std::string>()));
    if (!t) return std::nullopt;
    return t->toUtc();
}

// ---- history ----

HistorySyncValue HistorySyncValue::parse(const SyncJson& value) {
    // Takes both wire shapes: a bare array is items alone, an object may hold "items" and
    // "deleted". Any other value gives an empty history.
    HistorySyncValue out;
    const auto takeItems = [&](const SyncJson& list) {
        for (const SyncJson& e : list)
            if (e.is_object()) out.items.push_back(e);
    };
    if (value.is_array()) {
        takeItems(value);
    } else if (value.is_object()) {
        const auto items = value.find("items");
        if (items != value.end() && items->is_array()) takeItems(*items);
        const auto deleted = value.find("deleted");
        if (deleted != value.end() && deleted->is_object()) {
            for (auto it = deleted->begin(); it != deleted->end(); ++it) {
                const QString key = qs(it.key()).trimmed();
                if (key.isEmpty()) continue;
                const std::optional<DateTime> at = parseSyncTime(it.value());
                if (!at) continue;
                // Trimmed keys can coincide, so an entry already there is overwritten. Each key
                // then occurs once, which the lookups by first match rely on.
                auto existing = std::find_if(out.deleted.begin(), out.deleted.end(),
                                             [&](const auto& e) { return e.first == key; });
                if (existing != out.deleted.end())
                    existing->second = *at;
                else
                    out.deleted.emplace_back(key, *at);
            }
        }
    }
    return out;
}

SyncJson HistorySyncValue::toWire() const {
    SyncJson list = SyncJson::array();
    for (const SyncJson& item : items)
        list.push_back(item);
    // Without marks the wire form is the bare array; with one mark it is {"items": [...],
    // "deleted": {"key": "time"}}. parse reads both back.
    if (deleted.empty()) return list;
    SyncJson marks = SyncJson::object();
    for (const auto& [key, at] : deleted)
        marks[ss(key)] = ss(syncTimeText(at));
    SyncJson out = SyncJson::object();
    out["items"] = std::move(list);
    out["deleted"] = std::move(marks);
    return out;
}

HistorySyncValue HistorySyncValue::slimmed() const {
    HistorySyncValue out;
    // The marks go along uncut: without them the other side would bring deleted items back.
    out.deleted = deleted;
    out.items.reserve(items.size());
    for (const SyncJson& item : items)
        out.items.push_back(ProfileSnapshot::slimHistoryItem(item));
    return out;
}

// Looks at items only, so a history that holds nothing but deletion marks counts as empty.
bool HistorySyncValue::isItemsEmpty(const SyncJson& value) {
    return parse(value).items.empty();
}

// The pointer leads into the list of marks and is good only until that list changes or its owner
// goes away.
const DateTime* HistorySyncValue::tombstone(const QString& key) const {
    for (const auto& [k, at] : deleted)
        if (k == key) return &at;
    return nullptr;
}

// ---- snapshot ----

const SnapshotSection* ProfileSnapshot::section(const QString& name) const {
    for (const auto& [n, s] : sections)
        if (n == name) return &s;
    return nullptr;
}

ProfileSnapshot ProfileSnapshot::copyWith(Sections next) const {
    ProfileSnapshot out = *this;
    out.sections = std::move(next);
    return out;
}

SyncJson ProfileSnapshot::toJson() const {
    SyncJson doc = SyncJson::object();
    doc["schema"] = schema;
    doc["profileId"] = ss(profileId);
    doc["profileName"] = ss(profileName);
    doc["deviceId"] = ss(deviceId);
    doc["updatedAt"] = ss(syncTimeText(updatedAt));
    SyncJson secs = SyncJson::object();
    for (const auto& [name, s] : sections) {
        SyncJson entry = SyncJson::object();
        entry["updatedAt"] = ss(syncTimeText(s.updatedAt));
        entry["data"] = s.data;
        secs[ss(name)] = std::move(entry);
    }
    doc["sections"] = std::move(secs);
    // The photo is written only beside its time. A time without a photo sends an empty text, which
    // can still win over an older photo in mergeAvatar.
    if (avatarUpdatedAt) {
        doc["avatarUpdatedAt"] = ss(syncTimeText(*avatarUpdatedAt));
        doc["avatarPhoto"] = ss(avatarPhoto.value_or(QString()));
    }
    return doc;
}

std::optional<ProfileSnapshot> ProfileSnapshot::tryFromJson(const SyncJson& doc) {
    if (!doc.is_object()) return std::nullopt;
    // The header is strict and the sections are lenient: a known header field of the wrong type
    // rejects the whole document, while a section that is not an object is only skipped.
    ProfileSnapshot out;
    // A present field of another type rejects the document.
    const auto text = [&](const char* key, std::optional<QString>& into) {
        const auto it = doc.find(key);
        if (it == doc.end() || it->is_null()) return true;
        if (!it->is_string()) return false;
        into = qs(it->get<std::string>());
        return true;
    };
    const auto schema = doc.find("schema");
    if (schema != doc.end() && !schema->is_null()) {
        if (!schema->is_number()) return std::nullopt;
        const double v = schema->get<double>();
        out.schema = int(v);
        // Schema 2 and above is refused whole; a document without a schema keeps the default of
        // the struct.
        if (v >= 2) return std::nullopt;
    }
    std::optional<QString> id, name, device, updated, avatarAt;
    if (!text("profileId", id) || !text("profileName", name) || !text("deviceId", device) ||
        !text("updatedAt", updated) || !text("avatarUpdatedAt", avatarAt))
        return std::nullopt;
    // The one field that has to be there: without an id, or with a blank one, the document is
    // refused.
    if (!id || id->trimmed().isEmpty()) return std::nullopt;
    out.profileId = id->trimmed();
    // "Profile" stands in for a missing or null name only; a blank name stays empty.
    out.profileName = name ? name->trimmed() : QStringLiteral("Profile");
    out.deviceId = device.value_or(QString()).trimmed();
    // An unreadable time does not reject the document, it leaves the field at its default.
    if (updated)
        if (const std::optional<DateTime> t = DateTime::parse(*updated)) out.updatedAt = t->toUtc();
    const auto secs = doc.find("sections");
    if (secs != doc.end() && secs->is_object()) {
        for (auto it = secs->begin(); it != secs->end(); ++it) {
            if (!it->is_object()) continue;
            const auto at = it->find("updatedAt");
            // The merges rank sections by time, so one without a time is skipped, as is one whose
            // text does not parse. A time that is not text rejects the document.
            if (at == it->end() || at->is_null()) continue;
            if (!at->is_string()) return std::nullopt;
            const std::optional<DateTime> t = parseSyncTime(*at);
            if (!t) continue;
            const auto data = it->find("data");
            // A section with a time but no data is kept, with null as its data.
            out.sections.emplace_back(qs(it.key()),
                                      SnapshotSection{*t, data == it->end() ? SyncJson() : *data});
        }
    }
    // A photo counts only with a readable time, since mergeAvatar could not rank it otherwise.
    // With the time but no photo text, the photo becomes empty.
    if (avatarAt) {
        if (const std::optional<DateTime> t = DateTime::parse(*avatarAt)) {
            out.avatarUpdatedAt = t->toUtc();
            const auto photo = doc.find("avatarPhoto");
            out.avatarPhoto =
                photo != doc.end() && photo->is_string() ? qs(photo->get<std::string>()) : QString();
        }
    }
    return out;
}

// Blank means null, text of nothing but white space, or an empty list or object. Numbers and
// booleans are not blank, so 0 and false hold their place when items are combined.
bool ProfileSnapshot::isBlankHistoryValue(const SyncJson& v) {
    if (v.is_null()) return true;
    if (v.is_string()) return qs(v.get<std::string>()).trimmed().isEmpty();
    if (v.is_array() || v.is_object()) return v.empty();
    return false;
}

// Stricter than the history test above: text made of spaces counts as content here.
bool ProfileSnapshot::isEmptySection(const SyncJson& v) {
    if (v.is_null()) return true;
    if (v.is_string()) return v.get<std::string>().empty();
    if (v.is_array() || v.is_object()) return v.empty();
    return false;
}

// Builds the item from a fixed set of fields. A field not named below does not reach the wire, so
// a new one that is to sync has to be added here.
SyncJson ProfileSnapshot::slimHistoryItem(const SyncJson& item) {
    SyncJson out = SyncJson::object();
    const auto get = [&](const char* key) -> const SyncJson* {
        const auto it = item.find(key);
        return it == item.end() ? nullptr : &*it;
    };
    const auto asIs = [&](const char* key, SyncJson fallback) {
        const SyncJson* v = get(key);
        out[key] = v ? *v : std::move(fallback);
    };
    const auto unlessBlank = [&](const char* key) {
        if (const SyncJson* v = get(key); v && !isBlankHistoryValue(*v)) out[key] = *v;
    };
    // These six are present in each slimmed item. The fallback serves only a missing key; a null
    // is copied as it is.
    asIs("id", SyncJson());
    asIs("title", "");
    asIs("playUrl", "");
    asIs("kind", "vod");
    asIs("origin", "url");
    asIs("progress", 0);
    unlessBlank("subtitle");
    const auto trimmedText = [&](const char* key) -> std::optional<std::string> {
        const SyncJson* v = get(key);
        if (!v || !v->is_string()) return std::nullopt;
        const QString t = qs(v->get<std::string>()).trimmed();
        if (t.isEmpty()) return std::nullopt;
        return ss(t);
    };
    // The thumbnail is not sent under its own name. It takes the place of a missing or blank
    // poster, so an item with only thumbnailUrl "t" goes out with posterUrl "t".
    if (std::optional<std::string> poster = trimmedText("posterUrl"))
        out["posterUrl"] = *poster;
    else if (std::optional<std::string> thumb = trimmedText("thumbnailUrl"))
        out["posterUrl"] = *thumb;
    for (const char* key : {"durationMs", "channelId", "channelName", "streamId"})
        unlessBlank(key);
    // Sent only when above zero, with the fraction cut off: 7.9 becomes 7.
    if (const SyncJson* days = get("catchupDays"); days && days->is_number() && days->get<double>() > 0)
        out["catchupDays"] = int64_t(days->get<double>());
    for (const char* key :
         {"lastWatchedAt", "sourceId", "simklId", "detailsId", "tmdbId", "anilistId", "imdbId", "tvdbId",
          "year", "seasonNumber", "episodeNumber", "seriesId", "serverItemId", "torrentFile"})
        unlessBlank(key);
    // Only a true boolean is sent; false is left out just like a missing value.
    if (const SyncJson* adult = get("isAdult"); adult && adult->is_boolean() && adult->get<bool>())
        out["isAdult"] = true;
    return out;
}

SyncJson ProfileSnapshot::slimTrackerStatusesData(const SyncJson& value) {
    SyncJson out = SyncJson::array();
    if (!value.is_array()) return out;
    for (const SyncJson& row : value) {
        if (!row.is_object()) continue;
        const auto status = row.find("status");
        // The match below is exact, case included. A status that is not text is turned into its
        // JSON form, so 5 becomes "5" and the row is dropped.
        const std::string s = status == row.end()   ? std::string()
                              : status->is_string() ? status->get<std::string>()
                                                    : encodeSyncJson(*status);
        if (s == "dropped" || s == "hold" || s == "watching") out.push_back(row);
    }
    return out;
}

// Cuts the sections down for sending but keeps their names, order and times. The times have to
// stay, since the merges would take a new one for a later edit.
ProfileSnapshot ProfileSnapshot::forWire() const {
    Sections next;
    next.reserve(sections.size());
    for (const auto& [name, s] : sections) {
        // The name and time of the categories are sent, their rows are not.
        if (name == kCategories)
            next.emplace_back(name, SnapshotSection{s.updatedAt, SyncJson::array()});
        else if (name == kHistory)
            next.emplace_back(
                name, SnapshotSection{s.updatedAt, HistorySyncValue::parse(s.data).slimmed().toWire()});
        else if (name == kTrackerStatuses)
            next.emplace_back(name, SnapshotSection{s.updatedAt, slimTrackerStatusesData(s.data)});
        else
            next.emplace_back(name, s);
    }
    return copyWith(std::move(next));
}

// ---- merges ----

ProfileSnapshot::Avatar ProfileSnapshot::mergeAvatar(const Avatar& local, const Avatar& remote) {
    // With no time on either side the result is empty, even if one of them holds a photo. When
    // both have the same time, the local one stays.
    if (!local.updatedAt && !remote.updatedAt) return {};
    if (!local.updatedAt) return remote;
    if (remote.updatedAt && later(*remote.updatedAt, *local.updatedAt)) return remote;
    return local;
}

// Starts from the primary item and fills only its missing or blank fields. From title "" and
// progress 0, with a secondary of title "A" and progress 9, comes title "A" and progress 0,
// because 0 is not blank.
SyncJson ProfileSnapshot::coalesceHistoryItem(const SyncJson& primary, const SyncJson& secondary) {
    SyncJson out = primary.is_object() ? primary : SyncJson::object();
    if (secondary.is_object()) {
        for (auto it = secondary.begin(); it != secondary.end(); ++it) {
            const auto mine = out.find(it.key());
            if (mine != out.end() && !isBlankHistoryValue(*mine)) continue;
            if (isBlankHistoryValue(it.value())) continue;
            out[it.key()] = it.value();
        }
    }
    // Runs after the gaps are filled, so a real poster from either item goes before a thumbnail.
    const auto poster = out.find("posterUrl");
    if (poster == out.end() || isBlankHistoryValue(*poster)) {
        SyncJson thumb;
        if (const auto t = out.find("thumbnailUrl"); t != out.end())
            thumb = *t;
        else if (secondary.is_object())
            if (const auto s = secondary.find("thumbnailUrl"); s != secondary.end()) thumb = *s;
        if (!isBlankHistoryValue(thumb)) out["posterUrl"] = thumb;
    }
    return out;
}

std::vector<SyncJson> ProfileSnapshot::mergeHistory(const SyncJson& local, const SyncJson& remote) {
    QHash<QString, qsizetype> index;
    std::vector<SyncJson> items;
    // The local list goes in first: for equally fresh items the local one is already stored and
    // stays primary.
    absorbInto(local, index, items);
    absorbInto(remote, index, items);
    std::vector<std::pair<std::optional<DateTime>, SyncJson>> keyed;
    keyed.reserve(items.size());
    // The time is read while the item is still whole: std::move is only a cast here, and the pair
    // is built after both arguments are ready.
    for (SyncJson& item : items)
        keyed.emplace_back(watchedAt(item), std::move(item));
    // Newest first, undated items last. The sort is stable, so items that tie keep the order in
    // which they were absorbed.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first && b.first) return later(*a.first, *b.first);
        return a.first.has_value() && !b.first.has_value();
    });
    std::vector<SyncJson> out;
    out.reserve(keyed.size());
    for (auto& [at, item] : keyed)
        out.push_back(std::move(item));
    return out;
}

HistorySyncValue ProfileSnapshot::mergeHistoryData(const SyncJson& local, const SyncJson& remote) {
    const HistorySyncValue l = HistorySyncValue::parse(local);
    const HistorySyncValue r = HistorySyncValue::parse(remote);
    HistorySyncValue out;
    // The marks of both sides are joined before any item is looked at, so a deletion made on one
    // side also covers the copy that only the other side has. For a key on both sides the later
    // time stays.
    out.deleted = l.deleted;
    for (const auto& [key, at] : r.deleted) {
        auto it = std::find_if(out.deleted.begin(), out.deleted.end(),
                               [&](const auto& e) { return e.first == key; });
        if (it == out.deleted.end())
            out.deleted.emplace_back(key, at);
        else if (later(at, it->second))
            it->second = at;
    }
    SyncJson localItems = SyncJson::array(), remoteItems = SyncJson::array();
    for (const SyncJson& i : l.items)
        localItems.push_back(i);
    for (const SyncJson& i : r.items)
        remoteItems.push_back(i);
    // The tombstone of a key keeps an item out unless the item was watched after it.
    const auto survives = [&](const QString& key, const SyncJson& item) {
        auto it = std::find_if(out.deleted.begin(), out.deleted.end(),
                               [&](const auto& e) { return e.first == key; });
        if (it == out.deleted.end()) return true;
        const std::optional<DateTime> at = watchedAt(item);
        // With a mark at 10:00, an item watched at 10:00 or without a time stays out, and one
        // watched at 10:05 comes back.
        if (!at || !later(*at, it->second)) return false;
        // The mark is spent once a later viewing has overruled it, so the merged history does not
        // hold an item beside a mark for its own id.
        out.deleted.erase(it);
        return true;
    };
    for (SyncJson& item : mergeHistory(localItems, remoteItems)) {
        const std::optional<QString> id = itemId(item, "in the merge");
        if (!id || id->isEmpty()) continue;
        if (!survives(*id, item)) continue;
        const auto url = item.find("playUrl");
        if (url != item.end() && !url->is_null()) {
            if (!url->is_string())
                throw ZelvError(QStringLiteral("History item has a play URL that is not text"));
            const QString trimmed = qs(url->get<std::string>()).trimmed();
            // A mark can also name the play URL, as "url:" and the address. Both sides of the
            // match are trimmed, here and in parse. An item has to get past the mark of its id and
            // that of its URL.
            if (!trimmed.isEmpty() && !survives(QStringLiteral("url:") + trimmed, item)) continue;
        }
        out.items.push_back(std::move(item));
    }
    return out;
}

// Takes the same rows as the source merge below: those that are objects with a text id. Anything
// but a list gives no ids.
QStringList sourceIdsOf(const SyncJson& sources) {
    QStringList ids;
    if (!sources.is_array()) return ids;
    for (const SyncJson& row : sources) {
        if (!row.is_object()) continue;
        const auto id = row.find("id");
        if (id != row.end() && id->is_string()) ids.append(qs(id->get<std::string>()));
    }
    return ids;
}

SyncJson ProfileSnapshot::mergeSourcesById(const SyncJson& local, const SyncJson& remote, bool localNewer,
                                           const QStringList& baseIds) {
    // With base a, b, local a, c and remote a, b, d the result is a, c, d: a is on both sides, b
    // was removed locally since the base, and c and d are new on one side each.
    const QSet<QString> base(baseIds.begin(), baseIds.end());
    // A row without a text id cannot be matched, so it is left out of the merged list.
    const auto rowsById = [](const SyncJson& list) {
        std::vector<std::pair<QString, SyncJson>> rows;
        if (!list.is_array()) return rows;
        for (const SyncJson& row : list) {
            if (!row.is_object()) continue;
            const auto id = row.find("id");
            if (id == row.end() || !id->is_string()) continue;
            rows.emplace_back(qs(id->get<std::string>()), row);
        }
        return rows;
    };
    const auto l = rowsById(local);
    const auto r = rowsById(remote);
    const auto find = [](const auto& rows, const QString& id) -> const SyncJson* {
        for (const auto& [k, row] : rows)
            if (k == id) return &row;
        return nullptr;
    };
    SyncJson out = SyncJson::array();
    // Both sides: the newer section's row. One side: kept when it was added there since the
    // last sync, dropped when the other side removed it.
    for (const auto& [id, row] : l) {
        const SyncJson* theirs = find(r, id);
        if (theirs)
            out.push_back(localNewer ? row : *theirs);
        else if (!base.contains(id))
            out.push_back(row);
    }
    // Additions from the remote follow the local rows, so the local order is kept.
    for (const auto& [id, row] : r)
        if (!find(l, id) && !base.contains(id)) out.push_back(row);
    return out;
}

ProfileSnapshot ProfileSnapshot::mergedWith(const ProfileSnapshot& remote,
                                            const std::optional<QStringList>& baseSourceIds) const {
    ProfileSnapshot out = mergedHeader(*this, remote, false);
    for (const auto& [name, l] : sections) {
        const SnapshotSection* r = remote.section(name);
        if (!r) {
            out.sections.emplace_back(name, l);
        } else if (name == kHistory) {
            const bool lEmpty = HistorySyncValue::isItemsEmpty(l.data);
            const bool rEmpty = HistorySyncValue::isItemsEmpty(r->data);
            // A history emptied later than the other side's last change stays empty, where a union
            // would refill it. Local emptied at 12:00 against three remote items of 11:00 stays
            // empty; with equal times the union brings the three back.
            if (lEmpty && !rEmpty && later(l.updatedAt, r->updatedAt))
                out.sections.emplace_back(name, normalisedHistory(l));
            else if (rEmpty && !lEmpty && later(r->updatedAt, l.updatedAt))
                out.sections.emplace_back(name, normalisedHistory(*r));
            else
                out.sections.emplace_back(name, historyUnion(l, *r));
        } else if (name == kSources && baseSourceIds) {
            // Without base ids a missing row could mean an addition or a removal, so the sources
            // are then taken whole by time below. A tie goes to the local side in both branches.
            const bool localNewer = !later(r->updatedAt, l.updatedAt);
            SnapshotSection merged{localNewer ? l.updatedAt : r->updatedAt,
                                   mergeSourcesById(l.data, r->data, localNewer, *baseSourceIds)};
            out.sections.emplace_back(name, std::move(merged));
        } else {
            out.sections.emplace_back(name, later(r->updatedAt, l.updatedAt) ? *r : l);
        }
    }
    // Sections that only the remote has come last, unchanged.
    for (const auto& [name, r] : remote.sections)
        if (!section(name)) out.sections.emplace_back(name, r);
    return out;
}

ProfileSnapshot ProfileSnapshot::seededWith(const ProfileSnapshot& remote) const {
    ProfileSnapshot out = mergedHeader(*this, remote, false);
    for (const auto& [name, l] : sections) {
        const SnapshotSection* r = remote.section(name);
        if (!r) {
            out.sections.emplace_back(name, l);
        } else if (name == kHistory) {
            // The union applies even when one side is empty, so a later but empty history does not
            // clear the other one here.
            out.sections.emplace_back(name, historyUnion(l, *r));
        } else {
            const bool lEmpty = isEmptySection(l.data);
            const bool rEmpty = isEmptySection(r->data);
            // Content beats time: local sources emptied at 12:00 lose to filled remote ones of
            // 11:00. Time decides only when both are empty or both are filled, with the local side
            // on a tie.
            if (lEmpty != rEmpty)
                out.sections.emplace_back(name, lEmpty ? *r : l);
            else
                out.sections.emplace_back(name, later(r->updatedAt, l.updatedAt) ? *r : l);
        }
    }
    for (const auto& [name, r] : remote.sections)
        if (!section(name)) out.sections.emplace_back(name, r);
    return out;
}

// The remote replaces each section it has, older or not. History is the exception and is joined,
// so local viewings are not lost, and sections that only the local side has stay.
ProfileSnapshot ProfileSnapshot::adopt(const ProfileSnapshot& remote) const {
    ProfileSnapshot out = mergedHeader(*this, remote, true);
    for (const auto& [name, l] : sections) {
        const SnapshotSection* r = remote.section(name);
        if (!r)
            out.sections.emplace_back(name, l);
        else if (name == kHistory)
            out.sections.emplace_back(name, historyUnion(l, *r));
        else
            out.sections.emplace_back(name, *r);
    }
    for (const auto& [name, r] : remote.sections)
        if (!section(name)) out.sections.emplace_back(name, r);
    return out;
}

} // namespace zelv
