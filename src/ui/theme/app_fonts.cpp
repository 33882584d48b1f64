/*
 * Loads each packaged woff2 file into Qt's font database on the first call and keeps the resulting
 * family names in a function-local static, so later calls do no work.
 */
#include "ui/theme/app_fonts.h"

#include "foundation/diagnostics/zelv_log.h"

#include <QDir>
#include <QFontDatabase>

namespace zelv {

QStringList registerAppFonts() {
    static const QStringList families = [] {
        QStringList out;
        const QDir dir(QStringLiteral(":/zelv/fonts"));
        for (const QString& name : dir.entryList({QStringLiteral("*.woff2")}, QDir::Files, QDir::Name)) {
            const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
            if (id < 0) {
                ZelvLog::w(u"fonts", QStringLiteral("Cannot load font %1").arg(name));
                continue;
            }
            // Several faces can report one family, so each name is listed once, in file-name
            // order.
            for (const QString& family : QFontDatabase::applicationFontFamilies(id))
                if (!out.contains(family)) out << family;
        }
        return out;
    }();
    return families;
}

} // namespace zelv
