#pragma once

#include "foundation/host/platform_directories.h"

namespace zelv {

// Portable mode: every folder is a subfolder of the data root beside the executable
// ("documents", "support", "cache", "tmp"), created with its parents when missing. Nothing
// falls back to the system's folders.
class PortablePathProvider final : public PlatformDirectories {
public:
    explicit PortablePathProvider(QString dataRoot) : m_root(std::move(dataRoot)) {}

    const QString& dataRoot() const { return m_root; }

    QString documentsDirectory() const override;
    QString supportDirectory() const override;
    QString cacheDirectory() const override;
    QString temporaryDirectory() const override;

private:
    QString sub(const char16_t* name) const;
    QString m_root;
};

} // namespace zelv
