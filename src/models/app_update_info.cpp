#include "models/app_update_info.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "base/text.h"

#include <limits>

namespace zelv {

namespace {

constexpr QStringView kLogTag = u"update";

// The value of the first key that is present and not null; missing when none is.
JsonValue firstPresent(const JsonObject& o, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        const JsonValue v = o.value(key);
        if (!v.isMissingOrNull()) return v;
    }
    return JsonValue();
}

std::optional<QString> optionalTextForm(const JsonValue& v) {
    if (v.isMissingOrNull()) return std::nullopt;
    return v.textForm();
}

QString textFormOr(const JsonValue& v, const QString& fallback) {
    return v.isMissingOrNull() ? fallback : v.textForm();
}

// Decimal integer with an optional sign, surrounding blanks allowed; nullopt otherwise.
std::optional<int64_t> parseInteger(const QString& s) {
    const QString t = text::trim(s);
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return static_cast<int64_t>(v);
}

QString objectText(const JsonObject& o) {
    JsonWriter w;
    w.beginObject();
    for (const JsonObject::Member& m : o.members()) {
        w.key(m.key);
        w.raw(m.value.toJsonText());
    }
    w.endObject();
    return QString::fromStdString(w.take());
}

// Members of a map object: an object is read by the entry reader, a non-empty string is a URL
// alone, anything else is skipped; an unreadable entry is skipped and logged. A repeated key
// keeps its first position and takes the later value.
template <typename T, typename ReadObject, typename FromUrl>
OrderedMap<T> readEntries(const JsonValue& v, const char* what, ReadObject readObject, FromUrl fromUrl) {
    OrderedMap<T> out;
    if (!v.isObject()) return out;
    const JsonObject object = v.toObject();
    for (const JsonObject::Member& m : object.members()) {
        const QString key = QString::fromUtf8(m.key.data(), qsizetype(m.key.size()));
        if (m.value.isObject()) {
            try {
                out.insert(key, readObject(m.value.toObject()));
            } catch (const JsonFormatError& e) {
                logW(kLogTag,
                     QStringLiteral("Skipped %1 \"%2\": %3").arg(QLatin1String(what), key, e.message()));
            }
        } else if (m.value.isString() && !m.value.toString().isEmpty()) {
            out.insert(key, fromUrl(m.value.toString()));
        }
    }
    return out;
}

struct MarketingParts {
    int64_t major = 0, minor = 0, patch = 0;
};

// "<digits>.<digits>.<digits>" at the start of the trimmed name; anything after is ignored.
MarketingParts marketingParts(const QString& name) {
    const QString t = text::trim(name);
    int64_t parts[3] = {0, 0, 0};
    qsizetype i = 0;
    for (int p = 0; p < 3; ++p) {
        if (p > 0) {
            if (i >= t.size() || t.at(i) != u'.') return {};
            ++i;
        }
        const qsizetype start = i;
        int64_t value = 0;
        while (i < t.size() && t.at(i) >= u'0' && t.at(i) <= u'9') {
            const int digit = t.at(i).unicode() - u'0';
            value = value > (std::numeric_limits<int64_t>::max() - digit) / 10
                        ? std::numeric_limits<int64_t>::max()
                        : value * 10 + digit;
            ++i;
        }
        if (i == start) return {};
        parts[p] = value;
    }
    return {parts[0], parts[1], parts[2]};
}

} // namespace

// --- AppUpdateReleaseNotes ---

QString AppUpdateReleaseNotes::toMarkdown() const {
    QString heading = text::trim(title);
    if (heading.isEmpty()) heading = text::trim(versionName);
    const QString body = text::trim(notes);
    if (heading.isEmpty()) return body;
    if (!body.isEmpty()) return QStringLiteral("## ") + heading + QStringLiteral("\n\n") + body;
    return QStringLiteral("## ") + heading;
}

void AppUpdateReleaseNotes::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("versionName", versionName);
    if (versionCode) w.field("versionCode", *versionCode);
    w.field("title", title);
    w.field("notes", notes);
    w.endObject();
}

