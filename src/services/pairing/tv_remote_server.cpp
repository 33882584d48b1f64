/*
 * Runs a small web server that lets a phone's browser send searches, channel numbers and links to
 * this device. start() binds the port and then opens the pairing window, and remoteUri() puts the
 * window's token into the link. A GET with that token gets the form, whose script posts JSON with
 * the same token to /api/remote. There handle() checks the token, has parseTvRemoteCommand()
 * normalise the fields and emits command(). stop() ends both the token and the listener.
 */
#include "services/pairing/tv_remote_server.h"

#include "base/json.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/ui_yield.h"
#include "foundation/network/network_errors.h"
#include "services/pairing/pairing_pages.h"

#include <QUrl>

namespace zelv {

namespace {

// The key's text when present; a failure when it is of another type.
std::optional<QString> textOf(const JsonObject& o, std::string_view key) {
    const JsonValue v = o.value(key);
    // Null counts as absent, so the caller goes on to its next field name. A number such as 7 is
    // refused, not converted.
    if (v.isMissingOrNull()) return std::nullopt;
    if (!v.isString()) throw ZelvError(QStringLiteral("Remote fields must be text"));
    return v.toString();
}

// For element text and quoted attribute values. It does not suit script blocks, where browsers do
// not decode entities.
QByteArray esc(const QString& text) {
    return escapeHtml(text).toUtf8();
}

// Escapes the language and the title itself, but inserts body as it is, so callers must have
// escaped every text in it. The nonce must be the one sent in the page's headers, or the browser
// ignores the style.
QByteArray shell(const TvRemoteUiStrings& s, const QByteArray& nonce, const QString& title,
                 const QByteArray& body) {
    return "<!DOCTYPE html><html lang=\"" + esc(s.language) +
           "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
           "initial-scale=1, "
           "viewport-fit=cover\"><meta name=\"theme-color\" content=\"#0B0C0F\"><title>" +
           esc(title) + " \xC2\xB7 ZELV</title><style nonce=\"" + nonce +
           "\">:root{color-scheme:dark}body{margin:0;font:16px/1.45 system-ui,sans-serif;background:#0B0C0F;"
           "color:#e8eef3}.card{max-width:440px;margin:24px auto;padding:20px 22px;background:#171a20;"
           "border-radius:14px}.brand{letter-spacing:.2em;color:#8a99a6;font-size:12px}input,textarea,button{"
           "width:100%;"
           "box-sizing:border-box;font:inherit;padding:10px;border-radius:8px;border:1px solid #3a4652;"
           "background:#0f1419;color:inherit}button{margin-top:10px;background:#2f7de1;border:0;color:#fff}"
           ".tabs{display:flex;gap:6px;margin:12px 0}.tabs button{margin:0;background:#263040}.tabs "
           "button.on{"
           "background:#2f7de1}.panel{display:none}.panel.on{display:block}.hidden{display:none}.ok{color:#"
           "4cd07d}"
           ".err{color:#ff6b6b}.muted{color:#8a99a6}</style></head><body>" +
           body + "</body></html>";
}

// Constant text: translations reach it only through the "messages" block and are shown with
// textContent. A failed post shows the table's text for the answer's code, else the answer's own
// error, else the general message. The element ids and panel names must match
// buildTvRemoteFormHtml(), the keys of M must match toJsMap(), and the kinds passed to wire() must
// be ones parseTvRemoteCommand() knows.
const char kScript[] = R"JS(
var token=new URLSearchParams(location.search).get('t')||'';
var M=JSON.parse(document.getElementById('messages').textContent);
function status(text,cls){var b=document.getElementById('status');if(!text){b.className='hidden';return;}
  b.textContent=text;b.className=cls||'';}
function last(v){var l=document.getElementById('last');if(!v){l.className='hidden';return;}
  l.textContent=M.lastSentPrefix+': '+v;l.className='muted';}
document.querySelectorAll('.tabs button').forEach(function(t){t.addEventListener('click',function(){
  document.querySelectorAll('.tabs button,.panel').forEach(function(e){e.classList.remove('on');});
  t.classList.add('on');document.getElementById(t.dataset.panel).classList.add('on');status('');});});
function send(kind,value){status(M.sending);
  fetch('/api/remote',{method:'POST',headers:{'Content-Type':'application/json'},
    body:JSON.stringify({token:token,kind:kind,value:value})})
  .then(function(r){return r.json().catch(function(){return {};}).then(function(j){return {r:r,j:j};});})
  .then(function(x){if(!x.r.ok||x.j.ok!==true){status((x.j.code&&M[x.j.code])||x.j.error||M.errorFailed,'err');return;}
    status(M.sent,'ok');last(value.trim());})
  .catch(function(){status(M.errorFailed,'err');});}
function wire(button,field,kind,enter){var f=document.getElementById(field);
  document.getElementById(button).addEventListener('click',function(){send(kind,f.value);});
  if(enter)f.addEventListener('keydown',function(e){if(e.key==='Enter'){e.preventDefault();send(kind,f.value);}});}
wire('searchSend','searchField','search',true);wire('channelSend','channelField','channel',true);
wire('pasteSend','pasteField','paste',false);
)JS";

} // namespace

