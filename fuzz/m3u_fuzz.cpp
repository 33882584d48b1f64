// The M3U playlist reader: item ids are unique within one parse and the same on every parse of
// the same bytes (favourites and history point at them), and no item comes without a URL. The
// ingest's live rows, packed straight from the entries, are the rows of the parsed items.

#include "fuzz_support.h"
#include "ingest/m3u/m3u_ingest.h"
#include "ingest/m3u/m3u_parser.h"
#include "storage/live/live_channel_db_plan.h"

#include <QSet>

#include <algorithm>

using namespace zelv;

namespace {

// The reader's blanks around a line: ASCII white space, the no-break space and the byte-order mark.
bool isLineBlank(QChar c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == QChar(0xA0) || c == QChar(0xFEFF);
}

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
        const QString& url = item.playUrl();
        fuzz::check(!std::all_of(url.begin(), url.end(), isLineBlank), "every item has a URL", url);
        fuzz::check(!seen.contains(item.id()), "ids are unique within a parse", item.id());
        seen.insert(item.id());
    }

    const M3uParseResult second = M3uParser::parseBytes(input, sourceId);
    fuzz::check(idsOf(second.items) == ids, "two parses give the same ids", ids.join(u'\n'));

    // The streaming form hands over the same entries.
    QStringList streamed;
    (void)M3uParser::forEachEntry(input, sourceId, [&](MediaItem item) { streamed.append(item.id()); });
    fuzz::check(streamed == ids, "streamed entries match the parse", streamed.join(u'\n'));

    QList<LiveChannelRow> fromItems;
    qsizetype vod = 0;
    for (const MediaItem& item : parseM3uBytesSync(input, sourceId).items) {
        if (item.kind() == MediaKind::live)
            fromItems.append(packLiveChannelRow(item));
        else
            ++vod;
    }
    const M3uIngestResult ingest = ingestM3uBytesSync(input.toByteArray(), sourceId);
    fuzz::check(ingest.live.channels == fromItems, "the ingest packs the rows of the parsed items",
                QString::number(ingest.live.channels.size()) + u" rows, " +
                    QString::number(fromItems.size()) + u" from items");
    fuzz::check(ingest.vodCount() == vod, "the ingest keeps every on-demand entry", QString::number(vod));
    return 0;
}
