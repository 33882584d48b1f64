// The texts of the renderer control: times, escaping, SSDP headers, URL resolution, the SOAP
// envelope, DIDL-Lite and the reading of description documents.

#include "services/cast/cast_xml.h"
#include "services/cast/dlna/didl.h"
#include "services/cast/dlna/dlna_models.h"
#include "services/cast/dlna/ssdp.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

TEST(CastXml, FormatsRelTimes) {
    // Negative times become zero and fractions are cut, not rounded: 1900 ms gives one second.
    // 400000000 ms is 111 hours, 6 minutes and 40 seconds, and is held at 99 hours.
    const std::pair<std::chrono::milliseconds, QString> cases[] = {
        {0ms, u"00:00:00"_s},       {-5000ms, u"00:00:00"_s},     {1900ms, u"00:00:01"_s},
        {3725000ms, u"01:02:05"_s}, {400000000ms, u"99:00:00"_s}, {3600000ms, u"01:00:00"_s},
    };
    for (const auto& [d, text] : cases)
        EXPECT_EQ(formatRelTime(d), text) << d.count();
}

TEST(CastXml, ParsesRelTimes) {
    EXPECT_EQ(parseRelTime(u"01:02:05"_s), 3725000ms);
    // A single hour digit and a fraction are accepted when reading, although formatting writes
    // neither.
    EXPECT_EQ(parseRelTime(u"0:00:01.500"_s), 1500ms);
    // Renderers send this word in place of a time they do not keep. It must give no value, because
    // zero would read as a real position.
    EXPECT_EQ(parseRelTime(u"NOT_IMPLEMENTED"_s), std::nullopt);
    // 61 minutes are refused, not carried over into an hour.
    EXPECT_EQ(parseRelTime(u"00:61:00"_s), std::nullopt);
}

TEST(CastXml, EscapesEachSpecialCharacterOnce) {
    // The &amp; already in the input becomes &amp;amp;, so text is escaped whether or not it looks
    // escaped. Replacing one character after another works only if the ampersand goes first, or it
    // would hit the escapes just added.
    EXPECT_EQ(xmlEscape(u"a&b<c>d\"e'f&amp;"_s), u"a&amp;b&lt;c&gt;d&quot;e&apos;f&amp;amp;"_s);
    EXPECT_EQ(xmlEscape(u"plain"_s), u"plain"_s);
}

TEST(Ssdp, ReadsAnswerHeaders) {
    // Mixes what devices really send: a blank before the colon, lines without a colon or a name, a
    // bare line feed, a name given twice, and text after the blank line.
    const QString answer = u"HTTP/1.1 200 OK\r\n"
                           u"LOCATION: http://192.168.1.9:49152/desc.xml\r\n"
                           u"Usn : uuid:abc::urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
                           u"no colon here\r\n"
                           u":empty name\r\n"
                           u"ST: first\n"
                           u"st: second\r\n"
                           u"\r\n"
                           u"after: ignored\r\n"_s;
    const QMap<QString, QString> h = parseSsdpHeaders(answer);
    EXPECT_EQ(h.value(u"location"_s), u"http://192.168.1.9:49152/desc.xml"_s);
    EXPECT_EQ(h.value(u"usn"_s), u"uuid:abc::urn:schemas-upnp-org:device:MediaRenderer:1"_s);
    // Names are compared in lower case, so ST and st are one header and the later value wins.
    EXPECT_EQ(h.value(u"st"_s), u"second"_s);
    EXPECT_FALSE(h.contains(u"after"_s));
    // Location, usn and st remain; the status line, the line without a colon and the one without a
    // name leave no entry.
    EXPECT_EQ(h.size(), 3);
    // A missing header reads as an empty string, and an answer that breaks off before its blank
    // line is still read.
    EXPECT_TRUE(parseSsdpHeaders(u"HTTP/1.1 200 OK\r\nST: x\r\n"_s).value(u"location"_s).isEmpty());
}

TEST(Ssdp, BuildsTheSearch) {
    // Compared byte for byte, up to the empty line that ends the header. MX is the longest time,
    // in seconds, a device may wait before it answers.
    EXPECT_EQ(ssdpSearchMessage(u"urn:schemas-upnp-org:device:MediaRenderer:1"_s),
              QByteArray("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: "
                         "2\r\nST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n"));
}

