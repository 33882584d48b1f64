#pragma once

// The host kind this build was made for. Fixed when the program is built (ZELV_HOST); every
// build that is not for Tizen or webOS, the Linux one included, counts as android.

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

enum class ZelvHostKind { android, tizen, webos };

QString toName(ZelvHostKind v);
std::optional<ZelvHostKind> zelvHostKindFromName(QStringView name);
// "ZelvHostKind.android"
QString toDiagnosticString(ZelvHostKind v);

class ZelvHost {
public:
    // The build's host setting, lower-cased: "tizen" and "webos" name those hosts, anything
    // else (none included) is android.
    static ZelvHostKind kindFromSetting(QStringView setting);

    static ZelvHostKind current();
    static bool isAndroid() { return current() == ZelvHostKind::android; }
    static bool isTizen() { return current() == ZelvHostKind::tizen; }
    static bool isWebOs() { return current() == ZelvHostKind::webos; }
    static bool isSmartTvOs() { return isTizen() || isWebOs(); }
    // "Android", "Tizen" or "webOS".
    static QString label();

    // Lets a test pretend to be another host; nullopt returns to the build's setting.
    static void overrideForTesting(std::optional<ZelvHostKind> kind);
};

} // namespace zelv
