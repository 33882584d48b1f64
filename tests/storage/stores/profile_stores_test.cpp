/*
 * Exercises the stores behind a profile: the profile list, lock PINs, parental controls, sync
 * settings and avatars. Some stores are built for one profile id and others take the id with each
 * call. Results are checked through the stores and also directly in the fixture's prefs for plain
 * settings, in its secrets for PIN records and sync settings, and under its support folder for
 * avatars. Several tests also pass an id that is not fit for a file name and expect
 * InvalidFileIdError.
 */
#include "store_test_env.h"

#include "foundation/files/file_id.h"
#include "storage/stores/parental_controls_store.h"
#include "storage/stores/pin_hash.h"
#include "storage/stores/profile_avatar_store.h"
#include "storage/stores/profile_lock_store.h"
#include "storage/stores/profile_store.h"
#include "storage/stores/sync_settings_store.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

class ProfileStoresTest : public StoreTestEnv {
protected:
    FakeClock clock{DateTime::utc(2024, 4, 1, 9, 0, 0)};
};

// Makes a plain picture of the given size as PNG, so reading the saved result as JPEG goes with
// the store having encoded it anew.
QByteArray png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}

// Bytes that cannot be decoded leave a null image with size 0 by 0, which fails the comparison in
// the caller.
QSize sizeOf(const QByteArray& jpeg) {
    QImage image;
    image.loadFromData(jpeg, "JPEG");
    return image.size();
}

} // namespace

TEST_F(ProfileStoresTest, ProfileListLifecycle) {
    ProfileStore store(clock);
    // A fresh device: the built-in profile alone, active, and nothing written but the device id.
    const ProfileBootstrap boot = runTask(store.loadBootstrap());
    ASSERT_EQ(boot.profiles.size(), 1);
    EXPECT_EQ(boot.profiles[0].id(), u"default"_s);
    EXPECT_EQ(boot.profiles[0].name(), u"Me"_s);
    EXPECT_EQ(boot.activeProfileId, u"default"_s);
    EXPECT_EQ(boot.deviceId.size(), 36);
    EXPECT_EQ(prefs->keys(), QStringList{u"sync_device_id"_s});
    // The device id is made once and then read back; a new one on each call would make the device
    // look different every time.
    EXPECT_EQ(runTask(store.deviceId()), boot.deviceId);

    // A blank name is replaced by a numbered one: with one profile already in the list, the new
    // one becomes "Profile 2".
    const Profile created = runTask(store.createProfile(u"  "_s));
    EXPECT_EQ(created.name(), u"Profile 2"_s);
    // The new id has to pass the same check that saveProfiles applies, or the list could not be
    // saved again.
    EXPECT_TRUE(isSafeFileId(created.id()));
    EXPECT_EQ(runTask(store.loadProfiles()).size(), 2);

    // The id is stored without the blanks around it, so it still equals the id in the list.
    runTask(store.saveActiveProfileId(u" "_s + created.id() + u" "_s));
    EXPECT_EQ(runTask(store.loadActiveProfileId()), created.id());
    // Deleting the built-in profile is ignored without an error: the returned list still has both
    // entries.
    EXPECT_EQ(runTask(store.deleteProfile(u"default"_s)).size(), 2);
    EXPECT_EQ(runTask(store.deleteProfile(created.id())).size(), 1);
    // The deleted profile was the active one, so the active id must fall back to the built-in
    // profile instead of naming one that is gone.
    EXPECT_EQ(prefs->getString(u"active_profile_id"_s), u"default"_s);

    // A blank device id is replaced.
    runTask(prefs->setString(u"sync_device_id"_s, u"   "_s));
    EXPECT_NE(runTask(store.deviceId()).trimmed(), QString());
}

TEST_F(ProfileStoresTest, StoredProfilesWithUnsafeIdsAreDroppedAndRefused) {
    // The list mixes an id that would climb out of its folder, a good entry, a bare number and an
    // empty id. Loading keeps kid and skips the rest without failing.
    runTask(prefs->setString(
        u"profiles"_s,
        uR"([{"id":"../x","name":"Evil"},{"id":"kid","name":"Kid"},5,{"id":"","name":"No"}])"_s));
    ProfileStore store(clock);
    const QList<Profile> profiles = runTask(store.loadProfiles());
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_EQ(profiles[0].id(), u"default"_s); // built-in first when the list lacks it
    EXPECT_EQ(profiles[1].id(), u"kid"_s);
    // Saving throws where loading merely drops, and the refused call must leave the stored list as
    // it was.
    EXPECT_THROW(runTask(store.saveProfiles({Profile(u"../x"_s, u"Evil"_s, clock.now())})),
                 InvalidFileIdError);
    EXPECT_EQ(runTask(store.loadProfiles()).size(), 2);
}

