/*
 * Supplies the rows and actions of four panels shown over the television player: episodes, channel
 * guide, related titles and library search. Each state reads the playback and the library, builds
 * lists for the view and keeps the source items in the same order, so that a row number finds its
 * item again. Loading and opening run as coroutines in the state's scope, and a token tells them
 * after each wait whether the state may still be touched. Opening something from a panel ends with
 * closeRequested; a failure is logged instead.
 */
#include "ui/widgets/tv/tv_player_panels.h"

#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/home/library_home.h"
#include "library/home/vod_suggestions.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/search/library_search.h"
#include "library/search/local_search.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

#include <cmath>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

QString msg(const QString& key, const QVariantList& args = {}) {
    return uiLocalization().message(key, args);
}

// Rethrowing is the way to read a message out of an exception_ptr. Something that is not a
// std::exception is logged by its label alone, and a null pointer logs nothing.
void logFailure(const QString& what, std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(u"player"_s, what, QString::fromUtf8(e.what()));
    } catch (...) {
        ZelvLog::w(u"player"_s, what);
    }
}

QString hhmm(const DateTime& t) {
    return t.toLocal().toQDateTime().toString(u"HH:mm"_s);
}

} // namespace

// Gives how many past programmes the guide lists: six for each day of catch-up, between 12 and 48,
// or 8 without catch-up. One day gives 6, raised to 12; three days give 18; fourteen give 84, cut
// to 48.
int tvGuideEarlierPrograms(int64_t catchupDays) {
    if (catchupDays <= 0) return 8;
    return int(std::clamp<int64_t>(6 * std::clamp<int64_t>(catchupDays, 1, 14), 12, 48));
}

// Puts the focused row at the top of the list as far as the list can scroll. A list that fits its
// view may give a maxOffset of 0 or less, and the result is then 0.
double tvEpisodeScrollOffset(int focusIndex, double maxOffset) {
    return std::clamp(focusIndex * kTvEpisodeRowHeight, 0.0, std::max(0.0, maxOffset));
}

// ---- episode picker ----

TvEpisodePickerState::TvEpisodePickerState(QObject* parent) : QObject(parent) {}

TvEpisodePickerState::~TvEpisodePickerState() {
    // Tasks still waiting learn from their token that this object is gone, and test it before they
    // use self.
    m_scope.dispose();
}

void TvEpisodePickerState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    // The watch on the former playback goes first, or its sessions would go on rebuilding these
    // rows.
    disconnect(m_watch);
    m_playback = playback;
    // The panel follows the playback state: a new episode moves the playing mark.
    if (m_playback)
        m_watch = connect(m_playback, &PlaybackProvider::sessionChanged, this, [this] {
            // Rows made again only when they differ, so the focused row keeps its delegate.
            const QVariantList before = m_rows;
            const int focus = m_focusRow;
            rebuildRows();
            if (m_rows != before || m_focusRow != focus) Q_EMIT changed();
        });
    Q_EMIT changed();
}

QVariantList TvEpisodePickerState::seasons() const {
    QVariantList list;
    if (!m_info) return list;
    for (const SeriesSeason& s : m_info->seasons())
        list << QVariantMap{{u"number"_s, qint64(s.seasonNumber())},
                            {u"name"_s, s.name()},
                            {u"selected"_s, m_selectedSeason == s.seasonNumber()}};
    return list;
}

// Prefers the series that the navigation finds for the episode and falls back to its series shell.
// It is empty when both fail or there is no library.
std::optional<MediaItem> TvEpisodePickerState::seriesOf(const MediaItem& item) const {
    if (!m_library) return std::nullopt;
    EpisodeNavigation& nav = m_library->details().navigation();
    if (auto series = nav.seriesForEpisode(item)) return series;
    return nav.seriesShellForEpisode(item);
}

void TvEpisodePickerState::start() {
    if (m_started) return;
    // load sets this flag too, so a load called directly also keeps a later start from fetching
    // again.
    m_started = true;
    m_scope.start(load(), [](std::exception_ptr e) { logFailure(u"episode picker failed"_s, e); });
}

