// The live tab's state over the program's own library: channels written into the live
// database, the tab's clock on a fake timer source, so the debounces, the second page and the
// follow-ups run when the test moves time.

#include "base/date_time.h"
#include "foundation/async/timer_source.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "storage/epg/epg_program_db.h"
#include "storage/live/live_channel_db.h"
#include "storage/sqlite/sqlite_db.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "ui/models/live_channel_list_model.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/widgets/ui_clock.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScreenSession = test::InterfaceSession;

namespace {

MediaItem channel(const QString& source, const QString& id, const QString& title, const QString& group,
                  std::optional<QString> tvg = std::nullopt, std::optional<QString> streamId = std::nullopt) {
    MediaItem::Data d{.id = source + u':' + id,
                      .title = title,
                      .playUrl = u"http://127.0.0.1:9/"_s + id + u".ts"_s,
                      .kind = MediaKind::live,
                      .origin = MediaOrigin::iptvM3u};
    d.group = group;
    d.sourceId = source;
    d.epgChannelId = std::move(tvg);
    d.streamId = std::move(streamId);
    return MediaItem(d);
}

// n channels of one group, titled "<group> 001"….
QList<MediaItem> groupOf(const QString& source, const QString& group, int n, bool everyOtherGuide = false) {
    QList<MediaItem> out;
    for (int i = 0; i < n; ++i) {
        const QString id = group + QString::number(i);
        std::optional<QString> tvg;
        if (!everyOtherGuide || i % 2 == 0) tvg = u"tvg."_s + id;
        out.append(
            channel(source, id, group + u' ' + QString::number(i).rightJustified(3, u'0'), group, tvg));
    }
    return out;
}

class TvScreenStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        lib = session.library();
        // The deferred start-up reads the stored categories over whatever a case arranges.
        ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
        UiClock::instance().useTimerSource(&timers);
    }
    void TearDown() override {
        state.reset();
        UiClock::instance().useTimerSource(nullptr);
    }

    // One M3U source "a" with the given channels in the live database.
    void writeChannels(const QList<MediaItem>& channels, const QList<IptvSource>& sources = {}) {
        lib->sources().setSources(
            sources.isEmpty() ? QList<IptvSource>{test::sourceOf(u"a"_s, IptvSourceType::m3u)} : sources);
        QHash<QString, QList<MediaItem>> bySource;
        for (const MediaItem& c : channels)
            bySource[c.sourceId().value_or(QString())].append(c);
        for (auto it = bySource.begin(); it != bySource.end(); ++it)
            test::runTask(lib->live().replaceLiveSourceInDb(it.value(), it.key()));
        ASSERT_TRUE(lib->live().hasLiveDb());
    }

    void open() {
        state = std::make_unique<TvScreenState>();
        state->setLibrary(lib);
        state->setActive(true);
        // The chips name the database's groups once the scoped categories are in.
        ASSERT_TRUE(until([&] { return !state->scopedCategories().isEmpty(); }));
    }
    // Runs the loop and the fake timers until the condition holds.
    bool until(const std::function<bool()>& done) {
        return ScreenSession::waitFor([&] {
            timers.runDue();
            return done();
        });
    }
    bool settled() {
        return until([&] { return state->listCurrent() && !state->filterRunning(); });
    }
    QStringList titles() const {
        QStringList out;
        for (const MediaItem& c : state->liveChannels())
            out.append(c.title());
        return out;
    }

    ScreenSession session;
    LibraryProvider* lib = nullptr;
    FakeClock clock;
    FakeTimerSource timers{clock};
    std::unique_ptr<TvScreenState> state;
};

TEST_F(TvScreenStateTest, PagesOfEightyUntilAShortOrEmptyPage) {
    writeChannels(groupOf(u"a"_s, u"Short"_s, 79) + groupOf(u"a"_s, u"Even"_s, 80) +
                  groupOf(u"a"_s, u"Double"_s, 160));
    open();
    struct Step {
        int held;
        bool exhausted;
    };
    struct Case {
        QString chip;
        QList<Step> steps;
    } const cases[] = {
        {u"Short"_s, {{79, true}}},
        // A full page leaves paging open; the empty next page ends it.
        {u"Even"_s, {{80, false}, {80, true}}},
        {u"Double"_s, {{80, false}, {160, false}, {160, true}}},
    };
    for (const Case& c : cases) {
        state->chooseChip(c.chip);
        ASSERT_TRUE(settled()) << c.chip.toStdString();
        for (qsizetype i = 0; i < c.steps.size(); ++i) {
            if (i > 0) state->loadMore();
            const Step s = c.steps.at(i);
            ASSERT_TRUE(until([&] { return int(state->liveChannels().size()) == s.held; }))
                << c.chip.toStdString() << " step " << i;
            ASSERT_TRUE(until([&] { return state->liveExhausted() == s.exhausted; }))
                << c.chip.toStdString() << " step " << i;
        }
        EXPECT_EQ(state->listOrigin(), u"sqlite"_s);
    }
    // The counter says more may come while the list is open.
    state->chooseChip(u"Double"_s);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(state->countLabel().startsWith(u"80+"_s)) << state->countLabel().toStdString();
}

