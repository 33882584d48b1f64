/*
 * Turns a fetched device description into a renderer, or into nothing as soon as one step fails.
 * The body is decoded by its HTTP charset, parsed, and searched for a renderer device and, inside
 * it, for the AV transport service whose control URL commands will go to. A result therefore has a
 * non-empty name and a control URL on the scheme, host and port of the description. Element names
 * are compared whole, without allowing for prefixes.
 */
#include "services/cast/dlna/dlna_models.h"

#include "services/cast/dlna/ssdp.h"

#include <QStringDecoder>

#include <cstring>

#include <pugixml.hpp>

using namespace Qt::StringLiterals;

namespace zelv {

namespace {

// UTF-8 and US-ASCII strictly; ISO-8859-1 for that name, any other and none.
std::optional<QString> decodeBody(const QByteArray& body, const QByteArray& contentType) {
    QByteArray charset;
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        // Drops the eight characters of "charset="; if the parameter is repeated, the last one
        // wins.
        if (p.toLower().startsWith("charset=")) charset = p.mid(8).trimmed().toLower();
    }
    // The size check keeps a lone quote, which both starts and ends the value, from counting as a
    // pair.
    if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
        charset = charset.mid(1, charset.size() - 2);
    if (charset == "utf-8" || charset == "utf8") {
        // Stateless makes a sequence cut off at the end of the body an error instead of input held
        // back for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The type must be QString: decode returns a lazy object, and hasError means something
        // only after the conversion has run.
        QString text = decoder.decode(body);
        if (decoder.hasError()) return std::nullopt;
        return text;
    }
    if (charset == "us-ascii" || charset == "ascii") {
        for (char c : body)
            if (static_cast<unsigned char>(c) > 0x7f) return std::nullopt;
        return QString::fromLatin1(body);
    }
    // Latin-1 maps every byte to a character, so this fallback cannot fail.
    return QString::fromLatin1(body);
}

// Walks text and CDATA in document order through nested elements: <a>x<b>y</b>z</a> yields "xyz".
void appendText(const pugi::xml_node& node, QByteArray& out) {
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            out += n.value();
        else if (n.type() == pugi::node_element)
            appendText(n, out);
    }
}

// Every text inside the element, joined.
QString textOf(const pugi::xml_node& node) {
    QByteArray out;
    appendText(node, out);
    return QString::fromUtf8(out);
}

// Looks at direct children only, so a device is not given the name of one nested in it. A missing
// child and an empty one both give an empty string.
QString childText(const pugi::xml_node& node, const char* name) {
    const pugi::xml_node child = node.child(name);
    return child ? textOf(child) : QString();
}

// A substring match ignoring case, so the version at the end of the type does not matter.
bool isRenderer(const pugi::xml_node& device) {
    return childText(device, "deviceType").toLower().contains(u"mediarenderer");
}

// The first element with this name below node, in document order.
pugi::xml_node firstDescendant(const pugi::xml_node& node, const char* name) {
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        if (std::strcmp(n.name(), name) == 0) return n;
        if (pugi::xml_node found = firstDescendant(n, name)) return found;
    }
    return {};
}

// An element that accept turns down is still searched inside, which is how a renderer nested in
// another kind of device is found.
template <typename F> pugi::xml_node findDescendant(const pugi::xml_node& node, const char* name, F accept) {
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        if (std::strcmp(n.name(), name) == 0 && accept(n)) return n;
        if (pugi::xml_node found = findDescendant(n, name, accept)) return found;
    }
    return {};
}

} // namespace

std::optional<DlnaRenderer> parseRendererDescription(const QByteArray& body, const QByteArray& contentType,
                                                     const QUrl& descriptionUrl, const QString& fallbackId) {
    const std::optional<QString> text = decodeBody(body, contentType);
    if (!text) return std::nullopt;
    // Encoded again and parsed explicitly as UTF-8, so an encoding named in the XML declaration
    // has no say after the header's charset was applied.
    const QByteArray utf8 = text->toUtf8();
    pugi::xml_document doc;
    // pugixml never loads a DTD or expands an entity of its own.
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    pugi::xml_node device = firstDescendant(doc, "device");
    if (!device) return std::nullopt;
    // The outermost device may be something else, with the renderer embedded below it; the first
    // such one in document order is taken.
    if (!isRenderer(device)) device = findDescendant(device, "device", isRenderer);
    if (!device) return std::nullopt;

    const QString name = childText(device, "friendlyName").trimmed();
    if (name.isEmpty()) return std::nullopt;
    const pugi::xml_node service = findDescendant(device, "service", [](const pugi::xml_node& s) {
        return childText(s, "serviceType").toLower().contains(u"avtransport");
    });
    if (!service) return std::nullopt;
    const std::optional<QUrl> control = resolveUpnpUrl(descriptionUrl, childText(service, "controlURL"));
    if (!control) return std::nullopt;
    // Actions go only to the host that described the renderer.
    if (control->scheme() != descriptionUrl.scheme() || control->host() != descriptionUrl.host() ||
        control->port(80) != descriptionUrl.port(80))
        return std::nullopt;
    // The UDN is preferred because discovery keys its renderers by this id: answers that differ in
    // USN or LOCATION but describe the same UDN replace one entry instead of adding more.
    const QString udn = childText(device, "UDN").trimmed();
    // Lower-casing served the match only; the type is kept as the renderer wrote it, for the
    // SOAPAction header and envelope.
    const pugi::xml_node typeNode = service.child("serviceType");
    return DlnaRenderer{udn.isEmpty() ? fallbackId : udn, name, *control,
                        typeNode ? textOf(typeNode) : u"urn:schemas-upnp-org:service:AVTransport:1"_s};
}

} // namespace zelv
