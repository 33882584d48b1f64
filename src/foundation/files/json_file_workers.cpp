/*
 * Moves JSON between memory and files without holding up the event loop. Small inputs take a short
 * road: a short text is decoded on the loop and a small list is written by one worker job. Larger
 * ones go to a streaming worker, which first sends back a mailbox; the loop then feeds that
 * mailbox and reads the worker's channel. Both sides must keep the order of handshake, data and
 * end marker, since each waits for the other's next message. Cancellation is checked between steps
 * and surfaces as WorkerCancelled.
 */
#include "foundation/files/json_file_workers.h"

#include "foundation/async/slice_watch.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/files/atomic_file_writer.h"

#include <vector>

namespace zelv {

using namespace json_worker;

namespace {

// Chunks waiting for the loop; beyond this the worker waits instead of piling them up.
constexpr size_t kChannelCapacity = 8;

void notify(const JsonWorkerOptions& options, JsonWorkerEvent::Kind kind, qsizetype items = 0) {
    if (options.observer) options.observer(JsonWorkerEvent{kind, items});
}

void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw WorkerCancelled();
}

// The worker sees the caller's cancellation as well as its own stop.
template <typename Msg>
std::function<void(std::stop_token, Channel<Msg>&)>
withCallerStop(std::function<void(std::stop_token, Channel<Msg>&)> entry, std::stop_token caller) {
    return [entry = std::move(entry), caller](std::stop_token own, Channel<Msg>& out) {
        // Joins the two stops into one token, as the entry accepts only one. A callback registered
        // on a token that is already stopped runs at once, so a cancellation that came before the
        // worker started is not lost. The callbacks are declared after the source and so are
        // destroyed before it, which keeps their references valid.
        std::stop_source combined;
        std::stop_callback onOwn(own, [&combined] { combined.request_stop(); });
        std::stop_callback onCaller(caller, [&combined] { combined.request_stop(); });
        entry(combined.get_token(), out);
    };
}

// The loop gives itself a breath only once a slice is spent: chunks already waiting are
// drained in one go.
QCoro::Task<> breatheIfDue(SliceWatch watch) {
    if (watch.elapsedMs() < kSliceBudgetMs) co_return;
    co_await yieldAfterIsolateChunk();
    watch.reset();
}

// The comma goes before each element but the first, so three maps give "[a,b,c]" and an empty list
// gives "[]".
std::string encodeArray(const QList<JsonMap>& maps) {
    std::string out;
    out.push_back('[');
    for (qsizetype i = 0; i < maps.size(); ++i) {
        if (i) out.push_back(',');
        maps[i].appendJsonText(out);
    }
    out.push_back(']');
    return out;
}

QByteArray toUtf8(const JsonTextInput& text) {
    if (const auto* s = std::get_if<QString>(&text)) return s->toUtf8();
    return std::get<QByteArray>(text);
}

// Borrows the bytes: the array must outlive the view.
std::string_view view(const QByteArray& b) {
    return std::string_view(b.constData(), size_t(b.size()));
}

// The threshold counts UTF-16 units, which a QString already knows as its size; UTF-8 bytes have
// to be measured. A text of exactly kJsonWorkerMinChars counts as long.
bool isLongText(const JsonTextInput& text) {
    if (const auto* s = std::get_if<QString>(&text)) return s->size() >= kJsonWorkerMinChars;
    return utf8HasAtLeastUtf16Units(std::get<QByteArray>(text), kJsonWorkerMinChars);
}

template <typename Item, typename Source>
void streamChunks(std::stop_token stop, Channel<DecodeMessage<Item>>& out, const Source& items) {
    // 900 items leave as chunks of 400, 400 and 100, then the end marker; no items give the marker
    // alone. A stop or a refused send returns without the marker.
    for (qsizetype at = 0; at < items.size(); at += kJsonChunkItems) {
        if (stop.stop_requested()) return;
        QList<Item> chunk(items.begin() + at, items.begin() + std::min(at + kJsonChunkItems, items.size()));
        if (!out.send(DecodeMessage<Item>(std::move(chunk)), stop)) return;
    }
    out.send(DecodeMessage<Item>(EndMarker{}), stop);
}

template <typename Item, typename Decode>
void decodeMain(std::stop_token stop, Channel<DecodeMessage<Item>>& out, Decode decode) {
    // The mailbox is shared with the loop through the port, so it stays alive for whichever side
    // lets go last. The port must go out first, because the loop has no other way to hand over the
    // text.
    auto inbox = std::make_shared<Mailbox<JsonTextInput>>();
    if (!out.send(DecodeMessage<Item>(TextPort(inbox)), stop)) return;
    std::optional<JsonTextInput> text = inbox->receive(stop);
    // One text is all this worker takes, so the inbox is closed as soon as the wait is over,
    // whether or not a text came.
    inbox->close();
    if (!text) return;
    // Named rather than passed as a temporary, because the view given to the decoder points into
    // it.
    const QByteArray utf8 = toUtf8(*text);
    text.reset(); // the UTF-16 copy can go before the document is built
    try {
        const auto decoded = decode(view(utf8));
        streamChunks<Item>(stop, out, decoded);
    } catch (const JsonFormatError&) {
        // A long malformed text gives an empty result, not an error.
        out.send(DecodeMessage<Item>(EndMarker{}), stop);
    }
}

template <typename Item, typename Result, typename Add>
QCoro::Task<Result> receiveDecoded(DecodeEntry<Item> entry, JsonTextInput text, JsonWorkerOptions options,
                                   QString handshakeFailure, Add add) {
    // Text, options and entry are parameters by value: they live in the coroutine's frame, where
    // references could dangle across the awaits below.
    throwIfCancelled(options.stop);
    notify(options, JsonWorkerEvent::Kind::StreamingWorker);
    // At most 8 messages wait in the channel, so no more than 3200 decoded entries are queued
    // ahead of the loop.
    auto worker =
        Worker<DecodeMessage<Item>>::start(withCallerStop(std::move(entry), options.stop), kChannelCapacity);

    std::optional<DecodeMessage<Item>> first = co_await worker->next();
    // Anything but a port as the first message means that the entry does not speak this protocol
    // or ended early; the caller's text names which decoder it was.
    if (!first || !std::holds_alternative<TextPort>(*first)) throw ZelvError(handshakeFailure);
    std::get<TextPort>(*first)->send(std::move(text));
    co_await yieldAfterIsolateChunk();

    // The chunks are kept as they come and joined once their total is known: a result grown
    // entry by entry was reallocated in one piece on the loop (tens of milliseconds at 200,000
    // entries), and so was the index of an object's keys.
    std::vector<QList<Item>> chunks;
    qsizetype total = 0;
    SliceWatch watch;
    while (true) {
        throwIfCancelled(options.stop);
        std::optional<DecodeMessage<Item>> message = co_await worker->next();
        // A channel that ends without a marker leaves the loop too. When the cause is a
        // cancellation, the check after the join turns it into WorkerCancelled, so a partial
        // result is not returned.
        if (!message || std::holds_alternative<EndMarker>(*message)) break;
        if (auto* chunk = std::get_if<QList<Item>>(&*message)) {
            notify(options, JsonWorkerEvent::Kind::ChunkReceived, chunk->size());
            total += chunk->size();
            chunks.push_back(std::move(*chunk));
        }
        co_await breatheIfDue(watch);
    }
    // Past its end marker the worker still frees the parse's buffers (hundreds of megabytes
    // for a large text): it is joined on a thread of its own, so that the loop never waits.
    co_await runOnWorkerThread<void>([done = std::move(worker)]() mutable { done.reset(); });
    throwIfCancelled(options.stop);
    Result result;
    // Chunks of 400, 400 and 100 reserve 900 places at once, and the joining below then fills
    // them.
    result.reserve(total);
    for (QList<Item>& chunk : chunks) {
        throwIfCancelled(options.stop);
        for (auto& item : chunk)
            add(result, std::move(item));
        // Gives up each chunk's storage as soon as it is emptied, instead of holding all of it
        // until the end.
        chunk = {};
        co_await breatheIfDue(watch);
    }
    throwIfCancelled(options.stop);
    co_return result;
}

// A worker failure recorded while the loop was sending: the channel has ended early.
QCoro::Task<> raiseIfWriterFailed(Worker<WriterReply>* worker) {
    // This must not wait: between its handshake and its acknowledgement a healthy writer sends
    // nothing, so reading a channel that is still open would block the sending loop for good.
    if (!worker->channel().isFinished()) co_return;
    // Rethrows the worker's error; a plain early end surfaces at the acknowledgement.
    std::optional<WriterReply> rest = co_await worker->next();
    (void)rest;
}

} // namespace

