// The catalogue gate: versions, platform and capability tokens, named sources, and the two
// refusals a whole document can meet.

#include "services/catalogs/catalog_client_gate.h"

#include "base/json.h"
#include "base/regex.h"

#include <QUrl>

namespace zelv {

namespace {

// A version cut into numbers: "2.4.1+37" gives the parts 2, 4 and 1 and the build 37. The build
// stays unset both without a plus and when the text after it is no number.
struct ZelvVersion {
    QList<int64_t> parts{};
    std::optional<int64_t> build{};
};

// The whole trimmed text has to be a number that fits 64 bits; "12a", an empty text and an
// overflowing one all give none.
std::optional<int64_t> wholeNumber(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<int64_t>(v) : std::nullopt;
}

// Does not reject anything: a piece that is no number counts as 0, so "3.x.2" reads as 3.0.2.
// Callers that must tell a version from other text ask looksLikeZelvVersion first.
ZelvVersion parseZelvVersion(const QString& text) {
    QString t = text.trimmed();
    ZelvVersion v;
    // The build is taken before the dash is looked for, since it follows the suffix: "1.2-beta+9"
    // first yields build 9, then leaves "1.2-beta". Cutting at the dash first would lose the
    // build.
    if (const qsizetype plus = t.indexOf(u'+'); plus >= 0) {
        v.build = wholeNumber(t.mid(plus + 1));
        t = t.left(plus);
    }
    // The suffix is dropped, not ranked, so 1.2.0-beta compares equal to 1.2.0.
    if (const qsizetype dash = t.indexOf(u'-'); dash >= 0) t = t.left(dash);
    for (const QString& piece : t.split(u'.'))
        v.parts.append(wholeNumber(piece).value_or(0));
    if (v.parts.isEmpty()) v.parts.append(0);
    return v;
}

// Makes absent and blank the same empty string, so callers have one case to test.
QString trimmedOr(const std::optional<QString>& t) {
    return t ? t->trimmed() : QString();
}

// Compares after normalising, so "Torrent" and "p2p" leave a single "torrents". The order of first
// appearance is kept for the message.
QStringList uniqueCapabilityTokens(const QStringList& list) {
    QStringList out;
    for (const QString& c : list) {
        const QString token = normalizeCatalogCapability(c);
        if (!token.isEmpty() && !out.contains(token)) out.append(token);
    }
    return out;
}

QString unsupportedMessage(const QStringList& required, const std::optional<QString>& platform,
                           const std::optional<QString>& device, CatalogClientMismatch mismatch) {
    // Torrents get a sentence of their own, ahead of the list of tokens. When only blank tokens
    // are left, the general sentence below is used, as it is for the version and platform
    // mismatches.
    if (mismatch == CatalogClientMismatch::capability) {
        const QStringList tokens = uniqueCapabilityTokens(required);
        if (tokens.contains(QStringLiteral("torrents")))
            return QStringLiteral(
                "This catalog needs torrent playback, which is not available on this device.");
        if (!tokens.isEmpty())
            return QStringLiteral("This catalog needs ") + tokens.join(u", ") +
                   QStringLiteral(", which is not available on this device.");
    }
    // Platform and device go in as the profile spells them: "windows" and "desktop" end the
    // sentence with "(windows desktop)", and an absent or empty one is left out.
    QStringList who;
    if (platform && !platform->isEmpty()) who.append(*platform);
    if (device && !device->isEmpty()) who.append(*device);
    if (who.isEmpty()) return QStringLiteral("This catalog is not available on this device.");
    return QStringLiteral("This catalog is not available on this device (") + who.join(u' ') + u").";
}

} // namespace

// Both sides are normalised, so a profile that lists "p2p" answers yes for "magnet". A blank
// capability is never held.
bool catalogProfileHasCapability(const CatalogClientProfile& profile, const QString& capability) {
    const QString wanted = normalizeCatalogCapability(capability);
    if (wanted.isEmpty()) return false;
    for (const QString& c : profile.capabilities)
        if (normalizeCatalogCapability(c) == wanted) return true;
    return false;
}

// A blank minimum counts as none. The lists are judged by length alone, which fits fromJson, as
// catalogStringListFromJson leaves out blank entries.
bool CatalogClientGate::isEmpty() const {
    return (!minVersion || minVersion->trimmed().isEmpty()) && platforms.isEmpty() && required.isEmpty();
}

CatalogClientGate CatalogClientGate::fromJson(const JsonObject& object) {
    // The first key that is present and not null decides, even if its value yields nothing: an
    // empty "platforms" array hides a "platform" beside it.
    auto firstPresent = [&](std::initializer_list<std::string_view> keys) {
        for (std::string_view k : keys) {
            const JsonValue v = object.value(k);
            if (!v.isMissingOrNull()) return v;
        }
        return JsonValue();
    };
    CatalogClientGate g;
    g.minVersion = catalogMinVersionFromJson(object);
    g.platforms = catalogStringListFromJson(firstPresent({"platforms", "platform"}));
    g.required = catalogStringListFromJson(firstPresent({"requires", "require", "needs"}));
    return g;
}

QString toDiagnosticString(CatalogClientMismatch m) {
    switch (m) {
    case CatalogClientMismatch::version:
        return QStringLiteral("CatalogClientMismatch.version");
    case CatalogClientMismatch::platform:
        return QStringLiteral("CatalogClientMismatch.platform");
    case CatalogClientMismatch::capability:
        return QStringLiteral("CatalogClientMismatch.capability");
    }
    return {};
}

// The base class is initialised before the members, so the message is built from the parameters
// while they are still whole, and only then are they moved.
CatalogUnsupportedException::CatalogUnsupportedException(QStringList required,
                                                         std::optional<QString> platform,
                                                         std::optional<QString> device,
                                                         CatalogClientMismatch mismatch)
    : ZelvError(unsupportedMessage(required, platform, device, mismatch)), m_requires(std::move(required)),
      m_platform(std::move(platform)), m_device(std::move(device)), m_mismatch(mismatch) {}

// Here too the message is put together before the moves empty the two parameters.
CatalogMinVersionException::CatalogMinVersionException(QString requiredVersion, QString appVersion)
    : ZelvError(QStringLiteral("This catalog requires ZELV ") + requiredVersion +
                QStringLiteral(" or later (this app is ") + appVersion +
                QStringLiteral("). Update ZELV to continue.")),
      m_required(std::move(requiredVersion)), m_app(std::move(appVersion)) {}

// Accepts an array or one string cut at commas, bars and slashes: "ios, tv/web" gives three
// entries. Array items are not cut, so an item "ios,tv" stays one entry. Any other kind of value
// gives an empty list.
QStringList catalogStringListFromJson(const JsonValue& value) {
    QStringList out;
    if (value.isArray()) {
        JsonValue e;
        for (auto walk = value.walkArray(); walk.next(e);) {
            const QString t = e.textForm().trimmed();
            if (!t.isEmpty()) out.append(t);
        }
        return out;
    }
    if (!value.isString()) return out;
    static const Regex separators(u"[,|/]");
    for (const QString& piece : separators.split(value.toString())) {
        const QString t = piece.trimmed();
        if (!t.isEmpty()) out.append(t);
    }
    return out;
}

// Brings synonyms to one token. Unknown words pass through trimmed and in lower case, so they can
// still be compared and shown.
QString normalizeCatalogCapability(const std::optional<QString>& text) {
    const QString t = trimmedOr(text).toLower();
    if (t == u"torrent" || t == u"torrents" || t == u"p2p" || t == u"magnet" || t == u"magnets")
        return QStringLiteral("torrents");
    if (t == u"download" || t == u"downloads" || t == u"offline") return QStringLiteral("downloads");
    return t;
}

// Blanks and hyphens become one underscore before the names are compared, so "Android - TV" turns
// into "android_tv" and "Web OS" into "web_os", which then maps to "webos". A new synonym must be
// added in that form. Names not listed, such as "linux" or "android", come back in their cleaned
// spelling.
QString normalizeCatalogPlatform(const std::optional<QString>& text) {
    static const Regex runs(u"[\\s-]+");
    const QString t = runs.replaceAll(trimmedOr(text).toLower(), QStringLiteral("_"));
    if (t == u"win" || t == u"windows") return QStringLiteral("windows");
    if (t == u"mac" || t == u"osx" || t == u"macos") return QStringLiteral("macos");
    if (t == u"iphone" || t == u"ipad" || t == u"ios") return QStringLiteral("ios");
    if (t == u"samsung" || t == u"tizen") return QStringLiteral("tizen");
    if (t == u"lg" || t == u"web_os" || t == u"webos") return QStringLiteral("webos");
    if (t == u"androidtv" || t == u"android_tv" || t == u"firetv" || t == u"fire_tv")
        return QStringLiteral("android_tv");
    if (t == u"leanback" || t == u"10foot" || t == u"10_foot" || t == u"tv") return QStringLiteral("tv");
    if (t == u"phone" || t == u"tablet" || t == u"mobile") return QStringLiteral("mobile");
    return t;
}

// Returns -1, 0 or 1, with missing parts read as 0, so 1.2 equals 1.2.0. The order of arguments
// matters: a is the version at hand, b the one asked for.
int compareZelvVersions(const QString& a, const QString& b) {
    const ZelvVersion va = parseZelvVersion(a);
    const ZelvVersion vb = parseZelvVersion(b);
    const qsizetype n = std::max(va.parts.size(), vb.parts.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int64_t x = va.parts.value(i, 0);
        const int64_t y = vb.parts.value(i, 0);
        if (x != y) return x < y ? -1 : 1;
    }
    // A build counts only when b names one: 1.2+5 against 1.2 gives 0, yet 1.2 against 1.2+5 gives
    // -1, as a's missing build is read as 0. The comparison is not symmetric and so does not suit
    // sorting.
    if (!vb.build) return 0;
    const int64_t x = va.build.value_or(0);
    return x == *vb.build ? 0 : (x < *vb.build ? -1 : 1);
}

// Stricter than parseZelvVersion: "1.2.0-beta.1+7" matches, "v1.2" and "latest" do not. The checks
// on a minimum use it to ignore such text, which would otherwise be read as zeros.
bool looksLikeZelvVersion(const QString& text) {
    static const Regex pattern(u"^\\d+(\\.\\d+)*(-[0-9A-Za-z.-]+)?(\\+\\d+)?$");
    return pattern.test(text.trimmed());
}

std::optional<QString> catalogMinVersionFromJson(const JsonObject& object) {
    for (std::string_view k : {"min_version", "minVersion"}) {
        const JsonValue v = object.value(k);
        if (v.isMissingOrNull()) continue;
        const QString t = v.textForm().trimmed();
        // A blank value ends the search too, so a blank "min_version" hides a "minVersion" beside
        // it.
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    }
    return std::nullopt;
}

// Gives up to three tokens. Platform "android" with device "tv" yields "android", "tv" and
// "android_tv", so a gate that names any of them lets the client in. A profile with neither yields
// none.
QSet<QString> catalogClientMatchTokens(const CatalogClientProfile& profile) {
    QSet<QString> out;
    const QString platform = normalizeCatalogPlatform(profile.platform);
    const QString device = normalizeCatalogPlatform(profile.device);
    if (!platform.isEmpty()) out.insert(platform);
    if (!device.isEmpty()) out.insert(device);
    if (!platform.isEmpty() && !device.isEmpty())
        out.insert(normalizeCatalogPlatform(platform + u'_' + device));
    return out;
}

// The exception to the platform check, for desktops that can play torrents. A gate for "android"
// that requires "p2p" admits a Linux profile with torrents; if it also lists "tizen" or another TV
// platform, it does not. wanted must hold normalised names, as they are compared literally.
bool torrentAndroidGateAllowsDesktop(const CatalogClientGate& gate, const CatalogClientProfile& profile,
                                     const QSet<QString>& wanted) {
    if (!catalogProfileHasCapability(profile, QStringLiteral("torrents"))) return false;
    const bool needsTorrents = std::any_of(gate.required.begin(), gate.required.end(), [](const QString& r) {
        return normalizeCatalogCapability(r) == u"torrents";
    });
    if (!needsTorrents || !wanted.contains(QStringLiteral("android"))) return false;
    for (const char16_t* tv : {u"tizen", u"webos", u"tv", u"android_tv"})
        if (wanted.contains(QString::fromUtf16(tv))) return false;
    const QString platform = normalizeCatalogPlatform(profile.platform);
    return platform == u"windows" || platform == u"linux" || platform == u"macos";
}

// Checks version, then platform, then capabilities, and reports the first that fails. An empty
// gate or an absent profile counts as no mismatch.
std::optional<CatalogClientMismatch>
catalogClientMismatch(const CatalogClientGate& gate, const std::optional<CatalogClientProfile>& profile) {
    if (gate.isEmpty() || !profile) return std::nullopt;
    const QString minimum = trimmedOr(gate.minVersion);
    const QString app = trimmedOr(profile->appVersion);
    // Refuses only when there is something to compare: a minimum that is not shaped like a
    // version, or an app version that is blank, skips this check.
    if (!minimum.isEmpty() && looksLikeZelvVersion(minimum) && !app.isEmpty() &&
        compareZelvVersions(app, minimum) < 0)
        return CatalogClientMismatch::version;
    const QSet<QString> mine = catalogClientMatchTokens(*profile);
    // A profile without tokens passes, as does a platform list that holds only blanks once
    // normalised.
    if (!gate.platforms.isEmpty() && !mine.isEmpty()) {
        QSet<QString> wanted;
        for (const QString& p : gate.platforms)
            if (const QString t = normalizeCatalogPlatform(p); !t.isEmpty()) wanted.insert(t);
        if (!wanted.isEmpty() && !wanted.intersects(mine) &&
            !torrentAndroidGateAllowsDesktop(gate, *profile, wanted))
            return CatalogClientMismatch::platform;
    }
    for (const QString& r : gate.required) {
        const QString t = normalizeCatalogCapability(r);
        if (t.isEmpty()) continue;
        // These two are the only capabilities that can refuse a client; any other required token
        // is passed over here.
        if ((t == u"torrents" || t == u"downloads") && !catalogProfileHasCapability(*profile, t))
            return CatalogClientMismatch::capability;
    }
    return std::nullopt;
}

bool catalogClientAllows(const CatalogClientGate& gate, const std::optional<CatalogClientProfile>& profile) {
    return !catalogClientMismatch(gate, profile);
}

// Takes its verdict from catalogClientMismatch, so it throws exactly when catalogClientAllows
// would return false.
void ensureCatalogClientSupported(const CatalogClientGate& gate,
                                  const std::optional<CatalogClientProfile>& profile) {
    const std::optional<CatalogClientMismatch> m = catalogClientMismatch(gate, profile);
    if (!m) return;
    throw CatalogUnsupportedException(gate.required, profile->platform, profile->device, *m);
}

void ensureCatalogMinVersion(const std::optional<QString>& appVersion,
                             const std::optional<QString>& minVersion) {
    const QString minimum = trimmedOr(minVersion);
    const QString app = trimmedOr(appVersion);
    // The same conditions as the version check in catalogClientMismatch, but the exception thrown
    // here names both versions.
    if (minimum.isEmpty() || !looksLikeZelvVersion(minimum) || app.isEmpty()) return;
    if (compareZelvVersions(app, minimum) >= 0) return;
    throw CatalogMinVersionException(minimum, app);
}

std::optional<QString> catalogSourceKeyFromJson(const JsonObject& object) {
    for (std::string_view k : {"source", "catalogSource", "catalog_source"}) {
        const JsonValue v = object.value(k);
        if (v.isMissingOrNull()) continue;
        const QString t = v.textForm().trimmed();
        // As with the minimum version, the first key present decides, and a blank one gives none
        // without trying the next.
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    }
    return std::nullopt;
}

QList<CatalogNamedSourceGate> catalogNamedSourcesFromJson(const JsonValue& value) {
    QList<CatalogNamedSourceGate> out;
    if (!value.isArray()) return out;
    JsonValue e;
    for (auto walk = value.walkArray(); walk.next(e);) {
        if (!e.isObject()) continue;
        const JsonObject o = e.toObject();
        QString key;
        // The first of the three that is present settles the key. With a blank "id" the entry is
        // dropped below, even if "name" holds text.
        for (std::string_view k : {"id", "key", "name"}) {
            const JsonValue v = o.value(k);
            if (v.isMissingOrNull()) continue;
            key = v.textForm().trimmed();
            break;
        }
        if (key.isEmpty()) continue;
        // The gate's fields sit in the same object as the key, so the whole entry is read as a
        // gate.
        out.append({key, CatalogClientGate::fromJson(o)});
    }
    return out;
}

QMap<QString, CatalogClientGate> catalogNamedSourceGates(const QList<CatalogNamedSourceGate>& sources) {
    QMap<QString, CatalogClientGate> out;
    // insert replaces, so of several sources with one key the last gate holds. The map is sorted
    // by key and the list's order is lost.
    for (const CatalogNamedSourceGate& s : sources)
        out.insert(s.key, s.gate);
    return out;
}

bool playUrlRequiresTorrents(const QString& playUrl) {
    const QString t = playUrl.trimmed();
    if (t.toLower().startsWith(u"magnet:")) return true;
    QString rest = t;
    const QUrl url(t, QUrl::TolerantMode);
    // Looks at the path alone, so a query after "film.torrent" does not hide the ending. Text
    // without a scheme or a path, or one that is no valid URL, is tested whole.
    if (url.isValid()) {
        if (!url.scheme().isEmpty())
            rest = url.path();
        else if (!url.path().isEmpty())
            rest = url.path();
    }
    return rest.toLower().endsWith(u".torrent");
}

} // namespace zelv
