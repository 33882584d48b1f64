#pragma once

// The welcome's tracker link offer over the application's dialogs and router.

#include "app/dialogs/tracker_link_flow.h"
#include "ui/screens/onboarding/tracker_link_offer.h"

#include <functional>

namespace zelv {

class WelcomeTrackerLinkOffer final : public TrackerLinkOffer {
    Q_OBJECT

public:
    // library: the current one (a profile switch makes a new one).
    WelcomeTrackerLinkOffer(TrackerLinkFlowParts parts, std::function<LibraryProvider*()> library,
                            QObject* parent = nullptr);

    QCoro::Task<> offerLinkOnDevice() override;

private:
    TrackerLinkFlowParts m_parts;
    std::function<LibraryProvider*()> m_library;
};

} // namespace zelv
