// Cold start of the interface, offscreen, with a profile of 5,000 history items: the time to the
// first frame (target under 400 ms) and to the library having loaded (target under 1.5 s).

#include "app/interface_main.h"
#include "foundation/async/task_scope.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace zelv;

namespace {

QCoro::Task<> seed(int items) {
    LibraryStore store(LibraryStore::kDefaultProfileId);
    QList<MediaItem> history;
    history.reserve(items);
    for (int i = 0; i < items; ++i)
        history.append(MediaItem({.id = QStringLiteral("h%1").arg(i),
                                  .title = QStringLiteral("Watched title %1").arg(i),
                                  .playUrl = QStringLiteral("http://127.0.0.1/v/%1.mkv").arg(i)}));
    co_await store.saveHistory(history);
    co_await store.saveOnboardingCompleted();
    auto prefs = co_await PreferenceStore::instance();
    co_await prefs->flush();
}

void runUntil(bool& flag) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (flag) loop.quit();
    });
    poll.start(1);
    if (!flag) loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    QGuiApplication app(argc, argv);

    bool seeded = false;
    TaskScope scope;
    scope.start([&]() -> QCoro::Task<> {
        co_await seed(5000);
        seeded = true;
    }());
    runUntil(seeded);
    // A cold start opens the stores afresh.
    PreferenceStore::setInstance(nullptr);

    QElapsedTimer clock;
    clock.start();
    InterfaceSession session({});
    bool framed = false;
    bool loaded = false;
    qint64 frameMs = 0;
    qint64 loadedMs = 0;
    // "loading" turning false on the application state, the moment the shell shows the library.
    QObject::connect(&session, &InterfaceSession::stateCreated, [&] {
        ZelvAppState* state = session.state();
        QObject::connect(state, &ZelvAppState::loadingChanged, [&, state] {
            if (loaded || state->libraryLoading()) return;
            loadedMs = clock.elapsed();
            loaded = true;
        });
    });
    QObject::connect(&session, &InterfaceSession::firstFrameSwapped, [&] {
        frameMs = clock.elapsed();
        framed = true;
    });
    bool started = false;
    scope.start([&]() -> QCoro::Task<> {
        co_await session.start();
        started = true;
    }());
    runUntil(started);
    if (!session.window()) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }
    runUntil(framed);
    runUntil(loaded);
    std::printf("cold start, 5000 history items: first frame %lld ms (target < 400), loading false %lld ms "
                "(target < 1500)\n",
                static_cast<long long>(frameMs), static_cast<long long>(loadedMs));
    bool quit = false;
    scope.start([&]() -> QCoro::Task<> {
        co_await session.quit();
        quit = true;
    }());
    runUntil(quit);
    return 0;
}
