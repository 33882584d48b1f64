/*
 * Finds guide programmes that match a query and turns them into live items that carry the
 * programme's times in their tags. The database search looks up titles, maps their guide ids to
 * channels and filters the pairs; without rows from the database, the in-memory search walks the
 * guide channel by channel instead. Both score with scoreProgramme and end in bestFirst. An item
 * made here can be turned back into a programme. Separately, live hits of one channel family are
 * merged by catch-up days.
 */
#include "library/guide/epg_search.h"

#include "base/log_hook.h"
#include "base/text.h"
#include "foundation/network/network_errors.h"
#include "l10n/app_localizations.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/live/guide_names.h"
#include "library/live/live_families.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "models/iptv/channel_quality.h"
#include "models/iptv/iptv_search_query.h"
#include "services/app_services/parental_lock_provider.h"
#include "storage/epg/epg_program_db.h"
#include "storage/live/live_channel_db.h"

#include <QDate>
#include <QSet>

#include <algorithm>

namespace zelv {

namespace {

QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, u'0');
}

std::optional<int64_t> tagNumber(const QString& tag, const QString& prefix) {
    if (!tag.startsWith(prefix)) return std::nullopt;
    bool ok = false;
    const qlonglong value = QStringView(tag).mid(prefix.size()).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return int64_t(value);
}

} // namespace

