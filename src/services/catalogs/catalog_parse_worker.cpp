// Both sides of the streaming parse. The exchange keeps the order of the catalogue protocol:
// handshake; job record, body slices, end of body; header record, the plan's rows, families and
// canonical names, the other items, the details, the end marker. A worker failure closes its
// channel with the error after the end marker, so the loop side reads on to the channel's end
// before it believes a result.

#include "services/catalogs/catalog_parse_worker.h"

#include "foundation/async/ui_yield.h"
#include "foundation/async/worker.h"
#include "services/catalogs/custom_catalog_reader.h"

#include <variant>

namespace zelv {

namespace {

// The parser reads up to 64 bytes past a text's end: a body with that room is read in place.
constexpr qsizetype kJsonReadPastEnd = 128;

struct JobRecord {
    QString sourceId;
    std::optional<QString> appVersion;
    CatalogClientProfile profile;
    bool allowLocalPaths = false;
    // The body's size, so the worker gathers it in one block, with room for the parser to read
    // past its end.
    qsizetype bodySize = 0;
};
struct EndOfBody {};
using HostMessage = std::variant<JobRecord, QByteArray, EndOfBody>;

struct Handshake {};
struct HeaderRecord {
    std::optional<QString> name;
    int64_t version = 1;
    std::optional<QString> minVersion;
    QStringList capabilities;
    std::optional<int64_t> itemCount;
    std::optional<QString> vastUrl;
    std::optional<QString> epgUrl;
    QList<CatalogNamedSource> sources;
    QList<CatalogNamedSourceGate> namedSources;
    HeaderMap playHeaders;
    // What follows, so the loop side grows its lists once: a copy of tens of thousands of
    // rows while a list grows would hold the loop for a frame.
    qsizetype vodRows = 0;
    qsizetype items = 0;
    // The plan's maps likewise: a rehash of tens of thousands of keys would hold it too.
    qsizetype families = 0;
    qsizetype canonical = 0;
};
struct VodChunk {
    QList<VodCatalogRow> rows;
};
struct FamiliesChunk {
    QList<std::pair<QString, QStringList>> pairs;
};
struct CanonicalChunk {
    QList<std::pair<QString, QString>> pairs;
};
struct DetailsRecord {
    QMap<QString, MediaDetails> details;
};
struct EndMarker {};
using WorkerMessage = std::variant<Handshake, HeaderRecord, VodChunk, FamiliesChunk, CanonicalChunk,
                                   QList<MediaItem>, DetailsRecord, EndMarker>;

// Moved out chunk by chunk, and the list let go once sent: the loop side builds its own.
template <typename T, typename Send> void sendChunked(QList<T>& all, Send&& send) {
    for (qsizetype i = 0; i < all.size(); i += kCatalogResultChunk) {
        QList<T> chunk;
        chunk.reserve(std::min(kCatalogResultChunk, all.size() - i));
        for (qsizetype k = i; k < i + chunk.capacity() && k < all.size(); ++k)
            chunk.append(std::move(all[k]));
        send(std::move(chunk));
    }
    all = QList<T>();
}

void workerBody(std::stop_token stop, Channel<WorkerMessage>& out, std::shared_ptr<Channel<HostMessage>> in) {
    auto send = [&](WorkerMessage m) {
        if (!out.send(std::move(m), stop)) throw WorkerCancelled();
    };
    send(Handshake{});
    std::optional<JobRecord> job;
    QByteArray body;
    try {
        while (std::optional<HostMessage> m = in->receive(stop)) {
            if (auto* j = std::get_if<JobRecord>(&*m)) {
                job = std::move(*j);
                body.reserve(job->bodySize + kJsonReadPastEnd);
            } else if (auto* slice = std::get_if<QByteArray>(&*m))
                body.append(*slice);
            else
                break;
        }
        if (stop.stop_requested()) throw WorkerCancelled();
        if (!job) throw StateError(QStringLiteral("catalog parse job missing"));
        CustomCatalogReader reader(job->profile, job->allowLocalPaths);
        CustomCatalogParseResult parsed = reader.parsePacked(std::exchange(body, QByteArray()),
                                                             job->appVersion, job->profile, job->sourceId);
        HeaderRecord header{parsed.name,
                            parsed.version,
                            parsed.minVersion,
                            parsed.capabilities,
                            parsed.itemCount,
                            parsed.vastUrl,
                            parsed.epgUrl,
                            parsed.sources,
                            reader.namedSources(),
                            parsed.playHeaders,
                            parsed.vodPlan ? parsed.vodPlan->rows.size() : 0,
                            parsed.entries.size(),
                            parsed.vodPlan ? parsed.vodPlan->families.size() : 0,
                            parsed.vodPlan ? parsed.vodPlan->canonical.size() : 0};
        send(header);
        if (parsed.vodPlan) {
            sendChunked(parsed.vodPlan->rows,
                        [&](QList<VodCatalogRow> rows) { send(VodChunk{std::move(rows)}); });
            const bool noRows = header.vodRows == 0;
            QList<std::pair<QString, QStringList>> families;
            for (const auto& [key, ids] : parsed.vodPlan->families)
                families.append({key, ids});
            parsed.vodPlan->families = {};
            sendChunked(families, [&](auto pairs) { send(FamiliesChunk{std::move(pairs)}); });
            QList<std::pair<QString, QString>> canonical;
            for (const auto& [key, family] : parsed.vodPlan->canonical)
                canonical.append({key, family});
            parsed.vodPlan->canonical = {};
            sendChunked(canonical, [&](auto pairs) { send(CanonicalChunk{std::move(pairs)}); });
            // The plan is present even without rows.
            if (noRows) send(VodChunk{});
        }
        sendChunked(parsed.entries, [&](QList<MediaItem> items) { send(std::move(items)); });
        if (!parsed.details.isEmpty()) send(DetailsRecord{std::move(parsed.details)});
        send(EndMarker{});
    } catch (...) {
        // The end marker goes out first; the failure follows on the channel's close.
        out.sendPastBound(EndMarker{}, stop);
        throw;
    }
}

} // namespace

QCoro::Task<CatalogStreamedParse> streamCatalogParse(QByteArray body, std::optional<QString> appVersion,
                                                     CatalogClientProfile profile, QString sourceId,
                                                     bool allowLocalPaths) {
    auto in = std::make_shared<Channel<HostMessage>>(Channel<HostMessage>::kUnbounded);
    std::unique_ptr<Worker<WorkerMessage>> worker = Worker<WorkerMessage>::start(
        [in](std::stop_token stop, Channel<WorkerMessage>& out) { workerBody(stop, out, in); }, 4);
    // Whatever the outcome, the worker is stopped and both channels closed.
    struct Stop {
        std::shared_ptr<Channel<HostMessage>> in;
        ~Stop() { in->close(); }
    } stopIn{in};

    std::optional<WorkerMessage> first = co_await worker->next();
    if (!first || !std::holds_alternative<Handshake>(*first))
        throw StateError(QStringLiteral("catalog parse isolate exited before handshake"));
    in->send(JobRecord{std::move(sourceId), std::move(appVersion), std::move(profile), allowLocalPaths,
                       body.size()});
    co_await yieldAfterIsolateChunk();
    for (qsizetype at = 0; at < body.size(); at += kCatalogBodySlice) {
        if (std::exception_ptr e = worker->channel().error()) std::rethrow_exception(e);
        in->send(body.mid(at, kCatalogBodySlice));
        co_await yieldAfterIsolateChunk();
    }
    body = QByteArray();
    in->send(EndOfBody{});

    CatalogStreamedParse out;
    std::optional<VodIngestPlan> plan;
    bool ended = false;
    while (std::optional<WorkerMessage> m = co_await worker->next()) {
        if (std::exception_ptr e = worker->channel().error()) std::rethrow_exception(e);
        if (ended) continue;
        if (auto* h = std::get_if<HeaderRecord>(&*m)) {
            CustomCatalogParseResult& r = out.result;
            r.name = h->name;
            r.version = h->version;
            r.minVersion = h->minVersion;
            r.capabilities = h->capabilities;
            r.itemCount = h->itemCount;
            r.vastUrl = h->vastUrl;
            r.epgUrl = h->epgUrl && !h->epgUrl->trimmed().isEmpty() ? std::optional(h->epgUrl->trimmed())
                                                                    : std::nullopt;
            r.sources = h->sources;
            r.playHeaders = h->playHeaders;
            out.namedSources = h->namedSources;
            if (h->vodRows > 0) {
                plan.emplace();
                plan->rows.reserve(h->vodRows);
                plan->families.reserve(h->families);
                plan->canonical.reserve(h->canonical);
            }
            out.result.entries.reserve(h->items);
        } else if (auto* v = std::get_if<VodChunk>(&*m)) {
            if (!plan) plan.emplace();
            plan->rows.append(std::move(v->rows));
        } else if (auto* f = std::get_if<FamiliesChunk>(&*m)) {
            if (!plan) plan.emplace();
            for (auto& [key, ids] : f->pairs)
                plan->families.slot(key) = std::move(ids);
        } else if (auto* c = std::get_if<CanonicalChunk>(&*m)) {
            if (!plan) plan.emplace();
            for (auto& [key, family] : c->pairs)
                plan->canonical.slot(key) = std::move(family);
        } else if (auto* items = std::get_if<QList<MediaItem>>(&*m)) {
            out.result.entries.append(std::move(*items));
        } else if (auto* d = std::get_if<DetailsRecord>(&*m)) {
            out.result.details = std::move(d->details);
        } else if (std::holds_alternative<EndMarker>(*m)) {
            // The channel's close tells whether the worker failed after it.
            ended = true;
            continue;
        } else {
            continue;
        }
        co_await yieldAfterIsolateChunk();
    }
    if (!ended) throw StateError(QStringLiteral("catalog parse isolate exited before its end marker"));
    if (plan) out.result.vodPlan = std::make_shared<VodIngestPlan>(std::move(*plan));
    co_return out;
}

} // namespace zelv
