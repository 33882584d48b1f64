/*
 * Drives the live TV screen: categories (tab 0), the channel list (tab 1) and the guide (tab 2),
 * fed by one library and one set of browse choices. refresh() compares hash stamps of the inputs
 * with those last built and starts loads for what is out of date. The loads are coroutines that
 * remember a stamp or generation, look at it again after their waits and drop results that no
 * longer fit. Finished loads update the models and emit viewChanged, which first renews the cached
 * categories and then reaches the bindings. Code after a wait must test its liveness token before
 * it touches a member.
 */
#include "ui/screens/live/tv_screen_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "ingest/rules/display_name_cleaning.h"
#include "ingest/rules/iptv_locale_hints.h"
#include "ingest/rules/live_category_order.h"
#include "ingest/rules/source_colors.h"
#include "ingest/rules/source_filters.h"
#include "ingest/rules/source_pickers.h"
#include "l10n/app_localizations.h"
#include "l10n/for_you_shelf_l10n.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/epg_reminders.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_browse.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/iptv_search_query.h"
#include "services/app_services/parental_lock_provider.h"
#include "storage/stores/preference_store.h"
#include "ui/models/live_channel_list_model.h"
#include "ui/models/media_item_list_model.h"
#include "ui/models/tv_guide_group_list_model.h"
#include "ui/screens/live/live_category_actions.h"
#include "ui/screens/live/live_watch_nav.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/download/catchup_record_dialogs.h"
#include "ui/widgets/epg_program_sheet_state.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_localization.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelv {

using namespace std::chrono_literals;

namespace {

const QString kTag = QStringLiteral("tv");

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

// Playlist order leaves the switch and shares the final return, so a value without a case also
// sorts by position.
LiveListingSort listingSortOf(IptvSort sort) {
    switch (sort) {
    case IptvSort::nameAsc:
        return LiveListingSort::name;
    case IptvSort::categoryAsc:
        return LiveListingSort::category;
    case IptvSort::catchupFirst:
        return LiveListingSort::catchupFirst;
    case IptvSort::playlist:
        break;
    }
    return LiveListingSort::position;
}

// The second line of a two-line category tile.
QString categoryCountLine(int64_t count) {
    // A negative count means not known: categories() passes -1 for a group missing from
    // m_groupCounts. A known zero still reads "0 channels".
    if (count < 0) return QStringLiteral("Open");
    if (count == 1) return l10n().oneChannel();
    return QString::number(count) + u" channels";
}

// A missing, an empty and a blank guide id count as the same.
bool hasGuideId(const MediaItem& channel) {
    return !channel.epgChannelId().value_or(QString()).trimmed().isEmpty();
}

// Each channel id once, at its first place.
QList<MediaItem> uniqueChannels(const QList<ForYouShelf>& shelves, QStringList* shelfOfRow,
                                QHash<QString, LiveChannelListModel::ShelfHeading>* headings = nullptr) {
    QList<MediaItem> out;
    QSet<QString> seen;
    for (const ForYouShelf& shelf : shelves) {
        const ForYouShelfHeading heading = localizeForYouShelf(l10n(), shelf.id, shelf.title, shelf.subtitle);
        const QString& title = heading.title;
        // Headings are keyed by the localized title. When two shelves share a title, the first
        // one's subtitle and id stay.
        if (headings && !headings->contains(title))
            headings->insert(title, {heading.subtitle.value_or(QString()).trimmed(), shelf.id});
        for (const MediaItem& c : shelf.items) {
            // Shelves [a, b] and [b, c] give the rows a, b, c, with b under the first heading.
            // shelfOfRow grows together with out, so entry i names the shelf of row i.
            if (seen.contains(c.id())) continue;
            seen.insert(c.id());
            out.append(c);
            if (shelfOfRow) shelfOfRow->append(title);
        }
    }
    return out;
}

} // namespace

// What one buildList() run found, kept apart from the members until applyBuilt() takes it over, so
// that a stale run changes no list on screen. If shelves are filled, the channels are derived from
// them. exhausted starts as true because shelves and pinned lists have no next page; dbOffset
// counts the rows read, not those kept.
struct TvScreenState::Built {
    QList<MediaItem> channels;
    QList<ForYouShelf> shelves;
    bool exhausted = true;
    int dbOffset = 0;
    QString origin;
};

// consumed counts the rows read and rows holds those kept. With the guide filter they differ:
// after reading 50 rows and keeping 12, the next read has to start at 50, not at 12.
struct TvScreenState::Page {
    QList<MediaItem> rows;
    int consumed = 0;
    bool end = false;
};

TvScreenState::TvScreenState(QObject* parent)
    : QObject(parent), m_channels(std::make_unique<LiveChannelListModel>()),
      m_guideGroups(std::make_unique<TvGuideGroupListModel>()),
      m_noTvgList(std::make_unique<MediaItemListModel>()),
      m_guideSheet(std::make_unique<EpgProgramSheetState>()),
      m_fallback(std::make_unique<LiveChannelListModel>()) {
    holdHiddenLists();
    // Made before the bindings that read it hear of the change.
    connect(this, &TvScreenState::viewChanged, this, [this] {
        // categories() returns the cached list while there is one, so it has to go first.
        // Comparing with the lists last announced keeps a view change that left the categories
        // alone from resetting the tiles.
        m_categoriesView.reset();
        QVariantList all = categories();
        QVariantList filtered = filteredCategories();
        if (all == m_categoriesTold && filtered == m_filteredCategoriesTold) return;
        m_categoriesTold = std::move(all);
        m_filteredCategoriesTold = std::move(filtered);
        Q_EMIT categoriesChanged();
    });
    // Connected after the lambda above, because Qt calls slots in the order of connection:
    // listeners of listChanged then read the renewed category cache. The paging code emits
    // listChanged alone, without this chain.
    connect(this, &TvScreenState::viewChanged, this, &TvScreenState::listChanged);
    connect(this, &TvScreenState::viewChanged, this, &TvScreenState::tellSyncStatus);
    m_searchDebounce = UiClock::instance().newTimer([this] { onSearchDebounced(); });
    m_categorySearchDebounce = UiClock::instance().newTimer([this] { syncChannelFallback(true); });
    m_prefetchDebounce = UiClock::instance().newTimer([this] {
        // The tab can change while the timer waits, so it is tested when the timer fires and not
        // when it is started.
        if (m_tab == 1) prefetchVisibleEpg();
    });
    // The saved selection arrives later: until the store has been read the screen works without a
    // source filter, and restoreSourceFilter() then refreshes it.
    startTask(restoreSourceFilter(), QStringLiteral("restore source filter"));
}

TvScreenState::~TvScreenState() {
    // Tasks go first, then the connections, while the members that both of them use still exist.
    m_scope.dispose();
    for (const auto& c : m_connections)
        disconnect(c);
}

// Runs a coroutine in m_scope and turns an escaping exception into a log line; nothing is shown to
// the user. Coroutines that must put state right after a failure do so first and then rethrow, as
// fetchGuides() and appendFallback() do.
void TvScreenState::startTask(QCoro::Task<> task, const QString& what) {
    m_scope.start(std::move(task), [what](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            ZelvLog::w(kTag, what + u" failed: " + QString::fromUtf8(e.what()));
        } catch (...) {
            ZelvLog::w(kTag, what + u" failed");
        }
    });
}

// ---- inputs ----

LibraryProvider* TvScreenState::library() const {
    return m_library;
}

void TvScreenState::setLibrary(LibraryProvider* library) {
    // Setting the same library again returns early, which keeps the stamps and the list on screen.
    if (library == m_library) return;
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_library = library;
    m_channels->setLibrary(library);
    m_fallback->setLibrary(library);
    m_noTvgList->setLibrary(library);
    m_guideSheet->setLibrary(library);
    // A new library is a new list.
    m_liveListStamp.reset();
    m_shownIdentity.reset();
    m_scopedStamp.reset();
    // Keys asked for in the old library would otherwise keep prefetchVisibleEpg() from asking the
    // new one for the same channels.
    m_epgPrefetchRequested.clear();
    if (library) {
        m_connections.append(
            connect(library, &ChangeNotifier::changed, this, &TvScreenState::onLibraryChanged));
        m_connections.append(connect(&library->syncStatusTick(), &ChangeNotifier::changed, this,
                                     &TvScreenState::tellSyncStatus));
        // Programmes read from the guide database arrive without a library notification.
        m_connections.append(connect(&library->epg().guides(), &EpgGuides::guidesChanged, this, [this] {
            if (!m_active) return;
            m_channels->refreshLive();
            m_fallback->refreshLive();
            // The groups take their programmes from the guides, so new rows in the two channel
            // models are not enough on the guide tab.
            if (m_tab == 2) rebuildGuideGroups();
        }));
    }
    Q_EMIT libraryChanged();
    tellSyncStatus();
    refresh();
}

PlaybackProvider* TvScreenState::playback() const {
    return m_playback;
}

void TvScreenState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    m_playback = playback;
    Q_EMIT playbackChanged();
}

void TvScreenState::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    Q_EMIT activeChanged();
    // While inactive, refresh() loads nothing. On activation it compares the stamps and so picks
    // up what changed in between; on deactivation it only emits viewChanged.
    refresh();
}

void TvScreenState::setTabIndex(int index) {
    // An index outside the three tabs goes to the nearest one: 5 becomes 2 and -1 becomes 0.
    index = std::clamp(index, 0, 2);
    if (index == m_tab) return;
    m_tab = index;
    holdHiddenLists();
    if (m_tab == 0) ensureScopedCategories();
    if (m_tab == 2) rebuildGuideGroups();
    refresh();
}

// Each of the two channel models is held unless its own tab is showing; on the guide tab both are
// held.
void TvScreenState::holdHiddenLists() {
    m_channels->setHeld(m_tab != 1);
    m_fallback->setHeld(m_tab != 0);
}

void TvScreenState::setSearchText(const QString& text) {
    if (text == m_searchText) return;
    // Two copies of the text exist: m_searchText is what the field shows, m_appliedSearchText is
    // what the stamps and queries read. The second follows in onSearchDebounced(), so a half-typed
    // word does not make the list out of date.
    m_searchText = text;
    Q_EMIT searchTextChanged();
    // Typing alone rebuilds nothing; the text takes effect after the debounce.
    m_searchDebounce->start(std::chrono::milliseconds(kSearchDebounceMs), false);
}

void TvScreenState::onSearchDebounced() {
    m_appliedSearchText = m_searchText;
    // Forces a new run even if the applied text is the same as before, for example after a letter
    // was typed and deleted again.
    m_liveListStamp.reset();
    refresh();
}

