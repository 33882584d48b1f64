// What a media-server client answers for the operations it does not offer, the Plex account's
// resources answer, the stored Plex connections, and the clients of a program without
// media-server support.

#include "services/media_servers/media_server_client.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "ingest/rules/outside_text.h"

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

// The base PlexAccountClient fails with this, while the unavailable client has its own message
// below, so the text tells which of the two answered.
ZelvError signInUnavailable() {
    return ZelvError(QStringLiteral("Plex sign-in is not available"));
}

ZelvError accountUnavailable() {
    return ZelvError(QStringLiteral("Plex accounts are not available in this build"));
}

} // namespace

// The defaults here answer without sending a request. A caller sees the same empty list as from a
// server that has no libraries.
QCoro::Task<QList<MediaServerLibrary>> MediaServerClient::libraries(IptvSource, MediaServerSession) {
    co_return QList<MediaServerLibrary>{};
}

QCoro::Task<std::optional<MediaDetails>> MediaServerClient::details(IptvSource, MediaServerSession, QString) {
    co_return std::nullopt;
}

QCoro::Task<QList<MediaSegment>> MediaServerClient::mediaSegments(IptvSource, MediaServerSession, QString) {
    co_return QList<MediaSegment>{};
}

QCoro::Task<MediaServerPage> MediaServerClient::browse(IptvSource, MediaServerSession, QString, int,
                                                       int64_t startIndex, std::optional<QString>) {
    MediaServerPage page;
    // The start asked for is handed back, so a caller that pages sees its own offset beside an
    // empty page with a total of 0.
    page.startIndex = startIndex;
    co_return page;
}

// A client without live support fails rather than answering none, so the stored channels stay.
QCoro::Task<QList<MediaItem>> MediaServerClient::liveChannels(IptvSource, MediaServerSession) {
    // The co_return after the throw is never reached, but it makes this function a coroutine. The
    // error is therefore stored in the task and reaches whoever awaits it, instead of leaving the
    // call itself. The other throwing methods in this file depend on the same pattern, so their
    // co_return lines must stay.
    throw ZelvError(QStringLiteral("Live TV is not available for this server"));
    co_return QList<MediaItem>{};
}

QCoro::Task<QList<MediaItem>> MediaServerClient::dvrRecordings(IptvSource, MediaServerSession) {
    co_return QList<MediaItem>{};
}

QCoro::Task<QList<EpgProgram>> MediaServerClient::liveGuide(IptvSource, MediaServerSession, QString, QString,
                                                            RequestContext) {
    co_return QList<EpgProgram>{};
}

// Completes without doing anything, so the player can report its state without asking first
// whether the client has live sessions.
QCoro::Task<> MediaServerClient::pingLiveSession(IptvSource, QString, QString) {
    co_return;
}

QCoro::Task<> MediaServerClient::closeLiveSession(IptvSource, std::optional<QString>) {
    co_return;
}

QCoro::Task<> MediaServerClient::closeLiveStream(IptvSource, MediaServerSession) {
    co_return;
}

QCoro::Task<PlexPinRequest> PlexAccountClient::createPin(QString) {
    throw signInUnavailable();
    co_return PlexPinRequest{};
}

// Fails at once: neither the cancel check nor the wake object is touched.
QCoro::Task<QString> PlexAccountClient::waitForAuthToken(PlexPinRequest, std::function<bool()>,
                                                         std::shared_ptr<PlexAuthWake>) {
    throw signInUnavailable();
    co_return QString();
}

namespace {

// Null counts as absent: its text form would be the word "null".
QString textOf(const JsonValue& v) {
    return v.isMissingOrNull() ? QString() : v.textForm();
}

// Either mark is enough. "provides" may name several roles, so "client,server" matches by
// substring, with case respected. The product is lowered first, so "Plex Media Server" matches
// even when "provides" is missing.
bool servesMedia(const JsonObject& device) {
    return textOf(device.value("provides")).contains(u"server"_s) ||
           textOf(device.value("product")).toLower().contains(u"plex media server"_s);
}

} // namespace

// Refuses nothing itself: a missing identifier or token becomes empty text, and
// serversFromResources drops such a device afterwards.
PlexServerResource PlexServerResource::fromJson(const JsonObject& device) {
    PlexServerResource out;
    out.name = textOf(device.value("name")).trimmed();
    if (out.name.isEmpty()) out.name = u"Plex Server"_s;
    out.clientIdentifier = textOf(device.value("clientIdentifier"));
    out.accessToken = textOf(device.value("accessToken"));
    for (const JsonValue& c : device.value("connections").toArray()) {
        if (!c.isObject()) continue;
        const JsonObject connection = c.toObject();
        PlexConnection read{.uri = textOf(connection.value("uri")),
                            .local = connection.value("local").toBool()};
        // Connections keep the order of the answer here, and the account client sorts them by rank
        // later.
        if (!read.uri.isEmpty()) out.connections.append(std::move(read));
    }
    // Only the literal true counts.
    out.owned = device.value("owned").toBool();
    out.presence = device.value("presence").toBool();
    out.httpsRequired = device.value("httpsRequired").toBool();
    return out;
}

