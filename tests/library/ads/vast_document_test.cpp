// The records' texts: a share of an answer's bytes reads as a string of its own, and lists (whose
// first text sits apart from the rest) keep order, size and equality as a QStringList would.

#include "library/ads/vast_document.h"
#include "library/ads/vast_printers.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(VastTexts, ASharedTextReadsItsOwnBytes) {
    const QByteArray answer("<a>http://x.test/\xc3\xa4</a>");
    // Offset 3 skips the opening tag and the length leaves out both tags: 23 bytes less 7 are 16,
    // and the last two of those are one character, so the text reads as 15 characters.
    const VastText shared(answer, 3, answer.size() - 7);
    EXPECT_EQ(shared.toString(), QStringLiteral("http://x.test/\u00e4"));
    // One side holds UTF-8 bytes and the other comes from a QString, so equality has to go by
    // characters and not by storage.
    EXPECT_EQ(shared, VastText(QStringLiteral("http://x.test/\u00e4")));
    EXPECT_FALSE(shared == VastText(QStringLiteral("http://x.test/")));
    EXPECT_TRUE(VastText().isEmpty());
    EXPECT_TRUE(VastText(answer, 3, 0).isEmpty());
}

TEST(VastTexts, ListsBehaveAsStringLists) {
    // The last list holds a single null string: its size is 1, so it must not pass for the empty
    // list.
    const QList<QStringList> lists = {
        {},
        {QStringLiteral("http://a.test/1")},
        {QStringLiteral("http://a.test/1"), QStringLiteral("http://a.test/2")},
        {QStringLiteral("http://b.test/1"), QString(), QStringLiteral("http://b.test/3")},
        {QString()},
    };
    for (const QStringList& a : lists) {
        SCOPED_TRACE(a.join(u' ').toStdString());
        VastTexts appended;
        for (const QString& s : a)
            appended.append(VastText(s));
        const VastTexts converted(a);
        EXPECT_EQ(appended.size(), a.size());
        EXPECT_EQ(appended.isEmpty(), a.isEmpty());
        EXPECT_EQ(appended.toStringList(), a);
        EXPECT_TRUE(appended == converted);
        QStringList iterated;
        for (const VastText& t : converted)
            iterated.append(t.toString());
        EXPECT_EQ(iterated, a);
        for (qsizetype i = 0; i < a.size(); ++i)
            EXPECT_EQ(converted[i].toString(), a[i]);
        for (const QStringList& b : lists) {
            // Five lists make 25 pairs, each list with itself among them, and QStringList's own ==
            // and + give the expected results.
            EXPECT_EQ(VastTexts(a) == VastTexts(b), a == b) << b.join(u' ').toStdString();
            EXPECT_EQ((VastTexts(a) + VastTexts(b)).toStringList(), a + b);
            // A fresh copy for each pair keeps one append from showing up in the next comparison.
            VastTexts grown(a);
            grown += VastTexts(b);
            EXPECT_EQ(grown.toStringList(), a + b);
        }
        VastTexts cleared(a);
        cleared.clear();
        EXPECT_TRUE(cleared.isEmpty());
        EXPECT_TRUE(cleared == VastTexts());
    }
}
