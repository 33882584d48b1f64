// The Plex client's live side: the channels of a server's DVRs and of the cloud's lineup, the
// server's recordings, a channel's guide for today and tomorrow, and the live sessions a tune
// opens. A session belongs to the source it was opened on and is closed there; a tune first
// closes what the client holds and waits for closes in flight, so at most one is open.

#include "services/media_servers/plex_client.h"

#include "base/log_hook.h"
#include "base/regex.h"
#include "foundation/network/network_errors.h"
#include "ingest/parental/adult_content.h"
#include "ingest/rules/outside_text.h"
#include "services/media_servers/plex_client_p.h"
#include "services/media_servers/plex_cloud_playable.h"
#include "services/media_servers/plex_live_ids.h"
#include "services/media_servers/plex_service_settings.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;
using namespace plex_detail;

namespace {

// A server value as text: a string, a number's decimal form; "" when absent or null; trimmed.
QString textOf(const JsonObject& o, std::string_view key) {
    // The text form decides how ids compare later, so a whole number such as 7.0 must come out as
    // "7", the same as the string "7". Only a number with a fraction goes on to textForm().
    const JsonValue v = o.value(key);
    if (v.isMissingOrNull()) return {};
    if (v.isDouble() && v.toDouble() == double(int64_t(v.toDouble())))
        return QString::number(int64_t(v.toDouble()));
    return v.textForm().trimmed();
}

// True for a blank string too: only an absent or null value fails. Callers that need some text
// must still test for empty.
bool present(const JsonObject& o, std::string_view key) {
    return !o.value(key).isMissingOrNull();
}

// Stops at the first key that is there, even when its text is blank. An entry with "vcn": ""
// therefore gives "", not the fallback, which is why liveChannels tests number and guideKey for
// empty again.
QString firstPresent(const JsonObject& o, std::initializer_list<std::string_view> keys,
                     const QString& fallback) {
    for (std::string_view k : keys)
        if (present(o, k)) return textOf(o, k);
    return fallback;
}

// Parsed entries with the document they live in.
struct Entries {
    // Keep it as long as any object of the list is in use. Both travel together so that a
    // coroutine can return the entries after its own locals are gone.
    std::shared_ptr<JsonDocument> doc;
    QList<JsonObject> list;
};

// Unlike firstPresent, a key that is there with an empty list does not end the search; the next
// key gets its turn.
QList<JsonObject> firstList(const JsonObject& c, std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys) {
        const QList<JsonObject> l = objectsOf(c.value(k));
        if (!l.isEmpty()) return l;
    }
    return {};
}

// Paths to try in order of preference: the provider that the lineup text names, then the cloud and
// the xmltv one. With key "5" and a lineup holding tv.plex.providers.epg.abc, the first is
// /tv.plex.providers.epg.abc:5. A DVR without a key gives no path, since the key is part of each.
QStringList epgProviderPaths(const PlexDvr& dvr) {
    if (dvr.key.isEmpty()) return {};
    QStringList out;
    static const Regex provider(u"tv\\.plex\\.providers\\.epg\\.([a-zA-Z0-9_-]+)");
    if (const std::optional<RegexMatch> m = provider.firstMatch(dvr.lineup))
        out << u"/tv.plex.providers.epg."_s + m->captured(1) + u':' + dvr.key;
    out << u"/tv.plex.providers.epg.cloud:"_s + dvr.key << u"/tv.plex.providers.epg.xmltv:"_s + dvr.key;
    return out;
}

// Digits come out lowest first and are put in front of what is there: 71 gives 'z' (35) and then
// '1', so "1z".
QString base36(uint64_t n) {
    // The loop below runs no round for zero and would give an empty string.
    if (n == 0) return u"0"_s;
    QString out;
    while (n > 0) {
        const int d = int(n % 36);
        out.prepend(QChar(d < 10 ? u'0' + d : u'a' + d - 10));
        n /= 36;
    }
    return out;
}

// The first Media element that yields an id wins. Its uuid is taken as it is unless it holds a
// slash; such a value is a path, and the element's key is then read as a session path or a bare
// UUID.
std::optional<QString> uuidFromMediaNode(const JsonObject& node) {
    for (const JsonObject& media : plexAsMapList(node.value("Media"))) {
        const QString uuid = textOf(media, "uuid");
        if (!uuid.isEmpty() && !uuid.contains(u'/')) return uuid;
        if (std::optional<QString> fromKey = PlexClient::liveSessionIdFromString(textOf(media, "key")))
            return fromKey;
    }
    return std::nullopt;
}

// The node's Media go first, then one field of the node itself. That field must be a session path
// or have the form of a UUID, so a library path in "key" is not taken for a session. When uuid is
// there but unfit, key is not asked.
std::optional<QString> idOfNode(const JsonObject& node) {
    if (std::optional<QString> id = uuidFromMediaNode(node)) return id;
    return PlexClient::liveSessionIdFromString(present(node, "uuid") ? textOf(node, "uuid")
                                                                     : textOf(node, "key"));
}

std::optional<QString> findMediaUuid(const JsonValue& value, int depth);

// The object itself is asked before its members, so an id near the top wins over one nested deeper
// inside it. It calls findMediaUuid for each member, and the two recurse through each other.
std::optional<QString> findInObject(const JsonObject& o, int depth) {
    if (std::optional<QString> id = idOfNode(o)) return id;
    for (const JsonObject::Member& m : o.members())
        if (std::optional<QString> id = findMediaUuid(m.value, depth + 1)) return id;
    return std::nullopt;
}

