/*
 * Takes downloads from the decision whether an item may be fetched, through matching tasks to
 * catalogue items, to what is stored and restored. A finished task can turn into a local item
 * whose id is "dl-" plus the task id, and be rebuilt from it; several tests go through that pair
 * in both directions. Unfinished tasks survive through their JSON record instead. The episode
 * tests stand apart and work on plain id lists and a small series.
 */
#include "models/downloads/download_task.h"
#include "models/downloads/episode_choice.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The play address is fixed, so eligibility cases have to pass the address they test as a separate
// argument.
MediaItem item(const QString& id, MediaKind kind, MediaOrigin origin = MediaOrigin::iptvM3u) {
    return MediaItem(MediaItem::Data{
        .id = id, .title = u"T"_s, .playUrl = u"http://h/x.mp4"_s, .kind = kind, .origin = origin});
}

// Title and address come from the id, so two episodes with different ids have only series, season,
// number and perhaps source in common.
MediaItem episode(const QString& id, const QString& series, int64_t season, int64_t number,
                  std::optional<QString> source = std::nullopt) {
    MediaItem::Data d{.id = id, .title = id, .playUrl = u"http://h/"_s + id, .kind = MediaKind::vod};
    d.seriesId = series;
    d.seasonNumber = season;
    d.episodeNumber = number;
    d.sourceId = std::move(source);
    return MediaItem(std::move(d));
}

// The task id and the item's id are separate, and the watched share is kept on the item as its
// progress. Only a completed task gets a local path: "t" becomes "/d/t.mp4", any other status
// leaves it empty.
DownloadTask task(const QString& id, const MediaItem& of, DownloadStatus status, double watched = 0) {
    return DownloadTask{.id = id,
                        .item = of.copyWith({.progress = watched}),
                        .remoteUrl = of.playUrl(),
                        .status = status,
                        .localPath =
                            status == DownloadStatus::completed ? u"/d/"_s + id + u".mp4"_s : QString()};
}

SeriesEpisode ep(const QString& id, int64_t season, int64_t number) {
    return SeriesEpisode(
        SeriesEpisode::Data{.id = id, .episodeNumber = number, .seasonNumber = season, .title = id});
}

// Keeps the order, so comparing the ids checks the sequence of the episodes as well as their
// choice.
QStringList idsOf(const QList<SeriesEpisode>& episodes) {
    QStringList out;
    for (const SeriesEpisode& e : episodes)
        out.append(e.id());
    return out;
}

} // namespace

