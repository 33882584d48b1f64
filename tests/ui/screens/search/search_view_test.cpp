// The search screen's state over a library of its own, on fake time: the debounce, the remote
// half from three characters and never for "__local__", the clear button dropping the running
// search, answers to an older text never shown, the status and empty rule tables, the source
// dots, where guide hits open, and the catalogue refresh delays.

#include "foundation/async/promise.h"
#include "library/core/library_test_env.h"
#include "library/search/library_search.h"
#include "library/search/remote_search.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "services/media_servers/media_server_client.h"
#include "ui/screens/search/search_view.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;
using T = IptvSourceType;

// A media server answering each source's hits to a search; a held search waits until released.
class ScriptedRemoteSearch final : public MediaServerClient {
public:
    QCoro::Task<MediaServerSession> authenticate(IptvSource, std::optional<QString>) override {
        co_return MediaServerSession{u"u"_s, u"tok"_s, u"Server"_s, {}};
    }
    QCoro::Task<QString> streamUrl(IptvSource, MediaServerSession, QString itemId,
                                   MediaServerStreamQuality) override {
        co_return itemId;
    }
    QCoro::Task<MediaServerPage> browse(IptvSource source, MediaServerSession, QString, int, int64_t,
                                        std::optional<QString> searchText) override {
        // The request is noted before any wait, so a test can wait for the size of asked to reach
        // one and know that a held search is under way.
        asked.append(source.id() + u':' + searchText.value_or(u"(browse)"_s));
        // The promise is copied into the coroutine, so a test may reset hold while a request is
        // waiting: that request still waits for its own copy, and later ones pass straight
        // through.
        if (std::optional<Promise<>> gate = hold) co_await gate->future();
        MediaServerPage page;
        // The hits are read after the wait, so a held request answers with what the table has at
        // release. A source with no entry answers an empty page, not an error.
        page.items = hits.value(source.id());
        co_return page;
    }
    QStringList asked;
    QHash<QString, QList<MediaItem>> hits;
    std::optional<Promise<>> hold;
};

// Notes where the view navigates instead of opening anything. Both push and go write to pushes,
// but only push writes to extras, so the two lists line up by index only while go is not called.
class RecordingRouter final : public RouterPort {
public:
    void push(const QString& location, const QVariant& extra) override {
        pushes.append(location);
        // The extra is kept as its string form, which lets a test look for a piece of JSON in it.
        extras.append(extra.toString());
    }
    void go(const QString& location) override { pushes.append(location); }
    bool canPop() const override { return false; }
    void pop() override {}
    QString currentPath() const override { return u"/search"_s; }
    QStringList pushes;
    QStringList extras;
};

// Builds a film whose title is replaced through a copy of the item's data. Tests that need another
// kind take data() from the result and change it further.
MediaItem film(const QString& id, const QString& title, const QString& sourceId) {
    MediaItem::Data d = itemOf(id, MediaOrigin::iptvXtream, sourceId, {}, {.kind = MediaKind::vod}).data();
    d.title = title;
    return MediaItem(std::move(d));
}