// Takes three shapes: a bare array of devices, an object with a "Device" list, and the same object
// wrapped in "MediaContainer". Any other root leaves the device list empty.
QList<PlexServerResource> PlexAccountClient::serversFromResources(const QByteArray& body) {
    const JsonDocument doc = JsonDocument::parse(body);
    const JsonValue root = doc.root();
    JsonArray devices;
    if (root.isArray()) {
        devices = root.toArray();
    } else if (root.isObject()) {
        const JsonObject top = root.toObject();
        const JsonValue container = top.value("MediaContainer");
        devices = (container.isObject() ? container.toObject() : top).value("Device").toArray();
    }
    QList<PlexServerResource> out;
    for (const JsonValue& d : devices) {
        if (!d.isObject()) continue;
        const JsonObject device = d.toObject();
        if (!servesMedia(device)) continue;
        PlexServerResource server = PlexServerResource::fromJson(device);
        // Later steps need all three: the identifier finds the connection ranks, the token goes
        // with the probe of an address, and without connections there is nothing to probe.
        if (server.clientIdentifier.isEmpty() || server.accessToken.isEmpty() || server.connections.isEmpty())
            continue;
        out.append(std::move(server));
    }
    // Ownership outweighs being online: an owned server that is offline comes before a shared one
    // that is online. Names are compared without case, and full ties keep the order of the answer.
    std::stable_sort(out.begin(), out.end(), [](const PlexServerResource& a, const PlexServerResource& b) {
        if (a.owned != b.owned) return a.owned;
        if (a.presence != b.presence) return a.presence;
        return a.name.toLower() < b.name.toLower();
    });
    return out;
}

// Splits the connections into three groups that do not overlap. With a local L and the remotes R1
// and R2, and R1 reachable, the primary is R1, the preferred remote R2 and the others hold L. With
// nothing reachable the primary is L, the preferred remote R1 and the others hold R2.
PlexStoredConnections PlexStoredConnections::fromResource(const PlexServerResource& server,
                                                          const std::optional<QString>& reachable) {
    PlexStoredConnections out;
    QStringList ordered;
    for (const PlexConnection& c : server.connections) {
        const QString uri = normalizeMediaServerBase(c.uri);
        // Addresses are compared after normalizing, so two spellings that normalize to the same
        // text are stored once.
        if (!uri.isEmpty() && !ordered.contains(uri)) ordered.append(uri);
    }
    const QString reached = normalizeMediaServerBase(reachable);
    // The reachable address wins even when the server does not list it. Without one, and with no
    // usable connection, value(0) gives an empty primary instead of failing.
    out.primary = !reached.isEmpty() ? reached : ordered.value(0);
    for (const PlexConnection& c : server.connections) {
        const QString uri = normalizeMediaServerBase(c.uri);
        // The first remote address in list order is taken, so the order of server.connections
        // decides here.
        if (!c.local && !uri.isEmpty() && uri != out.primary) {
            out.preferredRemote = uri;
            break;
        }
    }
    for (const QString& uri : ordered) {
        // An unset preferredRemote differs from every address, so then only the primary is left
        // out.
        if (uri != out.primary && uri != out.preferredRemote) out.others.append(uri);
    }
    return out;
}

UnavailableMediaServerClient::UnavailableMediaServerClient(IptvSourceType type) : m_type(type) {}

// Puts the server kind into the text, as in "Emby servers are not available in this build".
ZelvError UnavailableMediaServerClient::unavailable() const {
    return ZelvError(displayName(m_type) + u" servers are not available in this build");
}

QString UnavailableMediaServerClient::displayName(IptvSourceType type) {
    switch (type) {
    case IptvSourceType::jellyfin:
        return QStringLiteral("Jellyfin");
    case IptvSourceType::emby:
        return QStringLiteral("Emby");
    case IptvSourceType::plex:
        return QStringLiteral("Plex");
    // Kinds without a spelling of their own still get a name, so the error message has a subject
    // for every type.
    default:
        return toName(type);
    }
}

// Fails before any session exists, so code that signs in first stops here and gets the message
// with the server kind.
QCoro::Task<MediaServerSession> UnavailableMediaServerClient::authenticate(IptvSource,
                                                                           std::optional<QString>) {
    throw unavailable();
    co_return MediaServerSession{};
}

QCoro::Task<QString> UnavailableMediaServerClient::streamUrl(IptvSource, MediaServerSession, QString,
                                                             MediaServerStreamQuality) {
    throw unavailable();
    co_return QString();
}

// The base would answer an empty list. Failing keeps a client that is left out from looking like a
// server without libraries.
QCoro::Task<QList<MediaServerLibrary>> UnavailableMediaServerClient::libraries(IptvSource,
                                                                               MediaServerSession) {
    throw unavailable();
    co_return QList<MediaServerLibrary>{};
}

