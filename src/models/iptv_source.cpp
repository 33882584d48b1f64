/*
 * Holds a configured source as an immutable shared record, converts it to and from JSON, and
 * derives the values used to compare and reach it. Edits go through copyWith, which copies the
 * record, changes the copy and wraps it in a new source. Two levels of address clean-up serve
 * different ends: normalizeSourceEndpoint builds the comparison text inside dedupeKey, while
 * normalizeMediaServerBase trims lightly for serverUrlCandidates. The query helpers at the top
 * decode, filter and re-encode parameters so that equal addresses end up as equal texts.
 */
#include "models/iptv_source.h"

#include "base/json.h"
#include "base/text.h"
#include "models/address_credentials.h"

#include <QSet>
#include <QUrl>

namespace zelv {

namespace {

// The bound on n lets a text made only of slashes shrink to empty, so a root path "/" adds nothing
// to an endpoint.
QString withoutTrailingSlashes(QString s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u'/')
        --n;
    s.truncate(n);
    return s;
}

QString withoutOneTrailingSlash(QString s) {
    if (s.endsWith(u'/')) s.chop(1);
    return s;
}

// A parsed absolute address with a host, or an invalid QUrl.
QUrl parseWithHost(const QString& text) {
    QUrl url(text, QUrl::TolerantMode);
    // The host test is what sends local paths such as "/tv/list.m3u" to the invalid result,
    // although they parse as relative URLs.
    if (!url.isValid() || url.host().isEmpty()) return QUrl();
    return url;
}

bool isSecretQueryKey(const QString& key) {
    static const QSet<QString> kSecretKeys = {QStringLiteral("password"),     QStringLiteral("pass"),
                                              QStringLiteral("pwd"),          QStringLiteral("token"),
                                              QStringLiteral("access_token"), QStringLiteral("auth")};
    // The set holds lower-case names, so the key is lowered first and "Token" matches as well.
    return kSecretKeys.contains(key.toLower());
}

QString decodeFormComponent(QString part) {
    // The plus signs must go before percent-decoding; otherwise a decoded %2B would turn into a
    // space too. "a+b%2Bc" gives "a b+c".
    part.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(part.toUtf8());
}

void appendFormComponent(QString& out, const QString& s) {
    static const char kHex[] = "0123456789ABCDEF";
    // Escapes byte by byte over UTF-8, so one character can give several escapes: "é" becomes
    // "%C3%A9". Hex digits are upper case, which makes "%c3" and "%C3" in the input come out the
    // same.
    for (const char c : s.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~') {
            out.append(QLatin1Char(c));
        } else if (b == ' ') {
            out.append(u'+');
        } else {
            out.append(u'%');
            out.append(QLatin1Char(kHex[b >> 4]));
            out.append(QLatin1Char(kHex[b & 0xF]));
        }
    }
}

// The query's form parameters (first position, last value per key) without the secret keys,
// encoded again; empty when none remain.
QString rebuildQuery(const QString& encodedQuery) {
    QList<std::pair<QString, QString>> params;
    QHash<QString, qsizetype> index;
    for (const QString& part : encodedQuery.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        // A part without "=" gets an empty value and is later written with the sign, so "flag" and
        // "flag=" compare equal.
        const QString key = decodeFormComponent(eq < 0 ? part : part.left(eq));
        const QString value = eq < 0 ? QString() : decodeFormComponent(part.mid(eq + 1));
        const auto it = index.constFind(key);
        // Keys are matched after decoding and with their letter case. "b=1&token=x&c=2&b=3" comes
        // out as "b=3&c=2": the later b overwrites the value in the first slot, and token is
        // skipped when writing.
        if (it != index.cend()) {
            params[*it].second = value;
        } else {
            index.insert(key, params.size());
            params.append({key, value});
        }
    }
    QString out;
    for (const auto& [key, value] : params) {
        if (isSecretQueryKey(key)) continue;
        if (!out.isEmpty()) out.append(u'&');
        appendFormComponent(out, key);
        out.append(u'=');
        appendFormComponent(out, value);
    }
    return out;
}

int defaultPort(const QString& scheme) {
    if (scheme == u"http") return 80;
    if (scheme == u"https") return 443;
    // No real port equals -1, so an explicit port under another scheme is kept in the endpoint.
    return -1;
}

