// A custom catalogue in the program's own window, against nginx on 127.0.0.1: a document of
// 300 entries with its play headers, films with two versions, an HLS film, a series with
// seasons, a series whose episodes are entries of their own, live channels and a magnet entry,
// and documents either side of the size from which a worker streams the parse. The source is
// added with a token and synced by the program; its request carries the device's identity and
// the token; the catalogue tab shows its groups; a film plays in the player with the catalogue's
// Referer and Cookie, and so do its second version and the HLS film; both series show their seasons; the live
// rows reach the live channels. Documents that ask for a newer app or another platform are
// refused and store nothing. A query catalogue (our fake on 127.0.0.1) seeds its first browse
// page, adds the next in the deep sync, answers a search typed in the window, and resolves a
// season's streams in one request to its episodes endpoint; an episode plays.

#include "app/router/route_extra.h"
#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/history/history_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_theme.h"
#include "storage/live/live_channel_db.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/coro_test.h"
#include "support/fake_catalog_api.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "ui/models/catalog_shelves_model.h"
#include "ui/screens/catalog/catalog_screen_state.h"
#include "ui/widgets/media_item_navigation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Drives the program's own window and library against an nginx server that hands out generated
// catalogue documents and small clips. GoogleTest builds a new fixture for each test and SetUp
// starts a new server, so a test may overwrite a served document without touching the next one.
// The helpers compose the JSON, read the server's access log and look rows up in the library, so a
// test can compare what was asked for with what was stored and shown.
class CustomCatalogProgramScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (!hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        // The old value is read before it is overwritten, so that TearDown can put it back; the
        // environment belongs to the whole process and would otherwise leak into later tests.
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        // The server comes before the clips and the documents: the files go under its root, and
        // the documents carry its address through media().
        nginx = std::make_unique<NginxServer>();
        ASSERT_TRUE(makeTestClip(nginx->root() + u"/media/one.mp4"_s, 3));
        // The second clip has the same bytes under another name, so the access log tells by path
        // which version of a film was played.
        ASSERT_TRUE(QFile::copy(nginx->root() + u"/media/one.mp4"_s, nginx->root() + u"/media/two.mp4"_s));
        ASSERT_TRUE(makeMuxedHlsMaster(nginx->root() + u"/media/hls"_s));
        // The directory has to exist before the writes below, because opening a QFile for writing
        // does not create missing directories.
        QDir().mkpath(nginx->root() + u"/cat"_s);
        write(u"/cat/catalog.json"_s, staticCatalogue());
        // Each of the two gate documents holds one playable film next to its gate, so an empty
        // item list cannot be the reason for a refusal.
        write(u"/cat/newer.json"_s, R"({"name":"Newer","min_version":"99","items":[{"title":"X","url":")" +
                                        media(u"one.mp4"_s) + R"("}]})");
        write(u"/cat/ios.json"_s, R"({"name":"Phones","platforms":"ios","items":[{"title":"X","url":")" +
                                      media(u"one.mp4"_s) + R"("}]})");
    }
    void TearDown() override {
        // A null array means the variable was not set at all, while a variable set to nothing
        // gives an empty array that is not null. The first is undone by removing the variable, the
        // second by writing the empty value back.
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    QByteArray media(const QString& name) const { return nginx->url(u"/media/"_s + name).toUtf8(); }

    // Replaces the whole file. The QFile closes when the function returns, which flushes it, so a
    // sync started afterwards reads the complete document. The function must return void, because
    // ASSERT_TRUE leaves it with a plain return.
    void write(const QString& path, const QByteArray& bytes) {
        QFile f(nginx->root() + path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // An entry without an id comes last, or first with another token in its address.
    QByteArray staticCatalogue(bool reordered = false) const {
        const QByteArray one = media(u"one.mp4"_s), two = media(u"two.mp4"_s);
        const QByteArray lantern = R"({"title":"Lantern","group":"Dramas","year":2018,"url":")" + one +
                                   (reordered ? "?t=2" : "?t=1") + R"("})";
        return R"({"name":"Harbour Films","version":1,
  "httpHeaders":{"Referer":"http://ref.test/","Cookie":"session=abc"},
  "items":[)" + (reordered ? lantern + "," : QByteArray()) +
               R"(
    {"id":"film-1","title":"Harbour Lights","kind":"vod","group":"Dramas","year":2019,
     "plot":"A keeper and a storm.",
     "variants":[{"url":")" +
               one + R"(","label":"HD"},{"url":")" + two + R"(","label":"SD"}]},
    {"id":"film-2","title":"Quiet Bay","group":"Dramas","year":2020,"url":")" +
               one + R"("},
    {"id":"show-1","title":"Coast Guard","kind":"series","group":"Shows","plot":"Rescues.",
     "seasons":[{"season":1,"episodes":[{"episode":1,"title":"Pilot","url":")" +
               one + R"("},{"episode":2,"title":"Fog","url":")" + one + R"("}]},
                {"season":2,"episodes":[{"episode":1,"title":"Return","url":")" +
               one + R"("}]}]},
    {"id":"night","title":"Night Shift","kind":"series","group":"Shows","plot":"Nights."},
    {"id":"night-s1e1","title":"Night Shift 1","seriesId":"night","season":1,"episode":1,"group":"Shows",
     "url":")" +
               one +
               R"("},
    {"id":"night-s2e1","title":"Night Shift 2","seriesId":"night","season":2,"episode":1,"group":"Shows",
     "url":")" +
               one +
               R"("},
    {"id":"news","title":"News One","kind":"live","group":"News","url":")" +
               one + R"("},
    {"id":"sport","title":"Sport Two","kind":"live","group":"News","url":")" +
               two + R"("},
    {"id":"mag","title":"Open Movie","group":"Dramas","url":"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"},
    {"id":"tide","title":"Tide Lines","group":"Dramas","year":2021,"url":")" +
               media(u"hls/master.m3u8"_s) + R"("},
    {"title":"Lantern","group":"Dramas","year":2018,"url":")" +
               one + R"(?t=1"}
  )" + archive() +
               R"(]})";
    }

    // The films that make the document 300 entries long.
    QByteArray archive() const {
        // Each entry brings its own leading comma, so the result can be put straight after the
        // last entry written out in staticCatalogue().
        QByteArray out;
        // Counts from 1 up to and including kArchiveFilms, so the last title is "Archive Film
        // 289", which a test looks up to see that the end of the document came in. The years stay
        // between 1950 and 2019: film 70 gets 1950 + 0, film 289 gets 1950 + 9 = 1959.
        for (int i = 1; i <= kArchiveFilms; ++i)
            out += R"(,{"id":"archive-)" + QByteArray::number(i) + R"(","title":"Archive Film )" +
                   QByteArray::number(i) + R"(","group":"Archive","year":)" +
                   QByteArray::number(1950 + i % 70) + R"(,"url":")" + media(u"one.mp4"_s) + R"("})";
        return out;
    }
    // The plain document writes 11 entries out by hand, and 11 + 289 makes 300. An entry added or
    // removed there changes the total unless this number follows.
    static constexpr int kArchiveFilms = 289;

    // A document of exactly `size` bytes: a film and a series, then blanks.
    QByteArray documentOfSize(const QByteArray& name, qsizetype size) const {
        // The text stops after the item list's closing bracket and leaves the outer object open,
        // since JSON allows blanks between that bracket and the final brace.
        QByteArray doc = R"({"name":")" + name + R"(","items":[{"id":"pad-film","title":")" + name +
                         R"( Film","url":")" + media(u"one.mp4"_s) + R"("},{"id":"pad-show","title":")" +
                         name +
                         R"( Show","kind":"series","seasons":[{"season":1,"episodes":[{"episode":1,"url":")" +
                         media(u"one.mp4"_s) + R"("}]}]}])";
        // One byte is kept back for the closing brace. With 400 bytes of text and a size of 65536,
        // 65135 blanks are added and the brace makes it 65536. The size must exceed the length of
        // the text, or there is no room for padding and the result comes out longer than asked.
        doc += QByteArray(size - doc.size() - 1, ' ');
        return doc + "}";
    }

    // Matches the path anywhere in a log line, so "/media/" also finds the requests under
    // "/media/hls/". Callers note the size first and later take mid() from it: with 4 lines before
    // and 7 after, mid(4) gives the 3 new ones. This relies on the log being in order of arrival.
    QStringList requestsTo(const QString& path) const {
        QStringList out;
        for (const QString& line : nginx->accessLog())
            if (line.contains(path)) out << line;
        return out;
    }

    // True once the source has a sync time and is no longer among those being synced. Both are
    // needed: a time alone could be read while a sync is still running. An unknown id gives false,
    // so the function can be polled.
    static bool synced(LibraryProvider* lib, const QString& id) {
        const std::optional<IptvSource> s = lib->sources().sourceById(id);
        return s && s->lastSyncedAt() && !lib->syncingSourceIds().contains(id);
    }

    // Finds the first row with exactly this title among films or among series, across all sources.
    // It reads a single page of 5000 rows, far more than these documents hold; a larger catalogue
    // would need paging here. No match gives nullopt.
    static std::optional<MediaItem> vodItem(LibraryProvider* lib, const QString& title, bool series) {
        for (const MediaItem& m : runTask(lib->vodDb().pageItems({.limit = 5000, .series = series})))
            if (m.title() == title) return m;
        return std::nullopt;
    }

    // Held by pointer so that the server starts in SetUp, after the checks that may skip the test,
    // and not while the fixture is being constructed.
    std::unique_ptr<NginxServer> nginx;

