#include "models/catalog/catalog_playback_headers.h"

#include "base/json.h"
#include "base/text.h"

#include <string_view>
#include <utility>

namespace zelv {

namespace {

const QString& userAgentName() {
    static const QString name = QStringLiteral("User-Agent");
    return name;
}

bool isUserAgentName(const QString& name) {
    return name.toLower() == u"user-agent";
}

// Headers refused on reading, counted on this thread until the reader takes the count.
thread_local int t_refusedHeaders = 0;

bool isTokenChar(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return true;
    if ((u | 0x20) >= u'a' && (u | 0x20) <= u'z') return true;
    return QStringView(u"!#$%&'*+-.^_`|~").contains(c);
}

// A name that is an HTTP token and none of the framing headers the player sets itself, and a
// value without a line break or NUL: a catalogue can neither split a request nor reframe it.
bool acceptableHeader(const QString& name, const QString& value) {
    for (QChar c : name)
        if (!isTokenChar(c)) return false;
    const QString lower = name.toLower();
    if (lower == u"host" || lower == u"content-length" || lower == u"transfer-encoding" ||
        lower == u"connection")
        return false;
    for (QChar c : value)
        if (c == u'\r' || c == u'\n' || c == QChar(0)) return false;
    return true;
}

// The members of a header object as headers, names and values in text form and trimmed.
HeaderMap stringMap(const JsonObject& object) {
    HeaderMap out;
    for (const JsonObject::Member& m : object.members()) {
        const QString name = text::trim(QString::fromUtf8(m.key.data(), qsizetype(m.key.size())));
        const QString value = text::trim(m.value.textForm());
        if (name.isEmpty() || value.isEmpty()) continue;
        if (!acceptableHeader(name, value)) {
            ++t_refusedHeaders;
            continue;
        }
        out.insert(name, value);
    }
    return out;
}

// Entries are few, so a plain list with linear look-ups is built and indexed once at the end.
using EntryList = QList<std::pair<QString, QString>>;

void replaceUserAgent(EntryList& entries, const QString& value) {
    entries.removeIf([](const std::pair<QString, QString>& e) { return isUserAgentName(e.first); });
    entries.append({userAgentName(), value});
}

void setEntry(EntryList& entries, const QString& name, const QString& value) {
    for (auto& e : entries) {
        if (e.first == name) {
            e.second = value;
            return;
        }
    }
    entries.append({name, value});
}

} // namespace

HeaderMap mergePlaybackHeaders(const HeaderMap& base, const HeaderMap& overlay,
                               const std::optional<QString>& userAgent) {
    const bool hasUserAgent = text::hasText(userAgent);
    if (overlay.isEmpty() && !hasUserAgent) return base;

    EntryList entries = base.entries();
    for (const auto& [rawName, rawValue] : overlay) {
        const QString name = text::trim(rawName);
        const QString value = text::trim(rawValue);
        if (name.isEmpty() || value.isEmpty()) continue;
        if (isUserAgentName(name))
            replaceUserAgent(entries, value);
        else
            setEntry(entries, name, value);
    }
    if (hasUserAgent) replaceUserAgent(entries, text::trim(*userAgent));

    HeaderMap out;
    for (auto& [name, value] : entries)
        out.insert(name, std::move(value));
    return out;
}

std::optional<QString> catalogUserAgentFieldFromJson(const JsonObject& holder) {
    for (std::string_view key : {"userAgent", "user-agent", "ua", "User-Agent"}) {
        const JsonValue v = holder.value(key);
        if (!v.isString()) continue;
        const QString ua = text::trim(v.toString());
        if (ua.isEmpty()) continue;
        if (!acceptableHeader(QStringLiteral("User-Agent"), ua)) {
            ++t_refusedHeaders;
            continue;
        }
        return ua;
    }
    return std::nullopt;
}

int takeRefusedPlaybackHeaderCount() {
    return std::exchange(t_refusedHeaders, 0);
}

HeaderMap catalogPlaybackHeadersFromJson(const JsonObject& holder, const HeaderMap& inherit) {
    HeaderMap out = inherit;
    for (std::string_view key : {"httpHeaders", "headers", "playHeaders", "playHttpHeaders"}) {
        const JsonValue v = holder.value(key);
        if (v.isMissingOrNull()) continue;
        // Only the first key with a value counts, even when that value is not an object.
        if (v.isObject()) out = mergePlaybackHeaders(out, stringMap(v.toObject()));
        break;
    }
    if (auto ua = catalogUserAgentFieldFromJson(holder)) out = mergePlaybackHeaders(out, {}, ua);
    return out;
}

std::optional<QString> userAgentFromHttpHeaders(const HeaderMap& headers) {
    for (const auto& [name, value] : headers) {
        if (!isUserAgentName(name)) continue;
        const QString ua = text::trim(value);
        if (!ua.isEmpty()) return ua;
    }
    return std::nullopt;
}

std::optional<QString> userAgentFromHttpHeaders(const std::optional<HeaderMap>& headers) {
    return headers ? userAgentFromHttpHeaders(*headers) : std::nullopt;
}

void writePlaybackHeaders(JsonWriter& w, const HeaderMap& headers) {
    w.beginObject();
    for (const auto& [name, value] : headers)
        w.field(name.toStdString(), value);
    w.endObject();
}

} // namespace zelv