// The first session id anywhere in the value, depth first, in the answer's order.
std::optional<QString> findMediaUuid(const JsonValue& value, int depth) {
    // Bounds the recursion on a server's answer: levels 0 to 32 are read, and anything nested
    // deeper counts as holding no id.
    if (depth > 32) return std::nullopt;
    if (value.isObject()) {
        return findInObject(value.toObject(), depth);
    } else if (value.isArray()) {
        JsonValue element;
        for (auto walk = value.walkArray(); walk.next(element);)
            if (std::optional<QString> id = findMediaUuid(element, depth + 1)) return id;
    }
    return std::nullopt;
}

} // namespace

// ---- channels ----

QString PlexClient::fastServerItemId(const QString& channelId) {
    return u"fast:"_s + pathPiece(channelId.trimmed());
}

// A compound id of two 24-digit hex halves gives its second half in lower case. Any other id comes
// back trimmed with its letter case kept, and a blank one gives nothing.
std::optional<QString> PlexClient::normalizeFastChannelId(const QString& id) {
    const QString t = id.trimmed();
    if (t.isEmpty()) return std::nullopt;
    static const Regex compound(u"^[0-9a-f]{24}-([0-9a-f]{24})$");
    if (const std::optional<RegexMatch> m = compound.firstMatch(t.toLower())) return m->captured(1);
    return t;
}

// Picks the value that stands for the channel in a tune request, in two passes. The first takes
// the best key whose value looks usable; the second accepts the long ids passed over before. With
// "key": "/a/b" and "id": "12", the key is skipped for its slash and "12" is the result. An empty
// result makes liveChannels drop the entry.
QString PlexClient::liveTuneId(const JsonObject& entry) {
    for (std::string_view k : {"deviceIdentifier", "vcn", "channelIdentifier", "identifier", "key", "id",
                               "channelKey", "gridKey"}) {
        const QString v = textOf(entry, k);
        if (v.isEmpty()) continue;
        if (k == "key") {
            if (!v.contains(u'/')) return v;
        } else if (k == "id" || k == "channelKey" || k == "gridKey") {
            // A hyphen alone is no reason to pass a value over: "5-1" is taken here, while a
            // hyphenated id of more than 20 characters is left for the second pass.
            if (!(v.contains(u'-') && v.size() > 20)) return v;
        } else {
            return v;
        }
    }
    // Reached only when no better value was found. A "key" that holds a slash is not taken here
    // either.
    for (std::string_view k : {"channelKey", "gridKey", "id"})
        if (const QString v = textOf(entry, k); !v.isEmpty()) return v;
    return {};
}

namespace {

struct ChannelRead {
    std::optional<MediaItem> item;
};

QStringList labelsOf(const JsonObject& entry) {
    QStringList out;
    for (const JsonObject& l : objectsOf(entry.value("Label")))
        if (const QString t = textOf(l, "tag"); !t.isEmpty()) out << t;
    return out;
}

} // namespace