// Finds the series of the playing episode, fetches its seasons and picks the season and row to
// focus. Results gather in locals and reach the members together at the end, so the view never
// sees a half-filled panel. Each early end goes through fail, which stops the loading state and
// tells the view.
QCoro::Task<> TvEpisodePickerState::load() {
    m_started = true;
    // Taken before the wait, because afterwards this object may no longer exist.
    const LivenessToken alive = m_scope.token();
    const std::optional<MediaItem> item = m_playback ? m_playback->item() : std::nullopt;
    const auto fail = [this](QString text) {
        m_error = std::move(text);
        m_loading = false;
        Q_EMIT changed();
    };
    if (!item || !item->isEpisode() || !m_library) {
        fail(u"Not an episode"_s);
        co_return;
    }
    const std::optional<MediaItem> series = seriesOf(*item);
    if (!series) {
        fail(u"Series not found"_s);
        co_return;
    }
    std::optional<SeriesInfo> info;
    // The handlers below write only to locals: the panel may be gone when the fetch throws, and
    // fail touches members, so it has to wait for the test of alive.
    QString thrown;
    try {
        info = co_await m_library->details().series().loadSeriesInfo(*series);
    } catch (const std::exception& e) {
        thrown = QString::fromUtf8(e.what());
    } catch (...) {
        thrown = u"Series details unavailable"_s;
    }
    if (!alive) co_return;
    if (!info) {
        fail(thrown);
        co_return;
    }
    std::optional<int64_t> number = item->seasonNumber();
    // An episode without a season number opens on the first season listed.
    if (!number && !info->seasons().isEmpty()) number = info->seasons().first().seasonNumber();
    const SeriesSeason* season = nullptr;
    for (const SeriesSeason& s : info->seasons())
        if (number && s.seasonNumber() == *number) {
            season = &s;
            break;
        }
    // The wanted number may be missing from the fetched seasons; the focus search then uses the
    // first season.
    if (!season && !info->seasons().isEmpty()) season = &info->seasons().first();
    int focus = 0;
    if (season && item->seasonNumber()) {
        const QList<SeriesEpisode>& episodes = season->episodes();
        for (int i = 0; i < episodes.size(); ++i)
            if (episodes.at(i).seasonNumber() == *item->seasonNumber() &&
                episodes.at(i).episodeNumber() == item->episodeNumber().value_or(-1)) {
                focus = i;
                break;
            }
    }
    // season points into info, so it must not be used after this move.
    m_info = std::move(info);
    m_selectedSeason = number;
    m_focusIndex = focus;
    m_loading = false;
    rebuildRows();
    Q_EMIT changed();
    // Sent after changed, so a listener finds the rows in place; a season without episodes sends
    // no loaded.
    if (!m_rows.isEmpty()) Q_EMIT loaded();
}

// The number is not checked: rebuildRows shows the first season when no season has it.
void TvEpisodePickerState::selectSeason(int number) {
    if (!m_info) return;
    m_selectedSeason = number;
    rebuildRows();
    Q_EMIT changed();
}

