#include "foundation/diagnostics/log_redactor.h"

#include "base/regex.h"
#include "base/text.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace zelv {

namespace {

QString asciiLowered(QStringView s) {
    QString out = s.toString();
    for (QChar& c : out) {
        c = QChar(text::toAsciiLower(c.unicode()));
    }
    return out;
}

bool equalsAny(QStringView name, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (name == QLatin1StringView(w)) return true;
    }
    return false;
}

// Credential parameter names, taken whole (lower-case).
bool isCredentialName(QStringView name) {
    for (const char* suffix : {"token", "password", "secret", "apikey", "api_key", "api-key"}) {
        if (name.endsWith(QLatin1StringView(suffix))) return true;
    }
    return equalsAny(name, {"username", "passwd", "pwd", "pass", "authorization", "auth", "client_id",
                            "device_code", "code_verifier", "signature", "serial", "mac", "device_id"});
}

// Short generic names and the pairing link keys, masked only as parameters of a query or
// fragment, so that free text such as "status code=404" keeps its figures.
bool isQueryOnlyCredentialName(QStringView name) {
    return equalsAny(name, {"key", "code", "sig", "sn", "t", "c"});
}

} // namespace

bool LogRedactor::isCredentialParameter(QStringView name) {
    const QString lower = asciiLowered(name);
    if (isQueryOnlyCredentialName(lower)) return true;
    // From any word boundary, as in the scrubbing: "x-pass" and "my_token" count.
    for (qsizetype k = 0; k < lower.size(); ++k) {
        const bool boundary = text::isAsciiWordChar(lower[k].unicode()) &&
                              (k == 0 || !text::isAsciiWordChar(lower[k - 1].unicode()));
        if (boundary && isCredentialName(QStringView(lower).mid(k))) return true;
    }
    return false;
}

namespace {

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (text::isAsciiDigit(u)) return u - u'0';
    return text::toAsciiLower(u) - u'a' + 10;
}

// "%XX" at i, decoded, or -1.
int percentEscapeAt(const QString& text, qsizetype i) {
    if (i < 0 || i + 2 >= text.size() || text[i] != u'%') return -1;
    if (!text::isAsciiHexDigit(text[i + 1].unicode()) || !text::isAsciiHexDigit(text[i + 2].unicode()))
        return -1;
    return hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]);
}

// name=value pairs whose name is a credential name: the value (quoted or up to "&", white
// space, a quote or an angle bracket) becomes "***". A name counts from a word boundary, so
// "my_pass" stays as it is while "my_token" and "x-pass" are masked. Names and the "=" may be
// percent-encoded ("pass%77ord=", "password%3D"): they are matched as decoded.
QString maskCredentialParameters(const QString& text) {
    QString out;
    qsizetype copied = 0;
    const qsizetype n = text.size();
    for (qsizetype eq = 0; eq < n; ++eq) {
        qsizetype sepLength = 0;
        if (text[eq] == u'=') {
            sepLength = 1;
        } else if (percentEscapeAt(text, eq) == '=') {
            sepLength = 3;
        } else {
            continue;
        }
        // The name before the separator, back to the first character that is not a name
        // character (written plainly or as an escape), decoded.
        QString run; // lower-case, reversed while collected
        qsizetype runStart = eq;
        while (runStart > copied) {
            const int escaped = runStart - 3 >= copied ? percentEscapeAt(text, runStart - 3) : -1;
            if (escaped >= 0) {
                if (escaped >= 128 || !text::isAsciiIdChar(char16_t(escaped))) break;
                runStart -= 3;
                run.append(QChar(text::toAsciiLower(char16_t(escaped))));
            } else if (text::isAsciiIdChar(text[runStart - 1].unicode())) {
                --runStart;
                run.append(QChar(text::toAsciiLower(text[runStart].unicode())));
            } else {
                break;
            }
        }
        if (run.isEmpty()) {
            eq += sepLength - 1;
            continue;
        }
        std::reverse(run.begin(), run.end());
        bool named = false;
        for (qsizetype k = 0; k < run.size(); ++k) {
            const bool boundary = text::isAsciiWordChar(run[k].unicode()) &&
                                  (k == 0 || !text::isAsciiWordChar(run[k - 1].unicode()));
            if (boundary && isCredentialName(QStringView(run).mid(k))) {
                named = true;
                break;
            }
        }
        if (!named && runStart > 0) {
            const QChar before = text[runStart - 1];
            const bool queryPosition = before == u'?' || before == u'&' || before == u';' || before == u'#';
            if (queryPosition && isQueryOnlyCredentialName(run)) named = true;
        }
        if (!named) {
            eq += sepLength - 1;
            continue;
        }
        qsizetype end = eq + sepLength;
        if (end < n && (text[end] == u'"' || text[end] == u'\'')) {
            const qsizetype close = text.indexOf(text[end], end + 1);
            if (close > 0) {
                end = close + 1;
            } else { // an unclosed quote: the rest of the word
                while (end < n && !text::isSpace(text[end].unicode()))
                    ++end;
            }
        } else {
            while (end < n) {
                const QChar c = text[end];
                if (c == u'&' || c == u'"' || c == u'\'' || c == u'<' || c == u'>' ||
                    text::isSpace(c.unicode()))
                    break;
                ++end;
            }
        }
        out += QStringView(text).mid(copied, eq + sepLength - copied);
        out += LogRedactor::kMask;
        copied = end;
        eq = end - 1;
    }
    if (copied == 0) return text;
    out += QStringView(text).mid(copied);
    return out;
}

