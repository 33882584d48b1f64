#pragma once

// The tracker accounts as the settings cards see them: whether each one is linked or has its app
// key, its shelves, a forced sync, and the Serializd sign-in and the Letterboxd import, which
// keep or drop what the library holds for that service. The Serializd sign-in goes through the
// library's Serializd client; every tracker syncs through the library's tracker theme, the
// Letterboxd import reads the picked export.

#include "models/betaseries_credentials.h"
#include "models/serializd_credentials.h"
#include "models/simkl_credentials.h"
#include "models/trakt_credentials.h"
#include "services/trackers/tracker_device_login.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zelv {

class LibraryProvider;

enum class TrackerAccount { simkl, trakt, betaseries, serializd };

struct LetterboxdImportResult {
    int watchlistCount = 0;
    int watchedCount = 0;
    bool cancelled = false;
    // "busy", "empty" or "parse"; empty on success.
    QString error{};
};

class TrackerAccounts {
public:
    static bool isLinked(const LibraryProvider& lib, TrackerAccount account);
    // Trakt and BetaSeries: an app key of the user's own is stored; the others: linked.
    static bool isConfigured(const LibraryProvider& lib, TrackerAccount account);
    // A sync of the tracker is running.
    static bool isSyncing(const LibraryProvider& lib, TrackerAccount account);
    // The service refused the stored token: the account needs a new sign-in.
    static bool isSignInExpired(const LibraryProvider& lib, TrackerAccount account);
    // The length of the tracker's shelves, added up (what "Sync now" reports).
    static int watchingCount(const LibraryProvider& lib, TrackerAccount account);
    // The tracker's sync; forced, it skips the rate limit and the background gate. Nothing when
    // the account is not linked; a composition without the tracker's client fails with
    // syncMissingMessage.
    static QCoro::Task<> sync(LibraryProvider& lib, TrackerAccount account, bool force);
    static QString syncMissingMessage(TrackerAccount account);

    // ---- Device sign-in (Trakt, SIMKL, BetaSeries) ----
    static const TraktCredentials& traktCredentials(const LibraryProvider& lib);
    static const SimklCredentials& simklCredentials(const LibraryProvider& lib);
    static const BetaseriesCredentials& betaseriesCredentials(const LibraryProvider& lib);
    // The sign-in over the library's current clients.
    static std::shared_ptr<TrackerDeviceLogin> deviceLogin(const LibraryProvider& lib);
    // Each keeps and stores the credentials, sets the link flag of the metadata settings to
    // whether the account is linked and notifies; a linked account starts a forced sync, an
    // unlinked BetaSeries account loses its shelves.
    static QCoro::Task<> saveTraktCredentials(LibraryProvider& lib, TraktCredentials credentials);
    static QCoro::Task<> saveSimklCredentials(LibraryProvider& lib, SimklCredentials credentials);
    static QCoro::Task<> saveBetaseriesCredentials(LibraryProvider& lib, BetaseriesCredentials credentials);

    // ---- Serializd ----
    static const SerializdCredentials& serializdCredentials(const LibraryProvider& lib);
    // Signs in with the account's e-mail and password through the library's Serializd client
    // and saves what it gives; fails with the message for the user.
    static QCoro::Task<SerializdCredentials> loginSerializd(LibraryProvider& lib, QString email,
                                                            QString password);
    static QString serializdLoginMissingMessage();
    // Keeps and stores the credentials and sets the link flag of the metadata settings to
    // whether the account is linked; a linked account starts a forced sync, an unlinked one
    // loses its shelves.
    static QCoro::Task<> saveSerializdCredentials(LibraryProvider& lib, SerializdCredentials credentials);

    // ---- Letterboxd ----
    // A Letterboxd watchlist or Letterboxd statuses are held.
    static bool hasLetterboxdImport(const LibraryProvider& lib);
    static int letterboxdWatchlistCount(const LibraryProvider& lib);
    // An import runs.
    static bool isLetterboxdImporting(const LibraryProvider& lib);
    // Reads an export the user picks (a ZIP or CSV file) and imports it.
    static QCoro::Task<LetterboxdImportResult> importLetterboxdExport(LibraryProvider& lib);
    static QString letterboxdImportMissingMessage();
    // Forgets the imported watchlist, the Letterboxd statuses and the time of the last import.
    static QCoro::Task<> clearLetterboxdImport(LibraryProvider& lib);
};

} // namespace zelv
