#include "models/app_update_info.h"

#include "base/json.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

AppUpdateInfo read(const std::string& text) {
    const JsonDocument doc = JsonDocument::parse(text);
    return AppUpdateInfo::fromJson(doc.root().toObject());
}

QString readError(const std::string& text) {
    try {
        read(text);
    } catch (const JsonFormatError& e) {
        return e.message();
    }
    return u"<no error>"_s;
}

AppUpdateInfo manifest(AppUpdateInfo::Fields f) {
    if (f.versionName.isEmpty()) f.versionName = u"1.0.0"_s;
    if (f.apkUrl.isEmpty() && f.packages.isEmpty()) f.apkUrl = u"https://u.example/a.apk"_s;
    return AppUpdateInfo(std::move(f));
}

AppUpdateReleaseNotes release(std::optional<int64_t> code, const QString& name, const QString& notes) {
    return {.versionName = name, .versionCode = code, .title = QString(), .notes = notes};
}

} // namespace

TEST(AppUpdateInfo, AliasesAndStringBuild) {
    const AppUpdateInfo m =
        read(R"({"version":"1.5.0","build":"217","packages":{"macos":"https://u.example/zelv.zip"}})");
    EXPECT_EQ(m.versionName(), u"1.5.0"_s);
    EXPECT_EQ(m.versionCode(), 217);
    ASSERT_EQ(m.packages().size(), 1);
    const AppUpdatePackage* p = m.packages().find(u"macos"_s);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->url, u"https://u.example/zelv.zip"_s);
    EXPECT_EQ(p->kind, u"zip"_s);
    EXPECT_FALSE(p->sha256);
    EXPECT_FALSE(m.force());
    EXPECT_FALSE(m.channel());
}

TEST(AppUpdateInfo, FieldReadingRules) {
    const AppUpdateInfo m =
        read(R"({"versionName":"2.0.0","versionCode":12.9,"build":"99","url":"https://u/a.apk",)"
             R"("forceUpdate":true,"minVersionCode":5.5,"baseVersionCode":7,"apkSha256":"ab",)"
             R"("channel":"  dev ","changelog":42,"publishedAt":"2024-03-01T12:00:00Z"})");
    EXPECT_EQ(m.versionCode(), 12);
    EXPECT_EQ(m.apkUrl(), u"https://u/a.apk"_s);
    EXPECT_TRUE(m.force());
    EXPECT_EQ(m.minVersionCode(), 5);
    EXPECT_EQ(m.baseVersionCode(), 7);
    EXPECT_EQ(m.apkSha256(), u"ab"_s);
    EXPECT_EQ(m.channel(), u"dev"_s);
    EXPECT_EQ(m.changelog(), u"42"_s);
    EXPECT_EQ(m.publishedAt(), DateTime::utc(2024, 3, 1, 12));

    const AppUpdateInfo quiet = read(R"({"versionName":"2.0.0","versionCode":3,"apkUrl":"a","force":"true",)"
                                     R"("channel":"  ","publishedAt":"soon"})");
    EXPECT_FALSE(quiet.force());
    EXPECT_FALSE(quiet.channel());
    EXPECT_FALSE(quiet.publishedAt());
    EXPECT_EQ(read(R"({"versionName":"2.0.0","versionCode":3,"apkUrl":"a","build":"x"})").versionCode(), 3);
}

