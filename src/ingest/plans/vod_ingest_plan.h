#pragma once

// Everything needed to store one load of on-demand titles: the catalogue rows of the films,
// series and episodes, and the variant index of those that stand for a whole film or series.

#include "ingest/plans/vod_variant_index.h"
#include "storage/vod/vod_catalog_row.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace zelv {

struct VodIngestPlan {
    QList<VodCatalogRow> rows{};        // one per vod or series item, in input order
    OrderedMap<QStringList> families{}; // family key → ids, best first
    OrderedMap<QString> canonical{};    // group key or name alias → family key

    qsizetype vodCount() const { return rows.size(); }
};

// A vod or series item that stands for a whole film or series (not an episode).
bool isVodVariantCandidate(const MediaItem& item);

// The same plan built item by item, for a producer that hands items over one at a time and
// keeps none of them (a playlist scan): only the packed rows stay.
class VodIngestPlanBuilder {
public:
    explicit VodIngestPlanBuilder(std::optional<QString> fallbackSourceId = std::nullopt)
        : m_fallbackSourceId(std::move(fallbackSourceId)) {}

    // Room for this many items, made once (untouched room costs no resident memory).
    void reserve(qsizetype items);
    // Items that are neither vod nor series are skipped.
    void add(const MediaItem& item);
    // A film or series packed by the caller, with its variant row unless it is an episode.
    void addPacked(VodCatalogRow row, std::optional<VodVariantRow> variant) {
        m_plan.rows.append(std::move(row));
        if (variant) m_variants.append(std::move(*variant));
    }
    // A fresh film or series row and its variant row, filled where they stand: a playlist's
    // plan adds tens of thousands of these large rows, and one built aside and moved in costs a
    // move and the destruction of what it left, field by field.
    std::pair<VodCatalogRow&, VodVariantRow&> emplacePacked() {
        return {m_plan.rows.emplaceBack(), m_variants.emplaceBack()};
    }
    VodIngestPlan finish();

private:
    std::optional<QString> m_fallbackSourceId;
    VodIngestPlan m_plan{};
    QList<VodVariantRow> m_variants{};
};

// On the calling thread; items that are neither vod nor series are skipped.
VodIngestPlan buildVodIngestPlan(const QList<MediaItem>& items,
                                 const std::optional<QString>& fallbackSourceId = std::nullopt);
// Packs on the loop in slices ("vod-plan-pack"), clusters on a worker thread.
QCoro::Task<VodIngestPlan> buildVodIngestPlanYielding(QList<MediaItem> items,
                                                      std::optional<QString> fallbackSourceId = std::nullopt);
// For callers that packed the rows themselves.
QCoro::Task<VodIngestPlan> vodIngestPlanFromVariantRowChunksInIsolate(QList<VodCatalogRow> rows,
                                                                      QList<QList<VodVariantRow>> chunks);
// (the items that are neither vod nor series, the plan of the others).
std::pair<QList<MediaItem>, VodIngestPlan>
splitAndPackVodItems(const QList<MediaItem>& items,
                     const std::optional<QString>& fallbackSourceId = std::nullopt);
// Rows without a group (blank counts as none) get the trimmed name; a blank name changes nothing.
void stampEmptyVodGroupNames(QList<VodCatalogRow>& rows, const QString& groupName);

} // namespace zelv