private:
    QByteArray m_oldInProcess;
};

// Gives null while the catalogue screen is not in the window, so callers poll it after changing
// the route instead of reading it once.
CatalogScreenState* catalogState(InterfaceSession& session) {
    QQuickItem* screen = session.find(u"CatalogScreen"_s);
    return screen ? screen->property("state").value<CatalogScreenState*>() : nullptr;
}

// The steps share one session and build on each other: the sync fills the library, the later parts
// look their items up in it, and the rewritten document comes last because it changes what the
// earlier parts expect.
TEST_F(CustomCatalogProgramScreen, ATokenCatalogueSyncsShowsItsGroupsAndPlaysWithItsHeaders) {
    InterfaceSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    EXPECT_FALSE(lib->unavailableServices().contains(u"catalogs"_s));

    const IptvSource source = runTask(lib->sources().addCustomCatalogSource(
        nginx->url(u"/cat/catalog.json"_s), u"Custom catalog"_s, u"tok-123"_s));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return synced(lib, source.id()); }, 60000));

    // The sync's request: the identity as headers and query keys, and the token as a bearer.
    QStringList fetched;
    // Keeps the requests that carry the platform as a query key; a request for the same path
    // without it is not counted. Exactly one must remain, so a document fetched twice by the sync
    // fails here.
    for (const QString& line : requestsTo(u"/cat/catalog.json"_s))
        if (line.contains(u"zelv_platform=linux"_s)) fetched << line;
    ASSERT_EQ(fetched.size(), 1) << requestsTo(u"/cat/catalog.json"_s).join(u'\n').toStdString();
    EXPECT_TRUE(fetched[0].contains(u"zelv_version="_s)) << fetched[0].toStdString();
    EXPECT_TRUE(fetched[0].contains(u"zelv_device=desktop"_s)) << fetched[0].toStdString();
    // The quotation marks tell the logged header from the query key: the address holds
    // zelv_platform=linux without quotes, which this text does not match.
    EXPECT_TRUE(fetched[0].contains(u"platform=\"linux\""_s)) << fetched[0].toStdString();
    EXPECT_TRUE(fetched[0].contains(u"authorization=\"Bearer tok-123\""_s)) << fetched[0].toStdString();
    // The source was added as "Custom catalog"; after the sync it must carry the name the document
    // gives itself.
    EXPECT_EQ(lib->sources().sourceById(source.id())->name(), u"Harbour Films"_s);

    // The catalogue tab shows the catalogue's groups.
    session.router().go(u"/catalog"_s);
    CatalogScreenState* state = nullptr;
    // The state is looked up again on each poll because the screen may not exist yet. The last
    // poll leaves it non-null, which the waits below depend on.
    ASSERT_TRUE(InterfaceSession::waitFor([&] {
        state = catalogState(session);
        if (!state || state->pageState() != u"content"_s) return false;
        QStringList titles;
        for (int i = 0; i < state->shelves()->count(); ++i)
            titles << state->shelves()
                          ->data(state->shelves()->index(i), CatalogShelvesModel::TitleRole)
                          .toString();
        return titles.contains(u"Dramas"_s) && titles.contains(u"Shows"_s);
    }));
    // The group's shelf holds the catalogue's films.
    ASSERT_TRUE(InterfaceSession::waitFor([&] {
        // A shelf can be listed before its items are there, so the search runs again on each poll
        // and a null item list counts as empty.
        for (int i = 0; i < state->shelves()->count(); ++i) {
            if (state->shelves()
                    ->data(state->shelves()->index(i), CatalogShelvesModel::TitleRole)
                    .toString() != u"Dramas"_s)
                continue;
            const MediaItemListModel* items = state->shelves()->itemsAt(i);
            for (int k = 0; items && k < items->count(); ++k)
                if (items->itemAt(k)->title() == u"Harbour Lights"_s) return true;
        }
        return false;
    }));
    ASSERT_TRUE(InterfaceSession::waitFor([&] {
        session.settle();
        return !session.findAll(u"mediaTile"_s).isEmpty();
    }));
    session.settle();
    session.screenshot(u"custom-catalog-desktop"_s);

    // Two versions of one film; without torrent streaming the magnet entry is offered as is.
    const std::optional<MediaItem> film = vodItem(lib, u"Harbour Lights"_s, false);
    ASSERT_TRUE(film.has_value());
    // The headers stand once at the top of the document, not on the film, so this shows that they
    // were handed down to the stored item.
    EXPECT_EQ(film->httpHeaders().value(u"Referer"_s), u"http://ref.test/"_s);
    EXPECT_TRUE(vodItem(lib, u"Quiet Bay"_s, false).has_value());

    // The film plays with the catalogue's headers.
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(playback);
    // The number of media requests so far, so that the check after playback sees just what the
    // player asked for.
    const qsizetype before = requestsTo(u"/media/"_s).size();
    session.router().push(u"/title"_s, MediaItemNavigation::extraOf(*film));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.find(u"titlePlay"_s) != nullptr; }));
    session.settle();
    session.screenshot(u"custom-catalog-title-desktop"_s);
    session.click(session.find(u"titlePlay"_s));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    // Playback has to get past half a second: a player that reports playing but never receives any
    // data would not move its position.
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return playback->playing() && playback->position() > std::chrono::milliseconds(500); }, 30000));
    const QStringList played = requestsTo(u"/media/"_s).mid(before);
    ASSERT_FALSE(played.isEmpty());
    // Each request is checked, not just the first, because a player may fetch one file in several
    // requests and every one of them needs the headers.
    for (const QString& line : played) {
        EXPECT_TRUE(line.contains(u"referer=\"http://ref.test/\""_s)) << line.toStdString();
        EXPECT_TRUE(line.contains(u"cookie=\"session=abc\""_s)) << line.toStdString();
    }
    runTask(playback->stop());
    session.router().back();

    // The HLS film plays too, its playlists and segments asked for with the catalogue's headers.
    const std::optional<MediaItem> hls = vodItem(lib, u"Tide Lines"_s, false);
    ASSERT_TRUE(hls.has_value());
    const qsizetype beforeHls = requestsTo(u"/media/hls/"_s).size();
    // Opened straight through the playback provider, without the title page, since the way through
    // the window was covered by the film above.
    runTask(playback->open(*hls, true));
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return playback->playing() && playback->position() > std::chrono::milliseconds(500); }, 30000));
    const QStringList streamed = requestsTo(u"/media/hls/"_s).mid(beforeHls);
    // At least one segment must have been requested; without this the header check could pass on
    // playlists alone.
    ASSERT_TRUE(std::any_of(streamed.begin(), streamed.end(), [](const QString& l) {
        return l.contains(u".ts"_s);
    })) << streamed.join(u'\n').toStdString();
    for (const QString& line : streamed) {
        EXPECT_TRUE(line.contains(u"referer=\"http://ref.test/\""_s)) << line.toStdString();
        EXPECT_TRUE(line.contains(u"cookie=\"session=abc\""_s)) << line.toStdString();
    }
    runTask(playback->stop());

    // Every entry of the document came in.
    EXPECT_TRUE(vodItem(lib, u"Archive Film %1"_s.arg(kArchiveFilms), false).has_value());

    // Both series show their seasons: their own, and those gathered from sibling entries.
    for (const auto& [title, seasons] : {std::pair{u"Coast Guard"_s, 2}, std::pair{u"Night Shift"_s, 2}}) {
        SCOPED_TRACE(title.toStdString());
        const std::optional<MediaItem> series = vodItem(lib, title, true);
        ASSERT_TRUE(series.has_value());
        session.router().push(u"/series"_s, MediaItemNavigation::extraOf(*series));
        // Coast Guard lists seasons 1 and 2 itself. Night Shift has no season list: its two come
        // from the entries night-s1e1 and night-s2e1, which name it in seriesId.
        ASSERT_TRUE(InterfaceSession::waitFor([&] {
            return session.findAll(u"seasonChip"_s).size() == seasons;
        })) << session.findAll(u"seasonChip"_s).size();
        session.settle();
        session.screenshot(u"custom-catalog-series-"_s + series->id());
        session.router().back();
    }

    // The live rows reach the live channels.
    EXPECT_EQ(runTask(lib->liveDb().countChannels(source.id())), 2);

    // An entry without an id keeps its id, and My List keeps it, when the catalogue comes back
    // reordered with another token in its address.
    const std::optional<MediaItem> lantern = vodItem(lib, u"Lantern"_s, false);
    ASSERT_TRUE(lantern.has_value());
    // The document gives this entry no id, so the library has to make one, and made ids start with
    // "cat-".
    EXPECT_TRUE(lantern->id().startsWith(u"cat-"_s)) << lantern->id().toStdString();
    runTask(lib->history().toggleWatchlist(*lantern));
    ASSERT_TRUE(lib->history().isInWatchlist(*lantern));
    // The address stays the same and the file behind it changes, so the same source is synced
    // again rather than a new one added.
    write(u"/cat/catalog.json"_s, staticCatalogue(true));
    // runTask returns when the sync has finished, so the lookup that follows needs no wait.
    runTask(lib->sync().syncSource(source.id(), false, u"manual"_s));
    const std::optional<MediaItem> again = vodItem(lib, u"Lantern"_s, false);
    ASSERT_TRUE(again.has_value());
    // The id must not depend on the entry's position or on the ?t= part of its address. If it did,
    // a provider that changes its tokens would lose the viewer's list at each sync.
    EXPECT_EQ(again->id(), lantern->id());
    EXPECT_TRUE(again->playUrl().endsWith(u"?t=2"_s)) << again->playUrl().toStdString();
    EXPECT_TRUE(lib->history().isInWatchlist(*again));
}

