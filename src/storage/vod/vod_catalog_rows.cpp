// Row packing and unpacking of the on-demand catalogue.

#include "base/json.h"
#include "base/text.h"
#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "models/iptv/iptv_search_query.h"
#include "models/iptv/xtream_url.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_error.h"
#include "storage/vod/vod_catalog_db_p.h"

namespace zelv {

const char* const vod_sql::kColumns =
    "id, source_id, kind, origin, title, sort_title, play_url, subtitle, group_name, stream_id, "
    "thumbnail_url, "
    "poster_url, backdrop_url, year, rating, popularity, tmdb_id, imdb_id, anilist_id, tvdb_id, details_id, "
    "series_id, server_item_id, is_adult, sync_generation, extras_json";
const char* const vod_sql::kItemColumns =
    "i.id, i.source_id, i.kind, i.origin, i.title, i.sort_title, i.play_url, i.subtitle, i.group_name, "
    "i.stream_id, "
    "i.thumbnail_url, i.poster_url, i.backdrop_url, i.year, i.rating, i.popularity, i.tmdb_id, i.imdb_id, "
    "i.anilist_id, i.tvdb_id, i.details_id, i.series_id, i.server_item_id, i.is_adult, i.sync_generation, "
    "i.extras_json";

namespace {

[[noreturn]] void wrongType(const SqliteStatement& st, int column, const char* expected) {
    throw SqliteError::typeMismatch(u"vod_items." + st.columnName(column) + u": expected " +
                                    QString::fromLatin1(expected));
}

QString reqText(const SqliteStatement& st, int c) {
    const SqliteType t = st.columnType(c);
    if (t == SqliteType::Null) return QString();
    if (t != SqliteType::Text) wrongType(st, c, "text");
    return st.columnText(c);
}

std::optional<QString> optText(const SqliteStatement& st, int c) {
    const SqliteType t = st.columnType(c);
    if (t == SqliteType::Null) return std::nullopt;
    if (t != SqliteType::Text) wrongType(st, c, "text");
    return st.columnText(c);
}

std::optional<int64_t> optInt(const SqliteStatement& st, int c) {
    const SqliteType t = st.columnType(c);
    if (t == SqliteType::Null) return std::nullopt;
    if (t == SqliteType::Integer) return st.columnInt(c);
    if (t == SqliteType::Real) return int64_t(st.columnDouble(c));
    wrongType(st, c, "number");
}

std::optional<double> optReal(const SqliteStatement& st, int c) {
    const SqliteType t = st.columnType(c);
    if (t == SqliteType::Null) return std::nullopt;
    if (t == SqliteType::Integer || t == SqliteType::Real) return st.columnDouble(c);
    wrongType(st, c, "number");
}

bool isAbsentOrEmpty(const std::optional<QString>& s) {
    return !s || s->isEmpty();
}

} // namespace

VodCatalogRow vod_sql::readRow(const SqliteStatement& st, int f) {
    VodCatalogRow r;
    r.id = reqText(st, f + 0);
    r.sourceId = reqText(st, f + 1);
    r.kind = reqText(st, f + 2);
    r.origin = reqText(st, f + 3);
    r.title = reqText(st, f + 4);
    r.sortTitle = reqText(st, f + 5);
    r.playUrl = reqText(st, f + 6);
    r.subtitle = optText(st, f + 7);
    r.groupName = optText(st, f + 8);
    r.streamId = optText(st, f + 9);
    r.thumbnailUrl = optText(st, f + 10);
    r.posterUrl = optText(st, f + 11);
    r.backdropUrl = optText(st, f + 12);
    r.year = optInt(st, f + 13);
    r.rating = optReal(st, f + 14);
    r.popularity = optReal(st, f + 15);
    r.tmdbId = optInt(st, f + 16);
    r.imdbId = optText(st, f + 17);
    r.anilistId = optInt(st, f + 18);
    r.tvdbId = optInt(st, f + 19);
    r.detailsId = optText(st, f + 20);
    r.seriesId = optText(st, f + 21);
    r.serverItemId = optText(st, f + 22);
    r.isAdult = optInt(st, f + 23).value_or(0);
    r.syncGeneration = optInt(st, f + 24);
    r.extrasJson = optText(st, f + 25);
    return r;
}

void vod_sql::bindRow(SqliteStatement& st, const VodCatalogRow& r) {
    st.bind(1, r.id)
        .bind(2, r.sourceId)
        .bind(3, r.kind)
        .bind(4, r.origin)
        .bind(5, r.title)
        .bind(6, r.sortTitle);
    st.bind(7, r.playUrl)
        .bind(8, r.subtitle)
        .bind(9, r.groupName)
        .bind(10, r.streamId)
        .bind(11, r.thumbnailUrl);
    st.bind(12, r.posterUrl)
        .bind(13, r.backdropUrl)
        .bind(14, r.year)
        .bind(15, r.rating)
        .bind(16, r.popularity);
    st.bind(17, r.tmdbId).bind(18, r.imdbId).bind(19, r.anilistId).bind(20, r.tvdbId).bind(21, r.detailsId);
    st.bind(22, r.seriesId)
        .bind(23, r.serverItemId)
        .bind(24, r.isAdult)
        .bind(25, r.syncGeneration.value_or(0));
    st.bind(26, r.extrasJson);
}

QList<VodCatalogRow> vod_sql::selectRows(SqliteDb& db, const QString& sql, const QList<SqliteValue>& values) {
    const QByteArray utf8 = sql.toUtf8();
    auto st = db.prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
    st.bindAll(values);
    QList<VodCatalogRow> rows;
    while (st.step())
        rows.append(readRow(st));
    return rows;
}

namespace {

// Every column but the id; an upsert keeps the row's rowid (its place in insertion order).
constexpr const char* kUpsertSet =
    "source_id = excluded.source_id, kind = excluded.kind, origin = excluded.origin, title = excluded.title, "
    "sort_title = excluded.sort_title, play_url = excluded.play_url, subtitle = excluded.subtitle, "
    "group_name = excluded.group_name, stream_id = excluded.stream_id, thumbnail_url = "
    "excluded.thumbnail_url, "
    "poster_url = excluded.poster_url, backdrop_url = excluded.backdrop_url, year = excluded.year, "
    "rating = excluded.rating, popularity = excluded.popularity, tmdb_id = excluded.tmdb_id, "
    "imdb_id = excluded.imdb_id, anilist_id = excluded.anilist_id, tvdb_id = excluded.tvdb_id, "
    "details_id = excluded.details_id, series_id = excluded.series_id, server_item_id = "
    "excluded.server_item_id, "
    "is_adult = excluded.is_adult, sync_generation = excluded.sync_generation, extras_json = "
    "excluded.extras_json";

const std::string& insertSql() {
    static const std::string sql = std::string("INSERT INTO vod_items (") + vod_sql::kColumns +
                                   ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
                                   "ON CONFLICT(id) DO UPDATE SET " +
                                   kUpsertSet;
    return sql;
}

const std::string& insertStagedSql() {
    static const std::string sql = std::string("INSERT INTO vod_items_staging (") + vod_sql::kColumns +
                                   ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
                                   "ON CONFLICT(sync_generation, id) DO UPDATE SET " +
                                   kUpsertSet;
    return sql;
}

void insertWith(SqliteDb& db, const std::string& sql, const QList<VodCatalogRow>& rows,
                std::optional<int64_t> generation = std::nullopt) {
    auto st = db.prepare(sql);
    for (const VodCatalogRow& r : rows) {
        vod_sql::bindRow(st, r);
        if (generation) st.bind(25, *generation); // the generation column
        st.run();
        st.reset();
    }
}

class ExtrasWriter {
public:
    void text(std::string_view key, const std::optional<QString>& v) {
        if (isAbsentOrEmpty(v)) return;
        begin(key).value(*v);
    }
    void list(std::string_view key, const QStringList& v) {
        if (v.isEmpty()) return;
        begin(key).value(v);
    }
    void integer(std::string_view key, const std::optional<int64_t>& v) {
        if (v) begin(key).value(*v);
    }
    void real(std::string_view key, const std::optional<double>& v) {
        if (v) begin(key).value(*v);
    }
    template <typename T> void objects(std::string_view key, const QList<T>& v) {
        if (v.isEmpty()) return;
        begin(key).beginArray();
        for (const T& e : v)
            e.writeJson(m_w);
        m_w.endArray();
    }
    void headers(std::string_view key, const HeaderMap& h) {
        if (h.isEmpty()) return;
        begin(key).beginObject();
        for (const auto& [name, value] : h)
            m_w.field(name.toStdString(), value);
        m_w.endObject();
    }
    std::optional<QString> finish() {
        if (!m_any) return std::nullopt;
        m_w.endObject();
        return QString::fromUtf8(m_w.text().data(), qsizetype(m_w.text().size()));
    }

private:
    JsonWriter& begin(std::string_view key) {
        if (!m_any) m_w.beginObject();
        m_any = true;
        return m_w.key(key);
    }
    JsonWriter m_w;
    bool m_any = false;
};

std::optional<QString> extrasText(const JsonObject& x, std::string_view key) {
    return x.optString(key);
}

QStringList extrasList(const JsonObject& x, std::string_view key) {
    QStringList out;
    const JsonValue v = x.value(key);
    if (!v.isArray()) return out;
    const JsonArray arr = v.toArray();
    for (const JsonValue& e : arr)
        out.append(e.textForm());
    return out;
}

template <typename T> QList<T> extrasObjects(const JsonObject& x, std::string_view key) {
    QList<T> out;
    const JsonValue v = x.value(key);
    if (!v.isArray()) return out;
    const JsonArray arr = v.toArray();
    for (const JsonValue& e : arr) {
        if (!e.isObject()) continue;
        const JsonObject o = e.toObject();
        try {
            out.append(T::fromJson(o));
        } catch (const JsonFormatError&) {
            // One unreadable element is skipped; the item loads.
        }
    }
    return out;
}

} // namespace

void VodCatalogDb::insertRows(SqliteDb& db, const QList<VodCatalogRow>& rows) {
    insertWith(db, insertSql(), rows);
}

void VodCatalogDb::insertRows(SqliteDb& db, const QList<VodCatalogRow>& rows, int64_t generation,
                              const std::function<void(qsizetype)>& inserted) {
    auto st = db.prepare(insertSql());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        vod_sql::bindRow(st, rows.at(i));
        st.bind(25, generation); // the generation column
        st.run();
        st.reset();
        if (inserted && ((i + 1) % kInsertSlice == 0 || i + 1 == rows.size())) inserted(i + 1);
    }
}

