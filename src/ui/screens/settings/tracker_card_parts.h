#pragma once

// What the tracker cards of the integrations page share: the status mark of an account, the
// status text of a caught failure, and "Sync now" (a forced sync, then how many titles the
// tracker's shelves hold).

#include "library/history/tracker_accounts.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

namespace zelv {

class LibraryProvider;

struct TrackerStatusMark {
    bool ok = false;
    QString label{};
};

// Trakt and BetaSeries: ok with their app key ("Linked", "App key" or "Not set"); SIMKL and
// Serializd: ok when linked ("Linked" or "Not set").
TrackerStatusMark trackerStatusMark(const LibraryProvider* lib, TrackerAccount account);
// The proxy's message for a proxy handshake failure, else the failure's text.
QString trackerStatusError(const std::exception_ptr& error);
// The label of the "Sync now" button.
QString trackerSyncLabel(bool syncing);
// While the account's own run is on, the text of its phase ("Fetching list…" and so on).
QString trackerSyncLabel(const LibraryProvider* lib, TrackerAccount account, bool syncing);
// Runs the forced sync; the status text to show, or none when the library went away.
QCoro::Task<std::optional<QString>> trackerSyncNow(QPointer<LibraryProvider> lib, TrackerAccount account);

} // namespace zelv