AppUpdateReleaseNotes AppUpdateReleaseNotes::fromJson(const JsonObject& o) {
    AppUpdateReleaseNotes r;
    r.notes = textFormOr(firstPresent(o, {"notes", "changelog"}), QString());
    r.versionName = textFormOr(firstPresent(o, {"versionName", "version"}), QString());
    r.title = textFormOr(o.value("title"), r.versionName);
    r.versionCode = o.optInt("versionCode");
    if (!r.versionCode) {
        if (const std::optional<QString> base = optionalTextForm(o.value("baseVersionCode")))
            r.versionCode = parseInteger(*base);
    }
    return r;
}

// --- AppUpdatePackage, AppUpdateApk ---

void AppUpdatePackage::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("url", url);
    if (sha256) w.field("sha256", *sha256);
    if (kind != u"zip") w.field("kind", kind);
    w.endObject();
}

AppUpdatePackage AppUpdatePackage::fromJson(const JsonObject& o) {
    AppUpdatePackage p;
    p.url = textFormOr(o.value("url"), QString());
    if (p.url.isEmpty())
        throw JsonFormatError(QStringLiteral("Invalid update package entry: ") + objectText(o));
    p.sha256 = optionalTextForm(o.value("sha256"));
    p.kind = textFormOr(o.value("kind"), QStringLiteral("zip"));
    return p;
}

void AppUpdateApk::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("url", url);
    if (sha256) w.field("sha256", *sha256);
    w.endObject();
}

AppUpdateApk AppUpdateApk::fromJson(const JsonObject& o) {
    AppUpdateApk a;
    a.url = textFormOr(firstPresent(o, {"url", "apkUrl"}), QString());
    if (a.url.isEmpty()) throw JsonFormatError(QStringLiteral("Invalid update APK entry: ") + objectText(o));
    a.sha256 = optionalTextForm(firstPresent(o, {"sha256", "apkSha256"}));
    return a;
}

// --- AppUpdateInfo ---

QStringList AppUpdateInfo::desktopPackageKeys() {
    return {QStringLiteral("linux-x64"), QStringLiteral("linux")};
}

AppUpdateInfo::AppUpdateInfo(Fields fields) : m_f(std::move(fields)) {}

int64_t AppUpdateInfo::baseCode(int64_t versionCode) {
    return versionCode >= 1000 ? versionCode % 1000 : versionCode;
}

int64_t AppUpdateInfo::effectiveBaseVersionCode() const {
    return m_f.baseVersionCode ? *m_f.baseVersionCode : baseCode(m_f.versionCode);
}

bool AppUpdateInfo::isNewerThan(int64_t runningVersionCode) const {
    return baseCode(runningVersionCode) < effectiveBaseVersionCode();
}

bool AppUpdateInfo::isRequiredFor(int64_t runningVersionCode) const {
    if (m_f.force && isNewerThan(runningVersionCode)) return true;
    if (!m_f.minVersionCode) return false;
    return baseCode(runningVersionCode) < baseCode(*m_f.minVersionCode);
}

std::optional<AppUpdatePackage> AppUpdateInfo::resolvePackage(const QStringList& keys) const {
    for (const QString& key : keys)
        if (const AppUpdatePackage* p = m_f.packages.find(key)) return *p;
    return std::nullopt;
}

QString AppUpdateInfo::changelogFor(int64_t runningVersionCode, const QString& runningVersionName) const {
    if (m_f.releases.isEmpty()) return m_f.changelog;
    const int64_t runningBase = baseCode(runningVersionCode);
    const bool runningNameBlank = text::isBlank(runningVersionName);
    QStringList parts;
    bool anyNewer = false;
    for (const AppUpdateReleaseNotes& r : m_f.releases) {
        const bool newer =
            r.versionCode
                ? baseCode(*r.versionCode) > runningBase
                : runningNameBlank || compareMarketingVersion(r.versionName, runningVersionName) == 1;
        if (!newer) continue;
        anyNewer = true;
        const QString md = r.toMarkdown();
        if (!text::isBlank(md)) parts.append(md);
    }
    if (!anyNewer) return m_f.changelog;
    return parts.join(QStringLiteral("\n\n"));
}

