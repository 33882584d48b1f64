// The Jellyfin client's connection: the kind it speaks as, the base a source is reached at, the
// headers of every request with this installation's device id, and the sign-in.

#include "services/media_servers/jellyfin_client.h"

#include "services/media_servers/jellyfin_client_p.h"
#include "services/media_servers/plex_client.h"

#include <QCryptographicHash>

namespace zelv {

using namespace Qt::StringLiterals;
using namespace jellyfin_detail;

namespace jellyfin_detail {

// The body passes through the Plex client's jsonText first, together with the content type the
// server declared, so both clients turn bytes into JSON text in the same way.
JsonDocument parseAnswer(const QByteArray& body, const std::optional<QString>& contentType) {
    return JsonDocument::parse(PlexClient::jsonText(body, contentType));
}

// For answers that must be an object. An array or a bare value throws here, so callers can take
// the root as an object without checking it again.
JsonDocument parseObject(const QByteArray& body, const std::optional<QString>& contentType) {
    JsonDocument doc = parseAnswer(body, contentType);
    if (!doc.root().isObject()) throw JsonFormatError(u"The server's answer is not a JSON object"_s);
    return doc;
}

// Builds the whole query with its leading "?", so StartIndex 0 and Limit 50 give
// "?StartIndex=0&Limit=50". Values are encoded, keys are written as they are. A caller may append
// more pairs with "&" as long as the list held at least one; an empty list gives an empty string.
QString query(std::initializer_list<std::pair<const char*, QString>> pairs) {
    QString out;
    for (const auto& [key, value] : pairs) {
        out += out.isEmpty() ? u'?' : u'&';
        out += QLatin1StringView(key) + u'=' + queryValue(value);
    }
    return out;
}

} // namespace jellyfin_detail

// The clock is kept as a reference and the gate as a bare pointer, so both must outlive the
// client. A null gate is allowed: interactive then runs the work directly.
JellyfinClient::JellyfinClient(HttpClientPtr http, const Clock& clock, InteractiveWorkGate* gate, bool isEmby)
    : m_http(std::move(http)), m_clock(clock), m_gate(gate), m_isEmby(isEmby) {}

QString JellyfinClient::serviceWord() const {
    return m_isEmby ? u"Emby"_s : u"Jellyfin"_s;
}

// mapItem builds title and series ids from this word, so changing it changes the id of every title
// this client maps.
QString JellyfinClient::idPrefix() const {
    return m_isEmby ? u"emby"_s : u"jf"_s;
}

MediaOrigin JellyfinClient::origin() const {
    return m_isEmby ? MediaOrigin::emby : MediaOrigin::jellyfin;
}

// The digest has 64 hex digits and the first half is kept. The same identifier and source give the
// same id again, so a repeated sign-in appears to the server as the same device, while two sources
// on one server appear as two.
QString JellyfinClient::deviceIdFor(const QString& clientIdentifier, const QString& sourceId) {
    const QByteArray digest =
        QCryptographicHash::hash((clientIdentifier + u'|' + sourceId).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(32));
}

QString JellyfinClient::base(const IptvSource& source) {
    // Trimming comes before the slash test, since a space after the slash would hide it. Callers
    // append paths that begin with "/", so "host/ " has to become "host" or the joined address
    // would hold "//".
    QString url = source.serverUrl().value_or(QString()).trimmed();
    if (url.isEmpty()) throw ZelvError(u"Server URL required"_s);
    if (url.endsWith(u'/')) url.chop(1);
    return url;
}

HttpHeaders JellyfinClient::headers(const IptvSource& source,
                                    const std::optional<MediaServerSession>& session) const {
    // The session's own id wins even when setClientIdentifier has changed the identifier since the
    // sign-in. A missing and an empty id both fall back to the derived one.
    const QString device = session && session->deviceId && !session->deviceId->isEmpty()
                               ? *session->deviceId
                               : deviceIdFor(m_clientIdentifier, source.id());
    QString authorization = u"MediaBrowser Client=\"ZELV\", Device=\"Android\", DeviceId=\""_s + device +
                            u"\", Version=\"0.1.0\""_s;
    // The sign-in calls this without a session, because its answer is what brings the token.
    if (session) authorization += u", Token=\""_s + session->accessToken + u'"';
    HttpHeaders h{{u"Content-Type"_s, u"application/json"_s},
                  {u"Accept"_s, u"application/json"_s},
                  {u"X-Emby-Authorization"_s, authorization}};
    if (session) h.add(u"X-Emby-Token"_s, session->accessToken);
    return h;
}

// The status is handed back unjudged, since callers differ: the sign-in and a library page throw
// on 400 and above, while a search, the list of views and the details give an empty result.
QCoro::Task<JellyfinClient::Answer> JellyfinClient::send(QString method, QString url, QByteArray body,
                                                         HttpHeaders headers, RequestContext context) {
    // fromEncoded takes the address as already percent-encoded, so callers must encode their
    // values beforehand, as query does. The GET set here is replaced by the method on the next
    // line.
    HttpRequest request = HttpRequest::get(QUrl::fromEncoded(url.toUtf8()), std::move(headers));
    request.method = method;
    request.body = std::move(body);
    // The authorisation headers go to no other origin a redirect leads to.
    request.credentialHeaders = {u"X-Emby-Authorization"_s};
    request.context = context.withLabel(m_isEmby ? u"emby"_s : u"jellyfin"_s);
    // The copy lives in the coroutine's frame, so the request holds the HTTP client itself while
    // it is suspended.
    HttpClientPtr http = m_http;
    const HttpFullResponse full = co_await sendAndRead(http, std::move(request), kMaxBodyBytes);
    Answer answer;
    answer.status = full.head.statusCode;
    answer.body = full.body;
    answer.contentType = full.head.headers.value(u"Content-Type");
    co_return answer;
}

// The preferred base is ignored: a source is reached at base(source) alone.
QCoro::Task<MediaServerSession> JellyfinClient::authenticate(IptvSource source, std::optional<QString>) {
    co_return co_await interactive<MediaServerSession>(
        [this, source](RequestContext c) { return authenticateIn(source, c); });
}

QCoro::Task<MediaServerSession> JellyfinClient::authenticateIn(IptvSource source, RequestContext context) {
    const QString from = base(source);
    const QString user = source.username().value_or(QString()).trimmed();
    if (user.isEmpty()) throw ZelvError(u"Username required"_s);
    JsonWriter w;
    // The password as given: a blank one is a password too.
    w.beginObject().field("Username", user).field("Pw", source.password().value_or(QString())).endObject();
    // The device id this sign-in brings stays the session's, also after the clients are rebuilt.
    const QString device = deviceIdFor(m_clientIdentifier, source.id());
    // Without a session, headers derives its device id from the same identifier and source as the
    // line above. The server therefore issues the token to the very id that the session carries
    // into later requests.
    const HttpHeaders h = headers(source, std::nullopt);
    const Answer answer =
        co_await send(u"POST"_s, from + u"/Users/AuthenticateByName"_s, w.toByteArray(), h, context);
    if (answer.status >= 400)
        throw ZelvError(serviceWord() + u" auth failed ("_s + QString::number(answer.status) + u')');
    const JsonDocument doc = parseObject(answer.body, answer.contentType);
    const JsonObject top = doc.root().toObject();
    // A missing token and an empty one both end as an empty string, and the same goes for the user
    // id, so one test below covers all four cases.
    const QString token = top.optString("AccessToken").value_or(QString());
    const JsonObject userObject = top.optObject("User").value_or(JsonObject());
    const QString userId = userObject.optString("Id").value_or(QString());
    if (token.isEmpty() || userId.isEmpty()) throw ZelvError(u"Invalid auth response"_s);
    MediaServerSession session;
    session.userId = userId;
    session.accessToken = token;
    // The source's name stands in when the server sends no name; an empty name it does send is
    // kept.
    session.serverName = top.optString("ServerName").value_or(source.name());
    session.deviceId = device;
    co_return session;
}

} // namespace zelv