void TvScreenState::clearSearch() {
    // A pending debounce would fire after this and load the same list a second time.
    m_searchDebounce->stop();
    m_searchText.clear();
    m_appliedSearchText.clear();
    Q_EMIT searchTextChanged();
    m_liveListStamp.reset();
    refresh();
}

void TvScreenState::setCategorySearchText(const QString& text) {
    if (text == m_categorySearchText) return;
    m_categorySearchText = text;
    // The grid follows at once; the channel fallback reloads once typing pauses.
    m_categorySearchDebounce->start(std::chrono::milliseconds(kSearchDebounceMs), false);
    Q_EMIT viewChanged();
}

void TvScreenState::onLibraryChanged() {
    tellSyncStatus();
    if (!m_active) return;
    const size_t rows = rowsStamp();
    // The library's changed signal is broad, so two questions are asked. The rows stamp tells
    // whether rows that stay in the list look different; refresh() then finds out through
    // listStamp() whether the list itself has to be built again.
    if (rows != m_rowsStamp) {
        m_rowsStamp = rows;
        m_channels->refreshLive();
        m_fallback->refreshLive();
        if (m_tab == 2) rebuildGuideGroups();
    }
    refresh();
}

size_t TvScreenState::rowsStamp() const {
    if (!m_library) return 0;
    // Covers what a row shows without being another row: its guide and its favourite mark.
    // applyBuilt() stores the same value, so a list just made is not redrawn at the next
    // notification.
    return qHashMulti(0, m_library->epg().epgRevision(), m_library->live().pins().favoriteChannelIds().size(),
                      m_library->live().pins().livePinsRevision());
}

// ---- derived conditions and stamps ----

bool TvScreenState::isHomeBrowse() const {
    // m_selectedCategoryId has three states: no value for home or the language list, an empty
    // string for all channels, and an id for one category. Home also needs the plain filter and a
    // blank applied search.
    return !m_selectedCategoryId && !m_localeBrowse && m_liveFilter == IptvLiveFilter::all &&
           m_appliedSearchText.trimmed().isEmpty();
}

bool TvScreenState::listDependsOnPins() const {
    // Pins enter the list stamp for these lists alone, so starring a channel inside a category
    // does not reload that category.
    return isHomeBrowse() || m_liveFilter == IptvLiveFilter::favorites ||
           m_liveFilter == IptvLiveFilter::recents;
}

bool TvScreenState::liveDbMode() const {
    return m_library && m_library->live().hasLiveDb();
}

std::optional<QSet<QString>> TvScreenState::sourceIdsArg() const {
    // An empty selection means all sources. It is passed as no value, which is not the same
    // request as an empty set of ids.
    if (m_sourceFilterIds.isEmpty()) return std::nullopt;
    return QSet<QString>(m_sourceFilterIds.begin(), m_sourceFilterIds.end());
}

// Hashes the inputs the channel list is made from. runLiveFilter() takes the value before its
// queries and compares it afterwards, and listCurrent() compares it with the list on screen. An
// input added to the queries must be hashed here too, or changing it would leave the old list
// standing.
size_t TvScreenState::listStamp() const {
    if (!m_library) return 0;
    LibraryProvider& lib = *m_library;
    size_t h = qHashMulti(0, lib.live().liveDbRevision(), lib.live().hasLiveDb(),
                          lib.sources().sourcesRevision(), lib.sources().sourceLabelsRevision());
    // has_value() is hashed next to the text because home, without a value, and all channels, with
    // an empty one, give the same string.
    h = qHashMulti(h, int(m_liveFilter), int(m_liveSort), m_selectedCategoryId.has_value(),
                   m_selectedCategoryId.value_or(QString()), m_localeBrowse);
    h = qHashMulti(h, sourceSelectionStamp(m_sourceFilterIds), m_appliedSearchText);
    if (listDependsOnPins()) {
        const LivePins& pins = lib.live().pins();
        h = qHashMulti(h, pins.favoriteChannelIds().size(), pins.favoriteCategoryIds().size(),
                       pins.recentChannelIds().size());
    }
    const auto& lock = lib.sources().parentalLock;
    return qHashMulti(h, lock ? lock->lockFilterStamp() : QStringLiteral("none"));
}

// Holds the user's choices without the data revisions in listStamp(). After a catalogue update the
// stamp differs while the identity stays the same, which tells applyBuilt() to keep the scroll
// position.
size_t TvScreenState::listIdentity() const {
    return qHashMulti(0, int(m_liveFilter), int(m_liveSort), m_selectedCategoryId.has_value(),
                      m_selectedCategoryId.value_or(QString()), m_localeBrowse,
                      sourceSelectionStamp(m_sourceFilterIds), m_appliedSearchText.trimmed());
}

bool TvScreenState::listCurrent() const {
    // A stamp without a value is never current; resetting m_liveListStamp is how the setters force
    // a reload.
    return m_liveListStamp && *m_liveListStamp == listStamp();
}

size_t TvScreenState::scopedStamp() const {
    if (!m_library) return 0;
    LibraryProvider& lib = *m_library;
    QStringList ids;
    // The category ids are part of the stamp, so categories that are added, removed or put in
    // another order make the scoped list stale even at the same database revision.
    for (const IptvCategory& c : lib.live().categories().liveCategories())
        ids.append(c.id());
    const auto& lock = lib.sources().parentalLock;
    return qHashMulti(0, lib.live().liveDbRevision(), lib.live().hasLiveDb(),
                      sourceSelectionStamp(m_sourceFilterIds),
                      lock ? lock->lockFilterStamp() : QStringLiteral("none"), ids);
}

QList<IptvCategory> TvScreenState::categoriesFor() const {
    if (!m_library) return {};
    QList<IptvCategory> base;
    // A category without a source id passes each source filter. The result is then joined with the
    // scoped list from reloadScopedCategories(), so ids from here may belong to groups that the
    // library's own category list does not hold.
    for (const IptvCategory& c : m_library->live().categories().liveCategories())
        if (m_sourceFilterIds.isEmpty() || !c.sourceId() || m_sourceFilterIds.contains(*c.sourceId()))
            base.append(c);
    return tvLiveCategoriesForBrowse(base, m_scopedCategories);
}

QList<IptvCategory> TvScreenState::categoriesSorted() const {
    if (!m_library) return {};
    // Sorts on each call. Where only presence or a lookup by id matters, use categoriesFor(), as
    // categoriesLoading() does.
    return iptvCategoriesWithFavoritesFirst(categoriesFor(), m_library->live().pins().favoriteCategoryIds());
}

std::optional<QString> TvScreenState::groupName() const {
    // Home, all channels and an id that resolves to nothing give no name, and the page request
    // then carries no group.
    if (!m_selectedCategoryId || m_selectedCategoryId->isEmpty()) return std::nullopt;
    for (const IptvCategory& c : categoriesFor())
        if (c.id() == *m_selectedCategoryId) return c.name();
    return std::nullopt;
}

// ---- the view ----

void TvScreenState::refresh() {
    if (!m_active || !m_library) {
        // Bindings still hear of the change, since getters such as loading() answer differently
        // without a library, but nothing is loaded.
        Q_EMIT viewChanged();
        return;
    }
    ensureScopedCategories();
    if (!listCurrent()) scheduleFilter();
    computeChips();
    if (m_tab == 0) {
        // A new scope, another number of categories or the end of their loading decide anew;
        // only a new scope reloads a list of the same query.
        const std::tuple<QString, qsizetype, bool> inputs{encodeSourceSelection(m_sourceFilterIds),
                                                          categoriesFor().size(), categoriesLoading()};
        // The first pass has nothing to compare with and counts as no change of scope, so it does
        // not force a reload.
        const bool scopeChanged = m_fallbackInputs && std::get<0>(*m_fallbackInputs) != std::get<0>(inputs);
        if (!m_fallbackInputs || *m_fallbackInputs != inputs) {
            m_fallbackInputs = inputs;
            syncChannelFallback(scopeChanged);
        } else if (categoryFallbackShown() && !m_fallbackKey && !m_fallbackLoading) {
            // The inputs are the same, yet the fallback is showing and has no key, which means
            // that no page was asked for since it was last cleared. This asks for it.
            syncChannelFallback(false);
        }
    }
    Q_EMIT viewChanged();
}

// The values are fixed English words or display names, since chooseChip() and chipLabels() compare
// them as text; only the labels are translated. Without categories just the fixed chips remain.
void TvScreenState::computeChips() {
    const QList<IptvCategory> sorted = categoriesSorted();
    QStringList values{QStringLiteral("For you")};
    if (sorted.isEmpty()) {
        if (m_localeBrowse) values.append(QStringLiteral("In your language"));
        values.append(QStringLiteral("All"));
    } else {
        for (qsizetype i = 0; i < sorted.size() && i < kChips; ++i)
            values.append(cleanIptvDisplayName(sorted.at(i).name()));
        values.append(QStringLiteral("All"));
        const QString selected = chipSelected();
        // A selected category beyond the first kChips would have no chip to mark, so it is put
        // right after "For you". The language list gets its chip the same way.
        if (!values.contains(selected)) values.insert(1, selected);
    }
    m_chipValues = values;
}

QStringList TvScreenState::chipLabels() const {
    QStringList labels;
    // One label for each value in the same order, so a position in the labels also finds the value
    // that chooseChip() expects.
    for (const QString& v : m_chipValues) {
        if (v == u"For you")
            labels.append(l10n().forYou());
        else if (v == u"All")
            labels.append(l10n().all());
        else if (v == u"In your language")
            labels.append(l10n().inYourLanguage());
        else
            labels.append(v);
    }
    return labels;
}

QString TvScreenState::chipSelected() const {
    if (m_localeBrowse) return QStringLiteral("In your language");
    if (isHomeBrowse()) return QStringLiteral("For you");
    if (m_selectedCategoryId && m_selectedCategoryId->isEmpty()) return QStringLiteral("All");
    if (m_selectedCategoryId)
        for (const IptvCategory& c : categoriesFor())
            if (c.id() == *m_selectedCategoryId) return cleanIptvDisplayName(c.name());
    // Reached when a filter such as favourites is on without a category, or when the selected id
    // is not among the categories.
    return QStringLiteral("For you");
}

QStringList TvScreenState::filterLabels() const {
    return {l10n().all(), l10n().favorites(), l10n().recents(), l10n().catchup(), l10n().hasEpg()};
}

// The order has to follow the values of IptvSort: sortLabel() uses the enum as an index here, and
// setSort() casts an int to it. filterLabels() stands in the same relation to IptvLiveFilter.
QStringList TvScreenState::sortLabels() const {
    return {l10n().playlistOrder(), l10n().nameAZ(), l10n().category(), l10n().catchupFirst()};
}

QString TvScreenState::sortLabel() const {
    return sortLabels().value(int(m_liveSort));
}