// The name goes into the JSON answer. It also parses back: parseTvRemoteCommand() lower-cases
// kinds, so "pasteUrl" is read as "pasteurl".
QString toName(TvRemoteCommandKind kind) {
    switch (kind) {
    case TvRemoteCommandKind::search:
        return QStringLiteral("search");
    case TvRemoteCommandKind::channel:
        return QStringLiteral("channel");
    case TvRemoteCommandKind::pasteUrl:
        return QStringLiteral("pasteUrl");
    }
    return {};
}

// The first four keys are the script's own names; the rest are the error codes the server answers
// with. A code without an entry here makes the page fall back to the answer's error text.
QByteArray TvRemoteUiStrings::toJsMap() const {
    JsonWriter w;
    w.beginObject();
    w.key("sending").value(sending).key("sent").value(sent).key("lastSentPrefix").value(lastSent);
    w.key("errorFailed").value(errorFailed).key("search_required").value(errorSearchRequired);
    w.key("channel_required").value(errorChannelRequired).key("channel_invalid").value(errorChannelInvalid);
    w.key("url_required").value(errorUrlRequired).key("url_invalid").value(errorUrlInvalid);
    w.key("bad_token").value(errorBadToken).key("invalid_json").value(errorInvalidJson);
    w.endObject();
    return w.toByteArray();
}

// The server's counterpart of toJsMap(), for the "error" text of an answer. A new code needs an
// entry in both; here an unknown one gets the general message.
QString TvRemoteUiStrings::errorForCode(const QString& code) const {
    if (code == u"search_required") return errorSearchRequired;
    if (code == u"channel_required") return errorChannelRequired;
    if (code == u"channel_invalid") return errorChannelInvalid;
    if (code == u"url_required") return errorUrlRequired;
    if (code == u"url_invalid") return errorUrlInvalid;
    if (code == u"bad_token") return errorBadToken;
    if (code == u"invalid_json") return errorInvalidJson;
    return errorFailed;
}

