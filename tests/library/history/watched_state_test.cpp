// The media servers' record of progress: adopted at an open only when ahead, reported while an
// item plays, and the played flag set by the user's marks; the scrobbles of those marks.

#include "library/core/library_test_env.h"
#include "library/history/history_theme.h"
#include "library/sources/fake_media_library_server.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "services/trackers/tracker_scrobbler.h"
#include "storage/stores/library_store.h"

#include <QCoreApplication>

#include <set>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Counts what reaches the scrobbler, the one seam this test sets besides the server.
class CountingScrobbler final : public TrackerScrobbler {
public:
    // Calls are kept in arrival order together with the forced flag, so a test can check how an
    // item was sent as well as the progress it carried.
    void scrobble(const MediaItem& item, bool forced) override { calls.append({item, forced}); }
    void restorePending(QList<JsonMap>, QList<PendingSerializdScrobble>) override {}
    void flushPending() override {}
    QList<std::pair<MediaItem, bool>> calls;
};

// The marks set the flag without waiting: let the loop run the started work.
void settle(const std::function<bool()>& done) {
    // The condition is tested before a pass, so one that already holds runs no events. The limit
    // of 1000 passes ends the wait when it stays false; nothing is reported here, and the caller's
    // next expectation is what fails.
    for (int i = 0; i < 1000 && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

class WatchedState : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        // The options are a copy that is moved into the library, so the fake server has to be in
        // place before the library is built. The fixture keeps its own pointer and changes the
        // server's answers later.
        LibraryProviderOptions o = options();
        o.mediaServers.jellyfin = server;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        lib->history().setTrackerScrobbler(scrobbler);
        // "jf" is also the default source of serverFilm. An item made with "gone" therefore
        // belongs to a source that is not in the list.
        lib->sources().setSources({sourceOf(u"jf"_s, IptvSourceType::jellyfin, u"Home"_s,
                                            {.serverUrl = u"http://127.0.0.1:9/"_s})});
    }
    void TearDown() override {
        // The dispose task has to finish before the library is destroyed, and the base fixture is
        // torn down last, while nothing of the library is left to use it.
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    static MediaItem serverFilm(const QString& id, double progress, const QString& source = u"jf"_s) {
        MediaItem::Data d;
        d.id = id;
        d.title = u"Server Film"_s;
        d.playUrl = u"http://127.0.0.1:9/Videos/"_s + id;
        d.kind = MediaKind::vod;
        d.origin = MediaOrigin::jellyfin;
        d.sourceId = source;
        // The server knows the film by this second id: "f1" becomes "srv-f1". The remote progress,
        // the played marks and the reports are all looked up or compared by it.
        d.serverItemId = u"srv-"_s + id;
        d.progress = progress;
        return MediaItem(d);
    }

    std::shared_ptr<FakeMediaLibraryServer> server = std::make_shared<FakeMediaLibraryServer>();
    std::shared_ptr<CountingScrobbler> scrobbler = std::make_shared<CountingScrobbler>();
    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(WatchedState, TheServersProgressIsTakenOnlyWhenItIsAhead) {
    struct Case {
        const char* name;
        double local;
        // Empty means that the server holds no entry for the film, which is not the same as an
        // answer of zero.
        std::optional<double> remote;
        QString source;
        std::optional<QString> error;
        double opensAt;
        bool written;
    };
    // The first two rows frame the threshold: a lead of 0.002 is ignored, a lead of 0.20 is taken.
    // In the last two rows the server's 0.90 is well ahead and still not used, since the source is
    // unknown or the request fails.
    const Case cases[] = {
        {"a hair ahead", 0.40, 0.402, u"jf"_s, {}, 0.40, false},
        {"well ahead", 0.40, 0.60, u"jf"_s, {}, 0.60, true},
        {"behind", 0.60, 0.20, u"jf"_s, {}, 0.60, false},
        {"no answer", 0.30, std::nullopt, u"jf"_s, {}, 0.30, false},
        {"source removed", 0.40, 0.90, u"gone"_s, {}, 0.40, false},
        {"server down", 0.40, 0.90, u"jf"_s, u"unreachable"_s, 0.40, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // One library serves all the cases, so each film gets its own id, "f1" to "f6", and an
        // entry left from an earlier case cannot pass for the current one.
        const QString id = u"f"_s + QString::number(++n);
        const MediaItem item = serverFilm(id, c.local, c.source);
        // The film stands second in the catalogue, which is why the checks below read position 1.
        // Both lists are replaced for each case.
        lib->setCatalog({serverFilm(u"other"_s, 0), item});
        lib->history().setHistory({serverFilm(u"older"_s, 0.5)});
        // The fake server outlives the case, so its answers are cleared here and its error is
        // assigned even when the case has none.
        server->remote.clear();
        if (c.remote) server->remote.insert(u"srv-"_s + id, *c.remote);
        server->watchStateError = c.error;
        const MediaItem opened = runTask(lib->history().mergeRemoteProgress(item));
        EXPECT_DOUBLE_EQ(opened.progress(), c.opensAt) << c.name;
        const QList<MediaItem>& history = lib->history().history();
        if (c.written) {
            // Moved to the front of the history and carried by its catalogue entry.
            ASSERT_EQ(history.size(), 2) << c.name;
            EXPECT_EQ(history.first().id(), id) << c.name;
            EXPECT_DOUBLE_EQ(history.first().progress(), c.opensAt) << c.name;
            EXPECT_DOUBLE_EQ(lib->catalog().at(1).progress(), c.opensAt) << c.name;
            // Written behind, both lists.
            persistence->writes.clear();
            // The writes seen so far are cleared first, so the targets collected below come from
            // this flush alone and must still have been pending.
            runTask(lib->flushPendingWrites());
            std::set<PersistTarget> written;
            for (const auto& w : persistence->writes)
                written.insert(w.target);
            EXPECT_TRUE(written.count(PersistTarget::history)) << c.name;
            EXPECT_TRUE(written.count(PersistTarget::catalog)) << c.name;
        } else {
            // Only the "older" entry remains: an open that takes nothing from the server does not
            // add the film to the history.
            EXPECT_EQ(history.size(), 1) << c.name;
            EXPECT_DOUBLE_EQ(lib->catalog().at(1).progress(), c.local) << c.name;
        }
    }
}

TEST_F(WatchedState, ProgressRecordedWhileTheServerAnswersIsKept) {
    // The merge is built from the lists as they are once the server answers.
    const MediaItem item = serverFilm(u"f"_s, 0.1);
    server->remote.insert(u"srv-f"_s, 0.5);
    lib->history().setHistory({});
    // The gate holds back the server's answer until complete() is called, which leaves the merge
    // suspended while the other film is recorded.
    server->progressGate.emplace();
    QCoro::Task<MediaItem> merging = lib->history().mergeRemoteProgress(item);
    // serverFilm gives its items one common title, so the second film gets another and the two
    // differ by more than their id.
    runTask(lib->history().recordProgress(serverFilm(u"g"_s, 0).copyWith({.title = u"Another Film"_s}), 0.3));
    server->progressGate->complete();
    const MediaItem opened = runTask(std::move(merging));
    EXPECT_DOUBLE_EQ(opened.progress(), 0.5);
    QStringList ids;
    for (const MediaItem& e : lib->history().history())
        ids << e.id();
    // The merge finishes last and puts "f" in front. A merge built from the history as it was at
    // the call, which was empty, would have lost "g".
    EXPECT_EQ(ids, (QStringList{u"f"_s, u"g"_s}));
}

TEST_F(WatchedState, MarksSetThePlayedFlagAndOnlyWatchedScrobbles) {
    // The item carries the up-next tag at the start, so its absence from the history entry below
    // is the work of the mark.
    const MediaItem upNext = serverFilm(u"e"_s, 0).copyWith({.tags = QStringList{HistoryTheme::kUpNextTag}});
    runTask(lib->history().markAsWatched(upNext));
    settle([&] { return server->playedMarks.size() == 1; });
    EXPECT_EQ(server->playedMarks.last(), std::make_pair(u"srv-e"_s, true));
    EXPECT_DOUBLE_EQ(lib->history().history().first().progress(), 1.0);
    EXPECT_FALSE(lib->history().history().first().tags().contains(HistoryTheme::kUpNextTag));
    ASSERT_EQ(scrobbler->calls.size(), 1);
    EXPECT_TRUE(scrobbler->calls.first().second);
    EXPECT_DOUBLE_EQ(scrobbler->calls.first().first.progress(), 1.0);

    runTask(lib->history().markAsUnwatched(upNext));
    // The marks are not cleared between the two steps, so the second one brings the count to 2.
    settle([&] { return server->playedMarks.size() == 2; });
    EXPECT_EQ(server->playedMarks.last(), std::make_pair(u"srv-e"_s, false));
    EXPECT_DOUBLE_EQ(lib->history().history().first().progress(), 0.0);
    EXPECT_EQ(scrobbler->calls.size(), 1); // no tracker is told of an unwatched mark

    // A failing server leaves the local mark.
    server->watchStateError = u"down"_s;
    // The unwatched mark left the entry at 0.0, so the 1.0 expected here can only come from this
    // call.
    runTask(lib->history().markAsWatched(upNext));
    EXPECT_DOUBLE_EQ(lib->history().history().first().progress(), 1.0);
}

TEST_F(WatchedState, ReportsGoToTheItemsServerWithItsDurationWhenNoneIsGiven) {
    // No duration is passed in the report below, so the 600 seconds it is expected to carry come
    // from the item itself.
    const MediaItem item = serverFilm(u"f"_s, 0).copyWith({.duration = Duration(std::chrono::seconds(600))});
    runTask(lib->history().reportServerProgress(item, std::nullopt, true, std::chrono::seconds(60), false));
    // The source "gone" has no server, so this report goes nowhere and the count below stays at
    // one.
    runTask(lib->history().reportServerProgress(serverFilm(u"x"_s, 0, u"gone"_s), std::nullopt, false,
                                                std::chrono::seconds(1), true));
    ASSERT_EQ(server->reports.size(), 1u);
    EXPECT_EQ(server->reports[0].itemId, u"srv-f"_s);
    EXPECT_EQ(server->reports[0].duration, Duration(std::chrono::seconds(600)));
    EXPECT_EQ(server->reports[0].position, Duration(std::chrono::seconds(60)));
    // Paused and stopped were given opposite values, so flags passed on in the wrong order would
    // show here.
    EXPECT_TRUE(server->reports[0].paused);
    EXPECT_FALSE(server->reports[0].stopped);
}

} // namespace
} // namespace zelv::test
