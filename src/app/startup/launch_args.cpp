#include "app/startup/launch_args.h"

#include "models/deep_links/deep_link_predicates.h"

#include <QFileInfo>
#include <QUrl>

namespace zelv {

std::optional<QString> captureLaunchLink(const QStringList& args) {
    for (const QString& raw : args) {
        const QString arg = raw.trimmed();
        if (arg.isEmpty() || arg.startsWith(u'-')) continue;
        const QUrl url(arg);
        // A bare path is a file only when it exists; anything else must be an address with a scheme.
        if (url.isValid() && !url.isRelative() && url.scheme().size() > 1 &&
            (isExternalDeepLink(url) || isZelvAddSourceLink(url) || isZelvPairLink(url)))
            return arg;
        const QFileInfo file(arg);
        if (file.exists() && file.isFile()) return QUrl::fromLocalFile(file.absoluteFilePath()).toString();
    }
    return std::nullopt;
}

} // namespace zelv
