// Film and series details and the short programme guide of XtreamClient, loaded on demand.

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "ingest/rules/outside_text.h"
#include "ingest/xtream/xtream_client.h"
#include "models/series_episode.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

constexpr qsizetype kOffLoopChars = 65536;

QString textOr(const JsonValue& v, const QString& fallback) {
    return v.isMissingOrNull() ? fallback : v.textForm();
}

std::optional<int64_t> integerText(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<int64_t>(v) : std::nullopt;
}

std::optional<double> realText(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::optional<QString> firstElementText(const JsonValue& list) {
    if (!list.isArray() || list.toArray().isEmpty()) return std::nullopt;
    return list.toArray().at(0).textForm();
}

// Decodes large answers off the loop.
template <typename F> QCoro::Task<std::invoke_result_t<F&>> decodeMaybeOffLoop(qsizetype size, F parse) {
    if (size < kOffLoopChars) co_return parse();
    co_return co_await zelvCompute(std::move(parse), QStringLiteral("xtream-details"));
}

int richness(const EpgProgram& p) {
    return (p.hasArchive() ? 4 : 0) + (p.description() && !p.description()->trimmed().isEmpty() ? 2 : 0) +
           (p.imageUrl() && !p.imageUrl()->isEmpty() ? 1 : 0);
}

void sortByStart(QList<EpgProgram>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const EpgProgram& a, const EpgProgram& b) { return a.start() < b.start(); });
}

} // namespace

QCoro::Task<std::optional<QByteArray>> XtreamClient::getApiText(IptvSource source,
                                                                QList<std::pair<QString, QString>> query,
                                                                bool serverErrorsThrow,
                                                                RequestContext context) {
    HttpRequest request = HttpRequest::get(playerApi(normalizeBase(source.serverUrl().value_or(QString())),
                                                     source.username().value_or(QString()),
                                                     source.password().value_or(QString()), query));
    request.context = context.withLabel(QStringLiteral("xtream-") + query.value(0).second);
    const HttpFullResponse response = co_await sendAndRead(m_http, request, kApiBodyCap);
    if (serverErrorsThrow && response.head.statusCode >= 500)
        throw HttpException(
            QStringLiteral("Xtream %1 failed (%2)").arg(query.value(0).second).arg(response.head.statusCode));
    if (response.head.statusCode >= 400) co_return std::nullopt;
    co_return responseText(response.body, response.head.headers.value(u"content-type")).toUtf8();
}

// ---- Films ----

std::optional<XtreamVodInfo> XtreamClient::parseVodInfo(const QByteArray& json) {
    const JsonDocument doc = JsonDocument::parse(json);
    if (!doc.root().isObject()) return std::nullopt;
    const JsonObject root = doc.root().toObject();
    const JsonObject info = root.value("info").toObject();
    const JsonObject movie = root.value("movie_data").toObject();
    XtreamVodInfo out;
    out.tmdbId = tmdbIdFromRow(info, std::nullopt);
    if (!out.tmdbId) out.tmdbId = tmdbIdFromRow(movie, std::nullopt);
    out.plot = info.optString("plot");
    if (!info.contains("plot")) out.plot = info.optString("description");
    static const QRegularExpression genreSplit(QStringLiteral("[,|/]"));
    for (const QString& part : textOr(info.value("genre"), QString()).split(genreSplit)) {
        if (!part.trimmed().isEmpty()) out.genres.append(part.trimmed());
    }
    JsonValue released = info.value("releasedate");
    if (released.isMissing()) released = info.value("releaseDate");
    out.year = integerText(textOr(released, QString()).section(u'-', 0, 0));
    if (!out.year) out.year = integerText(textOr(info.value("year"), QString()));
    out.rating = realText(textOr(info.value("rating"), QString()));
    out.posterUrl = info.optString("movie_image");
    if (!out.posterUrl) out.posterUrl = info.optString("cover_big");
    out.backdropUrl = firstElementText(info.value("backdrop_path"));
    out.youtubeTrailer = info.optString("youtube_trailer");
    if (auto secs = integerText(textOr(info.value("duration_secs"), QString())))
        out.duration = Duration(*secs * 1000000);
    JsonValue cast = info.value("cast");
    if (cast.isMissing()) cast = info.value("actors");
    int64_t order = 0;
    for (const QString& name : textOr(cast, QString()).split(u',')) {
        if (name.trimmed().isEmpty()) continue;
        if (out.cast.size() == 20) break;
        out.cast.append(CastMember({.name = name.trimmed(), .order = order}));
    }
    (void)info.optString("name"); // must be text when present
    outside::boundDescription(out.plot);
    for (QString& genre : out.genres)
        outside::boundText(genre, outside::kMaxNameLength);
    out.posterUrl = outside::safeArtworkUrl(out.posterUrl, false);
    out.backdropUrl = outside::safeArtworkUrl(out.backdropUrl, false);
    return out;
}

