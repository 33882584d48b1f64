#pragma once

// Every request for one of the application's folders goes through the process's provider: the
// standard one over QStandardPaths, or the portable one beside the executable. Each request
// creates the folder when it is missing (new folders 0700) and throws PathError when it can't.

#include "foundation/files/private_files.h"

#include <QString>

#include <memory>
#include <optional>

namespace zelv {

class PlatformDirectories {
public:
    virtual ~PlatformDirectories() = default;

    // The application's documents folder; the app data folder "ZELV" lives inside it.
    virtual QString documentsDirectory() const = 0;
    virtual QString supportDirectory() const = 0;
    virtual QString cacheDirectory() const = 0;
    virtual QString temporaryDirectory() const = 0;

    // The installed provider, else the standard one.
    static const PlatformDirectories& current();
    // Start-up (or a test) only; nullptr restores the standard provider.
    static void install(std::shared_ptr<const PlatformDirectories> provider);
};

// documents = AppDataLocation, support = AppDataLocation/support, cache = CacheLocation,
// temporary = QDir::tempPath().
class StandardPlatformDirectories final : public PlatformDirectories {
public:
    struct Roots {
        QString documents{};
        QString support{};
        QString cache{};
        QString temporary{};
    };

    // Without roots, the system's locations are asked on every request (they follow the
    // application name, which may be set after this provider exists).
    StandardPlatformDirectories() = default;
    explicit StandardPlatformDirectories(Roots roots) : m_roots(std::move(roots)) {}

    static Roots systemRoots();

    QString documentsDirectory() const override;
    QString supportDirectory() const override;
    QString cacheDirectory() const override;
    QString temporaryDirectory() const override;

private:
    Roots roots() const { return m_roots ? *m_roots : systemRoots(); }
    std::optional<Roots> m_roots;
};

} // namespace zelv
