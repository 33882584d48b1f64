#pragma once

// The live tab ("/tv"): which channels its Channels and Guide pages list for the browse target
// (For you, All, a category, in your language), the filter, the sort, the search text and the
// source filter; from the live database 80 at a time while the user scrolls, or from memory; the
// scoped categories and their counts for the chips, the picker and the Categories page; the
// guide prefetch of the rows on screen. Results are applied only while the list stamp of their
// inputs still holds, so a late answer never lands in a newer list.

#include "foundation/async/task_scope.h"
#include "models/epg_program.h"
#include "models/for_you_shelf.h"
#include "models/iptv_category.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>

namespace zelv {

class LibraryProvider;
class LiveChannelListModel;
class LoopTimer;
class PlaybackProvider;
class EpgProgramSheetState;
class TvGuideGroupListModel;
class MediaItemListModel;

enum class IptvLiveFilter { all, favorites, recents, catchup, hasEpg };
enum class IptvSort { playlist, nameAsc, categoryAsc, catchupFirst };

class TvScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_MOC_INCLUDE("ui/models/live_channel_list_model.h")
    Q_MOC_INCLUDE("ui/models/tv_guide_group_list_model.h")
    Q_MOC_INCLUDE("ui/models/media_item_list_model.h")
    Q_MOC_INCLUDE("ui/widgets/epg_program_sheet_state.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    // The tab is the visible branch and its route the current one; hidden, it does no work.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY viewChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(
        QString categorySearchText READ categorySearchText WRITE setCategorySearchText NOTIFY viewChanged)
    Q_PROPERTY(zelv::LiveChannelListModel* channels READ channels CONSTANT)
    Q_PROPERTY(zelv::TvGuideGroupListModel* guideGroups READ guideGroups CONSTANT)
    // The guide page's catch-up tiles of channels without a guide id, as rows an actions menu reads.
    Q_PROPERTY(zelv::MediaItemListModel* noTvgCatchupList READ noTvgCatchupList CONSTANT)
    // The guide page's list view: its search text and filters.
    Q_PROPERTY(bool guideCatchupOnly READ guideCatchupOnly NOTIFY viewChanged)
    Q_PROPERTY(QString guideSearch READ guideSearch NOTIFY viewChanged)
    Q_PROPERTY(QString guideCategoryFilterId READ guideCategoryFilterId NOTIFY viewChanged)
    // The filter category's display name, or "All categories" when none resolves.
    Q_PROPERTY(QString guideCategoryLabel READ guideCategoryLabel NOTIFY viewChanged)
    Q_PROPERTY(bool guideFiltersActive READ guideFiltersActive NOTIFY viewChanged)
    // The programme sheet the guide page's list view opens.
    Q_PROPERTY(zelv::EpgProgramSheetState* guideSheet READ guideSheet CONSTANT)
    Q_PROPERTY(QStringList chipValues READ chipValues NOTIFY viewChanged)
    Q_PROPERTY(QStringList chipLabels READ chipLabels NOTIFY viewChanged)
    Q_PROPERTY(QString chipSelected READ chipSelected NOTIFY viewChanged)
    Q_PROPERTY(bool showChips READ showChips NOTIFY viewChanged)
    Q_PROPERTY(int liveFilter READ liveFilterIndex NOTIFY viewChanged)
    Q_PROPERTY(int liveSort READ liveSortIndex NOTIFY viewChanged)
    Q_PROPERTY(QStringList filterLabels READ filterLabels NOTIFY viewChanged)
    Q_PROPERTY(QStringList sortLabels READ sortLabels NOTIFY viewChanged)
    Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY viewChanged)
    Q_PROPERTY(QString targetLabel READ targetLabel NOTIFY viewChanged)
    Q_PROPERTY(bool canGoBackToForYou READ canGoBackToForYou NOTIFY viewChanged)
    Q_PROPERTY(bool filtersActive READ filtersActive NOTIFY viewChanged)
    Q_PROPERTY(bool showShelves READ showShelves NOTIFY viewChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY viewChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY viewChanged)
    Q_PROPERTY(QString countLabel READ countLabel NOTIFY listChanged)
    Q_PROPERTY(QString syncStatus READ syncStatus NOTIFY syncStatusChanged)
    // The sorted categories: {id, name, label, count (-1: unknown), favorite, selected}.
    Q_PROPERTY(QVariantList categories READ categories NOTIFY categoriesChanged)
    // The Categories page's grid after its search text.
    Q_PROPERTY(QVariantList filteredCategories READ filteredCategories NOTIFY categoriesChanged)
    Q_PROPERTY(QString categoriesSummary READ categoriesSummary NOTIFY viewChanged)
    Q_PROPERTY(bool categoriesLoading READ categoriesLoading NOTIFY viewChanged)
    // With no categories, or a search text that matches none, the Categories page lists the
    // matching channels instead of the grid.
    Q_PROPERTY(bool categoryFallbackShown READ categoryFallbackShown NOTIFY viewChanged)
    Q_PROPERTY(zelv::LiveChannelListModel* fallbackChannels READ fallbackChannels CONSTANT)
    // The fallback's first page is still to come (its spinner shows).
    Q_PROPERTY(bool fallbackPending READ fallbackPending NOTIFY viewChanged)
    Q_PROPERTY(QString categoriesCounter READ categoriesCounter NOTIFY viewChanged)
    Q_PROPERTY(QString categoriesHint READ categoriesHint NOTIFY viewChanged)
    Q_PROPERTY(QString categoriesEmptyMessage READ categoriesEmptyMessage NOTIFY viewChanged)
    Q_PROPERTY(bool showSourceChip READ showSourceChip NOTIFY viewChanged)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY viewChanged)
    // The colour of the one filtered source ("#RRGGBB"); "" with no filter, several sources or
    // a source without a colour.
    Q_PROPERTY(QString sourceChipColor READ sourceChipColor NOTIFY viewChanged)
    // The pickable sources: {id, name, selected}.
    Q_PROPERTY(QVariantList sourceChoices READ sourceChoices NOTIFY viewChanged)

