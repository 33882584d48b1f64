/*
 * Joins strings into XML without a writer that would escape for it, so each value that may hold
 * markup is escaped where it goes in. The DIDL-Lite item is finished XML here but plain text to
 * the envelope: the caller escapes it once more as an action argument.
 */
#include "services/cast/dlna/didl.h"

#include "services/cast/cast_mime.h"
#include "services/cast/cast_xml.h"

using namespace Qt::StringLiterals;

namespace zelv {

// Only serviceType, which comes from a renderer's description, is escaped here. action becomes an
// element name and argumentXml is inserted as markup, so callers escape the values inside it.
QString soapEnvelope(const QString& action, const QString& argumentXml, const QString& serviceType) {
    return u"<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           u"<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           u"s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:"_s +
           action + u" xmlns:u=\"" + xmlEscape(serviceType) + u"\">" + argumentXml + u"</u:" + action +
           u"></s:Body></s:Envelope>";
}

QString buildDidlLite(bool live, const std::optional<QString>& subtitle, const QString& title,
                      const QString& url) {
    const QString type = guessCastContentType(url);
    QString out = u"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                  u"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                  u"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
                  u"<item id=\"0\" parentID=\"-1\" restricted=\"1\"><dc:title>"_s +
                  xmlEscape(title) + u"</dc:title>";
    // A subtitle of blanks alone leaves the element out instead of sending an empty one.
    if (subtitle && !subtitle->trimmed().isEmpty())
        out += u"<dc:description>" + xmlEscape(subtitle->trimmed()) + u"</dc:description>";
    out += u"<upnp:class>"_s +
           (type.startsWith(u"audio/") ? u"object.item.audioItem.musicTrack"_s : u"object.item.videoItem"_s) +
           u"</upnp:class>";
    const QString flags = live ? u"DLNA.ORG_OP=00;DLNA.ORG_CI=0"_s : u"DLNA.ORG_OP=01;DLNA.ORG_CI=0"_s;
    // The address needs escaping for its query: "?a=1&b=2" has to stand here as "?a=1&amp;b=2" or
    // the item is not well-formed.
    out += u"<res protocolInfo=\"http-get:*:" + type + u':' + flags + u"\">" + xmlEscape(url) +
           u"</res></item></DIDL-Lite>";
    return out;
}

} // namespace zelv