// Both branches turn channel entries into live items and pass them through keep. The cloud has one
// lineup; a server is asked DVR by DVR, with several addresses tried for each. An entry of the
// wrong shape is skipped by itself, so one bad channel does not cost the list.
QCoro::Task<QList<MediaItem>> PlexClient::liveChannels(IptvSource source, MediaServerSession session) {
    const bool fast = isFastProvider(source);
    const QString from = fast ? base(source) : base(source, session);
    // One GET of a channel list; every failure gives none.
    auto channelList = [this, &source](QString url) -> QCoro::Task<Entries> {
        // The captures live in the lambda object in the caller's frame, so each call must be
        // awaited before liveChannels ends.
        Entries out;
        try {
            const Answer answer = co_await get(url, headers(source));
            if (answer.status >= 400) co_return out;
            out.doc = std::make_shared<JsonDocument>(
                JsonDocument::parse(jsonText(answer.body, answer.contentType)));
            out.list = firstList(container(*out.doc), {"Channel", "Metadata"});
        } catch (...) {
            // Drops the document along with any entries read before the failure, so the caller
            // sees either a whole list or an empty one.
            out = Entries{};
        }
        co_return out;
    };
    QList<MediaItem> items;
    QSet<QString> seen;
    auto keep = [&](MediaItem::Data d) {
        outside::boundServerItem(d, d.title.isEmpty() ? d.id : d.title);
        // The first entry with an id wins and later ones are dropped, so the order of the server's
        // answer decides which of two duplicates is shown.
        if (seen.contains(d.id)) return;
        seen.insert(d.id);
        items.append(MediaItem(std::move(d)));
    };
    if (fast) {
        const Entries lineup = co_await channelList(from + u"/lineups/plex/channels"_s);
        for (const JsonObject& e : lineup.list) {
            try {
                // The channel and the guide key each stand in for the other when one is missing.
                // An entry with only a compound id keeps the whole id as channel and gets its
                // second half as guide key. Once channel is known not to be empty, guideKey cannot
                // be empty either.
                QString channel = textOf(e, "id");
                if (channel.isEmpty())
                    channel = PlexClient::normalizeFastChannelId(textOf(e, "gridKey")).value_or(QString());
                if (channel.isEmpty()) continue;
                QString guideKey = textOf(e, "gridKey");
                if (guideKey.isEmpty())
                    guideKey = PlexClient::normalizeFastChannelId(textOf(e, "id")).value_or(QString());
                // Here the first name with text wins, not the first that is merely present, so a
                // blank title gives way to callSign and then slug.
                QString name;
                for (std::string_view k : {"title", "callSign", "slug"})
                    if (name.isEmpty()) name = textOf(e, k);
                if (name.isEmpty()) name = guideKey;
                // A vcn that is present but blank still hides channelNumber. The number is then
                // empty, and channelId below falls back to the guide key.
                const QString number = present(e, "vcn") ? textOf(e, "vcn") : textOf(e, "channelNumber");
                const QString logo = present(e, "thumb") ? textOf(e, "thumb") : textOf(e, "art");
                QStringList parts;
                // A channel whose name is its number would otherwise show it twice. With number
                // 5.1 and another name, the subtitle reads "5.1 · Plex Live TV".
                if (!number.isEmpty() && number != name) parts << number;
                parts << u"Plex Live TV"_s;
                std::optional<QString> rating;
                if (present(e, "contentRating")) rating = textOf(e, "contentRating");
                const std::optional<QString> art =
                    logo.isEmpty() ? std::nullopt : std::optional<QString>(logo);
                MediaItem::Data d;
                // Built from the guide key, not from the tune channel, so two lineup entries with
                // the same guide key count as one item in keep. The source id holds the channels
                // of two sources apart.
                d.id = u"plex-fast-"_s + source.id() + u'-' + guideKey;
                d.title = name;
                d.channelName = name;
                d.kind = MediaKind::live;
                d.origin = MediaOrigin::plex;
                d.subtitle = parts.join(u" · "_s);
                // An absolute address is used as it is; anything else is taken as a path below the
                // cloud's base.
                d.thumbnailUrl = art ? std::optional<QString>(art->startsWith(u"http"_s) ? *art : from + *art)
                                     : std::nullopt;
                d.posterUrl = d.thumbnailUrl;
                d.group = u"Plex Live TV"_s;
                d.channelId = number.isEmpty() ? guideKey : number;
                d.streamId = channel;
                d.epgChannelId = guideKey;
                d.sourceId = source.id();
                if (present(e, "summary")) d.plot = textOf(e, "summary");
                d.serverItemId = PlexClient::fastServerItemId(channel);
                const QString origin = PlexServiceSettings::current().webWatchOrigin;
                // Cloud items carry these headers with them; the server branch below sets none on
                // its items.
                d.httpHeaders = HeaderMap{{u"Origin"_s, origin}, {u"Referer"_s, origin + u'/'}};
                d.contentRating = rating;
                d.isAdult = resolveIsAdult(e.value("adult"), rating, labelsOf(e));
                keep(std::move(d));
            } catch (const JsonFormatError&) {
                // One channel written wrongly; the others stay.
            }
        }
        co_return items;
    }

    // A failure here is raised to the caller, unlike that of a single channel list. So an empty
    // result means that the DVRs were read and gave no usable channels.
    const QList<PlexDvr> dvrs = co_await listDvrs(source, from);
    for (const PlexDvr& dvr : dvrs) {
        const QString title = dvr.title.isEmpty() ? u"Live TV"_s : dvr.title;
        // The first channel list that is not empty.
        Entries entries =
            co_await channelList(from + u"/livetv/dvrs/"_s + pathPiece(dvr.key) + u"/channels"_s);
        // Each further address is asked only while the list is still empty, so a DVR whose own
        // channel list answers costs one request.
        for (const QString& path : epgProviderPaths(dvr)) {
            if (!entries.list.isEmpty()) break;
            entries = co_await channelList(from + path + u"/lineups/dvr/channels"_s);
        }
        // The last resort asks by lineup instead of by DVR key, and makes no sense without a
        // lineup text.
        if (entries.list.isEmpty() && !dvr.lineup.trimmed().isEmpty())
            entries = co_await channelList(from + u"/livetv/epg/channels?lineup="_s +
                                           queryValue(dvr.lineup.trimmed()));
        for (const JsonObject& e : entries.list) {
            try {
                // Without a value to tune by, the item could not be played, so the entry is left
                // out.
                const QString tune = liveTuneId(e);
                if (tune.isEmpty()) continue;
                const QString nameRaw =
                    textOf(e, "title").isEmpty() ? textOf(e, "callSign") : textOf(e, "title");
                const QString name = nameRaw.isEmpty() ? tune : nameRaw;
                // firstPresent can return a blank here, because the tune id is used only when none
                // of the keys is there. channelId below tests for that and then takes the tune id.
                const QString number = firstPresent(e, {"vcn", "channelNumber", "identifier"}, tune);
                const QString guideKey = firstPresent(e, {"gridKey", "id", "channelKey"}, tune);
                const QString logo = present(e, "thumb") ? textOf(e, "thumb") : textOf(e, "art");
                QStringList parts;
                if (!number.isEmpty() && number != name) parts << number;
                parts << title;
                std::optional<QString> rating;
                if (present(e, "contentRating")) rating = textOf(e, "contentRating");
                MediaItem::Data d;
                // The DVR key is part of the id, so a channel that two DVRs offer stays as two
                // items, each tuned through its own DVR.
                d.id = u"plex-live-"_s + source.id() + u'-' + dvr.key + u'-' +
                       (guideKey.isEmpty() ? tune : guideKey);
                d.title = name;
                d.channelName = name;
                d.kind = MediaKind::live;
                d.origin = MediaOrigin::plex;
                d.subtitle = parts.join(u" · "_s);
                if (!logo.isEmpty()) d.thumbnailUrl = logo.startsWith(u"http"_s) ? logo : from + logo;
                d.posterUrl = d.thumbnailUrl;
                d.group = title;
                d.channelId = number.isEmpty() ? tune : number;
                d.streamId = tune;
                if (!guideKey.isEmpty()) d.epgChannelId = guideKey;
                // An item without a guide key has no programmes to look up, so it offers no
                // catch-up day.
                d.catchupDays = guideKey.isEmpty() ? 0 : 1;
                d.sourceId = source.id();
                // A tune needs the channel and its DVR, as the address built in liveStreamUrl
                // shows, so the item's id is made from both.
                d.serverItemId = PlexLiveIds::liveServerItemId(tune, dvr.key);
                d.contentRating = rating;
                d.isAdult = resolveIsAdult(e.value("adult"), rating, labelsOf(e));
                keep(std::move(d));
            } catch (const JsonFormatError&) {
                // One channel written wrongly; the others stay.
            }
        }
    }
    co_return items;
}

