/*
 * Runs the import and the clearing of a Letterboxd export through TrackerAccounts and turns each
 * outcome into a status line. Whether an import exists and how many titles it holds is read from
 * the library each time; only the status text and a running flag live here. Both actions are
 * refused while an import runs, and both end in setStatus(), whose signal refreshes the whole
 * card.
 */
#include "ui/screens/settings/letterboxd_card_view.h"

#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/history/tracker_accounts.h"
#include "ui/screens/settings/tracker_card_parts.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

namespace {

// Asked for at each use, so a text set after a wait comes from the catalogue in force by then.
const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

} // namespace

LetterboxdCardView::LetterboxdCardView(QObject* parent) : QObject(parent) {}

LetterboxdCardView::~LetterboxdCardView() {
    m_scope.dispose();
}

void LetterboxdCardView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    disconnect(m_libraryConnection);
    m_library = library;
    if (library)
        m_libraryConnection = connect(library, &ChangeNotifier::changed, this, &LetterboxdCardView::changed);
    Q_EMIT changed();
}

bool LetterboxdCardView::imported() const {
    return m_library && TrackerAccounts::hasLetterboxdImport(*m_library);
}

bool LetterboxdCardView::importing() const {
    // Either side is enough: the card's flag covers its own import from the press to the result,
    // the library's covers one this card did not start.
    return m_importRunning || (m_library && TrackerAccounts::isLetterboxdImporting(*m_library));
}

QString LetterboxdCardView::statusLabel() const {
    return imported() ? l10n().imported() : l10n().notImported();
}

QString LetterboxdCardView::watchlistText() const {
    const int count = m_library ? TrackerAccounts::letterboxdWatchlistCount(*m_library) : 0;
    return l10n().letterboxdWatchlistCount(QString::number(count));
}

void LetterboxdCardView::setStatus(const QString& status) {
    m_status = status;
    Q_EMIT changed();
}

void LetterboxdCardView::importExport() {
    if (!m_library || importing()) return;
    // Raised before setStatus(), because its signal makes the page read importing() again.
    m_importRunning = true;
    setStatus(l10n().importing());
    m_scope.start(runImport());
}

QCoro::Task<> LetterboxdCardView::runImport() {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    std::exception_ptr failure;
    LetterboxdImportResult result;
    try {
        result = co_await TrackerAccounts::importLetterboxdExport(*lib);
    } catch (...) {
        failure = std::current_exception();
    }
    // The card may be gone after the wait, so no member is touched before this test.
    if (!alive) co_return;
    // Lowered before a result is set, so the same signal that shows the result also ends the busy
    // state.
    m_importRunning = false;
    // The exception comes first: after one, the result is still as it was constructed and says
    // nothing about the import.
    if (failure)
        // The reader itself is missing: say so rather than blame the file.
        setStatus(trackerStatusError(failure));
    else if (result.cancelled)
        setStatus(l10n().cancelled());
    else if (!result.error.isEmpty())
        setStatus(l10n().letterboxdImportFailed());
    else
        setStatus(l10n().letterboxdImportSummary(QString::number(result.watchlistCount),
                                                 QString::number(result.watchedCount)));
}

void LetterboxdCardView::clearImport() {
    if (!m_library || importing()) return;
    m_scope.start(runClear());
}

QCoro::Task<> LetterboxdCardView::runClear() {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    co_await TrackerAccounts::clearLetterboxdImport(*lib);
    // Only the status is set; imported() and the watchlist count are read anew on its signal.
    if (alive) setStatus(l10n().letterboxdCleared());
}

} // namespace zelv