TEST(AppUpdateInfo, InvalidManifests) {
    struct Row {
        const char* json;
        const char* messageStart;
    };
    const Row rows[] = {
        {R"({"versionCode":3,"apkUrl":"a"})", "Invalid update manifest: "},
        {R"({"versionName":"1.0.0","apkUrl":"a"})", "Invalid update manifest: "},
        {R"({"versionName":"1.0.0","build":"x","apkUrl":"a"})", "Invalid update manifest: "},
        {R"({"versionName":"1.0.0","versionCode":0,"apkUrl":"a"})", "Invalid update manifest: "},
        {R"({"versionName":"1.0.0","versionCode":3})", "Invalid update manifest: "},
        // The APK map plays no part in the test.
        {R"({"versionName":"1.0.0","versionCode":3,"apks":{"arm64":"https://u/a.apk"}})",
         "Invalid update manifest: "},
        // Packages that can't be used leave nothing to download.
        {R"({"versionName":"1.0.0","versionCode":3,"packages":{"linux":{"sha256":"x"},"mac":5,"win":""}})",
         "Invalid update manifest: "},
        {R"({"versionName":"1.0.0","versionCode":"12","apkUrl":"a"})", "JSON member \"versionCode\""},
        {R"({"versionName":"1.0.0","versionCode":3,"apkUrl":"a","minVersionCode":"2"})", "JSON member"},
        {R"({"versionName":"1.0.0","versionCode":3,"apkUrl":"a","baseVersionCode":true})", "JSON member"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.json);
        EXPECT_TRUE(readError(r.json).startsWith(QString::fromUtf8(r.messageStart)))
            << readError(r.json).toStdString();
    }
    EXPECT_EQ(readError(R"({"versionCode":3,"apkUrl":"a"})"),
              uR"(Invalid update manifest: {"versionCode":3,"apkUrl":"a"})"_s);
}

TEST(AppUpdateInfo, UnusableEntriesAreSkippedAndLogged) {
    test::LogCapture log;
    const AppUpdateInfo m = read(
        R"({"versionName":"1.0.0","versionCode":3,)"
        R"("packages":{"linux":{"sha256":"x"},"linux-x64":{"url":"https://u/l.tar.gz","sha256":"ff","kind":"tar"},"n":1},)"
        R"("apks":{"arm":{"apkUrl":"https://u/arm.apk","apkSha256":"aa"},"x86":{},"s":"https://u/s.apk","e":""},)"
        R"("releases":[{"version":"1.0.0","notes":"Fixes"},{"notes":"  "},3,{"versionCode":"9","notes":"x"}]})");
    EXPECT_EQ(m.packages().keys(), QStringList{u"linux-x64"_s});
    EXPECT_EQ(m.packages().find(u"linux-x64"_s)->kind, u"tar"_s);
    EXPECT_EQ(m.apks().keys(), (QStringList{u"arm"_s, u"s"_s}));
    EXPECT_EQ(m.apks().find(u"arm"_s)->sha256, u"aa"_s);
    ASSERT_EQ(m.releases().size(), 1);
    EXPECT_EQ(m.releases().first().title, u"1.0.0"_s);
    const QStringList warnings = log.messages(LogLevel::Warning);
    EXPECT_EQ(warnings.size(), 3); // the package, the APK and the release with a text code
    for (const QString& line : warnings)
        EXPECT_TRUE(line.startsWith(u"Skipped"_s)) << line.toStdString();
}

TEST(AppUpdateInfo, EntryReaders) {
    const JsonDocument doc =
        JsonDocument::parse(R"([{"url":""},{"apkUrl":"x"},{"url":"u","kind":"zip"},)"
                            R"({"notes":"n","changelog":"c","title":null,"version":"1.2.3",)"
                            R"("baseVersionCode":" 14 "}])");
    const JsonArray a = doc.root().toArray();
    try {
        AppUpdatePackage::fromJson(a.at(0).toObject());
        FAIL();
    } catch (const JsonFormatError& e) {
        EXPECT_EQ(e.message(), uR"(Invalid update package entry: {"url":""})"_s);
    }
    try {
        AppUpdateApk::fromJson(a.at(0).toObject());
        FAIL();
    } catch (const JsonFormatError& e) {
        EXPECT_EQ(e.message(), uR"(Invalid update APK entry: {"url":""})"_s);
    }
    EXPECT_EQ(AppUpdateApk::fromJson(a.at(1).toObject()).url, u"x"_s);
    EXPECT_THROW(AppUpdatePackage::fromJson(a.at(1).toObject()), JsonFormatError);

    JsonWriter w;
    AppUpdatePackage::fromJson(a.at(2).toObject()).writeJson(w);
    EXPECT_EQ(w.text(), R"({"url":"u"})");

    const AppUpdateReleaseNotes r = AppUpdateReleaseNotes::fromJson(a.at(3).toObject());
    EXPECT_EQ(r.notes, u"n"_s);
    EXPECT_EQ(r.versionName, u"1.2.3"_s);
    EXPECT_EQ(r.title, u"1.2.3"_s);
    EXPECT_EQ(r.versionCode, 14);
    JsonWriter rw;
    r.writeJson(rw);
    EXPECT_EQ(rw.text(), R"({"versionName":"1.2.3","versionCode":14,"title":"1.2.3","notes":"n"})");
}