// Throws on an error status and on a body that does not parse. Callers rely on that to tell an
// unreachable DVR list from a server without DVRs.
QCoro::Task<QList<PlexDvr>> PlexClient::listDvrs(IptvSource source, QString from) {
    const Answer answer = co_await get(from + u"/livetv/dvrs"_s, headers(source));
    if (answer.status >= 400) throw statusFailure(u"Live TV DVR list"_s, answer.status);
    const JsonDocument doc = JsonDocument::parse(jsonText(answer.body, answer.contentType));
    QList<PlexDvr> out;
    for (const JsonObject& d : objectsOf(container(doc).value("Dvr"))) {
        PlexDvr dvr;
        dvr.key = textOf(d, "key");
        // The key goes into each address built for a DVR, so an entry without one is of no use.
        if (dvr.key.isEmpty()) continue;
        if (textOf(d, "protocol").toLower() == u"livetv"_s && textOf(d, "uuid").startsWith(u"device://"_s))
            continue;
        dvr.title = textOf(d, "title");
        // A string lineup is kept with its outer spaces, so users of it trim for themselves, as
        // liveChannels does before its query.
        dvr.lineup = d.value("lineup").isString() ? d.value("lineup").toString() : textOf(d, "lineup");
        out.append(dvr);
    }
    co_return out;
}

// Asks each DVR for its history and, only when that gives no entries, for its recordings. A failed
// request or an unreadable body counts as no entries, so one broken DVR does not hide the others;
// a failed DVR list is still raised.
QCoro::Task<QList<MediaItem>> PlexClient::dvrRecordings(IptvSource source, MediaServerSession session) {
    if (isFastProvider(source)) co_return QList<MediaItem>{};
    const QString from = base(source, session);
    const QList<PlexDvr> dvrs = co_await listDvrs(source, from);
    QList<MediaItem> items;
    QSet<QString> seen;
    for (const PlexDvr& dvr : dvrs) {
        for (const QString& tail : {u"/history"_s, u"/recordings"_s}) {
            QList<MediaItem> mapped;
            bool any = false;
            try {
                const Answer answer = co_await get(from + u"/livetv/dvrs/"_s + pathPiece(dvr.key) + tail +
                                                       u"?X-Plex-Container-Size=200"_s,
                                                   headers(source));
                if (answer.status < 400) {
                    const JsonDocument doc = JsonDocument::parse(jsonText(answer.body, answer.contentType));
                    const QList<JsonObject> entries = firstList(container(doc), {"Metadata", "Video"});
                    // Judged by the raw entries, not by the mapped items. An answer whose entries
                    // all fail to map still ends the search for this DVR.
                    any = !entries.isEmpty();
                    mapped = mapList(entries, source);
                }
            } catch (...) {
                // any may already be true when mapList throws, so it is set back to let the second
                // address have its turn.
                any = false;
            }
            for (const MediaItem& m : mapped) {
                if (seen.contains(m.id())) continue;
                seen.insert(m.id());
                const QString sub = m.subtitle().value_or(QString());
                MediaItem::Data d = m.data();
                // The item's own subtitle stays behind the label: "Season 1" becomes "Recording ·
                // Season 1".
                d.subtitle = sub.isEmpty() ? u"Recording"_s : u"Recording · "_s + sub;
                d.group = u"DVR Recordings"_s;
                items.append(MediaItem(std::move(d)));
            }
            if (any) break;
        }
        // Spares the requests for further DVRs once enough is held. One answer can carry the list
        // past the limit, so the cut after the loop is needed as well.
        if (items.size() >= kMaxRecordings) break;
    }
    if (items.size() > kMaxRecordings) items.resize(kMaxRecordings);
    co_return items;
}

// ---- guide ----