// Tries the refusal along two paths, the add sheet and a direct call to the sources, with the same
// documents and the same messages.
TEST_F(CustomCatalogProgramScreen, DocumentsForANewerAppOrAnotherPlatformAreRefusedAndStoreNothing) {
    // Save in the add sheet reads the document: the gate's refusal shows under the fields, the
    // sheet stays open and nothing is stored.
    InterfaceSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {u"/cat/newer.json"_s, u"This catalog requires ZELV 99 or later"_s},
        {u"/cat/ios.json"_s, u"This catalog is not available on this device (linux desktop)."_s},
    };
    session.router().go(u"/sources"_s);
    ASSERT_TRUE(clickVisible(session, u"sourcesAdd"_s));
    ASSERT_TRUE(clickVisible(session, u"sourceType_custom"_s));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Counted before Save, so the comparison below shows that the document was really fetched
        // and the refusal came from its contents, not from the address typed in.
        const qsizetype fetches = requestsTo(c.path).size();
        ASSERT_TRUE(typeInto(session, u"field_catalog_input"_s, nginx->url(c.path)));
        ASSERT_TRUE(clickVisible(session, u"addSourceSave"_s));
        // The two messages differ, so the first refusal still standing under the fields cannot
        // satisfy the wait for the second.
        ASSERT_TRUE(InterfaceSession::waitFor(
            [&] { return visibleText(session, u"addSourceError"_s).contains(c.message); }, 30000))
            << visibleText(session, u"addSourceError"_s).toStdString();
        EXPECT_NE(visibleItem(session, u"addSourceSheet"_s), nullptr);
        EXPECT_TRUE(lib->sources().sources().isEmpty());
        EXPECT_GT(requestsTo(c.path).size(), fetches);
        session.screenshot(u"custom-catalog-refused"_s + QFileInfo(c.path).baseName());
    }
    // A small limit is enough: a single stored row already makes the list non-empty.
    EXPECT_TRUE(runTask(lib->vodDb().pageItems({.limit = 10})).isEmpty());

    // Added another way (a link, a paired device), the same document is refused alike.
    const QString failure = [&] {
        // The refusal arrives as an exception. The lambda turns it into text, and a call that
        // succeeds returns a text without the expected message, so the check below fails with
        // something readable instead of passing silently.
        try {
            runTask(lib->sources().addCustomCatalogSource(nginx->url(cases[1].path), u"Custom catalog"_s));
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return u"(no failure)"_s;
    }();
    EXPECT_TRUE(failure.contains(cases[1].message)) << failure.toStdString();
    EXPECT_TRUE(lib->sources().sources().isEmpty());
}