TEST(AppUpdateInfo, WritesFieldsInOrderIncludingPackages) {
    const std::string full =
        R"({"versionName":"1.4.0","versionCode":2107,"apkUrl":"","changelog":"All","force":true,)"
        R"("minVersionCode":100,"baseVersionCode":120,"apkSha256":"abc","publishedAt":"2024-03-01T12:00:00.000Z",)"
        R"("apks":{"arm64":{"url":"https://u/arm.apk","sha256":"a1"},"x86":{"url":"https://u/x86.apk"}},)"
        R"("packages":{"macos":{"url":"https://u/m.zip"},"linux-x64":{"url":"https://u/l.zip","sha256":"l1","kind":"tar"}},)"
        R"("channel":"dev","releases":[{"versionName":"1.4.0","versionCode":2107,"title":"Big","notes":"Notes"}]})";
    const AppUpdateInfo m = read(full);
    EXPECT_EQ(m.toJson(), full);

    const AppUpdateInfo minimal = read(R"({"versionName":"1.0.0","versionCode":1,"apkUrl":"a"})");
    EXPECT_EQ(minimal.toJson(),
              R"({"versionName":"1.0.0","versionCode":1,"apkUrl":"a","changelog":"","force":false})");
}

TEST(AppUpdateInfo, DesktopPackagesResolveInKeyOrder) {
    const AppUpdateInfo both = read(R"({"versionName":"1.0.0","versionCode":3,"packages":{)"
                                    R"("macos":"https://u/m.zip","macos-x64":"https://u/mx.zip",)"
                                    R"("linux":"https://u/l.zip","linux-x64":"https://u/lx.zip"}})");
    EXPECT_EQ(both.resolvePackage(AppUpdateInfo::desktopPackageKeys())->url, u"https://u/lx.zip"_s);
    EXPECT_EQ(both.resolvePackage({u"macos-x64"_s, u"macos"_s})->url, u"https://u/mx.zip"_s);

    const AppUpdateInfo plain = read(R"({"versionName":"1.0.0","versionCode":3,"packages":{)"
                                     R"("macos":"https://u/m.zip","linux":"https://u/l.zip"}})");
    EXPECT_EQ(plain.resolvePackage({u"macos-x64"_s, u"macos"_s})->url, u"https://u/m.zip"_s);
    EXPECT_EQ(plain.resolvePackage(AppUpdateInfo::desktopPackageKeys())->url, u"https://u/l.zip"_s);

    const AppUpdateInfo apkOnly = read(R"({"versionName":"1.0.0","versionCode":3,"apkUrl":"a"})");
    EXPECT_FALSE(apkOnly.resolvePackage(AppUpdateInfo::desktopPackageKeys()));
    EXPECT_FALSE(apkOnly.resolvePackage({}));
}

TEST(AppUpdateInfo, VersionDecisions) {
    EXPECT_EQ(AppUpdateInfo::baseCode(2045), 45);
    EXPECT_EQ(AppUpdateInfo::baseCode(999), 999);
    EXPECT_EQ(AppUpdateInfo::baseCode(1000), 0);

    const AppUpdateInfo m = manifest({.versionCode = 2107});
    EXPECT_EQ(m.effectiveBaseVersionCode(), 107);
    EXPECT_TRUE(m.isNewerThan(1106));
    EXPECT_FALSE(m.isNewerThan(3107));
    EXPECT_FALSE(m.isNewerThan(107));
    EXPECT_EQ(manifest({.versionCode = 2107, .baseVersionCode = 120}).effectiveBaseVersionCode(), 120);
    EXPECT_EQ(manifest({.versionCode = 5, .baseVersionCode = 1500}).effectiveBaseVersionCode(), 1500);

    struct Row {
        bool force;
        std::optional<int64_t> minCode;
        int64_t running;
        bool required;
    };
    const Row rows[] = {
        {true, std::nullopt, 1106, true},  // forced and newer
        {true, std::nullopt, 3107, false}, // forced but not newer
        {true, 1110, 3107, true},          // below the minimum by base code (107 < 110)
        {true, 2100, 3107, false},         // 107 is not below 100
        {false, 2110, 109, true},          // 109 < 110
        {false, 110, 1110, false},         // same base
        {false, std::nullopt, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.running);
        EXPECT_EQ(manifest({.versionCode = 2107, .force = r.force, .minVersionCode = r.minCode})
                      .isRequiredFor(r.running),
                  r.required);
    }
}

TEST(AppUpdateInfo, ChangelogFor) {
    const AppUpdateInfo none = manifest({.versionCode = 107, .changelog = u"Single"_s});
    EXPECT_EQ(none.changelogFor(100, u"1.0.0"_s), u"Single"_s);

    const AppUpdateInfo coded =
        manifest({.versionCode = 107,
                  .changelog = u"Single"_s,
                  .releases = {release(105, u"1.0.5"_s, u"five"_s), release(106, u"1.0.6"_s, u"six"_s),
                               release(1107, u"1.0.7"_s, u" seven "_s)}});
    EXPECT_EQ(coded.changelogFor(106, u"1.0.6"_s), u"## 1.0.7\n\nseven"_s);
    EXPECT_EQ(coded.changelogFor(2104, u""_s), u"## 1.0.5\n\nfive\n\n## 1.0.6\n\nsix\n\n## 1.0.7\n\nseven"_s);
    EXPECT_EQ(coded.changelogFor(107, u"1.0.7"_s), u"Single"_s);

    const AppUpdateInfo named = manifest({.versionCode = 10,
                                          .changelog = u"Single"_s,
                                          .releases = {release(std::nullopt, u"1.9.0"_s, u"a"_s),
                                                       release(std::nullopt, u"1.10.0"_s, u"b"_s)}});
    EXPECT_EQ(named.changelogFor(1, u"1.9.5"_s), u"## 1.10.0\n\nb"_s);
    EXPECT_EQ(named.changelogFor(1, u"  "_s), u"## 1.9.0\n\na\n\n## 1.10.0\n\nb"_s);
    EXPECT_EQ(named.changelogFor(1, u"2.0.0"_s), u"Single"_s);
}

TEST(AppUpdateInfo, ReleaseMarkdown) {
    struct Row {
        AppUpdateReleaseNotes r;
        QString md;
    };
    const Row rows[] = {
        {{.versionName = u"1.2.0"_s, .title = u" Big "_s, .notes = u" Notes \n"_s}, u"## Big\n\nNotes"_s},
        {{.versionName = u" 1.2.0 "_s, .title = u"  "_s, .notes = u"N"_s}, u"## 1.2.0\n\nN"_s},
        {{.versionName = u"1.2.0"_s, .title = u"T"_s, .notes = u" "_s}, u"## T"_s},
        {{.versionName = u""_s, .title = u""_s, .notes = u" body "_s}, u"body"_s},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.r.toMarkdown(), r.md);
}

TEST(AppUpdateInfo, CompareMarketingVersion) {
    struct Row {
        const char16_t* a;
        const char16_t* b;
        int result;
    };
    const Row rows[] = {
        {u"1.10.0", u"1.9.9", 1},  {u"1.9.9", u"1.10.0", -1}, {u"2.10.3-beta", u"2.10.3", 0},
        {u" 1.2.3 ", u"1.2.3", 0}, {u"v1.2.3", u"0.0.0", 0},  {u"1.2", u"0.0.0", 0},
        {u"1.2.4", u"1.2.3", 1},   {u"0.0.1", u"v9.9.9", 1},  {u"10.0.0", u"9.99.99", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QString::fromUtf16(r.a).toStdString() + " vs " + QString::fromUtf16(r.b).toStdString());
        EXPECT_EQ(AppUpdateInfo::compareMarketingVersion(QString::fromUtf16(r.a), QString::fromUtf16(r.b)),
                  r.result);
    }
}
