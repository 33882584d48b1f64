/*
 * Runs the page of one series: the season and episodes it shows, its header, and the flows for
 * playing, downloading and marking episodes. setLibrary() opens the page once, load() fills
 * m_info, and later refreshes go through show(); rebuild() then turns the displayed episodes into
 * cards and emits stateChanged(). Work that waits runs as a coroutine handed to start() and tests
 * a liveness token after waiting, before it touches members. For custom catalogues, rebuild() also
 * leads to timed lookups that prepare episodes ahead of a press. Choices go out through
 * sheetRequested() and return through sheetClosed().
 */
#include "ui/screens/detail/series_detail_view.h"

#include "base/json.h"
#include "base/regex.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/adaptive_layout.h"
#include "foundation/network/proxy_errors.h"
#include "ingest/rules/vod_family_layout.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/enrichment.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/downloads/library_downloads.h"
#include "library/history/history_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "models/playback_preferences.h"
#include "services/downloads/download_manager.h"
#include "ui/screens/detail/detail_downloads.h"
#include "ui/screens/detail/title_detail_view.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/download/download_status_presentation.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_localization.h"

#include <QHash>
#include <QVariantMap>

#include <cmath>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("series");
// A variant whose id starts with this stands for a stream quality: playEpisode() cuts the prefix
// off and reads the rest as a quality name.
const QString kQualityPrefix = QStringLiteral("msq-");

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

// Absent and blank text both come out as an empty string, so callers need a single isEmpty() test.
QString textOf(const std::optional<QString>& s) {
    return s.value_or(QString()).trimmed();
}

// Candidates are tried in order and blank ones are passed over: nothing, then two spaces, then "
// Drama " gives "Drama". The result is trimmed, and empty when no candidate has text.
QString firstPresent(std::initializer_list<std::optional<QString>> candidates) {
    for (const std::optional<QString>& c : candidates)
        if (!textOf(c).isEmpty()) return textOf(c);
    return {};
}

// The page's scroll positions while it is on the stack, by key.
QHash<QString, double>& scrollPositions() {
    // The table outlives each view, so a page created again for the same series can read the
    // position its predecessor stored.
    static QHash<QString, double> positions;
    return positions;
}

QString errorText(const std::exception_ptr& e) {
    return describeCaughtError(e, l10n().proxyHandshakeFailed());
}

} // namespace

// The item comes from the current route here, or from setItem() later. Without a router, or with
// text that does not parse, m_routeItem stays empty and open() has nothing to show.
SeriesDetailView::SeriesDetailView(QObject* parent)
    : QObject(parent), m_episodes(new EpisodeListModel(this)) {
    if (RouterPort* r = RouterPort::current()) {
        const QString json = r->currentItemJson();
        if (!json.isEmpty()) {
            if (const std::optional<JsonDocument> doc = JsonDocument::tryParse(json.toStdString()))
                m_routeItem = mediaItemFromRouteExtra(doc->root());
        }
    }
}

SeriesDetailView::~SeriesDetailView() {
    // The token must be dead before the sheet is answered below, because a flow woken by that
    // answer tests the token before it goes near the members.
    m_alive.kill();
    m_scope.dispose();
    // A flow waiting on a sheet wakes up, finds the page gone and ends.
    if (m_sheet) m_sheet->complete(-1);
}

std::unique_ptr<LoopTimer> SeriesDetailView::newTimer(std::function<void()> onTimeout) {
    return UiClock::instance().newTimer(std::move(onTimeout));
}

// Every flow of the page ends here if it throws: the exception is logged and goes no further.
// Flows that rethrow after tidying up rely on this. QCoro tasks begin at once, so the part of a
// flow before its first real wait has already run when the scope receives it.
void SeriesDetailView::start(QCoro::Task<> task) {
    m_scope.start(std::move(task), [](std::exception_ptr e) {
        ZelvLog::w(QStringLiteral("uncaught"), QStringLiteral("series: %1").arg(errorText(e)));
    });
}

// The result can be null when no router was set and none is current, so the methods that push or
// pop test it first.
RouterPort* SeriesDetailView::router() const {
    return m_router ? m_router : RouterPort::current();
}

// Only stores the item. open() reads it, and runs from the first setLibrary() call with a library,
// so the item has to be set before that.
void SeriesDetailView::setItem(std::optional<MediaItem> item) {
    m_routeItem = std::move(item);
    m_itemGiven = true;
}

LibraryProvider* SeriesDetailView::library() const {
    return m_library;
}

PlaybackProvider* SeriesDetailView::playback() const {
    return m_playback;
}

// Shares the libraryChanged() signal with setLibrary(); setting the same object again emits
// nothing.
void SeriesDetailView::setPlayback(PlaybackProvider* playback) {
    if (m_playback == playback) return;
    m_playback = playback;
    Q_EMIT libraryChanged();
}

void SeriesDetailView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    // The old connections go before the pointer changes, so the former library can no longer
    // trigger rebuilds here. Both new signals lead to onLibraryNotified(), which compares hashes,
    // so two signals for one change cost at most one rebuild.
    disconnect(m_libraryConnection);
    disconnect(m_historyConnection);
    m_library = library;
    if (library) {
        m_libraryConnection =
            connect(library, &ChangeNotifier::changed, this, [this] { onLibraryNotified(); });
        m_historyConnection = connect(&library->history(), &HistoryTheme::historyChanged, this,
                                      [this] { onLibraryNotified(); });
        // The page opens for the first library only. A later one replaces the pointer and the
        // connections while the series already opened stays.
        if (!m_started) open();
    }
    Q_EMIT libraryChanged();
    Q_EMIT stateChanged();
}

// ---- opening and loading ----

void SeriesDetailView::open() {
    // Set before the item is checked, so that a page without an item reports "notFound" from
    // phase() and not "loading".
    m_started = true;
    if (!m_routeItem) return;
    LibraryProvider& lib = *m_library;
    m_activeShell = lib.vod().families().resolveVodVariant(*m_routeItem);
    start(lib.vod().families().hydrateVodFamilyFromDb(*m_routeItem));
    // The season being watched wins over the one the item itself carries. Both may be absent;
    // m_selectedSeason then stays empty and shownSeason() chooses.
    if (const std::optional<MediaItem> resume = resumeEntry(); resume && resume->seasonNumber())
        m_selectedSeason = resume->seasonNumber();
    else
        m_selectedSeason = m_activeShell->seasonNumber();
    // The hash and the list mark are taken before loading starts, as the baseline that
    // onLibraryNotified() compares later notifications with.
    m_hash = selectionHash();
    m_inMyList = lib.history().isInWatchlist(*m_activeShell);
    start(load());
}

// Used for the first load and for retry(). The rebuild before the wait shows the loading state, or
// keeps the present content if m_info is already there. A failure drops m_info, so the page turns
// to the error phase even if it had content before.
QCoro::Task<> SeriesDetailView::load() {
    const LivenessToken alive = m_alive.token();
    if (!m_library || !m_activeShell) co_return;
    m_loadingInfo = true;
    m_error.clear();
    rebuild();
    bool loaded = false;
    try {
        SeriesInfo info = co_await m_library->details().series().loadSeriesInfo(*m_activeShell);
        if (!alive) co_return;
        m_info = std::move(info);
        loaded = true;
    } catch (...) {
        if (!alive) co_return;
        m_info.reset();
        m_error = errorText(std::current_exception());
        // phase() recognises a failure by a non-empty m_error. Were the text left blank, the page
        // would have neither error nor info and would stay on "loading".
        if (m_error.trimmed().isEmpty()) m_error = l10n().couldNotLoadSeries();
    }
    m_loadingInfo = false;
    rebuild();
    // Kept outside the try block, so that a failure in the follow-up work is logged by start() and
    // does not replace a loaded page with an error.
    if (loaded) co_await afterInitialSeriesLoad();
}

