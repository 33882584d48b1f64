/*
 * Runs a small HTTPS server through which a peer on the local network adds, imports or exports the
 * library's sources. start() loads the certificate, binds a port and opens a PairingWindow, whose
 * token and PIN decide who gets in; handle() then routes the requests. A peer either sends a
 * credential, checked in page() and authedJson(), or proves that it knows the PIN through pinKey()
 * and then pinKeyConfirm(). Adds, imports and exports run one after another behind a semaphore,
 * and the weightier ones wait in confirm() for this device's user. The server can be destroyed
 * while a handler is suspended, so handlers hold a QPointer to it.
 */
#include "library/pairing/source_pairing_server.h"

#include "base/json.h"
#include "foundation/async/async_semaphore.h"
#include "foundation/async/loop_post.h"
#include "foundation/async/promise.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/worker.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_provider.h"
#include "library/profiles/profile_provider.h"
#include "library/sources/sources_theme.h"
#include "services/deep_links/zelv_pair_link.h"
#include "services/deep_links/zelv_source_link.h"
#include "services/pairing/pairing_certificate.h"
#include "services/pairing/pairing_pages.h"
#include "services/pairing/pin_key_exchange.h"
#include "storage/stores/library_store.h"
#include "storage/stores/sources_export_text.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("pairing");

// A request check that failed; its message is the answer's "error" as it stands.
class RequestError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

// The user on this device said no, or did not answer in time.
class PairingDeclined : public ZelvError {
public:
    using ZelvError::ZelvError;
};

// Profile and source ids that reach files and keys.
bool isSafeId(const QString& id) {
    // Slashes and dots are outside the set, so an id used as a file name cannot lead to another
    // directory. An empty id fails too.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return id == u"default" || re.match(id).hasMatch();
}

// The key's text, trimmed; none when absent; a failure when it is no text.
std::optional<QString> textOf(const JsonObject& o, std::string_view key, bool trim = true) {
    const JsonValue v = o.value(key);
    if (v.isMissingOrNull()) return std::nullopt;
    // A JSON null has already passed as absent, but a number or boolean is refused: a name of 5
    // gives "name must be text".
    if (!v.isString())
        throw RequestError(
            QStringLiteral("%1 must be text").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return trim ? v.toString().trimmed() : v.toString();
}

// Makes absent and empty the same empty text, so that callers need only isEmpty(). It does not
// check that there is any text.
QString nonEmpty(const std::optional<QString>& v) {
    return v.value_or(QString());
}

// The reverse of nonEmpty(): empty text becomes none. As textOf() trims first by default, a field
// of blanks also counts as not sent.
std::optional<QString> present(const std::optional<QString>& v) {
    if (!v || v->isEmpty()) return std::nullopt;
    return v;
}

QByteArray failure(const QString& message) {
    JsonWriter w;
    w.beginObject().key("ok").value(false).key("error").value(message).endObject();
    return w.toByteArray();
}

LocalHttpResponse jsonAnswer(int status, QByteArray body) {
    return LocalHttpResponse::json(status, std::move(body));
}

// Names the sync target in a question to the user. A WebDAV URL is cut down to its host, which
// leaves out the path and any user name; the none and folder backends give empty text.
QString hostOf(const SyncSettings& s) {
    if (s.backend() == SyncBackend::webdav) return QUrl(s.webdavUrl()).host();
    if (s.backend() == SyncBackend::googleDrive) return QStringLiteral("www.googleapis.com");
    return QString();
}

// Ids that travel in a document must be safe as file and key names here.
void requireSafeIds(const SourcesExportDocument& document) {
    // One bad id refuses the whole document. import() calls this before it asks or changes
    // anything.
    for (const IptvSource& s : document.sources())
        if (!isSafeId(s.id())) throw RequestError(QStringLiteral("Invalid source id in document"));
}

} // namespace