TEST_F(TvScreenStateTest, TheSecondPageAndALoadMoreNeverAppendOnePageTwice) {
    writeChannels(groupOf(u"a"_s, u"Big"_s, 300));
    open();
    state->chooseChip(u"Big"_s);
    ASSERT_TRUE(settled());
    ASSERT_EQ(state->liveChannels().size(), 80);
    // The warm-up's 120 ms pass while a scroll asks for the same next page.
    state->loadMore();
    timers.advance(120ms);
    ASSERT_TRUE(until([&] { return state->liveChannels().size() >= 160; }));
    timers.advance(200ms);
    QSet<QString> ids;
    for (const MediaItem& c : state->liveChannels())
        ids.insert(c.id());
    EXPECT_EQ(ids.size(), state->liveChannels().size());
    EXPECT_EQ(titles().mid(78, 4), (QStringList{u"Big 078"_s, u"Big 079"_s, u"Big 080"_s, u"Big 081"_s}));
}

TEST_F(TvScreenStateTest, AnEmptyFirstPageRunsTheEnsureStepAndShowsTheEmptyState) {
    writeChannels(groupOf(u"a"_s, u"Only"_s, 5));
    open();
    state->chooseChip(u"All"_s);
    ASSERT_TRUE(settled());
    ASSERT_EQ(state->liveChannels().size(), 5);
    // A search nothing matches: the first page is empty, the ensure step runs, the retry is
    // empty too and the list is done.
    state->setSearchText(u"zzz"_s);
    timers.advance(140ms);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(state->liveChannels().isEmpty());
    EXPECT_EQ(state->listOrigin(), u"ensure"_s);
    EXPECT_TRUE(state->liveExhausted());
    EXPECT_FALSE(state->loading());
    EXPECT_EQ(state->emptyMessage(), u"No channels in this list"_s);
}

TEST_F(TvScreenStateTest, KeystrokesWithinTheDebounceStartOneRunAndSearchTextIsNoPattern) {
    writeChannels(
        {channel(u"a"_s, u"1"_s, u"50%_ Live"_s, u"Misc"_s), channel(u"a"_s, u"2"_s, u"50 Live"_s, u"Misc"_s),
         channel(u"a"_s, u"3"_s, u"5000 Live"_s, u"Misc"_s), channel(u"a"_s, u"4"_s, u"Sport 1"_s, u"Misc"_s),
         channel(u"a"_s, u"5"_s, u"Sport 12"_s, u"Misc"_s), channel(u"a"_s, u"6"_s, u"News"_s, u"Misc"_s)});
    open();
    state->chooseChip(u"All"_s);
    ASSERT_TRUE(settled());
    const int runs = state->filterRuns();
    state->setSearchText(u"s"_s);
    timers.advance(60ms);
    state->setSearchText(u"sp"_s);
    timers.advance(60ms);
    state->setSearchText(u"spo"_s);
    timers.advance(139ms);
    EXPECT_EQ(state->filterRuns(), runs);
    timers.advance(1ms);
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->filterRuns(), runs + 1);
    EXPECT_EQ(titles(), (QStringList{u"Sport 1"_s, u"Sport 12"_s}));

    // "%" and "_" are no wildcards: the text's own title ranks first, the others only share the
    // token "50".
    state->setSearchText(u"50%_"_s);
    timers.advance(140ms);
    ASSERT_TRUE(settled());
    EXPECT_EQ(titles().value(0), u"50%_ Live"_s);
    for (const QString& t : titles())
        EXPECT_TRUE(t.startsWith(u"50"_s)) << t.toStdString();
}

