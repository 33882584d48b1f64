// The one search folding must give exactly the tokens that SQLite's FTS5 indexes with
// "unicode61 remove_diacritics 1", or the query side and the index side drift apart.

#include "base/text.h"
#include "models/iptv/iptv_search_query.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_transaction.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace zelv;

namespace {

// Runs texts through a real FTS5 table in memory and hands back the tokens it stored, as the
// reference that both tests hold text::searchTokens against. Table v is an fts5vocab view of t in
// 'instance' form: one row per token occurrence, so repeated words and their order survive the
// comparison.
struct Fts {
    std::unique_ptr<SqliteDb> db = SqliteDb::open(QStringLiteral(":memory:"));
    Fts() {
        db->exec("CREATE VIRTUAL TABLE t USING fts5(x, tokenize='unicode61 remove_diacritics 1');"
                 "CREATE VIRTUAL TABLE v USING fts5vocab(t, 'instance')");
    }
    // The indexed tokens of each text, by row.
    QList<QStringList> tokens(const QStringList& texts) {
        // Rowids start at 1 on each call, so rows left from an earlier call would clash with the
        // new ones.
        db->exec("DELETE FROM t");
        {
            // One transaction for the whole batch: the code point test inserts nearly 390,000
            // rows, which would otherwise each commit alone.
            SqliteTransaction tx(*db);
            auto ins = db->prepare("INSERT INTO t(rowid, x) VALUES (?, ?)");
            for (qsizetype i = 0; i < texts.size(); ++i) {
                ins.bind(1, int64_t(i + 1)).bind(2, texts.at(i));
                ins.run();
                // SQLite refuses new bindings on a statement that has been stepped and not reset.
                ins.reset();
            }
            tx.commit();
        }
        // Sized up front, so a text without tokens, which has no row in v, still keeps its place
        // as an empty list.
        QList<QStringList> out(texts.size());
        auto sel = db->prepare("SELECT doc, term FROM v ORDER BY doc, offset");
        // doc is the rowid, one above the text's index: doc 3 fills out[2].
        while (sel.step())
            out[sel.columnInt(0) - 1].append(sel.columnText(1));
        return out;
    }
};

QString codePoint(char32_t c) {
    const char32_t s[] = {c};
    // Above U+FFFF this yields a surrogate pair, which a single QChar could not hold.
    return QString::fromUcs4(s, 1);
}

} // namespace

TEST(SearchFoldingFts5, SampleTitlesGiveTheIndexedTokens) {
    const QStringList titles = {
        QStringLiteral("Amélie (2001)"),
        QStringLiteral("Le Bureau des Légendes – S01E02"),
        QStringLiteral("Ça va? Straße, Œuvre & Æther"),
        QStringLiteral("Łódź: Ørsted / Đakovo"),
        QStringLiteral("Crème Brûlée [MULTI-SUB] {VOSTFR}"),
        QStringLiteral("Ме́сто встречи изменить нельзя"),
        QStringLiteral("ЁЛКИ 2 | Москва"),
        QStringLiteral("Ζορμπάς ο Έλληνας"),
        QStringLiteral("ΣΊΣΥΦΟΣ ς"),
        QStringLiteral("千と千尋の神隠し"),
        QStringLiteral("東京物語 (1953)"),
        QStringLiteral("기생충 Parasite"),
        QStringLiteral("l'été—x_y 2²½ №5"),
        QStringLiteral("e\u0301cole a\u0300 la\u0308"),
        QStringLiteral("हिन्दी फ़िल्म"),
        QStringLiteral("مسلسل عربي ١٢٣"),
        QStringLiteral("İstanbul ǖ Ǆemal"),
        QStringLiteral("🎬 Movie 🍿 Night"),
        QStringLiteral("  ...!!  "),
    };
    Fts fts;
    const auto indexed = fts.tokens(titles);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(text::searchTokens(titles.at(i)), indexed.at(i))
            << titles.at(i).toStdString() << ": ours "
            << text::searchTokens(titles.at(i)).join(u'|').toStdString() << ", fts5 "
            << indexed.at(i).join(u'|').toStdString();
        // The query side tokenises through the same folding.
        EXPECT_EQ(IptvSearchQuery::tokens(titles.at(i)), indexed.at(i));
    }
}

// Every code point, alone and inside a word: catches category, case-folding and diacritic
// differences between our folding and SQLite's Unicode tables.
TEST(SearchFoldingFts5, EveryCodePointFoldsAsUnicode61Does) {
    QStringList texts;
    QList<char32_t> points;
    for (char32_t c = 1; c < 0x30000; ++c) {
        // Surrogates have no UTF-8 form of their own, so SQLite could not store them unchanged.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        points.append(c);
        texts.append(codePoint(c));
        // Inside a word, a separator gives the two tokens a and b, while a character that belongs
        // to words keeps one. Each point adds two texts, so text i belongs to points[i / 2] and
        // odd i is the in-word form: U+0041 is point 64, texts 128 and 129.
        texts.append(u'a' + codePoint(c) + u'b');
    }
    Fts fts;
    const auto indexed = fts.tokens(texts);
    int mismatches = 0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QStringList ours = text::searchTokens(texts.at(i));
        if (ours == indexed.at(i)) continue;
        // Only the first 20 differences are printed, but all are counted for the final check.
        if (++mismatches <= 20)
            ADD_FAILURE() << "U+" << QString::number(points.at(i / 2), 16).toStdString()
                          << (i % 2 ? " in a word" : " alone") << ": ours " << ours.join(u'|').toStdString()
                          << ", fts5 " << indexed.at(i).join(u'|').toStdString();
    }
    EXPECT_EQ(mismatches, 0);
}
