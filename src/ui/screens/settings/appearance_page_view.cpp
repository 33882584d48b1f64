/*
 * Translates between the library's display settings and the plain indexes a QML page binds to.
 * Reads go straight to the library through the two order tables, and a choice is turned back into
 * its enum value and saved there, so the view holds no settings of its own beyond the tuple it
 * last announced. A saved choice reaches the page when the library's change signal fires and that
 * tuple differs. Without a library the getters give 0 or false and the choices do nothing.
 */
#include "ui/screens/settings/appearance_page_view.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/layout_mode_resolver.h"
#include "foundation/network/network_errors.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

namespace {

// The positions are the indexes QML sees, so the order must match the numbers documented at the
// properties. The bound of 3 in chooseCover and chooseLayout must follow the table lengths.
constexpr MoviesCoverOrientation kCovers[] = {
    MoviesCoverOrientation::vertical, MoviesCoverOrientation::horizontal, MoviesCoverOrientation::auto_};
constexpr LayoutModePreference kLayouts[] = {LayoutModePreference::auto_, LayoutModePreference::desktop,
                                             LayoutModePreference::tv};

// A value missing from the table maps to index 0: vertical for covers, auto for layouts.
template <typename T, size_t N> int indexIn(const T (&values)[N], T value) {
    for (size_t i = 0; i < N; ++i)
        if (values[i] == value) return int(i);
    return 0;
}

void logFailure(const std::exception_ptr& error) {
    ZelvLog::w(QStringLiteral("settings"), QStringLiteral("display settings not saved"), errorText(error));
}

} // namespace

AppearancePageView::AppearancePageView(QObject* parent)
    : QObject(parent), m_forced(LayoutModeResolver::isEnvForced()) {}

AppearancePageView::~AppearancePageView() {
    m_scope.dispose();
}

LibraryProvider* AppearancePageView::library() const {
    return m_library;
}

void AppearancePageView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    disconnect(m_connection);
    // The member is set before shownValues() runs, because the getters read through it; the
    // baseline then belongs to the new library.
    m_library = library;
    // The page shows three values of the library: it follows those, not every change.
    m_shown = shownValues();
    if (library)
        m_connection = connect(library, &ChangeNotifier::changed, this, [this] {
            const std::tuple<int, bool, int> shown = shownValues();
            if (shown == m_shown) return;
            m_shown = shown;
            Q_EMIT changed();
        });
    // Sent even when the three values are equal, since the library property itself has changed.
    Q_EMIT changed();
}

std::tuple<int, bool, int> AppearancePageView::shownValues() const {
    return {coverOrientation(), showMusicTab(), layoutMode()};
}

int AppearancePageView::coverOrientation() const {
    return m_library ? indexIn(kCovers, m_library->displaySettings().moviesCoverOrientation()) : 0;
}

bool AppearancePageView::showMusicTab() const {
    return m_library && m_library->displaySettings().showMusicTab();
}

int AppearancePageView::layoutMode() const {
    return m_library ? indexIn(kLayouts, m_library->displaySettings().layoutMode()) : 0;
}

void AppearancePageView::chooseCover(int index) {
    if (!m_library || index < 0 || index >= 3) return;
    m_scope.start(m_library->saveDisplaySettings(
                      m_library->displaySettings().copyWith({.moviesCoverOrientation = kCovers[index]})),
                  logFailure);
}

void AppearancePageView::setShowMusicTab(bool on) {
    if (!m_library) return;
    m_scope.start(m_library->saveDisplaySettings(m_library->displaySettings().copyWith({.showMusicTab = on})),
                  logFailure);
}

bool AppearancePageView::restartNeeded(LayoutModePreference chosen,
                                       std::optional<LayoutModePreference> atLaunch) {
    // With nothing resolved at launch, auto gives false and tv gives true; with tv at launch, auto
    // gives true.
    return chosen != atLaunch.value_or(LayoutModePreference::auto_);
}

void AppearancePageView::chooseLayout(int index) {
    if (!m_library || m_forced || index < 0 || index >= 3) return;
    const LayoutModePreference chosen = kLayouts[index];
    m_scope.start(
        m_library->saveDisplaySettings(m_library->displaySettings().copyWith({.layoutMode = chosen})),
        logFailure);
    if (restartNeeded(chosen, LayoutModeResolver::preference()))
        AppMessenger::instance().showMessage(uiLocalization().catalogue().layoutModeRestartRequired());
}

} // namespace zelv