// A library change while typing (a sync's progress, a pin) searches nothing of the text typed so
// far: the list keeps its search until the debounce ends, then runs the typed one once.
TEST_F(TvScreenStateTest, ALibraryChangeWhileTypingSearchesNothingBeforeTheDebounceEnds) {
    writeChannels({channel(u"a"_s, u"1"_s, u"Sport 1"_s, u"Misc"_s),
                   channel(u"a"_s, u"2"_s, u"Spa"_s, u"Misc"_s),
                   channel(u"a"_s, u"3"_s, u"News"_s, u"Misc"_s)});
    open();
    state->chooseChip(u"All"_s);
    ASSERT_TRUE(settled());
    const int runs = state->filterRuns();
    state->setSearchText(u"sp"_s);
    timers.advance(60ms);
    lib->notifyListeners();
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->filterRuns(), runs);
    EXPECT_EQ(titles().size(), 3);
    state->setSearchText(u"spo"_s);
    timers.advance(140ms);
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->filterRuns(), runs + 1);
    EXPECT_EQ(titles(), QStringList{u"Sport 1"_s});
}

// The start-up finds the listings after the channels were written (a slow start): the list it
// switches on is the one on screen, so the search does not run a second time.
TEST_F(TvScreenStateTest, TheStartUpFindingTheDatabaseOnStartsNoSecondSearch) {
    writeChannels(
        {channel(u"a"_s, u"1"_s, u"Sport 1"_s, u"Misc"_s), channel(u"a"_s, u"2"_s, u"News"_s, u"Misc"_s)});
    open();
    state->setSearchText(u"sport"_s);
    timers.advance(140ms);
    ASSERT_TRUE(settled());
    const int runs = state->filterRuns();
    lib->live().markLiveDbOn();
    lib->notifyListeners();
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->filterRuns(), runs);
    EXPECT_EQ(titles(), QStringList{u"Sport 1"_s});
}

TEST_F(TvScreenStateTest, TheCategoriesAreNotLoadingOnceTheGroupsAreInWhateverIsPinned) {
    EXPECT_TRUE(TvScreenState().categoriesLoading()); // no library yet
    writeChannels(groupOf(u"a"_s, u"News"_s, 2) + groupOf(u"a"_s, u"Kids"_s, 2));
    struct Case {
        const char* name;
        QStringList pinned;
        QString first;
    };
    const Case cases[] = {
        {"nothing pinned", {}, u"Kids"_s},
        {"a group pinned by name", {u"News"_s}, u"News"_s},
        {"a pin of no group", {u"Gone"_s}, u"Kids"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lib->live().pins().setFavoriteCategoryIds(c.pinned);
        open();
        EXPECT_FALSE(state->categoriesLoading());
        const QVariantList shown = state->categories();
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown.at(0).toMap().value(u"name"_s).toString(), c.first);
    }
}

TEST_F(TvScreenStateTest, FavouritesIgnoreTheCategorySearchAndSort) {
    const QList<MediaItem> all = groupOf(u"a"_s, u"News"_s, 4) + groupOf(u"a"_s, u"Kids"_s, 4);
    writeChannels(all);
    test::runTask(lib->live().pins().toggleFavoriteChannel(all.at(6)));
    test::runTask(lib->live().pins().toggleFavoriteChannel(all.at(1)));
    open();
    state->chooseChip(u"News"_s);
    ASSERT_TRUE(settled());
    state->setSort(1);
    state->setSearchText(u"nothing"_s);
    timers.advance(140ms);
    state->setFilter(int(IptvLiveFilter::favorites));
    ASSERT_TRUE(settled());
    QStringList got = titles();
    got.sort();
    EXPECT_EQ(got, (QStringList{u"Kids 002"_s, u"News 001"_s}));
    EXPECT_EQ(state->listOrigin(), u"memory"_s);
    EXPECT_TRUE(state->liveExhausted());
    EXPECT_FALSE(state->showChips());
}

TEST_F(TvScreenStateTest, TheGuideFilterPagesOnUntilEightyWithAGuideAreHeld) {
    // Every other channel has a guide id: two database pages make one page of the list.
    writeChannels(groupOf(u"a"_s, u"Mixed"_s, 200, true));
    open();
    state->chooseChip(u"Mixed"_s);
    ASSERT_TRUE(settled());
    state->setFilter(int(IptvLiveFilter::hasEpg));
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->liveChannels().size(), 80);
    for (const MediaItem& c : state->liveChannels())
        EXPECT_TRUE(c.epgChannelId().has_value()) << c.title().toStdString();
    EXPECT_FALSE(state->liveExhausted());
    state->loadMore();
    ASSERT_TRUE(until([&] { return state->liveExhausted(); }));
    EXPECT_EQ(state->liveChannels().size(), 100);
}