// JSON member names whose values are credentials, besides the parameter names.
bool isCredentialMemberName(QStringView name) {
    if (isCredentialName(name)) return true;
    if (name.startsWith(QLatin1StringView("x-")) && name.endsWith(QLatin1StringView("key"))) return true;
    return equalsAny(name, {"proxy-authorization", "x-emby-authorization", "set-cookie", "cookie", "sig",
                            "sn", "key", "code"});
}

// "name": value members with a credential name: a string or number value becomes "***".
QString maskCredentialMembers(const QString& text) {
    QString out;
    qsizetype copied = 0;
    const qsizetype n = text.size();
    qsizetype q = text.indexOf(u'"');
    while (q >= 0 && q + 1 < n) {
        const qsizetype close = text.indexOf(u'"', q + 1);
        if (close < 0) break;
        qsizetype colon = close + 1;
        while (colon < n && text::isSpace(text[colon].unicode()))
            ++colon;
        if (colon >= n || text[colon] != u':') {
            q = close; // the closing quote may open the next string
            continue;
        }
        qsizetype value = colon + 1;
        while (value < n && text::isSpace(text[value].unicode()))
            ++value;
        qsizetype end = -1;
        if (value < n && text[value] == u'"') {
            for (qsizetype k = value + 1; k < n; ++k) {
                if (text[k] == u'\\') {
                    ++k;
                } else if (text[k] == u'"') {
                    end = k + 1;
                    break;
                }
            }
        } else if (value < n && (text[value].isDigit() ||
                                 (text[value] == u'-' && value + 1 < n && text[value + 1].isDigit()))) {
            end = value + 1;
            while (end < n && (text::isAsciiWordChar(text[end].unicode()) || text[end] == u'.' ||
                               text[end] == u'+' || text[end] == u'-'))
                ++end;
        }
        if (end < 0 || !isCredentialMemberName(asciiLowered(QStringView(text).mid(q + 1, close - q - 1)))) {
            // Past a string value as a whole, so that its quotes open nothing.
            const bool stringValue = end > 0 && text[value] == u'"';
            q = text.indexOf(u'"', stringValue ? end : close + 1);
            continue;
        }
        out += QStringView(text).mid(copied, value - copied);
        out += QStringLiteral("\"***\"");
        copied = end;
        q = text.indexOf(u'"', end);
    }
    if (copied == 0) return text;
    out += QStringView(text).mid(copied);
    return out;
}

// Stream paths /live/<user>/<password>/… (and movie, series, timeshift).
const Regex& pathCredentials() {
    static const Regex re(u"(/(?:live|movie|series|timeshift)/)[^/\\s]+/[^/\\s?#]+/", Regex::CaseInsensitive);
    return re;
}

bool isStreamExtension(QStringView ext) {
    return equalsAny(ext, {"ts", "m3u8", "m3u", "mp4", "mkv", "avi", "flv", "mpd", "aac"});
}

bool endsPathSegment(QChar c) {
    return c == u'/' || c == u'?' || c == u'#' || text::isSpace(c.unicode());
}