QString TvScreenState::targetLabel() const {
    if (m_localeBrowse) return l10n().inYourLanguage();
    if (isHomeBrowse()) return l10n().forYou();
    if (m_selectedCategoryId && m_selectedCategoryId->isEmpty()) return l10n().allCategories();
    if (m_selectedCategoryId)
        for (const IptvCategory& c : categoriesFor())
            if (c.id() == *m_selectedCategoryId) return cleanIptvDisplayName(c.name());
    return l10n().category();
}

bool TvScreenState::canGoBackToForYou() const {
    return m_liveFilter != IptvLiveFilter::all || m_selectedCategoryId || m_localeBrowse;
}

bool TvScreenState::filtersActive() const {
    // A source selection counts as well, tested last; the search text does not count.
    if (m_liveFilter == IptvLiveFilter::all && !m_selectedCategoryId && !m_localeBrowse &&
        m_liveSort == IptvSort::playlist)
        return !m_sourceFilterIds.isEmpty();
    return true;
}

bool TvScreenState::showShelves() const {
    // An empty shelf list on the home view means that the plain listing was loaded in its place,
    // which pages like any other list.
    return isHomeBrowse() && !m_forYouShelves.isEmpty();
}

namespace {

bool sourcesExist(LibraryProvider& lib) {
    for (const IptvSource& s : lib.sources().parentalVisibleSources())
        if (s.enabled()) return true;
    return false;
}

} // namespace

bool TvScreenState::loading() const {
    if (!m_library) return true;
    const bool empty = m_channels->count() == 0;
    // Rows already on screen stay during a reload, so an outdated list counts as loading only when
    // it is empty.
    if (!listCurrent() && empty) return true;
    // A current but empty list still counts as loading while enabled sources exist and startup or
    // a reload is running; otherwise the empty message would show before the channels arrive.
    return empty && sourcesExist(*m_library) &&
           (m_library->epgReloadProgress().has_value() || m_library->startup().loading());
}

bool TvScreenState::busy() const {
    // Unlike loading(), this holds with rows on screen too.
    return m_filterRunning ||
           (m_library && (m_library->startup().loading() || m_library->epgReloadProgress().has_value()));
}

QString TvScreenState::emptyMessage() const {
    if (m_localeBrowse) return l10n().noChannelsMatchedLanguage();
    if (m_library && sourcesExist(*m_library)) return l10n().noChannelsInThisList();
    return l10n().noLiveChannelsYet();
}

QString TvScreenState::countLabel() const {
    // The number belongs to the old list while a new one is being made, so an ellipsis stands in
    // for it.
    if (!listCurrent() || !m_library) return QStringLiteral("\u2026");
    QString label = QString::number(m_channels->count());
    // The plus sign says that more pages may follow: 120 rows held with the end not reached reads
    // "120+".
    if (!m_liveExhausted) label += u'+';
    const std::optional<QStringList> ids =
        m_sourceFilterIds.isEmpty() ? std::nullopt : std::optional<QStringList>(m_sourceFilterIds);
    if (const std::optional<DateTime> at = m_library->newestCatalogSyncAt(ids))
        label += u" \u00b7 " + m_library->formatCacheAge(*at);
    return label;
}

QString TvScreenState::syncStatus() const {
    return m_syncStatusTold;
}

void TvScreenState::tellSyncStatus() {
    // Read once and kept: a getter reading the library directly ran ahead of the line on
    // screen, which heard only of view changes.
    QString line = m_library ? m_library->epgReloadProgress().value_or(QString()) : QString();
    if (line == m_syncStatusTold) return;
    m_syncStatusTold = std::move(line);
    Q_EMIT syncStatusChanged();
}

QVariantList TvScreenState::categories() const {
    // QML reads the list again for every index it looks at: sorting hundreds of groups each
    // time froze the window, so the list is made once per change of the view.
    if (m_categoriesView) return *m_categoriesView;
    QVariantList out;
    if (!m_library) return out;
    const QStringList favIds = m_library->live().pins().favoriteCategoryIds();
    const QSet<QString> fav(favIds.begin(), favIds.end());
    for (const IptvCategory& c : categoriesSorted()) {
        // Counts are stored by the raw group name, not by id or by the display name.
        const int64_t count = m_groupCounts.value(c.name(), -1);
        out.append(QVariantMap{{QStringLiteral("id"), c.id()},
                               {QStringLiteral("name"), c.name()},
                               {QStringLiteral("label"), cleanIptvDisplayName(c.name())},
                               {QStringLiteral("count"), qlonglong(count)},
                               {QStringLiteral("countLine"), categoryCountLine(count)},
                               {QStringLiteral("favorite"), iptvCategoryIsFavorite(c, fav)},
                               {QStringLiteral("selected"), m_selectedCategoryId == c.id()}});
    }
    m_categoriesView = out;
    return out;
}

QVariantList TvScreenState::filteredCategories() const {
    const QString text = m_categorySearchText.trimmed().toLower();
    QVariantList out;
    for (const QVariant& v : categories()) {
        const QVariantMap m = v.toMap();
        // Both names are searched, so text that the display name leaves out still finds its
        // category.
        if (text.isEmpty() || m.value(QStringLiteral("label")).toString().toLower().contains(text) ||
            m.value(QStringLiteral("name")).toString().toLower().contains(text))
            out.append(m);
    }
    return out;
}

QString TvScreenState::categoriesSummary() const {
    if (categoryFallbackShown()) {
        const bool noCategories = categoriesFor().isEmpty();
        const int held = m_fallback->count();
        // A count appears once the first page has finished or as soon as rows are held; before
        // that the summary says that it is searching, or just names the channels when there are no
        // categories.
        if ((m_fallbackKey && !m_fallbackLoading) || held > 0) {
            if (held == 0)
                return m_categorySearchText.trimmed().isEmpty() ? l10n().channels()
                                                                : QStringLiteral("No matches");
            const QString count =
                QString::number(held) + (m_fallbackExhausted ? QString() : QStringLiteral("+"));
            return (noCategories ? QString() : QStringLiteral("No categories \u00b7 ")) + count +
                   u" channels";
        }
        return noCategories ? l10n().channels() : QStringLiteral("Searching channels\u2026");
    }
    const QVariantList shown = filteredCategories();
    if (shown.isEmpty()) return l10n().categories();
    int64_t total = 0;
    int starred = 0;
    for (const QVariant& v : shown) {
        const QVariantMap m = v.toMap();
        // An unknown count is -1 and must not lower the sum: 10, -1 and 5 add up to 15.
        total += std::max<int64_t>(0, m.value(QStringLiteral("count")).toLongLong());
        if (m.value(QStringLiteral("favorite")).toBool()) ++starred;
    }
    if (starred == 0)
        return QString::number(shown.size()) + u" categories \u00b7 " + QString::number(total) + u" channels";
    return QString::number(starred) + u" starred \u00b7 " + QString::number(shown.size()) + u" \u00b7 " +
           QString::number(total) + u" channels";
}

bool TvScreenState::categoriesLoading() const {
    if (!m_library) return true;
    // Bindings read this on every change of the view (each guide that lands): whether there are
    // groups needs no locale sort of them.
    if (!categoriesFor().isEmpty()) return false;
    const auto& lock = m_library->sources().parentalLock;
    // An empty list counts as loading while the scoped load runs, a reload reports progress or the
    // parental lock has not loaded. After that, empty means that there are no categories, and
    // categoryFallbackShown() may offer channels.
    return m_scopedLoading || m_library->epgReloadProgress().has_value() || (lock && !lock->loaded());
}

bool TvScreenState::categoryFallbackShown() const {
    if (categoriesLoading()) return false;
    if (categoriesFor().isEmpty()) return true;
    // With categories present, channels are offered only when a search text matches none of them.
    return !m_categorySearchText.trimmed().isEmpty() && filteredCategories().isEmpty();
}

bool TvScreenState::fallbackPending() const {
    // Without a key no page has been asked for yet, so an empty model does not mean that there
    // were no results.
    return m_fallback->count() == 0 && (m_fallbackLoading || !m_fallbackKey);
}

QString TvScreenState::categoriesCounter() const {
    if (!categoryFallbackShown()) return QString::number(filteredCategories().size());
    if (fallbackPending()) return QStringLiteral("\u2026");
    return QString::number(m_fallback->count()) + (m_fallbackExhausted ? QString() : QStringLiteral("+"));
}

QString TvScreenState::categoriesHint() const {
    return categoriesFor().isEmpty() && !categoriesLoading() ? l10n().searchChannels()
                                                             : l10n().filterCategoriesHint();
}

QString TvScreenState::categoriesEmptyMessage() const {
    return m_categorySearchText.trimmed().isEmpty() ? l10n().noLiveChannelsYet() : l10n().noCategoriesMatch();
}

bool TvScreenState::showSourceChip() const {
    return m_library && tvPickerSources(false, m_library->sources().parentalVisibleSources()).size() > 1;
}

QString TvScreenState::sourceLabel() const {
    if (!m_library) return l10n().allSources();
    const QList<IptvSource> sources = m_library->sources().parentalVisibleSources();
    return sourceFilterChipLabel(
        l10n().allSources(), [](int n) { return l10n().nSources(n); },
        [&sources](const QString& id) {
            for (const IptvSource& s : sources)
                if (s.id() == id) return s.name();
            return id;
        },
        m_sourceFilterIds);
}

QString TvScreenState::sourceChipColor() const {
    // A colour belongs to one source, so the chip has none for an empty or a mixed selection.
    if (!m_library || m_sourceFilterIds.size() != 1) return {};
    const std::optional<SourceColor> color = m_library->sources().colorForSourceId(m_sourceFilterIds.first());
    return color ? encodeSourceColor(*color) : QString();
}

QVariantList TvScreenState::sourceChoices() const {
    QVariantList out;
    if (!m_library) return out;
    for (const IptvSource& s :
         tvPickerSources(false, m_library->sources().parentalVisibleSources(), m_sourceFilterIds))
        out.append(QVariantMap{{QStringLiteral("id"), s.id()},
                               {QStringLiteral("name"), s.name()},
                               {QStringLiteral("selected"), m_sourceFilterIds.contains(s.id())}});
    return out;
}

const QList<MediaItem>& TvScreenState::liveChannels() const {
    return m_channels->channels();
}

// ---- the channel list ----

void TvScreenState::scheduleFilter(bool immediate) {
    // Nothing is lost by leaving here: a running build compares its stamp at the end and starts
    // over when the inputs have moved.
    if (m_filterRunning) return;
    if (immediate) {
        m_filterScheduled = false;
        startTask(runLiveFilter(), QStringLiteral("live list"));
        return;
    }
    if (m_filterScheduled) return;
    m_filterScheduled = true;
    // Every change of one pass of the loop folds into one run.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_filterScheduled = false;
            // Asked again because the screen may have become inactive, or the list current, before
            // the queued call runs.
            if (m_active && !listCurrent()) startTask(runLiveFilter(), QStringLiteral("live list"));
        },
        Qt::QueuedConnection);
}

