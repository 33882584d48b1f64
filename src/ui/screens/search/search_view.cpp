/*
 * Turns the typed text, the kind and the source filter into result rows by searching the local
 * library and the remote sources and merging both answers. A new text or source waits on one
 * shared timer before runSearch; a library change may instead refresh only the local half or merge
 * the kept hits again. The merge has to run before rebuildRows, which filters the merged list into
 * the model. m_generation numbers the current query, and the search coroutines compare it after a
 * wait to drop answers that have become stale.
 */
#include "ui/screens/search/search_view.h"

#include "base/date_time.h"
#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/rules/source_colors.h"
#include "ingest/rules/vod_grouping.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/epg_search.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/search/library_search.h"
#include "library/search/local_search.h"
#include "library/search/remote_search.h"
#include "library/search/search_collapse.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_theme.h"
#include "ui/screens/live/live_watch_nav.h"
#include "ui/widgets/media_item_menus.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_localization.h"

#include <QMetaObject>
#include <QVariantMap>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("search");
// Unlike kTag, which labels log lines, these two are tags carried by the hits themselves.
const QString kEpgTag = QStringLiteral("epg");
const QString kEpgCatchupTag = QStringLiteral("epg-catchup");

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

// A blank series id counts as none, so a film whose source sends only spaces there is still a
// film.
bool isPlainFilm(const MediaItem& item) {
    return item.kind() == MediaKind::vod && !item.seasonNumber() && !item.episodeNumber() &&
           item.seriesId().value_or(QString()).trimmed().isEmpty();
}

// Such a row stands for a family of variants: rowFor looks the variants up and shows the resolved
// one.
bool isFamilyRow(const MediaItem& item) {
    return item.kind() == MediaKind::vod && !item.isEpisode();
}

// The pointer must not be null, since rethrowing a null one is undefined. Whatever does not derive
// from std::exception gets a fixed text.
QString errorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(std::move(e));
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

SearchView::SearchView(QObject* parent)
    : QObject(parent), m_results(new SearchResultsModel(this)), m_actionItem(new MediaItemListModel(this)) {
    makeTimer();
    connect(&UiClock::instance(), &UiClock::sourceChanged, this, [this] { makeTimer(); });
    // Badges and subtitles are stored in the rows as translated text, so a new language needs new
    // rows, not only a signal.
    connect(&uiLocalization(), &LocalizationScope::languageChanged, this, [this] {
        rebuildRows();
        Q_EMIT stateChanged();
    });
}

// The tokens die before the tasks are disposed, so that whatever the disposal sets running already
// finds the view dead.
SearchView::~SearchView() {
    m_alive.kill();
    m_scope.dispose();
}

void SearchView::makeTimer() {
    const bool wasActive = m_timer && m_timer->isActive();
    m_timer = UiClock::instance().newTimer([this] {
        // The action is read when the timer fires, not when it is made: this lets one timer serve
        // the full search and the local refresh.
        if (m_timerAction == TimerAction::search)
            start(runSearch());
        else
            start(refreshLocalSearchOnly());
    });
    Q_UNUSED(wasActive);
}

// The coroutines of this view are started here, so that m_scope owns them and an exception that
// escapes one ends in the log.
void SearchView::start(QCoro::Task<> task) {
    m_scope.start(std::move(task), [](std::exception_ptr e) {
        ZelvLog::w(QStringLiteral("uncaught"), QStringLiteral("search: %1").arg(errorText(std::move(e))));
    });
}

void SearchView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    // The old connections go first: their handler reads m_library, so a signal from the former
    // library would otherwise be taken as one from the new.
    for (const auto& c : std::as_const(m_libraryConnections))
        disconnect(c);
    m_libraryConnections.clear();
    m_library = library;
    // An empty hash lets the first notification through, and -1 marks the revisions as unseen, so
    // checkRevisions records them without taking them for changes.
    m_hash.reset();
    m_seenVariantIndexRevision = m_seenEpgRevision = m_seenVodRevision = -1;
    if (library) {
        const auto follow = [this] { onLibraryNotified(); };
        m_libraryConnections = {
            connect(library, &ChangeNotifier::changed, this, follow),
            connect(library, &LibraryCore::sourceSyncStatusChanged, this, follow),
            connect(&library->sources(), &SourcesTheme::sourcesChanged, this, follow),
            connect(&library->sources(), &SourcesTheme::sourceLabelsChanged, this, follow),
            connect(&library->vod(), &VodTheme::vodChanged, this, follow),
            connect(&library->vod().prefetch(), &VodPrefetch::vodBusyChanged, this, follow),
            connect(&library->epg(), &LibraryEpg::epgChanged, this, follow),
            connect(library, &QObject::destroyed, this, [this] { setLibrary(nullptr); }),
        };
        onLibraryNotified();
    }
    // Kept hits are not searched again here. The rows are only built anew, and without a library
    // the list becomes empty.
    rebuildRows();
    Q_EMIT libraryChanged();
    Q_EMIT stateChanged();
}