int AppUpdateInfo::compareMarketingVersion(const QString& a, const QString& b) {
    const MarketingParts x = marketingParts(a);
    const MarketingParts y = marketingParts(b);
    for (const auto& [p, q] :
         {std::pair{x.major, y.major}, std::pair{x.minor, y.minor}, std::pair{x.patch, y.patch}}) {
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

void AppUpdateInfo::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("versionName", m_f.versionName);
    w.field("versionCode", m_f.versionCode);
    w.field("apkUrl", m_f.apkUrl);
    w.field("changelog", m_f.changelog);
    w.field("force", m_f.force);
    if (m_f.minVersionCode) w.field("minVersionCode", *m_f.minVersionCode);
    if (m_f.baseVersionCode) w.field("baseVersionCode", *m_f.baseVersionCode);
    if (m_f.apkSha256) w.field("apkSha256", *m_f.apkSha256);
    if (m_f.publishedAt) w.field("publishedAt", m_f.publishedAt->toIsoString());
    if (!m_f.apks.isEmpty()) {
        w.key("apks").beginObject();
        for (const auto& [key, apk] : m_f.apks) {
            w.key(key.toStdString());
            apk.writeJson(w);
        }
        w.endObject();
    }
    // Written although the published form leaves it out, so a written manifest reads back valid.
    if (!m_f.packages.isEmpty()) {
        w.key("packages").beginObject();
        for (const auto& [key, package] : m_f.packages) {
            w.key(key.toStdString());
            package.writeJson(w);
        }
        w.endObject();
    }
    if (m_f.channel) w.field("channel", *m_f.channel);
    if (!m_f.releases.isEmpty()) {
        w.key("releases").beginArray();
        for (const AppUpdateReleaseNotes& r : m_f.releases)
            r.writeJson(w);
        w.endArray();
    }
    w.endObject();
}

std::string AppUpdateInfo::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

AppUpdateInfo AppUpdateInfo::fromJson(const JsonObject& o) {
    Fields f;
    f.versionName = textFormOr(firstPresent(o, {"versionName", "version"}), QString());
    if (const std::optional<int64_t> code = o.optInt("versionCode")) {
        f.versionCode = *code;
    } else if (const std::optional<QString> build = optionalTextForm(o.value("build"))) {
        f.versionCode = parseInteger(*build).value_or(0);
    }
    f.apkUrl = textFormOr(firstPresent(o, {"apkUrl", "url"}), QString());
    f.packages = readEntries<AppUpdatePackage>(
        o.value("packages"), "update package",
        [](const JsonObject& e) { return AppUpdatePackage::fromJson(e); },
        [](const QString& url) {
            return AppUpdatePackage{url, std::nullopt, QStringLiteral("zip")};
        });

    if (f.versionName.isEmpty() || f.versionCode < 1 || (f.apkUrl.isEmpty() && f.packages.isEmpty()))
        throw JsonFormatError(QStringLiteral("Invalid update manifest: ") + objectText(o));

    f.apks = readEntries<AppUpdateApk>(
        o.value("apks"), "update APK", [](const JsonObject& e) { return AppUpdateApk::fromJson(e); },
        [](const QString& url) {
            return AppUpdateApk{url, std::nullopt};
        });

    const JsonValue releases = firstPresent(o, {"releases", "changelogReleases"});
    if (releases.isArray()) {
        for (const JsonValue& e : releases.toArray()) {
            if (!e.isObject()) continue;
            try {
                AppUpdateReleaseNotes r = AppUpdateReleaseNotes::fromJson(e.toObject());
                if (!text::isBlank(r.notes)) f.releases.append(std::move(r));
            } catch (const JsonFormatError& err) {
                logW(kLogTag, QStringLiteral("Skipped update release notes: ") + err.message());
            }
        }
    }

    f.changelog = textFormOr(o.value("changelog"), QString());
    f.force = o.value("force").isBool() && o.value("force").toBool();
    f.force = f.force || (o.value("forceUpdate").isBool() && o.value("forceUpdate").toBool());
    f.minVersionCode = o.optInt("minVersionCode");
    f.baseVersionCode = o.optInt("baseVersionCode");
    f.apkSha256 = optionalTextForm(o.value("apkSha256"));
    if (const std::optional<QString> channel = optionalTextForm(o.value("channel")))
        f.channel = text::trimmedOrNull(*channel);
    if (const std::optional<QString> published = optionalTextForm(o.value("publishedAt")))
        f.publishedAt = DateTime::parse(*published);
    return AppUpdateInfo(std::move(f));
}

} // namespace zelv
