// A generated 32 MB XMLTV guide of about 100,000 programmes: parsed on one core beside pugixml
// parsing the same bytes without building rows, then ingested end to end into
// epg_programs.db under the loop probe (ingest first, the bytes moved to it as a caller does,
// so the peak RSS is its own), beside prepared multi-row inserts of the same rows and channel
// names in one transaction into the same schema with the same indexes. Prints times, MB/s,
// peak RSS, the loop's lateness and "ours / limit" ratios.

#include "bench_epg_load.h"
#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "bench_sqlite_load.h"
#include "bench_xmltv_guide.h"
#include "ingest/xmltv/epg_feed_ingest.h"
#include "ingest/xmltv/epg_parser.h"
#include "storage/epg/epg_feed_replace.h"
#include "storage/epg/epg_program_db.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_statement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace zelv;

namespace {

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

double peakRssMiB() {
    return bench::peakRssKiB() / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QByteArray bytes = bench::makeXmltvGuide(100000, 500);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double mb = double(bytes.size()) / 1e6;
    std::printf("guide: %.1f MB, 100000 programmes, 500 channels; peak RSS after generating %.0f MiB\n", mb,
                peakRssMiB());

    // Ours: end to end into epg_programs.db through the worker, the loop kept running. First,
    // so that the peak RSS is that of the ingest.
    double stageMs = 0;
    double swapMs = 0;
    int64_t stored = 0;
    bench::LoopProbe hb;
    {
        QTemporaryDir dir;
        EpgProgramDb db(QStringLiteral("bench"), dir.path());
        hb.start();
        QElapsedTimer t;
        t.start();
        bench::runOnLoop([](QByteArray b, EpgProgramDb* d, QElapsedTimer* clock, double* staged,
                            int64_t* out) -> QCoro::Task<> {
            const QString url = QStringLiteral("http://guide.example/epg.xml");
            std::shared_ptr<EpgFeedReplace> replace = co_await d->beginFeedReplace(url);
            auto sink = [replace](QList<EpgProgramRow> rows) -> QCoro::Task<> {
                co_await replace->addPrograms(std::move(rows));
            };
            EpgIngestResult r = co_await ingestEpgPackedInIsolate(std::move(b), std::nullopt, sink, url);
            *staged = ms(*clock);
            co_await replace->addChannels(std::move(r.channelNames));
            co_await replace->finish(r.programCount);
            *out = r.programCount;
        }(std::move(bytes), &db, &t, &stageMs, &stored));
        swapMs = ms(t) - stageMs;
        hb.stop();
    }
    const double ingestMs = stageMs + swapMs;
    const double ingestPeak = peakRssMiB();
    // The guide went to the worker as it is: made again for the rest.
    bytes = bench::makeXmltvGuide(100000, 500);

    // Baseline: pugixml over the same bytes, no rows built.
    double baseMs = 1e9;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        QByteArray copy(bytes.constData(), bytes.size());
        t.restart();
        pugi::xml_document doc;
        doc.load_buffer_inplace(copy.data(), size_t(copy.size()), pugi::parse_default, pugi::encoding_utf8);
        baseMs = std::min(baseMs, ms(t));
    }
    // Ours: decoded and parsed into rows on this one thread.
    double parseMs = 1e9;
    qsizetype rows = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        const XmltvParse parse = EpgParser::parseRows(decodeEpgResponseBody(bytes));
        parseMs = std::min(parseMs, ms(t));
        rows = parse.programs.size();
    }
    std::printf("parse:  ours %.0f ms (%.0f MB/s, %lld rows) | limit: pugixml alone %.0f ms (%.0f MB/s) | "
                "ours / limit %.2f\n",
                parseMs, mb / parseMs * 1000.0, (long long)rows, baseMs, mb / baseMs * 1000.0,
                parseMs / baseMs);

    // The limit: the same rows, title ids, titles and names through prepared multi-row inserts in
    // one transaction, into a fresh file of the store's own schema; the rows in the order the
    // table keeps them.
    XmltvParse parse = EpgParser::parseRows(decodeEpgResponseBody(bytes));
    std::stable_sort(parse.programs.begin(), parse.programs.end(), epgRowBefore);
    std::printf("ingest limit (3 runs each):\n");
    bench::Runs plain;
    {
        QTemporaryDir dir;
        QString pristine;
        {
            EpgProgramDb fresh(QStringLiteral("bench"), dir.path());
            bench::runOnLoop(fresh.ensureOpen());
            pristine = fresh.filePath();
            fresh.dispose();
        }
        const QString feed = QStringLiteral("http://guide.example/epg.xml");
        // The titles folded and numbered beforehand: the limit only writes.
        const bench::PlainTitles titles = bench::plainTitlesOf(parse.programs);
        plain = bench::plainLoadLimit(
            pristine, dir.filePath(QStringLiteral("plain.db")),
            {{.table = "epg_programs"}, {.table = "epg_channels"}, {.table = "epg_titles"}}, 3,
            [&](SqliteDb& db) {
                bench::insertFeedPlainly(db, feed, parse.programs, parse.channelNames, &titles);
            });
    }
    const double plainMs = plain.median();

    std::printf(
        "ingest: ours %.0f ms end to end (%lld programmes, %.0f MB/s; parse and staging %.0f ms, swap %.0f "
        "ms) | limit: plain multi-row load %.0f ms | ours / limit %.2f\n",
        ingestMs, (long long)stored, mb / ingestMs * 1000.0, stageMs, swapMs, plainMs, ingestMs / plainMs);
    bench::printLateness("the guide ingest", hb.lateness());
    std::printf("memory: peak RSS of the ingest %.0f MiB | ours / limit %.2f (limit 200 MiB)\n", ingestPeak,
                ingestPeak / 200.0);
    return 0;
}