EpgSearch::EpgSearch(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

EpgSearch::~EpgSearch() = default;

// More rows than hits are asked for, because hidden channels, unknown channels and duplicates fall
// out later. A limit of 3 gives 12, raised to 16; 20 gives 80; 50 gives 200, cut to 160.
int EpgSearch::searchRowsFor(int limit) {
    return std::clamp(4 * limit, 16, 160);
}

// Title, description and channel name are scored as one text, so a query may take one word from
// the programme and another from the channel.
int EpgSearch::scoreProgramme(const QStringList& tokens, const MediaItem& channel,
                              const EpgProgram& programme) {
    QStringList parts;
    auto add = [&](const QString& text) {
        const QString norm = IptvSearchQuery::normalize(text);
        if (!norm.isEmpty()) parts.append(norm);
    };
    add(programme.title());
    if (programme.description()) add(*programme.description());
    add(channel.title());
    return IptvSearchQuery::scoreNorm(parts.join(u' '), tokens);
}

// Sorting comes before the duplicate check, so the best score of an id is the one kept. The sort
// is stable: equal scores stay in the order gathered, which puts the channels looked at first in
// front.
QList<MediaItem> EpgSearch::bestFirst(QList<Scored> gathered, int limit) {
    std::stable_sort(gathered.begin(), gathered.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    QList<MediaItem> out;
    QSet<QString> taken;
    for (const Scored& s : std::as_const(gathered)) {
        if (out.size() >= limit) break;
        if (taken.contains(s.item.id())) continue;
        taken.insert(s.item.id());
        out.append(s.item);
    }
    return out;
}

std::optional<QString> EpgSearch::resolveXmltvChannelId(const MediaItem& channel) const {
    const std::shared_ptr<const GuideNames>& names = m_lib.live().families().guideNames();
    if (!names || !names->aliases) return std::nullopt;
    return names->aliases->resolve(EpgChannelQuery::of(channel));
}

// The first channel to claim a guide id keeps it, so the order of calls sets the priority. The
// channel's own id is added beside the resolved one, so a programme under either id finds it; a
// channel that does not resolve is left out, own id or not.
void EpgSearch::storeChannel(QHash<QString, MediaItem>& byGuideId, const MediaItem& channel) const {
    const std::optional<QString> key = resolveXmltvChannelId(channel);
    if (!key || key->isEmpty()) return;
    if (!byGuideId.contains(*key)) byGuideId.insert(*key, channel);
    const QString own = text::trim(channel.epgChannelId().value_or(QString()));
    if (!own.isEmpty() && !byGuideId.contains(own)) byGuideId.insert(own, channel);
}

bool EpgSearch::hiddenForDbHit(const MediaItem& channel) const {
    const std::shared_ptr<ParentalLockProvider>& lock = m_lib.sources().parentalLock;
    if (!lock) return false;
    const QString sourceId = channel.sourceId().value_or(QString());
    if (!sourceId.isEmpty() && lock->isSourceIdHidden(sourceId)) return true;
    if (channel.kind() == MediaKind::live) return lock->isLiveChannelHidden(channel);
    return lock->isAdultItemHidden(channel);
}

bool EpgSearch::hasCatchup(const MediaItem& channel) {
    return m_lib.live().families().liveSupportsCatchup(channel);
}

// Falls back to searchEpgHits when the database is not in use, fails or has no matching row. Rows
// that are all filtered out later do not bring the fallback: the answer is then empty.
QCoro::Task<QList<MediaItem>> EpgSearch::searchEpgHitsAsync(QString query, int limit,
                                                            QList<MediaItem> channels) {
    if (!m_lib.epg().useEpgDb()) co_return searchEpgHits(query, limit, channels);
    const QStringList tokens = IptvSearchQuery::tokens(query);
    if (tokens.isEmpty() || limit < 1) co_return QList<MediaItem>();
    const LivenessToken alive = m_lib.livenessToken();
    const DateTime now = m_ctx.clock.now();
    const int64_t fromMs = now.addSeconds(-kWindowSeconds).millis();
    const int64_t toMs = now.addSeconds(kWindowSeconds).millis();

    QList<EpgProgram> programmes;
    try {
        programmes = co_await m_ctx.epgDb.searchTitles(query, fromMs, toMs, searchRowsFor(limit));
    } catch (...) {
        if (!alive) co_return QList<MediaItem>();
        logW(u"epg", QStringLiteral("title search failed: ") + errorText(std::current_exception()));
        co_return searchEpgHits(query, limit, channels);
    }
    if (!alive) co_return QList<MediaItem>();
    if (programmes.isEmpty()) co_return searchEpgHits(query, limit, channels);

    QHash<QString, MediaItem> byGuideId;
    LivePins& pins = m_lib.live().pins();
    for (const MediaItem& c : pins.favoriteChannels())
        storeChannel(byGuideId, c);
    for (const MediaItem& c : pins.recentChannels())
        storeChannel(byGuideId, c);
    for (const MediaItem& c : std::as_const(channels))
        storeChannel(byGuideId, c);

    // Only guide ids that no known channel covers are looked up, each once: ten rows of one
    // missing channel give one id.
    if (m_lib.live().hasLiveDb()) {
        QStringList missing;
        QSet<QString> asked;
        for (const EpgProgram& p : std::as_const(programmes)) {
            if (byGuideId.contains(p.channelId()) || asked.contains(p.channelId())) continue;
            asked.insert(p.channelId());
            missing.append(p.channelId());
        }
        if (!missing.isEmpty()) {
            try {
                const QList<MediaItem> found = co_await m_ctx.liveDb.channelsByEpgChannelIds(missing);
                if (!alive) co_return QList<MediaItem>();
                for (const MediaItem& c : found)
                    storeChannel(byGuideId, c);
            } catch (...) {
                // Only fewer hits.
                if (!alive) co_return QList<MediaItem>();
            }
        }
    }

    QList<Scored> gathered;
    SourcesTheme& sources = m_lib.sources();
    for (const EpgProgram& p : std::as_const(programmes)) {
        const auto it = byGuideId.constFind(p.channelId());
        if (it == byGuideId.cend()) continue;
        const MediaItem& channel = *it;
        if (hiddenForDbHit(channel)) continue;
        if (!sources.isSourceContentVisible(channel.sourceId())) continue;
        const bool catchupCapable = hasCatchup(channel) || p.hasArchive();
        const int score = scoreProgramme(tokens, channel, p);
        if (score <= 0) continue;
        gathered.append({epgSearchItem(channel, p, now, catchupCapable), score});
    }
    co_return bestFirst(std::move(gathered), limit);
}

// Gathers from three places in turn: channels on now, favourites and recent ones, then the given
// channels. The same programme may come up more than once; its item id is then the same, and
// bestFirst keeps one.
QList<MediaItem> EpgSearch::searchEpgHits(const QString& query, int limit, const QList<MediaItem>& channels) {
    const QStringList tokens = IptvSearchQuery::tokens(query);
    if (tokens.isEmpty() || limit < 1) return {};
    const DateTime now = m_ctx.clock.now();
    const DateTime from = now.addSeconds(-kWindowSeconds);
    const DateTime to = now.addSeconds(kWindowSeconds);
    const std::shared_ptr<ParentalLockProvider>& lock = m_lib.sources().parentalLock;
    SourcesTheme& sources = m_lib.sources();
    QList<Scored> gathered;

    auto consider = [&](const MediaItem& channel, const EpgProgram& p) {
        if (lock && lock->isItemHidden(channel)) return;
        if (!sources.isSourceContentVisible(channel.sourceId())) return;
        const bool catchupCapable = hasCatchup(channel) || p.hasArchive();
        if (p.start().isAfter(to)) return;
        // A programme ending exactly now has ended. Ended ones count only with catch-up and a
        // start inside the window; running ones pass however long ago they began.
        const bool ended = !p.end().isAfter(now);
        if (ended && !(catchupCapable && !p.start().isBefore(from))) return;
        const int score = scoreProgramme(tokens, channel, p);
        if (score <= 0) return;
        gathered.append({epgSearchItem(channel, p, now, catchupCapable), score});
    };

    EpgGuides& guides = m_lib.epg().guides();
    for (const EpgGuides::OnNow& on : guides.onNowChannels(kOnNowChannels))
        consider(on.channel, on.program);

    QList<MediaItem> pinned = m_lib.live().pins().favoriteChannels();
    pinned.append(m_lib.live().pins().recentChannels());
    for (qsizetype i = 0; i < pinned.size() && i < kPinnedChannels; ++i)
        for (const EpgProgram& p : guides.guideFor(pinned.at(i)))
            consider(pinned.at(i), p);

    // With a limit of 10 the walk stops at 40 candidates. The test comes after a channel, which
    // can add three, so 39 can become 42, and the first channel is looked at even when the earlier
    // steps gave enough.
    const qsizetype enough = qsizetype(limit) * 4;
    for (const MediaItem& channel : channels) {
        if (const std::optional<EpgProgram> current = guides.programAt(channel, now))
            consider(channel, *current);
        if (hasCatchup(channel))
            if (const std::optional<EpgProgram> previous = guides.previousProgramFor(channel))
                consider(channel, *previous);
        if (const std::optional<EpgProgram> next = guides.nextProgramFor(channel)) consider(channel, *next);
        if (gathered.size() >= enough) break;
    }
    return bestFirst(std::move(gathered), limit);
}

// Both times are turned to local before the dates are taken. With now at 31 March 23:50 and a
// start at 1 April 00:10, the difference is 1 day, so the label is tomorrow's stamp with 01/04.
QString EpgSearch::epgSearchDayLabel(const DateTime& start, const DateTime& now) const {
    const CivilTime s = start.toLocal().civil();
    const CivilTime n = now.toLocal().civil();
    const QString date = twoDigits(s.day) + u'/' + twoDigits(s.month);
    // Calendar days, so a day of 23 or 25 hours is still one day.
    const qint64 days = QDate(n.year, n.month, n.day).daysTo(QDate(s.year, s.month, s.day));
    const AppLocalizations& l10n = m_lib.uiL10n();
    switch (days) {
    case 0:
        return l10n.todayStamp(date);
    case 1:
        return l10n.tomorrowStamp(date);
    case -1:
        return l10n.yesterdayStamp(date);
    default:
        return date;
    }
}

MediaItem EpgSearch::epgSearchItem(const MediaItem& channel, const EpgProgram& programme, const DateTime& now,
                                   bool catchupCapable) {
    const bool airing = programme.isAiringAt(now);
    const bool ended = programme.end().isBefore(now);
    // A programme still to come gets no catch-up mark, even if its channel offers catch-up.
    const bool catchupMark = catchupCapable && (ended || airing);
    const AppLocalizations& l10n = m_lib.uiL10n();

    QStringList timing{epgSearchDayLabel(programme.start(), now), programme.timeWindow()};
    if (airing) timing.append(l10n.liveBadge());
    if (catchupMark) timing.append(l10n.catchup());

    const QString displayTitle = m_lib.live().families().officialLiveTitle(channel);
    QStringList subtitle{displayTitle};
    const QString sourceLabel = m_lib.sources().sourceLabelFor(channel);
    if (!sourceLabel.isEmpty() && sourceLabel != displayTitle) subtitle.append(sourceLabel);
    subtitle.append(timing.join(QStringLiteral(" · ")));

    const MediaItem::Data& c = channel.data();
    MediaItem::Data d;
    // The start makes the id differ between programmes of a channel and equal for the same one
    // found twice: channel c7 with start 1700000000000 gives c7|epg|1700000000000. bestFirst
    // relies on it.
    d.id = channel.id() + QStringLiteral("|epg|") + QString::number(programme.start().millis());
    d.title = programme.title();
    d.playUrl = c.playUrl;
    d.origin = c.origin;
    d.channelId = c.channelId;
    d.streamId = c.streamId;
    d.epgChannelId = c.epgChannelId;
    d.catchupDays = c.catchupDays;
    d.sourceId = c.sourceId;
    d.httpHeaders = c.httpHeaders;
    d.kind = MediaKind::live;
    // The title now names the programme, so the channel's name must survive here;
    // searchLiveFamilyKey and others read it before the title.
    d.channelName = c.channelName && !c.channelName->isEmpty() ? c.channelName : std::optional(c.title);
    d.subtitle = subtitle.join(QStringLiteral(" · "));
    d.thumbnailUrl =
        programme.imageUrl() && !programme.imageUrl()->isEmpty() ? programme.imageUrl() : c.thumbnailUrl;
    d.duration = Duration(programme.end().micros() - programme.start().micros());
    d.plot = programme.description();
    d.tags = QStringList{kTag, kStartTag + QString::number(programme.start().millis()),
                         kEndTag + QString::number(programme.end().millis())};
    if (catchupMark) d.tags.append(kCatchupTag);
    return MediaItem(std::move(d));
}

// The reverse of epgSearchItem, for items with its marker tag. The start tag is required. Without
// an end tag the end is start plus duration, and with no duration either the programme ends when
// it starts.
std::optional<EpgProgram> EpgSearch::epgProgramFromSearchItem(const MediaItem& item) {
    if (!item.tags().contains(kTag)) return std::nullopt;
    std::optional<int64_t> startMs;
    std::optional<int64_t> endMs;
    for (const QString& tag : item.tags()) {
        if (const std::optional<int64_t> n = tagNumber(tag, kStartTag))
            startMs = n;
        else if (const std::optional<int64_t> m = tagNumber(tag, kEndTag))
            endMs = m;
    }
    if (!startMs) return std::nullopt;
    const DateTime start = DateTime::fromMillis(*startMs, true);
    const DateTime end = endMs ? DateTime::fromMillis(*endMs, true)
                               : start.addMicros(item.duration() ? item.duration()->count() : 0);
    QString channelId = item.epgChannelId().value_or(QString());
    if (channelId.isEmpty()) channelId = item.streamId().value_or(QString());
    if (channelId.isEmpty()) channelId = item.id();
    // The archive flag comes from the catch-up mark, so a programme that was still to come when
    // the item was made reads as not archived.
    return EpgProgram({.channelId = channelId,
                       .title = item.title(),
                       .start = start,
                       .end = end,
                       .description = item.plot(),
                       .imageUrl = item.thumbnailUrl(),
                       .hasArchive = item.tags().contains(kCatchupTag)});
}

// Two channels belong together when these keys are equal. A name that normalizes to nothing falls
// back to the item id, so such channels do not all share one key; the prefixes keep ids and names
// apart.
QString EpgSearch::searchLiveFamilyKey(const MediaItem& item) {
    const QString name =
        text::trim(item.channelName() && !item.channelName()->isEmpty() ? *item.channelName() : item.title());
    const QString base = ChannelQuality::baseTitle(name);
    const QString key = ChannelQuality::normalizeKey(base.isEmpty() ? name : base);
    return key.isEmpty() ? QStringLiteral("id:") + item.id() : QStringLiteral("live:") + key;
}

// Merges the channel into the first live hit of its family and stops there; without such a hit the
// list stays as it is. Programme items are passed over.
void EpgSearch::mergeSearchLiveCatchup(QList<MediaItem>& hits, const MediaItem& channel) {
    LiveFamilies& families = m_lib.live().families();
    const int64_t a =
        channel.catchupDays() >= 1 ? channel.catchupDays() : families.liveFamilyCatchupDays(channel);
    if (a > 0) families.rememberFamilyCatchupDays(channel.id(), a);
    const QString key = searchLiveFamilyKey(channel);
    for (MediaItem& hit : hits) {
        if (hit.kind() != MediaKind::live || hit.tags().contains(kTag)) continue;
        if (searchLiveFamilyKey(hit) != key) continue;
        const int64_t b = hit.catchupDays() > 0 ? hit.catchupDays() : families.liveFamilyCatchupDays(hit);
        const int64_t m = std::max(a, b);
        // The larger count is remembered under both ids, before hit may be overwritten and its id
        // lost. With 3 days on the channel and 7 on the hit, both get 7 and the hit stays.
        if (m > 0) {
            families.rememberFamilyCatchupDays(hit.id(), m);
            families.rememberFamilyCatchupDays(channel.id(), m);
        }
        // The channel replaces the hit when it has more days, such as 7 against 3. If the hit has
        // 0 of its own but 7 through the family, a and b are both 7, and the first test still
        // prefers the channel that carries the days itself.
        if ((hit.catchupDays() <= 0 && channel.catchupDays() > 0) || (b < a && a > 0)) hit = channel;
        return;
    }
}

} // namespace zelv
