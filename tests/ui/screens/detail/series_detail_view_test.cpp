// The series page's state over a library of its own with a scripted catalogue: custom-catalogue
// episodes looked up ahead of the user (the cold wait and its one page, the warm batches), a play
// that stops the cold wait, the version and quality sheet, the episode actions, and the soft
// refresh of details 30 minutes old.

#include "library/core/library_test_env.h"
#include "library/details/details_cache.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/history/history_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "services/downloads/download_manager.h"
#include "ui/screens/detail/series_detail_view.h"
#include "ui/widgets/app_messenger.h"

#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_clock.h"
#include <QDeadlineTimer>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;
using std::chrono::minutes;

class RecordingRouter final : public RouterPort {
public:
    void push(const QString& location, const QVariant& extra) override {
        pushes.append(location);
        extras.append(extra.toString());
    }
    void go(const QString& location) override { pushes.append(location); }
    bool canPop() const override { return true; }
    void pop() override {}
    QString currentPath() const override { return {}; }
    QStringList pushes;
    QStringList extras;
};

// Answers item and episode-page requests from what the test set, and records them.
class ScriptedCatalog final : public CustomCatalogClient {
public:
    // The root, parse, browse and search answers are empty and leave no record. The tests here
    // count only item lookups and episode pages.
    QCoro::Task<CustomCatalogParseResult> fetchRoot(QString, std::optional<QString>, HttpHeaders,
                                                    CatalogClientProfile, QString) override {
        co_return CustomCatalogParseResult{};
    }
    CustomCatalogParseResult parse(QString, std::optional<QString>, CatalogClientProfile, QString) override {
        return {};
    }
    QCoro::Task<CustomCatalogParseResult> parseCatalogBodyInIsolate(QByteArray, std::optional<QString>,
                                                                    CatalogClientProfile, QString) override {
        co_return CustomCatalogParseResult{};
    }
    QCoro::Task<CustomCatalogPage> browse(QString, HttpHeaders, int, std::optional<QString>, QString,
                                          int) override {
        co_return CustomCatalogPage{};
    }
    QCoro::Task<CustomCatalogPage> search(QString, HttpHeaders, int, std::optional<QString>, QString,
                                          QString) override {
        co_return CustomCatalogPage{};
    }
    // Whatever id is asked for is answered with an item built from it: "s1e2" gives the title
    // "Resolved s1e2" and an address ending in "s1e2.mp4". A test can therefore tell from a pushed
    // address which lookup it came from. Repeated requests are recorded each time, in order.
    QCoro::Task<std::optional<CustomCatalogItemResult>> fetchItem(QString, HttpHeaders, QString itemId,
                                                                  std::optional<QString>, QString) override {
        itemRequests.append(itemId);
        CustomCatalogItemResult r;
        MediaItem::Data d;
        d.id = itemId;
        d.title = u"Resolved "_s + itemId;
        d.playUrl = u"http://127.0.0.1:9/"_s + itemId + u".mp4"_s;
        d.origin = MediaOrigin::customCatalog;
        d.sourceId = u"cat"_s;
        r.item = MediaItem(std::move(d));
        r.items = {r.item};
        co_return r;
    }
    // The query is recorded but the page is always empty, so a view that asks for a page still has
    // no address for its episodes and has to look up the one it needs by itself.
    QCoro::Task<QList<SeriesSeasonDetails>> fetchEpisodes(QString, HttpHeaders, QString,
                                                          std::optional<QString>,
                                                          CatalogEpisodesQuery query) override {
        pages.append(query);
        co_return QList<SeriesSeasonDetails>{};
    }

    QStringList itemRequests;
    QList<CatalogEpisodesQuery> pages;
};

// Without an address the row has no variants either, which makes it an episode that needs a
// lookup. With one it gets a single "default" variant. The variant copies the address before it is
// moved into playUrl, so the two steps must keep this order. Ids are unpadded, such as "s1e2", and
// the tests name cards by them.
SeriesEpisodeDetails row(int64_t season, int64_t number, std::optional<QString> url = {}) {
    QList<EpisodePlayVariant> variants;
    if (url)
        variants.append(EpisodePlayVariant({.id = u"default"_s, .label = u"Default"_s, .playUrl = *url}));
    return SeriesEpisodeDetails({.id = u"s%1e%2"_s.arg(season).arg(number),
                                 .episodeNumber = number,
                                 .seasonNumber = season,
                                 .title = u"Chapter %1"_s.arg(number),
                                 .playUrl = std::move(url),
                                 .playVariants = std::move(variants)});
}

