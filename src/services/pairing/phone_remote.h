#pragma once

// The phone remote: a paired phone types into the program (a search field takes the text).
// Pairing with a phone is not part of this build: the program holds the unavailable remote,
// which offers no entry, fails an open with a message naming what is missing, and is listed as
// "phoneRemote" in the sources summary.

#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace zelv {

class PhoneRemote : public ServiceAvailability {
public:
    // Shows the phone-remote page; completes when the user leaves it. While it is open every
    // search text a paired phone sends goes to onSearch.
    virtual QCoro::Task<> open(std::function<void(QString)> onSearch) = 0;

    // Whether a screen offers the entry: the remote is there, and the layout is the television
    // shell or the desktop one.
    static bool entryAvailable(bool tvShell, bool desktopLayout);

    static PhoneRemote& current();
    // None restores the unavailable remote.
    static void setCurrent(std::shared_ptr<PhoneRemote> remote);
};

class UnavailablePhoneRemote final : public PhoneRemote {
public:
    bool available() const override { return false; }
    QCoro::Task<> open(std::function<void(QString)> onSearch) override;
    static QString missingMessage();
};

} // namespace zelv
