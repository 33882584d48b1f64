#pragma once

// Films and series arrive from many sources with decorated titles ("FR | Le Dîner (2019)
// [MULTI-SUB]"). VodGrouping turns them into display titles and matching forms, gathers the
// editions of one title under a family key, infers their audio and subtitle languages, scores
// how well they suit the user's languages, folds copies that cannot be told apart, labels
// them, and lays a family out by source and quality.
//
// Stateless: every operation is a pure function of its arguments (the affinity reads the
// device's content locale only when the caller passes none). Safe on any thread. The title
// rules run per row of catalogues with 100,000 entries: the hot ones are hand-written
// scanners, and every matching form folds text with the one search folding (text.h), so the
// same title in any script or accent form lands in the same family.
//
// Implemented across vod_grouping.cpp (titles and keys), vod_language.cpp (languages and
// affinity), vod_quality_key.cpp, vod_edition_merge.cpp, vod_variant_label.cpp and
// vod_family_layout.cpp.

#include "base/text.h"
#include "ingest/rules/iptv_locale_hints.h"
#include "ingest/rules/vod_family_layout.h"
#include "ingest/rules/vod_quality_key.h"
#include "models/episode_play_variant.h"
#include "models/media_item.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <utility>

namespace zelv {

// The named arguments of the affinity.
struct VodAffinityOptions {
    std::optional<QString> group{};
    // None: the device's content locale.
    std::optional<IptvLocale> locale{};
    QStringList preferredLangs{};
};

// The user's languages and a locale as the affinity reads them, made once for the titles of
// one ranking: the languages normalised, the locale's codes read on the first title that names
// a language (none: the device's content locale, read then). One thread at a time uses one.
class VodAffinityLanguages {
public:
    VodAffinityLanguages(const std::optional<IptvLocale>& locale, const QStringList& preferredLangs);

    // Normalised (VodGrouping::normalizePreferredLangs).
    const QStringList& prefs() const { return m_prefs; }
    // The locale's language and country in lower case, and its region's tags.
    const QString& localeLanguage() const;
    const QString& localeCountry() const;
    const QStringList& regionTags() const;

private:
    void readLocale() const;

    std::optional<IptvLocale> m_locale;
    QStringList m_prefs;
    mutable bool m_localeRead = false;
    mutable QString m_lang{};
    mutable QString m_country{};
    mutable QStringList m_region{};
};

// The named arguments of the edition order.
struct VodVariantPreferences {
    QStringList preferredLangs{};
    std::optional<QString> preferredLang{};
    std::optional<IptvLocale> locale{};
};

class VodGrouping {
public:
    VodGrouping() = delete;

    // ---- Titles and family keys ----

    static QString displayTitle(const MediaItem& item);
    // Without the language prefix, the subtitle and version tags in brackets and a trailing
    // "- 2019"; other bracketed runs stay. The title unchanged when nothing would be left.
    static QString displayTitleFor(const QString& title);
    // displayTitle(…).toLower(), with one copy of the text for most titles.
    static QString lowerDisplayTitle(const MediaItem& item);
    static QString lowerDisplayTitleFor(const QString& title);
    // The matching form: search-folded words (letters and digits of any script, no case, no
    // Latin diacritics) separated by single blanks, without the language prefix, bracketed
    // runs, release and quality words and years. Possibly empty.
    static QString normalizeTitle(const QString& title);
    // The same into out, whose room is kept for the next title: for a caller keying many.
    static void normalizeTitleInto(QString& out, const QString& title);
    // The first year 1900–2099 standing as a word of its own.
    static std::optional<int> yearFromTitle(QStringView title);
    // The language of a leading prefix ("FR | ", "EN: "); "It:" and "IT -" are not Italian.
    static std::optional<QString> languageFromTitle(QStringView title);
    // A short language code, "multi", or none for a word that names no language.
    static std::optional<QString> knownLangCode(const QString& tag);
    static std::optional<QString> knownLangCode(QStringView tag);

