#pragma once

// The update manifest that the update server publishes per channel: the newest version, its
// packages, which running versions must update, and the release notes.

#include "base/date_time.h"
#include "base/ordered_map.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

// Notes of one released version.
struct AppUpdateReleaseNotes {
    QString versionName = {};
    std::optional<int64_t> versionCode = {};
    QString title = {};
    QString notes = {}; // Markdown

    // "## <title or version>\n\n<notes>", trimmed; the heading or the body alone when the other
    // is blank.
    QString toMarkdown() const;
    void writeJson(JsonWriter& w) const;
    static AppUpdateReleaseNotes fromJson(const JsonObject& o);
};

// A desktop package of one platform.
struct AppUpdatePackage {
    QString url = {}; // never empty
    std::optional<QString> sha256 = {};
    QString kind = QStringLiteral("zip");

    void writeJson(JsonWriter& w) const;
    // Throws JsonFormatError "Invalid update package entry: …" without a URL.
    static AppUpdatePackage fromJson(const JsonObject& o);
};

// An Android package of one processor kind.
struct AppUpdateApk {
    QString url = {}; // never empty
    std::optional<QString> sha256 = {};

    void writeJson(JsonWriter& w) const;
    // Throws JsonFormatError "Invalid update APK entry: …" without a URL.
    static AppUpdateApk fromJson(const JsonObject& o);
};

class AppUpdateInfo {
public:
    struct Fields {
        QString versionName = {}; // marketing version, major.minor.patch
        int64_t versionCode = 0;  // build number of the new version, at least 1
        QString apkUrl = {};
        QString changelog = {};
        bool force = false;
        std::optional<int64_t> minVersionCode = {};
        std::optional<int64_t> baseVersionCode = {}; // overrides the base derived from versionCode
        std::optional<QString> apkSha256 = {};
        std::optional<DateTime> publishedAt = {};
        OrderedMap<AppUpdateApk> apks = {};         // by processor kind
        OrderedMap<AppUpdatePackage> packages = {}; // by platform key
        std::optional<QString> channel = {};        // never empty
        QList<AppUpdateReleaseNotes> releases = {}; // each with non-blank notes
    };

    // The package keys this build asks for, in order of preference: "linux-x64", "linux".
    // Manifests may also carry other platforms' keys ("macos-x64", "macos"); those are kept.
    static QStringList desktopPackageKeys();

    explicit AppUpdateInfo(Fields fields);

    const QString& versionName() const { return m_f.versionName; }
    int64_t versionCode() const { return m_f.versionCode; }
    const QString& apkUrl() const { return m_f.apkUrl; }
    const QString& changelog() const { return m_f.changelog; }
    bool force() const { return m_f.force; }
    const std::optional<int64_t>& minVersionCode() const { return m_f.minVersionCode; }
    const std::optional<int64_t>& baseVersionCode() const { return m_f.baseVersionCode; }
    const std::optional<QString>& apkSha256() const { return m_f.apkSha256; }
    const std::optional<DateTime>& publishedAt() const { return m_f.publishedAt; }
    const OrderedMap<AppUpdateApk>& apks() const { return m_f.apks; }
    const OrderedMap<AppUpdatePackage>& packages() const { return m_f.packages; }
    const std::optional<QString>& channel() const { return m_f.channel; }
    const QList<AppUpdateReleaseNotes>& releases() const { return m_f.releases; }

    // A code of 1000 or more compares by its last three digits, so 2045 and 45 are one version.
    static int64_t baseCode(int64_t versionCode);
    // baseVersionCode as given, else the base code of versionCode.
    int64_t effectiveBaseVersionCode() const;
    bool isNewerThan(int64_t runningVersionCode) const;
    // Forced and newer, or the running build is below minVersionCode (both by base code).
    bool isRequiredFor(int64_t runningVersionCode) const;
    // The package of the first key the manifest holds.
    std::optional<AppUpdatePackage> resolvePackage(const QStringList& keys) const;
    // Markdown of the releases newer than the running build, else the single changelog.
    QString changelogFor(int64_t runningVersionCode, const QString& runningVersionName) const;

    // -1, 0 or 1 by major, minor and patch compared as numbers; a name that does not begin
    // with "<digits>.<digits>.<digits>" counts as 0.0.0.
    static int compareMarketingVersion(const QString& a, const QString& b);

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError "Invalid update manifest: …" without a version name, a version
    // code of at least 1, or any download; a number key of another type throws a type error.
    // A package, APK or release entry that can't be read is skipped and logged.
    static AppUpdateInfo fromJson(const JsonObject& o);

private:
    Fields m_f;
};

} // namespace zelv