bool utf8HasAtLeastUtf16Units(const QByteArray& utf8, qsizetype units) {
    // A UTF-8 byte never makes more than one UTF-16 unit, and three bytes make at least one:
    // only texts in between need counting.
    if (utf8.size() < units) return false;
    // For 32768 units, fewer than 32768 bytes are too short and 98304 or more are enough, both
    // without a scan.
    if (utf8.size() >= 3 * units) return true;
    qsizetype counted = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        // Counts lead bytes and skips continuation bytes. The two bytes of "é" (C3 A9) count 1; a
        // four-byte emoji starting with F0 counts 1 here and 1 more below, as it takes two units
        // in UTF-16.
        if ((b & 0xC0) != 0x80) ++counted;
        if (b >= 0xF0) ++counted; // a surrogate pair
        if (counted >= units) return true;
    }
    return false;
}

QList<JsonMap> mapsFromJsonList(std::string_view utf8) {
    // Each map made below holds this pointer, so the document lives as long as the last map taken
    // from it, even after the list is gone.
    auto doc = std::make_shared<const JsonDocument>(JsonDocument::parse(utf8));
    const JsonValue root = doc->root();
    QList<JsonMap> out;
    if (!root.isArray()) return out;
    const JsonArray items = root.toArray();
    // An upper bound: elements that are not objects are left out, so [{}, 3, {}] reserves 3 places
    // and gives 2 maps.
    out.reserve(items.size());
    for (const JsonValue& v : items)
        if (v.isObject()) out.append(JsonMap::view(doc, v));
    return out;
}