// A broken live database fails the tab's reads the way a damaged file would: its listings
// table is renamed away by a second connection, and put back to mend it.
void breakListings(LibraryProvider* lib, bool broken) {
    const std::unique_ptr<SqliteDb> db = SqliteDb::open(lib->liveDb().filePath());
    db->exec(broken ? "ALTER TABLE live_listings RENAME TO live_listings_away"
                    : "ALTER TABLE live_listings_away RENAME TO live_listings");
}

TEST_F(TvScreenStateTest, AFailedPageShowsTheEmptyStateAndTheNextChangeReloads) {
    writeChannels(groupOf(u"a"_s, u"Big"_s, 200));
    open();
    state->chooseChip(u"Big"_s);
    ASSERT_TRUE(settled());
    ASSERT_EQ(state->liveChannels().size(), 80);
    timers.advance(200ms);
    ASSERT_TRUE(until([&] { return state->liveChannels().size() == 160; }));

    // A next page that fails leaves what is held and the paging open.
    breakListings(lib, true);
    state->loadMore();
    ASSERT_TRUE(until([&] { return !state->loadingMore(); }));
    EXPECT_EQ(state->liveChannels().size(), 160);
    EXPECT_FALSE(state->liveExhausted());

    // A list run that fails ends: nothing stays loading, the empty state shows.
    state->chooseChip(u"All"_s);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(state->filterRunning());
    EXPECT_FALSE(state->loading());
    EXPECT_TRUE(state->liveChannels().isEmpty());
    EXPECT_EQ(state->emptyMessage(), u"No channels in this list"_s);
    // Rebuilds without a change leave it as it is.
    const int runs = state->filterRuns();
    state->refresh();
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->filterRuns(), runs);

    // Mended, the next change reloads the list.
    breakListings(lib, false);
    state->chooseChip(u"Big"_s);
    ASSERT_TRUE(settled());
    ASSERT_EQ(state->liveChannels().size(), 80);
    EXPECT_EQ(titles().first(), u"Big 000"_s);
}

TEST_F(TvScreenStateTest, AFailedCountLoadIsTriedAgainOnceAMinute) {
    writeChannels(groupOf(u"a"_s, u"Alpha"_s, 3) + groupOf(u"a"_s, u"Beta"_s, 2));
    open();
    ASSERT_TRUE(settled());
    // The library may have moved on since the open (its loads after the first page): the groups
    // are listed again for what it holds now, before the listings break.
    state->refresh();
    ASSERT_TRUE(until([&] { return !state->scopedLoading(); }));
    // The groups are listed; their counts fail with the Categories page open.
    breakListings(lib, true);
    state->setTabIndex(0);
    ASSERT_TRUE(until([&] { return !state->scopedLoading(); }));
    EXPECT_TRUE(state->groupCounts().isEmpty());
    // The groups still list, without their counts.
    ASSERT_EQ(state->scopedCategories().size(), 2);

    // Mended at once: rebuilds within the minute ask nothing.
    breakListings(lib, false);
    for (int i = 0; i < 3; ++i) {
        timers.advance(15s);
        state->setTabIndex(1);
        state->setTabIndex(0);
        ASSERT_TRUE(until([&] { return !state->scopedLoading(); }));
        EXPECT_TRUE(state->groupCounts().isEmpty()) << "asked again after " << (i + 1) * 15 << " s";
    }
    // A minute after the failure the next rebuild asks again.
    timers.advance(15s);
    state->setTabIndex(1);
    state->setTabIndex(0);
    ASSERT_TRUE(until([&] { return state->groupCounts().size() == 2; }));
    EXPECT_EQ(state->groupCounts().value(u"Alpha"_s), 3);
    EXPECT_EQ(state->groupCounts().value(u"Beta"_s), 2);
}