void VodCatalogDb::insertStagedRows(SqliteDb& db, const QList<VodCatalogRow>& rows,
                                    std::optional<int64_t> generation) {
    insertWith(db, insertStagedSql(), rows, generation);
}

VodCatalogRow VodCatalogDb::packItem(const MediaItem& item, const std::optional<QString>& fallbackSourceId) {
    VodCatalogRow r;
    r.id = item.id();
    const QString ownSource = text::trim(item.sourceId().value_or(QString()));
    r.sourceId = !ownSource.isEmpty() ? ownSource : fallbackSourceId.value_or(QString());
    r.kind = toName(item.kind());
    r.origin = toName(item.origin());
    r.title = item.title();
    r.sortTitle = IptvSearchQuery::rankTitle(item);
    r.playUrl = item.playUrl();
    r.subtitle = item.subtitle();
    r.groupName = item.group();
    r.streamId = item.streamId();
    r.thumbnailUrl = item.thumbnailUrl();
    r.posterUrl = item.posterUrl();
    r.backdropUrl = item.backdropUrl();
    r.year = item.year();
    r.rating = item.rating();
    r.popularity = item.popularity();
    r.tmdbId = item.tmdbId();
    r.imdbId = item.imdbId();
    r.anilistId = item.anilistId();
    r.tvdbId = item.tvdbId();
    r.detailsId = item.detailsId();
    r.seriesId = item.seriesId();
    r.serverItemId = item.serverItemId();
    r.isAdult = item.isAdult() ? 1 : 0;

    ExtrasWriter x;
    x.text("plot", item.plot());
    x.list("genres", item.genres());
    x.text("simklId", item.simklId());
    if (item.duration()) x.integer("durationMs", durationToMillis(*item.duration()));
    x.integer("seasonNumber", item.seasonNumber());
    x.integer("episodeNumber", item.episodeNumber());
    x.text("channelId", item.channelId());
    x.text("channelName", item.channelName());
    x.text("epgChannelId", item.epgChannelId());
    x.list("audioLanguages", item.audioLanguages());
    x.list("subtitleLanguages", item.subtitleLanguages());
    x.objects("subtitles", item.subtitles());
    x.objects("audioTracks", item.audioTracks());
    x.headers("httpHeaders", item.httpHeaders());
    x.objects("segments", item.segments());
    x.text("trailerUrl", item.trailerUrl());
    x.text("contentRating", item.contentRating());
    x.text("studio", item.studio());
    x.text("originalTitle", item.originalTitle());
    x.text("releaseDate", item.releaseDate());
    x.list("tags", item.tags());
    x.text("resolution", item.resolution());
    x.text("videoCodec", item.videoCodec());
    x.text("audioCodec", item.audioCodec());
    x.text("hdr", item.hdr());
    x.text("torrentFile", item.torrentFile());
    if (item.updatedAt()) x.text("updatedAt", item.updatedAt()->toIsoString());
    x.real("popularity", item.popularity());
    r.extrasJson = x.finish();
    return r;
}