// The two sizes are the last one read whole and the first one streamed, 65535 and 65536 bytes.
// They have to follow the worker's limit if it changes; otherwise both documents would take the
// same path and the test would still pass without comparing anything.
TEST_F(CustomCatalogProgramScreen, DocumentsEitherSideOfTheStreamedParseLoadAlike) {
    // One byte under the size the worker streams from, and that size: the one read in one job,
    // the other streamed with its films and series packed; both end up the same in the library.
    write(u"/cat/small.json"_s, documentOfSize("Small", 65535));
    write(u"/cat/large.json"_s, documentOfSize("Large", 65536));
    InterfaceSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    // Both catalogues go into one library, one after the other, and use the same entry ids, so the
    // second must not take over the rows of the first.
    for (const auto& [path, name] :
         {std::pair{u"/cat/small.json"_s, u"Small"_s}, std::pair{u"/cat/large.json"_s, u"Large"_s}}) {
        SCOPED_TRACE(name.toStdString());
        const IptvSource source =
            runTask(lib->sources().addCustomCatalogSource(nginx->url(path), u"Custom catalog"_s));
        ASSERT_TRUE(InterfaceSession::waitFor([&] { return synced(lib, source.id()); }, 60000))
            << lib->sync().sourceSyncError(source.id()).value_or(u"(none)"_s).toStdString();
        EXPECT_EQ(lib->sources().sourceById(source.id())->name(), name);
        const std::optional<MediaItem> film = vodItem(lib, name + u" Film"_s, false);
        ASSERT_TRUE(film.has_value());
        // Both documents call their film pad-film, so the title alone is not enough; the row must
        // also belong to the source just added.
        EXPECT_EQ(film->sourceId(), source.id());
        const std::optional<MediaItem> show = vodItem(lib, name + u" Show"_s, true);
        ASSERT_TRUE(show.has_value());
        session.router().push(u"/series"_s, MediaItemNavigation::extraOf(*show));
        // The series has one season with one episode, so exactly one card shows that the nested
        // list survived the parse.
        ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.findAll(u"episodeCard"_s).size() == 1; }))
            << session.findAll(u"episodeCard"_s).size();
        session.router().back();
    }
}

