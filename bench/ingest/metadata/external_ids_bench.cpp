// Id extraction and language tags as the ingest runs them for every catalogue row: the
// resolved ids of 100,000 titles (most carry no id at all), catalogue rows with id fields,
// and the language-tag test on title words. Figures: rows per second on one core.

#include "base/json.h"
#include "ingest/metadata/external_ids.h"
#include "models/playback/track_language.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace zelv;

namespace {

// One pass of each benchmark handles this many rows, and SetItemsProcessed multiplies by the same
// constant, so the loops and the reported rate must keep using it together.
constexpr int kRows = 100000;

QList<QString> makeTitles() {
    QList<QString> titles;
    titles.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const QString n = QString::number(i);
        // The last digit of i picks the form. Of 100,000 titles, 10,000 hold a bare tt number,
        // 10,000 a bracketed tmdb tag and 80,000 neither, so most searches run with no id to find.
        switch (i % 10) {
        case 0:
            titles.append(QStringLiteral("FR | Amélie tt0211915 (2001) ") + n);
            break;
        case 1:
            titles.append(QStringLiteral("The Matrix [tmdb-603] MULTI ") + n);
            break;
        default:
            titles.append(QStringLiteral("VOSTFR | The Long Title of Film ") + n + QStringLiteral(" 1080p"));
            break;
        }
    }
    return titles;
}

void BM_ResolvedIds(benchmark::State& state) {
    const QList<QString> titles = makeTitles();
    const std::optional<QString> id = QStringLiteral("xtream-vod-src-1234");
    for (auto _ : state) {
        int found = 0;
        for (const QString& t : titles) {
            const std::optional<QString> title = t;
            // The title is the fourth argument here but the third in the call below. Both lookups
            // run for each title, so one counted item is a title, not a lookup.
            found += ExternalIds::resolvedImdbId(id, std::nullopt, std::nullopt, title).has_value();
            found += ExternalIds::resolvedTmdbId(id, std::nullopt, title, std::nullopt).has_value();
        }
        // Using the sum keeps the compiler from dropping the lookups as dead work.
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ResolvedIds)->Unit(benchmark::kMillisecond);

void BM_IdsFromRows(benchmark::State& state) {
    std::string json = "[";
    for (int i = 0; i < kRows; ++i) {
        if (i) json += ',';
        const std::string n = std::to_string(i);
        // Odd rows carry a tmdb string, even rows an empty imdb one: i = 1 gives {"name":"Film
        // 1","tmdb":"1","stream_id":1} and i = 0 gives {"name":"Film 0","stream_id":0,"imdb":""}.
        json += i % 2 ? R"({"name":"Film )" + n + R"(","tmdb":")" + n + R"(","stream_id":)" + n + "}"
                      : R"({"name":"Film )" + n + R"(","stream_id":)" + n + R"(,"imdb":""})";
    }
    json += "]";
    // The text is built and parsed once, before the timed loop. Reading each row's object and name
    // happens inside it and counts in the figure.
    const JsonDocument doc = JsonDocument::parse(json);
    const JsonArray rows = doc.root().toArray();
    for (auto _ : state) {
        int found = 0;
        for (const JsonValue& v : rows) {
            const JsonObject row = v.toObject();
            const std::optional<QString> name = row.value("name").toString();
            found += ExternalIds::tmdbFromMap(row, {.title = name}).has_value();
            found += ExternalIds::imdbFromMap(row, name).has_value();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_IdsFromRows)->Unit(benchmark::kMillisecond);

void BM_CatalogLanguageTags(benchmark::State& state) {
    const QStringList words = {QStringLiteral("VOSTFR"), QStringLiteral("The"),     QStringLiteral("Long"),
                               QStringLiteral("MULTI"),  QStringLiteral("1080p"),   QStringLiteral("ita"),
                               QStringLiteral("Film"),   QStringLiteral("Français")};
    for (auto _ : state) {
        int tags = 0;
        // The remainder walks the eight words in turn, so i = 9 tests "The" again and a pass tests
        // each word 12,500 times.
        for (int i = 0; i < kRows; ++i)
            tags += TrackLanguage::isCatalogLanguageTag(words.at(i % words.size()));
        benchmark::DoNotOptimize(tags);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CatalogLanguageTags)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