// Episodes are numbered from 1. The address depends on the episode number alone, so the first
// episodes of seasons 1 and 2 are both "1.mp4"; tests tell them apart by id or season number, not
// by address.
SeriesSeasonDetails season(int64_t n, int episodes, bool playable = false) {
    QList<SeriesEpisodeDetails> rows;
    for (int i = 1; i <= episodes; ++i)
        rows.append(row(
            n, i, playable ? std::optional<QString>(u"http://127.0.0.1:9/%1.mp4"_s.arg(i)) : std::nullopt));
    return SeriesSeasonDetails({.seasonNumber = n, .name = u"Season %1"_s.arg(n), .episodes = rows});
}

class SeriesDetailViewTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        // The clock is switched to the fake timers before any view exists, so the waits a view
        // starts run on timers and move only when a test advances them.
        UiClock::instance().useTimerSource(&timers);
        makeFreshLibrary();
    }
    // A library of its own: what one case resolved makes the source warm for the next.
    void makeFreshLibrary() {
        // The view goes before the library it points to. On the first call, from SetUp, there is
        // no library yet, hence the check. The request logs are cleared after the old library is
        // disposed, so the next case starts counting from zero.
        view.reset();
        if (lib) runTask(lib->dispose());
        catalog->itemRequests.clear();
        catalog->pages.clear();
        LibraryProviderOptions o = options();
        // Every library of a test gets the same scripted catalogue, and the fixture keeps a shared
        // pointer to it. The tests can thus read the requests directly, whichever library made
        // them.
        o.customCatalogs = catalog;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        lib->sources().setSources({sourceOf(u"cat"_s, IptvSourceType::custom, u"Cat"_s,
                                            {.playlistUrl = u"http://127.0.0.1:9/c.json"_s}),
                                   sourceOf(u"jf"_s, IptvSourceType::jellyfin, u"Server"_s)});
        lib->sources().markSourceListLoaded();
    }
    void TearDown() override {
        view.reset();
        runTask(lib->dispose());
        lib.reset();
        // UiClock is one shared object and was given a pointer to this environment's timers, so it
        // has to let go of them before the environment is torn down.
        UiClock::instance().useTimerSource(nullptr);
        LibraryTestEnv::TearDown();
    }

    // The ids play different parts: "show" is what episodes and history name as their series and
    // what a refresh asks the catalogue for, while "d-show" is the key of the cached details and
    // has to match the one in cacheSeries.
    static MediaItem seriesItem(MediaOrigin origin = MediaOrigin::customCatalog, QString source = u"cat"_s) {
        MediaItem::Data d;
        d.id = u"show"_s;
        d.title = u"The Show"_s;
        d.kind = MediaKind::series;
        d.origin = origin;
        d.sourceId = std::move(source);
        d.streamId = u"show"_s;
        d.detailsId = u"d-show"_s;
        return MediaItem(std::move(d));
    }
    // The catalogue's record of the series, cached age ago.
    void cacheSeries(QList<SeriesSeasonDetails> seasons, Duration age = {}) {
        // The whole map is read, extended and set back, so records already cached stay. The age is
        // subtracted from the fake clock in microseconds: minutes(30) puts updatedAt 1,800,000,000
        // microseconds in the past. The default age of zero makes the record fresh, so no refresh
        // is due.
        QMap<QString, MediaDetails> cache = lib->details().cache().detailsCache();
        cache.insert(u"d-show"_s, MediaDetails({.id = u"d-show"_s,
                                                .title = u"The Show"_s,
                                                .seasons = std::move(seasons),
                                                .updatedAt = clock.now().addMicros(-age.count())}));
        lib->details().cache().setDetailsCache(std::move(cache));
    }
    // Details, history and the warm mark have to be in place before this call, as the view works
    // from them when it opens. Settling does not move the clock, so on return a cold wait has only
    // just begun, with its full second ahead.
    void open(const MediaItem& item = seriesItem()) {
        view = std::make_unique<SeriesDetailView>();
        view->setRouter(&router);
        view->setItem(item);
        view->setLibrary(lib.get());
        settle();
    }
    void pumpOnce() {
        QCoreApplication::processEvents();
        timers.runDue();
        scheduler.presentFrame();
        scheduler.fireTimers();
        scheduler.runIdle();
    }
    void settle() {
        for (int i = 0; i < 30; ++i)
            pumpOnce();
    }
    // The clock is moved first and the loop turned afterwards, so what became due runs within this
    // call and a test can check its effect on the next line.
    void advance(milliseconds ms) {
        timers.advance(ms);
        settle();
    }
    // Turns the loop without moving the clock until the condition holds: an answer goes into the
    // catalogue through the catalogue's worker thread. The deadline only ends a run that went wrong.
    bool waitForWorkers(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pumpOnce();
        }
        return done();
    }
    // Turns the loop, moving the fake clock on by 50 ms between turns (the message bar's exit
    // runs on it), until the condition holds; the deadline only ends a run that went wrong.
    bool spinUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            advance(milliseconds(50));
        }
        return done();
    }
    // The search covers the series' full details, not the list of cards, so it also finds episodes
    // a filter hides. It needs an open view with its details loaded. A missing episode fails the
    // test and yields an empty value.
    SeriesEpisode episode(int64_t s, int64_t n) const {
        for (const SeriesSeason& season : view->info()->seasons())
            for (const SeriesEpisode& e : season.episodes())
                if (e.seasonNumber() == s && e.episodeNumber() == n) return e;
        ADD_FAILURE() << "no episode " << s << "x" << n;
        return {};
    }
    // An id without a card counts as not busy.
    bool cardBusy(const QString& id) const {
        const int row = view->episodes()->rowOf(id);
        return row >= 0 && view->episodes()->cardAt(row)->busy;
    }

    std::shared_ptr<ScriptedCatalog> catalog = std::make_shared<ScriptedCatalog>();
    std::unique_ptr<LibraryProvider> lib;
    RecordingRouter router;
    std::unique_ptr<SeriesDetailView> view;
};

