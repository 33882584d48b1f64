#pragma once

// What a media tile shows of one item: its title, detail and caption lines, the progress label
// and bar, the orientation, the badges and the artwork to load. Pure: the list model feeds it
// the item, the screen's inputs and what the library says of the item.

#include "models/media_item.h"

#include <QString>

#include <optional>

namespace zelv {

class AppLocalizations;

// What the screen gives a tile.
struct MediaTileInputs {
    // A poster card of a shelf; false: a list row.
    bool compact = false;
    std::optional<bool> portrait{};
    QString sourceLabel{};
    int variantCount = 0;
    // The programme on now (live list rows).
    QString programImageUrl{};
    // Drawn instead of the item's own progress (the programme of a live channel).
    std::optional<double> progress{};
};

struct MediaTileView {
    QString title;
    QString subtitle;
    QString detail;
    QString caption;
    QString progressLabel;
    // The bar's fill; none: no bar.
    std::optional<double> barProgress;
    bool portrait = false;
    bool programArt = false;
    QString artUrl;
    // The logo in the corner of programme art.
    QString logoUrl;
    int decodeWidth = 0;
    // Channel logos are fitted whole.
    bool artContain = false;
    bool liveBadge = false;
    bool seriesBadge = false;
    // Shown as a badge when above 1.
    int variantCount = 0;
    QString sourceBadge;
    // "live", "series", "play" or empty (no glyph).
    QString glyph;
};

class MediaTileRules {
public:
    static constexpr double kLabelLow = 0.02;
    static constexpr double kLabelHigh = 0.95;
    static constexpr double kBarHigh = 0.99;
    static constexpr int kRowDecodeWidth = 176;
    static constexpr int kPortraitCardDecodeWidth = 236;
    static constexpr int kLandscapeCardDecodeWidth = 440;
    static constexpr int kLogoDecodeWidth = 56;

    // titleOverride: the library's title for the item (the live or catch-up display title);
    // empty: the item's own, or the family title for films and series.
    static MediaTileView build(const AppLocalizations& l10n, const MediaItem& item,
                               const MediaTileInputs& inputs, const QString& titleOverride = {});

    // The series name leading a subtitle "Series · …" of an item with a season, episode or
    // series id.
    static std::optional<QString> seriesNameFromSubtitle(const MediaItem& item);
    // "S01E05" from the numbers, else a trailing "sNNeNN" part of the subtitle.
    static std::optional<QString> episodeCode(const MediaItem& item);
    static std::optional<QString> continueWatchingEpisodeTitle(const MediaItem& item,
                                                               const std::optional<QString>& code);
    static std::optional<QString> versionLabel(const MediaItem& item);
    // The time left or the share watched, between the two bounds only; none when the screen
    // gives its own progress or a series counts its episodes.
    static std::optional<QString> progressLabel(const AppLocalizations& l10n, const MediaItem& item,
                                                const std::optional<double>& givenProgress);
};

} // namespace zelv
