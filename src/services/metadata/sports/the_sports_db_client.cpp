/*
 * Fetches a day's football fixtures and the teams matching a query, and turns the JSON answers
 * into records. A request builds its address with endpoint(), goes through get(), which throws on
 * a status outside 2xx, and hands the body with its content type to a static parser. Both parsers
 * share decode(), which throws when the body is no JSON in either reading. An entry without an id
 * or a needed name is dropped, and the rest of the list is kept.
 */
#include "services/metadata/sports/the_sports_db_client.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/diagnostics/log_redactor.h"
#include "ingest/rules/outside_text.h"
#include "ingest/xtream/xtream_client.h"
#include "services/metadata/sports/sports_service_settings.h"

#include <algorithm>

namespace zelv {

namespace {

using namespace Qt::StringLiterals;

// Tries the bytes as they stand first, then the text made by the declared charset. It throws
// rather than return an empty optional, so the parsers may dereference the result unchecked.
std::optional<JsonDocument> decode(const QByteArray& body, const std::optional<QString>& contentType) {
    std::optional<JsonDocument> doc =
        JsonDocument::tryParse(std::string_view(body.constData(), size_t(body.size())));
    if (!doc) {
        const QByteArray text = XtreamClient::responseText(body, contentType).toUtf8();
        // A second parse can only differ when the conversion changed the bytes.
        if (text != body)
            doc = JsonDocument::tryParse(std::string_view(text.constData(), size_t(text.size())));
    }
    if (!doc) throw JsonFormatError(u"TheSportsDB answer is not JSON"_s);
    return doc;
}

// Ids arrive as text or as numbers: " 42 " and 42 both give "42", and a missing or null id gives
// empty text, which the parsers take as a reason to drop the entry.
QString idText(const JsonValue& v) {
    if (v.isMissingOrNull()) return QString();
    if (v.isString()) return v.toString().trimmed();
    if (v.isInt()) return QString::number(v.toInt());
    return v.textForm().trimmed();
}

std::optional<QString> trimmedText(const JsonObject& o, std::string_view key) {
    std::optional<QString> t = o.optString(key);
    if (t) *t = t->trimmed();
    outside::boundName(t);
    return t;
}

// The parameters are taken by value, so the coroutine's frame owns them while the request is
// suspended.
QCoro::Task<HttpFullResponse> get(HttpClientPtr http, QUrl url, std::chrono::seconds timeout) {
    HttpRequest request = HttpRequest::get(url);
    request.totalTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
    request.headTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
    HttpFullResponse full = co_await sendAndRead(http, std::move(request), TheSportsDbClient::kMaxBodyBytes);
    if (full.head.statusCode < 200 || full.head.statusCode > 299)
        throw ZelvError(u"TheSportsDB HTTP "_s + QString::number(full.head.statusCode));
    co_return full;
}

} // namespace

// The clock is kept by reference and must outlive the client.
TheSportsDbClient::TheSportsDbClient(HttpClientPtr http, QString apiKey, const Clock& clock)
    : m_http(std::move(http)), m_key(apiKey.trimmed()), m_clock(clock) {
    if (m_key.isEmpty()) m_key = SportsServiceSettings::current().publicKey.trimmed();
    // Registered after the fallback, so whichever key ends up in the address is the one masked.
    LogRedactor::instance().registerSecret(m_key);
}

QUrl TheSportsDbClient::endpoint(const QString& name, const QList<std::pair<QString, QString>>& query) const {
    QUrl url = SportsServiceSettings::current().apiBase;
    QString base = url.path(QUrl::FullyEncoded);
    // Trailing slashes go, so a base with or without one gives a single slash before "api".
    while (base.endsWith(u'/'))
        base.chop(1);
    // Encoding turns a slash or a question mark inside the key into %2F or %3F, which keeps the
    // key within its own path segment.
    const QString key = QString::fromLatin1(QUrl::toPercentEncoding(m_key));
    url.setPath(base + u"/api/v1/json/"_s + key + u'/' + name, QUrl::StrictMode);
    QByteArray q;
    for (const auto& [k, v] : query) {
        if (!q.isEmpty()) q += '&';
        // Names and values are encoded separately, so an "&" or "=" typed into a team search
        // cannot split the query.
        q += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    url.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
    return url;
}

// The text members are read before the drop test, so a member of a wrong kind fails the call even
// for an event that would have been dropped.
std::optional<SportsFixture> TheSportsDbClient::parseEvent(const JsonObject& e, const Clock& clock) {
    const QString id = idText(e.value("idEvent"));
    SportsFixture f;
    f.homeTeam = trimmedText(e, "strHomeTeam").value_or(QString());
    f.awayTeam = trimmedText(e, "strAwayTeam").value_or(QString());
    f.leagueId = idText(e.value("idLeague"));
    f.leagueName = trimmedText(e, "strLeague").value_or(QString());
    const QString stamp = e.optString("strTimestamp").value_or(QString()).trimmed();
    f.homeScore = trimmedText(e, "intHomeScore");
    f.awayScore = trimmedText(e, "intAwayScore");
    f.status = trimmedText(e, "strStatus");
    if (id.isEmpty() || f.homeTeam.isEmpty() || f.awayTeam.isEmpty()) return std::nullopt;
    std::optional<DateTime> start;
    if (!stamp.isEmpty()) {
        start = DateTime::parse(stamp);
        if (!start) {
            // A stamp that does not parse is replaced only when both date and time are present.
            const std::optional<QString> date = e.optString("dateEvent"), time = e.optString("strTime");
            if (date && time) start = DateTime::parse(QString(*date + u'T' + *time));
        }
    } else {
        const QString date = e.optString("dateEvent").value_or(QString()).trimmed();
        const std::optional<QString> time = e.optString("strTime");
        // Without a stamp a missing time counts as midnight: "2024-05-01" is parsed as
        // "2024-05-01T00:00:00".
        start = DateTime::parse(QString(date + u'T' + (time ? time->trimmed() : u"00:00:00"_s)));
    }
    // A start that cannot be read becomes the present moment, so the fixture stays in the list and
    // sorts as if it began now.
    f.startTime = start ? start->toLocal() : clock.now();
    return f;
}

QList<SportsFixture> TheSportsDbClient::parseEvents(const QByteArray& body,
                                                    const std::optional<QString>& contentType,
                                                    const Clock& clock) {
    const std::optional<JsonDocument> doc = decode(body, contentType);
    QList<SportsFixture> out;
    const JsonValue root = doc->root();
    if (!root.isObject()) return out;
    const JsonValue events = root.toObject().value("events");
    if (!events.isArray()) return out;
    for (const JsonValue& v : events.toArray()) {
        if (!v.isObject()) continue;
        if (std::optional<SportsFixture> f = parseEvent(v.toObject(), clock)) out.append(std::move(*f));
    }
    // Fixtures with the same kick-off keep the order of the answer.
    std::stable_sort(out.begin(), out.end(), [](const SportsFixture& a, const SportsFixture& b) {
        return a.startTime < b.startTime;
    });
    return out;
}

QList<SportsTeamRef> TheSportsDbClient::parseTeams(const QByteArray& body,
                                                   const std::optional<QString>& contentType) {
    const std::optional<JsonDocument> doc = decode(body, contentType);
    QList<SportsTeamRef> out;
    const JsonValue root = doc->root();
    if (!root.isObject()) return out;
    const JsonValue teams = root.toObject().value("teams");
    if (!teams.isArray()) return out;
    for (const JsonValue& v : teams.toArray()) {
        if (!v.isObject()) continue;
        const JsonObject t = v.toObject();
        const JsonValue sport = t.value("strSport");
        // Compared without regard to case; a team whose sport is missing or not text is skipped as
        // well.
        if (!sport.isString() || sport.toString().toLower() != u"soccer") continue;
        SportsTeamRef team;
        team.id = idText(t.value("idTeam"));
        team.name = trimmedText(t, "strTeam").value_or(QString());
        if (team.id.isEmpty() || team.name.isEmpty()) continue;
        if (const std::optional<QString> badge = t.optString("strBadge")) {
            const QString b = badge->trimmed();
            // An empty address stays empty; another scheme than http(s) is no badge.
            team.badgeUrl =
                b.isEmpty() ? std::optional<QString>(QString()) : outside::safeArtworkUrl(b, false);
        }
        out.append(std::move(team));
    }
    return out;
}

QCoro::Task<QList<SportsFixture>> TheSportsDbClient::eventsForDay(CalendarDate day) {
    // Padded with zeros, so 5 March 2024 is sent as 2024-03-05.
    const QString date = QString::asprintf("%04d-%02d-%02d", day.year, day.month, day.day);
    const HttpFullResponse full = co_await get(
        m_http, endpoint(u"eventsday.php"_s, {{u"d"_s, date}, {u"s"_s, u"Soccer"_s}}), kEventsTimeout);
    co_return parseEvents(full.body, full.head.headers.value(u"Content-Type"), m_clock);
}

QCoro::Task<QList<SportsTeamRef>> TheSportsDbClient::searchTeams(QString query) {
    const QString q = query.trimmed();
    // Counted after trimming, so " a " has one character and sends no request.
    if (q.size() < 2) co_return QList<SportsTeamRef>{};
    const HttpFullResponse full =
        co_await get(m_http, endpoint(u"searchteams.php"_s, {{u"t"_s, q}}), kSearchTimeout);
    co_return parseTeams(full.body, full.head.headers.value(u"Content-Type"));
}

} // namespace zelv
