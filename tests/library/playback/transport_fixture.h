/*
 * Gives transport and progress tests a session whose state they can write directly, plus helpers
 * for tasks that must stay unfinished for a while. SetUp() builds the library, then the session,
 * then puts the fake engine into the session state and keeps a plain pointer to it for scripting.
 * A test then usually calls play(), starts a command, and uses settle() or advance() to let its
 * continuations run before checking.
 */
#pragma once

// A playback session over a library with fake time and a scripted engine put in place directly,
// so the tick, progress and transport run without an open.

#include "library/core/library_test_env.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_progress.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "library/sources/sources_theme.h"

#include "library/playback/fake_player_engine.h"
#include "support/coro_test.h"

#include <QCoreApplication>

#include <memory>

namespace zelv::test {

inline MediaItem transportItem(const QString& id, MediaKind kind = MediaKind::vod,
                               std::optional<Duration> duration = std::nullopt) {
    MediaItem::Data d;
    d.id = id;
    d.title = id;
    d.playUrl = u"http://127.0.0.1/" + id + u".mp4";
    d.kind = kind;
    d.duration = duration;
    return MediaItem(d);
}

// The default source and season 1 make episodes of one series share a volume boost; pass nullopt
// for an episode without a source.
inline MediaItem transportEpisode(const QString& id, const QString& seriesId, int episode,
                                  std::optional<QString> sourceId = QStringLiteral("s1")) {
    MediaItem::Data d;
    d.id = id;
    d.title = id;
    d.playUrl = u"http://127.0.0.1/" + id + u".mp4";
    d.kind = MediaKind::vod;
    d.seriesId = seriesId;
    d.sourceId = std::move(sourceId);
    d.seasonNumber = 1;
    d.episodeNumber = episode;
    return MediaItem(d);
}

// A task started now and left running; the test moves time and looks at it.
struct RunningTask {
    // Set after a failure as well, so done alone does not mean success; look at error too.
    bool done = false;
    std::exception_ptr error;
};

// Both parameters are taken by value so that the coroutine owns them: it goes on after startTask()
// has returned, when references would dangle.
inline QCoro::Task<> trackTask(QCoro::Task<> task, std::shared_ptr<RunningTask> run) {
    try {
        co_await std::move(task);
    } catch (...) {
        run->error = std::current_exception();
    }
    run->done = true;
}

inline std::shared_ptr<RunningTask> startTask(QCoro::Task<> task) {
    auto run = std::make_shared<RunningTask>();
    // The returned task is dropped on purpose. The coroutine runs on by itself and reports through
    // the shared run.
    trackTask(std::move(task), run);
    return run;
}

class TransportTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        library = makeLibrary();
        library->sources().markSourceListLoaded();
        playback = std::make_unique<PlaybackProvider>(library.get());
        // Lets the loads that the session starts in its constructor finish before a test changes
        // the state.
        settle();
        auto owned = std::make_unique<FakePlayerEngine>();
        // Taken before the move. The session state owns the engine, so this pointer is valid only
        // while the session keeps it.
        engine = owned.get();
        playback->state().player = std::move(owned);
    }
    void TearDown() override {
        // The session holds a plain pointer to the library, so it has to be disposed and destroyed
        // first.
        playback->dispose();
        playback.reset();
        runTask(library->dispose());
        library.reset();
        LibraryTestEnv::TearDown();
    }

    void settle() {
        // Several passes, because a continuation that runs in one pass can queue the next.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void advance(std::chrono::milliseconds ms) {
        timers.advance(ms);
        settle();
    }
    // Writes the state only: nothing is opened and the engine receives no command.
    void play(const MediaItem& item) {
        playback->state().item = item;
        playback->state().expanded = true;
    }
    PlaybackState& state() { return playback->state(); }
    PlaybackProgress& progress() { return playback->progress(); }
    PlaybackTransport& transport() { return playback->transport(); }

    std::unique_ptr<LibraryProvider> library;
    std::unique_ptr<PlaybackProvider> playback;
    FakePlayerEngine* engine = nullptr;
};

} // namespace zelv::test