    // "tmdb:tv:…", "tmdb:movie:…", "imdb:…", "anilist:…", else the name key.
    static std::optional<QString> groupKey(const MediaItem& item);
    static std::optional<QString> nameGroupKey(const MediaItem& item);
    // "name:[tv:]<title>|<year>", or without a year "srcname:<source>:[tv:]<title>" for titles of
    // two words or more.
    static std::optional<QString> nameGroupKeyFor(bool isSeries, const std::optional<QString>& sourceId,
                                                  const QString& title, std::optional<int64_t> year);
    // The same from the title's normalizeTitle, for callers that need it more than once.
    static std::optional<QString> nameGroupKeyOfNormalized(bool isSeries,
                                                           const std::optional<QString>& sourceId,
                                                           const QString& normalized,
                                                           std::optional<int64_t> year);
    // Fewer than two words.
    static bool isAmbiguousBareTitle(QStringView normalizedTitle);
    static QStringList nameGroupAliases(const MediaItem& item);
    static QStringList nameGroupAliasesFor(bool isSeries, const std::optional<QString>& originalTitle,
                                           const QString& title, std::optional<int64_t> year);
    static QStringList nameGroupAliasesOfNormalized(bool isSeries,
                                                    const std::optional<QString>& originalTitle,
                                                    const QString& normalizedTitle,
                                                    std::optional<int64_t> year);
    // "name:[tv:]<title>" written over out, and "|<year>" appended to it: the aliases' two forms,
    // for a caller that interns them from one buffer rather than building a text for each.
    static void writeNameAlias(QString& out, bool isSeries, QStringView normalizedTitle);
    static void appendAliasYear(QString& out, int64_t year);
    // The aliases in order, each written over `buffer` and handed to `add` (which keeps each once):
    // "name:[tv:]<title>", then with a year "…|<year>", for the title and then the original title.
    template <typename Add>
    static void
    forEachNameGroupAlias(QString& buffer, bool isSeries, const std::optional<QString>& originalTitle,
                          const QString& normalizedTitle, std::optional<int64_t> year, Add&& add) {
        const auto addTitle = [&](const QString& n) {
            if (n.size() < 2) return;
            writeNameAlias(buffer, isSeries, n);
            add(std::as_const(buffer));
            if (year) {
                appendAliasYear(buffer, *year);
                add(std::as_const(buffer));
            }
        };
        addTitle(normalizedTitle);
        if (originalTitle) {
            const QString original = text::trim(*originalTitle);
            if (!original.isEmpty()) addTitle(normalizeTitle(original));
        }
    }
    static bool isIdentityGroupKey(QStringView key);
    // Where the user's chosen edition of a family is remembered: the family key, else the id.
    static QString preferenceKey(const MediaItem& item);

    // ---- Languages and affinity ----

    // "[FR] Films" → "fr", "[MULTI-LANG] Séries" → "multi"; "FR | Films" → none.
    static std::optional<QString> languageFromCategory(QStringView category);
    // The first accepted audio language, else the title prefix, else the category.
    static std::optional<QString> languageCode(const MediaItem& item);
    static QString tagHaystackFor(const QStringList& audioCodes, const std::optional<QString>& group,
                                  const std::optional<QString>& subtitleText,
                                  const QStringList& subtitleCodes, const QString& title);
    static QString tagHaystack(const MediaItem& item);
    static QStringList inferredSubtitleLanguagesFor(const QStringList& audioCodes,
                                                    const std::optional<QString>& group,
                                                    const std::optional<QString>& subtitleText,
                                                    const QStringList& subtitleCodes, const QString& title,
                                                    const QStringList& externalSubtitleLanguages);
    static QStringList inferredSubtitleLanguages(const MediaItem& item);
    static QStringList inferredAudioLanguages(const MediaItem& item);
    static bool explicitlyNoCaptions(const MediaItem& item);
    // "No captions", "Multi-sub", "Hardsub", "Softsub", "CC", "Subbed" or "Subs FR/EN".
    static std::optional<QString> captionLabel(const MediaItem& item);
    // Fills the derived fields of a film or series (year, external ids, artwork fallbacks,
    // languages, the one-line subtitle); other kinds come back unchanged.
    static MediaItem decorate(const MediaItem& item);
    // Trimmed, lower-cased, cut at "_" or "-", once each: ["fr-CA", "FR", "en_GB"] → ["fr", "en"].
    static QStringList normalizePreferredLangs(const QStringList& langs);

    using AffinityOptions = VodAffinityOptions;
    // Audio matches score 1000+, subtitles 400+, a title or category language 250+; a title
    // language that suits no preference gives -500 when nothing else scores.
    static int languagesAffinity(const QStringList& audioCodes, const QStringList& subtitleCodes,
                                 const QString& title, const AffinityOptions& options = {});
    static int localeAffinity(const MediaItem& item, const std::optional<IptvLocale>& locale,
                              const QStringList& preferredLangs);
    // The same for many titles under one set of languages; no copy of the title's texts.
    static int localeAffinity(const MediaItem& item, const VodAffinityLanguages& languages);

