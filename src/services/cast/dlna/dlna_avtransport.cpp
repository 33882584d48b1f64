/*
 * Each transport command is one POST made by action(), which returns the body of a 2xx answer or
 * throws, so the wrappers check no status themselves. load chains several commands in a fixed
 * order, and transportState reads two answers through soapResponseValue. Nothing is remembered
 * between calls but the HTTP client: the caller names the renderer each time, and what is playing
 * is known only by asking it.
 */
#include "services/cast/dlna/dlna_avtransport.h"

#include "services/cast/cast_xml.h"
#include "services/cast/dlna/didl.h"

#include <pugixml.hpp>

#include <cstring>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zelv {

namespace {

constexpr int64_t kMaxAnswerBytes = 256 * 1024;
const QString kInstance = u"<InstanceID>0</InstanceID>"_s;

// Searches depth first, in document order, comparing what follows the prefix: "u:RelTime" and
// "RelTime" both match "RelTime". Renderers choose their own prefixes, so full names cannot be
// compared.
pugi::xml_node findLocal(const pugi::xml_node& node, const char* localName) {
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        const char* name = n.name();
        const char* colon = std::strchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, localName) == 0) return n;
        if (pugi::xml_node found = findLocal(n, localName)) return found;
    }
    return {};
}

} // namespace

// None means the body did not parse or lacks the element; an element without text gives an empty
// string instead.
std::optional<QString> soapResponseValue(const QByteArray& body, const char* localName) {
    pugi::xml_document doc;
    if (!doc.load_buffer(body.constData(), size_t(body.size()))) return std::nullopt;
    const pugi::xml_node node = findLocal(doc, localName);
    if (!node) return std::nullopt;
    return QString::fromUtf8(node.child_value()).trimmed();
}

// The parameters are taken by value because the coroutine outlives the full expression of a caller
// that keeps the task: references to temporaries would dangle across the wait.
QCoro::Task<QByteArray> DlnaAvTransport::action(DlnaRenderer renderer, QString name, QString argumentXml) {
    HttpHeaders headers;
    headers.set(u"Content-Type"_s, u"text/xml; charset=\"utf-8\""_s);
    // The header carries its own quotes, as in "urn:schemas-upnp-org:service:AVTransport:1#Play",
    // and names the same service type as the envelope's namespace.
    headers.set(u"SOAPAction"_s, u'"' + renderer.serviceType + u'#' + name + u'"');
    HttpRequest request =
        HttpRequest::post(renderer.controlUrl, soapEnvelope(name, argumentXml, renderer.serviceType).toUtf8(),
                          std::move(headers));
    request.totalTimeout = kActionTimeout;
    request.headTimeout = kActionTimeout;
    // A renderer's answer comes from its own control URL; it is never sent elsewhere.
    request.followRedirects = false;
    request.context = RequestContext().withLabel(u"dlna-action"_s);
    const HttpFullResponse answer = co_await sendAndRead(m_http, std::move(request), kMaxAnswerBytes);
    // Redirects count as refusals too, since they are not followed: a 302 to Play throws "DLNA
    // Play failed (302)".
    if (answer.head.statusCode < 200 || answer.head.statusCode > 299)
        throw std::runtime_error(
            QString(u"DLNA "_s + name + u" failed ("_s + QString::number(answer.head.statusCode) + u")"_s)
                .toStdString());
    co_return answer.body;
}

QCoro::Task<> DlnaAvTransport::load(DlnaRenderer renderer, CastRequest request) {
    const QString metadata = buildDidlLite(
        request.live, request.subtitle.isEmpty() ? std::nullopt : std::optional(request.subtitle),
        request.title, request.url);
    // The metadata travels as text inside the argument, hence the second escaping: an "&" in the
    // address arrives as "&amp;" in CurrentURI but as "&amp;amp;" in CurrentURIMetaData.
    co_await action(renderer, u"SetAVTransportURI"_s,
                    kInstance + u"<CurrentURI>" + xmlEscape(request.url) +
                        u"</CurrentURI><CurrentURIMetaData>" + xmlEscape(metadata) +
                        u"</CurrentURIMetaData>");
    // Play acts on the address set just before, so the order is fixed. If either action throws,
    // the load fails and no seek is tried.
    co_await play(renderer);
    if (!request.live && request.start.count() > 0) {
        try {
            co_await seek(renderer, request.start);
        } catch (const std::exception&) {
            // Some renderers refuse to seek right after Play; the item plays from the start.
        }
    }
}

QCoro::Task<> DlnaAvTransport::play(DlnaRenderer renderer) {
    co_await action(renderer, u"Play"_s, kInstance + u"<Speed>1</Speed>");
}

QCoro::Task<> DlnaAvTransport::pause(DlnaRenderer renderer) {
    co_await action(renderer, u"Pause"_s, kInstance);
}

QCoro::Task<> DlnaAvTransport::seek(DlnaRenderer renderer, std::chrono::milliseconds position) {
    // The target has whole seconds: 90500 ms is sent as 00:01:30, and a negative position as
    // 00:00:00.
    co_await action(renderer, u"Seek"_s,
                    kInstance + u"<Unit>REL_TIME</Unit><Target>" + formatRelTime(position) + u"</Target>");
}

QCoro::Task<> DlnaAvTransport::stop(DlnaRenderer renderer) {
    co_await action(renderer, u"Stop"_s, kInstance);
}

// Two requests in a row, each with its own time limit, so state and position are not from the same
// instant. If either throws, the caller gets no partial result.
QCoro::Task<DlnaTransportState> DlnaAvTransport::transportState(DlnaRenderer renderer) {
    DlnaTransportState state;
    const QByteArray info = co_await action(renderer, u"GetTransportInfo"_s, kInstance);
    state.state = soapResponseValue(info, "CurrentTransportState").value_or(QString());
    const QByteArray position = co_await action(renderer, u"GetPositionInfo"_s, kInstance);
    // A renderer may answer "NOT_IMPLEMENTED" for a time; that becomes 0, so a zero duration can
    // also mean an unknown one.
    if (const auto rel = soapResponseValue(position, "RelTime"))
        state.position = parseRelTime(*rel).value_or(std::chrono::milliseconds(0));
    if (const auto length = soapResponseValue(position, "TrackDuration"))
        state.duration = parseRelTime(*length).value_or(std::chrono::milliseconds(0));
    co_return state;
}

} // namespace zelv