// Builds a library with one source, "a" named Alpha, and a search view on top of it. The view gets
// raw pointers to the router and the library, so both must outlive it.
class SearchViewTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        // The fake timers go in before the view is built, so its debounce runs on time that moves
        // only when a test advances it.
        UiClock::instance().useTimerSource(&timers);
        remote = std::make_shared<ScriptedRemoteSearch>();
        LibraryProviderOptions o = options();
        // Only the Jellyfin client is scripted, so asked lists requests to Jellyfin sources and to
        // no other type.
        o.mediaServers.jellyfin = remote;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        setSources({sourceOf(u"a"_s, T::xtream, u"Alpha"_s)});
        lib->markHomeRevealSettled(u"test"_s);
        view = std::make_unique<SearchView>();
        view->setRouter(&router);
        view->setLibrary(lib.get());
    }
    void TearDown() override {
        // The view goes first because it points into the library. The clock is a singleton that
        // outlives the fixture, so it must let go of the fake timers before the base class is torn
        // down, and the library finishes its dispose task before it is destroyed.
        view.reset();
        UiClock::instance().useTimerSource(nullptr);
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    // Replaces the whole list, so a test that calls this again loses Alpha unless it passes it
    // once more.
    void setSources(QList<IptvSource> sources) {
        lib->sources().setSources(std::move(sources));
        lib->sources().markSourceListLoaded();
    }
    // Replaces the whole catalogue cache, keyed by item id: titles left out of the list are gone,
    // and of two items with one id the later wins.
    void hold(const QList<MediaItem>& items) {
        QHash<QString, MediaItem> cache;
        for (const MediaItem& m : items)
            cache.insert(m.id(), m);
        lib->vod().setVodStreamCache(cache);
    }
    // One turn of the loop, the due fake timers, the frame and the idle work.
    void pumpOnce() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        timers.runDue();
        scheduler.presentFrame();
        scheduler.fireTimers();
        scheduler.runIdle();
    }
    // Runs what is due on the loop and the fake clock until the condition holds.
    // Work on the library's workers answers through the loop; the cap only ends a broken run.
    bool settleUntil(const std::function<bool()>& condition) {
        // The cap is ten seconds of real time, not of the fake clock. The condition is tested
        // before the first pump and once more at the end, so a state that already holds returns
        // without pumping.
        const QDeadlineTimer cap(10000);
        while (!condition() && !cap.hasExpired())
            pumpOnce();
        return condition();
    }
    // A fixed number of rounds, for tests that must show something does not happen and so have no
    // condition to wait for. It does not advance the fake clock, so a debounce that is still
    // pending stays pending.
    void settle() {
        for (int i = 0; i < 50; ++i) {
            pumpOnce();
        }
    }
    // Types the text and lets the debounced search run to its end.
    void search(const QString& text) {
        view->setQueryText(text);
        timers.advance(SearchView::kDebounce);
        // Both halves must have ended, as the remote one can outlast the local one. A failed
        // ASSERT leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(settleUntil([this] { return !view->searching() && !view->remoteSearching(); }));
    }
    // Titles in the order of the model's rows. Tests that don't care about ranking sort them
    // first.
    QStringList titles() const {
        QStringList out;
        for (int i = 0; i < view->results()->count(); ++i)
            out.append(view->results()->rowAt(i)->title);
        return out;
    }

    std::unique_ptr<LibraryProvider> lib;
    std::shared_ptr<ScriptedRemoteSearch> remote;
    RecordingRouter router;
    std::unique_ptr<SearchView> view;
};

// Each key restarts the wait: "m" at 0 ms, "ma" at 279 and "mat" at 558, so the only search starts
// at 838, which is 280 ms after the last key. The numbers are written out here, so changing the
// debounce constant fails this test.
TEST_F(SearchViewTest, KeysLessThanTheDebounceApartStartOneSearchForTheFinalText) {
    hold({film(u"m1"_s, u"The Matrix"_s, u"a"_s), film(u"m2"_s, u"Mad Max"_s, u"a"_s)});
    for (const QString& text : {u"m"_s, u"ma"_s, u"mat"_s}) {
        view->setQueryText(text);
        timers.advance(milliseconds(279));
        EXPECT_EQ(view->searchesStarted(), 0) << text.toStdString();
    }
    timers.advance(milliseconds(1));
    ASSERT_TRUE(settleUntil([this] { return !view->searching(); }));
    EXPECT_EQ(view->searchesStarted(), 1);
    // "m" and "ma" would also match Mad Max, so a single title shows that the final text was the
    // one searched.
    EXPECT_EQ(titles(), QStringList{u"The Matrix"_s});
    EXPECT_EQ(view->results()->query(), u"mat"_s);
    EXPECT_EQ(view->statusLine(), u"1 results"_s);
}