// Info without episodes needs a fuller load first. Otherwise artwork is fetched alongside, and a
// custom catalogue is refreshed as well when its details are missing, undated or at least
// kSoftRefreshMicros old.
QCoro::Task<> SeriesDetailView::afterInitialSeriesLoad() {
    const LivenessToken alive = m_alive.token();
    if (!m_info || !m_library) co_return;
    if (!infoHasEpisodes()) {
        co_await hydrateEpisodes();
        co_return;
    }
    start(enrichEpisodeArt(*m_info, m_selectedSeason));
    if (m_activeShell->origin() != MediaOrigin::customCatalog) co_return;
    const std::optional<MediaDetails> d = details();
    // Both times are in microseconds, the unit of kSoftRefreshMicros.
    const int64_t now = m_library->clock().now().micros();
    if (!d || !d->updatedAt() || now - d->updatedAt()->micros() >= kSoftRefreshMicros)
        co_await softRefreshSeries();
    Q_UNUSED(alive);
}

// Fetches the episodes when the first load brought none. m_hydrating keeps a second run out and
// holds episodesPhase() on "loading", so it has to be lowered after a failure too.
QCoro::Task<> SeriesDetailView::hydrateEpisodes() {
    const LivenessToken alive = m_alive.token();
    if (m_hydrating || !m_library || !m_activeShell) co_return;
    LibraryProvider* lib = m_library;
    const MediaItem shell = *m_activeShell;
    // Raised before the wait and left raised: episodesPhase() may then say "empty" once the
    // attempt is over, where it would otherwise go on saying "loading".
    m_hydrateAttempted = true;
    m_hydrating = true;
    rebuild();
    try {
        std::optional<SeriesInfo> info;
        if (shell.origin() == MediaOrigin::customCatalog) {
            info = co_await lib->details().series().refreshSeriesInfo(shell, true);
            if (!alive) co_return;
            std::optional<int64_t> season = m_selectedSeason;
            // With no season chosen, the first one listed is checked. For example, if the seasons
            // are 1 and 2, none is chosen and season 1 has no episodes, then season 1 is requested
            // below.
            if (!season && !info->seasons().isEmpty()) season = info->seasons().first().seasonNumber();
            bool has = false;
            for (const SeriesSeason& s : info->seasons())
                if (season && s.seasonNumber() == *season && !s.episodes().isEmpty()) has = true;
            if (season && !has) {
                std::optional<SeriesInfo> more =
                    co_await lib->details().episodes().ensureSeasonEpisodes(*season, shell);
                if (!alive) co_return;
                // An empty answer keeps the info already fetched, so its season list is still
                // shown.
                if (more) info = std::move(more);
            }
        } else {
            // The details are awaited before the series info is loaded; the two calls are not run
            // side by side.
            co_await lib->details().cache().loadMediaDetails(shell, true);
            if (!alive) co_return;
            info = co_await lib->details().series().loadSeriesInfo(shell);
            if (!alive) co_return;
        }
        if (info) {
            show(*info);
            start(enrichEpisodeArt(*info, m_selectedSeason));
        }
    } catch (...) {
        // A failure shows no message here. The flow goes on to lower m_hydrating, and the page
        // shows whatever episodes it has, or "empty".
        if (!alive) co_return;
    }
    m_hydrating = false;
    rebuild();
}

// A background refresh: if it fails, the page keeps what it shows and tells nobody, unlike
// pullRefreshFlow(), which the user asked for.
QCoro::Task<> SeriesDetailView::softRefreshSeries() {
    const LivenessToken alive = m_alive.token();
    if (!m_info || !m_library) co_return;
    if (!infoHasEpisodes()) {
        co_await hydrateEpisodes();
        co_return;
    }
    try {
        SeriesInfo info = co_await m_library->details().series().refreshSeriesInfo(*m_activeShell, false);
        if (!alive) co_return;
        show(std::move(info));
    } catch (...) {
    }
}

// Takes the info by value because m_info may be replaced during the wait. An empty season falls
// back to the selected one. Artwork is an extra, so a failure leaves the episodes as they are.
QCoro::Task<> SeriesDetailView::enrichEpisodeArt(SeriesInfo info, std::optional<int64_t> season) {
    const LivenessToken alive = m_alive.token();
    if (!m_library || !m_activeShell) co_return;
    try {
        SeriesInfo enriched = co_await m_library->details().enrichment().enrichSeriesEpisodeArt(
            *m_activeShell, info, season ? season : m_selectedSeason);
        if (!alive) co_return;
        show(std::move(enriched));
    } catch (...) {
    }
}

// Replaces the whole info. Pointers from shownSeason(), displayedSeason() and displayedSeasons()
// point into the old value and must not be used after this, so a flow copies what it needs before
// it waits.
void SeriesDetailView::show(SeriesInfo info) {
    m_info = std::move(info);
    rebuild();
}

bool SeriesDetailView::infoHasEpisodes() const {
    if (!m_info) return false;
    for (const SeriesSeason& s : m_info->seasons())
        if (!s.episodes().isEmpty()) return true;
    return false;
}

// Loads again with the series variant that open() settled on; the variant is not worked out anew.
void SeriesDetailView::retry() {
    if (!m_library || !m_activeShell) return;
    start(load());
}

void SeriesDetailView::pullRefresh() {
    start(pullRefreshFlow());
}

// The present content stays on screen while this runs. A failure becomes a message in the bar and
// leaves m_error alone, so the page does not switch to its error phase.
QCoro::Task<> SeriesDetailView::pullRefreshFlow() {
    const LivenessToken alive = m_alive.token();
    if (!m_library || !m_activeShell) co_return;
    try {
        SeriesInfo info = co_await m_library->details().series().refreshSeriesInfo(*m_activeShell, true);
        if (!alive) co_return;
        show(std::move(info));
    } catch (...) {
        if (!alive) co_return;
        AppMessenger::instance().showMessage(
            l10n().couldNotRefreshEpisodes(errorText(std::current_exception())));
    }
}

// ---- seasons ----

const SeriesSeason* SeriesDetailView::shownSeason() const {
    if (!m_info || m_info->seasons().isEmpty()) return nullptr;
    std::optional<int64_t> wanted = m_selectedSeason;
    if (!wanted)
        if (const std::optional<MediaItem> r = resumeEntry()) wanted = r->seasonNumber();
    if (!wanted) wanted = m_info->seasons().first().seasonNumber();
    for (const SeriesSeason& s : m_info->seasons())
        if (s.seasonNumber() == *wanted) return &s;
    return &m_info->seasons().first();
}

namespace {

// Season 2, episode 5 gives "2:5". The colon keeps pairs apart that would otherwise run together,
// such as 1 and 12 against 11 and 2.
QString downloadKey(int64_t season, int64_t episode) {
    return QString::number(season) + u':' + QString::number(episode);
}

} // namespace

// Collects the keys of the series' downloaded episodes, with 0 for a missing number. rebuild()
// stores the result in m_downloadedKeys, so the display methods below see downloads as they were
// at the last rebuild.
QSet<QString> SeriesDetailView::downloadedKeys() const {
    QSet<QString> keys;
    if (!m_library || !m_activeShell) return keys;
    for (const MediaItem& e : m_library->downloads().downloadedEpisodesForSeries(*m_activeShell))
        keys.insert(downloadKey(e.seasonNumber().value_or(0), e.episodeNumber().value_or(0)));
    return keys;
}

QList<const SeriesSeason*> SeriesDetailView::displayedSeasons() const {
    QList<const SeriesSeason*> out;
    if (!m_info) return out;
    for (const SeriesSeason& s : m_info->seasons()) {
        // Without the filter every season is kept and the inner loop does not run. With it, the
        // first downloaded episode found is enough to keep the season.
        bool kept = !filtering();
        for (qsizetype i = 0; !kept && i < s.episodes().size(); ++i)
            kept =
                m_downloadedKeys.contains(downloadKey(s.seasonNumber(), s.episodes().at(i).episodeNumber()));
        if (kept) out.append(&s);
    }
    return out;
}

