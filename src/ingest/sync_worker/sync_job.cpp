/*
 * Converts sync jobs and sync events to JSON text and back, so that two processes can exchange
 * them. The application side writes a job with its toJson and the worker side rebuilds it with
 * fromJson; events travel the other way through their own pair. Writers leave out empty lists and
 * maps and unset options, and readers turn a missing key back into the empty value, so the two
 * halves of a pair must change together. Enum values cross as names, through toName and its
 * reverse lookups. The job reader is strict about the source and the operation and lenient about
 * most other members.
 */
#include "ingest/sync_worker/sync_job.h"

#include "base/json.h"
#include "base/text.h"

namespace zelv {

namespace {

// The reverse lookups search these tables, so a new enumerator must be added here as well as in
// toName. Without its entry, a written operation would be refused on reading and a written reason
// would come back as manual.
constexpr SyncOp kOps[] = {SyncOp::xtreamVod, SyncOp::xtreamLive, SyncOp::xmltvEpg};
constexpr SyncReason kReasons[] = {SyncReason::manual, SyncReason::soft, SyncReason::idle,
                                   SyncReason::rebuild, SyncReason::deep};

// An empty map writes no key at all, which readMap turns back into an empty map.
void writeMap(JsonWriter& w, const char* key, const OrderedMap<QString>& map) {
    if (map.isEmpty()) return;
    w.key(key).beginObject();
    for (const auto& [k, v] : map)
        w.field(k.toStdString(), v);
    w.endObject();
}

void writeList(JsonWriter& w, const char* key, const QStringList& list) {
    if (list.isEmpty()) return;
    w.field(key, list);
}

OrderedMap<QString> readMap(const JsonObject& o, std::string_view key) {
    OrderedMap<QString> out;
    const JsonValue v = o.value(key);
    if (!v.isObject()) return out;
    // Held in a local because a temporary inside the loop's range expression could be destroyed
    // before the first pass.
    const JsonObject object = v.toObject();
    for (const JsonObject::Member& m : object.members())
        out.insert(QString::fromUtf8(m.key.data(), qsizetype(m.key.size())), m.value.textForm());
    return out;
}

// Trims each entry and drops blank ones, keeping order and duplicates: the entries " a ", "" and
// "a" give "a", "a". A value that is not an array counts as no URLs.
QStringList readUrls(const JsonObject& o, std::string_view key) {
    QStringList out;
    const JsonValue v = o.value(key);
    if (!v.isArray()) return out;
    for (const JsonValue& e : v.toArray()) {
        const QString url = text::trim(e.textForm());
        if (!url.isEmpty()) out.append(url);
    }
    return out;
}

} // namespace

// These names are the wire format, so renaming one breaks reading on the other side. The switch
// has no default, which lets a compiler warn about an unhandled enumerator; a value outside the
// enum gives an empty string.
QString toName(SyncOp op) {
    switch (op) {
    case SyncOp::xtreamVod:
        return QStringLiteral("xtreamVod");
    case SyncOp::xtreamLive:
        return QStringLiteral("xtreamLive");
    case SyncOp::xmltvEpg:
        return QStringLiteral("xmltvEpg");
    }
    return {};
}

QString toName(SyncReason reason) {
    switch (reason) {
    case SyncReason::manual:
        return QStringLiteral("manual");
    case SyncReason::soft:
        return QStringLiteral("soft");
    case SyncReason::idle:
        return QStringLiteral("idle");
    case SyncReason::rebuild:
        return QStringLiteral("rebuild");
    case SyncReason::deep:
        return QStringLiteral("deep");
    }
    return {};
}

// Compares with toName's own output, so both directions share one spelling. The match is exact,
// including case: "XtreamVod" finds nothing.
std::optional<SyncOp> syncOpFromName(QStringView name) {
    for (SyncOp op : kOps)
        if (toName(op) == name) return op;
    return std::nullopt;
}

std::optional<SyncReason> syncReasonFromName(QStringView name) {
    for (SyncReason r : kReasons)
        if (toName(r) == name) return r;
    return std::nullopt;
}

std::string SyncJob::toJson() const {
    JsonWriter w;
    w.beginObject();
    w.field("v", 1).field("t", "job");
    w.field("op", toName(op)).field("reason", toName(reason)).field("profileId", profileId);
    w.key("source");
    // The secrets go into the line because the receiver builds its source from this object alone.
    // The resulting text therefore must not be logged as it stands.
    source.writeJson(w, IptvSource::Secrets::include);
    writeMap(w, "epgDisplayNames", epgDisplayNames);
    writeMap(w, "preferredLiveQualities", preferredLiveQualities);
    if (!liveCategories.isEmpty()) {
        w.key("liveCategories").beginArray();
        for (const IptvCategory& c : liveCategories)
            c.writeJson(w);
        w.endArray();
    }
    writeList(w, "epgUrls", epgUrls);
    writeList(w, "warmEpgUrls", warmEpgUrls);
    if (!trigger.isEmpty()) w.field("trigger", trigger);
    // An inactive proxy is dropped, so the job read back has no proxy value rather than an
    // inactive one.
    if (proxy && proxy->isActive()) {
        w.key("proxy");
        proxy->writeJson(w);
    }
    // Tests whether a limit is set, not its value: a feedMs of 0 is still written. A struct with
    // neither limit set is left out and comes back as an empty optional.
    if (epgDeadlines && (epgDeadlines->feedMs || epgDeadlines->lowSpeedSeconds)) {
        w.key("epgDeadlines").beginObject();
        if (epgDeadlines->feedMs) w.field("feedMs", *epgDeadlines->feedMs);
        if (epgDeadlines->lowSpeedSeconds) w.field("lowSpeedSeconds", *epgDeadlines->lowSpeedSeconds);
        w.endObject();
    }
    w.endObject();
    return w.take();
}

SyncJob SyncJob::fromJson(const JsonObject& o) {
    const QString opText = o.value("op").textForm();
    const JsonValue reasonValue = o.value("reason");
    // A missing reason and an unknown one both end as manual, the latter through value_or below. A
    // wrong reason never rejects a job.
    const QString reasonText = reasonValue.isMissing() ? QStringLiteral("manual") : reasonValue.textForm();
    const JsonValue sourceValue = o.value("source");
    // Checked before the operation name, so a line with both faults reports the missing source.
    if (!sourceValue.isObject()) throw JsonFormatError(QStringLiteral("SyncJob missing source"));
    SyncJob job;
    job.source = IptvSource::fromJson(sourceValue.toObject());
    const std::optional<SyncOp> op = syncOpFromName(opText);
    if (!op) throw JsonFormatError(u"Unknown SyncOp: " + opText);
    job.op = *op;
    job.reason = syncReasonFromName(reasonText).value_or(SyncReason::manual);
    const JsonValue categories = o.value("liveCategories");
    if (categories.isArray()) {
        // Elements that are not objects are skipped without an error, and the remaining categories
        // keep their order.
        for (const JsonValue& e : categories.toArray())
            if (e.isObject()) job.liveCategories.append(IptvCategory::fromJson(e.toObject()));
    }
    job.epgDisplayNames = readMap(o, "epgDisplayNames");
    job.preferredLiveQualities = readMap(o, "preferredLiveQualities");
    job.epgUrls = readUrls(o, "epgUrls");
    job.warmEpgUrls = readUrls(o, "warmEpgUrls");
    job.profileId = o.value("profileId").textForm();
    job.trigger = o.value("trigger").textForm();
    const JsonValue proxyValue = o.value("proxy");
    if (proxyValue.isObject()) job.proxy = ProxySettings::fromJson(proxyValue.toObject());
    const JsonValue deadlines = o.value("epgDeadlines");
    if (deadlines.isObject()) {
        const JsonObject d = deadlines.toObject();
        job.epgDeadlines = SyncEpgDeadlines{d.optInt("feedMs"), d.optInt("lowSpeedSeconds")};
    }
    return job;
}

SyncEvent SyncEvent::hello() {
    SyncEvent e;
    e.t = QStringLiteral("hello");
    return e;
}

// The finalized flag is a plain bool here, so a progress event carries it even when false, while
// absent counts stay out of the line.
SyncEvent SyncEvent::progress(QString phase, QString status, std::optional<int64_t> committed,
                              std::optional<int64_t> total, bool finalized) {
    SyncEvent e;
    e.t = QStringLiteral("progress");
    e.phase = std::move(phase);
    e.status = std::move(status);
    e.committed = committed;
    e.total = total;
    e.finalized = finalized;
    return e;
}

// Sets both fingerprints even when they are empty; toJson then leaves the empty ones out.
SyncEvent SyncEvent::done(bool skipped, int64_t sqlCount, QString fingerprint, QString indexFingerprint,
                          bool written, QStringList failedFeeds, QStringList damaged) {
    SyncEvent e;
    e.t = QStringLiteral("done");
    e.skipped = skipped;
    e.sqlCount = sqlCount;
    e.fingerprint = std::move(fingerprint);
    e.indexFingerprint = std::move(indexFingerprint);
    e.written = written;
    e.failedFeeds = std::move(failedFeeds);
    e.damaged = std::move(damaged);
    return e;
}

SyncEvent SyncEvent::errorEvent(QString message) {
    SyncEvent e;
    e.t = QStringLiteral("error");
    e.error = std::move(message);
    return e;
}

// The conditions on optionals test presence, not value. A done event with skipped false and
// sqlCount 0 still writes both, so the reader can tell zero from not reported.
std::string SyncEvent::toJson() const {
    JsonWriter w;
    w.beginObject();
    w.field("v", 1).field("t", t);
    if (phase) w.field("phase", *phase);
    if (status) w.field("status", *status);
    if (committed) w.field("committed", *committed);
    if (total) w.field("total", *total);
    if (finalized) w.field("finalized", *finalized);
    if (skipped) w.field("skipped", *skipped);
    if (sqlCount) w.field("sqlCount", *sqlCount);
    // An empty fingerprint is treated like an unset one, so the reader sees a single form of
    // "none".
    if (fingerprint && !fingerprint->isEmpty()) w.field("fingerprint", *fingerprint);
    if (indexFingerprint && !indexFingerprint->isEmpty()) w.field("indexFingerprint", *indexFingerprint);
    if (written) w.field("written", *written);
    if (!failedFeeds.isEmpty()) w.field("failedFeeds", failedFeeds);
    if (!damaged.isEmpty()) w.field("damaged", damaged);
    if (error) w.field("error", *error);
    w.endObject();
    return w.take();
}

// The event type is taken as it comes: an unknown one is not rejected here, so the caller has to
// handle it.
SyncEvent SyncEvent::fromJson(const JsonObject& o) {
    SyncEvent e;
    e.t = o.value("t").textForm();
    e.phase = o.optString("phase");
    e.status = o.optString("status");
    e.committed = o.optInt("committed");
    e.total = o.optInt("total");
    e.finalized = o.optBool("finalized");
    e.skipped = o.optBool("skipped");
    e.sqlCount = o.optInt("sqlCount");
    e.fingerprint = o.optString("fingerprint");
    e.indexFingerprint = o.optString("indexFingerprint");
    e.written = o.optBool("written");
    // An absent list leaves failedFeeds empty, matching the writer, which omits empty lists.
    if (const std::optional<JsonArray> feeds = o.optArray("failedFeeds")) {
        for (const JsonValue& f : *feeds)
            e.failedFeeds.append(f.textForm());
    }
    if (const std::optional<JsonArray> copies = o.optArray("damaged")) {
        for (const JsonValue& f : *copies)
            e.damaged.append(f.textForm());
    }
    e.error = o.optString("error");
    return e;
}

} // namespace zelv
