// The guide grid's rules and state: the window, positions and box looks, labels across days
// (and a daylight-saving change), the debounced prefetch with its requested keys, the coupling
// of the two vertical lists, the near-end call and the television focus moves.

#include "ui/widgets/guide_grid_controller.h"

#include "library/guide/epg_guides.h"
#include "support/coro_test.h"
#include "ui/support/ui_test_env.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;
using R = GuideGridRules;

// The stream id falls back to the channel id, so channels with different ids get different guide
// keys. Passing streamId lets two channels share one, which the test on two sources needs.
MediaItem channel(const QString& id, int64_t catchupDays = 0, std::optional<QString> source = u"src"_s,
                  std::optional<QString> streamId = std::nullopt) {
    MediaItem::Data d{
        .id = id, .title = u"Title "_s + id, .playUrl = u"http://127.0.0.1/"_s + id, .kind = MediaKind::live};
    d.streamId = streamId ? streamId : std::optional<QString>(id);
    d.sourceId = std::move(source);
    d.catchupDays = catchupDays;
    return MediaItem(d);
}

EpgProgram programme(const QString& title, DateTime start, int minutes, bool archive = false) {
    return EpgProgram({.channelId = u"g"_s,
                       .title = title,
                       .start = start,
                       .end = start.addSeconds(int64_t(minutes) * 60),
                       .hasArchive = archive});
}

class GuideGridRulesTest : public ::testing::Test {
protected:
    void SetUp() override { DateTime::setLocalZoneForTesting(QTimeZone::utc()); }
    void TearDown() override { DateTime::resetLocalZone(); }
};

// The window reaches back by whole days of catch-up, at least 6 hours and at most 72, and runs 12
// hours ahead. At 144 px an hour, no catch-up gives (6 + 12) × 144 = 2592 and one day gives (24 +
// 12) × 144.
TEST_F(GuideGridRulesTest, TheWindowFollowsTheLargestCatchupDays) {
    struct Case {
        int64_t days;
        int hoursBack;
        double width;
    };
    for (const Case& c : {Case{0, 6, 2592}, Case{-1, 6, 2592}, Case{1, 24, 36 * 144}, Case{2, 48, 60 * 144},
                          Case{5, 72, 84 * 144}}) {
        const int hours = R::hoursBackFor(c.days);
        EXPECT_EQ(hours, c.hoursBack) << c.days;
        const DateTime now = DateTime::local(2026, 12, 17, 14, 10);
        const GuideWindow w = R::windowAt(now, hours);
        EXPECT_EQ(R::timelineWidth(w), c.width) << c.days;
        // 14:10 is first floored to 14:00 and both ends count from there, so the end is 02:00 and
        // not 02:10.
        EXPECT_EQ(w.start, DateTime::local(2026, 12, 17, 14).addSeconds(-int64_t(hours) * 3600)) << c.days;
        EXPECT_EQ(w.end, DateTime::local(2026, 12, 18, 2)) << c.days;
    }
}

TEST_F(GuideGridRulesTest, TheFloorIsTheLastHourOrHalfHour) {
    struct Case {
        int minute, second, floorMinute;
    };
    // 14:29:59 goes down to 14:00 and 14:30:00 stays at 14:30. The extra 250 ms must vanish too,
    // or the result would not equal a date without them.
    for (const Case& c :
         {Case{29, 59, 0}, Case{30, 0, 30}, Case{0, 0, 0}, Case{59, 59, 30}, Case{14, 1, 0}}) {
        EXPECT_EQ(R::floorOf(DateTime::local(2026, 12, 17, 14, c.minute, c.second, 250)),
                  DateTime::local(2026, 12, 17, 14, c.floorMinute))
            << c.minute;
    }
}