// The counterpart of shownSeason() that respects the filter. It makes the same choices among the
// remaining seasons, and gives null when none remains even though the series has seasons.
const SeriesSeason* SeriesDetailView::displayedSeason() const {
    if (!filtering()) return shownSeason();
    const QList<const SeriesSeason*> seasons = displayedSeasons();
    if (seasons.isEmpty()) return nullptr;
    std::optional<int64_t> wanted = m_selectedSeason;
    if (!wanted)
        if (const std::optional<MediaItem> r = resumeEntry()) wanted = r->seasonNumber();
    if (!wanted) wanted = seasons.first()->seasonNumber();
    for (const SeriesSeason* s : seasons)
        if (s->seasonNumber() == *wanted) return s;
    return seasons.first();
}

// The one list behind the cards, the count line and the lookups by id, so they agree on what is
// visible. It returns copies, which stay valid when m_info is replaced.
QList<SeriesEpisode> SeriesDetailView::displayedEpisodes() const {
    const SeriesSeason* s = displayedSeason();
    if (!s) return {};
    if (!filtering()) return s->episodes();
    QList<SeriesEpisode> out;
    for (const SeriesEpisode& e : s->episodes())
        if (m_downloadedKeys.contains(downloadKey(e.seasonNumber(), e.episodeNumber()))) out.append(e);
    return out;
}

void SeriesDetailView::toggleOnlyDownloaded() {
    m_onlyDownloaded = !m_onlyDownloaded;
    rebuild();
}

std::optional<int64_t> SeriesDetailView::shownSeasonNumber() const {
    const SeriesSeason* s = shownSeason();
    return s ? std::optional<int64_t>(s->seasonNumber()) : std::nullopt;
}

void SeriesDetailView::selectSeason(int seasonNumber) {
    start(selectSeasonFlow(seasonNumber));
}

// Moves the selection and rebuilds before any loading, so the page reacts to the tap at once. A
// season that has episodes needs only its artwork; an empty one is fetched, which only a custom
// catalogue supports here.
QCoro::Task<> SeriesDetailView::selectSeasonFlow(int64_t seasonNumber) {
    const LivenessToken alive = m_alive.token();
    m_selectedSeason = seasonNumber;
    rebuild();
    if (!m_info || !m_library) co_return;
    for (const SeriesSeason& s : m_info->seasons()) {
        if (s.seasonNumber() == seasonNumber && !s.episodes().isEmpty()) {
            start(enrichEpisodeArt(*m_info, seasonNumber));
            co_return;
        }
    }
    if (m_activeShell->origin() != MediaOrigin::customCatalog || m_loadingSeason) co_return;
    // Also stops maybeScheduleProgressiveFill() from starting lookups while the season's episodes
    // are still on their way.
    m_loadingSeason = true;
    rebuild();
    std::exception_ptr failure;
    try {
        std::optional<SeriesInfo> info =
            co_await m_library->details().episodes().ensureSeasonEpisodes(seasonNumber, *m_activeShell);
        if (!alive) co_return;
        if (info) {
            show(*info);
            start(enrichEpisodeArt(*info, seasonNumber));
        }
    } catch (...) {
        if (!alive) co_return;
        // Held until the loading mark has been lowered and the page rebuilt, then thrown again for
        // start() to log. Leaving at once would keep the section on "loading".
        failure = std::current_exception();
    }
    m_loadingSeason = false;
    rebuild();
    if (failure) std::rethrow_exception(failure);
}

QVariantList SeriesDetailView::seasonChips() const {
    QVariantList out;
    if (!m_info) return out;
    // The mark follows the season really displayed, not m_selectedSeason, so a fallback to the
    // first season still has its chip selected.
    const SeriesSeason* displayed = displayedSeason();
    const std::optional<int64_t> shown =
        displayed ? std::optional<int64_t>(displayed->seasonNumber()) : std::nullopt;
    for (const SeriesSeason* s : displayedSeasons())
        out.append(QVariantMap{{QStringLiteral("number"), qlonglong(s->seasonNumber())},
                               {QStringLiteral("name"), s->name()},
                               {QStringLiteral("selected"), shown == s->seasonNumber()}});
    return out;
}

// ---- header ----

std::optional<MediaItem> SeriesDetailView::resumeEntry() const {
    if (!m_library || !m_activeShell) return std::nullopt;
    return m_library->history().resumeEpisodeForSeries(*m_activeShell);
}

std::optional<MediaDetails> SeriesDetailView::details() const {
    if (!m_library || !m_activeShell) return std::nullopt;
    return m_library->details().cache().detailsFor(*m_activeShell);
}

QString SeriesDetailView::phase() const {
    if (!m_activeShell)
        return m_started || m_itemGiven ? QStringLiteral("notFound") : QStringLiteral("loading");
    // The error is checked before the missing info, because a failed load leaves both. While a
    // load runs, m_loadingInfo holds the error phase back.
    if (!m_error.isEmpty() && !m_loadingInfo) return QStringLiteral("error");
    if (!m_info) return QStringLiteral("loading");
    return QStringLiteral("content");
}

// The cached details come first, then the loaded info, then the item the page was opened with, so
// there is a title before anything has loaded.
QString SeriesDetailView::title() const {
    const std::optional<MediaDetails> d = details();
    if (d && !d->title().trimmed().isEmpty()) return d->title();
    if (m_info) return m_info->name();
    return m_activeShell ? m_activeShell->title() : QString();
}

// Season 2, episode 5 at 0.374 gives "S02E05" and 37 percent. If only one number is known, a
// missing season counts as 1 and a missing episode as 0, so episode 7 alone gives "S01E07". With
// neither, the plain resume text is used.
QString SeriesDetailView::resumeLabel(const MediaItem& entry) {
    if (!entry.seasonNumber() && !entry.episodeNumber()) return l10n().resume();
    const QString episode = QStringLiteral("S%1E%2")
                                .arg(entry.seasonNumber().value_or(1), 2, 10, QLatin1Char('0'))
                                .arg(entry.episodeNumber().value_or(0), 2, 10, QLatin1Char('0'));
    return l10n().resumeEpisodeProgress(episode, std::llround(entry.progress() * 100));
}

// Splits at commas, slashes and bars and drops empty pieces: "Drama, Crime//Mystery" gives Drama,
// Crime and Mystery.
QStringList SeriesDetailView::genresFromInfo(const QString& text) {
    static const Regex separators(u"[,/|]");
    QStringList out;
    for (const QString& part : separators.split(text)) {
        const QString t = part.trimmed();
        if (!t.isEmpty()) out.append(t);
    }
    return out;
}

// Takes the first four digits in a row, wherever they stand: "2019-04-14" and "14.04.2019" both
// give 2019. Text without such a run gives no year.
std::optional<int64_t> SeriesDetailView::yearFromRelease(const QString& text) {
    static const Regex year(uR"((\d{4}))");
    const std::optional<RegexMatch> m = year.firstMatch(text);
    if (!m) return std::nullopt;
    return m->captured(1).toLongLong();
}

// Builds the line under the title from the parts that are known, joined by dots; an unknown part
// leaves no gap. The cached details generally come before the loaded info and the item.
QString SeriesDetailView::factLine() const {
    if (!m_activeShell) return {};
    const std::optional<MediaDetails> d = details();
    const AppLocalizations& t = l10n();
    QStringList parts;
    std::optional<int64_t> year = d ? d->year() : std::nullopt;
    if (!year) {
        const QString release = m_info && m_info->releaseDate()
                                    ? *m_info->releaseDate()
                                    : (d ? d->releaseDate().value_or(QString()) : QString());
        year = yearFromRelease(release);
    }
    if (year) parts.append(QString::number(*year));
    const QString rating =
        firstPresent({d ? d->contentRating() : std::nullopt, m_activeShell->contentRating()});
    if (!rating.isEmpty()) parts.append(rating);
    const double stars =
        d && d->rating() ? *d->rating() : (m_info && m_info->rating() ? *m_info->rating() : 0);
    // Zero stands for no rating and is left out; 7.86 is shown as 7.9.
    if (stars > 0) parts.append(QStringLiteral("★ ") + QString::number(stars, 'f', 1));
    if (m_info && !m_info->seasons().isEmpty())
        parts.append(QStringLiteral("%1 %2").arg(m_info->seasons().size()).arg(t.seasons()));
    if (m_info) {
        const Clock& clock = m_library ? m_library->clock() : Clock::system();
        const int64_t upcoming = m_info->upcomingEpisodeCount(clock);
        const int64_t total = m_info->episodeCount();
        // Upcoming episodes change the wording: the aired and upcoming counts are then given
        // apart. Otherwise the total is shown, and a total of zero is left out.
        if (upcoming > 0)
            parts.append(t.episodesAiredAndUpcoming(m_info->airedEpisodeCount(clock), upcoming));
        else if (total > 0)
            parts.append(QStringLiteral("%1 %2").arg(total).arg(t.episodes()));
    }
    const QString studio = firstPresent({d ? d->studio() : std::nullopt, m_activeShell->studio()});
    if (!studio.isEmpty()) parts.append(studio);
    // The source is named only when the series has no more than one.
    if (m_library && !m_library->vod().families().vodFamilyLayoutFor(*m_activeShell).hasMultipleSources())
        parts.append(m_library->sources().sourceLabelFor(*m_activeShell));
    return parts.join(QStringLiteral(" · "));
}

