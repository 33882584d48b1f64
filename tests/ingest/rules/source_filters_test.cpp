/*
 * Checks the source filter: a list of source ids that can be stored as one text, cleaned against
 * the known sources, toggled, stamped and shown as a chip label. An empty list stands for no
 * filter, which is why it encodes to an empty text, has stamp 0 and is labelled "All". Stored text
 * and stamp ignore the order of the ids, while cleaning and toggling keep it.
 */
#include "ingest/rules/source_filters.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}
QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items)
        out.append(q(s));
    return out;
}
const QString kSep = QString(QChar(kSourceSelectionSeparator));

} // namespace

// Encoding drops empty ids and sorts by code unit, so "B" comes before "a" and "é" after "b".
// Decoding keeps the first of repeated ids and skips empty pieces, but does not trim, as " a " and
// "a" are different ids.
TEST(SourceSelection, EncodeAndDecode) {
    EXPECT_EQ(encodeSourceSelection(list({"b", "a", ""})), q("a") + kSep + q("b"));
    EXPECT_EQ(encodeSourceSelection({}), QString());
    EXPECT_EQ(encodeSourceSelection(list({"b", "B", "é", "a"})),
              q("B") + kSep + q("a") + kSep + q("b") + kSep + q("é"));

    struct Case {
        std::optional<QString> text;
        QStringList expected;
    };
    const Case cases[] = {
        {q("a") + kSep + kSep + q("b") + kSep + q("a"), list({"a", "b"})},
        {q(""), {}},
        {std::nullopt, {}},
        {kSep, {}},
        {q("x"), list({"x"})},
        {q(" a ") + kSep + q("a"), list({" a ", "a"})}, // ids are taken as they are
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeSourceSelection(c.text), c.expected);

    // A round trip keeps the ids but not their order, since encoding sorts them.
    const QStringList round = decodeSourceSelection(encodeSourceSelection(list({"src-2", "src-1"})));
    EXPECT_EQ(round, list({"src-1", "src-2"}));
}

TEST(SourceSelection, NormalizeAndToggle) {
    // The order comes from the selection, not from the known ids: c stays before a, while the
    // empty and the unknown id go.
    EXPECT_EQ(normalizeSourceSelection(list({"c", "", "a", "gone"}), {q("a"), q("c")}), list({"c", "a"}));
    EXPECT_EQ(normalizeSourceSelection(list({"a"}), {}), QStringList());

    struct Case {
        QStringList selection;
        const char* id;
        QStringList expected;
    };
    const Case cases[] = {
        {{}, "x", list({"x"})},
        {list({"x"}), "x", {}},
        {list({"a", "b"}), "c", list({"a", "b", "c"})},
        {list({"a", "b", "c"}), "b", list({"a", "c"})},
        {list({"a"}), "", list({"a"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Kept to show that toggling returns a new list and leaves the one passed in as it was.
        const QStringList before = c.selection;
        EXPECT_EQ(toggleSourceInSelection(c.selection, q(c.id)), c.expected);
        EXPECT_EQ(c.selection, before);
    }
}

// Zero is kept for the empty selection. {"ab"} and {"a", "b"} hold the same characters, so the
// stamp must also reflect where an id ends.
TEST(SourceSelection, Stamp) {
    EXPECT_EQ(sourceSelectionStamp({}), 0u);
    EXPECT_NE(sourceSelectionStamp(list({"a"})), 0u);
    EXPECT_EQ(sourceSelectionStamp(list({"a", "b"})), sourceSelectionStamp(list({"b", "a"})));
    EXPECT_NE(sourceSelectionStamp(list({"a", "b"})), sourceSelectionStamp(list({"a"})));
    EXPECT_NE(sourceSelectionStamp(list({"ab"})), sourceSelectionStamp(list({"a", "b"})));
}

TEST(SourceSelection, ChipLabel) {
    const auto count = [](int n) { return QString(QString::number(n) + u" sources"); };
    // Covers a blank name, an empty name and a padded one: the first two fall back to "All", and "
    // Source 1 " is trimmed. The last return is wrapped so that all three deduce the same type
    // even where string concatenation yields a builder object.
    const auto name = [](const QString& id) {
        if (id == u"blank") return q("   ");
        if (id == u"gone") return QString();
        return QString(u" Source " + id + u" ");
    };
    struct Case {
        QStringList selection;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "All"},
        {list({"1"}), "Source 1"},
        {list({"blank"}), "All"},
        {list({"gone"}), "All"},
        {list({"1", "2"}), "2 sources"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sourceFilterChipLabel(q("All"), count, name, c.selection), q(c.expected));
}
