// The episode cards' rules: columns by content width, the title that only repeats the number,
// durations, progress marks, upcoming episodes, and the version or quality part and button.

#include "l10n/app_localizations.h"
#include "ui/models/episode_list_model.h"
#include "ui/widgets/ui_localization.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::hours;
using std::chrono::seconds;

// The id follows from the number, so episode(3) is "e3", and the season is 1 throughout. No
// duration means unknown, which is a different input from a duration of zero.
SeriesEpisode episode(int64_t number, QString title = {}, std::optional<Duration> duration = std::nullopt) {
    return SeriesEpisode({.id = u"e%1"_s.arg(number),
                          .episodeNumber = number,
                          .seasonNumber = 1,
                          .title = std::move(title),
                          .duration = duration});
}

EpisodePlayVariant variant(const QString& id, const QString& label) {
    return EpisodePlayVariant({.id = id, .label = label, .playUrl = u"http://127.0.0.1:9/"_s + id});
}

// The expected texts in these tests are English literals, so they hold only while uiLocalization()
// gives the English catalogue.
const AppLocalizations& en() {
    return uiLocalization().catalogue();
}

TEST(EpisodeCards, ColumnsFollowTheContentWidth) {
    // The widths stand on both sides of each step, which makes the lower bound inclusive: 559
    // still gives one column and 560 gives two.
    const std::pair<double, int> cases[] = {{320, 1}, {559, 1},  {560, 2}, {899, 2},
                                            {900, 3}, {1199, 3}, {1200, 4}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(EpisodeListModel::columnsFor(width), columns) << width;
}

TEST(EpisodeCards, ATitleThatOnlyRepeatsTheNumberIsDropped) {
    // The number in the title must match the episode's own: "ep. 003" vanishes for episode 3 but
    // stays for episode 4. Leading zeros, letter case and the accent of "Épisode" make no
    // difference, and a title of spaces alone counts as none. An empty shown means that the title
    // is dropped.
    const struct {
        int64_t number;
        QString title;
        QString shown;
    } cases[] = {
        {3, u"ep. 003"_s, {}},
        {4, u"ep. 003"_s, u"ep. 003"_s},
        {3, u"EPISODE 3"_s, {}},
        {3, u"Épisode 03"_s, {}},
        {3, u"Episode 3"_s, {}},
        {3, u"  "_s, {}},
        {3, u"The Return"_s, u"The Return"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EpisodeListModel::titleFor(episode(c.number, c.title), en()), c.shown)
            << c.number << " " << c.title.toStdString();
}

TEST(EpisodeCards, MetaLineDurationsProgressAndUpcoming) {
    // Minutes are rounded up and capped at a day: 30 seconds show as 1 min, and 30 hours (1800
    // minutes) as 1440. A duration of zero is left out like an unknown one. Progress of 0.02 is
    // too little to mark and 0.95 already counts as watched. An upcoming episode shows neither its
    // duration nor its percentage, yet 0.5 still sets inProgress.
    const struct {
        const char* name;
        std::optional<Duration> duration;
        double progress;
        bool upcoming;
        QString meta;
        bool watched;
        bool inProgress;
    } cases[] = {
        {"30 s", seconds(30), 0, false, u"Episode 1 · 1 min"_s, false, false},
        {"30 h", hours(30), 0, false, u"Episode 1 · 1440 min"_s, false, false},
        {"0 s", seconds(0), 0, false, u"Episode 1"_s, false, false},
        {"0.02", std::nullopt, 0.02, false, u"Episode 1"_s, false, false},
        {"0.5", std::nullopt, 0.5, false, u"Episode 1 · 50% watched"_s, false, true},
        {"0.95", std::nullopt, 0.95, false, u"Episode 1 · Watched"_s, true, false},
        {"upcoming", seconds(600), 0.5, true, u"Episode 1 · Not aired yet"_s, false, true},
    };
    for (const auto& c : cases) {
        const EpisodeCard card = EpisodeListModel::cardFor(
            {.episode = episode(1, {}, c.duration), .upcoming = c.upcoming, .progress = c.progress}, en());
        EXPECT_EQ(card.meta, c.meta) << c.name;
        EXPECT_EQ(card.watched, c.watched) << c.name;
        EXPECT_EQ(card.inProgress, c.inProgress) << c.name;
        // The highlight has no column of its own because it must equal inProgress in each case,
        // the upcoming one included.
        EXPECT_EQ(card.highlight, c.inProgress) << c.name;
    }
}

TEST(EpisodeCards, VersionsQualitiesAndLookups) {
    const QList<EpisodePlayVariant> qualities{variant(u"msq-original"_s, u"Original"_s),
                                              variant(u"msq-dataSaver"_s, u"Data saver (360p)"_s)};
    const QList<EpisodePlayVariant> versions{variant(u"v1"_s, u"FR"_s), variant(u"v2"_s, u"EN"_s)};
    // Qualities and versions arrive in the same field, and the cases set nothing else to tell them
    // apart; only the variants' own ids and labels differ. A preferred quality shows its label,
    // otherwise the word "Quality" stands in. A single version leaves nothing to choose, so there
    // is no button. Busy wins over the rest: it hides the button and shows the spinner even when
    // the episode has versions or is playable.
    const struct {
        const char* name;
        EpisodeCardInputs in;
        QString meta;
        QString button;
        QString status;
    } cases[] = {
        {"qualities",
         {.variants = qualities, .preferred = qualities[1], .playable = true},
         u"Episode 1 · Data saver (360p)"_s,
         u"quality"_s,
         u"download"_s},
        {"qualities without a preference",
         {.variants = qualities},
         u"Episode 1 · Quality"_s,
         u"quality"_s,
         u"play"_s},
        {"versions", {.variants = versions}, u"Episode 1 · 2 versions"_s, u"version"_s, u"play"_s},
        {"one version", {.variants = {versions[0]}}, u"Episode 1"_s, {}, u"play"_s},
        {"lookup", {.needsLookup = true}, u"Episode 1 · Loading…"_s, u"resolve"_s, u"play"_s},
        {"busy", {.busy = true, .variants = versions}, u"Episode 1 · Resolving…"_s, {}, u"spinner"_s},
        {"busy and playable",
         {.busy = true, .playable = true},
         u"Episode 1 · Resolving…"_s,
         {},
         u"spinner"_s},
        {"playable", {.playable = true}, u"Episode 1"_s, {}, u"download"_s},
    };
    // Taken by value because the table is const and each case still needs its episode filled in.
    for (auto c : cases) {
        c.in.episode = episode(1);
        const EpisodeCard card = EpisodeListModel::cardFor(c.in, en());
        EXPECT_EQ(card.meta, c.meta) << c.name;
        EXPECT_EQ(card.versionButton, c.button) << c.name;
        EXPECT_EQ(card.status, c.status) << c.name;
    }
}

TEST(EpisodeCards, TheThumbnailFallsBackToTheSeriesArt) {
    EpisodeCardInputs in{.episode = episode(1), .fallbackArt = u"http://127.0.0.1:9/poster.jpg"_s};
    EXPECT_EQ(EpisodeListModel::cardFor(in, en()).thumbnailUrl, u"http://127.0.0.1:9/poster.jpg"_s);
    // The series art is still set in the inputs, so this shows that the episode's own thumbnail
    // wins. The spaces around its address are trimmed on the way to the card.
    in.episode = SeriesEpisode({.id = u"e1"_s,
                                .episodeNumber = 1,
                                .seasonNumber = 1,
                                .title = {},
                                .thumbnailUrl = u" http://127.0.0.1:9/e1.jpg "_s});
    EXPECT_EQ(EpisodeListModel::cardFor(in, en()).thumbnailUrl, u"http://127.0.0.1:9/e1.jpg"_s);
}

} // namespace
} // namespace zelv