// The details' genres are used as a whole or not at all; they are not merged with those of the
// info. The list is cut to kShownGenres.
QStringList SeriesDetailView::genres() const {
    const std::optional<MediaDetails> d = details();
    QStringList out = d && !d->genres().isEmpty()
                          ? d->genres()
                          : genresFromInfo(m_info ? m_info->genre().value_or(QString()) : QString());
    return out.mid(0, kShownGenres);
}

QString SeriesDetailView::plot() const {
    const std::optional<MediaDetails> d = details();
    return firstPresent({d ? d->plot() : std::nullopt, m_info ? m_info->plot() : std::nullopt});
}

// Real backdrops from the info and the details come first, then the cover, and last the images of
// the item itself. posterUrl() asks the details before the info.
QString SeriesDetailView::backdropUrl() const {
    if (!m_activeShell) return {};
    const std::optional<MediaDetails> d = details();
    return firstPresent({m_info ? m_info->backdropUrl() : std::nullopt, d ? d->backdropUrl() : std::nullopt,
                         m_info ? m_info->coverUrl() : std::nullopt, m_activeShell->backdropUrl(),
                         m_activeShell->posterUrl()});
}

QString SeriesDetailView::posterUrl() const {
    if (!m_activeShell) return {};
    const std::optional<MediaDetails> d = details();
    return firstPresent({d ? d->posterUrl() : std::nullopt, m_info ? m_info->coverUrl() : std::nullopt,
                         m_activeShell->artUrl()});
}

QString SeriesDetailView::availability() const {
    if (!m_library || !m_activeShell) return {};
    return m_library->vod()
        .families()
        .vodFamilyLayoutFor(*m_activeShell)
        .availabilityLabel({uiLocalization().languageCode()});
}

QVariantList SeriesDetailView::cast() const {
    const std::optional<MediaDetails> d = details();
    return d ? TitleDetailView::castEntries(d->cast()) : QVariantList();
}

// Reads the cached answer that open() and onLibraryNotified() keep up to date; before the page has
// opened it is false.
bool SeriesDetailView::inMyList() const {
    return m_inMyList.value_or(false);
}

void SeriesDetailView::openDownloadSheet() {
    start(seriesDownloadFlow());
}

QCoro::Task<> SeriesDetailView::seriesDownloadFlow() {
    const LivenessToken alive = m_alive.token();
    if (!m_library || !m_activeShell || !m_info || m_info->seasons().isEmpty()) co_return;
    // The series and its info are copied before the sheet opens, because the members may be
    // replaced while the user is choosing.
    const MediaItem shell = *m_activeShell;
    const SeriesInfo info = *m_info;
    // The season shown, unfiltered.
    const SeriesSeason* season = shownSeason();
    const std::optional<int64_t> seasonNumber =
        season ? std::optional<int64_t>(season->seasonNumber()) : std::nullopt;
    QVariantList rows;
    if (season)
        rows.append(QVariantMap{{QStringLiteral("title"), l10n().downloadSeasonNamed(season->name())},
                                {QStringLiteral("enabled"), true}});
    rows.append(QVariantMap{{QStringLiteral("title"), l10n().downloadEntireSeries()},
                            {QStringLiteral("subtitle"), l10n().queueEveryEpisodeOffline()},
                            {QStringLiteral("enabled"), true}});
    const int row = co_await askSheet(QString(), rows);
    if (!alive || !m_library || row < 0 || row >= rows.size()) co_return;
    LibraryDownloads& downloads = m_library->downloads();
    // Row 0 is the season only if a season row was added. The number was copied earlier, since the
    // season pointer may no longer be valid after the wait.
    if (seasonNumber && row == 0)
        co_await enqueueDownloadsWithFeedback(
            alive, downloads.enqueueDownloadRemainingInSeason(shell, info, *seasonNumber));
    else
        co_await enqueueDownloadsWithFeedback(alive, downloads.enqueueDownloadEntireSeries(shell, info));
}

void SeriesDetailView::toggleMyList() {
    start(toggleMyListFlow());
}

QCoro::Task<> SeriesDetailView::toggleMyListFlow() {
    const LivenessToken alive = m_alive.token();
    if (!m_library || !m_activeShell) co_return;
    co_await m_library->history().toggleWatchlist(*m_activeShell);
    if (!alive) co_return;
    // Brings the list mark up to date even if no notification arrives. If one has already been
    // handled, the comparison there finds no change and nothing is rebuilt.
    onLibraryNotified();
}

// Walks the episodes in order and returns the first that fits, by id, by the entry's stream id or
// by season and episode number together. An entry with stream id "812" fits the episode with id
// "812". Missing numbers fit nothing.
std::optional<SeriesEpisode> SeriesDetailView::episodeMatchingResume() const {
    const std::optional<MediaItem> r = resumeEntry();
    if (!r || !m_info) return std::nullopt;
    const QString stream = textOf(r->streamId());
    for (const SeriesSeason& s : m_info->seasons())
        for (const SeriesEpisode& e : s.episodes()) {
            if (e.id() == r->id() || (!stream.isEmpty() && e.id() == stream)) return e;
            if (r->seasonNumber() == e.seasonNumber() && r->episodeNumber() == e.episodeNumber()) return e;
        }
    return std::nullopt;
}

std::optional<SeriesEpisode> SeriesDetailView::playTarget() const {
    if (std::optional<SeriesEpisode> matched = episodeMatchingResume()) return matched;
    const SeriesSeason* s = shownSeason();
    if (s && !s->episodes().isEmpty()) return s->episodes().first();
    return std::nullopt;
}

QString SeriesDetailView::playLabel() const {
    const std::optional<MediaItem> r = resumeEntry();
    return r ? resumeLabel(*r) : l10n().play();
}

bool SeriesDetailView::playEnabled() const {
    // The resume entry alone is enough, because play() can hand it to the player before any
    // episodes are loaded.
    return resumeEntry().has_value() || playTarget().has_value();
}

void SeriesDetailView::play() {
    if (const std::optional<SeriesEpisode> target = playTarget()) {
        start(playEpisode(*target));
    } else if (const std::optional<MediaItem> r = resumeEntry()) {
        if (RouterPort* rp = router()) rp->push(QStringLiteral("/player"), MediaItemNavigation::extraOf(*r));
    }
}

void SeriesDetailView::playEpisodeAt(int row) {
    // The row is turned into an id through the card, not used as an index into the episodes,
    // because the episodes are worked out afresh here while the cards date from the last rebuild.
    const EpisodeCard* card = m_episodes->cardAt(row);
    if (!card) return;
    for (const SeriesEpisode& e : displayedEpisodes())
        if (e.id() == card->id) {
            start(playEpisode(e));
            return;
        }
}