TEST_F(SeriesDetailViewTest, AColdSeasonWaitsOneSecondThenAsksForOnePage) {
    // Up to 24 episodes are asked for as one page from the start. With 25 the page shrinks to 12
    // and starts near the episode to resume: episode 21 is at position 20 counted from zero, which
    // is the offset expected.
    const struct {
        const char* name;
        int episodes;
        // The episode the series resumes at (0: none, the first is the focus).
        int resumeAt;
        int limit;
        int offset;
    } cases[] = {
        {"24 episodes in one page", 24, 0, 24, 0},
        {"25 episodes: 12 around the resume target", 25, 21, 12, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeFreshLibrary();
        cacheSeries({season(1, c.episodes)});
        if (c.resumeAt > 0) {
            MediaItem::Data d;
            d.id = u"s1e%1"_s.arg(c.resumeAt);
            d.title = u"Chapter"_s;
            d.kind = MediaKind::vod;
            d.origin = MediaOrigin::customCatalog;
            d.sourceId = u"cat"_s;
            d.seriesId = u"show"_s;
            d.seasonNumber = 1;
            d.episodeNumber = c.resumeAt;
            // The progress is stored before the page opens, so the view finds this episode as its
            // resume target. The series id and the season and episode numbers tie the history
            // entry to the series; 0.3 means it was started and not finished.
            runTask(lib->history().recordProgress(MediaItem(std::move(d)), 0.3));
        }
        open();
        ASSERT_EQ(view->episodes()->count(), c.episodes);
        const QString focus = u"s1e%1"_s.arg(c.resumeAt > 0 ? c.resumeAt : 1);
        EXPECT_TRUE(view->coldDelayActive());
        EXPECT_EQ(view->coldFocusEpisodeId(), focus);
        EXPECT_TRUE(cardBusy(focus)) << "the focus card shows that it is being looked up";
        // Opening took no time on the fake clock, so 999 ms is the last moment without a request
        // and one more completes the second. Together the two steps pin the wait to exactly 1000
        // ms.
        advance(milliseconds(999));
        EXPECT_TRUE(catalog->pages.isEmpty()) << "quick navigation passes without requests";
        advance(milliseconds(1));
        ASSERT_EQ(catalog->pages.size(), 1);
        EXPECT_TRUE(catalog->pages[0].resolve);
        EXPECT_EQ(catalog->pages[0].season, 1);
        EXPECT_EQ(catalog->pages[0].limit, c.limit);
        EXPECT_EQ(catalog->pages[0].offset, c.offset);
        // The page gave nothing, so the focus episode is looked up on its own; then the mark goes.
        EXPECT_TRUE(waitForWorkers([&] { return !view->coldDelayActive(); }));
        // The last request is read through value, which returns an empty string for an index out
        // of range. If nothing was looked up, size() - 1 is -1 and the comparison fails cleanly
        // instead of reading outside the list.
        EXPECT_EQ(catalog->itemRequests.value(catalog->itemRequests.size() - 1), focus);
    }
}

TEST_F(SeriesDetailViewTest, PlayingWithinTheFirstSecondAsksForNoPage) {
    cacheSeries({season(1, 3)});
    open();
    ASSERT_TRUE(view->coldDelayActive());
    // The coroutine runs at once up to its first suspension, so the cold wait has already been
    // called off when the call returns. The task is kept and finished only after the clock has
    // moved.
    QCoro::Task<> play = view->playEpisode(episode(1, 2));
    EXPECT_FALSE(view->coldDelayActive()) << "the mark goes at once";
    // 1500 ms goes past the point where the cold wait would have ended, so an empty page list
    // shows that it was cancelled and not merely still running.
    advance(milliseconds(1500));
    runTask(std::move(play));
    EXPECT_TRUE(catalog->pages.isEmpty());
    EXPECT_EQ(catalog->itemRequests, QStringList{u"s1e2"_s}) << "the play path alone looks it up";
    EXPECT_EQ(router.pushes, QStringList{u"/player"_s});
    EXPECT_TRUE(router.extras[0].contains(u"s1e2.mp4"_s)) << router.extras[0].toStdString();
}

TEST_F(SeriesDetailViewTest, NoWaitNoMarkAndNoRequestWhenNothingNeedsALookup) {
    const struct {
        const char* name;
        bool playable;
        bool leaveAtOnce;
    } cases[] = {
        {"every episode playable", true, false},
        {"the page closed during the wait", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeFreshLibrary();
        cacheSeries({season(1, 4, c.playable)});
        open();
        EXPECT_EQ(view->coldDelayActive(), !c.playable);
        // The view is destroyed with its wait still pending. Advancing 3000 ms would then fire any
        // timer it left behind, and a request from it would show in the logs.
        if (c.leaveAtOnce) view.reset();
        advance(milliseconds(3000));
        EXPECT_TRUE(catalog->pages.isEmpty());
        EXPECT_TRUE(catalog->itemRequests.isEmpty());
        if (view) {
            for (int i = 0; i < view->episodes()->count(); ++i)
                EXPECT_FALSE(view->episodes()->cardAt(i)->busy);
        }
        view.reset();
    }
}

TEST_F(SeriesDetailViewTest, AWarmSeriesResolvesTheCardsBuiltInBatchesQueuedOnce) {
    cacheSeries({season(1, 9)});
    // The mark has to be set before the page opens; otherwise the series is cold and the page
    // would start with the one-second wait instead of queueing lookups for its cards.
    lib->details().episodes().markCustomCatalogSeriesWarm(seriesItem());
    open();
    EXPECT_FALSE(view->coldDelayActive());
    // The first six are queued before they are scrolled to.
    EXPECT_EQ(view->prefetchingIds().size(), 6);
    EXPECT_TRUE(cardBusy(u"s1e1"_s));
    EXPECT_FALSE(cardBusy(u"s1e7"_s));
    advance(milliseconds(100));
    EXPECT_TRUE(waitForWorkers([&] { return view->prefetchingIds().isEmpty(); }));
    EXPECT_EQ(catalog->itemRequests.size(), 6);
    EXPECT_FALSE(cardBusy(u"s1e1"_s));

    // Scrolling builds the next cards: each is queued once, one batch 100 ms after the last.
    view->episodeCardBuilt(u"s1e7"_s);
    // Each newly queued card restarts the 100 ms. The seventh comes at 0 and the eighth at 60, so
    // nothing is sent at 159 and both go together at 160. A delay not restarted would have sent
    // the seventh alone at 100.
    advance(milliseconds(60));
    view->episodeCardBuilt(u"s1e8"_s);
    view->episodeCardBuilt(u"s1e7"_s);
    // The first episode was resolved in the opening batch, so building its card again queues
    // nothing. The repeated seventh is likewise already waiting, which leaves two new requests,
    // not four.
    view->episodeCardBuilt(u"s1e1"_s);
    advance(milliseconds(99));
    EXPECT_EQ(catalog->itemRequests.size(), 6);
    EXPECT_TRUE(cardBusy(u"s1e8"_s));
    advance(milliseconds(1));
    EXPECT_EQ(catalog->itemRequests.mid(6), (QStringList{u"s1e7"_s, u"s1e8"_s}));
    view->episodeCardBuilt(u"s1e8"_s);
    advance(milliseconds(500));
    EXPECT_EQ(catalog->itemRequests.size(), 8);
}

TEST_F(SeriesDetailViewTest, ASeriesOfAnotherOriginNeverLooksAhead) {
    // The source is still the custom catalogue and the episodes have no address, so the only thing
    // that differs from a cold series is the item's origin. That alone must turn the lookups off.
    const MediaItem show = seriesItem(MediaOrigin::iptvM3u, u"cat"_s);
    cacheSeries({season(1, 4)});
    open(show);
    // Long enough for both the one-second wait and the 100 ms batch delay to have passed, had
    // either been started.
    advance(milliseconds(3000));
    EXPECT_FALSE(view->coldDelayActive());
    EXPECT_TRUE(view->prefetchingIds().isEmpty());
    EXPECT_TRUE(catalog->pages.isEmpty());
    EXPECT_TRUE(catalog->itemRequests.isEmpty());
}

TEST_F(SeriesDetailViewTest, PickingTheDataSaverQualityMakesItTheDefaultAndPlays) {
    MediaItem::Data d = seriesItem(MediaOrigin::jellyfin, u"jf"_s).data();
    d.serverItemId = u"srv-show"_s;
    const MediaItem show(d);
    cacheSeries({season(1, 2)});
    open(show);
    QString heading;
    QVariantList rows;
    QObject::connect(view.get(), &SeriesDetailView::sheetRequested,
                     [&](const QString& h, const QVariantList& r) {
                         heading = h;
                         rows = r;
                     });
    const SeriesEpisode ep(SeriesEpisode::Data{.id = u"e1"_s, .episodeNumber = 1, .seasonNumber = 1});
    // The second argument asks for the sheet even though the episode could be played straight
    // away. The play stays suspended until sheetClosed hands it a row, so the task is kept and run
    // to its end afterwards.
    QCoro::Task<> play = view->playEpisode(ep, true);
    ASSERT_TRUE(view->sheetOpen());
    EXPECT_EQ(heading, u"Quality · S01E01"_s);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[4].toMap().value(u"title"_s).toString().startsWith(u"Data saver (360p)"_s))
        << rows[4].toMap().value(u"title"_s).toString().toStdString();
    EXPECT_TRUE(rows[0].toMap().value(u"checked"_s).toBool()) << "the preferred quality is ticked";
    view->sheetClosed(4);
    settle();
    runTask(std::move(play));
    EXPECT_EQ(lib->mediaServerStreamQuality(), MediaServerStreamQuality::dataSaver);
    // The choice is remembered as a quality setting, not as an address: the same episode now
    // prefers the variant whose id names that quality.
    EXPECT_EQ(lib->details().episodes().preferredEpisodeVariant(ep, show)->id(), u"msq-dataSaver"_s);
    // The media-server item has no address of its own, only its server id: the player opens.
    ASSERT_EQ(router.pushes, QStringList{u"/player"_s});
    EXPECT_TRUE(router.extras[0].contains(uR"("serverItemId":"e1")"_s)) << router.extras[0].toStdString();

    // A dismissed sheet plays nothing and remembers nothing.
    router.pushes.clear();
    QCoro::Task<> again = view->playEpisode(ep, true);
    // An index of -1 means dismissed. The waiting play still has to finish, which runTask checks,
    // but without navigating; the pushes were cleared above so that the first play's "/player"
    // cannot hide a second one.
    view->sheetClosed(-1);
    settle();
    runTask(std::move(again));
    EXPECT_TRUE(router.pushes.isEmpty());
    EXPECT_EQ(lib->mediaServerStreamQuality(), MediaServerStreamQuality::dataSaver);
}

TEST_F(SeriesDetailViewTest, TheActionsSheetMarksWatchedAndQueuesDownloads) {
    cacheSeries({season(1, 2, true)});
    open();
    // The screen builds the card it shows.
    view->episodeCardBuilt(episode(1, 1).id());
    QVariantList rows;
    QObject::connect(view.get(), &SeriesDetailView::sheetRequested,
                     [&](const QString&, const QVariantList& r) { rows = r; });
    // Choices are made by row index, so the order checked below is what gives the later calls
    // their meaning: 0 marks watched, 1 marks unwatched and 5 queues the entire series. Closing
    // the sheet ends it, so it is opened again before each choice.
    view->episodeActionsAt(0);
    settle();
    ASSERT_EQ(rows.size(), 6);
    QStringList titles;
    QList<bool> enabled;
    for (const QVariant& r : rows) {
        titles.append(r.toMap().value(u"title"_s).toString());
        enabled.append(r.toMap().value(u"enabled"_s).toBool());
    }
    EXPECT_EQ(titles, (QStringList{u"Mark as watched"_s, u"Mark as unwatched"_s, u"Download this episode"_s,
                                   u"Download next 2"_s, u"Download remaining in season"_s,
                                   u"Download entire series"_s}));
    EXPECT_EQ(enabled, (QList<bool>{true, true, true, true, true, true}));
    view->sheetClosed(0);
    settle();
    EXPECT_TRUE(view->episodes()->cardAt(0)->watched);
    EXPECT_EQ(view->episodes()->cardAt(0)->meta, u"Episode 1 · Watched"_s);

    view->episodeActionsAt(0);
    settle();
    view->sheetClosed(1);
    settle();
    EXPECT_FALSE(view->episodes()->cardAt(0)->watched);

    // "Download entire series" queues both episodes and says so.
    DownloadNetworkSettings::install({.allowLoopbackHosts = true});
    view->episodeActionsAt(0);
    settle();
    view->sheetClosed(5);
    ASSERT_TRUE(spinUntil([&] { return AppMessenger::instance().text() == u"Queued 2 downloads"_s; }));
    EXPECT_EQ(lib->downloadManager().tasks().size(), 2);
    DownloadNetworkSettings::restoreDefaults();

    // The bare item the marks fall back to.
    const MediaItem bare = SeriesDetailView::bareEpisodeItem(episode(1, 2), seriesItem());
    EXPECT_EQ(bare.subtitle(), u"The Show · S01E02"_s);
    EXPECT_EQ(bare.seriesId(), u"show"_s);
    EXPECT_FALSE(bare.serverItemId());
    EXPECT_EQ(SeriesDetailView::bareEpisodeItem(episode(1, 2), seriesItem(MediaOrigin::plex, u"jf"_s))
                  .serverItemId(),
              u"s1e2"_s);
}

// A card the screen has not built carries only what sets its size: its history, versions and
// download button are worked out when the screen builds it, for it alone, and stay after.
TEST_F(SeriesDetailViewTest, ACardStaysLightUntilTheScreenBuildsIt) {
    cacheSeries({season(1, 2, true)});
    open();
    // The episode is marked watched before its card is built, so the history already knows it
    // while the card does not show it yet. That difference is what the checks on the light card
    // look at.
    view->episodeActionsAt(0);
    settle();
    view->sheetClosed(0); // watched
    settle();
    ASSERT_EQ(view->episodes()->count(), 2);
    // A copy, not a pointer: the model's own card changes when it is built, and the light form is
    // needed later to compare title, plot and resume target.
    const EpisodeCard light = *view->episodes()->cardAt(0);
    EXPECT_FALSE(light.built);
    EXPECT_FALSE(light.watched);
    EXPECT_EQ(light.meta, u"Episode 1"_s);
    EXPECT_TRUE(light.downloadButton.isEmpty());
    EXPECT_FALSE(view->episodes()->data(view->episodes()->index(0), EpisodeListModel::BuiltRole).toBool());

    view->episodeCardBuilt(episode(1, 1).id());
    const EpisodeCard* built = view->episodes()->cardAt(0);
    EXPECT_TRUE(built->built);
    EXPECT_TRUE(built->watched);
    EXPECT_EQ(built->meta, u"Episode 1 · Watched"_s);
    EXPECT_EQ(built->status, u"download"_s);
    EXPECT_FALSE(built->downloadButton.isEmpty());
    // What gives the card its size is the same in both forms.
    EXPECT_EQ(built->title, light.title);
    EXPECT_EQ(built->plot, light.plot);
    EXPECT_EQ(built->resumeTarget, light.resumeTarget);
    // The other card is untouched, and a rebuild keeps the built one whole.
    EXPECT_FALSE(view->episodes()->cardAt(1)->built);
    // Marking the episode unwatched changes the history and makes the view work out its cards
    // again. The first card must come out of that still built, with the new mark, and the second
    // must not become built on the way.
    view->episodeActionsAt(0);
    settle();
    view->sheetClosed(1); // unwatched
    settle();
    EXPECT_TRUE(view->episodes()->cardAt(0)->built);
    EXPECT_FALSE(view->episodes()->cardAt(0)->watched);
    EXPECT_FALSE(view->episodes()->cardAt(1)->built);
}

// A playable episode's card carries its download button in the icon form: pressed, the episode
// is queued with a word, and the card's button follows its task.
TEST_F(SeriesDetailViewTest, AnEpisodeCardsDownloadButtonQueuesTheEpisodeAndFollowsIt) {
    cacheSeries({season(1, 2, true)});
    open();
    view->episodeCardBuilt(episode(1, 1).id());
    // The second card is built too, because the last check reads its button, and a card not yet
    // built carries an empty one.
    view->episodeCardBuilt(episode(1, 2).id());
    const EpisodeCard* card = view->episodes()->cardAt(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->status, u"download"_s);
    // The key tells the form and the state of the button: "dl-icon-" at its start is the icon form
    // and "-none" at its end means the episode has no task.
    const QString key = card->downloadButton.value(u"key"_s).toString();
    EXPECT_TRUE(key.startsWith(u"dl-icon-"_s) && key.endsWith(u"-none"_s)) << key.toStdString();
    EXPECT_EQ(card->downloadButton.value(u"tooltip"_s).toString(), u"Download"_s);
    const QModelIndex first = view->episodes()->index(0);
    EXPECT_EQ(view->episodes()->data(first, EpisodeListModel::DownloadButtonRole).toMap(),
              card->downloadButton);

    DownloadNetworkSettings::install({.allowLoopbackHosts = true});
    // The messenger is shared between tests, so an old message with the same words could end the
    // wait below before this press had any effect.
    AppMessenger::instance().clearNow();
    view->downloadEpisodeAt(0);
    ASSERT_TRUE(spinUntil([&] { return AppMessenger::instance().text() == u"Download queued"_s; }));
    ASSERT_EQ(lib->downloadManager().tasks().size(), 1);
    ASSERT_TRUE(spinUntil([&] {
        // The card is fetched from the model on every turn, because the button follows the task
        // through updates of the list. Any ending other than "-none" will do: the test needs the
        // button to follow the task, not a particular outcome of the download.
        const EpisodeCard* now = view->episodes()->cardAt(0);
        return now && !now->downloadButton.value(u"key"_s).toString().endsWith(u"-none"_s);
    }));
    DownloadNetworkSettings::restoreDefaults();
    // The other episode has no task of its own.
    EXPECT_TRUE(view->episodes()->cardAt(1)->downloadButton.value(u"key"_s).toString().endsWith(u"-none"_s));
}

TEST_F(SeriesDetailViewTest, CatalogueDetailsThirtyMinutesOldAreRefreshedOnce) {
    const struct {
        const char* name;
        Duration age;
        int refreshes;
    } cases[] = {{"29 minutes", minutes(29), 0}, {"30 minutes", minutes(30), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeFreshLibrary();
        cacheSeries({season(1, 2, true)}, c.age);
        open();
        EXPECT_EQ(catalog->itemRequests.count(u"show"_s), c.refreshes);
        view.reset();
    }
}

} // namespace
} // namespace zelv::test