LibraryProvider* SearchView::library() const {
    return m_library;
}

PlaybackProvider* SearchView::playback() const {
    return m_playback;
}

void SearchView::setPlayback(PlaybackProvider* playback) {
    if (m_playback == playback) return;
    m_playback = playback;
    // The playback has no signal of its own and shares the library's.
    Q_EMIT libraryChanged();
}

// ---- typing ----

void SearchView::setQueryText(const QString& text) {
    // The raw text is compared: an added trailing space counts as a change and restarts the wait,
    // although the searches trim it off.
    if (text == m_text) return;
    m_text = text;
    onQueryChanged();
    Q_EMIT stateChanged();
}

void SearchView::onQueryChanged() {
    // Stops a waiting local refresh as well, since both actions share the timer.
    m_timer->stop();
    // Every change makes the answers to older texts stale, not only the start of a search.
    ++m_generation;
    // While a new text waits, the hits of the older one stay on show; only an empty text clears
    // them at once.
    if (hasQuery()) {
        startTimer(kDebounce, TimerAction::search);
    } else {
        clearResults();
    }
}

void SearchView::clearQuery() {
    ++m_generation;
    clearResults();
    m_text.clear();
    // Has to follow the clearing of the text, which it reads: with the old text still there it
    // would start the wait for another search.
    onQueryChanged();
    Q_EMIT stateChanged();
}

// The two progress flags fall here too, because a search that finds itself outdated returns
// without lowering them.
void SearchView::clearResults() {
    m_localHits.clear();
    m_remoteHits.clear();
    m_merged.clear();
    m_families.clear();
    m_hitsQuery.clear();
    m_searching = false;
    m_remoteSearching = false;
    rebuildRows();
}

// There is one slot: a later call replaces both the delay and the action of an earlier one.
void SearchView::startTimer(std::chrono::milliseconds delay, TimerAction action) {
    m_timerAction = action;
    m_timer->start(delay, false);
}

void SearchView::chooseKind(int kind) {
    // The number is the key handed out by kindChips. The check before the cast relies on Kind::epg
    // being the last value of the enum.
    if (kind < 0 || kind > static_cast<int>(Kind::epg)) return;
    if (m_kind == static_cast<Kind>(kind)) return;
    m_kind = static_cast<Kind>(kind);
    rebuildRows();
    Q_EMIT stateChanged();
}

void SearchView::chooseSource(const QString& key) {
    // The empty key belongs to the chip for all sources and becomes nullopt, which the searches
    // take as no filter.
    std::optional<QString> filter = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    if (filter == m_sourceFilter) return;
    m_sourceFilter = std::move(filter);
    // Unlike the kind, the source changes what is asked, so the wait and the search run again.
    onQueryChanged();
    Q_EMIT stateChanged();
}

// ---- searching ----

bool SearchView::expectsRemoteSearch() const {
    if (!m_library) return false;
    if (m_sourceFilter == kLocalKey) return false;
    const RemoteSearch& remote = m_library->search().remote();
    if (!m_sourceFilter) return remote.hasRemoteSearchTargets();
    // A single chosen source may have no remote search even when others do, so the filtered list
    // is asked for.
    return !remote.remoteSearchTargets(m_sourceFilter).isEmpty();
}

