/*
 * Writes JSON with JsonWriter and compares the exact text, reads literals through JsonDocument and
 * compares the values, then joins the two by parsing what the writer produced. The writer cases
 * fix number forms, escapes and commas; the reader cases fix how types, nulls, duplicates and
 * malformed text are handled. The round trip at the end depends on both halves agreeing on escapes
 * and on the digits of a double.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zelv;

TEST(JsonWriter, KeepsKeyOrderAndNumberForms) {
    JsonWriter w;
    w.beginObject();
    // The integer 3 and the double 3.0 get different texts, so a reader can tell their types apart
    // again. Keys stay in the order of the calls, not sorted.
    w.field("z", int64_t(3)).field("a", 3.0).field("m", 0.1).field("s", QStringLiteral("q\"\\\n\x01é"));
    w.key("list").beginArray().value(true).null().value(int64_t(-7)).endArray();
    w.key("empty").beginObject().endObject();
    w.endObject();
    EXPECT_EQ(w.text(), R"({"z":3,"a":3.0,"m":0.1,"s":"q\"\\\n\u0001é","list":[true,null,-7],"empty":{}})");
}

TEST(JsonWriter, DoubleTextMatchesEcmaScriptForms) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},   {-2.5, "-2.5"},     {1e21, "1e+21"},       {1e20, "100000000000000000000.0"},
        {1e-7, "1e-7"}, {1.5e-6, "0.0000015"}, {123.456, "123.456"}, {0.0, "0.0"},
        {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    // 1e20 is written out in full and 1e21 switches to an exponent; on the small side 1.5e-6 is
    // still plain and 1e-7 is not. Whole values without an exponent gain ".0".
    for (const auto& c : cases) EXPECT_EQ(jsonDoubleText(c.v).toStdString(), c.text) << c.text;
    JsonWriter w;
    // JSON has no form for NaN or infinity, so both become null and the array stays valid.
    w.beginArray().value(std::nan("")).value(INFINITY).endArray();
    EXPECT_EQ(w.text(), "[null,null]");
}

TEST(JsonWriter, EscapesLoneSurrogatesAndWritesPairsAsUtf8) {
    JsonWriter w;
    QString s;
    // The pair stands for 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which is F0 9F 98 80 in UTF-8.
    s.append(QChar(0xD83D)).append(QChar(0xDE00)); // one emoji
    s.append(QChar(0xD800));                       // lone high surrogate
    w.value(s);
    EXPECT_EQ(w.text(), "\"\xF0\x9F\x98\x80\\ud800\"");
}

TEST(JsonReader, IntegersStayIntegersAndRealsStayReals) {
    auto doc = JsonDocument::parse(R"({"i":3,"d":3.0,"big":18446744073709551615,"neg":-2.9})");
    auto o = doc.root().toObject();
    EXPECT_TRUE(o["i"].isInt());
    EXPECT_TRUE(o["d"].isDouble());
    EXPECT_EQ(o["d"].textForm(), QStringLiteral("3.0"));
    // The value lies above the int64_t range and is clamped, not wrapped.
    EXPECT_EQ(o["big"].toInt(), INT64_MAX);
    EXPECT_EQ(o["neg"].toInt(), -2); // truncated toward zero
    EXPECT_EQ(*o.optInt("neg"), -2);
}

TEST(JsonReader, LaterDuplicateKeyWins) {
    auto doc = JsonDocument::parse(R"({"a":1,"b":2,"a":3})");
    auto o = doc.root().toObject();
    EXPECT_EQ(o["a"].toInt(), 3);
    EXPECT_EQ(o.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(JsonReader, StrictReadersFailOnWrongTypeAndDefaultOnNull) {
    auto doc = JsonDocument::parse(R"({"s":"x","n":null,"num":"12","b":true})");
    auto o = doc.root().toObject();
    EXPECT_EQ(o.optString("s"), QStringLiteral("x"));
    EXPECT_FALSE(o.optString("n"));
    EXPECT_FALSE(o.optString("missing"));
    // Text that looks like a number still has the wrong type for a strict reader.
    EXPECT_THROW(o.optInt("num"), JsonFormatError);
    EXPECT_THROW(o.optString("b"), JsonFormatError);
    EXPECT_THROW(o.requireString("n"), JsonFormatError);
    EXPECT_EQ(o.intOr("n", 5), 5);
    try {
        o.optInt("num");
    } catch (const JsonFormatError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"num\"")));
    }
}

TEST(JsonReader, LenientReadersTryAliasesInOrder) {
    auto doc = JsonDocument::parse(R"({"a":"  ","b":" 42 ","c":7.9,"d":"1","e":"no","f":false,"g":12})");
    auto o = doc.root().toObject();
    // Blank text counts as absent, so the second alias answers.
    EXPECT_EQ(o.readString({"a", "b"}), QStringLiteral("42"));
    EXPECT_EQ(o.readString({"g"}), QStringLiteral("12"));
    EXPECT_EQ(o.readInt({"missing", "b"}), 42);
    EXPECT_EQ(o.readInt({"c"}), 7);
    EXPECT_EQ(o.readInt({"a"}), std::nullopt);
    EXPECT_EQ(o.readBool({"d"}), true);
    EXPECT_EQ(o.readBool({"e"}), false);
    EXPECT_EQ(o.readBool({"a", "f"}), false);
    EXPECT_EQ(o.readDouble({"b"}), 42.0);
}

TEST(JsonReader, TextFormOfEveryType) {
    auto doc = JsonDocument::parse(R"([null,true,false,12,1.5,"s",[1,2],{"k":"v"}])");
    auto a = doc.root().toArray();
    QStringList got;
    for (auto v : a) got << v.textForm();
    EXPECT_EQ(got, (QStringList{QStringLiteral("null"), QStringLiteral("true"), QStringLiteral("false"),
                                QStringLiteral("12"), QStringLiteral("1.5"), QStringLiteral("s"),
                                QStringLiteral("[1,2]"), QStringLiteral("{\"k\":\"v\"}")}));
    EXPECT_EQ(JsonValue().textForm(), QString());
}

TEST(JsonReader, MalformedInputIsAnErrorNotACrash) {
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "\xff\xfe", "nul"}) {
        EXPECT_THROW(JsonDocument::parse(std::string_view(bad)), JsonFormatError) << bad;
        QString err;
        // The same inputs through tryParse: no exception, but an empty result and a message.
        EXPECT_FALSE(JsonDocument::tryParse(bad, &err));
        EXPECT_FALSE(err.isEmpty());
    }
}

TEST(JsonReader, ValuesOfSeveralDocumentsStayValid) {
    auto d1 = JsonDocument::parse(R"({"x":"one"})");
    auto d2 = JsonDocument::parse(R"({"x":"two"})");
    EXPECT_EQ(d1.root().toObject()["x"].toString(), QStringLiteral("one"));
    EXPECT_EQ(d2.root().toObject()["x"].toString(), QStringLiteral("two"));
}

TEST(JsonRoundTrip, WriterOutputReadsBackEqual) {
    JsonWriter w;
    // 0.30000000000000004 is the double next to 0.3, so a writer that dropped its last digits
    // would read back as a different value; the test below therefore compares exactly.
    w.beginObject().field("t", QStringLiteral("Ünïcødé \"q\" \t")).field("r", 0.30000000000000004).endObject();
    auto doc = JsonDocument::parse(w.text());
    auto o = doc.root().toObject();
    EXPECT_EQ(o["t"].toString(), QStringLiteral("Ünïcødé \"q\" \t"));
    EXPECT_EQ(o["r"].toDouble(), 0.30000000000000004);
}
