// The stored profile state around its sync: an unconfigured profile, connection tests, one sync
// in flight joined by a second call, a failure kept as the status, profiles found on a folder
// and adopted, a deleted profile's settings, and photo changes applied in call order.

#include "library/profiles/profile_provider.h"

#include "../../storage/stores/store_test_env.h"
#include "foundation/diagnostics/zelv_log.h"
#include "storage/stores/profile_avatar_store.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Each case drives a stored profile provider that the fixture builds anew, and checks it through
// its public state, the messages it returns and the files it leaves on disk. The sync target is a
// temporary folder, so a finished sync can be read back as a JSON document. Tasks are run to their
// end with runTask; where calls must overlap, a case creates the tasks first and runs them
// afterwards. Bootstrap and loading the sync settings come before every case, and the provider is
// gone before the base environment is taken down.
SyncSettings folderSettings(const QString& path) {
    return SyncSettings{}.copyWith({.backend = SyncBackend::folder, .folderPath = path});
}

class ProfileProviderSync : public StoreTestEnv {
protected:
    // The base environment comes first and the provider second, the reverse of TearDown. If the
    // folder can't be made, the assertion leaves SetUp with profiles still null; GoogleTest then
    // skips the test body but still runs TearDown, where reset() on null does nothing.
    void SetUp() override {
        StoreTestEnv::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        profiles = createStoredProfileProvider();
        runTask(profiles->bootstrap());
        runTask(profiles->loadSyncSettings());
    }
    // Reset by hand because members are destroyed only after TearDown has returned, which would
    // leave the provider alive while the base class clears its environment away.
    void TearDown() override {
        profiles.reset();
        StoreTestEnv::TearDown();
    }
    QString folder() const { return m_folder.path(); }
    // Returns an index for changesSeen(), not the count itself. The number is shared by the vector
    // and the connected lambda, so neither a growing vector nor a late signal leaves a dangling
    // pointer. Changes made before this call, such as those of SetUp, are not counted.
    int countChanges() {
        auto count = std::make_shared<int>(0);
        QObject::connect(&profiles->changes(), &ChangeNotifier::changed, [count] { ++*count; });
        m_counts.push_back(count);
        return int(m_counts.size()) - 1;
    }
    int changesSeen(int counter) const { return *m_counts[size_t(counter)]; }

    std::unique_ptr<ProfileProvider> profiles;

private:
    // Deleted with its contents when the fixture is destroyed, which is after TearDown has let go
    // of the provider.
    QTemporaryDir m_folder;
    std::vector<std::shared_ptr<int>> m_counts;
};

TEST_F(ProfileProviderSync, WithoutATargetNothingSyncsAndTheTestSaysSo) {
    const int counter = countChanges();
    // False without a failure: a failed run leaves SyncStatus::failed, as the next case shows,
    // while here the status stays idle and no change is announced.
    EXPECT_FALSE(runTask(profiles->syncChangingLocal(true)));
    EXPECT_EQ(changesSeen(counter), 0);
    EXPECT_EQ(profiles->syncStatus(), SyncStatus::idle);
    EXPECT_FALSE(profiles->lastSyncAt());

    // The connection test returns its error as text, so nullopt in expected stands for a target
    // that works.
    struct Case {
        const char* what;
        SyncSettings settings;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"no back-end", SyncSettings{}, u"Sync is not configured yet."_s},
        {"a folder without a path", SyncSettings{}.copyWith({.backend = SyncBackend::folder}),
         u"Sync is not configured yet."_s},
        {"a missing folder", folderSettings(folder() + u"/gone"_s),
         u"Folder not found: "_s + folder() + u"/gone"_s},
        {"a folder that is there", folderSettings(folder()), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runTask(profiles->testConnection(c.settings, true)), c.expected) << c.what;
    // A test keeps nothing.
    EXPECT_FALSE(profiles->syncSettings().isConfigured());
}

