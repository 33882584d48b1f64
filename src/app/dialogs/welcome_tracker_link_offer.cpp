#include "app/dialogs/welcome_tracker_link_offer.h"

#include "library/core/library_provider.h"

namespace zelv {

WelcomeTrackerLinkOffer::WelcomeTrackerLinkOffer(TrackerLinkFlowParts parts,
                                                 std::function<LibraryProvider*()> library, QObject* parent)
    : TrackerLinkOffer(parent), m_parts(std::move(parts)), m_library(std::move(library)) {}

QCoro::Task<> WelcomeTrackerLinkOffer::offerLinkOnDevice() {
    const QPointer<LibraryProvider> library(m_library ? m_library() : nullptr);
    co_await offerTrackerLinkFlow(m_parts, library, TrackerLinkPromptKind::linkOnDevice,
                                  /*respectDismiss=*/false);
}

} // namespace zelv
