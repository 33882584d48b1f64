/*
 * Derives the list of visible live channels from the catalogue, keys it by id and by group, and
 * keeps a channel index that matches its content. Nearly everything starts with liveChannels(),
 * which recomputes the list when a stamp has moved, raises m_generation and drops the maps made
 * from the old list. Work that leaves the loop remembers the generation or the index inputs and
 * compares them on return, so a result for older rows is not stored as current. The index is
 * recognised by a content fingerprint, which lets a stored or already applied one serve again.
 * Once the live database is on, the list stays empty and ensureLiveIndex() does nothing.
 */
#include "library/live/live_store.h"

#include "base/log_hook.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/network/network_errors.h"
#include "ingest/plans/live_channel_index_worker.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "storage/live/live_channel_db.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace zelv {

namespace {

QString lockStampOf(const ParentalLockProvider* lock) {
    return lock ? lock->lockFilterStamp() : QStringLiteral("none");
}

// The text goes in as UTF-16, two bytes per unit. The closing byte keeps neighbouring fields
// apart: without it "ab", "c" and "a", "bc" would hash alike.
void addText(QCryptographicHash& hash, const QString& text) {
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    hash.addData(QByteArrayView("\x1f", 1));
}

// An absent text leaves a different byte from the one that closes a present text, so none and an
// empty string give different hashes.
void addText(QCryptographicHash& hash, const std::optional<QString>& text) {
    if (text)
        addText(hash, *text);
    else
        hash.addData(QByteArrayView("\x1e", 1));
}

// Every field of the index rows and every guide name, in a stable order (guide names sorted by
// id, since a hash map has none across runs).
QString liveIndexContentHash(const QList<MediaItem>& channels, const LiveIndexGuideNames& guideNames) {
    // The order of the channels counts as well. A field the index comes to depend on must be added
    // here, or a change in it leaves the fingerprint equal and the old index in use.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const MediaItem& item : channels) {
        addText(hash, item.id());
        addText(hash, item.title());
        addText(hash, item.group());
        addText(hash, item.sourceId());
        addText(hash, item.streamId());
        addText(hash, item.epgChannelId());
        addText(hash, item.channelName());
        addText(hash, QString::number(item.catchupDays()));
        hash.addData(QByteArrayView("\x1d", 1));
    }
    QStringList ids = guideNames.keys();
    std::sort(ids.begin(), ids.end());
    for (const QString& id : std::as_const(ids)) {
        addText(hash, id);
        addText(hash, guideNames.value(id));
    }
    // The first 16 hex digits, which are 64 bits of the digest, are kept.
    return QString::fromLatin1(hash.result().toHex().left(16));
}

} // namespace

// The folder is handed over as a function, so it is not read during construction. The function
// holds the provider's address, so the provider must outlive its use.
LiveStore::LiveStore(LibraryContext& ctx, LibraryProvider& lib)
    : m_ctx(ctx), m_lib(lib), m_indexFile([lib = &lib] { return lib->profileFolder(); }) {}

LiveStore::~LiveStore() = default;

// m_computed is needed beside the stamps: invalidateLiveChannels() clears it and leaves the stamps
// as they are, which alone would still match.
bool LiveStore::channelsCurrent(int64_t catalogStamp, int64_t sourcesStamp, int sourcesRevision,
                                const QString& lockStamp) const {
    return m_computed && catalogStamp == m_catalogStamp && sourcesStamp == m_sourcesStamp &&
           sourcesRevision == m_sourcesRevision && lockStamp == m_lockStamp;
}

// Has to go with every replacement of the list, since the maps hold rows of the old one.
void LiveStore::dropChannelMaps() {
    m_liveById.reset();
    m_liveByGroup.reset();
    m_lib.live().families().forgetFamilyMaps();
}

// Any call may replace the list and raise m_generation, so read the generation after calling this,
// not before. The reference is to the member: code that awaits must hold its own copy, as
// keyLiveByIdOffLoop() does.
const QList<MediaItem>& LiveStore::liveChannels() {
    if (m_lib.live().hasLiveDb()) {
        // The database serves them; once emptied the list stays so, and the families it hands
        // out are remembered rather than dropped at every read.
        if (!m_liveChannels.isEmpty()) {
            m_liveChannels.clear();
            ++m_generation;
            dropChannelMaps();
        }
        return m_liveChannels;
    }
    const SourcesTheme& sources = m_lib.sources();
    const int64_t catalogStamp = m_lib.catalogStamp();
    // Every install of the source list is a new identity, even one that bumps no revision.
    const int64_t sourcesStamp = sources.sourcesListStamp();
    const int sourcesRevision = sources.sourcesRevision();
    const QString lockStamp = lockStampOf(sources.parentalLock.get());
    if (channelsCurrent(catalogStamp, sourcesStamp, sourcesRevision, lockStamp)) return m_liveChannels;
    QList<MediaItem> channels;
    for (const MediaItem& item : m_lib.catalog())
        if (item.kind() == MediaKind::live && sources.isSourceContentVisible(item.sourceId()))
            channels.append(item);
    m_liveChannels = std::move(channels);
    // The stamps are stored before the maps are dropped, so if the families read liveChannels()
    // during that call they find it current and do not compute it again. The generation rises even
    // when the new rows equal the old ones; the content fingerprint is what recognises that case.
    m_computed = true;
    m_catalogStamp = catalogStamp;
    m_sourcesStamp = sourcesStamp;
    m_sourcesRevision = sourcesRevision;
    m_lockStamp = lockStamp;
    ++m_generation;
    dropChannelMaps();
    return m_liveChannels;
}

