/*
 * Scans titles and category names by index over UTF-16 views, in place of regular expressions. The
 * scanners for prefixes, tags and years give an empty optional when the text doesn't fit, and the
 * language ones return views into the caller's text, which must outlive them. The two collapsing
 * functions share one routine and return new strings.
 */
#include "ingest/rules/vod_title_scan.h"

#include "base/text.h"

namespace zelv::vod_title_scan {

std::optional<LangPrefix> scanLangPrefix(QStringView s) {
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && text::isAsciiLetter(s[i].unicode()))
        ++i;
    // The letter run must be whole: a fourth letter can be neither a space nor a separator.
    if (i < 2 || i > 3) return std::nullopt;
    // The end of the code is saved before white space is skipped, so "EN - Film" gives the code
    // "EN", the separator "-" and end 5, where "Film" starts.
    const qsizetype codeEnd = i;
    while (i < n && text::isEcmaSpace(s[i].unicode()))
        ++i;
    if (i >= n || !text::isLanguagePrefixSeparator(s[i].unicode())) return std::nullopt;
    const char16_t sep = s[i].unicode();
    ++i;
    while (i < n && text::isEcmaSpace(s[i].unicode()))
        ++i;
    return LangPrefix{s.first(codeEnd), sep, i};
}

// Only the text is upper-cased, so the word passed in must already be upper case. The length test
// comes first, which lets callers pass a position at or past the end.
static bool matchesAsciiNoCase(QStringView s, qsizetype at, QStringView upperWord) {
    if (at + upperWord.size() > s.size()) return false;
    for (qsizetype k = 0; k < upperWord.size(); ++k) {
        const char16_t c = text::toAsciiUpper(s[at + k].unicode());
        if (c != upperWord[k].unicode()) return false;
    }
    return true;
}

std::optional<QStringView> scanCategoryLangTag(QStringView s) {
    const qsizetype n = s.size();
    if (n == 0 || s[0] != u'[') return std::nullopt;
    qsizetype i = 1;
    while (i < n && text::isEcmaSpace(s[i].unicode()))
        ++i;
    const qsizetype start = i;
    // Takes its position by value, so it can look past white space for the bracket without moving
    // the caller's index.
    auto closes = [&](qsizetype at) {
        while (at < n && text::isEcmaSpace(s[at].unicode()))
            ++at;
        return at < n && s[at] == u']';
    };
    qsizetype j = start;
    while (j < n && text::isAsciiLetter(s[j].unicode()))
        ++j;
    if (j - start >= 2 && j - start <= 3 && closes(j)) return s.sliced(start, j - start);
    if (matchesAsciiNoCase(s, start, u"MULTI")) {
        // In "[ multi-lang ]" start is 2, the hyphen at 7 moves k to 8, and the view returned is
        // the 10 units "multi-lang" in their original case.
        qsizetype k = start + 5;
        if (k < n && s[k] == u'-') ++k;
        if (matchesAsciiNoCase(s, k, u"LANG") && closes(k + 4)) return s.sliced(start, k + 4 - start);
    }
    return std::nullopt;
}

std::optional<int> scanYear(QStringView s) {
    const qsizetype n = s.size();
    for (qsizetype i = 0; i + 4 <= n; ++i) {
        const char16_t a = s[i].unicode(), b = s[i + 1].unicode();
        // Limits the result to 1900–2099. A candidate touching another word character is passed
        // over and the scan goes on, so "2049p 1984" yields 1984.
        if (!((a == u'1' && b == u'9') || (a == u'2' && b == u'0'))) continue;
        if (!text::isAsciiDigit(s[i + 2].unicode()) || !text::isAsciiDigit(s[i + 3].unicode())) continue;
        if (i > 0 && text::isAsciiWordChar(s[i - 1].unicode())) continue;
        if (i + 4 < n && text::isAsciiWordChar(s[i + 4].unicode())) continue;
        return (a - u'0') * 1000 + (b - u'0') * 100 + (s[i + 2].unicode() - u'0') * 10 +
               (s[i + 3].unicode() - u'0');
    }
    return std::nullopt;
}

bool containsAsciiWord(QStringView s, QStringView word) {
    // An empty word would be found at any position, so it is refused up front.
    if (word.isEmpty()) return false;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = s.indexOf(word, from);
        if (at < 0) return false;
        const qsizetype end = at + word.size();
        const bool before = at == 0 || !text::isAsciiWordChar(s[at - 1].unicode());
        const bool after = end >= s.size() || !text::isAsciiWordChar(s[end].unicode());
        if (before && after) return true;
        // Resumes one unit after a failed hit, so overlapping hits are also tried; in "X4K 4K" the
        // hit at 1 fails its left boundary and the one at 4 succeeds.
        from = at + 1;
    }
}

namespace {

// Written straight into a buffer of the text's size: collapsing never lengthens it.
QString collapse(QStringView s, bool lower) {
    QString out(s.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    qsizetype n = 0;
    bool pendingSpace = false;
    bool beyondAscii = false;
    for (QChar ch : s) {
        char16_t c = ch.unicode();
        if (text::isEcmaSpace(c)) {
            // A blank is only remembered here and written before the next visible character.
            // Leading white space is dropped because n is still 0, and trailing white space
            // because nothing follows it.
            pendingSpace = n > 0;
            continue;
        }
        if (pendingSpace) d[n++] = u' ';
        pendingSpace = false;
        if (lower) {
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            else if (c >= 0x80)
                beyondAscii = true;
        }
        // The write index never passes the read index, since a written blank stands for at least
        // one skipped unit; "  A  b " ends with n at 3.
        d[n++] = c;
    }
    // Units past n were never initialised, so the cut must come before the string is used.
    out.truncate(n);
    // Only text beyond ASCII needs the full case mapping (some letters lower into two units).
    if (beyondAscii) return std::move(out).toLower();
    return out;
}

} // namespace

QString collapseSpaces(QStringView s) {
    return collapse(s, false);
}

QString collapseSpacesLower(QStringView s) {
    return collapse(s, true);
}

} // namespace zelv::vod_title_scan