TEST_F(GuideGridRulesTest, PositionsAndTheLookOfABoxByItsWidth) {
    const DateTime now = DateTime::local(2026, 12, 17, 20, 10);
    // A window starting at 14:00.
    const GuideWindow w{
        .start = DateTime::local(2026, 12, 17, 14), .end = DateTime::local(2026, 12, 18, 2), .hoursBack = 6};
    // Starts an hour before the window, so its start is held at 0 and only 14:00 to 15:00 has
    // width: 60 minutes at 2.4 px are 144.
    const EpgProgram spanning = programme(u"Spans the start"_s, DateTime::local(2026, 12, 17, 13), 120);
    EXPECT_EQ(R::xFor(w, spanning.start()), 0);
    EXPECT_EQ(R::xFor(w, spanning.end()) - R::xFor(w, spanning.start()), 144);
    // Truncated minutes; clamped at the end.
    EXPECT_EQ(R::xFor(w, DateTime::local(2026, 12, 17, 14, 1, 59)), 2.4);
    EXPECT_EQ(R::xFor(w, DateTime::local(2026, 12, 19)), R::timelineWidth(w));

    struct Case {
        double width;
        bool title;
        double inset;
        bool time;
        GuideCellMark mark;
    };
    // An ended programme on a catch-up channel: replayable.
    const EpgProgram past = programme(u"Past"_s, DateTime::local(2026, 12, 17, 15), 60);
    // Widths on both sides of the limits: a title at 14 px but not at 13.9, the history mark at 36
    // but not yet at 30, the time at 92 but not at 91. The inset grows from 2 to 6 between 14 and
    // 30.
    for (const Case& c :
         {Case{2, false, 0, false, GuideCellMark::none}, Case{13.9, false, 0, false, GuideCellMark::none},
          Case{14, true, 2, false, GuideCellMark::none}, Case{30, true, 6, false, GuideCellMark::none},
          Case{36, true, 6, false, GuideCellMark::history}, Case{91, true, 6, false, GuideCellMark::history},
          Case{92, true, 6, true, GuideCellMark::history}}) {
        // The arguments after the programme and now are catch-up, reminded, drawn over video and
        // the row height. A height of 44 leaves 2 px above and below, hence a top of 2 and a
        // height of 40.
        const GuideCellLook look = R::cellLook(10, c.width, past, now, true, false, false, 44);
        EXPECT_EQ(look.showTitle, c.title) << c.width;
        EXPECT_EQ(look.inset, c.inset) << c.width;
        EXPECT_EQ(look.showTime, c.time) << c.width;
        EXPECT_EQ(look.mark, c.mark) << c.width;
        EXPECT_EQ(look.box.top(), 2);
        EXPECT_EQ(look.box.height(), 40);
    }
    // The gap of 1 from 6 px, none below; never narrower than 1.
    EXPECT_EQ(R::cellLook(10, 6, past, now, true, false, false, 44).box, QRectF(11, 2, 4, 40));
    // A gap of 1 on each side would leave nothing of a 2 px box (2 - 2 = 0), so the box keeps its
    // full width.
    EXPECT_EQ(R::cellLook(10, 2, past, now, true, false, false, 44).box, QRectF(10, 2, 2, 40));
}

// A reminder wins over catch-up for the border, but catch-up wins for the mark: the last row has
// the kNowLine border with the history mark. An airing programme keeps its accent border even when
// reminded and shows the reminder by the bell alone. Catch-up changes nothing on an upcoming
// programme.
TEST_F(GuideGridRulesTest, BordersBackgroundsAndMarksByState) {
    const DateTime now = DateTime::local(2026, 12, 17, 20, 10);
    const EpgProgram airing = programme(u"On air"_s, DateTime::local(2026, 12, 17, 20), 60);
    const EpgProgram ended = programme(u"Ended"_s, DateTime::local(2026, 12, 17, 18), 60);
    const EpgProgram archived = programme(u"Archived"_s, DateTime::local(2026, 12, 17, 18), 60, true);
    const EpgProgram upcoming = programme(u"Later"_s, DateTime::local(2026, 12, 17, 22), 60);
    const QColor faint = [] {
        QColor c = R::kAccent;
        c.setAlphaF(0.55f);
        return c;
    }();
    struct Case {
        const char* name;
        EpgProgram program;
        // Catch-up is one flag that the caller works out; the archived row fills it from the
        // programme's hasArchive().
        bool catchup, reminded;
        GuideCellState state;
        QColor border, background;
        GuideCellMark mark;
    };
    QColor airingBackground = R::kAccent;
    airingBackground.setAlphaF(0.35f);
    for (const Case& c : {
             Case{"airing", airing, false, false, GuideCellState::airing, R::kAccent, airingBackground,
                  GuideCellMark::none},
             Case{"airing reminded", airing, false, true, GuideCellState::airing, R::kAccent,
                  airingBackground, GuideCellMark::bell},
             Case{"ended plain", ended, false, false, GuideCellState::ended, R::kDivider, R::kEnded,
                  GuideCellMark::none},
             Case{"ended with archive", archived, archived.hasArchive(), false, GuideCellState::ended, faint,
                  R::kEnded, GuideCellMark::history},
             Case{"upcoming reminded", upcoming, false, true, GuideCellState::upcoming, R::kNowLine,
                  R::kUpcoming, GuideCellMark::bell},
             Case{"upcoming on catch-up", upcoming, true, false, GuideCellState::upcoming, R::kDivider,
                  R::kUpcoming, GuideCellMark::none},
             Case{"replayable and reminded", ended, true, true, GuideCellState::ended, R::kNowLine, R::kEnded,
                  GuideCellMark::history},
         }) {
        const GuideCellLook look = R::cellLook(0, 120, c.program, now, c.catchup, c.reminded, false, 44);
        EXPECT_EQ(look.state, c.state) << c.name;
        // Compared as 8-bit rgba(), since QColor holds finer components and its == also compares
        // the colour spec.
        EXPECT_EQ(look.border.rgba(), c.border.rgba()) << c.name;
        EXPECT_EQ(look.background.rgba(), c.background.rgba()) << c.name;
        EXPECT_EQ(look.mark, c.mark) << c.name;
        EXPECT_EQ(look.bold, c.state == GuideCellState::airing) << c.name;
        // Over video the background keeps its colour at 0.78.
        EXPECT_NEAR(R::cellLook(0, 120, c.program, now, c.catchup, c.reminded, true, 44).background.alphaF(),
                    0.78, 0.001)
            << c.name;
    }
}

