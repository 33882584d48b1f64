// The catalogue client of the program: the root document fetched with the device's identity and
// the source's token, bounded and parsed off the loop; the query API's browse, search, item and
// episode answers.

#include "services/catalogs/custom_catalog_http_client.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "base/regex.h"
#include "base/zelv_error.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/network/http_client.h"
#include "foundation/network/network_errors.h"
#include "ingest/xtream/xtream_client.h"
#include "models/catalog/catalog_playback_headers.h"
#include "services/catalogs/catalog_client_identity.h"
#include "services/catalogs/catalog_parse_worker.h"

#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace zelv {

namespace {

// Fetches a catalogue's root document and asks its query API for pages, items and episodes,
// turning the JSON into rows. fetchRoot comes first: it stores the catalogue's source gates and
// playback headers under its location, and later calls with the same location use them in their
// own parse, or empty ones if nothing was stored. The API calls build their address with joinApi,
// send through get, judge the status themselves and decode the text before parsing. Root documents
// and large pages are parsed in jobs, item and episode answers in place with the shared m_reader.
constexpr int64_t kIsolateThreshold = 65536;

QString authFailed(int status) {
    return QStringLiteral("Catalog auth failed (%1) \u2014 check the access token").arg(status);
}

// Reads an unwanted body to its end and swallows any error, since the caller has already reported
// the failure by its status. The shared pointer is taken by value so that the stream lives as long
// as this task.
QCoro::Task<> drainQuietly(std::shared_ptr<HttpBodyStream> body) {
    try {
        while (co_await body->next()) {
        }
    } catch (...) {
    }
}

// The caller's headers are set after the identity headers, so this order decides what happens when
// both use one name. Without a profile only the caller's headers are sent.
HttpHeaders requestHeaders(const std::optional<CatalogClientProfile>& profile, const HttpHeaders& extra) {
    HttpHeaders h = profile ? catalogClientHttpHeaders(*profile) : HttpHeaders{};
    for (const auto& [name, value] : extra)
        h.set(name, value);
    return h;
}

// The answer's text as UTF-8: valid UTF-8 as it is, else by the declared charset, else Latin-1.
std::string answerUtf8(const QByteArray& body, const std::optional<QString>& contentType) {
    // Stateless makes a sequence cut off at the end of the body count as an error too, so a
    // truncated character also leads to the charset fallback.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (!utf8.hasError()) return text.isEmpty() ? std::string() : body.toStdString();
    return XtreamClient::responseText(body, contentType).toUtf8().toStdString();
}

// Works in mutual recursion with catalogErrorMessage, so a nested {"error": {"message": "Gone"}}
// yields "Gone". Blank text counts as no message, which lets the caller go on to its next key;
// numbers, booleans and arrays give nothing.
std::optional<QString> messageOf(const JsonValue& v) {
    if (v.isString()) {
        const QString t = v.toString().trimmed();
        if (!t.isEmpty()) return t;
        return std::nullopt;
    }
    if (v.isObject()) return catalogErrorMessage(v.toObject());
    return std::nullopt;
}

// Uses a reader of its own and no client member, so it can run in a compute job as well as in
// place. A root that is no object fails the whole page, while a malformed entry costs only itself.
CustomCatalogPage parsePage(const std::string& utf8, const HeaderMap& inherited,
                            const QMap<QString, CatalogClientGate>& gates,
                            const std::optional<QString>& query, const QString& sourceId,
                            const std::optional<CatalogClientProfile>& profile) {
    const JsonDocument doc = JsonDocument::parse(utf8);
    const JsonValue root = doc.root();
    if (!root.isObject()) throw JsonFormatError(QStringLiteral("Catalog page must be a JSON object"));
    const JsonObject page = root.toObject();
    CustomCatalogReader reader(profile);
    // Must come before the first parseItem: it hands the reader the gates and the headers the
    // entries inherit, with the page's own playback headers merged with those kept from the root
    // document.
    reader.beginParse(gates, profile, mergePlaybackHeaders(inherited, catalogPlaybackHeadersFromJson(page)));
    CustomCatalogPage out;
    JsonValue entries;
    // The first key that is present and not null decides. With {"items": null, "entries": [...]}
    // the entries are used, but {"items": {}, "entries": [...]} fails below, because items was
    // already chosen. A page with none of the keys is valid and empty.
    for (std::string_view k : {"items", "entries", "media"}) {
        entries = page.value(k);
        if (!entries.isMissingOrNull()) break;
    }
    if (!entries.isMissingOrNull()) {
        if (!entries.isArray()) throw JsonFormatError(QStringLiteral("Catalog page missing items array"));
        JsonValue e;
        qsizetype i = 0;
        // The index advances in the loop header, so skipped entries count too and the number in
        // the log is the position in the array.
        for (auto walk = entries.walkArray(); walk.next(e); ++i) {
            if (!e.isObject()) continue;
            // Only format errors are caught for each entry; any other exception ends the parse of
            // the page.
            try {
                std::optional<CustomCatalogReader::ParsedEntry> parsed =
                    reader.parseItem(e.toObject(), sourceId);
                if (!parsed) continue;
                // One entry may give several rows, so rows and details are gathered from each
                // entry instead of one item being added.
                out.items.append(parsed->rows);
                for (auto it = parsed->details.cbegin(); it != parsed->details.cend(); ++it)
                    out.details.insert(it.key(), it.value());
            } catch (const JsonFormatError& err) {
                logW(u"catalog",
                     QStringLiteral("page entry %1 dropped: %2").arg(i).arg(QString::fromUtf8(err.what())));
            }
        }
    }
    // The values are read and dropped; nothing in the page being returned depends on them. The
    // answer's query field is read only when the caller had none, as in browse.
    for (std::string_view k : {"page", "limit", "total"})
        (void)json::optDouble(page.value(k), k);
    if (!query) (void)json::optString(page.value("query"), "query");
    return out;
}

// Carries the named sources out together with the result, because the reader that collected them
// ends with the parse job.
struct ParsedRoot {
    CustomCatalogParseResult result{};
    QList<CatalogNamedSourceGate> named{};
};

ParsedRoot parseBody(const QByteArray& bytes, const std::optional<QString>& appVersion,
                     const CatalogClientProfile& profile, const QString& sourceId, bool allowLocalPaths) {
    CustomCatalogReader reader(profile, allowLocalPaths);
    ParsedRoot out;
    // The reader gets a view into bytes, not a copy, so bytes must stay alive until parse returns.
    // The named sources are asked for afterwards, while the reader still exists.
    out.result = reader.parse(std::string_view(bytes.constData(), size_t(bytes.size())), appVersion, profile,
                              sourceId);
    out.named = reader.namedSources();
    return out;
}

// A small document in one job; from the threshold on, the streaming worker, which packs the
// films and series.
QCoro::Task<ParsedRoot> parseRootInIsolate(QByteArray bytes, std::optional<QString> appVersion,
                                           CatalogClientProfile profile, QString sourceId,
                                           bool allowLocalPaths) {
    // Counted in bytes, with the limit itself on the streaming side: 65535 bytes go to the single
    // job below, 65536 to the worker.
    if (bytes.size() >= kIsolateThreshold) {
        CatalogStreamedParse streamed =
            co_await streamCatalogParse(std::move(bytes), std::move(appVersion), std::move(profile),
                                        std::move(sourceId), allowLocalPaths);
        co_return ParsedRoot{std::move(streamed.result), std::move(streamed.namedSources)};
    }
    // The job owns everything it reads through its captures, so it shares no data with this
    // coroutine's frame.
    co_return co_await zelvCompute(
        [bytes = std::move(bytes), appVersion = std::move(appVersion), profile = std::move(profile),
         sourceId = std::move(sourceId),
         allowLocalPaths] { return parseBody(bytes, appVersion, profile, sourceId, allowLocalPaths); },
        QStringLiteral("catalog-parse"));
}

} // namespace

