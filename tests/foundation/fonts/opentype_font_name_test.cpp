/*
 * Builds small OpenType fonts in memory, byte by byte, and checks which family name
 * readOpenTypeFamilyName picks from them. The put helpers write big-endian numbers, nameTable
 * turns records into a name table, and fontBody wraps tables in a directory, so each case controls
 * counts, offsets and lengths exactly. The tests cover the ranking of records, damaged and
 * truncated input, font collections and decodeOpenTypeName on its own. The last one reads an
 * installed system font and is skipped when that font is absent.
 */
#include "foundation/fonts/opentype_font_name.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

constexpr uint16_t kWin = 3, kMac = 1, kUnicode = 0;
constexpr uint16_t kEnUs = 0x0409;

// High byte first, as OpenType stores numbers: 0x0409 becomes 04 09. Bits above the lowest 16 are
// dropped.
void put16(QByteArray& out, uint32_t v) {
    out.append(static_cast<char>(v >> 8 & 0xff));
    out.append(static_cast<char>(v & 0xff));
}
void put32(QByteArray& out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xffff);
}

// Works on UTF-16 code units, so a character beyond U+FFFF comes out as two surrogates, four bytes
// in all.
QByteArray utf16be(const QString& s) {
    QByteArray out;
    for (QChar c : s)
        put16(out, c.unicode());
    return out;
}

struct NameRecord {
    uint16_t platform = kWin;
    uint16_t encoding = 1;
    uint16_t language = kEnUs;
    uint16_t nameId = 1;
    QByteArray bytes{};
    // Replaces only the length written into the record, not the stored bytes, so a record can
    // claim more text than the table holds.
    std::optional<uint16_t> lengthOverride{};
};

NameRecord win(uint16_t nameId, const QString& name, uint16_t language = kEnUs) {
    return {.platform = kWin, .encoding = 1, .language = language, .nameId = nameId, .bytes = utf16be(name)};
}
NameRecord mac(uint16_t nameId, const QByteArray& name) {
    return {.platform = kMac, .encoding = 0, .language = 0, .nameId = nameId, .bytes = name};
}

QByteArray nameTable(const QList<NameRecord>& records) {
    QByteArray head, storage;
    put16(head, 0);
    put16(head, static_cast<uint32_t>(records.size()));
    // Strings begin after a 6-byte header and 12 bytes for each record, so with two records at 6 +
    // 24 = 30.
    put16(head, static_cast<uint32_t>(6 + 12 * records.size()));
    for (const auto& r : records) {
        put16(head, r.platform);
        put16(head, r.encoding);
        put16(head, r.language);
        put16(head, r.nameId);
        put16(head, r.lengthOverride.value_or(static_cast<uint16_t>(r.bytes.size())));
        // Offsets count from the start of the string storage. This one must be taken before the
        // append below, while the size still marks where this record's bytes will begin.
        put16(head, static_cast<uint32_t>(storage.size()));
        storage += r.bytes;
    }
    return head + storage;
}

// A table directory (at `base` within the final file) and its tables, laid out after it.
QByteArray fontBody(const QList<std::pair<QByteArray, QByteArray>>& tables, uint32_t base = 0) {
    QByteArray dir, data;
    put32(dir, 0x00010000);
    put16(dir, static_cast<uint32_t>(tables.size()));
    // The three search fields stay zero; the expected names must be found without them.
    put16(dir, 0);
    put16(dir, 0);
    put16(dir, 0);
    // Table offsets count from the start of the whole file, hence base. One table in a directory
    // at 20 has its data at 20 + 12 + 16 = 48.
    const uint32_t dataStart = base + 12 + 16 * static_cast<uint32_t>(tables.size());
    for (const auto& [tag, table] : tables) {
        dir += tag;
        put32(dir, 0);
        put32(dir, dataStart + static_cast<uint32_t>(data.size()));
        put32(dir, static_cast<uint32_t>(table.size()));
        data += table;
    }
    return dir + data;
}

// The head table comes first, so the name table has to be found by its tag. Its data starts at 12
// + 32 + 54 = 98.
QByteArray fontWithNames(const QList<NameRecord>& records) {
    return fontBody({{"head", QByteArray(54, '\0')}, {"name", nameTable(records)}});
}

} // namespace