// Turns the request body into the fields add() needs. A link takes precedence over typed fields,
// and then only the name is still read from the body. It touches no stored state, so a
// RequestError from here leaves everything as it was.
ParsedPairingPayload parsePairingPayload(const JsonObject& body) {
    ParsedPairingPayload p;
    QString link = nonEmpty(textOf(body, "zelvLink"));
    if (link.isEmpty()) link = nonEmpty(textOf(body, "link"));
    const QString givenName = nonEmpty(textOf(body, "name"));
    if (!link.isEmpty()) {
        const QUrl url(link, QUrl::StrictMode);
        if (!url.isValid()) throw RequestError(QStringLiteral("Invalid zelv://add link"));
        const std::optional<ZelvSourceAddRequest> r = parseZelvSourceAddLink(url);
        if (!r) throw RequestError(QStringLiteral("Not a valid zelv://add quicklink"));
        p.type = r->type;
        p.name = givenName.isEmpty() ? r->displayName() : givenName;
        if (r->type == IptvSourceType::xtream || r->type == IptvSourceType::stalker)
            p.serverUrl = r->url;
        else
            p.url = r->url;
        p.epgUrl = r->epgUrl;
        p.username = r->username;
        p.password = r->password;
        p.alternateServerUrl = r->alternateServerUrl;
        return p;
    }
    const QString type = nonEmpty(textOf(body, "type")).toLower();
    p.name = givenName;
    // p.name already holds the trimmed name from the body, so the fallback fills in only when the
    // peer sent none.
    const auto orName = [&](const QString& fallback) {
        if (p.name.isEmpty()) p.name = fallback;
    };
    if (type == u"m3u") {
        p.type = IptvSourceType::m3u;
        p.url = present(textOf(body, "url"));
        if (!p.url) throw RequestError(QStringLiteral("Playlist URL required"));
        p.epgUrl = present(textOf(body, "epgUrl"));
        orName(QStringLiteral("M3U Source"));
    } else if (type == u"xtream") {
        p.type = IptvSourceType::xtream;
        p.serverUrl = present(textOf(body, "serverUrl"));
        p.username = present(textOf(body, "username"));
        if (!p.serverUrl || !p.username)
            throw RequestError(QStringLiteral("Server URL and username required"));
        // Not trimmed, since blanks at either end may belong to the password. An absent one
        // becomes empty text here, not none.
        p.password = textOf(body, "password", false).value_or(QString());
        p.alternateServerUrl = present(textOf(body, "alternateServerUrl"));
        orName(QStringLiteral("Xtream Source"));
    } else if (type == u"stalker" || type == u"ministra") {
        p.type = IptvSourceType::stalker;
        p.serverUrl = present(textOf(body, "serverUrl"));
        // For Stalker the username field carries the MAC address, as the message below says.
        p.username = present(textOf(body, "username"));
        if (!p.serverUrl || !p.username)
            throw RequestError(QStringLiteral("Portal URL and MAC address required"));
        p.password = present(textOf(body, "password"));
        orName(QStringLiteral("Stalker Source"));
    } else if (type == u"custom") {
        p.type = IptvSourceType::custom;
        p.url = present(textOf(body, "url"));
        if (!p.url) throw RequestError(QStringLiteral("Catalog URL required"));
        orName(QStringLiteral("Custom catalog"));
    } else if (type == u"jellyfin" || type == u"emby" || type == u"plex") {
        // The dereference relies on iptvSourceTypeFromName() knowing the three names tested just
        // above. A name added to that test must be known there too.
        p.type = *iptvSourceTypeFromName(type);
        p.serverUrl = present(textOf(body, "serverUrl"));
        if (!p.serverUrl) throw RequestError(QStringLiteral("Server URL required"));
        p.username = present(textOf(body, "username"));
        p.password = textOf(body, "password", false);
        orName(type);
    } else {
        // A body with neither a link nor a type also ends here, with nothing after the colon.
        throw RequestError(QStringLiteral("Unknown source type: ") + type);
    }
    return p;
}

// Stores sync settings that a peer sent and reports what became of them. Only webdav and
// googleDrive are written; none and folder return with applied unset. The settings come by value
// and so live in the coroutine's frame, while profiles is a reference and must outlive the wait.
QCoro::Task<PairingSyncApplyResult> applyPairingSyncSettings(SyncSettings settings, ProfileProvider& profiles,
                                                             std::optional<QString> profileId) {
    PairingSyncApplyResult r;
    // Read before settings is moved away further down.
    r.backend = settings.backend();
    switch (settings.backend()) {
    case SyncBackend::none:
        co_return r;
    case SyncBackend::folder:
        // A folder of the other device means nothing here: the user picks one.
        r.needsFolder = true;
        co_return r;
    case SyncBackend::webdav:
    case SyncBackend::googleDrive:
        break;
    }
    // Without a profile id the settings go to the active profile, and to "default" when no profile
    // is active.
    QString target = profileId.value_or(profiles.activeProfileId());
    if (target.isEmpty()) target = QStringLiteral("default");
    co_await profiles.updateSyncSettingsFor(target, std::move(settings));
    // Set only once the write has finished. If the write throws, the caller gets the exception and
    // no result.
    r.applied = true;
    co_return r;
}

// The window's clock comes from the same TimerSource as the time-outs, so a substituted source
// drives both. It is read from m_options, not from the parameter, which has been moved from by
// then; m_options must therefore be declared before m_window. The semaphore's single permit lets
// one change run at a time.
SourcePairingServer::SourcePairingServer(LibraryProvider& library, ProfileProvider& profiles,
                                         SourcePairingServerOptions options, QObject* parent)
    : QObject(parent), m_library(library), m_profiles(profiles), m_options(std::move(options)),
      m_window((m_options.timers ? *m_options.timers : TimerSource::system()).clock()),
      m_queue(std::make_shared<AsyncSemaphore>(1)) {}

SourcePairingServer::~SourcePairingServer() {
    stop();
}

