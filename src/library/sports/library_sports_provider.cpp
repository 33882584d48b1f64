/*
 * Holds one profile's sports follows and today's fixtures, each fixture paired with the live
 * channel that best matches it. Preferences are loaded once through a shared task, and edits wait
 * for that load, then run one at a time. A refresh loads the preferences, fetches the day's
 * events, keeps the followed ones, gathers channels and matches them on a worker. Coroutines can
 * outlive the object or the profile they began with, so they hold the shared alive flag and
 * compare generation counters after waiting, before they touch members.
 */
#include "library/sports/library_sports_provider.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "foundation/async/async_semaphore.h"
#include "foundation/async/shared_task.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/worker.h"
#include "foundation/files/json_map.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/live/live_families.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "models/calendar_date.h"
#include "services/app_services/parental_lock_provider.h"
#include "services/metadata/sports/the_sports_db_client.h"
#include "storage/stores/library_store.h"
#include "storage/stores/sports_prefs_store.h"

#include <QSet>

#include <algorithm>

namespace zelv {

namespace {

using namespace Qt::StringLiterals;

// Rethrowing is the way to reach the message inside an exception_ptr; the pointer must not be
// null. A std::runtime_error("timeout") gives "Exception: timeout".
QString errorTextOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return u"Exception: "_s + QString::fromUtf8(e.what());
    } catch (...) {
        return u"Exception: unknown error"_s;
    }
}

// Sorts its own copy, so the caller's order stays and equal sets give equal text: "b", "a" and
// "a", "b" both become "a,b".
QString sortedJoined(QStringList values) {
    std::sort(values.begin(), values.end());
    return values.join(u',');
}

} // namespace

// The store is built from m_profileId, not from the parameter, so an empty id reaches it as the
// default profile. The semaphore's single permit is what puts edits in a queue.
LibrarySportsProvider::LibrarySportsProvider(QString profileId, std::function<void()> onChanged,
                                             LibraryAccess library, const Clock& clock)
    : m_profileId(profileId.isEmpty() ? LibraryStore::kDefaultProfileId : profileId),
      m_onChanged(std::move(onChanged)), m_library(std::move(library)), m_clock(clock),
      m_store(std::make_unique<LibraryStore>(m_profileId, clock)),
      m_edits(std::make_unique<AsyncSemaphore>(1)), m_scope(std::make_unique<TaskScope>()) {}

// Suspended coroutines own a copy of this shared flag, so they can still read it after the object
// is gone.
LibrarySportsProvider::~LibrarySportsProvider() {
    *m_alive = false;
}

void LibrarySportsProvider::dispose() {
    *m_alive = false;
    m_scope->dispose();
    disposeNotifier();
}

// Builds the preferences in a local and installs them in one step at the end, so readers never see
// follows without their key.
QCoro::Task<> LibrarySportsProvider::load() {
    std::shared_ptr<bool> alive = m_alive;
    const int generation = m_profileGeneration;
    SportsPrefs follows;
    try {
        const JsonMap stored = co_await m_store->loadSportsFollows();
        const JsonMap view = stored.decoded();
        follows = SportsPrefs::fromJson(view.object());
    } catch (...) {
        // Follows that can't be read or parsed count as none, and the load goes on to the API key.
        follows = SportsPrefs();
    }
    // A profile bound during the wait has its own load; installing these follows would show the
    // old profile's choices under the new one.
    if (!*alive || generation != m_profileGeneration) co_return;
    SportsPrefsStore keys;
    const QString key = co_await keys.loadApiKey();
    if (!*alive || generation != m_profileGeneration) co_return;
    follows.apiKey = key;
    m_prefs = follows;
    notifyListeners();
}

// Callers that arrive while a load runs, or after it, share its result; only reloadFromStore and
// bindProfile make the next call load again.
QCoro::Task<> LibrarySportsProvider::bootstrap() {
    if (!m_load) m_load = std::make_unique<SharedTask<void>>(load());
    // The local copy keeps the task alive while it is awaited, since m_load may be reset in the
    // meantime.
    const SharedTask<void> load = *m_load;
    co_await load;
}

QCoro::Task<> LibrarySportsProvider::reloadFromStore() {
    m_load.reset();
    // Without a last key the next unforced refresh can't be skipped as unchanged.
    m_lastKey.reset();
    co_await bootstrap();
}

