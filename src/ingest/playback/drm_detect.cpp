/*
 * Recognises content protection in catalogue entries, playlist lines, manifests and player errors,
 * and turns it into a DrmKind or a message for the user. Text that names a system goes through
 * drmKindFromToken, which falls back to cenc for unknown words, so callers first make sure the
 * text is about protection at all. A kind found early can travel in a stream's headers as a hint,
 * written by drmHintHeadersFor, read back by drmKindFromHeaders and removed by
 * withoutDrmHintHeaders. An empty optional means that no protection was recognised.
 */
#include "ingest/playback/drm_detect.h"

#include "base/regex.h"

#include <QUrl>

namespace zelv {

namespace {

// These ids must stay in lower case, because they are searched for in text that has already been
// lowered.
constexpr QStringView kWidevineId = u"edef8ba9-79d6-4ace-a3c8-27dcd51d21ed";
constexpr QStringView kPlayReadyId = u"9a04f079-9840-4286-ab92-e65be0885f95";
constexpr QStringView kFairPlayId = u"94ce86fb-07ff-4f43-adb8-93d2fa968ca2";
constexpr QStringView kClearKeyId = u"e2719d58-a985-b3c9-781a-b030af78d30e";

// Only this many leading characters of a manifest are examined; protection declared further down
// is not seen.
constexpr qsizetype kManifestScanChars = 65536;

bool isHintName(const QString& name) {
    return name.compare(drmHintHeaderName(), Qt::CaseInsensitive) == 0;
}

// A licence value that is set: not blank, "false" or "0".
bool licenceValueSet(const QString& trimmed) {
    return !trimmed.isEmpty() && trimmed != u"false" && trimmed != u"0";
}

std::optional<DrmKind> kindFromCatalogJson(const JsonObject& item, int depth) {
    const JsonValue drm = item.value("drm");
    // Once "drm" is an object, the answer comes from inside it and the outer licence fields are
    // not consulted. The depth limit bounds the recursion through nested "drm" objects.
    if (drm.isObject() && depth < 8) {
        const JsonObject inner = drm.toObject();
        for (std::string_view key : {"scheme", "type", "drmScheme"}) {
            const JsonValue token = inner.value(key);
            if (token.isMissingOrNull()) continue;
            if (const auto kind = drmKindFromToken(token)) return kind;
            // The first field present decides, even when it names no system. With type "none"
            // beside a licence address, the recursion below still finds the address and answers
            // widevine.
            break;
        }
        return kindFromCatalogJson(inner, depth + 1);
    }
    for (std::string_view key : {"drm", "drmScheme", "protection"}) {
        const JsonValue token = item.value(key);
        if (token.isMissingOrNull()) continue;
        if (const auto kind = drmKindFromToken(token)) return kind;
        // The same rule for flat fields: drm "none" beside protection "playready" leaves the
        // second unread, and the licence fields decide.
        break;
    }
    for (std::string_view key :
         {"licenseUrl", "drmLicenseUrl", "license_url", "licenseKey", "drmLicenseKey"}) {
        const QString value = item.value(key).textForm().trimmed();
        if (!licenceValueSet(value)) continue;
        // Any text would read as cenc: a licence address is Widevine unless it names another system.
        const auto kind = drmKindFromToken(value);
        return kind && *kind != DrmKind::cenc ? *kind : DrmKind::widevine;
    }
    return std::nullopt;
}

// The kind a protected text names, in the order widevine, playready, fairplay.
std::optional<DrmKind> namedSystemIn(QStringView lower, bool fairplayByKeyDelivery) {
    // Expects lowered text. When several systems are named, the earliest test wins, so a manifest
    // offering both Widevine and PlayReady is reported as widevine.
    if (lower.contains(u"widevine") || lower.contains(kWidevineId)) return DrmKind::widevine;
    if (lower.contains(u"playready") || lower.contains(kPlayReadyId)) return DrmKind::playready;
    if (lower.contains(u"fairplay") || lower.contains(kFairPlayId) ||
        (fairplayByKeyDelivery && lower.contains(u"streamingkeydelivery")))
        return DrmKind::fairplay;
    return std::nullopt;
}

} // namespace

QString drmKindName(DrmKind kind) {
    switch (kind) {
    case DrmKind::widevine:
        return QStringLiteral("widevine");
    case DrmKind::playready:
        return QStringLiteral("playready");
    case DrmKind::fairplay:
        return QStringLiteral("fairplay");
    case DrmKind::cenc:
        return QStringLiteral("cenc");
    }
    return QStringLiteral("cenc");
}

QString drmKindText(DrmKind kind) {
    return QStringLiteral("DrmKind.") + drmKindName(kind);
}

const QString& drmHintHeaderName() {
    static const QString name = QStringLiteral("X-Zelv-Drm");
    return name;
}

// The "off" words must be the whole token, while system names may appear anywhere in it: "clear"
// gives nothing, but "clearkey" falls through to cenc. Names from drmKindName read back as the
// same kind, which the hint header relies on.
std::optional<DrmKind> drmKindFromToken(QStringView token) {
    const QString t = token.trimmed().toString().toLower();
    if (t.isEmpty() || t == u"none" || t == u"clear" || t == u"false" || t == u"0") return std::nullopt;
    if (t.contains(u"widevine") || t.contains(kWidevineId)) return DrmKind::widevine;
    if (t.contains(u"playready") || t.contains(kPlayReadyId)) return DrmKind::playready;
    if (t.contains(u"fairplay") || t.contains(u"streamingkeydelivery") || t.contains(kFairPlayId))
        return DrmKind::fairplay;
    return DrmKind::cenc;
}

std::optional<DrmKind> drmKindFromToken(const JsonValue& value) {
    return drmKindFromToken(QStringView(value.textForm()));
}

std::optional<DrmKind> drmKindFromKodiprop(QStringView line) {
    const QStringView t = line.trimmed();
    if (!t.startsWith(u"#KODIPROP:", Qt::CaseInsensitive)) return std::nullopt;
    // Ten is the length of "#KODIPROP:".
    const QStringView rest = t.mid(10);
    bool declares = false;
    for (QStringView word :
         {u"license_type", u"license_key", u"widevine", u"playready", u"fairplay", u"clearkey"}) {
        if (rest.contains(word, Qt::CaseInsensitive)) {
            declares = true;
            break;
        }
    }
    // Without this gate drmKindFromToken would call any property cenc, such as one ending in
    // manifest_type=mpd. A line with license_type=com.widevine.alpha passes and gives widevine.
    if (!declares) return std::nullopt;
    return drmKindFromToken(rest);
}

std::optional<DrmKind> drmKindFromCatalogJson(const JsonObject& item) {
    return kindFromCatalogJson(item, 0);
}

HeaderMap drmHintHeadersFor(DrmKind kind) {
    HeaderMap headers;
    headers.insert(drmHintHeaderName(), drmKindName(kind));
    return headers;
}

// The first hint header decides, whatever its letter case; a value such as "none" there means no
// protection.
std::optional<DrmKind> drmKindFromHeaders(const HeaderMap& headers) {
    for (const auto& [name, value] : headers)
        if (isHintName(name)) return drmKindFromToken(QStringView(value));
    return std::nullopt;
}

bool headersIndicateDrm(const HeaderMap& headers) {
    return drmKindFromHeaders(headers).has_value();
}

HeaderMap withoutDrmHintHeaders(const HeaderMap& headers) {
    if (headers.isEmpty()) return headers;
    HeaderMap out;
    for (const auto& [name, value] : headers)
        if (!isHintName(name)) out.insert(name, value);
    return out;
}

std::optional<DrmKind> detectDrmInManifest(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    const QStringView head = text.left(kManifestScanChars);
    // Plain METHOD=AES-128 does not match, so ordinary HLS segment encryption is not taken for DRM
    // by this test.
    static const Regex hlsCdmMethods(uR"(METHOD\s*=\s*(SAMPLE-AES(?:-CTR|-CENC)?|ISO-23001-7)\b)",
                                     Regex::CaseInsensitive);
    static const Regex keyFormatDrm(
        uR"(KEYFORMAT\s*=\s*"?(com\.widevine|com\.microsoft\.playready|com\.apple\.streamingkeydelivery|urn:uuid:(?:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed|9a04f079-9840-4286-ab92-e65be0885f95|94ce86fb-07ff-4f43-adb8-93d2fa968ca2|e2719d58-a985-b3c9-781a-b030af78d30e)))",
        Regex::CaseInsensitive);
    const QString lower = head.toString().toLower();
    // Key delivery counts as FairPlay here because the HLS key format
    // com.apple.streamingkeydelivery does not contain the word "fairplay". A match that names no
    // system, such as SAMPLE-AES alone, gives cenc.
    if (hlsCdmMethods.test(head) || keyFormatDrm.test(head))
        return namedSystemIn(lower, true).value_or(DrmKind::cenc);

