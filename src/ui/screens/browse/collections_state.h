#pragma once

// "/collections": the film collections the metadata matcher built, one row each (poster, name,
// the count of its ids); a row opens the titles that still resolve, and a chosen title opens
// its page.

#include "models/library_collection.h"
#include "models/media_item.h"
#include "ui/screens/browse/library_page_state.h"

#include <QVariantList>

#include <functional>
#include <optional>

namespace zelv {

class CollectionsState : public zelv::LibraryPageState {
    Q_OBJECT
    QML_ELEMENT
    // [{name, posterUrl, subtitle}] in the library's order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY listChanged)

public:
    explicit CollectionsState(QObject* parent = nullptr) : LibraryPageState(parent) {}

    QVariantList rows() const { return m_rows; }
    // The titles of a collection that still resolve: [{title}], in the collection's order.
    Q_INVOKABLE QVariantList titlesOf(int collection) const;
    Q_INVOKABLE void openTitle(int collection, int title);

    // The ids that resolve, in order; the others are dropped.
    static QList<MediaItem> resolve(const QStringList& ids,
                                    const std::function<std::optional<MediaItem>(const QString&)>& lookup);

Q_SIGNALS:
    void listChanged();

private:
    void refresh() override;
    QList<MediaItem> resolved(int collection) const;

    QList<LibraryCollection> m_collections;
    QVariantList m_rows;
};

} // namespace zelv
