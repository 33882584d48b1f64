/*
 * Folds each UTF-16 unit into a running hash, xor first and then multiply; the hex and fingerprint
 * forms build on that loop.
 */
#include "base/text_hash.h"

namespace zelv {

uint64_t fnv1a64Utf16(QStringView text, uint64_t from) {
    uint64_t h = from;
    for (const QChar unit : text) {
        h ^= unit.unicode();
        h *= 0x100000001b3ULL;
    }
    return h;
}

QString fnv1a64Hex(QStringView text) {
    return QString::number(fnv1a64Utf16(text), 16);
}

QString textFingerprint(QStringView text) {
    return QString::number(text.size()) + u'-' + fnv1a64Hex(text);
}

} // namespace zelv