// Optionally asks for a version, makes the episode playable and opens the player. The parameters
// are taken by value, so they last through the waits. After each wait the page may be gone, and
// while it lives the library may have been unset, so both are tested where the flow still needs
// them.
QCoro::Task<> SeriesDetailView::playEpisode(SeriesEpisode episode, bool pickVersion) {
    const LivenessToken alive = m_alive.token();
    if (!m_library || !m_activeShell) co_return;
    // A press makes the delayed lookup pointless, so it is called off before anything else.
    cancelColdDelayForPlay();
    std::optional<EpisodePlayVariant> chosen;
    if (pickVersion) {
        chosen = co_await pickEpisodeVariant(episode);
        // No choice, which includes a dismissed sheet, ends the flow without playing.
        if (!alive || !chosen || !m_library) co_return;
        co_await m_library->details().episodes().setPreferredEpisodeVariant(episode, *m_activeShell, *chosen);
        if (!alive || !m_library) co_return;
        // A quality choice is saved in the library besides being kept as this episode's preferred
        // variant. An unknown name after the prefix is skipped and playback goes on.
        if (chosen->id().startsWith(kQualityPrefix)) {
            if (const std::optional<MediaServerStreamQuality> q =
                    mediaServerStreamQualityFromName(QStringView(chosen->id()).mid(kQualityPrefix.size()))) {
                co_await m_library->saveMediaServerStreamQuality(*q);
                if (!alive || !m_library) co_return;
            }
        }
    }
    // cardOf() shows episodes in this set as busy. The id is taken out again both on success and
    // on failure, or the card would stay busy.
    m_resolvingEpisodeIds.insert(episode.id());
    rebuild();
    std::optional<MediaItem> item;
    try {
        item =
            co_await m_library->details().episodes().ensureEpisodePlayable(episode, *m_activeShell, chosen);
    } catch (...) {
        if (!alive) co_return;
        m_resolvingEpisodeIds.remove(episode.id());
        rebuild();
        throw;
    }
    if (!alive) co_return;
    m_resolvingEpisodeIds.remove(episode.id());
    rebuild();
    // A play address or a server item id is enough to go on; with neither, the user gets a message
    // and the player is not opened.
    if (!item || (item->playUrl().trimmed().isEmpty() && textOf(item->serverItemId()).isEmpty())) {
        AppMessenger::instance().showMessage(l10n().couldNotBuildEpisodeStreamUrl());
        co_return;
    }
    if (RouterPort* rp = router()) rp->push(QStringLiteral("/player"), MediaItemNavigation::extraOf(*item));
}

// Gives the variant to play, or nothing if there are none or the sheet is dismissed. A
// custom-catalogue episode that is not yet resolved has to be looked up first, since its variants
// are read from the resolved episode.
QCoro::Task<std::optional<EpisodePlayVariant>> SeriesDetailView::pickEpisodeVariant(SeriesEpisode episode) {
    const LivenessToken alive = m_alive.token();
    if (!m_library || !m_activeShell) co_return std::nullopt;
    cancelColdDelayForPlay();
    EpisodePlayback& playback = m_library->details().episodes();
    SeriesEpisode ep = playback.resolvedEpisodeFor(episode, *m_activeShell);
    if (needsCatalogResolve(ep)) {
        m_resolvingEpisodeIds.insert(ep.id());
        rebuild();
        try {
            ep = co_await m_library->details().episodes().resolveEpisodePlayback(ep, *m_activeShell);
        } catch (...) {
            if (!alive) co_return std::nullopt;
            m_resolvingEpisodeIds.remove(episode.id());
            rebuild();
            throw;
        }
        if (!alive || !m_library) co_return std::nullopt;
        m_resolvingEpisodeIds.remove(episode.id());
        rebuild();
    }
    const QList<EpisodePlayVariant> variants =
        m_library->details().episodes().episodePlayVariants(ep, *m_activeShell);
    if (variants.isEmpty()) co_return std::nullopt;
    // A single variant is taken without asking.
    if (variants.size() == 1) co_return variants.first();
    const std::optional<EpisodePlayVariant> preferred =
        m_library->details().episodes().preferredEpisodeVariant(ep, *m_activeShell);
    const QString heading = EpisodeListModel::isQualityList(variants)
                                ? l10n().qualityForEpisode(ep.shortLabel())
                                : l10n().versionsForEpisode(ep.shortLabel());
    QVariantList rows;
    for (const EpisodePlayVariant& v : variants) {
        const QString label = v.displayLabel();
        const QString sub = textOf(v.subtitle());
        // The subtitle is left blank when the label already contains it: the label "1080p HEVC"
        // with the subtitle "HEVC" shows only the label. The comparison is case-sensitive.
        rows.append(QVariantMap{
            {QStringLiteral("title"), label},
            {QStringLiteral("subtitle"), !sub.isEmpty() && !label.contains(sub) ? sub : QString()},
            {QStringLiteral("checked"), preferred && preferred->id() == v.id()},
            {QStringLiteral("enabled"), true}});
    }
    const int row = co_await askSheet(heading, rows);
    if (!alive || row < 0 || row >= variants.size()) co_return std::nullopt;
    co_return variants.at(row);
}

// Shows a choice and waits for the row picked; a negative row means dismissed. The rows' order is
// the caller's contract, as only the index comes back, and callers also check it against their
// list or known cases.
QCoro::Task<int> SeriesDetailView::askSheet(QString heading, QVariantList rows) {
    // A sheet still open is answered as dismissed: one sheet at a time.
    if (m_sheet) m_sheet->complete(-1);
    Promise<int> answer;
    // Stored before the signal goes out, because a receiver may answer straight away and
    // sheetClosed() needs to find the promise. The copies share one answer, so completing the
    // stored one wakes the wait below.
    m_sheet = answer;
    Q_EMIT sheetRequested(heading, rows);
    const int row = co_await answer;
    co_return row;
}

void SeriesDetailView::sheetClosed(int row) {
    if (!m_sheet) return;
    Promise<int> answer = *m_sheet;
    // Cleared before the answer is given: the woken flow may open another sheet, and its new
    // promise must not be wiped out here. A second close finds nothing and is ignored.
    m_sheet.reset();
    answer.complete(row);
}

// Searches the displayed episodes only, so one hidden by the filter or in another season is not
// found and the action is dropped.
std::optional<SeriesEpisode> SeriesDetailView::shownEpisodeById(const QString& id) const {
    for (const SeriesEpisode& e : displayedEpisodes())
        if (e.id() == id) return e;
    return std::nullopt;
}

void SeriesDetailView::pickVersionAt(int row) {
    const EpisodeCard* card = m_episodes->cardAt(row);
    if (!card) return;
    if (const std::optional<SeriesEpisode> e = shownEpisodeById(card->id)) start(playEpisode(*e, true));
}

void SeriesDetailView::episodeActionsAt(int row) {
    const EpisodeCard* card = m_episodes->cardAt(row);
    if (!card) return;
    if (const std::optional<SeriesEpisode> e = shownEpisodeById(card->id)) start(episodeActionsFlow(*e));
}

void SeriesDetailView::downloadEpisodeAt(int row) {
    const EpisodeCard* card = m_episodes->cardAt(row);
    if (!card) return;
    if (const std::optional<SeriesEpisode> e = shownEpisodeById(card->id)) start(episodeDownloadFlow(*e));
}

// Resolves the episode and makes it playable before queueing, as the download needs a complete
// item.
QCoro::Task<> SeriesDetailView::episodeDownloadFlow(SeriesEpisode episode) {
    const LivenessToken alive = m_alive.token();
    if (!m_library || !m_activeShell) co_return;
    const MediaItem shell = *m_activeShell;
    const SeriesEpisode ep = m_library->details().episodes().resolvedEpisodeFor(episode, shell);
    const std::optional<MediaItem> playable =
        co_await m_library->details().episodes().ensureEpisodePlayable(ep, shell);
    // The page may have gone, or moved to another series, meanwhile.
    if (!alive || !m_library || !m_activeShell || m_activeShell->id() != shell.id() || !playable) co_return;
    co_await downloadWithFeedback(m_library, alive, router(), *playable);
}

