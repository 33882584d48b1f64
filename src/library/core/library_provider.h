#pragma once

// The library of one profile, as the program and the screens see it: the core (stores,
// databases, notifier, write-behind, network, attention, sync status, settings) and the themes
// built over it, reached as library.sources(), sync(), startup(), live(), epg(), vod(), details() and
// history(). One object per active profile; a profile switch disposes it and builds a new one.
//
// The constructor reads no storage and starts no timer. dispose() ends everything in order and
// returns the task of the final write-behind flush: the owner awaits it before the process exits
// and before a new object for the same profile starts, so the last writes are never lost.

#include "library/core/library_core.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider final : public LibraryCore {
    Q_OBJECT
    Q_MOC_INCLUDE("library/guide/library_epg.h")
    Q_MOC_INCLUDE("library/history/history_theme.h")
    Q_MOC_INCLUDE("library/live/live_theme.h")
    Q_MOC_INCLUDE("library/sources/source_sync_theme.h")
    Q_MOC_INCLUDE("library/sources/sources_theme.h")
    Q_MOC_INCLUDE("library/startup/startup_theme.h")
    Q_MOC_INCLUDE("library/vod/vod_theme.h")
    Q_PROPERTY(zelv::SourcesTheme* sources READ sourcesPtr CONSTANT)
    Q_PROPERTY(zelv::SourceSyncTheme* sync READ syncPtr CONSTANT)
    Q_PROPERTY(zelv::StartupTheme* startup READ startupPtr CONSTANT)
    Q_PROPERTY(zelv::LiveTheme* live READ livePtr CONSTANT)
    Q_PROPERTY(zelv::LibraryEpg* epg READ epgPtr CONSTANT)
    Q_PROPERTY(zelv::VodTheme* vod READ vodPtr CONSTANT)
    Q_PROPERTY(zelv::HistoryTheme* history READ historyPtr CONSTANT)

public:
    LibraryProvider(QString profileId, std::optional<HomeShelfSnapshot> snapshot,
                    LibraryProviderOptions options);
    ~LibraryProvider() override;

    // Resolves the profile's folder, then constructs.
    static QCoro::Task<std::unique_ptr<LibraryProvider>>
    create(QString profileId, std::optional<HomeShelfSnapshot> snapshot, LibraryProviderOptions options = {});

private:
    SourcesTheme* sourcesPtr() const { return m_sourcesTheme.get(); }
    SourceSyncTheme* syncPtr() const { return m_syncTheme.get(); }
    StartupTheme* startupPtr() const { return m_startupTheme.get(); }
    LiveTheme* livePtr() const { return m_live.get(); }
    LibraryEpg* epgPtr() const { return m_epg.get(); }
    VodTheme* vodPtr() const { return m_vod.get(); }
    HistoryTheme* historyPtr() const { return m_historyTheme.get(); }
};

} // namespace zelv
