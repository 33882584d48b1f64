#pragma once

// A private world for store tests: platform folders in a temporary directory, the memory
// secret store, and a preference store (memory, or the SQLite file in the app data folder).

#include "foundation/files/damaged_copy.h"
#include "foundation/host/platform_directories.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"
#include "storage/stores/sqlite_preference_store.h"

#include "support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace zelv::test {

class StoreTestEnv : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        StandardPlatformDirectories::Roots roots;
        roots.documents = m_tmp.path() + QStringLiteral("/docs");
        roots.support = m_tmp.path() + QStringLiteral("/docs/support");
        roots.cache = m_tmp.path() + QStringLiteral("/cache");
        roots.temporary = m_tmp.path() + QStringLiteral("/tmp");
        PlatformDirectories::install(std::make_shared<StandardPlatformDirectories>(roots));
        AppDocuments::resetForTesting();
        secrets = std::make_shared<MemorySecretStore>();
        SecretStore::setInstance(secrets);
        useMemoryPrefs();
        setDamageListener([this](const QString& what, const QString& copiedTo) {
            std::lock_guard lock(m_damageMutex);
            m_damage.push_back({what, copiedTo});
        });
    }

    void TearDown() override {
        setDamageListener({});
        PreferenceStore::setInstance(nullptr);
        SecretStore::setInstance(nullptr);
        PlatformDirectories::install(nullptr);
        AppDocuments::resetForTesting();
    }

    void useMemoryPrefs() {
        prefs = std::make_shared<MemoryPreferenceStore>();
        PreferenceStore::setInstance(prefs);
    }

    // Opens (or reopens) the preference file of the app data folder as the process's store.
    void openDiskPrefs() {
        closeDiskPrefs();
        auto opened = runTask(SqlitePreferenceStore::open(prefsPath()));
        prefs = opened;
        PreferenceStore::setInstance(prefs);
    }

    // Drops every handle so the store drains its queue and closes the file.
    void closeDiskPrefs() {
        PreferenceStore::setInstance(nullptr);
        prefs.reset();
    }

    QString docs() const { return m_tmp.path() + QStringLiteral("/docs"); }
    QString appData() const { return docs() + QStringLiteral("/ZELV"); }
    QString support() const { return docs() + QStringLiteral("/support"); }
    QString prefsPath() const { return appData() + QStringLiteral("/prefs.sqlite"); }
    QString tmpPath() const { return m_tmp.path(); }

    // Every byte of the preference file and its journal files.
    QByteArray prefsFileBytes() const {
        QByteArray all;
        for (const char16_t* suffix : {u"", u"-wal", u"-shm", u"-journal"}) {
            QFile f(prefsPath() + QString::fromUtf16(suffix));
            if (f.open(QIODevice::ReadOnly)) all += f.readAll();
        }
        return all;
    }

    std::vector<std::pair<QString, QString>> damageReports() {
        std::lock_guard lock(m_damageMutex);
        return m_damage;
    }

    std::shared_ptr<MemorySecretStore> secrets;
    std::shared_ptr<PreferenceStore> prefs;

private:
    QTemporaryDir m_tmp;
    std::mutex m_damageMutex;
    std::vector<std::pair<QString, QString>> m_damage;
};

} // namespace zelv::test
