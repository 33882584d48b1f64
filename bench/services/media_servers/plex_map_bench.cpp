// A page of 200 Plex metadata entries with their media parts mapped to titles, beside the JSON
// parse of the same page alone (limit: the parse plus 1.5 ms).

#include "base/json.h"
#include "bench_figures.h"
#include "foundation/network/http_client.h"
#include "services/media_servers/plex_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <string>

using namespace zelv;

namespace {

// The index serves as rating key, media id, part id and external ids, so entries differ from one
// another while the page stays the same from run to run. The rating key is a quoted string but the
// ids under Media and Part are bare numbers, so the page holds both forms.
std::string entry(int i) {
    const std::string n = std::to_string(i);
    const bool episode = i % 3 == 0;
    std::string out = R"({"ratingKey":")" + n + R"(","key":"/library/metadata/)" + n + R"(","type":")" +
                      (episode ? "episode" : "movie") + R"(","title":"Title )" + n + R"(","year":)" +
                      std::to_string(1980 + i % 40) +
                      R"(,"summary":"A plot long enough to look like one a server keeps for its titles.",)"
                      R"("contentRating":"PG-13","rating":7.2,"audienceRating":8.1,"duration":5400000,)"
                      R"("viewOffset":600000,"viewCount":0,"thumb":"/library/metadata/)" +
                      n + R"(/thumb/1700000000","art":"/library/metadata/)" + n +
                      R"(/art/1700000000","librarySectionTitle":"Films",)"
                      R"("Genre":[{"tag":"Drama"},{"tag":"Crime"},{"tag":"War"}],)"
                      R"("Guid":[{"id":"imdb://tt)" +
                      n + R"("},{"id":"tmdb://)" + n + R"("},{"id":"tvdb://)" + n + R"("}],)";
    // Thirty consecutive indexes share a show, and one in three of them is an episode, so a full
    // show has ten. Entry 63 gets show key 9002 and index 3. Starting at 9000 keeps the show keys
    // apart from the entries' own, 0 to 199.
    if (episode)
        out += R"("grandparentRatingKey":")" + std::to_string(9000 + i / 30) +
               R"(","grandparentTitle":"Show","parentIndex":1,"index":)" + std::to_string(i % 30) + ",";
    // The last piece closes Stream, Part, Media and the entry itself; the comma between entries is
    // left to the caller.
    out +=
        R"("Media":[{"id":)" + n +
        R"(,"container":"mkv","bitrate":8000,"width":1920,"height":1080,"videoResolution":"1080",)"
        R"("audioChannels":6,"videoCodec":"h264","audioCodec":"aac","Part":[{"id":)" +
        n + R"(,"key":"/library/parts/)" + n +
        R"(/1700000000/file.mkv","file":"/media/films/title.mkv",)"
        R"("size":1234567890,"container":"mkv","Stream":[{"streamType":3,"codec":"srt","languageCode":"fre"}]}]}]})";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string page = R"({"MediaContainer":{"size":200,"totalSize":200,"offset":0,"Metadata":[)";
    for (int i = 0; i < 200; ++i) {
        // The comma goes before an entry and is skipped for the first, since JSON allows none
        // after the last.
        if (i) page += ',';
        page += entry(i);
    }
    // Closes Metadata, MediaContainer and the root. The counts of 200 in the opening text are
    // fixed, so they have to change together with the loop's bound.
    page += "]}}";
    IptvSource::Fields f;
    f.id = QStringLiteral("src");
    f.name = QStringLiteral("Bench");
    f.type = IptvSourceType::plex;
    f.serverUrl = QStringLiteral("http://127.0.0.1:32400");
    f.password = QStringLiteral("token");
    const IptvSource source(std::move(f));
    PlexClient client{HttpClientPtr()};

    constexpr int kRounds = 30;
    bench::Runs ours, parse;
    qsizetype mapped = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        {
            const JsonDocument doc = JsonDocument::parse(page);
            JsonValue element;
            for (auto walk =
                     doc.root().toObject().value("MediaContainer").toObject().value("Metadata").walkArray();
                 walk.next(element);)
                (void)element.isObject();
        }
        parse.values.push_back(double(t.nsecsElapsed()) / 1e6);
        // Restarted only once the first figure is stored, so the append does not count towards the
        // second.
        t.restart();
        {
            const JsonDocument doc = JsonDocument::parse(page);
            // mapList takes the entries as one list, so gathering them is part of the mapped
            // side's cost. The document is declared before the list and so outlives both it and
            // the mapping.
            QList<JsonObject> entries;
            JsonValue element;
            for (auto walk =
                     doc.root().toObject().value("MediaContainer").toObject().value("Metadata").walkArray();
                 walk.next(element);)
                if (element.isObject()) entries.append(element.toObject());
            mapped = client.mapList(entries, source).size();
        }
        // With 2.0 ms for the parse and 3.2 ms for parse and map, this stores 1.7, a ratio of 0.85
        // against the limit of 1.0.
        ours.values.push_back(double(t.nsecsElapsed()) / 1e6 - 1.5);
    }
    std::printf("200 entries, %lld mapped, page %.1f KB\n", static_cast<long long>(mapped),
                double(page.size()) / 1024.0);
    bench::printBeside("parse and map, less 1.5 ms", ours, "limit: the parse alone", parse, 1.0);
    return 0;
}
