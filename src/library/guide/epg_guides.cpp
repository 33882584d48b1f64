// The per-channel guides and the programme lookups.

#include "library/guide/epg_guides.h"

#include "base/log_hook.h"
#include "foundation/async/when_all.h"
#include "foundation/background/interactive_work_gate.h"
#include "foundation/network/network_errors.h"
#include "ingest/rules/epg_channel_matcher.h"
#include "ingest/xtream/xtream_client.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "services/media_servers/plex_live_ids.h"
#include "storage/epg/epg_program_db.h"

#include <QPointer>

#include <algorithm>

namespace zelv {

namespace {

// Answers which programmes a channel has, from three stores: the per-channel map, the merged guide
// (in memory, or read from the database by guide id) and the channel's own server. The
// asynchronous fetches fill the map and the database cache, while the const lookups read them
// without waiting and may start a background read. A change to the guide goes through
// `guideChanged`, which raises the guide revision that the on-now cache and the batch fetch
// compare. After a suspension, a coroutine tests its liveness token before it touches members,
// because the library may be gone by then.
constexpr int64_t kDayMicros = 86400LL * 1000000;
constexpr int64_t kGuideAheadMicros = 24LL * 3600 * 1000000;

// What the live theme holds: the guide's answers while it exists, none after.
class GuideLookupHandle final : public ProgrammeLookup {
public:
    explicit GuideLookupHandle(EpgGuides* guides) : m_guides(guides) {}
    std::optional<EpgProgram> programAt(const MediaItem& channel, const DateTime& at) const override {
        return m_guides ? m_guides->programAt(channel, at) : std::nullopt;
    }
    std::optional<EpgProgram> nowPlayingFor(const MediaItem& channel) const override {
        return m_guides ? m_guides->nowPlayingFor(channel) : std::nullopt;
    }

private:
    // QPointer turns null when the guide object is destroyed. The handle is shared and can outlive
    // that object, so a raw pointer here would dangle. It holds no ownership back, so the two form
    // no cycle.
    QPointer<EpgGuides> m_guides;
};

// Network failures, time-outs and 5xx answers pass; a refusal or a body too large does not.
bool isTransientGuideFailure(const std::exception& e) {
    // Tested first, so an oversized body counts as permanent even if its type is also a
    // NetworkError. Asking again would bring the same body.
    if (dynamic_cast<const ResponseTooLargeException*>(&e)) return false;
    return dynamic_cast<const NetworkError*>(&e) != nullptr;
}

QString trimmed(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

} // namespace

EpgGuides::EpgGuides(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

EpgGuides::~EpgGuides() = default;

// Source "a" with stream "42" gives "a|42", and the same stream in source "b" gives "b|42". The
// map, the in-flight set and the retry times all use this key, so a change here must hold for all
// three.
QString EpgGuides::guideKeyFor(const MediaItem& channel) {
    const QString sourceId = channel.sourceId().value_or(QString());
    const QString streamId = channel.streamId().value_or(QString());
    if (!streamId.isEmpty()) return sourceId + u'|' + streamId;
    return channel.id();
}

std::shared_ptr<const ProgrammeLookup> EpgGuides::lookupHandle() {
    if (!m_lookupHandle) m_lookupHandle = std::make_shared<GuideLookupHandle>(this);
    return m_lookupHandle;
}

LibraryEpg& EpgGuides::epg() const {
    return m_lib.epg();
}

// Returns a copy, so a coroutine can keep the source across a suspension even if the source list
// changes meanwhile. None comes back for an empty id or one that is no longer listed.
std::optional<IptvSource> EpgGuides::sourceOf(const MediaItem& channel) const {
    const QString id = channel.sourceId().value_or(QString());
    if (id.isEmpty()) return std::nullopt;
    for (const IptvSource& source : m_lib.sources().sources())
        if (source.id() == id) return source;
    return std::nullopt;
}

// ---- per-channel guides ----

bool EpgGuides::isEpgEnabledForChannel(const MediaItem& channel) const {
    const std::optional<IptvSource> source = sourceOf(channel);
    // The switch counts just for source types that can have a guide attached. A channel with an
    // unknown source, or one of another type, is treated as enabled.
    if (!source || !canAttachEpg(source->type())) return true;
    return source->epgEnabled();
}

bool EpgGuides::isGuideLoading(const MediaItem& channel) const {
    // Covers fetches from the channel's own server. A background database read is tracked in
    // another set and does not show as loading here.
    return m_guideFetchesInFlight.contains(guideKeyFor(channel));
}

std::optional<QString> EpgGuides::epgDisplayNameFor(const MediaItem& channel) const {
    // Once the alias index exists its answer is final, even when it is none. The raw guide id is
    // looked up in the name table just while there is no index.
    if (const std::optional<EpgChannelAliasIndex>& aliases = epg().epgAliasIndex())
        return aliases->displayNameFor(EpgChannelQuery::of(channel));
    const QString id = trimmed(channel.epgChannelId());
    if (id.isEmpty()) return std::nullopt;
    const QString name = epg().epgDisplayNames().value(id).trimmed();
    if (name.isEmpty()) return std::nullopt;
    return name;
}

std::pair<DateTime, DateTime> EpgGuides::defaultWindow(const MediaItem& channel) const {
    const DateTime now = m_ctx.clock.now();
    // A channel with 3 catch-up days looks back 3 days; one with 0 looks back 7. Both look 24
    // hours ahead.
    const int64_t days = channel.catchupDays() > 0 ? channel.catchupDays() : 7;
    return {now.addMicros(-days * kDayMicros), now.addMicros(kGuideAheadMicros)};
}

std::pair<int64_t, int64_t> EpgGuides::xmltvWindowMs(const MediaItem& channel) const {
    const auto [from, to] = defaultWindow(channel);
    return {from.micros() / 1000, to.micros() / 1000};
}

// Keeps what overlaps the window, not just what lies inside it, with both edges included. For a
// window from 10:00, a programme of 09:30 to 10:30 stays, and so does one that ends at exactly
// 10:00.
QList<EpgProgram> EpgGuides::within(const QList<EpgProgram>& programmes, const DateTime& from,
                                    const DateTime& to) {
    auto inside = [&](const EpgProgram& p) { return !p.end().isBefore(from) && !p.start().isAfter(to); };
    // The common case keeps every programme: the list itself is shared, not copied.
    if (std::all_of(programmes.cbegin(), programmes.cend(), inside)) return programmes;
    QList<EpgProgram> out;
    for (const EpgProgram& p : programmes)
        if (inside(p)) out.append(p);
    return out;
}

QList<EpgProgram> EpgGuides::guideFor(const MediaItem& channel, std::optional<DateTime> from,
                                      std::optional<DateTime> to) const {
    if (!isEpgEnabledForChannel(channel)) return {};
    if (!from || !to) {
        const auto window = defaultWindow(channel);
        if (!from) from = window.first;
        if (!to) to = window.second;
    }
    // An empty entry means that an earlier fetch found nothing, so it does not block the merged
    // guide, which may have been loaded since.
    if (const auto it = m_epgByChannel.constFind(guideKeyFor(channel));
        it != m_epgByChannel.cend() && !it->isEmpty())
        return within(*it, *from, *to);
    const QList<EpgProgram> merged = xmltvProgrammesFor(channel);
    if (merged.isEmpty()) return {};
    return within(merged, *from, *to);
}

bool EpgGuides::serverRetryDue(const QString& key) const {
    const auto it = m_serverRetryAt.constFind(key);
    // A key without a retry time is not due, so an empty answer that came without a transient
    // failure is not asked again on this ground.
    return it != m_serverRetryAt.cend() && m_ctx.clock.monotonicMicros() >= *it;
}

// The channel is taken by value because the coroutine can outlive the caller's object. The order
// is map, merged guide, then server; the first that gives programmes ends the search. An empty
// result can also mean that another fetch of this key is running.
QCoro::Task<QList<EpgProgram>> EpgGuides::fetchChannelGuide(MediaItem channel, bool notify) {
    if (!isEpgEnabledForChannel(channel)) co_return QList<EpgProgram>{};
    LivenessToken alive = m_lib.livenessToken();
    const QString key = guideKeyFor(channel);
    if (const auto it = m_epgByChannel.constFind(key); it != m_epgByChannel.cend() && !serverRetryDue(key)) {
        // For a catch-up channel, 40 cached programmes are answered from the map, while 39 fall
        // through to a new search. A channel without catch-up accepts any cached list, even an
        // empty one.
        if (channel.catchupDays() < 1 || it->size() >= kCatchupGuideMinimum) {
            QList<EpgProgram> cached = *it;
            co_return cached;
        }
    }
    // The merged guide first; a catch-up channel's short list in the map is not asked of it.
    QList<EpgProgram> local;
    if (epg().useEpgDb()) {
        local = co_await ensureXmltvGuide(channel);
        if (!alive) co_return QList<EpgProgram>{};
    } else {
        const auto [from, to] = defaultWindow(channel);
        local = within(xmltvProgrammesFor(channel), from, to);
    }
    if (!local.isEmpty()) {
        const bool isNew = !m_epgByChannel.contains(key);
        m_epgByChannel.insert(key, local);
        m_serverRetryAt.remove(key);
        // In database mode the lookups could not see these programmes before the read, so a new
        // key is announced. With the in-memory guide they already read the same data directly, and
        // nothing changes for them.
        if (epg().useEpgDb() && isNew) guideChanged(notify);
        co_return local;
    }
    const std::optional<IptvSource> source = sourceOf(channel);
    if (!source) co_return QList<EpgProgram>{};
    const IptvSourceType type = source->type();
    const bool mediaServer =
        type == IptvSourceType::jellyfin || type == IptvSourceType::emby || type == IptvSourceType::plex;
    const bool serverGuide =
        mediaServer || (type == IptvSourceType::xtream && !channel.streamId().value_or(QString()).isEmpty());
    if (!serverGuide) {
        // The empty entry records that this channel has no server to ask, so the next call for a
        // channel without catch-up ends at the map.
        m_epgByChannel.insert(key, {});
        co_return QList<EpgProgram>{};
    }
    // A second caller gets nothing rather than waiting; the first caller's answer notifies.
    if (m_guideFetchesInFlight.contains(key)) co_return QList<EpgProgram>{};
    // No suspension lies between the check above and this insert, so two coroutines on the same
    // thread cannot both pass and send the request twice.
    m_guideFetchesInFlight.insert(key);
    QList<EpgProgram> fetched;
    bool transient = false;
    try {
        fetched = co_await fetchServerGuide(*source, channel);
    } catch (const std::exception& e) {
        transient = isTransientGuideFailure(e);
        if (alive)
            logW(u"epg", u"server guide failed key=" + key + (transient ? u" (retry later): " : u": ") +
                             errorText(e));
        fetched.clear();
    }
    // When the library has gone, the in-flight set and the map have gone with it. Nothing below
    // may run, not even the removal of the key.
    if (!alive) co_return QList<EpgProgram>{};
    m_guideFetchesInFlight.remove(key);
    m_epgByChannel.insert(key, fetched);
    // The empty answer stays in the map, and the time beside it lets a call after 60 seconds pass
    // the map check. After a success or a lasting failure the time is removed, so an old one
    // cannot force another request.
    if (transient)
        m_serverRetryAt.insert(
            key, m_ctx.clock.monotonicMicros() +
                     std::chrono::duration_cast<std::chrono::microseconds>(kServerGuideRetry).count());
    else
        m_serverRetryAt.remove(key);
    if (!fetched.isEmpty()) guideChanged(notify);
    co_return fetched;
}

// The requests run as user-facing work, so background work yields to them; a session is made
// before (its sign-in is background work, which would wait behind this very work).
QCoro::Task<QList<EpgProgram>> EpgGuides::fetchServerGuide(IptvSource source, MediaItem channel) {
    const IptvSourceType type = source.type();
    InteractiveWorkGate& gate = m_ctx.workGate;
    if (type == IptvSourceType::xtream) {
        const std::shared_ptr<XtreamClient> xtream = m_lib.clients().xtream;
        if (!xtream) co_return QList<EpgProgram>{};
        const bool archive = channel.catchupDays() > 0;
        const QString streamId = channel.streamId().value_or(QString());
        // The shared pointer is captured by value, so the client stays alive for the whole request
        // even if the library replaces its own.
        co_return co_await gate.run([xtream, source, archive, streamId](RequestContext context) {
            return xtream->fetchChannelEpg(source, archive, streamId, context);
        });
    }
    if (type == IptvSourceType::jellyfin || type == IptvSourceType::emby) {
        QString guideId = trimmed(channel.epgChannelId());
        if (guideId.isEmpty()) guideId = trimmed(channel.streamId());
        if (guideId.isEmpty()) co_return QList<EpgProgram>{};
        MediaServerClient* client = &m_lib.sources().clientFor(type);
        const MediaServerSession session = co_await m_lib.sources().sessionFor(source);
        co_return co_await gate.run([client, source, session, guideId](RequestContext context) {
            return client->liveGuide(source, session, guideId, QString(), context);
        });
    }
    // Plex: by the channel's guide key and the DVR it is tuned through.
    const QString guideKey = trimmed(channel.epgChannelId());
    if (guideKey.isEmpty()) co_return QList<EpgProgram>{};
    MediaServerClient* plex = &m_lib.sources().clientFor(IptvSourceType::plex);
    plex->setClientIdentifier(co_await m_lib.sources().plexClientIdentifier());
    const QString serverItemId = channel.serverItemId().value_or(QString());
    QString dvrKey;
    // A parsed live id supplies the DVR key. A channel from a FAST provider has none and goes on
    // with an empty key; anything else cannot be asked for and ends here.
    if (const std::optional<PlexLiveServerItemId> live = PlexLiveIds::parseLiveServerItemId(serverItemId))
        dvrKey = live->dvrKey;
    else if (!PlexLiveIds::parseFastServerItemId(serverItemId) && !PlexLiveIds::isFastProvider(source))
        co_return QList<EpgProgram>{};
    co_return co_await gate.run([plex, source, guideKey, dvrKey](RequestContext context) {
        return plex->liveGuide(source, MediaServerSession{}, guideKey, dvrKey, context);
    });
}

// A fixed number of workers take channels from one shared position until the list ends. The
// fetches run with notify off, yet they still raise the revision, so comparing it before and after
// tells whether one notification is due.
QCoro::Task<> EpgGuides::fetchChannelGuides(QList<MediaItem> channels, int concurrency) {
    if (channels.isEmpty()) co_return;
    LivenessToken alive = m_lib.livenessToken();
    const int revision = epg().epgRevision();
    auto next = std::make_shared<qsizetype>(0);
    // The lambda captures nothing and takes everything as parameters, which the coroutine frame
    // copies. Captures would stay in the closure object, and the coroutine would depend on that
    // object's lifetime.
    auto worker = [](EpgGuides* self, QList<MediaItem> list, std::shared_ptr<qsizetype> position,
                     LivenessToken token) -> QCoro::Task<> {
        while (token && *position < list.size()) {
            // The position moves on before the suspension below, so another worker that runs
            // meanwhile takes the next channel and not this one.
            const MediaItem channel = list.at((*position)++);
            co_await self->fetchChannelGuide(channel, false);
        }
    };
    // With 10 channels, a concurrency of 4 gives 4 workers and 0 gives 1. With 3 channels, 4 gives
    // 3, so no worker starts without a channel.
    const int workers = std::min<int>(std::max(concurrency, 1), int(channels.size()));
    std::vector<QCoro::Task<>> running;
    running.reserve(workers);
    for (int i = 0; i < workers; ++i)
        running.push_back(worker(this, channels, next, alive));
    co_await whenAll(std::move(running));
    if (!alive) co_return;
    if (epg().epgRevision() != revision) m_lib.notifyListeners();
}

void EpgGuides::guideChanged(bool notify) {
    // Raised before the signal and the notification, so a listener that looks up at once already
    // sees the new revision and does not get the old on-now answer.
    epg().bumpEpgRevision();
    Q_EMIT guidesChanged();
    if (notify) m_lib.notifyListeners();
}

// ---- the merged guide ----

const EpgLookupIndex* EpgGuides::ensureEpgChannelIndex() const {
    const LibraryEpg& guide = epg();
    if (guide.epgLookupIndex()) return &*guide.epgLookupIndex();
    const QList<EpgProgram>& programs = guide.epgPrograms();
    const QHash<QString, QString>& names = guide.epgDisplayNames();
    if (programs.isEmpty()) return nullptr;
    // Compares shared storage, not contents, so the check costs next to nothing. The copies kept
    // here hold a reference to that storage: a writer must detach first, and a new list cannot
    // reuse the same address, so any change shows up as no longer shared.
    if (!m_ownLookupIndex || !m_ownIndexPrograms.isSharedWith(programs) ||
        !m_ownIndexNames.isSharedWith(names)) {
        m_ownLookupIndex = EpgLookupIndex::build(names, programs);
        m_ownIndexPrograms = programs;
        m_ownIndexNames = names;
    }
    return &*m_ownLookupIndex;
}

std::optional<QString> EpgGuides::resolveXmltvChannelId(const MediaItem& channel) const {
    const std::optional<EpgChannelAliasIndex>& aliases = epg().epgAliasIndex();
    if (!aliases) return std::nullopt;
    return aliases->resolve(EpgChannelQuery::of(channel));
}

QList<EpgProgram> EpgGuides::xmltvProgrammesFor(const MediaItem& channel) const {
    if (epg().useEpgDb()) {
        const std::optional<QString> id = resolveXmltvChannelId(channel);
        if (!id) return {};
        // A cached empty list is an answer too: it returns here and starts no new read. A missing
        // entry starts one and answers empty for now.
        if (const auto it = m_xmltvGuideCache.constFind(*id); it != m_xmltvGuideCache.cend()) return *it;
        scheduleXmltvGuidePrefetch(channel);
        return {};
    }
    const EpgLookupIndex* index = ensureEpgChannelIndex();
    if (!index) return {};
    return index->programmesFor(EpgChannelQuery::of(channel));
}

QCoro::Task<QList<EpgProgram>> EpgGuides::ensureXmltvGuide(MediaItem channel) {
    const std::optional<QString> id = resolveXmltvChannelId(channel);
    if (!id) co_return QList<EpgProgram>{};
    if (const auto it = m_xmltvGuideCache.constFind(*id); it != m_xmltvGuideCache.cend()) {
        QList<EpgProgram> cached = *it;
        co_return cached;
    }
    if (!epg().useEpgDb()) co_return QList<EpgProgram>{};
    LivenessToken alive = m_lib.livenessToken();
    // Noted before the read. If the caches are emptied while it runs, the numbers differ
    // afterwards, and the old programmes are not put back into the fresh cache.
    const uint64_t generation = m_cacheGeneration;
    const auto [fromMs, toMs] = xmltvWindowMs(channel);
    QList<EpgProgram> read = co_await m_ctx.epgDb.programsForChannel(*id, fromMs, toMs);
    if (!alive) co_return QList<EpgProgram>{};
    // A load that applied meanwhile made this read stale: it is answered, not kept.
    if (generation == m_cacheGeneration) rememberXmltvGuide(*id, read);
    co_return read;
}

void EpgGuides::rememberXmltvGuide(const QString& id, QList<EpgProgram> programmes) {
    m_xmltvGuideCache.insert(id, std::move(programmes));
    // Two reads of the same id can both end here. Without this removal the id would stand twice in
    // the order, and dropping the older mention would evict the newer programmes. Storing a 97th
    // channel drops the one stored longest ago; a cache hit does not move an entry.
    m_xmltvGuideRecency.removeOne(id);
    m_xmltvGuideRecency.append(id);
    while (m_xmltvGuideRecency.size() > kXmltvGuideCacheChannels)
        m_xmltvGuideCache.remove(m_xmltvGuideRecency.takeFirst());
}

void EpgGuides::scheduleXmltvGuidePrefetch(const MediaItem& channel) const {
    if (!epg().useEpgDb() || m_lib.isDisposed()) return;
    const std::optional<QString> id = resolveXmltvChannelId(channel);
    if (!id || m_xmltvGuideCache.contains(*id)) return;
    // A request while every read runs is dropped; the next lookup asks again.
    if (m_xmltvGuidePrefetching.size() >= kXmltvGuideReads || m_xmltvGuidePrefetching.contains(*id)) return;
    // Inserted before the read is created, because a QCoro task runs at once up to its first
    // suspension. If it finished right there, its removal would come before the insert, and the id
    // would hold one of the 8 places for good.
    m_xmltvGuidePrefetching.insert(*id);
    auto* self = const_cast<EpgGuides*>(this);
    m_ctx.scope.start(self->readXmltvGuide(channel, *id),
                      [](std::exception_ptr e) { logW(u"epg", u"guide read failed: " + errorText(e)); });
}

// The failure is held back so that the id leaves the running set on that path as well, then thrown
// again for the scope's handler to log. An empty result still raises the revision.
QCoro::Task<> EpgGuides::readXmltvGuide(MediaItem channel, QString id) {
    LivenessToken alive = m_lib.livenessToken();
    std::exception_ptr failure;
    try {
        co_await ensureXmltvGuide(channel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    // Announced while the id is still marked as running, so a listener that looks the channel up
    // again does not start a second read from inside the notification.
    if (!failure && !m_lib.isDisposed()) guideChanged(true);
    m_xmltvGuidePrefetching.remove(id);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> EpgGuides::prefetchPinnedXmltvGuides() {
    if (!epg().useEpgDb() || epg().epgDbProgramCount() <= 0) co_return;
    QList<MediaItem> pinned = m_lib.live().pins().favoriteChannels();
    pinned.append(m_lib.live().pins().recentChannels());
    if (pinned.isEmpty()) co_return;
    // Favourites come first, so the recent channels are cut when there are too many: 20 favourites
    // and 10 recents leave room for 4 recents.
    co_await fetchChannelGuides(pinned.mid(0, kPinnedPrefetchChannels), kPinnedPrefetchConcurrency);
}

// ---- lookups ----

std::optional<EpgProgram> EpgGuides::programAt(const MediaItem& channel, const DateTime& at) const {
    if (!isEpgEnabledForChannel(channel)) return std::nullopt;
    const DateTime t = at.toUtc();
    // A stored list that has no programme at this time does not end the search; the merged guide
    // is asked next. In database mode that can start a background read.
    if (const auto it = m_epgByChannel.constFind(guideKeyFor(channel)); it != m_epgByChannel.cend()) {
        for (const EpgProgram& p : *it)
            if (p.isAiringAt(t)) return p;
    }
    for (const EpgProgram& p : xmltvProgrammesFor(channel))
        if (p.isAiringAt(t)) return p;
    return std::nullopt;
}

std::optional<EpgProgram> EpgGuides::nowPlayingFor(const MediaItem& channel) const {
    return programAt(channel, m_ctx.clock.now());
}

// Scans the whole list because no order is assumed, and picks the earliest start strictly after
// the time. A programme that starts exactly then is not the next one. The guide's window is set
// from the current time even when `at` is given.
std::optional<EpgProgram> EpgGuides::nextProgramFor(const MediaItem& channel,
                                                    std::optional<DateTime> at) const {
    const DateTime t = at ? *at : m_ctx.clock.now();
    std::optional<EpgProgram> best;
    for (const EpgProgram& p : guideFor(channel)) {
        if (!p.start().isAfter(t)) continue;
        if (!best || p.start().isBefore(best->start())) best = p;
    }
    return best;
}

std::optional<EpgProgram> EpgGuides::previousProgramFor(const MediaItem& channel) const {
    const DateTime now = m_ctx.clock.now();
    std::optional<EpgProgram> best;
    for (const EpgProgram& p : guideFor(channel)) {
        // A programme that ends exactly now does not count as previous yet. Among those that have
        // ended, the latest end wins.
        if (!p.end().isBefore(now)) continue;
        if (!best || p.end().isAfter(best->end())) best = p;
    }
    return best;
}

QList<EpgProgram> EpgGuides::nearbyPrograms(const MediaItem& channel, int after, int before,
                                            std::optional<DateTime> at) const {
    QList<EpgProgram> sorted = guideFor(channel);
    if (sorted.isEmpty()) return {};
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const EpgProgram& a, const EpgProgram& b) { return a.start().isBefore(b.start()); });
    const DateTime t = at ? *at : m_ctx.clock.now();
    const qsizetype n = sorted.size();
    qsizetype centre = -1;
    for (qsizetype i = 0; i < n && centre < 0; ++i)
        if (sorted.at(i).isAiringAt(t)) centre = i;
    // In a gap between programmes, the centre is the last one that has started; the sort makes the
    // last match the latest. If all lie ahead, the first serves as centre.
    if (centre < 0) {
        for (qsizetype i = 0; i < n; ++i)
            if (!sorted.at(i).start().isAfter(t)) centre = i;
    }
    if (centre < 0) centre = 0;
    // With the centre at 5 of 10 programmes, before 1 and after 2 give the range 4 to 8, which is
    // 4 programmes. At the edges of the list the clamp shortens the range instead of shifting it.
    const qsizetype from = std::clamp<qsizetype>(centre - before, 0, n);
    const qsizetype to = std::clamp<qsizetype>(centre + after + 1, 0, n);
    if (to <= from) return {};
    return sorted.mid(from, to - from);
}

QList<EpgGuides::OnNow> EpgGuides::onNowChannels(int limit) {
    if (limit < 1) return {};
    if (m_epgByChannel.isEmpty() && !epg().epgHasAppliedPrograms() && m_xmltvGuideCache.isEmpty()) return {};
    const ParentalLockProvider* lock = m_lib.sources().parentalLock.get();
    const QString lockStamp = lock ? lock->lockFilterStamp() : QStringLiteral("none");
    LiveTheme& live = m_lib.live();
    const QList<MediaItem>& channels = live.store().liveChannels();
    const int generation = live.store().liveChannelsGeneration();
    const bool hasLiveDb = live.hasLiveDb();
    // A cache built for 20 that found 10 is complete and also serves a request for 50. One that
    // found all 20 serves a request for 5, but 50 walks the candidates again.
    if (m_onNow && m_onNow->epgRevision == epg().epgRevision() && m_onNow->liveGeneration == generation &&
        m_onNow->hasLiveDb == hasLiveDb && m_onNow->lockStamp == lockStamp &&
        (m_onNow->entries.size() >= limit || m_onNow->complete))
        return m_onNow->entries.mid(0, limit);

    QList<MediaItem> candidates = live.pins().favoriteChannels();
    candidates.append(live.pins().recentChannels());
    if (!hasLiveDb) {
        qsizetype appended = 0;
        for (const MediaItem& channel : channels) {
            // The limit of 180 counts the channels accepted, not those looked at, so hidden
            // channels and those without a guide do not use it up.
            if (appended >= kOnNowScanLimit) break;
            if (lock && (lock->isSourceIdHidden(channel.sourceId().value_or(QString())) ||
                         lock->isGroupNameHidden(channel.group()) || lock->isAdultItemHidden(channel)))
                continue;
            if (m_epgByChannel.contains(guideKeyFor(channel)) || !trimmed(channel.epgChannelId()).isEmpty()) {
                candidates.append(channel);
                ++appended;
            }
        }
    }
    candidates = live.families().collapseLiveQualities(candidates);

    OnNowCache cache;
    // Stamped before the walk. The lookups below may start database reads, and when one ends it
    // raises the revision, so this result becomes stale and the next call picks up the new
    // programmes.
    cache.epgRevision = epg().epgRevision();
    cache.liveGeneration = generation;
    cache.hasLiveDb = hasLiveDb;
    cache.lockStamp = lockStamp;
    const DateTime now = m_ctx.clock.now();
    QSet<QString> seen;
    for (const MediaItem& channel : std::as_const(candidates)) {
        if (cache.entries.size() >= limit) break;
        // A channel can be both a favourite and a recent one; its first place in the order is
        // kept.
        if (seen.contains(channel.id())) continue;
        seen.insert(channel.id());
        if (std::optional<EpgProgram> program = programAt(channel, now))
            cache.entries.append(OnNow{channel, std::move(*program)});
    }
    // The walk stops early just when the limit is reached, so fewer entries prove that the
    // candidates ran out.
    cache.complete = cache.entries.size() < limit;
    m_onNow = std::move(cache);
    return m_onNow->entries;
}

// ---- caches ----

void EpgGuides::clearEpgByChannel() {
    // Marks database reads still running as outdated, so they answer their callers but store
    // nothing. The sets of running fetches are left alone, because the coroutines remove their own
    // keys when they finish.
    ++m_cacheGeneration;
    m_epgByChannel.clear();
    m_serverRetryAt.clear();
    m_xmltvGuideCache.clear();
    m_xmltvGuideRecency.clear();
    m_onNow.reset();
}

// The per-channel map and the on-now result stay, so guides already shown keep answering. The
// cache and its order are emptied together because they must list the same ids.
void EpgGuides::dropMemoryCaches() {
    ++m_cacheGeneration;
    m_xmltvGuideCache.clear();
    m_xmltvGuideRecency.clear();
}

} // namespace zelv
