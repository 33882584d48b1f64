/*
 * Groups live channels into families by a key that ChannelQuality derives from the channel and its
 * guide name, then sorts, titles and picks among the copies. A family lookup goes through layers:
 * the remembered maps, the applied index, a grouping of the in-memory list while no live database
 * serves, and last the channel alone. Generation counters tie these caches to the guide names and
 * the channel list, so code that replaces either must move or record the matching counter.
 * Coroutines that use members after an await take a liveness token before it and test it on
 * resuming.
 */
#include "library/live/live_families.h"

#include "foundation/async/change_notifier.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/host/display_capability.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/live/live_store.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "models/iptv/channel_quality.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"

#include <QSet>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace zelv {

namespace {

// A channel id listed twice joins its family once, as its later row.
QList<MediaItem> lastRowPerId(const QList<MediaItem>& channels) {
    // The first pass leaves each id with its highest row, the second keeps just those rows. Ids a,
    // b, a give a=2 and b=1, so the result is row 1 (b) then row 2 (a): the survivor stands at its
    // later position.
    QHash<QString, qsizetype> last;
    last.reserve(channels.size());
    for (qsizetype i = 0; i < channels.size(); ++i)
        last.insert(channels.at(i).id(), i);
    // As many ids as rows means no repeats, and the implicitly shared list goes back without
    // copying its items.
    if (last.size() == channels.size()) return channels;
    QList<MediaItem> out;
    out.reserve(last.size());
    for (qsizetype i = 0; i < channels.size(); ++i)
        if (last.value(channels.at(i).id()) == i) out.append(channels.at(i));
    return out;
}

// The sort is stable, so copies that compare equal keep the order of the list they came from and
// the result does not change between runs.
void sortVariants(QList<MediaItem>& variants) {
    std::stable_sort(variants.begin(), variants.end(), [](const MediaItem& a, const MediaItem& b) {
        return ChannelQuality::compareVariants(a, b) < 0;
    });
}

// Tells a missing key from a stored empty string, which value() would return alike.
std::optional<QString> valueOf(const QHash<QString, QString>& map, const QString& key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd()) return std::nullopt;
    return *it;
}

std::optional<QString> valueOf(const QMap<QString, QString>& map, const QString& key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd()) return std::nullopt;
    return *it;
}

// A free coroutine with its parameters by value: they live in its own frame, so it does not depend
// on the captures of the lambda that starts it. The shared pointer keeps the store alive during
// the write.
template <class Mode>
QCoro::Task<> saveModeThenNote(std::shared_ptr<LibraryStore> store, Mode mode, LivenessToken alive,
                               LibraryProvider* lib) {
    if constexpr (std::is_same_v<Mode, LiveQualityMode>)
        co_await store->saveLiveQualityMode(mode);
    else
        co_await store->saveLiveScrubMode(mode);
    // The provider may be destroyed during the write; the raw pointer is followed only while the
    // token still holds.
    if (alive) lib->noteSyncableChange();
}

// An unchanged title returns the item as it is, without building a modified copy.
MediaItem titled(const MediaItem& item, const QString& title) {
    if (item.title() == title) return item;
    return item.copyWith({.title = title});
}

} // namespace

// The default check asks the display at every call, so a changed answer is picked up without
// setting it again.
LiveFamilies::LiveFamilies(LibraryContext& ctx, LibraryProvider& lib)
    : m_ctx(ctx), m_lib(lib), m_supportsUhd([] { return DisplayCapability::supportsUhd(); }) {}

// The full family maps are not cleared here. They carry the generation they were built against, so
// familyMapsCurrent() turns false and the next ensureLiveFamilyIndex() rebuilds them.
void LiveFamilies::setGuideNames(std::shared_ptr<const GuideNames> names) {
    m_guideNames = std::move(names);
    ++m_guideNamesGeneration;
    ++m_familiesGeneration;
    // The keys move with the names, so the per-key scans are stale too.
    m_variantsByKey.clear();
    m_rowsByKey.reset();
}

