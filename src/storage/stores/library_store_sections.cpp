// The table of the library store's sections and the codecs they share.

#include "storage/stores/library_store_sections.h"

#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/files/json_file_workers.h"
#include "models/playback_speed_cycle.h"

namespace zelv::library_store_detail {

namespace {

// ---- JSON texts ----

JsonDocument parseJson(const QString& text) {
    // Turns the optional-and-reason result of parseText into an exception, so the decoders built
    // on this need no error branch of their own and a failed parse ends their load.
    QString reason;
    std::optional<JsonDocument> doc = parseText(text, &reason);
    if (!doc) throw JsonFormatError(reason);
    return std::move(*doc);
}

// The whole document is returned, not its root, so that a caller can keep it as a local for as
// long as it reads values from it.
JsonDocument parseJsonObject(const QString& text) {
    JsonDocument doc = parseJson(text);
    if (!doc.root().isObject()) throw JsonFormatError(QStringLiteral("not a JSON object"));
    return doc;
}

JsonDocument parseJsonArray(const QString& text) {
    JsonDocument doc = parseJson(text);
    if (!doc.root().isArray()) throw JsonFormatError(QStringLiteral("not a JSON array"));
    return doc;
}

// The key is UTF-8 bytes with a length; passing the size means no terminator has to follow the
// key's last byte.
QString memberKey(const JsonObject::Member& member) {
    return QString::fromUtf8(member.key.data(), qsizetype(member.key.size()));
}

// For 3 skipped entries whose first error was "not an object" this gives "3 unreadable entries,
// first: not an object". Only the first error is named, however many follow.
QString skippedReason(qsizetype skipped, const QString& firstError) {
    return QString::number(skipped) + QStringLiteral(" unreadable entries, first: ") + firstError;
}

// An empty damage text is the sign that nothing was lost in decoding. A decoder that leaves
// something out without saying so returns through here too.
template <typename T> Decoded<T> whole(T value) {
    return Decoded<T>{std::move(value), QString()};
}

// ---- plain values: flags, text lists, texts ----

template <typename T> QCoro::Task<Decoded<T>> decodePlain(T stored) {
    // The stored form and the value have the same type here, so there is nothing to convert and
    // nothing that could be reported as damage.
    co_return whole(std::move(stored));
}
template <typename T> QCoro::Task<std::optional<T>> encodePlain(T value) {
    co_return std::optional<T>(std::move(value));
}
template <typename T> constexpr SectionCodec<T, T> kPlain{&decodePlain<T>, &encodePlain<T>};

QCoro::Task<Decoded<std::optional<QString>>> decodeOptionalText(QString stored) {
    // A stored text, even an empty one, gives a set value. "No value" can therefore not come from
    // this decoder, only from the section having nothing to decode.
    co_return whole(std::optional<QString>(std::move(stored)));
}
QCoro::Task<std::optional<QString>> encodeOptionalText(std::optional<QString> value) {
    // An empty text is written as such; only an unset value gives nullopt, which removes the
    // section. encodeNonEmptyText treats the two alike.
    co_return value;
}
// An empty text removes the section.
QCoro::Task<std::optional<QString>> encodeNonEmptyText(std::optional<QString> value) {
    if (!value || value->isEmpty()) co_return std::nullopt;
    co_return value;
}

// " abc " gives "abc", while a text of blanks alone gives nothing, so readers never have to tell a
// blank value from a missing one.
std::optional<QString> trimmedOrNone(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}
QCoro::Task<Decoded<std::optional<QString>>> decodeTrimmedText(QString stored) {
    co_return whole(trimmedOrNone(stored));
}
QCoro::Task<std::optional<QString>> encodeTrimmedText(std::optional<QString> value) {
    if (!value) co_return std::nullopt;
    // A text of blanks is stored as an empty text rather than removed. decodeTrimmedText reads it
    // back as no value, so the two ends still agree.
    co_return value->trimmed();
}
// An address that normalizes to nothing removes the section.
QCoro::Task<std::optional<QString>> encodeServerAddress(std::optional<QString> value) {
    QString normalized = normalizeMediaServerBase(value);
    if (normalized.isEmpty()) co_return std::nullopt;
    co_return normalized;
}

// A text that can't be parsed as a time gives no stamp and is not reported as damage; it reads
// just like a stamp that was never set.
QCoro::Task<Decoded<std::optional<DateTime>>> decodeStamp(QString stored) {
    co_return whole(DateTime::parse(stored));
}
QCoro::Task<std::optional<QString>> encodeStamp(std::optional<DateTime> at) {
    if (!at) co_return std::nullopt;
    // The time is written as it was given, without a change to UTC. encodeStampMap, by contrast,
    // converts its stamps before it writes them.
    co_return at->toIsoString();
}

// The reader is a template argument, not a parameter, so that each mode gets a plain function of
// the shape a codec holds. The text it views belongs to this coroutine and lives until the mode is
// read.
template <typename Mode, Mode (*fromStorage)(QStringView)>
QCoro::Task<Decoded<Mode>> decodeMode(QString stored) {
    co_return whole(fromStorage(stored));
}
template <typename Mode> QCoro::Task<std::optional<QString>> encodeMode(Mode mode) {
    co_return toName(mode);
}

// The stored form is a list of texts, not a JSON text, so this section uses no JSON parser. Both
// directions leave the format to the playback speed model.
QCoro::Task<Decoded<QList<double>>> decodeSpeeds(QStringList stored) {
    co_return whole(cyclePlaybackSpeedsFromStorage(stored));
}
QCoro::Task<std::optional<QStringList>> encodeSpeeds(QList<double> speeds) {
    co_return cyclePlaybackSpeedsToStorage(speeds);
}

// ---- records ----

template <typename R> QCoro::Task<Decoded<R>> decodeRecord(QString stored) {
    // The document stays a local while the record reads from it. A text that is malformed or no
    // object throws here, before any record is made.
    const JsonDocument doc = parseJsonObject(stored);
    co_return whole(R::fromJson(doc.root().toObject()));
}
template <typename R> QCoro::Task<Decoded<std::optional<R>>> decodeOptionalRecord(QString stored) {
    const JsonDocument doc = parseJsonObject(stored);
    // Whenever a text decodes, the result is set. An unset record is written by
    // encodeOptionalRecordText as a removal, never as an empty object.
    co_return whole(std::optional<R>(R::fromJson(doc.root().toObject())));
}
template <typename R> QCoro::Task<std::optional<QString>> encodeRecordText(R record) {
    co_return fromUtf8(encodeRecord(record));
}
template <typename R> QCoro::Task<std::optional<QString>> encodeOptionalRecordText(std::optional<R> record) {
    if (!record) co_return std::nullopt;
    co_return fromUtf8(encodeRecord(*record));
}
template <typename R> constexpr SectionCodec<R, QString> kRecord{&decodeRecord<R>, &encodeRecordText<R>};

template <typename R> QCoro::Task<std::optional<QString>> encodeRecordListText(QList<R> records) {
    // The whole list is encoded in one go on the calling thread. An empty list is stored as "[]",
    // not removed, unlike in the encoders that return nullopt for an empty one.
    co_return fromUtf8(encodeRecordList(records));
}

// The object elements of a stored list, decoded off the loop when long. Long texts are
// decoded on a worker that ends early on an error: no objects from such a text is damage.
QCoro::Task<Decoded<QList<JsonMap>>> decodeObjectElements(QString stored) {
    QList<JsonMap> maps = co_await LibraryStore::decodeMapList(stored);
    QString damage;
    // Below the limit an empty result is taken for a list without objects. At or above it, so much
    // text without a single object can't be an empty list, and it is reported as damage.
    if (maps.isEmpty() && stored.size() >= kJsonWorkerMinChars) damage = QStringLiteral("no objects");
    co_return Decoded<QList<JsonMap>>{std::move(maps), std::move(damage)};
}

// Every element must build: one that doesn't fails the whole list.
template <typename R> QCoro::Task<Decoded<QList<R>>> decodeRecordList(QString stored) {
    // The objects are collected first and the records built after, on the loop and without a
    // pause. An exception from fromJson leaves this coroutine, so no partial list gets out.
    Decoded<QList<JsonMap>> elements = co_await decodeObjectElements(std::move(stored));
    QList<R> records;
    records.reserve(elements.value.size());
    for (const JsonMap& element : elements.value)
        records.append(R::fromJson(element.object()));
    // The damage found while collecting objects travels on with the list, so a long text that gave
    // nothing arrives as an empty list with a reason and not as a plain empty list.
    co_return Decoded<QList<R>>{std::move(records), std::move(elements.damage)};
}

QCoro::Task<Decoded<QList<IptvCategory>>> decodeCategories(QString stored) {
    Decoded<QList<JsonMap>> elements = co_await decodeObjectElements(std::move(stored));
    // Goes through mapYielding, unlike decodeRecordList, which builds its records in a plain loop.
    // Only the elements are moved out here; the damage text beside them is still needed for the
    // result.
    QList<IptvCategory> categories = co_await mapYielding(
        std::move(elements.value),
        [](const JsonMap& element) { return IptvCategory::fromJson(element.object()); },
        QStringLiteral("catalog-categories-map"));
    co_return Decoded<QList<IptvCategory>>{std::move(categories), std::move(elements.damage)};
}

// Lists the models read leniently themselves.
template <typename R> QCoro::Task<Decoded<QList<R>>> decodeLenientList(QString stored) {
    const JsonDocument doc = parseJsonArray(stored);
    // Only the outer shape is checked here: a text that is no array throws. What listFromJson
    // passes over is not reported, since the result always goes out as whole.
    co_return whole(R::listFromJson(doc.root().toArray()));
}

// A reminder that can't be read costs only itself, and is reported, so that the text is kept
// before the next save drops it; a text that is no list at all fails the load instead of being
// taken for no reminders.
QCoro::Task<Decoded<QList<EpgReminder>>> decodeReminders(QString stored) {
    const JsonDocument doc = parseJsonArray(stored);
    const JsonArray elements = doc.root().toArray();
    Decoded<QList<EpgReminder>> decoded;
    qsizetype skipped = 0;
    QString firstError;
    for (const JsonValue& element : elements) {
        try {
            // Thrown only to reach the handler below, so that an element of the wrong kind is
            // counted and reported in the same way as an object that can't be built.
            if (!element.isObject()) throw JsonFormatError(QStringLiteral("not an object"));
            decoded.value.append(EpgReminder::fromJson(element.toObject()));
        } catch (const JsonFormatError& e) {
            // The counter is tested before it goes up, so the message is kept for the first
            // failure only, while later ones still count.
            if (skipped++ == 0) firstError = e.message();
        }
    }
    // From 5 elements with 2 unreadable the caller gets 3 reminders and a damage text that starts
    // with "2 unreadable entries". With nothing skipped the damage stays empty.
    if (skipped) decoded.damage = skippedReason(skipped, firstError);
    co_return decoded;
}

QCoro::Task<Decoded<QList<CustomCaptionFont>>> decodeCaptionFonts(QString stored) {
    const JsonDocument doc = parseJsonArray(stored);
    QList<CustomCaptionFont> fonts;
    const JsonArray elements = doc.root().toArray();
    for (const JsonValue& element : elements) {
        if (!element.isObject()) continue;
        // Elements that are no object, don't build or have no family name are left out without a
        // report, so the next save of the list drops them for good.
        if (auto font = CustomCaptionFont::tryFromJson(element.toObject()); font && !font->family().isEmpty())
            fonts.append(*font);
    }
    co_return whole(std::move(fonts));
}

// ---- media items ----

std::function<void(JsonWriter&)> itemListWriter(QList<MediaItem> items) {
    // The returned function owns the list, so it can run later or on another thread after the
    // caller's list is gone. It doesn't change the list, and a second run writes the same text.
    return [items = std::move(items)](JsonWriter& writer) {
        writer.beginArray();
        for (const MediaItem& item : items)
            item.writeJson(writer);
        writer.endArray();
    };
}

// What a worker built from a long stored text: the records, whether any element could be
// read at all, and the elements that failed to build.
template <typename C> struct BuiltRecords {
    // Filled on a worker by one of the build functions and then turned into a Decoded by the
    // coroutine that waited for it. The error is carried as data, since one bad element must not
    // end the run.
    C value;
    bool anyElement = false;
    qsizetype skipped = 0;
    QString firstError;

    template <typename Build> void build(Build&& make) {
        // Set before the attempt, so an object that fails to build still shows that the text held
        // something readable. Callers pass only objects; other elements are to be skipped before
        // the call.
        anyElement = true;
        try {
            // Only JsonFormatError is taken as a bad element. Any other exception leaves the
            // function and ends the whole build.
            make();
        } catch (const JsonFormatError& e) {
            if (skipped++ == 0) firstError = e.message();
        }
    }

    // Uses the object up: the records are moved out, which is why it can be called on an expiring
    // value only.
    Decoded<C> decoded(const QString& noneReason) && {
        Decoded<C> out{std::move(value), QString()};
        // No element at all and skipped elements can't both hold, since every skipped one has set
        // anyElement. Four objects with one bad give three records and "1 unreadable entries,
        // first: " with its error.
        if (!anyElement) out.damage = noneReason;
        if (skipped) out.damage = skippedReason(skipped, firstError);
        return out;
    }
};

// The elements of a long text (as the loop would read them), each item built on a worker in
// one pass: the loop takes only the finished list. Malformed text gives no items.
BuiltRecords<QList<MediaItem>> buildMediaItems(const QString& stored) {
    BuiltRecords<QList<MediaItem>> built;
    std::optional<JsonDocument> doc;
    try {
        // The conversion leaves room past the text's end, so the parser reads it in place
        // instead of copying it; the items are built from the document's own values.
        doc.emplace(JsonDocument::parse(stored.toUtf8()));
    } catch (const JsonFormatError&) {
        // Returning the empty result leaves anyElement false, so the caller reports the text as
        // damaged with its own reason instead of seeing an exception from the worker.
        return built;
    }
    const JsonValue root = doc->root();
    if (!root.isArray()) return built;
    const JsonArray elements = root.toArray();
    built.value.reserve(elements.size());
    for (const JsonValue& element : elements) {
        // Elements of another kind are passed over and not counted. If the array holds nothing
        // else, the result looks like that of a malformed text.
        if (!element.isObject()) continue;
        // fromJson finishes before the append begins, so a failed item leaves the list as it was
        // and the order of the others is kept.
        built.build([&] { built.value.append(MediaItem::fromJson(element.toObject())); });
    }
    return built;
}

// One bad item costs that item only (built in slices, or on a worker when long); the text is
// kept since the next save drops it.
QCoro::Task<Decoded<QList<MediaItem>>> decodeMediaItems(QString stored) {
    // The length of the text decides the path: from the limit on, parsing and building happen
    // together on a worker. Both paths skip and count bad items in the same way.
    if (stored.size() >= kJsonWorkerMinChars) {
        // The text is moved into the job, which then owns it while this coroutine waits. The
        // parameter must not be read after this point on this path.
        BuiltRecords<QList<MediaItem>> built =
            co_await zelvCompute([stored = std::move(stored)] { return buildMediaItems(stored); },
                                 QStringLiteral("store-hydrate-items"));
        co_return std::move(built).decoded(QStringLiteral("no objects"));
    }
    Decoded<QList<JsonMap>> elements = co_await decodeObjectElements(std::move(stored));
    Decoded<QList<MediaItem>> decoded{{}, std::move(elements.damage)};
    decoded.value.reserve(elements.value.size());
    qsizetype skipped = 0;
    QString firstError;
    // Started just before the loop so that it measures only the building of items, not the wait
    // for the elements above.
    SliceWatch watch;
    for (qsizetype index = 0; index < elements.value.size(); ++index) {
        try {
            const JsonObject element = elements.value.at(index).object();
            decoded.value.append(MediaItem::fromJson(element));
        } catch (const JsonFormatError& e) {
            if (skipped++ == 0) firstError = e.message();
        }
        // The check comes after the handler because a coroutine may not wait inside a catch block.
        // It is reached for bad items as well, so a run of them can't hold up the loop.
        if (isSliceCheckpoint(index, kDefaultSliceCheckMask))
            co_await yieldUiIfDue(watch, QStringLiteral("store-hydrate-items"));
    }
    // The count replaces a reason set earlier, and only when something was skipped; otherwise the
    // damage taken over from the elements stands.
    if (skipped) decoded.damage = skippedReason(skipped, firstError);
    co_return decoded;
}

// From kEncodeOffLoopEntries items on a worker thread when `offLoop`.
template <bool offLoop> QCoro::Task<std::optional<QString>> encodeMediaItems(QList<MediaItem> items) {
    // Read before the list is moved away in the next statement. A count of 0 stands for "stay on
    // the loop", whatever the real length of the list.
    const qsizetype count = offLoop ? items.size() : 0;
    co_return co_await LibraryStore::encodeJson(itemListWriter(std::move(items)), count);
}
// Both variants read in the same way; the flag changes only how a list is written, so a section
// can switch between them without any effect on its stored text.
template <bool offLoop>
constexpr SectionCodec<QList<MediaItem>, QString> kMediaItems{&decodeMediaItems, &encodeMediaItems<offLoop>};

// Every element must be an item: any other fails the whole list.
QCoro::Task<Decoded<QList<MediaItem>>> decodeStrictMediaItems(QString stored) {
    // Nothing is skipped here, so there is no damage to report: the result is either the complete
    // list or an exception, which can come from the parser, the check below or fromJson.
    const JsonDocument doc = parseJsonArray(stored);
    QList<MediaItem> items;
    const JsonArray elements = doc.root().toArray();
    for (const JsonValue& element : elements) {
        if (!element.isObject()) throw JsonFormatError(QStringLiteral("an element is not an object"));
        items.append(MediaItem::fromJson(element.toObject()));
    }
    co_return whole(std::move(items));
}
// The empty list removes the section.
QCoro::Task<std::optional<QString>> encodeMediaItemsOrRemove(QList<MediaItem> items) {
    // The decoder never sees a list saved as empty, because nothing is stored for it. Other lists
    // are written on the loop, as the false argument sets the count to 0.
    if (items.isEmpty()) co_return std::nullopt;
    co_return co_await encodeMediaItems<false>(std::move(items));
}

// ---- keyed objects ----

// The records of a JSON object text, one per member, decoded off the loop when long and built
// in slices; a member that can't be built is skipped and counted.
template <typename R> BuiltRecords<QMap<QString, R>> buildKeyedRecords(const QString& stored) {
    BuiltRecords<QMap<QString, R>> built;
    KeyedJsonMaps members;
    try {
        const QByteArray utf8 = stored.toUtf8();
        // The bytes are gone once this block ends, while the members are read after it, so the
        // maps must not point into them.
        members = mapsFromJsonObject(std::string_view(utf8.constData(), size_t(utf8.size())));
    } catch (const JsonFormatError&) {
        return built;
    }
    // The record is built before the insert, so a member that fails adds nothing. QMap keeps one
    // value per key: a later record for the same key takes the place of an earlier one.
    for (const auto& [key, member] : members.entries())
        built.build([&] { built.value.insert(key, R::fromJson(member.object())); });
    return built;
}

template <typename R>
QCoro::Task<Decoded<QMap<QString, R>>> decodeKeyedRecords(QString stored, QString label) {
    // Long texts are parsed and built in one job on a worker; shorter ones are built below in
    // slices on the loop. Both give the same map and word skipped members alike.
    if (stored.size() >= kJsonWorkerMinChars) {
        BuiltRecords<QMap<QString, R>> built = co_await zelvCompute(
            [stored = std::move(stored)] { return buildKeyedRecords<R>(stored); }, label);
        co_return std::move(built).decoded(QStringLiteral("no entries"));
    }
    // Unlike the worker path, which turns malformed text into a damage reason, an exception from
    // this call is not caught here and ends the load.
    const KeyedJsonMaps members = co_await decodeJsonObjectMapsInIsolate(stored);
    Decoded<QMap<QString, R>> decoded;
    if (members.isEmpty() && stored.size() >= kJsonWorkerMinChars)
        decoded.damage = QStringLiteral("no entries");
    qsizetype skipped = 0;
    QString firstError;
    SliceWatch watch;
    int64_t index = 0;
    for (const auto& [key, member] : members.entries()) {
        try {
            decoded.value.insert(key, R::fromJson(member.object()));
        } catch (const JsonFormatError& e) {
            if (skipped++ == 0) firstError = e.message();
        }
        // The index goes up for built and skipped members alike, so the checkpoints come at an
        // even pace. The wait again stands outside the catch block.
        if (isSliceCheckpoint(index++, kDefaultSliceCheckMask)) co_await yieldUiIfDue(watch, label);
    }
    if (skipped) decoded.damage = skippedReason(skipped, firstError);
    co_return decoded;
}

template <typename R> QCoro::Task<std::optional<QString>> encodeKeyedRecords(QMap<QString, R> records) {
    // Taken before the records are moved into the writer. The count is always passed on, so here
    // the size alone decides where the encoding runs, with no flag as for media items.
    const qsizetype count = records.size();
    std::function<void(JsonWriter&)> write = [records = std::move(records)](JsonWriter& writer) {
        writer.beginObject();
        // QMap goes through its keys in sorted order, so equal maps give their members in the same
        // order whatever the order of the inserts.
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            writer.key(it.key());
            it.value().writeJson(writer);
        }
        writer.endObject();
    };
    co_return co_await LibraryStore::encodeJson(std::move(write), count);
}

QCoro::Task<Decoded<QMap<QString, QString>>> decodeTextMap(QString stored) {
    const JsonDocument doc = parseJsonObject(stored);
    QMap<QString, QString> texts;
    // Kept in a named local so that the members walked below never belong to a temporary that is
    // already gone.
    const JsonObject object = doc.root().toObject();
    for (const auto& member : object.members()) {
        // A null member is dropped, as it stands for no choice. Members of other kinds are kept in
        // their text form instead of failing the map.
        if (member.value.isNull()) continue;
        texts.insert(memberKey(member), member.value.textForm());
    }
    co_return whole(std::move(texts));
}
QCoro::Task<std::optional<QString>> encodeTextMap(QMap<QString, QString> texts) {
    JsonWriter writer;
    writer.beginObject();
    // An empty map comes out as "{}" and stays stored, whereas encodeStampMap removes its section
    // in that case.
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        writer.key(it.key()).value(it.value());
    writer.endObject();
    co_return fromUtf8(writer.text());
}

// Members that are no stamp, or have no name, are skipped.
QCoro::Task<Decoded<QMap<QString, DateTime>>> decodeStampMap(QString stored) {
    const JsonDocument doc = parseJsonObject(stored);
    QMap<QString, DateTime> stamps;
    const JsonObject object = doc.root().toObject();
    for (const auto& member : object.members()) {
        // Names are compared after trimming, so "a" and " a" become one entry and the one that
        // comes later in the object wins.
        const QString key = memberKey(member).trimmed();
        if (key.isEmpty()) continue;
        const std::optional<DateTime> at = DateTime::parse(member.value.textForm());
        if (!at) continue;
        // Stamps are brought to UTC on reading and again on writing, so times stored with
        // different offsets can be compared and saved in one form.
        stamps.insert(key, at->toUtc());
    }
    co_return whole(std::move(stamps));
}
// The empty map removes the section.
QCoro::Task<std::optional<QString>> encodeStampMap(QMap<QString, DateTime> stamps) {
    if (stamps.isEmpty()) co_return std::nullopt;
    JsonWriter writer;
    writer.beginObject();
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
        writer.key(it.key()).value(it.value().toUtc().toIsoString());
    writer.endObject();
    co_return fromUtf8(writer.text());
}

// Decoded on a worker; members that are no array are skipped.
QCoro::Task<Decoded<QMap<QString, QStringList>>> decodeIdListMap(QString stored) {
    // The worker hands a failure back as text and the loop side throws it, so the job itself ends
    // normally for an unreadable document.
    struct Parsed {
        QMap<QString, QStringList> ids;
        QString error;
    };
    // The job holds its own copy of the text and refers to nothing in this coroutine.
    auto parse = [stored]() -> Parsed {
        QString reason;
        std::optional<JsonDocument> doc = parseText(stored, &reason);
        if (!doc) return {{}, reason};
        if (!doc->root().isObject()) return {{}, QStringLiteral("not a JSON object")};
        Parsed parsed;
        const JsonObject object = doc->root().toObject();
        for (const auto& member : object.members()) {
            if (!member.value.isArray()) continue;
            QStringList ids;
            const JsonArray elements = member.value.toArray();
            // Ids that are numbers or other values are kept in their text form, in stored order
            // and with repeats, so an odd element doesn't cost the whole list.
            for (const JsonValue& element : elements)
                ids.append(element.textForm());
            parsed.ids.insert(memberKey(member), ids);
        }
        return parsed;
    };
    Parsed parsed = co_await zelvCompute(std::move(parse));
    // A failure is known only by its text, so each early return in the job must give a reason that
    // isn't empty; otherwise an unreadable document would pass for an empty map.
    if (!parsed.error.isEmpty()) throw JsonFormatError(parsed.error);
    co_return whole(std::move(parsed.ids));
}
QCoro::Task<std::optional<QString>> encodeIdListMap(QMap<QString, QStringList> ids) {
    JsonWriter writer;
    writer.beginObject();
    // Each list becomes an array under its key, the only member shape that decodeIdListMap takes.
    // An empty map is stored as "{}" rather than removed.
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        writer.key(it.key()).value(it.value());
    writer.endObject();
    co_return fromUtf8(writer.text());
}

// ---- JSON objects kept as such ----

// The object without its "apiKey" member, as a JsonMap.
JsonMap withoutApiKey(const JsonObject& object) {
    JsonWriter writer;
    writer.beginObject();
    for (const auto& member : object.members()) {
        // Only the names of the object's own members are compared. The value of each other member
        // is copied as raw JSON, so what is nested in it stays untouched.
        if (member.key == "apiKey") continue;
        writer.key(member.key);
        writer.raw(member.value.toJsonText());
    }
    writer.endObject();
    // Parsed from the new text, so the result doesn't depend on the object passed in or on its
    // document.
    return JsonMap::parse(writer.text());
}
QCoro::Task<Decoded<JsonMap>> decodeFollows(QString stored) {
    const JsonDocument doc = parseJsonObject(stored);
    // The member is taken out on loading as well as on saving: a stored text that still has it
    // doesn't pass it on to the caller.
    co_return whole(withoutApiKey(doc.root().toObject()));
}
QCoro::Task<std::optional<QString>> encodeFollows(JsonMap follows) {
    // Given a name so that the object read from it in the next line has an owner while it is
    // filtered.
    const JsonMap decodedFollows = follows.decoded();
    co_return fromUtf8(withoutApiKey(decodedFollows.object()).toJsonText());
}

QCoro::Task<Decoded<std::optional<JsonMap>>> decodeOptionalObject(QString stored) {
    const JsonDocument doc = parseJsonObject(stored);
    // The root is written out and parsed again, which gives a map of its own that can outlive the
    // document of this function.
    co_return whole(std::optional<JsonMap>(JsonMap::parse(doc.root().toJsonText())));
}
QCoro::Task<std::optional<QString>> encodeOptionalObject(std::optional<JsonMap> object) {
    if (!object) co_return std::nullopt;
    co_return fromUtf8(object->toJsonText());
}

// Any element that is no object fails the whole queue.
QCoro::Task<Decoded<QList<JsonMap>>> decodeObjectQueue(QString stored) {
    const JsonDocument doc = parseJsonArray(stored);
    QList<JsonMap> queue;
    const JsonArray elements = doc.root().toArray();
    for (const JsonValue& element : elements) {
        if (!element.isObject()) throw JsonFormatError(QStringLiteral("an element is not an object"));
        // Each entry gets its own map with its members kept as they are, so fields this code knows
        // nothing about survive a load and the next save.
        queue.append(JsonMap::parse(element.toJsonText()));
    }
    co_return whole(std::move(queue));
}
// The empty queue removes the section.
QCoro::Task<std::optional<QString>> encodeObjectQueue(QList<JsonMap> queue) {
    if (queue.isEmpty()) co_return std::nullopt;
    std::string json = "[";
    for (qsizetype index = 0; index < queue.size(); ++index) {
        // A comma goes before each entry but the first: two entries {"a":1} and {"b":2} give
        // [{"a":1},{"b":2}].
        if (index) json.push_back(',');
        queue.at(index).appendJsonText(json);
    }
    json.push_back(']');
    co_return fromUtf8(json);
}

// ---- sources ----

// Unreadable is not empty: a list that decodes to nothing but isn't "[]" fails.
QCoro::Task<Decoded<StoredSources>> decodeSources(QString stored) {
    // The text is not moved here because the empty case below has to look at it again.
    const QList<JsonMap> elements = co_await LibraryStore::decodeMapList(stored);
    if (elements.isEmpty()) {
        // A text this long can't be a bare empty list, so it fails at once without being parsed a
        // second time on the loop.
        if (stored.size() >= kJsonWorkerMinChars) throw JsonFormatError(QStringLiteral("no source objects"));
        // Tells the reasons for an empty result apart: "[]" passes as no sources, "[1]" has an
        // element and fails, and malformed text throws from parseJsonArray.
        if (!parseJsonArray(stored).root().toArray().isEmpty())
            throw JsonFormatError(QStringLiteral("no source objects"));
    }
    StoredSources readSources;
    readSources.sources.reserve(elements.size());
    qsizetype dropped = 0;
    for (const JsonMap& element : elements) {
        const JsonObject object = element.object();
        std::optional<IptvSource> source = IptvSource::tryFromJson(object); // a bad known source throws
        if (!source) {
            // The flag goes out with the sources, while the count serves only the damage text
            // below. The loop goes on, so one unknown source doesn't cost the others.
            readSources.droppedUnknown = true;
            ++dropped;
            continue;
        }
        // Reads back the mark that encodeSources adds. It is kept as a set of ids beside the
        // sources, since it belongs to the stored list and not to the source record.
        if (object.optBool("secureSecrets") == false) readSources.withoutSecureSecrets.insert(source->id());
        readSources.sources.append(*source);
    }
    // The list is rewritten without what was dropped: its text is kept aside and reported first.
    QString damage;
    // One dropped element gives "1 element is not a source of a known type", three give "3
    // elements are not a source of a known type". With none dropped the damage stays empty.
    if (dropped > 0)
        damage = QString::number(dropped) +
                 (dropped == 1 ? QStringLiteral(" element is") : QStringLiteral(" elements are")) +
                 QStringLiteral(" not a source of a known type");
    co_return Decoded<StoredSources>{std::move(readSources), damage};
}
QCoro::Task<std::optional<QString>> encodeSources(StoredSources stored) {
    JsonWriter writer;
    writer.beginArray();
    for (const IptvSource& source : stored.sources) {
        // In both branches the record is written with its secrets left out, so the preference text
        // doesn't carry them; the mark only says whether secure storage has to be asked for them.
        if (!stored.withoutSecureSecrets.contains(source.id())) {
            source.writeJson(writer, IptvSource::Secrets::omit);
            continue;
        }
        // The record's own object with the mark added before its closing brace.
        JsonWriter one;
        source.writeJson(one, IptvSource::Secrets::omit);
        std::string text = one.take();
        // Relies on the record ending in its closing brace and having at least one member:
        // {"id":"a"} loses the brace and becomes {"id":"a","secureSecrets":false}. An empty object
        // would end up with a leading comma.
        text.pop_back();
        text += ",\"secureSecrets\":false}";
        writer.raw(text);
    }
    writer.endArray();
    co_return fromUtf8(writer.text());
}

// ---- secrets of loaded records, masked in logs ----

void maskProxy(const ProxySettings& settings) {
    LogRedactor::instance().registerSecret(settings.password());
}
void maskTrakt(const TraktCredentials& credentials) {
    // The list holds optionals, so a token that isn't set can be passed along without a check
    // here.
    LogRedactor::instance().registerSecrets(QList<std::optional<QString>>{
        credentials.clientSecret(), credentials.accessToken(), credentials.refreshToken()});
}
void maskSimkl(const SimklCredentials& credentials) {
    LogRedactor::instance().registerSecret(credentials.accessToken());
}
void maskSerializd(const SerializdCredentials& credentials) {
    LogRedactor::instance().registerSecret(credentials.accessToken());
}
void maskBetaseries(const BetaseriesCredentials& credentials) {
    // Each credentials type has its own function because the fields that are secret differ. A
    // secret field added to a record has to be added to its function too, or it isn't registered
    // for masking from here.
    LogRedactor::instance().registerSecrets(
        QList<std::optional<QString>>{credentials.apiSecret(), credentials.accessToken()});
}
void maskTmdb(const TmdbCredentials& credentials) {
    LogRedactor::instance().registerSecret(credentials.apiKey());
}

// ---- section shapes ----

template <typename T> Section<T, T> plainSection(QString key) {
    // Only the key and the codec are named; the rest keeps the defaults of Section. The helpers
    // below work in the same way and set just what differs.
    return {.key = std::move(key), .codec = kPlain<T>};
}
Section<bool, bool> flag(QString key) {
    return plainSection<bool>(std::move(key));
}
Section<QStringList, QStringList> idList(QString key) {
    return plainSection<QStringList>(std::move(key));
}
// The pinned channels and categories: an unreadable list must not be taken for an empty one.
Section<QStringList, QStringList> pinList(QString key) {
    // Starts from the ordinary id list and changes one rule, so the stored form of the two is the
    // same.
    Section<QStringList, QStringList> section = idList(std::move(key));
    section.onDamage = OnDamage::fail;
    return section;
}
TextSection<QList<MediaItem>> shelf(QString key) {
    // The false argument keeps encoding on the loop at any length. Sections that should encode
    // long lists on a worker name kMediaItems<true> themselves.
    return {.key = std::move(key), .codec = kMediaItems<false>};
}
TextSection<std::optional<DateTime>> stamp(QString key) {
    return {.key = std::move(key), .codec = {&decodeStamp, &encodeStamp}};
}
template <typename R> TextSection<R> settings(QString key, R fallback = R()) {
    // The fallback is made by the default constructor unless the caller gives one, as the sections
    // with defaults() do.
    return {.key = std::move(key), .codec = kRecord<R>, .fallback = std::move(fallback)};
}
// The caller has to choose the damage rule, because decodeRecordList can report damage for a text
// that gave no objects and no one answer suits all lists.
template <typename R> TextSection<QList<R>> recordList(QString key, OnDamage onDamage) {
    return {.key = std::move(key),
            .codec = {&decodeRecordList<R>, &encodeRecordListText<R>},
            .onDamage = onDamage};
}
template <typename R> TextSection<QList<R>> lenientList(QString key) {
    return {.key = std::move(key), .codec = {&decodeLenientList<R>, &encodeRecordListText<R>}};
}
template <typename R> TextSection<R> credentials(QString key, void (*mask)(const R&)) {
    // The same record codec as for settings, but the text goes to secret storage. A section made
    // here must also be named in secretSectionKeys.
    return {.key = std::move(key), .codec = kRecord<R>, .storage = SectionStorage::secrets, .mask = mask};
}

// The one place where a section's key, codec, damage rule and storage come together. The keys name
// data already stored, so changing one makes the old value unreachable, and a new codec must still
// read the old texts.
Sections buildSections() {
    using namespace Qt::StringLiterals;
    // Designated initializers have to follow the order in which the members are declared, so a
    // section moved or added here needs the same place in Sections.
    return Sections{
        .sources = {.key = u"iptv_sources"_s,
                    .codec = {&decodeSources, &encodeSources},
                    .onDamage = OnDamage::fail},
        .sourcesUpdatedAt = stamp(u"iptv_sources_updated_at"_s),

        .proxy = credentials<ProxySettings>(u"network_proxy"_s, &maskProxy),
        .display = settings<DisplaySettings>(u"display_settings"_s),
        .metadata = settings<MetadataSettings>(u"metadata_settings"_s),
        .download = settings<DownloadSettings>(u"download_settings"_s),
        .trackLanguage = settings<TrackLanguageSettings>(u"track_language_settings"_s),
        .skip = settings<SkipSegmentSettings>(u"skip_segment_settings"_s),
        .captionStyle = {.key = u"caption_style"_s,
                         .codec = kRecord<CaptionStyleSettings>,
                         .onDamage = OnDamage::fail,
                         .emptyIsAbsent = false},
        .captionFonts = {.key = u"caption_custom_fonts"_s,
                         .codec = {&decodeCaptionFonts, &encodeRecordListText<CustomCaptionFont>}},

        .categories = {.key = u"iptv_categories"_s,
                       .codec = {&decodeCategories, &encodeRecordListText<IptvCategory>},
                       .onDamage = OnDamage::passError},
        .favoriteChannels = pinList(u"favorite_channel_ids"_s),
        .favoriteCategories = pinList(u"favorite_category_ids"_s),
        .recentChannels = pinList(u"recent_channel_ids"_s),
        .deepSynced = idList(u"deep_synced_sources"_s),
        .pendingSecretDeletes = idList(u"pending_secret_deletes"_s),
        .preferredVod = {.key = u"preferred_vod_variants"_s, .codec = {&decodeTextMap, &encodeTextMap}},
        .preferredLive = {.key = u"preferred_live_qualities"_s, .codec = {&decodeTextMap, &encodeTextMap}},
        .streamQuality =
            {.key = u"media_server_stream_quality"_s,
             .codec = {&decodeMode<MediaServerStreamQuality, &mediaServerStreamQualityFromStorage>,
                       &encodeMode<MediaServerStreamQuality>},
             .fallback = mediaServerStreamQualityFromStorage(QString())},
        .liveQuality = {.key = u"live_quality_mode"_s,
                        .codec = {&decodeMode<LiveQualityMode, &liveQualityModeFromStorage>,
                                  &encodeMode<LiveQualityMode>},
                        .fallback = liveQualityModeFromStorage(QString())},
        .liveScrub = plainSection<QString>(u"live_scrub_mode"_s),
        .playbackSpeeds = {.key = u"cycle_playback_speeds"_s,
                           .codec = {&decodeSpeeds, &encodeSpeeds},
                           .fallback = cyclePlaybackSpeedsFromStorage(std::nullopt)},
        .playlists = recordList<LibraryPlaylist>(u"library_playlists"_s, OnDamage::passError),
        .collections = recordList<LibraryCollection>(u"library_collections"_s, OnDamage::passError),
        .reminders = {.key = u"epg_reminders"_s,
                      .codec = {&decodeReminders, &encodeRecordListText<EpgReminder>},
                      .onDamage = OnDamage::fail},
        .browsePrefs =
            settings<CatalogBrowsePrefs>(u"catalog_browse_prefs"_s, CatalogBrowsePrefs::defaults()),
        .myListPrefs = settings<MyListUiPrefs>(u"my_list_ui_prefs"_s, MyListUiPrefs::defaults()),
        .sportsFollows = {.key = u"sports_follows"_s, .codec = {&decodeFollows, &encodeFollows}},
        .legacySportsPrefs = {.key = u"sports_prefs_v1"_s, .codec = {&decodeFollows, &encodeFollows}},
        .syncState = {.key = u"sync_section_stamps"_s,
                      .codec = {&decodeOptionalText, &encodeOptionalText},
                      .emptyIsAbsent = false},
        .plexClientId = {.key = u"plex_client_identifier"_s,
                         .codec = {&decodeTrimmedText, &encodeTrimmedText}},
        .plexActiveUrl = {.key = u"plex_active_url."_s, .codec = {&decodeTrimmedText, &encodeServerAddress}},
        .onboarding = flag(u"onboarding_completed"_s),
        .softTrackerSetup = flag(u"soft_tracker_setup_dismissed"_s),
        .trackerLinkPrompt = flag(u"tracker_link_prompt_dismissed"_s),
        .browsePanel = flag(u"browse_panel_collapsed"_s),
        .torrentVpnTip = flag(u"torrent_vpn_tip_seen"_s),
        .castTranscode = flag(u"cast_server_transcode_fallback"_s),
        .softwareDecoder = flag(u"software_video_decoder"_s),

        .history = {.key = u"watch_history"_s, .codec = kMediaItems<true>},
        .historyDeleted = {.key = u"watch_history_deleted"_s, .codec = {&decodeStampMap, &encodeStampMap}},
        .watchlist = shelf(u"watchlist"_s),
        .localMedia = {.key = u"local_media"_s, .codec = kMediaItems<true>},
        .downloads = recordList<MediaItem>(u"offline_downloads"_s, OnDamage::passError),
        .segmentCache = {.key = u"media_segments_cache"_s,
                         .codec = {[](QString stored) {
                                       // The decoder needs a label besides the text, which a codec
                                       // has no room for. A lambda without captures fills it in
                                       // and still converts to a plain function pointer.
                                       return decodeKeyedRecords<MediaSegmentBundle>(
                                           std::move(stored), QStringLiteral("playback-segments-decode"));
                                   },
                                   &encodeKeyedRecords<MediaSegmentBundle>}},
        .detailsCache = {.key = u"media_details_cache"_s,
                         .codec = {[](QString stored) {
                                       // Differs from the segment cache only in record type and
                                       // label. The text is moved into the decoder's own
                                       // coroutine, so nothing refers to the lambda's parameter
                                       // once it returns.
                                       return decodeKeyedRecords<MediaDetails>(
                                           std::move(stored), QStringLiteral("catalog-details-decode"));
                                   },
                                   &encodeKeyedRecords<MediaDetails>}},
        .knownEpisodes = {.key = u"known_series_episode_ids"_s,
                          .codec = {&decodeIdListMap, &encodeIdListMap}},
        .pendingRemove = {.key = u"pending_remove_after_watch"_s,
                          .codec = {&decodeStrictMediaItems, &encodeMediaItemsOrRemove}},

        .traktWatchlist = shelf(u"trakt_watchlist_items"_s),
        .simklPlan = shelf(u"simkl_plan_to_watch_items"_s),
        .simklWatching = shelf(u"simkl_watching_items"_s),
        .serializdWatchlist = shelf(u"serializd_watchlist_items"_s),
        .serializdWatching = shelf(u"serializd_watching_items"_s),
        .betaseriesPlan = shelf(u"betaseries_plan_items"_s),
        .betaseriesWatching = shelf(u"betaseries_watching_items"_s),
        .letterboxdWatchlist = shelf(u"letterboxd_watchlist_items"_s),
        .plexWatchlist = shelf(u"plex_watchlist_items"_s),
        .trackerStatuses = lenientList<TrackerStatusEntry>(u"tracker_status_entries"_s),
        .serializdQueue = lenientList<PendingSerializdScrobble>(u"pending_serializd_scrobbles"_s),
        .simklQueue = {.key = u"pending_simkl_scrobbles"_s,
                       .codec = {&decodeObjectQueue, &encodeObjectQueue}},
        .traktLastSync = stamp(u"trakt_last_sync_at"_s),
        .simklLastSync = stamp(u"simkl_last_sync_at"_s),
        .serializdLastSync = stamp(u"serializd_last_sync_at"_s),
        .betaseriesLastSync = stamp(u"betaseries_last_sync_at"_s),
        .letterboxdLastImport = stamp(u"letterboxd_last_import_at"_s),
        .traktActivities = {.key = u"trakt_last_activities"_s,
                            .codec = {&decodeOptionalRecord<TraktLastActivities>,
                                      &encodeOptionalRecordText<TraktLastActivities>},
                            .emptyIsAbsent = false},
        .simklActivities = {.key = u"simkl_activities"_s,
                            .codec = {&decodeOptionalObject, &encodeOptionalObject},
                            .emptyIsAbsent = false},
        .simklDateFrom = {.key = u"simkl_sync_date_from"_s,
                          .codec = {&decodeOptionalText, &encodeNonEmptyText},
                          .emptyIsAbsent = false},
        .trakt = credentials<TraktCredentials>(u"trakt_credentials"_s, &maskTrakt),
        // Only an absent value gives empty credentials.
        .simkl = {.key = u"simkl_credentials"_s,
                  .codec = kRecord<SimklCredentials>,
                  .storage = SectionStorage::secrets,
                  .onDamage = OnDamage::fail,
                  .emptyIsAbsent = false,
                  .mask = &maskSimkl},
        .serializd = credentials<SerializdCredentials>(u"serializd_credentials"_s, &maskSerializd),
        .betaseries = credentials<BetaseriesCredentials>(u"betaseries_credentials"_s, &maskBetaseries),
        .tmdb = credentials<TmdbCredentials>(u"tmdb_credentials"_s, &maskTmdb),
    };
}

} // namespace

// Deleting a profile removes the secrets of these sections by this list. It must name each section
// whose storage is SectionStorage::secrets; one left out would keep its entry in secure storage
// after the profile is gone.
QStringList Sections::secretSectionKeys() const {
    return {simkl.key, proxy.key, tmdb.key, trakt.key, serializd.key, betaseries.key};
}

const Sections& sections() {
    // Built on the first call, once even if several threads ask together, and not changed
    // afterwards. References to its sections and keys stay valid, so coroutines may hold them
    // across a wait.
    static const Sections table = buildSections();
    return table;
}

} // namespace zelv::library_store_detail
