/*
 * Turns an add-source link into a ZelvSourceAddRequest and words the summary the user confirms.
 * parseZelvSourceAddLinkText hands its parsed URL to parseZelvSourceAddLink, which settles the
 * type first, because the type decides which parser fills the other fields and which keys count.
 * The addresses those parsers accept all pass isAllowedHttpUrl. A parser that returns false may
 * leave the request half filled, so the caller drops the whole request.
 */
#include "services/deep_links/zelv_source_link.h"

#include "services/deep_links/deep_link_query_p.h"

#include <QUrl>

#include <algorithm>

namespace zelv {

namespace {

// The match is exact, so the caller lower-cases the value first: "M3U8" arrives as "m3u8" and
// gives m3u. An unknown word gives none, which refuses the link; xmltv has no alias here, so a
// link can't ask for it.
std::optional<IptvSourceType> typeFromLink(const QString& value) {
    static const struct {
        const char16_t* name;
        IptvSourceType type;
    } kAliases[] = {
        {u"custom", IptvSourceType::custom},      {u"json", IptvSourceType::custom},
        {u"catalog", IptvSourceType::custom},     {u"m3u", IptvSourceType::m3u},
        {u"m3u8", IptvSourceType::m3u},           {u"playlist", IptvSourceType::m3u},
        {u"xtream", IptvSourceType::xtream},      {u"xc", IptvSourceType::xtream},
        {u"xui", IptvSourceType::xtream},         {u"xtream-codes", IptvSourceType::xtream},
        {u"xtreamcodes", IptvSourceType::xtream}, {u"stalker", IptvSourceType::stalker},
        {u"ministra", IptvSourceType::stalker},   {u"mag", IptvSourceType::stalker},
        {u"portal", IptvSourceType::stalker},
    };
    for (const auto& alias : kAliases)
        if (value == QStringView(alias.name)) return alias.type;
    return std::nullopt;
}

std::optional<QString> nonEmpty(QString text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

bool hasControl(const QString& text) {
    return std::any_of(text.begin(), text.end(), isControl);
}

// The name stands in the summary the user confirms: a line break in it could fake the lines
// that follow, so breaks and other control characters become blanks.
QString plainName(QString name) {
    // A line break between "My" and "List" gives "My List". A name of nothing but breaks is
    // trimmed to empty, which nonEmpty turns into no name, so displayName falls back to the
    // default.
    for (QChar& c : name)
        if (isControl(c)) c = u' ';
    return name.trimmed();
}

bool parseXtream(const DeepLinkQuery& q, ZelvSourceAddRequest& r) {
    r.url = q.firstTrimmed({u"url", u"server", u"serverUrl", u"host", u"dns"});
    if (!isAllowedHttpUrl(r.url)) return false;
    const QString user = q.firstTrimmed({u"username", u"user", u"login"});
    // Passwords keep their blanks.
    const QString password = q.firstPresent({u"password", u"pass", u"pwd"}).value_or(QString());
    // The user name is printed by confirmSummary, so a control character in it refuses the link.
    // The password isn't printed and only has to be non-empty.
    if (user.isEmpty() || password.isEmpty() || hasControl(user)) return false;
    r.username = user;
    r.password = password;
    const QString alt = q.firstTrimmed(
        {u"alt", u"alternate", u"alternateServerUrl", u"alternateUrl", u"altDns", u"alt_dns", u"dns2"});
    // The second server is optional, but a bad one refuses the whole link instead of being dropped
    // silently.
    if (!alt.isEmpty() && !isAllowedHttpUrl(alt)) return false;
    r.alternateServerUrl = nonEmpty(alt);
    return true;
}

bool parseStalker(const DeepLinkQuery& q, ZelvSourceAddRequest& r) {
    r.url = q.firstTrimmed({u"url", u"portal", u"server", u"serverUrl", u"host"});
    if (!isAllowedHttpUrl(r.url)) return false;
    // This type reuses the Xtream fields: the MAC goes into username and the optional serial into
    // password. The MAC is checked for emptiness and control characters, not for its format.
    const QString mac = q.firstTrimmed({u"mac", u"username", u"user"});
    if (mac.isEmpty() || hasControl(mac)) return false;
    r.username = mac;
    r.password = nonEmpty(q.firstTrimmed({u"serial", u"password", u"pass", u"sn"}));
    return true;
}

bool parsePlaylist(const DeepLinkQuery& q, ZelvSourceAddRequest& r) {
    r.url = q.firstTrimmed({u"url", u"catalog", u"playlist", u"playlistUrl"});
    if (!isAllowedHttpUrl(r.url)) return false;
    // A custom catalogue is done here: an "epg" key in its link is ignored and epgUrl stays unset.
    if (r.type != IptvSourceType::m3u) return true;
    // A guide named by a link is fetched like the playlist, never read from a local file.
    r.epgUrl = nonEmpty(q.firstTrimmed({u"epg", u"epgUrl"}));
    return !r.epgUrl || isAllowedHttpUrl(*r.epgUrl);
}

} // namespace

bool isAllowedHttpUrl(const QString& text) {
    // Tests the raw text, because that text, not the parsed URL, is what the request stores and
    // the summary prints.
    if (hasControl(text)) return false;
    const QUrl url(text);
    // Text without a scheme, such as "example.com/list.m3u", parses as a relative path with no
    // host and is refused here.
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

std::optional<ZelvSourceAddRequest> parseZelvSourceAddLink(const QUrl& url) {
    if (!isZelvAddSourceLink(url)) return std::nullopt;
    const DeepLinkQuery q(url);
    const std::optional<IptvSourceType> type = typeFromLink(q.firstTrimmed({u"type", u"kind"}).toLower());
    if (!type) return std::nullopt;
    ZelvSourceAddRequest r;
    r.type = *type;
    r.name = nonEmpty(plainName(q.firstTrimmed({u"name", u"title"})));
    bool ok = false;
    switch (r.type) {
    case IptvSourceType::xtream:
        ok = parseXtream(q, r);
        break;
    case IptvSourceType::stalker:
        ok = parseStalker(q, r);
        break;
    // Of the types typeFromLink can return, only m3u and custom reach this branch.
    default:
        ok = parsePlaylist(q, r);
        break;
    }
    if (!ok) return std::nullopt;
    return r;
}

std::optional<ZelvSourceAddRequest> parseZelvSourceAddLinkText(const QString& text) {
    const QString link = text.trimmed();
    if (link.isEmpty()) return std::nullopt;
    const QUrl url(link);
    if (!url.isValid()) return std::nullopt;
    return parseZelvSourceAddLink(url);
}

QString ZelvSourceAddRequest::defaultDisplayName() const {
    switch (type) {
    case IptvSourceType::custom:
        return QStringLiteral("Custom catalog");
    case IptvSourceType::m3u:
        return QStringLiteral("M3U Source");
    case IptvSourceType::xtream:
        return QStringLiteral("Xtream Source");
    case IptvSourceType::stalker:
        return QStringLiteral("Stalker Source");
    case IptvSourceType::xmltv:
        return QStringLiteral("EPG / XMLTV");
    default:
        return QStringLiteral("Source");
    }
}

QString ZelvSourceAddRequest::displayName() const {
    return name && !name->isEmpty() ? *name : defaultDisplayName();
}

// The Xtream password and the Stalker serial are left out of the text. A nameless M3U request
// starts with "Name: M3U Source", then a blank line, then its URL.
QString ZelvSourceAddRequest::confirmSummary() const {
    QString text = QStringLiteral("Name: ") + displayName() + QStringLiteral("\n\n");
    switch (type) {
    case IptvSourceType::stalker:
        text += QStringLiteral("Portal: ") + url + QStringLiteral("\nMAC: ") + username.value_or(QString());
        break;
    case IptvSourceType::xtream:
        text += QStringLiteral("Server: ") + url + u'\n';
        if (alternateServerUrl && !alternateServerUrl->isEmpty())
            text += QStringLiteral("Alt DNS: ") + *alternateServerUrl + u'\n';
        text += QStringLiteral("Username: ") + username.value_or(QString());
        break;
    case IptvSourceType::m3u:
        text += QStringLiteral("URL: ") + url;
        if (epgUrl && !epgUrl->isEmpty()) text += QStringLiteral("\n\nEPG: ") + *epgUrl;
        break;
    default:
        text += QStringLiteral("URL: ") + url;
        break;
    }
    return text;
}

} // namespace zelv