TEST_F(ProfileStoresTest, LockPinsPerProfile) {
    ProfileLockStore locks;
    EXPECT_THROW(runTask(locks.setPin(u"kid"_s, u"12"_s)), InvalidPinError);
    // The refused PIN must leave no flag behind, or the profile would seem locked with no PIN that
    // opens it.
    EXPECT_FALSE(prefs->containsKey(u"profile.kid.has_lock_pin"_s));
    // Without a stored PIN the answer is false, so false alone does not tell a caller that the PIN
    // was wrong.
    EXPECT_FALSE(runTask(locks.verifyPin(u"kid"_s, u"1234"_s)));
    runTask(locks.setPin(u"kid"_s, u"1234"_s));
    runTask(locks.setPin(u"default"_s, u"9876"_s));
    EXPECT_TRUE(runTask(locks.verifyPin(u"kid"_s, u"1234"_s)));
    EXPECT_FALSE(runTask(locks.verifyPin(u"kid"_s, u"4321"_s)));
    EXPECT_FALSE(runTask(locks.verifyPin(u"default"_s, u"1234"_s)));
    EXPECT_TRUE(secrets->peek(u"profile.kid.lock_pin_v1"_s).has_value());
    // The record must not contain the digits themselves.
    EXPECT_FALSE(secrets->peek(u"profile.kid.lock_pin_v1"_s)->contains(u"1234"_s));
    // Ids without a lock and the unsafe id are left out of the result without an exception, unlike
    // in setPin, which throws for an unsafe id.
    EXPECT_EQ(runTask(locks.loadLockedIds({u"kid"_s, u"default"_s, u"other"_s, u"../x"_s})),
              (QSet<QString>{u"kid"_s, u"default"_s}));
    runTask(locks.clearPin(u"kid"_s));
    EXPECT_EQ(runTask(locks.loadLockedIds({u"kid"_s, u"default"_s})), QSet<QString>{u"default"_s});
    EXPECT_THROW(runTask(locks.setPin(u"../x"_s, u"1234"_s)), InvalidFileIdError);
}

TEST_F(ProfileStoresTest, ParentalControls) {
    ParentalControlsStore kid(u"kid"_s), other(u"default"_s);
    // A profile with nothing stored has no hidden sources, no lock on resume and no PIN, but the
    // adult setting starts as true. A missing key must therefore not be read as false there.
    EXPECT_TRUE(runTask(kid.loadHiddenSourceIds()).isEmpty());
    EXPECT_TRUE(runTask(kid.loadHideSourceAdult()));
    EXPECT_FALSE(runTask(kid.loadLockOnResume()));
    EXPECT_FALSE(runTask(kid.hasPin()));
    EXPECT_FALSE(runTask(kid.verifyPin(u"1234"_s)));

    runTask(kid.saveHiddenSourceIds({u"s1"_s}));
    runTask(kid.saveHideSourceAdult(false));
    runTask(kid.saveHiddenLiveCategoryNames({{u"c1"_s, u"Adult"_s}}));
    EXPECT_EQ(runTask(kid.loadHiddenSourceIds()), QStringList{u"s1"_s});
    EXPECT_FALSE(runTask(kid.loadHideSourceAdult()));
    EXPECT_TRUE(runTask(other.loadHiddenSourceIds()).isEmpty());
    EXPECT_FALSE(prefs->containsKey(u"profile.default.hidden_source_ids"_s));
    // An empty map removes the key instead of storing an empty object.
    runTask(kid.saveHiddenLiveCategoryNames({}));
    EXPECT_FALSE(prefs->containsKey(u"profile.kid.hidden_live_category_names"_s));
    // The entry b holds a number instead of text, so it alone is dropped and a is still read.
    runTask(prefs->setString(u"profile.kid.hidden_live_category_names"_s, u"{\"a\":\"A\",\"b\":3}"_s));
    EXPECT_EQ(runTask(kid.loadHiddenLiveCategoryNames()), (QMap<QString, QString>{{u"a"_s, u"A"_s}}));

    EXPECT_THROW(runTask(kid.setPin(u"12a4"_s)), InvalidPinError);
    runTask(kid.setPin(u"5555"_s));
    EXPECT_TRUE(runTask(kid.hasPin()));
    EXPECT_TRUE(runTask(kid.verifyPin(u"5555"_s)));
    // A PIN belongs to one profile id, so it opens nothing in another profile's store.
    EXPECT_FALSE(runTask(other.verifyPin(u"5555"_s)));
    runTask(kid.clearPin());
    EXPECT_FALSE(runTask(kid.hasPin()));
    // The constructor checks the id, so no store object can exist for an unsafe one.
    EXPECT_THROW(ParentalControlsStore(u"../x"_s), InvalidFileIdError);
}

