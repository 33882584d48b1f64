/*
 * Packs films, series and episodes into catalogue rows, and the non-episodes also into variant
 * rows, from which VodVariantIndex derives the plan's families and canonical keys.
 * VodIngestPlanBuilder does this on the calling thread: an optional reserve, then the items, then
 * finish. The coroutine path packs in slices and passes both row lists to
 * vodIngestPlanFromVariantRowChunksInIsolate, which awaits the index and assembles the plan. Both
 * paths apply the same item tests in their own loops, so a change to one belongs in the other.
 */
#include "ingest/plans/vod_ingest_plan.h"

#include "base/huge_pages.h"
#include "base/text.h"
#include "foundation/async/ui_yield.h"
#include "storage/vod/vod_catalog_db.h"

namespace zelv {

namespace {

bool isVodOrSeries(const MediaItem& item) {
    return item.kind() == MediaKind::vod || item.kind() == MediaKind::series;
}

} // namespace

bool isVodVariantCandidate(const MediaItem& item) {
    return isVodOrSeries(item) && !item.isEpisode();
}

// The rows are large and written once, in order: 2 MiB pages fault them in far fewer times.
void VodIngestPlanBuilder::reserve(qsizetype items) {
    m_plan.rows.reserve(items);
    m_variants.reserve(items);
    // The advice needs the final buffers, so it follows both reserves, and it covers the whole
    // capacity because the lists may still be empty here.
    adviseHugePages(m_plan.rows.constData(), size_t(m_plan.rows.capacity()) * sizeof(VodCatalogRow));
    adviseHugePages(m_variants.constData(), size_t(m_variants.capacity()) * sizeof(VodVariantRow));
}

void VodIngestPlanBuilder::add(const MediaItem& item) {
    if (!isVodOrSeries(item)) return;
    m_plan.rows.append(VodCatalogDb::packItem(item, m_fallbackSourceId));
    // The two lists differ in length and do not line up by position: one film, one series and
    // three episodes give five rows and two variants.
    if (!item.isEpisode()) m_variants.append(VodVariantIndex::packRow(item));
}

VodIngestPlan VodIngestPlanBuilder::finish() {
    VodIngestPlan plan = std::move(m_plan);
    // Resetting the moved-from members leaves the builder empty, so a later add starts a new plan
    // with the same fallback source.
    m_plan = VodIngestPlan{};
    QList<VodVariantRow> variants = std::move(m_variants);
    m_variants = {};
    if (!variants.isEmpty()) {
        VodVariantIndexData index = VodVariantIndex::buildPacked(variants);
        plan.families = std::move(index.families);
        plan.canonical = std::move(index.canonical);
    }
    return plan;
}

VodIngestPlan buildVodIngestPlan(const QList<MediaItem>& items,
                                 const std::optional<QString>& fallbackSourceId) {
    VodIngestPlanBuilder builder(fallbackSourceId);
    for (const MediaItem& item : items)
        builder.add(item);
    return builder.finish();
}

// Both arguments come by value: the coroutine frame has to own them across its suspensions, where
// a caller's reference could dangle.
QCoro::Task<VodIngestPlan> buildVodIngestPlanYielding(QList<MediaItem> items,
                                                      std::optional<QString> fallbackSourceId) {
    if (items.isEmpty()) co_return VodIngestPlan{};
    const std::optional<QString> label = QStringLiteral("vod-plan-pack");
    SliceWatch watch;
    QList<VodCatalogRow> rows;
    QList<VodVariantRow> variants;
    int64_t packed = 0;
    for (const MediaItem& item : std::as_const(items)) {
        if (!isVodOrSeries(item)) continue;
        rows.append(VodCatalogDb::packItem(item, fallbackSourceId));
        if (!item.isEpisode()) variants.append(VodVariantIndex::packRow(item));
        // Checked inline: a coroutine frame per item would cost more than the item.
        if (isSliceCheckpoint(packed, kDefaultSliceCheckMask))
            co_await yieldUiSlice(watch, packed, kDefaultSliceCheckMask, label);
        ++packed;
    }
    co_return co_await vodIngestPlanFromVariantRowChunksInIsolate(
        std::move(rows), QList<QList<VodVariantRow>>{std::move(variants)});
}

QCoro::Task<VodIngestPlan> vodIngestPlanFromVariantRowChunksInIsolate(QList<VodCatalogRow> rows,
                                                                      QList<QList<VodVariantRow>> chunks) {
    // The catalogue rows wait unchanged in this frame while the index is built, then move into the
    // plan.
    VodVariantIndexData index = co_await VodVariantIndex::buildChunksInIsolate(std::move(chunks));
    VodIngestPlan plan;
    plan.rows = std::move(rows);
    plan.families = std::move(index.families);
    plan.canonical = std::move(index.canonical);
    co_return plan;
}

// Both halves keep their input order, and the plan is built on the calling thread without
// yielding.
std::pair<QList<MediaItem>, VodIngestPlan>
splitAndPackVodItems(const QList<MediaItem>& items, const std::optional<QString>& fallbackSourceId) {
    QList<MediaItem> vod;
    QList<MediaItem> others;
    for (const MediaItem& item : items)
        (isVodOrSeries(item) ? vod : others).append(item);
    return {std::move(others), buildVodIngestPlan(vod, fallbackSourceId)};
}

void stampEmptyVodGroupNames(QList<VodCatalogRow>& rows, const QString& groupName) {
    const QString name = text::trim(groupName);
    // Leaving before the loop also spares a shared list a deep copy, since iterating it for
    // writing detaches it. Rows that have a group keep it as written, outer blanks included.
    if (name.isEmpty() || rows.isEmpty()) return;
    for (VodCatalogRow& row : rows)
        if (text::trim(row.groupName.value_or(QString())).isEmpty()) row.groupName = name;
}

} // namespace zelv