// Builds the rows of the selected season from the info already loaded, without fetching. m_rows
// and m_seasonEpisodes are cleared and filled together, as play uses the row number as an index
// into the episodes. Without info or a playing item both stay empty.
void TvEpisodePickerState::rebuildRows() {
    m_rows.clear();
    m_seasonEpisodes.clear();
    m_focusRow = 0;
    const std::optional<MediaItem> item = m_playback ? m_playback->item() : std::nullopt;
    if (!m_info || !item) return;
    const SeriesSeason* season = nullptr;
    for (const SeriesSeason& s : m_info->seasons())
        if (m_selectedSeason && s.seasonNumber() == *m_selectedSeason) {
            season = &s;
            break;
        }
    if (!season && !m_info->seasons().isEmpty()) season = &m_info->seasons().first();
    if (!season) return;
    m_seasonEpisodes = season->episodes();
    const int count = int(m_seasonEpisodes.size());
    // The index found by load applies only to the season being played; another season starts at
    // row 0. The clamp keeps it inside the list: index 7 with five episodes gives row 4.
    if (count > 0 && item->seasonNumber() && m_selectedSeason && *item->seasonNumber() == *m_selectedSeason)
        m_focusRow = std::clamp(m_focusIndex, 0, count - 1);
    for (const SeriesEpisode& e : m_seasonEpisodes) {
        const QString title = e.title().trimmed();
        // An item without a season or episode number matches no row, so nothing is marked as
        // playing.
        const bool playing =
            item->seasonNumber() == e.seasonNumber() && item->episodeNumber() == e.episodeNumber();
        m_rows << QVariantMap{
            {u"number"_s, qint64(e.episodeNumber())},
            {u"title"_s, title.isEmpty() ? msg(u"episodeNumber"_s, {qint64(e.episodeNumber())}) : title},
            {u"label"_s, e.shortLabel()},
            {u"playing"_s, playing}};
    }
}

void TvEpisodePickerState::play(int row) {
    if (row < 0 || row >= m_seasonEpisodes.size() || !m_playback || !m_library) return;
    const std::optional<MediaItem> item = m_playback->item();
    if (!item) return;
    const std::optional<MediaItem> series = seriesOf(*item);
    if (!series) return;
    // The picked episode is turned into a playable item with the help of its series, which is
    // looked up again from the item playing now.
    const std::optional<MediaItem> next =
        m_library->details().episodes().episodeMediaItem(m_seasonEpisodes.at(row), *series);
    if (!next) return;
    // The values go in as parameters, not captures: a coroutine keeps its parameters in its own
    // frame, while captures would vanish with this temporary lambda at the end of the statement.
    // The panel asks to close only once the open has finished, so a failed open leaves it up.
    m_scope.start(
        [](TvEpisodePickerState* self, LivenessToken alive, QPointer<PlaybackProvider> playback,
           MediaItem next) -> QCoro::Task<> {
            co_await playback->open(next, true);
            if (alive) Q_EMIT self->closeRequested();
        }(this, m_scope.token(), m_playback, *next),
        [](std::exception_ptr e) { logFailure(u"episode open failed"_s, e); });
}

// ---- channel guide ----

TvEpgOverlayState::TvEpgOverlayState(QObject* parent) : QObject(parent) {}

TvEpgOverlayState::~TvEpgOverlayState() {
    m_scope.dispose();
}

void TvEpgOverlayState::setPlayback(PlaybackProvider* playback) {
    m_playback = playback;
    rebuild();
}

void TvEpgOverlayState::setLibrary(LibraryProvider* library) {
    if (library == m_library) return;
    disconnect(m_watch);
    m_library = library;
    // Every notification of the library rebuilds: the fetch tells when it stored programmes.
    if (m_library) m_watch = connect(m_library, &LibraryProvider::changed, this, &TvEpgOverlayState::rebuild);
    rebuild();
}

void TvEpgOverlayState::setClock(const Clock* clock) {
    // rebuild reads the clock without a null test, so null has to become the system clock here.
    m_clock = clock ? clock : &Clock::system();
    rebuild();
}

void TvEpgOverlayState::setChannel(std::optional<MediaItem> channel) {
    // A channel set here takes precedence over the playback's; an empty value goes back to
    // following the playback.
    m_channel = std::move(channel);
    rebuild();
}

// Looks first at the channel set on the panel, then at the playback's live channel, and last at
// the playing item if that is live. For a film with no live channel it is empty, and the guide
// then has no rows.
std::optional<MediaItem> TvEpgOverlayState::channel() const {
    if (m_channel) return m_channel;
    if (!m_playback) return std::nullopt;
    if (m_playback->liveChannel()) return m_playback->liveChannel();
    const auto& item = m_playback->item();
    if (item && item->kind() == MediaKind::live) return item;
    return std::nullopt;
}

QString TvEpgOverlayState::channelTitle() const {
    const auto c = channel();
    if (!c || !m_library) return {};
    return m_library->live().families().officialLiveTitle(*c);
}