// Builds an item from what the episode and its series already hold, without any lookup.
// episodeActionsFlow() uses it as a last resort, so that an episode can be marked watched even if
// it cannot be played.
MediaItem SeriesDetailView::bareEpisodeItem(const SeriesEpisode& episode, const MediaItem& shell) {
    MediaItem::Data d;
    d.id = episode.id();
    d.title = episode.title();
    d.playUrl = episode.playUrl().value_or(QString());
    d.kind = MediaKind::vod;
    d.origin = shell.origin();
    d.subtitle = shell.title() + QStringLiteral(" · ") + episode.shortLabel();
    // The episode's own picture is preferred; the series' picture stands in when there is none.
    d.thumbnailUrl = episode.thumbnailUrl() ? episode.thumbnailUrl() : shell.thumbnailUrl();
    d.posterUrl = shell.posterUrl();
    d.duration = episode.duration();
    d.sourceId = shell.sourceId();
    d.tmdbId = shell.tmdbId();
    d.anilistId = shell.anilistId();
    d.imdbId = shell.imdbId();
    d.seasonNumber = episode.seasonNumber();
    d.episodeNumber = episode.episodeNumber();
    // The first identifier with text wins, in the order stream id, server item id, plain id, so
    // seriesId is filled whenever the series has any of them.
    if (!textOf(shell.streamId()).isEmpty())
        d.seriesId = shell.streamId();
    else if (!textOf(shell.serverItemId()).isEmpty())
        d.seriesId = shell.serverItemId();
    else
        d.seriesId = shell.id();
    const MediaOrigin o = shell.origin();
    // On the media server origins the episode's id is also its id on the server.
    if (o == MediaOrigin::jellyfin || o == MediaOrigin::emby || o == MediaOrigin::plex)
        d.serverItemId = episode.id();
    return MediaItem(std::move(d));
}

// Offers the actions of one episode and carries out the one picked. The rows are told apart only
// by position, so the list, the switch and the tests on row have to change together.
QCoro::Task<> SeriesDetailView::episodeActionsFlow(SeriesEpisode episode) {
    const LivenessToken alive = m_alive.token();
    if (!m_library || !m_activeShell) co_return;
    const MediaItem shell = *m_activeShell;
    EpisodePlayback& playback = m_library->details().episodes();
    const SeriesEpisode ep = playback.resolvedEpisodeFor(episode, shell);
    std::optional<MediaItem> playable = playback.episodeMediaItem(ep, shell);
    // The item is first built from what is known; the slower lookup runs only if that is not
    // playable. The sheet opens after it, since the download row is enabled only with an item.
    if (!EpisodePlayback::episodeItemIsPlayable(playable)) {
        playable = co_await m_library->details().episodes().ensureEpisodePlayable(ep, shell);
        if (!alive || !m_library) co_return;
    }
    const int64_t ahead = m_library->downloads().downloadSettings().aheadCountClamped();
    const QVariantList rows{
        QVariantMap{{QStringLiteral("title"), l10n().markAsWatched()}, {QStringLiteral("enabled"), true}},
        QVariantMap{{QStringLiteral("title"), l10n().markAsUnwatched()}, {QStringLiteral("enabled"), true}},
        QVariantMap{{QStringLiteral("title"), l10n().downloadThisEpisode()},
                    {QStringLiteral("enabled"), playable.has_value()}},
        QVariantMap{{QStringLiteral("title"), l10n().downloadNextCount(ahead)},
                    {QStringLiteral("enabled"), true}},
        QVariantMap{{QStringLiteral("title"), l10n().downloadRemainingInSeason()},
                    {QStringLiteral("enabled"), true}},
        QVariantMap{{QStringLiteral("title"), l10n().downloadEntireSeries()},
                    {QStringLiteral("enabled"), true}},
    };
    const int row = co_await askSheet(QString(), rows);
    if (!alive || !m_library || row < 0) co_return;
    LibraryDownloads& downloads = m_library->downloads();
    switch (row) {
    case 2:
        if (playable) co_await downloadWithFeedback(m_library, alive, router(), *playable);
        co_return;
    case 3:
        // Checked again because m_info can be dropped by a failed reload while the sheet is open.
        if (m_info)
            co_await enqueueDownloadsWithFeedback(alive, downloads.enqueueDownloadNext(shell, ep, *m_info));
        co_return;
    case 4:
        if (m_info)
            co_await enqueueDownloadsWithFeedback(
                alive, downloads.enqueueDownloadRemainingInSeason(shell, *m_info, ep.seasonNumber(),
                                                                  ep.episodeNumber()));
        co_return;
    case 5:
        if (m_info)
            co_await enqueueDownloadsWithFeedback(alive,
                                                  downloads.enqueueDownloadEntireSeries(shell, *m_info));
        co_return;
    default:
        break;
    }
    // Only rows 0 and 1, the watched marks, go on from here.
    if (row > 1) co_return;
    // The existing history entry is preferred, so the mark lands on the record already kept. After
    // it come the playable item, one built from known data, and finally the bare item, so there is
    // always a target.
    std::optional<MediaItem> target = m_library->history().historyForSeriesEpisode(ep, shell);
    if (!target) target = playable;
    if (!target) target = m_library->details().episodes().episodeMediaItem(ep, shell);
    if (!target) target = bareEpisodeItem(ep, shell);
    if (row == 0)
        co_await m_library->history().markAsWatched(*target);
    else
        co_await m_library->history().markAsUnwatched(*target);
}

// ---- the episode section ----

QString SeriesDetailView::episodesPhase() const {
    // An episode list that is still empty counts as loading until hydrateEpisodes() has been
    // tried; after that it is "empty". A filter that hides everything also gives "empty".
    if (m_loadingSeason || m_hydrating || (!infoHasEpisodes() && !m_hydrateAttempted))
        return QStringLiteral("loading");
    if (displayedEpisodes().isEmpty()) return QStringLiteral("empty");
    return QStringLiteral("list");
}

// Counts the displayed episodes, so the filter affects it: 10 shown with 3 still to air are
// reported as 7 aired and 3 upcoming.
QString SeriesDetailView::countLine() const {
    if (!displayedSeason()) return {};
    const QList<SeriesEpisode> episodes = displayedEpisodes();
    const Clock& clock = m_library ? m_library->clock() : Clock::system();
    int64_t upcoming = 0;
    for (const SeriesEpisode& e : episodes)
        if (e.isUpcoming(clock)) ++upcoming;
    const int64_t n = episodes.size();
    if (upcoming >= 1) return l10n().episodesAiredAndUpcoming(n - upcoming, upcoming);
    return QStringLiteral("%1 %2").arg(n).arg(l10n().episodes());
}

// Describes one episode for the list. The library and the series must be set, as both are used
// without a test. The resume entry, its match and the warm state are passed in so that a rebuild
// works them out once, not for each card.
EpisodeCard SeriesDetailView::cardOf(const SeriesEpisode& listed, const std::optional<MediaItem>& resume,
                                     const std::optional<SeriesEpisode>& matched, bool warm) const {
    LibraryProvider& lib = *m_library;
    EpisodePlayback& playback = lib.details().episodes();
    const SeriesEpisode ep = playback.resolvedEpisodeFor(listed, *m_activeShell);
    EpisodeCardInputs in;
    in.episode = ep;
    in.upcoming = ep.isUpcoming(lib.clock());
    in.needsLookup = needsCatalogResolve(ep);
    // Busy has three causes: a play or version lookup is running, the episode is the focus of the
    // delayed lookup, or it is being prefetched and still unresolved.
    in.busy = m_resolvingEpisodeIds.contains(ep.id()) ||
              (m_coldDelayActive && m_coldFocusEpisodeId == ep.id()) ||
              (in.needsLookup && warm && m_prefetchingIds.contains(ep.id()));
    in.resumeTarget =
        (matched && matched->id() == ep.id()) || (resume && resume->seasonNumber() == ep.seasonNumber() &&
                                                  resume->episodeNumber() == ep.episodeNumber());
    in.fallbackArt = m_activeShell->artUrl().value_or(QString());
    // Cards not yet built on screen stop here with the cheap fields. History, variants and
    // download state are left until episodeCardBuilt() records the id, which keeps rebuilding a
    // long season light.
    if (!m_builtCardIds.contains(listed.id()) && !m_builtCardIds.contains(ep.id())) {
        EpisodeCard light = EpisodeListModel::cardFor(in, l10n());
        light.built = false;
        return light;
    }
    const std::optional<MediaItem> history = lib.history().historyForSeriesEpisode(ep, *m_activeShell);
    in.progress = history ? history->progress() : 0;
    // Watched on a tracker: the status marks it, the history holds nothing for it.
    if (lib.history().isTrackerWatchedEpisode(*m_activeShell, listed.id()) ||
        lib.history().isTrackerWatchedEpisode(*m_activeShell, ep.id()))
        in.progress = std::max(in.progress, 1.0);
    in.variants = playback.episodePlayVariants(ep, *m_activeShell);
    in.preferred = playback.preferredEpisodeVariant(ep, *m_activeShell);
    const std::optional<MediaItem> playable = playback.episodeMediaItem(ep, *m_activeShell);
    in.playable = playable.has_value();
    EpisodeCard card = EpisodeListModel::cardFor(in, l10n());
    // The button is worked out only for a card in the "download" state whose episode has an item
    // to look up a task for.
    if (playable && card.status == u"download")
        card.downloadButton = downloadStatusButtonModel(lib.downloads().downloadTaskFor(*playable),
                                                        playable->id(), l10n(), false);
    return card;
}

