/*
 * Fills profiles with preferences, secrets and files, deletes one, and checks that its traces are
 * gone while its neighbours keep theirs. The fill helper writes through the real stores into the
 * fixture's prefs, secrets and folders, which the tests then inspect directly by key prefix or
 * path. The default profile is a special case: the keys checked for it have no profile prefix, its
 * catalog file sits directly in the app data folder, and deleteProfileData leaves it alone.
 */
#include "library_store_test_data.h"
#include "store_test_env.h"

#include "storage/stores/library_store.h"
#include "storage/stores/parental_controls_store.h"
#include "storage/stores/profile_avatar_store.h"
#include "storage/stores/profile_lock_store.h"
#include "storage/stores/profile_store.h"
#include "storage/stores/sync_settings_store.h"

#include <QDirIterator>
#include <QFileInfo>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

class ProfileDeletionTest : public StoreTestEnv {};

// A plex source carries its secret as an account token and other types as a password, so the two
// sources made by fill cover both kinds of secret.
IptvSource source(const QString& id, IptvSourceType type, const QString& password) {
    IptvSource::Fields f;
    f.id = id;
    f.name = id;
    f.type = type;
    f.createdAt = DateTime::utc(2024, 1, 1);
    f.serverUrl = u"http://server.example/"_s + id;
    if (type == IptvSourceType::plex)
        f.plexAccountToken = password;
    else
        f.password = password;
    return IptvSource(f);
}

// Gives a profile one of everything it can own.
QCoro::Task<> fill(QString id) {
    LibraryStore store(id);
    // The source ids are the same in each filled profile while the secrets end in the profile id,
    // so profiles are kept apart by their storage keys and not by the source ids.
    const QList<IptvSource> sources{source(u"s1"_s, IptvSourceType::xtream, u"pw-" + id),
                                    source(u"s2"_s, IptvSourceType::plex, u"tok-" + id)};
    const QStringList channels{u"c1"_s};
    const QStringList hidden{u"s1"_s};
    co_await store.saveSources(sources);
    co_await store.saveHistory(sampleItems(3));
    co_await store.saveFavoriteChannelIds(channels);
    co_await store.savePlexActiveUrl(u"s2"_s, u"http://plex.lan"_s);
    co_await store.saveTrakt(TraktCredentials());
    co_await store.saveSimkl(SimklCredentials());
    co_await store.saveSerializd(SerializdCredentials());
    co_await store.saveBetaseries(BetaseriesCredentials());
    co_await store.saveTmdb(TmdbCredentials(u"key-" + id));
    co_await store.saveProxySettings(ProxySettings());
    ProfileLockStore locks;
    co_await locks.setPin(id, u"1234"_s);
    ParentalControlsStore parental(id);
    co_await parental.setPin(u"4321"_s);
    co_await parental.saveHiddenSourceIds(hidden);
    SyncSettingsStore sync;
    co_await sync.save(id, SyncSettings());
    ProfileAvatarStore avatars;
    co_await avatars.saveEncoded(id, QByteArray("\xff\xd8jpeg"));
    store.captionFontsDirectory();
    const QString folder = co_await store.profileDirectory();
    // The content is arbitrary, since the tests look just for the file's presence. The file is
    // closed when the coroutine ends and db is destroyed.
    QFile db(folder + u"/vod_catalog.db"_s);
    db.open(QIODevice::WriteOnly);
    db.write("db");
}

// Folders and hidden entries are listed along with files, so an empty folder left behind is
// noticed too.
QStringList filesUnder(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

} // namespace

