#include "base/text.h"

namespace zelv::text {

bool isSpace(char16_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

QString trim(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isSpace(s.at(b).unicode())) ++b;
    while (e > b && isSpace(s.at(e - 1).unicode())) --e;
    if (b == 0 && e == s.size()) return s;
    return s.mid(b, e - b);
}

QString trimLeft(const QString& s) {
    qsizetype b = 0;
    while (b < s.size() && isSpace(s.at(b).unicode())) ++b;
    return b == 0 ? s : s.mid(b);
}

QString trimRight(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && isSpace(s.at(e - 1).unicode())) --e;
    return e == s.size() ? s : s.left(e);
}

bool isBlank(const QString& s) {
    for (QChar c : s)
        if (!isSpace(c.unicode())) return false;
    return true;
}

std::optional<QString> trimmedOrNull(const std::optional<QString>& s) {
    if (!s) return std::nullopt;
    QString t = trim(*s);
    if (t.isEmpty()) return std::nullopt;
    return t;
}

} // namespace zelv::text

namespace zelv::text {

bool isSearchTokenChar(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Other_PrivateUse: return true;
    default: return false;
    }
}

static bool isLatinRange(char32_t c) { return c < 0x0250 || (c >= 0x1E00 && c <= 0x1EFF); }

char32_t foldSearchChar(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    char32_t f = QChar::toCaseFolded(c);
    if (isLatinRange(f)) {
        // Strip diacritics by following the canonical decomposition to its base letter.
        for (int guard = 0; guard < 4; ++guard) {
            if (QChar::decompositionTag(f) != QChar::Canonical) break;
            const QString d = QChar::decomposition(f);
            if (d.isEmpty()) break;
            const char32_t base = d.at(0).isHighSurrogate() && d.size() > 1
                                      ? QChar::surrogateToUcs4(d.at(0), d.at(1))
                                      : d.at(0).unicode();
            if (!isLatinRange(base)) break;
            f = QChar::toCaseFolded(base);
        }
    }
    return f;
}

static bool isCombiningMark(char32_t c) {
    const auto cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

template <typename Fn> static void forEachCodePoint(QStringView s, Fn&& fn) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        }
        fn(c);
    }
}

static void appendCodePoint(QString& out, char32_t c) {
    if (c >= 0x10000) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

QString foldForSearch(QStringView s) {
    QString out;
    out.reserve(s.size());
    bool prevLatinToken = false;
    forEachCodePoint(s, [&](char32_t c) {
        // A combining mark after a Latin letter (decomposed input) is a diacritic: drop it.
        if (prevLatinToken && isCombiningMark(c)) return;
        if (isSearchTokenChar(c)) {
            const char32_t f = foldSearchChar(c);
            prevLatinToken = isLatinRange(f);
            appendCodePoint(out, f);
        } else {
            prevLatinToken = false;
            appendCodePoint(out, c);
        }
    });
    return out;
}

QStringList searchTokens(QStringView s) {
    QStringList tokens;
    QString current;
    bool prevLatinToken = false;
    forEachCodePoint(s, [&](char32_t c) {
        if (prevLatinToken && isCombiningMark(c)) return;
        if (isSearchTokenChar(c)) {
            const char32_t f = foldSearchChar(c);
            prevLatinToken = isLatinRange(f);
            appendCodePoint(current, f);
            return;
        }
        prevLatinToken = false;
        if (!current.isEmpty()) {
            tokens.push_back(current);
            current.clear();
        }
    });
    if (!current.isEmpty()) tokens.push_back(current);
    return tokens;
}

} // namespace zelv::text