TEST_F(GuideGridRulesTest, TickAndRangeLabelsCountCalendarDays) {
    const DateTime now = DateTime::local(2026, 12, 17, 14, 10);
    struct Case {
        DateTime tick;
        QString label;
        bool bright;
    };
    // A tick names its day only at midnight, so 14:30 stands alone. now is a Thursday: the days
    // next to it get a relative word, and from two days away the weekday is used, Tue for the 15th
    // and Sat for the 19th.
    for (const Case& c : {Case{DateTime::local(2026, 12, 17, 14, 30), u"14:30"_s, false},
                          Case{DateTime::local(2026, 12, 18), u"Tmrw 00:00"_s, true},
                          Case{DateTime::local(2026, 12, 17), u"Today 00:00"_s, true},
                          Case{DateTime::local(2026, 12, 16), u"Yday 00:00"_s, true},
                          Case{DateTime::local(2026, 12, 15), u"Tue 00:00"_s, true},
                          Case{DateTime::local(2026, 12, 19), u"Sat 00:00"_s, true}}) {
        EXPECT_EQ(R::slotLabel(now, c.tick), c.label);
        EXPECT_EQ(R::isLocalMidnight(c.tick), c.bright) << c.label.toStdString();
    }
    // Both ends fall on the same day, so no day is named; the range below crosses midnight and
    // names one at each end.
    EXPECT_EQ(R::windowRangeLabel(
                  now, {.start = DateTime::local(2026, 12, 17, 8), .end = DateTime::local(2026, 12, 17, 20)}),
              u"08:00\u201320:00"_s);
    EXPECT_EQ(R::windowRangeLabel(
                  now, {.start = DateTime::local(2026, 12, 17, 8), .end = DateTime::local(2026, 12, 18, 2)}),
              u"Today 08:00 \u2013 Tmrw 02:00"_s);
}

TEST_F(GuideGridRulesTest, DaysAcrossADaylightSavingChange) {
    // Berlin moves from +1 to +2 on 29 March 2026: that Sunday has 23 hours.
    DateTime::setLocalZoneForTesting(QTimeZone("Europe/Berlin"));
    // The next midnight is ten minutes away and already counts as tomorrow. Monday 00:00 is only
    // 23 hours 10 minutes away, so counting in steps of 24 hours would give the wrong day for it.
    const DateTime lateSaturday = DateTime::local(2026, 3, 28, 23, 50);
    EXPECT_EQ(R::shortDay(lateSaturday, DateTime::local(2026, 3, 29, 0, 0)), u"Tmrw"_s);
    EXPECT_EQ(R::shortDay(lateSaturday, DateTime::local(2026, 3, 30, 0, 0)), u"Mon"_s);
    // Looking back, Sunday 23:59 is 11 minutes ago and Sunday 00:00 is 23 hours 10 minutes ago;
    // both belong to the calendar day before.
    const DateTime earlyMonday = DateTime::local(2026, 3, 30, 0, 10);
    EXPECT_EQ(R::shortDay(earlyMonday, DateTime::local(2026, 3, 29, 23, 59)), u"Yday"_s);
    EXPECT_EQ(R::shortDay(earlyMonday, DateTime::local(2026, 3, 29, 0, 0)), u"Yday"_s);
    // The same on the autumn change (25 hours on 25 October).
    const DateTime lateSunday = DateTime::local(2026, 10, 25, 23, 30);
    // Here 24 and a half hours lie between two moments of the same date. The next check spans 24
    // and a half hours as well, but ends on the following day.
    EXPECT_EQ(R::shortDay(lateSunday, DateTime::local(2026, 10, 25, 0, 0)), u"Today"_s);
    EXPECT_EQ(R::shortDay(DateTime::local(2026, 10, 25, 0, 30), DateTime::local(2026, 10, 26, 0, 0)),
              u"Tmrw"_s);
}