// At a "/" that starts a path: <user>/<password>/<stream id>[.ext] up to the end of the URL;
// the index of the stream id, or -1.
qsizetype xtreamStreamIdAfter(QStringView s, qsizetype slash) {
    const qsizetype n = s.size();
    qsizetype i = slash + 1;
    for (int segment = 0; segment < 2; ++segment) {
        const qsizetype start = i;
        while (i < n && !endsPathSegment(s[i]))
            ++i;
        if (i == start || i >= n || s[i] != u'/') return -1;
        ++i;
    }
    const qsizetype id = i;
    while (i < n && s[i].unicode() >= u'0' && s[i].unicode() <= u'9')
        ++i;
    if (i == id) return -1;
    if (i < n && s[i] == u'.') {
        const qsizetype ext = ++i;
        while (i < n && s[i].isLetterOrNumber() && s[i].unicode() < 128)
            ++i;
        if (!isStreamExtension(asciiLowered(s.mid(ext, i - ext)))) return -1;
    }
    if (i == n) return id;
    switch (s[i].unicode()) {
    case u'?':
    case u'#':
    case u'"':
    case u'\'':
    case u'<':
    case u'>':
    case u',':
    case u';':
    case u')':
    case u']':
    case u'}':
        return id;
    default:
        return text::isSpace(s[i].unicode()) ? id : -1;
    }
}

bool startsBarePath(QStringView s, qsizetype slash) {
    if (slash == 0) return true;
    switch (s[slash - 1].unicode()) {
    case u'"':
    case u'\'':
    case u'(':
    case u'=':
    case u',':
    case u'[':
    case u'{':
        return true;
    default:
        return text::isSpace(s[slash - 1].unicode());
    }
}

// Xtream's bare live form <host>/<user>/<password>/<stream id>[.ts|.m3u8…], also as a path
// alone: the two segments become "***".
QString maskBareXtreamPaths(const QString& text) {
    QString out;
    qsizetype copied = 0;
    const qsizetype n = text.size();
    for (qsizetype i = text.indexOf(u'/'); i >= 0 && i < n; i = text.indexOf(u'/', i + 1)) {
        qsizetype pathSlash = -1;
        if (i >= 1 && text[i - 1] == u':' && i + 1 < n && text[i + 1] == u'/') {
            qsizetype j = i + 2; // the authority
            while (j < n && !endsPathSegment(text[j]))
                ++j;
            if (j < n && text[j] == u'/') pathSlash = j;
        } else if (startsBarePath(text, i)) {
            pathSlash = i;
        }
        if (pathSlash < 0) continue;
        const qsizetype id = xtreamStreamIdAfter(text, pathSlash);
        if (id < 0) {
            i = pathSlash;
            continue;
        }
        out += QStringView(text).mid(copied, pathSlash + 1 - copied);
        out += QStringLiteral("***/***/");
        copied = id;
        i = id;
    }
    if (copied == 0) return text;
    out += QStringView(text).mid(copied);
    return out;
}

// user:password@ and user-only user-info (https://token@host).
const Regex& urlUserInfo() {
    static const Regex re(u"([a-zA-Z][a-zA-Z0-9+.\\-]*://)[^/@\\s:]+(:[^/@\\s]*)?@");
    return re;
}

// Headers whose whole value is a credential, whatever the scheme (Basic, Bearer,
// MediaBrowser … Token="…") or the cookie list. The value runs to the end of the line, a
// closing bracket or the next "Name:" of a header list; quoted parts are taken whole.
const Regex& schemeHeaders() {
    static const Regex re(
        u"\\b(Proxy-Authorization|X-Emby-Authorization|Authorization|Set-Cookie|Cookie)\\s*:\\s*"
        u"(?:\"(?:[^\"\\\\\\r\\n]|\\\\.)*\"|[^\\r\\n])*?"
        u"(?=\\s*(?:$|[\\r\\n}\\])]|[,;]\\s*[A-Za-z][\\w-]*\\s*:(?!//)))",
        Regex::CaseInsensitive);
    return re;
}

// Token headers: X-Plex-Token, X-Emby-Token, X-MediaBrowser-Token, X-Api-Key, X-BetaSeries-Key …
const Regex& tokenHeaders() {
    static const Regex re(u"\\b(X-[\\w-]*(?:Token|Key|Secret)|Api-Key)\\s*:\\s*(?:Bearer\\s+)?[^\\s,;}\\)]+",
                          Regex::CaseInsensitive);
    return re;
}