QCoro::Task<> TvScreenState::runLiveFilter() {
    if (m_filterRunning || !m_library) co_return;
    // Set before the first wait, so a second call that arrives while this one is suspended returns
    // at the top.
    m_filterRunning = true;
    ++m_filterRuns;
    const LivenessToken alive = m_scope.token();
    m_liveExhausted = false;
    m_loadingMore = false;
    Q_EMIT viewChanged();
    std::optional<Built> built;
    size_t stamp = 0;
    bool failed = false;
    try {
        // Gives the event loop one turn. The busy state can be drawn, and changes made in that
        // turn are already in the stamp taken next.
        co_await UiClock::instance().timerSource().sleep(0ms);
        if (!alive) co_return;
        stamp = listStamp();
        built = co_await buildList(stamp);
    } catch (const std::exception& e) {
        if (!alive) co_return;
        ZelvLog::w(kTag, u"live list failed: " + QString::fromUtf8(e.what()));
        failed = true;
    }
    if (!alive) co_return;
    // Cleared before scheduleFilter(true), which returns at once while the flag is set.
    m_filterRunning = false;
    if (failed) {
        // The empty state shows; a change of any input makes the stamp stale and reloads.
        m_forYouShelves.clear();
        m_channels->setChannels({});
        m_liveExhausted = true;
        m_dbOffset = 0;
        // Storing the stamp marks the empty list as current. Without it each refresh() would run
        // the failing load again.
        m_liveListStamp = stamp;
        Q_EMIT viewChanged();
        Q_EMIT listReady();
        co_return;
    }
    // buildList() gives no value when it noticed a change during a wait; the comparison catches
    // one that came after its last look. Either way the result is dropped and a new run starts
    // without going through the queue.
    if (!built || listStamp() != stamp) {
        scheduleFilter(true);
        co_return;
    }
    applyBuilt(std::move(*built), stamp);
    // Reads one page ahead of the scrolling. Home is left out, and a list in memory has come whole
    // with its first page.
    if (!m_liveExhausted && !isHomeBrowse() && (m_localeBrowse || liveDbMode()))
        startTask(warmLivePages(stamp), QStringLiteral("second page"));
}

void TvScreenState::applyBuilt(Built built, size_t stamp) {
    QStringList shelfOfRow;
    QHash<QString, LiveChannelListModel::ShelfHeading> headings;
    // Shelves replace the channels: the flat list the model needs is made from them, with a
    // heading title for each row.
    if (!built.shelves.isEmpty()) built.channels = uniqueChannels(built.shelves, &shelfOfRow, &headings);
    m_forYouShelves = std::move(built.shelves);
    m_liveExhausted = built.exhausted;
    m_dbOffset = built.dbOffset;
    m_liveListOrigin = built.origin;
    m_liveListStamp = stamp;
    m_rowsStamp = rowsStamp();
    // The view reports its scroll as the rows go: the place is the one before.
    const size_t identity = listIdentity();
    // The same choices keep the place and other choices start at the top: a catalogue update at
    // 900 px passes 900 on in listReplaced, while picking another category passes 0.
    const double offset = m_shownIdentity == identity ? m_scrollOffset : 0;
    m_shownIdentity = identity;
    m_channels->setChannels(std::move(built.channels), shelfOfRow, std::move(headings));
    logCategoryListReady();
    computeChips();
    // The guide groups are made from the channels just set, so this has to follow setChannels().
    if (m_tab == 2) rebuildGuideGroups();
    Q_EMIT viewChanged();
    Q_EMIT listReplaced(offset);
    prefetchVisibleEpg();
    Q_EMIT listReady();
}

QList<MediaItem> TvScreenState::sourceFiltered(const QList<MediaItem>& items) const {
    QList<MediaItem> out;
    LiveShelves& shelves = m_library->live().shelves();
    for (const MediaItem& item : items) {
        if (!m_sourceFilterIds.isEmpty()) {
            const QString source = item.sourceId().value_or(QString()).trimmed();
            // With a source filter on, a channel without a source id is dropped, whereas
            // categoriesFor() keeps a category without one.
            if (source.isEmpty() || !m_sourceFilterIds.contains(source)) continue;
        }
        out.append(shelves.displayTitled(item));
    }
    return out;
}

// Takes one of three routes: pinned lists from memory, shelves for home, or the first database
// page. No value tells runLiveFilter() that the inputs moved during a wait and the work must start
// again.
QCoro::Task<std::optional<TvScreenState::Built>> TvScreenState::buildList(size_t stamp) {
    const LivenessToken alive = m_scope.token();
    Built built;
    LiveTheme& live = m_library->live();
    if (m_liveFilter == IptvLiveFilter::favorites || m_liveFilter == IptvLiveFilter::recents) {
        // Pinned lists ignore the category, the search text and the sort.
        built.channels =
            sourceFiltered(m_liveFilter == IptvLiveFilter::favorites ? live.pins().favoriteChannels()
                                                                     : live.pins().recentChannels());
        built.origin = QStringLiteral("memory");
        co_return built;
    }
    // Asked after each wait below. The pinned route above does not suspend and needs no such test.
    const auto stale = [&] { return !alive || !m_library || listStamp() != stamp; };
    if (isHomeBrowse()) {
        ForYouLiveRequest request{.includeLocaleSamples = false,
                                  .locale = IptvLocaleHints::contentLocale(),
                                  .sourceIds = sourceIdsArg()};
        QList<ForYouShelf> shelves = co_await live.shelves().buildForYouLiveShelves(request);
        if (stale()) co_return std::nullopt;
        // Home falls back in steps. Shelves are built without language samples first; if there are
        // none, the listings are warmed and the build is repeated with samples; if that gives
        // nothing either, the first page of the plain listing is used.
        if (shelves.isEmpty()) {
            co_await m_library->live().pages().ensureLiveListingsWarm(sourceIdsArg());
            if (stale()) co_return std::nullopt;
            request.includeLocaleSamples = true;
            shelves = co_await m_library->live().shelves().buildForYouLiveShelves(request);
            if (stale()) co_return std::nullopt;
        }
        if (shelves.isEmpty()) {
            Page page = co_await fetchPage(stamp, kPage, 0);
            if (stale()) co_return std::nullopt;
            built.channels = page.rows;
            built.exhausted = page.end;
            built.dbOffset = page.consumed;
            built.origin = liveDbMode() ? QStringLiteral("all-fallback") : QStringLiteral("memory");
            ZelvLog::i(kTag, u"Direct For you empty \u2192 listing from=" + built.origin + u" count=" +
                                 QString::number(built.channels.size()));
            co_return built;
        }
        built.shelves = std::move(shelves);
        built.origin = QStringLiteral("memory");
        // The shelves just built lack the language samples. This task adds them later, and only if
        // the stamp given here is still that of the list on screen.
        startTask(enrichForYouLocale(stamp), QStringLiteral("For you shelves"));
        co_return built;
    }
    Page page = co_await fetchPage(stamp, kPage, 0);
    if (stale()) co_return std::nullopt;
    built.channels = page.rows;
    built.exhausted = page.end;
    built.dbOffset = page.consumed;
    // fetchLivePage() recorded during the call above where its rows came from.
    built.origin = m_liveListOrigin;
    co_return built;
}

// Collects rows from the raw position rawOffset on. Without the guide filter one read is enough,
// even if it brings fewer rows than needed.
QCoro::Task<TvScreenState::Page> TvScreenState::fetchPage(size_t stamp, int need, int rawOffset) {
    const LivenessToken alive = m_scope.token();
    Page out;
    // The database has no guide condition: rows without a guide id are dropped here and
    // paging goes on until enough are held or the list ends.
    const bool guideOnly = m_liveFilter == IptvLiveFilter::hasEpg;
    const bool memory = !m_localeBrowse && !liveDbMode();
    // A list in memory is read whole in one go. Half of the largest int stands for no limit and
    // leaves room to add an offset without overflow. With the guide filter full pages are read,
    // since many rows may be dropped.
    const int limit = memory ? std::numeric_limits<int>::max() / 2 : (guideOnly ? kPage : need);
    int offset = rawOffset;
    while (true) {
        const QList<MediaItem> raw = co_await fetchLivePage(stamp, limit, offset);
        if (!alive) co_return out;
        // The count of raw rows moves the position, including rows the guide filter drops;
        // counting only the kept ones would read some rows twice.
        out.consumed += int(raw.size());
        offset += int(raw.size());
        for (const MediaItem& c : raw)
            if (!guideOnly || hasGuideId(c)) out.rows.append(c);
        // A page shorter than asked is the last. When the total is an exact multiple, the end
        // shows one read later: 100 rows at a limit of 50 come as 50, 50 and 0.
        if (memory || raw.size() < limit) {
            out.end = true;
            break;
        }
        if (!guideOnly || out.rows.size() >= need) break;
        if (m_liveListStamp && *m_liveListStamp != stamp) break;
    }
    co_return out;
}

QCoro::Task<QList<MediaItem>> TvScreenState::fetchLivePage(size_t stamp, int limit, int offset) {
    const LivenessToken alive = m_scope.token();
    const QString trimmed = m_appliedSearchText.trimmed();
    const std::optional<QString> query = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    LibraryProvider* lib = m_library;
    // The language list has its own query: it takes the search text and the sources but neither
    // category nor sort.
    if (m_localeBrowse) {
        m_liveListOrigin = QStringLiteral("sqlite");
        QList<MediaItem> page = co_await lib->live().pages().pageLocaleLiveChannels(
            limit, IptvLocaleHints::contentLocale(), offset, query, sourceIdsArg());
        if (alive && m_library && !page.isEmpty())
            m_library->vod().browse().scheduleCatalogRevalidate(sourceIdsArg());
        co_return page;
    }
    const bool catchupOnly = m_liveFilter == IptvLiveFilter::catchup;
    const LivePageRequest request{.limit = limit,
                                  .catchupFirst = catchupOnly,
                                  .catchupOnly = catchupOnly,
                                  .groupName = groupName(),
                                  .offset = offset,
                                  .query = query,
                                  .sort = listingSortOf(m_liveSort),
                                  .sourceIds = sourceIdsArg()};
    std::optional<IptvCategory> target;
    // Looked up before the first wait, so the ensure step below works on the category that this
    // request was made for.
    if (m_selectedCategoryId && !m_selectedCategoryId->isEmpty() && !isHomeBrowse())
        for (const IptvCategory& c : categoriesFor())
            if (c.id() == *m_selectedCategoryId) target = c;
    QList<MediaItem> page = co_await lib->live().pages().pageLiveChannels(request);
    if (!alive || !m_library) co_return QList<MediaItem>{};
    // Past the first page an empty result simply means the end. Only an empty first page can mean
    // that the rows have not been stored yet, which the ensure step below deals with.
    if (!page.isEmpty() || offset > 0) {
        m_liveListOrigin = QStringLiteral("sqlite");
        if (!page.isEmpty()) m_library->vod().browse().scheduleCatalogRevalidate(sourceIdsArg());
        co_return page;
    }
    // An empty first page: one ensure step, one more attempt.
    if (target)
        co_await m_library->live().ensureLiveCategoryAvailable(*target);
    else
        co_await m_library->live().pages().ensureLiveListingsWarm(sourceIdsArg());
    if (!alive || !m_library || (m_liveListStamp && *m_liveListStamp != stamp)) co_return QList<MediaItem>{};
    m_liveListOrigin = QStringLiteral("ensure");
    page = co_await m_library->live().pages().pageLiveChannels(request);
    co_return page;
}

