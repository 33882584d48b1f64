#pragma once

// The encoding a playlist or guide file names by its byte-order mark. UTF-8 and UTF-16 (either
// order) are read; UTF-32, and UTF-16 written without a mark, are refused with an error that
// names the encoding, never read as garbage or as an empty list.

#include <QByteArray>
#include <QByteArrayView>

namespace zelv::outside {

enum class MarkedEncoding { none, utf8, utf16le, utf16be, utf32le, utf32be };

MarkedEncoding markedEncoding(QByteArrayView bytes);

// Throws ZelvError for a file it can't read: UTF-32, or what looks like UTF-16 without a mark.
void refuseUnreadableEncoding(QByteArrayView bytes);

// A UTF-16 file (its mark first) as UTF-8 without the mark; throws ZelvError naming the
// encoding when it ends inside a character or holds an unpaired surrogate.
QByteArray utf16FileToUtf8(QByteArrayView bytes, MarkedEncoding marked);

} // namespace zelv::outside
