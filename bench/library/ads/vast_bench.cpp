// Ad tags: a VAST pod of 50 ads and a VMAP of 20 breaks parsed beside a bare pugixml parse of the
// same bytes; a 5-deep wrapper chain from nginx beside 6 plain GETs of the same files on the same
// client; and the loop while 256 pings drain 8 at a time, queued 64 a beat on a 100 ms heartbeat.

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "foundation/network/curl_http_client.h"
#include "library/ads/vast_client.h"
#include "library/ads/vast_parser.h"
#include "support/proxy_servers.h"
#include "support/vast_samples.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <pugixml.hpp>

#include <array>
#include <cstdio>
#include <functional>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kRuns = 15;
// A parse takes well under a millisecond: more runs, taken in turns, steady the medians on a
// shared machine.
constexpr int kParseRuns = 61;

// Reads every node's name or text once: what any reader of pugixml's tree pays at least.
struct Visit final : pugi::xml_tree_walker {
    size_t sum = 0;
    bool for_each(pugi::xml_node& node) override {
        sum += static_cast<unsigned char>(*(node.type() == pugi::node_element ? node.name() : node.value()));
        return true;
    }
};

// Each path runs once a round, in turn, on its own copy of the bytes made before its clock
// starts: the client hands the reader the body it received, to be parsed in place.
using Path = std::function<void(QByteArray)>;
template <std::size_t N> std::array<Runs, N> inTurns(const QByteArray& bytes, const Path (&paths)[N]) {
    std::array<Runs, N> out;
    for (int run = 0; run < kParseRuns; ++run) {
        for (std::size_t i = 0; i < N; ++i) {
            QByteArray copy = bytes;
            copy.detach();
            // In microseconds: a VMAP takes a few.
            out[i].values.push_back(timeRuns(1, [&](int) { paths[i](std::move(copy)); }).values[0] * 1000);
        }
    }
    return out;
}

void parseBeside(const char* title, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    size_t sink = 0;
    const Path paths[] = {
        // The client's path: the body, as UTF-8, read in place.
        [&](QByteArray body) {
            const VastDocument doc = parseVastBytes(VastClient::bodyUtf8(std::move(body), QString()));
            sink += size_t(doc.linearAds.size() + doc.adBreaks.size());
        },
        // What the reader's own parse does: the same options, in place.
        [&](QByteArray body) {
            pugi::xml_document doc;
            sink += doc.load_buffer_inplace(body.data(), size_t(body.size()), vastXmlParseOptions(),
                                            pugi::encoding_utf8)
                        ? 1
                        : 0;
        },
        // pugixml's defaults: a copy of the bytes, and a node for every run of text.
        [&](QByteArray body) {
            pugi::xml_document doc;
            sink += doc.load_buffer(body.constData(), size_t(body.size())) ? 1 : 0;
        },
        // The reader on the decoded text, as the client called it before it kept the body's bytes
        // (less the decoding itself).
        [&](QByteArray) {
            const VastDocument doc = parseVastXml(text);
            sink += size_t(doc.linearAds.size() + doc.adBreaks.size());
        },
        [&](QByteArray body) {
            pugi::xml_document doc;
            doc.load_buffer_inplace(body.data(), size_t(body.size()), vastXmlParseOptions(),
                                    pugi::encoding_utf8);
            Visit visit;
            doc.traverse(visit);
            sink += visit.sum;
        },
    };
    const auto [ours, limit, plain, fromText, floor] = inTurns(bytes, paths);
    printBeside(title, ours, "limit: bare pugixml parse", limit, 1.5, "us");
    printRuns("bare parse, pugixml's defaults", plain, "us");
    printRuns("ours, from the decoded text", fromText, "us");
    printRuns("floor: parse, visit every node", floor, "us");
    std::printf("  defaults / limit %.2f, floor / limit %.2f, ours / floor %.2f\n",
                plain.median() / limit.median(), floor.median() / limit.median(),
                ours.median() / floor.median());
    std::printf("  (%lld bytes, sink %zu)\n", static_cast<long long>(bytes.size()), sink);
}

