#pragma once

// The editions of one title family arranged for the detail screen and the player: per source
// (in the order the best editions meet them), per quality (best first), per edition (best
// first). Built by VodGrouping::familyLayout after folding copies that cannot be told apart.
// Immutable.

#include "ingest/rules/vod_quality_key.h"
#include "models/media_item.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelv {

// The editions of one quality key within one source, best first.
class VodQualityCluster {
public:
    VodQualityCluster(VodQualityKey key, QList<MediaItem> editions)
        : m_key(key), m_editions(std::move(editions)) {}

    const VodQualityKey& key() const { return m_key; }
    const QList<MediaItem>& editions() const { return m_editions; }

    // The first edition in the language, else the first multi-language one.
    std::optional<MediaItem> editionForAudio(const QString& language) const;
    std::optional<MediaItem> editionForSubtitle(const QString& language) const;

private:
    VodQualityKey m_key;
    QList<MediaItem> m_editions;
};

// The clusters of one source (empty id for editions without one), best quality first.
class VodSourceGroup {
public:
    VodSourceGroup(QString sourceId, QList<VodQualityCluster> clusters)
        : m_sourceId(std::move(sourceId)), m_clusters(std::move(clusters)) {}

    const QString& sourceId() const { return m_sourceId; }
    const QList<VodQualityCluster>& clusters() const { return m_clusters; }

private:
    QString m_sourceId;
    QList<VodQualityCluster> m_clusters;
};

class VodFamilyLayout {
public:
    VodFamilyLayout() = default;
    explicit VodFamilyLayout(QList<VodSourceGroup> groups) : m_groups(std::move(groups)) {}

    const QList<VodSourceGroup>& groups() const { return m_groups; }
    // Every edition, group by group, cluster by cluster.
    QList<MediaItem> editions() const;
    bool hasMultipleSources() const { return m_groups.size() > 1; }

    // One edition per quality, best first, in the current item's audio language where one
    // exists; empty when the family offers a single quality.
    QList<MediaItem> qualityChoices(const MediaItem& current, const QStringList& preferredLangs) const;
    // The edition to switch to for a language: the current source and quality first, then the
    // current quality, then any.
    std::optional<MediaItem> editionForAudio(const QString& language, const MediaItem& current,
                                             const QStringList& preferredLangs) const;
    std::optional<MediaItem> editionForSubtitle(const QString& language, const MediaItem& current,
                                                const QStringList& preferredLangs) const;
    // "Audio FR/EN · Subs EN · Up to 4K"; empty when nothing is known.
    QString availabilityLabel(const QStringList& preferredLangs) const;

private:
    std::optional<MediaItem> editionForLang(const QString& language, bool subtitles, const MediaItem& current,
                                            const QStringList& preferredLangs) const;

    QList<VodSourceGroup> m_groups;
};

} // namespace zelv
