// What a source's first bytes hold, and the Xtream server behind a pasted URL: any text gives
// an answer without a crash, and a detected server is an http(s) URL without a trailing "/".

#include "fuzz_support.h"
#include "ingest/iptv/source_content_sniff.h"
#include "ingest/xtream/xtream_url_detect.h"

#include <QList>

using namespace zelv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = fuzz::text(data, size);
    const SourceContentKind kind = sniffSourceContent(input);
    for (const auto expected : {SourceContentExpectation::m3uPlaylist, SourceContentExpectation::jsonCatalog,
                                SourceContentExpectation::xmltvEpg})
        (void)mismatchMessageFor(kind, expected);
    (void)looksLikeXtreamPlayerApiResponse(input);
    (void)looksLikeBasicM3uPlaylist(input);
    for (const QStringView line : QStringView(input).split(u'\n'))
        (void)looksLikeM3uPlaylistEntry(line);

    const std::optional<DetectedXtreamUrl> found = tryDetectXtreamUrl(input);
    if (!found) return 0;
    const QString& server = found->serverUrl;
    fuzz::check(server.startsWith(u"http://", Qt::CaseInsensitive) ||
                    server.startsWith(u"https://", Qt::CaseInsensitive),
                "a detected server is an http(s) URL", server);
    fuzz::check(!server.endsWith(u'/'), "a detected server has no trailing slash", server);
    (void)found->hasCredentials();
    // The server found is a URL of its own: detecting on it again never crashes.
    (void)tryDetectXtreamUrl(server);
    return 0;
}