std::optional<QString> LiveFamilies::guideDisplayNameFor(const MediaItem& channel) const {
    return m_guideNames ? m_guideNames->displayNameFor(channel) : std::nullopt;
}

// An empty function is allowed: supportsUhd() then falls back to the display's own answer.
void LiveFamilies::setSupportsUhd(std::function<bool()> check) {
    m_supportsUhd = std::move(check);
}

bool LiveFamilies::supportsUhd() const {
    return m_supportsUhd ? m_supportsUhd() : DisplayCapability::supportsUhd();
}

const QList<MediaItem>& LiveFamilies::liveChannels() {
    return m_lib.live().store().liveChannels();
}

// Computed afresh at each call from the guide snapshot in force, so the same channel can get
// another key once new names arrive.
std::optional<QString> LiveFamilies::liveFamilyKey(const MediaItem& channel) const {
    return ChannelQuality::preferenceKey(channel, guideDisplayNameFor(channel));
}

// The computed key wins because it follows the current guide names; the stored one helps only
// where the channel itself yields none.
std::optional<QString> LiveFamilies::familyKeyOf(const MediaItem& channel) const {
    if (std::optional<QString> key = liveFamilyKey(channel)) return key;
    return storedFamilyKey(channel.id());
}

std::optional<QString> LiveFamilies::storedFamilyKey(const QString& channelId) const {
    if (m_familyKeyById) {
        const auto it = m_familyKeyById->constFind(channelId);
        // An entry that holds no key is an answer too: the channel is known to have no family, and
        // the index is not asked.
        if (it != m_familyKeyById->constEnd()) return *it;
    }
    // The index object stays held after its families are dropped or rebuilt, so the flag, not the
    // pointer, decides whether it may answer.
    if (m_familiesFromIndex && m_appliedIndex)
        if (const QString* key = m_appliedIndex->index.familyByChannelId().find(channelId)) return *key;
    return std::nullopt;
}

// Turns an index family into channel rows on first use and keeps it in the maps, so only the
// families looked up are ever built. The index's order is kept; nothing is sorted here.
QList<MediaItem> LiveFamilies::storedFamilyMembers(const QString& key) {
    if (m_familyMembers) {
        const auto it = m_familyMembers->constFind(key);
        if (it != m_familyMembers->constEnd()) return *it;
    }
    if (!m_familiesFromIndex || !m_appliedIndex) return {};
    const QStringList* ids = m_appliedIndex->index.variantIdsByFamily().find(key);
    if (!ids) return {};
    QList<MediaItem> family;
    family.reserve(ids->size());
    const QHash<QString, MediaItem>& byId = m_appliedIndex->byId;
    // An id with no channel behind it is skipped, so a family may come out smaller than its id
    // list.
    for (const QString& id : *ids)
        if (const auto it = byId.constFind(id); it != byId.constEnd()) family.append(*it);
    // An empty result is not remembered, since callers take empty as "not known here".
    if (family.isEmpty()) return {};
    if (!m_familyMembers) m_familyMembers.emplace();
    m_familyMembers->insert(key, family);
    return family;
}

// Current does not mean filled: applyFamilyIndex() installs empty maps that stand in front of the
// index, and those must not trigger a rebuild.
bool LiveFamilies::familyMapsCurrent() const {
    return m_familyMembers && m_familyKeyById && m_familyNamesGeneration == m_guideNamesGeneration;
}

// Rebuilds both maps from the whole channel list unless they are current. The new maps are
// completed in locals and then moved in, after which the applied index no longer answers for
// families.
void LiveFamilies::ensureLiveFamilyIndex() {
    const QList<MediaItem> channels = lastRowPerId(liveChannels());
    if (familyMapsCurrent()) return;
    QHash<QString, QList<MediaItem>> members;
    QHash<QString, std::optional<QString>> keyById;
    keyById.reserve(channels.size());
    for (const MediaItem& channel : channels) {
        std::optional<QString> key = liveFamilyKey(channel);
        // Channels without a key are recorded as well, so a later lookup by id finds a definite
        // "none".
        keyById.insert(channel.id(), key);
        if (key) members[*key].append(channel);
    }
    for (QList<MediaItem>& list : members)
        sortVariants(list);
    m_familyMembers = std::move(members);
    m_familyKeyById = std::move(keyById);
    m_familiesFromIndex = false;
    m_familyNamesGeneration = m_guideNamesGeneration;
    ++m_familiesGeneration;
}