QCoro::Task<> LibrarySportsProvider::bindProfile(QString profileId) {
    // Both counters move before anything else, so loads and refreshes still waiting for the
    // previous profile drop their results.
    ++m_profileGeneration;
    ++m_refreshGeneration;
    m_fixtures.clear();
    m_lastKey.reset();
    m_error.reset();
    // An abandoned refresh returns without clearing this flag, so it is cleared here.
    m_loading = false;
    const QString id = profileId.isEmpty() ? LibraryStore::kDefaultProfileId : profileId;
    if (id != m_profileId) {
        m_profileId = id;
        m_store = std::make_unique<LibraryStore>(id, m_clock);
    }
    m_load.reset();
    // Listeners first see the empty state, then the new profile's follows once the load ends.
    m_prefs = SportsPrefs();
    notifyListeners();
    co_await bootstrap();
}

QCoro::Task<> LibrarySportsProvider::write(SportsPrefs prefs) {
    std::shared_ptr<bool> alive = m_alive;
    // The follows and the API key live in separate stores and are saved in that order, so a
    // failure of the second leaves the first already written.
    const JsonMap follows = JsonMap::fromEncoded(prefs.toFollowsJson());
    co_await m_store->saveSportsFollows(follows);
    if (!*alive) co_return;
    SportsPrefsStore keys;
    co_await keys.saveApiKey(prefs.apiKey);
}

// Applies a change to the current preferences and saves the result; a failed save restores the
// former ones and reaches the caller as the original exception. The change is passed as a function
// because the preferences may move on while the edit waits its turn.
QCoro::Task<> LibrarySportsProvider::edit(std::function<SportsPrefs(const SportsPrefs&)> change) {
    std::shared_ptr<bool> alive = m_alive;
    co_await bootstrap();
    if (!*alive) co_return;
    co_await m_edits->acquire();
    if (!*alive) co_return;
    // Read only once the permit is held, so the change builds on the result of the edit before it
    // and no follow is lost.
    const SportsPrefs before = m_prefs;
    const SportsPrefs after = change(before);
    m_prefs = after;
    std::exception_ptr failure;
    try {
        co_await write(after);
    } catch (...) {
        // C++ allows no co_await inside a catch handler, so the failure is kept and the restoring
        // save runs after it.
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure) {
        // The follows go back as they were (the key write may be the one that failed); the page
        // shows them, and why the change did not hold.
        try {
            co_await m_store->saveSportsFollows(JsonMap::fromEncoded(before.toFollowsJson()));
        } catch (...) {
            // What could be restored is; the failure shown is the first one.
        }
        if (!*alive) co_return;
        m_prefs = before;
        m_error = errorTextOf(failure);
        notifyListeners();
        // The permit is given back before the rethrow, else every later edit would wait forever.
        m_edits->release();
        std::rethrow_exception(failure);
    }
    if (m_onChanged) m_onChanged();
    m_lastKey.reset();
    notifyListeners();
    m_edits->release();
}

// Replaces the preferences as a whole: the current ones are ignored, so follows missing from the
// argument are dropped.
QCoro::Task<> LibrarySportsProvider::savePrefs(SportsPrefs prefs) {
    prefs.apiKey = prefs.apiKey.trimmed();
    co_await edit([prefs](const SportsPrefs&) { return prefs; });
}

QCoro::Task<> LibrarySportsProvider::followTeam(SportsTeamRef team) {
    co_await edit([team](const SportsPrefs& p) {
        SportsPrefs next = p;
        // Removing by id first keeps one entry per team; following a team again stores its new
        // details and moves it to the end.
        next.followedTeams.removeIf([&](const SportsTeamRef& t) { return t.id == team.id; });
        next.followedTeams.append(team);
        return next;
    });
}

QCoro::Task<> LibrarySportsProvider::unfollowTeam(QString teamId) {
    co_await edit([teamId](const SportsPrefs& p) {
        SportsPrefs next = p;
        next.followedTeams.removeIf([&](const SportsTeamRef& t) { return t.id == teamId; });
        return next;
    });
}

QCoro::Task<> LibrarySportsProvider::toggleLeague(QString leagueId, bool follow) {
    co_await edit([leagueId, follow](const SportsPrefs& p) {
        SportsPrefs next = p;
        // Following a league twice adds no second entry, while unfollowing removes every copy of
        // the id.
        if (follow && !next.followedLeagueIds.contains(leagueId)) next.followedLeagueIds.append(leagueId);
        if (!follow) next.followedLeagueIds.removeAll(leagueId);
        return next;
    });
}

QCoro::Task<QList<SportsTeamRef>> LibrarySportsProvider::searchTeams(QString query) {
    LibraryProvider* library = m_library ? m_library() : nullptr;
    TheSportsDbClient client(library ? library->metadataHttp() : nullptr, m_prefs.apiKey, m_clock);
    co_return co_await client.searchTeams(query);
}

