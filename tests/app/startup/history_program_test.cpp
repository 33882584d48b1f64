// The watch history through the program's library: a film of a playlist served by nginx is
// played on a scripted engine (the only part the test chooses), its progress survives the
// library, resumes, and a removal holds across a profile-sync reload.

#include "app/startup/program_library.h"
#include "library/downloads/library_downloads.h"
#include "library/history/history_theme.h"
#include "library/playback/fake_player_engine.h"
#include "library/playback/playback_provider.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <map>

namespace zelv::test {
namespace {

bool ffmpegInstalled() {
    return !QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty();
}

// The device's links as the test sets them; a change is reported to the library like the
// platform's.
class FakeConnectivity final : public NetworkConnectivity {
public:
    void subscribe(const void* owner, Listener listener) override {
        m_listeners[owner] = std::move(listener);
    }
    void unsubscribe(const void* owner) override { m_listeners.erase(owner); }
    std::optional<QList<ConnectivityLink>> currentLinks() const override { return links; }
    void change(QList<ConnectivityLink> now) {
        links = now;
        const auto listeners = m_listeners;
        for (const auto& [owner, listener] : listeners)
            listener(now);
    }
    QList<ConnectivityLink> links{ConnectivityLink::ethernet};

private:
    std::map<const void*, Listener> m_listeners;
};

class ProgramHistory : public ProgramLibrary {
protected:
    void SetUp() override {
        if (!ffmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
        ProgramLibrary::SetUp();
    }
    void TearDown() override {
        disposePlayback();
        ProgramLibrary::TearDown();
    }

    void serve() override {
        const QString root = nginx->root();
        QDir().mkpath(root + u"/movie"_s);
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                   u"testsrc=duration=2:size=160x120:rate=10"_s, u"-c:v"_s, u"libx264"_s,
                                   u"-preset"_s, u"ultrafast"_s, root + u"/movie/film.mp4"_s});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        QFile list(root + u"/list.m3u"_s);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",A Film (2020)\n" +
                   nginx->url(u"movie/film.mp4"_s).toUtf8() + "\n");
        list.close();
    }

    void disposePlayback() {
        if (!playback) return;
        playback->dispose();
        stepUntil([&] { return !playback->state().player; });
        playback.reset();
    }

    MediaItem filmNamed(const QString& title) {
        for (const MediaItem& f : runTask(lib->vodDb().pageItems({})))
            if (f.title().startsWith(title)) return f;
        ADD_FAILURE() << "no film " << title.toStdString();
        return MediaItem();
    }

    // Runs a session operation to its end while the injected clock moves in small steps.
    void run(QCoro::Task<> task) {
        auto done = std::make_shared<bool>(false);
        [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
            }
            *flag = true;
        }(std::move(task), done);
        ASSERT_TRUE(stepUntil([&] { return *done; }));
    }
    bool stepUntil(const std::function<bool()>& cond) {
        const QDeadlineTimer deadline(60000);
        while (!cond() && !deadline.hasExpired()) {
            timers.advance(milliseconds(40));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return cond();
    }

    static std::optional<MediaItem> entryOf(const QList<MediaItem>& items, const QString& id) {
        for (const MediaItem& i : items)
            if (i.id() == id) return i;
        return std::nullopt;
    }

    std::shared_ptr<FakePlayerEngineFactory> engines = std::make_shared<FakePlayerEngineFactory>();
    std::unique_ptr<PlaybackProvider> playback;
};