namespace zelv::test {
namespace {

// "Only downloaded" shows while episodes of the series are downloaded: on, the chips keep the
// seasons with a copy and the cards the episodes with one; the header's download still offers
// the season shown without the filter. The last copy gone, the chip goes and all show again.
TEST_F(SeriesDetailViewTest, OnlyDownloadedCutsTheSeasonsAndEpisodesToTheCopies) {
    cacheSeries({season(1, 3, true), season(2, 2, true)});
    open();
    EXPECT_FALSE(view->onlyDownloadedShown());
    const auto copyOf = [](int64_t s, int64_t e) {
        MediaItem::Data d;
        // The last digit is made from both numbers to keep ids distinct: season 2, episode 2 gives
        // 2 * 3 + 2 = 8. It must stay a single digit for the id to keep its length, which holds
        // for these two short seasons.
        d.id = u"dl-00000000-0000-4000-8000-00000000000%1"_s.arg(s * 3 + e);
        d.title = u"Episode %1"_s.arg(e);
        d.playUrl = u"/tmp/copy-%1-%2.mp4"_s.arg(s).arg(e);
        d.kind = MediaKind::local;
        d.origin = MediaOrigin::download;
        // The series id, the season and episode numbers and the source tie the copy to the episode
        // of this series. Its own id and address have nothing in common with the catalogue's.
        d.seriesId = u"show"_s;
        d.seasonNumber = s;
        d.episodeNumber = e;
        d.sourceId = u"cat"_s;
        return MediaItem(std::move(d));
    };
    // The copy is restored as a finished task, so no download runs. The library's listeners are
    // then told by hand, and that is what makes the view look at the tasks again.
    lib->downloadManager().restoreCompletedTasks({copyOf(2, 2)});
    lib->notifyListeners();
    settle();
    ASSERT_TRUE(view->onlyDownloadedShown());
    EXPECT_FALSE(view->onlyDownloaded());
    EXPECT_EQ(view->seasonChips().size(), 2);
    EXPECT_EQ(view->episodes()->rowCount(), 3) << "season 1, unfiltered";

    view->toggleOnlyDownloaded();
    settle();
    EXPECT_TRUE(view->onlyDownloaded());
    // Season 1 was shown but has no copy, so its chip goes and the selection moves to season 2, of
    // whose two episodes only the second remains.
    ASSERT_EQ(view->seasonChips().size(), 1);
    EXPECT_EQ(view->seasonChips().first().toMap().value(u"number"_s).toInt(), 2);
    EXPECT_TRUE(view->seasonChips().first().toMap().value(u"selected"_s).toBool());
    ASSERT_EQ(view->episodes()->rowCount(), 1);
    EXPECT_EQ(view->episodes()->cardAt(0)->id, episode(2, 2).id());
    // The header's download offers the season shown without the filter.
    QVariantList rows;
    QObject::connect(view.get(), &SeriesDetailView::sheetRequested,
                     [&](const QString&, const QVariantList& r) { rows = r; });
    view->openDownloadSheet();
    settle();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.at(0).toMap().value(u"title"_s).toString(), u"Download Season 1"_s);
    view->sheetClosed(-1);
    settle();

