/*
 * Keeps the current browse record and the genres on offer, and turns the user's choices into new
 * records. Choices meet in apply, which stores the record and then tells the views (prefsChanged)
 * and the owner (changed). setPrefs is the way back from the owner and raises prefsChanged alone,
 * so an owner that answers changed by calling it starts no loop.
 */
#include "ui/widgets/catalog_browse_controls.h"

#include "l10n/app_localizations.h"
#include "ui/widgets/ui_localization.h"

#include <iterator>

namespace zelv {

CatalogBrowseControls::CatalogBrowseControls(QObject* parent) : QObject(parent) {}

void CatalogBrowseControls::setPrefs(const CatalogBrowsePrefs& prefs) {
    // The genre lists are compared besides the stamp, so a record that differs only in them still
    // counts as new.
    if (prefs.stamp() == m_prefs.stamp() && prefs.fields().includeGenres == m_prefs.fields().includeGenres &&
        prefs.fields().excludeGenres == m_prefs.fields().excludeGenres)
        return;
    m_prefs = prefs;
    Q_EMIT prefsChanged();
}

void CatalogBrowseControls::setGenres(const QStringList& genres) {
    if (genres == m_genres) return;
    m_genres = genres;
    Q_EMIT genresChanged();
}

QString CatalogBrowseControls::sortLabel(CatalogBrowseSort sort) {
    const AppLocalizations& l = uiLocalization().catalogue();
    switch (sort) {
    case CatalogBrowseSort::popular:
        return l.popular();
    case CatalogBrowseSort::titleAsc:
        return l.sortTitleAz();
    case CatalogBrowseSort::yearDesc:
        return l.catalogSortYear();
    case CatalogBrowseSort::ratingDesc:
        return l.catalogSortRating();
    }
    return {};
}

QVariantList CatalogBrowseControls::sortChips() const {
    QVariantList out;
    for (CatalogBrowseSort sort : kSortOrder)
        out.append(QVariantMap{{QStringLiteral("label"), sortLabel(sort)},
                               {QStringLiteral("selected"), sort == m_prefs.sort()}});
    return out;
}

void CatalogBrowseControls::apply(CatalogBrowsePrefs prefs) {
    // Stored before either signal, so a slot that reads prefs() already sees the new record.
    m_prefs = std::move(prefs);
    Q_EMIT prefsChanged();
    Q_EMIT changed(m_prefs);
}

void CatalogBrowseControls::chooseSort(int index) {
    if (index < 0 || index >= int(std::size(kSortOrder))) return;
    apply(m_prefs.copyWith({.sort = kSortOrder[index]}));
}

void CatalogBrowseControls::setHideWatched(bool hide) {
    apply(m_prefs.copyWith({.hideWatched = hide}));
}

void CatalogBrowseControls::toggleGenre(const QString& genre, bool include) {
    if (genre.isEmpty()) return;
    // Both lists are edited as copies and written back in one record, so no state with the genre
    // in both is ever published. Including Drama with [Comedy] shown and [Drama] hidden gives
    // [Comedy, Drama] and [].
    QStringList target = include ? m_prefs.includeGenres() : m_prefs.excludeGenres();
    QStringList other = include ? m_prefs.excludeGenres() : m_prefs.includeGenres();
    if (target.contains(genre))
        target.removeAll(genre);
    else
        target.append(genre);
    other.removeAll(genre);
    apply(include ? m_prefs.copyWith({.includeGenres = target, .excludeGenres = other})
                  : m_prefs.copyWith({.includeGenres = other, .excludeGenres = target}));
}

void CatalogBrowseControls::reset() {
    apply(CatalogBrowsePrefs::defaults());
}

} // namespace zelv