// Starts the remote half, awaits and shows the local half, then awaits the remote answer and
// merges it in. Partial remote answers can reach the page in between.
QCoro::Task<> SearchView::runSearch() {
    const LivenessToken alive = m_alive.token();
    if (!m_library) co_return;
    LibraryProvider* lib = m_library;
    // The library can go away during a wait while the view lives on, so it is watched with a token
    // of its own.
    const LivenessToken libAlive = lib->livenessToken();
    // The text and the filter are copied because the members may change while the coroutine is
    // suspended.
    const QString query = m_text.trimmed();
    const std::optional<QString> filter = m_sourceFilter;
    // Taking a new number also outdates an earlier search for the same text that is still running.
    const int generation = ++m_generation;
    if (query.isEmpty()) {
        clearResults();
        Q_EMIT stateChanged();
        co_return;
    }
    ++m_searchesStarted;

    // remoteWanted decides whether the remote search is called at all; remoteExpected also needs a
    // source able to answer and decides whether the page counts as still searching. A query
    // shorter than kRemoteFrom stays local.
    const bool remoteWanted = filter != kLocalKey && query.size() >= kRemoteFrom;
    const bool remoteExpected = remoteWanted && expectsRemoteSearch();
    std::optional<QCoro::Task<QList<MediaItem>>> remote;
    if (remoteWanted) {
        // Each partial list replaces the earlier remote hits instead of adding to them. The token
        // is tested before the number, because the callback may outlive the view that holds the
        // number.
        auto onPartial = [this, alive, generation, query](QList<MediaItem> hits) {
            if (!alive || generation != m_generation) return;
            m_remoteHits = std::move(hits);
            m_hitsQuery = query;
            recomputeMerged();
            rebuildRows();
            Q_EMIT stateChanged();
        };
        // Called before the local search is awaited: a QCoro task starts running at once, so the
        // two halves overlap instead of queueing.
        remote.emplace(lib->search().remote().searchRemoteSources(query, std::move(onPartial), filter));
    }
    // The call above may already have delivered a partial answer, and its signals may have led to
    // a newer query, whose flags must not be overwritten.
    if (generation == m_generation) {
        m_searching = true;
        m_remoteSearching = remoteExpected;
        rebuildRows();
        Q_EMIT stateChanged();
    }

    QList<MediaItem> local;
    try {
        // The hits are asked for unfolded, because recomputeMerged folds them together with the
        // remote ones.
        local = co_await lib->search().local().searchLocalLibrary(
            query, kLocalLimit, LocalSearchOptions{.collapse = false, .sourceKey = filter});
    } catch (...) {
        // A failure leaves the local list empty and the search goes on, so the remote half can
        // still fill the page.
        if (alive)
            ZelvLog::i(kTag,
                       QStringLiteral("Local search failed: %1").arg(errorText(std::current_exception())));
    }
    // The order of the tests matters: m_generation is a member and may be read only once the view
    // is known to live.
    if (!alive || !libAlive || generation != m_generation) co_return;
    // The local search's own work just ran on the loop: the merge waits for the next pass.
    co_await yieldAfterIsolateChunk();
    if (!alive || !libAlive || generation != m_generation) co_return;
    m_localHits = std::move(local);
    m_hitsQuery = query;
    // Without a remote half its result is the empty list: merged once, now.
    if (!remote) m_remoteHits.clear();
    recomputeMerged();
    // The flags fall here even if a remote task exists, when no source was expected to answer it.
    if (!remoteExpected) {
        m_searching = false;
        m_remoteSearching = false;
    }
    rebuildRows();
    Q_EMIT stateChanged();

    // A search with no remote half is done once the local hits are in.
    if (!remote) co_return;
    try {
        QList<MediaItem> hits = co_await std::move(*remote);
        if (!alive || !libAlive || generation != m_generation) co_return;
        // The merge is the costly part of a search: an empty answer over no remote hits
        // changes nothing.
        if (!hits.isEmpty() || !m_remoteHits.isEmpty()) {
            // An empty final answer comes here too when partial answers or an earlier query left
            // hits, and it removes them.
            m_remoteHits = std::move(hits);
            m_hitsQuery = query;
            recomputeMerged();
        }
    } catch (...) {
        if (!alive) co_return;
        ZelvLog::i(kTag, QStringLiteral("Remote search failed: %1").arg(errorText(std::current_exception())));
        // The flags belong to the newer query by now. A failure of the current search goes on to
        // lower them and keeps the remote hits already there.
        if (generation != m_generation) co_return;
    }
    m_searching = false;
    m_remoteSearching = false;
    rebuildRows();
    Q_EMIT stateChanged();
}

