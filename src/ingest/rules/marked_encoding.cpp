/*
 * Tells a file's encoding from its first bytes, refuses the ones that can't be read and turns
 * UTF-16 into UTF-8. The mark found by markedEncoding decides both the refusal and the byte order
 * that utf16FileToUtf8 is to be given. Failures leave as ZelvError with a text that names the
 * encoding.
 */
#include "ingest/rules/marked_encoding.h"

#include "base/zelv_error.h"

#include <QString>
#include <QStringDecoder>

namespace zelv::outside {

namespace {

// ASCII text written as UTF-16 without a mark: a zero byte beside each of its first letters.
bool looksLikeUnmarkedUtf16(QByteArrayView b) {
    // Two whole UTF-16 units are needed for the pattern, so shorter input is never judged to be
    // UTF-16.
    if (b.size() < 4) return false;
    const bool le = b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0;
    const bool be = b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0;
    return le || be;
}

} // namespace

MarkedEncoding markedEncoding(QByteArrayView b) {
    if (b.startsWith("\xEF\xBB\xBF")) return MarkedEncoding::utf8;
    // Must come before the UTF-16 LE test, whose mark FF FE is also the start of this one. The
    // length is spelled out because the mark contains zero bytes, at which a view made from the
    // bare literal would end.
    if (b.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4))) return MarkedEncoding::utf32le;
    if (b.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4))) return MarkedEncoding::utf32be;
    if (b.startsWith("\xFF\xFE")) return MarkedEncoding::utf16le;
    if (b.startsWith("\xFE\xFF")) return MarkedEncoding::utf16be;
    return MarkedEncoding::none;
}

void refuseUnreadableEncoding(QByteArrayView bytes) {
    switch (markedEncoding(bytes)) {
    case MarkedEncoding::none:
        if (looksLikeUnmarkedUtf16(bytes))
            throw ZelvError(QStringLiteral("The file is in UTF-16 without a byte-order mark, which can't be "
                                           "read; save it as UTF-8"));
        return;
    case MarkedEncoding::utf32le:
    case MarkedEncoding::utf32be:
        throw ZelvError(QStringLiteral("The file is in UTF-32, which can't be read; save it as UTF-8"));
    default:
        return;
    }
}

// Expects the two-byte mark to be present and marked to be one of the two UTF-16 values; anything
// but utf16le is decoded as big-endian.
QByteArray utf16FileToUtf8(QByteArrayView bytes, MarkedEncoding marked) {
    const bool le = marked == MarkedEncoding::utf16le;
    const QString name = le ? QStringLiteral("UTF-16 LE") : QStringLiteral("UTF-16 BE");
    if (bytes.size() % 2 != 0)
        throw ZelvError(QStringLiteral("The file is not valid ") + name +
                        QStringLiteral(": it ends in the middle of a character"));
    QStringDecoder decoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes.sliced(2));
    if (decoder.hasError()) throw ZelvError(QStringLiteral("The file is not valid ") + name);
    // An unpaired surrogate is no character either; the decoder lets it through.
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    // A high surrogate directly followed by a low one is stepped over as a pair. D83D DE00 passes,
    // while DE00 D83D throws at its first unit.
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        if (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            ++i;
        } else if (QChar::isSurrogate(p[i])) {
            throw ZelvError(QStringLiteral("The file is not valid ") + name);
        }
    }
    return text.toUtf8();
}

} // namespace zelv::outside