const Regex& bearer() {
    static const Regex re(u"\\bBearer\\s+[A-Za-z0-9._~+/=\\-]+", Regex::CaseInsensitive);
    return re;
}

// A replacement that keeps group 1 and appends the given text.
std::function<QString(const RegexMatch&)> keepGroupThen(const char16_t* tail) {
    return [tail](const RegexMatch& m) -> QString {
        QString out = m.captured(1);
        out += QStringView(tail);
        return out;
    };
}

// The text at i starts with the lower-case ASCII word, in any letter case.
bool startsWithNoCase(QStringView s, qsizetype i, const char* word) {
    for (qsizetype k = 0; word[k]; ++k) {
        if (i + k >= s.size() || text::toAsciiLower(s[i + k].unicode()) != char16_t(word[k])) return false;
    }
    return true;
}

// The key texts of the patterns, found in one pass: nearly every line holds ":" and "/" (the
// time and the level/tag), so the key characters alone would let every pattern run.
enum KeyText : unsigned {
    kStreamPath = 1,   // "/live/", "/movie/", "/series/", "/timeshift/"
    kSlashDigit = 2,   // a path segment of digits may end an Xtream path
    kAuthOrCookie = 4, // "authoriz…", "cookie"
    kTokenHeader = 8,  // "x-…", "api-key"
    kBearer = 16,
};

unsigned keyTextsIn(QStringView s) {
    unsigned found = 0;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        switch (text::toAsciiLower(s[i].unicode())) {
        case u'/':
            if (i + 1 < n && s[i + 1].unicode() >= u'0' && s[i + 1].unicode() <= u'9') found |= kSlashDigit;
            if (startsWithNoCase(s, i + 1, "live/") || startsWithNoCase(s, i + 1, "movie/") ||
                startsWithNoCase(s, i + 1, "series/") || startsWithNoCase(s, i + 1, "timeshift/")) {
                found |= kStreamPath;
            }
            break;
        case u'a':
            if (startsWithNoCase(s, i, "authoriz"))
                found |= kAuthOrCookie;
            else if (startsWithNoCase(s, i, "api-key"))
                found |= kTokenHeader;
            break;
        case u'c':
            if (startsWithNoCase(s, i, "cookie")) found |= kAuthOrCookie;
            break;
        case u'x':
            if (i + 1 < n && s[i + 1] == u'-') found |= kTokenHeader;
            break;
        case u'b':
            if (startsWithNoCase(s, i, "bearer")) found |= kBearer;
            break;
        default:
            break;
        }
    }
    return found;
}

QString lowerHexEscapes(const QString& encoded) {
    QString out = encoded;
    for (qsizetype i = 0; i + 2 < out.size(); ++i) {
        if (out[i] != u'%') continue;
        out[i + 1] = out[i + 1].toLower();
        out[i + 2] = out[i + 2].toLower();
        i += 2;
    }
    return out;
}

