// The on-demand theme: it builds its objects and passes their news up; the members of the
// objects not built yet log once and answer "nothing to do".

#include "library/vod/vod_theme.h"

#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/core/not_built.h"

namespace zelv {

VodTheme::VodTheme(LibraryContext& ctx, LibraryProvider& lib)
    : m_ctx(ctx), m_lib(lib), m_store(std::make_unique<VodStore>(ctx, lib)),
      m_prefetch(std::make_unique<VodPrefetch>(ctx, lib)),
      m_families(std::make_unique<VodFamilies>(ctx, lib)), m_browse(std::make_unique<VodBrowse>(ctx, lib)) {
    connect(m_store.get(), &VodStore::vodChanged, this, &VodTheme::vodChanged);
    connect(m_store.get(), &VodStore::homeShelvesReset, this, &VodTheme::homeShelvesReset);
    connect(m_store.get(), &VodStore::loadingChanged, m_prefetch.get(), &VodPrefetch::bumpVodBusy);
    connect(m_families.get(), &VodFamilies::homeShelvesReset, this, &VodTheme::homeShelvesReset);
}

VodTheme::~VodTheme() = default;

void VodTheme::stopSourceWork(const QString& sourceId) {
    // A running hydrate sees another epoch and merges nothing of the removed source.
    m_store->bumpVodHydrateEpoch();
    m_prefetch->stopSourceWork(sourceId);
}

// ---- the families ----

void VodTheme::onVodPlanApplied(const VodIngestPlan& plan, const QString& sourceId) {
    Q_UNUSED(sourceId);
    m_families->mergePackedVodVariantIndex(plan);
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

int VodTheme::vodFamilySourceCount(const MediaItem& item) {
    return m_families->vodFamilySourceCount(item);
}

// ---- not built yet ----

void VodTheme::notBuilt(const QString& member, const QStringList& args) {
    noteNotBuilt(u"vod", member);
    Q_EMIT notBuiltReached(member, args);
}

void VodTheme::clearVodGroupIndexAbort() {
    notBuilt(QStringLiteral("clearVodGroupIndexAbort"));
}

void VodTheme::runPostHydrateIndexes() {
    notBuilt(QStringLiteral("runPostHydrateIndexes"));
    m_families->scheduleVodVariantIndexBuild();
    m_postHydrateIndexesPending = false;
}

void VodTheme::scheduleHomeFamilyHydratePump() {
    notBuilt(QStringLiteral("scheduleHomeFamilyHydratePump"));
}

void VodTheme::ensureRemoteRecommendations() {
    notBuilt(QStringLiteral("ensureRemoteRecommendations"));
}

} // namespace zelv