    // The copy deleted: no chip, every episode again, the flag still set.
    const QString taskId = lib->downloadManager().tasks().first().id;
    runTask(lib->downloadManager().remove(taskId));
    lib->notifyListeners();
    settle();
    EXPECT_FALSE(view->onlyDownloadedShown());
    // The flag outlives the chip but has no effect without copies: both seasons and all three
    // episodes of season 1 are back although it is still true.
    EXPECT_TRUE(view->onlyDownloaded());
    EXPECT_EQ(view->seasonChips().size(), 2);
    EXPECT_EQ(view->episodes()->rowCount(), 3);
}

TEST_F(SeriesDetailViewTest, TheHeadersDownloadOffersTheShownSeasonAndTheWholeSeries) {
    cacheSeries({season(1, 2, true), season(2, 1, true)});
    open();
    QVariantList rows;
    QObject::connect(view.get(), &SeriesDetailView::sheetRequested,
                     [&](const QString&, const QVariantList& r) { rows = r; });
    view->openDownloadSheet();
    settle();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).toMap().value(u"title"_s).toString(), u"Download Season 1"_s);
    EXPECT_EQ(rows.at(1).toMap().value(u"title"_s).toString(), u"Download entire series"_s);
    EXPECT_EQ(rows.at(1).toMap().value(u"subtitle"_s).toString(), u"Queue every episode for offline"_s);
    // The episodes are served on 127.0.0.1, which downloads refuse here: nothing is queued.
    view->sheetClosed(0);
    ASSERT_TRUE(spinUntil([&] { return AppMessenger::instance().text() == u"Nothing new to download"_s; }));
    EXPECT_TRUE(lib->downloadManager().tasks().isEmpty());
    // Allowed, the shown season alone is queued.
    DownloadNetworkSettings::install({.allowLoopbackHosts = true});
    view->openDownloadSheet();
    settle();
    view->sheetClosed(0);
    // The count tells the season from the series: season 1 has two episodes, and with season 2's
    // single one it would be 3. This text also differs from the previous message, so the wait
    // cannot end on the old one.
    ASSERT_TRUE(spinUntil([&] { return AppMessenger::instance().text() == u"Queued 2 downloads"_s; }));
    QStringList seasons;
    // A task without a season number would be listed as "0" and fail the comparison, so the check
    // also shows that the queued items carry their season.
    for (const DownloadTask& t : lib->downloadManager().tasks())
        seasons.append(QString::number(t.item.seasonNumber().value_or(0)));
    EXPECT_EQ(seasons, (QStringList{u"1"_s, u"1"_s}));
    DownloadNetworkSettings::restoreDefaults();
}

} // namespace
} // namespace zelv::test
