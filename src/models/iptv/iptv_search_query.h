#pragma once

// The one search normalisation and scoring of every search path: live channels, guide
// programmes and on-demand titles, the full-text MATCH expressions of the catalogue and live
// databases, and the sort titles stored with on-demand rows. Tokens are the Unicode tokens of
// text::searchTokens (the folding SQLite's "unicode61 remove_diacritics 1" applies), so a
// Cyrillic, Greek or CJK title is found by its own words. Pure functions; safe on any thread.

#include "models/media_item.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <string>

namespace zelv {

class TextArena;

class IptvSearchQuery {
public:
    IptvSearchQuery() = delete;

    // The parts of a search haystack; every part but the title may be absent.
    struct HayFields {
        QString title{};
        std::optional<QString> channelName{};
        std::optional<QString> group{};
        std::optional<QString> subtitle{};
        std::optional<QString> streamId{};
        std::optional<QString> channelId{};
        std::optional<QString> epgChannelId{};
        std::optional<QString> year{};
    };

    // The same parts as views, for builders that hold rows rather than items; an empty part reads
    // as an absent one (its blank would collapse).
    struct HayViews {
        QStringView title{};
        QStringView group{};
        QStringView subtitle{};
        QStringView channelName{};
        QStringView streamId{};
        QStringView channelId{};
        QStringView epgChannelId{};
        QStringView year{};
    };

    // Folded for search, the punctuation of titles and white-space runs as one blank, trimmed.
    // Idempotent.
    static QString normalize(QStringView text);
    // The search tokens of the query, duplicates kept; none for a query without letters or digits.
    static QStringList tokens(QStringView query);
    // The normalised haystack: title, group, subtitle, channel name, stream id, channel id,
    // guide channel id and year, the present ones joined by blanks (earlier parts score higher).
    static QString hay(const HayFields& fields);
    // What the hays of one plan share: the folded form of the last group, as the listings of
    // a group mostly follow each other. One per plan and thread.
    // Only hayIn reads and writes it.
    struct HayMemo {
        std::u16string group;
        std::u16string folded;
        bool pendingAfter = false;
    };
    // The same written into the arena, with no text in between: a plan makes one per listing.
    static QString hayIn(TextArena& arena, const HayViews& fields, HayMemo* memo = nullptr);
    // The year that belongs to the item's title: its year, else a trailing "- 1995".
    static std::optional<QString> yearToken(const MediaItem& item);
    static std::optional<QString> yearTokenOf(const QString& title, std::optional<int64_t> year);
    // The normalised title by which the item is ranked and sorted.
    static QString rankTitle(const MediaItem& item);
    // The same from the fields it reads, for rows packed without an item.
    static QString rankTitleOf(MediaKind kind, const QString& title, std::optional<int64_t> year);
    // The same written into the arena, with no text in between: a playlist's plan makes one per film.
    static QString rankTitleIn(TextArena& arena, MediaKind kind, const QString& title,
                               std::optional<int64_t> year);
    static QString hayForItem(const MediaItem& item);
    // Per token: 100 minus its first position (at most 99 off), plus 25 at the very start;
    // 0 when any token is missing.
    static int scoreNorm(QStringView hay, const QStringList& tokens);
    // The trimmed query when it holds ASCII digits only.
    static std::optional<QString> digitsOnly(QStringView query);
    static int scoreItem(QStringView query, const MediaItem& item);
    // 0 (best) to 4, or 99 for no match.
    static int relevance(QStringView query, const MediaItem& item);
    // An FTS5 MATCH expression: every token quoted as a prefix term ("le"* "bureau"*); empty
    // when the query has no tokens. Bound as a value, never spliced into SQL.
    static QString ftsMatchQuery(QStringView query);
    // Whether every token of the query occurs in the present fields. A query without tokens
    // matches nothing.
    static bool matchesFields(QStringView query, const QList<std::optional<QString>>& fields);

    // The on-demand display title used for ranking: the language prefix ("FR | "), subtitle and
    // version tags ("[MULTI-SUB]") and a trailing "- 1995" removed; the title unchanged when
    // nothing would be left.
    static QString displayTitleFor(const QString& title);
    // Whether the version-tag pattern can match: each of its words holds "SUB", "VF", "VO" or
    // "NF" in any case. Caseless matching folds some letters beyond ASCII to ASCII ones, so a
    // text with any is left to the pattern. Most titles hold none, and the pattern costs more.
    static bool mayHoldTagNoise(QStringView s);
    // "[-–—]\s*((?:19|20)\d{2})\s*$": where the dash starts, and the year when asked; -1 when
    // the text ends in no such year.
    static qsizetype trailingYearDash(QStringView s, QStringView* year = nullptr);
    // The language code of a leading prefix ("FR | Title"), or none.
    static std::optional<QString> languageFromTitle(const QString& title);
};

} // namespace zelv
