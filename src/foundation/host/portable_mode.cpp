/*
 * Decides whether the program keeps its data beside its executable and, if so, installs the
 * matching folder provider. Registration takes the executable's folder, rules out install folders
 * by comparing normalized paths, then reads the environment flag and the marker files. It must run
 * before the first folder request, or that request gets the standard locations.
 */
#include "foundation/host/portable_mode.h"

#include "base/text.h"
#include "foundation/host/platform_directories.h"
#include "foundation/host/portable_path_provider.h"

#include <QFileInfo>

namespace zelv {

namespace {

QString trimmedVar(const QMap<QString, QString>& env, const char16_t* name) {
    return text::trim(env.value(QString::fromUtf16(name)));
}

bool isMarkerFile(const QString& path) {
    const QFileInfo info(path);
    // A folder named "portable" does not switch the mode on; the marker has to be something other
    // than a folder.
    return info.exists() && !info.isDir();
}

} // namespace

QString canonWindowsPath(const QString& path) {
    QString p = text::trim(path);
    p.replace(QChar(u'\\'), QChar(u'/'));
    p = p.toLower();
    // Repeated because one pass only halves a run: "////" becomes "//", then "/".
    while (p.contains(QStringLiteral("//")))
        p.replace(QStringLiteral("//"), QStringLiteral("/"));
    if (p.size() > 1 && p.endsWith(QChar(u'/'))) p.chop(1);
    return p;
}

bool looksLikeWindowsInstallDir(const QString& exeDir, const QMap<QString, QString>& env) {
    const QString path = canonWindowsPath(exeDir);
    if (path.contains(QStringLiteral("/windowsapps/"))) return true;

    const QString localAppData = trimmedVar(env, u"LOCALAPPDATA");
    // An exact match: a subfolder of the per-user install folder does not count here.
    if (!localAppData.isEmpty() && path == canonWindowsPath(localAppData + QStringLiteral("/Programs/ZELV")))
        return true;

    const QString lastSegment = path.section(QChar(u'/'), -1);
    for (const char16_t* name : {u"ProgramFiles", u"ProgramFiles(x86)", u"ProgramW6432"}) {
        const QString value = trimmedVar(env, name);
        if (value.isEmpty()) continue;
        const QString base = canonWindowsPath(value);
        // The added "/" keeps out a sibling with the same beginning: with base "c:/program files",
        // the path "c:/program files (x86)/zelv" is not inside.
        const bool inside = path == base || path.startsWith(base + QChar(u'/'));
        if (inside && lastSegment == u"zelv") return true;
    }
    return false;
}

bool resolvePortableMode(const QMap<QString, QString>& env, const QString& exeDir) {
    if (looksLikeWindowsInstallDir(exeDir, env)) return false;

    const QString flag = trimmedVar(env, u"ZELV_PORTABLE").toLower();
    // An unrecognized value such as "2" decides nothing and falls through to the marker files.
    if (!flag.isEmpty()) {
        if (flag == u"0" || flag == u"false" || flag == u"no" || flag == u"off") return false;
        if (flag == u"1" || flag == u"true" || flag == u"yes" || flag == u"on") return true;
    }
    return isMarkerFile(portableMarkerPath(exeDir)) || isMarkerFile(exeDir + QStringLiteral("/portable.txt"));
}

QString portableDataRoot(const QString& exeDir) {
    return exeDir + QStringLiteral("/data");
}

QString portableMarkerPath(const QString& exeDir) {
    return exeDir + QStringLiteral("/portable");
}

bool registerPortablePathProviderIfNeeded(const HostEnvironment& host) {
    const QString exeDir = QFileInfo(host.executablePath()).absolutePath();
    if (!resolvePortableMode(host.variables(), exeDir)) return false;
    PlatformDirectories::install(std::make_shared<PortablePathProvider>(portableDataRoot(exeDir)));
    return true;
}

} // namespace zelv
