// Cold start of the interface, offscreen, with a profile of 5,000 history items: the time to the
// first frame (target under 400 ms) and to the library having loaded (target under 1.5 s).

#include "app/interface_main.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"

#include "bench_loop_probe.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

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

// Until the flag is set: by a handler of the same signal connected earlier, so it runs first.
template <typename Sender, typename Signal>
QCoro::Task<> until(const bool* flag, Sender* sender, Signal signal) {
    while (!*flag)
        co_await qCoro(sender, signal);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    QGuiApplication app(argc, argv);

    bench::runOnLoop(seed(5000));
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
    bench::runOnLoop(session.start());
    if (!session.window() || !session.state()) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }
    bench::runOnLoop(until(&framed, &session, &InterfaceSession::firstFrameSwapped));
    // From the first frame on, the loop must keep up while the library loads.
    bench::LoopProbe probe;
    bench::runOnLoop(until(&loaded, session.state(), &ZelvAppState::loadingChanged));
    probe.stop();
    std::printf("cold start, 5000 history items: first frame %lld ms (target < 400), loading false %lld ms "
                "(target < 1500)\n",
                static_cast<long long>(frameMs), static_cast<long long>(loadedMs));
    bench::printLateness("after the first frame until loaded", probe.lateness());
    bench::runOnLoop(session.quit());
    return 0;
}