QCoro::Task<> TvScreenState::appendLivePage(size_t stamp, int targetCount) {
    const LivenessToken alive = m_scope.token();
    const int held = m_channels->count();
    const int need = targetCount - held;
    if (need <= 0) {
        m_liveExhausted = true;
        co_return;
    }
    // Both the raw position and the row count are remembered. loadMoreLive() and warmLivePages()
    // may wait on the same page: if both start at position 50, the first moves it to 100 and the
    // second then finds 50 different from 100 and drops its copy.
    const int rawOffset = m_dbOffset;
    Page page = co_await fetchPage(stamp, need, rawOffset);
    if (!alive) co_return;
    // A page for another list, or one another path appended meanwhile, is dropped.
    if (m_liveListStamp && *m_liveListStamp != stamp) co_return;
    if (rawOffset != m_dbOffset || held != m_channels->count()) co_return;
    // Moves by the rows read, while the model grows by the rows kept.
    m_dbOffset += page.consumed;
    m_liveExhausted = page.end;
    m_channels->appendChannels(std::move(page.rows));
}

void TvScreenState::navigate(const QString& location) {
    if (RouterPort* router = RouterPort::current()) router->push(location);
}

void TvScreenState::loadMore() {
    startTask(loadMoreLive(), QStringLiteral("next page"));
}

QCoro::Task<> TvScreenState::loadMoreLive() {
    // scrolled() can ask many times near the end of the list; these flags let one request through
    // at a time.
    if (!m_library || m_filterRunning || m_loadingMore || m_liveExhausted) co_return;
    // Shelves have no next page, and without a stamp there is no list that the page could belong
    // to.
    if (showShelves() || !m_liveListStamp) co_return;
    const LivenessToken alive = m_scope.token();
    m_loadingMore = true;
    const size_t stamp = *m_liveListStamp;
    const int held = m_channels->count();
    try {
        co_await appendLivePage(stamp, held + kPage);
    } catch (const std::exception& e) {
        if (!alive) co_return;
        ZelvLog::w(kTag, u"next page failed: " + QString::fromUtf8(e.what()));
    }
    if (!alive) co_return;
    // Reset after a failure as well, so scrolling further tries the same page again.
    m_loadingMore = false;
    // A page more changes the count alone: the chips, categories and pickers are not read again.
    if (m_liveListStamp == stamp && m_channels->count() > held) Q_EMIT listChanged();
}

QCoro::Task<> TvScreenState::warmLivePages(size_t stamp) {
    const LivenessToken alive = m_scope.token();
    if (m_liveListStamp != stamp || m_liveExhausted) co_return;
    co_await UiClock::instance().timerSource().sleep(std::chrono::milliseconds(kFollowUpMs));
    // The list may have been replaced or completed during the pause, so the test from the start is
    // repeated.
    if (!alive || m_liveListStamp != stamp || m_liveExhausted || !m_library) co_return;
    const int held = m_channels->count();
    co_await appendLivePage(stamp, held + kPage);
    if (!alive) co_return;
    if (m_liveListStamp == stamp && m_channels->count() > held) Q_EMIT listChanged();
}

QCoro::Task<> TvScreenState::enrichForYouLocale(size_t stamp) {
    const LivenessToken alive = m_scope.token();
    co_await UiClock::instance().timerSource().sleep(std::chrono::milliseconds(kFollowUpMs));
    // Repeated after each wait. The stamp ties the shelves to the list on screen, and the home
    // test covers a choice that was changed before a new list is ready.
    const auto holds = [&] { return alive && m_library && m_liveListStamp == stamp && isHomeBrowse(); };
    if (!holds()) co_return;
    QList<ForYouShelf> shelves = co_await m_library->live().shelves().buildForYouLiveShelves(
        {.includeLocaleSamples = true,
         .locale = IptvLocaleHints::contentLocale(),
         .sourceIds = sourceIdsArg()});
    // An empty answer leaves the shelves already shown in place.
    if (!holds() || shelves.isEmpty()) co_return;
    QStringList shelfOfRow;
    QHash<QString, LiveChannelListModel::ShelfHeading> headings;
    QList<MediaItem> channels = uniqueChannels(shelves, &shelfOfRow, &headings);
    m_forYouShelves = std::move(shelves);
    // Read before the rows are replaced, because the view reports a new scroll position while that
    // happens.
    const double offset = m_scrollOffset;
    m_channels->setChannels(std::move(channels), shelfOfRow, std::move(headings));
    Q_EMIT viewChanged();
    Q_EMIT listReplaced(offset);
    prefetchVisibleEpg();
}

// ---- browse target ----

void TvScreenState::markCategorySwitch(const QString& label) {
    // Starts a stopwatch for one switch. logCategoryListReady() logs and resets it, so later
    // rebuilds of the same list are not measured.
    m_categorySwitchWatch.emplace();
    m_categorySwitchWatch->start();
    m_categorySwitchTarget = label;
}

void TvScreenState::logCategoryListReady() {
    if (!m_categorySwitchWatch) return;
    ZelvLog::i(kTag, u"category select \u2192 list ready in " +
                         QString::number(m_categorySwitchWatch->elapsed()) + u"ms from=" + m_liveListOrigin +
                         u" category=" + m_selectedCategoryId.value_or(QStringLiteral("home")) + u" target=" +
                         m_categorySwitchTarget.value_or(QStringLiteral("?")) + u" count=" +
                         QString::number(m_channels->count()));
    m_categorySwitchWatch.reset();
    m_categorySwitchTarget.reset();
}

void TvScreenState::beginLiveListReload(bool clearStaleChannels) {
    m_liveListStamp.reset();
    m_forYouShelves.clear();
    // Marked as complete so that scrolling the old rows asks for no more pages until the new list
    // says otherwise.
    m_liveExhausted = true;
    if (clearStaleChannels) {
        // The raw position goes back to zero together with the rows; keeping it would make the
        // next page start in the middle of the new list.
        m_channels->setChannels({});
        m_dbOffset = 0;
    }
}

void TvScreenState::applyBrowseTarget(const QString& label, std::optional<QString> target, bool locale) {
    markCategorySwitch(label);
    // In database mode the old rows go at once; a list in memory keeps them until the new one is
    // ready.
    beginLiveListReload(liveDbMode());
    m_selectedCategoryId = std::move(target);
    m_localeBrowse = locale;
    // Favourites and recents ignore the category, so a filter left on would hide the target just
    // chosen.
    m_liveFilter = IptvLiveFilter::all;
    refresh();
}

void TvScreenState::chooseChip(const QString& value) {
    if (value == u"For you") return applyBrowseTarget(value, std::nullopt, false);
    if (value == u"In your language") return applyBrowseTarget(value, std::nullopt, true);
    if (value == u"All") return applyBrowseTarget(value, QString(), false);
    // The fixed values are compared before the category names. A category is accepted under its
    // raw or its display name, and an unknown value changes nothing.
    for (const IptvCategory& c : categoriesFor())
        if (c.name() == value || cleanIptvDisplayName(c.name()) == value)
            return applyBrowseTarget(c.name(), c.id(), false);
}

void TvScreenState::openCategory(const QString& id) {
    for (const IptvCategory& c : categoriesFor())
        if (c.id() == id) {
            m_tab = 1;
            applyBrowseTarget(c.name(), c.id(), false);
            return;
        }
}

void TvScreenState::pickCategory(const QString& id) {
    // An empty id stands for all channels, stored as an empty string and not as a missing value,
    // which would mean home.
    if (id.isEmpty()) return applyBrowseTarget(QStringLiteral("All"), QString(), false);
    for (const IptvCategory& c : categoriesFor())
        if (c.id() == id) return applyBrowseTarget(c.name(), c.id(), false);
}

void TvScreenState::openLocaleBrowse() {
    m_tab = 1;
    applyBrowseTarget(QStringLiteral("In your language"), std::nullopt, true);
}

void TvScreenState::setFilter(int filter) {
    // The int is limited to the enum's range before the cast, so 99 becomes hasEpg.
    const auto value = IptvLiveFilter(std::clamp(filter, 0, int(IptvLiveFilter::hasEpg)));
    m_liveFilter = value;
    // fetchLivePage() tests for the language list first and its query knows no catch-up condition,
    // so the list is left when a filter is chosen.
    if (value != IptvLiveFilter::all) m_localeBrowse = false;
    m_liveListStamp.reset();
    refresh();
}

void TvScreenState::setSort(int sort) {
    const auto value = IptvSort(std::clamp(sort, 0, int(IptvSort::catchupFirst)));
    if (value == m_liveSort) return;
    // No stamp needs resetting, since the sort is part of listStamp() and refresh() sees the
    // difference itself.
    m_liveSort = value;
    refresh();
}

void TvScreenState::backToForYou() {
    // The old rows stay until home is ready, because false is passed here.
    beginLiveListReload(false);
    m_liveFilter = IptvLiveFilter::all;
    m_selectedCategoryId.reset();
    m_localeBrowse = false;
    refresh();
}

// ---- scrolling and the guide ----

void TvScreenState::scrolled(double offset, double viewport, double maxExtent, int columns,
                             double rowExtent) {
    // Recorded on each tab, since applyBuilt() and prefetchVisibleEpg() read the last report
    // later.
    m_scrollOffset = offset;
    m_viewport = viewport;
    m_scrollColumns = std::max(1, columns);
    m_rowExtent = rowExtent > 0 ? rowExtent : kRowHeight;
    m_hasScroll = true;
    if (m_tab != 1) return;
    // Guides are asked for once the scrolling pauses, not for each row that passes by.
    m_prefetchDebounce->start(std::chrono::milliseconds(kPrefetchDebounceMs), false);
    if (!m_liveExhausted && offset > maxExtent - kLoadMoreWithinPx) loadMore();
}

