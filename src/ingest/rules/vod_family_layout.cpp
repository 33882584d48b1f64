#include "ingest/rules/vod_family_layout.h"

#include "base/text.h"
#include "ingest/rules/vod_edition_order.h"
#include "ingest/rules/vod_grouping.h"

#include <QHash>

#include <algorithm>

namespace zelv {

namespace {

QString trimmedSource(const MediaItem& item) {
    return item.sourceId() ? text::trim(*item.sourceId()) : QString();
}

struct KeyedEditions {
    VodQualityKey key;
    QList<MediaItem> editions;
};

// Editions grouped by quality key id in first-seen order, then ordered best quality first.
QList<KeyedEditions> byQuality(const QList<MediaItem>& editions) {
    QList<KeyedEditions> out;
    QHash<QString, qsizetype> slotOf;
    for (const MediaItem& e : editions) {
        const VodQualityKey key = VodGrouping::qualityKey(e);
        const QString id = key.id();
        const auto it = slotOf.constFind(id);
        if (it == slotOf.cend()) {
            slotOf.insert(id, out.size());
            out.append({key, {e}});
        } else {
            out[*it].editions.append(e);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const KeyedEditions& a, const KeyedEditions& b) {
        return a.key.compareTo(b.key) > 0;
    });
    return out;
}

std::optional<MediaItem> clusterEditionFor(const QList<MediaItem>& editions, const QString& language,
                                           bool subtitles) {
    const QString lang = text::trim(language).toLower();
    if (lang.isEmpty()) return std::nullopt;
    auto languagesOf = [subtitles](const MediaItem& e) {
        return subtitles ? VodGrouping::inferredSubtitleLanguages(e) : VodGrouping::inferredAudioLanguages(e);
    };
    std::optional<MediaItem> multi;
    for (const MediaItem& e : editions) {
        const QStringList langs = languagesOf(e);
        if (langs.contains(lang)) return e;
        if (!multi) {
            const bool isMulti = langs.contains(u"multi") ||
                                 (subtitles && (langs.contains(u"multisub") || langs.contains(u"msub")));
            if (isMulti) multi = e;
        }
    }
    return multi;
}

// The edition that stands for one quality among the quality choices.
MediaItem qualityRepresentative(const QList<MediaItem>& editions, const QStringList& currentAudio,
                                const QStringList& preferredLangs) {
    if (!currentAudio.isEmpty()) {
        QList<QStringList> langs;
        langs.reserve(editions.size());
        for (const MediaItem& e : editions)
            langs.append(VodGrouping::inferredAudioLanguages(e));
        for (const QString& a : currentAudio)
            for (qsizetype i = 0; i < editions.size(); ++i)
                if (langs[i].contains(a)) return editions[i];
    }
    qsizetype best = 0;
    int bestRank = VodGrouping::rankFor(editions[0], preferredLangs);
    for (qsizetype i = 1; i < editions.size(); ++i) {
        const int r = VodGrouping::rankFor(editions[i], preferredLangs);
        if (r > bestRank ||
            (r == bestRank && VodGrouping::compareDisplayTitle(editions[i], editions[best]) < 0)) {
            best = i;
            bestRank = r;
        }
    }
    return editions[best];
}

} // namespace

std::optional<MediaItem> VodQualityCluster::editionForAudio(const QString& language) const {
    return clusterEditionFor(m_editions, language, false);
}

std::optional<MediaItem> VodQualityCluster::editionForSubtitle(const QString& language) const {
    return clusterEditionFor(m_editions, language, true);
}

QList<MediaItem> VodFamilyLayout::editions() const {
    QList<MediaItem> out;
    for (const VodSourceGroup& g : m_groups)
        for (const VodQualityCluster& c : g.clusters())
            out.append(c.editions());
    return out;
}

QList<MediaItem> VodFamilyLayout::qualityChoices(const MediaItem& current,
                                                 const QStringList& preferredLangs) const {
    const QList<KeyedEditions> groups = byQuality(editions());
    if (groups.size() < 2) return {};
    const QStringList currentAudio = VodGrouping::inferredAudioLanguages(current);
    QList<MediaItem> out;
    out.reserve(groups.size());
    for (const KeyedEditions& g : groups)
        out.append(qualityRepresentative(g.editions, currentAudio, preferredLangs));
    return out;
}

std::optional<MediaItem> VodFamilyLayout::editionForAudio(const QString& language, const MediaItem& current,
                                                          const QStringList& preferredLangs) const {
    return editionForLang(language, false, current, preferredLangs);
}

std::optional<MediaItem> VodFamilyLayout::editionForSubtitle(const QString& language,
                                                             const MediaItem& current,
                                                             const QStringList& preferredLangs) const {
    return editionForLang(language, true, current, preferredLangs);
}

std::optional<MediaItem> VodFamilyLayout::editionForLang(const QString& language, bool subtitles,
                                                         const MediaItem& current,
                                                         const QStringList& preferredLangs) const {
    struct Candidate {
        MediaItem edition;
        QString sourceId;
        QString keyId;
    };
    QList<Candidate> candidates;
    for (const VodSourceGroup& g : m_groups) {
        for (const VodQualityCluster& c : g.clusters()) {
            auto e = subtitles ? c.editionForSubtitle(language) : c.editionForAudio(language);
            if (e) candidates.append({*e, g.sourceId(), c.key().id()});
        }
    }
    if (candidates.isEmpty()) return std::nullopt;

    const QString keyId = VodGrouping::qualityKey(current).id();
    const QString source = trimmedSource(current);
    auto bestOf = [&](auto&& keep) -> std::optional<MediaItem> {
        QList<MediaItem> kept;
        for (const Candidate& c : candidates)
            if (keep(c)) kept.append(c.edition);
        if (kept.isEmpty()) return std::nullopt;
        return vod_edition_order::sortedBest(kept, {.preferredLangs = preferredLangs}).first();
    };
    if (auto e = bestOf([&](const Candidate& c) { return c.sourceId == source && c.keyId == keyId; }))
        return e;
    if (auto e = bestOf([&](const Candidate& c) { return c.keyId == keyId; })) return e;
    return bestOf([](const Candidate&) { return true; });
}

QString VodFamilyLayout::availabilityLabel(const QStringList& preferredLangs) const {
    const QList<MediaItem> all = editions();
    QStringList audio, subs;
    std::optional<VodQualityKey> best;
    QStringList keyIds;
    for (const MediaItem& e : all) {
        audio.append(VodGrouping::inferredAudioLanguages(e));
        subs.append(VodGrouping::inferredSubtitleLanguages(e));
        const VodQualityKey key = VodGrouping::qualityKey(e);
        const QString id = key.id();
        if (!keyIds.contains(id)) keyIds.append(id);
        if (key.bucket() == VodQualityBucket::unknown && !key.hdr()) continue;
        if (!best || key.compareTo(*best) > 0) best = key;
    }
    const QString languages = VodGrouping::localeAvailabilityLabel(audio, preferredLangs, subs);
    QString quality = best ? best->label() : QString();
    if (!quality.isEmpty() && keyIds.size() > 1) quality = QStringLiteral("Up to ") + quality;

    QStringList parts;
    for (const QString& p : {languages, quality})
        if (!text::isBlank(p)) parts.append(p);
    return parts.join(QStringLiteral(" · "));
}

VodFamilyLayout VodGrouping::familyLayout(const QList<MediaItem>& editions,
                                          const QStringList& preferredLangs) {
    const QList<MediaItem> collapsed = collapseIndistinguishableEditions(editions, preferredLangs);
    if (collapsed.isEmpty()) return {};
    QStringList sources;
    QList<QList<MediaItem>> bySource;
    for (const MediaItem& e : collapsed) {
        const QString s = trimmedSource(e);
        qsizetype at = sources.indexOf(s);
        if (at < 0) {
            at = sources.size();
            sources.append(s);
            bySource.append(QList<MediaItem>());
        }
        bySource[at].append(e);
    }
    QList<VodSourceGroup> groups;
    groups.reserve(sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        QList<VodQualityCluster> clusters;
        for (KeyedEditions& k : byQuality(bySource[i]))
            clusters.append(VodQualityCluster(k.key, std::move(k.editions)));
        groups.append(VodSourceGroup(sources[i], std::move(clusters)));
    }
    return VodFamilyLayout(std::move(groups));
}

} // namespace zelv