QCoro::Task<QList<EpgProgram>> PlexClient::liveGuide(IptvSource source, MediaServerSession, QString guideKey,
                                                     QString dvrKey, RequestContext context) {
    // The guide is asked once per day, and for each day the paths are tried until one gives
    // programmes. Failures are sorted into passing ones and real answers, and only a result that
    // is empty for passing reasons alone is raised.
    const QString key = guideKey.trimmed();
    const QString dvr = dvrKey.trimmed();
    if (key.isEmpty()) co_return QList<EpgProgram>{};
    const QString from = base(source);
    // Picture paths are joined to this base, while the requests go to the other one.
    const QString images = contentBase(source);
    QStringList paths;
    // The cloud, and a channel without a DVR key, have their grid directly below the base, which
    // the empty path stands for. Otherwise the DVR's cloud and xmltv providers are both
    // candidates.
    if (isFastProvider(source) || dvr.isEmpty())
        paths << QString();
    else
        paths << u"/tv.plex.providers.epg.cloud:"_s + dvr << u"/tv.plex.providers.epg.xmltv:"_s + dvr;
    // Today and tomorrow as local calendar dates: a day of 23 or 25 hours is still one day.
    const CivilTime today = m_clock.now().toLocal().civil();
    // Adding one to the day count lets month and year ends carry over: 31 December 2024 becomes 1
    // January 2025.
    int y = 0, m = 0, d = 0;
    civilFromDays(daysFromCivil(today.year, unsigned(today.month), unsigned(today.day)) + 1, y, m, d);
    const QStringList days{formatCalendarDate(today.year, today.month, today.day),
                           formatCalendarDate(y, m, d)};

    QList<EpgProgram> out;
    QSet<QString> seen;
    // A guide of which every request failed for a passing reason (no connection, a time-out, a
    // server error) is no empty guide: it is raised as such, so the caller asks again later.
    std::exception_ptr transient;
    // Set as soon as any request gets an answer that asking again would not be expected to change.
    // One such answer is enough to return an empty guide instead of raising the kept failure.
    bool answered = false;
    for (const QString& day : days) {
        for (const QString& path : paths) {
            QList<EpgProgram> got;
            try {
                HttpHeaders h = headers(source);
                HttpRequest request =
                    HttpRequest::get(QUrl::fromEncoded((from + path + u"/grid?channelGridKey="_s +
                                                        queryValue(key) + u"&date="_s + day)
                                                           .toUtf8()),
                                     std::move(h));
                request.context = context.withLabel(u"plex-guide"_s);
                const HttpFullResponse full = co_await sendAndRead(m_http, std::move(request), kMaxBodyBytes);
                // A server error is kept and not thrown, so the next path and the next day are
                // still asked.
                if (full.head.statusCode >= 500) {
                    transient = std::make_exception_ptr(HttpException(
                        u"Plex guide failed ("_s + QString::number(full.head.statusCode) + u')'));
                    continue;
                }
                // From here a status in the 400s counts as an answer too: the server was reached
                // and has no guide at this path.
                answered = true;
                if (full.head.statusCode >= 400) continue;
                const JsonDocument doc =
                    JsonDocument::parse(jsonText(full.body, full.head.headers.value(u"Content-Type")));
                for (const JsonObject& e : objectsOf(container(doc).value("Metadata"))) {
                    const QString title = e.optString("title").value_or(QString()).trimmed();
                    if (title.isEmpty()) continue;
                    const QList<JsonObject> media = objectsOf(e.value("Media"));
                    const std::optional<JsonObject> first =
                        media.isEmpty() ? std::nullopt : std::optional<JsonObject>(media.first());
                    // The first Media element is asked before the entry itself. Once the key is
                    // there, its value is final, even when it cannot be read as a whole number.
                    auto when = [&](std::string_view k) -> std::optional<int64_t> {
                        if (first && !first->value(k).isMissingOrNull()) return first->optInt(k);
                        return e.optInt(k);
                    };
                    const std::optional<int64_t> begins = when("beginsAt"), ends = when("endsAt");
                    // Keeps the step to milliseconds below within range: 8.64e12 seconds times
                    // 1000 is 8.64e15, far under the roughly 9.2e18 that int64_t holds. Programmes
                    // that end at or before their start are dropped by the same test.
                    constexpr int64_t kMaxSeconds = 8'640'000'000'000LL;
                    if (!begins || !ends || *begins >= *ends || std::abs(*begins) > kMaxSeconds ||
                        std::abs(*ends) > kMaxSeconds)
                        continue;
                    // Candidates in order: the entry's thumb, the channel picture of its first
                    // Media, then the first Image with an address. A thumb that is present but
                    // holds no string ends the choice without a picture.
                    std::optional<QString> image;
                    if (!e.value("thumb").isMissingOrNull())
                        image = e.optString("thumb");
                    else if (first && !first->value("channelThumb").isMissingOrNull())
                        image = first->optString("channelThumb");
                    else
                        for (const JsonObject& i : objectsOf(e.value("Image")))
                            if (const QString u = i.optString("url").value_or(QString());
                                !u.isEmpty() && !image)
                                image = u;
                    if (image) image = image->trimmed();
                    EpgProgram::Data p;
                    p.channelId = key;
                    p.title = title;
                    outside::boundName(p.title, key);
                    p.start = DateTime::fromMillis(*begins * 1000, true);
                    p.end = DateTime::fromMillis(*ends * 1000, true);
                    if (std::optional<QString> summary = e.optString("summary"))
                        p.description = summary->trimmed();
                    outside::boundDescription(p.description);
                    if (image && !image->isEmpty())
                        p.imageUrl = image->startsWith(u"http"_s) ? *image : images + *image;
                    got.append(EpgProgram(std::move(p)));
                }
            } catch (const ResponseTooLargeException&) {
                // An answer over the size limit counts as answered, as does an unreadable one in
                // the last handler, so neither leads to the raised failure. Programmes read so far
                // are dropped, and the next path is tried for this day.
                answered = true;
                got.clear();
            } catch (const NetworkError&) {
                // Kept for the end, because another path or day may still give programmes.
                transient = std::current_exception();
                got.clear();
            } catch (...) {
                answered = true;
                got.clear();
            }
            if (got.isEmpty()) continue;
            for (const EpgProgram& p : got) {
                // A programme that runs over midnight can be in the answers for both days. Start,
                // title and end together name it, so it is listed once.
                const QString k = QString::number(p.start().millis()) + u'|' + p.title() + u'|' +
                                  QString::number(p.end().millis());
                if (seen.contains(k)) continue;
                seen.insert(k);
                out.append(p);
            }
            // The first path with programmes serves this day alone; the next day begins again with
            // the first path.
            break;
        }
    }
    // Programmes from any request win over a failure, so a guide of which one day failed is
    // returned with what it has.
    if (out.isEmpty() && !answered && transient) std::rethrow_exception(transient);
    // Stable, so programmes with the same start keep the order in which they were read.
    std::stable_sort(out.begin(), out.end(),
                     [](const EpgProgram& a, const EpgProgram& b) { return a.start() < b.start(); });
    co_return out;
}

// ---- sessions ----

std::optional<QString> PlexClient::liveSessionIdFromString(const QString& text) {
    // Accepts a text that holds a session path, or a bare UUID. "/livetv/sessions/abc%20d?x=1"
    // gives "abc d": the part ends at the next slash, question mark or hash and is then
    // percent-decoded.
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    static const Regex inPath(u"/livetv/sessions/([^/?#]+)", Regex::CaseInsensitive);
    if (const std::optional<RegexMatch> m = inPath.firstMatch(t)) {
        const QByteArray raw = m->captured(1).toUtf8();
        const QByteArray decoded = QByteArray::fromPercentEncoding(raw);
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString id = QString(utf8.decode(decoded)).trimmed();
        // A part that is no valid encoding names no session.
        bool badEscape = false;
        // The decoding reports no broken escape, so the raw bytes are checked for it. In "a%4" the
        // percent sign has only one character after it, which marks the part as bad.
        for (qsizetype i = 0; i < raw.size(); ++i)
            if (raw[i] == '%' && (i + 2 >= raw.size() || !isxdigit(raw[i + 1]) || !isxdigit(raw[i + 2])))
                badEscape = true;
        if (!utf8.hasError() && !badEscape && !id.isEmpty()) return id;
    }
    // The whole text must have this form. A path with a bad part falls through to here and cannot
    // match, so it ends as no session.
    static const Regex uuid(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$",
                            Regex::CaseInsensitive);
    if (uuid.fullMatch(t)) return t;
    return std::nullopt;
}