QCoro::Task<std::optional<XtreamVodInfo>> XtreamClient::fetchVodInfo(IptvSource source, QString streamId,
                                                                     RequestContext context) {
    std::optional<QByteArray> text = co_await getApiText(
        source,
        {{QStringLiteral("action"), QStringLiteral("get_vod_info")}, {QStringLiteral("vod_id"), streamId}},
        false, context);
    if (!text) co_return std::nullopt;
    const qsizetype size = text->size();
    co_return co_await decodeMaybeOffLoop(size, [text = std::move(*text)] { return parseVodInfo(text); });
}

MediaItem XtreamClient::applyVodInfo(const MediaItem& item, const XtreamVodInfo& info) {
    MediaItem::CopyWith c;
    c.tmdbId = info.tmdbId;
    c.plot = info.plot;
    if (!info.genres.isEmpty()) c.genres = info.genres;
    c.year = info.year;
    c.rating = info.rating;
    c.posterUrl = info.posterUrl;
    c.backdropUrl = info.backdropUrl;
    c.duration = info.duration;
    c.thumbnailUrl = info.posterUrl;
    if (info.tmdbId) c.detailsId = QStringLiteral("tmdb-movie-%1").arg(*info.tmdbId);
    return item.copyWith(c);
}

// ---- Series ----

SeriesInfo XtreamClient::parseSeriesInfo(const QByteArray& json, const QString& seriesId) {
    const JsonDocument doc = JsonDocument::parse(json);
    if (!doc.root().isObject()) throw ZelvError(QStringLiteral("Unexpected series info payload"));
    const JsonObject root = doc.root().toObject();
    const JsonObject info = root.value("info").toObject();
    SeriesInfo::Data d;
    d.seriesId = seriesId;
    d.name = textOr(info.value("name"), QStringLiteral("Series"));
    d.plot = info.optString("plot");
    d.coverUrl = info.optString("cover");
    d.genre = info.optString("genre");
    JsonValue release = info.value("releaseDate");
    if (release.isMissing()) release = info.value("releasedate");
    if (const QString r = textOr(release, QString()).trimmed(); !r.isEmpty()) d.releaseDate = r;
    d.rating = realText(textOr(info.value("rating"), QString()));
    d.backdropUrl = firstElementText(info.value("backdrop_path"));
    outside::boundName(d.name, QStringLiteral("Series"));
    outside::boundDescription(d.plot);
    outside::boundName(d.genre);
    d.coverUrl = outside::safeArtworkUrl(d.coverUrl, false);
    d.backdropUrl = outside::safeArtworkUrl(d.backdropUrl, false);

    struct SeasonMeta {
        QString name;
        std::optional<QString> cover;
    };
    QHash<int64_t, SeasonMeta> table;
    for (const JsonValue& s : root.value("seasons").toArray()) {
        if (!s.isObject()) continue;
        const JsonObject so = s.toObject();
        const int64_t n = integerText(textOr(so.value("season_number"), QStringLiteral("0"))).value_or(0);
        std::optional<QString> cover = so.optString("cover");
        if (!cover) cover = so.optString("cover_big");
        QString name = textOr(so.value("name"), QStringLiteral("Season %1").arg(n));
        outside::boundName(name, QStringLiteral("Season %1").arg(n));
        table.insert(n, {std::move(name), outside::safeArtworkUrl(cover, false)});
    }
    const JsonValue episodes = root.value("episodes");
    if (episodes.isObject()) {
        QList<std::pair<int64_t, JsonValue>> keys;
        const JsonObject byKey = episodes.toObject();
        for (const auto& member : byKey.members()) {
            const QString key = QString::fromUtf8(member.key.data(), qsizetype(member.key.size()));
            keys.append({integerText(key).value_or(0), member.value});
        }
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [number, list] : keys) {
            if (!list.isArray()) continue;
            QList<SeriesEpisode> eps;
            for (const JsonValue& e : list.toArray()) {
                if (!e.isObject()) continue;
                const JsonObject eo = e.toObject();
                const QString id = textOr(eo.value("id"), QString());
                if (id.isEmpty()) continue;
                const JsonObject ei = eo.value("info").toObject();
                SeriesEpisode::Data ed;
                ed.id = id;
                ed.seasonNumber = number;
                ed.episodeNumber =
                    integerText(textOr(eo.value("episode_num"), QStringLiteral("0"))).value_or(0);
                ed.title = textOr(eo.value("title"), QStringLiteral("Episode"));
                ed.containerExtension = textOr(eo.value("container_extension"), QStringLiteral("mp4"));
                ed.plot = ei.optString("plot");
                ed.thumbnailUrl = outside::safeArtworkUrl(ei.optString("movie_image"), false);
                outside::boundName(ed.title, QStringLiteral("Episode"));
                outside::boundDescription(ed.plot);
                const int64_t secs =
                    integerText(textOr(ei.value("duration_secs"), QStringLiteral("0"))).value_or(0);
                if (secs >= 1) ed.duration = Duration(secs * 1000000);
                for (std::string_view k :
                     {"releasedate", "releaseDate", "release_date", "air_date", "airdate"}) {
                    if (!ei.value(k).isMissing()) {
                        ed.airDate = SeriesEpisode::parseAirDate(ei.value(k));
                        break;
                    }
                    if (k == "airdate" && !eo.value("added").isMissing())
                        ed.airDate = SeriesEpisode::parseAirDate(eo.value("added"));
                }
                eps.append(SeriesEpisode(std::move(ed)));
            }
            std::stable_sort(eps.begin(), eps.end(), [](const SeriesEpisode& a, const SeriesEpisode& b) {
                return a.episodeNumber() < b.episodeNumber();
            });
            const auto meta = table.constFind(number);
            d.seasons.append(SeriesSeason(
                {.seasonNumber = number,
                 .name = meta != table.constEnd() ? meta->name : QStringLiteral("Season %1").arg(number),
                 .posterUrl = meta != table.constEnd() ? meta->cover : std::nullopt,
                 .episodes = std::move(eps)}));
        }
    }
    return SeriesInfo(std::move(d));
}