// Keeps an event when its league is followed or when a followed team's name matches either side,
// in the order of the events. Without follows it answers the first kUnfollowedLimit events instead
// of an empty list.
QList<SportsFixture> LibrarySportsProvider::followed(const QList<SportsFixture>& events,
                                                     const SportsPrefs& prefs) {
    if (!prefs.hasFollows()) return events.mid(0, kUnfollowedLimit);
    QStringList names;
    for (const SportsTeamRef& t : prefs.followedTeams) {
        const QString n = t.name.trimmed().toLower();
        // A blank name is left out because every string contains the empty one, so it would match
        // every event.
        if (!n.isEmpty()) names.append(n);
    }
    QList<SportsFixture> out;
    for (const SportsFixture& e : events) {
        bool keep = prefs.followedLeagueIds.contains(e.leagueId);
        const QString home = e.homeTeam.trimmed().toLower(), away = e.awayTeam.trimmed().toLower();
        // Names are compared in both directions, since either spelling may be the longer: a
        // followed "arsenal" finds "arsenal fc", and a followed "arsenal fc" finds "arsenal".
        for (qsizetype i = 0; !keep && i < names.size(); ++i)
            for (const QString& side : {home, away})
                keep = keep || side == names[i] || side.contains(names[i]) || names[i].contains(side);
        if (keep) out.append(e);
    }
    return out;
}

// Joins everything that makes a new fetch worthwhile: the day, the API key, the follows, the
// channels and the sources. Ids are sorted, so reordering follows or sources changes nothing, and
// a new day alone is enough to change the key.
QString LibrarySportsProvider::refreshKey(LibraryProvider& library) const {
    const CalendarDate today = CalendarDate::today(m_clock);
    const QString day = DateTime::local(today.year, today.month, today.day).toIsoString();
    QStringList teamIds;
    for (const SportsTeamRef& t : m_prefs.followedTeams)
        teamIds.append(t.id);
    const QString prefs =
        m_prefs.apiKey + u'|' + sortedJoined(m_prefs.followedLeagueIds) + u'|' + sortedJoined(teamIds);
    QStringList sourceIds;
    for (const IptvSource& s : library.sources().sources())
        sourceIds.append(s.id());
    // The live database's revision covers its channels, which the in-memory count misses.
    const QString channels = QString::number(library.live().families().liveChannels().size()) + u':' +
                             QString::number(library.live().liveDbRevision());
    return day + u'|' + prefs + u'|' + channels + u'|' + sortedJoined(sourceIds);
}

// Reads live channels page by page up to kMaxCandidates, then merges their quality variants. When
// that gives nothing, the channels in memory are used. An empty answer may also mean the refresh
// was overtaken, so the caller checks that again.
QCoro::Task<QList<MediaItem>>
LibrarySportsProvider::candidates(LibraryProvider* library, int profileGeneration, int refreshGeneration) {
    std::shared_ptr<bool> alive = m_alive;
    QList<MediaItem> paged;
    for (int offset = 0; paged.size() < kMaxCandidates; offset += kPageSize) {
        LivePageRequest request;
        request.limit = kPageSize;
        request.offset = offset;
        request.sort = LiveListingSort::position;
        const QList<MediaItem> page = co_await library->live().pages().pageLiveChannels(request);
        if (!*alive || profileGeneration != m_profileGeneration || refreshGeneration != m_refreshGeneration)
            co_return QList<MediaItem>{};
        paged += page;
        // A short page is the last one; when the total is an exact multiple of the page size, one
        // more, empty page ends the loop.
        if (page.size() < kPageSize) break;
    }
    LiveFamilies& families = library->live().families();
    // The last page may pass the limit, so the surplus is cut off before the variants are merged.
    QList<MediaItem> collapsed = families.collapseLiveQualities(paged.mid(0, kMaxCandidates));
    if (!collapsed.isEmpty()) co_return collapsed;
    const std::shared_ptr<ParentalLockProvider> lock = library->sources().parentalLock;
    QList<MediaItem> memory;
    for (const MediaItem& ch : families.liveChannels()) {
        // The in-memory list is filtered here by hidden source, hidden group and adult item;
        // without a lock every channel stays.
        if (lock && ((ch.sourceId() && lock->isSourceIdHidden(*ch.sourceId())) ||
                     lock->isGroupNameHidden(ch.group()) || lock->isAdultItemHidden(ch)))
            continue;
        memory.append(ch);
    }
    co_return families.collapseLiveQualities(memory);
}

