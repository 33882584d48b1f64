/*
 * Tests the workers that write JSON maps to a file and decode long JSON texts away from the loop.
 * Small inputs take a short road and large ones stream in chunks of 400; an observer records
 * events, from which the tests read the road taken and the chunk sizes. In the streaming protocol
 * the worker first sends a port to its mailbox, the host sends the input through that port, and
 * results come back over the channel. Later tests break this order with worker entries of their
 * own, or play the host by hand, to see which errors arrive.
 */
#include "foundation/files/json_file_workers.h"

#include "foundation/async/ui_test_env.h"
#include "foundation/files/atomic_file_writer.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <stdexcept>

namespace zelv {
namespace {

using Kind = JsonWorkerEvent::Kind;
using namespace json_worker;

// The "i" of a map is its position in the list, so a test can check order and completeness after a
// round trip. The maps are built from encoded text, not from parsed objects.
QList<JsonMap> numberedMaps(int n) {
    QList<JsonMap> out;
    for (int i = 0; i < n; ++i) {
        JsonWriter w;
        w.beginObject().field("i", i).field("name", QStringLiteral("item %1").arg(i)).endObject();
        out << JsonMap::fromEncoded(w.take());
    }
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A missing file reads as empty here, so tests that need the file to exist compare its
    // contents.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A JSON text padded with blanks to exactly `length` UTF-16 units.
QString padded(const QString& json, qsizetype length) {
    // Blanks after a JSON value don't change its meaning, so only the length moves: "[]" padded to
    // 40,000 is two brackets and 39,998 blanks. The length must not be below the text's own size.
    return json + QString(length - json.size(), u' ');
}

class JsonFileWorkersTest : public test::UiEnv {
protected:
    // The observer appends to events and captures the fixture. Events pile up over several runs,
    // so a test that checks more than one run clears them in between.
    JsonWorkerOptions observed() {
        return JsonWorkerOptions{.stop = {},
                                 .observer = [this](const JsonWorkerEvent& e) { events.push_back(e); }};
    }
    // Keeps the order of the events, so {400, 400, 1} also says that the short chunk came last.
    std::vector<qsizetype> chunks(Kind kind) const {
        std::vector<qsizetype> out;
        for (const auto& e : events)
            if (e.kind == kind) out.push_back(e.items);
        return out;
    }
    bool took(Kind kind) const {
        for (const auto& e : events)
            if (e.kind == kind) return true;
        return false;
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    std::vector<JsonWorkerEvent> events;
};

TEST_F(JsonFileWorkersTest, MapsWriterPicksItsRoadAndChunksBy400) {
    struct Case {
        int maps;
        Kind road;
        std::vector<qsizetype> chunks;
    };
    // 399 and 400 stand on either side of the switch to streaming. 801 is two full chunks and a
    // remainder of one, while 400 gives a single chunk with no empty one after it.
    const Case cases[] = {
        {0, Kind::OneShotWorker, {}},
        {399, Kind::OneShotWorker, {}},
        {400, Kind::StreamingWorker, {400}},
        {801, Kind::StreamingWorker, {400, 400, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maps);
        events.clear();
        const QString file = path("catalog.json");
        test::runTask(writeJsonMapsToFileInIsolate(numberedMaps(c.maps), file, observed()));
        EXPECT_TRUE(took(c.road));
        EXPECT_EQ(chunks(Kind::ChunkSent), c.chunks);

        const QByteArray written = readAll(file);
        if (c.maps == 0) {
            // No maps still make a valid JSON document and not an empty file.
            EXPECT_EQ(written, QByteArray("[]"));
        }
        const QList<JsonMap> back =
            mapsFromJsonList(std::string_view(written.constData(), size_t(written.size())));
        ASSERT_EQ(back.size(), c.maps);
        for (int i = 0; i < c.maps; ++i)
            ASSERT_EQ(back[i].object().requireInt("i"), i);
        if (c.maps > 0) {
            EXPECT_TRUE(written.startsWith("[{\"i\":0,\"name\":\"item 0\"},{\"i\":1,"));
        }
    }
    // Only the finished file is left in the folder: no temporary file stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("catalog.json")});
    // A save leaves one mark on either road, so the four cases give four. Splitting at '>'
    // compares whole marks.
    EXPECT_EQ(UiStallWatchdog::recentMarks().split(u'>').count(QStringLiteral("catalog-save")), 4);
}

TEST_F(JsonFileWorkersTest, WriteToAMissingFolderFailsWithTheWorkersText) {
    const QString file = dir.filePath(QStringLiteral("no-such-folder/catalog.json"));
    const QString writeError =
        QStringLiteral("cannot write ") + file + QStringLiteral(": No such file or directory");
    try {
        // 399 maps take the one-shot road, where the file writer's exception reaches the caller
        // with its own type and text.
        test::runTask(writeJsonMapsToFileInIsolate(numberedMaps(399), file));
        ADD_FAILURE() << "one-shot road: expected a failure";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.message(), writeError);
    }
    try {
        // One map more takes the streaming road. The failure then arrives as a ZelvError with a
        // prefix before the file writer's text, so callers that handle both roads can't rely on
        // FileWriteError.
        test::runTask(writeJsonMapsToFileInIsolate(numberedMaps(400), file));
        ADD_FAILURE() << "streaming road: expected a failure";
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("json file writer failed: ") + writeError);
    }
    EXPECT_THROW(test::runTask(writeJsonValueToFileInIsolate(file, std::string("{}"))), FileWriteError);
}

TEST_F(JsonFileWorkersTest, ValueWriterReplacesTheWholeFile) {
    const QString file = path("live_index.json");
    // This text is 27 bytes and its successor 26, so writing over the old bytes without dropping
    // the rest would leave a second closing brace.
    test::runTask(writeJsonValueToFileInIsolate(file, std::string(R"({"old":[1,2,3,4,5,6,7,8,9]})")));
    test::runTask(writeJsonValueToFileInIsolate(
        file, std::function<void(JsonWriter&)>([](JsonWriter& w) {
            // The ratio is a double and must keep its fraction in the text, as 1.0 and not 1.
            w.beginObject().field("channels", 2).field("ratio", 1.0).endObject();
        })));
    EXPECT_EQ(readAll(file), QByteArray(R"({"channels":2,"ratio":1.0})"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(JsonFileWorkersTest, DecodersMoveToAWorkerFrom32768Characters) {
    const QString json = QStringLiteral(R"([{"a":1},"x",2,null,{"b":[true]}])");
    const QString objectJson = QStringLiteral(R"({"k1":{"a":1},"n":3,"k2":{"b":2},"s":"t"})");
    // The last length that is decoded on the loop and the first that goes to a worker. The results
    // must be the same on both roads.
    for (const qsizetype length : {qsizetype(32767), qsizetype(32768)}) {
        SCOPED_TRACE(length);
        const Kind road = length < 32768 ? Kind::DecodedOnLoop : Kind::StreamingWorker;

        events.clear();
        const QList<JsonMap> maps =
            test::runTask(decodeJsonListMapsInIsolate(padded(json, length), observed()));
        EXPECT_TRUE(took(road));
        // The "x", 2 and null between the two objects are skipped without an error.
        ASSERT_EQ(maps.size(), 2); // objects only, in order
        EXPECT_EQ(maps[0].object().requireInt("a"), 1);
        EXPECT_EQ(maps[1].toJsonText(), std::string(R"({"b":[true]})"));

        events.clear();
        const QList<JsonMap> fromBytes =
            test::runTask(decodeJsonListMapsInIsolate(padded(json, length).toUtf8(), observed()));
        EXPECT_TRUE(took(road));
        EXPECT_EQ(fromBytes.size(), 2);

        events.clear();
        const KeyedJsonMaps members =
            test::runTask(decodeJsonObjectMapsInIsolate(padded(objectJson, length), observed()));
        EXPECT_TRUE(took(road));
        // Members whose values are not objects, here "n" and "s", are dropped; the others keep
        // their document order.
        EXPECT_EQ(members.keys(), (QStringList{QStringLiteral("k1"), QStringLiteral("k2")}));
        EXPECT_EQ(members.find(QStringLiteral("k2"))->object().requireInt("b"), 2);
    }
}

TEST_F(JsonFileWorkersTest, ByteTextsCountCharactersNotBytes) {
    // 20,000 two-byte letters: 40,000 bytes but fewer than 32,768 characters.
    const QString json =
        QStringLiteral(R"([{"t":")") + QString(20000, QChar(0xE9)) + QStringLiteral(R"("}])");
    // The text is 7 + 20,000 + 3 = 20,010 UTF-16 units but 40,010 bytes. A threshold on bytes
    // would send it to a worker.
    test::runTask(decodeJsonListMapsInIsolate(json.toUtf8(), observed()));
    EXPECT_TRUE(took(Kind::DecodedOnLoop));
    // For ASCII one byte is one unit, so these two calls test the limit itself: 32,768 reaches it
    // and 32,767 does not.
    EXPECT_TRUE(utf8HasAtLeastUtf16Units(QByteArray(32768, 'a'), 32768));
    EXPECT_FALSE(utf8HasAtLeastUtf16Units(QByteArray(32767, 'a'), 32768));
}

TEST_F(JsonFileWorkersTest, MalformedAndWrongShapedTexts) {
    struct Case {
        const char* name;
        QString text;
        bool throwsOnLoop; // short road only; the long road never throws
    };
    const Case cases[] = {
        {"malformed", QStringLiteral(R"([{"a":1},)"), true},
        {"object for a list", QStringLiteral(R"({"a":{"b":1}})"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.throwsOnLoop) {
            EXPECT_THROW(test::runTask(decodeJsonListMapsInIsolate(c.text)), JsonFormatError);
            EXPECT_THROW(test::runTask(decodeJsonObjectMapsInIsolate(c.text)), JsonFormatError);
        } else {
            EXPECT_TRUE(test::runTask(decodeJsonListMapsInIsolate(c.text)).isEmpty());
        }
        // The same text, made long enough for a worker, gives an empty list even when it is
        // malformed. A caller can't tell damage from an empty list on this road.
        EXPECT_TRUE(test::runTask(decodeJsonListMapsInIsolate(padded(c.text, 40000))).isEmpty());
        // One bound serves both cases: the malformed text gives no members, while {"a":{"b":1}} is
        // a proper object for this decoder and gives one.
        EXPECT_TRUE(test::runTask(decodeJsonObjectMapsInIsolate(padded(c.text, 40000))).size() <= 1);
    }
    // A list given to the object decoder is the wrong shape, not malformed, so it is empty on the
    // short road too.
    EXPECT_TRUE(test::runTask(decodeJsonObjectMapsInIsolate(QStringLiteral("[{\"a\":1}]"))).isEmpty());
    EXPECT_TRUE(
        test::runTask(decodeJsonObjectMapsInIsolate(padded(QStringLiteral("[{\"a\":1}]"), 40000))).isEmpty());
}

TEST_F(JsonFileWorkersTest, LongTextsStreamInChunksOf400) {
    QString list = QStringLiteral("[");
    QString object = QStringLiteral("{");
    for (int i = 0; i < 801; ++i) {
        if (i) {
            list += u',';
            object += u',';
        }
        // With 40 letters of padding an element has at least 56 characters, so 801 of them pass
        // 32,768 without trailing blanks. The object text below is shorter and needs them.
        list += QStringLiteral(R"({"i":%1,"pad":"%2"})").arg(i).arg(QString(40, u'x'));
        object += QStringLiteral(R"("k%1":{"i":%1})").arg(i);
    }
    object += QStringLiteral(R"(,"k5":{"i":-5}})"); // a later duplicate replaces the value, keeps the place
    list += u']';
    ASSERT_GE(list.size(), 32768);
    const QList<JsonMap> maps = test::runTask(decodeJsonListMapsInIsolate(list, observed()));
    EXPECT_EQ(chunks(Kind::ChunkReceived), (std::vector<qsizetype>{400, 400, 1}));
    ASSERT_EQ(maps.size(), 801);
    // Joined across the chunks in document order, as a decode on the loop gives them.
    const QList<JsonMap> onLoop = mapsFromJsonList(list.toStdString());
    ASSERT_EQ(onLoop.size(), maps.size());
    for (qsizetype i = 0; i < maps.size(); ++i) {
        ASSERT_EQ(maps[i].object().requireInt("i"), i);
        ASSERT_EQ(maps[i].toJsonText(), onLoop[i].toJsonText());
    }

    events.clear();
    const KeyedJsonMaps members =
        test::runTask(decodeJsonObjectMapsInIsolate(padded(object, 40000), observed()));
    // The text has 802 members, yet the last chunk holds one and not two: the repeated "k5" is
    // merged before the chunks are cut.
    EXPECT_EQ(chunks(Kind::ChunkReceived), (std::vector<qsizetype>{400, 400, 1}));
    ASSERT_EQ(members.size(), 801);
    for (qsizetype i = 0; i < members.size(); ++i) {
        ASSERT_EQ(members.entries()[i].first, QStringLiteral("k%1").arg(i));
        // Compares addresses: find must return the stored entry itself and not a copy of it.
        ASSERT_EQ(members.find(QStringLiteral("k%1").arg(i)), &members.entries()[i].second);
        // "k5" is still the sixth entry but carries the value of its later duplicate, -5.
        ASSERT_EQ(members.entries()[i].second.object().requireInt("i"), i == 5 ? -5 : i);
    }
}

// Worker entries that misbehave, to see what reaches the host.

void decoderThatCrashesAfterTwoChunks(std::stop_token stop, Channel<ListMessage>& out) {
    auto inbox = std::make_shared<Mailbox<JsonTextInput>>();
    // The handshake: the port to the mailbox has to be the first message, since the host can't
    // send the text without it.
    out.send(ListMessage(TextPort(inbox)), stop);
    // receive gives nothing when the wait ends without input, so there is nothing to decode.
    if (!inbox->receive(stop)) return;
    for (int i = 0; i < 2; ++i)
        out.send(ListMessage(QList<JsonMap>{JsonMap::parse(R"({"ok":1})")}), stop);
    throw std::runtime_error("decoder ran out of memory");
}

// Returns without sending a port, which the host must report as a failed handshake instead of
// waiting for ever.
void exitsAtOnce(std::stop_token, Channel<ListMessage>&) {}

TEST_F(JsonFileWorkersTest, WorkerErrorsAndEarlyExitsReachTheHost) {
    try {
        test::runTask(runListDecode(decoderThatCrashesAfterTwoChunks, QString(), observed()));
        ADD_FAILURE() << "expected the worker's error";
    } catch (const std::runtime_error& e) {
        // The exception thrown in the worker arrives with its type and text, without a prefix.
        EXPECT_STREQ(e.what(), "decoder ran out of memory");
    }
    EXPECT_EQ(chunks(Kind::ChunkReceived), (std::vector<qsizetype>{1, 1})); // streamed before failing

    try {
        test::runTask(runListDecode(exitsAtOnce, QString(), {}));
        ADD_FAILURE() << "expected a handshake failure";
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("json list decode exited before handshake"));
    }
}

TEST_F(JsonFileWorkersTest, WriterProtocolFailuresHaveTheirTexts) {
    struct Case {
        const char* name;
        WriterEntry entry;
        QString expected;
    };
    // The entries end at three successive points: before the port is sent, after the port but
    // before an acknowledgement, and by an exception after one message was received.
    const Case cases[] = {
        {"no handshake", [](std::stop_token, Channel<WriterReply>&) {},
         QStringLiteral("json file writer exited before handshake")},
        {"no ack",
         [](std::stop_token stop, Channel<WriterReply>& out) {
             auto inbox = std::make_shared<Mailbox<WriterMessage>>();
             out.send(WriterReply(WriterPort(inbox)), stop);
         },
         QStringLiteral("json file writer exited before ack")},
        {"crash",
         [](std::stop_token stop, Channel<WriterReply>& out) {
             auto inbox = std::make_shared<Mailbox<WriterMessage>>();
             out.send(WriterReply(WriterPort(inbox)), stop);
             inbox->receive(stop);
             throw ZelvError(QStringLiteral("encoder crashed"));
         },
         QStringLiteral("encoder crashed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // 900 maps are more than two chunks of 400, so the host has more to send than the
            // crashing entry takes out of its mailbox. It must still end with the error.
            test::runTask(runMapsFileWriter(c.entry, numberedMaps(900), path("x.json"), {}));
            ADD_FAILURE() << "expected a failure";
        } catch (const ZelvError& e) {
            EXPECT_EQ(e.message(), c.expected);
        }
    }
    // None of these entries opens the file, so its absence shows that the host side doesn't create
    // it either.
    EXPECT_FALSE(QFile::exists(path("x.json")));
}

// Wraps a single wait for a reply in a task that runTask can drive. The pointer is borrowed, so
// the caller's worker must live until the task is done.
QCoro::Task<std::optional<WriterReply>> nextReply(Worker<WriterReply>* worker) {
    co_return co_await worker->next();
}

TEST_F(JsonFileWorkersTest, MissingPathIsReportedByTheWriter) {
    // A loop side that forgets the path: the worker answers "missing-path".
    auto worker = Worker<WriterReply>::start(mapsFileWriterMain);
    auto first = test::runTask(nextReply(worker.get()));
    ASSERT_TRUE(first && std::holds_alternative<WriterPort>(*first));
    // Plays the host with maps and an end marker but no path message before them.
    std::get<WriterPort>(*first)->send(WriterMessage(numberedMaps(3)));
    std::get<WriterPort>(*first)->send(WriterMessage(EndMarker{}));
    auto ack = test::runTask(nextReply(worker.get()));
    ASSERT_TRUE(ack && std::holds_alternative<WriterAck>(*ack));
    // The omission comes back as an ordinary acknowledgement with ok false, not as an exception.
    EXPECT_FALSE(std::get<WriterAck>(*ack).ok);
    EXPECT_EQ(std::get<WriterAck>(*ack).failure, QStringLiteral("missing-path"));
}

TEST_F(JsonFileWorkersTest, CancellingStopsARunningWorker) {
    // Both flags are shared with the entry by value, so they stay valid for the worker's thread
    // whatever happens to the test's own variables.
    auto exited = std::make_shared<std::atomic<bool>>(false);
    auto sent = std::make_shared<std::atomic<int>>(0);
    DecodeEntry<JsonMap> endless = [exited, sent](std::stop_token stop, Channel<ListMessage>& out) {
        auto inbox = std::make_shared<Mailbox<JsonTextInput>>();
        out.send(ListMessage(TextPort(inbox)), stop);
        inbox->receive(stop);
        const JsonMap one = JsonMap::parse(R"({"n":1})");
        // Ends on a stop request or when send returns false, so the worker also gets out when a
        // stop finds it inside send.
        while (!stop.stop_requested() && out.send(ListMessage(QList<JsonMap>{one}), stop))
            ++*sent;
        exited->store(true);
    };
    std::stop_source cancel;
    JsonWorkerOptions options{.stop = cancel.get_token(), .observer = [&](const JsonWorkerEvent& e) {
                                  // Cancelling on the first chunk received makes sure that the
                                  // stop meets a worker in the middle of its output and not one
                                  // that has yet to start.
                                  if (e.kind == Kind::ChunkReceived) cancel.request_stop();
                              }};
    EXPECT_THROW(test::runTask(runListDecode(endless, QString(), options)), WorkerCancelled);
    EXPECT_TRUE(exited->load()); // the worker has ended, not just been abandoned
    EXPECT_GE(sent->load(), 1);

    std::stop_source before;
    // Here the stop comes before the call. The text is long enough for a worker, and the caller
    // must still get WorkerCancelled and not an empty list.
    before.request_stop();
    EXPECT_THROW(test::runTask(decodeJsonListMapsInIsolate(
                     padded(QStringLiteral("[]"), 40000),
                     JsonWorkerOptions{.stop = before.get_token(), .observer = {}})),
                 WorkerCancelled);
}

TEST(JsonMap, FormsAndKeyedOrder) {
    // A JsonMap is always an object: a list is refused although it is valid JSON, just like an
    // unfinished text.
    EXPECT_THROW(JsonMap::parse("[1]"), JsonFormatError);
    EXPECT_THROW(JsonMap::parse("{"), JsonFormatError);
    const JsonMap encoded = JsonMap::fromEncoded(R"({"a":"x"})");
    EXPECT_TRUE(encoded.isEncoded());
    EXPECT_EQ(encoded.decoded().object().requireString("a"), QStringLiteral("x"));
    // A default map behaves as an empty object and not as null, so it can be read and written
    // without a check.
    EXPECT_TRUE(JsonMap().object().isEmpty());
    EXPECT_EQ(JsonMap().toJsonText(), "{}");

    KeyedJsonMaps keyed;
    keyed.insert(QStringLiteral("b"), JsonMap::parse(R"({"v":1})"));
    keyed.insert(QStringLiteral("a"), JsonMap::parse(R"({"v":2})"));
    // Inserting "b" again replaces its value but keeps its first place, so the keys stay b, a and
    // neither move to the end nor get sorted.
    keyed.insert(QStringLiteral("b"), JsonMap::parse(R"({"v":3})"));
    EXPECT_EQ(keyed.keys(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(keyed.find(QStringLiteral("b"))->object().requireInt("v"), 3);
    EXPECT_EQ(keyed.find(QStringLiteral("c")), nullptr);
}

} // namespace
} // namespace zelv
