/*
 * Looks up skip segments by asking two web services in turn and folding their answers into one
 * bundle. Control runs from resolve() through the two ask methods, each of which tries one path
 * and, when that gives no usable answer, a second. ask() turns exceptions from the request into a
 * status and a flag, so the callers branch on values alone. Bodies are converted to UTF-8 before a
 * parser picks out the segments, and mergeSegments() then settles duplicates. The base addresses
 * come from one settings object shared by the whole process.
 */
#include "services/segments/segment_services.h"

#include "base/json.h"
#include "foundation/network/network_errors.h"

#include <QStringDecoder>
#include <QUrlQuery>

#include <cmath>

namespace zelv {

namespace {

// Built on first use, so it does not depend on the order in which other static objects are
// initialised.
SegmentServiceSettings& storage() {
    static SegmentServiceSettings settings;
    return settings;
}

// The reader's number rule: at least 10000 is milliseconds, below that seconds.
std::optional<Duration> timeFromNumber(double n) {
    // NaN and infinity have no integer value, so they must be turned away before the conversions
    // below.
    if (!std::isfinite(n)) return std::nullopt;
    // For example, 90.5 is taken as seconds and gives 90500 ms, while 90500 is taken as
    // milliseconds and gives the same time.
    const int64_t ms = n >= 10000 ? int64_t(std::trunc(n)) : int64_t(std::llround(n * 1000.0));
    return std::chrono::duration_cast<Duration>(std::chrono::milliseconds(ms));
}

// Two or three parts are summed in base 60: "1:02:03" gives (1 * 60 + 2) * 60 + 3 = 3723 s, and
// the 10000 rule is not applied. Text with four or more parts falls through to the decimal
// reading, which rejects the colons, so it gives none.
std::optional<Duration> timeFromText(const QString& text) {
    const QStringList parts = text.split(u':');
    if (parts.size() == 3 || parts.size() == 2) {
        int64_t seconds = 0;
        for (const QString& part : parts) {
            bool ok = false;
            const qlonglong v = part.trimmed().toLongLong(&ok);
            seconds = seconds * 60 + (ok ? v : 0);
        }
        return std::chrono::duration_cast<Duration>(std::chrono::seconds(seconds));
    }
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return timeFromNumber(n);
}

// The first key that is present and not null decides. If its value cannot be read as a time the
// result is none, and later keys are not tried.
std::optional<Duration> firstTime(const JsonObject& o, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        const JsonValue v = o.value(key);
        if (!v.isMissingOrNull()) return segment_services::parseTime(v);
    }
    return std::nullopt;
}

Duration fromMillis(int64_t ms) {
    return std::chrono::duration_cast<Duration>(std::chrono::milliseconds(ms));
}

std::optional<JsonDocument> parseBody(const QByteArray& body) {
    return JsonDocument::tryParse(std::string_view(body.constData(), size_t(body.size())));
}

// One answer: its status and body, or the failure that stood in for them.
struct Answer {
    // Stays 0 when no answer could be kept. Callers must test it as well as the flag, because an
    // oversized body sets 0 without marking a failure.
    int status = 0;
    QByteArray body{};
    bool failed = false; // network error, time-out or 5xx
};

QUrl serviceUrl(const QUrl& base, const QString& path, const QUrlQuery& query) {
    QUrl url = base;
    QString basePath = url.path();
    // Trailing slashes go because the path brings its own: base path "/api/" with "/segments"
    // gives "/api/segments". A query already in the base is replaced.
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    url.setQuery(query);
    return url;
}

QCoro::Task<Answer> ask(HttpClientPtr http, QUrl url) {
    HttpRequest request = HttpRequest::get(url);
    request.totalTimeout = segment_services::kRequestTimeout;
    request.headTimeout = segment_services::kRequestTimeout;
    request.context = RequestContext::background(BackgroundPriority::low, QStringLiteral("segments"));
    Answer answer;
    try {
        HttpFullResponse full =
            co_await sendAndRead(http, std::move(request), segment_services::kMaxBodyBytes);
        answer.status = full.head.statusCode;
        answer.body = segment_services::bodyAsUtf8(full.body, full.head.headers.value(u"Content-Type"));
        // A 4xx is not a failure: the service did answer, so the empty result may be remembered,
        // unlike one after a 5xx.
        answer.failed = answer.status >= 500;
    } catch (const ResponseTooLargeException&) {
        answer.status = 0; // an oversized answer is no answer, and asking again will not help
    } catch (...) {
        answer.failed = true;
    }
    co_return answer;
}

} // namespace