KeyedJsonMaps mapsFromJsonObject(std::string_view utf8) {
    auto doc = std::make_shared<const JsonDocument>(JsonDocument::parse(utf8));
    const JsonValue root = doc->root();
    KeyedJsonMaps out;
    if (!root.isObject()) return out;
    const JsonObject members = root.toObject();
    // Members with a value other than an object are skipped: {"a": {}, "b": 1} gives only "a". The
    // key becomes a QString of its own, while the value remains a view into the document.
    for (const auto& m : members.members())
        if (m.value.isObject())
            out.insert(QString::fromUtf8(m.key.data(), qsizetype(m.key.size())), JsonMap::view(doc, m.value));
    return out;
}

namespace json_worker {

void listDecodeMain(std::stop_token stop, Channel<ListMessage>& out) {
    decodeMain<JsonMap>(stop, out, [](std::string_view utf8) { return mapsFromJsonList(utf8); });
}

void objectDecodeMain(std::stop_token stop, Channel<ObjectMessage>& out) {
    // The lambda returns the entries by value. A reference would dangle, because the keyed maps
    // they come from are a temporary that ends with the return.
    decodeMain<std::pair<QString, JsonMap>>(
        stop, out, [](std::string_view utf8) { return mapsFromJsonObject(utf8).entries(); });
}

void mapsFileWriterMain(std::stop_token stop, Channel<WriterReply>& out) {
    auto inbox = std::make_shared<Mailbox<WriterMessage>>();
    if (!out.send(WriterReply(WriterPort(inbox)), stop)) return;
    std::optional<QString> path;
    QList<JsonMap> maps;
    // Collects until the end marker and touches no file before it. A stop in the meantime ends the
    // loop with the target unchanged and no acknowledgement sent.
    while (std::optional<WriterMessage> message = inbox->receive(stop)) {
        if (auto* p = std::get_if<QString>(&*message)) {
            path = *p;
        } else if (auto* chunk = std::get_if<QList<JsonMap>>(&*message)) {
            // Appends handles into the shared document, not the JSON text itself.
            maps.append(*chunk);
        } else {
            // The end marker is the only alternative left, and nothing is read after it.
            inbox->close();
            if (!path) {
                out.send(WriterReply(WriterAck{.ok = false, .failure = QStringLiteral("missing-path")}),
                         stop);
                return;
            }
            try {
                writeFileAtomically(*path, encodeArray(maps));
                out.send(WriterReply(WriterAck{.ok = true, .failure = {}}), stop);
            } catch (const FileWriteError& e) {
                out.send(WriterReply(WriterAck{.ok = false, .failure = e.message()}), stop);
            }
            return;
        }
    }
}

QCoro::Task<QList<JsonMap>> runListDecode(DecodeEntry<JsonMap> entry, JsonTextInput text,
                                          JsonWorkerOptions options) {
    QString handshakeFailure = QStringLiteral("json list decode exited before handshake");
    // Appending keeps document order, since the chunks arrive and are joined in the order they
    // were cut.
    auto add = [](QList<JsonMap>& result, JsonMap&& m) { result.append(std::move(m)); };
    co_return co_await receiveDecoded<JsonMap, QList<JsonMap>>(
        std::move(entry), std::move(text), std::move(options), std::move(handshakeFailure), add);
}

QCoro::Task<KeyedJsonMaps> runObjectDecode(DecodeEntry<std::pair<QString, JsonMap>> entry, JsonTextInput text,
                                           JsonWorkerOptions options) {
    QString handshakeFailure = QStringLiteral("json object decode exited before handshake");
    auto add = [](KeyedJsonMaps& result, std::pair<QString, JsonMap>&& pair) {
        // The pair is received by rvalue, so the map can be moved into the result; the key is
        // passed as it stands.
        result.insert(pair.first, std::move(pair.second));
    };
    co_return co_await receiveDecoded<std::pair<QString, JsonMap>, KeyedJsonMaps>(
        std::move(entry), std::move(text), std::move(options), std::move(handshakeFailure), add);
}

QCoro::Task<> runMapsFileWriter(WriterEntry entry, QList<JsonMap> maps, QString path,
                                JsonWorkerOptions options) {
    throwIfCancelled(options.stop);
    notify(options, JsonWorkerEvent::Kind::StreamingWorker);
    auto worker =
        Worker<WriterReply>::start(withCallerStop(std::move(entry), options.stop), kChannelCapacity);

    std::optional<WriterReply> first = co_await worker->next();
    if (!first || !std::holds_alternative<WriterPort>(*first))
        throw ZelvError(QStringLiteral("json file writer exited before handshake"));
    // Copied out of the reply, so the mailbox stays valid for the sends below even if the worker
    // has already returned and dropped its own pointer.
    const WriterPort port = std::get<WriterPort>(*first);
    port->send(WriterMessage(path));
    co_await yieldAfterIsolateChunk();

    SliceWatch watch;
    for (qsizetype at = 0; at < maps.size(); at += kJsonChunkItems) {
        // Checked before every chunk, so a writer that has failed stops the sending early instead
        // of being fed the rest of the list.
        co_await raiseIfWriterFailed(worker.get());
        throwIfCancelled(options.stop);
        // Near the end mid() returns what is left: 900 maps are sent as 400, 400 and 100. An empty
        // list sends no chunk, and the writer then produces "[]".
        QList<JsonMap> chunk = maps.mid(at, kJsonChunkItems);
        notify(options, JsonWorkerEvent::Kind::ChunkSent, chunk.size());
        port->send(WriterMessage(std::move(chunk)));
        co_await breatheIfDue(watch);
    }
    // The last cancellation check on this side. Once the worker has taken the end marker it
    // encodes and replaces the file without looking at the stop again.
    throwIfCancelled(options.stop);
    port->send(WriterMessage(EndMarker{}));

    std::optional<WriterReply> reply = co_await worker->next();
    if (!reply) throw ZelvError(QStringLiteral("json file writer exited before ack"));
    const auto* ack = std::get_if<WriterAck>(&*reply);
    // A second port would also be a reply, so the kind is checked before the acknowledgement is
    // read.
    if (!ack) throw ZelvError(QStringLiteral("json file writer failed: unexpected reply"));
    // The worker's write error crosses as text, so callers of the streaming road catch a ZelvError
    // with that text after the prefix, not a FileWriteError.
    if (!ack->ok) throw ZelvError(QStringLiteral("json file writer failed: ") + ack->failure);
}

} // namespace json_worker

