// The guide search over a real guide database: literal folded title matches (the pattern
// characters of LIKE are plain text), the 36-hour window, the hits' fields, tags and texts, the
// programme rebuilt from a hit, the day labels and the merge of one family's channel hits.

#include "library/guide/epg_search.h"

#include "library/core/library_test_env.h"
#include "library/guide/library_epg.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "storage/epg/epg_program_db.h"
#include "support/log_capture.h"

#include <QTimeZone>

#include <algorithm>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Writes programme rows into the guide database of a LibraryProvider, searches them by title and
// checks the hits that come back. Cases that need the database call load(), which stores channel
// names, rows and the feed's row count and then switches the guide to the database; search() then
// runs the query over the three fixture channels. Row times are offsets from the fake clock, so a
// case must not move the clock between loading and comparing. The cases for tags, day labels, row
// counts and family merging call the search's helpers directly and need no rows.
const QString kFeed = u"http://guide.test/a.xml"_s;
// Milliseconds, the unit of a row's startMs and endMs. row() multiplies it by fractional hours:
// -0.25 becomes -900000.
constexpr int64_t kHourMs = 3600000;

// The guide id is what ties a channel to its rows, because row() puts the same id in channelId.
// The source defaults to the enabled one; a channel given "off" belongs to the disabled one.
MediaItem channelOf(const QString& id, const QString& title, const QString& guideId, int64_t catchupDays = 0,
                    const QString& sourceId = u"a"_s) {
    MediaItem::Data d;
    d.id = id;
    d.title = title;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = sourceId;
    d.streamId = id;
    d.epgChannelId = guideId;
    d.catchupDays = catchupDays;
    d.playUrl = u"http://x.test/live/"_s + id;
    d.thumbnailUrl = u"http://x.test/logo/"_s + id + u".png"_s;
    return MediaItem(std::move(d));
}

// Keeps the order of the hits, so a case can check the ranking; cases that don't care about order
// pass the result through sorted().
QStringList titlesOf(const QList<MediaItem>& hits) {
    QStringList out;
    for (const MediaItem& h : hits)
        out.append(h.title());
    return out;
}

// Takes the list by value, so sorting never touches the caller's list.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

class EpgSearchTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        // Subtitles and day labels are written in local time, so the zone is fixed; otherwise a
        // text such as "11:45–12:45" would depend on the machine.
        DateTime::setLocalZoneForTesting(QTimeZone::utc());
        lib = makeLibrary();
        // The third fixture channel belongs to this disabled source. Its row lies inside the time
        // window, so only the source's state can keep it out of the hits.
        IptvSource::Fields off;
        off.enabled = false;
        lib->sources().setSources({sourceOf(u"a"_s, IptvSourceType::m3u, u"Home"_s),
                                   sourceOf(u"off"_s, IptvSourceType::m3u, u"Off"_s, off)});
        lib->sources().markSourceListLoaded();
    }
    void TearDown() override {
        // dispose() is a task and has to run to its end while the provider still exists, so it
        // comes before the reset.
        if (lib) runTask(lib->dispose());
        lib.reset();
        // The zone override outlives a single case, and DayLabels changes it again midway; the
        // reset keeps it from reaching later tests.
        DateTime::resetLocalZone();
        LibraryTestEnv::TearDown();
    }

    int64_t nowMs() const { return clock.now().millis(); }
    // A programme of the guide channel from `startH` to `endH` hours around now.
    EpgProgramRow row(const QString& guideId, const QString& title, double startH, double endH,
                      std::optional<QString> description = std::nullopt) const {
        // Offsets may be negative or fractional and are cut to whole milliseconds. A row from
        // -0.25 to 0.75 started 15 minutes ago and ends in 45.
        return EpgProgramRow{.channelId = guideId,
                             .startMs = nowMs() + int64_t(startH * kHourMs),
                             .endMs = nowMs() + int64_t(endH * kHourMs),
                             .title = title,
                             .description = std::move(description)};
    }
    // The rows into the database, which the guide then uses.
    void load(QList<EpgProgramRow> rows) {
        EpgChannelNames names{
            {u"g1"_s, u"News One"_s}, {u"g2"_s, u"Replay One"_s}, {u"g3"_s, u"Hidden One"_s}};
        runTask(lib->epgDb().insertChannels(kFeed, names));
        // Read before the rows are moved into the insert on the next line; afterwards the list
        // can't be relied on for its size.
        const int64_t count = rows.size();
        runTask(lib->epgDb().insertPrograms(kFeed, std::move(rows)));
        runTask(lib->epgDb().touchFeed(kFeed, count));
        // The switch comes last, once channels, rows and the feed's count are stored. The check
        // after it stops load() if the guide does not take the database, since later search
        // results would then say nothing about it.
        runTask(lib->epg().enableEpgDb());
        ASSERT_TRUE(lib->epg().useEpgDb());
    }
    // Passes all three channels, the one of the disabled source included, so leaving that one out
    // is up to the search and not to the test.
    QList<MediaItem> search(const QString& query, int limit = 20) {
        return runTask(lib->epg().search().searchEpgHitsAsync(query, limit, channels));
    }
    EpgSearch& epgSearch() { return lib->epg().search(); }

    std::unique_ptr<LibraryProvider> lib;
    // Only "replay" has catch-up days (3), so only its programmes can earn the catch-up mark.
    QList<MediaItem> channels{channelOf(u"news"_s, u"News One"_s, u"g1"_s),
                              channelOf(u"replay"_s, u"Replay One"_s, u"g2"_s, 3),
                              channelOf(u"hidden"_s, u"Hidden One"_s, u"g3"_s, 0, u"off"_s)};
};

