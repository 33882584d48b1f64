/*
 * Speaks the pairing wire format as JSON POSTs. The session, pull and push calls each build their
 * own fields and hand them to postJson, which checks the address, makes sure there is a key to
 * pin, adds the token and sends through post. When the link carries no usable fingerprint,
 * provePinKey runs first and stores the proven one in m_request, so later calls on the same object
 * skip the exchange. Failures found in a reply surface as ZelvError, with the device's own error
 * text where it gave one.
 */
#include "services/pairing/device_pairing_client.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/async/worker.h"
#include "services/pairing/pin_key_exchange.h"
#include "storage/stores/sources_export_text.h"

namespace zelv {

namespace {

constexpr std::chrono::milliseconds kHeadTimeout{20000};

// Any JSON value as text; null or missing as none.
std::optional<QString> errorOf(const JsonObject& o) {
    const JsonValue v = o.value("error");
    if (v.isMissingOrNull()) return std::nullopt;
    return v.isString() ? v.toString() : v.textForm();
}

// Only a JSON true counts: the number 1, the string "true" and a missing field are all false, so
// an odd reply does not pass as ok.
bool isTrue(const JsonValue& v) {
    return v.isBool() && v.toBool();
}

// curl's pin form of the link's fingerprint: sha256// and standard Base64.
QByteArray curlPin(const QString& fingerprint) {
    const auto digest = QByteArray::fromBase64Encoding(
        fingerprint.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // A SHA-256 is 32 bytes. Any other length, or a character outside the URL-safe alphabet, gives
    // an empty pin, which callers read as having no key. The link writes - and _ where curl wants
    // + and /, hence decoding and encoding again.
    if (!digest || digest.decoded.size() != 32) return {};
    return "sha256//" + digest.decoded.toBase64();
}

JsonDocument parsedObject(const QByteArray& body) {
    std::optional<JsonDocument> doc =
        JsonDocument::tryParse(std::string_view(body.constData(), size_t(body.size())));
    if (!doc || !doc->root().isObject()) throw ZelvError(QStringLiteral("Bad response from device"));
    return std::move(*doc);
}

} // namespace

DevicePairingClient::DevicePairingClient(ZelvPairRequest request, HttpClientPtr http)
    : m_request(std::move(request)), m_http(std::move(http)) {}

DevicePairingClient::~DevicePairingClient() {
    close();
}

// The destructor comes through here too, so closing by hand and then destroying calls close() on
// the client twice.
void DevicePairingClient::close() {
    if (m_http) m_http->close();
}

QUrl DevicePairingClient::api(const QString& path) const {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(m_request.host);
    url.setPort(m_request.port);
    url.setPath(path);
    return url;
}

QCoro::Task<HttpFullResponse> DevicePairingClient::post(QString path, QByteArray body, QByteArray pin) {
    HttpRequest request = HttpRequest::post(
        api(path), std::move(body),
        {{QStringLiteral("Content-Type"), QStringLiteral("application/json; charset=utf-8")},
         {QStringLiteral("Cache-Control"), QStringLiteral("no-store")}});
    // Following a redirect could carry the body, token included, to an address that postJson never
    // checked.
    request.followRedirects = false;
    // The pin is empty only in the first step of the PIN exchange, when no key is known yet; that
    // reply counts for nothing until provePinKey has verified its proof. postJson throws before it
    // would send with an empty pin, so the token does not take this branch.
    if (pin.isEmpty())
        request.acceptAnyServerKey = true;
    else
        request.pinnedPublicKey = pin;
    request.headTimeout = kHeadTimeout;
    request.context = request.context.withLabel(QStringLiteral("pairing"));
    co_return co_await sendAndRead(m_http, std::move(request), kMaxReplyBytes);
}

namespace {

constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray base64Field(const JsonObject& o, std::string_view key) {
    // A missing, non-string or undecodable field gives empty bytes, leaving it to the exchange's
    // verify() to judge them.
    const JsonValue v = o.value(key);
    if (!v.isString()) return {};
    const auto decoded = QByteArray::fromBase64Encoding(
        v.toString().toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

// The failure a reply of the exchange stands for.
[[noreturn]] void refused(const HttpFullResponse& reply) {
    // The device's error text wins over the fixed ones for 401 and other failing statuses. Lower
    // statuses arrive here too: a 200 whose body is no JSON object ends as "Bad response from
    // device (200)".
    const int status = reply.head.statusCode;
    std::optional<JsonDocument> doc =
        JsonDocument::tryParse(std::string_view(reply.body.constData(), size_t(reply.body.size())));
    std::optional<QString> error;
    if (doc && doc->root().isObject()) error = errorOf(doc->root().toObject());
    if (status == 401) throw ZelvError(error.value_or(QStringLiteral("Invalid or expired pairing code")));
    if (status >= 400) throw ZelvError(error.value_or(QStringLiteral("Request failed (%1)").arg(status)));
    throw ZelvError(QStringLiteral("Bad response from device (%1)").arg(status));
}

} // namespace

// Takes two round trips. The first swaps exchange messages while the server key is still unproven,
// and the reply names a fingerprint with a proof for it. The second sends our confirmation with
// that key already pinned.
QCoro::Task<> DevicePairingClient::provePinKey() {
    const QString code = m_request.pin.value_or(QString()).trimmed();
    if (code.isEmpty())
        throw ZelvError(QStringLiteral("The pairing link has no key to check the device with"));
    // One exchange object makes the message, verifies the reply and confirms, so it has to live
    // across both awaits.
    PinKeyExchange exchange(code);
    JsonWriter w;
    w.beginObject()
        .key("message")
        .value(QString::fromLatin1(exchange.message().toBase64(kBase64)))
        .endObject();
    const HttpFullResponse reply = co_await post(QStringLiteral("/api/pin-key"), w.toByteArray(), {});
    std::optional<JsonDocument> doc =
        JsonDocument::tryParse(std::string_view(reply.body.constData(), size_t(reply.body.size())));
    if (reply.head.statusCode != 200 || !doc || !doc->root().isObject()) refused(reply);
    const JsonObject o = doc->root().toObject();
    const JsonValue fingerprint = o.value("fingerprint");
    const JsonValue id = o.value("id");
    const QString claimed = fingerprint.isString() ? fingerprint.toString() : QString();
    // Whoever answered must show it knows the PIN, over exactly the key it names.
    if (curlPin(claimed).isEmpty() || !id.isString() ||
        !exchange.verify(base64Field(o, "message"), claimed, base64Field(o, "proof")))
        throw ZelvError(QStringLiteral("Wrong PIN, or another device answered at this address"));
    const QByteArray pin = curlPin(claimed);
    JsonWriter c;
    c.beginObject().key("id").value(id.toString());
    c.key("confirmation").value(QString::fromLatin1(exchange.confirmation().toBase64(kBase64))).endObject();
    const HttpFullResponse confirmed =
        co_await post(QStringLiteral("/api/pin-key/confirm"), c.toByteArray(), pin);
    if (confirmed.head.statusCode != 200) refused(confirmed);
    // Set last, after the device accepted the confirmation. A failure earlier leaves the request
    // as it was, and the next call starts the exchange anew.
    m_request.fingerprint = claimed;
}

QCoro::Task<QByteArray> DevicePairingClient::postJson(QString path, QByteArray fields) {
    // Checked before any byte leaves: a LAN address literal, and a key to pin.
    if (!isPairTargetAddress(m_request.host)) throw ZelvError(QStringLiteral("Invalid link"));
    // A fingerprint that is present but does not decode to 32 bytes counts as missing, so it goes
    // through the PIN exchange as well.
    if (curlPin(m_request.fingerprint.value_or(QString())).isEmpty()) co_await provePinKey();
    // Worked out again because provePinKey may just have filled the fingerprint in.
    const QByteArray pin = curlPin(m_request.fingerprint.value_or(QString()));
    if (pin.isEmpty())
        throw ZelvError(QStringLiteral("The pairing link has no key to check the device with"));
    JsonWriter w;
    w.beginObject().key("token").value(m_request.authSecret()).endObject();
    QByteArray body = w.toByteArray();
    // Splices in the caller's fields, which come without outer braces. {"token":"abc"} loses its
    // last brace, then gets a comma, "mode":"merge" and the brace back. With no fields the comma
    // would break the JSON, hence the test.
    if (!fields.isEmpty()) body = body.chopped(1) + ',' + fields + '}';
    HttpFullResponse reply = co_await post(std::move(path), std::move(body), pin);
    const int status = reply.head.statusCode;
    std::optional<JsonDocument> doc =
        JsonDocument::tryParse(std::string_view(reply.body.constData(), size_t(reply.body.size())));
    // Without a JSON object there is no error text to take, so the status alone decides: 401 still
    // means a bad code, and anything else, even 200, is a bad response.
    if (!doc || !doc->root().isObject()) {
        if (status == 401) throw ZelvError(QStringLiteral("Invalid or expired pairing code"));
        throw ZelvError(QStringLiteral("Bad response from device (%1)").arg(status));
    }
    const JsonObject o = doc->root().toObject();
    if (status == 401)
        throw ZelvError(errorOf(o).value_or(QStringLiteral("Invalid or expired pairing code")));
    if (status >= 400)
        throw ZelvError(errorOf(o).value_or(QStringLiteral("Request failed (%1)").arg(status)));
    // Reaching this point means a JSON object and a status below 400, not success: callers parse
    // the bytes again and test "ok" themselves.
    co_return reply.body;
}

QCoro::Task<DevicePairSession> DevicePairingClient::fetchSession() {
    const QByteArray body = co_await postJson(QStringLiteral("/api/session"), {});
    const JsonDocument doc = parsedObject(body);
    const JsonObject o = doc.root().toObject();
    if (!isTrue(o.value("ok"))) throw ZelvError(errorOf(o).value_or(QStringLiteral("Session check failed")));
    DevicePairSession s;
    s.sourceCount = o.value("sourceCount").isNumber() ? int(o.value("sourceCount").toInt()) : 0;
    const JsonValue list = o.value("sources");
    if (list.isArray()) {
        JsonValue e;
        for (auto walk = list.walkArray(); walk.next(e);) {
            if (!e.isObject()) continue;
            const JsonObject item = e.toObject();
            const auto text = [&](std::string_view key) {
                const JsonValue v = item.value(key);
                // Null or missing reads as empty, but a value of another type fails the whole
                // session, not just this entry.
                if (v.isMissingOrNull()) return QString();
                if (!v.isString()) throw ZelvError(QStringLiteral("Bad response from device"));
                return v.toString().trimmed();
            };
            DevicePairSourceInfo info{text("id"), text("name"), text("type")};
            // Skipped entries are not in the list, though a count sent by the device may still
            // include them.
            if (info.id.isEmpty() || info.name.isEmpty()) continue;
            if (info.type.isEmpty()) info.type = QStringLiteral("custom");
            s.sources.append(std::move(info));
        }
    }
    // A missing, non-numeric or zero count falls back to the entries kept, so three valid ones
    // without a count give 3. A positive count stands even when the list differs.
    if (s.sourceCount < 1) s.sourceCount = int(s.sources.size());
    s.syncConfigured = isTrue(o.value("syncConfigured"));
    co_return s;
}

QCoro::Task<DevicePairPullResult> DevicePairingClient::pullSources(bool includeSyncSettings,
                                                                   std::optional<QSet<QString>> sourceIds) {
    JsonWriter w;
    w.beginObject();
    // No set leaves the key out, while an empty set sends an empty array, so the device sees two
    // different requests.
    if (sourceIds) {
        w.key("sourceIds").beginArray();
        for (const QString& id : *sourceIds)
            w.value(id);
        w.endArray();
    }
    if (includeSyncSettings) w.key("includeSyncSettings").value(true);
    w.endObject();
    // Strips the outer braces for postJson: {"includeSyncSettings":true} becomes the bare pair,
    // and {} becomes an empty string, for which postJson adds nothing.
    const QByteArray fields = w.toByteArray().mid(1).chopped(1);
    const QByteArray body = co_await postJson(QStringLiteral("/api/export"), fields);
    const JsonDocument doc = parsedObject(body);
    const JsonObject o = doc.root().toObject();
    if (!isTrue(o.value("ok"))) throw ZelvError(errorOf(o).value_or(QStringLiteral("Export failed")));
    if (!o.value("document").isObject()) throw ZelvError(QStringLiteral("Host returned no sources document"));
    std::optional<SourcesExportDocument> document =
        tryDecodeSourcesExport(QByteArray::fromStdString(o.value("document").toJsonText()));
    if (!document) throw ZelvError(QStringLiteral("Host returned an invalid sources document"));
    std::optional<SyncSettings> sync;
    // Sync settings are optional in the reply: without an object here the pull still succeeds and
    // carries none.
    if (o.value("syncSettings").isObject()) sync = SyncSettings::fromJson(o.value("syncSettings").toObject());
    co_return DevicePairPullResult{std::move(*document), std::move(sync)};
}

QCoro::Task<DevicePairPushResult> DevicePairingClient::pushSources(SourcesExportDocument document,
                                                                   SourcesImportMode mode,
                                                                   bool addAsNewProfile,
                                                                   std::optional<QString> profileName,
                                                                   std::optional<SyncSettings> syncSettings) {
    // Counted before the document is moved into the worker's lambda, and used below when the
    // device reports no count.
    const int sent = int(document.sources().size());
    // Hundreds of sources take longer to write out than a frame: off the loop.
    const QByteArray documentJson = co_await runOnWorkerThread<QByteArray>(
        [document = std::move(document)] { return encodeSourcesExport(document).toUtf8(); });
    JsonWriter w;
    w.beginObject().key("mode").value(toName(mode));
    // Already encoded JSON goes in raw; as a value it would arrive as one quoted string.
    w.key("document").raw(std::string_view(documentJson.constData(), size_t(documentJson.size())));
    if (syncSettings) w.key("syncSettings").raw(syncSettings->toJson());
    if (addAsNewProfile) {
        w.key("addAsNewProfile").value(true);
        // A name of only spaces is left out, just like no name.
        const QString name = profileName.value_or(QString()).trimmed();
        if (!name.isEmpty()) w.key("profileName").value(name);
    }
    w.endObject();
    const QByteArray fields = w.toByteArray().mid(1).chopped(1);
    const QByteArray body = co_await postJson(QStringLiteral("/api/import"), fields);
    const JsonDocument doc = parsedObject(body);
    const JsonObject o = doc.root().toObject();
    if (!isTrue(o.value("ok"))) throw ZelvError(errorOf(o).value_or(QStringLiteral("Import failed")));
    DevicePairPushResult r;
    r.count = o.value("count").isNumber() ? int(o.value("count").toInt()) : sent;
    // The result stays unset unless the device mentions one of these flags, so "nothing said about
    // sync" differs from "both false".
    if (!o.value("syncApplied").isMissing() || !o.value("syncNeedsFolder").isMissing()) {
        DevicePairSyncResult sync;
        sync.syncApplied = isTrue(o.value("syncApplied"));
        sync.syncNeedsFolder = isTrue(o.value("syncNeedsFolder"));
        sync.backend = syncBackendFromName(o.value("syncBackend").isString()
                                               ? std::optional<QString>(o.value("syncBackend").toString())
                                               : std::nullopt);
        r.syncResult = sync;
    }
    if (o.value("profileName").isString()) r.profileName = o.value("profileName").toString().trimmed();
    co_return r;
}

} // namespace zelv