// ---- the controller ----

class GuideGridControllerTest : public ::testing::Test {
protected:
    void SetUp() override { DateTime::setLocalZoneForTesting(QTimeZone::utc()); }
    void TearDown() override { DateTime::resetLocalZone(); }

    // Lookups over the test's guide map; fetches recorded, and answered by `answer`.
    GuideGridLookups lookups() {
        // Lambdas that capture the fixture read its fields when called, so a test can change
        // guide, familyDays or loading after setLookups and the grid sees it at its next lookup.
        GuideGridLookups l;
        l.now = [this] { return now; };
        l.guideRevision = [this] { return guideRevision; };
        // The two dates are ignored: all the programmes stored for the channel come back, and
        // cutting them to the window is left to the grid.
        l.guideFor = [this](const MediaItem& c, const DateTime&, const DateTime&) {
            return guide.value(c.id());
        };
        l.supportsCatchup = [](const MediaItem& c) { return c.catchupDays() > 0; };
        // Falls back on the channel's own days, so a test sets familyDays only for a row that
        // should differ.
        l.familyCatchupDays = [this](const MediaItem& c) {
            return familyDays.value(c.id(), c.catchupDays());
        };
        l.guideEnabled = [this](const MediaItem& c) { return !disabled.contains(c.id()); };
        // Looked up by guide key, whereas disabled, loading and answerNothing hold channel ids.
        l.hasGuideEntry = [this](const MediaItem& c) { return entries.contains(EpgGuides::guideKeyFor(c)); };
        l.guideLoading = [this](const MediaItem& c) { return loading.contains(c.id()); };
        // Matched by title alone, so programmes need distinct titles wherever a test sets a
        // reminder.
        l.reminded = [this](const MediaItem&, const EpgProgram& p) { return reminded.contains(p.title()); };
        // A QCoro task starts at once and this one never suspends, so the batch is recorded and
        // answered before the call returns. Tests can therefore read batches straight after
        // setChannels, without an event loop.
        l.fetchGuides = [this](QList<MediaItem> batch, int concurrency) -> QCoro::Task<> {
            batches.append(batch);
            concurrencies.append(concurrency);
            // Thrown after the batch is recorded, so a failed fetch still counts as asked, and
            // before any entry is added.
            if (failFetch) throw std::runtime_error("the server is gone");
            // A channel in answerNothing is fetched without gaining an entry, as when the server
            // has no guide for it.
            for (const MediaItem& c : batch)
                if (!answerNothing.contains(c.id())) entries.insert(EpgGuides::guideKeyFor(c));
            co_return;
        };
        return l;
    }
    static QList<MediaItem> channels(int n, int64_t catchup = 0) {
        QList<MediaItem> out;
        for (int i = 0; i < n; ++i)
            out.append(channel(u"c"_s + QString::number(i), catchup));
        return out;
    }
    static QStringList ids(const QList<MediaItem>& list) {
        QStringList out;
        for (const MediaItem& c : list)
            out.append(c.id());
        return out;
    }

    // The prefetch delay runs on this clock and moves only through advance(), which lets a test
    // stop 1 ms short of it.
    test::FakeUiClock clock;
    DateTime now = DateTime::local(2026, 12, 17, 14, 10);
    QHash<QString, QList<EpgProgram>> guide;
    QHash<QString, int64_t> familyDays;
    QSet<QString> disabled, loading, entries, reminded, answerNothing;
    QList<QList<MediaItem>> batches;
    QList<int> concurrencies;
    bool failFetch = false;
    // Raised by a test before checkRebuildKey() to tell the grid that new guide data has come.
    int guideRevision = 0;
};

TEST_F(GuideGridControllerTest, TheWindowUsesTheFamilysCatchupDaysOfAllChannels) {
    GuideGridController grid;
    // Lookups go in before the channels, since setChannels at once works out the window and sends
    // the first fetch through them.
    grid.setLookups(lookups());
    grid.setChannels(channels(3));
    EXPECT_EQ(grid.window().hoursBack, 6);
    EXPECT_EQ(grid.timelineWidth(), 2592);
    // A family with 2 days among channels without: 48 hours back; 5 days stop at 72.
    familyDays[u"c2"_s] = 2;
    // The channels themselves still say 0 days and only the last row's family says 2, so the
    // window has to look at the family days of the whole list.
    grid.setChannels(channels(3));
    EXPECT_EQ(grid.window().hoursBack, 48);
    familyDays[u"c2"_s] = 5;
    grid.setChannels(channels(3));
    EXPECT_EQ(grid.window().hoursBack, 72);
    EXPECT_EQ(grid.window().start, DateTime::local(2026, 12, 14, 14));
    EXPECT_EQ(grid.headerLine(), u"3 channels · Mon 14:00 \u2013 Tmrw 02:00"_s);
}

