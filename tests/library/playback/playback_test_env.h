#pragma once

// The playback state over a library on fake time, with a scripted engine factory, and the small
// helpers its tests share: items, tasks left running, time moved by hand.

#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_test_env.h"
#include "library/playback/fake_player_engine.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"

#include "support/coro_test.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace zelv::test {

inline MediaItem makeItem(const QString& id, const QString& url, MediaKind kind = MediaKind::vod,
                          std::optional<QString> streamId = std::nullopt,
                          std::optional<QString> sourceId = std::nullopt) {
    MediaItem::Data d;
    d.id = id;
    d.title = id;
    d.playUrl = url;
    d.kind = kind;
    d.streamId = std::move(streamId);
    d.sourceId = std::move(sourceId);
    return MediaItem(d);
}

// A task started now and left running; the test moves time and looks at it.
struct Running {
    bool done = false;
    std::exception_ptr error;
};

inline QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<Running> run) {
    try {
        co_await std::move(task);
    } catch (...) {
        run->error = std::current_exception();
    }
    run->done = true;
}

inline std::shared_ptr<Running> start(QCoro::Task<> task) {
    auto run = std::make_shared<Running>();
    track(std::move(task), run);
    return run;
}

class PlaybackTestEnv : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        library = makeLibrary();
        library->sources().markSourceListLoaded();
        playback = std::make_unique<PlaybackProvider>(library.get(), engines);
        changes = countChanges(*playback);
    }
    void TearDown() override {
        playback->dispose();
        playback.reset();
        runTask(library->dispose());
        library.reset();
        LibraryTestEnv::TearDown();
    }

    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Turns the loop until work on other threads came back; the deadline only ends a run that
    // went wrong.
    static bool spinUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    void advance(std::chrono::milliseconds ms) {
        timers.advance(ms);
        settle();
    }
    // A session installed as an open leaves it.
    void install(const MediaItem& item, bool docked = false, bool expanded = true) {
        playback->state().item = item;
        playback->state().docked = docked;
        playback->state().expanded = expanded;
    }
    bool logged(const QString& text) const {
        for (const QString& line : ZelvLog::instance().recentLines())
            if (line.contains(text)) return true;
        return false;
    }

    std::shared_ptr<FakePlayerEngineFactory> engines = std::make_shared<FakePlayerEngineFactory>();
    std::unique_ptr<LibraryProvider> library;
    std::unique_ptr<PlaybackProvider> playback;
    std::shared_ptr<int> changes;
};

} // namespace zelv::test
