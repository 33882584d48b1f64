// The on-demand theme: it builds its objects and passes their news up.

#include "library/vod/vod_theme.h"

#include "base/log_hook.h"
#include "foundation/background/background_action_queue.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"

namespace zelv {

// Wires the parts together so that they need not know each other. The store's and the families'
// signals go up through this object, and the store's news for the prefetch and the group index
// goes to them directly.
VodTheme::VodTheme(LibraryContext& ctx, LibraryProvider& lib)
    : m_ctx(ctx), m_lib(lib), m_store(std::make_unique<VodStore>(ctx, lib)),
      m_prefetch(std::make_unique<VodPrefetch>(ctx, lib)),
      m_families(std::make_unique<VodFamilies>(ctx, lib)), m_browse(std::make_unique<VodBrowse>(ctx, lib)),
      m_groups(std::make_unique<VodGroupIndex>(ctx, lib)), m_locale(std::make_unique<CatalogLocale>()) {
    connect(m_store.get(), &VodStore::vodChanged, this, &VodTheme::vodChanged);
    connect(m_store.get(), &VodStore::homeShelvesReset, this, &VodTheme::homeShelvesReset);
    connect(m_store.get(), &VodStore::loadingChanged, m_prefetch.get(), &VodPrefetch::bumpVodBusy);
    connect(m_families.get(), &VodFamilies::homeShelvesReset, this, &VodTheme::homeShelvesReset);
    connect(m_store.get(), &VodStore::vodCacheTouched, m_groups.get(), &VodGroupIndex::onVodCacheTouched);
    connect(m_groups.get(), &VodGroupIndex::homeShelvesReset, this, &VodTheme::homeShelvesReset);
    // Whichever part reports stale shelves, the signal passes through this object and comes back
    // to the group index. dropHomeCaches must therefore not emit homeShelvesReset itself, or the
    // two would call each other endlessly.
    connect(this, &VodTheme::homeShelvesReset, m_groups.get(), &VodGroupIndex::dropHomeCaches);
}

VodTheme::~VodTheme() = default;

// The epoch belongs to no single source, so stopping one source ends a running hydrate for all of
// them.
void VodTheme::stopSourceWork(const QString& sourceId) {
    // A running hydrate sees another epoch and merges nothing of the removed source.
    m_store->bumpVodHydrateEpoch();
    m_prefetch->stopSourceWork(sourceId);
}

// ---- the families ----

QCoro::Task<> VodTheme::onVodPlanApplied(std::shared_ptr<const VodIngestPlan> plan, QString sourceId) {
    Q_UNUSED(sourceId);
    // Awaited, not just started: applyVodPlan notifies its listeners only after this merge has
    // ended.
    co_await m_families->mergePackedVodVariantIndexOffLoop(std::move(plan));
}

bool VodTheme::vodVariantIndexBuilding() const {
    return m_families->vodVariantIndexBuilding();
}

bool VodTheme::hasVodVariantIndex() const {
    return m_families->hasVodVariantIndex();
}

void VodTheme::cancelVodVariantIndexResume() {
    m_families->cancelVodVariantIndexResume();
}

void VodTheme::scheduleDeferredVodVariantIndexResume(const QString& reason,
                                                     std::optional<std::chrono::milliseconds> blurredFor) {
    m_families->scheduleDeferredVodVariantIndexResume(reason, blurredFor);
}

// Sets the abort that runPostHydrateIndexes tests, and remembers that the indexes are still owed.
void VodTheme::holdBackVodGroupIndex() {
    m_groups->setVodGroupIndexAbort();
    m_postHydrateIndexesPending = true;
}

void VodTheme::runPostHydrateIndexes() {
    // Cleared before the early return, so a run that is skipped because of the abort or a disposed
    // library no longer counts as pending.
    m_postHydrateIndexesPending = false;
    if (m_lib.isDisposed() || m_groups->vodGroupIndexAbort()) return;
    logI(u"vod", u"post-hydrate -> group+variant indexes queue=" +
                     QString::number(m_ctx.backgroundQueue.pendingCount()) + u" useDb=" +
                     (useVodDb() ? u"true" : u"false"));
    // Only the group index has a separate path for the database; the variant index is scheduled
    // the same way in both cases.
    if (useVodDb())
        m_groups->requestVodGroupIndexRebuild();
    else
        m_groups->scheduleVodGroupIndexBuild();
    m_families->scheduleVodVariantIndexBuild();
}

} // namespace zelv
