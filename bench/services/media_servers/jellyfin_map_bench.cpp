// A page of 200 Jellyfin items with their media sources mapped to titles, beside the JSON parse
// of the same page alone (limit: the parse plus 2 ms).

#include "base/json.h"
#include "bench_figures.h"
#include "foundation/network/http_client.h"
#include "services/media_servers/jellyfin_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <string>

using namespace zelv;

namespace {

// Builds the JSON text by hand from i alone, so a run maps the same page in each round. One item
// in three is an episode: over 200 items that gives 67 episodes and 133 movies.
std::string item(int i) {
    const std::string n = std::to_string(i);
    const bool episode = i % 3 == 0;
    std::string out =
        R"({"Name":"Title )" + n + R"(","ServerId":"s","Id":"id)" + n + R"(","Type":")" +
        (episode ? "Episode" : "Movie") + R"(","ProductionYear":)" + std::to_string(1980 + i % 40) +
        R"(,"Overview":"A plot long enough to look like one a server keeps for its titles.",)"
        R"("Genres":["Drama","Crime","War"],"Tags":["tag"],"OfficialRating":"PG-13",)"
        R"("CommunityRating":7.2,"RunTimeTicks":54000000000,)"
        R"("ProviderIds":{"Tmdb":")" +
        n + R"(","Imdb":"tt)" + n +
        R"("},"UserData":{"PlayedPercentage":12.5,"Played":false},)"
        R"("ImageTags":{"Primary":"abcdef0123456789"},"BackdropImageTags":["0123456789abcdef"],)";
    // The text so far ends in a comma and this block has to end in one too, so that MediaSources
    // can follow with or without it. Item 33 becomes IndexNumber 3 of series1 (33 % 30 and 33 /
    // 30).
    if (episode)
        out += R"("SeriesId":"series)" + std::to_string(i / 30) +
               R"(","SeriesName":"Show","ParentIndexNumber":1,"IndexNumber":)" + std::to_string(i % 30) + ",";
    out += R"("MediaSources":[{"Protocol":"File","Id":"ms)" + n +
           R"(","Path":"/media/films/title.mkv","Container":"mkv","Size":1234567890,"Bitrate":8000000,)"
           R"("MediaStreams":[{"Codec":"h264","Type":"Video","Width":1920,"Height":1080},)"
           R"({"Codec":"aac","Type":"Audio","Language":"eng","Channels":6},)"
           R"({"Codec":"subrip","Type":"Subtitle","Language":"fre"}]}]})";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string page = R"({"Items":[)";
    for (int i = 0; i < 200; ++i) {
        if (i) page += ',';
        page += item(i);
    }
    page += R"(],"TotalRecordCount":200,"StartIndex":0})";
    IptvSource::Fields f;
    f.id = QStringLiteral("src");
    f.name = QStringLiteral("Bench");
    f.type = IptvSourceType::jellyfin;
    f.serverUrl = QStringLiteral("http://127.0.0.1:8096");
    const IptvSource source(std::move(f));
    // The bench only calls mapItem, on JSON already in memory, so the HTTP pointer stays empty.
    // The braces matter: with parentheses this line would declare a function.
    JellyfinClient client{HttpClientPtr()};

    constexpr int kRounds = 30;
    bench::Runs ours, parse;
    size_t mapped = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        {
            const JsonDocument doc = JsonDocument::parse(page);
            JsonValue element;
            // Visits the elements without mapping them, so that the cost of the walk counts on
            // both sides.
            for (auto walk = doc.root().toObject().value("Items").walkArray(); walk.next(element);)
                (void)element.isObject();
        }
        // Read after the block has closed, so the time also covers freeing the document, as it
        // does for the mapped half below.
        parse.values.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        {
            const JsonDocument doc = JsonDocument::parse(page);
            JsonValue element;
            // Reset in each round, so the printed figure counts one page and not thirty.
            mapped = 0;
            for (auto walk = doc.root().toObject().value("Items").walkArray(); walk.next(element);)
                mapped += client.mapItem(element.toObject(), source).has_value();
        }
        // The allowance comes off before the comparison, so the ratio limit of 1.0 stands for the
        // parse plus 2 ms. A parse of 3.0 ms beside 4.5 ms for parse and map compares 2.5 with
        // 3.0, within the limit. A round shorter than 2 ms is stored as a negative value.
        ours.values.push_back(double(t.nsecsElapsed()) / 1e6 - 2.0);
    }
    std::printf("200 items, %zu mapped, page %.1f KB\n", mapped, double(page.size()) / 1024.0);
    bench::printBeside("parse and map, less 2 ms", ours, "limit: the parse alone", parse, 1.0);
    return 0;
}