// An empty filter means all sources, and a source id narrows the search to that one. "ma" is one
// character too short, "matr" is long enough but local only, and "matrix" is narrowed to a source
// that is not a media server.
TEST_F(SearchViewTest, TheRemoteHalfStartsFromThreeCharactersAndNeverForLocalOnly) {
    setSources({sourceOf(u"a"_s, T::xtream, u"Alpha"_s), sourceOf(u"j"_s, T::jellyfin, u"Jelly"_s),
                sourceOf(u"c"_s, T::custom, u"Cat"_s, {.playlistUrl = u"  "_s})});
    const struct {
        QString text;
        QString filter;
        QStringList asked;
    } cases[] = {
        {u"ma"_s, {}, {}},
        {u"mat"_s, {}, {u"j:mat"_s}},
        {u"matr"_s, SearchView::kLocalKey, {}},
        {u"matri"_s, u"j"_s, {u"j:matri"_s}},
        {u"matrix"_s, u"a"_s, {}},
    };
    for (const auto& c : cases) {
        remote->asked.clear();
        // The old text is still in the view when the source changes. If that choice asked the
        // server at once, the fourth case would list "j:matr" ahead of "j:matri".
        view->chooseSource(c.filter);
        search(c.text);
        EXPECT_EQ(remote->asked, c.asked) << c.text.toStdString();
    }
}

TEST_F(SearchViewTest, WithNoSearchableSourceTheStatusNeverSaysItIsChecking) {
    hold({film(u"m1"_s, u"The Matrix"_s, u"a"_s)});
    view->setQueryText(u"matrix"_s);
    timers.advance(SearchView::kDebounce);
    bool sawChecking = false;
    // The lines are sampled inside the condition, which runs before each pump. A "checking" text
    // that came and went before the search ended would be missed by a look at the end alone.
    settleUntil([&] {
        sawChecking = sawChecking || view->statusLine().contains(u"checking"_s) ||
                      view->emptyMessage().contains(u"checking"_s);
        return !view->searching();
    });
    EXPECT_FALSE(sawChecking);
    EXPECT_FALSE(view->remoteSearching());
    EXPECT_EQ(view->statusLine(), u"1 results"_s);
}

// The names are trimmed, so " Two " appears as "Two", and the fourth source is left out with no
// count of the rest.
TEST_F(SearchViewTest, FourSearchableSourcesStillBeingAskedNameOnlyTheFirstThree) {
    setSources({sourceOf(u"j1"_s, T::jellyfin, u"One"_s), sourceOf(u"j2"_s, T::jellyfin, u" Two "_s),
                sourceOf(u"j3"_s, T::jellyfin, u"Three"_s), sourceOf(u"j4"_s, T::jellyfin, u"Four"_s)});
    Promise<> release;
    remote->hold = release;
    view->setQueryText(u"nothing here"_s);
    timers.advance(SearchView::kDebounce);
    ASSERT_TRUE(settleUntil([this] { return !view->searching() || view->remoteSearching(); }));
    // The wait above can end as soon as the remote half is running, so these extra rounds let the
    // local half finish before the lines are compared.
    settle();
    EXPECT_TRUE(view->remoteSearching());
    EXPECT_EQ(view->emptyMessage(), u"Still checking One, Two, Three…"_s);
    EXPECT_EQ(view->statusLine(), u"0 results · still checking One, Two, Three…"_s);
    // The waiting requests hold their own copies of the promise, so it is the completion below
    // that frees them, not this reset.
    remote->hold.reset();
    release.complete();
    ASSERT_TRUE(settleUntil([this] { return !view->remoteSearching(); }));
    EXPECT_EQ(view->statusLine(), u"0 results"_s);
}