// Tries the kept families first, then groups the in-memory list by key, and falls back to the
// channel alone, so callers can rely on at least one entry. The grouping is skipped while the maps
// are current or the live database serves the channels.
QList<MediaItem> LiveFamilies::qualityVariantsFor(const MediaItem& channel) {
    const std::optional<QString> key = familyKeyOf(channel);
    if (key) {
        if (QList<MediaItem> members = storedFamilyMembers(*key); !members.isEmpty()) return members;
        if (!familyMapsCurrent() && !m_lib.live().hasLiveDb()) {
            const QList<MediaItem>& channels = liveChannels();
            const int generation = m_lib.live().store().liveChannelsGeneration();
            // The cached rows are positions in one particular channel list; once its generation
            // moves they would point at other channels, so both per-key caches go together.
            if (m_variantsForGeneration != generation) {
                m_variantsByKey.clear();
                m_rowsByKey.reset();
                m_variantsForGeneration = generation;
            }
            auto it = m_variantsByKey.find(*key);
            if (it == m_variantsByKey.end()) {
                // The keys of the whole list once, not a scan of it per new key.
                if (!m_rowsByKey) {
                    QHash<QString, QList<qsizetype>> rows;
                    for (qsizetype i = 0; i < channels.size(); ++i)
                        if (std::optional<QString> k = liveFamilyKey(channels.at(i))) rows[*k].append(i);
                    m_rowsByKey = std::move(rows);
                }
                QList<MediaItem> found;
                for (const qsizetype i : m_rowsByKey->value(*key))
                    found.append(channels.at(i));
                // The rows include repeated ids, so duplicates are removed here before sorting.
                found = lastRowPerId(found);
                sortVariants(found);
                // An empty family is stored too, which spares a second search for the same key.
                it = m_variantsByKey.insert(*key, found);
            }
            if (!it->isEmpty()) return *it;
        }
    }
    return {channel};
}

// The channel is taken by value because the caller's object may be gone when the query resumes. An
// empty database answer falls through to the in-memory lookup, so the result can be empty only if
// the provider went away during the query.
QCoro::Task<QList<MediaItem>> LiveFamilies::qualityVariantsForAsync(MediaItem channel) {
    if (m_lib.live().hasLiveDb()) {
        const LivenessToken alive = m_lib.livenessToken();
        QList<MediaItem> variants = lastRowPerId(co_await m_ctx.liveDb.variantsForChannel(channel));
        // From here on members are used, so a dead provider ends the call with what the query
        // returned.
        if (!alive) co_return variants;
        if (!variants.isEmpty()) {
            rememberLiveVariants(channel, variants);
            co_return variants;
        }
    }
    co_return qualityVariantsFor(channel);
}

