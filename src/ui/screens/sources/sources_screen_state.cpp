#include "ui/screens/sources/sources_screen_state.h"

#include "library/core/library_provider.h"

namespace zelv {

SourcesScreenState::SourcesScreenState(QObject* parent)
    : QObject(parent), m_rows(new SourcesListModel(this)) {
    connect(m_rows, &SourcesListModel::libraryChanged, this, &SourcesScreenState::libraryChanged);
    connect(m_rows, &SourcesListModel::countChanged, this, &SourcesScreenState::countChanged);
    connect(m_rows, &SourcesListModel::errorChanged, this, &SourcesScreenState::errorChanged);
}

} // namespace zelv