// Replaces the local hits and merges them with the remote ones already held. The progress flags
// stay as they are, since they belong to runSearch.
QCoro::Task<> SearchView::refreshLocalSearchOnly() {
    const LivenessToken alive = m_alive.token();
    if (!m_library || !hasQuery()) co_return;
    LibraryProvider* lib = m_library;
    const LivenessToken libAlive = lib->livenessToken();
    const QString query = m_text.trimmed();
    // The number is read but not raised: a remote half still on its way stays valid, while new
    // typing outdates this refresh.
    const int generation = m_generation;
    QList<MediaItem> local;
    try {
        local = co_await lib->search().local().searchLocalLibrary(
            query, kLocalLimit, LocalSearchOptions{.collapse = false, .sourceKey = m_sourceFilter});
    } catch (...) {
        if (alive)
            ZelvLog::i(
                kTag,
                QStringLiteral("Local search refresh failed: %1").arg(errorText(std::current_exception())));
        // Here a failure keeps the hits on show, whereas runSearch goes on with an empty local
        // list.
        co_return;
    }
    if (!alive || !libAlive || generation != m_generation || m_text.trimmed() != query) co_return;
    m_localHits = std::move(local);
    m_hitsQuery = query;
    recomputeMerged();
    rebuildRows();
    Q_EMIT stateChanged();
}

void SearchView::recomputeMerged() {
    // Without a library there is nothing to fold with, so the last merge stands.
    if (!m_library) return;
    QList<MediaItem> combined = m_localHits;
    combined.append(m_remoteHits);
    // The families first, so that the fold sees the variants only the hits know of.
    VodFamilies& families = m_library->vod().families();
    m_families = families.vodSearchFamilyIndex(combined);
    families.mergeVodSearchFamilyOverlay(m_families);
    m_merged = m_library->search().collapse().collapseSearchHits(combined, kMergedLimit, m_text);
}

// ---- following the library ----

size_t SearchView::selectionHash() const {
    LibraryProvider& lib = *m_library;
    // Gathers what the page reads from the library, so that a notification which alters none of it
    // costs no rebuild. A library value newly shown on the page has to be added here, or its
    // change goes unnoticed. Some parts enter only as yes or no: a cache growing from 10 to 11
    // entries leaves its part alone, from 0 to 1 flips it.
    return qHashMulti(0, lib.sources().sources().size(), lib.sources().sourcesRevision(),
                      lib.sources().sourceLabelsRevision(), lib.localMedia().isEmpty(),
                      lib.vod().prefetch().isVodPrefetching(), lib.vod().vodCacheCount() == 0,
                      lib.vod().vodRevision(), lib.vod().families().vodVariantIndexRevision(),
                      lib.epg().epgRevision(), lib.syncStatusRevision(),
                      lib.displaySettings().moviesCoverGridPortrait());
}

void SearchView::onLibraryNotified() {
    if (!m_library || m_library->isDisposed()) return;
    const size_t hash = selectionHash();
    if (m_hash == hash) return;
    // Stored before the work, so that a signal raised meanwhile over the same state returns at
    // once.
    m_hash = hash;
    checkRevisions();
    rebuildRows();
    Q_EMIT stateChanged();
}

// Answers each kind of change with its own amount of work: a moved variant index merges the kept
// hits again, a guide change searches anew and a catalogue change refreshes the local half. Needs
// a library, which onLibraryNotified checks.
void SearchView::checkRevisions() {
    LibraryProvider& lib = *m_library;
    const int variantIndex = lib.vod().families().vodVariantIndexRevision();
    const int epg = lib.epg().epgRevision();
    const int vod = lib.vod().vodRevision();
    const bool firstLook = m_seenVodRevision < 0;
    const bool variantMoved = !firstLook && variantIndex != m_seenVariantIndexRevision;
    const bool epgMoved = !firstLook && epg != m_seenEpgRevision;
    const bool vodMoved = !firstLook && vod != m_seenVodRevision;
    // Recorded even without a query; otherwise the first text typed later would set off work for
    // changes long past.
    m_seenVariantIndexRevision = variantIndex;
    m_seenEpgRevision = epg;
    m_seenVodRevision = vod;
    if (!hasQuery()) return;
    const LivenessToken alive = m_alive.token();
    if (variantMoved && (!m_localHits.isEmpty() || !m_remoteHits.isEmpty())) {
        // After this pass: merge the kept hits again (no search) while the index is unchanged.
        QMetaObject::invokeMethod(
            this,
            [this, alive, variantIndex] {
                // If the index has moved again by now, the merge is left to the notification of
                // that move.
                if (!alive || !m_library ||
                    m_library->vod().families().vodVariantIndexRevision() != variantIndex)
                    return;
                recomputeMerged();
                rebuildRows();
                Q_EMIT stateChanged();
            },
            Qt::QueuedConnection);
    }
    if (epgMoved) {
        QMetaObject::invokeMethod(
            this,
            [this, alive] {
                if (!alive) return;
                // Passing through the wait lets guide changes in quick succession end in one
                // search. If the catalogue moved in the same pass, this later call also replaces
                // the refresh timer set below with a full search, which covers the local half.
                onQueryChanged();
                Q_EMIT stateChanged();
            },
            Qt::QueuedConnection);
    }
    if (vodMoved) {
        // One timer: this also cancels a debounced search that was waiting.
        m_timer->stop();
        // Each further revision starts the wait again, so a run of catalogue changes costs one
        // refresh once it pauses.
        startTimer(lib.vod().prefetch().isVodPrefetching() ? kVodRefreshWhilePrefetching : kVodRefresh,
                   TimerAction::refreshLocal);
    }
}

