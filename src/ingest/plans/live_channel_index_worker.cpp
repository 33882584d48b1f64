#include "ingest/plans/live_channel_index_worker.h"

#include "foundation/async/job_exchange.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"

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
    const LiveChannelIndex index = buildLiveChannelIndexFromIsolatePayload(
        LiveIndexPayload{in.header.fingerprint, std::move(in.header.epgNames), std::move(in.rows)});
    auto wrap = [](auto part) { return IndexPayload(std::move(part)); };
    port.send(QStringLiteral("fp"), index.fingerprint());
    port.sendSliced(QStringLiteral("allIds"), index.allIds(), wrap);
    port.sendSliced(QStringLiteral("idsByGroup"), index.idsByGroup().entries(), wrap);
    port.sendSliced(QStringLiteral("variantCount"), index.variantCountById().entries(), wrap);
    port.sendSliced(QStringLiteral("familyById"), index.familyByChannelId().entries(), wrap);
    port.sendSliced(QStringLiteral("variantIds"), index.variantIdsByFamily().entries(), wrap);
}

template <typename V> void putPairs(OrderedMap<V>& map, IndexPayload& payload) {
    if (auto* pairs = std::get_if<QList<std::pair<QString, V>>>(&payload))
        for (auto& [key, value] : *pairs)
            map.insert(key, std::move(value));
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

    LiveChannelIndex::Data data;
    data.fingerprint = fingerprint;
    auto onResult = [&data](const QString& tag, IndexPayload&& payload) {
        if (tag == u"fp") {
            if (auto* fp = std::get_if<QString>(&payload)) data.fingerprint = std::move(*fp);
        } else if (tag == u"allIds") {
            if (auto* ids = std::get_if<QStringList>(&payload)) data.allIds.append(std::move(*ids));
        } else if (tag == u"idsByGroup") {
            putPairs(data.idsByGroup, payload);
        } else if (tag == u"variantCount") {
            putPairs(data.variantCountById, payload);
        } else if (tag == u"familyById") {
            putPairs(data.familyByChannelId, payload);
        } else if (tag == u"variantIds") {
            putPairs(data.variantIdsByFamily, payload);
        }
    };
    JobExchangeOptions options{.handshakeFailure =
                                   QStringLiteral("live index isolate exited before handshake"),
                               .pause = ExchangePause::ChunkWait};
    co_await runJobExchange<IndexHeader, LiveIndexRow, IndexPayload>(
        std::move(options), IndexHeader{std::move(fingerprint), std::move(guideNames)}, std::move(rows),
        indexWorkerMain, onResult);
    co_return LiveChannelIndex(std::move(data));
}

} // namespace zelv