// Works in two phases: the awaited preparation, which may be abandoned with nothing changed, then
// a swap without any suspension, so other code on the loop never sees half of the new state.
QCoro::Task<bool> LiveFamilies::applyFamilyIndex(LiveChannelIndex index) {
    const LivenessToken alive = m_lib.livenessToken();
    LiveStore& store = m_lib.live().store();
    (void)store.liveChannels();
    const int generation = store.liveChannelsGeneration();
    co_await store.ensureLiveByIdOffLoop();
    if (!alive) co_return false;
    (void)store.liveChannels();
    // The channel list moved during the await, so the index describes channels that may no longer
    // exist; the caller learns it from the false.
    if (store.liveChannelsGeneration() != generation) co_return false;
    // The index and the channels by id are shared, not copied: the families answer through them.
    auto applied = std::make_shared<const AppliedIndex>(AppliedIndex{std::move(index), store.liveById()});
    // What they replace is freed on a worker: 100,000 entries would hold the loop.
    struct Replaced {
        std::optional<QHash<QString, QList<MediaItem>>> members;
        std::optional<QHash<QString, std::optional<QString>>> keyById;
        QHash<QString, int> counts;
        std::shared_ptr<const AppliedIndex> index;
    };
    // Each exchange puts the new value in place and hands the old one to the holder. The two maps
    // become empty rather than absent, which familyMapsCurrent() needs.
    auto replaced = std::make_shared<Replaced>(
        Replaced{std::exchange(m_familyMembers, QHash<QString, QList<MediaItem>>()),
                 std::exchange(m_familyKeyById, QHash<QString, std::optional<QString>>()),
                 std::exchange(m_variantCounts, {}), std::exchange(m_appliedIndex, std::move(applied))});
    m_familiesFromIndex = true;
    m_countsFromIndex = true;
    m_familyNamesGeneration = m_guideNamesGeneration;
    ++m_familiesGeneration;
    // The pointer is moved into the task, not copied: a reference left in this frame could be the
    // last one and free the data on the loop after all.
    m_ctx.scope.start(zelvCompute([replaced = std::move(replaced)]() mutable { replaced.reset(); },
                                  QStringLiteral("live-index-free")));
    co_return true;
}

// Stores the variants in the order given, so the caller must pass them best first. Each member's
// id gets the family key and the family size: three copies make three entries of 3.
void LiveFamilies::rememberLiveVariants(const MediaItem& channel, const QList<MediaItem>& variants) {
    if (variants.isEmpty()) return;
    std::optional<QString> key = liveFamilyKey(channel);
    // The channel may yield no key while its copies do, so the first variant is tried before the
    // key kept for the id.
    if (!key) key = liveFamilyKey(variants.first());
    if (!key) key = storedFamilyKey(channel.id());
    if (!key) return;
    if (!m_familyMembers) m_familyMembers.emplace();
    if (!m_familyKeyById) m_familyKeyById.emplace();
    m_familyNamesGeneration = m_guideNamesGeneration;
    ++m_familiesGeneration;
    const QList<MediaItem> members = lastRowPerId(variants);
    m_familyMembers->insert(*key, members);
    for (const MediaItem& v : members) {
        m_familyKeyById->insert(v.id(), key);
        m_variantCounts.insert(v.id(), int(members.size()));
    }
    rememberFamilyCatchupFromVariants(members);
}

// Without a key neither choice can be looked up, and the pick rests on the variants and the
// display alone.
MediaItem LiveFamilies::pick(const QList<MediaItem>& variants, const std::optional<QString>& key) const {
    std::optional<QString> session, preferred;
    if (key) {
        session = valueOf(m_sessionLiveQualities, *key);
        preferred = valueOf(preferredLiveQualities(), *key);
    }
    return ChannelQuality::pickVariant(variants, preferred,
                                       {.allowUhd = supportsUhd(), .sessionStreamId = session});
}

MediaItem LiveFamilies::resolveLiveChannel(const MediaItem& channel) {
    const QList<MediaItem> variants = qualityVariantsFor(channel);
    if (variants.isEmpty()) return channel;
    return pick(variants, familyKeyOf(channel));
}

// Memory is asked first, the database only when it has no key. No member is used after the await,
// so the liveness test is left to the callers.
QCoro::Task<std::optional<QString>> LiveFamilies::familyKeyOrStored(MediaItem channel) {
    if (std::optional<QString> key = familyKeyOf(channel)) co_return key;
    // Off, the database holds no row of this profile: nothing to ask it.
    if (!m_lib.live().hasLiveDb()) co_return std::nullopt;
    co_return co_await m_ctx.liveDb.familyKeyFor(channel.id());
}

