#pragma once

// "/mylist": the user's own watchlist (merged with the trackers' lists) with a search, kind, source and sort
// chips remembered per profile, and the starred live channels with the programme airing now. The saved
// choices load once; until they have, an empty list shows nothing rather than an empty pane. A chip choice
// shows at once and is then saved; a source given by the route is shown first and saved only when a chip is
// picked.

#include "models/my_list_ui_prefs.h"
#include "ui/models/browse_cell_model.h"
#include "ui/screens/browse/library_page_state.h"

#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class AppLocalizations;
struct LibraryTrackerState;

class MyListState : public zelv::LibraryPageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY inputsChanged)
    Q_PROPERTY(QString favoritesQuery READ favoritesQuery WRITE setFavoritesQuery NOTIFY inputsChanged)
    Q_PROPERTY(bool prefsLoaded READ prefsLoaded NOTIFY listChanged)
    // [{label, key, selected}] each.
    Q_PROPERTY(QVariantList kindChips READ kindChips NOTIFY listChanged)
    Q_PROPERTY(QVariantList sourceChips READ sourceChips NOTIFY listChanged)
    Q_PROPERTY(QVariantList sortChips READ sortChips NOTIFY listChanged)
    Q_PROPERTY(bool portrait READ portrait NOTIFY listChanged)
    Q_PROPERTY(zelv::BrowseCellModel* items READ items CONSTANT)
    Q_PROPERTY(zelv::BrowseCellModel* favorites READ favorites CONSTANT)
    // {icon, title, message}; empty when the list has items or the saved choices are not in.
    Q_PROPERTY(QVariantMap emptyPane READ emptyPane NOTIFY listChanged)
    Q_PROPERTY(bool hasFavorites READ hasFavorites NOTIFY listChanged)
    Q_PROPERTY(QVariantMap favoritesEmptyPane READ favoritesEmptyPane NOTIFY listChanged)
    // A tracker shell's title is being looked up: the "Resolving…" dialog shows.
    Q_PROPERTY(bool resolving READ resolving NOTIFY resolvingChanged)

public:
    struct EmptyPane {
        QString icon;
        QString title;
        QString message;
    };

    explicit MyListState(QObject* parent = nullptr);
    ~MyListState() override;

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const QString& favoritesQuery() const { return m_favoritesQuery; }
    void setFavoritesQuery(const QString& query);
    bool prefsLoaded() const { return m_prefsLoaded; }
    const MyListUiPrefs& prefs() const { return m_prefs; }
    // The route's source, shown before (and over) the saved one.
    void setInitialSource(std::optional<MyListSourceFilter> source);
    QVariantList kindChips() const;
    QVariantList sourceChips() const;
    QVariantList sortChips() const;
    bool portrait() const { return m_portrait; }
    BrowseCellModel* items() const { return m_items.get(); }
    BrowseCellModel* favorites() const { return m_favorites.get(); }
    QVariantMap emptyPane() const;
    bool hasFavorites() const { return m_hasFavorites; }
    QVariantMap favoritesEmptyPane() const;
    int builds() const { return m_builds; }
    bool resolving() const { return m_resolving; }
    MyListSourceFilter effectiveSource() const;

    Q_INVOKABLE void chooseKind(const QString& key);
    Q_INVOKABLE void chooseSource(const QString& key);
    Q_INVOKABLE void chooseSort(const QString& key);
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void openFavorite(int row);

    // The source chips offered, in order: All and Local always; each tracker's chips when the
    // tracker is signed in or its list holds rows; Plex also when a Plex source holds the
    // account token, Letterboxd only once an export was imported.
    static QList<MyListSourceFilter> offeredSourcesFor(const LibraryTrackerState& trackers,
                                                       bool plexWatchlistSource, bool letterboxdImport);
    QList<MyListSourceFilter> offeredSources() const;
    // The badge of a tracker shell: the list it stands for, by the chosen source, its tag or its
    // id; "Watching" when none of them names one.
    static QString shellBadgeFor(const AppLocalizations& l10n, MyListSourceFilter source,
                                 const MediaItem& item);
    // The saved source (the legacy Simkl value read as Watching) when offered, else All.
    static MyListSourceFilter effectiveSourceOf(MyListSourceFilter saved,
                                                const QList<MyListSourceFilter>& offered);
    // Kind, then the search (lower-cased, anywhere in the display title), then the order
    // (A–Z by lower-cased title, by character code; recently added keeps the list's order).
    static QList<MediaItem> filterItems(const QList<MediaItem>& items, MyListKindFilter kind,
                                        const QString& query, MyListSort sort,
                                        const std::function<QString(const MediaItem&)>& titleOf);
    // The pane of an empty list: the own list and every tracker list empty → the empty shelf;
    // otherwise no matches.
    static EmptyPane emptyPaneFor(const AppLocalizations& l10n, MyListSourceFilter source, bool ownListEmpty);

Q_SIGNALS:
    void inputsChanged();
    void listChanged();
    void resolvingChanged();

private:
    void refresh() override;
    void rebuild();
    void setPrefs(const MyListUiPrefs& prefs);
    QCoro::Task<> loadPrefs();
    QString displayTitle(const MediaItem& item) const;
    size_t stamp() const;
    // A tracker shell is first resolved to the local title it stands for.
    static QCoro::Task<> openItem(QPointer<MyListState> self, MediaItem item);

    std::unique_ptr<BrowseCellModel> m_items;
    std::unique_ptr<BrowseCellModel> m_favorites;
    MyListUiPrefs m_prefs = MyListUiPrefs::defaults();
    std::optional<MyListSourceFilter> m_initialSource;
    bool m_prefsLoaded = false;
    bool m_prefsAsked = false;
    QString m_query;
    QString m_favoritesQuery;
    bool m_portrait = true;
    bool m_hasFavorites = false;
    bool m_ownListEmpty = true;
    std::optional<size_t> m_builtStamp;
    int m_builds = 0;
    bool m_resolving = false;
};

} // namespace zelv