// Plays the second version first and breaks the served document afterwards, so that playback runs
// on the rows of the good sync.
TEST_F(CustomCatalogProgramScreen, AFailedResyncKeepsTheRowsAndTheSecondVersionPlays) {
    InterfaceSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    const IptvSource source = runTask(
        lib->sources().addCustomCatalogSource(nginx->url(u"/cat/catalog.json"_s), u"Custom catalog"_s));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return synced(lib, source.id()); }, 60000));

    // The film's second version plays with the catalogue's headers.
    PlaybackProvider* playback = session.state()->playback();
    std::optional<MediaItem> second;
    // A version is a row of its own with an id derived from its film, here film-1-v1. It is
    // searched by id because the title would not tell the versions apart for certain.
    for (const MediaItem& m : runTask(lib->vodDb().pageItems({.limit = 5000, .sourceId = source.id()})))
        if (m.id() == u"film-1-v1"_s) second = m;
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->playUrl().endsWith(u"/media/two.mp4"_s));
    // Counts two.mp4 alone, so a player that fell back to the first version would leave nothing
    // new in the list and fail below.
    const qsizetype before = requestsTo(u"/media/two.mp4"_s).size();
    runTask(playback->open(*second, true));
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return playback->playing() && playback->position() > std::chrono::milliseconds(500); }, 30000));
    const QStringList played = requestsTo(u"/media/two.mp4"_s).mid(before);
    ASSERT_FALSE(played.isEmpty());
    EXPECT_TRUE(played.last().contains(u"referer=\"http://ref.test/\""_s)) << played.last().toStdString();
    runTask(playback->stop());

    // Nothing of a failed sync replaces what the source shows.
    QByteArray tooLarge(64 * 1024 * 1024 + 1, ' ');
    // Brackets around blanks make an empty but valid JSON array of 64 × 1024 × 1024 + 1 =
    // 67,108,865 bytes, so the text is well formed and its size is what the expected message is
    // about.
    tooLarge[0] = '[';
    tooLarge[tooLarge.size() - 1] = ']';
    // Every case expects a different message, so an error left from the previous case cannot pass
    // for the next.
    const struct {
        const char* name;
        QByteArray body;
        QString message;
    } cases[] = {
        {"no entries", R"({"name":"Harbour Films","items":[]})", u"Custom catalog has no entries"_s},
        {"a gate refusal", R"({"platforms":"ios","items":[{"title":"X","url":"http://h/x"}]})",
         u"This catalog is not available on this device (linux desktop)."_s},
        {"a parse failure", R"({"items":[{"title":)", u"Invalid JSON"_s},
        {"64 MiB and one byte", tooLarge, u"Catalog is too large"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(u"/cat/catalog.json"_s, c.body);
        // A failed sync does not throw here; the task ends normally and the reason is read from
        // sourceSyncError().
        runTask(lib->sync().syncSource(source.id(), false, u"manual"_s));
        // No recorded error becomes an empty text, which contains none of the messages, so a sync
        // that wrongly succeeds fails this check.
        EXPECT_TRUE(lib->sync().sourceSyncError(source.id()).value_or(QString()).contains(c.message))
            << lib->sync().sourceSyncError(source.id()).value_or(u"(none)"_s).toStdString();
        // One film, one series and the live channels are checked after each case, since a failed
        // sync must leave all three kinds of row alone. The 2 channels are News One and Sport Two.
        EXPECT_TRUE(vodItem(lib, u"Quiet Bay"_s, false).has_value());
        EXPECT_TRUE(vodItem(lib, u"Coast Guard"_s, true).has_value());
        EXPECT_EQ(runTask(lib->liveDb().countChannels(source.id())), 2);
    }
}