QCoro::Task<> writeJsonMapsToFileInIsolate(QList<JsonMap> maps, QString path, JsonWorkerOptions options) {
    // Lives in the coroutine's frame, so the phase spans the waits for the worker too.
    UiStallWatchdog::PhaseScope phase(QStringLiteral("catalog-save"));
    // 399 maps take the one-shot road and 400 the streaming one, so a streamed list fills at least
    // one whole chunk.
    if (maps.size() >= kJsonStreamingMinMaps) {
        WriterEntry entry = mapsFileWriterMain;
        co_await runMapsFileWriter(std::move(entry), std::move(maps), std::move(path), std::move(options));
        co_return;
    }
    throwIfCancelled(options.stop);
    notify(options, JsonWorkerEvent::Kind::OneShotWorker, maps.size());
    // The lambda owns its list and path. The stop is not passed on, so a write that has begun runs
    // to its end.
    co_await runOnWorkerThread<void>([maps, path] { writeFileAtomically(path, encodeArray(maps)); });
}

QCoro::Task<> writeJsonValueToFileInIsolate(QString path, std::string encodedJson,
                                            JsonWorkerOptions options) {
    UiStallWatchdog::PhaseScope phase(QStringLiteral("json-write"));
    throwIfCancelled(options.stop);
    notify(options, JsonWorkerEvent::Kind::OneShotWorker, 1);
    // Held by shared pointer, so a copy of the lambda shares the text instead of duplicating it.
    auto text = std::make_shared<const std::string>(std::move(encodedJson));
    co_await runOnWorkerThread<void>([text, path] { writeFileAtomically(path, *text); });
}