// A trimmed http(s) address with a host, not otherwise normalised; absent for anything else.
std::optional<QString> readOptionalHttpUrl(const JsonValue& v) {
    if (!v.isString()) return std::nullopt;
    const QString t = text::trim(v.toString());
    if (t.isEmpty()) return std::nullopt;
    const QUrl url = parseWithHost(t);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") return std::nullopt;
    // Returns the trimmed text rather than the parsed URL, so tolerant parsing does not alter what
    // is stored.
    return t;
}

std::optional<QString> readOptionalColor(const JsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return text::trimmedOrNull(v.toString());
}

// Addresses in order, trimmed, one trailing "/" removed, without empties and repeats.
QStringList readStringList(const JsonValue& v) {
    QStringList out;
    if (!v.isArray()) return out;
    for (const JsonValue& e : v.toArray()) {
        const QString s = withoutOneTrailingSlash(text::trim(e.textForm()));
        if (!s.isEmpty() && !out.contains(s)) out.append(s);
    }
    return out;
}

// Tests whether a change is present, not its value, so false, 0 or an empty list still replaces
// the field.
template <typename T> void apply(T& field, const std::optional<T>& change) {
    if (change) field = *change;
}

} // namespace

// Copies of a source share this one record. That is sound because the record is const; a change
// has to produce a new record.
IptvSource::IptvSource(Fields fields) : m_d(std::make_shared<const Fields>(std::move(fields))) {}

IptvSource IptvSource::copyWith(const Changes& c) const {
    // Starts from a full copy, so fields without a counterpart in Changes, such as type and
    // playlistUrl, carry over, and other holders of the old record see no difference.
    Fields f = *m_d;
    apply(f.id, c.id);
    apply(f.name, c.name);
    apply(f.createdAt, c.createdAt);
    // The target is itself optional, and an absent change means "keep". Only the four fields with
    // a clear switch can therefore be reset to absent here.
    if (c.epgUrl) f.epgUrl = c.epgUrl;
    if (c.clearEpgSourceId) f.epgSourceId.reset();
    if (c.serverUrl) f.serverUrl = c.serverUrl;
    if (c.clearAlternateServerUrl)
        f.alternateServerUrl.reset();
    else if (c.alternateServerUrl)
        f.alternateServerUrl = c.alternateServerUrl;
    apply(f.extraServerUrls, c.extraServerUrls);
    if (c.username) f.username = c.username;
    if (c.password) f.password = c.password;
    if (c.plexAccountToken) f.plexAccountToken = c.plexAccountToken;
    if (c.lastSyncedAt) f.lastSyncedAt = c.lastSyncedAt;
    if (c.lastVodSyncedAt) f.lastVodSyncedAt = c.lastVodSyncedAt;
    apply(f.channelCount, c.channelCount);
    apply(f.vodCount, c.vodCount);
    apply(f.catalogVersion, c.catalogVersion);
    apply(f.catalogCapabilities, c.catalogCapabilities);
    if (c.catalogItemCount) f.catalogItemCount = c.catalogItemCount;
    apply(f.enabled, c.enabled);
    apply(f.vodEnabled, c.vodEnabled);
    if (c.clearColor)
        f.color.reset();
    else if (c.color)
        f.color = c.color;
    if (c.clearVastUrl)
        f.vastUrl.reset();
    else if (c.vastUrl)
        f.vastUrl = c.vastUrl;
    return IptvSource(std::move(f));
}

