/*
 * Builds one profile's library from its working parts and returns it created but not yet
 * bootstrapped. The seams become options, with the system's clock, timers and connectivity where
 * none were given, and the library is created from those. What needs the finished library, such as
 * the credentials of the tracker clients, or has to be in place before its first read, such as the
 * parental lock, is set on it afterwards. Playback is composed separately, over a library that
 * already exists.
 */
#include "app/startup/library_composition.h"

#include "app/services/platform_connectivity.h"
#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/playback/engine/mpv_player_engine.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/app_services/epg_reminder_service.h"
#include "services/app_services/stored_parental_lock_provider.h"
#include "services/program_client_factory.h"
#include "services/torrents/trevo_torrent_stream_service.h"

namespace zelv {

QCoro::Task<std::unique_ptr<LibraryProvider>>
composeLibrary(QString profileId, std::optional<HomeShelfSnapshot> snapshot, LibraryCompositionSeams seams) {
    LibraryProviderOptions options;
    options.timers = seams.timers;
    options.clock = seams.clock;
    std::shared_ptr<ParentalLockProvider> lock = seams.parentalLock;
    if (!lock) {
        auto own = std::make_shared<StoredParentalLockProvider>(profileId,
                                                                seams.clock ? *seams.clock : Clock::system());
        try {
            co_await own->load();
        } catch (...) {
            ZelvLog::e(QStringLiteral("app"), QStringLiteral("parental lock load failed"),
                       errorText(std::current_exception()));
        }
        lock = std::move(own);
    }
    options.syncClient.program = std::move(seams.syncWorkerProgram);
    // One streaming service per library, on the process's one torrent engine.
    TorrentServiceDeps torrents;
    torrents.timers = seams.timers;
    options.torrents = std::make_shared<TrevoTorrentStreamService>(std::move(torrents));
    options.connectivity =
        seams.connectivity ? std::move(seams.connectivity) : std::make_shared<PlatformConnectivity>();
    if (seams.notifier || seams.timers || seams.clock)
        options.reminders = std::make_shared<EpgReminderService>(
            std::move(seams.notifier), seams.timers ? *seams.timers : TimerSource::system(),
            seams.clock ? *seams.clock : Clock::system());
    // The program's clients, the tracker clients and their enrichers included.
    auto clients = std::make_shared<ProgramServiceClientFactory>(
        seams.clock ? *seams.clock : Clock::system(), seams.timers ? *seams.timers : TimerSource::system());
    // The factory goes into the options and is also kept here, because the credentials it needs
    // come from the library that is created with it.
    options.clientFactory = clients;
    std::unique_ptr<LibraryProvider> library =
        co_await LibraryProvider::create(std::move(profileId), std::move(snapshot), std::move(options));
    // The enrichers read the profile's tracker credentials as the library holds them.
    clients->setCredentials(
        [lib = library.get(), alive = library->livenessToken()] {
            // The token is tested before lib is touched: the factory is shared and may outlive the
            // library, and it then gets empty credentials.
            return alive ? lib->startup().sectionState().trackers.simkl : SimklCredentials();
        },
        [lib = library.get(), alive = library->livenessToken()] {
            return alive ? lib->startup().sectionState().trackers.trakt : TraktCredentials();
        });
    // Before anything reads the library: its first filtered list already honours the lock.
    library->sources().parentalLock = std::move(lock);
    // Without an answer from the seams nothing is set, and the library keeps its own.
    if (seams.supportsUhd) library->live().families().setSupportsUhd(std::move(seams.supportsUhd));
    co_return library;
}

// The playback is given the library's address and no share in its ownership, so it has to be
// disposed while the library still stands, as ZelvAppState does on a switch and at quit.
std::unique_ptr<PlaybackProvider> composePlayback(LibraryProvider& library,
                                                  std::shared_ptr<PlayerEngineFactory> engines) {
    if (!engines) engines = std::make_shared<MpvPlayerEngineFactory>();
    return std::make_unique<PlaybackProvider>(&library, std::move(engines));
}

} // namespace zelv
