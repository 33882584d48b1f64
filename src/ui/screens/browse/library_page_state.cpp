/*
 * Keeps a page in step with its library and runs the page's operations. Setting a library moves
 * the one stored connection over to it, and both that step and each later change signal end in
 * onChanged(), which counts the call and hands over to the subclass's refresh(). Operations start
 * on m_scope, whose error handler logs the failure and shows it.
 */
#include "ui/screens/browse/library_page_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_provider.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"

namespace zelv {

namespace {

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

LibraryPageState::~LibraryPageState() {
    m_scope.dispose();
    QObject::disconnect(m_connection);
}

LibraryProvider* LibraryPageState::library() const {
    return m_library.data();
}

void LibraryPageState::setLibrary(LibraryProvider* library) {
    if (library == m_library) return;
    QObject::disconnect(m_connection);
    m_library = library;
    if (library)
        m_connection = connect(library, &ChangeNotifier::changed, this, &LibraryPageState::onChanged);
    // A null library also comes through here and refreshes the page, so refresh() has to cope with
    // an empty m_library.
    Q_EMIT libraryChanged();
    onChanged();
}

void LibraryPageState::onChanged() {
    ++m_refreshes;
    refresh();
}

RouterPort* LibraryPageState::router() const {
    return m_router ? m_router : RouterPort::current();
}

void LibraryPageState::push(const QString& location, const MediaItem& item) const {
    if (RouterPort* r = router()) r->push(location, MediaItemNavigation::extraOf(item));
}

void LibraryPageState::run(QCoro::Task<> task, const QString& what) {
    // The handler captures the tag by value because it may run long after the caller's string is
    // gone.
    m_scope.start(std::move(task), [what](std::exception_ptr error) {
        const QString text = describe(std::move(error));
        ZelvLog::w(QStringLiteral("library page"), what + u" failed: " + text);
        AppMessenger::instance().showMessage(text);
    });
}

} // namespace zelv
