/*
 * Signs in to Serializd, reads an account's five show lists and logs watched episodes, as
 * coroutines over an HTTP client that may be shared. Requests go out through get or post, which
 * add the headers and a label, and JSON bodies are read through decodeMap. getUserLists drives the
 * list reads: the pages by user name first, then the user context when the name is unknown or the
 * pages fail or hold nothing. Both readers walk the same table by index and share its order with
 * listAt. Lookups of a user name or season turn failures into an empty optional, while login and
 * episode logging throw when a request got no answer.
 */
#include "services/trackers/serializd/serializd_client.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/network/network_errors.h"
#include "services/metadata/tmdb/tmdb_service_settings.h"
#include "services/trackers/serializd/serializd_service_settings.h"

namespace zelv {

namespace {

using namespace Qt::StringLiterals;

constexpr auto kTag = u"tracker";

// One list under its two names: the path segment of its pages by user name, and the member that
// holds it in the user context. Shows read from either place get the same status.
struct ListKind {
    const char* pathWord;
    const char* contextMember;
    TrackerStatusKind status;
};

// The position of a row is its identity: listAt maps index 0 to currentlyWatching, 1 to watchlist
// and so on. Reordering rows here without changing the switch would file shows in the wrong list.
// Both readers loop to a fixed 5, so a new row also needs those bounds raised and a case of its
// own.
constexpr ListKind kLists[] = {
    {"currently_watching_page", "currentlyWatching", TrackerStatusKind::watching},
    {"watchlistpage_v2", "watchlist", TrackerStatusKind::watchlist},
    {"dropped_shows_page", "droppedShows", TrackerStatusKind::dropped},
    {"paused_shows_page", "pausedShows", TrackerStatusKind::hold},
    {"watchedpage_v2", "watched", TrackerStatusKind::completed},
};

// The default case serves index 4, and also takes in an index that has no case, so a row added to
// kLists alone would end up among the watched shows.
QList<SerializdShowHit>& listAt(SerializdUserLists& lists, int i) {
    switch (i) {
    case 0:
        return lists.currentlyWatching;
    case 1:
        return lists.watchlist;
    case 2:
        return lists.droppedShows;
    case 3:
        return lists.pausedShows;
    default:
        return lists.watched;
    }
}

QString imageBase() {
    return TmdbServiceSettings::current().imageBase.toString(QUrl::StripTrailingSlash);
}

QUrl apiUrl(const QString& path, const QList<std::pair<QString, QString>>& query = {}) {
    return trackerUrl(SerializdServiceSettings::current().apiBase, path, query);
}

// A missing member and one of blanks both come back as nullopt, so callers test the optional and
// need no second check for empty text. For example "  ann " gives "ann" and "   " gives nothing.
std::optional<QString> trimmedText(const JsonObject& o, std::string_view key) {
    std::optional<QString> t = o.optString(key);
    if (t) *t = t->trimmed();
    if (t && t->isEmpty()) return std::nullopt;
    return t;
}

} // namespace

SerializdClient::SerializdClient(HttpClientPtr http, bool ownsHttp)
    : ServiceClient(ServiceClientKind::serializd, std::move(http)), m_ownsHttp(ownsHttp) {}

// An empty token is treated like no token: the Authorization header is left out instead of being
// sent as a bare "Bearer ". Content-Type is added just for requests with a JSON body, so get
// passes false and post passes true.
HttpHeaders SerializdClient::headers(bool jsonBody, const std::optional<QString>& token) {
    const QString origin = SerializdServiceSettings::current().origin.toString(QUrl::StripTrailingSlash);
    HttpHeaders h;
    h.add(u"Accept"_s, u"application/json, text/plain, */*"_s);
    h.add(u"Origin"_s, origin);
    h.add(u"Referer"_s, origin + u'/');
    h.add(u"X-Requested-With"_s, u"serializd_vercel"_s);
    h.add(u"User-Agent"_s, u"zelv/0.3.3"_s);
    if (jsonBody) h.add(u"Content-Type"_s, u"application/json"_s);
    if (token && !token->isEmpty()) h.add(u"Authorization"_s, u"Bearer "_s + *token);
    return h;
}

// Does not judge the HTTP status: an error answer with a JSON body decodes like any other, so
// callers check reply.status themselves, before or after this call.
JsonDocument SerializdClient::decodeMap(const TrackerReply& reply, const QString& operation) {
    const QString text = reply.text().trimmed();
    if (text.isEmpty()) return JsonDocument::parse("{}");
    // This test must stay ahead of the parse, or a web page would be reported as plain non-JSON
    // and the hint about the host or bot check would be lost. The second half searches the whole
    // body in any letter case, for pages that do not open with a doctype.
    if (text.startsWith(u"<!") || text.toLower().contains(u"vercel security"))
        throw ZelvError(u"Serializd "_s + operation +
                        u" blocked (wrong host or bot check). Try again later."_s);
    // The parser is given a view that does not own its bytes, so they are kept in a named local
    // that outlives the call.
    const QByteArray utf8 = text.toUtf8();
    std::optional<JsonDocument> doc =
        JsonDocument::tryParse(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!doc)
        throw ZelvError(u"Serializd "_s + operation + u" returned non-JSON ("_s +
                        QString::number(reply.status) + u')');
    // Valid JSON of another shape, such as [1] or null, becomes an empty object. Callers then see
    // missing members and need no type check on the root.
    if (!doc->root().isObject()) return JsonDocument::parse("{}");
    return std::move(*doc);
}

// The arguments are taken by value because a coroutine may resume after the caller's own strings
// are gone; a reference would dangle across the co_await.
QCoro::Task<TrackerReply> SerializdClient::get(QString path, std::optional<QString> token,
                                               QList<std::pair<QString, QString>> query) {
    HttpRequest request = HttpRequest::get(apiUrl(path, query), headers(false, token));
    request.context = request.context.withLabel(u"serializd"_s);
    co_return co_await trackerSend(http(), std::move(request));
}

QCoro::Task<TrackerReply> SerializdClient::post(QString path, QByteArray json, std::optional<QString> token) {
    HttpRequest request = HttpRequest::post(apiUrl(path), std::move(json), headers(true, token));
    request.context = request.context.withLabel(u"serializd"_s);
    co_return co_await trackerSend(http(), std::move(request));
}

// Throws for each way a sign-in can fail, so returned credentials hold a non-empty token. The user
// name may still be missing; getUserLists then looks it up from the token.
QCoro::Task<SerializdCredentials> SerializdClient::login(QString email, QString password) {
    JsonWriter w;
    w.beginObject();
    w.field("email", email.trimmed());
    // The email is trimmed, but the password goes out exactly as typed, since blanks can be part
    // of it.
    w.field("password", password);
    w.endObject();
    TrackerReply reply = co_await post(u"/login"_s, w.toByteArray(), std::nullopt);
    reply.rethrowIfUnanswered();
    // Decoded before the status is checked, because an error answer can carry the service's own
    // message. A 401 with the message "Wrong password" throws that text; without a usable message
    // the error reads "Serializd login failed (401)".
    const JsonDocument doc = decodeMap(reply, u"login"_s);
    const JsonObject o = doc.root().toObject();
    if (reply.status >= 400) {
        // A message of another JSON type, or one of blanks, counts as none and gives way to the
        // text with the status.
        const std::optional<QString> message =
            o.value("message").isString() ? trimmedText(o, "message") : std::nullopt;
        throw ZelvError(
            message.value_or(u"Serializd login failed ("_s + QString::number(reply.status) + u')'));
    }
    const QString token = o.optString("token").value_or(QString()).trimmed();
    if (token.isEmpty()) throw ZelvError(u"Serializd login returned no token"_s);
    co_return SerializdCredentials({.accessToken = token, .username = trimmedText(o, "username")});
}

QCoro::Task<std::optional<QString>> SerializdClient::validateForUsername(QString token) {
    try {
        JsonWriter w;
        w.beginObject();
        w.field("token", token);
        w.endObject();
        TrackerReply reply = co_await post(u"/validateauthtoken"_s, w.toByteArray(), std::nullopt);
        if (!reply.success()) co_return std::nullopt;
        const JsonDocument doc = decodeMap(reply, u"validate"_s);
        const JsonObject o = doc.root().toObject();
        // Needs a real boolean true: a missing member, the number 1 or the text "true" all count
        // as not valid.
        if (!o.value("isValid").isBool() || !o.value("isValid").toBool()) co_return std::nullopt;
        co_return trimmedText(o, "username");
    } catch (...) {
        co_return std::nullopt;
    }
}

// Sends no token, so it sees what the service shows for that name. An exception on one page
// abandons all five lists, including those already read, and getUserLists turns to the user
// context.
QCoro::Task<SerializdUserLists> SerializdClient::fetchUsernameLists(QString username) {
    SerializdUserLists out;
    out.username = username;
    const QString encoded = encodePathSegment(username);
    for (int i = 0; i < 5; ++i) {
        const ListKind& kind = kLists[i];
        // Starts at 1 so that the first page is asked for; each answer then replaces it. A
        // totalPages of 3 reads pages 1 to 3, 45 stops after page 20 at kMaxPages, and a missing
        // or zero value ends after the first page.
        int64_t pages = 1;
        for (int64_t n = 1; n <= pages && n <= kMaxPages; ++n) {
            TrackerReply reply = co_await get(
                u"/user/"_s + encoded + u'/' + QString::fromLatin1(kind.pathWord) + u'/' + QString::number(n),
                std::nullopt, {{u"sort_by"_s, u"date_added_desc"_s}});
            reply.rethrowIfUnanswered();
            // A page that fails makes the list unknown: the user context is asked instead.
            if (reply.status >= 400)
                throw ZelvError(u"Serializd "_s + QString::fromLatin1(kind.pathWord) + u" failed ("_s +
                                QString::number(reply.status) + u')');
            const JsonDocument doc = decodeMap(reply, QString::fromLatin1(kind.pathWord));
            const JsonObject o = doc.root().toObject();
            pages = o.optInt("totalPages").value_or(1);
            const JsonValue items = o.value("items");
            // Moves on to the next page rather than the next list, as pages has already been
            // updated from this answer.
            if (!items.isArray()) continue;
            for (const JsonValue& v : items.toArray()) {
                if (!v.isObject()) continue;
                // Guarded show by show, so one unreadable entry is logged and skipped without
                // failing its page. An entry for which fromMap returns nothing is passed over
                // without a log line.
                try {
                    if (std::optional<SerializdShowHit> hit =
                            SerializdShowHit::fromMap(v.toObject(), kind.status, imageBase()))
                        listAt(out, i).append(std::move(*hit));
                } catch (const std::exception& e) {
                    logW(kTag, u"serializd show skipped: "_s + errorText(e));
                }
            }
        }
    }
    co_return out;
}

// Reads the five lists with a single signed request. Unlike fetchUsernameLists, it reports an
// unanswered request, an error status or an unreadable body in the outcome.
QCoro::Task<SerializdListsRead> SerializdClient::fetchUserContext(QString token,
                                                                  std::optional<QString> username) {
    SerializdListsRead out;
    TrackerReply reply =
        co_await get(u"/user_information"_s, token, {{u"shouldGetUserContext"_s, u"true"_s}});
    if (!reply.answered()) {
        out.outcome = TrackerReadOutcome::failed;
        out.error = reply.error;
        co_return out;
    }
    if (reply.status >= 400) {
        // A status of 400 or more must not be reported as ok, so that outcome is replaced by
        // failed; another one, such as a refused token, is passed on.
        out.outcome =
            reply.outcome() == TrackerReadOutcome::ok ? TrackerReadOutcome::failed : reply.outcome();
        out.error = u"Serializd user lists failed ("_s + QString::number(reply.status) + u')';
        co_return out;
    }
    try {
        const JsonDocument doc = decodeMap(reply, u"user_information"_s);
        const JsonObject o = doc.root().toObject();
        const JsonObject context = o.optObject("context").value_or(JsonObject());
        for (int i = 0; i < 5; ++i) {
            const JsonValue list = context.value(kLists[i].contextMember);
            if (!list.isArray()) continue;
            for (const JsonValue& v : list.toArray()) {
                if (!v.isObject()) continue;
                try {
                    if (std::optional<SerializdShowHit> hit =
                            SerializdShowHit::fromMap(v.toObject(), kLists[i].status, imageBase()))
                        listAt(out.lists, i).append(std::move(*hit));
                } catch (const std::exception& e) {
                    logW(kTag, u"serializd show skipped: "_s + errorText(e));
                }
            }
        }
        // The name the caller already has wins; the one in the answer fills in when there is none.
        out.lists.username = username ? username : trimmedText(o, "username");
    } catch (const std::exception& e) {
        // Starts over from an empty read, so that lists filled before the exception do not travel
        // with a failed outcome.
        out = SerializdListsRead{};
        out.outcome = TrackerReadOutcome::failed;
        out.error = errorText(e);
    }
    co_return out;
}

QCoro::Task<SerializdListsRead> SerializdClient::getUserLists(SerializdCredentials credentials) {
    // Without a sign-in there is nothing to ask: the result is empty lists with outcome ok, not a
    // failure.
    if (!credentials.isAuthenticated()) co_return SerializdListsRead{};
    const QString token = credentials.accessToken()->trimmed();
    std::optional<QString> username = credentials.username();
    if (username) *username = username->trimmed();
    // Costs a request, so it is made just when the stored name is missing or blank. If it yields
    // nothing, the pages by name are skipped.
    if (!username || username->isEmpty()) username = co_await validateForUsername(token);
    if (username) {
        try {
            SerializdUserLists lists = co_await fetchUsernameLists(*username);
            // Empty lists are not taken as the answer, because the user context may still hold
            // shows; that read then decides.
            if (!lists.isEmpty()) co_return SerializdListsRead{std::move(lists)};
        } catch (const std::exception& e) {
            logW(kTag, u"serializd lists by name failed: "_s + errorText(e));
        }
    }
    // Placed after the handler because C++ does not allow co_await inside a catch block.
    co_return co_await fetchUserContext(token, username);
}

QCoro::Task<std::optional<int64_t>> SerializdClient::resolveSeasonId(int64_t showId, int64_t seasonNumber) {
    // Numbers below 1 are turned away without a request, and that includes season 0.
    if (showId < 1 || seasonNumber < 1) co_return std::nullopt;
    try {
        TrackerReply reply = co_await get(u"/show/"_s + QString::number(showId) + u"/season/"_s +
                                              QString::number(seasonNumber),
                                          std::nullopt);
        if (!reply.success()) co_return std::nullopt;
        const JsonDocument doc = decodeMap(reply, u"season"_s);
        co_return doc.root().toObject().optInt("seasonId");
    } catch (...) {
        co_return std::nullopt;
    }
}

// Folds a refused token and other failures into false; callers that must tell them apart use
// logEpisodesOutcome. An unanswered request still throws from here.
QCoro::Task<bool> SerializdClient::logEpisodes(SerializdCredentials credentials, int64_t showId,
                                               int64_t seasonId, QList<int64_t> episodeNumbers) {
    const TrackerReadOutcome outcome =
        co_await logEpisodesOutcome(std::move(credentials), showId, seasonId, std::move(episodeNumbers));
    co_return outcome == TrackerReadOutcome::ok;
}

QCoro::Task<TrackerReadOutcome> SerializdClient::logEpisodesOutcome(SerializdCredentials credentials,
                                                                    int64_t showId, int64_t seasonId,
                                                                    QList<int64_t> episodeNumbers) {
    // Missing sign-in, ids below 1 and an empty episode list give failed without a request.
    if (!credentials.isAuthenticated() || showId < 1 || seasonId < 1 || episodeNumbers.isEmpty())
        co_return TrackerReadOutcome::failed;
    JsonWriter w;
    w.beginObject();
    w.field("showId", showId);
    w.field("seasonId", seasonId);
    w.key("episodeNumbers");
    w.beginArray();
    for (int64_t n : episodeNumbers)
        w.value(n);
    w.endArray();
    w.endObject();
    TrackerReply reply = co_await post(u"/episode_log/add"_s, w.toByteArray(), credentials.accessToken());
    reply.rethrowIfUnanswered();
    if (reply.success()) co_return TrackerReadOutcome::ok;
    // Checked before the body is decoded, so a refusal that comes with an HTML page is still
    // reported as a refused token instead of throwing.
    if (reply.outcome() == TrackerReadOutcome::refusedToken) co_return TrackerReadOutcome::refusedToken;
    // Called for its exceptions, the result being dropped: a bot check or a non-JSON body throws
    // with its message, while a JSON error falls through to failed.
    decodeMap(reply, u"log_episodes"_s);
    co_return TrackerReadOutcome::failed;
}

// A client handed in without ownership stays open, since others may be using it.
void SerializdClient::close() {
    if (m_ownsHttp && http()) http()->close();
}

} // namespace zelv