TEST(Ssdp, ResolvesUpnpUrls) {
    const QUrl base(u"http://192.168.1.9:49152/dev/desc.xml"_s);
    // Blanks around the reference are cut. The leading slash replaces the whole path, while the
    // next line, without one, replaces only desc.xml.
    EXPECT_EQ(resolveUpnpUrl(base, u" /ctl/av "_s), QUrl(u"http://192.168.1.9:49152/ctl/av"_s));
    EXPECT_EQ(resolveUpnpUrl(base, u"av"_s), QUrl(u"http://192.168.1.9:49152/dev/av"_s));
    // Another port is fine at this level; parseRendererDescription is what turns such a control
    // URL down.
    EXPECT_EQ(resolveUpnpUrl(base, u"http://192.168.1.9:1234/x"_s), QUrl(u"http://192.168.1.9:1234/x"_s));
    // Nothing is returned, since by the usual rules an empty reference would resolve to the
    // description's own URL.
    EXPECT_EQ(resolveUpnpUrl(base, u"  "_s), std::nullopt);
}

TEST(Didl, WrapsActionsInOneLineEnvelope) {
    // The arguments go in as finished XML, so whoever calls this must have escaped the values in
    // them.
    EXPECT_EQ(soapEnvelope(u"Play"_s, u"<InstanceID>0</InstanceID><Speed>1</Speed>"_s,
                           u"urn:schemas-upnp-org:service:AVTransport:1"_s),
              u"<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
              u"xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              u"s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:Play "
              u"xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"><InstanceID>0</InstanceID><Speed>1</"
              u"Speed></u:Play></s:Body></s:Envelope>"_s);
}