    // ---- Quality ----

    static VodQualityKey
    qualityKeyFor(const std::optional<QString>& torrentFile, const std::optional<QString>& hdr,
                  const std::optional<QString>& resolution, const std::optional<QString>& subtitle,
                  const std::optional<QString>& title, const std::optional<QString>& group = std::nullopt);
    static VodQualityKey qualityKey(const MediaItem& item);

    // ---- Ranking, labels and availability lines ----

    // Lower-cased display titles, then source ids, then ids (UTF-16 code units).
    static int compareDisplayTitle(const MediaItem& a, const MediaItem& b);
    static int rankFor(const MediaItem& item, const QStringList& preferredLangs,
                       const std::optional<QString>& preferredLang = std::nullopt,
                       const std::optional<IptvLocale>& locale = std::nullopt);
    using VariantPreferences = VodVariantPreferences;
    // Negative when a is the better edition.
    static int compareVariants(const MediaItem& a, const MediaItem& b, const VariantPreferences& prefs = {});
    static int compareForHome(const MediaItem& a, const MediaItem& b, const QStringList& preferredLangs);
    static int groupHomeScore(const QString& groupName, const QList<MediaItem>& items,
                              const QStringList& preferredLangs);
    // The same with the device locale given (already normalised or not).
    static int groupHomeScore(const QString& groupName, const QList<MediaItem>& items,
                              const QStringList& preferredLangs, const IptvLocale& deviceLocale);
    // The same from the locale affinities of the group's titles in their order (the first 24
    // count), with the languages and the device locale already normalised.
    static int groupHomeScoreOfAffinities(const QString& groupName, const QList<int>& affinities,
                                          const QStringList& normalizedLangs, const IptvLocale& device);
    // "Audio FR/EN/DE/ES · Subs EN · 1080P · HDR10 · Director's cut"; "Version" when nothing is known.
    static QString variantLabel(const MediaItem& item,
                                const std::optional<QString>& editionName = std::nullopt);
    static QString editionDownloadLabel(const MediaItem& item, const QStringList& preferredLangs,
                                        const std::optional<QString>& editionName = std::nullopt);
    // "Audio FR/EN · Subs EN", the preferred languages first; empty when nothing is known.
    static QString localeAvailabilityLabel(const QStringList& audioCodes, const QStringList& preferredLangs,
                                           const QStringList& subtitleCodes);
    static std::optional<QString> searchHitSubtitle(int sourceCount, const QString& sourceLabel,
                                                    int versionCount, const QString& versionsText);
    static QStringList uniqueSourceIds(const QList<MediaItem>& items);

    // ---- Edition merging ----

    // Source, play URL and torrent file; none without a play URL.
    static std::optional<QString> streamIdentity(const MediaItem& item);
    // One edition from two copies of one stream: the better-ranked copy with the union of the
    // languages, subtitles and audio tracks.
    static MediaItem mergeSameStreamEditions(const MediaItem& a, const MediaItem& b,
                                             const QStringList& preferredLangs = {});
    static QList<MediaItem> collapseSameStreamEditions(const QList<MediaItem>& items,
                                                       const QStringList& preferredLangs);
    // "fr|en": inferred audio languages, then subtitle languages ("none" for no captions).
    static QString languageFingerprint(const MediaItem& item);
    // Editions of one source, quality and languages folded into the best-ranked; best first.
    static QList<MediaItem> collapseIndistinguishableEditions(const QList<MediaItem>& items,
                                                              const QStringList& preferredLangs);
    static QList<EpisodePlayVariant>
    collapseEpisodeVariantsByStream(const QList<EpisodePlayVariant>& variants);
    // Other series entries: those of other sources first.
    static QList<MediaItem> siblingSeriesShells(const MediaItem& item, const QList<MediaItem>& items);
    // Xtream films of the item's source and year whose title holds every significant word of
    // its title and that carry no TMDB id; at most 24.
    static QList<MediaItem> likelyMissingTmdbSiblings(const QList<MediaItem>& candidates,
                                                      const MediaItem& item);
    // Words of five characters or more of the matching form, once each.
    static QStringList significantTitleTokens(const QString& title);

    // ---- Family layout ----

    static VodFamilyLayout familyLayout(const QList<MediaItem>& editions, const QStringList& preferredLangs);
};

} // namespace zelv
