#pragma once

// The appearance page's view state over the library's display settings: the cover shape, the
// Music tab and the layout mode, each saved at once as a copy with that one field replaced. The
// layout takes effect at the next start, so a choice other than the launch one says so once;
// "ZELV_UI" in the environment forces the layout and locks the control.

#include "foundation/async/task_scope.h"
#include "models/platform/layout_mode.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <tuple>

namespace zelv {

class LibraryProvider;

class AppearancePageView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    // 0 vertical, 1 horizontal, 2 auto.
    Q_PROPERTY(int coverOrientation READ coverOrientation NOTIFY changed)
    Q_PROPERTY(bool showMusicTab READ showMusicTab NOTIFY changed)
    // 0 auto, 1 desktop, 2 tv.
    Q_PROPERTY(int layoutMode READ layoutMode NOTIFY changed)
    Q_PROPERTY(bool layoutForced READ layoutForced CONSTANT)

public:
    explicit AppearancePageView(QObject* parent = nullptr);
    ~AppearancePageView() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    int coverOrientation() const;
    bool showMusicTab() const;
    int layoutMode() const;
    bool layoutForced() const { return m_forced; }

    Q_INVOKABLE void chooseCover(int index);
    Q_INVOKABLE void setShowMusicTab(bool on);
    // Saves the layout; the restart note shows when it differs from the launch preference.
    Q_INVOKABLE void chooseLayout(int index);

    // A choice needs a restart when it is not the preference the program started with (auto
    // when none was resolved).
    static bool restartNeeded(LayoutModePreference chosen, std::optional<LayoutModePreference> atLaunch);

Q_SIGNALS:
    void changed();

private:
    QPointer<LibraryProvider> m_library;
    std::tuple<int, bool, int> shownValues() const;
    QMetaObject::Connection m_connection;
    std::tuple<int, bool, int> m_shown{};
    bool m_forced = false;
    TaskScope m_scope;
};

} // namespace zelv
