// The title and series pages' states over a library of their own: the details seed by
// richness, a superseded details load dropped, the variant list that does not flicker, the
// facts, durations, the trailer opened outside only for web addresses, resume labels, genres
// and years, and a hidden or missing series.

#include "library/core/library_test_env.h"
#include "library/downloads/library_downloads.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "services/downloads/download_manager.h"
#include "ui/screens/detail/series_detail_view.h"
#include "ui/screens/detail/title_detail_view.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/download/download_edition_picker.h"
#include "ui/widgets/router_port.h"

#include <QDesktopServices>
#include <QUrl>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::minutes;
using std::chrono::seconds;

// Both push and go append to pushes, but only push appends to extras, so the same index refers to
// the same call in both lists only as long as go was not used. The extra is kept as text, which
// lets a test look for a JSON fragment in it. currentPath is empty here, so a test judges
// navigation by the lists.
class RecordingRouter final : public RouterPort {
public:
    void push(const QString& location, const QVariant& extra) override {
        pushes.append(location);
        extras.append(extra.toString());
    }
    void go(const QString& location) override { pushes.append(location); }
    bool canPop() const override { return true; }
    void pop() override { ++pops; }
    QString currentPath() const override { return {}; }
    QStringList pushes;
    QStringList extras;
    int pops = 0;
};

// QDesktopServices calls the handler's slot by its name, given as the string "take". Renaming the
// slot or changing its QUrl parameter would still compile and break only at run time. Q_OBJECT in
// this source file is also why the .moc file is included at its end.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void take(const QUrl& url) { opened.append(url); }
};

// The kind and title are written after itemOf has merged extra, so a title passed in extra is
// lost: film(u"e1", {.title = "Heat (1995)"}) is still titled "Heat". A case that needs another
// title or kind takes data() from the result, changes it and builds a new MediaItem.
MediaItem film(const QString& id, MediaItem::Data extra = {}) {
    MediaItem::Data d = itemOf(id, MediaOrigin::iptvXtream, u"a"_s, {}, std::move(extra)).data();
    d.kind = MediaKind::vod;
    d.title = u"Heat"_s;
    return MediaItem(std::move(d));
}

QCoro::Task<std::optional<MediaDetails>> detailsNow(std::optional<MediaDetails> d) {
    co_return d;
}

// The gate and the answer are taken by value because the coroutine outlives the call: references
// to the caller's temporaries would dangle once it suspends at the gate. The test keeps its own
// Promise and completes it when the late answer should arrive.
QCoro::Task<std::optional<MediaDetails>> detailsAfter(Promise<> gate, std::optional<MediaDetails> d) {
    co_await gate;
    co_return d;
}

// An item with poster, backdrop and plot scores 7, and one with nothing but a TMDB id scores 8, so
// the id alone outweighs the three together. With tie and tmdb as variants, 8 beats 7 and "t" is
// the seed; with tie alone it is 7 against 7, and the opened item stays.
TEST(TitleDetailRules, TheRichestVariantSeedsTheDetails) {
    const MediaItem opened = film(u"o"_s, {.posterUrl = u"http://127.0.0.1:9/p.jpg"_s,
                                           .backdropUrl = u"http://127.0.0.1:9/b.jpg"_s,
                                           .plot = u"Plot"_s});
    const MediaItem tmdb = film(u"t"_s, {.tmdbId = 949});
    const MediaItem tie = film(u"tie"_s, {.posterUrl = u"http://127.0.0.1:9/p.jpg"_s,
                                          .backdropUrl = u"http://127.0.0.1:9/b.jpg"_s,
                                          .plot = u"Other"_s});
    EXPECT_EQ(TitleDetailView::detailsRichness(opened), 7);
    EXPECT_EQ(TitleDetailView::detailsRichness(tmdb), 8);
    EXPECT_EQ(TitleDetailView::detailsSeed(opened, {tie, tmdb}).id(), u"t"_s);
    EXPECT_EQ(TitleDetailView::detailsSeed(opened, {tie}).id(), u"o"_s) << "a tie keeps the earlier one";
}

