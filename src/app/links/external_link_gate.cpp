/*
 * Filters incoming links and starts the matching flow, and holds the helpers that recognise and
 * name IPTV sources. A link passes the blank, repeat, validity and kind checks before it takes the
 * single handling slot, which stays taken until its flow ends, dialogs included. The link and its
 * time are recorded before the flow starts, so the flow itself can call forgetLastLink to undo
 * that.
 */
#include "app/links/external_link_gate.h"

#include "foundation/diagnostics/zelv_log.h"
#include "models/deep_links/deep_link_predicates.h"
#include "models/iptv/stalker_mac.h"

namespace zelv {

namespace {

const QString kTag = QStringLiteral("deeplink");

// A missing value and a blank one both become empty, so they compare as equal in
// findExistingSource.
QString trimmed(const std::optional<QString>& s) {
    return s ? s->trimmed() : QString();
}

// Two empty addresses don't match. If either one can't be normalised, the texts must be identical.
bool sameMac(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const auto na = tryNormalizeMac(a);
    const auto nb = tryNormalizeMac(b);
    if (na && nb) return *na == *nb;
    return a == b;
}

} // namespace

ExternalLinkGate::ExternalLinkGate(ExternalLinkFlows& flows, const Clock& clock)
    : m_flows(flows), m_clock(clock) {}

void ExternalLinkGate::forgetLastLink() {
    m_lastLink.clear();
    m_lastLinkAtMicros.reset();
}

QCoro::Task<> ExternalLinkGate::handle(QString rawLink) {
    const QString link = rawLink.trimmed();
    if (link.isEmpty() || link == QLatin1String("/")) co_return;
    const int64_t now = m_clock.monotonicMicros();
    // The window runs from the last accepted link and a dropped repeat doesn't extend it: after
    // 1,999,999 µs the link is dropped, after 2,000,000 it passes.
    if (link == m_lastLink && m_lastLinkAtMicros && now - *m_lastLinkAtMicros < kRepeatWindowMs * 1000)
        co_return;
    const QUrl url(link);
    if (!url.isValid()) co_return;
    if (!isExternalDeepLink(url) && !isZelvAddSourceLink(url) && !isZelvPairLink(url)) co_return;
    // One link at a time; a second one is not queued.
    if (m_handling) co_return;
    m_handling = true;
    m_lastLink = link;
    m_lastLinkAtMicros = now;
    try {
        if (isZelvPlexAuthLink(url)) {
            // The Plex sign-in polls for its token: nothing to do.
        } else if (isZelvPairLink(url)) {
            co_await m_flows.pairLink(url);
        } else if (!isZelvDeepLink(url) && !isZelvAddSourceLink(url)) {
            co_await m_flows.externalMedia(link);
        } else {
            co_await m_flows.sourceLink(url);
        }
    } catch (const std::exception& e) {
        ZelvLog::w(kTag, QStringLiteral("link failed"), QString::fromUtf8(e.what()));
        m_flows.showSnackBar(QString::fromUtf8(e.what()));
    } catch (...) {
        ZelvLog::w(kTag, QStringLiteral("link failed"), QStringLiteral("unknown error"));
        m_flows.showSnackBar(QStringLiteral("unknown error"));
    }
    // Reached after a failure too, as both handlers fall through to it; otherwise one failed flow
    // would block every later link.
    m_handling = false;
}

std::optional<IptvSource> findExistingSource(const QList<IptvSource>& sources,
                                             const ZelvSourceAddRequest& request) {
    for (const IptvSource& s : sources) {
        if (s.type() != request.type) continue;
        switch (request.type) {
        case IptvSourceType::xtream:
            if (trimmed(s.serverUrl()) == request.url.trimmed() &&
                trimmed(s.username()) == trimmed(request.username))
                return s;
            break;
        case IptvSourceType::stalker:
            if (trimmed(s.serverUrl()) == request.url.trimmed() &&
                sameMac(trimmed(request.username), trimmed(s.username())))
                return s;
            break;
        default:
            if (trimmed(s.playlistUrl()) == request.url.trimmed()) return s;
            break;
        }
    }
    return std::nullopt;
}

QString sourceTypeLabel(IptvSourceType type) {
    // Without a default case the compiler can warn when a new source type has no label.
    switch (type) {
    case IptvSourceType::m3u:
        return QStringLiteral("M3U playlist");
    case IptvSourceType::xtream:
        return QStringLiteral("Xtream Codes");
    case IptvSourceType::stalker:
        return QStringLiteral("Stalker / Ministra");
    case IptvSourceType::custom:
        return QStringLiteral("JSON catalog");
    case IptvSourceType::jellyfin:
        return QStringLiteral("Jellyfin");
    case IptvSourceType::emby:
        return QStringLiteral("Emby");
    case IptvSourceType::plex:
        return QStringLiteral("Plex");
    case IptvSourceType::xmltv:
        return QStringLiteral("EPG / XMLTV");
    }
    return {};
}

} // namespace zelv
