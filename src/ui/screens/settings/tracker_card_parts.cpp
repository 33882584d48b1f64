/*
 * Turns the state of one tracker account into the texts a settings card shows, and runs a sync for
 * it. The status and label functions only read the library and accept a null one. trackerSyncNow
 * is a coroutine that waits for the sync and hands its outcome back as text; a failure goes
 * through trackerStatusError instead of reaching the caller.
 */
#include "ui/screens/settings/tracker_card_parts.h"

#include "foundation/network/proxy_errors.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/trackers/trackers_theme.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

} // namespace

TrackerStatusMark trackerStatusMark(const LibraryProvider* lib, TrackerAccount account) {
    const bool linked = lib && TrackerAccounts::isLinked(*lib, account);
    // The service refused the stored token: the account is linked in name only.
    if (linked && TrackerAccounts::isSignInExpired(*lib, account)) return {false, l10n().signInAgain()};
    // For these two the mark follows the app key, while the label prefers the link: a Trakt
    // account with a key but no link gives true and the app key text, and a linked SIMKL account
    // gives true and the linked text.
    const bool byAppKey = account == TrackerAccount::trakt || account == TrackerAccount::betaseries;
    if (!byAppKey) return {linked, linked ? l10n().linked() : l10n().notSet()};
    const bool configured = lib && TrackerAccounts::isConfigured(*lib, account);
    return {configured, linked ? l10n().linked() : configured ? l10n().appKey() : l10n().notSet()};
}

QString trackerStatusError(const std::exception_ptr& error) {
    return describeCaughtError(error, l10n().proxyHandshakeFailed());
}

QString trackerSyncLabel(bool syncing) {
    return syncing ? l10n().syncing() : l10n().syncNow();
}

QString trackerSyncLabel(const LibraryProvider* lib, TrackerAccount account, bool syncing) {
    if (!syncing) return l10n().syncNow();
    // The phase is shared by every tracker: it is this account's only while its own run is on.
    const std::optional<TrackerSyncPhase> phase =
        lib && TrackerAccounts::isSyncing(*lib, account) ? lib->trackers().trackerSyncPhase() : std::nullopt;
    if (!phase) return l10n().syncing();
    switch (*phase) {
    case TrackerSyncPhase::fetching:
        return l10n().trackerSyncFetching();
    case TrackerSyncPhase::indexing:
        return l10n().trackerSyncIndexing();
    case TrackerSyncPhase::matching:
        return l10n().trackerSyncMatching();
    case TrackerSyncPhase::merging:
        return l10n().trackerSyncMerging();
    }
    return l10n().syncing();
}

QCoro::Task<std::optional<QString>> trackerSyncNow(QPointer<LibraryProvider> lib, TrackerAccount account) {
    if (!lib) co_return std::nullopt;
    // The exception is kept and handled after the block, so the library check below comes first
    // for success and failure alike.
    std::exception_ptr failure;
    try {
        co_await TrackerAccounts::sync(*lib, account, true);
    } catch (...) {
        failure = std::current_exception();
    }
    // The pointer may have become null during the await, and watchingCount dereferences it.
    if (!lib) co_return std::nullopt;
    if (failure) co_return trackerStatusError(failure);
    const int count = TrackerAccounts::watchingCount(*lib, account);
    co_return count > 0 ? l10n().syncedNWatching(QString::number(count)) : l10n().syncedEmptyWatching();
}

} // namespace zelv