// Gives the result alone and drops the named sources. fetchRoot calls parseRootInIsolate directly
// because it has to remember them.
QCoro::Task<CustomCatalogParseResult> parseCatalogBodyInIsolate(QByteArray bytes,
                                                                std::optional<QString> appVersion,
                                                                CatalogClientProfile profile,
                                                                QString sourceId, bool allowLocalPaths) {
    ParsedRoot parsed = co_await parseRootInIsolate(std::move(bytes), std::move(appVersion),
                                                    std::move(profile), std::move(sourceId), allowLocalPaths);
    co_return std::move(parsed.result);
}

// Tries the keys in this order and takes the first that yields text. For {"error": " ", "detail":
// "Gone"} the blank error is passed over and the result is "Gone".
std::optional<QString> catalogErrorMessage(const JsonObject& answer) {
    for (std::string_view k : {"error", "message", "detail", "errorMessage"})
        if (std::optional<QString> m = messageOf(answer.value(k))) return m;
    return std::nullopt;
}

// Prefers the server's own words from a JSON object body. Otherwise the text is built from the
// operation and status, such as "Catalog item failed (500)", so callers can throw the result
// without checking it.
QString catalogHttpError(const QString& operation, int status, const QByteArray& body) {
    try {
        if (std::optional<JsonDocument> doc = JsonDocument::tryParse(body.toStdString()))
            if (doc->root().isObject())
                if (std::optional<QString> m = catalogErrorMessage(doc->root().toObject())) return *m;
    } catch (...) {
        // Never a failure of its own: the fixed text follows.
    }
    return QStringLiteral("Catalog %1 failed (%2)").arg(operation).arg(status);
}