bool TvEpgOverlayState::loading() const {
    const auto c = channel();
    return c && m_library && m_library->epg().guides().isGuideLoading(*c);
}

QString TvEpgOverlayState::emptyText() const {
    return loading() ? u"Loading guide…"_s : u"No guide entries for this channel yet."_s;
}

// The fetched programmes are not returned here: the library's changed signal leads to rebuild,
// which reads them from the guides. The task uses nothing of this object, so it needs no token.
void TvEpgOverlayState::start() {
    const auto c = channel();
    if (!c || !m_library) return;
    m_scope.start(
        [](QPointer<LibraryProvider> library, MediaItem channel) -> QCoro::Task<> {
            if (library) co_await library->epg().guides().fetchChannelGuide(channel);
        }(m_library, *c),
        [](std::exception_ptr e) { logFailure(u"guide fetch failed"_s, e); });
    // Shows the programmes already stored without waiting for the fetch.
    rebuild();
}

void TvEpgOverlayState::rebuild() {
    // The library notifies often: the view hears of a change only when something it shows moved,
    // so the focused row keeps its delegate.
    const QVariantList before = m_rows;
    const bool wasLoading = loading();
    const QString title = channelTitle();
    m_rows.clear();
    m_programs.clear();
    m_focusRow = 0;
    // One reading serves the query and all rows, so two programmes are not judged against
    // different times.
    m_now = m_clock->now();
    const auto c = channel();
    if (c && m_library) {
        m_programs =
            m_library->epg().guides().nearbyPrograms(*c, 4, tvGuideEarlierPrograms(c->catchupDays()), m_now);
        bool focused = false;
        for (int i = 0; i < m_programs.size(); ++i) {
            const EpgProgram& p = m_programs.at(i);
            // The start belongs to the programme and the end does not: at 21:00, one from 20:00 to
            // 21:00 is off air and the one that starts then is on.
            const bool onAir = p.start() <= m_now && p.end() > m_now;
            // A finished programme can be replayed when the channel offers at least one day of
            // catch-up or the programme itself has an archive.
            const bool replayable = p.end() < m_now && (c->catchupDays() >= 1 || p.hasArchive());
            QString subtitle = hhmm(p.start()) + u"–"_s + hhmm(p.end());
            if (onAir)
                subtitle += u" · "_s + msg(u"now"_s);
            else if (replayable)
                subtitle += u" · "_s + msg(u"catchup"_s);
            // If entries overlap, the first one on air gets the focus; with none on air it stays
            // on row 0.
            if (onAir && !focused) {
                m_focusRow = i;
                focused = true;
            }
            m_rows << QVariantMap{{u"title"_s, p.title()},
                                  {u"subtitle"_s, subtitle},
                                  {u"onAir"_s, onAir},
                                  {u"replayable"_s, replayable}};
        }
    }
    if (m_rows != before || loading() != wasLoading || channelTitle() != title) Q_EMIT changed();
}

void TvEpgOverlayState::choose(int row) {
    if (row < 0 || row >= m_programs.size() || !m_playback) return;
    // The flags come from the row as it was last built, so the choice follows what the user saw
    // even if the programme has ended since.
    const QVariantMap r = m_rows.at(row).toMap();
    const bool onAir = r.value(u"onAir"_s).toBool();
    const bool replayable = r.value(u"replayable"_s).toBool();
    // A future programme, or a past one that cannot be replayed: nothing.
    if (!onAir && !replayable) return;
    // Copied before the task starts, as a rebuild during the wait replaces m_programs.
    const DateTime start = m_programs.at(row).start();
    m_scope.start(
        [](TvEpgOverlayState* self, LivenessToken alive, QPointer<PlaybackProvider> playback, bool onAir,
           DateTime start) -> QCoro::Task<> {
            // A programme on air goes to the live position, not to its beginning; a past one goes
            // to its start time.
            if (onAir)
                co_await playback->dvr().jumpToLive();
            else
                co_await playback->dvr().seekLiveDvrTo(start);
            if (alive) Q_EMIT self->closeRequested();
        }(this, m_scope.token(), m_playback, onAir, start),
        [](std::exception_ptr e) { logFailure(u"guide choice failed"_s, e); });
}

