/*
 * Decides where a docked player may show, which texts and progress it carries and which page it
 * leads back to, from the arguments alone and without stored state. The path rules build on each
 * other: the tab paths are part of overlayExcluded(), which both hosting rules negate.
 * MiniPlayerBarState passes session values to the label, strip, video and restore rules, while
 * PersistentMiniPlayerState passes the route and its flags to the hosting rules.
 */
#include "ui/screens/player/mini_player_rules.h"

#include "l10n/app_localizations.h"
#include "l10n/ui_copy_l10n.h"
#include "models/playback/media_tags.h"

#include <algorithm>

namespace zelv {

namespace {

// Makes an empty text count as a missing one, so that firstOf() moves on to the next candidate. A
// text of blanks alone still passes.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    return text;
}

QString twoDigits(int64_t n) {
    // 3 becomes "03" and 12 stays "12"; a longer number such as 120 is not cut.
    return QString::number(n).rightJustified(2, u'0');
}

} // namespace

bool MiniPlayerRules::isShellTabPath(const QString& path) {
    static const QStringList tabs = {QStringLiteral("/home"),    QStringLiteral("/tv"),
                                     QStringLiteral("/catalog"), QStringLiteral("/music"),
                                     QStringLiteral("/library"), QStringLiteral("/settings")};
    // Only settings covers its subpages: "/settings/audio" counts as a tab, while "/tv/watch" does
    // not and has to be listed in overlayExcluded().
    return tabs.contains(path) || path.startsWith(QLatin1String("/settings/"));
}

bool MiniPlayerRules::overlayExcluded(const QString& path) {
    return path == QLatin1String("/tv/watch") || path == QLatin1String("/player") ||
           path == QLatin1String("/cast") || isShellTabPath(path);
}

bool MiniPlayerRules::shouldHostDock(bool docked, const QString& path) {
    return docked && !overlayExcluded(path);
}

bool MiniPlayerRules::shouldInflateMediaQuery(bool visibleItem, bool docked, bool tvShell,
                                              const QString& path) {
    return visibleItem && docked && !tvShell && !overlayExcluded(path);
}

double MiniPlayerRules::miniPlayerScrollBottomInset(bool tvShell, bool docked) {
    // The larger clearance needs both flags. In the other three cases the page keeps the 88, even
    // with nothing docked.
    return tvShell && docked ? kTvClearance : kClearance;
}

double MiniPlayerRules::tvCardWidth(double screenWidth) {
    // A width of 1000 gives 260, 800 would give 208 and is raised to 240, and 1920 would give
    // 499.2 and is held at 360.
    return std::clamp(screenWidth * 0.26, 240.0, 360.0);
}

bool MiniPlayerRules::shouldHostVideo(bool casting, int engineRevision, bool fullPlayerOwnsSurface,
                                      bool minimized) {
    // Each of these alone rules the picture out, whether minimized or not.
    if (casting || engineRevision == 0 || fullPlayerOwnsSurface) return false;
    return minimized;
}

MiniPlayerLabels MiniPlayerRules::labels(const AppLocalizations& l10n, const MediaItem& item,
                                         const MiniPlayerLabelInputs& inputs) {
    // Either sign is enough for the radio wording: the item's own tags or what the caller found
    // out about the stream.
    const QString fallback =
        mediaTagsIndicateAudioOnly(item.tags()) || inputs.audioOnly ? l10n.radio() : l10n.nowPlaying();
    const std::optional<QString> s = nonEmpty(localizePersistedSubtitle(l10n, item.subtitle()));
    const std::optional<QString> program = nonEmpty(inputs.programTitle);
    const std::optional<QString> group = nonEmpty(item.group());
    auto firstOf = [&](std::initializer_list<std::optional<QString>> texts) {
        for (const auto& t : texts)
            if (t) return *t;
        return fallback;
    };

    if (item.kind() == MediaKind::live || item.kind() == MediaKind::catchup)
        return {inputs.liveTitle, firstOf({program, s, group})};

    if (item.isEpisode()) {
        std::optional<QString> series;
        if (inputs.seriesTitle && !inputs.seriesTitle->trimmed().isEmpty())
            series = inputs.seriesTitle->trimmed();
        else if (const QString sub = item.subtitle().value_or(QString());
                 sub.contains(QStringLiteral(" · "))) {
            // A subtitle "North · Pilot" gives the series "North". One that begins with the
            // separator has an empty head, so the series stays unset and the episode is labelled
            // like any other item.
            const QString head = sub.section(QStringLiteral(" · "), 0, 0).trimmed();
            if (!head.isEmpty()) series = head;
        }
        if (series) {
            QString code;
            // One known number is enough: episode 5 alone gives "S01E05", season 2 alone gives
            // "S02E00".
            if (item.seasonNumber() || item.episodeNumber())
                code = u'S' + twoDigits(item.seasonNumber().value_or(1)) + u'E' +
                       twoDigits(item.episodeNumber().value_or(0));
            const QString title = item.title().trimmed();
            QStringList parts;
            if (!code.isEmpty()) parts << code;
            // A title that only repeats the code or, in any letter case, the series name is left
            // out, so the line does not say the same thing twice.
            if (!title.isEmpty() && title != code && title.compare(*series, Qt::CaseInsensitive) != 0)
                parts << title;
            const QString line = parts.join(QStringLiteral(" · "));
            if (!line.isEmpty()) return {*series, line};
            // Without a line the subtitle falls back as for any item, ending with "Now playing".
            return {*series, s ? *s : group ? *group : l10n.nowPlaying()};
        }
    }
    // Episodes whose series could not be found end here too.
    return {item.title(), firstOf({program, s, group})};
}

MiniPlayerStrip MiniPlayerRules::strip(bool atLiveEdge, bool canLiveDvr, double liveDvrProgress,
                                       int64_t positionMs, int64_t durationMs) {
    double value = 0;
    // The order matters: the live edge fills the strip whatever the other values say, and DVR
    // progress goes before position and duration. The check on the duration keeps a stream of
    // unknown length from dividing by zero. For example, 30000 of 120000 ms gives 0.25.
    if (atLiveEdge)
        value = 1;
    else if (canLiveDvr)
        value = liveDvrProgress;
    else if (durationMs >= 1)
        value = static_cast<double>(positionMs) / static_cast<double>(durationMs);
    // A position past the end is held at 1 and a negative one at 0.
    return {std::clamp(value, 0.0, 1.0), canLiveDvr && !atLiveEdge};
}

MiniPlayerRestore MiniPlayerRules::restoreTarget(bool hasItem, bool casting, bool tvShell, bool liveItem,
                                                 bool liveChannel) {
    if (!hasItem) return MiniPlayerRestore::nothing;
    // Casting is asked before the shell, so a live channel on a receiver leads to the remote on
    // the television too.
    if (casting) return MiniPlayerRestore::castRemote;
    if (tvShell && (liveItem || liveChannel)) return MiniPlayerRestore::tvWatch;
    return MiniPlayerRestore::player;
}

} // namespace zelv
