#pragma once

// The core every theme of the library works on: the profile, the clocks and timer source, the
// stores, the three databases, the background queue and the work gate, the notifier, the task
// scope and the liveness of the library. The provider owns every part and makes the context once
// they exist; the themes keep a reference and never outlive it.

#include <QString>

namespace zelv {

class BackgroundActionQueue;
class ChangeNotifier;
class Clock;
class EpgProgramDb;
class InteractiveWorkGate;
class LibraryStore;
class LiveChannelDb;
class Liveness;
class TaskScope;
class TimerSource;
class VodCatalogDb;

struct LibraryContext {
    const QString& profileId;
    TimerSource& timers;
    const Clock& clock;
    LibraryStore& store;
    LiveChannelDb& liveDb;
    VodCatalogDb& vodDb;
    EpgProgramDb& epgDb;
    BackgroundActionQueue& backgroundQueue;
    InteractiveWorkGate& workGate;
    // Notifies every screen; the quiet count lives with the provider that implements it.
    ChangeNotifier& notifier;
    // Work started without waiting; dispose kills it.
    TaskScope& scope;
    Liveness& liveness;
};

} // namespace zelv