// The layout and the window size are given when a session is built, so each layout has its own
// session and adds the catalogue again, while the server and its document are shared.
TEST_F(CustomCatalogProgramScreen, TheCataloguesGroupsInEveryLayout) {
    const struct {
        QString name;
        QString mode;
        QSize size;
    } layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                   {u"phone"_s, u"phone"_s, {412, 860}},
                   {u"tv"_s, u"tv"_s, {1920, 1080}}};
    for (const auto& [name, mode, size] : layouts) {
        SCOPED_TRACE(name.toStdString());
        InterfaceSession session({.layout = mode, .size = size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* lib = session.library();
        ASSERT_TRUE(InterfaceSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
        const IptvSource source = runTask(
            lib->sources().addCustomCatalogSource(nginx->url(u"/cat/catalog.json"_s), u"Custom catalog"_s));
        ASSERT_TRUE(InterfaceSession::waitFor([&] { return synced(lib, source.id()); }, 60000));
        session.router().go(u"/catalog"_s);
        ASSERT_TRUE(InterfaceSession::waitFor([&] {
            session.settle();
            // A tile counts once it has the film's title and is visible, so one that exists but is
            // hidden does not end the wait.
            for (QQuickItem* tile : session.findAll(u"mediaTile"_s))
                if (tile->property("title").toString() == u"Harbour Lights"_s && tile->isVisible())
                    return true;
            return false;
        }));
        session.settle();
        session.screenshot(u"custom-catalog-groups-"_s + name);
        const std::optional<MediaItem> series = vodItem(lib, u"Coast Guard"_s, true);
        ASSERT_TRUE(series.has_value());
        session.router().push(u"/series"_s, MediaItemNavigation::extraOf(*series));
        ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.findAll(u"seasonChip"_s).size() == 2; }));
        session.settle();
        session.screenshot(u"custom-catalog-series-"_s + name);
    }
}

