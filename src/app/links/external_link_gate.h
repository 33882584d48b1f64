#pragma once

// Every link, file or magnet address the system hands over enters here: one at a time, a
// repeat of the same link within 2 s dropped, each dispatched to its flow. A flow's failure is
// caught here, logged and shown as a snack bar, never left as an unhandled task.

#include "base/date_time.h"
#include "models/iptv_source.h"
#include "services/deep_links/zelv_source_link.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelv {

// The flows a link can start (the pairing, source and media subsystems provide them).
class ExternalLinkFlows {
public:
    virtual ~ExternalLinkFlows() = default;
    virtual QCoro::Task<> pairLink(QUrl url) = 0;
    virtual QCoro::Task<> sourceLink(QUrl url) = 0;
    virtual QCoro::Task<> externalMedia(QString link) = 0;
    virtual void showSnackBar(const QString& message) = 0;
};

class ExternalLinkGate {
public:
    static constexpr int64_t kRepeatWindowMs = 2000;

    ExternalLinkGate(ExternalLinkFlows& flows, const Clock& clock = Clock::system());

    // Never throws.
    QCoro::Task<> handle(QString link);
    bool handling() const { return m_handling; }
    // Lets the same link through again at once (a flow that found no window to show in).
    void forgetLastLink();

private:
    ExternalLinkFlows& m_flows;
    const Clock& m_clock;
    bool m_handling = false;
    QString m_lastLink;
    std::optional<int64_t> m_lastLinkAtMicros;
};

// The dialogs still name the request by its older name.
using SourceAddRequest = ZelvSourceAddRequest;

// The fixed English label of a source type in the add-source confirmation ("Xtream Codes").
QString sourceTypeLabel(IptvSourceType type);

// The first configured source of the request's type that it would add again: Xtream by server
// and user, Stalker by portal and MAC (compared normalised), every other type by its URL.
std::optional<IptvSource> findExistingSource(const QList<IptvSource>& sources,
                                             const ZelvSourceAddRequest& request);

} // namespace zelv
