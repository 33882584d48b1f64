/*
 * Answers questions about the tracker accounts and changes them, working directly on the tracker
 * state that the library's startup section holds; the functions keep nothing of their own. Saving
 * credentials follows one path: the state in memory is set, the mark of an expired sign-in is
 * cleared, the record is written to the store, and afterSave then brings the link flag, the
 * listeners and the sync up to date. Because the library can go away during a wait, a liveness
 * token taken beforehand is checked before work on the library goes on.
 */
#include "library/history/tracker_accounts.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "library/core/library_provider.h"
#include "library/home/library_home.h"
#include "library/home/recommendations.h"
#include "library/startup/startup_theme.h"
#include "library/trackers/trackers_theme.h"
#include "services/trackers/serializd/serializd_client.h"
#include "storage/stores/library_store.h"

namespace zelv {

namespace {

// The savers change the state through this overload, in place; the queries get the const one
// below.
LibraryTrackerState& trackers(LibraryProvider& lib) {
    return lib.startup().sectionState().trackers;
}

const LibraryTrackerState& trackers(const LibraryProvider& lib) {
    return lib.startup().sectionState().trackers;
}

QString serviceName(TrackerAccount account) {
    switch (account) {
    case TrackerAccount::simkl:
        return QStringLiteral("SIMKL");
    case TrackerAccount::trakt:
        return QStringLiteral("Trakt");
    case TrackerAccount::betaseries:
        return QStringLiteral("BetaSeries");
    case TrackerAccount::serializd:
        return QStringLiteral("Serializd");
    }
    return {};
}

} // namespace

bool TrackerAccounts::isLinked(const LibraryProvider& lib, TrackerAccount account) {
    const LibraryTrackerState& t = trackers(lib);
    switch (account) {
    case TrackerAccount::simkl:
        return t.simkl.isAuthenticated();
    case TrackerAccount::trakt:
        return t.trakt.isAuthenticated();
    case TrackerAccount::betaseries:
        return t.betaseries.isAuthenticated();
    case TrackerAccount::serializd:
        return t.serializd.isAuthenticated();
    }
    return false;
}

bool TrackerAccounts::isConfigured(const LibraryProvider& lib, TrackerAccount account) {
    const LibraryTrackerState& t = trackers(lib);
    switch (account) {
    case TrackerAccount::trakt:
        return t.trakt.isConfigured();
    case TrackerAccount::betaseries:
        return t.betaseries.isConfigured();
    case TrackerAccount::simkl:
    case TrackerAccount::serializd:
        return isLinked(lib, account);
    }
    return false;
}

bool TrackerAccounts::isSyncing(const LibraryProvider& lib, TrackerAccount account) {
    return lib.trackers().isSyncing(account);
}

// An unlinked account is never reported as expired, even if the mark is still set for it.
bool TrackerAccounts::isSignInExpired(const LibraryProvider& lib, TrackerAccount account) {
    return isLinked(lib, account) && lib.trackers().signInExpired(account);
}

// Trakt counts its watchlist alone, the others add two shelves: 12 titles being watched and 30
// planned give 42. A title on both shelves counts twice.
int TrackerAccounts::watchingCount(const LibraryProvider& lib, TrackerAccount account) {
    const LibraryTrackerState& t = trackers(lib);
    switch (account) {
    case TrackerAccount::simkl:
        return int(t.simklWatching.size() + t.simklPlanToWatch.size());
    case TrackerAccount::trakt:
        return int(t.traktWatchlist.size());
    case TrackerAccount::betaseries:
        return int(t.betaseriesWatching.size() + t.betaseriesPlan.size());
    case TrackerAccount::serializd:
        return int(t.serializdWatching.size() + t.serializdWatchlist.size());
    }
    return 0;
}

QString TrackerAccounts::syncMissingMessage(TrackerAccount account) {
    return serviceName(account) + QStringLiteral(" sync is not available in this build (no tracker clients)");
}

// A failed sync throws to the caller; afterSave, which does not wait for it, catches the error
// itself.
QCoro::Task<> TrackerAccounts::sync(LibraryProvider& lib, TrackerAccount account, bool force) {
    if (!isLinked(lib, account)) co_return;
    co_await lib.trackers().sync(account, force);
}

// The reference points into the library's state, and the next save overwrites what it shows. Copy
// the credentials if they must stay the same across a wait.
const TraktCredentials& TrackerAccounts::traktCredentials(const LibraryProvider& lib) {
    return trackers(lib).trakt;
}

const SimklCredentials& TrackerAccounts::simklCredentials(const LibraryProvider& lib) {
    return trackers(lib).simkl;
}

const BetaseriesCredentials& TrackerAccounts::betaseriesCredentials(const LibraryProvider& lib) {
    return trackers(lib).betaseries;
}

std::shared_ptr<TrackerDeviceLogin> TrackerAccounts::deviceLogin(const LibraryProvider& lib) {
    // The clients and the proxy label are read at this call, so a login object made earlier does
    // not follow a later change of the proxy settings. The label is passed only while the proxy is
    // active.
    const ServiceClientSet& c = lib.clients();
    const ProxySettings& proxy = lib.proxySettings();
    return std::make_shared<ClientTrackerDeviceLogin>(
        c.trakt, c.simkl, c.betaseries,
        proxy.isActive() ? std::optional<QString>(proxy.displayLabel()) : std::nullopt);
}

namespace {

// What every saver does after it stored the record: the link flag, the news, and the sync of a
// linked account, which runs on its own (its failure reaches only the log).
QCoro::Task<> afterSave(LibraryProvider& lib, TrackerAccount account, bool linked) {
    const LivenessToken alive = lib.livenessToken();
    const MetadataSettings& m = lib.metadataSettings();
    bool want = false;
    switch (account) {
    case TrackerAccount::trakt:
        want = m.wantTraktLink();
        break;
    case TrackerAccount::simkl:
        want = m.wantSimklLink();
        break;
    case TrackerAccount::betaseries:
        want = m.wantBetaseriesLink();
        break;
    case TrackerAccount::serializd:
        want = m.wantSerializdLink();
        break;
    }
    // The settings are written only when the flag really changes: a first sign-in turns false into
    // true, while renewed credentials of a linked account find true already and write nothing.
    if (want != linked) {
        MetadataSettings next = m;
        switch (account) {
        case TrackerAccount::trakt:
            next = m.copyWith({.wantTraktLink = linked});
            break;
        case TrackerAccount::simkl:
            next = m.copyWith({.wantSimklLink = linked});
            break;
        case TrackerAccount::betaseries:
            next = m.copyWith({.wantBetaseriesLink = linked});
            break;
        case TrackerAccount::serializd:
            next = m.copyWith({.wantSerializdLink = linked});
            break;
        }
        co_await lib.saveMetadataSettings(std::move(next));
        if (!alive) co_return;
    }
    // Sent for a sign-out too, and also when the flag stayed as it was, since the credentials
    // themselves have changed.
    lib.notifyListeners();
    if (!linked) co_return;
    // Not awaited: the sign-in is done once the record is stored; the queue runs the sync.
    lib.taskScope().start([](LibraryProvider* l, TrackerAccount a) -> QCoro::Task<> {
        // The library and the account come in as parameters, which the coroutine frame keeps.
        // Captures would live in the temporary lambda, which is gone once the coroutine has
        // suspended and the statement has ended.
        try {
            co_await TrackerAccounts::sync(*l, a, true);
        } catch (const std::exception& e) {
            logE(u"trackers", u"sync after link: " + QString::fromUtf8(e.what()));
        }
    }(&lib, account));
}

} // namespace

QCoro::Task<> TrackerAccounts::saveTraktCredentials(LibraryProvider& lib, TraktCredentials credentials) {
    const LivenessToken alive = lib.livenessToken();
    // Read before the credentials are moved into the store call, after which they can no longer be
    // asked.
    const bool linked = credentials.isAuthenticated();
    // Memory is set before the store is awaited, so whoever asks during the write already sees the
    // new account.
    trackers(lib).trakt = credentials;
    lib.trackers().clearSignInExpired(TrackerAccount::trakt);
    const std::shared_ptr<LibraryStore> store = lib.storePtr();
    co_await store->saveTrakt(std::move(credentials));
    // The record is already stored here; with the library gone, only the flag, the news and the
    // sync are left out.
    if (!alive) co_return;
    co_await afterSave(lib, TrackerAccount::trakt, linked);
}

// The same steps as for Trakt. Neither of the two clears shelves or statuses when the credentials
// are not signed in, unlike BetaSeries and Serializd.
QCoro::Task<> TrackerAccounts::saveSimklCredentials(LibraryProvider& lib, SimklCredentials credentials) {
    const LivenessToken alive = lib.livenessToken();
    const bool linked = credentials.isAuthenticated();
    trackers(lib).simkl = credentials;
    lib.trackers().clearSignInExpired(TrackerAccount::simkl);
    const std::shared_ptr<LibraryStore> store = lib.storePtr();
    co_await store->saveSimkl(std::move(credentials));
    if (!alive) co_return;
    co_await afterSave(lib, TrackerAccount::simkl, linked);
}

QCoro::Task<> TrackerAccounts::saveBetaseriesCredentials(LibraryProvider& lib,
                                                         BetaseriesCredentials credentials) {
    const LivenessToken alive = lib.livenessToken();
    const bool linked = credentials.isAuthenticated();
    LibraryTrackerState& t = trackers(lib);
    t.betaseries = credentials;
    lib.trackers().clearSignInExpired(TrackerAccount::betaseries);
    // Shelves and statuses leave memory together with the credentials, before the first wait, so
    // no listener sees an unlinked account that still has titles.
    if (!linked) {
        t.betaseriesWatching.clear();
        t.betaseriesPlan.clear();
        // Its statuses go with the shelves; the other trackers' stay.
        t.statuses.removeIf([](const TrackerStatusEntry& e) { return e.source() == u"betaseries"; });
    }
    const std::shared_ptr<LibraryStore> store = lib.storePtr();
    co_await store->saveBetaseries(std::move(credentials));
    if (!alive) co_return;
    // The stored copies need the same clearing, or they would outlast the sign-out. All trackers
    // share one status list, so it is written whole, without the entries removed above.
    if (!linked) {
        co_await store->saveBetaseriesWatching({});
        co_await store->saveBetaseriesPlan({});
        co_await store->saveTrackerStatuses(t.statuses);
        if (!alive) co_return;
    }
    co_await afterSave(lib, TrackerAccount::betaseries, linked);
}

const SerializdCredentials& TrackerAccounts::serializdCredentials(const LibraryProvider& lib) {
    return trackers(lib).serializd;
}

QString TrackerAccounts::serializdLoginMissingMessage() {
    return QStringLiteral("Serializd sign-in is not available in this build (no tracker clients)");
}

QCoro::Task<SerializdCredentials> TrackerAccounts::loginSerializd(LibraryProvider& lib, QString email,
                                                                  QString password) {
    // The cast gives null both when there is no client and when the client is of another type;
    // either way the user gets the same message.
    const std::shared_ptr<SerializdClient> client =
        std::dynamic_pointer_cast<SerializdClient>(lib.clients().serializd);
    if (!client) throw ZelvError(serializdLoginMissingMessage());
    // The password goes to Serializd only: it is neither kept nor logged. The answer is saved
    // here, so a sign-in that ends after its card left still links the account.
    const LivenessToken alive = lib.livenessToken();
    // If the login throws, nothing has been changed or stored, and an account linked before stays
    // as it was.
    SerializdCredentials got = co_await client->login(std::move(email), std::move(password));
    // The save gets a copy, so the caller receives the credentials even when the library has gone
    // and nothing was saved.
    if (alive) co_await saveSerializdCredentials(lib, got);
    co_return got;
}

QCoro::Task<> TrackerAccounts::saveSerializdCredentials(LibraryProvider& lib,
                                                        SerializdCredentials credentials) {
    const LivenessToken alive = lib.livenessToken();
    const bool linked = credentials.isAuthenticated();
    LibraryTrackerState& t = trackers(lib);
    t.serializd = credentials;
    lib.trackers().clearSignInExpired(TrackerAccount::serializd);
    // As with BetaSeries, credentials without a sign-in empty the shelves in memory at once and in
    // the store further down, once the credentials are written.
    if (!linked) {
        t.serializdWatching.clear();
        t.serializdWatchlist.clear();
        // Its statuses go with the shelves; the other trackers' stay.
        t.statuses.removeIf([](const TrackerStatusEntry& e) { return e.source() == u"serializd"; });
    }
    const std::shared_ptr<LibraryStore> store = lib.storePtr();
    co_await store->saveSerializd(std::move(credentials));
    if (!alive) co_return;
    if (!linked) {
        co_await store->saveSerializdWatching({});
        co_await store->saveSerializdWatchlist({});
        co_await store->saveTrackerStatuses(t.statuses);
        if (!alive) co_return;
    }
    co_await afterSave(lib, TrackerAccount::serializd, linked);
}

bool TrackerAccounts::hasLetterboxdImport(const LibraryProvider& lib) {
    const LibraryTrackerState& t = trackers(lib);
    // Either kind of data is enough: an import that left statuses but an empty watchlist still
    // counts, so it can still be cleared.
    if (!t.letterboxdWatchlist.isEmpty()) return true;
    for (const TrackerStatusEntry& e : t.statuses)
        if (e.source() == u"letterboxd") return true;
    return false;
}

// Statuses are not counted, so this can be 0 while hasLetterboxdImport is true.
int TrackerAccounts::letterboxdWatchlistCount(const LibraryProvider& lib) {
    return int(trackers(lib).letterboxdWatchlist.size());
}

bool TrackerAccounts::isLetterboxdImporting(const LibraryProvider& lib) {
    return lib.trackers().letterboxdImporting();
}

QString TrackerAccounts::letterboxdImportMissingMessage() {
    return QStringLiteral("Letterboxd import is not available in this build (no tracker clients)");
}

QCoro::Task<LetterboxdImportResult> TrackerAccounts::importLetterboxdExport(LibraryProvider& lib) {
    co_return co_await lib.trackers().importLetterboxdExport();
}

QCoro::Task<> TrackerAccounts::clearLetterboxdImport(LibraryProvider& lib) {
    const LivenessToken alive = lib.livenessToken();
    LibraryTrackerState& t = trackers(lib);
    t.letterboxdWatchlist.clear();
    t.letterboxdLastImportAt.reset();
    // The remaining statuses are gathered in a list of their own, which is later moved into the
    // store call. The writes after the first wait therefore need nothing from the library's state.
    QList<TrackerStatusEntry> kept;
    for (const TrackerStatusEntry& e : t.statuses)
        if (e.source() != u"letterboxd") kept.append(e);
    t.statuses = kept;
    // The cache goes before the listeners are told, so one that asks for recommendations at once
    // does not find the old ones. Here the news precedes the store writes, whereas the credential
    // savers notify after theirs.
    lib.home().recommendations().clearRecommendationsCache();
    lib.notifyListeners();
    const std::shared_ptr<LibraryStore> store = lib.storePtr();
    co_await store->saveLetterboxdWatchlist({});
    co_await store->saveTrackerStatuses(std::move(kept));
    co_await store->clearLetterboxdLastImportAt();
    // Noted only after all three writes have finished, and only if the library is still there to
    // take it.
    if (alive) lib.noteSyncableChange();
}

} // namespace zelv