// The single way from state to screen: anything that changes what cards show has to end here. The
// downloaded keys come first because displayedEpisodes() filters by them. Without episodes the
// card list is emptied.
void SeriesDetailView::rebuild() {
    m_downloadedKeys = downloadedKeys();
    QList<EpisodeCard> cards;
    const QList<SeriesEpisode> shownEpisodes = displayedEpisodes();
    if (!shownEpisodes.isEmpty() && m_library && m_activeShell) {
        const std::optional<MediaItem> resume = resumeEntry();
        const std::optional<SeriesEpisode> matched = episodeMatchingResume();
        const bool warm = seriesWarm();
        for (const SeriesEpisode& listed : shownEpisodes)
            cards.append(cardOf(listed, resume, matched, warm));
    }
    m_episodes->setCards(std::move(cards));
    Q_EMIT stateChanged();
    // Comes last, when the new cards are in place. It only arms a timer, so the lookups do not run
    // inside the rebuild.
    maybeScheduleProgressiveFill();
}

// ---- progressive lookups of custom-catalogue episodes ----

bool SeriesDetailView::needsCatalogResolve(const SeriesEpisode& episode) const {
    return m_activeShell && m_activeShell->origin() == MediaOrigin::customCatalog &&
           episode.needsPlaybackResolve();
}

bool SeriesDetailView::seriesWarm() const {
    // Only a custom catalogue can be warm; for other origins the prefetch paths end here.
    if (!m_library || !m_activeShell || m_activeShell->origin() != MediaOrigin::customCatalog) return false;
    return m_library->details().episodes().isCustomCatalogSeriesWarm(*m_activeShell);
}

// Runs after each rebuild and starts the lookups once for a newly shown season. It uses the
// unfiltered season, so the downloads filter does not affect what is looked up.
void SeriesDetailView::maybeScheduleProgressiveFill() {
    if (!m_activeShell || m_activeShell->origin() != MediaOrigin::customCatalog || m_loadingSeason) return;
    const SeriesSeason* s = shownSeason();
    if (!s || s->episodes().isEmpty() || s->seasonNumber() == m_progressiveSeason) return;
    // After the frame that shows the season.
    if (!m_fillAfterFrame)
        m_fillAfterFrame = newTimer([this] {
            // The season is read again when the timer fires, since the selection may have changed
            // since it was armed.
            const SeriesSeason* shown = shownSeason();
            if (!shown || m_loadingSeason) return;
            scheduleProgressiveFill(shown->episodes(), episodeMatchingResume(), shown->seasonNumber());
        });
    if (!m_fillAfterFrame->isActive()) m_fillAfterFrame->start(std::chrono::milliseconds(0), false);
}

// The episode to resume is the focus if it is in the list, otherwise the first one. The list must
// not be empty; the caller has checked that.
SeriesEpisode SeriesDetailView::pickFocusEpisode(const QList<SeriesEpisode>& list,
                                                 const std::optional<SeriesEpisode>& matched) {
    if (matched)
        for (const SeriesEpisode& e : list)
            if (e.id() == matched->id()) return e;
    return list.first();
}

void SeriesDetailView::scheduleProgressiveFill(QList<SeriesEpisode> list,
                                               std::optional<SeriesEpisode> matched, int64_t season) {
    if (!m_library || !m_activeShell || m_activeShell->origin() != MediaOrigin::customCatalog ||
        list.isEmpty() || season == m_progressiveSeason)
        return;
    // Recorded before the rebuild below, because rebuild() comes back to
    // maybeScheduleProgressiveFill(); with the season already noted, that call stops instead of
    // scheduling again.
    m_progressiveSeason = season;
    m_coldDelayTimer.reset();
    EpisodePlayback& playback = m_library->details().episodes();
    const SeriesEpisode focus = playback.resolvedEpisodeFor(pickFocusEpisode(list, matched), *m_activeShell);
    // A warm series needs no delay or bulk lookup: the first episodes go straight to the prefetch
    // queue.
    if (seriesWarm()) {
        clearColdMark();
        enqueueWarmVisible(list);
        return;
    }
    bool anyNeeds = needsCatalogResolve(focus);
    for (const SeriesEpisode& e : list)
        anyNeeds = anyNeeds || needsCatalogResolve(playback.resolvedEpisodeFor(e, *m_activeShell));
    // When every episode is already resolved, no card is marked busy and no timer is started.
    if (!anyNeeds) return;
    // The focus and the mark are set before rebuilding, so that its card appears busy during the
    // delay.
    m_coldFocusEpisodeId = focus.id();
    m_coldDelayActive = true;
    rebuild();
    // The lookup waits for kColdDelay and is dropped if play is requested meanwhile. The list,
    // focus and season are copied into the timer, since the loaded info may be replaced before it
    // fires.
    m_coldDelayTimer = newTimer([this, list, focus, season] {
        if (m_playRequested) {
            clearColdMark();
            return;
        }
        start(runProgressiveFill(list, focus, season));
    });
    m_coldDelayTimer->start(kColdDelay, false);
}

// Resolves a season in bulk and then makes sure of the focus episode. A season of up to
// kWholeSeasonUpTo episodes is asked for whole; a longer one gets a page of kFocusPage with the
// position of the focus.
QCoro::Task<> SeriesDetailView::runProgressiveFill(QList<SeriesEpisode> list, SeriesEpisode focus,
                                                   int64_t season) {
    const LivenessToken alive = m_alive.token();
    if (!m_library || !m_activeShell) co_return;
    const MediaItem shell = *m_activeShell;
    std::exception_ptr failure;
    try {
        if (list.size() > kWholeSeasonUpTo) {
            // Counted from zero, so the seventh episode gives 6. It stays 0 if the focus is not in
            // the list.
            int position = 0;
            for (qsizetype i = 0; i < list.size(); ++i)
                if (list.at(i).id() == focus.id()) position = int(i);
            co_await m_library->details().episodes().bulkResolveSeasonEpisodes(kFocusPage, season, shell,
                                                                               position);
        } else {
            co_await m_library->details().episodes().bulkResolveSeasonEpisodes(int(list.size()), season,
                                                                               shell);
        }
        // The bulk call may have left the focus unresolved, so it is checked and looked up by
        // itself, unless the user has already pressed play and that flow does its own lookup.
        if (alive && m_library && !m_playRequested) {
            const SeriesEpisode now = m_library->details().episodes().resolvedEpisodeFor(focus, shell);
            if (needsCatalogResolve(now)) {
                if (!seriesWarm())
                    co_await m_library->details().episodes().prefetchEpisodePlayback({now}, shell);
                else
                    co_await m_library->details().episodes().resolveEpisodePlayback(now, shell);
            }
        }
    } catch (...) {
        // Kept so that the busy mark is cleared after a failure as well; it is thrown again at the
        // end for the log.
        failure = std::current_exception();
    }
    if (alive) {
        clearColdMark();
        // Asked again here because the lookups above may have made the series warm.
        if (seriesWarm()) enqueueWarmVisible(list);
    }
    if (failure) std::rethrow_exception(failure);
}

