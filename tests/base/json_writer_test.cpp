/*
 * Checks the text JsonWriter produces: number forms, escapes, commas and large outputs. Escaping
 * is compared with a plain unit-by-unit reference, for UTF-8 values, for object keys and for the
 * UTF-16 routine in jsonbytes, so the three must agree with one another as well. Expected texts
 * are literals where they are short, while larger outputs are parsed again and sampled.
 */
#include "base/json.h"
#include "base/json_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace zelv;

TEST(JsonWriter, KeepsKeyOrderAndNumberForms) {
    JsonWriter w;
    w.beginObject();
    w.field("z", int64_t(3)).field("a", 3.0).field("m", 0.1).field("s", QStringLiteral("q\"\\\n\x01é"));
    // A container opened after key is that member's value, so it gets no comma of its own; commas
    // appear only between the elements inside.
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
        {1.0, "1.0"},         {-2.5, "-2.5"},
        {1e21, "1e+21"},      {1e20, "100000000000000000000.0"},
        {1e-7, "1e-7"},       {1.5e-6, "0.0000015"},
        {123.456, "123.456"}, {0.0, "0.0"},
        {5e-324, "5e-324"},   {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonDoubleText(c.v).toStdString(), c.text) << c.text;
    JsonWriter w;
    // Neither value can be written as a JSON number, and null keeps the element count right.
    w.beginArray().value(std::nan("")).value(INFINITY).endArray();
    EXPECT_EQ(w.text(), "[null,null]");
}

TEST(JsonWriter, EscapesLoneSurrogatesAndWritesPairsAsUtf8) {
    JsonWriter w;
    QString s;
    // Two UTF-16 units that form one character come out as four UTF-8 bytes, not as two escapes.
    s.append(QChar(0xD83D)).append(QChar(0xDE00)); // one emoji
    s.append(QChar(0xD800));                       // lone high surrogate
    w.value(s);
    EXPECT_EQ(w.text(), "\"\xF0\x9F\x98\x80\\ud800\"");
}

TEST(JsonRoundTrip, WriterOutputReadsBackEqual) {
    JsonWriter w;
    w.beginObject()
        .field("t", QStringLiteral("Ünïcødé \"q\" \t"))
        .field("r", 0.30000000000000004)
        .endObject();
    auto doc = JsonDocument::parse(w.text());
    auto o = doc.root().toObject();
    EXPECT_EQ(o["t"].toString(), QStringLiteral("Ünïcødé \"q\" \t"));
    // Exact equality is intended: the written digits must lead back to the same double.
    EXPECT_EQ(o["r"].toDouble(), 0.30000000000000004);
}

namespace {

// The escaping rules spelled out one unit at a time, to check the block-wise writer against.
std::string referenceEscaped(const QString& s) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        // These seven characters have short escapes; continue skips the general handling below the
        // switch.
        switch (c) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\b':
            out += "\\b";
            continue;
        case u'\f':
            out += "\\f";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        // A high surrogate counts as a pair only with a low one right behind it; the bounds check
        // keeps the last unit from reading past the end.
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate();
        if (c < 0x20 || (QChar::isSurrogate(c) && !pair)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(c >> shift) & 0xF];
        } else {
            // For a pair, mid takes both units from the old i, and the increment then skips the
            // low half so it is not handled again as a lone surrogate.
            const QString unit = pair ? s.mid(i++, 2) : QString(QChar(c));
            out += unit.toUtf8().toStdString();
        }
    }
    return out + "\"";
}

// The UTF-16 writer's form of s.
QString utf16Escaped(const QString& s) {
    // stringBound gives the room for a text of this many units before it is known how much needs
    // escaping, so putString16 can write without growing the buffer.
    std::u16string out(jsonbytes::stringBound(size_t(s.size())), u'\0');
    char16_t* const end = jsonbytes::putString16(out.data(), reinterpret_cast<const char16_t*>(s.constData()),
                                                 size_t(s.size()));
    // putString16 returns the end of what it wrote; the unused rest of the buffer is left out.
    return QString::fromUtf16(out.data(), end - out.data());
}

} // namespace