// Stops any running server first, so calling it again restarts with new codes. When no port can be
// bound it throws StateError, and as m_server is assigned only after the bind, isListening() stays
// false.
QCoro::Task<> SourcePairingServer::start() {
    stop();
    QPointer<SourcePairingServer> self(this);
    const QString file =
        m_options.certificateFile.isEmpty() ? PairingCertificate::defaultFile() : m_options.certificateFile;
    PairingCertificate certificate = co_await PairingCertificate::loadOrCreate(file);
    // The server may have been destroyed while the certificate was loading, and then no member may
    // be touched.
    if (!self) co_return;
    // Asked at every start, so a change of network is picked up. With no address the server binds
    // to loopback, and effectiveHost() gives no host unless an override is set.
    m_lan = m_options.lanAddress ? m_options.lanAddress() : std::nullopt;
    m_fingerprint = certificate.fingerprint;
    LocalHttpServerOptions o;
    o.address = m_lan.value_or(LanAddress::loopback());
    o.tls = certificate.identity;
    o.timers = m_options.timers;
    auto server = std::make_unique<LocalHttpServer>(
        std::move(o), [this](LocalHttpRequest r) { return handle(std::move(r)); });
    try {
        server->listen(m_options.firstPort, m_options.portCount);
    } catch (const ZelvError& e) {
        throw StateError(QStringLiteral("Could not bind pairing port: ") + e.message());
    }
    // Taken from the bound server, since the port may differ from firstPort. The links and the adb
    // command are built from this value.
    m_port = server->port();
    m_server = std::move(server);
    // The window opens only after the bind has succeeded, and the signal goes out last, so a
    // listener that reads the links finds the port, server and codes in place.
    newWindow();
    ZelvLog::i(kTag, QStringLiteral("pairing server on %1").arg(m_server->origin()));
    Q_EMIT codesChanged();
}

// Also runs from start() and the destructor, so it has to work when nothing is running. The codes
// end before the server goes. No codesChanged is emitted here.
void SourcePairingServer::stop() {
    m_window.close();
    m_pinExchanges.clear();
    m_server.reset();
}

void SourcePairingServer::rotateToken() {
    // Without this, a stopped server would get an open window with codes that nobody answers.
    if (!m_server) return;
    newWindow();
    Q_EMIT codesChanged();
}

// Pending exchanges were worked out from the previous PIN. Dropping them means a confirmation that
// began before the change finds no entry and is refused.
void SourcePairingServer::newWindow() {
    m_window.rotate();
    m_pinExchanges.clear();
}

bool SourcePairingServer::isListening() const {
    return m_server && m_server->isListening();
}

std::optional<QString> SourcePairingServer::effectiveHost() const {
    const QString override = m_options.hostOverride.trimmed();
    if (!override.isEmpty()) return override;
    if (!m_lan) return std::nullopt;
    if (looksLikeEmulatorIpv4(m_lan->text())) return QStringLiteral("127.0.0.1");
    return m_lan->text();
}

bool SourcePairingServer::isEmulatorNetwork() const {
    return m_lan && looksLikeEmulatorIpv4(m_lan->text());
}

// The closing dot in each prefix matters: without it, networks beginning 10.0.20. or 10.0.31.
// would match as well.
bool SourcePairingServer::looksLikeEmulatorIpv4(const QString& address) {
    return !address.isEmpty() && (address.startsWith(u"10.0.2.") || address.startsWith(u"10.0.3."));
}

// Offered on an emulator network or with a host override. Both ends use the same port, so the port
// in the links holds on either side: port 8443 gives "adb forward tcp:8443 tcp:8443".
std::optional<QString> SourcePairingServer::adbForwardCommand() const {
    if (!isEmulatorNetwork() && m_options.hostOverride.trimmed().isEmpty()) return std::nullopt;
    const QString port = QString::number(m_port);
    return QStringLiteral("adb forward tcp:") + port + QStringLiteral(" tcp:") + port;
}

// Carries no code and so does not need an open window; page() asks the visitor for one.
std::optional<QString> SourcePairingServer::pairingHomeUri() const {
    const auto host = effectiveHost();
    if (!isListening() || !host) return std::nullopt;
    return QStringLiteral("https://") + *host + u':' + QString::number(m_port) + u'/';
}

std::optional<QString> SourcePairingServer::pairingUri() const {
    const auto host = effectiveHost();
    if (!isListening() || !host || !m_window.isOpen()) return std::nullopt;
    // Percent-encoding keeps characters such as & or + in the token from breaking the query.
    // page() decodes "t" again.
    return QStringLiteral("https://") + *host + u':' + QString::number(m_port) + QStringLiteral("/pair?t=") +
           QString::fromLatin1(QUrl::toPercentEncoding(m_window.token()));
}

// This link holds the PIN and token along with host, port and fingerprint, so it exists only while
// the window is open.
std::optional<QString> SourcePairingServer::appPairUri() const {
    const auto host = effectiveHost();
    if (!isListening() || !host || !m_window.isOpen()) return std::nullopt;
    return buildZelvPairLink(*host, m_window.pin(), m_port, m_window.token(), m_fingerprint);
}

std::optional<QString> SourcePairingServer::httpsPairUri() const {
    const auto host = effectiveHost();
    if (!isListening() || !host || !m_window.isOpen()) return std::nullopt;
    const QString link =
        buildZelvPairHttpsLink(*host, m_window.pin(), m_port, m_window.token(), m_fingerprint);
    // An empty text means that no such link could be built. Returning none lets qrPayloadUri() go
    // on to the app link.
    if (link.isEmpty()) return std::nullopt;
    return link;
}