void SeriesDetailView::clearColdMark() {
    // The old value decides whether to rebuild, so clearing a mark that is not set costs nothing.
    const bool was = m_coldDelayActive;
    m_coldDelayActive = false;
    m_coldFocusEpisodeId.reset();
    if (was) rebuild();
}

// Takes the first kWarmVisible episodes of the list. Those further down are queued by
// episodeCardBuilt() when their cards appear.
void SeriesDetailView::enqueueWarmVisible(const QList<SeriesEpisode>& list) {
    for (qsizetype i = 0; i < list.size() && i < kWarmVisible; ++i)
        enqueueEpisodePrefetch(list.at(i));
}

// Called with the id of a card that has come into being on screen. The first time, that one row
// gets its full content, without rebuilding the others; each time, an unresolved episode is
// offered for prefetching.
void SeriesDetailView::episodeCardBuilt(const QString& episodeId) {
    if (!m_library || !m_activeShell) return;
    const std::optional<SeriesEpisode> e = shownEpisodeById(episodeId);
    if (!e) return;
    if (!m_builtCardIds.contains(episodeId)) {
        // Its history, versions and download state are worked out now, for this card alone.
        m_builtCardIds.insert(episodeId);
        // The id is recorded before cardOf() runs, because cardOf() returns the light card for an
        // id it does not find in that set. A row below zero means the list has no such card.
        const int row = m_episodes->rowOf(episodeId);
        if (row >= 0)
            m_episodes->setCard(row, cardOf(*e, resumeEntry(), episodeMatchingResume(), seriesWarm()));
    }
    if (needsCatalogResolve(m_library->details().episodes().resolvedEpisodeFor(*e, *m_activeShell)))
        enqueueEpisodePrefetch(*e);
}

// Queues an episode for lookup if the series is warm, the episode is unresolved and its id has not
// been asked for before. The early returns make it cheap to call for every card.
void SeriesDetailView::enqueueEpisodePrefetch(const SeriesEpisode& episode) {
    if (!seriesWarm()) return;
    const SeriesEpisode ep = m_library->details().episodes().resolvedEpisodeFor(episode, *m_activeShell);
    if (!needsCatalogResolve(ep)) return;
    if (m_prefetchRequestedIds.contains(ep.id())) return;
    // Two sets with different lives: the requested ids stop repeats and are kept when a batch
    // ends, while the prefetching ids drive the busy mark and are removed then.
    m_prefetchRequestedIds.insert(ep.id());
    m_prefetchingIds.insert(ep.id());
    m_prefetchQueue.append(ep);
    UiStallWatchdog::mark(QStringLiteral("series-prefetch:enqueue"));
    // One repaint serves all episodes queued in the same turn; the flag is lowered when it runs.
    if (!m_prefetchRepaintScheduled) {
        // Cards are being built now; the busy marks show after the frame.
        m_prefetchRepaintScheduled = true;
        if (!m_prefetchRepaint)
            m_prefetchRepaint = newTimer([this] {
                m_prefetchRepaintScheduled = false;
                rebuild();
            });
        m_prefetchRepaint->start(std::chrono::milliseconds(0), false);
    }
    if (!m_prefetchTimer) m_prefetchTimer = newTimer([this] { runPrefetchBatch(); });
    // Episodes added before the timer fires travel together in one batch.
    m_prefetchTimer->start(kPrefetchBatchDelay, false);
}

void SeriesDetailView::runPrefetchBatch() {
    if (m_prefetchQueue.isEmpty()) return;
    QList<SeriesEpisode> batch = std::move(m_prefetchQueue);
    // A moved-from list has no promised content, so it is emptied explicitly before new episodes
    // are added.
    m_prefetchQueue.clear();
    UiStallWatchdog::mark(QStringLiteral("series-prefetch:batch"));
    start(prefetchBatch(std::move(batch)));
}

QCoro::Task<> SeriesDetailView::prefetchBatch(QList<SeriesEpisode> batch) {
    const LivenessToken alive = m_alive.token();
    if (!m_library || !m_activeShell) co_return;
    std::exception_ptr failure;
    try {
        co_await m_library->details().episodes().prefetchEpisodePlayback(batch, *m_activeShell,
                                                                         kPrefetchConcurrency);
    } catch (...) {
        // The busy marks have to go whether or not the batch succeeded, so the error waits until
        // they are removed.
        failure = std::current_exception();
    }
    if (alive) {
        for (const SeriesEpisode& e : batch)
            m_prefetchingIds.remove(e.id());
        rebuild();
    }
    if (failure) std::rethrow_exception(failure);
}

void SeriesDetailView::cancelColdDelayForPlay() {
    // Set before the timer is dropped and the mark cleared. A fill that is already running reads
    // it after its bulk call and skips the extra lookup of the focus.
    m_playRequested = true;
    m_coldDelayTimer.reset();
    clearColdMark();
}

namespace {

// The task list's length, the active count and every task's id and status.
size_t downloadsHash(const LibraryProvider& lib) {
    const DownloadManager& manager = lib.downloadManager();
    // Progress is left out on purpose of the count: a task moving from 41 to 42 percent does not
    // change this hash, while a new, removed, reordered or finished task does.
    size_t seed = qHashMulti(0, manager.activeCount());
    const QList<DownloadTask> tasks = manager.tasks();
    seed = qHashMulti(seed, tasks.size());
    for (const DownloadTask& task : tasks)
        seed = qHashMulti(seed, task.id, int(task.status));
    return seed;
}

} // namespace

// Gathers what the cards depend on outside this view. A change not covered here or by the list
// mark causes no rebuild when the library notifies, so a card field with a new source needs its
// revision added. The library must be set.
size_t SeriesDetailView::selectionHash() const {
    LibraryProvider& lib = *m_library;
    return qHashMulti(
        0, int(lib.mediaServerStreamQuality()), lib.details().episodes().episodeResolveRevision(),
        lib.vod().families().vodVariantIndexRevision(), lib.vod().families().vodSearchFamilyOverlayRevision(),
        lib.history().historyRevision(), lib.history().history().size(), downloadsHash(lib));
}

// The library notifies for many reasons; the page is rebuilt only if the hash or the list mark
// differs from the last one seen. Both are stored before rebuilding.
void SeriesDetailView::onLibraryNotified() {
    if (!m_library || m_library->isDisposed() || !m_activeShell) return;
    const size_t hash = selectionHash();
    const bool inList = m_library->history().isInWatchlist(*m_activeShell);
    if (m_hash == hash && m_inMyList == inList) return;
    m_hash = hash;
    m_inMyList = inList;
    rebuild();
}

int SeriesDetailView::columnsFor(double windowWidth, double windowHeight) const {
    return EpisodeListModel::columnsFor(
        AdaptiveLayout::contentWidth({.width = windowWidth, .height = windowHeight}));
}

// ---- scroll and back ----

QString SeriesDetailView::scrollKey() const {
    // An item with id "77" gives "series-scroll-77". Without an item the key is empty and
    // saveScroll() stores nothing.
    return m_activeShell ? QStringLiteral("series-scroll-") + m_activeShell->id() : QString();
}

void SeriesDetailView::saveScroll(double y) {
    if (!scrollKey().isEmpty()) scrollPositions().insert(scrollKey(), y);
}

double SeriesDetailView::savedScroll() const {
    // A series with no stored position starts at the top, 0.
    return scrollPositions().value(scrollKey(), 0);
}

void SeriesDetailView::back() {
    // Does nothing on the first page of the stack, where there is nothing to go back to.
    if (RouterPort* rp = router(); rp && rp->canPop()) rp->pop();
}

} // namespace zelv
