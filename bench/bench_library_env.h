#pragma once

// The process-wide parts a library bench runs on, all in a temporary folder: the platform
// folders, secrets in memory, the preference store and the image cache. With a worker program,
// the library's sync jobs run in that program's worker role, in a process of its own.

#include "bench_loop_probe.h"

#include "foundation/host/platform_directories.h"
#include "foundation/images/zelv_image_cache.h"
#include "foundation/network/network_settings.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"
#include "storage/stores/sqlite_preference_store.h"

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace zelv::bench {

struct LibraryBenchOptions {
    // The preference store the program has (written at the end); else one in memory.
    bool onDisk = false;
    // The built program that runs the sync jobs; empty: they run as the library chooses.
    QString workerProgram{};
};

class LibraryBenchEnv {
public:
    explicit LibraryBenchEnv(bool onDisk) : LibraryBenchEnv(LibraryBenchOptions{.onDisk = onDisk}) {}
    explicit LibraryBenchEnv(LibraryBenchOptions options)
        : m_workerProgram(std::move(options.workerProgram)),
          m_roots{documentsFolder(), path() + u"/support", path() + u"/cache", path() + u"/tmp"} {
        if (!m_workerProgram.isEmpty()) {
            // The worker finds the profile where the library keeps it through the data folder both
            // read; it is started for every job, not run in this process, and no host the library
            // asks for leaves 127.0.0.1 for a DNS-over-HTTPS resolver.
            qputenv("XDG_DATA_HOME", dataHome().toUtf8());
            qunsetenv("ZELV_SYNC_INPROCESS");
            NetworkSettings settings;
            settings.dohResolvers.clear();
            NetworkSettings::install(settings);
        }
        PlatformDirectories::install(std::make_shared<StandardPlatformDirectories>(m_roots));
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        if (options.onDisk)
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
        if (!m_workerProgram.isEmpty()) NetworkSettings::restoreDefaults();
    }
    LibraryBenchEnv(const LibraryBenchEnv&) = delete;
    LibraryBenchEnv& operator=(const LibraryBenchEnv&) = delete;

    QString path() const { return m_tmp.path(); }
    ZelvImageCache* images() { return &*m_images; }
    // The program the library's sync client starts, and the worker's data folder.
    const QString& workerProgram() const { return m_workerProgram; }
    QString dataHome() const { return path() + u"/data"; }

private:
    // Under the data folder when a worker reads it too, as the program's own is.
    QString documentsFolder() const {
        return m_workerProgram.isEmpty() ? path() + u"/docs" : dataHome() + u"/zelv";
    }

    QTemporaryDir m_tmp;
    QString m_workerProgram;
    StandardPlatformDirectories::Roots m_roots;
    std::shared_ptr<PreferenceStore> m_prefs;
    std::optional<ZelvImageCache> m_images;
};

} // namespace zelv::bench
