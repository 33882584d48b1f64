// Which sources need the keyring, and the credentials inside playlist and guide addresses: kept
// in secure storage, masked in the section, put back on load, moved out of an older section.

#include "store_test_env.h"

#include "base/json.h"
#include "storage/stores/library_store.h"

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

class SourceSecretsTest : public StoreTestEnv {};

IptvSource source(const QString& id, IptvSourceType type, std::optional<QString> playlist,
                  std::optional<QString> guide = std::nullopt,
                  std::optional<QString> password = std::nullopt) {
    IptvSource::Fields f;
    f.id = id;
    f.name = id;
    f.type = type;
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.playlistUrl = std::move(playlist);
    f.epgUrl = std::move(guide);
    f.password = std::move(password);
    return IptvSource(std::move(f));
}

// The section as the version before this one wrote it: addresses as typed.
QString clearSection(const QList<IptvSource>& sources) {
    JsonWriter w;
    w.beginArray();
    for (const IptvSource& s : sources)
        s.writeJson(w, IptvSource::Secrets::include);
    w.endArray();
    return QString::fromStdString(w.take());
}

const QString kPlaylist = u"http://listuser:Pl-Secret-81@tv.example/get.m3u"_s;
const QString kGuide = u"http://tv.example/xmltv.php?username=gu&password=Gd-Secret-62"_s;

} // namespace

// Without a keyring, playlists and guides whose addresses carry nothing are saved, loaded,
// saved again and removed without one question to secure storage (no error, no notice); one
// whose address carries a password is refused with the keyring's message.
TEST_F(SourceSecretsTest, SourcesWithoutSecretsNeverAskSecureStorage) {
    QStringList notices;
    SecretStore::setUnavailableListener([&](const QString& m) { notices.append(m); });
    secrets->setUnavailableForTesting(u"no keyring on this desktop"_s);
    const QList<IptvSource> plain = {
        source(u"m"_s, IptvSourceType::m3u, u"http://tv.example/list.m3u?type=m3u_plus"_s,
               u"http://tv.example/guide.xml"_s),
        source(u"g"_s, IptvSourceType::xmltv, std::nullopt, u"/home/me/guide.xml"_s),
    };
    {
        // A list saved before any load (an import), then loaded, saved and a source removed.
        LibraryStore store(u"p1"_s);
        runTask(store.saveSources(plain));
        const QList<IptvSource> loaded = runTask(LibraryStore(u"p1"_s).loadSources());
        ASSERT_EQ(loaded.size(), 2);
        EXPECT_EQ(loaded[0].playlistUrl(), plain[0].playlistUrl());
    }
    LibraryStore store(u"p1"_s);
    runTask(store.loadSources());
    runTask(store.saveSources(plain));
    runTask(store.deleteSourcePassword(u"m"_s));
    // A new source of a kind that can carry a password, added without one.
    const IptvSource portal = source(u"new-portal"_s, IptvSourceType::stalker, std::nullopt);
    store.noteNewSource(portal.id());
    runTask(store.saveSources({plain[1], portal}));
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();

    for (const IptvSource& carrying :
         {source(u"c1"_s, IptvSourceType::m3u, kPlaylist),
          source(u"c2"_s, IptvSourceType::m3u, u"http://a/x"_s, kGuide),
          source(u"c3"_s, IptvSourceType::xtream, std::nullopt, std::nullopt, u"pw"_s)}) {
        SCOPED_TRACE(carrying.id().toStdString());
        store.noteNewSource(carrying.id());
        try {
            runTask(store.saveSources({plain[1], carrying}));
            ADD_FAILURE() << "saved without a keyring";
        } catch (const SecureStorageUnavailableError& e) {
            EXPECT_TRUE(
                e.message().startsWith(u"Secure storage is unavailable: no keyring on this desktop"_s))
                << e.message().toStdString();
        }
    }
    ASSERT_EQ(notices.size(), 1);
    // Nothing of the refused sources reached the section.
    EXPECT_FALSE(prefs->getString(u"profile.p1.iptv_sources"_s)->contains(u"c1"_s));
    SecretStore::setUnavailableListener({});
}

// An older section's clear addresses go to secure storage and the section is rewritten masked;
// every load gives the addresses back as the user typed them.
TEST_F(SourceSecretsTest, ClearAddressesOfAnOlderSectionMoveToSecureStorage) {
    const IptvSource m3u = source(u"s1"_s, IptvSourceType::m3u, kPlaylist, kGuide);
    const IptvSource guide = source(u"s2"_s, IptvSourceType::xmltv, std::nullopt, kGuide);
    const IptvSource plain = source(u"s3"_s, IptvSourceType::m3u, u"http://tv.example/free.m3u"_s);
    runTask(prefs->setString(u"iptv_sources"_s, clearSection({m3u, guide, plain})));

    const QList<IptvSource> loaded = runTask(LibraryStore(u""_s).loadSources());
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0].playlistUrl(), kPlaylist);
    EXPECT_EQ(loaded[0].epgUrl(), kGuide);
    EXPECT_EQ(loaded[1].epgUrl(), kGuide);
    const QString section = prefs->getString(u"iptv_sources"_s).value();
    for (const char* secret : {"Pl-Secret-81", "listuser", "Gd-Secret-62"})
        EXPECT_FALSE(section.contains(QString::fromLatin1(secret))) << secret;
    EXPECT_TRUE(section.contains(u"http://***:***@tv.example/get.m3u"_s)) << section.toStdString();
    EXPECT_TRUE(section.contains(u"xmltv.php?username=***&password=***"_s)) << section.toStdString();
    EXPECT_TRUE(secrets->peek(u"iptv_source_address.s1"_s)->contains(kPlaylist));
    EXPECT_TRUE(secrets->peek(u"iptv_source_address.s2"_s)->contains(kGuide));
    EXPECT_EQ(secrets->peek(u"iptv_source_address.s3"_s), std::nullopt);

    // A new store reads them back; an address edited to one without credentials loses its entry.
    LibraryStore store(u""_s);
    QList<IptvSource> again = runTask(store.loadSources());
    EXPECT_EQ(again[0].playlistUrl(), kPlaylist);
    EXPECT_EQ(again[1].epgUrl(), kGuide);
    IptvSource::Fields edited = again[1].fields();
    edited.epgUrl = u"http://tv.example/open.xml"_s;
    again[1] = IptvSource(edited);
    runTask(store.saveSources(again));
    EXPECT_EQ(secrets->peek(u"iptv_source_address.s2"_s), std::nullopt);
    // Removing a source deletes its entry.
    runTask(store.deleteSourcePassword(u"s1"_s));
    EXPECT_EQ(secrets->peek(u"iptv_source_address.s1"_s), std::nullopt);
}

