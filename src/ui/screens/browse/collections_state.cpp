/*
 * Rebuilds the collection rows for QML from the library's section state, keeping a copy of the
 * collections beside the rows so that an index names the same entry in both. Titles are not
 * stored: listing them and opening one both resolve the collection's ids through the details cache
 * at call time. A row's subtitle therefore counts the stored ids, while the opened list may be
 * shorter.
 */
#include "ui/screens/browse/collections_state.h"

#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/startup/startup_theme.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

QList<MediaItem>
CollectionsState::resolve(const QStringList& ids,
                          const std::function<std::optional<MediaItem>(const QString&)>& lookup) {
    QList<MediaItem> out;
    for (const QString& id : ids)
        if (std::optional<MediaItem> item = lookup(id)) out.append(std::move(*item));
    return out;
}

void CollectionsState::refresh() {
    const QList<LibraryCollection> now =
        m_library ? m_library->startup().sectionState().collections : QList<LibraryCollection>();
    if (now.size() == m_collections.size() && !m_rows.isEmpty() == !now.isEmpty()) {
        // Compared by position, so two collections that swap places count as a change. An equal
        // list returns before listChanged, which leaves QML bindings on rows alone.
        bool same = true;
        for (qsizetype i = 0; same && i < now.size(); ++i)
            same = now[i].id() == m_collections[i].id() &&
                   now[i].mediaItemIds() == m_collections[i].mediaItemIds();
        if (same) return;
    }
    m_collections = now;
    const AppLocalizations& l10n = uiLocalization().catalogue();
    m_rows.clear();
    // as_const keeps the loop from detaching m_collections, which shares its data with now.
    for (const LibraryCollection& c : std::as_const(m_collections))
        m_rows.append(QVariantMap{{QStringLiteral("name"), c.name()},
                                  {QStringLiteral("posterUrl"), c.posterUrl().value_or(QString())},
                                  {QStringLiteral("subtitle"), l10n.nTitles(int(c.mediaItemIds().size()))}});
    Q_EMIT listChanged();
}

QList<MediaItem> CollectionsState::resolved(int collection) const {
    if (!m_library || collection < 0 || collection >= m_collections.size()) return {};
    DetailsCache& cache = m_library->details().cache();
    return resolve(m_collections[collection].mediaItemIds(),
                   [&](const QString& id) { return cache.itemById(id); });
}

QVariantList CollectionsState::titlesOf(int collection) const {
    QVariantList out;
    for (const MediaItem& item : resolved(collection))
        out.append(QVariantMap{{QStringLiteral("title"), item.title()}});
    return out;
}

// title is a position among the resolved titles, as titlesOf lists them: with ids a, b, c and b
// unresolved, 1 opens c.
void CollectionsState::openTitle(int collection, int title) {
    const QList<MediaItem> items = resolved(collection);
    if (title < 0 || title >= items.size()) return;
    push(QStringLiteral("/title"), items[title]);
}

} // namespace zelv
