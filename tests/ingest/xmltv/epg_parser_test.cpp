/*
 * Checks the parser without a database, in the order a guide passes through it: bytes are inflated
 * and decoded to text, the XML is read, dates become UTC milliseconds, and rows come out by start
 * or in the store's order. Small documents written inline cover the rules for bad dates, blank
 * fields, encodings and outside text. Generated ones cover the limits on inflation and the sorting
 * of large guides. Where the order is the point, the expected rows are built with a stable sort
 * and compared whole.
 */
#include "ingest/xmltv/epg_parser.h"

#include "support/gzip_test.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// These cases compress at the best ratio.
QByteArray gzip(const QByteArray& in) {
    return test::gzip(in, Z_BEST_COMPRESSION);
}

// The arguments are UTC; DateTime counts microseconds, while the parser's dates are in
// milliseconds.
int64_t utcMs(int y, int mo, int d, int h, int mi, int s) {
    return DateTime::utc(y, mo, d, h, mi, s).micros() / 1000;
}

// Five programmes, three of them usable. One has no start and one a stop of eight digits, so both
// are dropped. The others mix padded ids, a blank name before the real one, markup inside a title,
// a second title and a blank icon before a good one, so that each fallback is used at least once.
const QByteArray kGuide = R"(<?xml version="1.0" encoding="UTF-8"?>
<tv>
  <channel id=" tf1.fr "><display-name> </display-name><display-name>TF1 &amp; Co</display-name></channel>
  <channel id="m6.fr"><display-name>M6</display-name></channel>
  <channel id=""><display-name>Nobody</display-name></channel>
  <programme channel="m6.fr" start="20240301140000 +0100" stop="20240301150000 +0100">
    <title lang="fr">Later <b>show</b></title><title>Second title</title>
    <desc> A description </desc>
    <icon src=" "/><icon src=" http://img.test/a.png "/>
  </programme>
  <programme channel="tf1.fr" start="20240301110000 +0000" stop="20240301120000 +0000"/>
  <programme channel="tf1.fr" start="20240301110000" stop="20240301"><title>No end</title></programme>
  <programme channel="tf1.fr" stop="20240301120000"><title>No start</title></programme>
  <programme channel="tf1.fr" start="20240301120000" stop="20240301130000"><title></title></programme>
</tv>
)";

