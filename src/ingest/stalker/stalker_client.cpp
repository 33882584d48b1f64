#include "ingest/stalker/stalker_client.h"

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/async/slice_watch.h"
#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/log_redactor.h"
#include "ingest/parental/adult_content.h"
#include "ingest/plans/vod_variant_index.h"
#include "ingest/rules/outside_text.h"
#include "ingest/xtream/xtream_client.h"
#include "models/iptv/stalker_mac.h"
#include "models/series_episode.h"
#include "models/series_season.h"
#include "storage/vod/vod_catalog_db.h"

#include <QRegularExpression>
#include <QUrl>

namespace zelv {

namespace {

constexpr auto kUserAgent =
    "Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 "
    "stbapp ver: 2 rev: 250 Safari/533.3";
const QStringList kApiPaths{QStringLiteral("server/load.php"), QStringLiteral("portal.php"),
                            QStringLiteral("stalker_portal/server/load.php")};

QString text(const JsonValue& v) {
    return v.isMissing() ? QString() : v.textForm().trimmed();
}

std::optional<QString> firstNonEmpty(const JsonObject& row, std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys) {
        const QString t =
            row.value(k).isMissing() ? QStringLiteral("null") : row.value(k).textForm().trimmed();
        if (!t.isEmpty() && t != u"null") return t;
    }
    return std::nullopt;
}

bool rowAdult(const JsonObject& row) {
    return truthyAdultFlag(row.value("censored")) || truthyAdultFlag(row.value("adult")) ||
           truthyAdultFlag(row.value("is_adult"));
}

std::optional<int64_t> intOf(const JsonValue& v) {
    bool ok = false;
    const qlonglong n = text(v).toLongLong(&ok);
    return ok ? std::optional<int64_t>(n) : std::nullopt;
}

QString encodeQuery(const StalkerParams& params) {
    QString out;
    for (const auto& [k, v] : params) {
        if (!out.isEmpty()) out += u'&';
        out += QString::fromLatin1(QUrl::toPercentEncoding(k, " ")).replace(u' ', u'+') + u'=' +
               QString::fromLatin1(QUrl::toPercentEncoding(v, " ")).replace(u' ', u'+');
    }
    return out;
}

QUrl urlOf(const QString& base, const QString& path, const StalkerParams& params) {
    QUrl url(base + path);
    url.setQuery(encodeQuery(params), QUrl::StrictMode);
    return url;
}

// Printable ASCII without the characters that would split a cookie or a header.
bool fitsHeader(const QString& value) {
    for (QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == u';' || c == u',') return false;
    }
    return true;
}

QString actionOf(const StalkerParams& params) {
    for (const auto& [k, v] : params)
        if (k == u"action") return v;
    return QStringLiteral("request");
}

JsonValue jsOf(const JsonDocument& doc) {
    return doc.root().toObject().value("js");
}

} // namespace

StalkerClient::StalkerClient(HttpClientPtr httpClient, const Clock* clock)
    : m_http(std::move(httpClient)), m_clock(clock ? clock : &Clock::system()) {
    if (!m_http) throw ZelvError(QStringLiteral("StalkerClient needs the HTTP client of its scope"));
}

QString StalkerClient::normalizeMac(const QString& text) {
    return zelv::normalizeMac(text);
}

QString StalkerClient::normalizePortal(const QString& text) {
    return XtreamClient::normalizeBase(text.trimmed());
}

QStringList StalkerClient::candidateBases(const QString& portalUrl) {
    const QString p = normalizePortal(portalUrl);
    if (p.endsWith(QStringLiteral("/c"))) return {p + u'/', p.chopped(2) + u'/'};
    return {p + u'/', p + QStringLiteral("/c/")};
}