TEST_F(GuideGridControllerTest, OnePrefetchEightyMillisecondsAfterTheColumnStops) {
    GuideGridController grid;
    grid.setLookups(lookups());
    grid.setChannels(channels(60));
    // Primed with the assumed 800 px viewport: rows 0..26 in reach, 18 asked, 6 at a time.
    ASSERT_EQ(batches.size(), 1);
    // At 44 px a row, 800 px touch rows 0 to 18, and 8 more rows count as in reach, giving 26. One
    // batch holds at most 18, so rows 18 to 26 wait for a later prefetch.
    EXPECT_EQ(batches.at(0).size(), 18);
    EXPECT_EQ(concurrencies.at(0), 6);
    batches.clear();

    // Scrolling: nothing until 80 ms after the last change, then one batch.
    const double viewport = 30 * 44;
    grid.channelsScrolled(0, viewport, 60 * 44 - viewport);
    clock.advance(50);
    // Restarts the delay: 79 ms after this call nothing has been sent, though 129 ms have gone by
    // since the first scroll.
    grid.channelsScrolled(10 * 44, viewport, 60 * 44 - viewport);
    clock.advance(79);
    EXPECT_TRUE(batches.isEmpty());
    clock.advance(1);
    ASSERT_EQ(batches.size(), 1);
    // A 30-row viewport from row 10 reaches rows 10..47; rows 10..17 were asked at the prime.
    EXPECT_EQ(ids(batches.at(0)).first(), u"c18"_s);
    EXPECT_EQ(batches.at(0).size(), 18);
    // The delay fires once and does not repeat, even with rows still left to ask.
    clock.advance(1000);
    EXPECT_EQ(batches.size(), 1);

    // The next stop at the same place asks for the rest in reach (rows 36..47), then nothing:
    // cached, loading or requested rows are never asked twice.
    grid.channelsScrolled(10 * 44, viewport, 60 * 44 - viewport);
    clock.advance(80);
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(ids(batches.at(1)).first(), u"c36"_s);
    EXPECT_EQ(batches.at(1).size(), 12);
    grid.channelsScrolled(10 * 44, viewport, 60 * 44 - viewport);
    clock.advance(80);
    EXPECT_EQ(batches.size(), 2);
    // 18 + 18 + 12: keys stay in the set after their guide has arrived.
    EXPECT_EQ(grid.requestedGuideKeys().size(), 48);
}

TEST_F(GuideGridControllerTest, SkippedRowsAndReleasedKeys) {
    // c0 has its guide disabled, c1 is loading and c2 has an entry, three separate reasons to skip
    // a row; c3 is fetched but gains nothing, and c4 is the plain case.
    disabled = {u"c0"_s};
    loading = {u"c1"_s};
    entries = {EpgGuides::guideKeyFor(channel(u"c2"_s))};
    answerNothing = {u"c3"_s};
    GuideGridController grid;
    grid.setLookups(lookups());
    grid.setChannels(channels(5));
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(ids(batches.at(0)), (QStringList{u"c3"_s, u"c4"_s}));
    // c3 came back without an entry: released, so the next prefetch asks again; c4 stays.
    EXPECT_EQ(grid.requestedGuideKeys(), (QSet<QString>{EpgGuides::guideKeyFor(channel(u"c4"_s))}));
    // Called directly, so there is no delay to wait for. c4 is left out because it has an entry
    // and its key is still held.
    grid.prefetchVisibleGuides();
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(ids(batches.at(1)), (QStringList{u"c3"_s}));

    // A failed fetch releases every key it asked for.
    failFetch = true;
    // Emptied so that c2 can be asked: c0 is still disabled and c1 still loading, so the third
    // batch is c2 alone, and its key must be given back.
    entries.clear();
    answerNothing.clear();
    grid.setChannels(channels(3));
    ASSERT_EQ(batches.size(), 3);
    EXPECT_TRUE(grid.requestedGuideKeys().isEmpty());
}