QCoro::Task<SeriesInfo> XtreamClient::fetchSeriesInfo(IptvSource source, QString seriesId) {
    HttpRequest request = HttpRequest::get(
        playerApi(normalizeBase(source.serverUrl().value_or(QString())),
                  source.username().value_or(QString()), source.password().value_or(QString()),
                  {{QStringLiteral("action"), QStringLiteral("get_series_info")},
                   {QStringLiteral("series_id"), seriesId}}));
    request.context = request.context.withLabel(QStringLiteral("xtream-get_series_info"));
    const HttpFullResponse response = co_await sendAndRead(m_http, request, kApiBodyCap);
    if (response.head.statusCode >= 400)
        throw ZelvError(QStringLiteral("Xtream series info failed (%1)").arg(response.head.statusCode));
    QByteArray text = responseText(response.body, response.head.headers.value(u"content-type")).toUtf8();
    const qsizetype size = text.size();
    co_return co_await decodeMaybeOffLoop(size, [text = std::move(text), seriesId = std::move(seriesId)] {
        return parseSeriesInfo(text, seriesId);
    });
}

// ---- Short guide ----

std::optional<DateTime> XtreamClient::parseEpgTime(const JsonValue& value) {
    if (value.isMissingOrNull()) return std::nullopt;
    auto fromNumber = [](int64_t n) {
        if (std::abs(n) > 8'640'000'000'000'000LL / 1000)
            throw ZelvError(QStringLiteral("Xtream guide time out of range"));
        return n <= 1'000'000'000'000LL ? DateTime::fromMillis(n * 1000, true)
                                        : DateTime::fromMillis(n, true);
    };
    if (value.isNumber()) return fromNumber(value.toInt());
    QString text = value.textForm().trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (auto n = integerText(text)) return fromNumber(*n);
    if (!text.contains(u'T')) {
        const qsizetype blank = text.indexOf(u' ');
        if (blank >= 0) text[blank] = u'T';
    }
    if (auto t = DateTime::parse(QString(text + u'Z'))) return t->toUtc();
    if (auto t = DateTime::parse(text)) return t->toUtc();
    return std::nullopt;
}

QString XtreamClient::decodeXtreamText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return trimmed;
    const auto decoded =
        QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || trimmed.toLatin1() != trimmed.toUtf8()) return trimmed;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString out = utf8.decode(*decoded);
    if (utf8.hasError()) return trimmed;
    return out.trimmed();
}