TEST(DownloadEligibility, FollowsKindAddressAndHost) {
    struct Case {
        MediaKind kind;
        MediaOrigin origin;
        QString address;
        bool drm;
        bool allowLoopback;
        bool eligible;
    };
    const Case cases[] = {
        {MediaKind::vod, MediaOrigin::iptvM3u, u"http://cdn.test/a.mp4"_s, false, false, true},
        {MediaKind::vod, MediaOrigin::iptvM3u, u"https://cdn.test/a.m3u8"_s, false, false, true},
        {MediaKind::live, MediaOrigin::iptvM3u, u"http://cdn.test/a.ts"_s, false, false, false},
        {MediaKind::vod, MediaOrigin::iptvM3u, u"http://cdn.test/a.mpd"_s, false, false, false},
        {MediaKind::vod, MediaOrigin::iptvM3u, u"http://cdn.test/a.mp4"_s, true, false, false},
        {MediaKind::vod, MediaOrigin::iptvM3u, u"ftp://cdn.test/a.mp4"_s, false, false, false},
        {MediaKind::vod, MediaOrigin::iptvM3u, u"/home/me/a.mp4"_s, false, false, false},
        {MediaKind::vod, MediaOrigin::iptvM3u, u"http://127.0.0.1:8080/a.mp4"_s, false, false, false},
        {MediaKind::vod, MediaOrigin::iptvM3u, u"http://localhost/a.mp4"_s, false, false, false},
        {MediaKind::vod, MediaOrigin::iptvM3u, u"http://127.0.0.1:8080/a.mp4"_s, false, true, true},
        {MediaKind::vod, MediaOrigin::torrent, u"magnet:?xt=urn:btih:abc"_s, false, false, true},
        // A catch-up needs an archive address or a file.
        {MediaKind::catchup, MediaOrigin::iptvXtream, u"http://h/timeshift/u/p/60/2024-01-01:10-00/1.ts"_s,
         false, false, true},
        {MediaKind::catchup, MediaOrigin::iptvM3u, u"http://h/streaming/timeshift.php?stream=1"_s, false,
         false, true},
        {MediaKind::catchup, MediaOrigin::iptvM3u, u"http://h/archive/1.mkv"_s, false, false, true},
        {MediaKind::catchup, MediaOrigin::iptvM3u, u"http://h/live/1?utc=1"_s, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isDownloadEligible(item(u"i"_s, c.kind, c.origin), c.address, c.drm, c.allowLoopback),
                  c.eligible)
            << c.address.toStdString();
}

TEST(DownloadTaskMatching, BestTaskPrefersTheMostAdvancedAndMatchesEpisodesAcrossIds) {
    const MediaItem film = item(u"f"_s, MediaKind::vod);
    // Four tasks share one film, to make status and progress decide between them; the fifth holds
    // an episode from the source "src".
    const QList<DownloadTask> tasks{
        task(u"t1"_s, film, DownloadStatus::failed),
        task(u"t2"_s, film, DownloadStatus::completed, 0.2),
        task(u"t3"_s, film, DownloadStatus::completed, 0.7),
        task(u"t4"_s, film, DownloadStatus::downloading),
        task(u"e1"_s, episode(u"x-s1e2"_s, u"show"_s, 1, 2, u"src"_s), DownloadStatus::queued),
    };
    // Both t2 and t3 are completed, so 0.7 beats 0.2; t4 comes later in the list but is still
    // downloading.
    EXPECT_EQ(bestTaskFor(tasks, film)->id, u"t3"_s); // completed first, then the furthest watched
    EXPECT_EQ(bestTaskFor(tasks, tasks[1].asLocalItem())->id, u"t2"_s); // its own file, by its id
    // Another copy of the same episode, by its series numbers; another source is another copy.
    EXPECT_EQ(bestTaskFor(tasks, episode(u"y"_s, u"show"_s, 1, 2, u"src"_s))->id, u"e1"_s);
    // An item without a source matches a task that has one; only two different sources, as on the
    // next line, keep episodes apart.
    EXPECT_EQ(bestTaskFor(tasks, episode(u"y"_s, u"show"_s, 1, 2))->id, u"e1"_s);
    EXPECT_FALSE(bestTaskFor(tasks, episode(u"y"_s, u"show"_s, 1, 2, u"other"_s)));
    // The item id is the very one e1 holds, yet with the last argument true the queued e1 is not
    // returned.
    EXPECT_FALSE(bestTaskFor(tasks, episode(u"x-s1e2"_s, u"show"_s, 1, 2), true));
    // By id only: the later of equal statuses, the most advanced first.
    const QList<DownloadTask> byId{task(u"a"_s, film, DownloadStatus::failed),
                                   task(u"b"_s, film, DownloadStatus::queued),
                                   task(u"c"_s, film, DownloadStatus::queued)};
    // Queued outranks failed, which drops "a"; "b" and "c" are level, and the later one wins.
    EXPECT_EQ(taskForItemId(byId, u"f"_s)->id, u"c"_s);
    // A "dl-" id points at one task directly, so the failed "a" is found although the other two
    // outrank it. Without the prefix, "a" is looked up as an item id and finds nothing.
    EXPECT_EQ(taskForItemId(byId, u"dl-a"_s)->id, u"a"_s);
    EXPECT_FALSE(taskForItemId(byId, u"a"_s));
}

TEST(DownloadTaskMatching, LocalItemIsTheFileUnderTheDownloadsGroup) {
    const DownloadTask done = task(u"t"_s, item(u"f"_s, MediaKind::vod), DownloadStatus::completed);
    const MediaItem local = done.asLocalItem();
    EXPECT_EQ(local.id(), u"dl-t"_s);
    EXPECT_EQ(local.playUrl(), u"/d/t.mp4"_s);
    EXPECT_EQ(local.kind(), MediaKind::local);
    EXPECT_EQ(local.origin(), MediaOrigin::download);
    // The way back takes the task id from the local id, "dl-t" to "t", and treats the item as
    // completed.
    const std::optional<DownloadTask> back = DownloadTask::fromCompletedItem(local);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, u"t"_s);
    EXPECT_EQ(back->status, DownloadStatus::completed);
}

