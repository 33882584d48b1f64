#include "models/iptv/stalker_mac.h"

#include "base/text_scan.h"
#include "base/zelv_error.h"

namespace zelv {

QString invalidMacMessage() {
    return QStringLiteral("Enter a valid MAC address (12 hex digits, e.g. 00:1A:79:12:34:56)");
}

std::optional<QString> tryNormalizeMac(const QString& text) {
    QString digits;
    digits.reserve(12);
    for (QChar c : text) {
        if (text::isAsciiHexDigit(c.unicode())) digits.append(QChar(text::toAsciiUpper(c.unicode())));
        if (digits.size() > 12) return std::nullopt;
    }
    if (digits.size() != 12) return std::nullopt;
    QString out;
    out.reserve(17);
    for (int i = 0; i < 12; i += 2) {
        if (i > 0) out.append(u':');
        out.append(QStringView(digits).mid(i, 2));
    }
    return out;
}

QString normalizeMac(const QString& text) {
    auto mac = tryNormalizeMac(text);
    if (!mac) throw ZelvError(invalidMacMessage());
    return *mac;
}

} // namespace zelv
