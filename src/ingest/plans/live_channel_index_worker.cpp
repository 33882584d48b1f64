#include "ingest/plans/live_channel_index_worker.h"

#include "foundation/async/job_exchange.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"

#include <thread>
#include <utility>
#include <variant>

namespace zelv {

namespace {

constexpr qsizetype kWorkerFrom = 400;

struct IndexHeader {
    QString fingerprint{};
    LiveIndexGuideNames epgNames{};
};
using IdLists = QList<std::pair<QString, QStringList>>;
using Counts = QList<std::pair<QString, int64_t>>;
using Texts = QList<std::pair<QString, QString>>;
using IndexPayload = std::variant<QString, QStringList, IdLists, Counts, Texts>;
using IndexPort = ExchangeWorkerPort<IndexHeader, LiveIndexRow, IndexPayload>;

void indexWorkerMain(IndexPort& port) {
    IndexPort::Input in = port.receiveInput();
    LiveIndexParts parts = buildLiveChannelIndexParts(in.rows, in.header.epgNames);
    auto wrap = [](auto part) { return IndexPayload(std::move(part)); };
    port.send(QStringLiteral("fp"), std::move(in.header.fingerprint));
    port.sendSliced(QStringLiteral("allIds"), std::move(parts.allIds), wrap);
    port.sendSliced(QStringLiteral("idsByGroup"), std::move(parts.idsByGroup), wrap);
    port.sendSliced(QStringLiteral("variantCount"), std::move(parts.variantCountById), wrap);
    port.sendSliced(QStringLiteral("familyById"), std::move(parts.familyByChannelId), wrap);
    port.sendSliced(QStringLiteral("variantIds"), std::move(parts.variantIdsByFamily), wrap);
}

// The slices are gathered as they come; the maps are keyed once, off the loop.
template <typename V> void appendPairs(QList<std::pair<QString, V>>& into, IndexPayload& payload) {
    if (auto* pairs = std::get_if<QList<std::pair<QString, V>>>(&payload)) into.append(std::move(*pairs));
}

// The maps keyed side by side: each is keyed on its own from its own list, so the largest two
// take a thread each while this one keys the rest. Hashing, not allocating, is the cost, so the
// threads hardly meet in the heap. The result is the one liveChannelIndexOfParts gives.
LiveChannelIndex keyedConcurrently(QString fingerprint, LiveIndexParts parts) {
    constexpr qsizetype kAloneUpTo = 20000;
    if (parts.variantCountById.size() + parts.familyByChannelId.size() < kAloneUpTo)
        return liveChannelIndexOfParts(std::move(fingerprint), std::move(parts));
    LiveChannelIndex::Data out;
    out.fingerprint = std::move(fingerprint);
    out.allIds = std::move(parts.allIds);
    std::jthread counts([&out, &parts] {
        out.variantCountById.reserve(parts.variantCountById.size());
        for (const auto& [id, count] : std::as_const(parts.variantCountById))
            out.variantCountById.insert(id, count);
    });
    std::jthread families([&out, &parts] {
        out.familyByChannelId.reserve(parts.familyByChannelId.size());
        for (auto& [id, family] : parts.familyByChannelId)
            out.familyByChannelId.insert(id, std::move(family));
    });
    out.idsByGroup.reserve(parts.idsByGroup.size());
    out.variantIdsByFamily.reserve(parts.variantIdsByFamily.size());
    for (auto& [group, ids] : parts.idsByGroup)
        out.idsByGroup.insert(group, std::move(ids));
    for (auto& [family, ids] : parts.variantIdsByFamily)
        out.variantIdsByFamily.insert(family, std::move(ids));
    counts.join();
    families.join();
    return LiveChannelIndex(std::move(out));
}

} // namespace

QCoro::Task<LiveChannelIndex> buildLiveChannelIndexInIsolate(LiveIndexGuideNames guideNames,
                                                             QString fingerprint, QList<LiveIndexRow> rows) {
    UiStallWatchdog::PhaseScope phase(QStringLiteral("live-index"));
    if (rows.isEmpty()) {
        LiveChannelIndex::Data empty;
        empty.fingerprint = fingerprint;
        co_return LiveChannelIndex(std::move(empty));
    }
    if (rows.size() < kWorkerFrom) {
        auto once = [payload =
                         LiveIndexPayload{std::move(fingerprint), std::move(guideNames), std::move(rows)}] {
            return buildLiveChannelIndexFromIsolatePayload(payload);
        };
        co_return co_await zelvCompute(std::move(once), QStringLiteral("live-index"));
    }

    QString resultFingerprint = fingerprint;
    LiveIndexParts parts;
    auto onResult = [&resultFingerprint, &parts](const QString& tag, IndexPayload&& payload) {
        if (tag == u"fp") {
            if (auto* fp = std::get_if<QString>(&payload)) resultFingerprint = std::move(*fp);
        } else if (tag == u"allIds") {
            if (auto* ids = std::get_if<QStringList>(&payload)) parts.allIds.append(std::move(*ids));
        } else if (tag == u"idsByGroup") {
            appendPairs(parts.idsByGroup, payload);
        } else if (tag == u"variantCount") {
            appendPairs(parts.variantCountById, payload);
        } else if (tag == u"familyById") {
            appendPairs(parts.familyByChannelId, payload);
        } else if (tag == u"variantIds") {
            appendPairs(parts.variantIdsByFamily, payload);
        }
    };
    JobExchangeOptions options{.handshakeFailure =
                                   QStringLiteral("live index isolate exited before handshake"),
                               .pause = ExchangePause::ChunkWait};
    co_await runJobExchange<IndexHeader, LiveIndexRow, IndexPayload>(
        std::move(options), IndexHeader{std::move(fingerprint), std::move(guideNames)}, std::move(rows),
        indexWorkerMain, onResult);
    co_return co_await zelvCompute(
        [fp = std::move(resultFingerprint), parts = std::move(parts)]() mutable {
            return keyedConcurrently(std::move(fp), std::move(parts));
        },
        QStringLiteral("live-index"));
}

} // namespace zelv