TEST(OpenTypeFamilyName, BestRecordWins) {
    // Where a better record must win, the weaker one is listed first, so a reader that took the
    // first usable record would fail. The case with equal scores is the counterpart: there the
    // first must stay.
    const struct {
        const char* name;
        QList<NameRecord> records;
        std::optional<QString> expected;
    } cases[] = {
        {"typographic family before family", {win(1, u"Inter Display"_s), win(16, u"Inter"_s)}, u"Inter"_s},
        {"Windows Unicode before Mac Roman", {mac(1, "Mac Name"), win(1, u"Win Name"_s)}, u"Win Name"_s},
        {"equal scores keep the earlier", {win(1, u"First"_s), win(1, u"Second"_s)}, u"First"_s},
        {"US English before another language",
         {win(1, u"Deutsch"_s, 0x0407), win(1, u"English"_s)},
         u"English"_s},
        {"other name ids ignored", {win(4, u"Full Name"_s), win(2, u"Regular"_s)}, std::nullopt},
        {"blank names skipped", {win(16, u"  \u00a0"_s), win(1, u" Trimmed "_s)}, u"Trimmed"_s},
        {"odd UTF-16 length skipped",
         {NameRecord{.nameId = 16, .bytes = utf16be(u"Odd"_s) + QByteArray(1, 'x')}, win(1, u"Even"_s)},
         u"Even"_s},
        {"Windows symbol encoding not decoded",
         {NameRecord{.encoding = 0, .nameId = 16, .bytes = utf16be(u"Sym"_s)}},
         std::nullopt},
        {"Unicode platform decodes",
         {NameRecord{.platform = kUnicode, .encoding = 3, .nameId = 1, .bytes = utf16be(u"Uni"_s)}},
         u"Uni"_s},
        {"Mac bytes are Latin-1", {mac(1, "Caf\xe9")}, u"Caf\u00e9"_s},
        {"no records", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readOpenTypeFamilyName(fontWithNames(c.records)), c.expected) << c.name;
}

TEST(OpenTypeFamilyName, StringPastTheTableIsIgnored) {
    NameRecord broken = win(16, u"Broken"_s);
    // The text takes 12 bytes but the record claims 4000, which runs past the table. Name id 16
    // would otherwise win, so getting "Kept" shows that the bad record alone was dropped.
    broken.lengthOverride = 4000;
    EXPECT_EQ(readOpenTypeFamilyName(fontWithNames({broken, win(1, u"Kept"_s)})), u"Kept"_s);
}

TEST(OpenTypeFamilyName, MalformedInputGivesNone) {
    const QByteArray good = fontWithNames({win(1, u"Good"_s)});
    ASSERT_EQ(readOpenTypeFamilyName(good), u"Good"_s);

    // One byte short of the 12-byte font header.
    EXPECT_FALSE(readOpenTypeFamilyName(QByteArray(11, '\0')));
    EXPECT_FALSE(readOpenTypeFamilyName(QByteArray()));

    QByteArray tooManyTables = good;
    // Bytes 4 and 5 hold the table count. Fifty tables would need a directory of 12 + 50 * 16 =
    // 812 bytes, and this font has 124.
    tooManyTables[4] = 0;
    tooManyTables[5] = 50;
    EXPECT_FALSE(readOpenTypeFamilyName(tooManyTables));

    EXPECT_FALSE(readOpenTypeFamilyName(fontBody({{"head", QByteArray(54, '\0')}})));
    // The name table is found here, but it is one byte short of its own 6-byte header.
    EXPECT_FALSE(readOpenTypeFamilyName(fontBody({{"name", QByteArray(5, '\0')}})));

    // The name table claims more records than it holds.
    QByteArray table = nameTable({win(1, u"X"_s)});
    // This is the low byte of the record count. Nine records need 6 + 9 * 12 = 114 bytes, and the
    // table has 20.
    table[3] = 9;
    EXPECT_FALSE(readOpenTypeFamilyName(fontBody({{"name", table}})));

    // Every truncation of a valid font is read safely.
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_FALSE(readOpenTypeFamilyName(good.first(n))) << n;
}

TEST(OpenTypeFamilyName, CollectionsReadTheirFirstFont) {
    QByteArray ttc = "ttcf";
    put32(ttc, 0x00010000);
    put32(ttc, 2);
    put32(ttc, 20); // first font's directory
    put32(ttc, 0);  // second font (not read)
    // The collection header above is 20 bytes long: tag, version, count and two offsets. The same
    // 20 therefore serves as the first font's offset and as the base for its table offsets.
    ttc += fontBody({{"name", nameTable({win(1, u"Collected"_s)})}}, 20);
    EXPECT_EQ(readOpenTypeFamilyName(ttc), u"Collected"_s);

    QByteArray noFonts = "ttcf";
    put32(noFonts, 0x00010000);
    put32(noFonts, 0);
    put32(noFonts, 0);
    EXPECT_FALSE(readOpenTypeFamilyName(noFonts));

    QByteArray offsetPastEnd = ttc;
    // Changing the top byte turns the offset 20 into 0x7f000014, far past the end of the data.
    offsetPastEnd[12] = 0x7f;
    EXPECT_FALSE(readOpenTypeFamilyName(offsetPastEnd));
    for (qsizetype n = 0; n < ttc.size(); ++n)
        EXPECT_FALSE(readOpenTypeFamilyName(ttc.first(n))) << n;
}

TEST(OpenTypeFamilyName, DecodeName) {
    // The two code units are a surrogate pair and must join into a single character.
    EXPECT_EQ(decodeOpenTypeName(kWin, 10, QByteArray::fromHex("d83dde00")), u"\U0001F600"_s);
    EXPECT_EQ(decodeOpenTypeName(kWin, 1, QByteArray::fromHex("00410042")), u"AB"_s);
    EXPECT_FALSE(decodeOpenTypeName(kWin, 1, QByteArray()));
    EXPECT_FALSE(decodeOpenTypeName(kWin, 1, QByteArray::fromHex("004100")));
    // The bytes here and on the next line are valid UTF-16, so only the encoding or platform
    // number can be the cause of refusal.
    EXPECT_FALSE(decodeOpenTypeName(kWin, 2, QByteArray::fromHex("0041")));
    EXPECT_FALSE(decodeOpenTypeName(2, 0, QByteArray::fromHex("0041")));
    // The byte 0x80 passes through as U+0080, the Latin-1 reading.
    EXPECT_EQ(decodeOpenTypeName(kMac, 3, QByteArray("A\x80", 2)), u"A\u0080"_s);
}

TEST(OpenTypeFamilyName, SystemFont) {
    QFile f(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"_s);
    if (!f.open(QIODevice::ReadOnly)) GTEST_SKIP() << "DejaVu Sans is not installed";
    EXPECT_EQ(readOpenTypeFamilyName(f.readAll()), u"DejaVu Sans"_s);
}
