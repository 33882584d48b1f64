// The live database's writes of a source sync and the state that follows its content. Every
// write first checks that its source still exists, and checks again once written: a source
// removed while the rows were on their way has them deleted again, so a removal never finds its
// rows back.

#include "library/live/live_theme.h"

#include "base/log_hook.h"
#include "foundation/async/ui_yield.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/sources/source_sync_outcome.h"
#include "library/sources/sources_theme.h"
#include "storage/live/live_channel_db.h"

namespace zelv {

// Sends a source's rows to the live database and, in one shared finishing step, updates the
// switch, the set of sources with rows and the revision that listeners follow. Calls about pins,
// families and the index go on to helper objects built here over the same context and provider.
// The media-server part finds the source of a playing item again and tells its server how the
// session stands or that it is over. What was checked before a co_await may no longer hold after
// it, so the source or the liveness token is looked at again once the wait ends.
LiveTheme::LiveTheme(LibraryContext& ctx, LibraryProvider& lib)
    : m_ctx(ctx), m_lib(lib), m_store(std::make_unique<LiveStore>(ctx, lib)),
      m_families(std::make_unique<LiveFamilies>(ctx, lib)),
      m_categories(std::make_unique<LiveCategories>(ctx, lib)),
      m_pages(std::make_unique<LivePages>(ctx, lib)), m_pins(std::make_unique<LivePins>(ctx, lib)),
      m_shelves(std::make_unique<LiveShelves>(ctx, lib)) {}

LiveTheme::~LiveTheme() = default;

void LiveTheme::markLiveDbOn() {
    // Already on (a write switched it on before the start-up found its listings): no list reads
    // anything new, and a bump would only run every search and page again.
    if (m_hasLiveDb) return;
    // The switch is set before the bump, so a slot that runs directly on liveDbChanged already
    // reads hasLiveDb() as true.
    m_hasLiveDb = true;
    bumpLiveDbRevision();
}

// Only the set changes here, without a signal. A caller whose write changed rows bumps the
// revision afterwards, as finishLiveSourceWrite does.
void LiveTheme::noteLiveDbSource(const QString& sourceId, bool hasRows) {
    if (hasRows)
        m_liveDbSourceIds.insert(sourceId);
    else
        m_liveDbSourceIds.remove(sourceId);
}

void LiveTheme::forgetLiveDbSources(const QSet<QString>& sourceIds) {
    for (const QString& id : sourceIds)
        m_liveDbSourceIds.remove(id);
    // One bump covers the whole set of ids, so removing three sources makes readers reload once.
    // It also comes when none of the ids was noted.
    bumpLiveDbRevision();
}

void LiveTheme::bumpLiveDbRevision() {
    // The counter moves before the signal, so a directly connected slot reads the new number.
    ++m_liveDbRevision;
    Q_EMIT liveDbChanged();
}

QCoro::Task<> LiveTheme::undoWriteOfRemovedSource(QString sourceId) {
    logI(u"source", u"drop rows written after removal source=" + sourceId + u" live");
    try {
        // Replacing the source's channels with an empty list is what deletes them.
        co_await m_ctx.liveDb.replaceSourceLive({}, {}, {}, sourceId);
        forgetLiveDbSources({sourceId});
    } catch (const std::exception& e) {
        logW(u"source", u"drop rows after removal failed source=" + sourceId + u": " + errorText(e));
    }
    // Thrown outside the try block, so the caller gets this error whether the delete succeeded or
    // failed.
    throw SourceRemovedDuringSync();
}

QCoro::Task<> LiveTheme::replaceLiveSourceInDb(QList<MediaItem> channels, QString sourceId) {
    m_lib.sources().requireSourceForWrite(sourceId);
    QElapsedTimer watch;
    watch.start();
    // Counted before the list is moved into the write; afterwards its size would no longer be
    // reliable.
    const qsizetype count = channels.size();
    const bool written = co_await m_ctx.liveDb.replaceSourceLive(std::move(channels), epgDisplayNames(),
                                                                 preferredLiveQualities(), sourceId);
    co_await finishLiveSourceWrite(std::move(sourceId), written, count, watch,
                                   QStringLiteral("replaceSource"));
}

QCoro::Task<> LiveTheme::replaceLiveSourceFromPacked(std::shared_ptr<LiveIngestPlan> plan, QString sourceId) {
    m_lib.sources().requireSourceForWrite(sourceId);
    QElapsedTimer watch;
    watch.start();
    // The shared pointer in this coroutine's frame keeps the plan alive until the write that reads
    // it has ended.
    const qsizetype count = plan->channels.size();
    const bool written = co_await m_ctx.liveDb.replaceSourceLivePacked(
        plan->channels, epgDisplayNames(), preferredLiveQualities(), sourceId, *plan);
    co_await finishLiveSourceWrite(std::move(sourceId), written, count, watch,
                                   QStringLiteral("replaceSource packed"));
}

QCoro::Task<> LiveTheme::finishLiveSourceWrite(QString sourceId, bool written, qsizetype count,
                                               QElapsedTimer watch, QString what) {
    // The undo always throws, so the lines below run only for a source that still exists or a
    // write that changed nothing. An unchanged write has no rows to take back and skips the
    // lookup.
    if (written && !m_lib.sources().sourceById(sourceId)) co_await undoWriteOfRemovedSource(sourceId);
    // Unchanged rows leave the switch, the set and the revision alone; a bump would make readers
    // load the same lists again.
    if (!written) {
        logI(u"live",
             QStringLiteral("%1 unchanged channels=%2 sourceId=%3").arg(what).arg(count).arg(sourceId));
        co_return;
    }
    m_hasLiveDb = true;
    // A written but empty list takes the source out of the set: count 0 removes the id, count 1200
    // inserts it.
    noteLiveDbSource(sourceId, count > 0);
    // The bump follows the switch and the set, so its listeners find both already up to date.
    bumpLiveDbRevision();
    co_await m_lib.live().reloadPinnedLiveChannels();
    co_await yieldAfterIsolateChunk();
    // The stopwatch started before the database write, so the figure also includes the pin reload
    // and the yield.
    logI(u"live", QStringLiteral("%1 in %2ms channels=%3 sourceId=%4")
                      .arg(what)
                      .arg(watch.elapsed())
                      .arg(count)
                      .arg(sourceId));
}

QCoro::Task<> LiveTheme::refreshLiveDbSourceIds() {
    // While the switch is off the set is emptied without asking the database.
    if (!m_hasLiveDb) {
        m_liveDbSourceIds.clear();
        co_return;
    }
    try {
        m_liveDbSourceIds = co_await m_ctx.liveDb.listSourceIds();
    } catch (const std::exception&) {
        // The set stays as it was.
    }
}

// ---- media-server live sessions ----

namespace {

// The item's media-server source when the item came from it and it is still listed as such.
std::optional<IptvSource> liveSessionSource(const SourcesTheme& sources, const MediaItem& item,
                                            const QList<IptvSourceType>& types) {
    if (!item.sourceId()) return std::nullopt;
    const std::optional<IptvSource> source = sources.sourceById(*item.sourceId());
    if (!source || !types.contains(source->type())) return std::nullopt;
    // Type and origin must pair up: a Jellyfin item whose source id now belongs to a Plex record
    // gives no source, so no server hears of a session it did not start.
    const bool sameOrigin =
        (source->type() == IptvSourceType::plex && item.origin() == MediaOrigin::plex) ||
        (source->type() == IptvSourceType::jellyfin && item.origin() == MediaOrigin::jellyfin) ||
        (source->type() == IptvSourceType::emby && item.origin() == MediaOrigin::emby);
    if (!sameOrigin) return std::nullopt;
    return source;
}

} // namespace

QCoro::Task<> LiveTheme::pingPlexLiveSession(MediaItem item, bool paused, QString sessionKey, bool stopped) {
    // The source is a copy held in this frame, so it stays valid through the waits even if the
    // source list changes. Errors of the calls below reach the caller; there is no catch here.
    const std::optional<IptvSource> source = liveSessionSource(m_lib.sources(), item, {IptvSourceType::plex});
    if (!source) co_return;
    // The client is looked up again after every wait: the library may be gone, or its clients
    // built anew, by then.
    const LivenessToken alive = m_lib.livenessToken();
    const QString clientId = co_await m_lib.sources().plexClientIdentifier();
    if (!alive) co_return;
    m_lib.sources().clientFor(IptvSourceType::plex).setClientIdentifier(clientId);
    const QString state = stopped  ? QStringLiteral("stopped")
                          : paused ? QStringLiteral("paused")
                                   : QStringLiteral("playing");
    co_await m_lib.sources().clientFor(IptvSourceType::plex).pingLiveSession(*source, sessionKey, state);
    // A paused or playing ping ends here. For a stop, the state is reported first and the session
    // closed after it.
    if (!stopped || !alive) co_return;
    co_await m_lib.sources().clientFor(IptvSourceType::plex).closeLiveSession(*source, sessionKey);
}

QCoro::Task<> LiveTheme::closeMediaServerLiveSession(MediaItem item) {
    const std::optional<IptvSource> source = liveSessionSource(
        m_lib.sources(), item, {IptvSourceType::jellyfin, IptvSourceType::emby, IptvSourceType::plex});
    if (!source) co_return;
    // Taken outside the try block because the catch reads it too.
    const LivenessToken alive = m_lib.livenessToken();
    try {
        // If no session can be had, the catch ends the attempt and nothing is closed, for Plex as
        // well.
        const MediaServerSession session = co_await m_lib.sources().sessionFor(*source);
        if (!alive) co_return;
        MediaServerClient& client = m_lib.sources().clientFor(source->type());
        if (source->type() == IptvSourceType::plex) {
            client.setClientIdentifier(co_await m_lib.sources().plexClientIdentifier());
            if (!alive) co_return;
            // The client closes the session it remembers.
            co_await client.closeLiveSession(*source, std::nullopt);
        } else {
            co_await client.closeLiveStream(*source, session);
        }
    } catch (const std::exception& e) {
        // Once the library is gone the error is dropped without a log line.
        if (alive) logI(u"live", u"close live session skipped source=" + source->id() + u": " + errorText(e));
    }
}

// ---- the pinned channels ----

QCoro::Task<> LiveTheme::reloadPinnedLiveChannels() {
    return m_pins->reloadPinnedLiveChannels();
}

QCoro::Task<> LiveTheme::collapseLegacyLivePins() {
    return m_pins->collapseLegacyLivePins();
}

void LiveTheme::reindexLiveFamiliesAfterReveal() {
    m_pins->reindexLiveFamiliesAfterReveal();
}

LiveEpgDisplayNames LiveTheme::epgDisplayNames() {
    const std::shared_ptr<const GuideNames>& names = m_families->guideNames();
    // Without a guide snapshot the writers get a default-constructed, empty value.
    return names ? names->names : LiveEpgDisplayNames();
}

void LiveTheme::ensureLiveIndex(std::chrono::milliseconds delay) {
    if (m_ctx.scope.isDisposed()) return;
    // Nobody awaits this job, so its errors surface only in this handler.
    m_ctx.scope.start(m_store->ensureLiveIndex(delay), [](std::exception_ptr e) {
        logW(u"live", u"ensureLiveIndex failed: " + errorText(e));
    });
}

QCoro::Task<> LiveTheme::enableLiveDbFromChannels(QList<MediaItem> channels) {
    co_await m_store->enableLiveDbFromChannels(std::move(channels));
}

LivePreferredQualities LiveTheme::preferredLiveQualities() {
    const QMap<QString, QString>& saved = m_families->preferredLiveQualities();
    LivePreferredQualities out;
    out.reserve(saved.size());
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Only the family maps go; the session's quality choices have their own call below.
void LiveTheme::forgetLiveMemos() {
    m_families->forgetFamilyMaps();
}

void LiveTheme::forgetSessionLiveQualities(const QString& sourceId) {
    m_families->forgetSessionLiveQualities(sourceId);
}

} // namespace zelv