// Each of the two awaits can outlast the provider, hence a test after each; the channel then comes
// back unchanged. The final pick reads the saved and session choices and needs a living provider.
QCoro::Task<MediaItem> LiveFamilies::resolveLiveChannelAsync(MediaItem channel) {
    const LivenessToken alive = m_lib.livenessToken();
    const QList<MediaItem> variants = co_await qualityVariantsForAsync(channel);
    if (!alive || variants.isEmpty()) co_return channel;
    const std::optional<QString> key = co_await familyKeyOrStored(channel);
    if (!alive) co_return channel;
    co_return pick(variants, key);
}

QString LiveFamilies::familyBaseTitle(const QList<MediaItem>& members) const {
    return ChannelQuality::familyBaseTitle(members,
                                           [this](const MediaItem& m) { return guideDisplayNameFor(m); });
}

// A lone channel is titled by itself; from two members on, the title is formed against the rest of
// the family.
QString LiveFamilies::titleFor(const MediaItem& channel, const QList<MediaItem>& members) const {
    if (members.size() < 2) return ChannelQuality::displayTitle(channel, guideDisplayNameFor(channel));
    return ChannelQuality::familyDisplayTitle(channel, members,
                                              [this](const MediaItem& m) { return guideDisplayNameFor(m); });
}

QString LiveFamilies::officialLiveTitle(const MediaItem& channel) {
    return titleFor(channel, qualityVariantsFor(channel));
}

// Long lists read families from the whole-list maps, where a family may include copies absent from
// the given list; short lists form families from the given channels only. Both paths title through
// the same output step and replace the remembered sizes at the end.
QList<MediaItem> LiveFamilies::collapseLiveQualities(const QList<MediaItem>& channels) {
    const QList<MediaItem> rows = lastRowPerId(channels);
    QHash<QString, int> counts;
    QList<MediaItem> out;
    out.reserve(rows.size());
    const auto output = [&](const MediaItem& item, const QString& title, qsizetype count) {
        out.append(titled(item, title));
        // A family missing from the maps reports 0 members, yet the entry itself is one copy, so
        // the count is raised to 1.
        counts.insert(item.id(), int(std::max<qsizetype>(count, 1)));
    };

    // The raw length decides, repeated ids included: 800 entries are still grouped here, 801 use
    // the maps.
    if (channels.size() > kIndexedCollapseAbove) {
        ensureLiveFamilyIndex();
        QSet<QString> done;
        for (const MediaItem& channel : rows) {
            std::optional<QString> key = storedFamilyKey(channel.id());
            if (!key) key = liveFamilyKey(channel);
            if (!key) {
                output(channel, officialLiveTitle(channel), 1);
                continue;
            }
            // The first copy met places the family in the result; later copies add nothing.
            if (done.contains(*key)) continue;
            done.insert(*key);
            const QList<MediaItem> members = storedFamilyMembers(*key);
            const MediaItem chosen = resolveLiveChannel(channel);
            QString title;
            if (members.size() < 2) {
                title = officialLiveTitle(chosen);
            } else {
                title = familyBaseTitle(members);
                // The members may share no usable base title; the chosen copy's own title then
                // stands in.
                if (title.isEmpty())
                    title = ChannelQuality::displayTitle(chosen, guideDisplayNameFor(chosen));
            }
            if (!members.isEmpty()) rememberFamilyCatchupFromVariants(members);
            output(chosen, title, members.size());
        }
    } else {
        // The hash has no order of its own, so the keys are listed as first met and the families
        // come out in that order.
        QStringList order;
        QHash<QString, QList<MediaItem>> gathered;
        for (const MediaItem& channel : rows) {
            const std::optional<QString> key = liveFamilyKey(channel);
            if (!key) {
                output(channel, officialLiveTitle(channel), 1);
                continue;
            }
            auto it = gathered.find(*key);
            if (it == gathered.end()) {
                order.append(*key);
                it = gathered.insert(*key, {});
            }
            it->append(channel);
        }
        // Asked once for the whole list, so every family is picked under the same display answer.
        const bool allowUhd = supportsUhd();
        for (const QString& key : std::as_const(order)) {
            QList<MediaItem> family = gathered.value(key);
            sortVariants(family);
            const MediaItem chosen = ChannelQuality::pickVariant(
                family, valueOf(preferredLiveQualities(), key), {.allowUhd = allowUhd});
            QString title = familyBaseTitle(family);
            if (title.isEmpty()) title = ChannelQuality::displayTitle(chosen, guideDisplayNameFor(chosen));
            rememberFamilyCatchupFromVariants(family);
            output(chosen, title, family.size());
        }
    }
    // The sizes are replaced, not merged, and the index's sizes are switched off with them. A
    // channel outside this collapse counts as 1 until its size is noted again.
    m_variantCounts = std::move(counts);
    m_countsFromIndex = false;
    return out;
}

