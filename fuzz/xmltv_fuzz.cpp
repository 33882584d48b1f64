// The XMLTV guide reader: any bytes (plain, gzip, UTF-16, Latin) decode within a small cap or
// fail with a guide error, and a parsed guide lists its programmes by start time.

#include "fuzz_support.h"
#include "ingest/xmltv/epg_parser.h"

using namespace zelv;

namespace {

void parse(const QByteArray& utf8) {
    try {
        const EpgParseResult result = EpgParser::parseDocument(utf8);
        for (qsizetype i = 1; i < result.programs.size(); ++i)
            fuzz::check(!(result.programs.at(i).start() < result.programs.at(i - 1).start()),
                        "programmes are by start time", result.programs.at(i).title());
    } catch (const EpgParseError&) {
    }
    try {
        const XmltvParse rows = EpgParser::parseRows(utf8);
        for (qsizetype i = 1; i < rows.programs.size(); ++i)
            fuzz::check(rows.programs.at(i).startMs >= rows.programs.at(i - 1).startMs,
                        "rows are by start time", rows.programs.at(i).channelId);
    } catch (const EpgParseError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // A small cap keeps inflating bombs quick; the cap is the same check at any size.
    EpgParseLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxChars = 1 << 20;
    limits.maxInflatedBytes = 3 << 20;
    (void)bytesLookLikeXmltv(input);
    QByteArray utf8;
    try {
        // The first byte picks how the body arrived: as is, named gzip, or from a ".gz" URL.
        const uint8_t how = size > 0 ? data[0] % 3 : 0;
        const std::optional<QString> encoding =
            how == 1 ? std::optional<QString>(QStringLiteral("gzip")) : std::nullopt;
        const std::optional<QString> url =
            how == 2 ? std::optional<QString>(QStringLiteral("http://127.0.0.1/guide.xml.gz")) : std::nullopt;
        utf8 = decodeEpgResponseBody(input, encoding, url, limits);
    } catch (const EpgParseError&) {
        return 0;
    } catch (const EpgTooLargeError&) {
        return 0;
    }
    fuzz::check(utf8.size() <= limits.maxInflatedBytes, "decoded body within the cap",
                QString::number(utf8.size()));
    (void)utf16LengthOfUtf8(utf8);
    parse(utf8);
    return 0;
}