QCoro::Task<int> plainGets(HttpClientPtr http, QStringList urls) {
    int bytes = 0;
    for (const QString& url : urls) {
        const HttpFullResponse answer =
            co_await sendAndRead(http, VastClient::requestFor(QUrl(url)), VastClient::kMaxBodyBytes);
        bytes += int(answer.body.size());
    }
    co_return bytes;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    parseBeside("VAST pod of 50 ads", test::vastPodSample(50));
    parseBeside("VMAP of 20 breaks", test::vmapSample(20));

    if (!test::NginxServer::isInstalled()) {
        std::fprintf(stderr, "nginx is not installed\n");
        return 1;
    }
    test::NginxServer nginx(QStringLiteral("    location /t/ { return 204; }\n"));
    QStringList chain;
    for (int depth = 0; depth <= 5; ++depth) {
        const QString name = QStringLiteral("w") + QString::number(depth) + QStringLiteral(".xml");
        chain.append(nginx.url(name));
        QFile f(nginx.root() + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        if (depth < 5)
            f.write((QStringLiteral(
                         "<VAST version=\"4.0\"><Ad><Wrapper><AdSystem>w</AdSystem><VASTAdTagURI><![CDATA[") +
                     nginx.url(QStringLiteral("w") + QString::number(depth + 1) + QStringLiteral(".xml")) +
                     QStringLiteral("]]></VASTAdTagURI><Impression>") + nginx.url(QStringLiteral("t/imp")) +
                     QStringLiteral("</Impression></Wrapper></Ad></VAST>"))
                        .toUtf8());
        else
            f.write(test::vastPodSample(1).toUtf8());
    }
    auto http = HttpClientPtr(std::make_shared<CurlHttpClient>());
    VastClient client(http);
    const VastMacroContext context =
        VastMacroContext::now(QStringLiteral("c"), VastDuration(0), QString(), QString());
    // Connections opened before the timed runs.
    runOnLoop(client.fetchSchedule(chain.first(), context));
    runOnLoop(plainGets(http, chain));
    int ads = 0;
    Runs ours, limit;
    for (int run = 0; run < kRuns; ++run) {
        ours.values.push_back(timeRuns(1, [&](int) {
                                  const VastSchedule s =
                                      runOnLoop(client.fetchSchedule(chain.first(), context));
                                  ads += int(s.preroll.size());
                              }).values[0]);
        limit.values.push_back(timeRuns(1, [&](int) { runOnLoop(plainGets(http, chain)); }).values[0]);
    }
    printBeside("a 5-deep wrapper chain from nginx", ours, "limit: 6 plain GETs of the same files", limit,
                1.3);
    std::printf("  (%d ads resolved in %d runs)\n", ads, kRuns);

    // 256 pings queued 64 a beat; they drain 8 at a time while the probe watches the loop.
    LoopProbe probe;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    int beats = 0;
    QStringList urls;
    for (int i = 0; i < VastClient::kMaxUrlsPerEvent; ++i)
        urls.append(
            nginx.url(QStringLiteral("t/p?n=") + QString::number(i) + QStringLiteral("&cb=[CACHEBUSTING]")));
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (beats++ < 4) client.pingAll(urls, std::nullopt, context);
    });
    probe.start();
    heartbeat.start(100);
    QElapsedTimer drained;
    drained.start();
    runLoopFor(400);
    while ((client.pingsQueued() > 0 || client.pingsInFlight() > 0) && drained.elapsed() < 30000)
        runLoopFor(20);
    const double drainMs = double(drained.elapsed());
    runLoopFor(200);
    heartbeat.stop();
    probe.stop();
    int served = 0;
    for (const QString& line : nginx.accessLog())
        served += line.startsWith(QStringLiteral("GET /t/p"));
    std::printf("256 pings, 8 in flight, under a 100 ms heartbeat: %d served, drained in %.0f ms\n", served,
                drainMs);
    printLateness("pings draining", probe.lateness());
    return 0;
}
