/*
 * Serves each folder request from a fixed subfolder of the data root, with all four getters going
 * through sub().
 */
#include "foundation/host/portable_path_provider.h"

#include <QDir>

namespace zelv {

QString PortablePathProvider::sub(const char16_t* name) const {
    const QString path = QDir::cleanPath(m_root + QChar(u'/') + QString::fromUtf16(name));
    // Runs on each request, so a folder deleted while the program runs is made again.
    ensurePrivateDirectory(path);
    return path;
}

QString PortablePathProvider::documentsDirectory() const {
    return sub(u"documents");
}

QString PortablePathProvider::supportDirectory() const {
    return sub(u"support");
}

QString PortablePathProvider::cacheDirectory() const {
    return sub(u"cache");
}

QString PortablePathProvider::temporaryDirectory() const {
    return sub(u"tmp");
}

} // namespace zelv
