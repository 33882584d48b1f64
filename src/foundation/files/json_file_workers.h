#pragma once

// Encoding, writing and decoding of large JSON caches on worker threads, streamed in chunks of
// at most 400 items. Each call starts its own worker and stops it before it returns.
//
// Protocols (worker → loop over a Channel, loop → worker over the worker's Mailbox):
// - maps file writer: worker sends its port (handshake); loop sends the path, chunks of up to
//   400 maps in list order, then the end marker; worker acknowledges with ok, "missing-path"
//   or the text of the write error.
// - list / object decoder: worker sends its port; loop sends the text; worker sends chunks of
//   up to 400 maps (or [key, map] pairs) in document order, then the end marker. A text that
//   does not parse gives only the end marker.
// An uncaught worker error closes the channel with that error, which the loop raises.
//
// Maps cross as JsonMap handles into one immutable shared document, so a 50 MB list is
// parsed once on the worker and never copied.

#include "base/json.h"
#include "foundation/async/worker.h"
#include "foundation/async/worker_mailbox.h"
#include "foundation/files/json_map.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <variant>

namespace zelv {

inline constexpr qsizetype kJsonStreamingMinMaps = 400;
inline constexpr qsizetype kJsonChunkItems = 400;
inline constexpr qsizetype kJsonWorkerMinChars = 32768;

struct JsonWorkerEvent {
    enum class Kind {
        DecodedOnLoop,   // a short text decoded without a worker
        OneShotWorker,   // a small list or one value written by a one-shot worker
        StreamingWorker, // the chunked protocol is used
        ChunkSent,       // the loop sent a chunk of `items` maps
        ChunkReceived,   // the loop received a chunk of `items` entries
    };
    Kind kind = Kind::DecodedOnLoop;
    qsizetype items = 0;
};

struct JsonWorkerOptions {
    // Cancels the call: the worker stops at its next chunk and the call fails with WorkerCancelled.
    std::stop_token stop{};
    // Told, on the loop, which road a call takes and what each chunk carries.
    std::function<void(const JsonWorkerEvent&)> observer{};
};

// Writes the maps as one compact JSON array (phase "catalog-save").
QCoro::Task<> writeJsonMapsToFileInIsolate(QList<JsonMap> maps, QString path, JsonWorkerOptions options = {});
// Writes one JSON value (phase "json-write"): already encoded compact text, or an encoder
// that runs on the worker (capture immutable data only).
QCoro::Task<> writeJsonValueToFileInIsolate(QString path, std::string encodedJson,
                                            JsonWorkerOptions options = {});
QCoro::Task<> writeJsonValueToFileInIsolate(QString path, std::function<void(JsonWriter&)> encode,
                                            JsonWorkerOptions options = {});
// The object elements of a JSON array text (phase "json-list").
QCoro::Task<QList<JsonMap>> decodeJsonListMapsInIsolate(QString text, JsonWorkerOptions options = {});
QCoro::Task<QList<JsonMap>> decodeJsonListMapsInIsolate(QByteArray utf8, JsonWorkerOptions options = {});
// The object-valued members of a JSON object text (phase "json-object").
QCoro::Task<KeyedJsonMaps> decodeJsonObjectMapsInIsolate(QString text, JsonWorkerOptions options = {});
QCoro::Task<KeyedJsonMaps> decodeJsonObjectMapsInIsolate(QByteArray utf8, JsonWorkerOptions options = {});

// Decoding shared by the loop and the workers; JsonFormatError for malformed text, empty for
// valid JSON of another shape.
QList<JsonMap> mapsFromJsonList(std::string_view utf8);
KeyedJsonMaps mapsFromJsonObject(std::string_view utf8);

// Whether UTF-8 text is at least this many UTF-16 units (the "characters" of the threshold).
bool utf8HasAtLeastUtf16Units(const QByteArray& utf8, qsizetype units);

namespace json_worker {

using JsonTextInput = std::variant<QString, QByteArray>;
using EndMarker = std::monostate;

using TextPort = std::shared_ptr<Mailbox<JsonTextInput>>;
template <typename Item> using DecodeMessage = std::variant<TextPort, QList<Item>, EndMarker>;
using ListMessage = DecodeMessage<JsonMap>;
using ObjectMessage = DecodeMessage<std::pair<QString, JsonMap>>;
template <typename Item>
using DecodeEntry = std::function<void(std::stop_token, Channel<DecodeMessage<Item>>&)>;

using WriterMessage = std::variant<QString, QList<JsonMap>, EndMarker>;
using WriterPort = std::shared_ptr<Mailbox<WriterMessage>>;
struct WriterAck {
    bool ok = false;
    QString failure{}; // "missing-path" or the write error's text
};
using WriterReply = std::variant<WriterPort, WriterAck>;
using WriterEntry = std::function<void(std::stop_token, Channel<WriterReply>&)>;

// The worker entries.
void listDecodeMain(std::stop_token stop, Channel<ListMessage>& out);
void objectDecodeMain(std::stop_token stop, Channel<ObjectMessage>& out);
void mapsFileWriterMain(std::stop_token stop, Channel<WriterReply>& out);

// The loop side of each protocol, over any worker entry that speaks it.
QCoro::Task<QList<JsonMap>> runListDecode(DecodeEntry<JsonMap> entry, JsonTextInput text,
                                          JsonWorkerOptions options);
QCoro::Task<KeyedJsonMaps> runObjectDecode(DecodeEntry<std::pair<QString, JsonMap>> entry, JsonTextInput text,
                                           JsonWorkerOptions options);
QCoro::Task<> runMapsFileWriter(WriterEntry entry, QList<JsonMap> maps, QString path,
                                JsonWorkerOptions options);

} // namespace json_worker

} // namespace zelv
