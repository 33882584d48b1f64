#pragma once

// The browse controls of the on-demand grids: the sort chips and the filters button of the bar,
// and the filters sheet (hide watched, the genres to show and to hide, reset). It holds the
// record its owner shows and hands every change to the owner at once (changed), which stores
// it; a genre is never both shown and hidden.

#include "models/catalog_browse_prefs.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace zelv {

class CatalogBrowseControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen's state owns its browse controls.")
    // [{label, selected}] in the order popular, title, newest, rating.
    Q_PROPERTY(QVariantList sortChips READ sortChips NOTIFY prefsChanged)
    // Anything other than the defaults: the filled icon.
    Q_PROPERTY(bool customized READ customized NOTIFY prefsChanged)
    // Genre filters, or watched titles shown: the accent colour and the dot.
    Q_PROPERTY(bool flagged READ flagged NOTIFY prefsChanged)
    Q_PROPERTY(bool hideWatched READ hideWatched NOTIFY prefsChanged)
    Q_PROPERTY(QStringList includeGenres READ includeGenres NOTIFY prefsChanged)
    Q_PROPERTY(QStringList excludeGenres READ excludeGenres NOTIFY prefsChanged)
    // The genres the sheet offers, in the owner's order.
    Q_PROPERTY(QStringList genres READ genres NOTIFY genresChanged)

public:
    static constexpr CatalogBrowseSort kSortOrder[] = {
        CatalogBrowseSort::popular, CatalogBrowseSort::titleAsc, CatalogBrowseSort::yearDesc,
        CatalogBrowseSort::ratingDesc};

    explicit CatalogBrowseControls(QObject* parent = nullptr);

    const CatalogBrowsePrefs& prefs() const { return m_prefs; }
    // The owner's current record (no change is reported).
    void setPrefs(const CatalogBrowsePrefs& prefs);
    void setGenres(const QStringList& genres);

    QVariantList sortChips() const;
    bool customized() const { return m_prefs.isCustomized(); }
    bool flagged() const { return m_prefs.hasGenreFilters() || !m_prefs.hideWatched(); }
    bool hideWatched() const { return m_prefs.hideWatched(); }
    const QStringList& includeGenres() const { return m_prefs.includeGenres(); }
    const QStringList& excludeGenres() const { return m_prefs.excludeGenres(); }
    const QStringList& genres() const { return m_genres; }

    // The chip's sort, also for the chip already selected.
    Q_INVOKABLE void chooseSort(int index);
    Q_INVOKABLE void setHideWatched(bool hide);
    // Adds the genre to the shown (include) or hidden set, or removes it when there, and takes
    // it out of the other set.
    Q_INVOKABLE void toggleGenre(const QString& genre, bool include);
    // The defaults, the sort included.
    Q_INVOKABLE void reset();
    // The filter button: the owner loads the genre choices and opens the sheet.
    Q_INVOKABLE void openFilters() { Q_EMIT filtersRequested(); }

    static QString sortLabel(CatalogBrowseSort sort);

Q_SIGNALS:
    void prefsChanged();
    void genresChanged();
    // A new record chosen on the bar or the sheet.
    void changed(const zelv::CatalogBrowsePrefs& prefs);
    void filtersRequested();

private:
    void apply(CatalogBrowsePrefs prefs);

    CatalogBrowsePrefs m_prefs = CatalogBrowsePrefs::defaults();
    QStringList m_genres;
};

} // namespace zelv