std::optional<QString> SourcePairingServer::qrPayloadUri() const {
    if (auto https = httpsPairUri()) return https;
    if (auto app = appPairUri()) return app;
    return pairingUri();
}

// The session list, the count after an import into the active profile and the choice of exported
// sources all go through this filter, so a change here alters what peers get to know.
QList<IptvSource> SourcePairingServer::visibleSources() const {
    return m_library.sources().parentalVisibleSources();
}

// Paths match exactly, and a known path with the wrong method also gets 404. The two pin-key paths
// bypass authedJson() because a peer there has only the PIN and no token to send yet.
QCoro::Task<LocalHttpResponse> SourcePairingServer::handle(LocalHttpRequest request) {
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (get && (request.path == u"/" || request.path == u"/pair")) co_return page(request);
    if (post && (request.path == u"/api/session" || request.path == u"/api/add" ||
                 request.path == u"/api/import" || request.path == u"/api/export"))
        co_return co_await authedJson(std::move(request));
    if (post && request.path == u"/api/pin-key") co_return pinKey(request);
    if (post && request.path == u"/api/pin-key/confirm") co_return pinKeyConfirm(request);
    co_return LocalHttpResponse::text(404, "Not found");
}

LocalHttpResponse SourcePairingServer::page(const LocalHttpRequest& request) {
    // "t" is the parameter pairingUri() writes; "c" is read only when "t" is absent or blank.
    QString code = request.query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded).trimmed();
    if (code.isEmpty())
        code = request.query.queryItemValue(QStringLiteral("c"), QUrl::FullyDecoded).trimmed();
    const QByteArray nonce = newPageNonce();
    // check() may lock the PIN after a wrong code, so the state is compared before and after it.
    // The signal goes out only when the lock changed, not on every page view.
    const bool wasLocked = m_window.pinLocked();
    const PairingWindow::Check check = m_window.check(code);
    if (m_window.pinLocked() != wasLocked) Q_EMIT codesChanged();
    LocalHttpResponse r;
    bool appFrame = false;
    if (check == PairingWindow::Check::granted) {
        // A granted visitor may still get no app link, for instance when the server has neither a
        // LAN address nor an override. The page and its headers then both do without it.
        const std::optional<QString> app = appPairUri();
        appFrame = app.has_value();
        r = LocalHttpResponse::html(200, pairingFormHtml(nonce, app));
    } else if (m_window.live()) {
        r = LocalHttpResponse::html(200, pairingUnlockHtml(nonce, !code.isEmpty()));
    } else {
        r = LocalHttpResponse::html(200, pairingInactiveHtml(nonce));
    }
    // The headers must carry the same nonce the page was built with; a fresh one here would not
    // match the page.
    r.headers = pairingPageHeaders(nonce, appFrame);
    return r;
}