// Texts are copied in blocks of several units: put each kind of special character at every
// position of texts around the block sizes.
TEST(JsonWriter, EscapesSpecialCharactersAtEveryPosition) {
    // Mixes characters that need an escape with ones that must pass unchanged, such as 0x7F, "/"
    // and 0x80, and adds both kinds of lone surrogate and a full pair.
    const QString specials[] = {QStringLiteral("\""),   QStringLiteral("\\"), QStringLiteral("\n"),
                                QString(QChar(0x01)),   QString(QChar(0x1F)), QStringLiteral("é"),
                                QStringLiteral("中"),   QStringLiteral("😀"), QString(QChar(0xD800)),
                                QString(QChar(0xDC00)), QString(QChar(0x7F)), QStringLiteral("/"),
                                QString(QChar(0x80)),   QString(QChar(0xFF)), QStringLiteral(" ")};
    for (const QString& special : specials) {
        for (int length = 1; length <= 19; ++length) {
            for (int at = 0; at < length; ++at) {
                QString s(length, u'a');
                // Replaces one "a" by the special text. The emoji takes two units, so that text
                // becomes one unit longer than length.
                s.replace(at, 1, special);
                JsonWriter w;
                w.value(s);
                ASSERT_EQ(w.text(), referenceEscaped(s)) << "length " << length << " at " << at;
                // The UTF-16 form is the same text.
                ASSERT_EQ(utf16Escaped(s), QString::fromStdString(referenceEscaped(s)))
                    << "length " << length << " at " << at;
                // Object keys and UTF-8 values take the same escapes (UTF-8 bytes pass as they are).
                const QByteArray utf8 = s.toUtf8();
                // Lone surrogates are left out because toUtf8 cannot represent them, so the key
                // would no longer be the same text. The size check lets the emoji through, whose
                // first unit is a surrogate too.
                if (!QChar::isSurrogate(special.at(0).unicode()) || special.size() == 2) {
                    JsonWriter k;
                    k.beginObject()
                        .key(std::string_view(utf8.constData(), size_t(utf8.size())))
                        .value(true)
                        .endObject();
                    ASSERT_EQ(k.text(), "{" + referenceEscaped(s) + ":true}")
                        << "length " << length << " at " << at;
                }
            }
        }
    }
    JsonWriter empty;
    // A null QString and an empty view are both written as "", and two values at the top level
    // follow without a comma, hence four quotes.
    empty.value(QString()).value(std::string_view());
    EXPECT_EQ(empty.text(), "\"\"\"\"");
    EXPECT_EQ(utf16Escaped(QString()), QStringLiteral("\"\""));
}

TEST(JsonWriter, CommasFollowTheNesting) {
    JsonWriter w;
    w.beginArray();
    w.beginObject().endObject();
    w.beginArray().endArray();
    // Closing an inner container must bring back the comma state of the outer one: the 1 needs a
    // comma before [2,3], and "b" needs one after the whole array.
    w.beginObject().key("a").beginArray().value(1).beginArray().value(2).value(3).endArray().endArray();
    w.key("b").beginObject().key("c").null().endObject().field("d", QStringLiteral("e")).endObject();
    w.value(false);
    w.endArray();
    EXPECT_EQ(w.text(), R"([{},[],{"a":[1,[2,3]],"b":{"c":null},"d":"e"},false])");
    // Values at the top level follow one another without commas, as a stream of values.
    EXPECT_FALSE(w.take().empty());
    // The same writer is used again after take, and only the new values show in its text.
    w.beginObject().endObject();
    w.value(1);
    EXPECT_EQ(w.text(), "{}1");
}

// Past a megabyte the buffer grows in larger steps; what was written stays as it was.
TEST(JsonWriter, LargeDocumentsStayIntact) {
    JsonWriter w;
    w.beginArray();
    for (int i = 0; i < 60000; ++i)
        w.beginObject().field("n", int64_t(i)).field("s", QStringLiteral("text %1 é").arg(i)).endObject();
    w.endArray();
    // Makes sure the text really passed 1 MiB (1,048,576 bytes); otherwise the larger growth steps
    // would not be reached.
    ASSERT_GT(w.size(), size_t(1) << 20);
    const JsonDocument doc = JsonDocument::parse(w.text());
    const JsonArray arr = doc.root().toArray();
    ASSERT_EQ(arr.size(), 60000);
    // Samples both ends and the middle, so text written before the buffer grew is checked along
    // with text written after.
    for (int i : {0, 1, 29999, 59999}) {
        const JsonObject o = arr.at(i).toObject();
        EXPECT_EQ(o.value("n").toInt(), i);
        EXPECT_EQ(o.value("s").toString(), QStringLiteral("text %1 é").arg(i));
    }
}