// The offset is taken off the written time to reach UTC: 12:00 at +0100 is 11:00, and 12:00 at
// -0130 is 13:30. An incomplete offset such as "+01" or a zone name does not spoil the date; the
// time is then read as UTC.
TEST(XmltvDate, OffsetsAndCarries) {
    struct Case {
        const char* text;
        // Empty when the text must be refused, as with twelve digits or a letter among the
        // fourteen.
        std::optional<int64_t> ms;
    };
    // The carry works on several fields at once. February 30 in a leap year is March 1, and hour
    // 25 moves it on to March 2 at 01:00.
    const Case cases[] = {
        {"20240301120000 +0100", utcMs(2024, 3, 1, 11, 0, 0)},
        {"20240301120000 -0130", utcMs(2024, 3, 1, 13, 30, 0)},
        {"20240301120000 +01:00", utcMs(2024, 3, 1, 11, 0, 0)},
        {"20240301120000+0100", utcMs(2024, 3, 1, 11, 0, 0)},
        {"20240301120000-01:30", utcMs(2024, 3, 1, 13, 30, 0)},
        {"  20240301120000   +0200  ", utcMs(2024, 3, 1, 10, 0, 0)},
        {"20240301120000", utcMs(2024, 3, 1, 12, 0, 0)},
        {"20240301120000 UTC", utcMs(2024, 3, 1, 12, 0, 0)},
        {"20240301120000 +01", utcMs(2024, 3, 1, 12, 0, 0)},
        // Fields past their range carry over: month 13 is January of the next year.
        {"20241301120000", utcMs(2025, 1, 1, 12, 0, 0)},
        {"20240230250000", utcMs(2024, 3, 2, 1, 0, 0)},
        {"202403011200", std::nullopt},
        {"2024030112000x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EpgParser::parseXmltvDateMs(QString::fromLatin1(c.text)), c.ms) << c.text;
}

TEST(XmltvParse, ProgrammesAndChannels) {
    const EpgParseResult r = EpgParser::parseDocument(decodeEpgResponseBody(kGuide));
    // An assertion, not an expectation, because the lines below index the list.
    ASSERT_EQ(r.programs.size(), 3);
    // By start: the programme without title, the empty title, then the +0100 one.
    EXPECT_EQ(r.programs[0].title(), u"Program"_s);
    // A missing title element gives the placeholder "Program", while an element that is present
    // but empty keeps its empty title.
    EXPECT_EQ(r.programs[0].channelId(), u"tf1.fr"_s);
    EXPECT_EQ(r.programs[0].description(), std::nullopt);
    EXPECT_EQ(r.programs[1].title(), u""_s);
    EXPECT_EQ(r.programs[1].start().micros() / 1000, utcMs(2024, 3, 1, 12, 0, 0));
    // Written last in time but first in the document: 14:00 at +0100 is 13:00 UTC, after the other
    // two at 11:00 and 12:00.
    const EpgProgram& m6 = r.programs[2];
    EXPECT_EQ(m6.channelId(), u"m6.fr"_s);
    // The text inside nested markup is kept and the second title is ignored.
    EXPECT_EQ(m6.title(), u"Later show"_s);
    EXPECT_EQ(m6.description(), u"A description"_s);
    EXPECT_EQ(m6.imageUrl(), u"http://img.test/a.png"_s);
    EXPECT_EQ(m6.start().micros() / 1000, utcMs(2024, 3, 1, 13, 0, 0));
    EXPECT_EQ(m6.end().micros() / 1000, utcMs(2024, 3, 1, 14, 0, 0));
    // Ids are trimmed, so " tf1.fr " matches its programmes. The blank display name gives way to
    // the next one, and the channel with an empty id leaves no entry.
    EXPECT_EQ(r.channelNames, (QHash<QString, QString>{{u"tf1.fr"_s, u"TF1 & Co"_s}, {u"m6.fr"_s, u"M6"_s}}));
}

TEST(XmltvParse, DocumentTypesAndEncodings) {
    // The accented letter is written as its two UTF-8 bytes, so a body decoded with the wrong
    // encoding shows up in the channel name.
    const QByteArray body = "<tv><channel id=\"a\"><display-name>Caf\xc3\xa9</display-name></channel>"
                            "<programme channel=\"a\" start=\"20240101000000\" stop=\"20240101010000\">"
                            "<title>News &amp; more</title></programme></tv>";
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> encoding;
        std::optional<QString> url;
    };
    // The same document with the letter as the single byte 0xE9. That is not valid UTF-8 here, so
    // the case passes only if the XML declaration's encoding is obeyed.
    QByteArray latin1 = body;
    latin1.replace("Caf\xc3\xa9", "Caf\xe9");
    // The declared encoding and the file name are hints; the bytes decide. Gzip is recognised
    // without either hint, and plain XML is still read when a header or a .gz name says otherwise.
    const Case cases[] = {
        {"plain", body, {}, {}},
        {"a SYSTEM id", "<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n" + body, {}, {}},
        {"an internal subset",
         "<!DOCTYPE tv [\n<!ELEMENT tv (channel*)>\n<!ENTITY boom \"x\">\n]>\n" + body,
         {},
         {}},
        {"a UTF-8 BOM", "\xEF\xBB\xBF" + body, {}, {}},
        {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + latin1, {}, {}},
        {"gzip without any header", gzip(body), {}, {}},
        {"gzip by its content encoding", gzip(body), u"gzip"_s, {}},
        {"XML although the server says gzip", "\n  " + body, u"gzip"_s, {}},
        {"a .gz name over plain XML", body, {}, u"http://guide.test/epg.xml.gz?x=1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EpgParseResult r = EpgParser::parseDocument(decodeEpgResponseBody(c.bytes, c.encoding, c.url));
        ASSERT_EQ(r.programs.size(), 1);
        EXPECT_EQ(r.programs[0].title(), u"News & more"_s);
        EXPECT_EQ(r.channelNames.value(u"a"_s), u"Caf\u00e9"_s);
    }
    // Nothing an internal subset declares is expanded.
    const EpgParseResult kept = EpgParser::parseDocument(decodeEpgResponseBody(
        "<!DOCTYPE tv [<!ENTITY boom \"BOOM\">]><tv><programme channel=\"a\" start=\"20240101000000\" "
        "stop=\"20240101010000\"><title>&boom;</title></programme></tv>"));
    ASSERT_EQ(kept.programs.size(), 1);
    // The programme itself must survive the unexpanded entity; what the title holds instead is
    // left open.
    EXPECT_FALSE(kept.programs[0].title().contains(u"BOOM"));
}

TEST(XmltvParse, BadInputFailsClearly) {
    // Gzip that does not inflate, a .gz path over bytes that are neither.
    EXPECT_THROW(decodeEpgResponseBody("\x1f\x8b\x08garbage"), EpgParseError);
    // The name promises gzip and the bytes are neither gzip nor XML, so decoding fails here
    // instead of handing the words on to the XML parser.
    EXPECT_THROW(decodeEpgResponseBody("not a guide", std::nullopt, u"http://guide.test/epg.gz"_s),
                 EpgParseError);
    EXPECT_THROW(EpgParser::parseRows("<tv><programme></tv>"), EpgParseError);
    EXPECT_THROW(EpgParser::parseRows("plain words"), EpgParseError);
    // Empty input is an error too, not a guide with no programmes.
    EXPECT_THROW(EpgParser::parseRows(QByteArray()), EpgParseError);
    // A small gzip that inflates past the cap stops at the cap.
    const QByteArray bomb = gzip("<tv>" + QByteArray(4 << 20, ' ') + "</tv>");
    EXPECT_LT(bomb.size(), 64 * 1024);
    EpgParseLimits limits;
    limits.maxInflatedBytes = 1 << 20;
    EXPECT_THROW(decodeEpgResponseBody(bomb, std::nullopt, std::nullopt, limits), EpgTooLargeError);
    // The default limits accept the same bytes, which shows that the smaller cap caused the
    // failure above. The 9 extra bytes are the two tags, "<tv>" with 4 and "</tv>" with 5.
    EXPECT_EQ(decodeEpgResponseBody(bomb).size(), (4 << 20) + 9);
    // A file in an encoding that can't be read says which, whatever its bytes would parse to.
    const auto utf16 = [&](const QByteArray& text, bool le) {
        QByteArray out;
        for (char c : text)
            out += le ? QByteArray(1, c) + '\0' : QByteArray(1, '\0') + c;
        return out;
    };
    const QByteArray guide = "<tv><programme channel=\"a\" start=\"20240101000000\" "
                             "stop=\"20240101010000\"><title>T</title></programme></tv>";
    struct Unreadable {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    // The UTF-32 LE mark FF FE 00 00 begins with the UTF-16 LE mark FF FE, so the longer one has
    // to be tested first. The marks are built with an explicit length of 4 because conversion from
    // a C string would stop at the first zero byte.
    const Unreadable unreadable[] = {
        {"UTF-32 LE with its mark", QByteArray("\xFF\xFE\x00\x00", 4) + utf16(guide, true) + '\0', "UTF-32"},
        {"UTF-32 BE with its mark", QByteArray("\x00\x00\xFE\xFF", 4) + utf16(guide, false), "UTF-32"},
        {"UTF-16 LE without a mark", utf16(guide, true), "UTF-16 without a byte-order mark"},
        {"UTF-16 BE without a mark", utf16(guide, false), "UTF-16 without a byte-order mark"},
        {"UTF-16 LE cut inside a character", "\xFF\xFE" + utf16(guide, true) + 'x', "not valid UTF-16 LE"},
        {"UTF-16 BE with a lone surrogate", "\xFE\xFF" + utf16(guide, false) + QByteArray("\xD8\x00", 2),
         "not valid UTF-16 BE"},
    };
    for (const Unreadable& c : unreadable) {
        SCOPED_TRACE(c.name);
        try {
            decodeEpgResponseBody(c.bytes);
            // Unlike FAIL, this does not return, so the remaining encodings are still tried after
            // one fails.
            ADD_FAILURE() << "decoded";
        } catch (const EpgParseError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.says))) << e.message().toStdString();
        }
    }
    // With their marks, both UTF-16 orders read.
    for (bool le : {true, false}) {
        // The same text that was refused above without a mark; the two leading bytes alone settle
        // the byte order.
        const QByteArray marked = (le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) + utf16(guide, le);
        ASSERT_EQ(EpgParser::parseDocument(decodeEpgResponseBody(marked)).programs.size(), 1) << le;
    }
    // Malformed UTF-8 is replaced, never fatal.
    const EpgParseResult r = EpgParser::parseDocument("<tv><channel id=\"a\"><display-name>A\xff"
                                                      "B</display-name></channel></tv>");
    // The literal is split after \xff because a hex escape takes as many hex digits as follow, and
    // the B would be read as one of them.
    EXPECT_EQ(r.channelNames.value(u"a"_s), u"A\ufffdB"_s);
    // Titles too; well-formed ones of every width decode as they are, trimmed.
    const XmltvParse titles = EpgParser::parseRows(
        "<tv><programme channel=\"a\" start=\"20240101000000\" stop=\"20240101010000\"><title> A\xff"
        "B </title></programme><programme channel=\"a\" start=\"20240101010000\" stop=\"20240101020000\">"
        "<title>Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 long enough to pass eight "
        "bytes</title></programme></tv>");
    ASSERT_EQ(titles.programs.size(), 2);
    EXPECT_EQ(titles.programs[0].title, u"A\ufffdB"_s);
    // The title holds sequences of one, two, three and four bytes, so a slip in any width would
    // change the comparison.
    EXPECT_EQ(titles.programs[1].title,
              QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 long enough to pass eight bytes"));
}

// A hostile guide's texts are bounded as the rows are made, and its pictures are addresses to
// fetch, never to open.
TEST(XmltvParse, OutsideTextsAreBoundedAndIconsSafe) {
    // Both texts are well past their bounds: 5000 characters against 1024 for a title, and 20000
    // against 16384 for a description.
    const QByteArray longTitle(5000, 'T');
    const QByteArray longDesc(20000, 'd');
    // Control characters are scattered through the texts to see which are removed. \x01, \x02 and
    // \x07 vanish, the tab in the channel name becomes a space, and the newline in the description
    // stays. Where a letter after an escape is also a hex digit, the literal is split to end the
    // escape.
    const QByteArray doc = "<tv><channel id=\"a\"><display-name>Ch\x01"
                           "an\tnel " +
                           QByteArray(3000, 'n') +
                           "</display-name></channel>"
                           "<programme channel=\"a\" start=\"20240101000000\" stop=\"20240101010000\">"
                           "<title>" +
                           longTitle + "</title><desc>line one\nline\x02 two" + longDesc +
                           "</desc><icon src=\"javascript:alert(1)\"/></programme>"
                           "<programme channel=\"a\" start=\"20240101010000\" stop=\"20240101020000\">"
                           "<title>A\x07"
                           "B</title><icon src=\"file:///etc/passwd\"/></programme>"
                           "<programme channel=\"a\" start=\"20240101020000\" stop=\"20240101030000\">"
                           "<title>C</title><icon src=\"https://img.test/c.png\"/></programme></tv>";
    const XmltvParse r = EpgParser::parseRows(doc);
    ASSERT_EQ(r.programs.size(), 3);
    EXPECT_EQ(r.programs[0].title, QString(1024, u'T'));
    ASSERT_TRUE(r.programs[0].description);
    EXPECT_EQ(r.programs[0].description->size(), 16384);
    // The prefix shows that the control character is gone and the line break kept; the cut comes
    // off the end.
    EXPECT_TRUE(r.programs[0].description->startsWith(u"line one\nline two"_s));
    // A picture with another scheme is dropped on its own, and its programme is still kept. The
    // https address of the third programme passes, as an http one does in the guide at the top.
    EXPECT_FALSE(r.programs[0].imageUrl);
    EXPECT_EQ(r.programs[1].title, u"AB"_s);
    EXPECT_FALSE(r.programs[1].imageUrl);
    EXPECT_EQ(r.programs[2].imageUrl, u"https://img.test/c.png"_s);
    const EpgParseResult names = EpgParser::parseDocument(doc);
    const QString name = names.channelNames.value(u"a"_s);
    // Channel names share the bound of 1024, here checked through parseDocument on the same bytes.
    EXPECT_EQ(name.size(), 1024);
    EXPECT_TRUE(name.startsWith(u"Chan nel nnn"_s)) << name.left(20).toStdString();
}

// The inflated guide grows by exact reservations in bounded steps, so a bomb never holds much
// more than the cap, whatever its trailer claims, and a guide no more than it needs.
TEST(XmltvParse, InflationReservesInBoundedSteps) {
    constexpr int64_t kMiB = int64_t(1) << 20;
    // The last four bytes of a gzip member give its uncompressed size modulo 2^32, lowest byte
    // first; a size of 100 is written as 64 00 00 00. Changing them makes the size hint lie
    // without touching the compressed data.
    auto withTrailerSize = [](QByteArray gz, uint32_t size) {
        for (int i = 0; i < 4; ++i)
            gz[gz.size() - 4 + i] = char((size >> (8 * i)) & 0xFF);
        return gz;
    };
    const QByteArray bombText(24 * kMiB, ' ');
    // Just over 6 MiB: larger than one growth step, and far below the 64 MiB cap used for the
    // guides.
    const QByteArray guideText = "<tv>" + QByteArray(6 * kMiB, 'x') + "</tv>";
    struct Case {
        const char* name;
        QByteArray gz;
        int64_t cap;
        std::optional<qsizetype> size; // none: too large
    };
    // The two false trailers cover both sides of the hint. A claim of 100 bytes is far too small,
    // and one of 3 MiB lies under the 4 MiB cap, so the claim gives no reason to refuse and the
    // real output has to be measured.
    const Case cases[] = {
        {"a bomb", gzip(bombText), 4 * kMiB, std::nullopt},
        {"a bomb that claims to be small", withTrailerSize(gzip(bombText), 100), 4 * kMiB, std::nullopt},
        {"a bomb that claims to fit", withTrailerSize(gzip(bombText), uint32_t(3 * kMiB)), 4 * kMiB,
         std::nullopt},
        {"a guide", gzip(guideText), 64 * kMiB, guideText.size()},
        // The hint is the last member's size: here nothing, so the buffer grows by steps.
        {"a guide and an empty member", gzip(guideText) + gzip(QByteArray()), 64 * kMiB, guideText.size()},
        {"a guide in two members", gzip(guideText.left(kMiB)) + gzip(guideText.mid(kMiB)), 64 * kMiB,
         guideText.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<int64_t> reserved;
        // Records each capacity as it is reserved, so growth can be checked even when the
        // inflation ends in an exception.
        auto note = [&reserved](int64_t capacity) { reserved.append(capacity); };
        QByteArray out;
        if (c.size) {
            out = inflateGzip(c.gz, c.cap, note);
            EXPECT_EQ(out, guideText);
        } else {
            EXPECT_THROW(inflateGzip(c.gz, c.cap, note), EpgTooLargeError);
        }
        // Guards reserved.last() below, and keeps the loop from passing without having checked
        // anything.
        ASSERT_FALSE(reserved.isEmpty());
        const int64_t needed = c.size ? int64_t(*c.size) : c.cap;
        for (qsizetype i = 0; i < reserved.size(); ++i) {
            // One byte beyond the cap is allowed, in line with the exact reservation at the end of
            // this test, which is also the size plus one.
            EXPECT_LE(reserved[i], c.cap + 1);
            // After a reservation of up to 8 MiB the next may add at most 1 MiB; beyond that the
            // step is an eighth, so 16 MiB may grow by 2 MiB.
            if (i > 0) EXPECT_LE(reserved[i] - reserved[i - 1], std::max(kMiB, reserved[i - 1] / 8));
        }
        // Never far past what the text needs, or past the cap for a bomb.
        EXPECT_LE(double(reserved.last()), 1.25 * double(needed));
    }
    // A trailer that tells the truth: one reservation of the exact size.
    QList<int64_t> reserved;
    inflateGzip(gzip(guideText), 64 * kMiB, [&reserved](int64_t capacity) { reserved.append(capacity); });
    // The guide is 6 * 1048576 + 9 = 6291465 bytes, so the one reservation is 6291466.
    EXPECT_EQ(reserved, QList<int64_t>{guideText.size() + 1});
}

TEST(XmltvParse, Utf16LengthCountsCodeUnits) {
    EXPECT_EQ(utf16LengthOfUtf8("abc"), 3);
    // The first character takes two bytes and the second three, but each is one UTF-16 unit. The
    // four-byte character below needs a surrogate pair and so counts as two.
    EXPECT_EQ(utf16LengthOfUtf8("\xc3\xa9\xe2\x82\xac"), 2);
    EXPECT_EQ(utf16LengthOfUtf8("\xf0\x9f\x98\x80"), 2);
    // Across the blocks it counts in.
    const QByteArray mixed = QByteArray("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80").repeated(300000);
    EXPECT_EQ(utf16LengthOfUtf8(mixed), QString::fromUtf8(mixed).size());
}

// A guide of some megabytes (parsed in its own node arena), twice on one thread in either order,
// and a broken one between: the same programmes each time.
TEST(XmltvParse, LargeGuidesInEitherOrder) {
    QByteArray doc = "<tv>";
    constexpr int kCount = 20000;
    for (int i = 0; i < kCount; ++i) {
        // Ten programmes share each hour, so 20000 of them span 2000 hours. QDateTime does the
        // calendar work across the months.
        const int hour = i / 10;
        const QByteArray start = QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC)
                                     .addSecs(int64_t(hour) * 3600)
                                     .toString(u"yyyyMMddHHmmss"_s)
                                     .toUtf8();
        // Channels in descending order within each hour, one padded.
        const QByteArray channel =
            i % 10 == 3 ? QByteArray(" c6 ") : QByteArray("c" + QByteArray::number(9 - i % 10));
        // The stop equals the start, and the full count below shows that a programme of no length
        // is kept.
        doc += "<programme channel=\"" + channel + "\" start=\"" + start + " +0000\" stop=\"" + start +
               " +0000\"><title>T" + QByteArray::number(i) + "</title><desc>" + QByteArray(120, 'd') +
               "</desc></programme>\n";
    }
    doc += "</tv>";
    // Keeps the test honest about its size: if the programmes were made shorter, the document
    // might no longer take the path for large guides.
    ASSERT_GT(doc.size(), 2 << 20);

    const XmltvParse byStart = EpgParser::parseRows(doc);
    // Cutting 40 bytes removes the closing tags and a little of the last description, so the parse
    // fails only near the end, after nearly the whole guide has been read. The next parse must not
    // be affected by it.
    EXPECT_THROW(EpgParser::parseRows(doc.left(doc.size() - 40)), EpgParseError);
    const XmltvParse forStore = EpgParser::parseRows(doc, EpgRowOrder::ForStore);
    ASSERT_EQ(byStart.programs.size(), kCount);
    // The order by start leaves channel ids as written; trimming belongs to the store order, so
    // the expected rows are trimmed before sorting.
    EXPECT_EQ(byStart.programs[3].channelId, u" c6 "_s);
    EXPECT_EQ(byStart.programs.last().title, u"T19999"_s);
    EXPECT_EQ(byStart.programs.last().description, QString(120, u'd'));

    QList<EpgProgramRow> expected = byStart.programs;
    for (EpgProgramRow& r : expected)
        r.channelId = r.channelId.trimmed();
    // Stability keeps document order for rows with an equal channel and start. Comparing QStrings
    // by UTF-16 unit is enough here because the ids are ASCII.
    std::stable_sort(expected.begin(), expected.end(), [](const EpgProgramRow& a, const EpgProgramRow& b) {
        return a.channelId != b.channelId ? a.channelId < b.channelId : a.startMs < b.startMs;
    });
    EXPECT_EQ(forStore.programs, expected);
    // Each channel has 2000 rows, one per hour, and the number falls as the position within the
    // hour rises. Position 9 is c0, so T9 leads; position 8 is c1 and starts at index 2000; c3 is
    // position 6 and starts at 6000, with its next hour, T16, right after.
    EXPECT_EQ(forStore.programs.first().title, u"T9"_s); // c0 of the first hour
    EXPECT_EQ(forStore.programs[2000].title, u"T8"_s);   // c1
    EXPECT_EQ(forStore.programs[6000].title, u"T6"_s);   // c3 before " c6 "
    EXPECT_EQ(forStore.programs[6001].title, u"T16"_s);
}

// The store's order is a stable sort by channel (code points) and start, whatever the document's
// order: channels interleaved, starts going back within one channel, equal starts, a title
// written twice with other blanks, ids outside the BMP.
TEST(XmltvParse, StoreOrderIsAStableSortByChannelAndStart) {
    struct Programme {
        const char* channel;
        int hour;
        const char* title;
    };
    // The third guide separates code points from UTF-16 units: U+1F4FA starts with the surrogate
    // 0xD83D, below U+FF41 by unit but above it by code point, so "fw" must come first. The fourth
    // is already in order and must come out unchanged.
    const std::vector<std::vector<Programme>> docs = {
        {{"b", 1, "B1"}, {"a", 2, "A2"}, {"b", 0, "B0"}, {"a", 2, " A2 again "}, {"a", 1, "A1"}},
        {{"c10", 0, "x"}, {"c2", 0, "y"}, {"c1", 3, "z"}, {"c1", 1, "z"}, {" c2", 0, " y"}},
        {{"\xf0\x9f\x93\xba", 1, "tv"}, {"\xef\xbd\x81", 0, "fw"}, {"\xf0\x9f\x93\xba", 0, "tv"}},
        {{"a", 0, "sorted"}, {"a", 1, "sorted"}, {"b", 0, "sorted"}},
    };
    for (const auto& programmes : docs) {
        QByteArray doc = "<tv>";
        for (const Programme& p : programmes) {
            // The hour fills a single digit, so the tables must stay within 0 to 9.
            const QByteArray start = QByteArray("202403010") + QByteArray::number(p.hour) + "0000 +0000";
            doc += "<programme channel=\"" + QByteArray(p.channel) + "\" start=\"" + start + "\" stop=\"" +
                   start + "\"><title>" + QByteArray(p.title) + "</title></programme>";
        }
        doc += "</tv>";
        SCOPED_TRACE(doc.toStdString());
        QList<EpgProgramRow> inDocument;
        for (const Programme& p : programmes) {
            // Dereferenced without a check, which holds because the text built here has fourteen
            // digits and a full offset. Rows are written with the trimmed id and title that the
            // parser is expected to produce.
            const int64_t start = *EpgParser::parseXmltvDateMs(
                QString(u"202403010"_s + QString::number(p.hour) + u"0000 +0000"_s));
            inDocument.append(EpgProgramRow{.channelId = QString::fromUtf8(p.channel).trimmed(),
                                            .startMs = start,
                                            .endMs = start,
                                            .title = QString::fromUtf8(p.title).trimmed()});
        }
        // Sorts with the program's own comparison, so this test pins that the parser agrees with
        // it. The ingest test spells out an expected order in plain rows.
        std::stable_sort(inDocument.begin(), inDocument.end(), epgRowBefore);
        EXPECT_EQ(EpgParser::parseRows(doc, EpgRowOrder::ForStore).programs, inDocument);
        // Together with the equality above, this shows that the parser drops no duplicates: in the
        // second guide "y" and " y" on c2 become identical after trimming, and both stay.
        EXPECT_EQ(inDocument.size(), qsizetype(programmes.size()));
    }
}

} // namespace
} // namespace zelv
