// The metadata reads on hot paths, each beside its limit in the same program: a 20-hit TMDB
// search page mapped into hits beside simdjson's parse of the same page alone (target: the map
// within 50 µs), and 40 fixtures matched over 5,000 prepared channels beside preparing the
// channels' keys alone (target: the match within 50 ms on one core).

#include "base/json.h"
#include "services/metadata/sports/sports_channel_matcher.h"
#include "services/metadata/tmdb/http_tmdb_client.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <string>

using namespace zelv;

namespace {

// The hits differ in their number, and one in three is marked tv: 7 of the 20, beside 13 movies.
std::string searchPage() {
    std::string json = R"({"page":1,"results":[)";
    for (int i = 0; i < 20; ++i) {
        if (i) json += ',';
        const std::string n = std::to_string(i);
        json +=
            R"({"adult":false,"backdrop_path":"/b)" + n + R"(.jpg","genre_ids":[28,878],"id":)" +
            std::to_string(600 + i) + R"(,"media_type":")" + (i % 3 ? "movie" : "tv") +
            R"(","title":"The Matrix Part )" + n +
            R"(","original_language":"en","overview":"A computer hacker learns from mysterious rebels about the true nature of his reality and his role in the war against its controllers.","poster_path":"/p)" +
            n +
            R"(.jpg","release_date":"1999-03-30","popularity":83.2,"vote_average":8.2,"vote_count":26000})";
    }
    return json + R"(],"total_pages":1,"total_results":20})";
}

void BM_SearchPageSimdjsonAlone(benchmark::State& state) {
    const std::string json = searchPage();
    // The parser lives outside the loop, so its buffers are reused and the figure leaves out their
    // first allocation. An element is valid only until the same parser's next parse, so it must
    // not be kept across iterations.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element doc = parser.parse(json.data(), json.size());
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_SearchPageSimdjsonAlone)->Unit(benchmark::kMicrosecond);

// The parse is timed here too, so the map's own cost is roughly this figure less the one for the
// parse alone.
void BM_SearchPageMapped(benchmark::State& state) {
    const std::string json = searchPage();
    for (auto _ : state) {
        const JsonDocument doc = JsonDocument::parse(json);
        QList<TmdbSearchHit> hits = HttpTmdbClient::parseSearchResults(doc.root().toObject(), std::nullopt);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_SearchPageMapped)->Unit(benchmark::kMicrosecond);

QList<MediaItem> channels() {
    QList<MediaItem> out;
    static const char* kWords[] = {"Sky Sports", "BT Sport", "beIN", "Eurosport",
                                   "DAZN",       "Canal+",   "News", "Movies"};
    // Word and number repeat together after 8 × 97 = 776 channels, so a title occurs six or seven
    // times under different ids, while its group differs each time. Channel 100 is "UK: DAZN 3
    // FHD" in "UK | Sports 9".
    for (int i = 0; i < 5000; ++i) {
        MediaItem::Data d{.id = QString::number(i),
                          .title = QStringLiteral("UK: ") + QString::fromLatin1(kWords[i % 8]) + u' ' +
                                   QString::number(i % 97) + QStringLiteral(" FHD"),
                          .kind = MediaKind::live};
        d.group = QStringLiteral("UK | Sports ") + QString::number(i % 13);
        out.append(MediaItem(d));
    }
    return out;
}

QList<SportsFixture> fixtures() {
    static const char* kTeams[] = {
        "Arsenal",           "Chelsea",     "Liverpool", "Everton",        "Tottenham Hotspur",
        "Manchester United", "Real Madrid", "Barcelona", "Bayern München", "Inter"};
    QList<SportsFixture> out;
    // The offset of 3 keeps a team from meeting itself and gives ten pairings, each used four
    // times; fixture 8 is Bayern München against Chelsea. The names need fromUtf8 because of the
    // ü.
    for (int i = 0; i < 40; ++i)
        out.append({.leagueName = QStringLiteral("English Premier League"),
                    .homeTeam = QString::fromUtf8(kTeams[i % 10]),
                    .awayTeam = QString::fromUtf8(kTeams[(i + 3) % 10])});
    return out;
}

void BM_ChannelKeysAlone(benchmark::State& state) {
    const QList<MediaItem> all = channels();
    for (auto _ : state) {
        // Built afresh in each iteration, so allocating and freeing the list count along with the
        // keys.
        QList<SportsChannelMatcher::Candidate> prepared;
        prepared.reserve(all.size());
        for (const MediaItem& ch : all)
            prepared.append(SportsChannelMatcher::prepare(ch, std::nullopt));
        benchmark::DoNotOptimize(prepared);
    }
}
BENCHMARK(BM_ChannelKeysAlone)->Unit(benchmark::kMillisecond);

void BM_FortyFixturesOverPreparedChannels(benchmark::State& state) {
    QList<SportsChannelMatcher::Candidate> prepared;
    // Preparation stays outside the timed loop. The list from channels() is gone once this loop
    // ends, so a Candidate must not point into it.
    for (const MediaItem& ch : channels())
        prepared.append(SportsChannelMatcher::prepare(ch, std::nullopt));
    const QList<SportsFixture> all = fixtures();
    // One iteration sets 40 fixtures against 5,000 channels, 200,000 pairs, so the 50 ms target
    // leaves about 250 ns a pair. Keeping the count stops the compiler from dropping the calls.
    for (auto _ : state) {
        int matched = 0;
        for (const SportsFixture& f : all)
            matched += SportsChannelMatcher::bestMatch(prepared, f).has_value();
        benchmark::DoNotOptimize(matched);
    }
}
BENCHMARK(BM_FortyFixturesOverPreparedChannels)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, which runs what the BENCHMARK lines registered during static initialization.
BENCHMARK_MAIN();