void IptvSource::writeJson(JsonWriter& w, Secrets secrets) const {
    const Fields& f = *m_d;
    const bool withSecrets = secrets == Secrets::include;
    w.beginObject();
    w.field("id", f.id);
    w.field("name", f.name);
    w.field("type", toName(f.type));
    w.field("createdAt", f.createdAt.toIsoString());
    // Secrets::omit also leaves out the credentials inside the playlist and guide addresses:
    // stores that keep them in secure storage write the addresses masked.
    const auto address = [withSecrets](const std::optional<QString>& url) -> std::optional<QString> {
        // An absent address stays absent and is written as null; masking applies only to an
        // address that exists.
        if (withSecrets || !url) return url;
        return maskAddressCredentials(*url);
    };
    w.field("playlistUrl", address(f.playlistUrl));
    w.field("epgUrl", address(f.epgUrl));
    w.field("epgSourceId", f.epgSourceId);
    w.field("epgEnabled", f.epgEnabled);
    w.field("serverUrl", f.serverUrl);
    w.field("alternateServerUrl", f.alternateServerUrl);
    if (!f.extraServerUrls.isEmpty()) w.field("extraServerUrls", f.extraServerUrls);
    w.field("username", f.username);
    // Without secrets both keys are missing altogether. With them, "password" is written even when
    // absent, but the token only when it has text.
    if (withSecrets) {
        w.field("password", f.password);
        if (f.plexAccountToken && !f.plexAccountToken->isEmpty())
            w.field("plexAccountToken", *f.plexAccountToken);
    }
    // The key is written separately, so exactly one value must follow it: the date text or null.
    w.key("lastSyncedAt");
    f.lastSyncedAt ? w.value(f.lastSyncedAt->toIsoString()) : w.null();
    w.key("lastVodSyncedAt");
    f.lastVodSyncedAt ? w.value(f.lastVodSyncedAt->toIsoString()) : w.null();
    w.field("channelCount", f.channelCount);
    w.field("vodCount", f.vodCount);
    w.field("catalogVersion", f.catalogVersion);
    w.field("catalogCapabilities", f.catalogCapabilities);
    w.field("catalogItemCount", f.catalogItemCount);
    w.field("enabled", f.enabled);
    w.field("vodEnabled", f.vodEnabled);
    w.field("color", f.color);
    w.field("vastUrl", f.vastUrl);
    w.endObject();
}

std::string IptvSource::toJson(Secrets secrets) const {
    JsonWriter w;
    writeJson(w, secrets);
    return w.take();
}

std::optional<IptvSource> IptvSource::tryFromJson(const JsonObject& o) {
    // The type is settled before any required member is read, so a record of an unknown kind
    // yields nullopt even when its id is missing too.
    const std::optional<QString> typeName = o.optString("type");
    if (!typeName) return std::nullopt;
    const std::optional<IptvSourceType> type = iptvSourceTypeFromName(*typeName);
    if (!type) return std::nullopt;

    Fields f;
    f.type = *type;
    f.id = o.requireString("id");
    f.name = o.requireString("name");
    const QString created = o.requireString("createdAt");
    const std::optional<DateTime> createdAt = DateTime::parse(created);
    if (!createdAt)
        throw JsonFormatError(QStringLiteral("JSON member \"createdAt\" is not a date-time: ") + created);
    f.createdAt = *createdAt;
    f.playlistUrl = o.optString("playlistUrl");
    f.epgUrl = o.optString("epgUrl");
    f.epgSourceId = o.optString("epgSourceId");
    // The fallbacks here and below repeat the initial values in Fields; keep both in step, or a
    // source read without a key differs from one built with defaults.
    f.epgEnabled = o.boolOr("epgEnabled", true);
    f.serverUrl = o.optString("serverUrl");
    f.alternateServerUrl = o.optString("alternateServerUrl");
    f.extraServerUrls = readStringList(o.value("extraServerUrls"));
    f.username = o.optString("username");
    f.password = o.optString("password");
    f.plexAccountToken = o.optString("plexAccountToken");
    f.lastSyncedAt = o.optDateTime("lastSyncedAt");
    f.lastVodSyncedAt = o.optDateTime("lastVodSyncedAt");
    f.channelCount = o.intOr("channelCount", 0);
    f.vodCount = o.intOr("vodCount", 0);
    f.catalogVersion = o.intOr("catalogVersion", 1);
    if (const std::optional<JsonArray> caps = o.optArray("catalogCapabilities")) {
        f.catalogCapabilities.reserve(caps->size());
        for (const JsonValue& e : *caps)
            f.catalogCapabilities.append(e.textForm());
    }
    f.catalogItemCount = o.optInt("catalogItemCount");
    f.enabled = o.boolOr("enabled", true);
    f.vodEnabled = o.boolOr("vodEnabled", true);
    f.color = readOptionalColor(o.value("color"));
    const JsonValue vastUrl = o.value("vastUrl");
    // "vast" is consulted only when "vastUrl" is missing or null. A "vastUrl" that is present but
    // unusable, such as "" or an ftp address, gives no value and does not fall back.
    f.vastUrl = readOptionalHttpUrl(vastUrl.isMissingOrNull() ? o.value("vast") : vastUrl);
    return IptvSource(std::move(f));
}

IptvSource IptvSource::fromJson(const JsonObject& o) {
    if (std::optional<IptvSource> s = tryFromJson(o)) return std::move(*s);
    const JsonValue type = o.value("type");
    // Reached only when tryFromJson returned nullopt; its own exceptions pass straight through.
    throw JsonFormatError(QStringLiteral("Unknown IPTV source type: ") +
                          (type.isMissing() ? QStringLiteral("null") : type.textForm()));
}