// ---- more like this ----

TvRelatedOverlayState::TvRelatedOverlayState(QObject* parent) : QObject(parent) {}

TvRelatedOverlayState::~TvRelatedOverlayState() {
    m_scope.dispose();
}

void TvRelatedOverlayState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    m_playback = playback;
    // Both watches are dropped and made anew together, so the list holds at most one for the
    // playback and one for the library.
    for (const auto& c : m_watch)
        disconnect(c);
    m_watch.clear();
    if (m_playback)
        m_watch << connect(m_playback, &PlaybackProvider::sessionChanged, this, &TvRelatedOverlayState::warm);
    if (m_library)
        m_watch << connect(m_library, &LibraryProvider::changed, this, &TvRelatedOverlayState::warm);
    warm();
}

void TvRelatedOverlayState::setLibrary(LibraryProvider* library) {
    if (library == m_library) return;
    m_library = library;
    PlaybackProvider* playback = m_playback;
    // Cleared so that setPlayback does not take the same playback for no change and return before
    // it renews the watches and calls warm.
    m_playback = nullptr;
    setPlayback(playback);
}

QVariantList TvRelatedOverlayState::suggestionRows() const {
    QVariantList list;
    for (const MediaItem& item : m_suggestions) {
        // Only the parts that exist are joined, so no separator is left over: 1999 and Drama give
        // "1999 · Drama", a missing year gives "Drama".
        QStringList parts;
        if (item.year()) parts << QString::number(*item.year());
        if (item.group() && !item.group()->trimmed().isEmpty()) parts << item.group()->trimmed();
        list << QVariantMap{{u"title"_s, item.title()},
                            {u"subtitle"_s, parts.join(u" · "_s)},
                            {u"artUrl"_s, item.artUrlFor(true).value_or(QString())}};
    }
    return list;
}

// Fills the suggestions in two steps: a list available at once, then the one from the asynchronous
// search, which replaces it.
void TvRelatedOverlayState::warm() {
    const std::optional<MediaItem> item = m_playback ? m_playback->item() : std::nullopt;
    if (!item || !m_library) {
        // Without this test each notification with nothing playing would make the view refresh an
        // empty list.
        if (m_itemId || !m_suggestions.isEmpty()) {
            m_itemId.reset();
            m_suggestions.clear();
            Q_EMIT changed();
        }
        return;
    }
    // The same item: nothing to do, however often the states notify.
    if (m_itemId == item->id()) return;
    // Set before the task starts: notifications during the wait then stop at the test above, and
    // the task can tell whether its item is still the current one.
    m_itemId = item->id();
    VodSuggestions& suggestions = m_library->home().suggestions();
    m_suggestions = suggestions.vodSuggestionsFor(*item, kLimit);
    Q_EMIT changed();
    m_scope.start(
        [](TvRelatedOverlayState* self, LivenessToken alive, QPointer<LibraryProvider> library,
           MediaItem item) -> QCoro::Task<> {
            if (!library) co_return;
            QList<MediaItem> better =
                co_await library->home().suggestions().vodSuggestionsForAsync(item, kLimit);
            // Dropped when the panel closed or another item plays now.
            if (!alive || self->m_itemId != item.id()) co_return;
            self->m_suggestions = std::move(better);
            Q_EMIT self->changed();
        }(this, m_scope.token(), m_library, *item),
        [](std::exception_ptr e) { logFailure(u"suggestions failed"_s, e); });
}