QCoro::Task<> writeJsonValueToFileInIsolate(QString path, std::function<void(JsonWriter&)> encode,
                                            JsonWorkerOptions options) {
    UiStallWatchdog::PhaseScope phase(QStringLiteral("json-write"));
    throwIfCancelled(options.stop);
    notify(options, JsonWorkerEvent::Kind::OneShotWorker, 1);
    co_await runOnWorkerThread<void>([encode, path] {
        JsonWriter writer;
        // The text is complete before the file is opened: an encoder that throws leaves the target
        // as it was.
        encode(writer);
        writeFileAtomically(path, writer.text());
    });
}

namespace {

QCoro::Task<QList<JsonMap>> decodeList(JsonTextInput text, JsonWorkerOptions options) {
    UiStallWatchdog::PhaseScope phase(QStringLiteral("json-list"));
    // A malformed short text raises JsonFormatError from this branch, whereas the worker road
    // answers with an empty list.
    if (!isLongText(text)) {
        throwIfCancelled(options.stop);
        notify(options, JsonWorkerEvent::Kind::DecodedOnLoop);
        // The converted bytes are a temporary that lasts to the end of this expression, which
        // covers the whole parse.
        co_return mapsFromJsonList(view(toUtf8(text)));
    }
    DecodeEntry<JsonMap> entry = listDecodeMain;
    co_return co_await runListDecode(std::move(entry), std::move(text), std::move(options));
}

QCoro::Task<KeyedJsonMaps> decodeObject(JsonTextInput text, JsonWorkerOptions options) {
    UiStallWatchdog::PhaseScope phase(QStringLiteral("json-object"));
    // The same split as for lists, at the same length, with the same difference for malformed
    // text.
    if (!isLongText(text)) {
        throwIfCancelled(options.stop);
        notify(options, JsonWorkerEvent::Kind::DecodedOnLoop);
        co_return mapsFromJsonObject(view(toUtf8(text)));
    }
    DecodeEntry<std::pair<QString, JsonMap>> entry = objectDecodeMain;
    co_return co_await runObjectDecode(std::move(entry), std::move(text), std::move(options));
}

} // namespace

// Not a coroutine itself: it moves the text into the parameter of decodeList, whose frame then
// owns it while the work is suspended.
QCoro::Task<QList<JsonMap>> decodeJsonListMapsInIsolate(QString text, JsonWorkerOptions options) {
    return decodeList(JsonTextInput(std::move(text)), std::move(options));
}

// Bytes already in UTF-8 skip the conversion, and the length test may have to scan them.
QCoro::Task<QList<JsonMap>> decodeJsonListMapsInIsolate(QByteArray utf8, JsonWorkerOptions options) {
    return decodeList(JsonTextInput(std::move(utf8)), std::move(options));
}

QCoro::Task<KeyedJsonMaps> decodeJsonObjectMapsInIsolate(QString text, JsonWorkerOptions options) {
    return decodeObject(JsonTextInput(std::move(text)), std::move(options));
}

// Takes the byte road of the object decoder; as with lists, the array is moved and its contents
// are not copied here.
QCoro::Task<KeyedJsonMaps> decodeJsonObjectMapsInIsolate(QByteArray utf8, JsonWorkerOptions options) {
    return decodeObject(JsonTextInput(std::move(utf8)), std::move(options));
}

} // namespace zelv