const SegmentServiceSettings& SegmentServiceSettings::current() {
    return storage();
}

void SegmentServiceSettings::install(SegmentServiceSettings settings) {
    // Overwrites the object in place, so a reference obtained from current() sees the new values.
    storage() = std::move(settings);
}

void SegmentServiceSettings::restoreDefaults() {
    storage() = SegmentServiceSettings();
}

namespace segment_services {

std::optional<Duration> parseTime(const JsonValue& value) {
    if (value.isMissingOrNull()) return std::nullopt;
    if (value.isNumber()) return timeFromNumber(value.toDouble());
    if (value.isString()) return timeFromText(value.toString());
    // Booleans, arrays and objects are no time.
    return std::nullopt;
}

QList<MediaSegment> parseIntroDbList(const QByteArray& body) {
    const std::optional<JsonDocument> doc = parseBody(body);
    if (!doc) return {};
    const JsonValue root = doc->root();
    JsonArray list;
    if (root.isArray())
        list = root.toArray();
    else if (root.isObject() && root.toObject().value("segments").isArray())
        list = root.toObject().value("segments").toArray();
    else
        return {};
    QList<MediaSegment> out;
    for (const JsonValue& entry : list) {
        if (!entry.isObject()) continue; // one bad entry costs only itself
        const JsonObject o = entry.toObject();
        // The second name is looked up only when the first yields no text.
        std::optional<QString> name = o.optString("segment_type");
        if (!name) name = o.optString("type");
        const std::optional<MediaSegmentType> type = name ? mediaSegmentTypeFromName(*name) : std::nullopt;
        if (!type) continue;
        const std::optional<Duration> start = firstTime(o, {"start_sec", "start_ms", "start"});
        // A start is required, but an end is not: an entry of a known type with start "1:05" and
        // no end is kept, starting at 65 s and open-ended.
        if (!start) continue;
        const JsonValue confidence = o.value("confidence");
        out.append(
            MediaSegment({.type = *type,
                          .start = *start,
                          .end = firstTime(o, {"end_sec", "end_ms", "end"}),
                          .source = QStringLiteral("introdb"),
                          .confidence = confidence.isNumber() ? std::optional<double>(confidence.toDouble())
                                                              : std::nullopt}));
    }
    return out;
}

QList<MediaSegment> parseIntroDbLegacy(const QByteArray& body) {
    const std::optional<JsonDocument> doc = parseBody(body);
    if (!doc || !doc->root().isObject()) return {};
    const JsonObject o = doc->root().toObject();
    const JsonValue start = o.value("start_ms");
    const JsonValue end = o.value("end_ms");
    // Both ends must be numbers here, and they are taken as milliseconds whatever their size: 5000
    // is 5 s, with no guess by magnitude as in parseTime().
    if (!start.isNumber() || !end.isNumber()) return {};
    const JsonValue confidence = o.value("confidence");
    return {MediaSegment(
        {.type = MediaSegmentType::intro,
         .start = fromMillis(int64_t(start.toDouble())),
         .end = fromMillis(int64_t(end.toDouble())),
         .source = QStringLiteral("introdb"),
         .confidence = confidence.isNumber() ? std::optional<double>(confidence.toDouble()) : std::nullopt})};
}

QList<MediaSegment> parseTheIntroDb(const QByteArray& body) {
    const std::optional<JsonDocument> doc = parseBody(body);
    if (!doc || !doc->root().isObject()) return {};
    const JsonObject o = doc->root().toObject();
    QList<MediaSegment> out;
    // The fixed list sets the order of the result, whatever the order of members in the body.
    for (const MediaSegmentType type : {MediaSegmentType::intro, MediaSegmentType::recap,
                                        MediaSegmentType::credits, MediaSegmentType::preview}) {
        // Must stay a named variable, since the string view below points into its bytes.
        const QByteArray name = toName(type).toLatin1();
        const JsonValue member = o.value(std::string_view(name.constData(), size_t(name.size())));
        if (!member.isArray() || member.toArray().isEmpty()) continue;
        // Only this element is considered; if it is unusable the type is skipped, even when later
        // elements would do.
        const JsonValue first = member.toArray().at(0);
        if (!first.isObject()) continue;
        const JsonObject s = first.toObject();
        const JsonValue start = s.value("start_ms");
        const JsonValue end = s.value("end_ms");
        // Missing or null is allowed and means a start of 0 or an open end, but any other
        // non-number drops the type.
        if ((!start.isMissingOrNull() && !start.isNumber()) || (!end.isMissingOrNull() && !end.isNumber()))
            continue;
        out.append(
            MediaSegment({.type = type,
                          .start = fromMillis(start.isNumber() ? int64_t(start.toDouble()) : 0),
                          .end = end.isNumber() ? std::optional<Duration>(fromMillis(int64_t(end.toDouble())))
                                                : std::nullopt,
                          .source = QStringLiteral("theintrodb")}));
    }
    return out;
}

// The kept list holds at most one segment per type throughout, so the search finds the single
// rival, if there is one.
QList<MediaSegment> mergeSegments(const QList<MediaSegment>& first, const QList<MediaSegment>& second) {
    QList<MediaSegment> kept;
    for (const QList<MediaSegment>* list : {&first, &second}) {
        for (const MediaSegment& s : *list) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < kept.size(); ++i)
                if (kept[i].type() == s.type()) at = i;
            // No confidence counts as 0 and a tie keeps the earlier segment: 0.8 replaces 0.6 in
            // the same position, but a second 0.6 does not. parseTheIntroDb() sets no confidence,
            // so its segments cannot displace one rated 0 or higher and otherwise just fill in
            // missing types.
            if (at < 0)
                kept.append(s);
            else if (s.confidence().value_or(0) > kept[at].confidence().value_or(0))
                kept[at] = s;
        }
    }
    return kept;
}