void LibrarySportsProvider::refreshToday(bool force) {
    // The scope holds the running coroutine, so the caller returns at once; the outcome shows
    // through the listeners.
    m_scope->start(refresh(force));
}

QCoro::Task<> LibrarySportsProvider::refresh(bool force) {
    std::shared_ptr<bool> alive = m_alive;
    const int profileGeneration = m_profileGeneration;
    co_await bootstrap();
    if (!*alive || profileGeneration != m_profileGeneration) co_return;
    LibraryProvider* library = m_library ? m_library() : nullptr;
    if (!library || library->isDisposed()) co_return;
    const QString key = refreshKey(*library);
    // Skips the fetch only when nothing in the key changed, fixtures are there and the last
    // refresh did not fail. A day without matches is therefore fetched again on each call.
    if (!force && m_lastKey == key && !m_fixtures.isEmpty() && !m_error) co_return;
    // Counted after the skip test, so a skipped call leaves a running refresh alone, while a real
    // one makes older refreshes give up.
    const int refreshGeneration = ++m_refreshGeneration;
    const auto current = [&] {
        return *alive && profileGeneration == m_profileGeneration && refreshGeneration == m_refreshGeneration;
    };
    m_loading = true;
    m_error.reset();
    notifyListeners();
    std::exception_ptr failure;
    QList<MatchedSportsFixture> matched;
    try {
        TheSportsDbClient client(library->metadataHttp(), m_prefs.apiKey, m_clock);
        const QList<SportsFixture> events = co_await client.eventsForDay(CalendarDate::today(m_clock));
        // The newer refresh or profile now owns the loading flag and the fixtures, so this one
        // leaves without touching them.
        if (!current()) co_return;
        const QList<SportsFixture> kept = followed(events, m_prefs);
        const QList<MediaItem> channels = co_await candidates(library, profileGeneration, refreshGeneration);
        if (!current() || library->isDisposed()) co_return;
        // The programmes airing now are the guide's, read here; each channel's keys are made
        // once for every fixture of the refresh, and matched, on a worker over plain copies.
        const DateTime now = m_clock.now();
        QList<std::pair<MediaItem, std::optional<EpgProgram>>> live;
        live.reserve(channels.size());
        for (const MediaItem& ch : channels)
            if (ch.kind() == MediaKind::live) live.append({ch, library->epg().guides().programAt(ch, now)});
        // The worker gets its own channels, programmes and fixtures and reads no member, so the
        // loop may change them meanwhile.
        matched = co_await runOnWorkerThread<QList<MatchedSportsFixture>>([live = std::move(live), kept] {
            QList<SportsChannelMatcher::Candidate> prepared;
            prepared.reserve(live.size());
            for (const auto& [channel, programme] : live)
                prepared.append(SportsChannelMatcher::prepare(channel, programme));
            QList<MatchedSportsFixture> out;
            for (const SportsFixture& f : kept)
                out.append({f, SportsChannelMatcher::bestMatch(prepared, f)});
            return out;
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current()) co_return;
    if (failure) {
        const QString text = errorTextOf(failure);
        logW(u"sports", u"SportsProvider refresh failed: "_s + text);
        m_error = text;
        m_fixtures.clear();
        // Forgetting the key lets the next unforced call try again.
        m_lastKey.reset();
    } else {
        m_fixtures = std::move(matched);
        // This key was made before the fetch, so a channel or source that arrived meanwhile gives
        // a different key next time and leads to a new refresh.
        m_lastKey = key;
    }
    m_loading = false;
    notifyListeners();
}

// Builds plain maps for the view. The line starts with the time and gains a score only when both
// sides have one, then a status that isn't empty: "20:45  2 – 1  FT". A fixture without a matching
// channel gets an empty channelTitle.
QVariantList LibrarySportsProvider::fixtures() const {
    QVariantList out;
    for (const MatchedSportsFixture& m : m_fixtures) {
        const SportsFixture& f = m.fixture;
        QString line = f.startTime.toQDateTime().toString(u"HH:mm"_s);
        if (f.homeScore && f.awayScore) line += u"  "_s + *f.homeScore + u" – "_s + *f.awayScore;
        if (f.status && !f.status->isEmpty()) line += u"  "_s + *f.status;
        out.append(QVariantMap{{u"league"_s, f.leagueName},
                               {u"title"_s, f.title()},
                               {u"line"_s, line},
                               {u"channelTitle"_s, m.match ? m.match->channel.title() : QString()}});
    }
    return out;
}

} // namespace zelv
