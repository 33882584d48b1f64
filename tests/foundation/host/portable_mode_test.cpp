/*
 * Covers the decision to keep data next to the executable, and the provider that is installed when
 * the answer is yes. In resolvePortableMode a recognised install folder rules portable mode out,
 * then a clear ZELV_PORTABLE value decides, and failing that a marker file in the folder does.
 * registerPortablePathProviderIfNeeded applies this to the executable's folder and changes the
 * provider for the whole process, so its test removes it at the end. The Windows path checks work
 * on text alone and need no such folders on disk.
 */
#include "foundation/host/platform_directories.h"
#include "foundation/host/portable_mode.h"
#include "foundation/host/portable_path_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

using Env = QMap<QString, QString>;

// Leaves an empty file behind, closed when f goes out of scope. Markers count by being there, so
// no content is needed.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

TEST(PortableMode, CanonicalWindowsPaths) {
    // Outer spaces go, backslashes become slashes, runs of them shrink to one, letters turn lower
    // case and a trailing slash is dropped. A lone "/" stays, as it would otherwise become empty.
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"  C:\\Program Files\\ZELV\\  ", u"c:/program files/zelv"},
        {u"C:\\\\\\a\\\\b", u"c:/a/b"},
        {u"/", u"/"},
        {u"a//", u"a"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonWindowsPath(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
}

TEST(PortableMode, WindowsInstallFolders) {
    const Env programFiles{{QStringLiteral("ProgramFiles"), QStringLiteral("C:\\Program Files")}};
    // The last part of the path must be the program's own folder. A vendor folder may come before
    // it, but "bin" below it does not match. "Program FilesX" shows that the root has to match as
    // a whole folder name, not as a prefix.
    const struct {
        const char16_t* dir;
        // Root values are trimmed and blank ones passed over, so the padded "ProgramFiles(x86)"
        // still matches while "ProgramFiles" holds only spaces. The WindowsApps path is recognised
        // with no variables at all.
        Env env;
        bool install;
    } cases[] = {
        {u"C:\\Program Files\\ZeLv", programFiles, true},
        {u"c:/program files/zelv/", programFiles, true},
        {u"C:\\Program Files\\Vendor\\zelv", programFiles, true},
        {u"C:\\Program Files\\ZELV\\bin", programFiles, false},
        {u"C:\\Program FilesX\\zelv", programFiles, false},
        {u"D:\\Apps\\zelv", programFiles, false},
        {u"C:\\Program Files (x86)\\Zelv",
         Env{{QStringLiteral("ProgramFiles"), QStringLiteral("   ")},
             {QStringLiteral("ProgramFiles(x86)"), QStringLiteral(" C:\\Program Files (x86) ")}},
         true},
        {u"C:\\Program Files\\zelv",
         Env{{QStringLiteral("ProgramW6432"), QStringLiteral("C:\\Program Files")}}, true},
        {u"C:\\Program Files\\WindowsApps\\Zelv_1.0_x64\\", Env{}, true},
        {u"C:\\Users\\a\\AppData\\Local\\Programs\\ZELV\\",
         Env{{QStringLiteral("LOCALAPPDATA"), QStringLiteral("C:\\Users\\A\\AppData\\Local")}}, true},
        {u"C:\\Users\\a\\AppData\\Local\\Programs\\ZELV\\sub",
         Env{{QStringLiteral("LOCALAPPDATA"), QStringLiteral("C:\\Users\\A\\AppData\\Local")}}, false},
        {u"/opt/zelv", Env{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeWindowsInstallDir(QString::fromUtf16(c.dir), c.env), c.install)
            << QString::fromUtf16(c.dir).toStdString();
}

TEST(PortableMode, DecisionTable) {
    // An unscoped enum converts to int, which lets the failure message below print it.
    enum Marker { none, portable, portableTxt, portableFolder };
    const struct {
        // Trimmed and compared without regard to case: 1, yes, on and true switch portable mode
        // on; 0, no, off and false switch it off. Other text, such as "maybe", "y" or blanks,
        // leaves the decision to the marker.
        std::optional<QString> flag;
        Marker marker;
        bool expected;
    } cases[] = {
        {{}, none, false},
        {{}, portable, true},
        {{}, portableTxt, true},
        {{}, portableFolder, false},
        {u"1"_s, none, true},
        {u"Yes "_s, none, true},
        {u"\tON"_s, none, true},
        {u"TRUE"_s, none, true},
        {u" off"_s, portable, false},
        {u"No"_s, portableTxt, false},
        {u"0"_s, portable, false},
        {u"false"_s, portable, false},
        {u"maybe"_s, portable, true},
        {u"maybe"_s, none, false},
        {u"  "_s, portableTxt, true},
        {u"y"_s, none, false},
    };
    for (const auto& c : cases) {
        // A new folder for each row, so a marker from an earlier row cannot affect a later one.
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString dir = tmp.path();
        switch (c.marker) {
        case none:
            break;
        case portable:
            touch(dir + u"/portable"_s);
            break;
        case portableTxt:
            touch(dir + u"/portable.txt"_s);
            break;
        case portableFolder:
            // A folder with the marker's name does not count; the marker has to be a file.
            ASSERT_TRUE(QDir(dir).mkdir(u"portable"_s));
            break;
        }
        Env env;
        if (c.flag) env.insert(u"ZELV_PORTABLE"_s, *c.flag);
        EXPECT_EQ(resolvePortableMode(env, dir), c.expected)
            << (c.flag ? c.flag->toStdString() : "unset") << " marker " << c.marker;
    }
}

TEST(PortableMode, InstallFolderNeverRunsPortable) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString programFiles = tmp.path() + u"/Program Files"_s;
    const QString installDir = programFiles + u"/ZeLv"_s;
    const QString deeper = installDir + u"/bin"_s;
    ASSERT_TRUE(QDir().mkpath(deeper));
    touch(installDir + u"/portable"_s);
    touch(deeper + u"/portable"_s);
    // Both folders have a marker and the flag asks for portable mode, so only the install folder
    // rule can make the two results differ.
    const Env env{{u"ProgramFiles"_s, programFiles}, {u"ZELV_PORTABLE"_s, u"1"_s}};
    EXPECT_FALSE(resolvePortableMode(env, installDir));
    // The rule covers the install folder itself, not the folders below it.
    EXPECT_TRUE(resolvePortableMode(env, deeper));
}

TEST(PortableMode, RegisterInstallsThePortableProvider) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString exeDir = tmp.path() + u"/app"_s;
    ASSERT_TRUE(QDir().mkpath(exeDir));
    // No executable is created; the folder is taken from its path.
    const FixedHostEnvironment plain({.executablePath = exeDir + u"/zelv"_s});
    EXPECT_FALSE(registerPortablePathProviderIfNeeded(plain));
    // The pointer form of dynamic_cast gives null when another provider is in place, so this shows
    // that nothing portable was installed.
    EXPECT_EQ(dynamic_cast<const PortablePathProvider*>(&PlatformDirectories::current()), nullptr);

    touch(exeDir + u"/portable.txt"_s);
    EXPECT_TRUE(registerPortablePathProviderIfNeeded(plain));
    const auto* provider = dynamic_cast<const PortablePathProvider*>(&PlatformDirectories::current());
    // Stops the test here on null, since the next line uses the pointer.
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->dataRoot(), exeDir + u"/data"_s);
    EXPECT_EQ(PlatformDirectories::current().documentsDirectory(), exeDir + u"/data/documents"_s);
    // The request on the line above created this folder.
    EXPECT_TRUE(QFileInfo(exeDir + u"/data/documents"_s).isDir());
    // Must come before the temporary folder goes away, or later tests would be served paths inside
    // it.
    PlatformDirectories::install(nullptr);

    // These two only join paths, so /x does not have to exist.
    EXPECT_EQ(portableDataRoot(u"/x"_s), u"/x/data"_s);
    EXPECT_EQ(portableMarkerPath(u"/x"_s), u"/x/portable"_s);
}