HttpCustomCatalogClient::HttpCustomCatalogClient(std::shared_ptr<HttpClient> http)
    : HttpCustomCatalogClient(std::move(http), Limits{}) {}

HttpCustomCatalogClient::HttpCustomCatalogClient(std::shared_ptr<HttpClient> http, Limits limits)
    : m_http(std::move(http)), m_limits(limits), m_drains(std::make_unique<TaskScope>()) {}

// Defined here, where TaskScope is a complete type, as the unique_ptr holding it needs for its
// deletion.
HttpCustomCatalogClient::~HttpCustomCatalogClient() = default;

// Finds the API base beside the root document and appends the path. With "/browse", a root path of
// "/v1/catalog/" or "/v1/list.json" gives "/v1/browse", while "/v1/api" is kept whole and gives
// "/v1/api/browse".
QUrl HttpCustomCatalogClient::joinApi(const QString& root, const QString& path) {
    QUrl url(root.trimmed());
    // The leading slash has to go: resolved as an absolute path, "/browse" would replace the base
    // path instead of extending it.
    QString rel = path.startsWith(u'/') ? path.mid(1) : path;
    QString p = url.path();
    static const Regex catalogEnd(u"/catalog/?$");
    static const Regex fileEnd(u"\\.(json|js)$", Regex::CaseInsensitive);
    static const Regex lastSegment(u"/[^/]+$");
    if (catalogEnd.test(p))
        p = catalogEnd.replaceFirst(p, QString());
    else if (fileEnd.test(p))
        p = lastSegment.replaceFirst(p, QString());
    // Resolving a relative path drops whatever follows the last slash of the base, so without this
    // slash "/v1/api" would lose its "api".
    if (p.isEmpty() || !p.endsWith(u'/')) p += u'/';
    url.setPath(p);
    // The root's query and fragment are not carried over to API requests; the callers set their
    // own query afterwards.
    const QUrl cleared = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    return cleared.resolved(QUrl(rel));
}

