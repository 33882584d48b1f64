// Folding copies of one stream and editions that cannot be told apart.

#include "ingest/rules/vod_grouping.h"

#include "base/text.h"
#include "ingest/metadata/external_ids.h"
#include "ingest/rules/vod_edition_order.h"
#include "models/catalog/catalog_playback_headers.h"

#include <QHash>

#include <algorithm>

namespace zelv {

namespace {

QString trimmedOrEmpty(const std::optional<QString>& s) {
    return s ? text::trim(*s) : QString();
}

// The first list then the second, trimmed, without empties; letter case does not count.
QStringList unionLangCodes(const QStringList& a, const QStringList& b) {
    QStringList out;
    QStringList seen;
    for (const QStringList* list : {&a, &b}) {
        for (const QString& code : *list) {
            const QString t = text::trim(code);
            if (t.isEmpty()) continue;
            const QString folded = t.toLower();
            if (seen.contains(folded)) continue;
            seen.append(folded);
            out.append(t);
        }
    }
    return out;
}

// One entry per trimmed URL, the first occurrence winning; entries without a URL dropped.
template <typename T> QList<T> unionByUrl(const QList<T>& a, const QList<T>& b) {
    QList<T> out;
    QStringList seen;
    for (const QList<T>* list : {&a, &b}) {
        for (const T& entry : *list) {
            const QString url = text::trim(entry.url());
            if (url.isEmpty() || seen.contains(url)) continue;
            seen.append(url);
            out.append(entry);
        }
    }
    return out;
}

// The first of the values that is set and not blank.
std::optional<QString> firstText(std::initializer_list<const std::optional<QString>*> values) {
    for (const auto* v : values)
        if (text::hasText(*v)) return *v;
    return std::nullopt;
}

} // namespace

std::optional<QString> VodGrouping::streamIdentity(const MediaItem& item) {
    const QString url = text::trim(item.playUrl());
    if (url.isEmpty()) return std::nullopt;
    return trimmedOrEmpty(item.sourceId()) + u'\t' + url + u'\t' + trimmedOrEmpty(item.torrentFile());
}

MediaItem VodGrouping::mergeSameStreamEditions(const MediaItem& a, const MediaItem& b,
                                               const QStringList& preferredLangs) {
    const bool aFirst = compareVariants(a, b, {.preferredLangs = preferredLangs}) <= 0;
    const MediaItem& primary = aFirst ? a : b;
    const MediaItem& secondary = aFirst ? b : a;
    const MediaItem& better = qualityKey(secondary).compareTo(qualityKey(primary)) > 0 ? secondary : primary;

    MediaItem::CopyWith c;
    c.audioLanguages = unionLangCodes(primary.audioLanguages(), secondary.audioLanguages());
    c.subtitleLanguages = unionLangCodes(primary.subtitleLanguages(), secondary.subtitleLanguages());
    c.subtitles = unionByUrl(primary.subtitles(), secondary.subtitles());
    c.audioTracks = unionByUrl(primary.audioTracks(), secondary.audioTracks());
    c.resolution = firstText({&better.resolution(), &primary.resolution(), &secondary.resolution()});
    c.hdr = firstText({&better.hdr(), &primary.hdr(), &secondary.hdr()});
    c.videoCodec = firstText({&better.videoCodec(), &primary.videoCodec(), &secondary.videoCodec()});
    c.audioCodec = firstText({&primary.audioCodec(), &secondary.audioCodec()});
    c.httpHeaders = mergePlaybackHeaders(secondary.httpHeaders(), primary.httpHeaders());
    return primary.copyWith(c);
}

QList<MediaItem> VodGrouping::collapseSameStreamEditions(const QList<MediaItem>& items,
                                                         const QStringList& preferredLangs) {
    if (items.size() < 2) return items;
    QList<MediaItem> stored;
    QHash<QString, qsizetype> slotOf;
    QList<MediaItem> withoutIdentity;
    for (const MediaItem& item : items) {
        const auto identity = streamIdentity(item);
        if (!identity) {
            withoutIdentity.append(item);
            continue;
        }
        const auto it = slotOf.constFind(*identity);
        if (it == slotOf.cend()) {
            slotOf.insert(*identity, stored.size());
            stored.append(item);
        } else {
            stored[*it] = mergeSameStreamEditions(stored[*it], item, preferredLangs);
        }
    }
    stored.append(withoutIdentity);
    return stored;
}

QString VodGrouping::languageFingerprint(const MediaItem& item) {
    QStringList audio;
    for (const QString& a : inferredAudioLanguages(item))
        if (!audio.contains(a)) audio.append(a);
    QStringList subs;
    for (const QString& s : inferredSubtitleLanguages(item)) {
        const QString t = text::trim(s).toLower();
        if (!t.isEmpty() && !subs.contains(t)) subs.append(t);
    }
    if (explicitlyNoCaptions(item) && !subs.contains(u"none")) subs.append(QStringLiteral("none"));
    // QString's operator< compares UTF-16 code units.
    std::sort(audio.begin(), audio.end());
    std::sort(subs.begin(), subs.end());
    return audio.join(u',') + u'|' + subs.join(u',');
}

QList<MediaItem> VodGrouping::collapseIndistinguishableEditions(const QList<MediaItem>& items,
                                                                const QStringList& preferredLangs) {
    if (items.size() < 2) return items;
    const QList<MediaItem> merged = collapseSameStreamEditions(items, preferredLangs);
    if (merged.size() < 2) return merged;

    struct Slot {
        MediaItem item;
        int rank;
    };
    QList<Slot> stored;
    QHash<QString, qsizetype> slotOf;
    for (const MediaItem& item : merged) {
        const QString key = trimmedOrEmpty(item.sourceId()) + u'\t' + qualityKey(item).id() + u'\t' +
                            languageFingerprint(item) + u'\t' + trimmedOrEmpty(item.torrentFile());
        const int rank = rankFor(item, preferredLangs);
        const auto it = slotOf.constFind(key);
        if (it == slotOf.cend()) {
            slotOf.insert(key, stored.size());
            stored.append({item, rank});
            continue;
        }
        Slot& s = stored[*it];
        if (rank > s.rank || (rank == s.rank && compareDisplayTitle(item, s.item) < 0)) s = {item, rank};
    }
    QList<MediaItem> out;
    out.reserve(stored.size());
    for (const Slot& s : stored)
        out.append(s.item);
    return vod_edition_order::sortedBest(out, {.preferredLangs = preferredLangs});
}

namespace {

EpisodePlayVariant mergeEpisodeVariant(const EpisodePlayVariant& a, const EpisodePlayVariant& b) {
    auto keyOf = [](const EpisodePlayVariant& v) {
        return VodGrouping::qualityKeyFor(v.torrentFile(), v.hdr(), v.resolution(), v.subtitle(), v.label());
    };
    const bool aWins = keyOf(a).compareTo(keyOf(b)) >= 0;
    const EpisodePlayVariant& winner = aWins ? a : b;
    const EpisodePlayVariant& loser = aWins ? b : a;
    auto pick = [](const std::optional<QString>& w, const std::optional<QString>& l) {
        return text::hasText(w) || !l ? w : l;
    };
    EpisodePlayVariant::Data d;
    d.id = winner.id();
    d.label = winner.label();
    d.playUrl = winner.playUrl();
    d.subtitle = pick(winner.subtitle(), loser.subtitle());
    d.resolution = pick(winner.resolution(), loser.resolution());
    d.videoCodec = pick(winner.videoCodec(), loser.videoCodec());
    d.audioCodec = pick(winner.audioCodec(), loser.audioCodec());
    d.hdr = pick(winner.hdr(), loser.hdr());
    d.torrentFile = pick(winner.torrentFile(), loser.torrentFile());
    d.audioLanguages = unionLangCodes(winner.audioLanguages(), loser.audioLanguages());
    d.subtitleLanguages = unionLangCodes(winner.subtitleLanguages(), loser.subtitleLanguages());
    d.httpHeaders = mergePlaybackHeaders(loser.httpHeaders(), winner.httpHeaders());
    return EpisodePlayVariant(std::move(d));
}

} // namespace

QList<EpisodePlayVariant>
VodGrouping::collapseEpisodeVariantsByStream(const QList<EpisodePlayVariant>& variants) {
    if (variants.size() < 2) return variants;
    QList<EpisodePlayVariant> stored;
    QHash<QString, qsizetype> slotOf;
    for (const EpisodePlayVariant& v : variants) {
        const QString url = text::trim(v.playUrl());
        if (url.isEmpty()) continue;
        const QString key = url + u'\t' + trimmedOrEmpty(v.torrentFile());
        const auto it = slotOf.constFind(key);
        if (it == slotOf.cend()) {
            slotOf.insert(key, stored.size());
            stored.append(v);
        } else {
            stored[*it] = mergeEpisodeVariant(stored[*it], v);
        }
    }
    return stored;
}

QList<MediaItem> VodGrouping::siblingSeriesShells(const MediaItem& item, const QList<MediaItem>& items) {
    const QString source = item.sourceId().value_or(QString());
    QList<MediaItem> otherSources, sameSource;
    for (const MediaItem& e : items) {
        if (e.kind() != MediaKind::series || e.id() == item.id()) continue;
        (e.sourceId().value_or(QString()) != source ? otherSources : sameSource).append(e);
    }
    return otherSources + sameSource;
}

QStringList VodGrouping::significantTitleTokens(const QString& title) {
    QStringList out;
    for (const QString& w : normalizeTitle(title).split(u' ', Qt::SkipEmptyParts))
        if (w.size() >= 5 && !out.contains(w)) out.append(w);
    return out;
}

QList<MediaItem> VodGrouping::likelyMissingTmdbSiblings(const QList<MediaItem>& candidates,
                                                        const MediaItem& item) {
    constexpr qsizetype kMaxSiblings = 24;
    if (item.origin() != MediaOrigin::iptvXtream || text::isBlank(item.sourceId())) return {};
    std::optional<int64_t> year = item.year();
    if (!year) {
        if (auto y = yearFromTitle(item.title())) year = *y;
    }
    if (!year) return {};
    const QStringList words = significantTitleTokens(displayTitleFor(item.title()));
    if (words.isEmpty() || (words.size() == 1 && words[0].size() < 6)) return {};
    const QString source = text::trim(*item.sourceId());

    QList<MediaItem> out;
    for (const MediaItem& c : candidates) {
        if (&c.data() == &item.data() || c.id() == item.id()) continue;
        if (c.origin() != MediaOrigin::iptvXtream || c.kind() != MediaKind::vod) continue;
        if (trimmedOrEmpty(c.sourceId()) != source) continue;
        if (c.seasonNumber() || c.episodeNumber() || text::hasText(c.seriesId())) continue;
        if (!c.streamId() || c.streamId()->isEmpty()) continue;
        std::optional<int64_t> cYear = c.year();
        if (!cYear) {
            if (auto y = yearFromTitle(c.title())) cYear = *y;
        }
        if (cYear != year) continue;
        const auto tmdb =
            ExternalIds::resolvedTmdbId(c.id(), c.originalTitle(), c.title(), c.tmdbId(), c.tags());
        if (tmdb && *tmdb >= 1) continue;
        const QString padded = u' ' + normalizeTitle(c.title()) + u' ';
        const bool allWords = std::all_of(words.cbegin(), words.cend(),
                                          [&](const QString& w) { return padded.contains(u' ' + w + u' '); });
        if (!allWords) continue;
        out.append(c);
        if (out.size() >= kMaxSiblings) break;
    }
    return out;
}

} // namespace zelv