// The id takes the plain number and the title three digits: 7 gives film-7 and "Film 007". The
// tests search for titles in the padded form, and snprintf keeps the text within the buffer.
std::string filmEntry(int n, const QByteArray& url) {
    char title[32];
    std::snprintf(title, sizeof title, "Film %03d", n);
    return R"({"id":"film-)" + std::to_string(n) + R"(","title":")" + title + R"(","group":"Films","url":")" +
           url.toStdString() + R"("})";
}

// The catalogue has 240 entries on two pages of 120: Dune Saga with films 1 to 119, then films 120
// to 239. The last title of a page therefore shows that the page was read to its end.
TEST_F(CustomCatalogProgramScreen, AQueryCatalogueBrowsesSearchesAndResolvesAnEpisodeThatPlays) {
    // Declared before the session so that it is destroyed after it; the program may still send
    // requests while it shuts down.
    FakeCatalogApi api;
    const QByteArray one = media(u"one.mp4"_s);
    api.setRoot(R"({"name":"Query Films","version":2,"capabilities":["search"],"itemCount":240})");
    std::string page1 =
        R"({"page":1,"items":[{"id":"dune-saga","title":"Dune Saga","kind":"series","group":"Series"})";
    // Starts at 1 because the series already takes the first of the 120 places, which is also why
    // each film here can be preceded by a comma.
    for (int i = 1; i < 120; ++i)
        page1 += "," + filmEntry(i, one);
    api.setBrowsePage(1, page1 + "]}");
    std::string page2 = R"({"page":2,"items":[)";
    // Nothing stands before film 120, so it alone goes without the comma.
    for (int i = 120; i < 240; ++i)
        page2 += (i > 120 ? "," : "") + filmEntry(i, one);
    api.setBrowsePage(2, page2 + "]}");
    api.setSearch(R"({"query":"dune","items":[{"id":"dune-1","title":"Dune","url":")" + one.toStdString() +
                  R"("},{"id":"dune-2","title":"Dune Messiah","url":")" + one.toStdString() + R"("}]})");
    // The item's own answer has a plot but no seasons, which leaves the episodes endpoint as the
    // place to get them from.
    api.setItem("dune-saga", R"({"id":"dune-saga","title":"Dune Saga","kind":"series","plot":"Sand."})");
    // The season's listing names its 24 episodes without streams; asked to resolve, the
    // catalogue gives them their streams.
    auto season = [&](bool resolved) {
        // Builds both answers from one loop so that they differ in nothing but the streams.
        // Episode 1 is called "Arrakis" so that its card can be found; the others are "Chapter 2"
        // to "Chapter 24".
        std::string out = R"({"season":1,"episodes":[)";
        for (int e = 1; e <= 24; ++e) {
            out += (e > 1 ? "," : "") + std::string(R"({"episode":)") + std::to_string(e) + R"(,"title":")" +
                   (e == 1 ? std::string("Arrakis") : "Chapter " + std::to_string(e)) + R"(")";
            if (resolved) out += R"(,"url":")" + one.toStdString() + R"(")";
            out += "}";
        }
        return out + "]}";
    };
    api.setEpisodes("dune-saga", "*", season(false));
    api.setEpisodes("dune-saga", "resolve", season(true));

    InterfaceSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    const IptvSource source =
        runTask(lib->sources().addCustomCatalogSource(api.rootUrl(), u"Custom catalog"_s, u"key"_s));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return synced(lib, source.id()); }, 60000));
    ASSERT_FALSE(api.requestsTo("/api/browse").empty());
    // The limit must equal the 120 entries served per page, and the query must begin with the
    // first page.
    EXPECT_TRUE(api.requestsTo("/api/browse").front().query.starts_with("page=1&limit=120"))
        << api.requestsTo("/api/browse").front().query;
    EXPECT_EQ(api.requestsTo("/api/browse").front().authorization, "Bearer key");
    EXPECT_EQ(api.requestsTo("/api/browse").front().platform, "linux");
    // Film 119 is the last entry of page 1. Film 120 and those after it are on page 2, which the
    // deep sync below has to fetch.
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return vodItem(lib, u"Film 119"_s, false).has_value(); }));

    // The deep sync asks for the next page.
    lib->startup().deepSyncSource(source.id());
    // Film 239 ends the second page, so finding it means the page was stored as far as its last
    // entry.
    ASSERT_TRUE(
        InterfaceSession::waitFor([&] { return vodItem(lib, u"Film 239"_s, false).has_value(); }, 60000));

    // The catalogue's own search answers in the window.
    session.router().go(u"/search"_s);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.find(u"searchField"_s) != nullptr; }));
    session.click(session.find(u"searchField"_s));
    // Qt's key codes for letters equal the capital letters' character codes, so "d" is raised to
    // "D" to become Qt::Key_D.
    for (const QChar c : u"dune"_s)
        session.key(Qt::Key(c.toUpper().unicode()));
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] {
            // The list is compared by whole titles, so the series "Dune Saga", already in the
            // library, cannot stand in for either film.
            const QStringList titles = session.texts(u"searchHitTitle"_s);
            return titles.contains(u"Dune"_s) && titles.contains(u"Dune Messiah"_s);
        },
        60000))
        << session.texts(u"searchHitTitle"_s).join(u"|"_s).toStdString();
    // Neither film is on a browse page, so the titles must come from this endpoint; the request
    // confirms it.
    EXPECT_FALSE(api.requestsTo("/api/search").empty());
    session.settle();
    session.screenshot(u"custom-catalog-search-desktop"_s);

    // The series' season comes from the episodes endpoint, its streams resolved in one request
    // for the whole season; an episode plays.
    const std::optional<MediaItem> series = vodItem(lib, u"Dune Saga"_s, true);
    ASSERT_TRUE(series.has_value());
    // Read before the page opens. Taken later, the season might already be stored, and the wait
    // for a higher number would never end.
    const int revision = lib->details().episodes().episodeResolveRevision();
    session.router().push(u"/series"_s, MediaItemNavigation::extraOf(*series));
    // Leaves out the plain listing, which goes to the same path, and keeps the requests that ask
    // for streams.
    const auto resolves = [&] {
        std::vector<FakeCatalogApi::Request> out;
        for (const FakeCatalogApi::Request& r : api.requestsTo("/api/items/dune-saga/episodes"))
            if (r.query.find("resolve=1") != std::string::npos) out.push_back(r);
        return out;
    };
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return !resolves().empty(); }, 30000));
    // The season's answer is stored before an episode is played.
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return lib->details().episodes().episodeResolveRevision() > revision; }, 30000));
    const std::string query = resolves().front().query;
    // The season's 24 episodes fit the limit of 24, so one request without an offset covers them
    // all; an offset would mean that the season was being fetched in parts.
    EXPECT_TRUE(query.starts_with("season=1&")) << query;
    EXPECT_NE(query.find("&resolve=1&limit=24"), std::string::npos) << query;
    EXPECT_EQ(query.find("offset"), std::string::npos) << query;
    EXPECT_EQ(resolves().front().authorization, "Bearer key");
    ASSERT_TRUE(InterfaceSession::waitFor([&] {
        for (QQuickItem* card : session.findAll(u"episodeCard"_s))
            if (card->property("title").toString() == u"Arrakis"_s) return true;
        return false;
    }));
    session.settle();
    session.screenshot(u"custom-catalog-query-series-desktop"_s);
    // The card is looked up again after the window has settled, so the click does not use an item
    // from an earlier poll that may have been replaced since.
    QQuickItem* first = nullptr;
    for (QQuickItem* card : session.findAll(u"episodeCard"_s))
        if (card->property("title").toString() == u"Arrakis"_s) first = card;
    ASSERT_TRUE(first);
    session.click(first);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return playback->playing() && playback->position() > std::chrono::milliseconds(500); }, 30000));
    runTask(playback->stop());
    // The season's streams came in one request, and the resolved answer was enough to play:
    // no episode was asked for on its own.
    EXPECT_EQ(resolves().size(), 1u);
    // Goes through all requests of the test, playback included. Browse and search are passed over;
    // under the items path, the series and its episode list are the two addresses allowed, so a
    // request for a single episode fails here.
    for (const FakeCatalogApi::Request& r : api.requests()) {
        if (!r.path.starts_with("/api/items/")) continue;
        EXPECT_TRUE(r.path == "/api/items/dune-saga" || r.path == "/api/items/dune-saga/episodes") << r.path;
    }
}

} // namespace
} // namespace zelv::test
