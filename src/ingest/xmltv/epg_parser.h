#pragma once

// The XMLTV guide reader: bytes as downloaded or read (plain, gzip, UTF-8, UTF-16 or a
// declared Latin encoding) become guide programmes and channel display names. The XML is read
// by pugixml from UTF-8 bytes; a document type declaration is skipped whole and nothing it
// declares is expanded or loaded. No state: safe on any thread.

#include "base/zelv_error.h"
#include "models/epg_program.h"
#include "storage/epg/epg_program_db.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zelv {

// A guide that is not well-formed XML, or gzip data that does not inflate.
class EpgParseError : public ZelvError {
public:
    using ZelvError::ZelvError;
};
// Well-formed XML that is no guide to store: not XMLTV (a web page at a guide's address), or a
// guide without programmes. Such a feed keeps what it had.
class EpgFeedRefusedError : public ZelvError {
public:
    using ZelvError::ZelvError;
};
// A guide over one of its limits.
class EpgTooLargeError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

struct EpgParseLimits {
    static constexpr int64_t kMaxBytes = 33554432; // 32 MiB downloaded or read
    static constexpr int64_t kMaxChars = 67108864; // 64 Mi UTF-16 code units of text

    int64_t maxBytes = kMaxBytes;
    int64_t maxChars = kMaxChars;
    // Inflated bytes: past 3 bytes per code unit the text cannot fit maxChars.
    int64_t maxInflatedBytes = 3 * kMaxChars;
};

struct EpgParseResult {
    QList<EpgProgram> programs{}; // by start time
    QHash<QString, QString> channelNames{};

    std::string toJson() const;
};

// The parse as guide database rows (channel ids untrimmed) and names in document order, a
// later name of an id replacing the earlier one in its place.
struct XmltvParse {
    QList<EpgProgramRow> programs{}; // in the order asked for
    EpgChannelNames channelNames{};
    QByteArray rootName{};      // the document element's name
    int64_t programmesRead = 0; // before blank channel ids are dropped for the store
};

// Why a parse is no XMLTV guide: its root is not "tv", or it yields no channel and no
// programme. Empty when it is one.
QString whyNotXmltv(const XmltvParse& parse);

enum class EpgRowOrder {
    ByStart,  // channel ids as written; equal starts keep document order
    ForStore, // as the guide database keeps them: ids trimmed, blank ones dropped, by channel
              // (code point order) and start, equal ones in document order
};

// Whether the bytes are XML text already (after a UTF-8 BOM and blanks, a "<").
bool bytesLookLikeXmltv(const QByteArray& bytes);

// The document as UTF-8 bytes without a BOM: gzip inflated (by its magic, the content
// encoding or a ".gz" URL path) within limits.maxInflatedBytes, UTF-16 and the Latin encodings
// an XML declaration names transcoded. Throws EpgParseError, EpgTooLargeError.
QByteArray decodeEpgResponseBody(QByteArray bytes,
                                 const std::optional<QString>& contentEncoding = std::nullopt,
                                 const std::optional<QString>& url = std::nullopt,
                                 const EpgParseLimits& limits = {});

// Gzip data (one member or several) inflated within cap bytes, else EpgTooLargeError; a gzip
// error is an EpgParseError. The buffer grows by reservations of nextInflateCapacity, each
// told to onReserve (for its test) before it is made.
QByteArray inflateGzip(const QByteArray& in, int64_t cap, const std::function<void(int64_t)>& onReserve = {});
// The buffer's next capacity once `filled` bytes fill it: first the trailer's size hint (when
// given) plus one, then steps of an eighth (at least kInflateMinStep); never above cap + 1.
inline constexpr int64_t kInflateMinStep = int64_t(1) << 20;
int64_t nextInflateCapacity(int64_t filled, int64_t cap, std::optional<int64_t> hint);

// UTF-16 code units the UTF-8 bytes decode to.
int64_t utf16LengthOfUtf8(const QByteArray& utf8);

class EpgParser {
public:
    EpgParser() = delete;

    // The UTF-8 document (as decodeEpgResponseBody gives it). Throws EpgParseError.
    static XmltvParse parseRows(QByteArray utf8, EpgRowOrder order = EpgRowOrder::ByStart);
    static EpgParseResult parseDocument(QByteArray utf8);
    // "YYYYMMDDhhmmss", then an offset "+0100", "+01:00" or "-0130", with or without a blank
    // before it; fields past their range carry over. Milliseconds since the epoch, UTC.
    static std::optional<int64_t> parseXmltvDateMs(QStringView text);
    static std::optional<int64_t> parseXmltvDateMs(const char* text, size_t size);
};

EpgProgram epgProgramFromRow(const EpgProgramRow& row);

} // namespace zelv