// Adds the identity parameters to an address. A key the address already has keeps its value, and
// without a profile, or with nothing left to add, the address comes back unchanged.
QUrl HttpCustomCatalogClient::withClientQuery(const QUrl& url,
                                              const std::optional<CatalogClientProfile>& profile) {
    if (!profile) return url;
    const QUrlQuery have(url);
    QStringList pairs;
    for (const auto& [key, value] : catalogClientQueryParameters(*profile)) {
        if (have.hasQueryItem(key)) continue;
        // Form encoding: "My TV" becomes "My+TV". A real plus is turned into "%2B" first, so it
        // can't be mistaken for a space.
        auto enc = [](const QString& t) {
            return QString::fromLatin1(QUrl::toPercentEncoding(t, "-_.!~*'()"))
                .replace(QStringLiteral("%20"), QStringLiteral("+"));
        };
        pairs.append(enc(key) + u'=' + enc(value));
    }
    if (pairs.isEmpty()) return url;
    // The pairs are joined on as text, so the part of the query already there keeps its encoding.
    const QString textForm = url.toString(QUrl::FullyEncoded);
    // The pairs must go in before the fragment: "/a?x=1#top" becomes "/a?x=1&k=v#top". In the
    // fully encoded form the first # is where the fragment starts.
    const qsizetype hash = textForm.indexOf(u'#');
    const QString head = hash >= 0 ? textForm.left(hash) : textForm;
    const QString tail = hash >= 0 ? textForm.mid(hash) : QString();
    const QString joiner = url.hasQuery() || head.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?");
    return QUrl(head + joiner + pairs.join(u'&') + tail, QUrl::StrictMode);
}

// Keyed by the trimmed location text, with no other normalising, so a later call must pass the
// same spelling to find the gates. An empty list removes the entry, so gates from an earlier fetch
// don't outlive a document that no longer names sources.
void HttpCustomCatalogClient::rememberNamedSources(const QString& catalog,
                                                   const QList<CatalogNamedSourceGate>& sources) {
    const QString key = catalog.trimmed();
    if (key.isEmpty()) return;
    if (sources.isEmpty())
        m_gatesByCatalog.remove(key);
    else
        m_gatesByCatalog.insert(key, catalogNamedSourceGates(sources));
}

// Follows the same key and removal rules as rememberNamedSources, so the two maps agree on what a
// catalogue is.
void HttpCustomCatalogClient::rememberPlayHeaders(const QString& catalog, const HeaderMap& headers) {
    const QString key = catalog.trimmed();
    if (key.isEmpty()) return;
    if (headers.isEmpty())
        m_headersByCatalog.remove(key);
    else
        m_headersByCatalog.insert(key, headers);
}

// Returns a copy, empty for a catalogue whose root was not fetched or named no sources.
QMap<QString, CatalogClientGate> HttpCustomCatalogClient::namedSourcesFor(const QString& catalog) const {
    return m_gatesByCatalog.value(catalog.trimmed());
}

HeaderMap HttpCustomCatalogClient::playHeadersFor(const QString& catalog) const {
    return m_headersByCatalog.value(catalog.trimmed());
}

// Fetches and parses the root document, then stores what later API calls need. Gates and headers
// are replaced only after a successful parse, so a failed refresh leaves the earlier ones in use.
QCoro::Task<CustomCatalogParseResult>
HttpCustomCatalogClient::fetchRoot(QString location, std::optional<QString> appVersion, HttpHeaders headers,
                                   CatalogClientProfile profile, QString sourceId) {
    // Keeps the client alive while the coroutine is suspended, even if the caller lets go of it.
    // It requires that the client is owned by a shared_ptr; otherwise shared_from_this throws.
    const std::shared_ptr<HttpCustomCatalogClient> self = shared_from_this();
    // The parameter named profile hides the member, hence this->profile: the query parameters come
    // from the client's own profile, the headers from the one passed in.
    HttpRequest request = HttpRequest::get(withClientQuery(QUrl(location.trimmed()), this->profile),
                                           requestHeaders(profile, headers));
    // One limit for the whole transfer, unlike get, which limits the wait for the head and the
    // silence between body parts.
    request.totalTimeout = m_limits.rootTotal;
    request.context = RequestContext::background(BackgroundPriority::normal, QStringLiteral("catalog-root"));
    const std::shared_ptr<HttpClient> http = m_http;
    HttpResponse response = co_await http->send(std::move(request));
    if (response.statusCode >= 400) {
        // The rest of the body is read in the background, so the error below is thrown without
        // waiting for it. m_drains owns that task.
        if (response.body) m_drains->start(drainQuietly(response.body));
        if (response.statusCode == 401 || response.statusCode == 403)
            throw ZelvError(authFailed(response.statusCode));
        throw ZelvError(QStringLiteral("Failed to fetch catalog (%1)").arg(response.statusCode));
    }
    QByteArray body;
    // A response without a body goes on as empty bytes, and the parser decides what that means.
    if (response.body)
        body = co_await collectBytesYielding(bodyChunks(response.body), m_limits.rootBytes,
                                             QStringLiteral("Catalog is too large"));
    logI(u"catalog", QStringLiteral("fetchRoot status=%1 bytes=%2 source=%3")
                         .arg(response.statusCode)
                         .arg(body.size())
                         .arg(sourceId));
    // The version given by the caller wins over the one in the profile.
    const std::optional<QString> version = appVersion ? appVersion : profile.appVersion;
    ParsedRoot parsed = co_await parseRootInIsolate(std::move(body), version, profile, sourceId, false);
    // Both must be stored before the result is moved out on the last line, as the headers are read
    // from it.
    rememberNamedSources(location, parsed.named);
    rememberPlayHeaders(location, parsed.result.playHeaders);
    co_return std::move(parsed.result);
}