// ---- what the page shows ----

bool SearchView::isGuideHit(const MediaItem& item) {
    return item.tags().contains(kEpgTag);
}

QList<MediaItem> SearchView::filteredHits() const {
    QList<MediaItem> out;
    for (const MediaItem& hit : m_merged) {
        const bool guide = isGuideHit(hit);
        bool keep = false;
        switch (m_kind) {
        case Kind::all:
            keep = true;
            break;
        case Kind::live:
            // Guide hits can be of kind live as well and would otherwise mix with the channels.
            keep = hit.kind() == MediaKind::live && !guide;
            break;
        case Kind::vod:
            // A vod hit with a season, an episode number or a series id fails this test and,
            // unless it is a guide hit, shows under Kind::all alone.
            keep = isPlainFilm(hit);
            break;
        case Kind::series:
            keep = hit.kind() == MediaKind::series;
            break;
        case Kind::epg:
            keep = guide;
            break;
        }
        if (keep) out.append(hit);
    }
    return out;
}

SearchView::KindCounts SearchView::kindCounts() const {
    KindCounts counts;
    // The parts may add up to less than the total: of 5 hits with one vod episode among them, 4
    // are counted by kind.
    counts.total = static_cast<int>(m_merged.size());
    for (const MediaItem& hit : m_merged) {
        // The tag is tested before the kind, so a live guide hit counts once, as guide.
        if (isGuideHit(hit))
            ++counts.epg;
        else if (hit.kind() == MediaKind::series)
            ++counts.series;
        else if (hit.kind() == MediaKind::live)
            ++counts.live;
        else if (isPlainFilm(hit))
            ++counts.vod;
    }
    return counts;
}

QStringList SearchView::pendingRemoteSourceLabels() const {
    QStringList out;
    if (!m_remoteSearching || !m_library || m_sourceFilter == kLocalKey) return out;
    for (const IptvSource& source : m_library->search().remote().remoteSearchTargets(m_sourceFilter)) {
        const QString name = source.name().trimmed();
        // A blank name is passed over without using up one of the kLabelLimit places.
        if (name.isEmpty()) continue;
        out.append(name);
        if (out.size() == kLabelLimit) break;
    }
    return out;
}

// Follows the library's sync state and not the search flags, so names can appear while no search
// runs.
QStringList SearchView::syncingSourceLabels() const {
    QStringList out;
    if (!m_library || m_sourceFilter == kLocalKey) return out;
    for (const IptvSource& source : m_library->sources().sources()) {
        if (!source.enabled()) continue;
        if (m_sourceFilter && source.id() != *m_sourceFilter) continue;
        if (!m_library->isSourceSyncActivity(source.id())) continue;
        const QString name = source.name().trimmed();
        if (name.isEmpty()) continue;
        out.append(name);
        if (out.size() == kLabelLimit) break;
    }
    return out;
}