// The target must come in lower case and trimmed, as liveStreamUrl passes it, since only the
// candidates are converted here. Either text may end with the other, so target "7" matches "ch-7".
// A match is a hint that orders the ids in listLiveSessionIds; it rules none out.
bool PlexClient::sessionMatchesChannel(const JsonObject& session, const QString& target) {
    if (target.isEmpty()) return true;
    QStringList candidates;
    for (std::string_view k :
         {"channelIdentifier", "channelID", "channelId", "sourceTitle", "title", "index"})
        candidates << textOf(session, k);
    for (const JsonObject& media : plexAsMapList(session.value("Media")))
        for (std::string_view k : {"channelIdentifier", "channelID", "channelId", "deviceIdentifier", "vcn"})
            candidates << textOf(media, k);
    for (const QString& raw : candidates) {
        const QString c = raw.trimmed().toLower();
        if (c.isEmpty()) continue;
        if (c == target || c.endsWith(target) || target.endsWith(c)) return true;
    }
    return false;
}

// Looks in the likely places first: the metadata, then the grab operations. Only when these hold
// nothing is the whole answer searched, because that search takes the first id it meets, whatever
// it belongs to.
std::optional<QString> PlexClient::extractLiveSessionId(const JsonObject& top) {
    const JsonValue inner = top.value("MediaContainer");
    // The answer is read with or without its MediaContainer wrapper.
    const JsonObject answer = inner.isObject() ? inner.toObject() : top;
    for (const JsonObject& m : plexAsMapList(answer.value("Metadata")))
        if (std::optional<QString> id = idOfNode(m)) return id;
    QList<JsonObject> grabs;
    for (const JsonObject& sub : plexAsMapList(answer.value("MediaSubscription")))
        grabs.append(plexAsMapList(sub.value("MediaGrabOperation")));
    // Grabs listed under a subscription are already in, so they are asked before those at the top.
    grabs.append(plexAsMapList(answer.value("MediaGrabOperation")));
    for (const JsonObject& grab : grabs) {
        for (std::string_view k : {"Video", "Metadata", "Media"}) {
            const JsonValue v = grab.value(k);
            if (v.isObject()) {
                if (std::optional<QString> id = idOfNode(v.toObject())) return id;
            } else if (k == "Media") {
                // Media as a list is read through the grab itself, whose Media elements
                // uuidFromMediaNode goes through. Media as a single object was handled above as a
                // node.
                if (std::optional<QString> id = uuidFromMediaNode(grab)) return id;
            }
        }
    }
    return findInObject(top, 0);
}

// Milliseconds in base 36: 1000 gives "zelv-rs" (27 times 36, plus 28). A time before the epoch
// counts as zero, because the conversion to unsigned would otherwise make it a huge number.
QString PlexClient::transcodeSessionId(const DateTime& now) {
    return u"zelv-"_s + base36(uint64_t(std::max<int64_t>(0, now.millis())));
}

// Copies only; previous keeps its own list. takeOver clears that list afterwards, so that a
// session is not held by two clients at once.
void PlexClient::adoptLiveSessions(const PlexClient& previous) {
    for (const LiveSession& s : previous.m_liveSessions)
        m_liveSessions.append(s);
}

void PlexClient::takeOver(std::shared_ptr<MediaServerClient> previous) {
    if (auto* plex = dynamic_cast<PlexClient*>(previous.get())) {
        adoptLiveSessions(*plex);
        plex->m_liveSessions.clear();
    }
    // Any previous client is kept alive here, not just a Plex one. A coroutine still running on it
    // goes on using its members after the change.
    m_predecessor = std::move(previous);
}

QStringList PlexClient::liveSessionPaths() const {
    QStringList out;
    for (const LiveSession& s : m_liveSessions)
        out << s.path;
    return out;
}

// The list is read anew in each round, as closes can be added or finish during a wait. The local
// shared pointer keeps the promise alive even though closeSessions takes it off the list before
// completing it.
QCoro::Task<> PlexClient::awaitCloses() {
    while (!m_closes.isEmpty()) {
        const std::shared_ptr<Promise<>> next = m_closes.first();
        co_await next->future();
        m_closes.removeOne(next);
    }
}

// Registers a promise for awaitCloses before the first request and then deletes the sessions one
// after another. Failures are swallowed for each session, so the rest are still closed and the
// end, where the promise completes, is reached.
QCoro::Task<> PlexClient::closeSessions(QList<LiveSession> sessions, RequestContext context) {
    auto done = std::make_shared<Promise<>>();
    m_closes.append(done);
    for (const LiveSession& s : sessions) {
        // The id is the last part of the path: "/livetv/sessions/abc" gives "abc". A path with no
        // parts names nothing to delete.
        const QStringList pieces = s.path.split(u'/', Qt::SkipEmptyParts);
        if (pieces.isEmpty()) continue;
        try {
            const QString url = base(s.source) + u"/livetv/sessions/"_s + pathPiece(pieces.last());
            HttpRequest request = HttpRequest::get(QUrl::fromEncoded(url.toUtf8()), headers(s.source));
            request.method = u"DELETE"_s;
            request.context = context.withLabel(u"plex-live"_s);
            co_await sendAndRead(m_http, std::move(request), kMaxBodyBytes);
        } catch (...) {
            // A session already gone closes quietly.
        }
    }
    // Taken off the list before it completes, so a waiter that resumes at once no longer finds
    // this close. Without the completion, awaitCloses and with it the next tune would wait for
    // good.
    m_closes.removeOne(done);
    done->complete();
}

