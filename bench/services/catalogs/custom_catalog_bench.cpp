// A 50,000-entry catalogue document (about 35 MB: films with two versions, series with a
// season, live rows) read through the streaming worker under the loop probe, beside the same
// read on one thread with no exchange (limit 1.3×); the peak memory of the streamed read beside
// the body's size (limit 3×); and a 100-entry query page read entry by entry beside the JSON
// parse of the same page alone (limit: the parse plus 1 ms).

#include "base/json.h"
#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "services/catalogs/catalog_parse_worker.h"
#include "services/catalogs/custom_catalog_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <string>

using namespace zelv;

namespace {

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

const CatalogClientProfile kProfile{
    .appVersion = QStringLiteral("1.0.0"),
    .platform = QStringLiteral("linux"),
    .device = QStringLiteral("desktop"),
    .capabilities = {QStringLiteral("torrents"), QStringLiteral("downloads")}};

std::string entry(int i) {
    const std::string n = std::to_string(i);
    const std::string art = R"("poster":"https://img.example/p/)" + n +
                            R"(.jpg","backdrop":"https://img.example/b/)" + n +
                            R"(.jpg","genres":["Drama","Thriller"],"tags":"festival|award",)";
    const std::string plot =
        R"("plot":"A long description of title )" + n +
        R"(, with enough words to look like the synopsis a real catalogue carries for each )"
        R"(of its entries, the cast and the crew, and a second sentence about the setting.",)";
    switch (i % 10) {
    case 0:
        return R"({"id":"s)" + n + R"(","title":"Series )" + n + R"(","kind":"series","group":"Shows",)" +
               art + plot +
               R"("seasons":[{"season":1,"episodes":[{"episode":1,"url":"https://cdn.example/s/)" + n +
               R"(/1.m3u8"},{"episode":2,"url":"https://cdn.example/s/)" + n + R"(/2.m3u8"}]}]})";
    case 1:
        return R"({"id":"l)" + n + R"(","title":"Channel )" + n +
               R"(","kind":"live","group":"News","url":"https://live.example/)" + n + R"(.m3u8"})";
    default:
        return R"({"id":"f)" + n + R"(","title":"Film )" + n + R"(","year":)" +
               std::to_string(1970 + i % 50) + R"(,"group":"Films",)" + art + plot +
               R"("rating":7.1,"durationMs":5400000,)" +
               R"("cast":[{"name":"Actor One","character":"Lead"},{"name":"Actor Two"}],)" +
               R"("variants":[{"url":"https://cdn.example/f/)" + n +
               R"(/hd.mp4","label":"HD","resolution":"1080p"},)" + R"({"url":"https://cdn.example/f/)" + n +
               R"(/sd.mp4","label":"SD","resolution":"480p"}]})";
    }
}

std::string document(int entries) {
    std::string out = R"({"name":"Bench","version":1,"headers":{"Referer":"https://ref.example/"},"items":[)";
    for (int i = 0; i < entries; ++i) {
        if (i) out += ',';
        out += entry(i);
    }
    return out + "]}";
}

constexpr int kRounds = 5;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::LoopProbe probe;

    const int count = bench::benchRows(50000);
    const QByteArray body = QByteArray::fromStdString(document(count));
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
        const CatalogStreamedParse first = streamed();
        const double peak = bench::peakRssKiB() - before;
        std::printf("streamed: %lld plan rows, %lld other rows, %lld details\n",
                    (long long)(first.result.vodPlan ? first.result.vodPlan->rows.size() : 0),
                    (long long)first.result.entries.size(), (long long)first.result.details.size());
        std::printf(
            "peak memory of the first streamed read: %.1f MB over the body, %.2f× its size (limit 3×)\n",
            peak / 1024.0, peak * 1024.0 / double(body.size()));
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
        page += (i ? "," : "") + entry(i);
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
