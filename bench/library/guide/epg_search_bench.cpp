// The guide search over a guide database of 1,000,000 programmes (1,000 channels × 1,000), all
// within the 72 hours around now, under about 20,000 distinct titles (as in real guides, where a
// show airs many times on many channels): searchEpgHitsAsync awaited from the loop, beside the same
// search in plain SQLite (INSTR over a title column folded beforehand, on a copy of the rows
// with the same window and order). Prints both, the ratio, and the loop's lateness meanwhile.

#include "library/core/library_provider.h"
#include "library/guide/epg_search.h"
#include "library/guide/library_epg.h"
#include "storage/epg/epg_program_db.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_statement.h"
#include "storage/sqlite/sqlite_transaction.h"

#include "base/text.h"

#include "bench_figures.h"
#include "bench_library_env.h"
#include "bench_loop_probe.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace zelv;

namespace {

constexpr int kChannels = 1000;
constexpr int kPerChannel = 1000;
constexpr int kLimit = 40;
constexpr int kRuns = 15;
constexpr int64_t kWindowMs = EpgSearch::kWindowSeconds * 1000;
const QString kFeed = QStringLiteral("http://guide.invalid/feed.xml");

QString guideId(int c) {
    return u"ch" + QString::number(c) + u".fr";
}

constexpr int kTitles = 19997;

// One programme in 5,000 is the show searched for; the rest share words with it, each of
// about 20,000 titles airing some 50 times across the channels and the three days.
QList<EpgProgramRow> guide(int64_t nowMs) {
    const int64_t slotMs = 2 * kWindowMs / kPerChannel;
    QList<EpgProgramRow> rows;
    rows.reserve(kChannels * kPerChannel);
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < kPerChannel; ++i) {
            const int n = c * kPerChannel + i;
            const QString title =
                n % 5000 == 17 ? QString(u"Le Grand Télé-Crochet " + QString::number(n % 7))
                               : QString(u"Télé programme " + QString::number(n % kTitles) + u" du soir");
            rows.append(
                EpgProgramRow{.channelId = guideId(c),
                              .startMs = nowMs - kWindowMs + i * slotMs,
                              .endMs = nowMs - kWindowMs + (i + 1) * slotMs,
                              .title = title,
                              .description = QStringLiteral("Une description de longueur raisonnable.")});
        }
    return rows;
}

QList<MediaItem> channels() {
    QList<MediaItem> out;
    for (int c = 0; c < kChannels; ++c) {
        MediaItem::Data d;
        d.id = u"live-" + QString::number(c);
        d.title = u"Chaîne " + QString::number(c);
        d.kind = MediaKind::live;
        d.origin = MediaOrigin::iptvM3u;
        d.playUrl = u"http://x.invalid/live/" + QString::number(c);
        d.epgChannelId = guideId(c);
        out.append(MediaItem(std::move(d)));
    }
    return out;
}

// The rows again in a plain file, the title folded beforehand, with the same indexes.
void plainCopy(SqliteDb& db, const QList<EpgProgramRow>& rows) {
    db.exec("CREATE TABLE p (channel_id TEXT NOT NULL, start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL, "
            "title TEXT, title_folded TEXT, description TEXT, image_url TEXT, catchup_id TEXT, "
            "has_archive INTEGER NOT NULL DEFAULT 0)");
    db.exec("CREATE INDEX p_ch_start ON p(channel_id, start_ms)");
    db.exec("CREATE INDEX p_ch_window ON p(channel_id, start_ms, end_ms)");
    SqliteTransaction tx(db);
    SqliteStatement st = db.prepare("INSERT INTO p (channel_id, start_ms, end_ms, title, title_folded, "
                                    "description) VALUES (?, ?, ?, ?, ?, ?)");
    for (const EpgProgramRow& r : rows) {
        st.reset();
        st.bind(1, r.channelId)
            .bind(2, r.startMs)
            .bind(3, r.endMs)
            .bind(4, *r.title)
            .bind(5, text::foldForSearch(*r.title))
            .bind(6, *r.description);
        st.step();
    }
    tx.commit();
}

int plainSearch(SqliteDb& db, const QString& query, int64_t fromMs, int64_t toMs, int64_t limit) {
    SqliteStatement st =
        db.prepare("SELECT channel_id, start_ms, end_ms, title, description, image_url, catchup_id, "
                   "has_archive FROM p WHERE INSTR(title_folded, ?) > 0 AND end_ms >= ? AND "
                   "start_ms <= ? ORDER BY start_ms ASC LIMIT ?");
    st.bind(1, text::foldForSearch(text::trim(query))).bind(2, fromMs).bind(3, toMs).bind(4, limit);
    int n = 0;
    while (st.step())
        n += EpgProgramDb::programFromRow(st).title().isEmpty() ? 0 : 1;
    return n;
}

QCoro::Task<> searchRuns(EpgSearch* search, QString query, QList<MediaItem> given, bench::Runs* runs,
                         int* hits) {
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const QList<MediaItem> found = co_await search->searchEpgHitsAsync(query, kLimit, given);
        runs->values.push_back(bench::msSince(start));
        *hits = int(found.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::LibraryBenchEnv env(false);
    LibraryProviderOptions o;
    o.profileFolder = env.path() + QStringLiteral("/profile");
    o.imageCache = env.images();
    LibraryProvider lib(QStringLiteral("p1"), std::nullopt, o);

    const int64_t nowMs = Clock::system().now().millis();
    const QList<EpgProgramRow> rows = guide(nowMs);
    EpgChannelNames names;
    for (int c = 0; c < kChannels; ++c)
        names.append({guideId(c), u"Chaîne " + QString::number(c)});
    bench::runOnLoop(lib.epgDb().replaceFeed(kFeed, rows, names));
    bench::runOnLoop(lib.epg().enableEpgDb());
    if (!lib.epg().useEpgDb()) {
        std::fprintf(stderr, "the guide database is not in use\n");
        return 1;
    }

    const QString plainPath = QDir(env.path()).filePath(QStringLiteral("plain.db"));
    auto plain = SqliteDb::open(plainPath);
    plainCopy(*plain, rows);

    const QList<MediaItem> given = channels();
    const int64_t rowsAsked = EpgSearch::searchRowsFor(kLimit);
    // A rare show, a query matching a twentieth of the titles, and one matching nearly all.
    for (const QString& query : {QStringLiteral("grand télé-crochet"), QStringLiteral("TELE PROGRAMME 5"),
                                 QStringLiteral("du soir")}) {
        bench::Runs ours;
        int hits = 0;
        bench::LoopProbe probe;
        bench::runOnLoop(searchRuns(&lib.epg().search(), query, given, &ours, &hits));
        probe.stop();
        int plainRows = 0;
        const bench::Runs limit = bench::timeRuns(kRuns, [&](int) {
            const int64_t now = Clock::system().now().millis();
            plainRows = plainSearch(*plain, query, now - kWindowMs, now + kWindowMs, rowsAsked);
        });
        const std::string title = "searchEpgHitsAsync \"" + query.toStdString() + "\", " +
                                  bench::countLabel(kChannels * kPerChannel) + " programmes in 72 h (" +
                                  std::to_string(hits) + " hits of " + std::to_string(plainRows) + " rows)";
        bench::printBeside(title.c_str(), ours, "limit: INSTR on a folded column", limit, 1.5);
        std::printf("  (target <= 30 ms: median %.1f ms)\n", ours.median());
        bench::printLateness("the searches", probe.lateness());
    }
    bench::runOnLoop(lib.dispose());
    return 0;
}