// The text the user types is a literal: %, _ and \ match only themselves; case and Latin
// accents fold on both sides; a query without letters or digits finds nothing.
TEST_F(EpgSearchTest, QueriesMatchTheFoldedTitleLiterally) {
    // Special characters are paired with a title that a wildcard reading would also match: "100%"
    // as a pattern would find "Plain 1005 Match", "der_sc" would find "underXscore show", and a
    // backslash taken as an escape would make "k\sl" find "backslash news".
    const QStringList titles{u"Big 100% Match"_s,   u"Plain 1005 Match"_s, u"under_score show"_s,
                             u"underXscore show"_s, u"back\\slash news"_s, u"backslash news"_s,
                             u"Café Olé"_s,         u"CAPS Title"_s};
    QList<EpgProgramRow> rows;
    // The eight programmes start 1 to 8 hours from now, well inside the window, so the title alone
    // decides what is found.
    for (qsizetype i = 0; i < titles.size(); ++i)
        rows.append(row(u"g1"_s, titles[i], 1 + double(i), 2 + double(i)));
    load(rows);

    const struct {
        QString query;
        QStringList found;
    } cases[] = {
        {u"100%"_s, {u"Big 100% Match"_s}},
        {u"100"_s, {u"Big 100% Match"_s, u"Plain 1005 Match"_s}},
        {u"der_sc"_s, {u"under_score show"_s}},
        {u"k\\sl"_s, {u"back\\slash news"_s}},
        {u"cafe ole"_s, {u"Café Olé"_s}},
        {u"CAFÉ"_s, {u"Café Olé"_s}},
        {u"caps TITLE"_s, {u"CAPS Title"_s}},
        {u"%"_s, {}},
        {u"_"_s, {}},
        {u"\\"_s, {}},
        {u"   "_s, {}},
        {u"nothing"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        // Both sides are sorted because this case is about which titles match, not about their
        // ranking.
        EXPECT_EQ(sorted(titlesOf(search(c.query))), sorted(c.found));
    }
}

// 36 hours each side of now; what ended is found without a catch-up mark unless the channel
// can replay it; only what ended or airs gets the mark.
TEST_F(EpgSearchTest, TheWindowAndTheCatchupMark) {
    // A programme counts when any part of it overlaps the window. "Show edge" starts 37 hours ago,
    // outside, but ends 35 hours ago, so it is found; "Show gone" ended 36.1 hours ago and "Show
    // far" starts in 36.1 hours, so both are out.
    load({row(u"g1"_s, u"Show far"_s, 36.1, 37), row(u"g1"_s, u"Show gone"_s, -38, -36.1),
          row(u"g1"_s, u"Show edge"_s, -37, -35), row(u"g1"_s, u"Show yesterday"_s, -20, -19),
          row(u"g1"_s, u"Show tomorrow"_s, 20, 21), row(u"g2"_s, u"Show replay yesterday"_s, -20, -19),
          row(u"g2"_s, u"Show replay now"_s, -0.5, 0.5), row(u"g2"_s, u"Show replay tomorrow"_s, 20, 21),
          row(u"g3"_s, u"Show of a disabled source"_s, 1, 2)});
    const QList<MediaItem> hits = search(u"show"_s);
    EXPECT_EQ(sorted(titlesOf(hits)),
              sorted({u"Show edge"_s, u"Show yesterday"_s, u"Show tomorrow"_s, u"Show replay yesterday"_s,
                      u"Show replay now"_s, u"Show replay tomorrow"_s}));
    // The mark needs both a channel with catch-up days and a programme that has started: "Show
    // replay tomorrow" has the channel but not the start, "Show yesterday" the reverse.
    const struct {
        QString title;
        bool catchupMark;
        bool live;
    } cases[] = {
        {u"Show yesterday"_s, false, false},       {u"Show tomorrow"_s, false, false},
        {u"Show replay yesterday"_s, true, false}, {u"Show replay now"_s, true, true},
        {u"Show replay tomorrow"_s, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const auto hit = std::find_if(hits.cbegin(), hits.cend(),
                                      [&](const MediaItem& h) { return h.title() == c.title; });
        // Stops here when a title is missing, because the lines below dereference the iterator.
        ASSERT_NE(hit, hits.cend());
        EXPECT_EQ(hit->tags().contains(EpgSearch::kCatchupTag), c.catchupMark);
        // The catch-up text closes the subtitle. "Show replay now" is also live, so its LIVE part
        // has to come before it.
        EXPECT_EQ(hit->subtitle()->endsWith(u" · Catchup"_s), c.catchupMark);
        EXPECT_EQ(hit->subtitle()->contains(u" · LIVE"_s), c.live);
    }
}

TEST_F(EpgSearchTest, AHitPlaysItsChannelAndGivesItsProgrammeBack) {
    // The clock stands at 12:00 on 1 March, so this row runs from 11:45 to 12:45 and is on air.
    load({row(u"g1"_s, u"Evening News"_s, -0.25, 0.75, u"The day's news"_s)});
    const QList<MediaItem> hits = search(u"news"_s);
    ASSERT_EQ(hits.size(), 1);
    const MediaItem& hit = hits[0];
    // Worked out in whole numbers, apart from row(): 3600000 / 4 = 900000 ms before now and
    // 2700000 after. Both quarters are exact in floating point too, so the two calculations agree
    // to the millisecond.
    const int64_t startMs = nowMs() - kHourMs / 4;
    const int64_t endMs = nowMs() + kHourMs * 3 / 4;
    // The start in the id keeps two programmes of one channel apart.
    EXPECT_EQ(hit.id(), u"news|epg|"_s + QString::number(startMs));
    EXPECT_EQ(hit.title(), u"Evening News"_s);
    EXPECT_EQ(hit.kind(), MediaKind::live);
    EXPECT_EQ(hit.playUrl(), u"http://x.test/live/news"_s);
    EXPECT_EQ(hit.epgChannelId(), u"g1"_s);
    EXPECT_EQ(hit.channelName(), u"News One"_s);
    EXPECT_EQ(hit.thumbnailUrl(), u"http://x.test/logo/news.png"_s);
    EXPECT_EQ(hit.plot(), u"The day's news"_s);
    EXPECT_EQ(hit.duration(), Duration(std::chrono::hours(1)));
    // The whole list is compared, so an unexpected catch-up tag would fail here as well. The start
    // and end tags carry the milliseconds from which the programme is rebuilt below.
    EXPECT_EQ(hit.tags(), (QStringList{u"epg"_s, u"epg-start:"_s + QString::number(startMs),
                                       u"epg-end:"_s + QString::number(endMs)}));
    EXPECT_EQ(hit.subtitle(), u"News One · Home · Today · 01/03 · 11:45–12:45 · LIVE"_s);

    // The way back uses the hit alone, with no guide lookup, so what the programme needs has to
    // survive in the item's fields and tags.
    const std::optional<EpgProgram> back = EpgSearch::epgProgramFromSearchItem(hit);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->channelId(), u"g1"_s);
    EXPECT_EQ(back->title(), u"Evening News"_s);
    EXPECT_EQ(back->start().millis(), startMs);
    EXPECT_EQ(back->end().millis(), endMs);
    EXPECT_EQ(back->description(), u"The day's news"_s);
    EXPECT_FALSE(back->hasArchive());
}

TEST_F(EpgSearchTest, AProgrammeFromTagsThatSurvived) {
    // The id holds a start of 1000 in every item, yet the "no start" case must give nothing: the
    // start is taken from the tags and never from the id.
    const auto item = [](QStringList tags, std::optional<Duration> duration, QString epgId = u"g1"_s) {
        MediaItem::Data d;
        d.id = u"news|epg|1000"_s;
        d.title = u"Film"_s;
        d.kind = MediaKind::live;
        d.playUrl = u"http://x.test/live/news"_s;
        d.streamId = u"s1"_s;
        d.epgChannelId = epgId;
        d.duration = duration;
        d.tags = std::move(tags);
        return MediaItem(std::move(d));
    };
    const Duration halfHour = std::chrono::minutes(30);
    // The end comes from its own tag, else from start plus duration (1000 + 1800000), else it
    // equals the start. In the last case 9000 from the tag beats 5000 + 1800000, and "x" leaves
    // the 5000 read before it in place.
    const struct {
        const char* name;
        MediaItem item;
        std::optional<int64_t> startMs;
        int64_t endMs;
    } cases[] = {
        {"no epg tag", item({u"epg-start:1000"_s, u"epg-end:2000"_s}, halfHour), std::nullopt, 0},
        {"no start", item({u"epg"_s, u"epg-end:2000"_s}, halfHour), std::nullopt, 0},
        {"start and duration", item({u"epg"_s, u"epg-start:1000"_s}, halfHour), 1000, 1000 + 1800000},
        {"start alone", item({u"epg"_s, u"epg-start:1000"_s}, std::nullopt), 1000, 1000},
        {"a later tag wins, a bad number is ignored",
         item({u"epg"_s, u"epg-start:1000"_s, u"epg-start:5000"_s, u"epg-start:x"_s, u"epg-end:9000"_s},
              halfHour),
         5000, 9000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<EpgProgram> p = EpgSearch::epgProgramFromSearchItem(c.item);
        // Checks that both sides agree on whether there is a programme; the next line then skips
        // the cases that rightly have none before anything is dereferenced.
        ASSERT_EQ(p.has_value(), c.startMs.has_value());
        if (!p) continue;
        EXPECT_EQ(p->start().millis(), *c.startMs);
        EXPECT_EQ(p->end().millis(), c.endMs);
        EXPECT_EQ(p->channelId(), u"g1"_s);
    }
    // With an empty guide id the channel falls back to the item's stream id.
    EXPECT_EQ(EpgSearch::epgProgramFromSearchItem(item({u"epg"_s, u"epg-start:1"_s}, halfHour, QString()))
                  ->channelId(),
              u"s1"_s);
    // The archive flag follows from the "epg-catchup" tag; the hit without it earlier came back
    // with no archive.
    EXPECT_TRUE(
        EpgSearch::epgProgramFromSearchItem(item({u"epg"_s, u"epg-start:1"_s, u"epg-catchup"_s}, halfHour))
            ->hasArchive());
}

// Calendar days of the local zone: a day that lost an hour to daylight saving is still one.
TEST_F(EpgSearchTest, DayLabels) {
    // "Now" is passed in, so these labels don't depend on the fake clock. The calendar date
    // decides and not the distance: 00:01 on 2 March is only 12 hours and a minute away but is
    // already tomorrow, and two days off in either direction there is just the date.
    const DateTime now = DateTime::utc(2026, 3, 1, 12);
    const struct {
        DateTime start;
        QString label;
    } utcCases[] = {
        {DateTime::utc(2026, 3, 1, 0), u"Today · 01/03"_s},
        {DateTime::utc(2026, 3, 1, 23, 59), u"Today · 01/03"_s},
        {DateTime::utc(2026, 3, 2, 0, 1), u"Tomorrow · 02/03"_s},
        {DateTime::utc(2026, 2, 28, 23), u"Yesterday · 28/02"_s},
        {DateTime::utc(2026, 3, 3, 1), u"03/03"_s},
        {DateTime::utc(2026, 2, 27, 23), u"27/02"_s},
    };
    for (const auto& c : utcCases)
        EXPECT_EQ(epgSearch().epgSearchDayLabel(c.start, now), c.label)
            << c.start.toIsoString().toStdString();

    // TearDown resets the zone, so this change needs no undoing here.
    DateTime::setLocalZoneForTesting(QTimeZone("Europe/Berlin"));
    // 29 March 2026 has 23 hours in Berlin.
    const DateTime dstNow = DateTime::local(2026, 3, 29, 0, 30);
    // Only 22 hours and 40 minutes lie between these two times, and the two midnights are 23 hours
    // apart. Dividing hours by 24 would give zero days and the label "Today".
    EXPECT_EQ(epgSearch().epgSearchDayLabel(DateTime::local(2026, 3, 30, 0, 10), dstNow),
              u"Tomorrow · 30/03"_s);
    EXPECT_EQ(epgSearch().epgSearchDayLabel(DateTime::local(2026, 3, 29, 23, 50), dstNow),
              u"Today · 29/03"_s);
    EXPECT_EQ(epgSearch().epgSearchDayLabel(DateTime::local(2026, 3, 28, 0, 10), dstNow),
              u"Yesterday · 28/03"_s);
}

TEST_F(EpgSearchTest, BestFirstUpToTheLimitAndTheRowsAsked) {
    load({row(u"g1"_s, u"Weather"_s, 1, 2), row(u"g1"_s, u"Late weather"_s, 2, 3),
          row(u"g1"_s, u"The weather"_s, 3, 4)});
    // "Late weather" airs before "The weather" and is still the one cut by the limit of 2, so the
    // ranking is not by start time.
    EXPECT_EQ(titlesOf(search(u"weather"_s, 2)), (QStringList{u"Weather"_s, u"The weather"_s}));
    EXPECT_TRUE(search(u"weather"_s, 0).isEmpty());

    // Four rows are asked per wanted hit, held between 16 and 160: a limit of 3 gives 12 and is
    // raised to 16, 39 gives 156, and 50 gives 200 and is cut to 160.
    const std::pair<int, int> rows[] = {{1, 16}, {3, 16}, {4, 16}, {5, 20}, {39, 156}, {40, 160}, {50, 160}};
    for (const auto& [limit, asked] : rows)
        EXPECT_EQ(EpgSearch::searchRowsFor(limit), asked) << limit;
}

// A guide database that fails is logged and the in-memory search answers.
TEST_F(EpgSearchTest, AFailingDatabaseSearchIsLoggedAndAnsweredFromMemory) {
    load({row(u"g1"_s, u"Weather"_s, 1, 2)});
    // The guide is still switched to the database, so the next search runs into its failure. The
    // row was stored only there, which is why the answer from memory is empty.
    lib->epgDb().dispose();
    LogCapture log;
    EXPECT_TRUE(search(u"weather"_s).isEmpty());
    const QStringList warnings = log.messages(LogLevel::Warning);
    // Only the beginning of the message is compared, so the error text after it may vary.
    EXPECT_TRUE(std::any_of(warnings.cbegin(), warnings.cend(), [](const QString& m) {
        return m.startsWith(u"title search failed"_s);
    })) << warnings.join(u'\n').toStdString();
}

TEST_F(EpgSearchTest, OneFamilysChannelHitsMergeToTheOneThatReplays) {
    // Every copy gets a guide id of its own, so what makes two of them one family here is the
    // title.
    const auto live = [](const QString& id, const QString& title, int64_t days) {
        return channelOf(id, title, u"g"_s + id, days);
    };
    EXPECT_EQ(EpgSearch::searchLiveFamilyKey(live(u"a"_s, u"BBC One HD"_s, 0)),
              EpgSearch::searchLiveFamilyKey(live(u"b"_s, u"BBC One FHD"_s, 0)));
    EXPECT_TRUE(EpgSearch::searchLiveFamilyKey(live(u"a"_s, u"BBC One HD"_s, 0)).startsWith(u"live:"_s));
    // A blank title names no family. Falling back to the id keeps untitled channels from all
    // merging into one.
    EXPECT_EQ(EpgSearch::searchLiveFamilyKey(live(u"z"_s, u"  "_s, 0)), u"id:z"_s);

    // Merging also records catch-up days in this shared object. Each part below uses another
    // family (Sport, News, Music), so days remembered for one can't affect the next.
    LiveFamilies& families = lib->live().families();
    // The kept hit has no catch-up of its own, the channel has: the channel takes its place.
    QList<MediaItem> hits{live(u"hd"_s, u"Sport HD"_s, 0)};
    epgSearch().mergeSearchLiveCatchup(hits, live(u"fhd"_s, u"Sport FHD"_s, 3));
    EXPECT_EQ(hits[0].id(), u"fhd"_s);
    EXPECT_EQ(families.liveFamilyCatchupDays(live(u"hd"_s, u"Sport HD"_s, 0)), 3);

    // The hit replays longer: it stays, and both ids remember its days.
    hits = {live(u"n1"_s, u"News HD"_s, 7)};
    epgSearch().mergeSearchLiveCatchup(hits, live(u"n2"_s, u"News SD"_s, 2));
    EXPECT_EQ(hits[0].id(), u"n1"_s);
    // The channel has 2 days of its own, but the 7 of the hit it was merged with are what is
    // remembered for it.
    EXPECT_EQ(families.liveFamilyCatchupDays(live(u"n2"_s, u"News SD"_s, 2)), 7);

    // A guide hit of the family is not a channel hit.
    MediaItem::Data guideHit = live(u"m1"_s, u"Music HD"_s, 0).data();
    // Apart from this tag the setup is that of the Sport part, 0 days against 3, where the channel
    // did replace the hit.
    guideHit.tags = {EpgSearch::kTag};
    hits = {MediaItem(guideHit)};
    epgSearch().mergeSearchLiveCatchup(hits, live(u"m2"_s, u"Music FHD"_s, 3));
    EXPECT_EQ(hits[0].id(), u"m1"_s);
}

} // namespace
} // namespace zelv::test