const QHash<QString, MediaItem>& LiveStore::liveById() {
    // Comes before the test of m_liveById, because this call may reset the map. If no off-loop
    // keying has filled it, the map is built right here on the calling thread.
    const QList<MediaItem>& channels = liveChannels();
    if (!m_liveById) {
        QHash<QString, MediaItem> byId;
        byId.reserve(channels.size());
        // insert replaces: the later row of a repeated id stands.
        for (const MediaItem& item : channels)
            byId.insert(item.id(), item);
        m_liveById = std::move(byId);
    }
    return *m_liveById;
}

// Callers of the same generation share one keying. A new one starts when the list has changed, or
// when the last one completed and the map is missing all the same, for instance after an
// invalidation.
QCoro::Task<> LiveStore::ensureLiveByIdOffLoop() {
    (void)liveChannels();
    if (m_liveById) co_return;
    if (!m_keyingById || m_keyingById->first != m_generation || m_keyingById->second.isCompleted())
        m_keyingById.emplace(m_generation, SharedTask<>(keyLiveByIdOffLoop()));
    // A copy, since another caller may replace m_keyingById while this one waits.
    const SharedTask<> keying = m_keyingById->second;
    co_await keying;
}

QCoro::Task<> LiveStore::keyLiveByIdOffLoop() {
    const QList<MediaItem> channels = liveChannels();
    const int generation = m_generation;
    const LivenessToken alive = m_lib.livenessToken();
    QHash<QString, MediaItem> byId = co_await zelvCompute(
        [channels] {
            QHash<QString, MediaItem> out;
            out.reserve(channels.size());
            // insert replaces: the later row of a repeated id stands.
            for (const MediaItem& item : channels)
                out.insert(item.id(), item);
            return out;
        },
        QStringLiteral("live-by-id"));
    if (!alive) co_return;
    (void)liveChannels();
    // The list was read again just above so that a pending change raises the generation first. A
    // map begun at generation 7 is dropped if that read makes it 8, and also if liveById() has
    // built one in the meantime.
    if (m_generation == generation && !m_liveById) m_liveById = std::move(byId);
}

// An empty name means all channels, not the ones without a group. An unknown group gives an empty
// list. The cached groups are not filtered by the lock's item rules; those are applied to a fresh
// copy at each read.
QList<MediaItem> LiveStore::liveChannelsInGroup(const QString& groupName) {
    const ParentalLockProvider* lock = m_lib.sources().parentalLock.get();
    if (lock && lock->isGroupNameHidden(groupName)) return {};
    const QList<MediaItem>& channels = liveChannels();
    QList<MediaItem> listed;
    if (groupName.isEmpty()) {
        listed = channels;
    } else {
        if (!m_liveByGroup) {
            QHash<QString, QList<MediaItem>> byGroup;
            for (const MediaItem& item : channels)
                byGroup[item.group().value_or(QString())].append(item);
            m_liveByGroup = std::move(byGroup);
        }
        listed = m_liveByGroup->value(groupName);
    }
    if (!lock || !lock->restricts()) return listed;
    QList<MediaItem> out;
    out.reserve(listed.size());
    for (const MediaItem& item : std::as_const(listed))
        if (!lock->isSourceIdHidden(item.sourceId().value_or(QString())) &&
            !lock->isGroupNameHidden(item.group()) && !lock->isAdultItemHidden(item))
            out.append(item);
    return out;
}

// Only marks the list as outdated. The next liveChannels() recomputes it, raises the generation
// and drops the family maps; until then the old rows stay in the member.
void LiveStore::invalidateLiveChannels() {
    m_computed = false;
    m_liveById.reset();
    m_liveByGroup.reset();
}

// The pair that identifies what an index is built from: the rows and the guide names. The list is
// read first so that its generation is up to date.
LiveStore::IndexInputs LiveStore::indexInputs() {
    (void)liveChannels();
    return {m_generation, m_lib.live().families().guideNamesGeneration()};
}

