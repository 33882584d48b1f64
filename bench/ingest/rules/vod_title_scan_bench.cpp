// The per-row title rules of on-demand ingest over 100,000 catalogue titles: the matching form,
// the family key and the language inference (main language, audio and subtitle languages),
// as a catalogue load runs them for every film and series. Figures: titles per second on one
// core (items_per_second), for the whole and for each part.

#include "ingest/rules/vod_grouping.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <random>
#include <vector>

using namespace zelv;

namespace {

// Both the number of items built and the factor in each SetItemsProcessed call. The two must
// agree, or the titles per second come out wrong.
constexpr int kTitles = 100000;

// The distribution includes its upper bound, hence size() - 1. The list must not be empty, since
// the range would then be 0 to -1. How a draw maps to an index is left to the standard library, so
// the same seed can give other titles on another one.
QString pick(std::mt19937& rng, const QStringList& list) {
    return list[std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(rng)];
}

// Word pools of the languages that IPTV catalogues mix.
const QStringList& wordsFor(int script) {
    // The position in this list is the script number that makeTitle computes, 0 to 5, and the
    // lookup has no range check. A pool added or moved here needs the matching change there.
    static const QList<QStringList> pools = {
        QStringList{QStringLiteral("The"), QStringLiteral("Last"), QStringLiteral("Night"),
                    QStringLiteral("Dark"), QStringLiteral("Knight"), QStringLiteral("Return"),
                    QStringLiteral("Lost"), QStringLiteral("City"), QStringLiteral("Man"),
                    QStringLiteral("Woman"), QStringLiteral("War"), QStringLiteral("Star"),
                    QStringLiteral("Game"), QStringLiteral("Fire"), QStringLiteral("Ice"),
                    QStringLiteral("Blood")},
        QStringList{QStringLiteral("Le"), QStringLiteral("Dîner"), QStringLiteral("Amélie"),
                    QStringLiteral("Été"), QStringLiteral("Château"), QStringLiteral("Forêt"),
                    QStringLiteral("Noël"), QStringLiteral("Reine"), QStringLiteral("Histoire"),
                    QStringLiteral("Garçon"), QStringLiteral("Cœur"), QStringLiteral("Vérité")},
        QStringList{QStringLiteral("Das"), QStringLiteral("Boot"), QStringLiteral("Straße"),
                    QStringLiteral("Mädchen"), QStringLiteral("Über"), QStringLiteral("Grün"),
                    QStringLiteral("Nacht")},
        QStringList{QStringLiteral("Москва"), QStringLiteral("Брат"), QStringLiteral("Война"),
                    QStringLiteral("Мир"), QStringLiteral("Ночь")},
        QStringList{QStringLiteral("千と千尋の神隠し"), QStringLiteral("東京物語"),
                    QStringLiteral("七人の侍")},
        QStringList{QStringLiteral("الرسالة"), QStringLiteral("عمر"), QStringLiteral("المختار")},
    };
    return pools[script];
}

// Choices made from i give fixed shares, while those from rng depend on all the draws before them.
// Adding or removing one draw therefore changes the titles that follow, and figures from before
// and after no longer measure the same input.
MediaItem makeTitle(std::mt19937& rng, int i) {
    static const QStringList prefixes = {
        QStringLiteral("FR | "), QStringLiteral("EN: "), QStringLiteral("DE - "), QStringLiteral("IT| "),
        QStringLiteral("AR | "), QStringLiteral("ES: "), QStringLiteral("NL | "), QStringLiteral("TR - ")};
    static const QStringList tags = {QStringLiteral(" [MULTI-SUB]"), QStringLiteral(" (VOSTFR)"),
                                     QStringLiteral(" [4K]"),        QStringLiteral(" 1080p"),
                                     QStringLiteral(" HDR"),         QStringLiteral(" SUB-ITA"),
                                     QStringLiteral(" MULTI"),       QStringLiteral(" WEB-DL x264")};
    static const QStringList groups = {QStringLiteral("FR | FILMS"), QStringLiteral("[EN] Movies"),
                                       QStringLiteral("NETFLIX 4K"), QStringLiteral("[MULTI-LANG] Séries"),
                                       QStringLiteral("Action"),     QStringLiteral("VOSTFR Anime")};
    // Of every ten titles five use pool 0, two pool 1 and one pool 2; the last two are spread over
    // pools 3 to 5 by i % 3. So i = 8 gives 3 + 2 = 5, i = 9 gives 3 and i = 28 gives 4.
    const int script = i % 10 < 5 ? 0 : i % 10 < 7 ? 1 : i % 10 == 7 ? 2 : 3 + i % 3;
    QStringList words;
    // One to four words, drawn independently, so a title can repeat a word.
    const int n = 1 + int(rng() % 4);
    for (int k = 0; k < n; ++k)
        words.append(pick(rng, wordsFor(script)));

    MediaItem::Data d;
    d.id = QStringLiteral("xtream-vod-") + QString::number(i);
    d.kind = i % 5 == 0 ? MediaKind::series : MediaKind::vod;
    d.origin = i % 4 == 0 ? MediaOrigin::jellyfin : MediaOrigin::iptvXtream;
    d.sourceId = QStringLiteral("source-") + QString::number(i % 6);
    d.playUrl = QStringLiteral("http://provider.example.com/movie/u/p/") + QString::number(i) +
                QStringLiteral(".mkv");
    d.group = pick(rng, groups);
    QString title = words.join(u' ');
    if (d.origin == MediaOrigin::jellyfin) {
        // Media servers send clean titles with their fields filled.
        d.year = 1950 + int(rng() % 75);
        d.audioLanguages = {QStringLiteral("eng"), QStringLiteral("fre")};
        d.subtitleLanguages = {QStringLiteral("en")};
        // Only multiples of 4 reach this branch, so i % 8 gives a tmdbId to every second one of
        // them: i = 8 gets 1008, i = 4 none.
        if (i % 8 == 0) d.tmdbId = 1000 + i;
    } else {
        if (rng() % 2) title = pick(rng, prefixes) + title;
        // The second test draws again, so about 3 in 9 titles get a year in brackets, 2 in 9 a
        // year after a dash and 4 in 9 none. Years run from 1950 to 2024.
        if (rng() % 3 == 0)
            title += QStringLiteral(" (") + QString::number(1950 + rng() % 75) + u')';
        else if (rng() % 3 == 0)
            title += QStringLiteral(" - ") + QString::number(1950 + rng() % 75);
        if (rng() % 2) title += pick(rng, tags);
        // Replaces the whole title, after the draws above have been made, so the random sequence
        // for later titles does not depend on it. Multiples of 100 went to the other branch, which
        // leaves i = 50, 150, 250 and so on.
        if (i % 50 == 0) title = QStringLiteral("The.Night.Of.2016.1080p.BluRay.x264");
        // Comes after the replacement so that the id survives it: i = 4850 ends as
        // "The.Night.Of.2016.1080p.BluRay.x264 tt1004850". The sum stays at seven digits for every
        // i below kTitles.
        if (i % 97 == 0) title += QStringLiteral(" tt") + QString::number(1000000 + i);
    }
    d.title = title;
    return MediaItem(std::move(d));
}

// Built on the first call and shared by all the benchmarks, so each of them measures the same
// items. The fixed seed makes the mt19937 sequence the same on every run, and the items are made
// in order of i because they share one generator.
const std::vector<MediaItem>& titles() {
    static const std::vector<MediaItem> all = [] {
        std::mt19937 rng(20240601);
        std::vector<MediaItem> v;
        v.reserve(kTitles);
        for (int i = 0; i < kTitles; ++i)
            v.push_back(makeTitle(rng, i));
        return v;
    }();
    return all;
}

// Each result goes through DoNotOptimize so that no call can be dropped. BM_TitleRules and
// BM_LanguageInference both use this helper, which keeps the part comparable with the whole.
void languageInference(const MediaItem& item) {
    benchmark::DoNotOptimize(VodGrouping::languageCode(item));
    benchmark::DoNotOptimize(VodGrouping::inferredAudioLanguages(item));
    benchmark::DoNotOptimize(VodGrouping::inferredSubtitleLanguages(item));
}

void BM_TitleRules(benchmark::State& state) {
    // Forces the list to be built before timing starts; otherwise the first benchmark to run would
    // count the generation in its first iteration. Calls inside the loop then only return the
    // reference.
    titles();
    for (auto _ : state) {
        for (const MediaItem& item : titles()) {
            benchmark::DoNotOptimize(VodGrouping::normalizeTitle(item.title()));
            benchmark::DoNotOptimize(VodGrouping::groupKey(item));
            languageInference(item);
        }
    }
    // One item is a title with all its rules applied, not a single rule call.
    state.SetItemsProcessed(state.iterations() * kTitles);
}
BENCHMARK(BM_TitleRules)->Unit(benchmark::kMillisecond);

void BM_NormalizeTitle(benchmark::State& state) {
    titles();
    for (auto _ : state)
        for (const MediaItem& item : titles())
            benchmark::DoNotOptimize(VodGrouping::normalizeTitle(item.title()));
    state.SetItemsProcessed(state.iterations() * kTitles);
}
BENCHMARK(BM_NormalizeTitle)->Unit(benchmark::kMillisecond);

// Includes the external-id search of the texts and a second normalisation for the name key.
void BM_GroupKey(benchmark::State& state) {
    titles();
    for (auto _ : state)
        for (const MediaItem& item : titles())
            benchmark::DoNotOptimize(VodGrouping::groupKey(item));
    state.SetItemsProcessed(state.iterations() * kTitles);
}
BENCHMARK(BM_GroupKey)->Unit(benchmark::kMillisecond);

void BM_LanguageInference(benchmark::State& state) {
    titles();
    for (auto _ : state)
        for (const MediaItem& item : titles())
            languageInference(item);
    state.SetItemsProcessed(state.iterations() * kTitles);
}
BENCHMARK(BM_LanguageInference)->Unit(benchmark::kMillisecond);

// Measured on its own: BM_TitleRules does not call displayTitle, so this figure is not a part of
// that whole.
void BM_DisplayTitle(benchmark::State& state) {
    titles();
    for (auto _ : state)
        for (const MediaItem& item : titles())
            benchmark::DoNotOptimize(VodGrouping::displayTitle(item));
    state.SetItemsProcessed(state.iterations() * kTitles);
}
BENCHMARK(BM_DisplayTitle)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