// The held answer contains a title that matches the text, so it would show up if the view still
// accepted it after the clear.
TEST_F(SearchViewTest, ClearingDropsTheRunningSearch) {
    setSources({sourceOf(u"j"_s, T::jellyfin, u"Jelly"_s)});
    remote->hits.insert(u"j"_s, {film(u"r1"_s, u"Remote Matrix"_s, u"j"_s)});
    Promise<> release;
    remote->hold = release;
    view->setQueryText(u"matrix"_s);
    timers.advance(SearchView::kDebounce);
    ASSERT_TRUE(settleUntil([this] { return remote->asked.size() == 1; }));
    view->clearQuery();
    EXPECT_EQ(view->results()->count(), 0);
    EXPECT_EQ(view->emptyMessage(), u"Search TV channels, Catalog titles, and all sources"_s);
    // The answer is let go only after the clear, and settle gives it time to arrive. Without those
    // rounds the checks below would pass before it could do any harm.
    release.complete();
    settle();
    EXPECT_EQ(view->results()->count(), 0);
    EXPECT_FALSE(view->searching());
    EXPECT_TRUE(view->text().isEmpty());
}

// "Star Remote" matches both "sta" and "star", so the title alone can't tell which search showed
// it. The test therefore looks at the queries the results were shown for.
TEST_F(SearchViewTest, AnAnswerToAnOlderTextNeverShowsAndKeepsTheSpinner) {
    setSources({sourceOf(u"j"_s, T::jellyfin, u"Jelly"_s)});
    remote->hits.insert(u"j"_s, {film(u"r1"_s, u"Star Remote"_s, u"j"_s)});
    Promise<> release;
    remote->hold = release;
    view->setQueryText(u"sta"_s);
    timers.advance(SearchView::kDebounce);
    ASSERT_TRUE(settleUntil([this] { return remote->asked.size() == 1; }));
    // Typed on before the answer: the generation moves at once, not when the next search starts.
    view->setQueryText(u"star"_s);
    remote->hold.reset();
    release.complete();
    settle();
    EXPECT_FALSE(view->results()->shownQueries().contains(u"sta"_s));
    // The fake clock has not moved since "star" was typed, so no search for it has started. The
    // view counts as searching through the debounce as well.
    EXPECT_TRUE(view->searching());
    timers.advance(SearchView::kDebounce);
    ASSERT_TRUE(settleUntil([this] { return !view->searching() && !view->remoteSearching(); }));
    EXPECT_EQ(view->results()->query(), u"star"_s);
    EXPECT_EQ(titles(), QStringList{u"Star Remote"_s});
}

