#pragma once

// The poster grid of one on-demand category: titles in growing pages (60, 120, …, each a new
// query with a larger limit), in the order and with the filters of the shared browse options;
// a change of those options reloads from 60, a catalogue change reloads as many titles as are
// shown, without a spinner. A failed page query ends the loading and offers Retry.

#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "models/catalog_category_args.h"
#include "models/media_item.h"
#include "ui/models/poster_grid_model.h"
#include "ui/widgets/catalog_browse_controls.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;
class RouterPort;

class CatalogCategoryState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY libraryChanged)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool favorite READ favorite NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(int limit READ limit NOTIFY changed)
    // The preparation's failure (shown without titles) or the page query's (with Retry).
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool queryFailed READ queryFailed NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool portrait READ portrait NOTIFY changed)
    // Width to height of a cell.
    Q_PROPERTY(double cellAspect READ cellAspect NOTIFY changed)
    Q_PROPERTY(zelv::PosterGridModel* items READ items CONSTANT)
    Q_PROPERTY(zelv::CatalogBrowseControls* browse READ browse CONSTANT)

public:
    static constexpr int kPage = 60;
    // The end is nearer than this: the next page.
    static constexpr double kLoadMoreDistance = 800;

    explicit CatalogCategoryState(QObject* parent = nullptr);
    ~CatalogCategoryState() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);
    void setRouter(RouterPort* router) { m_router = router; }
    // The arguments; by default the router's current extra when the library is set.
    void setArgs(std::optional<CatalogCategoryArgs> args);

    bool found() const { return m_args.has_value(); }
    QString title() const;
    bool favorite() const;
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    int limit() const { return m_limit; }
    QString error() const { return m_error.value_or(QString()); }
    bool queryFailed() const { return m_queryFailed; }
    QString emptyText() const;
    bool portrait() const;
    double cellAspect() const { return PosterGridModel::aspectFor(portrait()); }
    // The grid's columns for its content width.
    Q_INVOKABLE int columnsFor(double contentWidth) const {
        return PosterGridModel::columnsFor(contentWidth);
    }
    PosterGridModel* items() const { return m_items.get(); }
    CatalogBrowseControls* browse() const { return m_browse.get(); }
    const std::optional<CatalogCategoryArgs>& args() const { return m_args; }
    int queries() const { return m_queries; }

    // The grid's scroll: offset and the largest offset.
    Q_INVOKABLE void onScroll(double offset, double maxOffset);
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void openItem(int row);
    Q_INVOKABLE void openFilters();

Q_SIGNALS:
    void libraryChanged();
    void changed();
    void filtersOpened();

private:
    void start();
    QCoro::Task<> firstLoad();
    QCoro::Task<> load(bool reset);
    QCoro::Task<> changeBrowse(CatalogBrowsePrefs prefs);
    void onLibraryNotified();
    void checkStale();
    void run(QCoro::Task<> task, const QString& what);

    QPointer<LibraryProvider> m_library;
    QPointer<PlaybackProvider> m_playback;
    RouterPort* m_router = nullptr;
    QList<QMetaObject::Connection> m_connections;
    std::optional<CatalogCategoryArgs> m_args;
    bool m_argsSet = false;
    bool m_started = false;
    std::unique_ptr<PosterGridModel> m_items;
    std::unique_ptr<CatalogBrowseControls> m_browse;

    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    int m_limit = kPage;
    std::optional<QString> m_error;
    bool m_queryFailed = false;
    std::optional<size_t> m_loadedBrowseStamp;
    std::optional<int> m_loadedVodRevision;
    bool m_staleCheckQueued = false;
    int m_queries = 0;

    TaskScope m_scope;
};

} // namespace zelv
