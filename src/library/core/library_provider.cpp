/*
 * Builds the full library object of one profile and takes it down again. The constructor makes the
 * shared context first, hands it to each theme together with the object itself, then links home,
 * history and trackers before finishConstruction() receives the snapshot. create() is the
 * asynchronous way in, since a missing profile folder has to be looked up before the object can be
 * constructed. The destructor starts dispose() if the owner has not.
 */
#include "library/core/library_provider.h"

#include "library/details/library_details.h"
#include "library/downloads/library_downloads.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/home/library_home.h"
#include "library/live/live_theme.h"
#include "library/search/library_search.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/trackers/trackers_theme.h"
#include "library/vod/vod_theme.h"
#include "storage/stores/app_documents.h"

namespace zelv {

LibraryProvider::LibraryProvider(QString profileId, std::optional<HomeShelfSnapshot> snapshot,
                                 LibraryProviderOptions options)
    : LibraryCore(std::move(profileId), std::move(options)) {
    // Has to precede context(), because the reference taken next is given to all the themes below.
    makeContext();
    LibraryContext& ctx = context();
    m_sourcesTheme = std::make_unique<SourcesTheme>(ctx, *this);
    m_syncTheme = std::make_unique<SourceSyncTheme>(ctx, *this);
    m_startupTheme = std::make_unique<StartupTheme>(ctx, *this);
    m_live = std::make_unique<LiveTheme>(ctx, *this);
    m_epg = std::make_unique<LibraryEpg>(ctx, *this);
    m_vod = std::make_unique<VodTheme>(ctx, *this);
    m_historyTheme = std::make_unique<HistoryTheme>(ctx, *this);
    m_downloadsTheme = std::make_unique<LibraryDownloads>(ctx, *this);
    m_details = std::make_unique<LibraryDetails>(ctx, *this);
    m_search = std::make_unique<LibrarySearch>(ctx, *this);
    m_home = std::make_unique<LibraryHome>(ctx, *this);
    // The themes created above exist by now; the trackers theme does not yet.
    m_home->connectThemes();
    // The tracker sync takes the recorded positions and runs the start-up's tracker jobs.
    m_trackers = std::make_unique<TrackersTheme>(ctx, *this);
    // Possible only after m_trackers exists, which is why the history theme gets its scrobbler
    // this late.
    m_historyTheme->setTrackerScrobbler(m_trackers->scrobbler());
    m_historyTheme->setRunsTrackerJobs(true);
    finishConstruction(std::move(snapshot));
}

LibraryProvider::~LibraryProvider() {
    if (!isDisposed()) {
        // An owner that forgot to dispose loses nothing marked: the flush runs on its own.
        QCoro::Task<> flush = dispose();
        Q_UNUSED(flush);
    }
}

QCoro::Task<std::unique_ptr<LibraryProvider>>
LibraryProvider::create(QString profileId, std::optional<HomeShelfSnapshot> snapshot,
                        LibraryProviderOptions options) {
    // A folder given in the options spares the lookup. An empty profile id is replaced by the
    // default one for the lookup alone; the constructor still receives the empty id.
    if (options.profileFolder.isEmpty())
        options.profileFolder = co_await AppDocuments::profileDirectory(
            profileId.isEmpty() ? AppDocuments::kDefaultProfileId : profileId);
    co_return std::make_unique<LibraryProvider>(std::move(profileId), std::move(snapshot),
                                                std::move(options));
}

} // namespace zelv
