/*
 * Runs add-source links through the parser and checks the request that comes out, then checks the
 * wording a user sees before confirming it. Links go in either as a QUrl or as raw text, and the
 * optional result is flattened to one line so a whole outcome can be compared as a string. The
 * default names and confirmation summaries are tested on requests built by hand, which reaches
 * types and gaps the parser refuses. A last case joins the two halves, from a Stalker link to its
 * summary.
 */
#include "services/deep_links/zelv_source_link.h"

#include <QUrl>

#include "models/deep_links/scoped_web_host.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// "m3u url=… name=…": the type, then the fields that are present; "none" when refused.
QString describe(const std::optional<ZelvSourceAddRequest>& r) {
    // Must come first: the lines below dereference the optional, and a refused link leaves it
    // empty.
    if (!r) return u"none"_s;
    QString text = toName(r->type) + u" url="_s + r->url;
    // Captures the text by reference, so each call appends to the string that is returned. The
    // calls below fix the order of the output whatever the order in the link: a link giving
    // username, sn and name still reads name, user, pass.
    const auto field = [&text](const char* key, const std::optional<QString>& value) {
        // Tests presence, not content: a field that is set but empty would print as "epg=". A row
        // whose link ends in "epg=" and expects no epg therefore proves that the parser leaves the
        // field unset. Values are not quoted, so blanks show as they are: the password " p w "
        // followed by alt gives "pass= p w  alt=", with two blanks.
        if (value) text += u' ' + QString::fromLatin1(key) + u'=' + *value;
    };
    field("name", r->name);
    field("epg", r->epgUrl);
    field("user", r->username);
    // For a Stalker source the same two fields carry other things: user holds the MAC and pass the
    // serial, so "sn=SN1" is expected as "pass=SN1".
    field("pass", r->password);
    field("alt", r->alternateServerUrl);
    return text;
}

QString web(const QString& rest) {
    return u"https://"_s + zelvWebHost() + rest;
}

} // namespace

