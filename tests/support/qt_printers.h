#pragma once

// GoogleTest printers for Qt's text types, so a failed comparison shows the text, not the bytes
// of the object. Every test program includes this first (tests/CMakeLists.txt); found by
// argument-dependent lookup, hence in the global namespace with Qt's types.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <cstdio>
#include <ostream>

namespace zelv::test::detail {

// Quoted, with quotes, backslashes and control characters escaped; `bytes` is UTF-8 when `utf8`,
// else every byte over 0x7f is escaped too.
inline void printQuoted(QByteArrayView bytes, bool utf8, std::ostream* os) {
    *os << '"';
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            *os << '\\' << c;
        } else if (c == '\n') {
            *os << "\\n";
        } else if (c == '\t') {
            *os << "\\t";
        } else if (u < 0x20 || u == 0x7f || (u > 0x7f && !utf8)) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            *os << hex;
        } else {
            *os << c;
        }
    }
    *os << '"';
}

} // namespace zelv::test::detail

inline void PrintTo(QStringView s, std::ostream* os) {
    zelv::test::detail::printQuoted(s.toUtf8(), true, os);
}

inline void PrintTo(const QString& s, std::ostream* os) {
    PrintTo(QStringView(s), os);
}

inline void PrintTo(QChar c, std::ostream* os) {
    const char16_t unit = c.unicode();
    PrintTo(QStringView(&unit, 1), os);
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes); // sets the error flag on a malformed sequence
    Q_UNUSED(decoded);
    zelv::test::detail::printQuoted(bytes, !decoder.hasError(), os);
}
