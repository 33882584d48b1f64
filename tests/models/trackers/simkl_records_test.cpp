// The SIMKL records: id sets, sync entries and their derived counts, paused positions, activity
// stamps and their comparisons, related titles, and the scrobble's history document and queue.

#include "models/trackers/simkl_records.h"
#include "models/trackers/simkl_scrobble.h"

#include "base/json.h"
#include "base/zelv_error.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

const QString kImages = u"https://img.test"_s;

// The key says under which kind the entry was listed. An entry listed as "anime" still holds its
// title data in a "show" object and counts as a show. The document ends with this function, so the
// item has to hold its own strings.
SimklLibraryItem entry(const char* json, const char* key = "show") {
    const JsonDocument doc = JsonDocument::parse(json);
    return SimklLibraryItem::fromSyncEntry(doc.root().toObject(), QString::fromLatin1(key), kImages);
}

TEST(SimklRecords, IdSets) {
    // Ids are accepted as numbers or as text and trimmed: simkl 123 becomes the text "123", and
    // tmdb " 456 " becomes the number 456. The name "anilist_id" is understood too, but is written
    // back as "anilist".
    const JsonDocument doc =
        JsonDocument::parse(R"({"simkl":123,"tmdb":" 456 ","anilist_id":7,"imdb":" tt1 "})");
    const SimklIds ids = simkl::idsFromJson(doc.root().toObject());
    EXPECT_EQ(ids.simkl, u"123"_s);
    EXPECT_EQ(ids.tmdb, 456);
    EXPECT_EQ(ids.anilist, 7);
    EXPECT_EQ(ids.imdb, u"tt1"_s);
    EXPECT_EQ(simkl::idsToJson(ids), R"({"simkl":"123","tmdb":456,"imdb":"tt1","anilist":7})");
    // Ids that are absent are left out, so an empty set gives an empty object and no nulls.
    EXPECT_EQ(simkl::idsToJson(SimklIds()), "{}");
    // Text that is not a number leaves the id absent and does not throw.
    const JsonDocument bad = JsonDocument::parse(R"({"tmdb":"abc"})");
    EXPECT_FALSE(simkl::idsFromJson(bad.root().toObject()).tmdb);
}

TEST(SimklRecords, SyncEntriesAndTheirCounts) {
    const SimklLibraryItem anime = entry(R"({"status":" Watching ","show":{"title":" A ","year":2001.7,
        "poster":"ab/cd","ids":{"simkl":1}},"last_watched_at":"2026-01-01T00:00:00Z"})",
                                         "anime");
    EXPECT_EQ(anime.title, u"A"_s);
    EXPECT_TRUE(anime.isShow);
    EXPECT_EQ(anime.status, u"watching"_s);
    EXPECT_EQ(anime.year, 2001);
    // A relative poster path is put between the image base with "/posters/" and the suffix
    // "_m.jpg".
    EXPECT_EQ(anime.posterUrl, u"https://img.test/posters/ab/cd_m.jpg"_s);
    // An entry without a status counts as being watched.
    EXPECT_TRUE(entry(R"({"show":{}})").isWatchingStatus());
    EXPECT_FALSE(entry(R"({"movie":{}})", "movie").isShow);
    EXPECT_THROW(entry(R"({"show":{"title":5}})"), JsonFormatError);

    // The label forms of the next episode.
    const struct {
        const char* label;
        std::optional<std::pair<int, int>> parsed;
    } labels[] = {{"S02E05", std::pair{2, 5}},
                  {"s1 e10", std::pair{1, 10}},
                  {"2x05", std::pair{2, 5}},
                  {"Episode 5", std::nullopt},
                  {"  ", std::nullopt}};
    // Case does not matter and a space may stand between season and episode. "Episode 5" names no
    // season, so it gives nothing instead of a guessed first season.
    for (const auto& l : labels)
        EXPECT_EQ(simkl::parseNextToWatch(QString::fromLatin1(l.label)), l.parsed) << l.label;

    // Display counts: a first-season label caps the count below the next episode.
    const struct {
        // A next episode of S01E08 means that at most 7 were seen, so a count of 12 is shown as 7,
        // while a count of 5 is below the cap and stays. S02E03 sets no cap, because its number
        // does not include the episodes of the first season. Without a total the subtitle leaves
        // the count out and names only the next episode.
        const char* json;
        std::optional<int64_t> shown;
        std::optional<QString> subtitle;
    } counts[] = {
        {R"({"next_to_watch":"S01E08","watched_episodes_count":12,"total_episodes_count":10})", 7,
         u"7/10 eps \u00B7 Next S01E08"_s},
        {R"({"next_to_watch":"S01E08","watched_episodes_count":5,"total_episodes_count":10})", 5,
         u"5/10 eps \u00B7 Next S01E08"_s},
        {R"({"next_to_watch":"S02E03","watched_episodes_count":12})", 12, u"Next S02E03"_s},
        {R"({})", std::nullopt, std::nullopt},
    };
    for (const auto& c : counts) {
        const SimklLibraryItem item = entry(c.json);
        EXPECT_EQ(item.displayWatchedEpisodes(), c.shown) << c.json;
        EXPECT_EQ(item.progressSubtitle(), c.subtitle) << c.json;
    }
    // The fraction uses the capped count, 7 of 10. The raw count of 12 would give 1.2, beyond the
    // end.
    EXPECT_DOUBLE_EQ(entry(counts[0].json).episodeProgress().value(), 0.7);
}

