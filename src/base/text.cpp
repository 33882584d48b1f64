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
