// The custom catalogue reader: the document's facts and gate, its entries as rows and details,
// variants merged when they are one stream, seasons and episodes, sibling episodes.

#include "services/catalogs/custom_catalog_reader.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "base/regex.h"
#include "base/stable_hash.h"
#include "ingest/metadata/external_ids.h"
#include "ingest/parental/adult_content.h"
#include "ingest/playback/drm_detect.h"
#include "ingest/rules/outside_text.h"
#include "ingest/rules/vod_grouping.h"
#include "models/cast_member.h"
#include "models/catalog/catalog_playback_headers.h"
#include "models/episode_play_variant.h"
#include "models/series_episode.h"
#include "storage/vod/vod_catalog_db.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

using Keys = std::initializer_list<std::string_view>;

// The first key whose value is not null; a missing value when none has one.
JsonValue firstOf(const JsonObject& o, Keys keys, std::string_view* which = nullptr) {
    // A key that is there but null is passed over, so {"poster": null, "image": "x"} read with
    // both keys gives "x". The order of the keys is therefore their precedence. When no key has a
    // value, which is left untouched and stays an empty view at the callers.
    for (std::string_view k : keys) {
        const JsonValue v = o.value(k);
        if (!v.isMissingOrNull()) {
            if (which) *which = k;
            return v;
        }
    }
    return {};
}

// The text as it stands, blanks included. The key that matched goes along with the value, so
// json::optString learns which of the spellings was read.
std::optional<QString> readText(const JsonObject& o, Keys keys) {
    std::string_view key;
    const JsonValue v = firstOf(o, keys, &key);
    return json::optString(v, key);
}

// A text of blanks comes back as present but empty, not as missing. A value_or at the caller thus
// replaces an absent key but not a blank one; where blank must mean absent, filledText is the one
// to use.
std::optional<QString> trimmedText(const JsonObject& o, Keys keys) {
    std::optional<QString> t = readText(o, keys);
    if (t) *t = t->trimmed();
    return t;
}

// A trimmed text that is not empty.
std::optional<QString> filledText(const JsonObject& o, Keys keys) {
    std::optional<QString> t = trimmedText(o, keys);
    if (t && t->isEmpty()) return std::nullopt;
    return t;
}

// Only the first key with a value is converted. If that conversion gives nothing, the later keys
// are not tried.
std::optional<int64_t> number(const JsonObject& o, Keys keys) {
    std::string_view key;
    const JsonValue v = firstOf(o, keys, &key);
    return json::optInt(v, key);
}

std::optional<double> real(const JsonObject& o, Keys keys) {
    std::string_view key;
    const JsonValue v = firstOf(o, keys, &key);
    return json::optDouble(v, key);
}

// With none of the keys filled, the missing value itself goes to catalogStringListFromJson, so no
// caller tests for the key first.
QStringList textList(const JsonObject& o, Keys keys) {
    return catalogStringListFromJson(firstOf(o, keys));
}

// http or https with a host; a scan, not a URL parse: a document names hundreds of thousands.
bool isWebUrl(const QString& url) {
    qsizetype at = 0;
    if (url.startsWith(u"http://", Qt::CaseInsensitive))
        at = 7;
    else if (url.startsWith(u"https://", Qt::CaseInsensitive))
        at = 8;
    else
        return false;
    // The host ends at the path, query or fragment; user info and a port may stand around it.
    qsizetype end = at;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    QStringView authority = QStringView(url).mid(at, end - at);
    // The last @ is taken, so an @ inside the user info does not become part of the host.
    if (const qsizetype userEnd = authority.lastIndexOf(u'@'); userEnd >= 0)
        authority = authority.mid(userEnd + 1);
    // A bracketed IPv6 address has colons of its own, so it must leave before the port is cut at
    // the first colon. Only its length is looked at: "[]" is refused, "[::1]" passes.
    if (authority.startsWith(u'[')) return authority.size() > 2;
    if (const qsizetype colon = authority.indexOf(u':'); colon >= 0) authority = authority.left(colon);
    return !authority.isEmpty();
}

// Takes a JSON number or a text that reads as one, such as " 7.5 ". Other types and unreadable
// texts give nothing.
std::optional<double> finiteNumber(const JsonValue& v) {
    std::optional<double> d;
    if (v.isNumber()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        const double x = v.toString().trimmed().toDouble(&ok);
        if (ok) d = x;
    }
    // Qt reads "nan" and "inf" as valid doubles, so the ok flag alone would let them through to
    // the comparisons and the division of the popularity.
    if (d && (std::isnan(*d) || std::isinf(*d))) return std::nullopt;
    return d;
}

// Zero, negative numbers, texts with a fraction such as "12.5" and digits beyond 64 bits all give
// nothing, so the caller can go on to its next source of an id.
std::optional<int64_t> positiveInt(const JsonValue& v) {
    std::optional<int64_t> n;
    if (v.isNumber()) {
        n = v.toInt();
    } else if (v.isString()) {
        bool ok = false;
        const qlonglong x = v.toString().trimmed().toLongLong(&ok);
        if (ok) n = x;
    }
    if (n && *n > 0) return n;
    return std::nullopt;
}