TEST(TitleDetailRules, DurationsAndStableVariants) {
    // Minutes are cut, not rounded: 59 minutes 59 seconds reads "59m". The hour part appears only
    // from a full hour on, and then the minutes are written even when they are 0, as in "2h 0m".
    const std::pair<Duration, QString> durations[] = {
        {minutes(90), u"1h 30m"_s}, {minutes(120), u"2h 0m"_s}, {minutes(59) + seconds(59), u"59m"_s}};
    for (const auto& [d, text] : durations)
        EXPECT_EQ(TitleDetailView::formatDuration(d), text);

    // One remembered list runs through all the calls below, so their order matters: the first call
    // fills it and the later ones are judged against what it holds.
    const MediaItem a = film(u"a"_s), b = film(u"b"_s), c = film(u"c"_s);
    QList<MediaItem> remembered;
    // A star marks the item carrying the changed title, so one comparison shows the order of the
    // ids and also whether the fresh or the remembered b was used.
    auto ids = [](const QList<MediaItem>& items) {
        QStringList out;
        for (const MediaItem& m : items)
            out.append(m.id() + (m.title() == u"Heat (new)"_s ? u"*"_s : QString()));
        return out;
    };
    EXPECT_EQ(ids(TitleDetailView::stableVariants({a, b, c}, remembered)),
              (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    MediaItem::Data fresh = b.data();
    fresh.title = u"Heat (new)"_s;
    // A list holding only the new b does not shrink the result: a and c are filled in from memory,
    // and b keeps its middle place with its new data. This is what stops the variant list from
    // flickering while a reload is partial.
    EXPECT_EQ(ids(TitleDetailView::stableVariants({MediaItem(fresh)}, remembered)),
              (QStringList{u"a"_s, u"b*"_s, u"c"_s}));
    EXPECT_EQ(ids(remembered), (QStringList{u"a"_s, u"b"_s, u"c"_s})) << "a merged list is not remembered";
    EXPECT_EQ(ids(TitleDetailView::stableVariants({}, remembered)), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // An id not seen before goes behind the remembered ones. The b here has no star again, because
    // the list with the new title was merged for that one call and not stored.
    EXPECT_EQ(ids(TitleDetailView::stableVariants({film(u"d"_s)}, remembered)),
              (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
}

TEST(SeriesDetailRules, ResumeLabelsGenresAndYears) {
    MediaItem::Data entry = film(u"e"_s).data();
    entry.episodeNumber = 3;
    entry.progress = 0.404;
    // An episode number without a season number is labelled as season 1, and 0.404 is shown as a
    // whole 40%. Further down, with both numbers cleared, the label is the bare word, although the
    // progress is still set.
    EXPECT_EQ(SeriesDetailView::resumeLabel(MediaItem(entry)), u"Resume S01E03 · 40%"_s);
    entry.seasonNumber = 2;
    EXPECT_EQ(SeriesDetailView::resumeLabel(MediaItem(entry)), u"Resume S02E03 · 40%"_s);
    entry.seasonNumber.reset();
    entry.episodeNumber.reset();
    EXPECT_EQ(SeriesDetailView::resumeLabel(MediaItem(entry)), u"Resume"_s);

    // Comma, slash and pipe all separate genres. Parts are trimmed and empty ones dropped, so the
    // trailing pipe adds no fourth entry, and a text made of separators and spaces gives an empty
    // list.
    EXPECT_EQ(SeriesDetailView::genresFromInfo(u"Drama, Crime/Thriller|"_s),
              (QStringList{u"Drama"_s, u"Crime"_s, u"Thriller"_s}));
    EXPECT_TRUE(SeriesDetailView::genresFromInfo(u" , |"_s).isEmpty());
    EXPECT_EQ(SeriesDetailView::yearFromRelease(u"2019-05-01"_s), 2019);
    EXPECT_EQ(SeriesDetailView::yearFromRelease(u"May 1999"_s), 1999);
    EXPECT_FALSE(SeriesDetailView::yearFromRelease(u"soon"_s).has_value());
}

class DetailViewsTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->sources().setSources({sourceOf(u"a"_s, IptvSourceType::xtream, u"Alpha"_s)});
        lib->sources().markSourceListLoaded();
    }
    // The view holds a raw pointer to the library, so it goes first. The library's dispose is a
    // coroutine that has to run to its end before the object is destroyed, and the base
    // environment is torn down last.
    void TearDown() override {
        title.reset();
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    // The library is set last, so the view already has its router and item when the library
    // reaches it. Each call replaces the previous view, and signal connections made to that one
    // end with it; a test that opens a second item has to connect again.
    void openTitle(const MediaItem& item) {
        title = std::make_unique<TitleDetailView>();
        title->setRouter(&router);
        title->setItem(item);
        title->setLibrary(lib.get());
    }
    void pumpOnce() {
        QCoreApplication::processEvents();
        timers.runDue();
        scheduler.presentFrame();
        scheduler.fireTimers();
        scheduler.runIdle();
    }
    // Work done in one turn may queue more for the next, so a single pumpOnce is not enough. The
    // number of turns is fixed and the fake timers are not moved on, so this suits work that is
    // already due, not a wait.
    void settle() {
        for (int i = 0; i < 50; ++i) {
            pumpOnce();
        }
    }

    std::unique_ptr<LibraryProvider> lib;
    RecordingRouter router;
    std::unique_ptr<TitleDetailView> title;
};

TEST_F(DetailViewsTest, ALaterBindingWinsAndArtworkOnceShownStays) {
    openTitle(film(u"f"_s, {.rating = 7.0}));
    settle();
    EXPECT_EQ(title->factLine(), u"★ 7.0 · Alpha"_s);
    // The first binding stays open at its gate while the second one answers. Completing the gate
    // afterwards lets the older answer arrive last, the order in which it could overwrite the
    // newer title.
    Promise<> slow;
    title->bindDetails(detailsAfter(slow, MediaDetails({.id = u"old"_s, .title = u"Old"_s})));
    title->bindDetails(detailsNow(MediaDetails(
        {.id = u"new"_s, .title = u"Heat (1995)"_s, .backdropUrl = u"http://127.0.0.1:9/b.jpg"_s})));
    settle();
    EXPECT_EQ(title->title(), u"Heat (1995)"_s);
    slow.complete();
    settle();
    EXPECT_EQ(title->title(), u"Heat (1995)"_s) << "the superseded answer is dropped";
    EXPECT_EQ(title->backdropUrl(), u"http://127.0.0.1:9/b.jpg"_s);
    // A later answer without a backdrop keeps the one shown.
    title->bindDetails(detailsNow(MediaDetails({.id = u"new"_s, .title = u""_s})));
    settle();
    EXPECT_EQ(title->backdropUrl(), u"http://127.0.0.1:9/b.jpg"_s);
    // Title and artwork behave differently here: the backdrop of the previous answer is kept, but
    // the title goes back to the item's "Heat", not to the previous answer's "Heat (1995)".
    EXPECT_EQ(title->title(), u"Heat"_s) << "an empty title falls back to the item's";
}

TEST_F(DetailViewsTest, ATrailerLeavesOnlyForWebAddressesElseThePlayerGetsIt) {
    LinkCatcher catcher;
    // rtsp is caught too, although it should not come here: if the page handed such an address to
    // the desktop, it would show up in opened, and the count of 1 checked further down would fail.
    for (const char* scheme : {"http", "https", "rtsp"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "take");
    openTitle(film(u"f"_s));
    title->bindDetails(
        detailsNow(MediaDetails({.id = u"d1"_s, .title = u"Heat"_s, .trailerKey = u"abc123"_s})));
    settle();
    ASSERT_TRUE(title->trailerShown());
    title->openTrailer();
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].host(), u"www.youtube.com"_s);
    EXPECT_TRUE(router.pushes.isEmpty());

    // The flag stays once set; a non-web address goes to the player with its own check.
    title->bindDetails(detailsNow(
        MediaDetails({.id = u"d1"_s, .title = u"Heat"_s, .trailerUrl = u"rtsp://127.0.0.1:9/t"_s})));
    settle();
    title->openTrailer();
    EXPECT_EQ(catcher.opened.size(), 1);
    ASSERT_EQ(router.pushes, QStringList{u"/player"_s});
    EXPECT_TRUE(router.extras[0].contains(uR"("id":"trailer-d1")"_s)) << router.extras[0].toStdString();
    title->bindDetails(detailsNow(MediaDetails({.id = u"d1"_s, .title = u"Heat"_s})));
    settle();
    EXPECT_TRUE(title->trailerShown());
    // URL handlers are registered for the whole process, and catcher lives only in this test, so
    // the schemes are released before it goes out of scope.
    for (const char* scheme : {"http", "https", "rtsp"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST_F(DetailViewsTest, PlayPushesTheShownItemAndASeriesCannotPlay) {
    openTitle(film(u"f"_s));
    settle();
    title->play();
    EXPECT_EQ(router.pushes, QStringList{u"/player"_s});
    MediaItem::Data show = film(u"s"_s).data();
    show.kind = MediaKind::series;
    openTitle(MediaItem(show));
    settle();
    EXPECT_FALSE(title->playEnabled());
    // The router is shared by both views, so the film's "/player" has to be cleared. After that, a
    // list holding just "/series" proves two things at once: play did nothing for the series, and
    // openEpisodes did navigate.
    router.pushes.clear();
    title->play();
    title->openEpisodes();
    EXPECT_EQ(router.pushes, QStringList{u"/series"_s});
}

TEST_F(DetailViewsTest, TheDownloadButtonOfASeriesOpensItsSheetAndOfAFilmFollowsItsTask) {
    MediaItem::Data show = film(u"s"_s).data();
    show.kind = MediaKind::series;
    openTitle(MediaItem(show));
    settle();
    EXPECT_TRUE(title->downloadEnabled());
    EXPECT_EQ(title->downloadLabel(), u"Download"_s);
    QVariantList rows;
    QObject::connect(title.get(), &TitleDetailView::sheetRequested,
                     [&](const QString&, const QVariantList& r) { rows = r; });
    title->download();
    settle();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).toMap().value(u"title"_s).toString(), u"Download entire series"_s);
    EXPECT_EQ(rows.at(0).toMap().value(u"subtitle"_s).toString(), u"Queue every episode for offline"_s);
    EXPECT_EQ(rows.at(1).toMap().value(u"title"_s).toString(), u"Choose season / episodes"_s);
    // The sheet is answered by row index: 1 is "Choose season / episodes", which leads to the
    // series page.
    title->sheetClosed(1);
    settle();
    EXPECT_EQ(router.pushes, QStringList{u"/series"_s});

    // A film without a task reads "Download"; a live channel has no download.
    openTitle(film(u"f"_s));
    settle();
    EXPECT_EQ(title->downloadLabel(), u"Download"_s);
    MediaItem::Data channel = film(u"c"_s).data();
    channel.kind = MediaKind::live;
    openTitle(MediaItem(channel));
    settle();
    EXPECT_FALSE(title->downloadEnabled());
}

// A film of two editions from two sources asks which one to fetch, each row naming its source;
// dismissing starts nothing, a row queues that edition. An episode never asks.
TEST_F(DetailViewsTest, AFilmOfSeveralEditionsAsksWhichToDownload) {
    lib->sources().setSources({sourceOf(u"a"_s, IptvSourceType::xtream, u"Alpha"_s),
                               sourceOf(u"b"_s, IptvSourceType::xtream, u"Beta"_s)});
    const MediaItem plain = film(u"e1"_s, {.title = u"Heat (1995)"_s});
    MediaItem::Data uhdData = itemOf(u"e2"_s, MediaOrigin::iptvXtream, u"b"_s).data();
    uhdData.kind = MediaKind::vod;
    uhdData.title = u"Heat (1995) 4K"_s;
    const MediaItem uhd(uhdData);
    MediaItem::Data plainData = plain.data();
    plainData.title = u"Heat (1995)"_s;
    const MediaItem first(plainData);
    // Both editions must be in the catalogue cache, keyed by their own ids, for the page to find
    // that the opened film has a second one. Their titles differ only by "4K", and they come from
    // different sources.
    lib->vod().setVodStreamCache({{first.id(), first}, {uhd.id(), uhd}});
    // Held back by the Wi-Fi rule: nothing is fetched.
    lib->downloadManager().setUnmeteredNetworkTest([] { return false; });
    lib->downloadManager().setWifiOnly(true);
    QString heading;
    QVariantList rows;
    int asked = 0;
    openTitle(first);
    settle();
    // The title page asks in the window's shared picker.
    DownloadEditionPicker& picker = DownloadEditionPicker::instance();
    const QMetaObject::Connection asking = QObject::connect(&picker, &DownloadEditionPicker::requested, [&] {
        heading = picker.heading();
        rows = picker.rows();
        ++asked;
    });
    title->download();
    settle();
    ASSERT_EQ(asked, 1);
    EXPECT_EQ(heading, u"Choose version"_s);
    ASSERT_EQ(rows.size(), 2);
    int checked = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantMap row = rows.at(i).toMap();
        // The source is the last part of the row title, after the final middle dot, so section is
        // asked for index -1 whatever stands before it.
        const QString source = row.value(u"title"_s).toString().section(u" \u00b7 "_s, -1);
        EXPECT_TRUE(source == u"Alpha"_s || source == u"Beta"_s)
            << row.value(u"title"_s).toString().toStdString();
        if (row.value(u"checked"_s).toBool()) checked = i;
    }
    ASSERT_GE(checked, 0);
    picker.choose(picker.ask(), -1);
    settle();
    EXPECT_TRUE(lib->downloadManager().tasks().isEmpty()) << "dismissed: nothing is queued";
    // The other edition is picked and queued.
    title->download();
    settle();
    // With exactly two rows, asserted above, 1 - checked is the unmarked one: 0 gives 1 and 1
    // gives 0. Picking the marked row would not show whether the choice was obeyed, since that
    // edition is the page's own.
    picker.choose(picker.ask(), 1 - checked);
    settle();
    ASSERT_EQ(lib->downloadManager().tasks().size(), 1);
    // The page shows the family's best edition, the one marked; the other row was picked.
    const QString shown = lib->vod().families().resolveVodVariant(first).id();
    const QString queued = lib->downloadManager().tasks().first().item.id();
    EXPECT_TRUE(queued == first.id() || queued == uhd.id()) << queued.toStdString();
    EXPECT_NE(queued, shown) << "the row picked, not the shown one";
    // An episode is queued as it is.
    MediaItem::Data episode = film(u"ep"_s, {.seasonNumber = 1, .episodeNumber = 2}).data();
    episode.title = u"Heat (1995)"_s;
    openTitle(MediaItem(episode));
    settle();
    asked = 0;
    title->download();
    settle();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(picker.isOpen());
    // The picker is a single shared object that outlives this test, while the lambda refers to
    // local variables. Left connected, a later request would write to variables that no longer
    // exist. The messenger is shared as well and is emptied for the next test.
    QObject::disconnect(asking);
    AppMessenger::instance().clearNow();
}

TEST_F(DetailViewsTest, ASeriesPageWithoutAnItemSaysNotFound) {
    SeriesDetailView view;
    view.setRouter(&router);
    view.setItem(std::nullopt);
    view.setLibrary(lib.get());
    // No settle is needed: the phase is already decided when setLibrary returns, because without
    // an item there is nothing to load.
    EXPECT_EQ(view.phase(), u"notFound"_s);
}

} // namespace
} // namespace zelv::test

#include "detail_views_test.moc"