public:
    static constexpr int kPage = 80;
    static constexpr int kChips = 14;
    static constexpr int kLoadMoreWithinPx = 900;
    static constexpr int kRowHeight = 72;
    static constexpr int kPrefetchMax = 12;
    static constexpr int kPrefetchConcurrency = 6;
    static constexpr int kSearchDebounceMs = 140;
    static constexpr int kPrefetchDebounceMs = 80;
    static constexpr int kFollowUpMs = 120;
    static constexpr int64_t kCountRetryMs = 60000;
    static inline const QString kSourceFilterKey = QStringLiteral("tv.sourceFilterIds");

    explicit TvScreenState(QObject* parent = nullptr);
    ~TvScreenState() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);
    bool active() const { return m_active; }
    void setActive(bool active);
    int tabIndex() const { return m_tab; }
    void setTabIndex(int index);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    QString categorySearchText() const { return m_categorySearchText; }
    void setCategorySearchText(const QString& text);

    LiveChannelListModel* channels() const { return m_channels.get(); }
    TvGuideGroupListModel* guideGroups() const { return m_guideGroups.get(); }
    MediaItemListModel* noTvgCatchupList() const { return m_noTvgList.get(); }
    EpgProgramSheetState* guideSheet() const { return m_guideSheet.get(); }
    bool guideCatchupOnly() const { return m_guideCatchupOnly; }
    QString guideSearch() const { return m_guideSearch; }
    QString guideCategoryFilterId() const { return m_guideCategoryFilterId.value_or(QString()); }
    QString guideCategoryLabel() const;
    bool guideFiltersActive() const { return !m_guideCatchupOnly || m_guideCategoryFilterId.has_value(); }
    QStringList chipValues() const { return m_chipValues; }
    QStringList chipLabels() const;
    QString chipSelected() const;
    bool showChips() const { return m_liveFilter == IptvLiveFilter::all; }
    int liveFilterIndex() const { return int(m_liveFilter); }
    int liveSortIndex() const { return int(m_liveSort); }
    QStringList filterLabels() const;
    QStringList sortLabels() const;
    QString sortLabel() const;
    QString targetLabel() const;
    bool canGoBackToForYou() const;
    bool filtersActive() const;
    bool showShelves() const;
    bool loading() const;
    bool busy() const;
    QString emptyMessage() const;
    QString countLabel() const;
    QString syncStatus() const;
    QVariantList categories() const;
    QVariantList filteredCategories() const;
    QString categoriesSummary() const;
    bool categoriesLoading() const;
    bool categoryFallbackShown() const;
    LiveChannelListModel* fallbackChannels() const { return m_fallback.get(); }
    bool fallbackPending() const;
    QString categoriesCounter() const;
    QString categoriesHint() const;
    QString categoriesEmptyMessage() const;
    bool showSourceChip() const;
    QString sourceLabel() const;
    QString sourceChipColor() const;
    QVariantList sourceChoices() const;

    // ---- what the page does ----
    Q_INVOKABLE void chooseChip(const QString& value);
    // From the Categories page: the category on the Channels page.
    Q_INVOKABLE void openCategory(const QString& id);
    // From the category picker ("" for All): the page stays.
    Q_INVOKABLE void pickCategory(const QString& id);
    Q_INVOKABLE void openLocaleBrowse();
    Q_INVOKABLE void setFilter(int filter);
    Q_INVOKABLE void setSort(int sort);
    Q_INVOKABLE void backToForYou();
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void toggleFavoriteCategory(const QString& id);
    // The actions sheet of a category: {id, title, pinned, canHide (a parental lock exists),
    // hidden, hideHelp}; empty for an id not listed.
    Q_INVOKABLE QVariantMap categoryActions(const QString& id) const;
    // Hides or shows the category through the parental lock, then confirms it in a message.
    Q_INVOKABLE void toggleHiddenCategory(const QString& id);
    Q_INVOKABLE void pickSources(const QStringList& ids);
    // The Categories page's channel fallback: its scroll, and its rows' actions.
    Q_INVOKABLE void fallbackScrolled(double offset, double maxExtent);
    Q_INVOKABLE void playFallback(int row);
    Q_INVOKABLE void toggleFavoriteFallback(int row);
    Q_INVOKABLE void startOverFallback(int row);
    // The Channels page's scroll: offset, viewport and the end of the content in pixels, and the
    // list's layout (columns of rows, each rowExtent pixels from the next).
    Q_INVOKABLE void scrolled(double offset, double viewport, double maxExtent, int columns = 1,
                              double rowExtent = kRowHeight);
    Q_INVOKABLE void loadMore();
    // Pushes a page over the tab (search, sources, sports).
    Q_INVOKABLE void navigate(const QString& location);
    Q_INVOKABLE void play(int row);
    Q_INVOKABLE void toggleFavorite(int row);
    Q_INVOKABLE void startOver(int row);
    // The guide grid's programme of the row: its catch-up (or start over) on the player.
    Q_INVOKABLE void playProgramme(int row, const QVariant& programme);
    // The guide page's list view.
    Q_INVOKABLE void toggleGuideGroup(const QString& tvgId);
    Q_INVOKABLE void setGuideCatchupOnly(bool on);
    Q_INVOKABLE void setGuideSearch(const QString& text);
    // "" lists every category.
    Q_INVOKABLE void setGuideCategoryFilter(const QString& id);
    Q_INVOKABLE void playGuideGroup(int row);
    // A chip of a group of several channels: that channel itself.
    Q_INVOKABLE void playGuideChannel(int row, int channel);
    // A catch-up tile of a channel without a guide id.
    Q_INVOKABLE void playNoTvgCatchup(int index);
    // The record dialog of a group's representative, or of a catch-up tile's channel.
    Q_INVOKABLE void recordGuideGroup(int row);
    Q_INVOKABLE void recordNoTvgCatchup(int index);
    // A catch-up tile's actions menu hands its play and start-over back here (row = tile index):
    // the channel itself plays, without resolving its preferred copy.
    Q_INVOKABLE void playActionChannel(int row);
    Q_INVOKABLE void startOverActionChannel(int row);
    // A group's programme (by its index in the group's programmes): from the archive, or from
    // its start while it airs; opened in the programme sheet.
    Q_INVOKABLE void playGuideProgramme(int row, int index);
    Q_INVOKABLE void startOverGuideGroup(int row);
    // True when the sheet was filled (the page then shows it).
    Q_INVOKABLE bool openGuideProgramme(int row, int index);
    // The guide page shows its list view (not the grid): only then are its groups kept current.
    Q_INVOKABLE void setGuideListShown(bool shown);

    // ---- for tests and logs ----
    const QList<MediaItem>& liveChannels() const;
    const QString& listOrigin() const { return m_liveListOrigin; }
    bool liveExhausted() const { return m_liveExhausted; }
    bool filterRunning() const { return m_filterRunning; }
    bool loadingMore() const { return m_loadingMore; }
    bool scopedLoading() const { return m_scopedLoading; }
    bool listCurrent() const;
    int filterRuns() const { return m_filterRuns; }
    const QSet<QString>& epgPrefetchRequested() const { return m_epgPrefetchRequested; }
    const QList<IptvCategory>& scopedCategories() const { return m_scopedCategories; }
    const QHash<QString, int64_t>& groupCounts() const { return m_groupCounts; }
    const std::optional<QString>& selectedCategoryId() const { return m_selectedCategoryId; }
    bool localeBrowse() const { return m_localeBrowse; }
    const QStringList& sourceFilterIds() const { return m_sourceFilterIds; }
    bool fallbackExhausted() const { return m_fallbackExhausted; }
    bool fallbackLoading() const { return m_fallbackLoading; }
    int fallbackLoads() const { return m_fallbackLoads; }
    // Rebuilds now (what a frame does after a change): stamps, scoped categories, the view.
    void refresh();
    // The rows of the Channels page as the scroll reported them, asked for their guide.
    void prefetchVisibleEpg();