void TvScreenState::prefetchVisibleEpg() {
    if (!m_library || m_channels->count() == 0) return;
    const int total = m_channels->count();
    const double offset = m_hasScroll ? m_scrollOffset : 0;
    // Before the first scroll report the top of the list and a height of 800 are assumed, so the
    // first rows get their guides too.
    const double viewport = m_hasScroll && m_viewport > 0 ? m_viewport : 800;
    // Rows of a grid hold several channels each, in reading order.
    const int first = std::clamp(int(std::floor(offset / m_rowExtent)) * m_scrollColumns, 0, total);
    // With rows of 72 px, an offset of 720 and a viewport of 800, first is 10 and end is 22, as
    // 1520 / 72 is rounded up. With three columns that becomes 30 and 66, limited to the number of
    // channels.
    const int end = std::clamp(int(std::ceil((offset + viewport) / m_rowExtent)) * m_scrollColumns, 0, total);
    EpgGuides& guides = m_library->epg().guides();
    QList<MediaItem> collected;
    for (int i = first; i < end && collected.size() < kPrefetchMax; ++i) {
        const MediaItem& c = *m_channels->channelAt(i);
        if (!guides.isEpgEnabledForChannel(c)) continue;
        // Keyed per source: equal stream ids of two sources are two guides. A playlist channel
        // has no stream id; its key is its own id, and its guide comes from the guide database.
        const QString key = EpgGuides::guideKeyFor(c);
        if (guides.epgByChannel().contains(key) || guides.isGuideLoading(c)) continue;
        if (m_epgPrefetchRequested.contains(key)) continue;
        // Marked before the request goes out, so the next pause does not ask again while it runs.
        // Channels beyond kPrefetchMax are not marked and remain for a later pass.
        m_epgPrefetchRequested.insert(key);
        collected.append(c);
    }
    if (!collected.isEmpty()) startTask(fetchGuides(collected), QStringLiteral("guide prefetch"));
}

QCoro::Task<> TvScreenState::fetchGuides(QList<MediaItem> channels) {
    const LivenessToken alive = m_scope.token();
    const QPointer<LibraryProvider> lib = m_library;
    // The error is held back until the keys have been released and then rethrown for startTask()
    // to log. Thrown straight away, it would leave the keys marked, and those guides would not be
    // prefetched again.
    std::exception_ptr error;
    try {
        co_await lib->epg().guides().fetchChannelGuides(channels, kPrefetchConcurrency);
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive || !lib) co_return;
    // What did not arrive may be asked for again.
    for (const MediaItem& c : channels) {
        const QString key = EpgGuides::guideKeyFor(c);
        if (!lib->epg().guides().epgByChannel().contains(key)) m_epgPrefetchRequested.remove(key);
    }
    if (error) std::rethrow_exception(error);
}

// ---- the Categories page's channel fallback ----

