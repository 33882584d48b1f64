#pragma once

// The catalogue tab's state: the kind (films or series), shelves or the category grid, the
// device-wide source filter, the shared browse options, favourite categories first, and the
// category filter (160 ms after the last keystroke). The page is rebuilt only when a stamp of
// what it shows moved, at once when its data changed, else after the frame and once scrolling
// stopped; a hidden or covered tab keeps its page. Shelf samples come from an LRU cache (48
// entries cut back to 24), are revalidated when the catalogue moved, and empty shelves near the
// scroll position are warmed a few categories at a time.

#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "ingest/rules/iptv_locale_hints.h"
#include "models/catalog_browse_prefs.h"
#include "models/iptv_category.h"
#include "models/iptv_category_kind.h"
#include "models/media_item.h"
#include "ui/models/catalog_shelves_model.h"
#include "ui/models/media_item_list_model.h"
#include "ui/screens/shell/branch_tab_state.h"
#include "ui/widgets/catalog_browse_controls.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <chrono>
#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;
class RouterPort;

class CatalogScreenState : public zelv::BranchTabState {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    // The tab shows and no page covers it (the screen keeps its page otherwise).
    Q_PROPERTY(bool scrolling READ scrolling WRITE setScrolling NOTIFY inputsChanged)
    // The page's scroll offset and a shelf's estimated height (the warm passes).
    Q_PROPERTY(double scrollOffset READ scrollOffset WRITE setScrollOffset NOTIFY inputsChanged)
    Q_PROPERTY(double shelfHeight READ shelfHeight WRITE setShelfHeight NOTIFY inputsChanged)
    // 0: films, 1: series.
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY pageChanged)
    Q_PROPERTY(bool categoryMode READ categoryMode NOTIFY pageChanged)
    Q_PROPERTY(QString categoryFilter READ categoryFilterInput NOTIFY inputsChanged)
    // "loading", "empty", "content".
    Q_PROPERTY(QString pageState READ pageState NOTIFY pageChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY pageChanged)
    Q_PROPERTY(QString categoryHeader READ categoryHeader NOTIFY pageChanged)
    Q_PROPERTY(bool sourceChipShown READ sourceChipShown NOTIFY pageChanged)
    Q_PROPERTY(QString sourceChipLabel READ sourceChipLabel NOTIFY pageChanged)
    Q_PROPERTY(bool sourceChipActive READ sourceChipActive NOTIFY pageChanged)
    Q_PROPERTY(QString sourceChipColor READ sourceChipColor NOTIFY pageChanged)
    // [{id, name, color, selected}] of the picker.
    Q_PROPERTY(QVariantList sourceChoices READ sourceChoices NOTIFY pageChanged)
    Q_PROPERTY(zelv::CatalogShelvesModel* shelves READ shelves CONSTANT)
    Q_PROPERTY(zelv::MediaItemListModel* trending READ trending CONSTANT)
    Q_PROPERTY(zelv::MediaItemListModel* popular READ popular CONSTANT)
    // Discovery ran with a TMDB key and neither shelf has a title of the catalogue.
    Q_PROPERTY(bool discoveryEmpty READ discoveryEmpty NOTIFY pageChanged)
    Q_PROPERTY(zelv::CatalogBrowseControls* browse READ browse CONSTANT)

public:
    static inline const QString kSourceFilterKey = QStringLiteral("catalog.sourceFilterIds");
    static constexpr std::chrono::milliseconds kFilterDebounce{160};
    static constexpr int kSampleSize = 14;
    static constexpr int kDiscoverySize = 18;
    static constexpr int kCacheHigh = 48;
    static constexpr int kCacheKeep = 24;
    static constexpr int kWarmWindow = 5;
    static constexpr int kWarmJobsPerPass = 3;

    explicit CatalogScreenState(QObject* parent = nullptr);
    ~CatalogScreenState() override;

    bool scrolling() const { return m_scrolling; }
    void setScrolling(bool scrolling);
    double scrollOffset() const { return m_scrollOffset; }
    void setScrollOffset(double offset);
    double shelfHeight() const { return m_shelfHeight; }
    void setShelfHeight(double height);

    int tab() const { return m_kind == IptvCategoryKind::series ? 1 : 0; }
    void setTab(int tab);
    bool categoryMode() const { return m_categoryMode; }
    const QString& categoryFilterInput() const { return m_filterInput; }
    QString pageState() const { return m_pageState; }
    QString emptyText() const;
    QString categoryHeader() const;
    bool sourceChipShown() const;
    QString sourceChipLabel() const;
    bool sourceChipActive() const { return !effectiveSourceKeys().isEmpty(); }
    QString sourceChipColor() const;
    QVariantList sourceChoices() const;
    CatalogShelvesModel* shelves() const { return m_shelves.get(); }
    MediaItemListModel* trending() const { return m_trending.get(); }
    bool discoveryEmpty() const { return m_discoveryEmpty; }
    MediaItemListModel* popular() const { return m_popular.get(); }
    CatalogBrowseControls* browse() const { return m_browse.get(); }

    Q_INVOKABLE void toggleMode();
    // Every change of the filter field; the grid follows 160 ms after the last one.
    Q_INVOKABLE void setCategoryFilter(const QString& text);
    Q_INVOKABLE void openCategory(int row);
    Q_INVOKABLE void toggleFavorite(int row);
    // A tile of a category shelf; row -1 with a discovery shelf's kind ("trending", "popular").
    Q_INVOKABLE void openShelfItem(int shelfRow, int itemRow);
    Q_INVOKABLE void openDiscoveryItem(const QString& shelf, int itemRow);
    // The picker's choice (in any order); an equal set changes nothing.
    Q_INVOKABLE void pickSources(const QStringList& ids);
    Q_INVOKABLE void openFilters();

    // ---- for the tests and the bench ----
    QStringList effectiveSourceKeys() const;
    const QStringList& sourceFilterIds() const { return m_sourceFilterIds; }
    QList<IptvCategory> categories() const;
    QList<IptvCategory> filteredCategories() const;
    QList<MediaItem> sampleFor(const IptvCategory& category);
    int sampleCacheSize() const { return int(m_sampleOrder.size()); }
    bool sampleCached(const QString& key) const { return m_sampleCache.contains(key); }
    QString sampleKey(const IptvCategory& category) const;
    int pageBuilds() const { return m_pageBuilds; }
    int warmJobsStartedInLastPass() const { return m_lastPassJobs; }
    int warmPasses() const { return m_warmPasses; }
    bool hydratePending() const { return m_hydratePending; }
    const QSet<QString>& warmingIds() const { return m_warmingIds; }
    // Runs one warm pass now (the screen queues them after builds and scrolls).
    void warmEmptyShelves();
    // The revalidation of one cached sample (what a cache hit of a stale sample starts).
    QCoro::Task<> revalidateShelf(IptvCategory category, QString key, std::optional<QSet<QString>> keys);
    // Whether two samples show the same ids in the same order.
    static bool sameShelfIds(const QList<MediaItem>& a, const QList<MediaItem>& b);
    // The last state line logged.
    const QString& lastUiLogLine() const { return m_lastUiLogLine; }

