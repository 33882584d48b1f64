#pragma once

// The process-wide parts a library bench runs on, all in a temporary folder: the platform
// folders, secrets in memory, the preference store and the image cache.

#include "bench_loop_probe.h"

#include "foundation/host/platform_directories.h"
#include "foundation/images/zelv_image_cache.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"
#include "storage/stores/sqlite_preference_store.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace zelv::bench {

class LibraryBenchEnv {
public:
    // onDisk: the preference store the program has (written at the end); else one in memory.
    explicit LibraryBenchEnv(bool onDisk)
        : m_roots{m_tmp.path() + QStringLiteral("/docs"), m_tmp.path() + QStringLiteral("/support"),
                  m_tmp.path() + QStringLiteral("/cache"), m_tmp.path() + QStringLiteral("/tmp")} {
        PlatformDirectories::install(std::make_shared<StandardPlatformDirectories>(m_roots));
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        if (onDisk)
            m_prefs = runOnLoop(SqlitePreferenceStore::open(PreferenceStore::defaultPath()));
        else
            m_prefs = std::make_shared<MemoryPreferenceStore>();
        PreferenceStore::setInstance(m_prefs);
        ZelvImageCache::Options imageOptions;
        imageOptions.supportFolder = [root = m_roots.support] { return root; };
        imageOptions.temporaryFolder = [root = m_roots.temporary] { return root; };
        m_images.emplace(imageOptions);
    }
    ~LibraryBenchEnv() {
        PreferenceStore::setInstance(nullptr);
        m_prefs->flushBlocking();
        PlatformDirectories::install(nullptr);
    }
    LibraryBenchEnv(const LibraryBenchEnv&) = delete;
    LibraryBenchEnv& operator=(const LibraryBenchEnv&) = delete;

    QString path() const { return m_tmp.path(); }
    ZelvImageCache* images() { return &*m_images; }

private:
    QTemporaryDir m_tmp;
    StandardPlatformDirectories::Roots m_roots;
    std::shared_ptr<PreferenceStore> m_prefs;
    std::optional<ZelvImageCache> m_images;
};

} // namespace zelv::bench