// The titles go through the catalogue database here, not the in-memory cache that hold fills.
// "100" finds "1000 Proof", which starts with it, but not "2100 Proof", which has it inside.
// Lower-case Cyrillic finds the capitalised title, and "!!!" has no word to look for, so it finds
// nothing.
TEST_F(SearchViewTest, TheTextGoesAsTypedAndNeverAsAPattern) {
    runTask(lib->vodDb().replaceSourceVod(
        {film(u"d1"_s, u"100%_ Proof"_s, u"a"_s), film(u"d2"_s, u"1000 Proof"_s, u"a"_s),
         film(u"d3"_s, u"100 Proofs"_s, u"a"_s), film(u"d4"_s, u"Война и мир"_s, u"a"_s),
         film(u"d5"_s, u"Hello World"_s, u"a"_s), film(u"d6"_s, u"2100 Proof"_s, u"a"_s)},
        u"a"_s));
    runTask(lib->vod().enableVodDb(u"test"_s));
    const struct {
        QString query;
        QStringList titles;
    } cases[] = {
        // The signs are no wildcards: the word 100 and words starting with it, nothing inside one.
        {u"100%_"_s, {u"100 Proofs"_s, u"100%_ Proof"_s, u"1000 Proof"_s}},
        {u"война"_s, {u"Война и мир"_s}},
        {u"мир"_s, {u"Война и мир"_s}},
        {u"!!!"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        search(c.query);
        QStringList shown = titles();
        // Both sides are compared in sorted order, so a new case must list its expected titles by
        // character code: the space in "100 Proofs" comes before the percent sign, and that before
        // the digit in "1000".
        shown.sort();
        EXPECT_EQ(shown, c.titles);
    }
}

// The steps build on each other. The catalogue starts empty and is then filled, and each search
// uses a text that differs from the one before.
TEST_F(SearchViewTest, StatusAndEmptyMessagesFollowTheirRuleOrder) {
    // A catalogue with no titles and a source: the hint to open the catalogue.
    search(u"zzz"_s);
    EXPECT_EQ(view->emptyMessage(), u"No matches yet.\nOpen Catalog or Sync a source to cache titles."_s);
    // One cached title is enough to replace the hint with the plain "No matches", even though it
    // doesn't match the text.
    hold({film(u"m1"_s, u"The Matrix"_s, u"a"_s)});
    search(u"zzzz"_s);
    EXPECT_EQ(view->emptyMessage(), u"No matches"_s);
    // A source syncing: named in both lines.
    lib->syncingSourceIds().insert(u"a"_s);
    search(u"matrix"_s);
    EXPECT_EQ(view->statusLine(), u"1 results · Alpha still syncing…"_s);
    search(u"nope"_s);
    EXPECT_EQ(view->emptyMessage(), u"0 results · Alpha still syncing…"_s);
    // The syncing line takes precedence over "No matches", so the set must be emptied before the
    // next step can expect that message.
    lib->syncingSourceIds().clear();
    // A kind with nothing while other kinds have hits.
    search(u"matrix"_s);
    // Choosing a kind filters the hits already found: the count is checked at once, with no timer
    // advanced and no loop run. The status line counts the chosen kind, not the whole result.
    view->chooseKind(static_cast<int>(SearchView::Kind::series));
    EXPECT_EQ(view->results()->count(), 0);
    EXPECT_EQ(view->emptyMessage(), u"No matches"_s);
    EXPECT_EQ(view->statusLine(), u"0 results"_s);
}

// Without a query the chips show bare names. With one, each carries its count, zeros included, and
// a film counts under both All and Movies.
TEST_F(SearchViewTest, KindChipsCountOnlyWhileThereIsAQuery) {
    hold({film(u"m1"_s, u"The Matrix"_s, u"a"_s)});
    auto labels = [this] {
        QStringList out;
        for (const QVariant& v : view->kindChips())
            out.append(v.toMap().value(u"label"_s).toString());
        return out;
    };
    EXPECT_EQ(labels(), (QStringList{u"All"_s, u"Live"_s, u"Movies"_s, u"Series"_s, u"Guide"_s}));
    search(u"matrix"_s);
    EXPECT_EQ(labels(), (QStringList{u"All 1"_s, u"Live 0"_s, u"Movies 1"_s, u"Series 0"_s, u"Guide 0"_s}));
}

// The same title from several sources makes one row. A single source shows no dots, two show two,
// and six show four dots and "+2" for the rest.
TEST_F(SearchViewTest, AFamilyFromSeveralSourcesShowsDots) {
    const QString names[] = {u"S1"_s, u"S2"_s, u"S3"_s, u"S4"_s, u"S5"_s, u"S6"_s};
    QList<IptvSource> sources;
    for (int i = 0; i < 6; ++i)
        sources.append(sourceOf(u"j%1"_s.arg(i), T::jellyfin, names[i]));
    setSources(sources);
    const struct {
        int sources;
        int dots;
        QString more;
    } cases[] = {{1, 0, {}}, {2, 2, {}}, {6, 4, u"+2"_s}};
    int round = 0;
    // The cases go from few sources to many. Hits kept from an earlier round belong to sources the
    // next round uses too, so they can't add to its dots.
    for (const auto& c : cases) {
        remote->hits.clear();
        for (int i = 0; i < c.sources; ++i)
            remote->hits.insert(u"j%1"_s.arg(i),
                                {film(u"f%1-%2"_s.arg(round).arg(i), u"Heat (1995)"_s, u"j%1"_s.arg(i))});
        // The trailing space comes and goes so that each round sets a text different from the
        // last, while the words searched for stay the same.
        search(round % 2 ? u"heat"_s : u"heat "_s);
        ++round;
        ASSERT_EQ(view->results()->count(), 1) << c.sources;
        const QModelIndex row = view->results()->index(0);
        EXPECT_EQ(row.data(SearchResultsModel::DotColorsRole).toStringList().size(), c.dots) << c.sources;
        EXPECT_EQ(row.data(SearchResultsModel::DotsMoreRole).toString(), c.more) << c.sources;
    }
    // Reads the row left by the last case: the label names all six sources, including the two that
    // have no dot.
    EXPECT_EQ(view->results()->index(0).data(SearchResultsModel::DotsLabelRole).toString(),
              u"S1, S2, S3, S4, S5, S6"_s);
}

// A film opens its title page, a series the series page, and a local file goes straight to the
// player. The scripted server returns all three, so what differs between the rows is the item's
// own kind and origin.
TEST_F(SearchViewTest, HitsOpenWhereTheyBelong) {
    setSources({sourceOf(u"j"_s, T::jellyfin, u"Jelly"_s)});
    MediaItem::Data show = film(u"s1"_s, u"Dark"_s, u"j"_s).data();
    show.kind = MediaKind::series;
    MediaItem::Data file = film(u"l1"_s, u"Dark home video"_s, {}).data();
    file.kind = MediaKind::local;
    file.origin = MediaOrigin::localFile;
    remote->hits.insert(u"j"_s, {MediaItem(show), film(u"f1"_s, u"Dark Waters"_s, u"j"_s), MediaItem(file)});
    search(u"dark"_s);
    ASSERT_EQ(view->results()->count(), 3);
    QStringList opened;
    for (int i = 0; i < 3; ++i) {
        router.pushes.clear();
        view->activate(i);
        settle();
        ASSERT_EQ(router.pushes.size(), 1);
        opened.append(view->results()->rowAt(i)->title + u" → "_s + router.pushes[0]);
    }
    // Row order is not under test. After "Dark " the sort puts "W" before "h", and the arrow after
    // both, which gives the expected order.
    opened.sort();
    EXPECT_EQ(opened,
              (QStringList{u"Dark Waters → /title"_s, u"Dark home video → /player"_s, u"Dark → /series"_s}));
}

// A guide hit is a live channel item with the programme's times in its tags, in milliseconds,
// hence the division of the microseconds by 1000.
MediaItem guideHit(const QString& id, const QString& title, DateTime start, DateTime end, bool catchup) {
    QStringList tags{u"epg"_s, u"epg-start:%1"_s.arg(start.micros() / 1000),
                     u"epg-end:%1"_s.arg(end.micros() / 1000)};
    if (catchup) tags.append(u"epg-catchup"_s);
    MediaItem::Data d =
        itemOf(id, MediaOrigin::iptvXtream, u"a"_s, u"http://127.0.0.1:9/live/u/p/7.ts"_s).data();
    d.title = title;
    d.kind = MediaKind::live;
    d.streamId = u"7"_s;
    // The same for each hit, so the catch-up tag alone separates the ended programme that can be
    // replayed from the one that can't.
    d.catchupDays = 3;
    d.tags = tags;
    return MediaItem(std::move(d));
}

// Catch-up needs both a programme that has ended and the catch-up tag: the future hit has the tag
// but not the end, the last one the end but not the tag. The hits arrive from server "j" but carry
// source "a".
TEST_F(SearchViewTest, GuideHitsOpenTheirCatchUpOnlyWhenItCanPlay) {
    setSources({sourceOf(u"a"_s, T::xtream, u"Alpha"_s,
                         {.serverUrl = u"http://127.0.0.1:9"_s, .username = u"u"_s, .password = u"p"_s}),
                sourceOf(u"j"_s, T::jellyfin, u"Jelly"_s)});
    // The times are set relative to the fixture's clock, so "ended" and "future" don't depend on
    // the real date.
    const DateTime now = clock.now();
    // Each case has its own word: a server's hits are kept, so an earlier case's hit would
    // also answer a shared one.
    const struct {
        const char* name;
        MediaItem hit;
        QString query;
        bool catchupItem;
    } cases[] = {
        {"ended with catch-up",
         guideHit(u"g1"_s, u"Match Ended"_s, now.addSeconds(-7200), now.addSeconds(-3600), true), u"ended"_s,
         true},
        {"future", guideHit(u"g2"_s, u"Match Later"_s, now.addSeconds(3600), now.addSeconds(7200), true),
         u"later"_s, false},
        {"ended without catch-up",
         guideHit(u"g3"_s, u"Match Gone"_s, now.addSeconds(-7200), now.addSeconds(-3600), false), u"gone"_s,
         false},
    };
    for (const auto& c : cases) {
        remote->hits.insert(u"j"_s, {c.hit});
        search(c.query);
        ASSERT_EQ(view->results()->count(), 1) << c.name;
        router.pushes.clear();
        router.extras.clear();
        view->activate(0);
        ASSERT_TRUE(settleUntil([this] { return !router.pushes.isEmpty(); })) << c.name;
        EXPECT_EQ(router.pushes, QStringList{u"/player"_s}) << c.name;
        // All three cases open the player, so only the extra tells them apart. The check is on raw
        // JSON text and relies on there being no space after the colon.
        EXPECT_EQ(router.extras[0].contains(uR"("kind":"catchup")"_s), c.catchupItem)
            << c.name << " " << router.extras[0].toStdString();
    }
}

// Each round adds a title named after its own delay, so the rounds can't be mistaken for each
// other. The plain round must run first, because the prefetching mark is not removed again.
TEST_F(SearchViewTest, ACatalogueChangeRefreshesTheLocalHitsLaterWhilePrefetching) {
    setSources({sourceOf(u"a"_s, T::xtream, u"Alpha"_s), sourceOf(u"j"_s, T::jellyfin, u"Jelly"_s)});
    remote->hits.insert(u"j"_s, {film(u"r1"_s, u"Remote Heat"_s, u"j"_s)});
    hold({film(u"m1"_s, u"Heat"_s, u"a"_s)});
    search(u"heat"_s);
    ASSERT_EQ(view->results()->count(), 2);
    // Forgets the request of the first search, so the check at the end covers the refreshes alone.
    remote->asked.clear();
    for (const bool prefetching : {false, true}) {
        const milliseconds delay =
            prefetching ? SearchView::kVodRefreshWhilePrefetching : SearchView::kVodRefresh;
        if (prefetching) lib->vodFetchSourceIds().insert(u"a"_s);
        const QString added = u"Heat %1"_s.arg(delay.count());
        hold({film(u"m1"_s, u"Heat"_s, u"a"_s), film(u"m%1"_s.arg(int(delay.count())), added, u"a"_s)});
        lib->vod().store().touchVodCache();
        lib->vod().store().bumpVodRevisions(false);
        // The view must have taken in the change and started its delay before the clock moves, or
        // the boundary below would be measured from the wrong moment.
        settle();
        timers.advance(delay - milliseconds(1));
        settle();
        EXPECT_FALSE(titles().contains(added)) << prefetching;
        timers.advance(milliseconds(1));
        ASSERT_TRUE(settleUntil([&] { return titles().contains(added); })) << prefetching;
        // The server's hit must survive a refresh that doesn't ask the server again.
        EXPECT_TRUE(titles().contains(u"Remote Heat"_s)) << prefetching;
    }
    // Only the local half ran again.
    EXPECT_TRUE(remote->asked.isEmpty());
}

} // namespace
} // namespace zelv::test