HttpHeaders StalkerClient::headers(const QString& mac, const QString& portalUrl,
                                   const std::optional<QString>& serial, const QString& token) {
    static const QRegularExpression macForm(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$"));
    if (!macForm.match(mac).hasMatch()) throw ZelvError(invalidMacMessage());
    const QString sn = serial.value_or(QString()).trimmed();
    if (!fitsHeader(sn))
        throw ZelvError(
            QStringLiteral("The serial number may hold only printable ASCII characters without ; or ,"));
    if (!fitsHeader(token)) throw ZelvError(QStringLiteral("The portal sent a token that cannot be used"));
    HttpHeaders h;
    h.add(QStringLiteral("User-Agent"), QString::fromLatin1(kUserAgent));
    h.add(QStringLiteral("Accept"), QStringLiteral("*/*"));
    h.add(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    h.add(QStringLiteral("X-User-Agent"), QStringLiteral("Model: MAG250; Link: WiFi"));
    h.add(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    QString cookie = QStringLiteral("mac=") + QString::fromLatin1(QUrl::toPercentEncoding(mac)) +
                     QStringLiteral("; stb_lang=en; timezone=Europe%2FParis");
    if (!sn.isEmpty()) cookie += QStringLiteral("; sn=") + sn;
    h.add(QStringLiteral("Cookie"), cookie);
    QString referer = normalizePortal(portalUrl);
    if (referer.endsWith(QStringLiteral("/c"))) referer.chop(2);
    h.add(QStringLiteral("Referer"), referer + QStringLiteral("/c/"));
    return h;
}

// ---- Sessions ----

QCoro::Task<> StalkerClient::authenticate(IptvSource source) {
    co_await session(std::move(source));
}

QCoro::Task<StalkerSession> StalkerClient::session(IptvSource source) {
    const QString portal = source.serverUrl().value_or(QString()).trimmed();
    if (portal.isEmpty()) throw ZelvError(QStringLiteral("Portal URL is missing"));
    const QString mac = normalizeMac(source.username().value_or(QString()));
    std::optional<QString> serial = source.password().value_or(QString()).trimmed();
    if (serial->isEmpty()) serial.reset();
    LogRedactor::instance().registerSecret(mac);
    LogRedactor::instance().registerSecret(serial);
    headers(mac, portal, serial); // a serial that cannot go into a cookie fails before any request
    const QString key = normalizePortal(portal) + u'|' + mac;
    if (auto it = m_sessions.constFind(key); it != m_sessions.constEnd() && it->expiresAt > m_clock->now())
        co_return it->session;
    // One handshake at a time per portal and MAC: later callers await the running one.
    if (!m_opening.contains(key))
        m_opening.insert(key, SharedTask<StalkerSession>(openSession(key, portal, mac, serial)));
    const SharedTask<StalkerSession> opening = m_opening.value(key);
    try {
        StalkerSession s = co_await opening;
        if (m_opening.value(key).isCompleted()) m_opening.remove(key);
        co_return s;
    } catch (...) {
        if (m_opening.value(key).isCompleted()) m_opening.remove(key);
        throw;
    }
}

QCoro::Task<StalkerSession> StalkerClient::openSession(QString key, QString portal, QString mac,
                                                       std::optional<QString> serial) {
    auto established = [&](const QString& token, const QString& base, const QString& path) {
        LogRedactor::instance().registerSecret(token);
        StalkerSession s{token, base, path, portal, mac, serial};
        m_sessions.insert(key, CachedSession{s, m_clock->now().addSeconds(kSessionLifetime.count())});
        return s;
    };
    if (auto known = m_paths.constFind(key); known != m_paths.constEnd()) {
        const PathEntry entry = *known;
        if (std::optional<QString> token =
                co_await tryHandshake(entry.apiPath, entry.base, mac, portal, serial)) {
            StalkerSession s = established(*token, entry.base, entry.apiPath);
            co_await ensureProfile(s);
            co_return s;
        }
        m_paths.remove(key);
        m_sessions.remove(key);
    }
    std::optional<QString> lastError;
    for (const QString& base : candidateBases(portal)) {
        for (const QString& path : kApiPaths) {
            std::optional<QString> token;
            try {
                token = co_await tryHandshake(path, base, mac, portal, serial);
            } catch (const ZelvError& e) {
                lastError = e.message();
                if (e.message().contains(QStringLiteral("rate limited"))) throw;
                continue;
            } catch (const std::exception& e) {
                lastError = QString::fromUtf8(e.what());
                continue;
            }
            if (!token) continue;
            m_paths.insert(key, PathEntry{path, base});
            StalkerSession s = established(*token, base, path);
            co_await ensureProfile(s);
            co_return s;
        }
    }
    throw ZelvError(QStringLiteral("Stalker handshake failed") +
                    (lastError ? QStringLiteral(": ") + *lastError : QString()));
}

QCoro::Task<std::optional<QString>> StalkerClient::tryHandshake(QString apiPath, QString base, QString mac,
                                                                QString portal,
                                                                std::optional<QString> serial) {
    ++m_handshakes;
    HttpRequest request =
        HttpRequest::get(urlOf(base, apiPath,
                               {{QStringLiteral("type"), QStringLiteral("stb")},
                                {QStringLiteral("action"), QStringLiteral("handshake")},
                                {QStringLiteral("prehash"), QStringLiteral("0")},
                                {QStringLiteral("token"), QString()},
                                {QStringLiteral("JsHttpRequest"), QStringLiteral("1-xml")}}),
                         headers(mac, portal, serial));
    request.totalTimeout = std::chrono::milliseconds(12000);
    request.context = request.context.withLabel(QStringLiteral("stalker-handshake"));
    const HttpFullResponse response = co_await sendAndRead(m_http, request, XtreamClient::kApiBodyCap);
    if (response.head.statusCode == 429)
        throw ZelvError(QStringLiteral("Portal rate limited (429). Try again in a minute."));
    if (response.head.statusCode > 399) co_return std::nullopt;
    try {
        const QByteArray body =
            XtreamClient::responseText(response.body, response.head.headers.value(u"content-type")).toUtf8();
        const JsonDocument doc = JsonDocument::parse(body);
        const QString token = text(jsOf(doc).toObject().value("token"));
        if (token.isEmpty()) co_return std::nullopt;
        co_return token;
    } catch (const ZelvError&) {
        co_return std::nullopt;
    }
}

QCoro::Task<> StalkerClient::ensureProfile(StalkerSession session) {
    const StalkerParams params{
        {QStringLiteral("type"), QStringLiteral("stb")},
        {QStringLiteral("action"), QStringLiteral("get_profile")},
        {QStringLiteral("hd"), QStringLiteral("1")},
        {QStringLiteral("ver"),
         QStringLiteral(
             "ImageDescription: 0.2.18-r14-pub-250; ImageDate: Fri Jan 15 15:20:44 EET 2016; PORTAL "
             "version: 5.6.0; API Version: JS API version: 328; STB API version: 134; Player Engine "
             "version: 0x566")},
        {QStringLiteral("num_banks"), QStringLiteral("2")},
        {QStringLiteral("sn"), session.serial.value_or(QString())},
        {QStringLiteral("stb_type"), QStringLiteral("MAG250")},
        {QStringLiteral("image_version"), QStringLiteral("218")},
        {QStringLiteral("auth_second_step"), QStringLiteral("1")},
        {QStringLiteral("hw_version"), QStringLiteral("1.7-BD-00")},
        {QStringLiteral("hw_version_2"), QStringLiteral("1.7-BD-00")},
        {QStringLiteral("device_id"), QString()},
        {QStringLiteral("device_id2"), QString()},
        {QStringLiteral("signature"), QString()},
        {QStringLiteral("api_signature"), QStringLiteral("262")},
    };
    // The session stands whatever the portal answers.
    co_await portalFetch(std::move(session), params);
}

// ---- Requests ----

QCoro::Task<std::optional<QByteArray>> StalkerClient::sendOnce(QString method, QUrl url, HttpHeaders headers,
                                                               QByteArray body,
                                                               std::chrono::milliseconds timeout) {
    HttpRequest request = method == u"POST" ? HttpRequest::post(url, std::move(body), std::move(headers))
                                            : HttpRequest::get(url, std::move(headers));
    request.totalTimeout = timeout;
    request.context = request.context.withLabel(QStringLiteral("stalker"));
    const HttpFullResponse response = co_await sendAndRead(m_http, request, XtreamClient::kListBodyCap);
    if (response.head.statusCode >= 400) co_return std::nullopt;
    const QByteArray bodyText =
        XtreamClient::responseText(response.body, response.head.headers.value(u"content-type")).toUtf8();
    if (bodyText.contains("Authorization failed")) co_return std::nullopt;
    std::optional<JsonDocument> doc = JsonDocument::tryParse(bodyText.toStdString());
    if (!doc || !doc->root().isObject()) co_return std::nullopt;
    co_return bodyText;
}

QCoro::Task<std::optional<QByteArray>>
StalkerClient::portalFetch(StalkerSession session, StalkerParams params, std::chrono::milliseconds timeout) {
    try {
        StalkerParams query;
        for (const auto& p : params)
            if (p.first != u"JsHttpRequest") query.append(p);
        query.append({QStringLiteral("JsHttpRequest"), QStringLiteral("1-xml")});
        const QUrl url = urlOf(session.base, session.apiPath, query);
        const HttpHeaders h = headers(session.mac, session.portalUrl, session.serial, session.token);
        std::optional<QByteArray> answer;
        try {
            answer = co_await sendOnce(QStringLiteral("GET"), url, h, {}, timeout);
        } catch (const std::exception&) {
        }
        if (answer) co_return answer;
        co_return co_await sendOnce(QStringLiteral("POST"), url, h, encodeQuery(query).toUtf8(), timeout);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<QByteArray> StalkerClient::portalFetchRetry(StalkerSession session, StalkerParams params,
                                                        std::chrono::milliseconds timeout) {
    // A session re-opened since the caller took its copy holds the token the portal knows now.
    if (auto it = m_sessions.constFind(normalizePortal(session.portalUrl) + u'|' + session.mac);
        it != m_sessions.constEnd() && it->expiresAt > m_clock->now())
        session = it->session;
    if (std::optional<QByteArray> answer = co_await portalFetch(session, params, timeout)) co_return *answer;
    m_sessions.remove(normalizePortal(session.portalUrl) + u'|' + session.mac);
    IptvSource::Fields f;
    f.id = QStringLiteral("stalker-session");
    f.name = f.id;
    f.type = IptvSourceType::stalker;
    f.serverUrl = session.portalUrl;
    f.username = session.mac;
    f.password = session.serial;
    const StalkerSession fresh = co_await this->session(IptvSource(std::move(f)));
    if (std::optional<QByteArray> answer = co_await portalFetch(fresh, params, timeout)) co_return *answer;
    throw ZelvError(QStringLiteral("Stalker authorization failed for ") + actionOf(params));
}

// ---- Catalogue ----

namespace {

// The film fields of a catalogue row, as the portal sent them.
std::optional<MediaItem::Data> vodData(const IptvSource& source, const JsonObject& row,
                                       const QString& category, bool adult) {
    const QString id = text(row.value("id"));
    if (id.isEmpty()) return std::nullopt;
    QString title = text(row.value("name"));
    if (title.isEmpty()) title = QStringLiteral("Movie");
    const std::optional<QString> art = firstNonEmpty(row, {"screenshot_uri", "cover", "logo"});
    std::optional<double> rating;
    bool ok = false;
    const JsonValue r = row.value("rating_imdb").isMissing() ? row.value("rating") : row.value("rating_imdb");
    if (const double v = text(r).toDouble(&ok); ok && std::isfinite(v)) rating = v;
    MediaItem::Data d{.id = QStringLiteral("stalker-vod-") + source.id() + u'-' + id,
                      .title = title,
                      .playUrl = text(row.value("cmd")),
                      .kind = MediaKind::vod,
                      .origin = MediaOrigin::iptvStalker,
                      .subtitle = category,
                      .thumbnailUrl = art,
                      .posterUrl = art,
                      .group = category,
                      .streamId = id,
                      .sourceId = source.id(),
                      .rating = rating,
                      .year = intOf(row.value("year")),
                      .isAdult = adult || rowAdult(row)};
    return d;
}

} // namespace

std::optional<MediaItem> StalkerClient::mapVod(const IptvSource& source, const JsonObject& row,
                                               const QString& category, bool adult) {
    std::optional<MediaItem::Data> d = vodData(source, row, category, adult);
    if (!d) return std::nullopt;
    outside::boundServerItem(*d, QStringLiteral("Movie"));
    return MediaItem(std::move(*d));
}

std::optional<MediaItem> StalkerClient::mapSeries(const IptvSource& source, const JsonObject& row,
                                                  const QString& category, bool adult) {
    std::optional<MediaItem::Data> vod = vodData(source, row, category, adult);
    if (!vod) return std::nullopt;
    MediaItem::Data& d = *vod;
    d.id = QStringLiteral("stalker-series-") + source.id() + u'-' + *d.streamId;
    if (text(row.value("name")).isEmpty()) d.title = QStringLiteral("Series");
    d.playUrl = QString();
    d.kind = MediaKind::series;
    d.subtitle = QStringLiteral("Series \u00b7 ") + category;
    outside::boundServerItem(d, QStringLiteral("Series"));
    return MediaItem(std::move(d));
}

QCoro::Task<QList<IptvCategory>> StalkerClient::fetchCategories(StalkerSession session, IptvSource source,
                                                                QString type) {
    const QByteArray answer =
        co_await portalFetchRetry(session, {{QStringLiteral("type"), type},
                                            {QStringLiteral("action"), QStringLiteral("get_categories")}});
    const JsonDocument doc = JsonDocument::parse(answer);
    QList<IptvCategory> out;
    for (const JsonValue& v : jsOf(doc).toArray()) {
        if (!v.isObject()) continue;
        const JsonObject row = v.toObject();
        const QString id = text(row.value("id"));
        if (id.isEmpty() || id == u"*") continue;
        QString name = text(row.value("title"));
        if (name.isEmpty()) name = QStringLiteral("Category");
        IptvCategory::Fields f{.id = id,
                               .name = name,
                               .kind = type == u"vod" ? IptvCategoryKind::vod : IptvCategoryKind::series,
                               .sourceId = source.id(),
                               .isAdult = rowAdult(row)};
        outside::boundServerCategory(f, QStringLiteral("Category"));
        out.append(IptvCategory(std::move(f)));
    }
    co_return out;
}

QCoro::Task<QList<QByteArray>> StalkerClient::fetchOrderedList(StalkerSession session, QString categoryId,
                                                               QString type, bool strict) {
    QList<QByteArray> rows;
    for (int page = 1;; ++page) {
        if (rows.size() >= kPageStopRows) break;
        QByteArray answer;
        try {
            answer =
                co_await portalFetchRetry(session,
                                          {{QStringLiteral("type"), type},
                                           {QStringLiteral("action"), QStringLiteral("get_ordered_list")},
                                           {QStringLiteral("category"), categoryId},
                                           {QStringLiteral("page"), QString::number(page)},
                                           {QStringLiteral("p"), QString::number(page)}},
                                          std::chrono::milliseconds(25000));
        } catch (const std::exception&) {
            if (strict) throw;
            break;
        }
        const JsonDocument doc = JsonDocument::parse(answer);
        const JsonObject js = jsOf(doc).toObject();
        const JsonValue data = js.value("data");
        if (!data.isArray() || data.toArray().isEmpty()) break;
        for (const JsonValue& v : data.toArray()) {
            if (!v.isObject()) continue;
            const std::string t = v.toJsonText();
            rows.append(QByteArray(t.data(), qsizetype(t.size())));
        }
        const int64_t total =
            intOf(js.value("total_items")).value_or(intOf(js.value("results_num")).value_or(0));
        if (total >= 1 && rows.size() >= total) break;
        const int64_t pages =
            intOf(js.value("total_pages")).value_or(intOf(js.value("pages_count")).value_or(0));
        if (pages >= 1 && page >= pages) break;
    }
    co_return rows;
}

QCoro::Task<StalkerSyncResult> StalkerClient::syncCatalog(IptvSource source) {
    const StalkerSession s = co_await session(source);
    const QByteArray genres =
        co_await portalFetchRetry(s, {{QStringLiteral("type"), QStringLiteral("itv")},
                                      {QStringLiteral("action"), QStringLiteral("get_genres")}});
    const QByteArray channels =
        co_await portalFetchRetry(s,
                                  {{QStringLiteral("type"), QStringLiteral("itv")},
                                   {QStringLiteral("action"), QStringLiteral("get_all_channels")}},
                                  std::chrono::milliseconds(30000));
    StalkerSyncResult result;
    QHash<QString, QString> names;
    QSet<QString> adultGenres;
    const JsonDocument genreDoc = JsonDocument::parse(genres);
    for (const JsonValue& v : jsOf(genreDoc).toArray()) {
        if (!v.isObject()) continue;
        const JsonObject row = v.toObject();
        const QString id = text(row.value("id"));
        if (id.isEmpty() || id == u"*") continue;
        QString name = text(row.value("title"));
        if (name.isEmpty()) name = QStringLiteral("Other");
        const bool adult = rowAdult(row);
        if (adult) adultGenres.insert(id);
        IptvCategory::Fields f{.id = id,
                               .name = name,
                               .kind = IptvCategoryKind::live,
                               .sourceId = source.id(),
                               .isAdult = adult};
        outside::boundServerCategory(f, QStringLiteral("Other"));
        names.insert(id, f.name);
        result.liveCategories.append(IptvCategory(std::move(f)));
    }
    const JsonDocument channelDoc = JsonDocument::parse(channels);
    const JsonValue js = jsOf(channelDoc);
    const JsonArray rows = js.isObject() ? js.toObject().value("data").toArray() : js.toArray();
    SliceWatch watch;
    for (const JsonValue& v : rows) {
        if (!v.isObject()) continue;
        const JsonObject row = v.toObject();
        const QString id = text(row.value("id"));
        if (id.isEmpty()) continue;
        QString title = text(row.value("name"));
        if (title.isEmpty()) title = QStringLiteral("Channel");
        const QString genre = text(row.value("tv_genre_id"));
        const QString group = names.value(genre, QStringLiteral("Other"));
        MediaItem::Data d{.id = QStringLiteral("stalker-live-") + source.id() + u'-' + id,
                          .title = title,
                          .playUrl = text(row.value("cmd")),
                          .kind = MediaKind::live,
                          .origin = MediaOrigin::iptvStalker,
                          .subtitle = group,
                          .thumbnailUrl = firstNonEmpty(row, {"logo", "logo_url", "icon"}),
                          .group = group,
                          .channelId = id,
                          .streamId = id,
                          .epgChannelId = firstNonEmpty(row, {"xmltv_id", "epg_id"}),
                          .sourceId = source.id(),
                          .isAdult = rowAdult(row) || adultGenres.contains(genre)};
        outside::boundServerItem(d, QStringLiteral("Channel"));
        result.channels.append(MediaItem(std::move(d)));
        co_await yieldUiIfDue(watch, QStringLiteral("stalker-live-map"));
    }
    result.vodCategories = co_await fetchCategories(s, source, QStringLiteral("vod"));
    result.seriesCategories = co_await fetchCategories(s, source, QStringLiteral("series"));
    co_return result;
}

QCoro::Task<QList<MediaItem>> StalkerClient::loadCategoryStreams(IptvSource source, IptvCategory category) {
    if (category.kind() == IptvCategoryKind::live) co_return QList<MediaItem>{};
    const StalkerSession s = co_await session(source);
    const bool series = category.kind() == IptvCategoryKind::series;
    const QList<QByteArray> rows = co_await fetchOrderedList(
        s, category.id(), series ? QStringLiteral("series") : QStringLiteral("vod"), false);
    QList<MediaItem> out;
    SliceWatch watch;
    for (const QByteArray& t : rows) {
        const JsonDocument doc = JsonDocument::parse(t);
        const JsonObject row = doc.root().toObject();
        std::optional<MediaItem> item = series ? mapSeries(source, row, category.name(), category.isAdult())
                                               : mapVod(source, row, category.name(), category.isAdult());
        if (item) out.append(std::move(*item));
        co_await yieldUiIfDue(watch, QStringLiteral("stalker-category-map"));
    }
    co_return out;
}

QCoro::Task<VodIngestPlan> StalkerClient::fetchOnDemandCatalogPlan(IptvSource source) {
    const StalkerSession s = co_await session(source);
    QList<IptvCategory> categories = co_await fetchCategories(s, source, QStringLiteral("vod"));
    categories.append(co_await fetchCategories(s, source, QStringLiteral("series")));
    QList<VodCatalogRow> rows;
    QList<VodVariantRow> variants;
    SliceWatch watch;
    for (const IptvCategory& c : categories) {
        const bool series = c.kind() == IptvCategoryKind::series;
        const QList<QByteArray> list = co_await fetchOrderedList(
            s, c.id(), series ? QStringLiteral("series") : QStringLiteral("vod"), true);
        for (const QByteArray& t : list) {
            const JsonDocument doc = JsonDocument::parse(t);
            const JsonObject row = doc.root().toObject();
            std::optional<MediaItem> item = series ? mapSeries(source, row, c.name(), c.isAdult())
                                                   : mapVod(source, row, c.name(), c.isAdult());
            if (!item) continue;
            rows.append(VodCatalogDb::packItem(*item, source.id()));
            if (!item->isEpisode() && item->kind() != MediaKind::live)
                variants.append(VodVariantIndex::packRow(*item));
            co_await yieldUiIfDue(watch, QStringLiteral("stalker-pack"));
        }
    }
    co_return co_await vodIngestPlanFromVariantRowChunksInIsolate(std::move(rows), {std::move(variants)});
}

// ---- Links and series ----

QString StalkerClient::cleanStreamUrl(const QString& command, const QString& portalUrl) {
    static const QRegularExpression ffmpeg(QStringLiteral("^ffmpeg\\s+"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString url = command.trimmed();
    url.remove(ffmpeg);
    url = url.trimmed();
    if (url.contains(QStringLiteral("localhost")) || url.contains(QStringLiteral("127.0.0.1"))) {
        const QString host = QUrl(portalUrl).host();
        if (!host.isEmpty()) {
            static const QRegularExpression loopback(QStringLiteral("(localhost|127\\.0\\.0\\.1)(:\\d+)?"));
            url.replace(loopback, host);
        }
    }
    if (!url.startsWith(QStringLiteral("http://")) && !url.startsWith(QStringLiteral("https://")))
        throw ZelvError(QStringLiteral("Portal returned a non-HTTP stream: ") + url);
    return url;
}

QCoro::Task<QString> StalkerClient::createLink(IptvSource source, QString command,
                                               std::optional<int64_t> episode, bool live) {
    const QString cmd = command.trimmed();
    if (cmd.isEmpty())
        throw ZelvError(QStringLiteral("Stalker stream command is empty \u2014 re-sync the source"));
    const StalkerSession s = co_await session(source);
    const QByteArray answer = co_await portalFetchRetry(
        s, {{QStringLiteral("type"), live ? QStringLiteral("itv") : QStringLiteral("vod")},
            {QStringLiteral("action"), QStringLiteral("create_link")},
            {QStringLiteral("cmd"), cmd},
            {QStringLiteral("series"), QString::number(live ? 0 : episode.value_or(0))},
            {QStringLiteral("forced_storage"), QStringLiteral("0")},
            {QStringLiteral("disable_ad"), QStringLiteral("0")},
            {QStringLiteral("download"), QStringLiteral("0")},
            {QStringLiteral("force_ch_link_check"), QStringLiteral("0")}});
    const JsonDocument doc = JsonDocument::parse(answer);
    const QString link = text(jsOf(doc).toObject().value("cmd"));
    if (link.isEmpty()) throw ZelvError(QStringLiteral("No stream URL returned from portal"));
    co_return cleanStreamUrl(link, s.portalUrl);
}

QCoro::Task<SeriesInfo> StalkerClient::fetchSeriesInfo(IptvSource source, QString seriesId) {
    const StalkerSession s = co_await session(source);
    const QByteArray answer =
        co_await portalFetchRetry(s, {{QStringLiteral("type"), QStringLiteral("series")},
                                      {QStringLiteral("action"), QStringLiteral("get_ordered_list")},
                                      {QStringLiteral("movie_id"), seriesId.section(u':', 0, 0)},
                                      {QStringLiteral("page"), QStringLiteral("1")},
                                      {QStringLiteral("p"), QStringLiteral("1")}});
    const JsonDocument doc = JsonDocument::parse(answer);
    SeriesInfo::Data d;
    d.seriesId = seriesId;
    d.name = source.name();
    int64_t number = 0;
    for (const JsonValue& v : jsOf(doc).toObject().value("data").toArray()) {
        if (!v.isObject()) continue;
        const JsonObject row = v.toObject();
        ++number;
        const QString seasonId =
            row.value("id").isMissing() ? QString::number(number) : text(row.value("id"));
        QString name = text(row.value("name"));
        if (name.isEmpty()) name = QStringLiteral("Season %1").arg(number);
        outside::boundName(name, QStringLiteral("Season %1").arg(number));
        const QString cmd = text(row.value("cmd"));
        const std::optional<QString> cover =
            outside::safeArtworkUrl(firstNonEmpty(row, {"screenshot_uri", "cover", "logo"}), false);
        QList<SeriesEpisode> episodes;
        for (const JsonValue& e : row.value("series").toArray()) {
            const int64_t n = intOf(e).value_or(0);
            if (n < 1) continue;
            episodes.append(SeriesEpisode({.id = seasonId + u':' + QString::number(n),
                                           .episodeNumber = n,
                                           .seasonNumber = number,
                                           .title = QStringLiteral("Episode %1").arg(n),
                                           .containerExtension = QStringLiteral("ts"),
                                           .thumbnailUrl = cover,
                                           .playUrl = cmd}));
        }
        d.seasons.append(SeriesSeason(
            {.seasonNumber = number, .name = name, .posterUrl = cover, .episodes = std::move(episodes)}));
    }
    co_return SeriesInfo(std::move(d));
}

} // namespace zelv