TEST(ZelvSourceLink, ParsesEveryKindWithItsKeyAliases) {
    // Declared ahead of the table because the rows call zelvWebHost() while the array is being
    // filled; it lives past the loop, so links are built and parsed under the same host.
    const zelv::test::ScopedWebHost webHost(u"zelv-web.test"_s);
    struct Row {
        QString link;
        QString expected;
    };
    // clang-format off
    const Row rows[] = {
        // M3U and custom: the playlist under any of its keys, the guide for M3U only.
        {u"zelv://add?type=m3u&url=http://h/a.m3u&name=Home&epg=http://h/g.xml"_s,
         u"m3u url=http://h/a.m3u name=Home epg=http://h/g.xml"_s},
        {u"zelv://add?type=playlist&playlist=http://h/a.m3u&epg="_s, u"m3u url=http://h/a.m3u"_s},
        {u"zelv://add?kind=%20M3U8%20&playlistUrl=https://h/a&epgUrl=http://h/g"_s,
         u"m3u url=https://h/a epg=http://h/g"_s},
        {u"zelv://add?type=custom&catalog=http://h/c.json&epg=http://h/g.xml"_s, u"custom url=http://h/c.json"_s},
        {u"zelv://add?type=json&url=http://h/c.json&title=Films"_s, u"custom url=http://h/c.json name=Films"_s},
        {u"zelv://add?type=catalog&url=http://h/c.json&name=%20%20"_s, u"custom url=http://h/c.json"_s},
        // Xtream: server, user and password required; the password keeps its blanks.
        {u"zelv://add?type=xc&host=http://h:8080&user=alice&pwd=secret"_s,
         u"xtream url=http://h:8080 user=alice pass=secret"_s},
        {u"zelv://add?type=xtream-codes&server=http://h&login=%20bob%20&pass=%20p%20w%20&alt=https://h2"_s,
         u"xtream url=http://h user=bob pass= p w  alt=https://h2"_s},
        {u"zelv://add?type=XUI&dns=http://h&username=a&password=p&dns2="_s, u"xtream url=http://h user=a pass=p"_s},
        {u"zelv://add?type=xtreamcodes&serverUrl=http://h&username=a&password=p&alt_dns=http://h3"_s,
         u"xtream url=http://h user=a pass=p alt=http://h3"_s},
        {u"zelv://add?type=xc&host=http://h&user=a&pwd=p&alt=ftp://h2"_s, u"none"_s},
        {u"zelv://add?type=xc&host=http://h&user=a&pwd="_s, u"none"_s},
        {u"zelv://add?type=xc&host=http://h&pwd=p"_s, u"none"_s},
        // Stalker: portal and MAC required, the serial optional.
        {u"zelv://add?type=stalker&portal=http://h/c/&mac=00:1A:79:00:00:01"_s,
         u"stalker url=http://h/c/ user=00:1A:79:00:00:01"_s},
        {u"zelv://add?type=mag&url=http://h/c/&username=00:1A:79:00:00:01&sn=SN1&name=Box"_s,
         u"stalker url=http://h/c/ name=Box user=00:1A:79:00:00:01 pass=SN1"_s},
        {u"zelv://add?type=ministra&server=http://h/c/&user=m&serial="_s, u"stalker url=http://h/c/ user=m"_s},
        {u"zelv://add?type=portal&url=http://h/c/"_s, u"none"_s},
        // The first key present counts, even when it is empty.
        {u"zelv://add?type=m3u&url=&playlist=http://h/a.m3u"_s, u"none"_s},
        {u"zelv://add?type=m3u&playlist=http://h/b&url=http://h/a"_s, u"m3u url=http://h/a"_s},
        {u"zelv://add?type=&kind=m3u&url=http://h/a"_s, u"none"_s},
        {u"zelv://add?type=xc&host=http://h&user=&login=bob&pwd=p"_s, u"none"_s},
        {u"zelv://add?type=xc&host=http://h&user=a&pwd=p&alt=&alternate=ftp://h"_s,
         u"xtream url=http://h user=a pass=p"_s},
        {u"zelv://add?type=m3u&url=http://h/a&url=http://h/b"_s, u"m3u url=http://h/a"_s},
        // Values are decoded, "+" as a blank; keys are case-sensitive.
        {u"zelv://add?type=m3u&url=http%3A%2F%2Fh%2Fa.m3u%3Fu%3D1%26p%3D2&name=My+TV%2B"_s,
         u"m3u url=http://h/a.m3u?u=1&p=2 name=My TV+"_s},
        {u"zelv://add?TYPE=m3u&URL=http://h/a"_s, u"none"_s},
        // Unknown kinds and types a link cannot add.
        {u"zelv://add?type=plex&url=http://h/a"_s, u"none"_s},
        {u"zelv://add?type=xmltv&url=http://h/a"_s, u"none"_s},
        {u"zelv://add?url=http://h/a"_s, u"none"_s},
        // Addresses must be http or https with a host.
        {u"zelv://add?type=m3u&url=HTTPS://H.example/a"_s, u"m3u url=HTTPS://H.example/a"_s},
        {u"zelv://add?type=m3u&url=file:///etc/passwd"_s, u"none"_s},
        {u"zelv://add?type=m3u&url=/home/me/list.m3u"_s, u"none"_s},
        {u"zelv://add?type=m3u&url=http:///a.m3u"_s, u"none"_s},
        {u"zelv://add?type=m3u&url=http:a.m3u"_s, u"none"_s},
        {u"zelv://add?type=custom&url=javascript:alert(1)"_s, u"none"_s},
        {u"zelv://add?type=xc&host=rtsp://h&user=a&pwd=p"_s, u"none"_s},
        {u"zelv://add?type=stalker&portal=ftp://h/c/&mac=m"_s, u"none"_s},
        {u"zelv://add?type=m3u&url=http://h/a%0D%0AHost:%20x"_s, u"none"_s},
        {u"zelv://add?type=m3u&url=http://h/a&epg=file:///home/me/guide.xml"_s, u"none"_s},
        {u"zelv://add?type=m3u&url=http://h/a&epgUrl=/home/me/guide.xml"_s, u"none"_s},
        {u"zelv://add?type=custom&url=http://h/a&epg=file:///home/me/guide.xml"_s, u"custom url=http://h/a"_s},
        // Nothing in a link can add lines to the summary the user confirms.
        {u"zelv://add?type=m3u&url=http://h/a&name=Home%0A%0AURL:%20http://safe%0A"_s,
         u"m3u url=http://h/a name=Home  URL: http://safe"_s},
        {u"zelv://add?type=xc&host=http://h&user=a%0AAlt&pwd=p"_s, u"none"_s},
        {u"zelv://add?type=stalker&portal=http://h/c/&mac=m%0D"_s, u"stalker url=http://h/c/ user=m"_s},
        {u"zelv://add?type=stalker&portal=http://h/c/&mac=m%0Dx"_s, u"none"_s},
        // Every form of the add-source link; other links and hosts read nothing.
        {web(u"/ADD//?type=m3u&url=http://h/a"_s), u"m3u url=http://h/a"_s},
        {u"http://www."_s + zelvWebHost() + u"/links/add?type=m3u&url=http://h/a"_s, u"m3u url=http://h/a"_s},
        {u"zelv://open/add/?type=m3u&url=http://h/a"_s, u"m3u url=http://h/a"_s},
        {u"/add?type=m3u&url=http://h/a"_s, u"m3u url=http://h/a"_s},
        {u"https://elsewhere.example/add?type=m3u&url=http://h/a"_s, u"none"_s},
        {u"zelv://pair?type=m3u&url=http://h/a"_s, u"none"_s},
        {u"zelv://home?type=m3u&url=http://h/a"_s, u"none"_s},
    };
    // clang-format on
    for (const Row& r : rows)
        EXPECT_EQ(describe(parseZelvSourceAddLink(QUrl(r.link))), r.expected) << r.link.toStdString();
}