QString SearchView::statusLine() const {
    const AppLocalizations& t = l10n();
    if (!hasQuery()) return t.searchIdleHelp();
    const int n = static_cast<int>(filteredHits().size());
    const QStringList syncing = syncingSourceLabels();
    const QStringList pending = pendingRemoteSourceLabels();
    const QString sep = QStringLiteral(", ");
    // The first match wins. With 3 hits, a running sync is named before sources still being
    // checked; with 0 hits this line is passed and the search comes first.
    if (n >= 1 && !syncing.isEmpty()) return t.resultsSourcesSyncing(n, syncing.join(sep));
    if (m_remoteSearching && !pending.isEmpty()) return t.resultsStillCheckingSources(n, pending.join(sep));
    if (m_searching || m_remoteSearching) return t.resultsSearching(n);
    if (!syncing.isEmpty()) return t.resultsSourcesSyncing(n, syncing.join(sep));
    if (m_library && m_library->vod().prefetch().isVodPrefetching()) return t.resultsCachingCatalog(n);
    return t.resultsCount(n);
}

QString SearchView::emptyMessage() const {
    const AppLocalizations& t = l10n();
    if (!hasQuery()) return t.searchHintAll();
    const QStringList pending = pendingRemoteSourceLabels();
    const QStringList syncing = syncingSourceLabels();
    const QString sep = QStringLiteral(", ");
    // These checks keep the order statusLine has at zero hits, so that both texts tell the same
    // story.
    if (m_remoteSearching && !pending.isEmpty()) return t.searchingSources(pending.join(sep));
    if (m_searching || m_remoteSearching) return t.searching();
    if (!syncing.isEmpty()) return t.resultsSourcesSyncing(0, syncing.join(sep));
    if (m_library && m_library->vod().prefetch().isVodPrefetching()) return t.resultsCachingCatalog(0);
    // Hits exist under other kinds, so an empty catalogue is not to blame and the hint below is
    // passed over.
    if (m_kind != Kind::all && !m_merged.isEmpty()) return t.noMatches();
    if (m_library && m_library->vod().vodCacheCount() == 0 && !m_library->sources().sources().isEmpty())
        return t.noMatchesYetOpenCatalog();
    return t.noMatches();
}

QVariantList SearchView::kindChips() const {
    const AppLocalizations& t = l10n();
    const KindCounts c = kindCounts();
    const bool counted = hasQuery();
    // The order has to match the Kind enum: the running number becomes the key, is compared with
    // m_kind and comes back through chooseKind.
    const std::pair<QString, int> chips[] = {{t.all(), c.total},
                                             {t.live(), c.live},
                                             {t.movies(), c.vod},
                                             {t.series(), c.series},
                                             {t.guide(), c.epg}};
    QVariantList out;
    int key = 0;
    for (const auto& [label, count] : chips) {
        out.append(QVariantMap{
            {QStringLiteral("key"), key},
            {QStringLiteral("label"), counted ? QStringLiteral("%1 %2").arg(label).arg(count) : label},
            {QStringLiteral("selected"), key == static_cast<int>(m_kind)}});
        ++key;
    }
    return out;
}

QVariantList SearchView::sourceChips() const {
    const AppLocalizations& t = l10n();
    // No filter turns into the empty key, which selects the chip for all sources.
    const QString current = m_sourceFilter.value_or(QString());
    QVariantList out;
    const auto chip = [&out, &current](const QString& key, const QString& label) {
        out.append(QVariantMap{{QStringLiteral("key"), key},
                               {QStringLiteral("label"), label},
                               {QStringLiteral("selected"), key == current}});
    };
    chip(QString(), t.allSources());
    if (!m_library) return out;
    if (!m_library->localMedia().isEmpty()) chip(kLocalKey, t.local());
    for (const IptvSource& source : m_library->sources().sources()) {
        if (!source.enabled()) continue;
        const bool busy = m_library->isSourceSyncActivity(source.id());
        // The ellipsis marks a source that is syncing at the moment.
        chip(source.id(), busy ? source.name() + QStringLiteral("…") : source.name());
    }
    return out;
}

QString SearchView::fallbackSourceColor(const QString& sourceId) {
    const QList<SourceColor>& palette = defaultSourcePalette();
    // The fixed seed gives an id the same colour on each call. A hash of 17 over a palette of 8
    // picks index 1; the palette must not be empty, or the remainder has no divisor.
    const size_t h = qHash(sourceId, 0);
    return encodeSourceColor(palette[static_cast<qsizetype>(h % static_cast<size_t>(palette.size()))]);
}