QString jsonEscaped(const QString& s, bool escapeSlash) {
    QString out;
    out.reserve(s.size() + 8);
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'/':
            out += escapeSlash ? QStringLiteral("\\/") : QStringLiteral("/");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The forms a secret takes in URLs, forms and JSON text, the secret itself first.
QStringList formsOf(const QString& secret) {
    QStringList forms{secret};
    auto add = [&](const QString& f) {
        if (!f.isEmpty() && !forms.contains(f)) forms.append(f);
    };
    const QString full = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    add(full);
    add(lowerHexEscapes(full));
    add(QString::fromLatin1(QUrl::toPercentEncoding(secret, QByteArrayLiteral("!$&'()*+,;=:@"))));
    if (secret.contains(u' ')) add(QString(full).replace(QStringLiteral("%20"), QStringLiteral("+")));
    // Form encoding (a posted body): "+" for blanks, "*" kept, "~" escaped.
    const QString form =
        QString::fromLatin1(QUrl::toPercentEncoding(secret, QByteArrayLiteral("*"), QByteArrayLiteral("~")))
            .replace(QStringLiteral("%20"), QStringLiteral("+"));
    add(form);
    add(lowerHexEscapes(form));
    add(jsonEscaped(secret, false));
    add(jsonEscaped(secret, true));
    if (secret.size() >= LogRedactor::kMinSecretLength) {
        // Base64, alone and inside a longer encoding (a Basic "user:password" value): at each of
        // the three byte alignments, the characters that depend on the secret's bytes only.
        const QByteArray utf8 = secret.toUtf8();
        for (const auto options : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
            add(QString::fromLatin1(utf8.toBase64(options)));
            for (int shift = 0; shift < 3; ++shift) {
                const QByteArray shifted = QByteArray(shift, '\0') + utf8;
                const QByteArray encoded = shifted.toBase64(options | QByteArray::OmitTrailingEquals);
                const qsizetype first = shift == 0 ? 0 : shift + 1;
                const qsizetype last = shifted.size() * 8 / 6; // past the last whole character
                add(QString::fromLatin1(encoded.mid(first, last - first)));
            }
        }
    }
    return forms;
}

inline uint32_t bigramKey(char16_t a, char16_t b) {
    return (uint32_t(a) << 16) | b;
}
inline uint32_t bigramSlot(uint32_t key) {
    return ((key >> 16) * 31u + (key & 0xFFFFu)) & 0xFFFFu;
}

bool isTokenDelimiter(QChar c) {
    switch (c.unicode()) {
    case u'/':
    case u'?':
    case u'&':
    case u'=':
    case u'#':
    case u':':
    case u'@':
    case u';':
    case u',':
    case u'"':
    case u'\'':
    case u'<':
    case u'>':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'{':
    case u'}':
        return true;
    default:
        return text::isSpace(c.unicode());
    }
}

} // namespace

struct LogRedactor::Index {
    QStringList sortedSecrets;                  // long secrets, longest first
    std::vector<QString> forms;                 // every form of the long secrets, longest first
    std::array<uint64_t, 1024> filterBits{};    // bigram filter: 65,536 bits
    QHash<uint32_t, std::vector<int>> byBigram; // first two units → forms, longest first
    QSet<QString> shortForms;

    bool maybe(uint32_t key) const {
        const uint32_t s = bigramSlot(key);
        return (filterBits[s >> 6] >> (s & 63)) & 1u;
    }
};

LogRedactor::LogRedactor() : m_index(std::make_shared<Index>()) {}
LogRedactor::~LogRedactor() = default;

LogRedactor& LogRedactor::instance() {
    // Never destroyed: worker threads may still log while the process exits.
    static LogRedactor* redactor = new LogRedactor;
    return *redactor;
}

void LogRedactor::registerSecret(const std::optional<QString>& value) {
    registerSecrets(QList<std::optional<QString>>{value});
}

void LogRedactor::registerSecrets(const QStringList& values) {
    QList<std::optional<QString>> list;
    list.reserve(values.size());
    for (const QString& v : values)
        list.append(v);
    registerSecrets(list);
}

void LogRedactor::registerSecrets(const QList<std::optional<QString>>& values) {
    std::lock_guard lock(m_mutex);
    bool changed = false;
    for (const auto& value : values) {
        const QString secret = value ? text::trim(*value) : QString();
        if (secret.isEmpty()) continue;
        QStringList& list = secret.size() >= kMinSecretLength ? m_secrets : m_shortSecrets;
        if (list.contains(secret)) continue;
        list.append(secret);
        m_forms.insert(secret, formsOf(secret));
        changed = true;
    }
    if (changed) rebuildLocked();
}