TEST_F(TvScreenStateTest, ScopedCategoriesListTheDatabaseGroupsThenStoredOnes) {
    writeChannels(groupOf(u"a"_s, u"Zeta"_s, 2) + groupOf(u"a"_s, u"Alpha"_s, 2));
    IptvCategory::Fields stored{.id = u"c-beta"_s, .name = u"Beta"_s, .sourceId = u"a"_s};
    IptvCategory::Fields alpha{.id = u"c-alpha"_s, .name = u"Alpha"_s, .sourceId = u"a"_s};
    IptvCategory::Fields gamma{.id = u"c-gamma"_s, .name = u"Gamma"_s, .sourceId = u"a"_s};
    lib->live().categories().setList({IptvCategory(stored), IptvCategory(alpha), IptvCategory(gamma)});
    open();
    ASSERT_TRUE(until([&] { return !state->scopedCategories().isEmpty(); }));
    QStringList names;
    QStringList ids;
    for (const IptvCategory& c : state->scopedCategories()) {
        names.append(c.name());
        ids.append(c.id());
    }
    // The database's groups in its order (a group without a record is made up from its name),
    // then the stored categories it does not list.
    EXPECT_EQ(names, (QStringList{u"Alpha"_s, u"Zeta"_s, u"Beta"_s, u"Gamma"_s}));
    EXPECT_EQ(ids, (QStringList{u"c-alpha"_s, u"Zeta"_s, u"c-beta"_s, u"c-gamma"_s}));
    // A category further down the chips still shows as the selected chip after "For you".
    state->pickCategory(u"c-gamma"_s);
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->chipSelected(), u"Gamma"_s);
    EXPECT_EQ(state->chipValues().value(0), u"For you"_s);
    EXPECT_TRUE(state->chipValues().contains(u"Gamma"_s));
}

TEST_F(TvScreenStateTest, TheGuidePrefetchKeysChannelsPerSource) {
    // Two Xtream sources with equal stream ids on the rows on screen.
    const QList<IptvSource> sources{
        test::sourceOf(u"x"_s, IptvSourceType::xtream, u"X"_s,
                       {.serverUrl = u"http://127.0.0.1:9"_s, .username = u"u"_s, .password = u"p"_s}),
        test::sourceOf(u"y"_s, IptvSourceType::xtream, u"Y"_s,
                       {.serverUrl = u"http://127.0.0.1:9"_s, .username = u"u"_s, .password = u"p"_s})};
    writeChannels({channel(u"x"_s, u"1"_s, u"One X"_s, u"G"_s, std::nullopt, u"1"_s),
                   channel(u"y"_s, u"1"_s, u"One Y"_s, u"G"_s, std::nullopt, u"1"_s)},
                  sources);
    open();
    QSet<QString> asked;
    QObject::connect(state.get(), &TvScreenState::listReady, [&] { asked = state->epgPrefetchRequested(); });
    state->chooseChip(u"All"_s);
    ASSERT_TRUE(settled());
    ASSERT_EQ(state->liveChannels().size(), 2);
    QSet<QString> expected;
    for (const MediaItem& c : state->liveChannels())
        expected.insert(EpgGuides::guideKeyFor(c));
    ASSERT_EQ(expected.size(), 2);
    // Asked once each, though their stream ids are equal.
    EXPECT_EQ(asked, expected);
}

TEST_F(TvScreenStateTest, PlaylistChannelsGetNowAndNextFromTheGuideDatabase) {
    // Playlist channels carry a guide id but no stream id; the guide database holds now and
    // next for the first two, nothing for the third.
    writeChannels({channel(u"a"_s, u"1"_s, u"One"_s, u"G"_s, u"one.tv"_s),
                   channel(u"a"_s, u"2"_s, u"Two"_s, u"G"_s, u"two.tv"_s),
                   channel(u"a"_s, u"3"_s, u"Three"_s, u"G"_s, u"three.tv"_s)});
    const int64_t nowMs = lib->clock().now().toUtc().micros() / 1000;
    QList<EpgProgramRow> rows;
    EpgChannelNames names;
    for (const QString& id : {u"one.tv"_s, u"two.tv"_s}) {
        names.append({id, id.toUpper()});
        rows.append(
            {.channelId = id, .startMs = nowMs - 600000, .endMs = nowMs + 600000, .title = u"Now "_s + id});
        rows.append(
            {.channelId = id, .startMs = nowMs + 600000, .endMs = nowMs + 1800000, .title = u"Next "_s + id});
    }
    test::runTask(lib->epgDb().ensureOpen());
    ASSERT_TRUE(test::runTask(lib->epgDb().replaceFeed(u"http://127.0.0.1:9/guide.xml"_s, rows, names)));
    test::runTask(lib->epg().enableEpgDb());
    ASSERT_TRUE(lib->epg().useEpgDb());

    open();
    QSet<QString> asked;
    QObject::connect(state.get(), &TvScreenState::listReady, [&] { asked = state->epgPrefetchRequested(); });
    state->chooseChip(u"All"_s);
    ASSERT_TRUE(settled());
    ASSERT_EQ(state->liveChannels().size(), 3);
    // Each row on screen is asked for once, keyed by its own id.
    QSet<QString> expected;
    for (const MediaItem& c : state->liveChannels()) {
        ASSERT_FALSE(c.streamId());
        expected.insert(EpgGuides::guideKeyFor(c));
    }
    EXPECT_EQ(asked, expected);
    LiveChannelListModel* model = state->channels();
    ASSERT_TRUE(until([&] { return !model->nowLineAt(0).isEmpty() && !model->nowLineAt(1).isEmpty(); }));
    EXPECT_TRUE(model->nowLineAt(0).startsWith(u"Now one.tv"_s)) << model->nowLineAt(0).toStdString();
    EXPECT_TRUE(model->nextLineAt(0).startsWith(u"Next one.tv"_s)) << model->nextLineAt(0).toStdString();
    EXPECT_TRUE(model->nextLineAt(1).startsWith(u"Next two.tv"_s));
    EXPECT_TRUE(model->nowLineAt(2).isEmpty());
    // What arrived is not asked again; the channel without programmes got its answer too.
    ASSERT_TRUE(until([&] {
        return lib->epg().guides().epgByChannel().contains(
            EpgGuides::guideKeyFor(state->liveChannels().at(2)));
    }));
    state->prefetchVisibleEpg();
    EXPECT_EQ(state->epgPrefetchRequested(), expected);
}

} // namespace