TEST_F(ProfileProviderSync, ASecondSyncJoinsTheRunningOneAndTheOutcomeBecomesTheStatus) {
    runTask(profiles->updateSyncSettings(folderSettings(folder())));
    // This line marks where the log scan below has to stop. The log is one instance for the whole
    // process, so runs logged before it must not count.
    ZelvLog::i(u"test"_s, u"two syncs asked for"_s);
    // The status is running as soon as the call returns, since a QCoro task starts at once and
    // goes on to its first suspension. The second call is therefore made while a run is in flight.
    QCoro::Task<bool> first = profiles->syncChangingLocal(true);
    EXPECT_EQ(profiles->syncStatus(), SyncStatus::running);
    EXPECT_TRUE(profiles->syncPhase());
    QCoro::Task<bool> second = profiles->syncChangingLocal(false);
    const bool a = runTask(std::move(first));
    const bool b = runTask(std::move(second));
    // The second call passed a different argument, yet gets the result of the run it joined.
    EXPECT_EQ(a, b);
    const QStringList lines = ZelvLog::instance().recentLines();
    int runs = 0;
    // Walks back from the newest line to the marker; contains() adds 0 or 1 per line. Had the
    // second call started a run of its own, the sum would be 2.
    for (qsizetype i = lines.size() - 1; i >= 0 && !lines[i].contains(u"two syncs asked for"_s); --i)
        runs += lines[i].contains(u"I/sync: done in "_s);
    EXPECT_EQ(runs, 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(profiles->syncStatus(), SyncStatus::ok);
    EXPECT_FALSE(profiles->syncPhase());
    EXPECT_FALSE(profiles->lastSyncError());
    EXPECT_TRUE(profiles->lastSyncAt());
    EXPECT_TRUE(QFile::exists(folder() + u"/zelv/profiles/default.json"_s));

    // A target that can't take the document: the failure is the status, never thrown.
    QFile blocker(folder() + u"/file"_s);
    // Opening for writing creates an empty file. Its path is then used as the folder, and since
    // nothing can be created below a plain file the sync fails without any change of permissions.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    runTask(profiles->updateSyncSettings(folderSettings(blocker.fileName())));
    EXPECT_FALSE(runTask(profiles->syncChangingLocal(true)));
    EXPECT_EQ(profiles->syncStatus(), SyncStatus::failed);
    ASSERT_TRUE(profiles->lastSyncError());
    EXPECT_TRUE(profiles->lastSyncError()->contains(blocker.fileName()))
        << profiles->lastSyncError()->toStdString();
    EXPECT_FALSE(profiles->syncPhase());
    // A switch starts the status over.
    runTask(profiles->setActiveProfile(profiles->profiles().first()));
    // There is one profile here, so the switch went to the one already active and still cleared
    // the status, the error and the time.
    EXPECT_EQ(profiles->syncStatus(), SyncStatus::idle);
    EXPECT_FALSE(profiles->lastSyncError());
    EXPECT_FALSE(profiles->lastSyncAt());
}

TEST_F(ProfileProviderSync, ProfilesFoundOnATargetAreAdoptedOnceAndADeletedOneKeepsNoSettings) {
    runTask(profiles->updateSyncSettings(folderSettings(folder())));
    runTask(profiles->syncChangingLocal(true));
    // Another device's profile in the same folder.
    QFile mine(folder() + u"/zelv/profiles/default.json"_s);
    // Copying the document just written and changing two fields gives a second valid one, without
    // this test having to know the rest of the format.
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    QString other = QString::fromUtf8(mine.readAll());
    // The pattern relies on compact JSON with no space after the colon. On a mismatch replace()
    // changes nothing, and the id check further down fails.
    other.replace(u"\"profileId\":\"default\""_s, u"\"profileId\":\"kids\""_s);
    other.replace(u"\"profileName\":\"Me\""_s, u"\"profileName\":\"Kids\""_s);
    QFile theirs(folder() + u"/zelv/profiles/kids.json"_s);
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write(other.toUtf8());
    // Closed first, so that buffered bytes are in the file when the provider reads it.
    theirs.close();

    // With nullopt the provider's own settings are used. The folder holds two documents; the
    // profile already known is left out here, while passing true as the second argument below
    // returns both.
    const QList<RemoteProfileEntry> unknown = runTask(profiles->discoverRemoteProfiles(std::nullopt));
    ASSERT_EQ(unknown.size(), 1);
    EXPECT_EQ(unknown[0].id, u"kids"_s);
    EXPECT_EQ(unknown[0].name, u"Kids"_s);
    EXPECT_EQ(runTask(profiles->discoverRemoteProfiles(folderSettings(folder()), true)).size(), 2);
    // A folder with nothing in it lists nothing; one that isn't there too.
    QTemporaryDir empty;
    EXPECT_TRUE(runTask(profiles->discoverRemoteProfiles(folderSettings(empty.path()))).isEmpty());
    EXPECT_TRUE(runTask(profiles->discoverRemoteProfiles(SyncSettings{})).isEmpty());

    // Adopting adds the profile to the list but does not switch to it.
    const Profile kids = runTask(profiles->adoptRemoteProfile(unknown[0], folderSettings(folder())));
    EXPECT_EQ(kids.name(), u"Kids"_s);
    EXPECT_EQ(profiles->profiles().size(), 2);
    EXPECT_EQ(profiles->activeProfileId(), u"default"_s);
    // Adopting it again adds no second profile, yet takes the settings given.
    runTask(profiles->adoptRemoteProfile(unknown[0], folderSettings(empty.path())));
    EXPECT_EQ(profiles->profiles().size(), 2);
    EXPECT_EQ(profiles->syncSettingsFor(u"kids"_s).folderPath(), empty.path());
    // The active profile's settings stay its own.
    EXPECT_EQ(profiles->syncSettings().folderPath(), folder());

    runTask(profiles->deleteProfile(u"kids"_s));
    EXPECT_EQ(profiles->profiles().size(), 1);
    // The second adoption gave this profile a folder, so an unconfigured result here means the
    // deletion removed the settings.
    EXPECT_FALSE(profiles->syncSettingsFor(u"kids"_s).isConfigured());
    // The document stays on the target.
    EXPECT_TRUE(QFile::exists(theirs.fileName()));
}

TEST_F(ProfileProviderSync, PhotoChangesApplyInTheOrderTheyWereAskedFor) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(image.save(&buffer, "JPEG"));
    const QString photoFile = ProfileAvatarStore::filePath(u"default"_s);

    // Set, then removed before the set has been stored: the removal is the last word.
    QCoro::Task<bool> set = profiles->setProfilePhoto(u"default"_s, jpeg);
    // Called before the first task is run to its end, so what counts is the order of the calls.
    QCoro::Task<> clear = profiles->clearProfilePhoto(u"default"_s);
    EXPECT_TRUE(runTask(std::move(set)));
    runTask(std::move(clear));
    EXPECT_FALSE(profiles->profiles().first().avatarToken());
    // The removal drops the token but keeps an update time, so having no photo is a dated change
    // too.
    EXPECT_TRUE(profiles->profiles().first().avatarUpdatedAt());
    EXPECT_FALSE(QFile::exists(photoFile));

    // Removed, then set: the photo stays. A failed change (no image) hands the turn on.
    QCoro::Task<> clearAgain = profiles->clearProfilePhoto(u"default"_s);
    QCoro::Task<bool> broken = profiles->setProfilePhoto(u"default"_s, QByteArray("not an image"));
    QCoro::Task<bool> setAgain = profiles->setProfilePhoto(u"default"_s, jpeg);
    runTask(std::move(clearAgain));
    // Three changes were queued: a removal, a refused one and a set. If the refused one kept its
    // turn, the last would wait for ever.
    EXPECT_FALSE(runTask(std::move(broken)));
    EXPECT_TRUE(runTask(std::move(setAgain)));
    ASSERT_TRUE(profiles->profiles().first().avatarToken());
    EXPECT_EQ(profiles->profiles().first().avatarToken()->size(), 12);
    EXPECT_TRUE(QFile::exists(photoFile));
}

} // namespace
} // namespace zelv::test
