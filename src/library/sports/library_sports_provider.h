#pragma once

// The sports state of the active profile: the preferences (the device-wide TheSportsDB key, the
// profile's followed leagues and teams), and today's fixtures matched to the library's live
// channels. A refresh is skipped while its key (the local day, the preferences, the live
// channels' revision and count and the sources) is unchanged and the last one found fixtures.
// Overlapping refreshes and profile switches are settled by generations: only a current run
// writes anything. Preference edits run one after another on the preferences the previous
// edit left; a failed write restores the ones before it and shows the failure.

#include "base/date_time.h"
#include "library/sports/sports_provider.h"
#include "models/sports/sports_records.h"
#include "services/metadata/sports/sports_channel_matcher.h"

#include <QList>

#include <functional>
#include <memory>

namespace zelv {

class AsyncSemaphore;
class LibraryProvider;
class LibraryStore;
class TaskScope;
template <typename T> class SharedTask;

struct MatchedSportsFixture {
    SportsFixture fixture;
    std::optional<SportsChannelMatch> match;
};

class LibrarySportsProvider final : public SportsProvider {
    Q_OBJECT

public:
    static constexpr int kPageSize = 500;
    static constexpr int kMaxCandidates = 5000;
    static constexpr int kUnfollowedLimit = 40;

    using LibraryAccess = std::function<LibraryProvider*()>;

    LibrarySportsProvider(QString profileId, std::function<void()> onChanged, LibraryAccess library,
                          const Clock& clock = Clock::system());
    ~LibrarySportsProvider() override;

    QCoro::Task<> bootstrap() override;
    QCoro::Task<> bindProfile(QString profileId) override;
    QCoro::Task<> reloadFromStore() override;
    void dispose() override;

    bool loading() const override { return m_loading; }
    QString error() const override { return m_error.value_or(QString()); }
    bool hasFollows() const override { return m_prefs.hasFollows(); }
    QVariantList fixtures() const override;
    void refreshToday(bool force) override;

    const SportsPrefs& prefs() const { return m_prefs; }
    const QList<MatchedSportsFixture>& matchedFixtures() const { return m_fixtures; }
    QString profileId() const { return m_profileId; }

    // Awaitable forms of the screen's calls.
    QCoro::Task<> refresh(bool force);
    QCoro::Task<> savePrefs(SportsPrefs prefs);
    QCoro::Task<> followTeam(SportsTeamRef team);
    QCoro::Task<> unfollowTeam(QString teamId);
    QCoro::Task<> toggleLeague(QString leagueId, bool follow);
    QCoro::Task<QList<SportsTeamRef>> searchTeams(QString query);

    // The events a refresh keeps: the first 40 without follows, else those of a followed league
    // or naming a followed team.
    static QList<SportsFixture> followed(const QList<SportsFixture>& events, const SportsPrefs& prefs);

private:
    QCoro::Task<> load();
    // One edit after another, each on the preferences the last one left.
    QCoro::Task<> edit(std::function<SportsPrefs(const SportsPrefs&)> change);
    QCoro::Task<> write(SportsPrefs prefs);
    QString refreshKey(LibraryProvider& library) const;
    QCoro::Task<QList<MediaItem>> candidates(LibraryProvider* library, int profileGeneration,
                                             int refreshGeneration);

    QString m_profileId;
    std::function<void()> m_onChanged;
    LibraryAccess m_library;
    const Clock& m_clock;
    std::unique_ptr<LibraryStore> m_store;
    std::unique_ptr<SharedTask<void>> m_load;
    std::unique_ptr<AsyncSemaphore> m_edits;
    std::unique_ptr<TaskScope> m_scope;
    SportsPrefs m_prefs;
    QList<MatchedSportsFixture> m_fixtures;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<QString> m_lastKey;
    int m_profileGeneration = 0;
    int m_refreshGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zelv