Q_SIGNALS:
    void libraryChanged();
    void playbackChanged();
    void activeChanged();
    void searchTextChanged();
    void viewChanged();
    // The categories or the grid's share of them differ from what was last told: a view
    // change that leaves them as they were tells nothing, so the pages' lists and pickers
    // (hundreds of groups) are not read and remade on every tick of the list.
    void categoriesChanged();
    // Rows were appended: only what counts them changes (every viewChanged brings one too).
    void listChanged();
    // A list the page shows is ready (tests wait for it).
    void listReady();
    // The line under the header: what QML shows is what syncStatus() returns.
    void syncStatusChanged();
    // The rows were replaced by a list built anew; the view shows it scrolled by offset pixels:
    // where it was for a reload of the same list, 0 (its first row) for a list of other channels.
    void listReplaced(double offset);

private:
    struct Built;
    struct Page;
    bool isHomeBrowse() const;
    bool listDependsOnPins() const;
    bool liveDbMode() const;
    std::optional<QSet<QString>> sourceIdsArg() const;
    size_t listStamp() const;
    // What the list holds (category, filter, sort, search, sources), not how current it is.
    size_t listIdentity() const;
    size_t scopedStamp() const;
    QList<IptvCategory> categoriesFor() const;
    QList<IptvCategory> categoriesSorted() const;
    std::optional<QString> groupName() const;
    // The guide list's filter category while its id resolves.
    std::optional<IptvCategory> guideFilterCategory() const;
    void computeChips();

    void scheduleFilter(bool immediate = false);
    QCoro::Task<> runLiveFilter();
    QCoro::Task<std::optional<Built>> buildList(size_t stamp);
    QCoro::Task<QList<MediaItem>> fetchLivePage(size_t stamp, int limit, int offset);
    QCoro::Task<Page> fetchPage(size_t stamp, int need, int rawOffset);
    QCoro::Task<> appendLivePage(size_t stamp, int targetCount);
    QCoro::Task<> loadMoreLive();
    QCoro::Task<> warmLivePages(size_t stamp);
    QCoro::Task<> enrichForYouLocale(size_t stamp);
    QList<MediaItem> sourceFiltered(const QList<MediaItem>& items) const;
    void applyBuilt(Built built, size_t stamp);
    void beginLiveListReload(bool clearStaleChannels);
    void applyBrowseTarget(const QString& label, std::optional<QString> target, bool locale);
    void markCategorySwitch(const QString& label);
    void logCategoryListReady();
    void onSearchDebounced();
    void onLibraryChanged();

    void ensureScopedCategories();
    QCoro::Task<> reloadScopedCategories(bool withCounts);
    QCoro::Task<> restoreSourceFilter();
    QCoro::Task<> persistSourceFilter();
    QCoro::Task<> fetchGuides(QList<MediaItem> channels);
    QCoro::Task<> startOverChannel(MediaItem channel);
    QCoro::Task<> playCatchupOf(MediaItem channel, EpgProgram programme);
    QCoro::Task<> toggleFavoriteChannel(MediaItem channel);
    void rebuildGuideGroups();
    // The lists of the hidden pages hold their refreshes until their page shows.
    void holdHiddenLists();
    size_t rowsStamp() const;
    void startTask(QCoro::Task<> task, const QString& what);
    std::optional<QString> fallbackQuery() const;
    QString fallbackKeyOf(const std::optional<QString>& query) const;
    void syncChannelFallback(bool force);
    QCoro::Task<> reloadFallback(std::optional<QString> query, QString key);
    QCoro::Task<> appendFallback();
    QCoro::Task<QList<MediaItem>> fetchFallbackPage(std::optional<QString> query, int offset);

    QPointer<LibraryProvider> m_library;
    QPointer<PlaybackProvider> m_playback;
    QList<QMetaObject::Connection> m_connections;
    std::unique_ptr<LiveChannelListModel> m_channels;
    std::unique_ptr<TvGuideGroupListModel> m_guideGroups;
    std::unique_ptr<MediaItemListModel> m_noTvgList;
    std::unique_ptr<EpgProgramSheetState> m_guideSheet;
    std::unique_ptr<LoopTimer> m_searchDebounce;
    std::unique_ptr<LoopTimer> m_prefetchDebounce;
    bool m_active = false;
    int m_tab = 1;
    QString m_searchText;
    // The text the list searches: the typed one once its debounce ends, so that a library change
    // while typing never searches what is typed so far.
    QString m_appliedSearchText;
    QString m_categorySearchText;

    QList<ForYouShelf> m_forYouShelves;
    std::optional<size_t> m_liveListStamp;
    // listIdentity of the list the rows hold.
    std::optional<size_t> m_shownIdentity;
    bool m_filterScheduled = false;
    bool m_filterRunning = false;
    int m_filterRuns = 0;
    QSet<QString> m_epgPrefetchRequested;
    bool m_liveExhausted = true;
    bool m_loadingMore = false;
    // Database rows behind the list (more than held when the guide filter drops rows).
    int m_dbOffset = 0;
    std::optional<QElapsedTimer> m_categorySwitchWatch;
    std::optional<QString> m_categorySwitchTarget;
    QString m_liveListOrigin = QStringLiteral("sqlite");
    IptvLiveFilter m_liveFilter = IptvLiveFilter::all;
    IptvSort m_liveSort = IptvSort::playlist;
    std::optional<QString> m_selectedCategoryId;
    bool m_localeBrowse = false;
    QStringList m_sourceFilterIds;
    QList<IptvCategory> m_scopedCategories;
    QHash<QString, int64_t> m_groupCounts;
    std::optional<size_t> m_scopedStamp;
    bool m_scopedLoading = false;
    int m_scopedGeneration = 0;
    std::optional<int64_t> m_countsFailedAtMs;
    // The scoped stamp the counts in m_groupCounts were loaded for.
    std::optional<size_t> m_countsStamp;
    QStringList m_chipValues;
    size_t m_rowsStamp = 0;
    double m_scrollOffset = 0;
    double m_viewport = 0;
    int m_scrollColumns = 1;
    double m_rowExtent = kRowHeight;
    bool m_hasScroll = false;
    // The guide page's list view.
    bool m_guideCatchupOnly = true;
    QString m_guideSearch;
    std::optional<QString> m_guideCategoryFilterId;
    std::optional<QString> m_expandedTvgId;
    bool m_guideListShown = true;
    bool m_guideGroupsStale = false;
    mutable std::optional<QVariantList> m_categoriesView;
    // The lists as last told by categoriesChanged.
    QVariantList m_categoriesTold;
    QString m_syncStatusTold;
    void tellSyncStatus();
    QVariantList m_filteredCategoriesTold;
    // The Categories page's channel fallback. A load whose generation is no longer current
    // drops its result, so a newer search or scope always wins.
    std::unique_ptr<LiveChannelListModel> m_fallback;
    std::unique_ptr<LoopTimer> m_categorySearchDebounce;
    std::optional<QString> m_fallbackQuery;
    // The source scope and query the list was loaded for.
    std::optional<QString> m_fallbackKey;
    bool m_fallbackLoading = false;
    bool m_fallbackExhausted = true;
    bool m_fallbackAppending = false;
    int m_fallbackGeneration = 0;
    int m_fallbackLoads = 0;
    // What the fallback last saw of its inputs: the scope, the number of categories, loading.
    std::optional<std::tuple<QString, qsizetype, bool>> m_fallbackInputs;
    TaskScope m_scope;
};

} // namespace zelv