void LogRedactor::rebuildLocked() {
    auto idx = std::make_shared<Index>();
    idx->sortedSecrets = m_secrets;
    std::stable_sort(idx->sortedSecrets.begin(), idx->sortedSecrets.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QSet<QString> seen;
    for (const QString& s : std::as_const(m_secrets)) {
        for (const QString& f : m_forms.value(s)) {
            if (seen.contains(f)) continue;
            seen.insert(f);
            idx->forms.push_back(f);
        }
    }
    std::stable_sort(idx->forms.begin(), idx->forms.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (int i = 0; i < int(idx->forms.size()); ++i) {
        const QString& f = idx->forms[size_t(i)];
        const uint32_t key = bigramKey(f[0].unicode(), f[1].unicode());
        const uint32_t slot = bigramSlot(key);
        idx->filterBits[slot >> 6] |= uint64_t(1) << (slot & 63);
        idx->byBigram[key].push_back(i);
    }
    for (const QString& s : std::as_const(m_shortSecrets)) {
        for (const QString& f : m_forms.value(s))
            idx->shortForms.insert(f);
    }
    m_index = std::move(idx);
}

std::shared_ptr<const LogRedactor::Index> LogRedactor::index() const {
    std::lock_guard lock(m_mutex);
    return m_index;
}

QStringList LogRedactor::secrets() const {
    return index()->sortedSecrets;
}

QStringList LogRedactor::shortSecrets() const {
    std::lock_guard lock(m_mutex);
    return m_shortSecrets;
}

QString LogRedactor::scrub(const QString& text) const {
    if (text.isEmpty()) return text;
    const auto idx = index();
    QString out = idx->forms.empty() ? text : maskSecrets(text, *idx);

    const unsigned keys = keyTextsIn(out);
    if (keys & kStreamPath) out = pathCredentials().replaceAllMapped(out, keepGroupThen(u"***/***/"));
    if (keys & kSlashDigit) out = maskBareXtreamPaths(out);
    if (out.contains(u'=') || out.contains(u'%')) out = maskCredentialParameters(out);
    if (out.contains(u'@') && out.contains(u"://")) {
        out = urlUserInfo().replaceAllMapped(out, [](const RegexMatch& m) -> QString {
            return m.captured(1) + (m.hasCaptured(2) ? QStringLiteral("***:***@") : QStringLiteral("***@"));
        });
    }
    if (out.contains(u':')) {
        if (out.contains(u'"')) out = maskCredentialMembers(out);
        if (keys & kAuthOrCookie) out = schemeHeaders().replaceAllMapped(out, keepGroupThen(u": ***"));
        if (keys & kTokenHeader) out = tokenHeaders().replaceAllMapped(out, keepGroupThen(u": ***"));
    }
    if (keys & kBearer) out = bearer().replaceAll(out, QStringLiteral("Bearer ***"));

    if (!idx->shortForms.isEmpty()) {
        // Short secrets in credential positions: a parameter value anywhere, or a path segment
        // or user-info part of a URL.
        QString masked;
        masked.reserve(out.size());
        qsizetype wordStart = 0;
        bool inUrl = false;
        qsizetype i = 0;
        const qsizetype n = out.size();
        while (i < n) {
            const QChar c = out[i];
            if (text::isSpace(c.unicode()) || c == u'"' || c == u'\'') {
                masked += c;
                ++i;
                wordStart = i;
                inUrl = false;
                continue;
            }
            if (i == wordStart) {
                qsizetype end = i;
                while (end < n && !text::isSpace(out[end].unicode()) && out[end] != u'"' && out[end] != u'\'')
                    ++end;
                inUrl = QStringView(out).mid(i, end - i).contains(u"://");
            }
            if (isTokenDelimiter(c)) {
                masked += c;
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < n && !isTokenDelimiter(out[end]))
                ++end;
            const QStringView token = QStringView(out).mid(i, end - i);
            const QChar before = i > 0 ? out[i - 1] : QChar();
            const bool position =
                before == u'=' || (inUrl && (before == u'/' || before == u':' || before == u'@'));
            if (position && idx->shortForms.contains(token.toString()))
                masked += kMask;
            else
                masked += token;
            i = end;
        }
        out = masked;
    }
    return out;
}

// Every occurrence of every form, longest first at each position; overlapping occurrences
// are masked as one, so a secret that contains another is never left partly visible.
QString LogRedactor::maskSecrets(const QString& text, const Index& idx) {
    const qsizetype n = text.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const uint32_t key = bigramKey(p[i], p[i + 1]);
        if (!idx.maybe(key)) continue;
        const auto it = idx.byBigram.constFind(key);
        if (it == idx.byBigram.cend()) continue;
        for (int formIndex : *it) {
            const QString& form = idx.forms[size_t(formIndex)];
            if (form.size() > n - i) continue;
            if (QStringView(p + i, form.size()) == form) {
                if (!ranges.empty() && i < ranges.back().second) {
                    ranges.back().second = std::max(ranges.back().second, i + form.size());
                } else {
                    ranges.emplace_back(i, i + form.size());
                }
                break;
            }
        }
    }
    if (ranges.empty()) return text;
    QString out;
    out.reserve(n);
    qsizetype last = 0;
    for (const auto& [start, end] : ranges) {
        out += QStringView(text).mid(last, start - last);
        out += LogRedactor::kMask;
        last = end;
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace zelv