// Fails in two ways: TvRemoteParseException carries a code that has a translation, while a field
// of the wrong type or an unknown kind throws a ZelvError with plain text. handle() answers 400 to
// both.
TvRemoteCommand parseTvRemoteCommand(const JsonObject& body) {
    const QString kind = textOf(body, "kind").value_or(QString()).trimmed().toLower();
    std::optional<QString> given = textOf(body, "value");
    // The other names count only when "value" is absent or null. An empty "value" is kept, so
    // {"kind":"search","value":"","text":"news"} ends in search_required.
    if (!given) given = textOf(body, "text");
    if (!given) given = textOf(body, "query");
    const QString value = given.value_or(QString()).trimmed();
    if (kind == u"search" || kind == u"text" || kind == u"query") {
        if (value.isEmpty()) throw TvRemoteParseException(QStringLiteral("search_required"));
        return {TvRemoteCommandKind::search, value};
    }
    if (kind == u"channel" || kind == u"ch" || kind == u"number") {
        if (value.isEmpty()) throw TvRemoteParseException(QStringLiteral("channel_required"));
        bool ok = false;
        // The number is rebuilt from the parsed value, so "007" becomes "7". Zero, negative
        // numbers, "5a" and anything too large for 64 bits are all channel_invalid.
        const qlonglong n = value.toLongLong(&ok, 10);
        if (!ok || n < 1) throw TvRemoteParseException(QStringLiteral("channel_invalid"));
        return {TvRemoteCommandKind::channel, QString::number(n)};
    }
    if (kind == u"paste" || kind == u"url" || kind == u"pasteurl" || kind == u"paste_url") {
        if (value.isEmpty()) throw TvRemoteParseException(QStringLiteral("url_required"));
        // Strict mode refuses a malformed address instead of repairing it. The scheme list then
        // keeps out others such as file: and javascript:.
        const QUrl url(value, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"magnet"))
            throw TvRemoteParseException(QStringLiteral("url_invalid"));
        // The trimmed text is passed on as the phone sent it, not in QUrl's rewritten form.
        return {TvRemoteCommandKind::pasteUrl, value};
    }
    // A missing kind also ends here, as an empty string.
    throw ZelvError(QStringLiteral("Unknown remote kind: ") + kind);
}

QByteArray buildTvRemoteFormHtml(const TvRemoteUiStrings& s, const QByteArray& nonce) {
    // The message table is JSON inside a data block: "<" is escaped so that no text ends it.
    QByteArray table = s.toJsMap();
    // In JSON a "<" can occur only inside a string, so the replacement keeps the table valid, and
    // JSON.parse turns it back into "<".
    table.replace('<', "\\u003c");
    // The messages block stands before the script because the script reads it as soon as it runs.
    // It needs no nonce: a browser does not execute application/json. Each data-panel value must
    // equal the id of the panel it shows.
    const QByteArray body =
        "<div class=\"card\"><div class=\"brand\">ZELV</div><h1>" + esc(s.title) +
        "</h1><p class=\"muted\">" + esc(s.subtitle) +
        "</p><div class=\"tabs\"><button class=\"on\" data-panel=\"search\">" + esc(s.searchTab) +
        "</button><button data-panel=\"channel\">" + esc(s.channelTab) +
        "</button><button data-panel=\"paste\">" + esc(s.pasteTab) +
        "</button></div><div class=\"panel on\" id=\"search\"><p class=\"muted\">" + esc(s.searchHelp) +
        "</p><label for=\"searchField\">" + esc(s.searchLabel) +
        "</label><input id=\"searchField\" autocomplete=\"off\" autofocus placeholder=\"" +
        esc(s.searchHint) + "\"><button id=\"searchSend\">" + esc(s.searchButton) +
        "</button></div><div class=\"panel\" id=\"channel\"><p class=\"muted\">" + esc(s.channelHelp) +
        "</p><label for=\"channelField\">" + esc(s.channelLabel) +
        "</label><input id=\"channelField\" inputmode=\"numeric\" pattern=\"[0-9]*\" placeholder=\"" +
        esc(s.channelHint) + "\"><button id=\"channelSend\">" + esc(s.channelButton) +
        "</button></div><div class=\"panel\" id=\"paste\"><p class=\"muted\">" + esc(s.pasteHelp) +
        "</p><label for=\"pasteField\">" + esc(s.pasteLabel) +
        "</label><textarea id=\"pasteField\" rows=\"3\" "
        "placeholder=\"https://\xE2\x80\xA6/stream.m3u8\"></textarea>"
        "<button id=\"pasteSend\">" +
        esc(s.pasteButton) +
        "</button></div><p id=\"status\" class=\"hidden\"></p><p id=\"last\" class=\"hidden\"></p></div>"
        "<script type=\"application/json\" id=\"messages\">" +
        table + "</script><script nonce=\"" + nonce + "\">" + kScript + "</script>";
    return shell(s, nonce, s.title, body);
}