// Needs a list that is not empty, since it takes the first and last id. Three channels from a to c
// with two guide names give "3|a|c|2".
QString LiveStore::fingerprintPrefix(const QList<MediaItem>& channels) const {
    const std::shared_ptr<const GuideNames>& names = m_lib.live().families().guideNames();
    return QString::number(channels.size()) + u'|' + channels.first().id() + u'|' + channels.last().id() +
           u'|' + QString::number(names ? names->names.size() : 0);
}

// Answers without hashing. Until the hash for the current inputs is known it ends in "pending",
// which no finished fingerprint does, so hasLiveIndex() says no in that time.
QString LiveStore::liveIndexFingerprint() {
    const QList<MediaItem>& channels = liveChannels();
    if (channels.isEmpty()) return QStringLiteral("0");
    const bool known = m_contentHashInputs == indexInputs();
    return fingerprintPrefix(channels) + u'|' + (known ? m_contentHash : QStringLiteral("pending"));
}

// Rows, inputs and prefix are taken together before the wait, so the answer describes one state.
// It may be an older one by the time it arrives, which is why rebuildLiveIndex() compares the
// inputs again.
QCoro::Task<QString> LiveStore::currentLiveIndexFingerprint() {
    const QList<MediaItem> channels = liveChannels();
    if (channels.isEmpty()) co_return QStringLiteral("0");
    const IndexInputs inputs = indexInputs();
    if (m_contentHashInputs == inputs) co_return liveIndexFingerprint();
    const QString prefix = fingerprintPrefix(channels);
    if (!m_hashing || m_hashing->first != inputs) {
        std::shared_ptr<const GuideNames> names = m_lib.live().families().guideNames();
        m_hashing.emplace(inputs, SharedTask<QString>(zelvCompute(
                                      [channels, names] {
                                          return liveIndexContentHash(
                                              channels, names ? names->names : LiveIndexGuideNames());
                                      },
                                      QStringLiteral("live-index-fingerprint"))));
    }
    const SharedTask<QString> hashing = m_hashing->second;
    const LivenessToken alive = m_lib.livenessToken();
    const QString hash = co_await hashing;
    // Several callers may wake from the same hash. The first stores it and clears m_hashing; the
    // others skip this and return the same text. If newer inputs have started their own hash, the
    // older one is not recorded.
    if (alive && m_hashing && m_hashing->first == inputs) {
        m_contentHashInputs = inputs;
        m_contentHash = hash;
        m_hashing.reset();
    }
    co_return prefix + u'|' + hash;
}

bool LiveStore::hasLiveIndex() {
    return m_liveIndex && m_liveIndex->fingerprint() == liveIndexFingerprint();
}

// With true the next ensureLiveIndex() passes over the stored file and goes on to a build; with
// false it tries the file again.
void LiveStore::forgetLiveIndex(bool storedFileTried) {
    m_liveIndex.reset();
    m_liveIndexLoadAttempted = storedFileTried;
}

QCoro::Task<bool> LiveStore::applyLiveIndex(LiveChannelIndex index) {
    // The index it replaces is freed on a worker: a large one would hold the loop.
    if (std::optional<LiveChannelIndex> replaced = std::exchange(m_liveIndex, index))
        m_ctx.scope.start(
            zelvCompute([replaced = std::move(*replaced)]() mutable { replaced = LiveChannelIndex(); },
                        QStringLiteral("live-index-free")));
    ++m_liveIndexRevision;
    // The id map is made ready off the loop before the families apply the index, which needs it.
    // The families' answer is handed back, and callers notify listeners only when it is true.
    co_await ensureLiveByIdOffLoop();
    co_return co_await m_lib.live().families().applyFamilyIndex(std::move(index));
}

// Tries the cheapest way first: the stored file, then the index already applied, and only then a
// build. The delay holds back the build alone. After each wait the conditions are tested again, as
// another caller may have finished or begun the work.
QCoro::Task<> LiveStore::ensureLiveIndex(std::chrono::milliseconds delay) {
    if (m_lib.live().hasLiveDb() || liveChannels().isEmpty() || hasLiveIndex() || m_liveIndexBuilding)
        co_return;
    const LivenessToken alive = m_lib.livenessToken();
    if (!m_liveIndexLoadAttempted) {
        // Set before the wait, so a second call in the meantime does not read the file too.
        m_liveIndexLoadAttempted = true;
        std::optional<LiveChannelIndex> stored = co_await m_indexFile.load();
        if (!alive) co_return;
        const QString fingerprint = co_await currentLiveIndexFingerprint();
        if (!alive || hasLiveIndex() || m_liveIndexBuilding) co_return;
        if (stored && stored->fingerprint() == fingerprint) {
            const bool applied = co_await applyLiveIndex(std::move(*stored));
            if (alive && applied) m_ctx.notifier.notifyListeners();
            co_return;
        }
        // A stale stored index is as large as a current one: it is freed on a worker too.
        if (stored)
            m_ctx.scope.start(
                zelvCompute([stale = std::move(*stored)]() mutable { stale = LiveChannelIndex(); },
                            QStringLiteral("live-index-free")));
    }
    // The same rows again (an identical replace): the applied index still stands, only the
    // family maps of the new list are filled from it.
    (void)co_await currentLiveIndexFingerprint();
    if (!alive || m_liveIndexBuilding) co_return;
    if (hasLiveIndex()) {
        co_await m_lib.live().families().applyFamilyIndex(*m_liveIndex);
        co_return;
    }
    if (delay.count() > 0) {
        co_await m_ctx.timers.sleep(delay);
        if (!alive || hasLiveIndex() || m_liveIndexBuilding) co_return;
    }
    co_await rebuildLiveIndex();
}

