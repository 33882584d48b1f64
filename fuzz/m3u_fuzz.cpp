// The M3U playlist reader: item ids are unique within one parse and the same on every parse of
// the same bytes (favourites and history point at them), and no item comes without a URL.

#include "fuzz_support.h"
#include "ingest/m3u/m3u_parser.h"

#include <QSet>

using namespace zelv;

namespace {

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList ids;
    ids.reserve(items.size());
    for (const MediaItem& item : items)
        ids.append(item.id());
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(data, qsizetype(size));
    const QString sourceId = QStringLiteral("src-fuzz");
    const M3uParseResult first = M3uParser::parseBytes(input, sourceId);
    const QStringList ids = idsOf(first.items);

    QSet<QString> seen;
    for (const MediaItem& item : first.items) {
        fuzz::check(!item.playUrl().trimmed().isEmpty(), "every item has a URL", item.title());
        fuzz::check(!seen.contains(item.id()), "ids are unique within a parse", item.id());
        seen.insert(item.id());
    }

    const M3uParseResult second = M3uParser::parseBytes(input, sourceId);
    fuzz::check(idsOf(second.items) == ids, "two parses give the same ids", ids.join(u'\n'));

    // The streaming form hands over the same entries.
    QStringList streamed;
    (void)M3uParser::forEachEntry(input, sourceId, [&](MediaItem item) { streamed.append(item.id()); });
    fuzz::check(streamed == ids, "streamed entries match the parse", streamed.join(u'\n'));
    return 0;
}