// With charset="ISO-8859-1" the quotes are stripped and the single byte E9 becomes the two bytes
// C3 A9. Without a charset parameter the body passes through unchanged.
QByteArray bodyAsUtf8(const QByteArray& body, const std::optional<QString>& contentType) {
    if (!contentType) return body;
    for (const QString& param : contentType->split(u';')) {
        const QString p = param.trimmed();
        if (!p.startsWith(u"charset=", Qt::CaseInsensitive)) continue;
        QString name = p.mid(8).trimmed();
        // The length test matters for a lone quote mark, which both starts and ends with a quote.
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.mid(1, name.size() - 2);
        if (name.compare(u"utf-8", Qt::CaseInsensitive) == 0 ||
            name.compare(u"utf8", Qt::CaseInsensitive) == 0)
            return body;
        QStringDecoder decoder(name.toLatin1().constData());
        if (!decoder.isValid()) return body; // an unknown set: read as UTF-8
        const QString text = decoder.decode(body);
        return text.toUtf8();
    }
    return body;
}

} // namespace segment_services

ServiceSegmentResolver::ServiceSegmentResolver(HttpClientPtr http) : m_http(std::move(http)) {}

QCoro::Task<ServiceSegments> ServiceSegmentResolver::askIntroDb(MediaItem item) {
    const QString imdb = item.imdbId().value_or(QString()).trimmed();
    // Nothing was asked, so this is an empty answer without the failure mark.
    if (imdb.isEmpty() || !m_http) co_return ServiceSegments{};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("imdb_id"), imdb);
    if (item.seasonNumber())
        query.addQueryItem(QStringLiteral("season"), QString::number(*item.seasonNumber()));
    if (item.episodeNumber())
        query.addQueryItem(QStringLiteral("episode"), QString::number(*item.episodeNumber()));
    // A copy, because install() may overwrite the settings while a request is awaited; both
    // requests below then still go to the same server.
    const QUrl base = SegmentServiceSettings::current().introDbBase;
    const Answer list = co_await ask(m_http, serviceUrl(base, QStringLiteral("/segments"), query));
    // Any answer below 400 settles it, even one that parses to no segments; the second path is
    // tried only after an error or no answer.
    if (!list.failed && list.status > 0 && list.status < 400)
        co_return ServiceSegments{.segments = segment_services::parseIntroDbList(list.body)};
    const Answer legacy = co_await ask(m_http, serviceUrl(base, QStringLiteral("/intro"), query));
    if (!legacy.failed && legacy.status > 0 && legacy.status < 400)
        co_return ServiceSegments{.segments = segment_services::parseIntroDbLegacy(legacy.body)};
    // One failure is enough: a 503 followed by a 404 is marked failed, while two 404s are not.
    co_return ServiceSegments{.failed = list.failed || legacy.failed};
}