TEST(SimklRecords, PostersPlaybacksAndRelated) {
    EXPECT_FALSE(simkl::posterUrl(u"   "_s, kImages));
    // A full address is returned as it is; the image base is only for relative paths.
    EXPECT_EQ(simkl::posterUrl(u"https://x.test/p.jpg"_s, kImages), u"https://x.test/p.jpg"_s);
    const auto playback = [](const char* json) {
        const JsonDocument doc = JsonDocument::parse(json);
        return SimklPlayback::fromApiEntry(doc.root().toObject(), kImages);
    };
    // Progress arrives as a percentage and is stored as a fraction of at most 1, so 150 is held at
    // 1.0 and the 40 below becomes 0.4. A missing value is 0.
    EXPECT_DOUBLE_EQ(playback(R"({"progress":150,"movie":{}})").progress, 1.0);
    EXPECT_DOUBLE_EQ(playback(R"({"movie":{}})").progress, 0.0);
    // When both objects are present, the movie decides the kind.
    EXPECT_FALSE(playback(R"({"movie":{"title":"M"},"show":{"title":"S"}})").isShow);
    const SimklPlayback ep =
        playback(R"({"progress":40,"show":{"title":"S"},"episode":{"season":1,"number":3}})");
    EXPECT_TRUE(ep.isShow);
    EXPECT_EQ(ep.episodeNumber, 3);
    EXPECT_DOUBLE_EQ(ep.progress, 0.4);
}

TEST(SimklRecords, ActivityStamps) {
    // The three groups come in different shapes. The tv group has only "all", which stands in for
    // the watching stamp but not for plan to watch. The anime stamps sit one level down in
    // "lists", and the numeric movie stamp is turned into text.
    const JsonDocument doc = JsonDocument::parse(
        R"({"tv":{"all":"2026-01-03"},"anime":{"lists":{"watching":"2026-01-01","hold":"2026-01-02"}},
            "movies":{"plantowatch":7},"playbacks":{"movies":"2026-01-04"}})");
    const SimklActivities a = SimklActivities::fromApi(doc.root());
    EXPECT_EQ(a.tvWatching, u"2026-01-03"_s);
    EXPECT_FALSE(a.tvPlanToWatch);
    EXPECT_EQ(a.animeWatching, u"2026-01-01"_s);
    EXPECT_EQ(a.animeHold, u"2026-01-02"_s);
    EXPECT_EQ(a.moviesPlanToWatch, u"7"_s);
    EXPECT_EQ(a.playback, u"2026-01-04"_s);
    // The latest stamp is the greatest as text, so "7" beats "2026-01-04" because its first
    // character sorts higher.
    EXPECT_EQ(a.dateFromStamp(), u"7"_s); // text order
    // The cache form keeps every key and the document.
    const JsonDocument cached = JsonDocument::parse(a.toJson());
    const SimklActivities back = SimklActivities::fromJson(cached.root().toObject());
    EXPECT_EQ(back.toJson(), a.toJson());
    EXPECT_EQ(cached.root().toObject().keys().size(), 16);

    const SimklActivities empty;
    EXPECT_TRUE(empty.watchingUnchanged(SimklActivities()));
    EXPECT_TRUE(empty.statusBucketsUnchanged(SimklActivities()));
    // Two empty records count as unchanged, but having no earlier record at all counts as a
    // change.
    EXPECT_FALSE(empty.watchingUnchanged(std::nullopt));
    EXPECT_FALSE(empty.playbackUnchanged(a));
    EXPECT_FALSE(empty.dateFromStamp());
    SimklActivities blank;
    blank.tvHold = u""_s;
    EXPECT_FALSE(blank.dateFromStamp());
}

