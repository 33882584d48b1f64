/*
 * Parses literal or generated JSON text, goes from the root value into its objects and arrays, and
 * compares what the readers return with expected values. Small literals fix the rules for number
 * types, nulls, aliases, duplicates and error messages; texts with thousands of members or several
 * megabytes check that size and buffer reuse change none of them. A failure shows as a
 * JsonFormatError from parse and the strict readers, and as an empty result from tryParse and the
 * lenient ones. Documents are held in locals for as long as the values taken from them are read.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace zelv;

TEST(JsonReader, IntegersStayIntegersAndRealsStayReals) {
    auto doc = JsonDocument::parse(R"({"i":3,"d":3.0,"big":18446744073709551615,"neg":-2.9})");
    auto o = doc.root().toObject();
    EXPECT_TRUE(o["i"].isInt());
    // 3.0 has a whole value but was written as a real, so it keeps the real type and its text form
    // keeps the ".0".
    EXPECT_TRUE(o["d"].isDouble());
    EXPECT_EQ(o["d"].textForm(), QStringLiteral("3.0"));
    // The number is 2^64 - 1, too large for int64_t: toInt stops at INT64_MAX instead of wrapping
    // round to -1.
    EXPECT_EQ(o["big"].toInt(), INT64_MAX);
    EXPECT_EQ(o["neg"].toInt(), -2); // truncated toward zero
    // optInt accepts a real and truncates it like toInt; optIntToken, tested further down, refuses
    // one.
    EXPECT_EQ(*o.optInt("neg"), -2);
}

TEST(JsonReader, LaterDuplicateKeyWins) {
    auto doc = JsonDocument::parse(R"({"a":1,"b":2,"a":3})");
    auto o = doc.root().toObject();
    EXPECT_EQ(o["a"].toInt(), 3);
    // A repeated key is listed once, at the place where it first occurred, even though its value
    // comes from the last occurrence.
    EXPECT_EQ(o.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// Large objects are checked for repeated keys in one sorted pass, not by a scan per member.
TEST(JsonReader, RepeatedKeysAreFoundInLargeObjects) {
    // Gives members k0 to k(n-1), each holding its own number, and may append one repeated key
    // with the value -1. For example object(3, 1) is {"k0":0,"k1":1,"k2":2,"k1":-1}.
    const auto object = [](int n, int repeatAt) {
        std::string text = "{";
        for (int i = 0; i < n; ++i)
            text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
        if (repeatAt >= 0) text += ",\"k" + std::to_string(repeatAt) + "\":-1";
        return text + "}";
    };
    struct Case {
        int members;
        int repeatAt; // -1: none
    };
    // The repeat is absent, far from its first occurrence (k3), right after it (k19999), or inside
    // a much smaller object of 600 members.
    for (const Case c : {Case{20'000, -1}, Case{20'000, 3}, Case{20'000, 19'999}, Case{600, 550}}) {
        auto doc = JsonDocument::parse(object(c.members, c.repeatAt));
        auto o = doc.root().toObject();
        // With a repeat the probe must read the appended -1, which no other member holds. Without
        // one the last member must still give its own number.
        const int probe = c.repeatAt >= 0 ? c.repeatAt : c.members - 1;
        EXPECT_EQ(o["k" + std::to_string(probe)].toInt(), c.repeatAt >= 0 ? -1 : probe)
            << c.members << " " << c.repeatAt;
        // The repeat adds no key: 20,000 members and one duplicate still list 20,000 keys.
        EXPECT_EQ(o.keys().size(), c.members);
    }
}

// Every member is found whatever the order of the look-ups and however its key is made (short,
// a word or more long, alike at both ends), and absent aliases beside them stay absent.
TEST(JsonReader, EveryMemberIsFoundBesideAbsentAliases) {
    // Holds the empty key, keys of exactly 8 and 16 bytes, and two 30-byte keys that differ in a
    // single digit in the middle, so length and both ends together cannot tell those two apart.
    const std::vector<std::string> keys{"",
                                        "a",
                                        "id",
                                        "url",
                                        "playUrl",
                                        "posterUrl",
                                        "backdropUrl",
                                        "thumbnailUrl",
                                        "eightch!",
                                        "sixteen-letters!",
                                        "prefix-0000000000000001-suffix",
                                        "prefix-0000000000000002-suffix",
                                        "ü-key"};
    std::string text = "{";
    // Each value is the index of its key, so a look-up that lands on the wrong member shows up as
    // a wrong number.
    for (size_t i = 0; i < keys.size(); ++i)
        text += (i ? ",\"" : "\"") + keys[i] + "\":" + std::to_string(i);
    text += "}";
    const auto doc = JsonDocument::parse(text);
    // Mostly near misses: "playurl" differs from a real key only in case, "eightch" lacks the last
    // byte of one, "sixteen-letters?" differs in its last byte, and "\xc3" is just the first byte
    // of the UTF-8 "ü".
    const std::vector<std::string> absent{
        "b",       "ids", "playurl", "poster", "prefix-0000000000000003-suffix", "sixteen-letters?",
        "eightch", "\xc3"};
    for (const bool reversed : {false, true}) {
        // The object is taken anew for each direction, so the reversed pass does not begin with
        // one that has already been searched.
        const JsonObject o = doc.root().toObject();
        for (size_t k = 0; k < keys.size(); ++k) {
            const size_t i = reversed ? keys.size() - 1 - k : k;
            // Every absent name is tried before each present one, so a failed look-up must not
            // disturb the look-up that follows it.
            for (const std::string& miss : absent)
                EXPECT_FALSE(o.contains(miss)) << miss;
            EXPECT_EQ(o.value(keys[i]).toInt(), int64_t(i)) << keys[i];
        }
    }
}

TEST(JsonReader, StrictReadersFailOnWrongTypeAndDefaultOnNull) {
    auto doc = JsonDocument::parse(R"({"s":"x","n":null,"num":"12","b":true})");
    auto o = doc.root().toObject();
    EXPECT_EQ(o.optString("s"), QStringLiteral("x"));
    // An explicit null and a missing member read alike, as no value; only a present value of
    // another type is an error.
    EXPECT_FALSE(o.optString("n"));
    EXPECT_FALSE(o.optString("missing"));
    // The text "12" is not converted: strict readers go by the JSON type, not by whether the
    // content could be read as a number.
    EXPECT_THROW(o.optInt("num"), JsonFormatError);
    EXPECT_THROW(o.optString("b"), JsonFormatError);
    EXPECT_THROW(o.requireString("n"), JsonFormatError);
    EXPECT_EQ(o.intOr("n", 5), 5);
    // That this call throws is checked above; here the message must name the member, in quotes.
    try {
        o.optInt("num");
    } catch (const JsonFormatError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"num\"")));
    }
}

// The numeric and date-time readers of the records, with their messages word for word.
TEST(JsonReader, WholeNumbersIntTokensAndDateTimes) {
    const auto doc = JsonDocument::parse(
        R"({"i":7,"r":3.0,"f":2.5,"neg":-4.0,"s":"4","n":null,"d":"2024-03-01T10:00:00Z","bad":"soon","dn":5})");
    const JsonObject o = doc.root().toObject();
    // Runs a reader and returns the text of its JsonFormatError, or an empty string when nothing
    // was thrown, so a missing error fails the comparison with the expected message.
    const auto messageOf = [](const auto& read) {
        try {
            read();
        } catch (const JsonFormatError& e) {
            return e.message();
        }
        return QString();
    };
    // One row per member: for each of the two readers, either the expected result or the expected
    // message. Where a message is given the result beside it is not compared; an empty result with
    // no message means the member reads as absent.
    struct Case {
        const char* key;
        // Judged by value: 3.0 gives 3 and -4.0 gives -4, while 2.5 and the text "4" are errors.
        std::optional<int64_t> whole; // optWholeNumber
        const char16_t* wholeError;
        // Judged by how the number is written: 7 passes, but 3.0 fails although its value is
        // whole.
        std::optional<int64_t> token; // optIntToken
        const char16_t* tokenError;
    } cases[] = {
        {"i", 7, nullptr, 7, nullptr},
        {"r", 3, nullptr, std::nullopt, u"JSON member \"r\" is not a whole number"},
        {"f", std::nullopt, u"JSON member \"f\" is not an integer", std::nullopt,
         u"JSON member \"f\" is not a whole number"},
        {"neg", -4, nullptr, std::nullopt, u"JSON member \"neg\" is not a whole number"},
        {"s", std::nullopt, u"JSON member \"s\" is not an integer", std::nullopt,
         u"JSON member \"s\" is not a whole number"},
        {"n", std::nullopt, nullptr, std::nullopt, nullptr},
        {"missing", std::nullopt, nullptr, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.wholeError)
            EXPECT_EQ(messageOf([&] { o.optWholeNumber(c.key); }), QString::fromUtf16(c.wholeError));
        else
            EXPECT_EQ(o.optWholeNumber(c.key), c.whole);
        if (c.tokenError)
            EXPECT_EQ(messageOf([&] { o.optIntToken(c.key); }), QString::fromUtf16(c.tokenError));
        else
            EXPECT_EQ(o.optIntToken(c.key), c.token);
    }
    EXPECT_EQ(o.optDateTime("d"), DateTime::parse(QStringLiteral("2024-03-01T10:00:00Z")));
    EXPECT_TRUE(o.optDateTime("d").has_value());
    EXPECT_EQ(o.optDateTime("bad"), std::nullopt); // a text that does not parse is no date
    EXPECT_EQ(o.optDateTime("n"), std::nullopt);
    // A number where a date text belongs is a type error, unlike the text "soon", which merely
    // gives no date.
    EXPECT_EQ(messageOf([&] { o.optDateTime("dn"); }), QStringLiteral("JSON member \"dn\" is not a string"));
    // The slot readers of the records give the same answers on a value already looked up.
    EXPECT_EQ(json::optWholeNumber(o.value("r"), "r"), 3);
    // Null is reported as a wrong type here, since a required string has no empty result to fall
    // back on.
    EXPECT_EQ(messageOf([&] { json::requireString(o.value("n"), "n"); }),
              QStringLiteral("JSON member \"n\" is not a string"));
}

TEST(JsonReader, LenientReadersTryAliasesInOrder) {
    auto doc = JsonDocument::parse(R"({"a":"  ","b":" 42 ","c":7.9,"d":"1","e":"no","f":false,"g":12})");
    auto o = doc.root().toObject();
    // "a" holds only blanks and counts as having no text, so the next alias is read, and its " 42
    // " is trimmed.
    EXPECT_EQ(o.readString({"a", "b"}), QStringLiteral("42"));
    EXPECT_EQ(o.readString({"g"}), QStringLiteral("12"));
    EXPECT_EQ(o.readInt({"missing", "b"}), 42);
    // 7.9 is truncated, not rounded to 8.
    EXPECT_EQ(o.readInt({"c"}), 7);
    // Blank text gives no number, not zero.
    EXPECT_EQ(o.readInt({"a"}), std::nullopt);
    EXPECT_EQ(o.readBool({"d"}), true);
    EXPECT_EQ(o.readBool({"e"}), false);
    // A false that was found is a real result: an empty optional would not compare equal to false.
    EXPECT_EQ(o.readBool({"a", "f"}), false);
    EXPECT_EQ(o.readDouble({"b"}), 42.0);
}

TEST(JsonReader, TextFormOfEveryType) {
    auto doc = JsonDocument::parse(R"([null,true,false,12,1.5,"s",[1,2],{"k":"v"}])");
    auto a = doc.root().toArray();
    QStringList got;
    for (auto v : a)
        got << v.textForm();
    // A string gives its bare content when asked directly, but keeps its quotes inside the text of
    // an array or object.
    EXPECT_EQ(got, (QStringList{QStringLiteral("null"), QStringLiteral("true"), QStringLiteral("false"),
                                QStringLiteral("12"), QStringLiteral("1.5"), QStringLiteral("s"),
                                QStringLiteral("[1,2]"), QStringLiteral("{\"k\":\"v\"}")}));
    // A default-constructed value has empty text, which sets it apart from a JSON null, whose text
    // is "null".
    EXPECT_EQ(JsonValue().textForm(), QString());
}

TEST(JsonReader, MalformedInputIsAnErrorNotACrash) {
    // In order: no text at all, an unclosed object, a member without a value, a trailing comma,
    // bytes that are not UTF-8, and a literal cut short.
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "\xff\xfe", "nul"}) {
        EXPECT_THROW(JsonDocument::parse(std::string_view(bad)), JsonFormatError) << bad;
        // Declared inside the loop, so the message checked must come from this input and not from
        // an earlier one.
        QString err;
        EXPECT_FALSE(JsonDocument::tryParse(bad, &err));
        EXPECT_FALSE(err.isEmpty());
    }
}

TEST(JsonReader, ValuesOfSeveralDocumentsStayValid) {
    // Both documents are parsed before either is read, so the second parse must leave the first
    // one's strings alone.
    auto d1 = JsonDocument::parse(R"({"x":"one"})");
    auto d2 = JsonDocument::parse(R"({"x":"two"})");
    EXPECT_EQ(d1.root().toObject()["x"].toString(), QStringLiteral("one"));
    EXPECT_EQ(d2.root().toObject()["x"].toString(), QStringLiteral("two"));
}

TEST(JsonReader, WalkMembersGivesEveryMemberInOrder) {
    const auto doc = JsonDocument::parse(
        R"({"a":1,"o":{"x":[1,{"y":2}],"z":null},"d":2.5,"arr":[[],{}],"s":"t","big":18446744073709551615,"a":true,"e":{}})");
    const JsonObject o = doc.root().toObject();
    std::vector<std::pair<std::string, QString>> walked;
    std::string_view key;
    JsonValue value;
    // next fills key and value and returns false at the end. The key is copied into a std::string
    // because the view is overwritten at each step.
    for (auto walk = o.walkMembers(); walk.next(key, value);)
        walked.emplace_back(std::string(key), value.textForm());
    const std::vector<std::pair<std::string, QString>> expected = {
        {"a", QStringLiteral("1")},    {"o", QStringLiteral(R"({"x":[1,{"y":2}],"z":null})")},
        {"d", QStringLiteral("2.5")},  {"arr", QStringLiteral("[[],{}]")},
        {"s", QStringLiteral("t")},    {"big", QStringLiteral("18446744073709551615")},
        {"a", QStringLiteral("true")}, {"e", QStringLiteral("{}")}};
    // The walk reports both members named "a", each with its own value, and steps over nested
    // arrays and objects as single values.
    EXPECT_EQ(walked, expected);
    // Look-ups after a walk, and the member list with its duplicates.
    EXPECT_TRUE(o.value("a").toBool());
    EXPECT_EQ(o.value("o").toObject().value("x").toArray().size(), 2);
    // size and members count the repeated "a" twice, giving 8, whereas keys lists a repeated key
    // once.
    EXPECT_EQ(o.size(), 8);
    EXPECT_EQ(o.members().size(), size_t(8));
    EXPECT_EQ(o.members()[6].key, "a");

    // An empty object, a string asked for as an object and a default-constructed object all behave
    // as empty: no step, no members, no error.
    for (const JsonObject& none : {o.value("e").toObject(), o.value("s").toObject(), JsonObject()}) {
        auto walk = none.walkMembers();
        EXPECT_FALSE(walk.next(key, value));
        EXPECT_TRUE(none.isEmpty());
        EXPECT_TRUE(none.value("a").isMissing());
    }
}

TEST(JsonReader, WalkArrayGivesEveryElementInOrder) {
    const auto doc = JsonDocument::parse(
        R"({"a":[1,[2,[3]],{"k":[4]},-5,2.5,18446744073709551615,"s",null,true,[],{}],"e":[],"n":7})");
    const JsonObject o = doc.root().toObject();
    QStringList walked;
    auto walk = o.value("a").walkArray();
    // Only direct elements count: [2,[3]] is one of the 11, whatever it contains.
    EXPECT_EQ(walk.sizeHint(), 11);
    for (JsonValue e; walk.next(e);)
        walked.append(e.textForm());
    EXPECT_EQ(walked, (QStringList{QStringLiteral("1"), QStringLiteral("[2,[3]]"),
                                   QStringLiteral(R"({"k":[4]})"), QStringLiteral("-5"),
                                   QStringLiteral("2.5"), QStringLiteral("18446744073709551615"),
                                   QStringLiteral("s"), QStringLiteral("null"), QStringLiteral("true"),
                                   QStringLiteral("[]"), QStringLiteral("{}")}));
    JsonValue e;
    // An empty array, a number, a missing member and a default-constructed value all give a walk
    // without steps.
    for (const JsonValue& none : {o.value("e"), o.value("n"), o.value("missing"), JsonValue()}) {
        auto w = none.walkArray();
        EXPECT_EQ(w.sizeHint(), 0);
        EXPECT_FALSE(w.next(e));
    }
}

// A dropped document's buffers serve the next parse on the thread: documents alive at the same
// time, and one parsed into buffers that held another, each keep their own values.
TEST(JsonReader, DocumentsParsedAfterOthersWereDroppedKeepTheirValues) {
    // Writes an array of count objects, each with the same tag and its own index, so a value read
    // from another document's buffer has the wrong tag or index.
    auto bigDocument = [](const QString& tag, int count) {
        JsonWriter w;
        w.beginArray();
        for (int i = 0; i < count; ++i)
            w.beginObject().field("tag", tag).field("i", int64_t(i)).endObject();
        w.endArray();
        return w.take();
    };
    const std::string one = bigDocument(QStringLiteral("one"), 50000);
    // The tag length and the count differ from the first text, so the two documents do not line up
    // byte for byte.
    const std::string two = bigDocument(QStringLiteral("two-two"), 40000);
    // Reads the first, middle and last objects. The lambda returns nothing because ASSERT_EQ
    // leaves its function with a plain return.
    auto check = [](const JsonDocument& doc, const QString& tag, int count) {
        const JsonArray arr = doc.root().toArray();
        ASSERT_EQ(arr.size(), count);
        for (int i : {0, count / 2, count - 1}) {
            const JsonObject o = arr.at(i).toObject();
            EXPECT_EQ(o.value("tag").toString(), tag);
            EXPECT_EQ(o.value("i").toInt(), i);
        }
    };
    // Later rounds parse after the documents of the earlier ones were dropped, so they too run on
    // used buffers.
    for (int round = 0; round < 3; ++round) {
        std::optional<JsonDocument> first = JsonDocument::parse(one);
        const JsonDocument small = JsonDocument::parse(R"({"k":"v"})");
        const JsonDocument second = JsonDocument::parse(two);
        check(*first, QStringLiteral("one"), 50000);
        // Dropped while small and second are alive: the next parse may take over these buffers,
        // but not those of the other two.
        first.reset();
        const JsonDocument third = JsonDocument::parse(two);
        JsonDocument fourth = JsonDocument::parse(R"([1])");
        // Assigning over a live document discards the short one and must leave fourth with the
        // complete new content.
        fourth = JsonDocument::parse(one);
        check(second, QStringLiteral("two-two"), 40000);
        check(third, QStringLiteral("two-two"), 40000);
        check(fourth, QStringLiteral("one"), 50000);
        EXPECT_EQ(small.root().toObject().value("k").toString(), QStringLiteral("v"));
        // A failed parse closes each round, and the parses of the next round must still succeed
        // after it.
        EXPECT_FALSE(JsonDocument::tryParse("[1,"));
    }
}

// A document past the size whose buffers are asked for in huge pages reads the same in every
// form of its text: in place, copied for its padding, and a malformed end still fails.
TEST(JsonReader, LargeDocumentsReadTheSameInEveryForm) {
    JsonWriter w;
    w.beginArray();
    int count = 0;
    // Adds objects until the text holds at least 9 MiB (9,437,184 bytes); count then says how many
    // that took.
    while (w.size() < (size_t(9) << 20)) {
        w.beginObject();
        w.field("id", int64_t(count));
        w.field("title", QStringLiteral("Amélie – épisode %1 \"quoted\"").arg(count));
        w.field("rating", 7.5);
        w.key("tags").value(QStringList{QStringLiteral("a"), QStringLiteral("東京")});
        w.endObject();
        ++count;
    }
    w.endArray();
    const std::string text = w.take();
    std::string padded = text;
    // Leaves at least 256 bytes of spare capacity behind the text, which the exactly sized forms
    // do not promise.
    padded.reserve(text.size() + 256);
    // fromRawData does not copy, so text must stay alive and unchanged while bytes is in use.
    const QByteArray bytes = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
    std::vector<JsonDocument> docs;
    docs.push_back(JsonDocument::parse(std::string_view(text)));
    docs.push_back(JsonDocument::parse(padded));
    docs.push_back(JsonDocument::parse(bytes));
    for (const JsonDocument& doc : docs) {
        const JsonArray items = doc.root().toArray();
        ASSERT_EQ(items.size(), count);
        const JsonObject last = items.at(count - 1).toObject();
        EXPECT_EQ(last.requireInt("id"), count - 1);
        EXPECT_EQ(last.requireString("title"),
                  QStringLiteral("Amélie – épisode %1 \"quoted\"").arg(count - 1));
        // Writing the root back must give the input byte for byte, which covers member order,
        // number forms, escapes and non-ASCII text in all the objects.
        EXPECT_EQ(doc.root().toJsonText(), text);
    }
    // Only the closing bracket is missing, so the error can be found no earlier than the very end
    // of the text.
    const std::string cut = text.substr(0, text.size() - 1);
    EXPECT_THROW(JsonDocument::parse(std::string_view(cut)), JsonFormatError);
    EXPECT_FALSE(JsonDocument::tryParse(cut).has_value());
}
