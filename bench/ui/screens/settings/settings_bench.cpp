// The settings screen's heavy paths as the sources transfer and the PIN dialogs run them: an
// encrypted export of 500 sources (document, JSON text, the private file written atomically)
// and its import (read, decode, decrypt), and 20 PIN checks. The key derivations run on a
// worker: the loop, probed by a 100 ms heartbeat, stays within a frame; and the export costs
// little beyond its one key derivation.

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "foundation/async/worker.h"
#include "foundation/files/atomic_file_writer.h"
#include "storage/stores/pin_hash.h"
#include "storage/stores/sources_export_text.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace zelv;
using namespace zelv::bench;

namespace {

constexpr int kSources = 500;
constexpr int kPinChecks = 20;
constexpr int kRuns = 5;

QList<IptvSource> sources() {
    QList<IptvSource> out;
    const DateTime at = DateTime::utc(2026, 1, 2, 3, 4, 5);
    for (int i = 0; i < kSources; ++i) {
        IptvSource::Fields f;
        f.id = QStringLiteral("src-%1").arg(i);
        f.name = QStringLiteral("Provider %1").arg(i);
        f.type = IptvSourceType::xtream;
        f.createdAt = at;
        f.serverUrl = QStringLiteral("http://127.0.0.1:%1").arg(20000 + i);
        f.username = QStringLiteral("user%1").arg(i);
        f.password = QStringLiteral("secret-%1-pw").arg(i);
        out.append(IptvSource(std::move(f)));
    }
    return out;
}

QCoro::Task<std::optional<SourcesExportDocument>> document(QList<IptvSource> list) {
    co_return co_await SourcesExportDocument::create(std::move(list), SourcesSecretsMode::encrypted,
                                                     QStringLiteral("tide pool 7"),
                                                     DateTime::utc(2026, 1, 2));
}

QCoro::Task<> exportTo(QString path, QList<IptvSource> list) {
    SourcesExportDocument doc =
        co_await SourcesExportDocument::create(std::move(list), SourcesSecretsMode::encrypted,
                                               QStringLiteral("tide pool 7"), DateTime::utc(2026, 1, 2));
    const QByteArray bytes = encodeSourcesExport(doc).toUtf8();
    co_await runOnWorkerThread<void>([path, bytes] { writeFileAtomically(path, bytes); });
}

QCoro::Task<int> importFrom(QString path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    std::optional<SourcesExportDocument> doc = tryDecodeSourcesExport(file.readAll());
    if (!doc) throw std::runtime_error("the export did not read back");
    const QList<IptvSource> out =
        co_await SourcesExportDocument::materialize(std::move(*doc), QStringLiteral("tide pool 7"));
    co_return int(out.size());
}

QCoro::Task<> pinChecks(QString record) {
    for (int i = 0; i < kPinChecks; ++i)
        co_await PinHash::verify(i % 2 ? QStringLiteral("1234") : QStringLiteral("9999"), record);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zelv-sources.json"));
    const QList<IptvSource> list = sources();
    std::printf("sources export: %d sources with passwords, encrypted (PBKDF2 %d rounds, AES-256-GCM)\n",
                kSources, SourcesExportSecrets::kIterations);

    const QByteArray salt(16, '\x5a');
    Runs derive = timeRuns(kRuns, [&](int) {
        runOnLoop(runOnWorkerThread<QByteArray>([salt] {
            return PinHash::deriveBlocking(QByteArrayLiteral("tide pool 7"), salt,
                                           SourcesExportSecrets::kIterations);
        }));
    });
    LatenessRuns exportLate, importLate, pinLate;
    Runs exportRuns, importRuns;
    int imported = 0;
    for (int i = 0; i < kRuns; ++i) {
        {
            LoopProbe probe(100);
            const auto start = std::chrono::steady_clock::now();
            runOnLoop(exportTo(path, list));
            exportRuns.values.push_back(msSince(start));
            probe.stop();
            exportLate.add(probe.lateness());
        }
        {
            LoopProbe probe(100);
            const auto start = std::chrono::steady_clock::now();
            imported = runOnLoop(importFrom(path));
            importRuns.values.push_back(msSince(start));
            probe.stop();
            importLate.add(probe.lateness());
        }
    }
    std::printf("  file: %lld bytes, %d sources read back\n", static_cast<long long>(QFile(path).size()),
                imported);
    printBeside("encrypted export, whole (document, text, private file)", exportRuns,
                "one key derivation alone", derive, 1.2);
    printBeside("encrypted import, whole (read, decode, decrypt)", importRuns, "one key derivation alone",
                derive, 1.2);
    // Where the export's time goes beyond the key derivation.
    std::optional<SourcesExportDocument> doc;
    QByteArray text;
    printRuns("  of which the document (with its key)",
              timeRuns(kRuns, [&](int) { doc = runOnLoop(document(list)); }));
    printRuns("  of which the JSON text",
              timeRuns(kRuns, [&](int) { text = encodeSourcesExport(*doc).toUtf8(); }));
    printRuns("  of which the durable private file",
              timeRuns(kRuns, [&](int) { writeFileAtomically(path, text); }));
    const QByteArray onDisk = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    printRuns("  import: of which the JSON read",
              timeRuns(kRuns, [&](int) { doc = tryDecodeSourcesExport(onDisk); }));
    printLateness("during the export", exportLate);
    printLateness("during the import", importLate);

    const QString record = runOnLoop(PinHash::encode(QStringLiteral("1234")));
    for (int i = 0; i < kRuns; ++i) {
        LoopProbe probe(100);
        runOnLoop(pinChecks(record));
        probe.stop();
        pinLate.add(probe.lateness());
    }
    std::printf("PIN checks: %d per run\n", kPinChecks);
    printLateness("during the PIN checks", pinLate);
    return 0;
}