namespace {

constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// The key's Base64 (URL-safe, with or without "="); empty when absent or malformed.
QByteArray base64Field(const JsonObject& o, std::string_view key) {
    const JsonValue v = o.value(key);
    if (!v.isString()) return {};
    // Without the abort flag Qt skips characters outside the alphabet, and a damaged key would
    // come out as different bytes instead of failing.
    const auto decoded = QByteArray::fromBase64Encoding(
        v.toString().toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

std::optional<JsonDocument> objectBody(const QByteArray& body) {
    std::optional<JsonDocument> doc =
        JsonDocument::tryParse(std::string_view(body.constData(), size_t(body.size())));
    // Valid JSON that is an array or a bare value is refused just like broken JSON.
    if (!doc || !doc->root().isObject()) return std::nullopt;
    return doc;
}

const QString kLockedText = QStringLiteral("Too many wrong codes: use the code on the TV after New code");

} // namespace

// First half of proving the PIN without sending it. The peer's message is answered with this
// side's message and proof, and the confirmation expected in return is stored under a new id for
// pinKeyConfirm().
LocalHttpResponse SourcePairingServer::pinKey(const LocalHttpRequest& request) {
    const std::optional<JsonDocument> doc = objectBody(request.body);
    if (!doc) return jsonAnswer(400, failure(QStringLiteral("Invalid JSON")));
    const QByteArray message = base64Field(doc->root().toObject(), "message");
    if (message.isEmpty()) return jsonAnswer(400, failure(QStringLiteral("Invalid key exchange")));
    if (!m_window.live()) return jsonAnswer(401, failure(QStringLiteral("Invalid or expired token")));
    const bool wasLocked = m_window.pinLocked();
    // Comes before the answer is computed, so a message that answerPinKeyExchange() rejects has
    // used up an attempt too. A body that fails the checks above has not.
    const bool counted = m_window.beginPinExchange();
    if (m_window.pinLocked() != wasLocked) Q_EMIT codesChanged();
    if (!counted) return jsonAnswer(429, failure(kLockedText));
    const std::optional<PinKeyExchangeAnswer> answer =
        answerPinKeyExchange(m_window.pin(), m_fingerprint, message);
    if (!answer) return jsonAnswer(400, failure(QStringLiteral("Invalid key exchange")));
    const QString id = PairingWindow::newToken();
    // The expected confirmation stays here and is not part of the answer, so the peer has to work
    // it out for itself.
    m_pinExchanges.insert(id, answer->expectedConfirmation);
    JsonWriter w;
    w.beginObject().key("ok").value(true).key("id").value(id);
    w.key("message").value(QString::fromLatin1(answer->message.toBase64(kBase64)));
    w.key("proof").value(QString::fromLatin1(answer->proof.toBase64(kBase64)));
    w.key("fingerprint").value(m_fingerprint).endObject();
    return jsonAnswer(200, w.toByteArray());
}

LocalHttpResponse SourcePairingServer::pinKeyConfirm(const LocalHttpRequest& request) {
    const std::optional<JsonDocument> doc = objectBody(request.body);
    if (!doc) return jsonAnswer(400, failure(QStringLiteral("Invalid JSON")));
    const JsonObject o = doc->root().toObject();
    const JsonValue id = o.value("id");
    // One answer per exchange, right or wrong.
    const QByteArray expected = id.isString() ? m_pinExchanges.take(id.toString()) : QByteArray();
    const QByteArray given = base64Field(o, "confirmation");
    // The empty test must stay: with an unknown id and no confirmation sent, both sides are empty
    // and would otherwise compare as equal. The bytes are compared as hex because the
    // constant-time comparison takes text. Every cause gets the same 401, so the peer does not
    // learn which test failed.
    if (expected.isEmpty() || !m_window.live() || given.size() != expected.size() ||
        !PairingWindow::constantTimeEquals(QString::fromLatin1(given.toHex()),
                                           QString::fromLatin1(expected.toHex())))
        return jsonAnswer(401, failure(QStringLiteral("Invalid or expired token")));
    const bool wasLocked = m_window.pinLocked();
    // A confirmed exchange may change the lock as well, hence the same comparison around it.
    m_window.pinExchangeConfirmed();
    if (m_window.pinLocked() != wasLocked) Q_EMIT codesChanged();
    JsonWriter w;
    w.beginObject().key("ok").value(true).endObject();
    return jsonAnswer(200, w.toByteArray());
}

// Common entry of the JSON calls: it parses the body, checks the credential and then runs the
// call. Parsing comes first, so broken JSON gets its 400 without costing an attempt at the code.
QCoro::Task<LocalHttpResponse> SourcePairingServer::authedJson(LocalHttpRequest request) {
    QPointer<SourcePairingServer> self(this);
    JsonObject body;
    std::optional<JsonDocument> doc;
    // An empty body counts as an empty object, because the credential may also come in the query
    // or a header.
    if (!request.body.trimmed().isEmpty()) {
        doc = JsonDocument::tryParse(std::string_view(request.body.constData(), size_t(request.body.size())));
        if (!doc || !doc->root().isObject())
            co_return jsonAnswer(400, failure(QStringLiteral("Invalid JSON")));
        body = doc->root().toObject();
    }
    QString credential;
    const JsonValue token = body.value("token");
    // The first place that has a credential decides: body, "t", "c", then the header. A token key
    // in the body ends the search even if it is null, which is no text and gets the 500.
    if (!token.isMissing()) {
        if (!token.isString()) co_return LocalHttpResponse::text(500, "Error");
        credential = token.toString();
    } else if (request.query.hasQueryItem(QStringLiteral("t"))) {
        credential = request.query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded);
    } else if (request.query.hasQueryItem(QStringLiteral("c"))) {
        credential = request.query.queryItemValue(QStringLiteral("c"), QUrl::FullyDecoded);
    } else {
        credential = QString::fromUtf8(request.header("x-zelv-token"));
    }
    const bool wasLocked = m_window.pinLocked();
    const PairingWindow::Check check = m_window.check(credential.trimmed());
    if (m_window.pinLocked() != wasLocked) Q_EMIT codesChanged();
    // Answered apart from a wrong code, since trying again cannot help until the TV shows a new
    // one.
    if (check == PairingWindow::Check::pinLocked) co_return jsonAnswer(429, failure(kLockedText));
    if (check != PairingWindow::Check::granted)
        co_return jsonAnswer(401, failure(QStringLiteral("Invalid or expired token")));

    // An IPv4 peer on a dual-stack socket shows up with this IPv6 prefix. It is removed so that
    // the question shows the plain address.
    const QString peer = request.peer.toString().remove(QStringLiteral("::ffff:"));
    // Only reads, so it skips the queue and is not held up by a question still open on this
    // device.
    if (request.path == u"/api/session") co_return jsonAnswer(200, co_await session());
    // One change at a time, in arrival order.
    std::shared_ptr<AsyncSemaphore> queue = m_queue;
    // The local copy of the pointer keeps the semaphore alive if the server is destroyed during
    // the wait.
    co_await queue->acquire();
    // Gives the permit back on every way out, including exceptions. It is created only after the
    // permit was obtained, and before the self check, so a vanished server does not leave the
    // queue blocked.
    struct Release {
        std::shared_ptr<AsyncSemaphore> q;
        ~Release() { q->release(); }
    } release{queue};
    if (!self) co_return LocalHttpResponse::text(500, "Error");
    try {
        if (request.path == u"/api/add") co_return jsonAnswer(200, co_await add(body));
        if (request.path == u"/api/import")
            co_return jsonAnswer(200, co_await import(body, request.body, peer));
        // Only /api/export is left here, as handle() passes on just four paths.
        co_return jsonAnswer(200, co_await exportSources(body, peer));
    } catch (const PairingDeclined&) {
        // Caught ahead of ZelvError, its base class; the other way round a refusal would go out as
        // 400.
        co_return jsonAnswer(403, failure(QStringLiteral("Declined on the other device")));
    } catch (const ZelvError& e) {
        co_return jsonAnswer(400, failure(e.message()));
    }
}

QCoro::Task<QByteArray> SourcePairingServer::session() {
    // The peer gets id, name and type of each visible source, but no URLs, user names or
    // passwords.
    const QList<IptvSource> sources = visibleSources();
    const SyncSettings sync = m_profiles.syncSettings();
    JsonWriter w;
    w.beginObject().key("ok").value(true).key("sourceCount").value(int(sources.size()));
    w.key("sources").beginArray();
    for (const IptvSource& s : sources)
        w.beginObject()
            .key("id")
            .value(s.id())
            .key("name")
            .value(s.name())
            .key("type")
            .value(toName(s.type()))
            .endObject();
    w.endArray();
    w.key("syncBackend").value(toName(sync.backend())).key("syncConfigured").value(sync.isConfigured());
    w.key("capabilities")
        .beginArray()
        .value("add")
        .value("import")
        .value("export")
        .value("syncSettings")
        .endArray();
    w.endObject();
    co_return w.toByteArray();
}

// Asks this device's user and waits. The user's answer, the time-out and a failure of the
// confirmer all try to complete the same promise, and the first one counts. Only if that was the
// time-out is the question withdrawn; a later yes changes nothing.
QCoro::Task<bool> SourcePairingServer::confirm(PairingQuestion question) {
    // With nobody to ask, the answer is no, so a replace import or an export with passwords is
    // refused.
    if (!m_options.confirmer) co_return false;
    // Unanswered within the time-out counts as no, and the question closes.
    Promise<bool> answer;
    TimerSource& timers = m_options.timers ? *m_options.timers : TimerSource::system();
    // The time-out answers on the loop's next pass: answered inside the timer's own call, this
    // coroutine would end there and free the timer, and the function running, under it.
    std::unique_ptr<LoopTimer> timeout = timers.newTimer([answer, confirmer = m_options.confirmer] {
        postToCurrentLoop([answer, confirmer]() mutable {
            if (answer.complete(false)) confirmer->withdraw();
        });
    });
    timeout->start(m_options.confirmTimeout, false);
    TaskScope scope;
    // The lambda takes its values as parameters, not captures. Parameters are kept in the
    // coroutine's frame, while captures would live in the temporary lambda, which is gone before
    // the user answers.
    scope.start(
        [](std::shared_ptr<PairingConfirmer> confirmer, PairingQuestion q,
           Promise<bool> out) -> QCoro::Task<> {
            const bool yes = co_await confirmer->confirm(std::move(q));
            out.complete(yes);
        }(m_options.confirmer, std::move(question), answer),
        [answer](std::exception_ptr) mutable { answer.complete(false); });
    const bool yes = co_await answer.future();
    co_return yes;
}

// Adds one source, without asking the user. A body that parsePairingPayload() refuses throws
// before the library is touched.
QCoro::Task<QByteArray> SourcePairingServer::add(JsonObject body) {
    QPointer<SourcePairingServer> self(this);
    const ParsedPairingPayload p = parsePairingPayload(body);
    SourcesTheme& sources = m_library.sources();
    // The name's place differs between the calls below: first for M3U and media servers, second
    // for Stalker and custom, third for Xtream. Many of the arguments are plain texts, so a
    // swapped pair would still compile.
    switch (p.type) {
    case IptvSourceType::m3u: {
        SourceAddOptions o;
        o.epgUrl = p.epgUrl;
        co_await sources.addM3uSource(p.name, nonEmpty(p.url), o);
        break;
    }
    case IptvSourceType::xtream:
        co_await sources.addXtreamSource(nonEmpty(p.serverUrl), p.alternateServerUrl, p.name,
                                         nonEmpty(p.username), nonEmpty(p.password));
        break;
    case IptvSourceType::stalker:
        co_await sources.addStalkerSource(nonEmpty(p.username), p.name, nonEmpty(p.serverUrl), p.password);
        break;
    case IptvSourceType::custom:
        co_await sources.addCustomCatalogSource(nonEmpty(p.url), p.name);
        break;
    case IptvSourceType::jellyfin:
    case IptvSourceType::emby:
    case IptvSourceType::plex: {
        MediaServerAddOptions o;
        co_await sources.addMediaServerSource(p.name, nonEmpty(p.password), nonEmpty(p.serverUrl), p.type, o);
        break;
    }
    case IptvSourceType::xmltv:
        // Typed bodies cannot yield this type, but the type of a link is taken over as it stands.
        throw RequestError(QStringLiteral("Unknown source type: xmltv"));
    }
    // Emitting a signal from a destroyed object is undefined behaviour, and the server may have
    // gone during the add.
    if (!self) throw ZelvError(QStringLiteral("The pairing server was closed"));
    Q_EMIT sourceAdded(SourcePairingAdded{p.name, p.type});
    JsonWriter w;
    w.beginObject()
        .key("ok")
        .value(true)
        .key("name")
        .value(p.name)
        .key("type")
        .value(toName(p.type))
        .endObject();
    co_return w.toByteArray();
}

// Works in a fixed order: decode the document, check its ids, ask the user, and only then change
// anything. A refusal or bad document therefore leaves sources, profiles and sync settings
// untouched. The result goes to the peer as JSON and to this device as sourcesImported.
QCoro::Task<QByteArray> SourcePairingServer::import(JsonObject body, QByteArray rawBody, QString peer) {
    QPointer<SourcePairingServer> self(this);
    const QString modeName = nonEmpty(textOf(body, "mode")).toLower();
    // Anything but "replace", including a missing or misspelt mode, means merge.
    const SourcesImportMode mode =
        modeName == u"replace" ? SourcesImportMode::replace : SourcesImportMode::merge;
    std::optional<SourcesExportDocument> document;
    const JsonValue given = body.value("document");
    // Hundreds of sources take longer to read than a frame: off the loop.
    const auto decode = [](QByteArray text) {
        return runOnWorkerThread<std::optional<SourcesExportDocument>>(
            [text = std::move(text)] { return tryDecodeSourcesExport(text); });
    };
    if (given.isObject()) {
        // The decoder takes bytes, so the nested object is written out as text again.
        document = co_await decode(QByteArray::fromStdString(given.toJsonText()));
    } else if (body.value("kind").isString() && body.value("kind").toString() == u"zelv-sources") {
        // The body itself is the document; its own keys beside it are not part of it.
        document = co_await decode(rawBody);
    } else {
        throw RequestError(QStringLiteral("Sources document required"));
    }
    if (!document) throw RequestError(QStringLiteral("Invalid zelv-sources document"));
    requireSafeIds(*document);
    std::optional<QString> passphrase = present(textOf(body, "passphrase"));
    // Only a JSON true counts; the text "true" or the number 1 does not.
    const bool newProfile = body.value("addAsNewProfile").isBool() && body.value("addAsNewProfile").toBool();
    std::optional<SyncSettings> sync;
    if (body.value("syncSettings").isObject())
        sync = SyncSettings::fromJson(body.value("syncSettings").toObject());

    // What needs this device's yes, asked before anything changes.
    if (newProfile) {
        // Takes precedence over the mode: a new profile leaves the present sources alone, so
        // "replace" with addAsNewProfile asks this one question. A plain merge asks neither.
        if (!co_await confirm(
                {PairingQuestion::Kind::newProfile, peer, QString(), int(document->sources().size())}))
            throw PairingDeclined(QStringLiteral("declined"));
    } else if (mode == SourcesImportMode::replace) {
        if (!co_await confirm(
                {PairingQuestion::Kind::replaceImport, peer, QString(), int(document->sources().size())}))
            throw PairingDeclined(QStringLiteral("declined"));
    }
    if (!self) throw ZelvError(QStringLiteral("The pairing server was closed"));
    // Asked only when a working setup would be overwritten. A new profile has none yet, and for
    // the folder and none backends applyPairingSyncSettings() writes nothing. A replace import
    // with sync settings can thus put two questions in a row.
    if (sync && !newProfile &&
        (sync->backend() == SyncBackend::webdav || sync->backend() == SyncBackend::googleDrive) &&
        m_profiles.syncSettings().isConfigured()) {
        if (!co_await confirm({PairingQuestion::Kind::replaceSyncBackend, peer, hostOf(*sync), 0}))
            throw PairingDeclined(QStringLiteral("declined"));
    }
    if (!self) throw ZelvError(QStringLiteral("The pairing server was closed"));

    SourcePairingImported result;
    result.mode = mode;
    if (newProfile) {
        // Done before the profile is created, so if the document cannot be opened with this
        // passphrase, no empty profile is left behind.
        const QList<IptvSource> sources = co_await SourcesExportDocument::materialize(*document, passphrase);
        QString name = nonEmpty(textOf(body, "profileName"));
        if (name.isEmpty()) name = QStringLiteral("Profile");
        const std::optional<Profile> profile = co_await m_profiles.createProfile(name);
        if (!profile) throw ZelvError(QStringLiteral("Could not create the profile"));
        {
            // The store is opened on the new profile's id, and the block closes it before the sync
            // settings are written.
            LibraryStore store(profile->id());
            co_await store.saveSources(sources);
        }
        // The id has to be passed: without it the settings would go to the active profile.
        if (sync) result.sync = co_await applyPairingSyncSettings(*sync, m_profiles, profile->id());
        result.count = int(sources.size());
        result.profileName = profile->name();
    } else {
        SourcesExportDocument toImport = *document;
        if (mode == SourcesImportMode::replace) {
            // A replace keeps what the parental lock hides: the peer never saw it.
            QSet<QString> incoming;
            for (const IptvSource& s : document->sources())
                incoming.insert(s.id());
            const QList<IptvSource> visible = visibleSources();
            QSet<QString> shown;
            for (const IptvSource& s : visible)
                shown.insert(s.id());
            QList<IptvSource> kept = document->sources();
            // Say the library holds A, B and a hidden H, and the document brings A and C. A and C
            // come from the document, H is added, and B goes, since the peer could see it and left
            // it out. If the document brings H itself, the incoming test keeps it from being
            // listed twice.
            for (const IptvSource& s : m_library.sources().sources())
                if (!shown.contains(s.id()) && !incoming.contains(s.id())) kept.append(s);
            // Apart from the source list everything is carried over, so the secrets still go with
            // their mode and the passphrase.
            toImport = SourcesExportDocument(document->schema(), document->exportedAt(),
                                             document->secretsMode(), kept, document->secrets());
        }
        const int total =
            co_await m_library.sources().importSourcesDocument(std::move(toImport), mode, passphrase);
        // The sources this device holds, as the peer may know them: what the parental lock
        // hides is no more counted than listed.
        result.count = self ? int(visibleSources().size()) : total;
        if (sync) result.sync = co_await applyPairingSyncSettings(*sync, m_profiles, std::nullopt);
    }
    if (!self) throw ZelvError(QStringLiteral("The pairing server was closed"));
    Q_EMIT sourcesImported(result);
    JsonWriter w;
    w.beginObject().key("ok").value(true).key("count").value(result.count).key("mode").value(toName(mode));
    // The profile name is sent only for a new profile, and the sync keys only when the request
    // held sync settings.
    if (result.profileName) w.key("profileName").value(*result.profileName);
    if (result.sync) {
        w.key("syncApplied")
            .value(result.sync->applied)
            .key("syncNeedsFolder")
            .value(result.sync->needsFolder);
        w.key("syncBackend").value(toName(result.sync->backend));
    }
    w.endObject();
    co_return w.toByteArray();
}

// Settles which sources may go, asks the user if passwords or sync settings would go with them,
// and then builds the document.
QCoro::Task<QByteArray> SourcePairingServer::exportSources(JsonObject body, QString peer) {
    QPointer<SourcePairingServer> self(this);
    // None stands for all visible sources. An array without a usable id throws instead, so an
    // empty choice never turns into a full export.
    std::optional<QSet<QString>> ids;
    const JsonValue given = body.value("sourceIds");
    if (given.isArray()) {
        QSet<QString> chosen;
        JsonValue entry;
        for (auto walk = given.walkArray(); walk.next(entry);) {
            if (entry.isMissingOrNull()) continue;
            // Ids sent as numbers are accepted through their text form, so 12 selects the source
            // "12".
            const QString id = entry.textForm().trimmed();
            if (!id.isEmpty()) chosen.insert(id);
        }
        if (chosen.isEmpty()) throw RequestError(QStringLiteral("No sources selected"));
        ids = chosen;
    }
    // Hidden sources never leave, even when asked for by id.
    QSet<QString> allowed;
    // Starts from the visible sources and narrows them by the request, not the other way round.
    // With A and B visible and H hidden, asking for A and H gives only A.
    for (const IptvSource& s : visibleSources())
        if (!ids || ids->contains(s.id())) allowed.insert(s.id());
    const bool withSync = body.value("includeSyncSettings").isBool() &&
                          body.value("includeSyncSettings").toBool() &&
                          m_profiles.syncSettings().isConfigured();
    // Sync settings count as a secret in themselves, so they call for the question even if no
    // chosen source has a password.
    bool secrets = withSync;
    // Looks only at sources about to leave; a password on one that was not chosen raises no
    // question.
    for (const IptvSource& s : m_library.sources().sources())
        if (allowed.contains(s.id()))
            secrets |= !s.password().value_or(QString()).isEmpty() ||
                       !s.plexAccountToken().value_or(QString()).isEmpty();
    // Passwords leave in the clear over the pinned channel, so only with this device's yes.
    if (secrets) {
        const bool yes =
            co_await confirm({PairingQuestion::Kind::exportSecrets, peer,
                              withSync ? hostOf(m_profiles.syncSettings()) : QString(), int(allowed.size())});
        if (!yes) throw PairingDeclined(QStringLiteral("declined"));
    }
    if (!self) throw ZelvError(QStringLiteral("The pairing server was closed"));
    // The document is built with readable passwords and no passphrase, which is why it must come
    // after the question. Passing allowed limits it to the sources settled above.
    const SourcesExportDocument document =
        co_await m_library.sources().buildSourcesExport(SourcesSecretsMode::plaintext, std::nullopt, allowed);
    const QString text = encodeSourcesExport(document);
    JsonWriter w;
    w.beginObject().key("ok").value(true).key("count").value(int(document.sources().size()));
    const QByteArray utf8 = text.toUtf8();
    // The document is already JSON and goes in raw; value() would wrap it as a quoted text. The
    // named utf8 buffer keeps the bytes alive for the view.
    w.key("document").raw(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (withSync) w.key("syncSettings").raw(m_profiles.syncSettings().toJson());
    w.endObject();
    co_return w.toByteArray();
}

} // namespace zelv