void TvRelatedOverlayState::open(int row) {
    if (row < 0 || row >= m_suggestions.size() || !m_playback) return;
    // A copy, because opening it changes the playback session, and warm may then replace
    // m_suggestions during the wait.
    const MediaItem item = m_suggestions.at(row);
    if (item.kind() == MediaKind::series) {
        // The series page opens over the player; the panel stays underneath.
        if (RouterPort* router = RouterPort::current())
            router->push(u"/series"_s, MediaItemNavigation::extraOf(item));
        return;
    }
    m_scope.start(
        [](TvRelatedOverlayState* self, LivenessToken alive, QPointer<PlaybackProvider> playback,
           MediaItem item) -> QCoro::Task<> {
            co_await playback->open(item, true);
            if (alive) Q_EMIT self->closeRequested();
        }(this, m_scope.token(), m_playback, item),
        [](std::exception_ptr e) { logFailure(u"suggestion open failed"_s, e); });
}

// ---- library search ----

TvLibrarySearchState::TvLibrarySearchState(QObject* parent) : QObject(parent) {}

TvLibrarySearchState::~TvLibrarySearchState() {
    m_scope.dispose();
}

QVariantList TvLibrarySearchState::resultRows() const {
    QVariantList list;
    for (const MediaItem& item : m_results) {
        const bool live = item.kind() == MediaKind::live;
        QStringList parts;
        if (live) parts << msg(u"live"_s);
        if (item.kind() == MediaKind::series) parts << msg(u"series"_s);
        if (item.year()) parts << QString::number(*item.year());
        list << QVariantMap{{u"title"_s, item.title()},
                            {u"subtitle"_s, parts.join(u" · "_s)},
                            {u"artUrl"_s, item.artUrlFor(!live).value_or(QString())},
                            {u"live"_s, live}};
    }
    return list;
}

// Each text gets a new generation number, the empty one included, so that a search still running
// cannot bring results back after the field is cleared. Until the new search answers, the previous
// results stay in the list with m_searching set.
void TvLibrarySearchState::runSearch(const QString& text) {
    const QString query = text.trimmed();
    const int generation = ++m_generation;
    m_query = query;
    m_searching = !query.isEmpty();
    if (query.isEmpty()) {
        m_results.clear();
        Q_EMIT changed();
        return;
    }
    Q_EMIT changed();
    Search search = m_search;
    // A search function that has been set is used as it is; otherwise the library's local search
    // is used, which yields an empty list once the library is gone.
    if (!search) {
        QPointer<LibraryProvider> library = m_library;
        // This coroutine does use a capture. That holds because the function object moves into the
        // task below and stays in its frame until the wait is over.
        search = [library](QString q, int limit) -> QCoro::Task<QList<MediaItem>> {
            if (!library) co_return QList<MediaItem>{};
            co_return co_await library->search().local().searchLocalLibrary(std::move(q), limit);
        };
    }
    m_scope.start(
        [](TvLibrarySearchState* self, LivenessToken alive, Search search, QString query,
           int generation) -> QCoro::Task<> {
            QList<MediaItem> found = co_await search(query, kLimit);
            // Only the latest text's search counts.
            if (!alive || generation != self->m_generation) co_return;
            self->m_results = std::move(found);
            self->m_searching = false;
            Q_EMIT self->changed();
        }(this, m_scope.token(), std::move(search), query, generation),
        [](std::exception_ptr e) { logFailure(u"library search failed"_s, e); });
}

void TvLibrarySearchState::open(int row) {
    if (row < 0 || row >= m_results.size() || !m_playback) return;
    // Copied because a newer search can replace m_results while the item is being opened.
    const MediaItem item = m_results.at(row);
    // A series is not played directly: its page is pushed on the router, no close is requested and
    // the panel stays open.
    if (item.kind() == MediaKind::series) {
        if (RouterPort* router = RouterPort::current())
            router->push(u"/series"_s, MediaItemNavigation::extraOf(item));
        return;
    }
    m_scope.start(
        [](TvLibrarySearchState* self, LivenessToken alive, QPointer<PlaybackProvider> playback,
           MediaItem item) -> QCoro::Task<> {
            co_await playback->open(item, true);
            if (alive) Q_EMIT self->closeRequested();
        }(this, m_scope.token(), m_playback, item),
        [](std::exception_ptr e) { logFailure(u"search result open failed"_s, e); });
}

} // namespace zelv