TEST_F(ProfileStoresTest, SyncSettingsStayInSecureStorageAndMigrate) {
    SyncSettingsStore store;
    // The records are compared by their JSON text, which covers all serialised fields at once.
    EXPECT_EQ(runTask(store.load(u"kid"_s)).toJson(), SyncSettings().toJson());
    const std::string legacy =
        R"({"backend":"webdav","folderPath":"","webdavUrl":"https://dav.example/","username":"me",)"
        R"("password":"dav-secret-1","syncOnOpen":false,"showActivityStatusBar":true,"googleClientId":"",)"
        R"("googleClientSecret":"","googleAccessToken":"","googleRefreshToken":"","googleTokenExpiresAt":null})";
    runTask(secrets->write(u"sync_settings"_s, QString::fromStdString(legacy)));
    // Loading takes the device-wide record and leaves a copy for the profile.
    EXPECT_EQ(runTask(store.load(u"kid"_s)).password(), u"dav-secret-1"_s);
    EXPECT_TRUE(secrets->peek(u"profile.kid.sync_settings"_s).has_value());
    // Migration fills the others, never overwrites, then drops the legacy record.
    SyncSettings own = SyncSettings::fromJson(
        JsonDocument::parse(R"({"backend":"folder","folderPath":"/x"})").root().toObject());
    // The three profiles now differ: adult has its own record, which must stay, kid has the copy
    // made by the load above, and default has none and must be filled.
    runTask(store.save(u"adult"_s, own));
    runTask(store.migrateLegacy({u"default"_s, u"adult"_s, u"kid"_s}));
    EXPECT_EQ(runTask(store.load(u"default"_s)).password(), u"dav-secret-1"_s);
    EXPECT_EQ(runTask(store.load(u"adult"_s)).folderPath(), u"/x"_s);
    EXPECT_FALSE(secrets->peek(u"sync_settings"_s).has_value());
    // The settings carry a password, so nothing of them may turn up in the plain preferences.
    EXPECT_TRUE(prefs->keys().isEmpty());
    // Unreadable text gives the defaults and stays stored.
    runTask(secrets->write(u"profile.kid.sync_settings"_s, u"{oops"_s));
    EXPECT_EQ(runTask(store.load(u"kid"_s)).toJson(), SyncSettings().toJson());
    EXPECT_EQ(secrets->peek(u"profile.kid.sync_settings"_s), u"{oops"_s);
    runTask(store.remove(u"kid"_s));
    // Removing a record that does not exist must pass without an exception.
    runTask(store.remove(u"never"_s));
    EXPECT_FALSE(secrets->peek(u"profile.kid.sync_settings"_s).has_value());
}

TEST_F(ProfileStoresTest, AvatarsAreScaledReencodedAndReplaced) {
    ProfileAvatarStore avatars;
    struct Case {
        int w, h;
        QSize expected;
    };
    // The longer side becomes 256 and the other keeps the proportion: 1000x500 gives 256x128, and
    // 100x300 gives 100 * 256 / 300 = 85.3, so 85. The 64x64 picture shows that small ones are
    // enlarged.
    for (const Case& c : {Case{1000, 500, {256, 128}}, Case{100, 300, {85, 256}}, Case{64, 64, {256, 256}}}) {
        const auto encoded = runTask(avatars.save(u"kid"_s, png(c.w, c.h)));
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(sizeOf(*encoded), c.expected) << c.w << "x" << c.h;
        EXPECT_EQ(runTask(avatars.load(u"kid"_s)), encoded);
    }
    const auto before = runTask(avatars.load(u"kid"_s));
    // Bytes that are not a picture give an empty result, and the avatar saved earlier has to stay
    // in place.
    EXPECT_EQ(runTask(avatars.save(u"kid"_s, QByteArray("not an image"))), std::nullopt);
    EXPECT_EQ(runTask(avatars.load(u"kid"_s)), before);
    EXPECT_EQ(QFileInfo(ProfileAvatarStore::filePath(u"kid"_s)).absolutePath(),
              support() + u"/profile_avatars"_s);

    // saveEncoded keeps the bytes as given: these are no complete picture, yet they come back
    // unchanged.
    runTask(avatars.saveEncoded(u"default"_s, QByteArray("\xff\xd8jpeg")));
    EXPECT_EQ(runTask(avatars.load(u"default"_s)), QByteArray("\xff\xd8jpeg"));
    runTask(avatars.remove(u"default"_s));
    EXPECT_EQ(runTask(avatars.load(u"default"_s)), std::nullopt);
    EXPECT_EQ(runTask(avatars.load(u"nobody"_s)), std::nullopt);
    // The picture is valid, so the id is the sole reason for the refusal.
    EXPECT_THROW(runTask(avatars.save(u"../x"_s, png(10, 10))), InvalidFileIdError);

    EXPECT_EQ(ProfileAvatarStore::tryDecodeBase64(u"  "_s), std::nullopt);
    // One character outside the Base64 alphabet must refuse the whole text; Qt's default decoding
    // would skip it and return whatever is left.
    EXPECT_EQ(ProfileAvatarStore::tryDecodeBase64(u"*not base64*"_s), std::nullopt);
    // Blanks around the text are allowed, and aGk= decodes to the two bytes of "hi".
    EXPECT_EQ(ProfileAvatarStore::tryDecodeBase64(u" aGk= "_s), QByteArray("hi"));
}