TEST_F(ProgramHistory, AHalfSeenFilmResumesOnTheNextStartAndARemovalHoldsAcrossASync) {
    start();
    const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Home"_s, nginx->url(u"list.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return synced(m3u.id()); }));
    const MediaItem film = filmNamed(u"A Film"_s);
    ASSERT_FALSE(film.id().isEmpty());

    playback = composePlayback(*lib, engines);
    run(playback->open(film, true));
    ASSERT_FALSE(playback->error()) << playback->error()->toStdString();
    FakePlayerEngine* engine = engines->last();
    ASSERT_TRUE(engine);
    engine->reportDuration(milliseconds(600'000));
    for (int second = 1; second <= 60; ++second)
        engine->reportPosition(milliseconds(second * 1000));
    const std::optional<MediaItem> recorded = entryOf(lib->history().history(), film.id());
    ASSERT_TRUE(recorded);
    EXPECT_DOUBLE_EQ(recorded->progress(), 0.1);
    EXPECT_EQ(lib->history().history().first().id(), film.id());
    run(playback->stop());
    disposePlayback();

    // The last progress is on disk once the library is gone: a new one shows and resumes it.
    runTask(lib->dispose());
    lib.reset();
    start();
    const QList<MediaItem> shelf = lib->history().continueWatching();
    const std::optional<MediaItem> card = entryOf(shelf, film.id());
    ASSERT_TRUE(card) << shelf.size();
    EXPECT_DOUBLE_EQ(card->progress(), 0.1);
    // The same list while nothing changed.
    EXPECT_EQ(lib->history().continueWatching().constData(), lib->history().continueWatching().constData());
    const std::optional<MediaItem> resume = lib->history().resumeSnapshotFor(film);
    ASSERT_TRUE(resume);
    EXPECT_DOUBLE_EQ(resume->progress(), 0.1);

    // Removed: its id and its address are marked deleted in the store.
    const MediaItem stored = *entryOf(lib->history().history(), film.id());
    runTask(lib->history().removeFromHistory(film.id()));
    EXPECT_FALSE(entryOf(lib->history().history(), film.id()));
    const QMap<QString, DateTime> marks = runTask(lib->store().loadHistoryDeleted());
    EXPECT_TRUE(marks.contains(film.id()));
    EXPECT_TRUE(marks.contains(u"url:"_s + film.playUrl().trimmed()));

    // Another device still had it: a profile-sync pull writes it back; the reload purges it.
    runTask(lib->store().saveHistory({stored}));
    runTask(lib->startup().reloadAfterSync({u"history"_s}));
    EXPECT_FALSE(entryOf(lib->history().history(), film.id()));
    EXPECT_TRUE(lib->history().continueWatching().isEmpty());
    EXPECT_TRUE(spinUntil([&] { return runTask(lib->store().loadHistory()).isEmpty(); }));
}

// A download kept from an earlier run: it plays from its file, and once watched to the end it
// is deleted 120 s later; offline the deletion waits, stored, until a link comes back.
TEST_F(ProgramHistory, AWatchedDownloadIsRemovedAfterTheDelayAndOfflineWhenTheNetworkReturns) {
    auto links = std::make_shared<FakeConnectivity>();
    connectivity = links;
    start();
    const QString folder = lib->profileFolder() + u"/downloads"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList files;
    QList<MediaItem> stored;
    for (const QString& id : {u"t1"_s, u"t2"_s}) {
        const QString file = folder + u"/"_s + id + u".mp4"_s;
        ASSERT_TRUE(QFile::copy(nginx->root() + u"/movie/film.mp4"_s, file));
        files << file;
        MediaItem::Data d;
        d.id = u"dl-"_s + id;
        d.title = u"Film "_s + id;
        d.playUrl = file;
        d.kind = MediaKind::local;
        d.origin = MediaOrigin::download;
        stored << MediaItem(d);
    }
    runTask(lib->store().saveDownloads(stored));
    DownloadSettings::Fields settings;
    settings.removeAfterWatch = true;
    runTask(lib->downloads().saveDownloadSettings(DownloadSettings(settings)));
    runTask(lib->dispose());
    lib.reset();
    start();
    ASSERT_EQ(lib->downloads().offlineLibraryItems().size(), 2);
    ASSERT_EQ(lib->localMedia().size(), 2);

    const auto watchToTheEnd = [&](const MediaItem& item) {
        if (!playback) playback = composePlayback(*lib, engines);
        run(playback->open(item, true));
        ASSERT_FALSE(playback->error()) << playback->error()->toStdString();
        FakePlayerEngine* engine = engines->last();
        ASSERT_TRUE(engine);
        EXPECT_EQ(engine->lastRequest().url, item.playUrl());
        engine->reportDuration(milliseconds(600'000));
        engine->reportPosition(milliseconds(595'000));
        engine->reportCompleted();
        ASSERT_TRUE(stepUntil([&] { return lib->downloads().isRemovalScheduled(item.id().mid(3)); }));
    };

    watchToTheEnd(stored.at(0));
    timers.advance(milliseconds(119'000));
    EXPECT_TRUE(QFile::exists(files.at(0)));
    timers.advance(milliseconds(1'000));
    ASSERT_TRUE(spinUntil([&] { return !QFile::exists(files.at(0)); }));
    EXPECT_FALSE(entryOf(lib->localMedia(), stored.at(0).id()));
    EXPECT_TRUE(entryOf(lib->history().history(), stored.at(0).id()));

    // Offline when the delay ends: kept, stored as pending, removed once a link is back.
    links->links = {ConnectivityLink::none};
    watchToTheEnd(stored.at(1));
    timers.advance(milliseconds(120'000));
    ASSERT_TRUE(spinUntil([&] { return !lib->downloads().pendingRemovalKeys().isEmpty(); }));
    EXPECT_TRUE(QFile::exists(files.at(1)));
    EXPECT_EQ(runTask(lib->store().loadPendingRemoveAfterWatch()).size(), 1);
    links->change({ConnectivityLink::wifi});
    ASSERT_TRUE(spinUntil([&] { return !QFile::exists(files.at(1)); }));
    EXPECT_TRUE(spinUntil([&] { return runTask(lib->store().loadPendingRemoveAfterWatch()).isEmpty(); }));
    EXPECT_FALSE(entryOf(lib->localMedia(), stored.at(1).id()));
}

} // namespace
} // namespace zelv::test