// No key closes everything the client holds, a blank key closes nothing, and any other key closes
// the sessions it names.
QCoro::Task<> PlexClient::closeLiveSession(IptvSource source, std::optional<QString> sessionKey) {
    const QString key = sessionKey ? sessionKey->trimmed() : QString();
    QList<LiveSession> closing;
    if (!sessionKey || key.isEmpty()) {
        if (sessionKey && key.isEmpty()) co_return;
        // Only what is open now: a session tuned while this close runs is not this close's.
        closing = std::exchange(m_liveSessions, {});
    } else {
        const QStringList pieces = key.split(u'/', Qt::SkipEmptyParts);
        if (pieces.isEmpty()) co_return;
        // The caller may pass the whole path or the bare id; both end in the same last part.
        const QString piece = pieces.last();
        base(source); // a source without an address fails here, before any request
        bool held = false;
        // Runs backwards because removeAt shifts the entries behind it, which a forward loop would
        // skip. The session is copied into closing before its entry goes, as s refers to that
        // entry.
        for (qsizetype i = m_liveSessions.size() - 1; i >= 0; --i) {
            const LiveSession& s = m_liveSessions[i];
            if (s.path == key || s.path.endsWith(piece)) {
                closing.append(s);
                m_liveSessions.removeAt(i);
                held = true;
            }
        }
        // A session the client does not hold is still closed, on the source the caller named.
        if (!held) closing.append(LiveSession{source, u"/livetv/sessions/"_s + piece});
    }
    // The next tune waits for this close, and a tune is interactive work: the close must not wait
    // for a background slot that the tune holds back.
    co_await interactive<void>([this, closing](RequestContext c) { return closeSessions(closing, c); });
}

// Tells the server the state of a session. The address is built outside the try, so a source
// without one still raises, while a failed request is passed over.
QCoro::Task<> PlexClient::pingLiveSession(IptvSource source, QString sessionKey, QString state) {
    const QString key = sessionKey.trimmed();
    if (key.isEmpty()) co_return;
    // The session's own source when the client holds it.
    IptvSource owner = source;
    // Compared with the whole path as liveStreamUrl stored it. A bare id finds no owner here, and
    // the given source is then used.
    for (const LiveSession& s : m_liveSessions)
        if (s.path == key) owner = s.source;
    const QString url = base(owner) + u"/:/timeline?key="_s + queryValue(key) +
                        u"&playbackTime=0&time=0&duration=0&state="_s + queryValue(state);
    try {
        // "stopped" is part of a close, which the next tune may be waiting behind.
        if (state == u"stopped"_s)
            co_await interactive<Answer>(
                [this, url, owner](RequestContext c) { return get(url, headers(owner), c); });
        else
            co_await get(url, headers(owner));
    } catch (...) {
        // A missed keep-alive is followed by the next one.
    }
}

// Returns the ids in order of preference and, through all, in the order the server listed them. A
// failed request or a body of the wrong shape gives an empty list and leaves all untouched. The
// caller must keep what all points to alive until the task ends.
QCoro::Task<QStringList> PlexClient::listLiveSessionIds(IptvSource source, QString target, QStringList* all,
                                                        RequestContext context) {
    // The ids of the sessions listed now; the first that matches the channel first.
    QStringList ids;
    try {
        const Answer answer = co_await get(base(source) + u"/livetv/sessions"_s, headers(source), context);
        if (answer.status >= 400) co_return ids;
        const JsonDocument doc = JsonDocument::parse(jsonText(answer.body, answer.contentType));
        if (!doc.root().isObject()) co_return ids;
        QStringList matching;
        for (const JsonObject& s : objectsOf(container(doc).value("Metadata"))) {
            const std::optional<QString> id = idOfNode(s);
            if (!id) continue;
            ids.append(*id);
            if (sessionMatchesChannel(s, target)) matching.append(*id);
        }
        if (all) *all = ids;
        // Matching ones first, then the others from the last to the first.
        QStringList ordered = matching;
        // With ids a, b, c listed and only b matching, the result is b, c, a.
        for (qsizetype i = ids.size() - 1; i >= 0; --i)
            if (!ordered.contains(ids[i])) ordered.append(ids[i]);
        co_return ordered;
    } catch (...) {
        ids.clear();
    }
    co_return ids;
}