TEST(Didl, DescribesTheItem) {
    struct Case {
        bool live;
        std::optional<QString> subtitle;
        QString url;
        QString cls, type, flags;
        bool description;
    };
    // The type follows the kind of file, and songs also get a class of their own. A live stream
    // has OP=00, which tells the renderer that it cannot seek; the others have OP=01. A blank
    // subtitle counts as none.
    const Case cases[] = {
        {false, u"  The pilot  "_s, u"http://192.168.1.2:80/u/x/v.mp4"_s, u"object.item.videoItem"_s,
         u"video/mp4"_s, u"DLNA.ORG_OP=01;DLNA.ORG_CI=0"_s, true},
        {true, u"   "_s, u"http://192.168.1.2/ts/x/playlist.m3u8?live=1"_s, u"object.item.videoItem"_s,
         u"application/x-mpegURL"_s, u"DLNA.ORG_OP=00;DLNA.ORG_CI=0"_s, false},
        {false, std::nullopt, u"http://192.168.1.2/song.mp3"_s, u"object.item.audioItem.musicTrack"_s,
         u"audio/mpeg"_s, u"DLNA.ORG_OP=01;DLNA.ORG_CI=0"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const QString didl = buildDidlLite(c.live, c.subtitle, u"Tom & Jerry"_s, c.url);
        EXPECT_TRUE(didl.startsWith(u"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\""_s));
        EXPECT_TRUE(didl.contains(u"<item id=\"0\" parentID=\"-1\" restricted=\"1\"><dc:title>Tom &amp; "
                                  u"Jerry</dc:title>"_s));
        EXPECT_EQ(didl.contains(u"<dc:description>The pilot</dc:description>"_s), c.description);
        // Catches an empty description element, which the line above would miss as it looks only
        // for the text of the first case.
        EXPECT_FALSE(!c.description && didl.contains(u"dc:description"_s));
        EXPECT_TRUE(didl.contains(u"<upnp:class>"_s + c.cls + u"</upnp:class>"_s));
        EXPECT_TRUE(didl.contains(u"<res protocolInfo=\"http-get:*:"_s + c.type + u':' + c.flags + u"\">"_s +
                                  QString(c.url).replace(u"&"_s, u"&amp;"_s) + u"</res>"_s));
        EXPECT_FALSE(didl.contains(u'\n'));
    }
}

namespace {

// Relative control URLs are resolved against this one, and its host and port are those a control
// URL must have.
const QUrl kDescUrl(u"http://192.168.1.9:49152/desc.xml"_s);

// The inner part goes in unchanged, so one device can hold another in a deviceList, as the media
// server below does.
QByteArray device(const QByteArray& type, const QByteArray& name, const QByteArray& inner) {
    return "<device><deviceType>" + type + "</deviceType><friendlyName>" + name + "</friendlyName>" + inner +
           "</device>";
}

QByteArray avService(const QByteArray& control) {
    return "<serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
           "<controlURL>" +
           control + "</controlURL></service></serviceList>";
}

QByteArray root(const QByteArray& deviceXml) {
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">" + deviceXml + "</root>";
}

} // namespace

// A description is taken whole or not at all: a missing or wrong part gives no renderer instead of
// a half-filled one. The cases mostly change one thing in an otherwise good document.
TEST(DlnaDescription, FindsTheRenderer) {
    const QByteArray renderer = "urn:schemas-upnp-org:device:MediaRenderer:1";
    const QByteArray server = "urn:schemas-upnp-org:device:MediaServer:1";
    struct Case {
        const char* name;
        QByteArray body;
        QByteArray contentType;
        std::optional<DlnaRenderer> want;
    };
    // Three spellings lead here: a path with a leading slash, the full URL, and a bare relative
    // path, which works out the same because desc.xml lies at the root.
    const QUrl control(u"http://192.168.1.9:49152/ctl/av"_s);
    const QString av = u"urn:schemas-upnp-org:service:AVTransport:1"_s;
    // The nested renderer is found under its own UDN and name, not those of the server around it.
    // The byte 0xE9 reads as an accented e when no charset is given, while 0xFF cannot occur in
    // UTF-8 and spoils the document that claims it.
    const Case cases[] = {
        {"a renderer with a UDN and a relative control URL",
         root(device(renderer, " Living Room ", "<UDN>uuid:tv</UDN>" + avService("/ctl/av"))), "text/xml",
         DlnaRenderer{u"uuid:tv"_s, u"Living Room"_s, control, av}},
        {"no UDN: the answer's key",
         root(device(renderer, "TV", avService("http://192.168.1.9:49152/ctl/av"))), "text/xml",
         DlnaRenderer{u"uuid:usn::x"_s, u"TV"_s, control, av}},
        {"a media server holding a renderer",
         root(device(server, "NAS",
                     "<UDN>uuid:nas</UDN><deviceList>" +
                         device(renderer, "NAS Player", "<UDN>uuid:player</UDN>" + avService("ctl/av")) +
                         "</deviceList>")),
         "text/xml; charset=\"utf-8\"", DlnaRenderer{u"uuid:player"_s, u"NAS Player"_s, control, av}},
        {"a server alone", root(device(server, "NAS", avService("/ctl/av"))), "text/xml", std::nullopt},
        {"no AV transport",
         root(device(renderer, "TV",
                     "<serviceList><service><serviceType>urn:schemas-upnp-org:service:RenderingControl:1</"
                     "serviceType><controlURL>/rc</controlURL></service></serviceList>")),
         "text/xml", std::nullopt},
        {"a blank name", root(device(renderer, "  ", avService("/ctl/av"))), "text/xml", std::nullopt},
        {"an empty control URL", root(device(renderer, "TV", avService(" "))), "text/xml", std::nullopt},
        {"a control URL on another host",
         root(device(renderer, "TV", avService("http://192.168.1.10:49152/ctl/av"))), "text/xml",
         std::nullopt},
        {"a control URL on another port",
         root(device(renderer, "TV", avService("http://192.168.1.9:8080/ctl/av"))), "text/xml", std::nullopt},
        {"not XML", "<root><device>", "text/xml", std::nullopt},
        {"bad UTF-8", root(device(renderer, "T\xff", avService("/ctl/av"))), "text/xml; charset=utf-8",
         std::nullopt},
        {"Latin-1 by default", root(device(renderer, "T\xe9l\xe9", avService("/ctl/av"))), "text/xml",
         DlnaRenderer{u"uuid:usn::x"_s, u"Télé"_s, control, av}},
    };
    // The last argument is the key from the answer's USN. It becomes the id only where the
    // description has no UDN.
    for (const Case& c : cases)
        EXPECT_EQ(parseRendererDescription(c.body, c.contentType, kDescUrl, u"uuid:usn::x"_s), c.want)
            << c.name;
}

// The type is sent back to the renderer in the SOAP envelope and header, so version 2 must stay
// version 2 instead of being replaced by a fixed version 1.
TEST(DlnaDescription, TakesTheServiceTypeAsGiven) {
    const QByteArray body = root(
        device("urn:schemas-upnp-org:device:MediaRenderer:2", "TV",
               "<serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:2</serviceType>"
               "<controlURL>/av</controlURL></service></serviceList>"));
    const auto r = parseRendererDescription(body, "text/xml", kDescUrl, u"k"_s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->serviceType, u"urn:schemas-upnp-org:service:AVTransport:2"_s);
}