// The local copy keeps its air date (a recording's start, read from its clip id, or the release
// date) as its release date and at the end of its subtitle, once, also when it is restored.
TEST(DownloadTaskMatching, LocalItemCarriesTheAirDate) {
    // Set before any local item is made, since the air date is formatted in the local zone; the
    // object lives until the test ends.
    struct ZoneGuard {
        ZoneGuard() { DateTime::setLocalZoneForTesting(QTimeZone(QByteArray("UTC"))); }
        ~ZoneGuard() { DateTime::resetLocalZone(); }
    } const zone;
    const QString clip = u"dvr-news-1-1709841900000"_s; // 2024-03-07 20:05, a dash in the stream id
    // The plain fields go into the item, and the "shown" ones are expected on its local copy,
    // where an absent value means that the copy must have none.
    struct Case {
        const char* name;
        QString id;
        MediaKind kind;
        std::optional<QString> subtitle;
        std::optional<QString> releaseDate;
        std::optional<QString> shownSubtitle;
        std::optional<QString> shownDate;
    };
    // The subtitle is trimmed and joined to the date with " · "; without a subtitle the date
    // stands alone. A subtitle that already ends in the date stays as it is, and a blank one
    // without a date becomes absent instead of empty.
    const Case cases[] = {
        {"a recording", clip, MediaKind::catchup, u" News One "_s, std::nullopt,
         u"News One · 2024-03-07 20:05"_s, u"2024-03-07 20:05"_s},
        {"a recording without subtitle", clip, MediaKind::catchup, std::nullopt, std::nullopt,
         u"2024-03-07 20:05"_s, u"2024-03-07 20:05"_s},
        {"a release date wins", clip, MediaKind::catchup, u"News One"_s, u" 2001-02-03 "_s,
         u"News One · 2001-02-03"_s, u"2001-02-03"_s},
        {"already in the subtitle", clip, MediaKind::catchup, u"News One · 2024-03-07 20:05"_s, std::nullopt,
         u"News One · 2024-03-07 20:05"_s, u"2024-03-07 20:05"_s},
        {"a film without a date", u"f"_s, MediaKind::vod, u"  "_s, std::nullopt, std::nullopt, std::nullopt},
        {"the clip id on a film is no date", clip, MediaKind::vod, u"Drama"_s, std::nullopt, u"Drama"_s,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy of the item's data, because subtitle and release date are set before the
        // item is built.
        MediaItem::Data d = item(c.id, c.kind).data();
        d.subtitle = c.subtitle;
        d.releaseDate = c.releaseDate;
        const DownloadTask done = task(u"t"_s, MediaItem(std::move(d)), DownloadStatus::completed);
        const MediaItem local = done.asLocalItem();
        EXPECT_EQ(local.subtitle(), c.shownSubtitle);
        EXPECT_EQ(local.releaseDate(), c.shownDate);
        // Restored from its stored form, it reads the same.
        const std::optional<DownloadTask> back = DownloadTask::fromCompletedItem(local);
        ASSERT_TRUE(back);
        // The restored item starts with a subtitle that already carries the date, so adding it
        // blindly would show it twice after each restart.
        EXPECT_EQ(back->asLocalItem().subtitle(), c.shownSubtitle);
    }
}

TEST(EpisodeChoice, NewIdsNeedABaselineAndRemainingStartsAtTheEpisode) {
    EXPECT_TRUE(newEpisodeIds({u"a"_s, u"b"_s}, {}).isEmpty()); // first look: baseline only
    // New ids keep the order of the current list, so "c" and "d" come out as they stand between
    // the known ones.
    EXPECT_EQ(newEpisodeIds({u"a"_s, u"c"_s, u"b"_s, u"d"_s}, {u"a"_s, u"b"_s}),
              (QStringList{u"c"_s, u"d"_s}));
    // An id that is known but no longer listed, here "b", is not reported.
    EXPECT_TRUE(newEpisodeIds({u"a"_s}, {u"a"_s, u"b"_s}).isEmpty());

    // Season 2 is there to show that its episode "4" does not leak into the answers for season 1.
    const SeriesInfo info(SeriesInfo::Data{
        .seriesId = u"s"_s,
        .name = u"S"_s,
        .seasons = {SeriesSeason({.seasonNumber = 1,
                                  .episodes = {ep(u"1"_s, 1, 1), ep(u"2"_s, 1, 2), ep(u"3"_s, 1, 3)}}),
                    SeriesSeason({.seasonNumber = 2, .episodes = {ep(u"4"_s, 2, 1)}})}});
    // The given episode number is included: 2 gives "2" and "3".
    EXPECT_EQ(idsOf(remainingInSeason(2, info, 1)), (QStringList{u"2"_s, u"3"_s}));
    EXPECT_EQ(idsOf(remainingInSeason(std::nullopt, info, 1)), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    // Season 1 has no episode 9, so the whole season is returned, as with no number at all; a
    // season that doesn't exist gives an empty list.
    EXPECT_EQ(idsOf(remainingInSeason(9, info, 1)), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    EXPECT_TRUE(remainingInSeason(1, info, 3).isEmpty());
}

TEST(DownloadTaskRecord, KeepsTheItemAndFileAndBringsUnfinishedTasksBackPaused) {
    const MediaItem film = item(u"film-1"_s, MediaKind::vod);
    struct Case {
        DownloadStatus stored;
        DownloadStatus read;
    };
    // Downloading and queued come back as paused, so reading a record does not by itself present a
    // task as active. Completed, paused and failed keep their status.
    const Case cases[] = {
        {DownloadStatus::completed, DownloadStatus::completed},
        {DownloadStatus::downloading, DownloadStatus::paused},
        {DownloadStatus::queued, DownloadStatus::paused},
        {DownloadStatus::paused, DownloadStatus::paused},
        {DownloadStatus::failed, DownloadStatus::failed},
    };
    for (const Case& c : cases) {
        DownloadTask stored = task(u"t1"_s, film, c.stored);
        stored.segmentsDone = 3;
        stored.committedBytes = 4096;
        stored.error = u"HTTP 404"_s;
        // The quotes belong to the validator's value, so they have to survive escaping in the JSON
        // text.
        stored.validator = u"\"5f-1a\""_s;
        JsonWriter w;
        stored.writeJson(w);
        // Reads the written text itself, so writer and reader are checked against each other and
        // not against a record made by hand.
        const JsonDocument doc = JsonDocument::parse(w.text());
        const DownloadTask read = DownloadTask::fromJson(doc.root().toObject());
        EXPECT_EQ(read.status, c.read) << int(c.stored);
        // The catalogue item stays the task's item: a restart still finds the copy by it.
        EXPECT_EQ(read.item.id(), u"film-1"_s);
        EXPECT_TRUE(read.matches(film));
        // Covers both forms of the path: "/d/t1.mp4" for the completed case and an empty one for
        // the rest.
        EXPECT_EQ(read.localPath, stored.localPath);
        EXPECT_EQ(read.segmentsDone, 3);
        EXPECT_EQ(read.committedBytes, 4096);
        // A resume after the restart is checked against the same file.
        EXPECT_EQ(read.validator, stored.validator);
        // The address may hold credentials: it is never written.
        EXPECT_TRUE(read.remoteUrl.isEmpty());
        // Looks at the raw text as well, because an empty remoteUrl after reading could also mean
        // that the key was written and then ignored.
        EXPECT_EQ(QString::fromStdString(w.text()).contains(u"remoteUrl"_s), false);
    }
    // A finished task without its file, a record without an id, or one whose id can't name a
    // file, is not read.
    for (const char* bad :
         {R"({"id":"t","item":null,"status":"completed"})", R"({"id":"","item":{},"status":"paused"})",
          R"({"id":"../../x","item":{"id":"a","title":"A","playUrl":"http://h/a.mp4"},"status":"paused"})",
          R"({"id":"a/b","item":{"id":"a","title":"A","playUrl":"http://h/a.mp4"},"status":"paused"})"}) {
        // Parsed outside the expectation, so that only a refusal by fromJson counts; text that
        // isn't valid JSON would fail the test here.
        const JsonDocument doc = JsonDocument::parse(bad);
        EXPECT_THROW(DownloadTask::fromJson(doc.root().toObject()), ZelvError) << bad;
    }
}

TEST(DownloadTaskRecord, RestoredCompletedItemsJoinOnceAndHeldTasksKeepTheirRecord) {
    const MediaItem film = item(u"film-1"_s, MediaKind::vod);
    QList<DownloadTask> tasks{task(u"a"_s, film, DownloadStatus::completed)};
    // Takes the data of a local download item to put in the path of its file, since item() gives
    // the same web address to each.
    MediaItem::Data other = item(u"dl-b"_s, MediaKind::local, MediaOrigin::download).data();
    other.playUrl = u"/d/b.mp4"_s;
    const MediaItem storedB(std::move(other));
    // Without the "dl-" prefix the task id would be "../../etc", whose dots and slashes can't be
    // part of a file name id.
    MediaItem::Data climbing = item(u"dl-../../etc"_s, MediaKind::local, MediaOrigin::download).data();
    climbing.playUrl = u"/d/c.mp4"_s;
    // "dl-a" is held with its catalogue item; "dl-b" comes back from its local form; a repeat,
    // an item that is no download and one whose id would climb out of the folder are left out.
    restoreCompletedTasks(tasks, {tasks.first().asLocalItem(), storedB, storedB, film, MediaItem(climbing)});
    // Five items are offered and one task is added. Stops here on a wrong size, as at(1) below
    // needs a second task.
    ASSERT_EQ(tasks.size(), 2);
    // The held task still has its catalogue item: the local form "dl-a" must not replace it, or
    // the film would no longer be found by its own id.
    EXPECT_EQ(tasks.at(0).item.id(), u"film-1"_s);
    EXPECT_EQ(tasks.at(1).id, u"b"_s);
    EXPECT_EQ(tasks.at(1).status, DownloadStatus::completed);
    // Goes the other way and turns the completed tasks into local items again, in the order of the
    // list.
    const QList<MediaItem> local = completedItemsOf(tasks);
    ASSERT_EQ(local.size(), 2);
    EXPECT_EQ(local.at(0).id(), u"dl-a"_s);
    // The path of "b" has gone from play address to local path and back unchanged.
    EXPECT_EQ(local.at(1).playUrl(), u"/d/b.mp4"_s);
}
