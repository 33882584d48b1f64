#pragma once

// What the profile switch, the sync runs and the platform lifecycle need of the state objects
// beside the library (playback, parental lock, caption style, sports follows, prompts). Unset
// members do nothing, so the shell runs before those subsystems exist.

#include "app/lifecycle/app_lifecycle.h"
#include "models/profile.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

namespace zelv {

class LibraryProvider;

struct ShellLifecycleHooks {
    // Asks for a locked profile's PIN; unset when there is no window to ask on (nothing changes).
    std::function<QCoro::Task<bool>(Profile)> unlockProfile{};
    // Stops playback before the library is replaced.
    std::function<QCoro::Task<>()> stopPlayback{};
    // Rebinds the per-profile state objects (sports follows); the state rebinds its parental
    // lock and caption style itself, just before.
    std::function<QCoro::Task<>(QString profileId)> bindProfile{};
    // The new library is in place: playback over it, multi-view, tray and presence follow it.
    std::function<void(LibraryProvider&)> libraryReplaced{};
    // Loads a library after it was created; the onboarding flag alone when unset.
    std::function<QCoro::Task<>(LibraryProvider&)> bootstrapLibrary{};
    // Takes what a sync changed back into the library (the changed section names).
    std::function<QCoro::Task<>(LibraryProvider&, QStringList)> reloadAfterSync{};
    std::function<QCoro::Task<>()> reloadSportsFollows{};
    // Offered after a switch that goes home.
    std::function<void()> offerTrackerLinkPrompt{};
    // Starts the refresh of every authenticated tracker (after a resume); not awaited.
    std::function<void()> refreshTrackers{};
    std::function<void()> parentalOnResumed{};
    LifecyclePlayback playback{};
};

} // namespace zelv
