#include "store_test_env.h"

#include "storage/stores/keychain_secret_store.h"

#include "support/child_test.h"

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

class SecretStoreTest : public StoreTestEnv {};

// The keyring tests run the real backend in a child copy of this program, so that the session
// bus and keyring it talks to are private and the rest of the suite never sees them.
QProcessEnvironment privateEnv(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    QDir(home.path()).mkpath(u"run"_s);
    QFile::setPermissions(home.path() + u"/run"_s,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(u"XDG_RUNTIME_DIR"_s, home.path() + u"/run"_s);
    env.insert(u"XDG_DATA_HOME"_s, home.path() + u"/data"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"ZELV_SECRET_BACKEND"_s);
    return env;
}

} // namespace

TEST_F(SecretStoreTest, MemoryBackendReadsWritesAndDeletes) {
    EXPECT_EQ(runTask(secrets->read(u"k"_s)), std::nullopt);
    runTask(secrets->write(u"k"_s, u"v"_s));
    EXPECT_EQ(runTask(secrets->read(u"k"_s)), u"v"_s);
    runTask(secrets->remove(u"k"_s));
    runTask(secrets->remove(u"never-there"_s));
    EXPECT_EQ(runTask(secrets->read(u"k"_s)), std::nullopt);
}

TEST_F(SecretStoreTest, OutageGivesAbsentReadsFailingWritesAndOneNotice) {
    QStringList notices;
    SecretStore::setUnavailableListener([&](const QString& m) { notices.append(m); });
    runTask(secrets->write(u"k"_s, u"v"_s));
    secrets->setUnavailableForTesting(u"the keyring is locked"_s);

    const SecretRead r = runTask(secrets->readEntry(u"k"_s));
    EXPECT_EQ(r.value, std::nullopt);
    EXPECT_TRUE(r.unavailable);
    EXPECT_EQ(runTask(secrets->read(u"k"_s)), std::nullopt);
    try {
        runTask(secrets->write(u"k"_s, u"w"_s));
        ADD_FAILURE() << "a write during an outage must fail";
    } catch (const SecureStorageUnavailableError& e) {
        EXPECT_TRUE(e.message().startsWith(u"Secure storage is unavailable"_s)) << e.message().toStdString();
    }
    EXPECT_THROW(runTask(secrets->remove(u"k"_s)), SecureStorageUnavailableError);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(u"the keyring is locked"_s));

    // Nothing was lost, and a new outage after recovery is announced again.
    secrets->setUnavailableForTesting(std::nullopt);
    EXPECT_EQ(runTask(secrets->read(u"k"_s)), u"v"_s);
    SecretStore::setInstance(secrets); // ends the announced outage
    secrets->setUnavailableForTesting(u"gone again"_s);
    runTask(secrets->read(u"k"_s));
    EXPECT_EQ(notices.size(), 2);
    SecretStore::setUnavailableListener({});
}

TEST(SecretStoreBackend, EnvironmentChoosesTheMemoryBackend) {
    SecretStore::setInstance(nullptr);
    qputenv("ZELV_SECRET_BACKEND", "memory");
    EXPECT_NE(dynamic_cast<MemorySecretStore*>(SecretStore::instance().get()), nullptr);
    SecretStore::setInstance(nullptr);
}

// Child side of the keyring tests: only runs inside the private session started below.
TEST(KeychainChild, RoundTrip) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs in a child process";
    KeychainSecretStore store;
    const QString key = u"zelv-test.round_trip"_s;
    runTask(store.write(key, u"s3cr3t-✓"_s));
    const SecretRead r = runTask(store.readEntry(key));
    EXPECT_FALSE(r.unavailable);
    EXPECT_EQ(r.value, u"s3cr3t-✓"_s);
    runTask(store.remove(key));
    EXPECT_EQ(runTask(store.read(key)), std::nullopt);
    runTask(store.remove(key)); // deleting a missing entry is fine
}

TEST(KeychainChild, Unavailable) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs in a child process";
    QStringList notices;
    SecretStore::setUnavailableListener([&](const QString& m) { notices.append(m); });
    KeychainSecretStore store;
    const SecretRead r = runTask(store.readEntry(u"zelv-test.any"_s));
    EXPECT_TRUE(r.unavailable);
    EXPECT_EQ(r.value, std::nullopt);
    runTask(store.readEntry(u"zelv-test.other"_s));
    EXPECT_THROW(runTask(store.write(u"zelv-test.any"_s, u"v"_s)), SecureStorageUnavailableError);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(u"Secure storage is unavailable"_s));
}

TEST(KeychainSecretStore, RealKeyringRoundTrip) {
    const QString dbusRun = QStandardPaths::findExecutable(u"dbus-run-session"_s);
    const QString keyring = QStandardPaths::findExecutable(u"gnome-keyring-daemon"_s);
    const QString bash = QStandardPaths::findExecutable(u"bash"_s);
    if (dbusRun.isEmpty() || keyring.isEmpty() || bash.isEmpty())
        GTEST_SKIP() << "dbus-run-session, gnome-keyring-daemon or bash is missing";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString script =
        u"eval \"$(printf %s pw | gnome-keyring-daemon --unlock --components=secrets)\"; exec \"$0\" \"$1\""_s;
    ChildTest child(u"KeychainChild.RoundTrip"_s, privateEnv(home),
                    {dbusRun, u"--"_s, bash, u"-c"_s, script});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.finish(), 0) << child.output().toStdString();
    const QString output = child.outputText();
    EXPECT_TRUE(output.contains(u"[  PASSED  ] 1 test"_s)) << output.toStdString();
    EXPECT_FALSE(output.contains(u"SKIPPED"_s)) << output.toStdString();
}

TEST(KeychainSecretStore, WithoutASessionBusReadsAreAbsentAndWritesFail) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = privateEnv(home);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home.path() + u"/no-bus"_s);
    ChildTest child(u"KeychainChild.Unavailable"_s, env);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.finish(), 0) << child.output().toStdString();
    EXPECT_TRUE(child.outputText().contains(u"[  PASSED  ] 1 test"_s)) << child.output().toStdString();
}