QCoro::Task<> LiveStore::rebuildLiveIndex() {
    if (m_liveIndexBuilding) co_return;
    const QList<MediaItem> channels = liveChannels();
    if (channels.isEmpty()) {
        m_liveIndex.reset();
        co_return;
    }
    const LivenessToken alive = m_lib.livenessToken();
    m_liveIndexBuilding = true;
    // Runs on every way out, exceptions included; otherwise one failed build would block all later
    // ones. The token is captured because the coroutine may end after the store is gone.
    const auto clearFlag = qScopeGuard([this, alive] {
        if (alive) m_liveIndexBuilding = false;
    });
    try {
        QElapsedTimer watch;
        watch.start();
        const IndexInputs inputs = indexInputs();
        const QString fingerprint = co_await currentLiveIndexFingerprint();
        // If rows or guide names changed during the wait, the build is given up here and again
        // after the worker returns, so an index of older rows is never applied by this method.
        if (!alive || indexInputs() != inputs) co_return;
        const std::shared_ptr<const GuideNames> names = m_lib.live().families().guideNames();
        // The channels by id, which the apply needs, are keyed beside the build.
        m_ctx.scope.start(ensureLiveByIdOffLoop());

        // The rows are packed on the worker with the build: on the loop, 100,000 of them took
        // tens of milliseconds and the pages of their list, however sliced.
        LiveIndexBuildFigures figures;
        QElapsedTimer phase;
        phase.start();
        LiveChannelIndexBuilt built = co_await buildLiveChannelIndexOfChannelsInIsolate(
            names ? names->names : LiveIndexGuideNames(), fingerprint, channels);
        figures.packMs = built.packMs;
        // The elapsed time includes the packing: 120 ms with 30 ms of packing leaves 90. The floor
        // of 0 covers the two being measured separately.
        figures.buildMs = std::max(0.0, phase.nsecsElapsed() / 1e6 - built.packMs);
        if (!alive || indexInputs() != inputs) co_return;
        LiveChannelIndex index = std::move(built.index);
        phase.start();
        // A copy is applied because the index is still needed for saving. When the families do not
        // take it, nothing is saved and no listener is told.
        if (!co_await applyLiveIndex(index)) co_return;
        if (!alive) co_return;
        figures.applyMs = phase.nsecsElapsed() / 1e6;
        m_buildFigures = figures;
        m_ctx.scope.start(m_indexFile.save(std::move(index)));
        m_ctx.notifier.notifyListeners();
        logI(u"live",
             QStringLiteral("ensureLiveIndex in %1ms channels=%2").arg(watch.elapsed()).arg(channels.size()));
    } catch (const std::exception& e) {
        // The failure ends here and does not reach the caller. The flag is cleared, so a later
        // call can build again.
        logD(u"live", u"live index build dropped: " + errorText(e));
    }
}

// The database is switched on only after it holds rows, because from that moment liveChannels()
// empties the in-memory list. A failed migration passes to the caller with the switch still off.
// An empty list turns the database on only if it already has listings.
QCoro::Task<> LiveStore::enableLiveDbFromChannels(QList<MediaItem> channels) {
    LiveTheme& live = m_lib.live();
    const LivenessToken alive = m_lib.livenessToken();
    if (channels.isEmpty()) {
        const bool hasListings = co_await m_ctx.liveDb.hasListings();
        if (!alive || !hasListings) co_return;
    } else {
        co_await m_ctx.liveDb.migrateFromMediaItems(std::move(channels), live.epgDisplayNames(),
                                                    live.preferredLiveQualities());
        if (!alive) co_return;
    }
    live.markLiveDbOn();
    (void)liveChannels(); // empties the in-memory list for good
    co_await live.refreshLiveDbSourceIds();
    if (!alive) co_return;
    co_await live.reloadPinnedLiveChannels();
}

} // namespace zelv