// A size noted by id stands before the index's, so a family read later corrects the index for its
// members.
int LiveFamilies::liveVariantCount(const MediaItem& channel) const {
    if (const auto it = m_variantCounts.constFind(channel.id()); it != m_variantCounts.constEnd()) return *it;
    if (m_countsFromIndex && m_appliedIndex)
        if (const int64_t* count = m_appliedIndex->index.variantCountById().find(channel.id()))
            return int(*count);
    return 1;
}

// Holds until the next collapse or applied index replaces the whole map.
void LiveFamilies::noteLiveVariantCount(const QString& channelId, int count) {
    m_variantCounts.insert(channelId, count);
}

const QMap<QString, QString>& LiveFamilies::preferredLiveQualities() const {
    return m_lib.startup().sectionState().preferredLiveQualities;
}

bool LiveFamilies::hasPreferredLiveQuality(const MediaItem& channel) {
    const std::optional<QString> key = familyKeyOf(channel);
    // A saved but empty stream id counts as no preference.
    return key && !preferredLiveQualities().value(*key).isEmpty();
}

// State changes before the save is awaited, so a pick made meanwhile already uses the new choice;
// listeners are told once the save returns.
QCoro::Task<> LiveFamilies::setPreferredLiveQuality(MediaItem variant) {
    const LivenessToken alive = m_lib.livenessToken();
    const std::optional<QString> key = co_await familyKeyOrStored(variant);
    if (!alive || !key || variant.streamId().value_or(QString()).isEmpty()) co_return;
    const QString streamId = *variant.streamId();
    QMap<QString, QString> preferred = preferredLiveQualities();
    preferred.insert(*key, streamId);
    m_lib.startup().sectionState().preferredLiveQualities = preferred;
    // This run's choice is set as well, since an older one for the same family would otherwise
    // still come before the newly saved one.
    QHash<QString, QString> session = m_sessionLiveQualities;
    session.insert(*key, streamId);
    m_sessionLiveQualities = std::move(session);
    co_await m_ctx.store.savePreferredLiveQualities(std::move(preferred));
    if (!alive) co_return;
    m_ctx.notifier.notifyListeners();
}

// The same conditions as for the saved choice, but only memory changes, so nothing is awaited
// after the key lookup.
QCoro::Task<> LiveFamilies::setSessionLiveQuality(MediaItem variant) {
    const LivenessToken alive = m_lib.livenessToken();
    const std::optional<QString> key = co_await familyKeyOrStored(variant);
    if (!alive || !key || variant.streamId().value_or(QString()).isEmpty()) co_return;
    QHash<QString, QString> session = m_sessionLiveQualities;
    session.insert(*key, *variant.streamId());
    m_sessionLiveQualities = std::move(session);
    m_ctx.notifier.notifyListeners();
}

void LiveFamilies::forgetSessionLiveQualities(const QString& sourceId) {
    // The separator belongs to the prefix: removing source s1 drops "s1|x" and keeps "s10|x".
    const QString prefix = sourceId + u'|';
    m_sessionLiveQualities.removeIf([&](auto it) { return it.key().startsWith(prefix); });
}

