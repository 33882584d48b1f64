#pragma once

// The search screen's state: the query, the kind and source filters, the local and remote hits
// and their merge, the status line and the empty message, and where a hit opens. Typing is
// debounced on the interface clock; every text change moves the generation, so an answer to an
// older text never shows. The screen follows only the library values it selects (one hash).

#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "models/media_item.h"
#include "ui/models/media_item_list_model.h"
#include "ui/models/search_results_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <chrono>
#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;
class RouterPort;

class SearchView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY libraryChanged)
    Q_PROPERTY(QString text READ text NOTIFY stateChanged)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY stateChanged)
    Q_PROPERTY(int kind READ kind NOTIFY stateChanged)
    Q_PROPERTY(QString sourceFilter READ sourceFilterText NOTIFY stateChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY stateChanged)
    Q_PROPERTY(bool remoteSearching READ remoteSearching NOTIFY stateChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY stateChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY stateChanged)
    // [{key, label, selected}] in the kind order.
    Q_PROPERTY(QVariantList kindChips READ kindChips NOTIFY stateChanged)
    // [{key, label, selected}]: all sources, local, then each enabled source.
    Q_PROPERTY(QVariantList sourceChips READ sourceChips NOTIFY stateChanged)
    Q_PROPERTY(zelv::SearchResultsModel* results READ results CONSTANT)

public:
    enum class Kind { all, live, vod, series, epg };
    Q_ENUM(Kind)

    static constexpr std::chrono::milliseconds kDebounce{280};
    static constexpr std::chrono::milliseconds kVodRefresh{450};
    static constexpr std::chrono::milliseconds kVodRefreshWhilePrefetching{1200};
    static constexpr int kLocalLimit = 60;
    static constexpr int kMergedLimit = 80;
    static constexpr int kRemoteFrom = 3;
    static constexpr int kLabelLimit = 3;
    static inline const QString kLocalKey = QStringLiteral("__local__");

    struct KindCounts {
        int total = 0;
        int live = 0;
        int vod = 0;
        int series = 0;
        int epg = 0;
    };

    explicit SearchView(QObject* parent = nullptr);
    ~SearchView() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);
    // The router pushes go to (the application's by default).
    void setRouter(RouterPort* router) { m_router = router; }

    const QString& text() const { return m_text; }
    bool hasQuery() const { return !m_text.trimmed().isEmpty(); }
    int kind() const { return static_cast<int>(m_kind); }
    const std::optional<QString>& sourceFilter() const { return m_sourceFilter; }
    QString sourceFilterText() const { return m_sourceFilter.value_or(QString()); }
    bool searching() const { return m_searching; }
    bool remoteSearching() const { return m_remoteSearching; }
    int generation() const { return m_generation; }
    QString statusLine() const;
    QString emptyMessage() const;
    QVariantList kindChips() const;
    QVariantList sourceChips() const;
    SearchResultsModel* results() const { return m_results; }

    const QList<MediaItem>& localHits() const { return m_localHits; }
    const QList<MediaItem>& remoteHits() const { return m_remoteHits; }
    const QList<MediaItem>& mergedHits() const { return m_merged; }
    KindCounts kindCounts() const;
    // The hits of the kind filter, in the merged order.
    QList<MediaItem> filteredHits() const;
    QStringList pendingRemoteSourceLabels() const;
    QStringList syncingSourceLabels() const;
    // How many searches ran their body (the debounce's effect).
    int searchesStarted() const { return m_searchesStarted; }
    bool timerActive() const { return m_timer && m_timer->isActive(); }

    // The field's change.
    Q_INVOKABLE void setQueryText(const QString& text);
    // The field's clear button.
    Q_INVOKABLE void clearQuery();
    Q_INVOKABLE void chooseKind(int kind);
    // An empty key: all sources.
    Q_INVOKABLE void chooseSource(const QString& key);
    // Tap on a result row.
    Q_INVOKABLE void activate(int row);
    // The item a row shows, as the router's extra value.
    Q_INVOKABLE QVariant itemValue(int row) const;
    // The actions menu of the row's shown item; position in window coordinates.
    Q_INVOKABLE void showActions(int row, QPointF position, bool atPointer);

    static bool isGuideHit(const MediaItem& item);
    // The palette entry of a source without a colour of its own.
    static QString fallbackSourceColor(const QString& sourceId);

Q_SIGNALS:
    void libraryChanged();
    void stateChanged();

private:
    enum class TimerAction { search, refreshLocal };

    void onQueryChanged();
    void clearResults();
    void startTimer(std::chrono::milliseconds delay, TimerAction action);
    void makeTimer();
    QCoro::Task<> runSearch();
    QCoro::Task<> refreshLocalSearchOnly();
    QCoro::Task<> openEpgSearchHit(MediaItem hit);
    QCoro::Task<> openShown(MediaItem item);
    bool expectsRemoteSearch() const;
    void recomputeMerged();
    void rebuildRows();
    SearchResultRow rowFor(const MediaItem& hit);
    QString kindLabel(const MediaItem& hit) const;
    // The library told something; the view follows only when its hash moved.
    void onLibraryNotified();
    size_t selectionHash() const;
    void checkRevisions();
    void start(QCoro::Task<> task);

    QPointer<LibraryProvider> m_library;
    QPointer<PlaybackProvider> m_playback;
    RouterPort* m_router = nullptr;
    SearchResultsModel* m_results;
    // The one item the actions menu was opened for.
    MediaItemListModel* m_actionItem;
    QList<QMetaObject::Connection> m_libraryConnections;

    QString m_text;
    std::optional<QString> m_sourceFilter;
    Kind m_kind = Kind::all;
    QList<MediaItem> m_localHits;
    QList<MediaItem> m_remoteHits;
    QList<MediaItem> m_merged;
    QHash<QString, QList<MediaItem>> m_families;
    bool m_searching = false;
    bool m_remoteSearching = false;
    int m_generation = 0;
    // The query the kept hits answer (the rows record it, not the field's text).
    QString m_hitsQuery;
    int m_searchesStarted = 0;

    std::unique_ptr<LoopTimer> m_timer;
    TimerAction m_timerAction = TimerAction::search;

    std::optional<size_t> m_hash;
    int m_seenVariantIndexRevision = -1;
    int m_seenEpgRevision = -1;
    int m_seenVodRevision = -1;

    Liveness m_alive;
    TaskScope m_scope;
};

} // namespace zelv