Q_SIGNALS:
    void pageChanged();
    // The browse sheet is asked for (its genres are in browse).
    void filtersOpened();

private:
    // The last ordering, by the list it was made from (kept alive, so its identity holds).
    struct OrderedCategories {
        QList<IptvCategory> from;
        QStringList favorites;
        IptvLocale locale;
        QList<IptvCategory> ordered;
    };
    mutable std::optional<OrderedCategories> m_orderedCache;
    struct Built;
    void onLibraryNotified();
    QList<QMetaObject::Connection> bindLibrary(LibraryProvider* library) override;
    void refresh() override;
    void buildPage();
    void invalidatePage();
    void resetShelfState();
    void scheduleDeferredRebuild();
    void scheduleWarmPass();
    void queueDemandHydrate();
    QCoro::Task<> demandHydrate();
    QCoro::Task<> restoreSourceFilter();
    QCoro::Task<> persistSourceFilter();
    QCoro::Task<> restoreBrowsePrefs();
    QCoro::Task<> loadSample(IptvCategory category, QString key, std::optional<QSet<QString>> keys);
    QCoro::Task<> warmJob(IptvCategory category);
    void setBrowse(const CatalogBrowsePrefs& prefs);
    void storeSample(const QString& key, QList<MediaItem> items, int revision);
    void dropSample(const QString& key);
    void touchSample(const QString& key);
    void logUiState(int count, const QStringList& keys, bool spinner);
    void rebuildDiscovery(const QStringList& keys);
    bool hydrateBlocking() const;
    bool shelfLoading(const IptvCategory& category) const;
    bool isLoadingPage() const;
    std::optional<QSet<QString>> keysArg() const;
    size_t libraryStamp() const;
    size_t pageStamp() const;
    size_t dataStamp() const;
    void openItem(const MediaItem& item);
    void start(QCoro::Task<> task, const QString& what);

    std::unique_ptr<CatalogShelvesModel> m_shelves;
    std::unique_ptr<MediaItemListModel> m_trending;
    bool m_discoveryEmpty = false;
    std::unique_ptr<MediaItemListModel> m_popular;
    std::unique_ptr<CatalogBrowseControls> m_browse;

    bool m_scrolling = false;
    double m_scrollOffset = 0;
    double m_shelfHeight = 346;

    IptvCategoryKind m_kind = IptvCategoryKind::vod;
    bool m_categoryMode = false;
    QStringList m_sourceFilterIds;
    QString m_filterInput;
    QString m_filterText;
    std::unique_ptr<LoopTimer> m_filterTimer;
    std::unique_ptr<LoopTimer> m_deferredTimer;
    std::unique_ptr<LoopTimer> m_warmTimer;

    bool m_built = false;
    size_t m_builtStamp = 0;
    bool m_pageDirty = false;
    std::optional<size_t> m_dataStamp;
    bool m_demandHydrateQueued = false;
    bool m_hydratePending = true;
    bool m_warmScheduled = false;
    bool m_deferredScheduled = false;
    bool m_waitingForScrollEnd = false;
    QString m_lastUiLogLine;
    QString m_pageState = QStringLiteral("loading");
    QList<IptvCategory> m_pageCategories;
    int m_pageBuilds = 0;
    int m_lastPassJobs = 0;
    int m_warmPasses = 0;

    QSet<QString> m_warmingIds;
    QSet<QString> m_sampleLoadingIds;
    QSet<QString> m_warmCheckedIds;
    QSet<QString> m_revalidatingIds;
    // Oldest first.
    QStringList m_sampleOrder;
    QHash<QString, QList<MediaItem>> m_sampleCache;
    QHash<QString, int> m_sampleRevisions;

    TaskScope m_scope;
};

} // namespace zelv
