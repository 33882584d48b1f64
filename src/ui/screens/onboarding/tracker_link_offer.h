#pragma once

// What finishing the welcome asks of the application when the profile wants a tracking service
// that is not signed in here: the offer to link it, which goes on to the integrations settings
// or home itself.

#include <QCoro/QCoroTask>
#include <QObject>

namespace zelv {

class TrackerLinkOffer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~TrackerLinkOffer() override;

    virtual QCoro::Task<> offerLinkOnDevice() = 0;
};

} // namespace zelv