TEST_F(GuideGridControllerTest, TwoSourcesSharingAStreamIdAreBothFetched) {
    GuideGridController grid;
    grid.setLookups(lookups());
    // Both have stream id 1. With the stream id alone as the key, the second channel would look
    // like one already asked for; the source in front keeps them apart.
    grid.setChannels({channel(u"a"_s, 0, u"one"_s, u"1"_s), channel(u"b"_s, 0, u"two"_s, u"1"_s)});
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(ids(batches.at(0)), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(grid.requestedGuideKeys(), (QSet<QString>{u"one|1"_s, u"two|1"_s}));
}

TEST_F(GuideGridControllerTest, ANewListObjectResetsAndJumpsBackToLive) {
    // c0 comes back without an entry and is released, which leaves c1 as the single requested key
    // below.
    answerNothing = {u"c0"_s};
    failFetch = false;
    GuideGridController grid;
    grid.setLookups(lookups());
    QSignalSpy jumps(&grid, &GuideGridController::jumpToLiveRequested);
    grid.setChannels(channels(2));
    EXPECT_EQ(grid.requestedGuideKeys().size(), 1);
    ASSERT_EQ(jumps.size(), 1);
    EXPECT_FALSE(jumps.at(0).at(0).toBool());
    // Appended rows keep what was asked; a new list with the same channels asks again.
    grid.appendChannels({channel(u"c9"_s)});
    // Appending sends no jump, and no fetch either: after the next setChannels there are just two
    // batches.
    EXPECT_EQ(jumps.size(), 1);
    EXPECT_EQ(grid.count(), 3);
    // Without its entry, only a requested key could still hold c1 back, so c1 in the second batch
    // shows that setChannels dropped the old keys.
    entries.clear();
    grid.setChannels(channels(2));
    EXPECT_EQ(jumps.size(), 2);
    EXPECT_TRUE(grid.primed());
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(ids(batches.at(1)), (QStringList{u"c0"_s, u"c1"_s}));
}

TEST_F(GuideGridControllerTest, TheTwoListsScrollTogetherWithoutALoop) {
    GuideGridController grid;
    grid.setLookups(lookups());
    grid.setChannels(channels(40));
    QList<double> rowsMoves, channelMoves;
    // As the QML does: a move sets the other list, whose change reports back at once.
    QObject::connect(&grid, &GuideGridController::moveRowsTo, &grid, [&](double y) {
        rowsMoves.append(y);
        grid.rowsScrolled(y, 1000);
    });
    QObject::connect(&grid, &GuideGridController::moveChannelsTo, &grid, [&](double y) {
        channelMoves.append(y);
        grid.channelsScrolled(y, 760, 1000);
    });
    // The column leads: moveRowsTo(300) is emitted, and the handler reports 300 back while that
    // call is still running. The nested report must not be sent on as moveChannelsTo, or the two
    // lists would keep moving each other.
    grid.channelsScrolled(300, 760, 1000);
    EXPECT_EQ(rowsMoves, (QList<double>{300}));
    EXPECT_TRUE(channelMoves.isEmpty());
    // Now the rows lead, so the coupling has to work in both directions; one move goes out and its
    // echo is swallowed.
    grid.rowsScrolled(420, 1000);
    EXPECT_EQ(channelMoves, (QList<double>{420}));
    EXPECT_EQ(rowsMoves.size(), 1);
    EXPECT_FALSE(grid.syncing());
    // The follower is clamped to its own extent.
    grid.rowsScrolled(2000, 2000);
    // The column last reported a largest offset of 1000, so 2000 from the longer rows list becomes
    // 1000.
    EXPECT_EQ(channelMoves.last(), 1000);
}

TEST_F(GuideGridControllerTest, NearTheEndOfTheColumnAsksForMore) {
    GuideGridController grid;
    grid.setLookups(lookups());
    grid.setChannels(channels(40));
    QSignalSpy near(&grid, &GuideGridController::nearEnd);
    // 1000 - 400 leaves 600 px to scroll, which is still too far; the 599 px left at 401 are near
    // enough. A further report inside that range emits again, so the receiver has to cope with
    // repeats.
    grid.channelsScrolled(400, 760, 1000);
    EXPECT_EQ(near.size(), 0);
    grid.channelsScrolled(401, 760, 1000);
    EXPECT_EQ(near.size(), 1);
    grid.channelsScrolled(500, 760, 1000);
    EXPECT_EQ(near.size(), 2);
}

// Catch-up days learnt after the grid was built (with the guide that came since) widen the
// window to the left: every box moves along with it, not only the rows whose programmes changed.
TEST_F(GuideGridControllerTest, AWiderWindowLaysEveryBoxOutAgain) {
    guide[u"c0"_s] = {programme(u"Noon"_s, DateTime::local(2026, 12, 17, 12), 60)};
    guide[u"c1"_s] = {programme(u"Later"_s, DateTime::local(2026, 12, 17, 16), 60)};
    GuideGridController grid;
    grid.setLookups(lookups());
    grid.setChannels(channels(2));
    ASSERT_EQ(grid.window().hoursBack, 6);
    const double noon = grid.cellsAt(0).at(0).look.box.left();
    const double later = grid.cellsAt(1).at(0).look.box.left();
    const double nowAt = grid.nowX();
    // Only c1 learns of more days and no programme changes, yet the box in c0 has to move too.
    familyDays[u"c1"_s] = 2;
    ++guideRevision;
    grid.checkRebuildKey();
    ASSERT_EQ(grid.window().hoursBack, 48);
    // The start moves from 6 to 48 hours back, so what was drawn shifts right by 42 hours at 2.4
    // px a minute, which is 6048 px.
    const double moved = 42 * 60 * 2.4;
    EXPECT_EQ(grid.cellsAt(0).at(0).look.box.left(), noon + moved);
    EXPECT_EQ(grid.cellsAt(1).at(0).look.box.left(), later + moved);
    EXPECT_EQ(grid.nowX(), nowAt + moved);
}

TEST_F(GuideGridControllerTest, CellsTheirMarksAndHitTesting) {
    // The awkward inputs for a row: a programme that begins before the window, one of no length,
    // and a hole from 10:00 to 16:00.
    guide[u"c0"_s] = {programme(u"Before"_s, DateTime::local(2026, 12, 17, 7), 120),
                      programme(u"Morning"_s, DateTime::local(2026, 12, 17, 9), 30),
                      programme(u"Zero"_s, DateTime::local(2026, 12, 17, 10), 0),
                      programme(u"Later"_s, DateTime::local(2026, 12, 17, 16), 60)};
    reminded = {u"Later"_s};
    GuideGridController grid;
    grid.setLookups(lookups());
    grid.setChannels(channels(1));
    const QList<GuideGridController::Cell> cells = grid.cellsAt(0);
    ASSERT_EQ(cells.size(), 4);
    // The window starts at 08:00: "Before" is cut at its left edge.
    EXPECT_EQ(cells.at(0).look.box.left(), 1);
    // 08:00 to 09:00 is 144 px, less the gap of 1 on each side.
    EXPECT_EQ(cells.at(0).look.box.width(), 144 - 2);
    EXPECT_EQ(cells.at(2).look.box.width(), 2);
    EXPECT_FALSE(cells.at(2).look.showTitle);
    EXPECT_EQ(cells.at(3).look.mark, GuideCellMark::bell);
    // 154 px are a little over 64 minutes after 08:00, so 09:04, which is inside "Morning".
    EXPECT_EQ(grid.cellIndexAt(0, 60 * 2.4 + 10), 1);
    // 720 px is 13:00, where nothing is on.
    EXPECT_EQ(grid.cellIndexAt(0, 5 * 144), -1);
    // 08:00 to 14:10 is 370 minutes, so 888 px. The jump keeps 80 px of the past in view and goes
    // to 808, or to the largest offset passed in when that is smaller.
    EXPECT_EQ(grid.nowX(), (6 * 60 + 10) * 2.4);
    EXPECT_EQ(grid.jumpToLiveX(10000), (6 * 60 + 10) * 2.4 - 80);
    EXPECT_EQ(grid.jumpToLiveX(100), 100);
}

TEST_F(GuideGridControllerTest, TelevisionFocusStartsOnTheSelectedRowAndMovesByTime) {
    // B begins at 14:00 in all rows but is 10 minutes longer with each row, so moving up or down
    // can't rely on equal boxes. C ends exactly at the window's end, 02:00.
    for (int i = 0; i < 6; ++i)
        guide[u"c"_s + QString::number(i)] = {
            programme(u"A"_s, DateTime::local(2026, 12, 17, 13), 60),
            programme(u"B"_s, DateTime::local(2026, 12, 17, 14), 30 + i * 10),
            programme(u"C"_s, DateTime::local(2026, 12, 18, 1), 60)};
    GuideGridController grid;
    grid.setTvShell(true);
    grid.setLookups(lookups());
    grid.setChannels(channels(6));
    EXPECT_EQ(grid.rowHeight(), 52);
    EXPECT_EQ(grid.selectedRow(), 0);
    grid.setSelectedChannelId(u"nobody"_s);
    EXPECT_EQ(grid.selectedRow(), 0);
    grid.setSelectedChannelId(u"c4"_s);
    EXPECT_EQ(grid.selectedRow(), 4);

    // Passed to moveFocus as plain numbers, so the order here has to match the one it expects.
    enum { Up, Down, Left, Right };
    grid.focusChannelRow(4);
    // The timeline's offset decides which box Right enters from the channel column, so it is
    // reported before the move.
    grid.timelineScrolled(5 * 144, 800);
    EXPECT_TRUE(grid.moveFocus(Right));
    // The first box in view: "A" (13:00) begins at 5 hours, in view from 5 × 144.
    EXPECT_EQ(grid.focusRow(), 4);
    EXPECT_EQ(grid.focusCell(), 0);
    EXPECT_TRUE(grid.moveFocus(Right));
    EXPECT_EQ(grid.focusCell(), 1);
    // Goes from B in row 4, 14:00 to 15:10, to the box of the same time in row 3, 14:00 to 15:00.
    EXPECT_TRUE(grid.moveFocus(Up));
    EXPECT_EQ(grid.focusRow(), 3);
    EXPECT_EQ(grid.focusCell(), 1);
    EXPECT_TRUE(grid.moveFocus(Right));
    EXPECT_EQ(grid.focusCell(), 2);
    // No box is left to the right, so the move is refused and the focus stays on C.
    EXPECT_FALSE(grid.moveFocus(Right));
    // The far-right box is centred in an 800 px timeline.
    const QRectF far = grid.cellsAt(3).at(2).look.box;
    // 2592 - 800 = 1792. Centring C would need 2120, so the timeline stops at 1792 instead.
    const double maxX = grid.timelineWidth() - 800;
    EXPECT_EQ(grid.focusCentreX(800, maxX), std::clamp(far.center().x() - 400, 0.0, maxX));
    // Six rows of 52 px are 312, far less than the 520 px viewport, so the largest offset passed
    // is negative (-180) and the answer has to be 0.
    EXPECT_EQ(grid.focusCentreY(520, 6 * 52 - 520 + 28), 0);
    // Back to the first box, then into the channel column.
    QSignalSpy toColumn(&grid, &GuideGridController::focusChannelColumn);
    EXPECT_TRUE(grid.moveFocus(Left));
    EXPECT_TRUE(grid.moveFocus(Left));
    EXPECT_EQ(grid.focusCell(), 0);
    EXPECT_TRUE(grid.moveFocus(Left));
    EXPECT_EQ(grid.focusCell(), -1);
    ASSERT_EQ(toColumn.size(), 1);
    // The signal carries the row, so the channel column can take the focus on row 3, where the
    // boxes lost it.
    EXPECT_EQ(toColumn.at(0).at(0).toInt(), 3);
    EXPECT_FALSE(grid.moveFocus(Left));
    // Up from the top row leaves the grid.
    grid.focusChannelRow(0);
    EXPECT_FALSE(grid.moveFocus(Up));
    EXPECT_TRUE(grid.moveFocus(Down));
    EXPECT_EQ(grid.focusRow(), 1);
}

} // namespace
} // namespace zelv