QCoro::Task<ServiceSegments> ServiceSegmentResolver::askTheIntroDb(MediaItem item) {
    const QString imdb = item.imdbId().value_or(QString()).trimmed();
    // Either id will do here, so an item with only a TMDB id is still looked up, though
    // askIntroDb() skips it.
    if ((!item.tmdbId() && imdb.isEmpty()) || !m_http) co_return ServiceSegments{};
    QUrlQuery query;
    if (item.tmdbId()) query.addQueryItem(QStringLiteral("tmdb_id"), QString::number(*item.tmdbId()));
    if (!imdb.isEmpty()) query.addQueryItem(QStringLiteral("imdb_id"), imdb);
    // An item with neither number is asked for as a film; a season or an episode alone makes it
    // "tv".
    const bool film = !item.seasonNumber() && !item.episodeNumber();
    query.addQueryItem(QStringLiteral("type"), film ? QStringLiteral("movie") : QStringLiteral("tv"));
    if (item.seasonNumber())
        query.addQueryItem(QStringLiteral("season"), QString::number(*item.seasonNumber()));
    if (item.episodeNumber())
        query.addQueryItem(QStringLiteral("episode"), QString::number(*item.episodeNumber()));
    const QUrl base = SegmentServiceSettings::current().theIntroDbBase;
    Answer answer = co_await ask(m_http, serviceUrl(base, QStringLiteral("/v3/media"), query));
    // Saved because the second request overwrites the answer. It counts only if that request also
    // gives nothing usable; a good second answer clears the earlier failure.
    const bool firstFailed = answer.failed;
    if (answer.failed || answer.status == 0 || answer.status > 399) {
        answer = co_await ask(m_http, serviceUrl(base, QStringLiteral("/v1/media"), query));
        if (answer.failed || answer.status == 0 || answer.status > 399)
            co_return ServiceSegments{.failed = firstFailed || answer.failed};
    }
    co_return ServiceSegments{.segments = segment_services::parseTheIntroDb(answer.body)};
}

QCoro::Task<SegmentResolution> ServiceSegmentResolver::resolve(MediaItem item) {
    const std::optional<QString> key = keyForItem(item);
    // Without a key no request is sent.
    if (!key) co_return SegmentResolution{.bundle = MediaSegmentBundle(kUnknownKey, std::nullopt)};
    const ServiceSegments introDb = co_await askIntroDb(item);
    const ServiceSegments theIntroDb = co_await askTheIntroDb(item);
    const QString bundleKey = *key;
    // Segments from one service are kept even when the other failed, and the failure is still
    // reported beside them. IntroDB's list goes first, which gives it the ties in the merge.
    co_return SegmentResolution{
        .bundle = MediaSegmentBundle(bundleKey, std::nullopt,
                                     segment_services::mergeSegments(introDb.segments, theIntroDb.segments)),
        .servicesFailed = introDb.failed || theIntroDb.failed};
}

} // namespace zelv
