/*
 * Times building one JSON object of 50 identical string fields, with a fresh writer in each
 * iteration.
 */
#include "base/json.h"

#include <benchmark/benchmark.h>

using namespace zelv;

static void BM_WriteObject(benchmark::State& state) {
    for (auto _ : state) {
        JsonWriter w;
        w.beginObject();
        for (int i = 0; i < 50; ++i)
            w.field("key", QStringLiteral("some value text"));
        w.endObject();
        benchmark::DoNotOptimize(w.text().data());
    }
    // One item is a whole object, not one of its 50 fields.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteObject);

BENCHMARK_MAIN();