// A masked address whose entry can't be read stays masked and keeps the entry for a later load;
// a masked address with no entry, or an entry for another address, stays masked.
TEST_F(SourceSecretsTest, AMaskedAddressIsRestoredOnlyFromItsOwnEntry) {
    LibraryStore first(u""_s);
    runTask(first.saveSources({source(u"s1"_s, IptvSourceType::m3u, kPlaylist)}));
    const QString masked = u"http://***:***@tv.example/get.m3u"_s;

    secrets->setUnavailableForTesting(u"locked"_s);
    LibraryStore locked(u""_s);
    const QList<IptvSource> during = runTask(locked.loadSources());
    EXPECT_EQ(during[0].playlistUrl(), masked);
    runTask(locked.saveSources(during));
    secrets->setUnavailableForTesting(std::nullopt);
    runTask(locked.saveSources(during));
    EXPECT_EQ(runTask(LibraryStore(u""_s).loadSources())[0].playlistUrl(), kPlaylist);

    // The entry holds another address (the section was changed elsewhere): nothing is put back.
    runTask(secrets->write(u"iptv_source_address.s1"_s,
                           u"{\"playlistUrl\":\"http://a:b@elsewhere.example/get.m3u\"}"_s));
    EXPECT_EQ(runTask(LibraryStore(u""_s).loadSources())[0].playlistUrl(), masked);
    runTask(secrets->write(u"iptv_source_address.s1"_s, u"not json"_s));
    EXPECT_EQ(runTask(LibraryStore(u""_s).loadSources())[0].playlistUrl(), masked);
}

// A portal saved without a password is marked in the section as holding nothing in secure
// storage, so later loads ask the keyring nothing about it; given a password it loses the
// mark before the password is written, so a save cut off between the two still asks.
TEST_F(SourceSecretsTest, APortalWithoutAPasswordIsLoadedWithoutTheKeyring) {
    QStringList notices;
    SecretStore::setUnavailableListener([&](const QString& m) { notices.append(m); });
    const IptvSource portal = source(u"p"_s, IptvSourceType::stalker, std::nullopt);
    {
        LibraryStore store(u"p1"_s);
        store.noteNewSource(portal.id());
        runTask(store.saveSources({portal}));
    }
    const auto section = [&] { return prefs->getString(u"profile.p1.iptv_sources"_s).value_or(QString()); };
    EXPECT_TRUE(section().contains(u"\"secureSecrets\":false"_s)) << section().toStdString();

    secrets->setUnavailableForTesting(u"no keyring on this desktop"_s);
    {
        LibraryStore store(u"p1"_s);
        const QList<IptvSource> loaded = runTask(store.loadSources());
        ASSERT_EQ(loaded.size(), 1);
        EXPECT_EQ(loaded[0].id(), u"p"_s);
        // Saved again (a sync's counts), it keeps its mark and asks nothing either.
        runTask(store.saveSources(loaded));
        EXPECT_TRUE(section().contains(u"\"secureSecrets\":false"_s));
        // A password with the keyring away: refused, and the section no longer vouches for it.
        IptvSource::Fields f = loaded[0].fields();
        f.password = u"pw"_s;
        EXPECT_THROW(runTask(store.saveSources({IptvSource(f)})), SecureStorageUnavailableError);
        EXPECT_FALSE(section().contains(u"secureSecrets"_s)) << section().toStdString();
    }
    ASSERT_EQ(notices.size(), 1);

    // With the keyring back the password is kept there and read back on the next load.
    secrets->setUnavailableForTesting(std::nullopt);
    {
        LibraryStore store(u"p1"_s);
        const QList<IptvSource> loaded = runTask(store.loadSources());
        ASSERT_EQ(loaded.size(), 1);
        IptvSource::Fields f = loaded[0].fields();
        f.password = u"pw"_s;
        runTask(store.saveSources({IptvSource(f)}));
    }
    EXPECT_EQ(secrets->peek(u"profile.p1.iptv_source_password.p"_s), u"pw"_s);
    EXPECT_FALSE(section().contains(u"secureSecrets"_s));
    EXPECT_FALSE(section().contains(u"\"pw\""_s));
    const QList<IptvSource> back = runTask(LibraryStore(u"p1"_s).loadSources());
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].password(), u"pw"_s);
    SecretStore::setUnavailableListener({});
}