TEST_F(ProfileDeletionTest, DeletedProfileLeavesNoPreferenceSecretOrFile) {
    ProfileStore profiles;
    // One id is the beginning of the other: a deletion that matched "profile.ab" without the final
    // dot would also take the keys of abc.
    const QString ab = u"ab"_s, abc = u"abc"_s;
    runTask(profiles.saveProfiles({Profile(ab, u"AB"_s, DateTime::utc(2024, 1, 1)),
                                   Profile(abc, u"ABC"_s, DateTime::utc(2024, 1, 1))}));
    runTask(fill(ab));
    runTask(fill(abc));
    runTask(fill(u"default"_s));
    // The neighbour's keys are recorded before the deletion, to be compared with what is left
    // afterwards.
    const QStringList abcPrefs = prefs->keys(u"profile.abc."_s);
    const QStringList abcSecrets = [&] {
        QStringList k;
        for (const QString& key : secrets->keys())
            if (key.startsWith(u"profile.abc."_s)) k.append(key);
        return k;
    }();
    // Without this check the test could pass simply because fill had stored nothing for ab.
    ASSERT_FALSE(prefs->keys(u"profile.ab."_s).isEmpty());

    // The two calls cover different things: this one removes what the profile owns, the next one
    // its entry in the profile list.
    runTask(LibraryStore(ab).deleteProfileData());
    runTask(profiles.deleteProfile(ab));

    EXPECT_EQ(prefs->keys(u"profile.ab."_s), QStringList{});
    for (const QString& key : secrets->keys())
        EXPECT_FALSE(key.startsWith(u"profile.ab."_s)) << key.toStdString();
    // The id counts as a whole name or when a dot follows, so ab and ab.jpg are caught while abc
    // and abc.jpg are not.
    for (const QString& path : filesUnder(tmpPath()))
        EXPECT_FALSE(QFileInfo(path).fileName() == ab || QFileInfo(path).fileName().startsWith(ab + u'.'))
            << path.toStdString();
    for (const Profile& p : runTask(profiles.loadProfiles()))
        EXPECT_NE(p.id(), ab);

    // The neighbour whose id begins the same way, and the default profile, keep everything.
    EXPECT_EQ(prefs->keys(u"profile.abc."_s), abcPrefs);
    QStringList abcSecretsAfter;
    for (const QString& key : secrets->keys())
        if (key.startsWith(u"profile.abc."_s)) abcSecretsAfter.append(key);
    EXPECT_EQ(abcSecretsAfter, abcSecrets);
    EXPECT_TRUE(QFileInfo::exists(appData() + u"/profiles/abc/vod_catalog.db"_s));
    EXPECT_TRUE(QFileInfo::exists(support() + u"/profile_avatars/abc.jpg"_s));
    EXPECT_EQ(runTask(LibraryStore(abc).loadHistory()).size(), 3);
    EXPECT_TRUE(prefs->containsKey(u"watch_history"_s));
    EXPECT_TRUE(secrets->peek(u"iptv_source_password.s1"_s).has_value());
}

TEST_F(ProfileDeletionTest, DefaultProfileIsNeverDeletedThisWay) {
    runTask(fill(u"default"_s));
    const QStringList before = prefs->keys();
    const QStringList secretsBefore = secrets->keys();
    // The call must return normally and change nothing, so a caller gets no exception to tell it
    // that the default profile was skipped.
    runTask(LibraryStore(u"default"_s).deleteProfileData());
    EXPECT_EQ(prefs->keys(), before);
    EXPECT_EQ(secrets->keys(), secretsBefore);
    EXPECT_TRUE(QFileInfo::exists(appData() + u"/vod_catalog.db"_s));
}

TEST_F(ProfileDeletionTest, ProfileWithoutAFolderStillDeletes) {
    // Saving favourites alone writes a preference and makes no profile folder, so the deletion has
    // to cope with a missing one.
    runTask(LibraryStore(u"ghost"_s).saveFavoriteChannelIds({u"x"_s}));
    runTask(LibraryStore(u"ghost"_s).deleteProfileData());
    EXPECT_TRUE(prefs->keys(u"profile.ghost."_s).isEmpty());
    // This also rules out that the deletion itself creates the folder.
    EXPECT_FALSE(QFileInfo::exists(appData() + u"/profiles/ghost"_s));
}

TEST_F(ProfileDeletionTest, PreferencesOnDiskAreGoneAfterReopening) {
    openDiskPrefs();
    runTask(fill(u"p9"_s));
    runTask(LibraryStore(u"p9"_s).deleteProfileData());
    closeDiskPrefs();
    // The raw bytes are searched because SQLite can leave the content of deleted rows in unused
    // parts of the file, where a query would not show it.
    EXPECT_FALSE(prefsFileBytes().contains("profile.p9."));
    openDiskPrefs();
    EXPECT_TRUE(prefs->keys(u"profile.p9."_s).isEmpty());
}