    const bool pssh = lower.contains(u"cenc:pssh") || lower.contains(u"<pssh");
    if (!pssh && !lower.contains(u"contentprotection")) return std::nullopt;
    if (const auto named = namedSystemIn(lower, false)) return named;
    if (pssh) return DrmKind::cenc;
    if (lower.contains(kClearKeyId) || lower.contains(u"clearkey")) return DrmKind::cenc;
    // A ContentProtection element with no known system, pssh or ClearKey counts only if its scheme
    // is a uuid.
    static const Regex schemeUuid(uR"(schemeiduri\s*=\s*"[^"]*uuid:)", Regex::CaseInsensitive);
    if (schemeUuid.test(head)) return DrmKind::cenc;
    return std::nullopt;
}

bool looksLikeDashUrl(QStringView address) {
    const QString lower = address.toString().toLower();
    const QUrl url(lower);
    // Taking the path drops the query, so "a.mpd?token=1" still ends in ".mpd". An address QUrl
    // rejects is tested as a whole.
    const QString path = url.isValid() ? url.path() : lower;
    if (path.endsWith(u".mpd")) return true;
    for (QStringView word : {u".mpd?", u"/mpd/", u"format=mpd", u"type=mpd"})
        if (lower.contains(word)) return true;
    // The separators keep longer words out: "/dash/" matches, "/dashboard/" does not.
    static const Regex dashWord(uR"([/._-]dash[/._-]|[/._-]dash$)");
    return dashWord.test(lower);
}

const QString& unsupportedDrmMessage() {
    static const QString message =
        QStringLiteral("This stream is DRM-protected and cannot be played in ZELV.");
    return message;
}

// The address is kept beside the message, not in it, so the text shown stays the fixed one.
UnsupportedDrmException::UnsupportedDrmException(QString url)
    : ZelvError(unsupportedDrmMessage()), m_url(std::move(url)) {}

bool looksLikePlayerDrmError(QStringView text) {
    if (text.trimmed().isEmpty()) return false;
    const QString lower = text.toString().toLower();
    static const QString userMessage = unsupportedDrmMessage().toLower();
    // Recognising our own message lets text that was already surfaced pass through
    // surfacePlayerError again unchanged.
    if (lower.contains(userMessage)) return true;
    for (QStringView word : {u"widevine", u"playready", u"fairplay", u"sample-aes", u"failed to decrypt",
                             u"no key available", u"no decryption key", u"missing decryption key",
                             u"unsupported encryption", u"encryption scheme", u"cenc", u"cbcs", u"clearkey"})
        if (lower.contains(word)) return true;
    // "drm" counts only between non-letters, so "drm_error" matches and a longer word containing
    // it does not. The pattern knows only a-z and so needs the lowered text.
    static const Regex drmWord(uR"((^|[^a-z])drm([^a-z]|$))");
    return drmWord.test(lower);
}

bool isProtectedErrorMessage(QStringView text) {
    return !text.trimmed().isEmpty() && looksLikePlayerDrmError(text);
}

QString surfacePlayerError(QStringView text) {
    return looksLikePlayerDrmError(text) ? unsupportedDrmMessage() : text.toString();
}

QString surfacePlayerError(const std::exception& failure) {
    // The dedicated type needs no look at its text. Other ZelvErrors are judged by message(), and
    // remaining exceptions by what(), read as UTF-8.
    if (dynamic_cast<const UnsupportedDrmException*>(&failure)) return unsupportedDrmMessage();
    if (const auto* error = dynamic_cast<const ZelvError*>(&failure))
        return surfacePlayerError(error->message());
    return surfacePlayerError(QString::fromUtf8(failure.what()));
}

} // namespace zelv
