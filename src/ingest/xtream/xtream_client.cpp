/*
 * Asks an Xtream server's player_api.php for its login answer, categories and streams, and turns
 * the JSON into categories, live rows and media items. authenticate picks the address that accepts
 * the login; list requests use only the source's main address, so callers pass on a source copy
 * carrying the one picked. getListBody fetches a body, objectRowsOf cuts it into one small JSON
 * text per row through zelvCompute, and the loaders parse and map those one by one. The mappings
 * send no requests and depend only on the source, the row, the category names and the adult ids.
 * Each ends with a bounding step from the outside namespace before its result is handed on.
 */
#include "ingest/xtream/xtream_client.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/async/slice_watch.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/metadata/external_ids.h"
#include "ingest/parental/adult_content.h"
#include "ingest/rules/outside_text.h"
#include "models/iptv/xtream_url.h"

#include <QStringDecoder>
#include <QUrlQuery>

#include <charconv>
#include <string>
#include <type_traits>

namespace zelv {

namespace {

// The fallback stands in for an absent member only. A JSON null goes through textForm, which is
// why callers that must refuse null test for it separately.
QString textOr(const JsonValue& v, const QString& fallback) {
    return v.isMissing() ? fallback : v.textForm();
}

// A member that must be text when present: null and absent give none.
std::optional<QString> typedText(const JsonObject& row, std::string_view key) {
    return row.optString(key);
}

// The whole trimmed text must be an integer within 64 bits: " 7 " gives 7, while "7.5", "7 days"
// and an empty text give none.
std::optional<int64_t> parseInteger(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<int64_t>(v) : std::nullopt;
}

std::optional<double> parseReal(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// A string of plain digits with at most one inner point, which QString::toDouble and
// toLongLong read as the nearest double or the integer too: such texts (a rating "6.8", a year
// "2019") are read from the UTF-8 bytes without a QString. Signs, blanks, exponents and anything
// else take the text path.
bool isPlainDecimal(std::string_view s, bool allowPoint) {
    // Seventeen digits always fit in 64 bits, so the byte path cannot overflow an integer. Longer
    // texts are left to the text path, which reports overflow itself.
    if (s.empty() || s.size() > 17) return false;
    size_t point = std::string_view::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') continue;
        // One point is accepted, and only with a digit on either side: "6.8" passes, while ".5",
        // "5." and "1.2.3" are turned away.
        if (allowPoint && s[i] == '.' && point == std::string_view::npos && i > 0 && i + 1 < s.size()) {
            point = i;
            continue;
        }
        return false;
    }
    return true;
}

// A JSON value as a T: a plain decimal string from its bytes, anything else through its text.
template <typename T>
std::optional<T> numberOf(const JsonValue& v, std::optional<T> (*fromText)(const QString&)) {
    if (v.isString()) {
        const std::string_view s = v.stringView();
        T n{};
        // The plain-decimal check must come first. from_chars stops at the first character it
        // cannot read and still reports success, so by itself it would take 2019 out of "2019-05".
        if (isPlainDecimal(s, std::is_floating_point_v<T>) &&
            std::from_chars(s.data(), s.data() + s.size(), n).ec == std::errc())
            return n;
    }
    // JSON numbers arrive here, as do strings the byte path refused. An absent member becomes an
    // empty text, which both parsers turn into none.
    return fromText(textOr(v, QString()));
}

// The server's category list wins over the row's own category_name, and the fallback is used only
// when the row has neither a known id nor a name.
QString categoryName(const JsonObject& row, const XtreamCategoryNames& names, const QString& fallback) {
    const QString id = textOr(row.value("category_id"), QString());
    auto it = names.constFind(id);
    if (it != names.constEnd()) return it.value();
    return textOr(row.value("category_name"), fallback);
}

// Either sign is enough: a row without is_adult whose category 12 is in adultIds is marked adult
// as well.
bool adultOf(const JsonObject& row, const QSet<QString>& adultIds) {
    return truthyAdultFlag(row.value("is_adult")) ||
           adultIds.contains(textOr(row.value("category_id"), QString()));
}

// Tests only that an address is present. An empty one passes, and callers that build a request
// strip trailing slashes themselves.
QString serverOf(const IptvSource& source) {
    if (!source.serverUrl()) throw ZelvError(QStringLiteral("Xtream source has no server URL"));
    return *source.serverUrl();
}

QString categoriesAction(IptvCategoryKind kind) {
    switch (kind) {
    case IptvCategoryKind::live:
        return QStringLiteral("get_live_categories");
    case IptvCategoryKind::vod:
        return QStringLiteral("get_vod_categories");
    case IptvCategoryKind::series:
        return QStringLiteral("get_series_categories");
    }
    // Reached only by a value outside the enumeration, since the switch returns for each of the
    // three kinds.
    return {};
}

// Request URLs carry the user name and password in their query, so both are registered with the
// log redactor before a request is built. authenticate and getListBody each do this first.
void registerCredentials(const IptvSource& source) {
    LogRedactor::instance().registerSecret(source.username());
    LogRedactor::instance().registerSecret(source.password());
}

// Decodes a list body and hands back the object rows as compact JSON; anything but an array
// gives no rows.
QList<XtreamRow> objectRowsOf(const QByteArray& body) {
    const JsonDocument doc = JsonDocument::parse(body);
    QList<XtreamRow> rows;
    JsonValue element;
    auto walk = doc.root().walkArray();
    rows.reserve(walk.sizeHint());
    while (walk.next(element)) {
        // Elements that are not objects are dropped without failing the list: [{"a":1}, 5, null]
        // gives one row.
        if (!element.isObject()) continue;
        // Each row is copied into bytes of its own, since the parsed document ends with this
        // function while the rows go back to the caller.
        const std::string text = element.toJsonText();
        rows.append(QByteArray(text.data(), qsizetype(text.size())));
    }
    return rows;
}

} // namespace

// Refusing a null client here lets the requests below use m_http without testing it.
XtreamClient::XtreamClient(HttpClientPtr httpClient) : m_http(std::move(httpClient)) {
    if (!m_http) throw ZelvError(QStringLiteral("XtreamClient needs the HTTP client of its scope"));
}

void XtreamClient::close() {
    m_http->close();
}

// ---- Frame ----

QString XtreamClient::normalizeBase(const QString& text) {
    // Strips every trailing slash, so "host//" becomes "host" and playerApi can add its own.
    // Blanks are not trimmed here; candidateBases does that before calling.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u'/')
        --end;
    return text.left(end);
}

// The main address comes before the alternate one, and authenticate tries them in that order.
// Comparing after the slashes are stripped makes "host/" and "host" a single candidate. The list
// is empty when neither address is set.
QStringList XtreamClient::candidateBases(const IptvSource& source) {
    QStringList bases;
    for (const std::optional<QString>& value : {source.serverUrl(), source.alternateServerUrl()}) {
        if (!value || value->trimmed().isEmpty()) continue;
        const QString base = normalizeBase(value->trimmed());
        if (!bases.contains(base)) bases.append(base);
    }
    return bases;
}

QUrl XtreamClient::playerApi(const QString& base, const QString& username, const QString& password,
                             const QList<std::pair<QString, QString>>& query) {
    QUrl url(base + QStringLiteral("/player_api.php"));
    QList<std::pair<QString, QString>> items{{QStringLiteral("username"), username},
                                             {QStringLiteral("password"), password}};
    for (const auto& [key, value] : query) {
        // A key already present is overwritten where it stands, so no key appears twice. A query
        // that names username replaces the source's value and keeps first place.
        auto it = std::find_if(items.begin(), items.end(), [&](const auto& p) { return p.first == key; });
        if (it != items.end())
            it->second = value;
        else
            items.append({key, value});
    }
    // Every reserved character is encoded, the blank as "+".
    QString encoded;
    for (const auto& [key, value] : items) {
        if (!encoded.isEmpty()) encoded += u'&';
        // The blank is left out of the encoding so that it can become "+" afterwards. A real plus
        // sign is already "%2B" by then: "a b+c" turns into "a+b%2Bc".
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' +
                   QString::fromLatin1(QUrl::toPercentEncoding(value, " ")).replace(u' ', u'+');
    }
    // The text is percent-encoded already. DecodedMode would encode its percent signs a second
    // time and turn "%2B" into "%252B".
    url.setQuery(encoded, QUrl::StrictMode);
    return url;
}

// Takes the player API URL and swaps the file name in its path, so the login query is built in one
// place. An address passed in wins over the source's own, and missing values become empty text
// instead of an error.
QString XtreamClient::xmltvUrl(const IptvSource& source, const std::optional<QString>& serverUrl) {
    const QString base = normalizeBase(serverUrl.value_or(source.serverUrl().value_or(QString())));
    QUrl url = playerApi(base, source.username().value_or(QString()), source.password().value_or(QString()));
    url.setPath(url.path().replace(QStringLiteral("player_api.php"), QStringLiteral("xmltv.php")));
    return url.toString(QUrl::FullyEncoded);
}

// The first address carries no login, the second has it in the query. Only the main server address
// is used, never the alternate.
QStringList XtreamClient::epgCandidateUrls(const IptvSource& source) {
    const QString base = normalizeBase(source.serverUrl().value_or(QString()));
    return {base + QStringLiteral("/epgZip.xml"), xmltvUrl(source, base)};
}

// UTF-8 is tried first whatever the header declares, because valid UTF-8 is rarely anything else.
// The declared charset counts only once that fails, and Latin-1 is the last resort since it has a
// character for every byte.
QString XtreamClient::responseText(const QByteArray& body, const std::optional<QString>& contentType) {
    // Stateless makes a sequence cut off at the end of the body count as an error, instead of
    // being held back for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError()) return text;
    std::optional<QStringDecoder::Encoding> declared;
    if (contentType) {
        const qsizetype at = contentType->indexOf(QStringLiteral("charset="), 0, Qt::CaseInsensitive);
        if (at >= 0) {
            // Eight is the length of "charset=". The name ends at the next semicolon and loses its
            // quotes, so a value like "iso-8859-1" in quotes is still recognised. An unknown name
            // leaves declared empty and Latin-1 applies.
            QString name = contentType->mid(at + 8).section(u';', 0, 0).trimmed();
            name.remove(u'"');
            declared = QStringDecoder::encodingForName(name.toLatin1().constData());
        }
    }
    const QStringDecoder::Encoding encoding = declared.value_or(QStringDecoder::Latin1);
    // The bytes have already failed as UTF-8, so a header that insists on it is an error; reading
    // them as Latin-1 would yield garbled names. A lone byte E9 with no charset declared does
    // become "é".
    if (encoding == QStringDecoder::Utf8 || encoding == QStringDecoder::System)
        throw ZelvError(QStringLiteral("FormatException: Invalid UTF-8 byte"));
    QStringDecoder decoder(encoding);
    return decoder.decode(body);
}

// Tries each candidate address in turn and returns on the first that accepts the login. A failed
// attempt only leaves its message in lastFailure, so the final error names the last address's
// problem and not the earlier ones.
QCoro::Task<XtreamAuthResult> XtreamClient::authenticate(IptvSource source) {
    registerCredentials(source);
    const QStringList bases = candidateBases(source);
    std::optional<QString> lastFailure;
    for (const QString& base : bases) {
        try {
            // Thrown inside the try, so missing credentials are recorded like any other failed
            // attempt and no request is sent.
            if (!source.username() || !source.password())
                throw ZelvError(QStringLiteral("Xtream source needs a user name and a password"));
            HttpRequest request = HttpRequest::get(playerApi(base, *source.username(), *source.password()));
            request.context = request.context.withLabel(QStringLiteral("xtream-auth"));
            const HttpFullResponse response = co_await sendAndRead(m_http, request, kApiBodyCap);
            if (response.head.statusCode >= 400) {
                lastFailure =
                    QStringLiteral("Exception: Xtream auth failed (%1)").arg(response.head.statusCode);
                continue;
            }
            const QString text = responseText(response.body, response.head.headers.value(u"content-type"));
            // The answer is encoded again as UTF-8, so payloadJson has one encoding whatever
            // charset the server used.
            const QByteArray utf8 = text.toUtf8();
            const JsonDocument doc = JsonDocument::parse(utf8);
            const JsonValue root = doc.root();
            if (!root.isObject()) {
                lastFailure = QStringLiteral("Exception: Unexpected Xtream auth payload");
                continue;
            }
            // Only an explicit yes logs in: 0, false, any other value or no user_info is refused.
            const JsonValue auth = root.toObject().value("user_info").toObject().value("auth");
            // Accepts true, the number 1 and the text "1" with blanks around it. Texts such as
            // "true" or "yes" are refused, so this test is narrower than truthy and must not be
            // replaced by it.
            const bool accepted = (auth.isBool() && auth.toBool()) ||
                                  (auth.isNumber() && auth.toDouble() == 1.0) ||
                                  (auth.isString() && auth.toString().trimmed() == u"1");
            if (!accepted) {
                lastFailure = QStringLiteral("Exception: Xtream credentials rejected");
                continue;
            }
            XtreamAuthResult result;
            // The address that answered, in normalised form. Callers put it into a copy of the
            // source for the requests that follow.
            result.resolvedServerUrl = base;
            result.payloadJson = utf8;
            co_return result;
        } catch (const ZelvError& e) {
            // A standard exception ends this attempt only, and the loop moves on to the next
            // address.
            lastFailure = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            lastFailure = QString::fromUtf8(e.what());
        }
    }
    // With no address configured the loop never runs, and the message ends in "null".
    throw ZelvError(QStringLiteral("Xtream auth failed: ") + lastFailure.value_or(QStringLiteral("null")));
}

// ---- Lists ----

QString XtreamClient::streamsAction(IptvCategoryKind kind) {
    switch (kind) {
    case IptvCategoryKind::live:
        return QStringLiteral("get_live_streams");
    case IptvCategoryKind::vod:
        return QStringLiteral("get_vod_streams");
    case IptvCategoryKind::series:
        // The series action has no "_streams" ending like the other two, so the names cannot be
        // formed from the kind.
        return QStringLiteral("get_series");
    }
    return {};
}

// Sends one request to the source's main address without trying the alternate. It throws when that
// address is absent or the status is 400 or above, so an error page is never returned as a list.
QCoro::Task<QByteArray> XtreamClient::getListBody(IptvSource source, QString action,
                                                  QList<std::pair<QString, QString>> extraQuery) {
    registerCredentials(source);
    QList<std::pair<QString, QString>> query{{QStringLiteral("action"), action}};
    query.append(extraQuery);
    HttpRequest request =
        HttpRequest::get(playerApi(normalizeBase(serverOf(source)), source.username().value_or(QString()),
                                   source.password().value_or(QString()), query));
    request.context = request.context.withLabel(QStringLiteral("xtream-") + action);
    // Lists are read under a cap of their own, separate from the one used for the login answer.
    HttpFullResponse response = co_await sendAndRead(m_http, request, m_listBodyCap);
    if (response.head.statusCode >= 400)
        throw ZelvError(QStringLiteral("Xtream %1 failed (%2)").arg(action).arg(response.head.statusCode));
    // A member of a local is not moved implicitly on return. Without the explicit move a body as
    // large as a whole catalogue would be copied.
    co_return std::move(response.body);
}

QCoro::Task<QList<IptvCategory>> XtreamClient::getCategories(IptvSource source, IptvCategoryKind kind) {
    QByteArray body = co_await getListBody(source, categoriesAction(kind), {});
    // The body is moved into the work item, so it is not copied and must not be used here
    // afterwards.
    const QList<XtreamRow> rows = co_await zelvCompute(
        [body = std::move(body)] { return objectRowsOf(body); }, QStringLiteral("xtream-cats"));
    QList<IptvCategory> out;
    for (const XtreamRow& text : rows) {
        const JsonDocument doc = JsonDocument::parse(text);
        const JsonObject row = doc.root().toObject();
        const QString id = textOr(row.value("category_id"), QString());
        // Rows find their category by id, so an entry without one is of no use. Null needs its own
        // test because textOr replaces absent members only.
        if (id.isEmpty() || row.value("category_id").isNull()) continue;
        IptvCategory::Fields f;
        f.id = id;
        f.name = textOr(row.value("category_name"), QStringLiteral("Category"));
        f.kind = kind;
        if (!row.value("parent_id").isMissingOrNull()) f.parentId = row.value("parent_id").textForm();
        f.sourceId = source.id();
        f.isAdult = truthyAdultFlag(row.value("is_adult"));
        // Runs once all fields are filled and before the category is built from them, so the
        // category takes the bounded values.
        outside::boundServerCategory(f, QStringLiteral("Category"));
        out.append(IptvCategory(std::move(f)));
    }
    co_return out;
}

QCoro::Task<QList<XtreamRow>> XtreamClient::getStreams(IptvSource source, QString categoryId,
                                                       IptvCategoryKind kind) {
    QList<std::pair<QString, QString>> extra;
    // An empty category id leaves the filter out and asks for the complete list of that kind.
    if (!categoryId.isEmpty()) extra.append({QStringLiteral("category_id"), categoryId});
    QByteArray body = co_await getListBody(source, streamsAction(kind), extra);
    co_return co_await zelvCompute([body = std::move(body)] { return objectRowsOf(body); },
                                   QStringLiteral("xtream-list"));
}

QCoro::Task<QList<LiveChannelRow>> XtreamClient::loadCategoryLivePacked(IptvSource source,
                                                                        IptvCategory category) {
    const QList<XtreamRow> rows = co_await getStreams(source, category.id(), IptvCategoryKind::live);
    // The map holds just the category asked for. A row that names another category id falls back
    // to its own category_name.
    const XtreamCategoryNames names{{category.id(), category.name()}};
    QSet<QString> adult;
    if (category.isAdult()) adult.insert(category.id());
    QList<LiveChannelRow> out;
    SliceWatch watch;
    for (const XtreamRow& text : rows) {
        const JsonDocument doc = JsonDocument::parse(text);
        if (auto row = packLiveSqlRow(source, doc.root().toObject(), names, adult))
            out.append(std::move(*row));
        // Awaited after each row, including dropped ones, so a long category does not hold the
        // loop for its whole length.
        co_await yieldUiIfDue(watch, QStringLiteral("xtream-live-pack"));
    }
    co_return out;
}

// The category's kind chooses both the request and the mapping. They must agree, since series rows
// are identified by series_id and the others by stream_id.
QCoro::Task<QList<MediaItem>> XtreamClient::loadCategoryStreams(IptvSource source, IptvCategory category) {
    const QList<XtreamRow> rows = co_await getStreams(source, category.id(), category.kind());
    const XtreamCategoryNames names{{category.id(), category.name()}};
    QSet<QString> adult;
    if (category.isAdult()) adult.insert(category.id());
    QList<MediaItem> out;
    SliceWatch watch;
    for (const XtreamRow& text : rows) {
        const JsonDocument doc = JsonDocument::parse(text);
        const JsonObject row = doc.root().toObject();
        std::optional<MediaItem> item;
        switch (category.kind()) {
        case IptvCategoryKind::series:
            item = mapSeries(source, row, names, adult);
            break;
        case IptvCategoryKind::vod:
            item = mapVod(source, row, names, adult);
            break;
        case IptvCategoryKind::live:
            item = mapLive(source, row, names, adult);
            break;
        }
        // Rows without an id map to nothing and are left out, so the result can be shorter than
        // the list received.
        if (item) out.append(std::move(*item));
        co_await yieldUiIfDue(watch, QStringLiteral("xtream-map-rows"));
    }
    co_return out;
}

// Logs in and fetches the three category lists with the guide address. Streams are not loaded
// here.
QCoro::Task<XtreamSyncResult> XtreamClient::syncCatalog(IptvSource source) {
    std::shared_ptr<HwndSyncTrace> trace = HwndSyncTrace::of(source.id());
    if (trace) trace->mark(QStringLiteral("syncCatalog-auth-start"));
    const XtreamAuthResult auth = co_await authenticate(source);
    if (trace) trace->mark(QStringLiteral("syncCatalog-auth-done"));
    IptvSource::Changes changes;
    changes.serverUrl = auth.resolvedServerUrl.trimmed();
    const IptvSource resolved = source.copyWith(changes);
    if (trace) trace->mark(QStringLiteral("syncCatalog-cats-start"));
    // The three lists are asked for at once; any failure fails the sync.
    QCoro::Task<QList<IptvCategory>> live = getCategories(resolved, IptvCategoryKind::live);
    QCoro::Task<QList<IptvCategory>> vod = getCategories(resolved, IptvCategoryKind::vod);
    QCoro::Task<QList<IptvCategory>> series = getCategories(resolved, IptvCategoryKind::series);
    // Each is awaited even after one failed, so no list is left running on its own.
    XtreamSyncResult result;
    // Keeps the first failure in the order the lists are awaited, not in the order they happened.
    // If live and series both fail, the live error is reported even when the series one came
    // earlier.
    std::exception_ptr failure;
    try {
        result.live = co_await std::move(live);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        result.vod = co_await std::move(vod);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    try {
        result.series = co_await std::move(series);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Rethrown only after all three tasks have been awaited. The lists that did succeed are
    // discarded with the result.
    if (failure) std::rethrow_exception(failure);
    if (trace)
        trace->mark(QStringLiteral("syncCatalog-cats-done"), QStringLiteral("live=%1 vod=%2 series=%3")
                                                                 .arg(result.live.size())
                                                                 .arg(result.vod.size())
                                                                 .arg(result.series.size()));
    if (trace) trace->mark(QStringLiteral("syncCatalog-done"));
    result.resolvedServerUrl = auth.resolvedServerUrl.trimmed();
    result.epgUrl = xmltvUrl(resolved, result.resolvedServerUrl);
    co_return result;
}

// ---- Row mappings ----

bool XtreamClient::truthy(const JsonValue& value) {
    // Any number but zero counts as yes, while text must be "1", "true" or "yes" in any case: the
    // number 2 is true, the text "2" is false. An absent member is false.
    if (value.isBool()) return value.toBool();
    if (value.isNumber()) return value.toDouble() != 0;
    const QString text = value.isMissing() ? QStringLiteral("null") : value.textForm().trimmed().toLower();
    return text == u"1" || text == u"true" || text == u"yes";
}

std::optional<LiveChannelRow> XtreamClient::packLiveSqlRow(const IptvSource& source, const JsonObject& row,
                                                           const XtreamCategoryNames& names,
                                                           const QSet<QString>& adultIds) {
    // Servers may send the id as a number or as text, and both end up as text here. A row without
    // one is dropped, since the row id and the play address are built from it.
    const QString streamId = textOr(row.value("stream_id"), QString());
    if (streamId.isEmpty()) return std::nullopt;
    LiveChannelRow out;
    // The source id is part of the row id, so stream 42 of source s1 becomes "xtream-live-s1-42"
    // and cannot clash with stream 42 of another source.
    out.id = QStringLiteral("xtream-live-") + source.id() + u'-' + streamId;
    out.sourceId = source.id();
    out.title = textOr(row.value("name"), QStringLiteral("Channel"));
    // Made from the server address, extension, type and stream id; the user name and password are
    // not passed in. A source without an address makes serverOf throw, which fails the whole load
    // instead of dropping the row.
    out.playUrl = xtreamStoredStreamUrl(serverOf(source),
                                        textOr(row.value("container_extension"), QStringLiteral("ts")),
                                        QStringLiteral("live"), streamId);
    out.origin = QStringLiteral("iptvXtream");
    out.thumbnailUrl = typedText(row, "stream_icon");
    out.groupName = categoryName(row, names, QStringLiteral("Live"));
    out.channelId = streamId;
    out.streamId = streamId;
    const JsonValue epg = row.value("epg_channel_id");
    if (!epg.isMissing()) {
        const QString trimmed = epg.textForm().trimmed();
        // Null and blank guide ids are left unset, so the channel does not carry an id that can
        // match nothing.
        if (!trimmed.isEmpty() && !epg.isNull()) out.epgChannelId = trimmed;
    }
    // Unreadable durations count as 0, and a channel that claims an archive then gets one day.
    // tv_archive 1 with "0" gives 1, while tv_archive 0 with "7" keeps 7.
    int64_t days = parseInteger(textOr(row.value("tv_archive_duration"), QStringLiteral("0"))).value_or(0);
    if (truthy(row.value("tv_archive")) && days <= 0) days = 1;
    out.catchupDays = days;
    out.isAdult = adultOf(row, adultIds) ? 1 : 0;
    outside::boundServerRow(out, QStringLiteral("Channel"));
    return out;
}

std::optional<MediaItem> XtreamClient::mapLive(const IptvSource& source, const JsonObject& row,
                                               const XtreamCategoryNames& names,
                                               const QSet<QString>& adultIds) {
    // Built from the packed row, so ids, addresses and bounded texts are the same whether a
    // channel is loaded as a row or as an item.
    const std::optional<LiveChannelRow> packed = packLiveSqlRow(source, row, names, adultIds);
    if (!packed) return std::nullopt;
    return MediaItem({.id = packed->id,
                      .title = packed->title,
                      .playUrl = packed->playUrl,
                      .kind = MediaKind::live,
                      .origin = MediaOrigin::iptvXtream,
                      .subtitle = packed->groupName,
                      .thumbnailUrl = packed->thumbnailUrl,
                      .group = packed->groupName,
                      .channelId = packed->channelId,
                      .streamId = packed->streamId,
                      .epgChannelId = packed->epgChannelId,
                      .catchupDays = packed->catchupDays,
                      .sourceId = source.id(),
                      .isAdult = packed->isAdult != 0});
}

std::optional<QString> XtreamClient::originalTitleFromRow(const JsonObject& row) {
    for (std::string_view key : {"o_name", "original_name", "original_title", "originalTitle"}) {
        const JsonValue v = row.value(key);
        // Only text that is not blank counts, so an empty o_name lets the next key be tried.
        if (v.isString() && !v.toString().trimmed().isEmpty()) return v.toString().trimmed();
    }
    const JsonValue info = row.value("info");
    // The nested object is searched with the same keys, and in turn its own info member, but only
    // after the row itself gave nothing.
    if (info.isObject()) return originalTitleFromRow(info.toObject());
    return std::nullopt;
}

std::optional<int64_t> XtreamClient::tmdbIdFromRow(const JsonObject& row,
                                                   const std::optional<QString>& title) {
    ExternalTmdbTexts texts;
    texts.title = title;
    // An id on the row itself is preferred to a nested one. movie_data is consulted only when info
    // is absent, not when info is present without an id.
    if (auto id = ExternalIds::tmdbFromMap(row, texts)) return id;
    JsonValue nested = row.value("info");
    if (nested.isMissing()) nested = row.value("movie_data");
    if (nested.isObject()) return ExternalIds::tmdbFromMap(nested.toObject(), texts);
    return std::nullopt;
}

std::optional<int64_t> XtreamClient::yearFromRow(const JsonValue& value) {
    const QString text = value.isMissing() ? QStringLiteral("null") : value.textForm().trimmed();
    if (text.isEmpty() || text == u"null") return std::nullopt;
    // Reads the first four characters, so "2019-05-01" and "2019" both give 2019. A text such as
    // "05/2019" gives none, because "05/2" is not an integer.
    return parseInteger(text.left(4));
}

std::optional<MediaItem> XtreamClient::mapVod(const IptvSource& source, const JsonObject& row,
                                              const XtreamCategoryNames& names,
                                              const QSet<QString>& adultIds) {
    const QString streamId = textOr(row.value("stream_id"), QString());
    if (streamId.isEmpty()) return std::nullopt;
    const QString title = textOr(row.value("name"), QStringLiteral("Movie"));
    const QString group = categoryName(row, names, QStringLiteral("Movies"));
    std::optional<QString> art = typedText(row, "stream_icon");
    // The cover replaces only an absent stream_icon. A null icon is present, so that film stays
    // without a picture.
    if (row.value("stream_icon").isMissing()) art = typedText(row, "cover");
    // Here the year must be an integer as a whole, so "2019-05-01" gives none, unlike in
    // mapSeries. An unreadable rating such as "N/A" is left unset and does not drop the film.
    MediaItem::Data d{.id = QStringLiteral("xtream-vod-") + source.id() + u'-' + streamId,
                      .title = title,
                      .playUrl = xtreamStoredStreamUrl(
                          serverOf(source), textOr(row.value("container_extension"), QStringLiteral("mp4")),
                          QStringLiteral("movie"), streamId),
                      .kind = MediaKind::vod,
                      .origin = MediaOrigin::iptvXtream,
                      .subtitle = group,
                      .thumbnailUrl = art,
                      .posterUrl = art,
                      .group = group,
                      .streamId = streamId,
                      .sourceId = source.id(),
                      .tmdbId = tmdbIdFromRow(row, title),
                      .imdbId = ExternalIds::imdbFromMap(row, title),
                      .rating = numberOf<double>(row.value("rating"), parseReal),
                      .year = numberOf<int64_t>(row.value("year"), parseInteger),
                      .isAdult = adultOf(row, adultIds),
                      .originalTitle = originalTitleFromRow(row)};
    outside::boundServerItem(d, QStringLiteral("Movie"));
    return MediaItem(std::move(d));
}

std::optional<MediaItem> XtreamClient::mapSeries(const IptvSource& source, const JsonObject& row,
                                                 const XtreamCategoryNames& names,
                                                 const QSet<QString>& adultIds) {
    // Series are identified by series_id, which is later stored in the streamId field of the item.
    const QString seriesId = textOr(row.value("series_id"), QString());
    if (seriesId.isEmpty()) return std::nullopt;
    const QString title = textOr(row.value("name"), QStringLiteral("Series"));
    const QString group = categoryName(row, names, QStringLiteral("Series"));
    // Collects the subtitle in a fixed order and leaves out what the row lacks. Three seasons, the
    // genre Drama and the group Top give "Series · 3 seasons · Drama · Top".
    QStringList parts{QStringLiteral("Series")};
    const JsonValue seasons = row.value("seasons");
    // Counted only when the server sends the seasons as an array; an empty one still adds "0
    // seasons".
    if (seasons.isArray()) {
        const qsizetype n = seasons.toArray().size();
        parts.append(QString::number(n) + (n == 1 ? QStringLiteral(" season") : QStringLiteral(" seasons")));
    }
    if (const std::optional<QString> genre = typedText(row, "genre"); genre && !genre->trimmed().isEmpty())
        parts.append(genre->trimmed());
    parts.append(group);
    JsonValue yearValue = row.value("year");
    // The release dates are tried only when year is absent. A year that is present but blank ends
    // the search and the item gets none.
    if (yearValue.isMissing()) yearValue = row.value("releaseDate");
    if (yearValue.isMissing()) yearValue = row.value("releasedate");
    // playUrl stays empty, as the row describes the series and gives nothing to play.
    MediaItem::Data d{.id = QStringLiteral("xtream-series-") + source.id() + u'-' + seriesId,
                      .title = title,
                      .playUrl = QString(),
                      .kind = MediaKind::series,
                      .origin = MediaOrigin::iptvXtream,
                      .subtitle = parts.join(QStringLiteral(" \u00b7 ")),
                      .thumbnailUrl = typedText(row, "cover"),
                      .group = group,
                      .streamId = seriesId,
                      .sourceId = source.id(),
                      .tmdbId = tmdbIdFromRow(row, title),
                      .year = yearFromRow(yearValue),
                      .isAdult = adultOf(row, adultIds),
                      .originalTitle = originalTitleFromRow(row)};
    outside::boundServerItem(d, QStringLiteral("Series"));
    return MediaItem(std::move(d));
}

} // namespace zelv