QString SearchView::kindLabel(const MediaItem& hit) const {
    const AppLocalizations& t = l10n();
    // The tags of a guide hit decide its label, whatever its kind.
    if (isGuideHit(hit)) return hit.tags().contains(kEpgCatchupTag) ? t.catchup() : t.guide();
    switch (hit.kind()) {
    case MediaKind::series:
        return t.series();
    case MediaKind::live:
        return m_library && m_library->live().families().liveSupportsCatchup(hit) ? t.catchup() : t.live();
    case MediaKind::vod:
        return t.movies();
    default:
        return t.local();
    }
}

// Needs a library, which rebuildRows has checked before it calls this.
SearchResultRow SearchView::rowFor(const MediaItem& hit) {
    LibraryProvider& lib = *m_library;
    SearchResultRow row;
    row.hit = hit;
    row.guideHit = isGuideHit(hit);
    const bool family = isFamilyRow(hit);
    QList<MediaItem> variants;
    // The hit stays as it was found, which openEpgSearchHit relies on; shown is what the row
    // displays and opens.
    if (family) {
        variants = lib.search().remote().vodVariantsForSearch(hit, m_families);
        row.shown = lib.vod().families().resolveVodVariant(hit);
    } else {
        row.shown = hit;
    }
    const MediaItem& shown = row.shown;

    // The guide test comes first, since a live guide hit would otherwise get the display title
    // meant for channels.
    if (row.guideHit)
        row.title = hit.title();
    else if (hit.kind() == MediaKind::live || hit.kind() == MediaKind::catchup)
        row.title = lib.epg().catchup().liveOrCatchupDisplayTitle(hit);
    else if (family || hit.kind() == MediaKind::series)
        row.title = VodGrouping::displayTitle(shown);
    else
        row.title = hit.title();

    const bool portrait = lib.displaySettings().moviesCoverGridPortrait();
    // Falls back from the art for the chosen orientation to the thumbnail, then to an empty
    // string.
    row.artUrl = shown.artUrlFor(portrait).value_or(shown.thumbnailUrl().value_or(QString()));
    const QString badge = kindLabel(hit);
    row.badge = badge.toUpper();
    row.glyph = badge.isEmpty() ? QStringLiteral("?") : badge.left(1).toUpper();

    // A family is labelled by its resolved variant, whose source may differ from that of the hit.
    const QString sourceLabel = lib.sources().sourceLabelFor(family ? shown : hit);
    if (family) {
        const QStringList ids = VodGrouping::uniqueSourceIds(variants);
        row.subtitle = VodGrouping::searchHitSubtitle(static_cast<int>(ids.size()), sourceLabel,
                                                      static_cast<int>(variants.size()),
                                                      l10n().versionsCount(variants.size()))
                           .value_or(QString());
        if (ids.size() >= 2) {
            for (const QString& id : ids) {
                SearchSourceDot dot;
                // The id stands in until a variant of that source provides the label, and it stays
                // if none does.
                dot.label = id;
                for (const MediaItem& v : variants)
                    if (v.sourceId().value_or(QString()).trimmed() == id) {
                        dot.label = lib.sources().sourceLabelFor(v);
                        break;
                    }
                const std::optional<SourceColor> color = lib.sources().colorForSourceId(id);
                dot.color = color ? encodeSourceColor(*color) : fallbackSourceColor(id);
                row.dots.append(dot);
            }
        }
    } else if (row.guideHit) {
        row.subtitle = hit.subtitle().value_or(QString());
    } else {
        QStringList parts;
        std::optional<EpgProgram> now;
        bool catchup = false;
        if (hit.kind() == MediaKind::live) {
            now = lib.epg().guides().programAt(hit, lib.clock().now());
            catchup = lib.live().families().liveSupportsCatchup(hit);
        }
        // Only the first available text is used: the running programme, the item's own subtitle,
        // or the source label. The catch-up word follows whichever was taken, so a channel with a
        // programme on air and catch-up shows title, time window and that word.
        if (now) {
            parts.append(now->title());
            parts.append(now->timeWindow());
        } else if (const QString sub = shown.subtitle().value_or(QString()).trimmed(); !sub.isEmpty()) {
            parts.append(sub);
        } else if (!sourceLabel.isEmpty()) {
            parts.append(sourceLabel);
        }
        if (catchup) parts.append(l10n().catchup());
        row.subtitle = parts.join(QStringLiteral(" · "));
    }
    return row;
}