// Runs on the calling thread and stores neither gates nor headers, so API calls for this catalogue
// find nothing remembered from it.
CustomCatalogParseResult HttpCustomCatalogClient::parse(QString text, std::optional<QString> appVersion,
                                                        CatalogClientProfile profile, QString sourceId) {
    // A catalogue that comes with the program.
    CustomCatalogReader reader(profile, true);
    // The local variable keeps the bytes alive for the view handed to the reader.
    const QByteArray utf8 = text.toUtf8();
    return reader.parse(std::string_view(utf8.constData(), size_t(utf8.size())), appVersion, profile,
                        sourceId);
}

QCoro::Task<CustomCatalogParseResult>
HttpCustomCatalogClient::parseCatalogBodyInIsolate(QByteArray bytes, std::optional<QString> appVersion,
                                                   CatalogClientProfile profile, QString sourceId) {
    // The zelv:: prefix is needed, since inside the class the plain name finds this four-argument
    // member and not the free function. Local paths are allowed here, unlike in fetchRoot.
    co_return co_await zelv::parseCatalogBodyInIsolate(std::move(bytes), std::move(appVersion),
                                                       std::move(profile), std::move(sourceId), true);
}

// The shared way out for the API calls. It returns any status as an ordinary answer, because a 404
// means something different to search, fetchItem and fetchEpisodes; only an oversized body is
// turned into a ZelvError here.
QCoro::Task<HttpCustomCatalogClient::Answer> HttpCustomCatalogClient::get(QUrl url, HttpHeaders headers,
                                                                          RequestContext context) {
    HttpRequest request = HttpRequest::get(withClientQuery(url, profile), requestHeaders(profile, headers));
    request.headTimeout = m_limits.answerHead;
    request.bodySilenceTimeout = m_limits.answerSilence;
    request.context = std::move(context);
    const std::shared_ptr<HttpClient> http = m_http;
    HttpFullResponse full;
    try {
        full = co_await sendAndRead(http, std::move(request), m_limits.answerBytes);
    } catch (const ResponseTooLargeException&) {
        throw ZelvError(QStringLiteral("Catalog answer is too large"));
    }
    Answer a;
    a.status = full.head.statusCode;
    a.body = std::move(full.body);
    a.contentType = full.head.headers.value(u"content-type");
    co_return a;
}

QCoro::Task<CustomCatalogPage> HttpCustomCatalogClient::parsePageAsync(QByteArray body, QString catalog,
                                                                       QString sourceId,
                                                                       std::optional<QString> query) {
    // Gates, headers and profile are copied before any job starts, so the job never reads members
    // that another call may change meanwhile.
    const QMap<QString, CatalogClientGate> gates = namedSourcesFor(catalog);
    const HeaderMap inherited = playHeadersFor(catalog);
    const std::optional<CatalogClientProfile> p = profile;
    if (body.size() < kIsolateThreshold) {
        // Decoding inside: text that is no JSON fails here.
        co_return parsePage(body.toStdString(), inherited, gates, query, sourceId, p);
    }
    co_return co_await zelvCompute(
        [body = std::move(body), inherited, gates, query, sourceId, p] {
            return parsePage(body.toStdString(), inherited, gates, query, sourceId, p);
        },
        QStringLiteral("catalog-page"));
}

