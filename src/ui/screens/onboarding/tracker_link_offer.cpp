/*
 * Defines the destructor of the abstract link offer, nothing more.
 */
#include "ui/screens/onboarding/tracker_link_offer.h"

namespace zelv {

TrackerLinkOffer::~TrackerLinkOffer() = default;

} // namespace zelv
