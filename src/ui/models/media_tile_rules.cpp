/*
 * Turns one media item and the screen's inputs into the texts, artwork and badges of its tile,
 * without keeping any state. The small parsers read a subtitle as parts set apart by a spaced
 * middle dot: series name, episode code, then version. build() calls them and fills the view in
 * order, since the caption needs the detail and progress label, and the artwork needs the
 * orientation.
 */
#include "ui/models/media_tile_rules.h"

#include "ingest/rules/vod_grouping.h"
#include "l10n/app_localizations.h"
#include "l10n/ui_copy_l10n.h"

#include <QRegularExpression>

#include <cmath>

namespace zelv {

namespace {

const QString kPartSeparator = QStringLiteral(" · ");

QString trimmedSubtitle(const MediaItem& item) {
    return item.subtitle().value_or(QString()).trimmed();
}

// Matches a title that says no more than its number, such as "Episode 12" or "ep3"; "Episode 12:
// Arrival" does not match, because the pattern covers the whole text.
bool isBareEpisodeTitle(const QString& text) {
    static const QRegularExpression bare(QStringLiteral("^(episode|épisode|ep)\\s*\\d+$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return bare.match(text).hasMatch();
}

// Pads to at least two digits and never cuts: 7 gives "07", 123 stays "123".
QString pad2(int64_t n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

bool isLiveOrCatchup(const MediaItem& item) {
    return item.kind() == MediaKind::live || item.kind() == MediaKind::catchup;
}

} // namespace

std::optional<QString> MediaTileRules::seriesNameFromSubtitle(const MediaItem& item) {
    const QString subtitle = trimmedSubtitle(item);
    if (!subtitle.contains(kPartSeparator)) return std::nullopt;
    const QString first = subtitle.section(kPartSeparator, 0, 0).trimmed();
    if (first.isEmpty()) return std::nullopt;
    // A film's subtitle may have several parts too, so the first one counts as a series name only
    // when the item carries a season, an episode number or a series id.
    const bool episodic =
        item.seasonNumber() || item.episodeNumber() || !item.seriesId().value_or(QString()).isEmpty();
    if (!episodic) return std::nullopt;
    return first;
}

std::optional<QString> MediaTileRules::episodeCode(const MediaItem& item) {
    // Numbers win over the subtitle, and one is enough: episode 5 without a season gives "S01E05",
    // season 2 without an episode gives "S02E00".
    if (item.seasonNumber() || item.episodeNumber())
        return u'S' + pad2(item.seasonNumber().value_or(1)) + u'E' + pad2(item.episodeNumber().value_or(0));
    const QString subtitle = trimmedSubtitle(item);
    // Only the last part is tried, and it is returned in capitals but not padded: "Dark · s1e4"
    // gives "S1E4". An empty subtitle splits into one empty part, so last() always has something
    // to return.
    const QString last = subtitle.split(kPartSeparator).last().trimmed().toUpper();
    static const QRegularExpression code(QStringLiteral("^S\\d+E\\d+$"));
    if (code.match(last).hasMatch()) return last;
    return std::nullopt;
}

std::optional<QString> MediaTileRules::continueWatchingEpisodeTitle(const MediaItem& item,
                                                                    const std::optional<QString>& code) {
    if (item.kind() != MediaKind::series) return std::nullopt;
    const QString subtitle = trimmedSubtitle(item);
    if (subtitle.isEmpty()) return std::nullopt;
    QString result;
    // With code "S01E02", the subtitle "S01E02 · Arrival" gives "Arrival". One written "S1E2 ·
    // Arrival" does not start with the code, but the split below drops its first part and gives
    // the same.
    if (code && subtitle.toUpper().startsWith(code->toUpper())) {
        QString rest = subtitle.mid(code->size()).trimmed();
        if (rest.startsWith(u'·')) rest = rest.mid(1);
        result = rest.trimmed();
    } else if (subtitle.contains(u'·')) {
        const QStringList parts = subtitle.split(u'·');
        if (parts.size() > 1) result = parts.mid(1).join(u'·').trimmed();
    }
    // A title such as "Episode 2" would only repeat the code beside it.
    if (result.isEmpty() || isBareEpisodeTitle(result)) return std::nullopt;
    return result;
}

std::optional<QString> MediaTileRules::versionLabel(const MediaItem& item) {
    const QString subtitle = trimmedSubtitle(item);
    if (subtitle.contains(kPartSeparator)) {
        const QStringList parts = subtitle.split(kPartSeparator);
        // The version starts at the third part: "Dark · S01E02 · 1080p · HDR" gives "1080p · HDR".
        // With fewer parts the item's resolution stands in.
        if (parts.size() > 2) {
            const QString version = parts.mid(2).join(kPartSeparator).trimmed();
            if (!version.isEmpty()) return version;
        }
    }
    const QString resolution = item.resolution().value_or(QString()).trimmed();
    if (!resolution.isEmpty()) return resolution;
    return std::nullopt;
}

std::optional<QString> MediaTileRules::progressLabel(const AppLocalizations& l10n, const MediaItem& item,
                                                     const std::optional<double>& givenProgress) {
    // Progress handed in by the screen is drawn as a bar without words.
    if (givenProgress) return std::nullopt;
    if (item.kind() == MediaKind::series) {
        static const QRegularExpression counted(QStringLiteral("\\d+\\s*/\\s*\\d+\\s*eps"),
                                                QRegularExpression::CaseInsensitiveOption);
        // A subtitle like "3/10 eps" already tells how far the series is.
        if (counted.match(trimmedSubtitle(item)).hasMatch()) return std::nullopt;
    }
    const double p = item.progress();
    // Written as a negation so that a NaN progress also ends here, before the rounding below.
    if (!(p > kLabelLow && p < kLabelHigh)) return std::nullopt;
    const int64_t durationMs =
        item.duration() ? std::chrono::duration_cast<std::chrono::milliseconds>(*item.duration()).count() : 0;
    // Without a duration of at least one second there is no time left to tell, so the label falls
    // back to a percentage.
    if (durationMs >= 1000) {
        const auto remainingMs =
            static_cast<int64_t>(std::llround(static_cast<double>(durationMs) * (1.0 - p)));
        // Whole minutes, rounded down: 5,400,000 ms left reads as 1 hour 30, 119,000 ms as 1
        // minute, and 45,000 ms as 45 seconds.
        const int64_t minutes = remainingMs / 60000;
        if (minutes > 59) return l10n.hoursMinutesLeft(minutes / 60, minutes % 60);
        if (minutes < 1) return l10n.secondsLeft(remainingMs / 1000);
        return l10n.minutesLeft(minutes);
    }
    return l10n.percentWatched(std::llround(p * 100));
}

MediaTileView MediaTileRules::build(const AppLocalizations& l10n, const MediaItem& item,
                                    const MediaTileInputs& inputs, const QString& titleOverride) {
    MediaTileView view;
    const MediaKind kind = item.kind();
    const bool live = kind == MediaKind::live;
    const bool series = kind == MediaKind::series;

    // Title.
    if (isLiveOrCatchup(item))
        view.title = titleOverride.isEmpty() ? item.title() : titleOverride;
    else if (kind == MediaKind::vod || series)
        view.title = VodGrouping::displayTitle(item);
    else
        view.title = item.title();
    const std::optional<QString> seriesName = seriesNameFromSubtitle(item);
    // Overrides the title chosen above: an episode's tile is headed by its series, and its own
    // title moves to the detail line.
    if (item.isEpisode() && seriesName) view.title = *seriesName;

    // The localized text is for display; the parsers keep reading the item's stored subtitle.
    view.subtitle = localizePersistedSubtitle(l10n, item.subtitle()).value_or(QString());
    const std::optional<QString> code = episodeCode(item);

    // Detail line.
    if (item.isEpisode()) {
        QStringList parts;
        if (code) parts.append(*code);
        const QString title = item.title().trimmed();
        // The episode's own title is added only when the series name took the heading, otherwise
        // the tile would show it twice. A full line reads "S01E02 · Arrival · 1080p".
        if (seriesName && !title.isEmpty() && !isBareEpisodeTitle(title)) parts.append(title);
        if (const auto version = versionLabel(item)) parts.append(*version);
        view.detail = parts.join(kPartSeparator);
    } else if (series && code) {
        view.detail = *code;
        if (const auto episode = continueWatchingEpisodeTitle(item, code))
            view.detail += kPartSeparator + *episode;
    }

    view.progressLabel = progressLabel(l10n, item, inputs.progress).value_or(QString());

    // Orientation.
    if (live)
        view.portrait = false;
    else if (inputs.portrait)
        view.portrait = *inputs.portrait;
    else
        view.portrait = inputs.compact && !item.posterUrl().value_or(QString()).trimmed().isEmpty();

    // Caption line.
    QStringList caption;
    // Only a count of several sources opens the caption; a single source's name is left to the
    // source badge.
    if (isMultiSourceCountLabel(l10n, inputs.sourceLabel)) caption.append(inputs.sourceLabel);
    if (!view.detail.isEmpty())
        caption.append(view.detail);
    else if (!view.subtitle.isEmpty())
        caption.append(view.subtitle);
    else if (!item.group().value_or(QString()).isEmpty())
        caption.append(*item.group());
    if (series) caption.append(l10n.series());
    if (!view.progressLabel.isEmpty()) caption.append(view.progressLabel);
    view.caption = caption.join(QStringLiteral(" • "));

    // Artwork.
    const QString programImage = inputs.programImageUrl.trimmed();
    view.programArt = !inputs.compact && live && !programImage.isEmpty();
    // Depends on the orientation and programme art settled above. When the programme's picture
    // takes the artwork, the channel's thumbnail moves to the logo.
    view.artUrl = view.programArt ? programImage : item.artUrlFor(view.portrait).value_or(QString());
    if (view.programArt) view.logoUrl = item.thumbnailUrl().value_or(QString());
    view.decodeWidth = !inputs.compact ? kRowDecodeWidth
                       : view.portrait ? kPortraitCardDecodeWidth
                                       : kLandscapeCardDecodeWidth;
    view.artContain = live && !view.programArt;
    // The screen's value is passed on unchecked, while the item's own must lie inside the limits,
    // whose upper end is set apart from the label's.
    if (inputs.progress)
        view.barProgress = inputs.progress;
    else if (item.progress() > kLabelLow && item.progress() < kBarHigh)
        view.barProgress = item.progress();
    view.liveBadge = live && !view.programArt;
    view.seriesBadge = series;
    view.variantCount = inputs.variantCount > 1 ? inputs.variantCount : 0;
    view.sourceBadge = inputs.sourceLabel;
    // The glyph stays empty for portrait tiles and for programme art.
    if (!view.portrait && !view.programArt)
        view.glyph = live     ? QStringLiteral("live")
                     : series ? QStringLiteral("series")
                              : QStringLiteral("play");
    return view;
}

} // namespace zelv