// An explicit key wins. If its value is no positive integer, the search goes on with the entry's
// own id, where "anilist:123" and "anilist-123" both give 123.
std::optional<int64_t> anilistIdFrom(const JsonObject& entry, const QString& id) {
    if (const JsonValue v = firstOf(entry, {"anilistId", "anilist_id", "anilist"}); !v.isMissing())
        if (std::optional<int64_t> n = positiveInt(v)) return n;
    // Static, so the pattern is built once and not again for each entry of a large document.
    static const Regex pattern(u"^(?:anilist[-:])(\\d+)$", Regex::CaseInsensitive);
    if (const std::optional<RegexMatch> m = pattern.firstMatch(id.trimmed())) {
        // The pattern puts no bound on the count of digits; a number too large for 64 bits leaves
        // ok false and the entry without this id.
        bool ok = false;
        const qlonglong n = m->captured(1).toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// Upper case and surrounding blanks do not matter. A missing kind gives nothing here, and
// parseItem then takes the entry as a film (vod).
std::optional<MediaKind> kindOf(const JsonObject& entry) {
    const std::optional<QString> k = readText(entry, {"kind"});
    if (!k) return std::nullopt;
    return mediaKindFromName(k->trimmed().toLower());
}

// The ad tag: the first of the keys that is present decides; "ads" holds "vastUrl" or "vast".
std::optional<QString> vastUrlFrom(const JsonObject& o, bool allowEmpty) {
    JsonValue value;
    bool named = false;
    for (std::string_view k : {"vastUrl", "vast", "prerollUrl"}) {
        if (o.contains(k)) {
            value = o.value(k);
            named = true;
            break;
        }
    }
    // "ads" is looked at only when none of the direct keys stands in the object, and within it
    // "vastUrl" goes before "vast".
    if (!named) {
        const JsonValue ads = o.value("ads");
        if (!ads.isObject()) return std::nullopt;
        const JsonObject inner = ads.toObject();
        if (inner.contains("vastUrl"))
            value = inner.value("vastUrl");
        else if (inner.contains("vast"))
            value = inner.value("vast");
        else
            return std::nullopt;
    }
    if (value.isString()) {
        const QString url = value.toString().trimmed();
        if (isWebUrl(url)) return url;
    }
    return allowEmpty ? std::optional<QString>(QString()) : std::nullopt;
}

// The DRM kind travels as additional play headers, so rows and variants carry it without a field
// of their own.
HeaderMap withDrmHint(HeaderMap headers, const JsonObject& o) {
    if (const std::optional<DrmKind> kind = drmKindFromCatalogJson(o))
        headers = mergePlaybackHeaders(headers, drmHintHeadersFor(*kind));
    return headers;
}

// Rounded to the nearest millisecond and not cut off: 12.3456 seconds become 12346 ms.
Duration secondsToDuration(double seconds) {
    return millisToDuration(int64_t(std::llround(seconds * 1000.0)));
}

// The readers below catch the format error of one element, report it here with its position in the
// array, and go on with the next. One malformed element does not cost its whole list.
void logDropped(const char* what, qsizetype position, const std::exception& e) {
    logW(u"catalog", QStringLiteral("%1 %2 dropped: %3")
                         .arg(QLatin1String(what))
                         .arg(position)
                         .arg(QString::fromUtf8(e.what())));
}

// Anything but an array gives an empty list. Elements that are no objects, have no type or have an
// unknown type are passed over without a log line; only format errors are logged.
QList<MediaSegment> segmentsFromJson(const JsonValue& value) {
    QList<MediaSegment> out;
    if (!value.isArray()) return out;
    JsonValue e;
    qsizetype i = 0;
    // The counter moves in the loop's head, so elements skipped by continue count too and a logged
    // position is the one in the document.
    for (auto walk = value.walkArray(); walk.next(e); ++i) {
        if (!e.isObject()) continue;
        try {
            const JsonObject o = e.toObject();
            const std::optional<QString> type = readText(o, {"type"});
            if (!type) continue;
            const QString t = type->trimmed().toLower();
            MediaSegment::Fields f;
            if (t == u"intro" || t == u"opening")
                f.type = MediaSegmentType::intro;
            else if (t == u"recap")
                f.type = MediaSegmentType::recap;
            else if (t == u"credits" || t == u"outro" || t == u"endcredits")
                f.type = MediaSegmentType::credits;
            else if (t == u"preview")
                f.type = MediaSegmentType::preview;
            else
                continue;
            // Milliseconds win over seconds when both are given. With neither, the start keeps the
            // default of the fields.
            if (const std::optional<int64_t> ms = number(o, {"startMs"}))
                f.start = millisToDuration(*ms);
            else if (const std::optional<double> s = real(o, {"start"}))
                f.start = secondsToDuration(*s);
            // The end is read by its JSON type. A value that is there but is no number gives a
            // zero duration, while no value at all leaves the end as the fields had it.
            const JsonValue endMs = o.value("endMs");
            const JsonValue end = o.value("end");
            if (!endMs.isMissingOrNull()) {
                f.end = endMs.isNumber() ? millisToDuration(endMs.toInt()) : Duration(0);
            } else if (!end.isMissingOrNull()) {
                f.end = end.isNumber() ? secondsToDuration(end.toDouble()) : Duration(0);
            }
            // The default stands in for a missing source only; a source of blanks stays an empty
            // text.
            f.source = trimmedText(o, {"source"}).value_or(QStringLiteral("catalog"));
            f.confidence = real(o, {"confidence"});
            out.append(MediaSegment(std::move(f)));
        } catch (const JsonFormatError& err) {
            logDropped("segment", i, err);
        }
    }
    return out;
}

// An element is either a plain name or an object. Without an "order" of its own a person is placed
// by the position in the array, so a list of plain names keeps the document's order.
QList<CastMember> castFromJson(const JsonValue& value, bool allowLocal) {
    QList<CastMember> out;
    if (!value.isArray()) return out;
    JsonValue e;
    qsizetype i = 0;
    for (auto walk = value.walkArray(); walk.next(e); ++i) {
        try {
            CastMember::Data d;
            if (e.isString()) {
                d.name = e.toString().trimmed();
                d.order = i;
            } else if (e.isObject()) {
                const JsonObject o = e.toObject();
                d.name = trimmedText(o, {"name"}).value_or(QString());
                d.character = trimmedText(o, {"character", "role"});
                d.profileUrl = outside::safeArtworkUrl(trimmedText(o, {"profileUrl", "image"}), allowLocal);
                d.order = number(o, {"order"}).value_or(i);
                outside::boundName(d.character);
            } else {
                continue;
            }
            outside::boundName(d.name);
            // Tested after the trimming and bounding, so what is checked is the name as it would
            // be stored. A person without one is left out.
            if (d.name.isEmpty()) continue;
            out.append(CastMember(std::move(d)));
        } catch (const JsonFormatError& err) {
            logDropped("cast member", i, err);
        }
    }
    return out;
}

// Shared by subtitles and audio tracks. A Track needs a default constructor, a Fields type with a
// url, a static fromJson and url(); what is the word used in the log for a dropped one.
template <typename Track>
QList<Track> tracksFromJson(const JsonValue& value, bool allowLocal, const char* what) {
    QList<Track> out;
    if (!value.isArray()) return out;
    JsonValue e;
    qsizetype i = 0;
    for (auto walk = value.walkArray(); walk.next(e); ++i) {
        try {
            Track t;
            if (e.isString()) {
                const QString url = e.toString().trimmed();
                if (url.isEmpty()) continue;
                typename Track::Fields f;
                f.url = url;
                t = Track(std::move(f));
            } else if (e.isObject()) {
                t = Track::fromJson(e.toObject());
            } else {
                continue;
            }
            // The trimmed copy serves only the two tests below; the track is stored as it was
            // built.
            const QString url = t.url().trimmed();
            if (url.isEmpty()) continue;
            // A downloaded catalogue names no file of this device.
            if (!isWebUrl(url) && !allowLocal) continue;
            out.append(t);
        } catch (const JsonFormatError& err) {
            logDropped(what, i, err);
        }
    }
    return out;
}

} // namespace

std::optional<QString> catalogEpgUrlFromJson(const JsonObject& document) {
    for (std::string_view k :
         {"epgUrl", "epg_url", "xmltvUrl", "xmltv_url", "tvgUrl", "url-tvg", "x-tvg-url", "epg"}) {
        const JsonValue v = document.value(k);
        if (!v.isString()) continue;
        const QString t = v.toString().trimmed();
        if (!t.isEmpty()) return t;
    }
    return std::nullopt;
}

// A direct score of zero or more is taken as it is. Otherwise a rank is turned into its
// reciprocal, so that a better place gives a larger value: rank 1 gives 1.0, rank 4 gives 0.25.
std::optional<double> parseCatalogItemPopularity(const JsonObject& entry) {
    for (std::string_view k : {"popularity", "popular", "pop", "heat"}) {
        if (!entry.contains(k)) continue;
        if (const std::optional<double> d = finiteNumber(entry.value(k)); d && *d >= 0) return d;
    }
    for (std::string_view k : {"popularityRank", "popularity_rank", "popularRank"}) {
        if (!entry.contains(k)) continue;
        // Ranks below 1 are passed over, which also keeps zero out of the division.
        if (const std::optional<double> d = finiteNumber(entry.value(k)); d && *d >= 1) return 1.0 / *d;
    }
    return std::nullopt;
}

// Packs a result that was read without a plan: the packed rows leave the entries and go into the
// plan, the rest stays. parsePacked reaches the same shape while reading and so does not hold all
// the rows at once.
CustomCatalogParseResult packCustomCatalogVod(CustomCatalogParseResult result, const QString& sourceId) {
    auto [rest, plan] = splitAndPackVodItems(result.entries, sourceId);
    result.entries = std::move(rest);
    result.vodPlan = std::make_shared<VodIngestPlan>(std::move(plan));
    return result;
}

// The profile given here is the fallback for calls that bring none. Whether local paths are
// accepted is settled for the whole life of the reader.
CustomCatalogReader::CustomCatalogReader(std::optional<CatalogClientProfile> profile, bool allowLocalPaths)
    : m_profile(std::move(profile)), m_allowLocalPaths(allowLocalPaths) {}

// Must run before the first entry of a document is read: entryAllowed, the header inheritance and
// the id counters all work on the state set here.
void CustomCatalogReader::beginParse(QMap<QString, CatalogClientGate> gates,
                                     std::optional<CatalogClientProfile> profile,
                                     HeaderMap inheritPlayHeaders) {
    m_parseProfile = profile ? std::move(profile) : m_profile;
    m_gates = std::move(gates);
    m_inherit = std::move(inheritPlayHeaders);
    // The counters belong to one document. Kept over from the last one, they would give the same
    // entries new suffixes when the document is read again.
    m_idCounts.clear();
    m_episodeIdCounts.clear();
}

std::optional<QString> CustomCatalogReader::webOrLocalArt(const std::optional<QString>& url) const {
    return outside::safeArtworkUrl(url, m_allowLocalPaths);
}

// An empty address passes, because emptiness is a separate question that the callers settle
// themselves. Where local paths are allowed, any address passes; otherwise it must be a web
// address or a magnet link, whose prefix is 7 characters long.
bool CustomCatalogReader::playableUrl(const QString& url) const {
    if (url.isEmpty() || m_allowLocalPaths) return true;
    return isWebUrl(url) || url.left(7).toLower() == u"magnet:";
}

// An id for an entry that brings none, built only from facts in the document, so that the same
// entry gets the same id at the next load. A changed order or choice of the parts would change the
// derived ids, and anything stored under the old ones would no longer match.
QString CustomCatalogReader::derivedEntryId(const QString& sourceId, const std::optional<QString>& sourceKey,
                                            MediaKind kind, const QString& title,
                                            const std::optional<int64_t>& year) {
    StableIdHasher h;
    h.add(sourceId);
    // Missing values are added as empty texts, so that each part keeps its place in the sequence.
    h.add(sourceKey.value_or(QString()));
    h.add(toName(kind));
    h.add(title);
    h.add(year ? QString::number(*year) : QString());
    const uint64_t key = h.value();
    // Entries with equal facts share a key and are told apart by their order: the first keeps the
    // plain id, the next get -2, -3 and so on. A key of 0x1f gives "cat-000000000000001f", then
    // "cat-000000000000001f-2".
    const int n = ++m_idCounts[key];
    QString id = QStringLiteral("cat-") + QStringLiteral("%1").arg(key, 16, 16, QLatin1Char('0'));
    if (n > 1) id += u'-' + QString::number(n);
    return id;
}

// Only ids made up from season and episode numbers come through here. Two unnumbered episodes in
// season 1 of "show" become "show-s1e0" and "show-s1e0-2"; ids given by the document are neither
// counted nor changed.
QString CustomCatalogReader::uniqueEpisodeId(const QString& id) {
    const int n = ++m_episodeIdCounts[id];
    return n > 1 ? id + u'-' + QString::number(n) : id;
}

// Three tests, each of which can refuse: the gate of the named source, the gate in the object
// itself, and the torrent capability for the address. Callers that do not know the address yet
// pass none and ask again for each variant.
bool CustomCatalogReader::entryAllowed(const JsonObject& object, const std::optional<QString>& playUrl,
                                       const std::optional<QString>& inheritSourceKey) const {
    std::optional<QString> key = catalogSourceKeyFromJson(object);
    // The object's own source key goes before the inherited one. A key with no gate in this
    // document sets no condition.
    if (!key) key = inheritSourceKey;
    if (key) {
        if (auto gate = m_gates.constFind(*key); gate != m_gates.constEnd())
            if (!catalogClientAllows(*gate, m_parseProfile)) return false;
    }
    if (!catalogClientAllows(CatalogClientGate::fromJson(object), m_parseProfile)) return false;
    // Without a profile there is nothing to test the torrent capability against, so the address is
    // let through.
    if (!playUrl || playUrl->isEmpty() || !m_parseProfile) return true;
    if (playUrlRequiresTorrents(*playUrl) &&
        !catalogProfileHasCapability(*m_parseProfile, QStringLiteral("torrents")))
        return false;
    return true;
}

// Keeps all rows as plain entries; the missing plan is what turns the packing off.
CustomCatalogParseResult CustomCatalogReader::parse(std::string_view utf8,
                                                    const std::optional<QString>& appVersion,
                                                    const std::optional<CatalogClientProfile>& profile,
                                                    const QString& sourceId) {
    return parseDocument(JsonDocument::parse(utf8), appVersion, profile, sourceId, nullptr);
}

CustomCatalogParseResult CustomCatalogReader::parsePacked(QByteArray utf8,
                                                          const std::optional<QString>& appVersion,
                                                          const std::optional<CatalogClientProfile>& profile,
                                                          const QString& sourceId) {
    // The tree holds its own copy of every text: the bytes go before the entries are read.
    JsonDocument doc = JsonDocument::parse(utf8);
    // QByteArray shares its data, so the memory really goes only if the caller moved its last
    // reference in here.
    utf8 = QByteArray();
    // The builder lives on this stack for the length of the call; parseDocument finishes it and
    // puts the plan into the result.
    VodIngestPlanBuilder plan(sourceId);
    return parseDocument(std::move(doc), appVersion, profile, sourceId, &plan);
}

// Works in a fixed order: the root's facts and checks, the state for the entries, the entries one
// by one, then the sibling episodes, which need all rows. A format error in the root ends the
// call, one inside an entry costs only that entry. A plan that is not null turns on the packing.
CustomCatalogParseResult
CustomCatalogReader::parseDocument(JsonDocument doc, const std::optional<QString>& appVersion,
                                   const std::optional<CatalogClientProfile>& profile,
                                   const QString& sourceId, VodIngestPlanBuilder* plan) {
    const JsonValue root = doc.root();
    (void)takeRefusedPlaybackHeaderCount();
    // The count is taken once before the reading, to clear what earlier work left behind, and
    // again in this destructor. As a destructor it reports on the early return and on an exception
    // as well as at the normal end.
    struct RefusedHeaders {
        ~RefusedHeaders() {
            if (const int n = takeRefusedPlaybackHeaderCount(); n > 0)
                logW(u"catalog",
                     QStringLiteral("%1 play headers dropped: no token name, a line break in the value, "
                                    "or a framing header")
                         .arg(n));
        }
    } refused;
    CustomCatalogParseResult result;
    const std::optional<CatalogClientProfile> active = profile ? profile : m_profile;
    JsonValue entries;
    // Cleared before the root's form is known, so a bare array or a refused document does not
    // leave the named sources of the one before.
    m_namedSources.clear();
    // A bare array has no facts of its own: no gates, no headers to inherit, and only the reader's
    // or the caller's profile.
    if (root.isArray()) {
        beginParse({}, active, {});
        entries = root;
    } else if (!root.isObject()) {
        throw JsonFormatError(QStringLiteral("Custom catalog must be a JSON object or array."));
    } else {
        const JsonObject o = root.toObject();
        result.name = readText(o, {"name"});
        result.version = number(o, {"version"}).value_or(1);
        result.capabilities = textList(o, {"capabilities"});
        const std::optional<int64_t> declared = number(o, {"itemCount"});
        result.vastUrl = vastUrlFrom(o, false);
        result.minVersion = catalogMinVersionFromJson(o);
        result.epgUrl = catalogEpgUrlFromJson(o);
        // The app's version may come from the caller or, failing that, from the profile. Both
        // checks stand ahead of the entries because they need only the root's facts.
        ensureCatalogMinVersion(appVersion ? appVersion : (active ? active->appVersion : std::nullopt),
                                result.minVersion);
        ensureCatalogClientSupported(CatalogClientGate::fromJson(o), active);
        const QList<CatalogNamedSourceGate> named =
            catalogNamedSourcesFromJson(firstOf(o, {"sources", "catalogSources"}));
        // A named source has only its key here, so the key also serves as its shown name.
        for (const CatalogNamedSourceGate& n : named)
            result.sources.append({n.key, n.key});
        // Set already at this point because the return for a document without items leaves before
        // the end of the method. The same headers go to beginParse, from where the entries inherit
        // them.
        result.playHeaders = catalogPlaybackHeadersFromJson(o);
        beginParse(catalogNamedSourceGates(named), active, result.playHeaders);
        m_namedSources = named;
        entries = firstOf(o, {"items", "entries", "media"});
        // A root without items is accepted and gives just its facts. Null counts as missing here,
        // since firstOf passes over it; a value of another type than an array is an error.
        if (entries.isMissing()) {
            result.itemCount = declared;
            return result;
        }
        if (!entries.isArray())
            throw JsonFormatError(QStringLiteral(
                "Custom catalog JSON must include an \"items\" array (or be a top-level array)."));
        result.itemCount = declared;
    }
    // Packing as they are read, the films and series leave no row behind: only the rows that
    // name a series stay for the sibling episodes, and where each id first stood, to find the
    // series row again.
    struct Place {
        // Tells which list the index belongs to: the rows of the plan, or the entries of the
        // result.
        bool packed = false;
        qsizetype index = 0;
    };
    QList<MediaItem> siblings;
    QHash<QString, Place> firstPlace;
    qsizetype packedRows = 0;
    // The first row with an id wins, which matches the search from the front that the unpacked way
    // uses. Empty keys are left out, since rows without a stream id would otherwise all meet under
    // one.
    auto note = [&](const QString& key, Place place) {
        if (!key.isEmpty() && !firstPlace.contains(key)) firstPlace.insert(key, place);
    };
    JsonValue e;
    qsizetype i = 0;
    for (auto walk = entries.walkArray(); walk.next(e); ++i) {
        if (!e.isObject()) continue;
        try {
            // The rows are handed over only when the whole entry has been read, so an entry that
            // fails halfway leaves no rows or details in the result.
            std::optional<ParsedEntry> parsed = parseItem(e.toObject(), sourceId);
            if (!parsed) continue;
            if (!plan) {
                result.entries.append(parsed->rows);
            } else {
                for (MediaItem& row : parsed->rows) {
                    // Copied before the row is packed or moved away below. Series rows are left
                    // out, because a series is not an episode of another.
                    if (row.kind() != MediaKind::series && row.seriesId() && !row.seriesId()->isEmpty())
                        siblings.append(row);
                    if (row.kind() == MediaKind::vod || row.kind() == MediaKind::series) {
                        // The index is later used on the rows of the finished plan. This holds
                        // only while plan->add keeps one row for each call, in the order of the
                        // calls; a builder that skips or sorts rows would break the lookup.
                        const Place place{true, packedRows++};
                        note(row.id(), place);
                        note(row.streamId().value_or(QString()), place);
                        plan->add(row);
                    } else {
                        // The size before the append is the index the row is about to get. The
                        // keys are noted first, because the move empties the row.
                        const Place place{false, result.entries.size()};
                        note(row.id(), place);
                        note(row.streamId().value_or(QString()), place);
                        result.entries.append(std::move(row));
                    }
                }
            }
            // Details are keyed by row id, so a later entry with the same id replaces the details
            // of the earlier one.
            for (auto it = parsed->details.cbegin(); it != parsed->details.cend(); ++it)
                result.details.insert(it.key(), it.value());
        } catch (const JsonFormatError& err) {
            logDropped("entry", i, err);
        }
    }
    if (!plan) {
        attachSiblingEpisodes(result.entries, result.details);
    } else {
        // Finished before the siblings are attached, because a series row is found again among the
        // packed rows. The reference below stays valid as the result holds the plan.
        result.vodPlan = std::make_shared<VodIngestPlan>(plan->finish());
        const QList<VodCatalogRow>& packed = result.vodPlan->rows;
        attachSiblingEpisodes(siblings, result.details, [&](const QString& s) -> std::optional<MediaItem> {
            const auto at = firstPlace.constFind(s);
            if (at == firstPlace.constEnd()) return std::nullopt;
            // A packed series is rebuilt into an item only when loose episodes ask for it, so the
            // cost falls on those few and not on all the rows.
            return at->packed ? VodCatalogDb::itemFromRow(packed.at(at->index))
                              : result.entries.at(at->index);
        });
    }
    // The catalogue's own count wins. Without one the rows are counted in both places: 3 left in
    // the entries and 40 packed give 43.
    if (!result.itemCount) result.itemCount = result.entries.size() + packedRows;
    result.playHeaders = m_inherit;
    return result;
}

// Turns one entry into its rows and their details. A series gives one row, an entry with variants
// one for each distinct stream, any other exactly one. Nothing comes back when there is no title,
// no usable address or a gate that refuses.
std::optional<CustomCatalogReader::ParsedEntry> CustomCatalogReader::parseItem(const JsonObject& entry,
                                                                               const QString& sourceId) {
    std::optional<QString> titleText = trimmedText(entry, {"title"});
    if (!titleText) return std::nullopt;
    QString title = *titleText;
    // Bounded before the id is derived, so the hash is made from the title that the row really
    // carries.
    outside::boundName(title);
    if (title.isEmpty()) return std::nullopt;
    const MediaKind kind = kindOf(entry).value_or(MediaKind::vod);
    const bool series = kind == MediaKind::series;
    QString entryPlayUrl = trimmedText(entry, {"playUrl", "url", "streamUrl"}).value_or(QString());
    // An address that cannot be used is cleared and the entry kept for now, since its variants may
    // still be playable.
    if (!playableUrl(entryPlayUrl)) entryPlayUrl.clear();
    std::optional<JsonArray> variants;
    {
        // An empty array counts as no variants, so such an entry is read by its own address.
        const JsonValue v = firstOf(entry, {"playVariants", "variants"});
        if (v.isArray() && !v.toArray().isEmpty()) variants = v.toArray();
    }
    if (!series && entryPlayUrl.isEmpty() && !variants) return std::nullopt;
    const std::optional<QString> sourceKey = catalogSourceKeyFromJson(entry);
    // With variants the address is still open, so only the gates are tested here and each variant
    // is asked again with its own. A series has no address at all. For a single stream this is the
    // one test that includes torrents.
    if (series || variants) {
        if (!entryAllowed(entry, std::nullopt, sourceKey)) return std::nullopt;
    } else if (!entryAllowed(entry, entryPlayUrl, sourceKey)) {
        return std::nullopt;
    }
    const std::optional<int64_t> year = number(entry, {"year"});
    QString id;
    // The test looks at the trimmed id, but the id is kept exactly as the document wrote it, since
    // that is the form other entries may refer to.
    if (const std::optional<QString> given = readText(entry, {"id"}); given && !given->trimmed().isEmpty())
        id = *given;
    else
        id = derivedEntryId(sourceId, sourceKey, kind, title, year);

    // The entry's values, read once for all its rows.
    MediaItem::Data base;
    base.origin = MediaOrigin::customCatalog;
    base.kind = kind;
    base.title = title;
    base.subtitle = readText(entry, {"subtitle"});
    outside::boundName(base.subtitle);
    base.posterUrl = webOrLocalArt(readText(entry, {"posterUrl", "poster", "thumbnailUrl"}));
    // The first filled key decides. If its address is refused as artwork, the later keys are not
    // tried.
    base.thumbnailUrl = webOrLocalArt(
        readText(entry, {"thumbnailUrl", "poster", "still", "stillUrl", "image", "imageUrl", "logo"}));
    base.backdropUrl = webOrLocalArt(readText(entry, {"backdropUrl", "backdrop"}));
    base.group = readText(entry, {"group", "category"});
    outside::boundName(base.group);
    if (const std::optional<int64_t> ms = number(entry, {"durationMs"}))
        base.duration = millisToDuration(*ms);
    base.channelId = readText(entry, {"channelId"});
    base.streamId = readText(entry, {"streamId"});
    base.epgChannelId = readText(entry, {"epgChannelId"});
    base.catchupDays = number(entry, {"catchupDays"}).value_or(0);
    base.seasonNumber = number(entry, {"seasonNumber", "season"});
    base.episodeNumber = number(entry, {"episodeNumber", "episode"});
    // Trimmed, because it is the key by which attachSiblingEpisodes groups the episodes and finds
    // their series.
    base.seriesId = trimmedText(entry, {"seriesId", "parentId"});
    base.genres = textList(entry, {"genres"});
    base.tags = textList(entry, {"tags"});
    base.audioLanguages = textList(entry, {"audioLanguages", "audio", "audioLangs"});
    base.subtitleLanguages = textList(entry, {"subtitleLanguages", "subLanguages", "subtitleLangs", "subs"});
    // Kept apart from the base because a variant may bring its own tracks; buildRow decides
    // between the two.
    const QList<ExternalSubtitle> subtitles = tracksFromJson<ExternalSubtitle>(
        firstOf(entry, {"subtitles", "externalSubtitles"}), m_allowLocalPaths, "subtitle");
    const QList<ExternalAudio> audioTracks = tracksFromJson<ExternalAudio>(
        firstOf(entry, {"audioTracks", "externalAudio", "audioFiles"}), m_allowLocalPaths, "audio track");
    const QList<MediaSegment> segments = segmentsFromJson(entry.value("segments"));
    const QList<CastMember> cast = castFromJson(entry.value("cast"), m_allowLocalPaths);
    base.trailerUrl = filledText(entry, {"trailerUrl", "trailer"});
    if (base.trailerUrl && !isWebUrl(*base.trailerUrl) && !m_allowLocalPaths) base.trailerUrl.reset();
    const std::optional<QString> trailerKey = trimmedText(entry, {"trailerKey", "youtubeTrailer"});
    base.year = year;
    base.releaseDate = trimmedText(entry, {"releaseDate"});
    base.rating = real(entry, {"rating"});
    base.popularity = parseCatalogItemPopularity(entry);
    base.plot = readText(entry, {"plot", "description"});
    outside::boundDescription(base.plot);
    base.contentRating = trimmedText(entry, {"contentRating", "certification"});
    // Reads the rating, genres and tags just set in the base, so it has to follow them.
    base.isAdult = resolveIsAdult(firstOf(entry, {"adult", "isAdult", "is_adult"}), base.contentRating, {},
                                  base.genres, base.tags);
    base.studio = trimmedText(entry, {"studio", "network"});
    base.originalTitle = trimmedText(entry, {"originalTitle"});
    outside::boundName(base.originalTitle);
    const std::optional<QString> torrentFile = trimmedText(entry, {"torrentFile", "fileHint"});
    const std::optional<QString> resolution = trimmedText(entry, {"resolution"});
    const std::optional<QString> videoCodec = trimmedText(entry, {"videoCodec"});
    const std::optional<QString> audioCodec = trimmedText(entry, {"audioCodec"});
    const std::optional<QString> hdr = trimmedText(entry, {"hdr"});
    if (const JsonValue u = entry.value("updatedAt"); !u.isMissingOrNull())
        base.updatedAt = DateTime::parse(u.textForm());
    // Gets the id after it was settled. A derived one begins with "cat-" and so does not match the
    // pattern by accident.
    base.anilistId = anilistIdFrom(entry, id);
    base.tvdbId = number(entry, {"tvdbId"});
    // Takes the poster, the address and the tags as hints, so those must be filled before this
    // point.
    base.tmdbId = ExternalIds::tmdbFromMap(entry, {.id = id.trimmed(),
                                                   .title = title,
                                                   .posterUrl = base.posterUrl,
                                                   .playUrl = entryPlayUrl,
                                                   .tags = base.tags});
    base.imdbId = ExternalIds::imdbFromMap(entry, title, {.id = id, .tags = base.tags});
    base.vastUrl = vastUrlFrom(entry, true);
    base.sourceId = sourceId;
    // The entry's headers are laid on those of the root, then the DRM hint is added. The result is
    // what the rows, the variants and the episodes below start from.
    const HeaderMap headers = withDrmHint(catalogPlaybackHeadersFromJson(entry, m_inherit), entry);
    base.httpHeaders = headers;
    const QList<SeriesSeasonDetails> seasons = parseSeasons(entry.value("seasons"), id, headers);

    ParsedEntry out;
    // Values come from the finished row where it has them, so a variant's own choices show up in
    // the details. Cast, trailer key and seasons are not part of a row and are taken from the
    // entry.
    auto detailsBase = [&](const MediaItem& row) {
        MediaDetails::Data d;
        d.id = row.id();
        d.mediaItemId = row.id();
        d.title = row.title();
        d.tmdbId = row.tmdbId();
        d.anilistId = row.anilistId();
        d.imdbId = row.imdbId();
        d.tvdbId = row.tvdbId();
        d.plot = row.plot();
        // Details without a poster show the row's thumbnail instead.
        d.posterUrl = row.posterUrl() ? row.posterUrl() : row.thumbnailUrl();
        d.backdropUrl = row.backdropUrl();
        d.genres = row.genres();
        d.rating = row.rating();
        d.year = row.year();
        d.cast = cast;
        d.trailerUrl = row.trailerUrl();
        d.trailerKey = trailerKey;
        d.seasons = seasons;
        d.tags = row.tags();
        d.contentRating = row.contentRating();
        d.studio = row.studio();
        d.originalTitle = row.originalTitle();
        d.releaseDate = base.releaseDate;
        d.updatedAt = row.updatedAt() ? row.updatedAt() : std::optional<DateTime>(Clock::system().now());
        return d;
    };

    // A series is not played itself: its address, duration, channel and episode fields are cleared
    // even if the document filled them. With the series id gone it also cannot turn up among the
    // sibling episodes.
    if (series) {
        MediaItem::Data s = base;
        s.id = id;
        s.playUrl.clear();
        // Without a stream id of its own the row's id is used, so that a lookup by either finds
        // the series.
        s.streamId = base.streamId ? base.streamId : std::optional<QString>(id);
        s.catchupDays = 0;
        s.duration.reset();
        s.channelId.reset();
        s.epgChannelId.reset();
        s.seasonNumber.reset();
        s.episodeNumber.reset();
        s.seriesId.reset();
        const MediaItem row(std::move(s));
        out.rows.append(row);
        // A series gets details in any case, while other kinds need something worth showing; see
        // showsMore below.
        out.details.insert(id, MediaDetails(detailsBase(row)));
        return out;
    }

    // What one variant says about itself. An unset or empty field means that the entry's value
    // holds.
    struct RowArgs {
        QString id;
        QString playUrl;
        std::optional<QString> label{};
        std::optional<QString> resolution{};
        std::optional<QString> videoCodec{};
        std::optional<QString> audioCodec{};
        std::optional<QString> hdr{};
        std::optional<QString> torrentFile{};
        HeaderMap extraHeaders{};
        QStringList audioLanguages{};
        QStringList subtitleLanguages{};
        QList<ExternalSubtitle> subtitles{};
        QList<ExternalAudio> audioTracks{};
    };
    auto buildRow = [&](const RowArgs& a) {
        MediaItem::Data r = base;
        r.id = a.id;
        r.playUrl = a.playUrl;
        // The variant's label takes the place of the subtitle, so that rows sharing one title can
        // be told apart.
        if (a.label) r.subtitle = a.label;
        r.torrentFile = a.torrentFile ? a.torrentFile : torrentFile;
        r.audioLanguages = a.audioLanguages.isEmpty() ? base.audioLanguages : a.audioLanguages;
        r.subtitleLanguages = a.subtitleLanguages.isEmpty() ? base.subtitleLanguages : a.subtitleLanguages;
        r.subtitles = a.subtitles.isEmpty() ? subtitles : a.subtitles;
        r.audioTracks = a.audioTracks.isEmpty() ? audioTracks : a.audioTracks;
        r.segments = segments;
        r.httpHeaders = mergePlaybackHeaders(headers, a.extraHeaders);
        r.resolution = a.resolution ? a.resolution : resolution;
        r.videoCodec = a.videoCodec ? a.videoCodec : videoCodec;
        r.audioCodec = a.audioCodec ? a.audioCodec : audioCodec;
        r.hdr = a.hdr ? a.hdr : hdr;
        return MediaItem(std::move(r));
    };
    // Compares only with the rows of the same entry. A known stream is merged into the earlier
    // row, which keeps its place; a row whose stream has no identity is appended, as there is
    // nothing to compare it by.
    auto addOrMerge = [&](QList<MediaItem>& rows, const MediaItem& row) {
        if (const std::optional<QString> identity = VodGrouping::streamIdentity(row)) {
            for (MediaItem& earlier : rows) {
                if (VodGrouping::streamIdentity(earlier) == identity) {
                    earlier = VodGrouping::mergeSameStreamEditions(earlier, row);
                    return;
                }
            }
        }
        rows.append(row);
    };

    if (variants) {
        qsizetype i = 0;
        for (const JsonValue& v : *variants) {
            // Taken before any continue, so the number in a derived id is the variant's place in
            // the document. If the first of two is unusable, the second is still "-v1", and ids do
            // not shift when a neighbour is dropped.
            const qsizetype position = i++;
            try {
                if (v.isString()) {
                    const QString url = v.toString().trimmed();
                    if (url.isEmpty() || !playableUrl(url)) continue;
                    // A plain address has no gate of its own, so it is asked with the entry, this
                    // time with the address for the torrent test.
                    if (!entryAllowed(entry, url, sourceKey)) continue;
                    addOrMerge(out.rows,
                               buildRow({.id = id + u"-v" + QString::number(position), .playUrl = url}));
                } else if (v.isObject()) {
                    const JsonObject o = v.toObject();
                    const QString url = trimmedText(o, {"playUrl", "url"}).value_or(QString());
                    if (url.isEmpty() || !playableUrl(url)) continue;
                    // The variant's own gate counts here; the entry's was tested before. A variant
                    // that names no source falls under the entry's source.
                    if (!entryAllowed(o, url, sourceKey)) continue;
                    RowArgs a;
                    const std::optional<QString> own = readText(o, {"id"});
                    a.id = own && !own->trimmed().isEmpty() ? *own : id + u"-v" + QString::number(position);
                    a.playUrl = url;
                    a.label = trimmedText(o, {"label", "title", "name", "resolution"});
                    outside::boundName(a.label);
                    a.resolution = trimmedText(o, {"resolution"});
                    a.videoCodec = trimmedText(o, {"videoCodec"});
                    a.audioCodec = trimmedText(o, {"audioCodec"});
                    a.hdr = trimmedText(o, {"hdr"});
                    a.torrentFile = trimmedText(o, {"torrentFile", "fileHint"});
                    // Read without the inherited headers, since buildRow merges the entry's into
                    // the row anyway.
                    a.extraHeaders = withDrmHint(catalogPlaybackHeadersFromJson(o), o);
                    a.audioLanguages = textList(o, {"audioLanguages", "audio", "audioLangs"});
                    a.subtitleLanguages =
                        textList(o, {"subtitleLanguages", "subLanguages", "subtitleLangs", "subs"});
                    a.subtitles = tracksFromJson<ExternalSubtitle>(
                        firstOf(o, {"subtitles", "externalSubtitles"}), m_allowLocalPaths, "subtitle");
                    a.audioTracks = tracksFromJson<ExternalAudio>(
                        firstOf(o, {"audioTracks", "externalAudio", "audioFiles"}), m_allowLocalPaths,
                        "audio track");
                    addOrMerge(out.rows, buildRow(a));
                }
            } catch (const JsonFormatError& err) {
                logDropped("variant", position, err);
            }
        }
        // If no variant survived, the entry falls back on its own address under its plain id. The
        // address is tested now, because with variants the earlier test left it out.
        if (out.rows.isEmpty() && !entryPlayUrl.isEmpty() && entryAllowed(entry, entryPlayUrl, sourceKey))
            out.rows.append(buildRow({.id = id, .playUrl = entryPlayUrl}));
    } else {
        out.rows.append(buildRow({.id = id, .playUrl = entryPlayUrl}));
    }
    if (out.rows.isEmpty()) return std::nullopt;

    // The rows are complete from here on; another append could move them and leave this reference
    // dangling.
    const MediaItem& first = out.rows.first();
    // Films without anything beyond the plain row get no details, which keeps the map small in a
    // large catalogue.
    const bool showsMore = !cast.isEmpty() || !seasons.isEmpty() || base.anilistId ||
                           (base.trailerUrl && !base.trailerUrl->isEmpty()) ||
                           (trailerKey && !trailerKey->isEmpty()) || !base.tags.isEmpty() || first.plot() ||
                           first.posterUrl() || first.contentRating() || first.studio() ||
                           first.originalTitle();
    if (showsMore) {
        MediaDetails::Data d = detailsBase(first);
        d.runtime = first.duration();
        d.seasonNumber = first.seasonNumber();
        d.episodeNumber = first.episodeNumber();
        out.details.insert(first.id(), MediaDetails(d));
        // The further rows share the details of the first and differ only in the row they point
        // to; the id inside stays that of the first.
        for (qsizetype k = 1; k < out.rows.size(); ++k) {
            MediaDetails::Data copy = d;
            copy.mediaItemId = out.rows.at(k).id();
            out.details.insert(out.rows.at(k).id(), MediaDetails(std::move(copy)));
        }
    }
    return out;
}

// Seasons are kept in the document's order. One without a number becomes season 0, and its
// episodes take that number unless they bring their own.
QList<SeriesSeasonDetails>
CustomCatalogReader::parseSeasons(const JsonValue& value, const QString& seriesId,
                                  const std::optional<HeaderMap>& inheritPlayHeaders) {
    QList<SeriesSeasonDetails> out;
    if (!value.isArray()) return out;
    JsonValue e;
    qsizetype i = 0;
    for (auto walk = value.walkArray(); walk.next(e); ++i) {
        if (!e.isObject()) continue;
        try {
            const JsonObject o = e.toObject();
            SeriesSeasonDetails::Data s;
            s.seasonNumber = number(o, {"seasonNumber", "season"}).value_or(0);
            const JsonValue episodes = firstOf(o, {"episodes", "items"});
            if (episodes.isArray())
                s.episodes = parseEpisodeList(episodes, s.seasonNumber, seriesId, inheritPlayHeaders);
            const std::optional<QString> name = trimmedText(o, {"name"});
            // Only a missing name is made up, as in "Season 2"; one that is there is kept.
            s.name = name ? *name : QStringLiteral("Season ") + QString::number(s.seasonNumber);
            outside::boundName(s.name);
            s.posterUrl = webOrLocalArt(readText(o, {"posterUrl", "poster"}));
            out.append(SeriesSeasonDetails(std::move(s)));
        } catch (const JsonFormatError& err) {
            logDropped("season", i, err);
        }
    }
    return out;
}

QList<SeriesEpisodeDetails>
CustomCatalogReader::parseEpisodeList(const JsonValue& list, int64_t defaultSeason, const QString& seriesId,
                                      const std::optional<HeaderMap>& inheritPlayHeaders) {
    QList<SeriesEpisodeDetails> out;
    if (!list.isArray()) return out;
    // Episodes inside an entry inherit that entry's headers. A list read without them falls back
    // on the headers of the document set in beginParse.
    const HeaderMap& inherit = inheritPlayHeaders ? *inheritPlayHeaders : m_inherit;
    JsonValue e;
    qsizetype i = 0;
    for (auto walk = list.walkArray(); walk.next(e); ++i) {
        if (!e.isObject()) continue;
        try {
            const JsonObject o = e.toObject();
            // Only the gates are tested at this point, as the addresses are not read yet. No
            // source key is handed in, because entryAllowed reads the episode's own.
            if (!entryAllowed(o, std::nullopt, std::nullopt)) continue;
            const std::optional<QString> sourceKey = catalogSourceKeyFromJson(o);
            const HeaderMap headers = catalogPlaybackHeadersFromJson(o, inherit);
            SeriesEpisodeDetails::Data d;
            d.episodeNumber = number(o, {"episodeNumber", "episode"}).value_or(0);
            d.seasonNumber = number(o, {"seasonNumber", "season"}).value_or(defaultSeason);
            // The made-up id needs both numbers, so it comes after them: season 1, episode 3 of
            // "show" gives "show-s1e3".
            if (const std::optional<QString> id = readText(o, {"id"}); id && !id->trimmed().isEmpty())
                d.id = *id;
            else
                d.id = uniqueEpisodeId(seriesId + u"-s" + QString::number(d.seasonNumber) + u'e' +
                                       QString::number(d.episodeNumber));
            const std::optional<QString> title = trimmedText(o, {"title"});
            d.title = title ? *title : QStringLiteral("Episode ") + QString::number(d.episodeNumber);
            outside::boundName(d.title);
            if (const std::optional<int64_t> ms = number(o, {"durationMs"}))
                d.duration = millisToDuration(*ms);

            QList<EpisodePlayVariant> versions;
            const JsonValue variantsValue = firstOf(o, {"playVariants", "variants"});
            if (variantsValue.isArray()) {
                JsonValue v;
                qsizetype k = 0;
                // Skipped versions count too, so id and label follow the document: the second one
                // is "-v1" and "Version 2", whether or not the first was usable.
                for (auto vw = variantsValue.walkArray(); vw.next(v); ++k) {
                    try {
                        if (v.isString()) {
                            const QString url = v.toString().trimmed();
                            if (url.isEmpty() || !playableUrl(url) || !entryAllowed(o, url, sourceKey))
                                continue;
                            EpisodePlayVariant::Data vd;
                            vd.id = d.id + u"-v" + QString::number(k);
                            vd.label = QStringLiteral("Version ") + QString::number(k + 1);
                            vd.playUrl = url;
                            vd.httpHeaders = headers;
                            versions.append(EpisodePlayVariant(std::move(vd)));
                        } else if (v.isObject()) {
                            const JsonObject vo = v.toObject();
                            EpisodePlayVariant::Data vd = EpisodePlayVariant::fromJson(vo).data();
                            if (vd.playUrl.isEmpty() || !playableUrl(vd.playUrl) ||
                                !entryAllowed(vo, vd.playUrl, sourceKey))
                                continue;
                            // The version's headers are laid on those of the episode, which
                            // already include the inherited ones.
                            vd.httpHeaders = catalogPlaybackHeadersFromJson(vo, headers);
                            if (vd.id.isEmpty()) vd.id = d.id + u"-v" + QString::number(k);
                            outside::boundName(vd.label);
                            versions.append(EpisodePlayVariant(std::move(vd)));
                        }
                    } catch (const JsonFormatError& err) {
                        logDropped("episode version", k, err);
                    }
                }
            }
            // Versions with the same stream are collapsed before the first one is used below for
            // the missing address, torrent file and resolution.
            versions = VodGrouping::collapseEpisodeVariantsByStream(versions);

            std::optional<QString> playUrl = trimmedText(o, {"playUrl", "url"});
            // Noted before the address may be reset, as afterwards it could not be told whether
            // the episode had named one. An array of variants counts even when it is empty.
            const bool ownSource = (playUrl && !playUrl->isEmpty()) || variantsValue.isArray();
            if (playUrl && !playUrl->isEmpty() &&
                (!playableUrl(*playUrl) || !entryAllowed(o, *playUrl, sourceKey)))
                playUrl.reset();
            if (!playUrl && !versions.isEmpty()) playUrl = versions.first().playUrl();
            // An episode that named sources but kept none is left out. One that named none stays
            // in the list without an address, so a catalogue can announce episodes it does not
            // carry.
            if (ownSource && !(playUrl && !playUrl->isEmpty()) && versions.isEmpty()) continue;
            d.playUrl = playUrl;
            d.plot = readText(o, {"plot", "description"});
            outside::boundDescription(d.plot);
            // Blank texts are passed over here, unlike in firstOf. The search ends at the first
            // filled key even when webOrLocalArt then refuses its address.
            for (std::string_view k :
                 {"thumbnailUrl", "poster", "posterUrl", "still", "stillUrl", "image", "imageUrl", "logo"}) {
                const std::optional<QString> t = json::optString(o.value(k), k);
                if (t && !t->trimmed().isEmpty()) {
                    d.thumbnailUrl = webOrLocalArt(t->trimmed());
                    break;
                }
            }
            d.airDate = SeriesEpisode::parseAirDate(firstOf(o, {"airDate", "releaseDate", "air_date"}));
            d.tmdbId = ExternalIds::tmdbFromMap(o);
            d.torrentFile = trimmedText(o, {"torrentFile", "fileHint"});
            if (!d.torrentFile && !versions.isEmpty()) d.torrentFile = versions.first().torrentFile();
            d.resolution = trimmedText(o, {"resolution"});
            if (!d.resolution && !versions.isEmpty()) d.resolution = versions.first().resolution();
            d.playVariants = versions;
            d.httpHeaders = headers;
            out.append(SeriesEpisodeDetails(std::move(d)));
        } catch (const JsonFormatError& err) {
            logDropped("episode", i, err);
        }
    }
    return out;
}

// For rows that are all still in memory: the series row is searched from the front by id or stream
// id. With packed rows the caller brings its own lookup instead.
void CustomCatalogReader::attachSiblingEpisodes(const QList<MediaItem>& rows,
                                                QMap<QString, MediaDetails>& details) {
    attachSiblingEpisodes(rows, details, [&rows](const QString& s) -> std::optional<MediaItem> {
        for (const MediaItem& r : rows)
            if (r.id() == s || r.streamId() == s) return r;
        return std::nullopt;
    });
}

// Catalogues may list episodes as loose entries that only name their series. This gathers them
// into seasons and writes the series' details, with the series row, where one is found, as the
// first source of facts.
void CustomCatalogReader::attachSiblingEpisodes(
    const QList<MediaItem>& rows, QMap<QString, MediaDetails>& details,
    const std::function<std::optional<MediaItem>(const QString&)>& seriesRowFor) {
    QList<QString> order;
    // The groups hold pointers into rows, so that list must not change while this runs. The
    // separate order list is needed because a QHash keeps none; it makes the series come in the
    // order in which they first appear.
    QHash<QString, QList<const MediaItem*>> groups;
    for (const MediaItem& r : rows) {
        if (r.kind() == MediaKind::series || !r.seriesId() || r.seriesId()->isEmpty()) continue;
        auto it = groups.find(*r.seriesId());
        if (it == groups.end()) {
            order.append(*r.seriesId());
            it = groups.insert(*r.seriesId(), {});
        }
        it->append(&r);
    }
    for (const QString& s : order) {
        const auto old = details.constFind(s);
        // Copied and not referenced, because the record is replaced in the same map at the end of
        // this round.
        const std::optional<MediaDetails> oldRecord =
            old != details.constEnd() ? std::optional<MediaDetails>(*old) : std::nullopt;
        // Seasons that the document gave the series itself win over ones put together from loose
        // episodes.
        if (oldRecord && !oldRecord->seasons().isEmpty()) continue;
        // QMap sorts by its key, which puts the seasons in ascending order without a step of its
        // own.
        QMap<int64_t, QList<SeriesEpisodeDetails>> bySeason;
        for (const MediaItem* r : groups.value(s)) {
            SeriesEpisodeDetails::Data e;
            e.id = r->id();
            e.episodeNumber = r->episodeNumber().value_or(0);
            // A loose episode without a season goes into season 1, while an unnumbered season
            // object in parseSeasons becomes 0.
            e.seasonNumber = r->seasonNumber().value_or(1);
            e.title = r->title();
            e.plot = r->plot();
            e.thumbnailUrl = r->artUrl();
            e.duration = r->duration();
            e.playUrl = r->playUrl();
            e.tmdbId = r->tmdbId();
            e.torrentFile = r->torrentFile();
            e.httpHeaders = r->httpHeaders();
            bySeason[e.seasonNumber].append(SeriesEpisodeDetails(std::move(e)));
        }
        QList<SeriesSeasonDetails> seasons;
        for (auto it = bySeason.begin(); it != bySeason.end(); ++it) {
            // Stable, so episodes with the same number, such as the several without one at 0, keep
            // the order of the document.
            std::stable_sort(it->begin(), it->end(),
                             [](const SeriesEpisodeDetails& a, const SeriesEpisodeDetails& b) {
                                 return a.episodeNumber() < b.episodeNumber();
                             });
            seasons.append(SeriesSeasonDetails({.seasonNumber = it.key(),
                                                .name = QStringLiteral("Season ") + QString::number(it.key()),
                                                .episodes = *it}));
        }
        const std::optional<MediaItem> seriesRow = seriesRowFor(s);
        MediaDetails::Data d;
        d.id = s;
        const std::optional<MediaDetails::Data> o =
            oldRecord ? std::optional<MediaDetails::Data>(oldRecord->data()) : std::nullopt;
        // Takes the row's value when it is set and the old record's otherwise. It asks whether the
        // optional holds something, so a rating of 0 in the row still wins.
        auto pick = [&](auto rowValue, auto oldValue) { return rowValue ? rowValue : oldValue; };
        // Without a series row and without an old record, the series id itself is the title, so
        // the record is not left nameless.
        d.title = seriesRow ? seriesRow->title() : (o ? o->title : s);
        d.mediaItemId = seriesRow ? seriesRow->id() : s;
        if (seriesRow) {
            d.tmdbId = pick(seriesRow->tmdbId(), o ? o->tmdbId : std::nullopt);
            d.anilistId = pick(seriesRow->anilistId(), o ? o->anilistId : std::nullopt);
            d.imdbId = pick(seriesRow->imdbId(), o ? o->imdbId : std::nullopt);
            d.tvdbId = pick(seriesRow->tvdbId(), o ? o->tvdbId : std::nullopt);
            d.plot = pick(seriesRow->plot(), o ? o->plot : std::nullopt);
            d.posterUrl = pick(seriesRow->posterUrl(), o ? o->posterUrl : std::nullopt);
            d.backdropUrl = pick(seriesRow->backdropUrl(), o ? o->backdropUrl : std::nullopt);
            d.rating = pick(seriesRow->rating(), o ? o->rating : std::nullopt);
            d.year = pick(seriesRow->year(), o ? o->year : std::nullopt);
            d.trailerUrl = pick(seriesRow->trailerUrl(), o ? o->trailerUrl : std::nullopt);
            d.contentRating = pick(seriesRow->contentRating(), o ? o->contentRating : std::nullopt);
            d.studio = pick(seriesRow->studio(), o ? o->studio : std::nullopt);
            d.originalTitle = pick(seriesRow->originalTitle(), o ? o->originalTitle : std::nullopt);
            d.releaseDate = pick(seriesRow->releaseDate(), o ? o->releaseDate : std::nullopt);
            d.genres = !seriesRow->genres().isEmpty() ? seriesRow->genres() : (o ? o->genres : QStringList{});
            d.tags = !seriesRow->tags().isEmpty() ? seriesRow->tags() : (o ? o->tags : QStringList{});
        } else if (o) {
            d.tmdbId = o->tmdbId;
            d.anilistId = o->anilistId;
            d.imdbId = o->imdbId;
            d.tvdbId = o->tvdbId;
            d.plot = o->plot;
            d.posterUrl = o->posterUrl;
            d.backdropUrl = o->backdropUrl;
            d.rating = o->rating;
            d.year = o->year;
            d.trailerUrl = o->trailerUrl;
            d.contentRating = o->contentRating;
            d.studio = o->studio;
            d.originalTitle = o->originalTitle;
            d.releaseDate = o->releaseDate;
            d.genres = o->genres;
            d.tags = o->tags;
        }
        // Cast and trailer key are not held by a row, so the old record is the only place to take
        // them from, with or without a series row.
        if (o) {
            d.cast = o->cast;
            d.trailerKey = o->trailerKey;
        }
        d.seasons = seasons;
        d.updatedAt = Clock::system().now();
        // Stored under the id the episodes use, even when the series row was found by its stream
        // id and has another id; mediaItemId then points to that row.
        details.insert(s, MediaDetails(std::move(d)));
    }
}

} // namespace zelv