// Asks for one page and passes the page number and limit on as given. A blank locale is left out
// of the query rather than sent empty.
QCoro::Task<CustomCatalogPage> HttpCustomCatalogClient::browse(QString location, HttpHeaders headers,
                                                               int limit, std::optional<QString> locale,
                                                               QString sourceId, int page) {
    const std::shared_ptr<HttpCustomCatalogClient> self = shared_from_this();
    QUrl url = joinApi(location, QStringLiteral("/browse"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("page"), QString::number(page));
    q.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    if (locale && !locale->trimmed().isEmpty()) q.addQueryItem(QStringLiteral("locale"), locale->trimmed());
    url.setQuery(q);
    Answer a = co_await get(
        url, headers,
        RequestContext::background(BackgroundPriority::normal, QStringLiteral("catalog-browse")));
    // Checked before the general case so that a refused token gets its own text. CatalogHttpError
    // also carries the status, which fetchRoot's ZelvError has only in its message.
    if (a.status == 401 || a.status == 403) throw CatalogHttpError(a.status, authFailed(a.status));
    if (a.status >= 400)
        throw CatalogHttpError(a.status, QStringLiteral("Catalog browse failed (%1)").arg(a.status));
    const std::string utf8 = answerUtf8(a.body, a.contentType);
    // The text was converted to UTF-8 just before, because parsePage works on UTF-8 whatever
    // charset the server used.
    co_return co_await parsePageAsync(QByteArray::fromStdString(utf8), location, sourceId, std::nullopt);
}

// Serves callers that have no request context by supplying a plain background one.
QCoro::Task<CustomCatalogPage> HttpCustomCatalogClient::search(QString catalogUrl, HttpHeaders headers,
                                                               int limit, std::optional<QString> locale,
                                                               QString query, QString sourceId) {
    co_return co_await search(RequestContext::background(), std::move(catalogUrl), std::move(headers), limit,
                              std::move(locale), std::move(query), std::move(sourceId));
}

// Passes the context on when the client is the HTTP one. Other clients have only the interface's
// search, so for them the context is dropped.
QCoro::Task<CustomCatalogPage> searchCustomCatalog(CustomCatalogClient& client, RequestContext context,
                                                   QString catalogUrl, HttpHeaders headers, int limit,
                                                   std::optional<QString> locale, QString query,
                                                   QString sourceId) {
    if (auto* http = dynamic_cast<HttpCustomCatalogClient*>(&client))
        co_return co_await http->search(std::move(context), std::move(catalogUrl), std::move(headers), limit,
                                        std::move(locale), std::move(query), std::move(sourceId));
    co_return co_await client.search(std::move(catalogUrl), std::move(headers), limit, std::move(locale),
                                     std::move(query), std::move(sourceId));
}

QCoro::Task<CustomCatalogPage> HttpCustomCatalogClient::search(RequestContext context, QString catalogUrl,
                                                               HttpHeaders headers, int limit,
                                                               std::optional<QString> locale, QString query,
                                                               QString sourceId) {
    const std::shared_ptr<HttpCustomCatalogClient> self = shared_from_this();
    QUrl url = joinApi(catalogUrl, QStringLiteral("/search"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("q"), query);
    // Search asks for the first page only, so limit bounds what one call can return.
    q.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    q.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    if (locale && !locale->trimmed().isEmpty()) q.addQueryItem(QStringLiteral("locale"), locale->trimmed());
    url.setQuery(q);
    Answer a = co_await get(url, headers, context.withLabel(QStringLiteral("catalog-search")));
    if (a.status == 401 || a.status == 403) throw CatalogHttpError(a.status, authFailed(a.status));
    // Has to precede the check for 400 and above, which would otherwise report a missing search
    // endpoint as an ordinary failure.
    if (a.status == 404) throw CatalogSearchUnsupportedException();
    if (a.status >= 400)
        throw CatalogHttpError(a.status, QStringLiteral("Catalog search failed (%1)").arg(a.status));
    const std::string utf8 = answerUtf8(a.body, a.contentType);
    co_return co_await parsePageAsync(QByteArray::fromStdString(utf8), catalogUrl, sourceId, query);
}

// Returns nothing for a 404, for JSON that is no object, and for an entry without rows and without
// an error message. Other failing statuses throw.
QCoro::Task<std::optional<CustomCatalogItemResult>>
HttpCustomCatalogClient::fetchItem(QString catalogUrl, HttpHeaders headers, QString itemId,
                                   std::optional<QString> locale, QString sourceId) {
    const std::shared_ptr<HttpCustomCatalogClient> self = shared_from_this();
    // The id is encoded so that it stays one path segment: "a/b" is sent as "a%2Fb" and adds no
    // level to the path.
    QUrl url = joinApi(catalogUrl, QStringLiteral("/items/") +
                                       QString::fromLatin1(QUrl::toPercentEncoding(itemId, "-_.!~*'()")));
    if (locale && !locale->trimmed().isEmpty()) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("locale"), locale->trimmed());
        url.setQuery(q);
    }
    Answer a = co_await get(
        url, headers, RequestContext::background(BackgroundPriority::normal, QStringLiteral("catalog-item")));
    if (a.status == 404) co_return std::nullopt;
    if (a.status == 401 || a.status == 403) throw CatalogHttpError(a.status, authFailed(a.status));
    if (a.status >= 400)
        throw CatalogHttpError(a.status, catalogHttpError(QStringLiteral("item"), a.status, a.body));
    const JsonDocument doc = JsonDocument::parse(answerUtf8(a.body, a.contentType));
    if (!doc.root().isObject()) co_return std::nullopt;
    const JsonObject answer = doc.root().toObject();
    // Accepts both {"item": {...}} and the bare item object; in the second case the answer itself
    // is the entry.
    const JsonValue inner = answer.value("item");
    const JsonObject entry = inner.isObject() ? inner.toObject() : answer;
    // The message is only noted here and thrown at the end if no row came out. An answer with both
    // a "message" and a usable item therefore still succeeds.
    std::optional<QString> error = catalogErrorMessage(answer);
    if (!error) error = catalogErrorMessage(entry);
    // m_reader is shared with fetchEpisodes, and beginParse sets it up for this catalogue. No
    // co_await may come between this call and parseItem, or another request could set the reader
    // up anew in between.
    m_reader.beginParse(
        namedSourcesFor(catalogUrl), profile,
        mergePlaybackHeaders(playHeadersFor(catalogUrl), catalogPlaybackHeadersFromJson(answer)));
    std::optional<CustomCatalogReader::ParsedEntry> parsed = m_reader.parseItem(entry, sourceId);
    if (parsed && !parsed->rows.isEmpty()) {
        CustomCatalogItemResult r;
        // The first row stands for the requested item; the full list and all details go along with
        // it for entries that yield more than one row.
        r.item = parsed->rows.first();
        if (auto d = parsed->details.constFind(r.item.id()); d != parsed->details.constEnd()) r.details = *d;
        r.items = parsed->rows;
        r.detailsById = parsed->details;
        r.playHeaders = r.item.httpHeaders();
        co_return r;
    }
    if (error) throw ZelvError(*error);
    co_return std::nullopt;
}