// Closes what is held, notes which sessions exist, tunes, finds the new session's id and returns
// the address of its transcoded stream. The order matters: sessions are listed before the tune so
// that the new one can be told from them afterwards.
QCoro::Task<QString> PlexClient::liveStreamUrl(IptvSource source, QString channelId, QString dvrKey,
                                               MediaServerStreamQuality quality,
                                               std::optional<DateTime> start, RequestContext context) {
    // Read first, so that a source without an address fails before any held session is closed.
    const QString from = base(source);
    const QString t = token(source);
    // Closes in flight first, then whatever the client holds, each on its own server.
    co_await awaitCloses();
    // The list is emptied before the wait, so nothing else can pick up the same sessions and close
    // them twice.
    if (!m_liveSessions.isEmpty()) co_await closeSessions(std::exchange(m_liveSessions, {}), context);
    // Lower case is for the comparison in sessionMatchesChannel only; the tune sends channelId as
    // it was given.
    const QString target = channelId.trimmed().toLower();
    // The sessions open before this tune are never this tune's.
    QStringList before;
    // Only the plain list in before is wanted here, so the ordered result is dropped.
    co_await listLiveSessionIds(source, target, &before, context);

    HttpRequest tune =
        HttpRequest::post(QUrl::fromEncoded((from + u"/livetv/dvrs/"_s + pathPiece(dvrKey) + u"/channels/"_s +
                                             pathPiece(channelId) + u"/tune"_s)
                                                .toUtf8()),
                          QByteArray(), headers(source));
    tune.context = context.withLabel(u"plex-live"_s);
    const HttpFullResponse full = co_await sendAndRead(m_http, std::move(tune), kMaxBodyBytes);
    if (full.head.statusCode >= 400)
        throw ZelvError(u"Plex Live TV tune failed ("_s + QString::number(full.head.statusCode) + u')');
    std::optional<QString> id;
    {
        // Lives in this block together with top, which is read from it; only the id, a string of
        // its own, leaves.
        std::optional<JsonDocument> doc;
        try {
            doc = JsonDocument::parse(jsonText(full.body, full.head.headers.value(u"Content-Type")));
        } catch (...) {
            doc.reset();
        }
        if (!doc || !doc->root().isObject()) throw ZelvError(u"Plex Live TV tune returned invalid JSON"_s);
        const JsonObject top = doc->root().toObject();
        id = extractLiveSessionId(top);
    }
    // The tune may answer before its session is named, so the sessions are listed up to four
    // times: at once, then after waits of 200, 400 and 600 ms, 1.2 seconds in all. The loop is
    // skipped when the answer already gave an id.
    for (int attempt = 0; (!id || id->isEmpty()) && attempt < 4; ++attempt) {
        if (attempt > 0) co_await m_timers.sleep(std::chrono::milliseconds(200 * attempt));
        const QStringList listed = co_await listLiveSessionIds(source, target, nullptr, context);
        // The list has matching sessions first, so a new one that does not match is taken only
        // when no new matching one is there.
        for (const QString& candidate : listed)
            if (!before.contains(candidate)) {
                id = candidate;
                break;
            }
    }
    if (!id || id->isEmpty()) throw ZelvError(u"Plex Live TV tune did not return a session"_s);
    // Names the transcode, not the live session, and goes into the address twice with the same
    // value.
    const QString session = transcodeSessionId(m_clock.nowUtc());
    const QString path = u"/livetv/sessions/"_s + *id;
    // Recorded before the address is returned, so the next tune or a close finds the session. From
    // here on it is held by this client, together with the source it must be closed on.
    m_liveSessions.append(LiveSession{source, path});

    const bool original = quality == MediaServerStreamQuality::original;
    QString resolution = u"1920x1080"_s;
    int bitrate = 20000;
    switch (quality) {
    case MediaServerStreamQuality::medium:
        resolution = u"1280x720"_s, bitrate = 8000;
        break;
    case MediaServerStreamQuality::low:
        resolution = u"854x480"_s, bitrate = 3000;
        break;
    case MediaServerStreamQuality::dataSaver:
        resolution = u"640x360"_s, bitrate = 1500;
        break;
    // Original keeps the values set above, 1920x1080 at 20000, and differs by asking for a direct
    // stream.
    default:
        break;
    }
    QString url = from + u"/video/:/transcode/universal/start.m3u8?hasMDE=1&path="_s + queryValue(path) +
                  u"&mediaIndex=0&partIndex=0&protocol=hls&fastSeek=1&directPlay=0&directStream="_s +
                  (original ? u"1"_s : u"0"_s) + u"&videoQuality=100&videoResolution="_s + resolution +
                  u"&maxVideoBitrate="_s + QString::number(bitrate) + u"&mediaBufferSize=102400&session="_s +
                  session + u"&X-Plex-Session-Identifier="_s + session;
    // Whole seconds back from now: a start 90.5 seconds ago gives offset=90. A start less than a
    // second ago or in the future adds nothing, and playback begins live.
    if (start) {
        const int64_t offset = (m_clock.nowUtc().micros() - start->micros()) / 1000000;
        if (offset > 0) url += u"&offset="_s + QString::number(offset);
    }
    url += u"&subtitleSize=100&audioBoost=100&X-Plex-Platform=Android&X-Plex-Client-Identifier="_s +
           queryValue(m_clientIdentifier) + u"&X-Plex-Product=ZELV&X-Plex-Device=Android&X-Plex-Token="_s +
           queryValue(t);
    co_return url;
}

// Announces the channel to the cloud and returns its playlist address. No entry goes into
// m_liveSessions, so there is no session to close or keep alive afterwards.
QCoro::Task<QString> PlexClient::fastStreamUrl(IptvSource source, QString channelId, RequestContext context) {
    const QString channel = channelId.trimmed();
    if (channel.isEmpty()) throw ZelvError(u"Plex Live TV channel id required"_s);
    const QString from = base(source);
    try {
        HttpRequest tune = HttpRequest::post(
            QUrl::fromEncoded((from + u"/channels/"_s + pathPiece(channel) + u"/tune"_s).toUtf8()),
            QByteArray(), headers(source));
        // The address is handed out only after this request ends, so its own time limit bounds how
        // long a silent cloud can delay playback.
        tune.totalTimeout = kFastTuneTimeout;
        tune.context = context.withLabel(u"plex-live"_s);
        // The answer is dropped without a look at its status, so a refused tune is treated like a
        // failed one.
        co_await sendAndRead(m_http, std::move(tune), kMaxBodyBytes);
    } catch (...) {
        // The cloud plays the channel whether or not it heard the tune.
    }
    co_return from + u"/library/parts/"_s + channel + u".m3u8?includeAllStreams=1&X-Plex-Product=ZELV"_s +
        u"&X-Plex-Client-Identifier="_s + queryValue(m_clientIdentifier) + u"&X-Plex-Token="_s +
        queryValue(token(source));
}

} // namespace zelv
