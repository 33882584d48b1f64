#pragma once

// The library of one profile as the program runs it: its own stores and databases, the real
// HTTP stack and source clients, and the services layer's implementations, the parental lock
// among them. The program and the program-level tests build it here; only clocks, timers and the
// sync worker's program can be replaced, and the application state hands in the lock it keeps
// across profiles. Guide reminders go to the desktop's notification server over D-Bus (logged
// only without a session bus).

#include "models/home_shelf_snapshot.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

#include <memory>
#include <optional>

namespace zelv {

class Clock;
class LibraryProvider;
class NetworkConnectivity;
class Notifier;
class ParentalLockProvider;
class PlaybackProvider;
class PlayerEngineFactory;
class TimerSource;

struct LibraryCompositionSeams {
    TimerSource* timers = nullptr; // none: the system's
    const Clock* clock = nullptr;  // none: the system's
    // The application state's lock, loaded by its owner. None: the profile's stored lock, whose
    // first load the composition awaits (a failed one leaves it hiding all it can).
    std::shared_ptr<ParentalLockProvider> parentalLock = nullptr;
    // The program started as the sync worker; empty: this program.
    QString syncWorkerProgram{};
    // Whether the display shows UHD, for the choice of a channel's copy; none: the display's own
    // answer.
    std::function<bool()> supportsUhd{};
    // Where guide reminders are shown; none: the session bus's notification server. With this,
    // the timers or the clock given, the library gets a reminder service of its own on them;
    // else it uses the program's one service, which outlives profile switches.
    std::shared_ptr<Notifier> notifier = nullptr;
    // The platform's connectivity; none: QNetworkInformation's.
    std::shared_ptr<NetworkConnectivity> connectivity = nullptr;
};

QCoro::Task<std::unique_ptr<LibraryProvider>> composeLibrary(QString profileId,
                                                             std::optional<HomeShelfSnapshot> snapshot,
                                                             LibraryCompositionSeams seams = {});

// The playback state of a library as the program runs it, over the program's player engine
// (made on the first open; libmpv unless another engine factory is given). One per library;
// disposed with it.
std::unique_ptr<PlaybackProvider> composePlayback(LibraryProvider& library,
                                                  std::shared_ptr<PlayerEngineFactory> engines = nullptr);

} // namespace zelv