namespace zelv {
namespace {

// Programmes arriving read again only the rows in reach, and name only those whose programmes
// are new; a row out of reach forgets its programmes and reads the new ones when drawn.
TEST_F(GuideGridControllerTest, ArrivalsReadAgainOnlyTheRowsInReach) {
    const DateTime at = DateTime::local(2026, 12, 17, 14);
    for (int i = 0; i < 30; ++i)
        guide[u"c"_s + QString::number(i)] = {programme(u"Old "_s + QString::number(i), at, 30)};
    // The rows model is tested without the controller, so the rows in reach are passed in by hand.
    GuideRowsModel rows;
    const GuideGridLookups l = lookups();
    rows.setLookups(&l);
    rows.setChannels(channels(30));
    // Reads each row once, so that the model holds all 30 and the counter below starts from a
    // known point.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(rows.programmesAt(i).size(), 1);
    const int readBefore = rows.rowsRead();

    guide[u"c3"_s] = {programme(u"New 3"_s, at, 30), programme(u"Next 3"_s, at.addSeconds(1800), 30)};
    guide[u"c4"_s] = {programme(u"Old 4"_s, at, 30)}; // equal text, other objects: drawn again
    guide[u"c20"_s] = {programme(u"New 20"_s, at, 30)};
    // The range covers rows 0 to 9: ten reads, two rows with new programmes. Row 20 has changed as
    // well, but it is out of reach and is not named.
    EXPECT_EQ(rows.refreshProgrammes(0, 10), (QList<int>{3, 4}));
    EXPECT_EQ(rows.rowsRead() - readBefore, 10);
    EXPECT_EQ(rows.programmesAt(3).size(), 2);
    // Rows 3 and 5 come from what the refresh has just read, so looking at them adds nothing to
    // rowsRead().
    EXPECT_EQ(rows.programmesAt(5).at(0).title(), u"Old 5"_s);
    // Row 20 was forgotten: drawn again, it reads the new programmes.
    EXPECT_EQ(rows.programmesAt(20).at(0).title(), u"New 20"_s);
    EXPECT_EQ(rows.rowsRead() - readBefore, 11);
    // Nothing new: nothing named.
    EXPECT_TRUE(rows.refreshProgrammes(0, 30).isEmpty());
}

} // namespace
} // namespace zelv