std::optional<QString> TvScreenState::fallbackQuery() const {
    const QString trimmed = m_categorySearchText.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

QString TvScreenState::fallbackKeyOf(const std::optional<QString>& query) const {
    // The two parts are kept apart by a line break and the query gets a leading q, so the key for
    // a search ends in "qnews" while the key without one ends at the break.
    return encodeSourceSelection(m_sourceFilterIds) + u'\n' + (query ? u'q' + *query : QString());
}

void TvScreenState::syncChannelFallback(bool force) {
    if (!m_library) return;
    if (!categoryFallbackShown()) {
        if (m_fallback->count() > 0 || m_fallbackLoading || m_fallbackKey || m_fallbackQuery) {
            // Raising the generation makes a page still on its way drop itself when it arrives,
            // after the state has been cleared here.
            ++m_fallbackGeneration;
            m_fallback->setChannels({});
            m_fallbackQuery.reset();
            m_fallbackKey.reset();
            m_fallbackLoading = false;
            m_fallbackExhausted = true;
            m_fallbackAppending = false;
            Q_EMIT viewChanged();
        }
        return;
    }
    const std::optional<QString> query = fallbackQuery();
    const QString key = fallbackKeyOf(query);
    // A running first page for the same key is asked for again.
    if (!force && m_fallbackKey == key && !m_fallbackLoading) return;
    startTask(reloadFallback(query, key), QStringLiteral("channel fallback"));
}

QCoro::Task<> TvScreenState::reloadFallback(std::optional<QString> query, QString key) {
    const LivenessToken alive = m_scope.token();
    // The newest call wins: each start takes a higher number, and a run that finds another one
    // after its wait leaves list and flags to the later run.
    const int generation = ++m_fallbackGeneration;
    ++m_fallbackLoads;
    m_fallback->setChannels({});
    m_fallbackQuery = query;
    m_fallbackKey = key;
    // The state is set before the wait, so the screen shows a pending fallback and not an empty
    // result.
    m_fallbackLoading = true;
    m_fallbackExhausted = false;
    m_fallbackAppending = false;
    Q_EMIT viewChanged();
    QList<MediaItem> page;
    bool failed = false;
    try {
        page = co_await fetchFallbackPage(query, 0);
    } catch (const std::exception& e) {
        failed = true;
        ZelvLog::w(kTag, u"channel fallback failed: " + QString::fromUtf8(e.what()));
    }
    if (!alive || generation != m_fallbackGeneration) co_return;
    m_fallbackLoading = false;
    // A failure counts as the end, so scrolling does not repeat it. The key stays set, and a new
    // attempt comes with another query, another source selection or a forced reload.
    m_fallbackExhausted = failed || page.size() < kPage;
    m_fallback->setChannels(failed ? QList<MediaItem>{} : std::move(page));
    Q_EMIT viewChanged();
    Q_EMIT listReady();
}

QCoro::Task<QList<MediaItem>> TvScreenState::fetchFallbackPage(std::optional<QString> query, int offset) {
    const LivenessToken alive = m_scope.token();
    const QPointer<LibraryProvider> lib = m_library;
    if (!lib) co_return QList<MediaItem>{};
    // The request names no category and no filter: the fallback searches the channels of the
    // selected sources, in the current sort.
    const LivePageRequest request{.limit = kPage,
                                  .offset = offset,
                                  .query = query,
                                  .sort = listingSortOf(m_liveSort),
                                  .sourceIds = sourceIdsArg()};
    // Later pages follow a first one that has already warmed the listings.
    if (offset == 0) {
        co_await lib->live().pages().ensureLiveListingsWarm(sourceIdsArg());
        if (!alive || !lib) co_return QList<MediaItem>{};
    }
    co_return co_await lib->live().pages().pageLiveChannels(request);
}

void TvScreenState::fallbackScrolled(double offset, double maxExtent) {
    if (m_fallbackExhausted || m_fallbackAppending || m_fallbackLoading) return;
    if (offset > maxExtent - kLoadMoreWithinPx) startTask(appendFallback(), QStringLiteral("fallback page"));
}

QCoro::Task<> TvScreenState::appendFallback() {
    if (m_fallbackExhausted || m_fallbackAppending || m_fallbackLoading) co_return;
    const LivenessToken alive = m_scope.token();
    const int generation = m_fallbackGeneration;
    m_fallbackAppending = true;
    QList<MediaItem> page;
    try {
        // The number of rows held serves as the offset, because no rows are filtered out here
        // after reading; the main list needs m_dbOffset for that reason.
        page = co_await fetchFallbackPage(m_fallbackQuery, m_fallback->count());
    } catch (...) {
        // The list stays; the next scroll asks again.
        if (alive) m_fallbackAppending = false;
        throw;
    }
    if (!alive) co_return;
    m_fallbackAppending = false;
    if (generation != m_fallbackGeneration) co_return;
    m_fallbackExhausted = page.size() < kPage;
    m_fallback->appendChannels(std::move(page));
    Q_EMIT viewChanged();
}

void TvScreenState::playFallback(int row) {
    const MediaItem* channel = m_fallback->channelAt(row);
    if (!channel || !m_library) return;
    const MediaNavContext ctx{.library = m_library,
                              .playback = m_playback,
                              .router = RouterPort::current(),
                              .view = m_scope.token()};
    // The channel is passed by value, so the model may replace its rows while the quality prompt
    // is open.
    startTask(openLivePlayback(ctx, *channel), QStringLiteral("play channel"));
}

void TvScreenState::toggleFavoriteFallback(int row) {
    if (const MediaItem* channel = m_fallback->channelAt(row))
        startTask(toggleFavoriteChannel(*channel), QStringLiteral("favourite"));
}

void TvScreenState::startOverFallback(int row) {
    if (const MediaItem* channel = m_fallback->channelAt(row))
        startTask(startOverChannel(*channel), QStringLiteral("start over"));
}

// ---- rows ----

void TvScreenState::play(int row) {
    const MediaItem* channel = m_channels->channelAt(row);
    if (!channel || !m_library) return;
    const MediaNavContext ctx{.library = m_library,
                              .playback = m_playback,
                              .router = RouterPort::current(),
                              .view = m_scope.token()};
    // As in playFallback(), the coroutine gets its own copy of the channel, and the token tells it
    // whether this screen is still there after the prompt.
    startTask(openLivePlayback(ctx, *channel), QStringLiteral("play channel"));
}

void TvScreenState::toggleFavorite(int row) {
    if (const MediaItem* channel = m_channels->channelAt(row))
        startTask(toggleFavoriteChannel(*channel), QStringLiteral("favourite"));
}

QCoro::Task<> TvScreenState::toggleFavoriteChannel(MediaItem channel) {
    const QPointer<LibraryProvider> lib = m_library;
    if (lib) co_await lib->live().pins().toggleFavoriteChannel(channel);
}

void TvScreenState::startOver(int row) {
    if (const MediaItem* channel = m_channels->channelAt(row))
        startTask(startOverChannel(*channel), QStringLiteral("start over"));
}

QCoro::Task<> TvScreenState::startOverChannel(MediaItem channel) {
    const LivenessToken alive = m_scope.token();
    const QPointer<LibraryProvider> lib = m_library;
    if (!lib) co_return;
    // The programme running now by the library's clock is the one to start over. Without one, or
    // without a catch-up item for it, the user is told that it is unavailable.
    const std::optional<EpgProgram> programme = lib->epg().guides().programAt(channel, lib->clock().now());
    std::optional<MediaItem> item;
    if (programme) item = co_await lib->epg().catchup().catchupItemAsync(channel, *programme);
    if (!alive) co_return;
    RouterPort* router = RouterPort::current();
    if (!item || !router) {
        AppMessenger::instance().showMessage(l10n().startOverUnavailable());
        co_return;
    }
    router->push(QStringLiteral("/player"), MediaItemNavigation::extraOf(*item));
}

void TvScreenState::playProgramme(int row, const QVariant& programme) {
    const MediaItem* channel = m_channels->channelAt(row);
    // The programme comes from QML as a variant; a value of another type is ignored.
    if (!channel || !programme.canConvert<EpgProgram>()) return;
    startTask(playCatchupOf(*channel, programme.value<EpgProgram>()), QStringLiteral("play programme"));
}

QCoro::Task<> TvScreenState::playCatchupOf(MediaItem channel, EpgProgram programme) {
    const LivenessToken alive = m_scope.token();
    const QPointer<LibraryProvider> lib = m_library;
    if (!lib) co_return;
    // Shared by the list, the guide groups and the programme sheet. It differs from
    // startOverChannel() in being told the programme, and in the message shown when there is no
    // item.
    const std::optional<MediaItem> item = co_await lib->epg().catchup().catchupItemAsync(channel, programme);
    if (!alive) co_return;
    RouterPort* router = RouterPort::current();
    if (!item || !router) {
        AppMessenger::instance().showMessage(l10n().catchupRequiresArchive());
        co_return;
    }
    router->push(QStringLiteral("/player"), MediaItemNavigation::extraOf(*item));
}

// ---- the guide page's list view ----

void TvScreenState::rebuildGuideGroups() {
    if (!m_library) return;
    // Behind the grid the groups wait: every guide arrival would read every channel's guide.
    if (!m_guideListShown) {
        m_guideGroupsStale = true;
        return;
    }
    m_guideGroupsStale = false;
    LibraryProvider* lib = m_library;
    TvGuideGroupInputs in{
        .catchupOnly = m_guideCatchupOnly,
        .search = m_guideSearch,
        .now = lib->clock().now(),
        .supportsCatchup =
            [lib](const MediaItem& c) { return lib->live().families().liveSupportsCatchup(c); },
        .guideFor = [lib](const MediaItem& c) { return lib->epg().guides().guideFor(c); },
        .titleFor = [lib](const MediaItem& c) { return lib->live().families().officialLiveTitle(c); },
        .catchupDays = [lib](const MediaItem& c) { return lib->live().families().liveFamilyCatchupDays(c); },
        .guideLoading = [lib](const MediaItem& c) { return lib->epg().guides().isGuideLoading(c); },
    };
    // An id that no longer resolves filters nothing.
    if (const std::optional<IptvCategory> c = guideFilterCategory()) in.categoryName = c->name();
    // The callbacks in the inputs use the plain library pointer, while the reminder callback
    // handed to the model holds a QPointer and tests it on each call.
    m_guideGroups->setGroups(TvGuideGroupListModel::buildGroups(m_channels->channels(), in), m_expandedTvgId,
                             in.now,
                             [lib = QPointer<LibraryProvider>(lib)](const MediaItem& c, const EpgProgram& p) {
                                 return lib && lib->epg().reminders().isProgramReminded(c, p);
                             });
    // Catch-up channels that fit no guide group are listed apart. Titles and subtitles are filled
    // in the same loop and must match the channels by position.
    QList<MediaItem> noTvg = TvGuideGroupListModel::noTvgCatchupChannels(m_channels->channels(), in);
    QStringList titles;
    QStringList subtitles;
    for (const MediaItem& c : noTvg) {
        titles.append(lib->live().families().officialLiveTitle(c));
        const QString group = c.group().value_or(QString()).trimmed();
        // A channel in the group News with seven days reads "News · 7d"; without a group the word
        // Catchup takes its place.
        subtitles.append((group.isEmpty() ? QStringLiteral("Catchup") : group) + u" \u00b7 " +
                         QString::number(lib->live().families().liveFamilyCatchupDays(c)) + u'd');
    }
    m_noTvgList->setItems(noTvg);
    m_guideGroups->setNoTvgCatchup(std::move(noTvg), std::move(titles), std::move(subtitles));
}

void TvScreenState::playNoTvgCatchup(int index) {
    const QList<MediaItem>& channels = m_guideGroups->noTvgCatchupItems();
    // The index comes from the view and may be older than the last rebuild, so it is checked
    // against the list as it is now. The other guide actions do the same.
    if (index < 0 || index >= channels.size() || !m_library) return;
    // The channel itself, not its preferred copy.
    const MediaNavContext ctx{.library = m_library,
                              .playback = m_playback,
                              .router = RouterPort::current(),
                              .view = m_scope.token()};
    startTask(openLivePlayback(ctx, channels.at(index)), QStringLiteral("play channel"));
}

void TvScreenState::recordGuideGroup(int row) {
    const QList<TvGuideGroup>& groups = m_guideGroups->groups();
    // Groups without catch-up have nothing to record.
    if (row < 0 || row >= groups.size() || !groups.at(row).anyCatchup || !m_library) return;
    CatchupRecordDialogs::instance().open(m_library, groups.at(row).representative);
}

void TvScreenState::recordNoTvgCatchup(int index) {
    const QList<MediaItem>& channels = m_guideGroups->noTvgCatchupItems();
    if (index < 0 || index >= channels.size() || !m_library) return;
    CatchupRecordDialogs::instance().open(m_library, channels.at(index));
}

void TvScreenState::playActionChannel(int row) {
    // m_noTvgList is filled from the same channels in the same order, so its row number works as
    // an index here.
    playNoTvgCatchup(row);
}

void TvScreenState::startOverActionChannel(int row) {
    const QList<MediaItem>& channels = m_guideGroups->noTvgCatchupItems();
    if (row < 0 || row >= channels.size()) return;
    startTask(startOverChannel(channels.at(row)), QStringLiteral("start over"));
}

void TvScreenState::toggleGuideGroup(const QString& tvgId) {
    // One group is open at a time: toggling the open one closes it, and opening another replaces
    // the id.
    if (m_expandedTvgId == tvgId) {
        m_expandedTvgId.reset();
        rebuildGuideGroups();
        return;
    }
    m_expandedTvgId = tvgId;
    // Shows the group open at once; its guide is fetched afterwards.
    rebuildGuideGroups();
    for (const TvGuideGroup& g : m_guideGroups->groups())
        if (g.tvgId == tvgId && m_library) {
            const QPointer<LibraryProvider> lib = m_library;
            // Copied out of the group, because a rebuild replaces the groups while the fetch is
            // still running.
            const MediaItem representative = g.representative;
            // The block shows its loading bar while the fetch runs, and drops it once it ends
            // (a failed fetch too).
            startTask(
                [](TvScreenState* self, LivenessToken alive, QPointer<LibraryProvider> lib,
                   MediaItem channel) -> QCoro::Task<> {
                    // The coroutine gets what it needs as parameters and not as captures. The
                    // lambda object is a temporary that ends with the statement, while parameters
                    // are kept in the coroutine's own frame.
                    std::exception_ptr failure;
                    try {
                        if (lib) co_await lib->epg().guides().fetchChannelGuide(channel);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (alive) self->rebuildGuideGroups();
                    if (failure) std::rethrow_exception(failure);
                }(this, m_scope.token(), lib, representative),
                QStringLiteral("group guide"));
            rebuildGuideGroups();
            // The rebuild has replaced the groups this loop runs over, so the loop must not take
            // another step.
            break;
        }
}

void TvScreenState::setGuideListShown(bool shown) {
    if (shown == m_guideListShown) return;
    m_guideListShown = shown;
    // Makes up for the rebuilds skipped while the list was hidden; if there were none, the groups
    // are still current.
    if (shown && m_guideGroupsStale) rebuildGuideGroups();
}

void TvScreenState::setGuideCatchupOnly(bool on) {
    if (on == m_guideCatchupOnly) return;
    m_guideCatchupOnly = on;
    rebuildGuideGroups();
    Q_EMIT viewChanged();
}

void TvScreenState::setGuideSearch(const QString& text) {
    if (text == m_guideSearch) return;
    m_guideSearch = text;
    rebuildGuideGroups();
    Q_EMIT viewChanged();
}

void TvScreenState::setGuideCategoryFilter(const QString& id) {
    // An empty id means that no category filter is set.
    const std::optional<QString> next = id.isEmpty() ? std::nullopt : std::optional(id);
    if (next == m_guideCategoryFilterId) return;
    m_guideCategoryFilterId = next;
    rebuildGuideGroups();
    Q_EMIT viewChanged();
}

std::optional<IptvCategory> TvScreenState::guideFilterCategory() const {
    if (!m_guideCategoryFilterId || !m_library) return std::nullopt;
    // The picker lists the scoped categories; their ids are the ones it hands back.
    for (const IptvCategory& c : categoriesFor())
        if (c.id() == *m_guideCategoryFilterId) return c;
    // A category chosen earlier may fall outside the present source selection; searching the
    // library's whole list still finds its name.
    for (const IptvCategory& c : m_library->live().categories().liveCategories())
        if (c.id() == *m_guideCategoryFilterId) return c;
    return std::nullopt;
}

QString TvScreenState::guideCategoryLabel() const {
    if (const std::optional<IptvCategory> c = guideFilterCategory()) return cleanIptvDisplayName(c->name());
    return l10n().allCategories();
}

void TvScreenState::playGuideGroup(int row) {
    const QList<TvGuideGroup>& groups = m_guideGroups->groups();
    if (row < 0 || row >= groups.size() || !m_library) return;
    // The group stands for several copies, so its representative is resolved to the copy to play.
    // playGuideChannel() skips this step, since the user picked one copy there.
    const MediaItem channel = m_library->live().families().resolveLiveChannel(groups.at(row).representative);
    const MediaNavContext ctx{.library = m_library,
                              .playback = m_playback,
                              .router = RouterPort::current(),
                              .view = m_scope.token()};
    startTask(openLivePlayback(ctx, channel), QStringLiteral("play channel"));
}

void TvScreenState::playGuideChannel(int row, int channel) {
    const QList<TvGuideGroup>& groups = m_guideGroups->groups();
    if (row < 0 || row >= groups.size() || !m_library) return;
    const QList<MediaItem>& channels = groups.at(row).channels;
    if (channel < 0 || channel >= channels.size()) return;
    const MediaNavContext ctx{.library = m_library,
                              .playback = m_playback,
                              .router = RouterPort::current(),
                              .view = m_scope.token()};
    startTask(openLivePlayback(ctx, channels.at(channel)), QStringLiteral("play channel"));
}

void TvScreenState::playGuideProgramme(int row, int index) {
    const QList<TvGuideGroup>& groups = m_guideGroups->groups();
    // Both numbers are checked before use, the programme's against the group just found.
    if (row < 0 || row >= groups.size() || index < 0 || index >= groups.at(row).programmes.size()) return;
    startTask(playCatchupOf(groups.at(row).representative, groups.at(row).programmes.at(index)),
              QStringLiteral("play programme"));
}

void TvScreenState::startOverGuideGroup(int row) {
    const QList<TvGuideGroup>& groups = m_guideGroups->groups();
    // A group without a programme to start over is ignored, which also makes the dereference below
    // valid.
    if (row < 0 || row >= groups.size() || !groups.at(row).startOver) return;
    startTask(playCatchupOf(groups.at(row).representative, *groups.at(row).startOver),
              QStringLiteral("start over"));
}

bool TvScreenState::openGuideProgramme(int row, int index) {
    const QList<TvGuideGroup>& groups = m_guideGroups->groups();
    if (row < 0 || row >= groups.size() || index < 0 || index >= groups.at(row).programmes.size())
        return false;
    const QPointer<TvScreenState> self(this);
    // Channel and programme are copied because the sheet may stay open across rebuilds of the
    // groups.
    const MediaItem channel = groups.at(row).representative;
    const EpgProgram programme = groups.at(row).programmes.at(index);
    m_guideSheet->show(
        channel, programme,
        [self, channel] {
            // The sheet's button may be pressed much later, so both the screen and its library are
            // tested then.
            if (!self || !self->m_library) return;
            const MediaNavContext ctx{.library = self->m_library,
                                      .playback = self->m_playback,
                                      .router = RouterPort::current(),
                                      .view = self->m_scope.token()};
            self->startTask(
                openLivePlayback(ctx, self->m_library->live().families().resolveLiveChannel(channel)),
                QStringLiteral("play channel"));
        },
        [self, channel, programme] {
            if (self)
                self->startTask(self->playCatchupOf(channel, programme), QStringLiteral("play programme"));
        });
    return true;
}

// ---- scoped categories ----

void TvScreenState::ensureScopedCategories() {
    if (!m_library) return;
    // Counts appear on the category tiles only, so the other tabs do not ask for them.
    const bool withCounts = m_tab == 0;
    if (m_library->live().categories().liveCategories().isEmpty())
        startTask(m_library->live().ensureXtreamLiveCategoryRows(sourceIdsArg().value_or(QSet<QString>{})),
                  QStringLiteral("live category rows"));
    if (m_scopedStamp != scopedStamp()) {
        startTask(reloadScopedCategories(withCounts), QStringLiteral("scoped categories"));
        // A changed scope needs the names anew, and this load brings the counts along on tab 0, so
        // the test below is not needed.
        return;
    }
    // Counts are asked for once per scoped list (not whenever they are empty, which a load of
    // counts itself goes through), and never while a load runs.
    if (withCounts && m_countsStamp != m_scopedStamp && !m_scopedCategories.isEmpty() && !m_scopedLoading) {
        // A count load that failed is tried again once a minute, not on every rebuild.
        const int64_t now = UiClock::instance().nowMillis();
        // Leaves until kCountRetryMs have passed since the failure. A successful load clears the
        // time, and m_countsStamp then stops further requests for this list.
        if (m_countsFailedAtMs && now - *m_countsFailedAtMs < kCountRetryMs) return;
        startTask(reloadScopedCategories(true), QStringLiteral("group counts"));
    }
}

QCoro::Task<> TvScreenState::reloadScopedCategories(bool withCounts) {
    const LivenessToken alive = m_scope.token();
    // A later call raises the number, and the older run stops at its next test without touching
    // the members.
    const int generation = ++m_scopedGeneration;
    const QStringList selection = m_sourceFilterIds;
    const std::optional<QSet<QString>> ids = sourceIdsArg();
    // Taken before the waits. If the inputs change meanwhile, the stored stamp differs from the
    // new one and ensureScopedCategories() loads again.
    const size_t stamp = scopedStamp();
    m_scopedLoading = true;
    if (withCounts) m_groupCounts.clear();
    const auto current = [&] { return alive && m_library && m_scopedGeneration == generation; };
    const auto matches = [&selection](const IptvCategory& c) {
        return selection.isEmpty() || !c.sourceId() || selection.contains(*c.sourceId());
    };
    const auto finish = [&] {
        if (current() && m_scopedLoading) {
            m_scopedLoading = false;
            computeChips();
            Q_EMIT viewChanged();
        }
    };
    QList<IptvCategory> stored;
    bool namesListed = false;
    try {
        const QStringList names = co_await m_library->live().categories().liveGroupNames(ids);
        if (!current()) co_return;
        const QList<IptvCategory> live = m_library->live().categories().liveCategories();
        QHash<QString, IptvCategory> byName;
        for (const IptvCategory& c : live)
            byName.insert(c.name(), c);
        QList<IptvCategory> list;
        QSet<QString> listed;
        for (const QString& name : names) {
            const auto it = byName.constFind(name);
            // A stored name without a matching category still becomes one, with the name as its
            // id. The names News and Sport with a known News give the known entry and a new one
            // called Sport.
            list.append(
                it != byName.constEnd() ? *it : IptvCategory(IptvCategory::Fields{.id = name, .name = name}));
            listed.insert(name);
        }
        for (const IptvCategory& c : live)
            if (matches(c)) stored.append(c);
        if (list.isEmpty()) {
            list = stored;
            for (const IptvCategory& c : list)
                listed.insert(c.name());
        }
        if (selection.isEmpty() || list.isEmpty()) {
            // Without a source selection missing categories are added only when the stored set is
            // larger. Names News and Sport against stored News, Kids and Movies: 2 is less than 3,
            // so Kids and Movies are appended.
            if (list.size() < stored.size())
                for (const IptvCategory& c : stored)
                    if (!listed.contains(c.name())) {
                        list.append(c);
                        listed.insert(c.name());
                    }
        } else {
            for (const IptvCategory& c : live)
                if (matches(c) && c.sourceId() && !listed.contains(c.name())) {
                    list.append(c);
                    listed.insert(c.name());
                }
        }
        m_scopedCategories = list;
        // Has to be stored before refresh() below, which calls ensureScopedCategories() and would
        // otherwise start the same load again.
        m_scopedStamp = stamp;
        namesListed = true;
        // The counts still to come keep the load running, so that the rebuild below starts no
        // second one.
        m_scopedLoading = withCounts;
        if (!selection.isEmpty() && list.isEmpty()) {
            // Selected sources without any group switch to all channels, so their channels can
            // still be reached.
            m_selectedCategoryId = QString();
            m_liveListStamp.reset();
        } else if (m_selectedCategoryId && !m_selectedCategoryId->isEmpty() &&
                   std::none_of(list.begin(), list.end(),
                                [&](const IptvCategory& c) { return c.id() == *m_selectedCategoryId; })) {
            // The selected category is no longer in the list, so the screen goes back to home
            // instead of querying a group that is gone.
            m_selectedCategoryId.reset();
            m_liveListStamp.reset();
        }
        refresh();
        if (withCounts) {
            const QList<LiveGroupCount> counts = co_await m_library->live().categories().liveGroupCounts(ids);
            if (!current()) co_return;
            m_groupCounts.clear();
            for (const LiveGroupCount& c : counts)
                m_groupCounts.insert(c.name, c.count);
            m_countsFailedAtMs.reset();
            // Records the list these counts belong to, so a later list asks for its own.
            m_countsStamp = stamp;
        }
    } catch (const std::exception& e) {
        if (!current()) co_return;
        ZelvLog::w(kTag, u"scoped categories failed: " + QString::fromUtf8(e.what()));
        // Only the counts failed: the groups listed stay; without them the stored ones show.
        if (!namesListed) m_scopedCategories = stored;
        if (withCounts) {
            m_groupCounts.clear();
            m_countsFailedAtMs = UiClock::instance().nowMillis();
        }
        // Stored after a failure too; otherwise each refresh() would repeat the failing load until
        // the inputs changed.
        m_scopedStamp = stamp;
    }
    // Does something only while the loading flag is still set: without counts it was cleared
    // earlier, and refresh() has already told the view.
    finish();
}

// ---- the source filter ----

QCoro::Task<> TvScreenState::restoreSourceFilter() {
    const LivenessToken alive = m_scope.token();
    const std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
    if (!alive || !store) co_return;
    const QStringList ids = decodeSourceSelection(store->getString(kSourceFilterKey));
    // Nothing stored leaves the screen as it is and saves a reload.
    if (ids.isEmpty()) co_return;
    m_sourceFilterIds = ids;
    m_liveListStamp.reset();
    refresh();
}

QCoro::Task<> TvScreenState::persistSourceFilter() {
    // Encoded before the wait, so the value written is the selection at the time of the call.
    const QString value = encodeSourceSelection(m_sourceFilterIds);
    const std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
    if (store) co_await store->setString(kSourceFilterKey, value);
}

void TvScreenState::pickSources(const QStringList& ids) {
    if (!m_library) return;
    // The present selection is passed in here just as sourceChoices() does, so each id the picker
    // offers is accepted again.
    QSet<QString> pickable;
    for (const IptvSource& s :
         tvPickerSources(false, m_library->sources().parentalVisibleSources(), m_sourceFilterIds))
        pickable.insert(s.id());
    const QStringList selection = normalizeSourceSelection(ids, pickable);
    // Compared by stamp, so picking the same sources again neither reloads the list nor writes the
    // preference.
    if (sourceSelectionStamp(selection) == sourceSelectionStamp(m_sourceFilterIds)) return;
    beginLiveListReload(liveDbMode());
    m_sourceFilterIds = selection;
    // Chosen sources open on all their channels, marked by the empty string; clearing the
    // selection goes back to home.
    m_selectedCategoryId = selection.isEmpty() ? std::nullopt : std::optional<QString>(QString());
    m_localeBrowse = false;
    m_liveFilter = IptvLiveFilter::all;
    startTask(persistSourceFilter(), QStringLiteral("save source filter"));
    refresh();
}

void TvScreenState::toggleFavoriteCategory(const QString& id) {
    if (!m_library) return;
    // The category is looked up by id in the present scope, so an id from an older list does
    // nothing.
    for (const IptvCategory& c : categoriesFor())
        if (c.id() == id) {
            startTask(toggleLiveCategoryPinned(m_library, c), QStringLiteral("favourite category"));
            return;
        }
}

QVariantMap TvScreenState::categoryActions(const QString& id) const {
    if (!m_library) return {};
    for (const IptvCategory& c : categoriesFor())
        if (c.id() == id) return liveCategoryActionFacts(*m_library, c, c.id());
    return {};
}

void TvScreenState::toggleHiddenCategory(const QString& id) {
    // Without a parental lock there is no list of hidden categories to change.
    if (!m_library || !m_library->sources().parentalLock) return;
    for (const IptvCategory& c : categoriesFor())
        if (c.id() == id) {
            startTask(toggleLiveCategoryHidden(m_library, c), QStringLiteral("hide category"));
            return;
        }
}

} // namespace zelv