TEST(SimklScrobble, HistoryDocuments) {
    const struct {
        const char* name;
        // A completed episode is sent as a show that is still "watching", with the episode listed
        // below it; only the film is sent as "completed". Season 0 is treated as no season, and
        // the episode then hangs directly on the show. A numeric simklId is written as a number,
        // so " 123 " gives 123 while "abc" stays text. A tmdbId of 0 is left out.
        SimklScrobbleEvent event;
        std::string payload;
    } cases[] = {
        {"a completed episode with its season",
         {.title = u"S"_s,
          .status = SimklWatchStatus::completed,
          .simklId = u" 123 "_s,
          .seasonNumber = 2,
          .episodeNumber = 5,
          .isShow = true},
         R"({"shows":[{"ids":{"simkl":123},"title":"S","status":"watching","seasons":[{"number":2,"episodes":[{"number":5}]}]}]})"},
        {"a completed episode without a season",
         {.title = u"S"_s,
          .status = SimklWatchStatus::completed,
          .seasonNumber = 0,
          .episodeNumber = 5,
          .isShow = true},
         R"({"shows":[{"title":"S","status":"watching","episodes":[{"number":5}]}]})"},
        {"a watching episode carries no numbers",
         {.title = u"S"_s,
          .status = SimklWatchStatus::watching,
          .simklId = u"abc"_s,
          .seasonNumber = 1,
          .episodeNumber = 2,
          .isShow = true},
         R"({"shows":[{"ids":{"simkl":"abc"},"title":"S","status":"watching"}]})"},
        {"a completed film",
         {.title = u"M"_s,
          .status = SimklWatchStatus::completed,
          .year = 1999,
          .tmdbId = 0,
          .imdbId = u" tt1 "_s,
          .tvdbId = 4},
         R"({"movies":[{"ids":{"imdb":"tt1","tvdb":4},"title":"M","year":1999,"status":"completed"}]})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.event.toHistoryPayload(), c.payload) << c.name;
}

TEST(SimklScrobble, EventAndQueueForms) {
    const DateTime now = DateTime::utc(2026, 3, 1, 12);
    const SimklScrobbleEvent e{
        .title = u"S"_s, .progress = 0.5, .status = SimklWatchStatus::hold, .year = 2000, .isShow = true};
    // Unlike the history document, this stored form writes every field, with null for the absent
    // ones.
    EXPECT_EQ(e.toJson(),
              R"({"title":"S","progress":0.5,"status":"hold","year":2000,"simklId":null,)"
              R"("tmdbId":null,"imdbId":null,"tvdbId":null,"seasonNumber":null,"episodeNumber":null,)"
              R"("isShow":true})");
    // An unknown status name is read as watching and does not fail the event.
    const JsonDocument odd = JsonDocument::parse(R"({"status":"paused"})");
    const SimklScrobbleEvent read = SimklScrobbleEvent::fromJson(odd.root().toObject());
    EXPECT_EQ(read.status, SimklWatchStatus::watching);
    EXPECT_FALSE(read.isShow);

    const PendingSimklScrobble p{u"m1"_s, e, now};
    // The fallback time is 99 seconds later than the stored one, so getting back now proves that
    // the stored time was read.
    const QList<PendingSimklScrobble> queue =
        PendingSimklScrobble::queueFromJson(PendingSimklScrobble::queueToJson({p}), now.addSeconds(99));
    ASSERT_EQ(queue.size(), 1);
    EXPECT_EQ(queue[0].mediaId, u"m1"_s);
    EXPECT_EQ(queue[0].queuedAt, now);
    EXPECT_EQ(PendingSimklScrobble::queueToJson({}), "");
    // Text that cannot be parsed gives an empty queue, so a damaged store does not throw at the
    // caller.
    EXPECT_TRUE(PendingSimklScrobble::queueFromJson("not json", now).isEmpty());
    // An element with nothing but a mediaId is kept, and the time passed in takes the place of the
    // missing one.
    const QList<PendingSimklScrobble> bare = PendingSimklScrobble::queueFromJson(R"([{"mediaId":"x"}])", now);
    ASSERT_EQ(bare.size(), 1);
    EXPECT_EQ(bare[0].queuedAt, now);
}

} // namespace
} // namespace zelv