QList<EpgProgram> XtreamClient::parseEpgListings(const QByteArray& json, const QString& streamId) {
    const JsonDocument doc = JsonDocument::parse(json);
    QList<EpgProgram> out;
    const JsonValue listings = doc.root().toObject().value("epg_listings");
    if (!listings.isArray()) return out;
    for (const JsonValue& element : listings.toArray()) {
        if (!element.isObject()) continue;
        const JsonObject p = element.toObject();
        QString channel = textOr(p.value("channel_id"), QString()).trimmed();
        if (channel.isEmpty()) channel = streamId;
        const JsonValue startValue =
            p.value("start_timestamp").isMissingOrNull() ? p.value("start") : p.value("start_timestamp");
        const JsonValue endValue =
            p.value("stop_timestamp").isMissingOrNull() ? p.value("end") : p.value("stop_timestamp");
        std::optional<DateTime> start, end;
        try {
            start = parseEpgTime(startValue);
            end = parseEpgTime(endValue);
        } catch (const ZelvError& e) {
            ZelvLog::w(u"xtream", QStringLiteral("skipped a guide entry (%1)").arg(e.message()));
            continue;
        }
        if (!start || !end) continue;
        std::optional<QString> image;
        for (std::string_view k : {"stream_icon", "cover", "image", "movie_image"}) {
            const JsonValue v = p.value(k);
            if (v.isMissing()) continue;
            const QString t = v.textForm().trimmed();
            if (!t.isEmpty() && t.compare(u"null", Qt::CaseInsensitive) != 0) {
                image = t;
                break;
            }
        }
        QString title = decodeXtreamText(textOr(p.value("title"), QStringLiteral("Program")));
        outside::boundName(title, QStringLiteral("Program"));
        std::optional<QString> description = decodeXtreamText(textOr(p.value("description"), QString()));
        outside::boundDescription(description);
        out.append(EpgProgram({.channelId = channel,
                               .title = std::move(title),
                               .start = *start,
                               .end = *end,
                               .description = description.value_or(QString()),
                               .imageUrl = outside::safeArtworkUrl(image, false),
                               .catchupId = p.value("id").isMissingOrNull()
                                                ? std::nullopt
                                                : std::optional<QString>(p.value("id").textForm()),
                               .hasArchive = truthy(p.value("has_archive"))}));
    }
    sortByStart(out);
    return out;
}

QList<EpgProgram> XtreamClient::mergeEpgPrograms(const QList<EpgProgram>& primary,
                                                 const QList<EpgProgram>& secondary) {
    QList<EpgProgram> ordered;
    QHash<QString, qsizetype> at;
    auto add = [&](const EpgProgram& p) {
        const QString key = QString::number(p.start().millis()) + u'|' + p.title().toLower();
        auto it = at.constFind(key);
        if (it == at.constEnd()) {
            at.insert(key, ordered.size());
            ordered.append(p);
        } else if (richness(p) > richness(ordered[*it])) {
            ordered[*it] = p;
        }
    };
    for (const EpgProgram& p : secondary)
        add(p);
    for (const EpgProgram& p : primary)
        add(p);
    sortByStart(ordered);
    return ordered;
}

QCoro::Task<QList<EpgProgram>> XtreamClient::fetchChannelEpg(IptvSource source, bool archive,
                                                             QString streamId, RequestContext context) {
    auto listing = [this, source, context](QList<std::pair<QString, QString>> query) {
        return getApiText(source, std::move(query), true, context);
    };
    const std::optional<QByteArray> shortText =
        co_await listing({{QStringLiteral("action"), QStringLiteral("get_short_epg")},
                          {QStringLiteral("stream_id"), streamId},
                          {QStringLiteral("limit"), QStringLiteral("24")}});
    const QList<EpgProgram> shortList =
        shortText ? parseEpgListings(*shortText, streamId) : QList<EpgProgram>{};
    if (!archive && !shortList.isEmpty()) co_return shortList;
    const std::optional<QByteArray> tableText =
        co_await listing({{QStringLiteral("action"), QStringLiteral("get_simple_data_table")},
                          {QStringLiteral("stream_id"), streamId}});
    const QList<EpgProgram> table = tableText ? parseEpgListings(*tableText, streamId) : QList<EpgProgram>{};
    if (table.isEmpty()) co_return shortList;
    if (shortList.isEmpty()) co_return table;
    co_return mergeEpgPrograms(shortList, table);
}

} // namespace zelv