QByteArray buildTvRemoteExpiredHtml(const TvRemoteUiStrings& s, const QByteArray& nonce) {
    return shell(s, nonce, s.expiredTitle,
                 "<div class=\"card\"><div class=\"brand\">ZELV</div><h1>" + esc(s.expiredTitle) +
                     "</h1><p>" + esc(s.expiredBody) + "</p></div>");
}

// The window takes its clock from m_options, as the parameter has been moved from by then, so the
// class must declare m_options before m_window. PairingWindow keeps a reference to that clock,
// which must outlive this object.
TvRemoteServer::TvRemoteServer(TvRemoteUiStrings strings, TvRemoteServerOptions options, QObject* parent)
    : QObject(parent), m_strings(std::move(strings)), m_options(std::move(options)),
      m_window((m_options.timers ? *m_options.timers : TimerSource::system()).clock()) {}

// The request handler holds a plain pointer to this object, so the server is taken down before the
// members it uses.
TvRemoteServer::~TvRemoteServer() {
    stop();
}

// Calling it again ends the running session first, so earlier links stop working. When binding
// fails, the window stays closed and m_server empty, just as after stop().
void TvRemoteServer::start() {
    stop();
    // Without a known LAN address the server listens on loopback only, and effectiveHost() then
    // gives no host unless an override is set.
    m_lan = m_options.lanAddress ? m_options.lanAddress() : std::nullopt;
    LocalHttpServerOptions o;
    o.address = m_lan.value_or(LanAddress::loopback());
    o.maxBodyBytes = kMaxBodyBytes;
    o.timers = m_options.timers;
    // Held locally until listen() succeeds, so that m_server never holds a server that failed to
    // bind.
    auto server = std::make_unique<LocalHttpServer>(
        std::move(o), [this](LocalHttpRequest r) { return handle(std::move(r)); });
    try {
        server->listen(m_options.firstPort, m_options.portCount);
    } catch (const ZelvError& e) {
        throw StateError(QStringLiteral("Could not bind remote port: ") + e.message());
    }
    m_port = server->port();
    m_server = std::move(server);
    // Last, so the token's lifetime starts when the port is ready, and no token exists without a
    // listener.
    m_window.rotate();
}

void TvRemoteServer::stop() {
    // The window closes first, so a request that still arrives during the shutdown finds no valid
    // token.
    m_window.close();
    m_server.reset();
}

void TvRemoteServer::rotateToken() {
    // Without a server a new token would open the window with nothing listening.
    if (m_server) m_window.rotate();
}

bool TvRemoteServer::isListening() const {
    return m_server && m_server->isListening();
}

// The host a phone should type, which may differ from the bound address: an override wins, then
// loopback on an emulator's network, then the LAN address.
std::optional<QString> TvRemoteServer::effectiveHost() const {
    const QString override = m_options.hostOverride.trimmed();
    if (!override.isEmpty()) return override;
    if (!m_lan) return std::nullopt;
    // The emulator's own address cannot be reached from outside it; the link works on the host
    // computer once the port is forwarded with adbForwardCommand().
    if (isEmulatorNetwork()) return QStringLiteral("127.0.0.1");
    return m_lan->text();
}

bool TvRemoteServer::isEmulatorNetwork() const {
    if (!m_lan) return false;
    const QString a = m_lan->text();
    return a.startsWith(u"10.0.2.") || a.startsWith(u"10.0.3.");
}

// Offered only while listening, and only on an emulator's network or with a host override. Both
// ends use the same port, so the port in remoteUri() holds on the host too: for 8080 the result is
// "adb forward tcp:8080 tcp:8080".
std::optional<QString> TvRemoteServer::adbForwardCommand() const {
    if (!isListening() || (!isEmulatorNetwork() && m_options.hostOverride.trimmed().isEmpty()))
        return std::nullopt;
    const QString port = QString::number(m_port);
    return QStringLiteral("adb forward tcp:") + port + QStringLiteral(" tcp:") + port;
}