namespace {

TEST_F(TvScreenStateTest, ArrivingGuidesCostNothingForRowsNotShownAndReachEachRowRead) {
    // 200 playlist channels, each with now and next in the guide database.
    const QList<MediaItem> channels = groupOf(u"a"_s, u"G"_s, 200);
    writeChannels(channels);
    const int64_t nowMs = lib->clock().now().toUtc().micros() / 1000;
    QList<EpgProgramRow> rows;
    EpgChannelNames names;
    for (const MediaItem& c : channels) {
        const QString id = *c.epgChannelId();
        names.append({id, id});
        rows.append(
            {.channelId = id, .startMs = nowMs - 600000, .endMs = nowMs + 600000, .title = u"Now "_s + id});
        rows.append(
            {.channelId = id, .startMs = nowMs + 600000, .endMs = nowMs + 1800000, .title = u"Next "_s + id});
    }
    test::runTask(lib->epgDb().ensureOpen());
    ASSERT_TRUE(test::runTask(lib->epgDb().replaceFeed(u"http://127.0.0.1:9/guide.xml"_s, rows, names)));
    test::runTask(lib->epg().enableEpgDb());

    open();
    state->chooseChip(u"All"_s);
    ASSERT_TRUE(settled());
    LiveChannelListModel* model = state->channels();
    state->loadMore();
    ASSERT_TRUE(until([&] { return model->count() >= 160; }));
    // Pages held but never read by a view cost no guide lookups.
    EXPECT_EQ(model->factsComputed(), 0);

    // Guides arriving one channel at a time, for rows past the first screen: the rows nobody
    // reads are not worked out again, however many arrive.
    QList<MediaItem> arriving;
    for (int i = 100; i < 112; ++i)
        arriving.append(*model->channelAt(i));
    test::runTask(lib->epg().guides().fetchChannelGuides(arriving, TvScreenState::kPrefetchConcurrency));
    QCoreApplication::processEvents();
    EXPECT_EQ(model->factsComputed(), 0);

    // A row read is worked out then, with its guide.
    const QString id = *model->channelAt(105)->epgChannelId();
    ASSERT_TRUE(until([&] { return !model->nowLineAt(105).isEmpty(); }));
    EXPECT_TRUE(model->nowLineAt(105).startsWith(u"Now "_s + id + u" \u00b7"_s))
        << model->nowLineAt(105).toStdString();
    EXPECT_TRUE(model->nextLineAt(105).startsWith(u"Next "_s + id + u" \u00b7"_s))
        << model->nextLineAt(105).toStdString();
    EXPECT_EQ(model->data(model->index(105), MediaItemListModel::SubtitleRole).toString(),
              model->nowLineAt(105));
    EXPECT_LT(model->factsComputed(), model->count());

    // Refreshes in one pass of the loop reach the views once; a row read meanwhile is new.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    const qint64 before = model->factsComputed();
    for (int i = 0; i < 3; ++i)
        model->refreshLive();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(model->nowLineAt(105).startsWith(u"Now "_s + id));
    EXPECT_EQ(model->factsComputed(), before + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->factsComputed(), before + 1);
}

} // namespace
