// A 50,000-entry catalogue document (about 35 MB: films with two versions, series with a
// season, live rows) read through the streaming worker under the loop probe, beside the same
// read on one thread with no exchange (limit 1.3×); the peak memory of the streamed read beside
// the body's size (limit 3×); and a 100-entry query page read entry by entry beside the JSON
// parse of the same page alone (limit: the parse plus 1 ms).

#include "base/json.h"
#include "bench_custom_catalog.h"
#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "services/catalogs/catalog_parse_worker.h"
#include "services/catalogs/custom_catalog_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <malloc.h>

#include <cstdio>
#include <string>

using namespace zelv;

namespace {

// The heap's bytes in use, mapped blocks included.
size_t heapInUse() {
    return size_t(bench::heapBytesInUse());
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

const CatalogClientProfile kProfile{
    .appVersion = QStringLiteral("1.0.0"),
    .platform = QStringLiteral("linux"),
    .device = QStringLiteral("desktop"),
    .capabilities = {QStringLiteral("torrents"), QStringLiteral("downloads")}};

constexpr int kRounds = 5;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::LoopProbe probe;

    const int count = bench::benchRows(50000);
    const QByteArray body = QByteArray::fromStdString(bench::benchCatalogueDocument(count));
    std::printf("catalogue: %d entries, %.1f MB\n", count, double(body.size()) / 1e6);

    auto local = [&] {
        CustomCatalogReader reader(kProfile);
        return packCustomCatalogVod(reader.parse(std::string_view(body.constData(), size_t(body.size())),
                                                 std::nullopt, kProfile, QStringLiteral("s")),
                                    QStringLiteral("s"));
    };
    auto streamed = [&] {
        return bench::runOnLoop(streamCatalogParse(body, std::nullopt, kProfile, QStringLiteral("s"), false));
    };
    {
        const double before = bench::peakRssKiB();
        const size_t heldBefore = heapInUse();
        CatalogStreamedParse first = streamed();
        const double peak = bench::peakRssKiB() - before;
        const double held = double(heapInUse() - heldBefore);
        std::printf("streamed: %lld plan rows, %lld other rows, %lld details\n",
                    (long long)(first.result.vodPlan ? first.result.vodPlan->rows.size() : 0),
                    (long long)first.result.entries.size(), (long long)first.result.details.size());
        std::printf(
            "peak memory of the first streamed read: %.1f MB over the body, %.2f× its size (limit 3×)\n",
            peak / 1024.0, peak * 1024.0 / double(body.size()));
        std::printf("  of which the result itself holds %.1f MB, %.2f× the body's size\n", held / 1e6,
                    held / double(body.size()));
        // What each part holds, told by letting it go.
        CatalogStreamedParse parts = std::move(first);
        auto share = [&](const char* what, auto&& release) {
            const size_t before = heapInUse();
            release();
            std::printf("    %-28s %6.1f MB\n", what, double(before - heapInUse()) / 1e6);
        };
        share("details", [&] { parts.result.details = {}; });
        if (parts.result.vodPlan) {
            share("plan families, canonical", [&] {
                parts.result.vodPlan->families = {};
                parts.result.vodPlan->canonical = {};
            });
            share("plan rows' extras", [&] {
                for (VodCatalogRow& r : parts.result.vodPlan->rows)
                    r.extrasJson.reset();
            });
            share("plan rows", [&] { parts.result.vodPlan->rows = {}; });
        }
        share("other rows", [&] { parts.result.entries = {}; });
    }
    bench::Runs ours, limit;
    bench::LatenessRuns late;
    QElapsedTimer t;
    for (int r = 0; r < kRounds; ++r) {
        auto runLocal = [&] {
            t.start();
            const auto out = local();
            limit.values.push_back(ms(t));
        };
        auto runWorker = [&] {
            probe.start();
            t.start();
            const auto out = streamed();
            ours.values.push_back(ms(t));
            probe.stop();
            late.add(probe.lateness());
        };
        if (r % 2 == 0) {
            runLocal();
            runWorker();
        } else {
            runWorker();
            runLocal();
        }
    }
    bench::printBeside("streamed parse", ours, "limit: parse and pack on one thread", limit, 1.3);
    bench::printLateness("streamed parse", late);

    // A query page of 100 entries, read as the page reader reads it, beside its JSON parse alone.
    std::string page = R"({"page":1,"items":[)";
    for (int i = 0; i < 100; ++i)
        page += (i ? "," : "") + bench::benchCatalogueEntry(i);
    page += "]}";
    bench::Runs pageRuns = bench::timeRuns(200, [&](int) {
        const JsonDocument doc = JsonDocument::parse(page);
        CustomCatalogReader reader(kProfile);
        reader.beginParse({}, kProfile, {});
        qsizetype rows = 0;
        for (const JsonValue& e : doc.root().toObject().value("items").toArray())
            if (auto parsed = reader.parseItem(e.toObject(), QStringLiteral("s")))
                rows += parsed->rows.size();
        return rows;
    });
    bench::Runs parseRuns =
        bench::timeRuns(200, [&](int) { return JsonDocument::parse(page).root().isObject(); });
    for (double& v : parseRuns.values)
        v += 1.0;
    bench::printBeside("100-entry page", pageRuns, "limit: its JSON parse + 1 ms", parseRuns, 1.0);
    return 0;
}