void SearchView::rebuildRows() {
    QList<SearchResultRow> rows;
    if (m_library && hasQuery()) {
        const QList<MediaItem> hits = filteredHits();
        rows.reserve(hits.size());
        for (const MediaItem& hit : hits)
            rows.append(rowFor(hit));
    }
    // m_hitsQuery is the text the hits answer, which can lag behind the typed one during the wait.
    // Without hits the model gets an empty text.
    m_results->setRows(std::move(rows), m_merged.isEmpty() ? QString() : m_hitsQuery);
}

// ---- opening ----

QVariant SearchView::itemValue(int row) const {
    const SearchResultRow* r = m_results->rowAt(row);
    return r ? MediaItemNavigation::extraOf(r->shown) : QVariant();
}

void SearchView::showActions(int row, QPointF position, bool atPointer) {
    const SearchResultRow* r = m_results->rowAt(row);
    if (!r) return;
    m_actionItem->setLibrary(m_library);
    // The menu takes a list and an index, so the row goes in as a list of one at index 0. It is a
    // copy, which a rebuild of the results leaves alone.
    m_actionItem->setItems({r->shown});
    MediaItemMenus::instance().show(m_actionItem, 0, position, atPointer);
}

void SearchView::activate(int row) {
    const SearchResultRow* r = m_results->rowAt(row);
    if (!r) return;
    // The guide path needs the original hit with its tags, the other path the resolved item. A
    // series opens its page even if it carries the guide tag.
    if (r->shown.kind() != MediaKind::series && r->guideHit)
        start(openEpgSearchHit(r->hit));
    else
        start(openShown(r->shown));
}

// Takes the item by value, because the row it came from can be replaced in the model while this
// waits.
QCoro::Task<> SearchView::openShown(MediaItem item) {
    // A router set on the view wins over the current one; with neither, nothing opens.
    RouterPort* router = m_router ? m_router : RouterPort::current();
    if (!router) co_return;
    // Series and live are tested before the origin, so a local file of either kind does not go to
    // the player page.
    if (item.kind() == MediaKind::series) {
        router->push(QStringLiteral("/series"), MediaItemNavigation::extraOf(item));
    } else if (item.kind() == MediaKind::live) {
        // The context carries the view's token, since the awaited call may outlast the view.
        MediaNavContext ctx{
            .library = m_library, .playback = m_playback, .router = router, .view = m_alive.token()};
        co_await openLivePlayback(std::move(ctx), std::move(item));
    } else if (item.kind() == MediaKind::local || item.kind() == MediaKind::catchup ||
               item.origin() == MediaOrigin::localFile) {
        // A catch-up recording plays too: it has no page of its own.
        router->push(QStringLiteral("/player"), MediaItemNavigation::extraOf(item));
    } else {
        router->push(QStringLiteral("/title"), MediaItemNavigation::extraOf(item));
    }
}

QCoro::Task<> SearchView::openEpgSearchHit(MediaItem hit) {
    const LivenessToken alive = m_alive.token();
    if (!m_library) co_return;
    LibraryProvider* lib = m_library;
    const std::optional<EpgProgram> programme = EpgSearch::epgProgramFromSearchItem(hit);
    const DateTime now = lib->clock().now();
    // A programme that is over or on air can be replayed. At 20:30, one from 20:00 to 21:00 and
    // one that ended at 20:30 both pass; one starting at 21:00 goes on to live playback.
    if (programme && hit.tags().contains(kEpgCatchupTag) &&
        (programme->end() <= now || programme->isAiringAt(now))) {
        const std::optional<MediaItem> catchup =
            co_await lib->epg().catchup().catchupItemAsync(hit, *programme);
        // The wait may have outlasted the view, so no member is read before this test.
        if (!alive) co_return;
        // When no recording comes back, control falls through and the channel opens live instead.
        if (catchup) {
            RouterPort* router = m_router ? m_router : RouterPort::current();
            if (router) router->push(QStringLiteral("/player"), MediaItemNavigation::extraOf(*catchup));
            co_return;
        }
    }
    if (!alive) co_return;
    RouterPort* router = m_router ? m_router : RouterPort::current();
    if (!router) co_return;
    MediaNavContext ctx{.library = m_library, .playback = m_playback, .router = router, .view = alive};
    co_await openLivePlayback(std::move(ctx), std::move(hit));
}

} // namespace zelv