MediaItem VodCatalogDb::itemFromRow(const VodCatalogRow& row) {
    std::optional<JsonDocument> doc;
    JsonObject x;
    if (row.extrasJson && !row.extrasJson->isEmpty()) {
        const QByteArray utf8 = row.extrasJson->toUtf8();
        doc = JsonDocument::tryParse(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (doc && doc->root().isObject()) x = doc->root().toObject();
    }
    MediaItem::Data d;
    d.id = row.id;
    d.title = row.title;
    if (auto o = mediaOriginFromName(row.origin))
        d.origin = *o;
    else
        d.origin = row.origin.isEmpty() ? MediaOrigin::iptvXtream : MediaOrigin::url;
    // The catalogue holds films and series only: any other kind reads as a film.
    d.kind = row.kind == u"series" ? MediaKind::series : MediaKind::vod;
    d.playUrl = d.origin == MediaOrigin::iptvXtream ? stripXtreamCredentials(row.playUrl) : row.playUrl;
    if (!row.sourceId.isEmpty()) d.sourceId = row.sourceId;
    d.serverItemId = text::trimmedOrNull(row.serverItemId);
    d.subtitle = row.subtitle;
    d.thumbnailUrl = row.thumbnailUrl;
    d.posterUrl = row.posterUrl;
    d.backdropUrl = row.backdropUrl;
    d.group = row.groupName;
    d.streamId = row.streamId;
    d.detailsId = row.detailsId;
    d.imdbId = row.imdbId;
    d.seriesId = row.seriesId;
    d.tmdbId = row.tmdbId;
    d.anilistId = row.anilistId;
    d.tvdbId = row.tvdbId;
    d.year = row.year;
    d.rating = row.rating;
    d.popularity = row.popularity ? row.popularity : x.optDouble("popularity");
    d.isAdult = row.isAdult != 0;
    if (auto ms = x.optInt("durationMs")) d.duration = millisToDuration(*ms);
    d.seasonNumber = x.optInt("seasonNumber");
    d.episodeNumber = x.optInt("episodeNumber");
    d.genres = extrasList(x, "genres");
    d.audioLanguages = extrasList(x, "audioLanguages");
    d.subtitleLanguages = extrasList(x, "subtitleLanguages");
    d.tags = extrasList(x, "tags");
    d.subtitles = extrasObjects<ExternalSubtitle>(x, "subtitles");
    d.audioTracks = extrasObjects<ExternalAudio>(x, "audioTracks");
    // The writer stores segments; reading them back keeps the round trip whole.
    d.segments = extrasObjects<MediaSegment>(x, "segments");
    if (const JsonValue h = x.value("httpHeaders"); h.isObject()) {
        const JsonObject ho = h.toObject();
        for (const auto& m : ho.members())
            d.httpHeaders.insert(QString::fromUtf8(m.key.data(), qsizetype(m.key.size())),
                                 m.value.textForm());
    }
    if (const JsonValue u = x.value("updatedAt"); !u.isMissingOrNull())
        d.updatedAt = DateTime::parse(u.textForm());
    d.plot = extrasText(x, "plot");
    d.simklId = extrasText(x, "simklId");
    d.channelId = extrasText(x, "channelId");
    d.channelName = extrasText(x, "channelName");
    d.epgChannelId = extrasText(x, "epgChannelId");
    d.trailerUrl = extrasText(x, "trailerUrl");
    d.contentRating = extrasText(x, "contentRating");
    d.studio = extrasText(x, "studio");
    d.originalTitle = extrasText(x, "originalTitle");
    d.releaseDate = extrasText(x, "releaseDate");
    d.resolution = extrasText(x, "resolution");
    d.videoCodec = extrasText(x, "videoCodec");
    d.audioCodec = extrasText(x, "audioCodec");
    d.hdr = extrasText(x, "hdr");
    d.torrentFile = extrasText(x, "torrentFile");
    return MediaItem(std::move(d));
}

QCoro::Task<QList<MediaItem>> VodCatalogDb::itemsFromRowsYielding(QList<VodCatalogRow> rows) {
    if (rows.isEmpty()) co_return QList<MediaItem>();
    if (rows.size() < 64) {
        QList<MediaItem> out;
        out.reserve(rows.size());
        for (const auto& r : rows)
            out.append(itemFromRow(r));
        co_return out;
    }
    UiStallWatchdog::PhaseScope phase(QStringLiteral("vod-row-decode"));
    co_return co_await mapYielding(
        std::move(rows), [](const VodCatalogRow& r) { return itemFromRow(r); },
        QStringLiteral("vod-row-decode"));
}

QCoro::Task<QList<VodCatalogRow>> VodCatalogDb::buildRows(QList<MediaItem> items,
                                                          std::optional<QString> fallbackSourceId,
                                                          std::optional<QString> groupName) {
    QList<VodCatalogRow> rows;
    rows.reserve(items.size());
    SliceWatch watch;
    for (const MediaItem& item : items) {
        if (item.kind() != MediaKind::vod && item.kind() != MediaKind::series) continue;
        VodCatalogRow row =
            packItem(groupName ? item.copyWith({.group = *groupName}) : item, fallbackSourceId);
        rows.append(std::move(row));
        if (isSliceCheckpoint(rows.size() - 1, kDefaultSliceCheckMask))
            co_await yieldUiIfDue(watch, QStringLiteral("vod-build-rows"));
    }
    co_return rows;
}

} // namespace zelv
