#pragma once

// The tabs of the navigation shell as model rows, shared by the desktop rail, the phone bottom
// bar and the television rail: one row per visible tab (the music tab only while the profile
// shows it), the position to highlight for the current branch, and the branch a position opens.
// It follows the library only through its showMusicTab flag, so library notifications that
// leave the flag alone change nothing here.

#include "ui/screens/shell/shell_tabs.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class LibraryProvider;

class ShellDestinations : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool showMusicTab READ showMusicTab WRITE setShowMusicTab NOTIFY showMusicTabChanged)
    // The router's shell branch (-1 outside the shell).
    Q_PROPERTY(int currentBranch READ currentBranch WRITE setCurrentBranch NOTIFY currentBranchChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(int count READ count NOTIFY showMusicTabChanged)

public:
    enum Role {
        BranchRole = Qt::UserRole + 1,
        // The tab's own label (the television rail shows it).
        LabelRole,
        // The label on the desktop rail and the phone bar: "TV" in place of the live label.
        BarLabelRole,
        IconRole,
        SelectedIconRole,
    };
    Q_ENUM(Role)

    // The rail is wide from this window width on.
    static constexpr double kWideRailFrom = 1180;

    explicit ShellDestinations(QObject* parent = nullptr);
    ~ShellDestinations() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    bool showMusicTab() const { return m_showMusic; }
    void setShowMusicTab(bool show);
    int currentBranch() const { return m_branch; }
    void setCurrentBranch(int branch);
    int selectedIndex() const { return ShellTabs::visibleIndex(m_branch, m_showMusic); }
    int count() const { return static_cast<int>(m_tabs.size()); }

    // The branch a position opens (out of range: home).
    Q_INVOKABLE int branchForPosition(int position) const;
    // Whether choosing the position picks the branch already showing, which takes that branch
    // back to its initial page.
    Q_INVOKABLE bool reselects(int position) const;
    Q_INVOKABLE static bool wideRail(double windowWidth) { return windowWidth >= kWideRailFrom; }
    // The rail's own width, without its divider.
    Q_INVOKABLE static double railWidth(bool wide) { return wide ? 208 : 76; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void libraryChanged();
    void showMusicTabChanged();
    void currentBranchChanged();
    void selectedIndexChanged();

private:
    void followLibrary();

    QPointer<LibraryProvider> m_library;
    QMetaObject::Connection m_connection;
    bool m_showMusic = false;
    int m_branch = 0;
    QList<ShellTab> m_tabs;
};

// Makes the destinations for a QML shell: Qt 6.4's qmllint can't resolve a list model's base
// where QML creates one, so the shell creates this and reads the model from it.
class ShellDestinationsHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::ShellDestinations* destinations READ destinations CONSTANT)
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(int currentBranch READ currentBranch WRITE setCurrentBranch NOTIFY currentBranchChanged)

public:
    explicit ShellDestinationsHost(QObject* parent = nullptr) : QObject(parent) {
        connect(&m_destinations, &ShellDestinations::libraryChanged, this,
                &ShellDestinationsHost::libraryChanged);
        connect(&m_destinations, &ShellDestinations::currentBranchChanged, this,
                &ShellDestinationsHost::currentBranchChanged);
    }
    ShellDestinations* destinations() { return &m_destinations; }
    LibraryProvider* library() const { return m_destinations.library(); }
    void setLibrary(LibraryProvider* library) { m_destinations.setLibrary(library); }
    int currentBranch() const { return m_destinations.currentBranch(); }
    void setCurrentBranch(int branch) { m_destinations.setCurrentBranch(branch); }

Q_SIGNALS:
    void libraryChanged();
    void currentBranchChanged();

private:
    ShellDestinations m_destinations;
};

} // namespace zelv
