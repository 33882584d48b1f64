// The flags behind the offers to link tracker accounts: whether this device lacks a sign-in the
// profile wants, and whether the user declined the link prompt or the soft set-up.

#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/startup/startup_theme.h"
#include "storage/stores/library_store.h"

namespace zelv {

// One service that is wanted but not signed in is enough: with Trakt wanted and signed in and
// SIMKL wanted without a sign-in, the answer is true. A service the profile does not want never
// counts, signed in or not.
bool HistoryTheme::needsTrackerDeviceLink() const {
    const MetadataSettings& want = m_lib.metadataSettings();
    const LibraryTrackerState& t = m_lib.startup().sectionState().trackers;
    return (want.wantSimklLink() && !t.simkl.isAuthenticated()) ||
           (want.wantTraktLink() && !t.trakt.isAuthenticated()) ||
           (want.wantSerializdLink() && !t.serializd.isAuthenticated()) ||
           (want.wantBetaseriesLink() && !t.betaseries.isAuthenticated());
}

bool HistoryTheme::anyTrackerSignedIn() const {
    const LibraryTrackerState& t = m_lib.startup().sectionState().trackers;
    return t.simkl.isAuthenticated() || t.trakt.isAuthenticated() || t.serializd.isAuthenticated() ||
           t.betaseries.isAuthenticated();
}

QCoro::Task<bool> HistoryTheme::isTrackerLinkPromptDismissed() {
    // The shared pointer lives in the coroutine frame and holds the store through the wait. No
    // member is touched afterwards, so the theme need not outlive the call.
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_return co_await store->loadTrackerLinkPromptDismissed();
}

QCoro::Task<> HistoryTheme::dismissTrackerLinkPrompt() {
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->saveTrackerLinkPromptDismissed(true);
}

QCoro::Task<> HistoryTheme::clearTrackerLinkPromptDismissed() {
    // Writing false undoes the user's refusal in the store; the theme keeps no copy of the flag
    // that would have to follow.
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->saveTrackerLinkPromptDismissed(false);
}

QCoro::Task<bool> HistoryTheme::isSoftTrackerSetupDismissed() {
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_return co_await store->loadSoftTrackerSetupDismissed();
}

// The save takes no value, so this mark can only be set here, while the link prompt's can also go
// back to false.
QCoro::Task<> HistoryTheme::dismissSoftTrackerSetup() {
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    co_await store->saveSoftTrackerSetupDismissed();
}

} // namespace zelv