// Overrides the base's empty page for the same reason: a caller could take a total of 0 for a
// library that has been emptied.
QCoro::Task<MediaServerPage> UnavailableMediaServerClient::browse(IptvSource, MediaServerSession, QString,
                                                                  int, int64_t, std::optional<QString>) {
    throw unavailable();
    co_return MediaServerPage{};
}

QCoro::Task<QList<MediaItem>> UnavailableMediaServerClient::liveChannels(IptvSource, MediaServerSession) {
    throw unavailable();
    co_return QList<MediaItem>{};
}

// The base answers no recordings here, so this override is what turns the absence into an error.
QCoro::Task<QList<MediaItem>> UnavailableMediaServerClient::dvrRecordings(IptvSource, MediaServerSession) {
    throw unavailable();
    co_return QList<MediaItem>{};
}

// details and mediaSegments are not overridden, so like the guide they answer none instead of
// failing.
QCoro::Task<QList<EpgProgram>> UnavailableMediaServerClient::liveGuide(IptvSource, MediaServerSession,
                                                                       QString, QString, RequestContext) {
    co_return QList<EpgProgram>{};
}

// The base does nothing for this call and the two below. Here they throw, so a caller that pings
// or closes has to expect an error.
QCoro::Task<> UnavailableMediaServerClient::pingLiveSession(IptvSource, QString, QString) {
    throw unavailable();
    co_return;
}

QCoro::Task<> UnavailableMediaServerClient::closeLiveSession(IptvSource, std::optional<QString>) {
    throw unavailable();
    co_return;
}

QCoro::Task<> UnavailableMediaServerClient::closeLiveStream(IptvSource, MediaServerSession) {
    throw unavailable();
    co_return;
}

// Replaces the base's sign-in message with one that says the build has no Plex accounts at all.
QCoro::Task<PlexPinRequest> UnavailablePlexAccountClient::createPin(QString) {
    throw accountUnavailable();
    co_return PlexPinRequest{};
}

QCoro::Task<QString> UnavailablePlexAccountClient::waitForAuthToken(PlexPinRequest, std::function<bool()>,
                                                                    std::shared_ptr<PlexAuthWake>) {
    throw accountUnavailable();
    co_return QString();
}

QCoro::Task<QList<PlexServerResource>> UnavailablePlexAccountClient::listServers(QString, QString) {
    throw accountUnavailable();
    co_return QList<PlexServerResource>{};
}

// Throws instead of answering nullopt, which would read as a server that could not be reached.
QCoro::Task<std::optional<QString>> UnavailablePlexAccountClient::resolveReachableUrl(PlexServerResource,
                                                                                      QString) {
    throw accountUnavailable();
    co_return std::nullopt;
}

// All four pointers are filled, so users of the set can call a client without a null check and get
// an error that names what is unavailable.
MediaServerClients unavailableMediaServerClients() {
    MediaServerClients c;
    c.jellyfin = std::make_shared<UnavailableMediaServerClient>(IptvSourceType::jellyfin);
    c.emby = std::make_shared<UnavailableMediaServerClient>(IptvSourceType::emby);
    c.plex = std::make_shared<UnavailableMediaServerClient>(IptvSourceType::plex);
    c.plexAccount = std::make_shared<UnavailablePlexAccountClient>();
    return c;
}

// The name is taken by value because it is cut in place before it is stored. The billing position
// is the list's size before the append: the first member gets 0, the third gets 2. Call this in
// the order the server lists the cast.
void appendServerCastMember(QList<CastMember>& cast, QString name, std::optional<QString> character) {
    outside::boundText(name, outside::kMaxNameLength);
    outside::boundName(character);
    cast.append(CastMember({name, character, std::nullopt, int64_t(cast.size())}));
}

// Copies what the item already knows into a details record, so no further request is needed. The
// record's own id and its mediaItemId are both the item's id, which ties one details record to one
// item.
MediaDetails serverTitleDetails(const MediaItem& item, QList<CastMember> cast,
                                QList<SeriesSeasonDetails> seasons, DateTime updatedAt) {
    MediaDetails::Data d;
    d.id = item.id();
    d.mediaItemId = item.id();
    d.title = item.title();
    d.tmdbId = item.tmdbId();
    d.imdbId = item.imdbId();
    d.tvdbId = item.tvdbId();
    d.plot = item.plot();
    d.posterUrl = item.posterUrl();
    d.backdropUrl = item.backdropUrl();
    d.genres = item.genres();
    d.rating = item.rating();
    d.year = item.year();
    d.seasonNumber = item.seasonNumber();
    d.episodeNumber = item.episodeNumber();
    // The record's runtime is the item's duration, without conversion.
    d.runtime = item.duration();
    // Cast and seasons do not come from the item. They were passed by value, so they can be moved
    // in without copying the lists.
    d.cast = std::move(cast);
    d.seasons = std::move(seasons);
    // The time comes from the caller and not from a clock read here, so the same input gives the
    // same record.
    d.updatedAt = updatedAt;
    return MediaDetails(std::move(d));
}

} // namespace zelv