// Accepts three shapes: a bare array of episodes, an object with a "seasons" list, and an object
// describing a single season. A 404 or an answer without episodes gives an empty list, not an
// error.
QCoro::Task<QList<SeriesSeasonDetails>>
HttpCustomCatalogClient::fetchEpisodes(QString catalogUrl, HttpHeaders headers, QString itemId,
                                       std::optional<QString> locale, CatalogEpisodesQuery query) {
    const std::shared_ptr<HttpCustomCatalogClient> self = shared_from_this();
    QUrl url = joinApi(catalogUrl, QStringLiteral("/items/") +
                                       QString::fromLatin1(QUrl::toPercentEncoding(itemId, "-_.!~*'()")) +
                                       QStringLiteral("/episodes"));
    QUrlQuery q;
    if (query.season) q.addQueryItem(QStringLiteral("season"), QString::number(*query.season));
    if (locale && !locale->trimmed().isEmpty()) q.addQueryItem(QStringLiteral("locale"), locale->trimmed());
    if (query.resolve) q.addQueryItem(QStringLiteral("resolve"), QStringLiteral("1"));
    // A limit is sent if one was given or if resolving is asked for, and it is kept within 1 to
    // 24: 100 becomes 24, 0 becomes 1, and resolve without a limit sends 24.
    if (query.resolve || query.limit)
        q.addQueryItem(QStringLiteral("limit"), QString::number(std::clamp(query.limit.value_or(24), 1, 24)));
    if (query.offset > 0) q.addQueryItem(QStringLiteral("offset"), QString::number(query.offset));
    if (!q.isEmpty()) url.setQuery(q);
    Answer a = co_await get(
        url, headers,
        RequestContext::background(BackgroundPriority::normal, QStringLiteral("catalog-episodes")));
    if (a.status == 404) co_return QList<SeriesSeasonDetails>{};
    if (a.status == 401 || a.status == 403) throw CatalogHttpError(a.status, authFailed(a.status));
    if (a.status >= 400)
        throw CatalogHttpError(a.status, catalogHttpError(QStringLiteral("episodes"), a.status, a.body));
    const JsonDocument doc = JsonDocument::parse(answerUtf8(a.body, a.contentType));
    const JsonValue root = doc.root();
    // Prepares the reader for the bare array, which has no place for headers of its own and so
    // inherits only those remembered from the root.
    m_reader.beginParse(namedSourcesFor(catalogUrl), profile, playHeadersFor(catalogUrl));
    QList<SeriesSeasonDetails> out;
    // Also the season number given to episodes whose answer names none; season 1 if the caller
    // asked for no particular one.
    const int64_t requested = query.season.value_or(1);
    if (root.isArray()) {
        QList<SeriesEpisodeDetails> episodes = m_reader.parseEpisodeList(root, requested, itemId);
        if (!episodes.isEmpty())
            out.append(SeriesSeasonDetails({.seasonNumber = requested,
                                            .name = QStringLiteral("Season ") + QString::number(requested),
                                            .episodes = std::move(episodes)}));
        co_return out;
    }
    if (!root.isObject()) co_return out;
    const JsonObject o = root.toObject();
    const HeaderMap inherit =
        mergePlaybackHeaders(playHeadersFor(catalogUrl), catalogPlaybackHeadersFromJson(o));
    // Begins again now that the answer is known to be an object, so its own playback headers reach
    // the episodes as well.
    m_reader.beginParse(namedSourcesFor(catalogUrl), profile, inherit);
    // A "seasons" value wins over the single-season fields and is returned as parsed; it is not
    // narrowed to the requested season here.
    if (const JsonValue seasons = o.value("seasons"); !seasons.isMissingOrNull())
        co_return m_reader.parseSeasons(seasons, itemId);
    // The answer's own number beats the requested one: asked for season 2 and told "season": 3,
    // the episodes are filed under 3. "seasonNumber" counts only if "season" is no number.
    int64_t number = requested;
    if (const JsonValue s = o.value("season"); s.isNumber())
        number = s.toInt();
    else if (const JsonValue sn = o.value("seasonNumber"); sn.isNumber())
        number = sn.toInt();
    JsonValue list;
    for (std::string_view k : {"episodes", "items", "entries"}) {
        list = o.value(k);
        if (!list.isMissingOrNull()) break;
    }
    // More lenient than parsePage: a value of the wrong type gives an empty result instead of an
    // error.
    if (!list.isArray()) co_return out;
    QList<SeriesEpisodeDetails> episodes = m_reader.parseEpisodeList(list, number, itemId);
    if (episodes.isEmpty()) co_return out;
    QString name = QStringLiteral("Season ") + QString::number(number);
    // The answer's name replaces the generated "Season 3" style of name.
    if (const JsonValue n = o.value("name"); n.isString()) name = n.toString().trimmed();
    out.append(SeriesSeasonDetails({.seasonNumber = number, .name = name, .episodes = std::move(episodes)}));
    co_return out;
}

} // namespace zelv
