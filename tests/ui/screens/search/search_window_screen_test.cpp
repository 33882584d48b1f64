// The search page in the program's window over 100,000 titles written once through the on-demand
// database's writer (film families in two sources, series, Cyrillic and Greek titles, and guide
// programmes): "star" typed key by key on the fake interface clock. The results record the
// query behind every set of rows they show; an answer to an older text never shows.

#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "storage/epg/epg_program_db.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "ui/screens/search/search_view.h"
#include "ui/widgets/ui_clock.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

const char* const kWords[] = {"star", "river", "night", "storm", "garden", "silver", "winter", "harbor"};
const char* const kCyrillic[] = {"звезда", "река", "ночь", "буря"};
const char* const kGreek[] = {"αστέρι", "ποτάμι", "νύχτα", "καταιγίδα"};
constexpr int kTitles = 100000;

// Two members of each family, one per source; every tenth family is a series.
MediaItem titleOf(int i, const QString& source) {
    MediaItem::Data d;
    d.id = source + u'-' + QString::number(i);
    const int family = i / 2;
    if (family % 17 == 0)
        d.title = QString::fromUtf8(kCyrillic[family % 4]) + u' ' + QString::number(family % 977);
    else if (family % 19 == 0)
        d.title = QString::fromUtf8(kGreek[family % 4]) + u' ' + QString::number(family % 977);
    else
        d.title = QString::fromLatin1(kWords[family % 8]) + u' ' +
                  QString::fromLatin1(kWords[(family / 8) % 8]) + u' ' +
                  QString::number((family * 7919) % kTitles);
    d.kind = family % 10 == 9 ? MediaKind::series : MediaKind::vod;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = source;
    d.group = u"Films "_s + QString::number(1 + family % 40);
    d.playUrl = u"http://127.0.0.1:9/movie/"_s + d.id + u".mp4"_s;
    d.year = 1950 + family % 70;
    return MediaItem(std::move(d));
}

IptvSource playlist(const QString& id) {
    IptvSource::Fields f;
    f.id = id;
    f.type = IptvSourceType::m3u;
    f.name = id.toUpper();
    f.playlistUrl = u"http://127.0.0.1:9/"_s + id + u".m3u"_s;
    f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

struct FakeUiTime {
    FakeUiTime() { UiClock::instance().useTimerSource(&timers); }
    ~FakeUiTime() { UiClock::instance().useTimerSource(nullptr); }
    FakeClock clock{DateTime::utc(2026, 3, 1, 12)};
    FakeTimerSource timers{clock};
};

TEST(SearchWindowScreen, AnAnswerToAnOlderTextNeverShowsOverAHundredThousandTitles) {
    FakeUiTime time;
    InterfaceSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(lib);
    lib->sources().setSources({playlist(u"a"_s), playlist(u"b"_s)});
    for (const QString& source : {u"a"_s, u"b"_s}) {
        QList<VodCatalogRow> rows;
        rows.reserve(kTitles / 2);
        for (int i = source == u"a"_s ? 0 : 1; i < kTitles; i += 2)
            rows.append(VodCatalogDb::packItem(titleOf(i, source)));
        runTask(lib->vodDb().replaceSourceVodPacked(rows, source));
    }
    QList<EpgProgramRow> programmes;
    for (int i = 0; i < 200; ++i)
        programmes.append({.channelId = u"ch"_s + QString::number(i % 20),
                           .startMs = DateTime::utc(2026, 3, 1, 10).millis() + i * 1'800'000,
                           .endMs = DateTime::utc(2026, 3, 1, 10).millis() + (i + 1) * 1'800'000,
                           .title = QString::fromLatin1(kWords[i % 8]) + u" show "_s + QString::number(i)});
    runTask(lib->epgDb().insertPrograms(u"http://127.0.0.1:9/guide.xml"_s, programmes));
    runTask(lib->vod().store().enableVodDb(u"test"_s));
    runTask(lib->vod().store().ensureVodDiskHydrated());

    session.router().go(u"/search"_s);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.find(u"searchField"_s) != nullptr; }));
    QQuickItem* screen = session.find(u"SearchScreen"_s);
    ASSERT_TRUE(screen);
    SearchView* view = screen->findChild<SearchView*>();
    ASSERT_TRUE(view);
    session.click(session.find(u"searchField"_s));

    // Each key waits out the debounce, so every prefix is searched; the next key goes in before
    // the loop has taken that search's answer.
    const QString word = u"star"_s;
    for (qsizetype k = 0; k < word.size(); ++k) {
        session.key(Qt::Key(word.at(k).toUpper().unicode()));
        ASSERT_EQ(view->text(), word.left(k + 1));
        time.timers.advance(SearchView::kDebounce);
        // One letter answers at once (too short to look up); the longer prefixes are still out.
        if (k >= 1 && k + 1 < word.size()) {
            EXPECT_TRUE(view->searching()) << "the search of " << word.left(k + 1).toStdString() << " runs";
            EXPECT_NE(view->results()->query(), word.left(k + 1)) << "its answer is not in yet";
        }
    }
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return !view->searching() && view->results()->query() == word; }, 60000))
        << view->results()->shownQueries().join(u"|"_s).toStdString();
    session.settle();
    session.screenshot(u"search-100k-desktop"_s);

    for (const QString& older : {u"s"_s, u"st"_s, u"sta"_s})
        EXPECT_FALSE(view->results()->shownQueries().contains(older))
            << older.toStdString()
            << " showed after a later key: " << view->results()->shownQueries().join(u"|"_s).toStdString();
    ASSERT_GT(view->results()->count(), 0);
    for (int i = 0; i < view->results()->count(); ++i)
        EXPECT_TRUE(view->results()->rowAt(i)->title.contains(word, Qt::CaseInsensitive))
            << view->results()->rowAt(i)->title.toStdString();
    // Both sources' members of a family fold into one row with two dots.
    bool twoDots = false;
    for (int i = 0; i < view->results()->count(); ++i)
        twoDots = twoDots || view->results()->rowAt(i)->dots.size() == 2;
    EXPECT_TRUE(twoDots);
}

} // namespace
} // namespace zelv::test
