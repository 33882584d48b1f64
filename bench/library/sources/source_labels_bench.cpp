// Source labels and orphan healing over a large library: sourceLabelFor for 10,000 items against
// a 100,000-item catalogue (the resolved path, and the fallback path whose source id is stale),
// and healOrphanedSourceIds over 100,000 catalogue and 5,000 history items (several runs), with
// the event loop's lateness under the loop probe (target: under one 16 ms frame).

#include "foundation/host/platform_directories.h"
#include "foundation/images/zelv_image_cache.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"
#include "library/sources/sources_theme.h"
#include "null_persistence.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

using namespace zelv;

namespace {

constexpr int kCatalog = 100000;
constexpr int kLabels = 10000;
constexpr int kHistory = 5000;
constexpr int kSources = 20;

using zelv::bench::runOnLoop;

QString sourceId(int s) {
    return QStringLiteral("3f1c2a9e-8b7d-4c55-9e21-") + QString::number(100000 + s);
}

MediaItem item(int i, std::optional<QString> source) {
    const QString n = QString::number(i);
    MediaItem::Data d;
    d.id = QStringLiteral("xtream-vod-") + n;
    d.title = QStringLiteral("Film ") + n;
    d.playUrl = QStringLiteral("http://provider.example.com:8080/movie/") + n + QStringLiteral(".mkv");
    d.kind = i % 4 ? MediaKind::vod : MediaKind::series;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = std::move(source);
    d.streamId = n;
    return MediaItem(std::move(d));
}

QList<IptvSource> sources() {
    QList<IptvSource> list;
    for (int s = 0; s < kSources; ++s) {
        IptvSource::Fields f;
        f.id = sourceId(s);
        f.name = QStringLiteral("Provider ") + QString::number(s);
        f.type = IptvSourceType::xtream;
        f.createdAt = DateTime::utc(2026, 1, 1);
        list.append(IptvSource(std::move(f)));
    }
    return list;
}

QList<MediaItem> catalog() {
    QList<MediaItem> items;
    items.reserve(kCatalog);
    for (int i = 0; i < kCatalog; ++i)
        items.append(item(i, sourceId(i % kSources)));
    return items;
}

// Runs the loop under the loop probe until the library notifies (the recovery index built off
// the loop is ready); answers the wait in ms and the loop's lateness.
std::pair<double, zelv::bench::Lateness> waitForNotification(LibraryProvider& lib) {
    QEventLoop loop;
    QElapsedTimer wait;
    wait.start();
    zelv::bench::LoopProbe probe;
    double waited = 0;
    QObject::connect(&lib, &ChangeNotifier::changed, &loop, [&] {
        waited = double(wait.nsecsElapsed()) / 1e6;
        // Let the probe see the loop after the notification too.
        QTimer::singleShot(250, &loop, &QEventLoop::quit);
    });
    loop.exec();
    probe.stop();
    return {waited, probe.lateness()};
}

void benchLabels(const LibraryProviderOptions& options) {
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, options);
    lib.sources().setSources(sources());
    lib.setCatalog(catalog());
    QList<MediaItem> resolved, stale;
    for (int i = 0; i < kLabels; ++i) {
        resolved.append(item(i * 7, sourceId(i % kSources)));
        stale.append(item(i * 7, QStringLiteral("removed-source")));
    }
    qsizetype chars = 0;
    for (const auto& [name, items] : {std::pair{"resolved", &resolved}, std::pair{"fallback", &stale}}) {
        // The first call builds the name index and, on the fallback path, starts the recovery
        // index off the loop; its own cost is printed apart.
        const int revision = lib.sources().sourceLabelsRevision();
        QElapsedTimer first;
        first.start();
        chars += lib.sources().sourceLabelFor(items->first()).size();
        const double firstMs = double(first.nsecsElapsed()) / 1e6;
        if (std::string_view(name) == "fallback" && !lib.sources().ensureRecoveryIndexOffLoop() &&
            lib.sources().sourceLabelsRevision() == revision) {
            const auto [waited, late] = waitForNotification(lib);
            std::printf("recovery index of %d catalogue items built off the loop: ready after %.1f ms\n",
                        kCatalog, waited);
            zelv::bench::printLateness("the recovery index off the loop", late);
        }
        QElapsedTimer t;
        t.start();
        for (const MediaItem& m : *items)
            chars += lib.sources().sourceLabelFor(m).size();
        std::printf(
            "sourceLabelFor x %d (%s path, %d catalogue items): %.0f ns per label; first call %.3f ms\n",
            kLabels, name, kCatalog, double(t.nsecsElapsed()) / kLabels, firstMs);
    }
    // A caller that needs the answer now builds the index on the loop.
    lib.setCatalog(catalog());
    QElapsedTimer now;
    now.start();
    chars += lib.sources().recoveredSourceIdFor(stale.first()).value_or(QString()).size();
    std::printf("recovery index built on the loop for an answer now: %.1f ms\n",
                double(now.nsecsElapsed()) / 1e6);
    std::printf("(%lld label characters)\n", static_cast<long long>(chars));
    runOnLoop(lib.dispose());
}

struct HealFigures {
    zelv::bench::Runs ms;
    zelv::bench::LatenessRuns late;
};

void benchHeal(const LibraryProviderOptions& options, HealFigures& figures) {
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, options);
    lib.sources().setSources(sources());
    lib.setCatalog(catalog());
    QList<MediaItem> history;
    for (int i = 0; i < kHistory; ++i)
        history.append(
            item(i * 13, i % 2 ? std::optional<QString>(QStringLiteral("removed-source")) : std::nullopt));
    lib.history().setHistory(history);

    zelv::bench::LoopProbe probe;
    bool changed = false;
    QElapsedTimer t;
    t.start();
    runOnLoop([](LibraryProvider& l, bool& out) -> QCoro::Task<> {
        out = co_await l.sources().healOrphanedSourceIds();
    }(lib, changed));
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // Let the probe see the loop after the work too.
    QEventLoop settle;
    QTimer::singleShot(250, &settle, &QEventLoop::quit);
    settle.exec();
    probe.stop();
    int healed = 0;
    for (const MediaItem& m : lib.history().history())
        healed += m.sourceId() && m.sourceId()->startsWith(u"3f1c");
    if (healed != kHistory || !changed)
        std::printf("  unexpected: %d healed, changed=%d\n", healed, int(changed));
    figures.ms.values.push_back(ms);
    figures.late.add(probe.lateness());
    runOnLoop(lib.dispose());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zelv::bench::LibraryBenchEnv env(false);
    LibraryProviderOptions options;
    options.profileFolder = env.path() + QStringLiteral("/profile");
    options.imageCache = env.images();

    benchLabels(options);
    constexpr int kRuns = 5;
    auto heal = [&](const char* title) {
        HealFigures figures;
        for (int r = 0; r < kRuns; ++r)
            benchHeal(options, figures);
        std::printf("healOrphanedSourceIds over %d catalogue + %d history items, %s (%d runs)\n", kCatalog,
                    kHistory, title, kRuns);
        zelv::bench::printRuns("heal", figures.ms);
        zelv::bench::printLateness("the heal", figures.late);
    };
    heal("with the history write");
    options.persistence = std::make_shared<zelv::bench::NullPersistence>();
    heal("without the history write");

    return 0;
}