// Here the function gets the raw string, so trimming and the conversion to a URL are its own work.
TEST(ZelvSourceLink, TextIsTrimmedAndMustBeALink) {
    const zelv::test::ScopedWebHost webHost(u"zelv-web.test"_s);
    struct Row {
        QString text;
        QString expected;
    };
    const Row rows[] = {
        {u"  zelv://add?type=m3u&url=http://h/a \n"_s, u"m3u url=http://h/a"_s},
        {u""_s, u"none"_s},
        {u" \t "_s, u"none"_s},
        {u"http://[::1"_s, u"none"_s},
        {u"not a link"_s, u"none"_s},
    };
    for (const Row& r : rows)
        EXPECT_EQ(describe(parseZelvSourceAddLinkText(r.text)), r.expected) << r.text.toStdString();
}

// The summary leaves out what the user need not see or what does not apply: the Xtream password is
// never printed, and a custom source's guide is skipped although the request has one. A missing
// user name or MAC keeps its label with nothing after it, as in "MAC: ".
TEST(ZelvSourceLink, ConfirmSummaryAndDefaultNames) {
    const zelv::test::ScopedWebHost webHost(u"zelv-web.test"_s);
    using T = IptvSourceType;
    struct Row {
        ZelvSourceAddRequest request;
        // Depends on the type alone: the request named "Box" still has "Stalker Source" as its
        // default, and only its summary shows "Box".
        QString defaultName;
        QString summary;
    };
    // Designated initialisers must follow the order in which the struct declares its members, so a
    // new row has to name them in that order or it will not compile.
    const Row rows[] = {
        {{.type = T::stalker, .url = u"http://h/c/"_s, .username = u"00:1A:79:00:00:01"_s},
         u"Stalker Source"_s,
         u"Name: Stalker Source\n\nPortal: http://h/c/\nMAC: 00:1A:79:00:00:01"_s},
        {{.type = T::stalker, .url = u"http://h/c/"_s, .name = u"Box"_s},
         u"Stalker Source"_s,
         u"Name: Box\n\nPortal: http://h/c/\nMAC: "_s},
        {{.type = T::xtream,
          .url = u"http://h:8080"_s,
          .name = u"My TV"_s,
          .username = u"alice"_s,
          .password = u"pw"_s,
          .alternateServerUrl = u"http://h2"_s},
         u"Xtream Source"_s,
         u"Name: My TV\n\nServer: http://h:8080\nAlt DNS: http://h2\nUsername: alice"_s},
        {{.type = T::xtream, .url = u"http://h:8080"_s, .alternateServerUrl = u""_s},
         u"Xtream Source"_s,
         u"Name: Xtream Source\n\nServer: http://h:8080\nUsername: "_s},
        {{.type = T::m3u, .url = u"http://h/a.m3u"_s, .epgUrl = u"http://h/g.xml"_s},
         u"M3U Source"_s,
         u"Name: M3U Source\n\nURL: http://h/a.m3u\n\nEPG: http://h/g.xml"_s},
        {{.type = T::m3u, .url = u"http://h/a.m3u"_s, .name = u""_s, .epgUrl = u""_s},
         u"M3U Source"_s,
         u"Name: M3U Source\n\nURL: http://h/a.m3u"_s},
        {{.type = T::custom, .url = u"http://h/c.json"_s, .epgUrl = u"http://h/g.xml"_s},
         u"Custom catalog"_s,
         u"Name: Custom catalog\n\nURL: http://h/c.json"_s},
        {{.type = T::xmltv, .url = u"http://h/g.xml"_s},
         u"EPG / XMLTV"_s,
         u"Name: EPG / XMLTV\n\nURL: http://h/g.xml"_s},
        {{.type = T::plex, .url = u"http://h"_s}, u"Source"_s, u"Name: Source\n\nURL: http://h"_s},
    };
    for (const Row& r : rows) {
        // Several rows share a default name, so the summary is printed to tell which one failed.
        EXPECT_EQ(r.request.defaultDisplayName(), r.defaultName) << r.summary.toStdString();
        EXPECT_EQ(r.request.confirmSummary(), r.summary);
    }
}

// Shows that the two halves agree on where the MAC is kept: the parser stores "mac" as the user
// name, and the summary reads it back under "MAC".
TEST(ZelvSourceLink, ASummaryOfAParsedStalkerLink) {
    const zelv::test::ScopedWebHost webHost(u"zelv-web.test"_s);
    const auto request = parseZelvSourceAddLink(
        QUrl(u"zelv://add?type=stalker&portal=http://127.0.0.1/c/&mac=00:1A:79:00:00:01&name=Hall"_s));
    // An assertion that stops the test, because the next line dereferences the request.
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->confirmSummary(),
              u"Name: Hall\n\nPortal: http://127.0.0.1/c/\nMAC: 00:1A:79:00:00:01"_s);
}
