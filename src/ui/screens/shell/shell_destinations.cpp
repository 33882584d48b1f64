/*
 * Provides the shell's navigation tabs as a flat list model and translates a tab's visible
 * position into its branch. The library's display settings decide the music tab setting, and a
 * change of it rebuilds the list. Labels and icons are not stored with the rows but looked up in
 * data on each read. The selected position can move with either the current branch or the music
 * setting, so both setters compare it before and after and announce it only when it differs.
 */
#include "ui/screens/shell/shell_destinations.h"

#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

namespace {

struct TabLook {
    const char* icon;
    const char* selectedIcon;
};

// Outlined and filled glyphs of each tab, by branch.
const TabLook kLooks[] = {
    {"\u2302", "\u2302"}, // house
    {"\u25CE", "\u25C9"}, // live set
    {"\u25B7", "\u25B6"}, // film
    {"\u266A", "\u266B"}, // radio
    {"\u25A1", "\u25A3"}, // collection
    {"\u2699", "\u2699"}, // gear
};

QString labelOf(const AppLocalizations& l10n, ShellTab tab) {
    switch (tab) {
    case ShellTab::home:
        return l10n.navHome();
    case ShellTab::tv:
        return l10n.live();
    case ShellTab::catalog:
        return l10n.navCatalog();
    case ShellTab::music:
        return l10n.navMusic();
    case ShellTab::library:
        return l10n.navLibrary();
    case ShellTab::settings:
        return l10n.navSettings();
    }
    return {};
}

} // namespace

ShellDestinations::ShellDestinations(QObject* parent)
    : QAbstractListModel(parent), m_tabs(ShellTabs::tabs(false)) {
    // The rows hold no text, so after a language change it is enough to have them read again. The
    // guard avoids a last index of -1 for an empty list.
    connect(&uiLocalization(), &LocalizationScope::languageChanged, this, [this] {
        if (!m_tabs.isEmpty()) Q_EMIT dataChanged(index(0), index(count() - 1));
    });
}

ShellDestinations::~ShellDestinations() = default;

LibraryProvider* ShellDestinations::library() const {
    return m_library.data();
}

void ShellDestinations::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    disconnect(m_connection);
    m_library = library;
    if (library)
        m_connection = connect(library, &ChangeNotifier::changed, this, &ShellDestinations::followLibrary);
    // Read at once, since the new library need not send a change signal of its own now.
    followLibrary();
    Q_EMIT libraryChanged();
}

// Without a library the last setting is kept, so the list stays as it was.
void ShellDestinations::followLibrary() {
    if (m_library) setShowMusicTab(m_library->displaySettings().showMusicTab());
}

void ShellDestinations::setShowMusicTab(bool show) {
    if (m_showMusic == show) return;
    // Taken before the list changes: if the current branch goes from position 4 to 3, the
    // comparison at the end sees it.
    const int oldSelected = selectedIndex();
    beginResetModel();
    m_showMusic = show;
    m_tabs = ShellTabs::tabs(show);
    endResetModel();
    Q_EMIT showMusicTabChanged();
    if (selectedIndex() != oldSelected) Q_EMIT selectedIndexChanged();
}

void ShellDestinations::setCurrentBranch(int branch) {
    if (m_branch == branch) return;
    const int oldSelected = selectedIndex();
    m_branch = branch;
    Q_EMIT currentBranchChanged();
    if (selectedIndex() != oldSelected) Q_EMIT selectedIndexChanged();
}

int ShellDestinations::branchForPosition(int position) const {
    return ShellTabs::branchIndexForVisible(m_showMusic, position);
}

bool ShellDestinations::reselects(int position) const {
    return branchForPosition(position) == m_branch;
}

int ShellDestinations::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ShellDestinations::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const ShellTab tab = m_tabs[index.row()];
    const auto branch = static_cast<int>(tab);
    const AppLocalizations& l10n = uiLocalization().catalogue();
    switch (role) {
    case BranchRole:
        return branch;
    case LabelRole:
        return labelOf(l10n, tab);
    case BarLabelRole: {
        // The bars compare texts, not tabs: whatever reads as the live label shows as "TV".
        const QString label = labelOf(l10n, tab);
        return label == l10n.live() ? l10n.navTv() : label;
    }
    case IconRole:
        // Indexed by branch and not by row, since row numbers depend on the music setting; kLooks
        // must therefore stay in the order of the ShellTab values.
        return QString::fromUtf8(kLooks[branch].icon);
    case SelectedIconRole:
        return QString::fromUtf8(kLooks[branch].selectedIcon);
    default:
        return {};
    }
}

QHash<int, QByteArray> ShellDestinations::roleNames() const {
    return {{BranchRole, "branch"},
            {LabelRole, "label"},
            {BarLabelRole, "barLabel"},
            {IconRole, "icon"},
            {SelectedIconRole, "selectedIcon"}};
}

} // namespace zelv
