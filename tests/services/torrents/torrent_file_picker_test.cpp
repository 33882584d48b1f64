/*
 * Pins how one file is chosen out of a torrent that holds several. episodeMatchScore rates how
 * surely a name and its folders mean the wanted episode, and pickTorrentFileIndex tries a name
 * hint first, then the best score, with size and list order settling ties. looksLikeVideoFile
 * decides which files are in the pool while the torrent has videos at all.
 */
#include "services/torrents/torrent_file_picker.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The name is the last part of the path and the video flag is worked out from it, so a case only
// has to state the path.
TorrentFileCandidate file(int index, const QString& path, int64_t length) {
    const QString name = path.section(u'/', -1);
    return {index, name, path, length, looksLikeVideoFile(name)};
}

} // namespace

TEST(TorrentFilePicker, ScoresEpisodeNames) {
    struct Case {
        int64_t episode;
        std::optional<int64_t> season;
        QString name;
        int score;
    };
    // A higher score is a surer match: a name with the right season and episode gives 100, E05
    // gives 80, a loose number 40. The digits must form the whole number, so 19 is not found in
    // 1919 and season 1 is not found in 11x05, while leading zeros are ignored. Season 0 rates
    // S02E05 at 40, as an absent season rates S01E05, instead of ruling it out.
    const std::vector<Case> cases{
        {5, 1, u"Show.S01E05.1080p.mkv"_s, 100},
        {5, std::nullopt, u"Show.S01E05.1080p.mkv"_s, 40},
        {5, 1, u"Show.s1e5.mkv"_s, 100},
        {5, 1, u"Show.1x05.mkv"_s, 100},
        {5, 1, u"Show 1x5 title.mkv"_s, 100},
        {5, std::nullopt, u"Show.E05.mkv"_s, 80},
        {5, std::nullopt, u"Show - 05 [1080p].mkv"_s, 70},
        {5, std::nullopt, u"Show [05].mkv"_s, 65},
        {5, std::nullopt, u"Show Episode 5.mkv"_s, 75},
        {5, std::nullopt, u"Show EP05.mkv"_s, 75},
        {7, std::nullopt, u"Show 07 720p.mkv"_s, 0},
        {7, std::nullopt, u"Show 07 extra 720p.mkv"_s, 40},
        {19, std::nullopt, u"Film 1919.mkv"_s, 0},
        {5, std::nullopt, u"Show 005.mkv"_s, 70},
        {5, std::nullopt, u"Show.006.mkv"_s, 0},
        {100, std::nullopt, u"Show 100x.mkv"_s, 40},
        {100, std::nullopt, u"Show_100_x.mkv"_s, 70},
        // Another season's episode never plays for this one.
        {5, 1, u"Show.11x05.mkv"_s, 0},
        {5, 1, u"Show.S02E05.mkv"_s, 0},
        {5, 2, u"Show.S02E05.mkv"_s, 100},
        {5, 0, u"Show.S02E05.mkv"_s, 40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(episodeMatchScore(c.episode, c.name, c.name, c.season), c.score)
            << c.name.toStdString() << " e" << c.episode;
    }
}

TEST(TorrentFilePicker, FoldersOfAnotherSeasonScoreNothing) {
    struct Case {
        QString path;
        int score;
    };
    // Season 1 is wanted throughout. A folder of another season brings the score to 0, but the
    // right folder adds nothing: 70 and 80 are what these names score alone.
    const std::vector<Case> cases{
        {u"Show/Season 2/Show - 05.mkv"_s, 0},  {u"Show/S02/05.mkv"_s, 0},
        {u"Show/season_2/E05.mkv"_s, 0},        {u"Show/SEASON.02/E05.mkv"_s, 0},
        {u"Show/Season 1/Show - 05.mkv"_s, 70}, {u"Show/S01/E05.mkv"_s, 80},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(episodeMatchScore(5, c.path.section(u'/', -1), c.path, 1), c.score) << c.path.toStdString();
    }
}

TEST(TorrentFilePicker, PicksByHintThenEpisode) {
    const QList<TorrentFileCandidate> pack{
        file(0, u"Pack/Sample/show.e01.sample.mkv"_s, 10),
        file(1, u"Pack/show.e01.mkv"_s, 1000),
        file(2, u"Pack/show.e02.mkv"_s, 900),
        file(3, u"Pack/show.e02.HQ.mkv"_s, 1900),
        file(4, u"Pack/show.e03.srt"_s, 5),
        file(5, u"Pack/Season 2/show.s02e03.mkv"_s, 800),
    };
    struct Case {
        const char* what;
        std::optional<int64_t> episode;
        std::optional<QString> hint;
        std::optional<int64_t> season;
        std::optional<int> index;
    };
    // The hint E01 fits the sample of 10 bytes and the film of 1000, so index 1 wins by size. A
    // blank hint counts as none, and of the two e02 files the one of 1900 bytes is taken. Episode
    // 3 of season 1 finds nothing, because the only video with that number belongs to season 2.
    const std::vector<Case> cases{
        {"hint matches sample and main: the larger", std::nullopt, u"E01"_s, std::nullopt, 1},
        {"hint as a substring", std::nullopt, u"e01.mkv"_s, std::nullopt, 1},
        {"hint with the path", std::nullopt, u"pack/show.e02.mkv"_s, std::nullopt, 2},
        {"blank hint, episode", 2, u"  "_s, std::nullopt, 3},
        {"unmatched hint falls to the episode", 1, u"nothing"_s, std::nullopt, 1},
        {"unmatched hint, no episode", std::nullopt, u"nothing"_s, std::nullopt, std::nullopt},
        {"episode 0", 0, std::nullopt, std::nullopt, std::nullopt},
        {"subtitles are not in the pool", 3, std::nullopt, 1, std::nullopt},
        {"the season's own folder", 3, std::nullopt, 2, 5},
        {"no match", 9, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pickTorrentFileIndex(c.episode, pack, c.hint, c.season), c.index) << c.what;

    EXPECT_EQ(pickTorrentFileIndex(1, {}, u"x"_s, 1), std::nullopt);
    // Without videos the whole list is searched.
    const QList<TorrentFileCandidate> texts{file(0, u"a/readme.txt"_s, 5), file(1, u"a/e01.nfo"_s, 3)};
    EXPECT_EQ(pickTorrentFileIndex(std::nullopt, texts, u"E01"_s, std::nullopt), 1);
    // Equal scores: the larger; equal sizes: the first.
    const QList<TorrentFileCandidate> twins{
        file(7, u"x/Show.E04.mkv"_s, 50), file(8, u"y/Show.E04.mkv"_s, 50), file(9, u"z/Show.E04.mkv"_s, 40)};
    // The result is the file's own index, 7, and not its position in the list, 0.
    EXPECT_EQ(pickTorrentFileIndex(4, twins, std::nullopt, std::nullopt), 7);
}

TEST(TorrentFilePicker, KnowsVideoNames) {
    for (const auto* name : {"a.mkv", "A.MP4", "b.avi", "c.mov", "d.m4v", "e.webm", "f.ts", "g.M2TS"})
        EXPECT_TRUE(looksLikeVideoFile(QString::fromLatin1(name))) << name;
    // The ending must be the last one and follow a dot, so neither "mkv" nor "b.mkv.txt" counts.
    for (const auto* name : {"a.srt", "mkv", "b.mkv.txt", "c.nfo", ""})
        EXPECT_FALSE(looksLikeVideoFile(QString::fromLatin1(name))) << name;
}