QString IptvSource::dedupeKey() const {
    const Fields& f = *m_d;
    QString endpoint;
    bool withUser = false;
    switch (f.type) {
    case IptvSourceType::m3u:
    case IptvSourceType::custom:
        endpoint = normalizeSourceEndpoint(f.playlistUrl);
        break;
    case IptvSourceType::xmltv:
        endpoint = normalizeSourceEndpoint(f.epgUrl);
        break;
    case IptvSourceType::xtream:
    case IptvSourceType::stalker:
    case IptvSourceType::jellyfin:
    case IptvSourceType::emby:
    case IptvSourceType::plex:
        endpoint = normalizeSourceEndpoint(f.serverUrl);
        withUser = true;
        break;
    }
    // Must come before the type is joined on, or every m3u source without an address would share
    // the key "m3u|".
    if (endpoint.isEmpty()) return QString();
    QString key = toName(f.type) + u'|' + endpoint;
    // An absent user still adds the separator, so the key then ends in "|".
    if (withUser) key += u'|' + text::trim(f.username.value_or(QString())).toLower();
    return key;
}

QStringList IptvSource::serverUrlCandidates() const {
    QStringList out;
    const auto add = [&out](const std::optional<QString>& value) {
        const QString base = normalizeMediaServerBase(value);
        if (!base.isEmpty() && !out.contains(base)) out.append(base);
    };
    add(m_d->serverUrl);
    add(m_d->alternateServerUrl);
    for (const QString& extra : m_d->extraServerUrls)
        add(extra);
    return out;
}

bool IptvSource::supportsCatalogSearch() const {
    if (m_d->type != IptvSourceType::custom) return false;
    for (const QString& cap : m_d->catalogCapabilities)
        if (text::trim(cap).toLower() == u"search") return true;
    return false;
}

// The kinds draw on different addresses. An xmltv source uses its own epgUrl and ignores both
// epgEnabled and the resolved URL. A custom source falls back to epgUrl. The remaining kinds count
// only with a resolved URL, even if their epgUrl is set.
bool IptvSource::contributesMergedXmltv(const std::optional<QString>& resolvedGuideUrl) const {
    const Fields& f = *m_d;
    if (!f.enabled) return false;
    switch (f.type) {
    case IptvSourceType::xmltv:
        return text::hasText(f.epgUrl);
    case IptvSourceType::custom:
        if (!f.epgEnabled) return false;
        // The fallback depends on presence, not content: a resolved URL that is present but empty
        // hides epgUrl and gives false.
        return text::hasText(resolvedGuideUrl ? resolvedGuideUrl : f.epgUrl);
    default:
        return canAttachEpg(f.type) && f.epgEnabled && text::hasText(resolvedGuideUrl);
    }
}

QString normalizeSourceEndpoint(const std::optional<QString>& value) {
    const QString t = value ? text::trim(*value) : QString();
    if (t.isEmpty()) return QString();
    const QUrl url = parseWithHost(t);
    // Lower-cases the whole text, unlike the URL route below, which keeps the letter case of the
    // path: "/TV/List/" becomes "/tv/list".
    if (!url.isValid()) return withoutTrailingSlashes(t.toLower());

    const QString scheme = url.scheme().toLower();
    QString host = url.host().toLower();
    if (host.contains(u':')) host = u'[' + host + u']'; // IPv6 literal
    QString out = scheme + QStringLiteral("://") + host;
    const int port = url.port();
    if (port >= 0 && port != defaultPort(scheme)) out += u':' + QString::number(port);
    out += withoutTrailingSlashes(url.path(QUrl::FullyEncoded));
    if (url.hasQuery()) {
        const QString query = rebuildQuery(url.query(QUrl::FullyEncoded));
        // The "?" waits until a parameter is known to remain, so an address whose query held only
        // secret keys equals the one without a query.
        if (!query.isEmpty()) out += u'?' + query;
    }
    return out;
}

// Keeps letter case, port and query, unlike normalizeSourceEndpoint; the two results must not be
// compared with each other.
QString normalizeMediaServerBase(const std::optional<QString>& value) {
    return value ? withoutOneTrailingSlash(text::trim(*value)) : QString();
}

} // namespace zelv