LiveQualityMode LiveFamilies::liveQualityMode() const {
    return m_lib.startup().sectionState().liveQualityMode;
}

QCoro::Task<> LiveFamilies::setLiveQualityMode(LiveQualityMode mode) {
    LibrarySectionState& state = m_lib.startup().sectionState();
    if (state.liveQualityMode == mode) co_return;
    state.liveQualityMode = mode;
    m_ctx.notifier.notifyListeners();
    // The lambda holds copies and the provider's address, not this object, because it runs after
    // the frame, when this object may be gone; the token guards the provider.
    co_await persistAfterFrame([store = m_lib.storePtr(), mode, alive = m_lib.livenessToken(), lib = &m_lib] {
        return saveModeThenNote(store, mode, alive, lib);
    });
}

LiveScrubMode LiveFamilies::liveScrubMode() const {
    return m_lib.startup().sectionState().liveScrubMode;
}

QCoro::Task<> LiveFamilies::setLiveScrubMode(LiveScrubMode mode) {
    LibrarySectionState& state = m_lib.startup().sectionState();
    if (state.liveScrubMode == mode) co_return;
    state.liveScrubMode = mode;
    m_ctx.notifier.notifyListeners();
    co_await persistAfterFrame([store = m_lib.storePtr(), mode, alive = m_lib.livenessToken(), lib = &m_lib] {
        return saveModeThenNote(store, mode, alive, lib);
    });
}

// The applied index stays held because its family sizes may still be in use; only its families
// stop answering. Session choices and catch-up days are kept.
void LiveFamilies::forgetFamilyMaps() {
    m_familyMembers.reset();
    m_familyKeyById.reset();
    m_familiesFromIndex = false;
    m_variantsByKey.clear();
    m_rowsByKey.reset();
    ++m_familiesGeneration;
}

// 0 stands for "nothing remembered". A remembered 7 is returned even if the channel itself says 3,
// and a negative value of its own becomes 0.
int64_t LiveFamilies::liveFamilyCatchupDays(const MediaItem& channel) const {
    const int64_t family = m_familyCatchupDays.value(channel.id(), 0);
    if (family > 0) return family;
    return std::max<int64_t>(channel.catchupDays(), 0);
}

void LiveFamilies::rememberFamilyCatchupDays(const QString& channelId, int64_t days) {
    if (days <= 0) return;
    auto it = m_familyCatchupDays.find(channelId);
    if (it == m_familyCatchupDays.end())
        m_familyCatchupDays.insert(channelId, days);
    else if (*it < days)
        *it = days;
}

// Every member gets the family's maximum: copies with 0, 3 and 7 days are all remembered with 7. A
// family with no days leaves no entries.
void LiveFamilies::rememberFamilyCatchupFromVariants(const QList<MediaItem>& variants) {
    int64_t most = 0;
    for (const MediaItem& v : variants)
        most = std::max(most, v.catchupDays());
    if (most <= 0) return;
    for (const MediaItem& v : variants)
        rememberFamilyCatchupDays(v.id(), most);
}

// Since entries otherwise only rise, this is the one way for a value to come down.
void LiveFamilies::forgetFamilyCatchupDays() {
    m_familyCatchupDays.clear();
}

std::optional<MediaItem> LiveFamilies::resolveCatchupChannel(const MediaItem& channel) {
    // Days alone are not enough: without a stream id the channel is passed over and its siblings
    // are tried.
    if (channel.catchupDays() > 0 && !channel.streamId().value_or(QString()).isEmpty()) return channel;
    return ChannelQuality::pickCatchupSibling(qualityVariantsFor(channel));
}

bool LiveFamilies::liveSupportsCatchup(const MediaItem& channel) {
    // The cheap tests come first; the last one may have to group the whole channel list by key.
    return channel.catchupDays() >= 1 || liveFamilyCatchupDays(channel) >= 1 ||
           resolveCatchupChannel(channel).has_value();
}

} // namespace zelv