std::optional<QString> TvRemoteServer::remoteUri() const {
    const auto host = effectiveHost();
    // Asks isOpen(), not live(): after the time runs out the link is still returned, and opening
    // it shows the expired page.
    if (!isListening() || !host || !m_window.isOpen()) return std::nullopt;
    return QStringLiteral("http://") + *host + u':' + QString::number(m_port) + QStringLiteral("/remote?t=") +
           QString::fromLatin1(QUrl::toPercentEncoding(m_window.token()));
}

LocalHttpResponse TvRemoteServer::remote(const LocalHttpRequest& request) {
    const QString t = request.query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded);
    const QByteArray nonce = newPageNonce();
    // A missing t is read as empty, which constantTimeEquals() never accepts.
    const bool ok = m_window.live() && PairingWindow::constantTimeEquals(t, m_window.token());
    LocalHttpResponse r = ok ? LocalHttpResponse::html(200, buildTvRemoteFormHtml(m_strings, nonce))
                             : LocalHttpResponse::html(401, buildTvRemoteExpiredHtml(m_strings, nonce));
    // The nonce must be the one built into the page above. The form has no frame, hence false.
    r.headers = pairingPageHeaders(nonce, false);
    return r;
}

// Takes the request by value, so the coroutine owns what it reads. The order is route, JSON shape,
// token, command: a malformed body gets 400 even without a token, but no command is parsed or
// emitted before the token matches.
QCoro::Task<LocalHttpResponse> TvRemoteServer::handle(LocalHttpRequest request) {
    const auto answer = [](int status, const char* code, const QString& error) {
        JsonWriter w;
        w.beginObject().key("ok").value(false);
        // Without a code the key is left out, and the page shows the error text instead.
        if (code) w.key("code").value(code);
        w.key("error").value(error).endObject();
        return LocalHttpResponse::json(status, w.toByteArray());
    };
    if (request.method == "GET" && (request.path == u"/" || request.path == u"/remote"))
        co_return remote(request);
    if (request.method != "POST" || request.path != u"/api/remote")
        co_return LocalHttpResponse::text(404, "Not found");
    std::optional<JsonDocument> doc =
        JsonDocument::tryParse(std::string_view(request.body.constData(), size_t(request.body.size())));
    if (!doc || !doc->root().isObject()) co_return answer(400, "invalid_json", m_strings.errorInvalidJson);
    const JsonObject body = doc->root().toObject();
    QString credential;
    const JsonValue token = body.value("token");
    // The body comes first, then the query, then the header. The first one present decides: an
    // empty token in the body is not replaced by a good one in the address.
    if (!token.isMissing()) {
        if (!token.isString()) co_return LocalHttpResponse::text(500, "Error");
        credential = token.toString();
    } else if (request.query.hasQueryItem(QStringLiteral("t"))) {
        credential = request.query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded);
    } else {
        credential = QString::fromUtf8(request.header("x-zelv-token"));
    }
    // Compares with the token directly instead of calling check(), so the PIN opens nothing here
    // and a wrong token does not count toward the PIN's lock. An expired window and a wrong token
    // get the same answer.
    if (!m_window.live() || !PairingWindow::constantTimeEquals(credential, m_window.token()))
        co_return answer(401, "bad_token", m_strings.errorBadToken);
    try {
        const TvRemoteCommand c = parseTvRemoteCommand(body);
        // Emitted before the answer is built, so "ok" tells the phone that the command was handed
        // over, not what came of it.
        Q_EMIT command(c);
        JsonWriter w;
        // Echoes the normalised command, so a channel sent as "007" comes back as "7".
        w.beginObject()
            .key("ok")
            .value(true)
            .key("kind")
            .value(toName(c.kind))
            .key("value")
            .value(c.value)
            .endObject();
        co_return LocalHttpResponse::json(200, w.toByteArray());
    } catch (const TvRemoteParseException& e) {
        co_return answer(400, e.code().toLatin1().constData(), m_strings.errorForCode(e.code()));
    } catch (const ZelvError& e) {
        // Unknown kinds and fields that are not text come here; they have no code, so the message
        // itself is sent.
        co_return answer(400, nullptr, e.message());
    }
}

} // namespace zelv
