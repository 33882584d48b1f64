// The sync loop against a folder remote and a remote that loses every race: first upload,
// two devices meeting, a lost race retried and given up, a damaged and a newer document,
// playback, a section that can't be read, a settled profile, and the listing.

#include "services/profile_sync/profile_sync_service.h"

#include "../../storage/stores/store_test_env.h"
#include "foundation/diagnostics/zelv_log.h"
#include "services/profile_sync/local_folder_remote.h"
#include "storage/stores/library_store.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Another device writes between every read and write of this one.
class RacingRemote final : public SyncRemote {
public:
    // The inner remote is held by reference and has to outlive this one.
    explicit RacingRemote(SyncRemote& inner) : m_inner(inner) {}
    QCoro::Task<RemoteRead> readWithRevision(QString path) override { return m_inner.readWithRevision(path); }
    QCoro::Task<> write(QString path, QString text) override { return m_inner.write(path, text); }
    // This device's text is never stored. The other device's document is written instead and false
    // is returned, so the caller sees a lost race however often it tries.
    QCoro::Task<bool> writeIfUnchanged(QString path, QString text, std::optional<QString> expected) override {
        Q_UNUSED(text);
        Q_UNUSED(expected);
        ++attempts;
        // The name counts up, x1, x2 and so on, so the document's text changes with every attempt.
        // It is a readable schema 1 document, so a retry has a profile to merge and not a damaged
        // file.
        co_await m_inner.write(path, u"{\"schema\":1,\"profileId\":\"default\",\"profileName\":\"x"_s +
                                         QString::number(attempts) + u"\"}"_s);
        co_return false;
    }
    QCoro::Task<QStringList> list(QString folder) override { return m_inner.list(folder); }
    QCoro::Task<> probe(bool requireWrite) override { return m_inner.probe(requireWrite); }
    int attempts = 0;

private:
    SyncRemote& m_inner;
};

// Two devices are played in one process: device(n) swaps the global preference and secret stores
// and the library on top of them, while the remote folder stays. A test therefore has to call
// device() before it touches store or syncs for the other side. SetUp starts on device 0.
class ProfileSyncServiceTest : public StoreTestEnv {
protected:
    void SetUp() override {
        StoreTestEnv::SetUp();
        ASSERT_TRUE(m_remoteDir.isValid());
        remote = std::make_unique<LocalFolderRemote>(m_remoteDir.path());
        device(0);
    }

    // Each device has its own preferences and secrets; the remote folder is shared.
    void device(int n) {
        // A device's stores are created once and kept, so going back to device 0 finds its library
        // and sync state as they were left.
        if (!m_prefs[n]) m_prefs[n] = std::make_shared<MemoryPreferenceStore>();
        if (!m_secrets[n]) m_secrets[n] = std::make_shared<MemorySecretStore>();
        PreferenceStore::setInstance(m_prefs[n]);
        SecretStore::setInstance(m_secrets[n]);
        // The library is built anew after the global stores are swapped, so it can't hold anything
        // read from the other device.
        store = std::make_shared<LibraryStore>(u"default"_s);
        store->setStrictReads(true);
        m_device = n;
    }

    // A new service runs each of these syncs, so what one sync knows of an earlier one has to come
    // from outside the service object. With apply false the sync must not write to this device, as
    // during playback.
    SyncOutcome sync(SyncRemote& r, bool apply = true) {
        ProfileSyncService service({.store = store,
                                    .profile = Profile(u"default"_s, name, DateTime::utc(2024, 1, 1)),
                                    .deviceId = u"device-"_s + QString::number(m_device),
                                    .currentProfile = {},
                                    .clock = &clock,
                                    .passphrase = passphrase[m_device]});
        return runTask(service.sync(r, apply));
    }
    SyncOutcome sync(bool apply = true) { return sync(*remote, apply); }

    QString profilesDir() const { return m_remoteDir.path() + u"/zelv/profiles"_s; }
    QString documentPath() const { return m_remoteDir.path() + u"/zelv/profiles/default.json"_s; }
    // A missing file reads as empty bytes, which suits the contains checks. Tests that parse the
    // result need the document to exist.
    QByteArray document() const {
        QFile f(documentPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The bytes go straight to the file, past the remote, so a test can place text that no sync
    // would write. A failed assertion here ends this helper but not the test that called it.
    void putDocument(const QByteArray& bytes) {
        QDir().mkpath(m_remoteDir.path() + u"/zelv/profiles"_s);
        QFile f(documentPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList favourites() { return runTask(store->loadFavoriteChannelIds()); }

    // Tests move this clock by hand between two devices' changes, so the later change also has the
    // later time. Without that the two would tie.
    FakeClock clock{DateTime::utc(2024, 5, 6, 7)};
    // One passphrase per device. While it is unset, a synced document has no secrets block, which
    // the settled test relies on.
    QString passphrase[2];
    QString name = u"Me"_s;
    std::unique_ptr<LocalFolderRemote> remote;
    std::shared_ptr<LibraryStore> store;

private:
    QTemporaryDir m_remoteDir;
    std::shared_ptr<MemoryPreferenceStore> m_prefs[2];
    std::shared_ptr<MemorySecretStore> m_secrets[2];
    int m_device = 0;
};

TEST_F(ProfileSyncServiceTest, AnEmptyRemoteGetsTheLocalSnapshotAndTheStampsAreKept) {
    runTask(store->saveFavoriteChannelIds({u"a"_s}));
    const SyncOutcome o = sync();
    // There was no document yet, so nothing was pulled and the local snapshot went up as it was.
    EXPECT_FALSE(o.pulled);
    EXPECT_TRUE(o.pushed);
    EXPECT_TRUE(o.changedSections.isEmpty());
    const auto doc = ProfileSnapshot::tryFromJson(SyncJson::parse(document().toStdString()));
    ASSERT_TRUE(doc);
    // All sections are uploaded, not just the favourites that have content, and the saved stamps
    // cover the same number.
    EXPECT_EQ(doc->sections.size(), 25u);
    EXPECT_EQ(doc->section(u"favoriteChannels"_s)->data, SyncJson::parse(R"(["a"])"));
    const std::optional<QString> stamps = runTask(store->loadSyncState());
    ASSERT_TRUE(stamps);
    EXPECT_EQ(ProfileSyncService::parseStamps(*stamps)->size(), 25u);
    // Nothing changed: the next sync writes nothing anywhere.
    const QByteArray before = document();
    const SyncOutcome again = sync();
    // Pulled says that a remote document was found and read; it doesn't mean that anything here
    // changed.
    EXPECT_TRUE(again.pulled);
    EXPECT_FALSE(again.pushed);
    // The whole file is compared, so even a new time in the header would count as a write.
    EXPECT_EQ(document(), before);
}

TEST_F(ProfileSyncServiceTest, TwoDevicesMeetAndKeepBothChanges) {
    runTask(store->saveFavoriteChannelIds({u"a"_s}));
    sync();
    // The second device starts with empty stores and no sync state.
    device(1);
    // A device without content adopts the remote profile.
    SyncOutcome o = sync();
    EXPECT_TRUE(o.pulled);
    EXPECT_TRUE(o.changedSections.contains(u"favoriteChannels"_s));
    EXPECT_EQ(favourites(), QStringList{u"a"_s});
    // B changes the favourites later; A's next sync takes them.
    clock.advanceSeconds(60);
    runTask(store->saveFavoriteChannelIds({u"a"_s, u"b"_s}));
    sync();
    device(0);
    // The clock stands at 07:02 for this sync, while B's change was made at 07:01. A's own
    // favourites haven't changed since the first sync, so the later clock must not make them look
    // newer.
    clock.advanceSeconds(60);
    o = sync();
    // Just the changed section is named; reporting more would claim changes that the other
    // sections didn't have.
    EXPECT_EQ(o.changedSections, QStringList{u"favoriteChannels"_s});
    EXPECT_EQ(favourites(), (QStringList{u"a"_s, u"b"_s}));
}

TEST_F(ProfileSyncServiceTest, FourLostRacesFailTheSync) {
    runTask(store->saveFavoriteChannelIds({u"a"_s}));
    // The wrapper writes through to the same folder, so the sync reads back what the supposed
    // other device wrote.
    RacingRemote racing(*remote);
    try {
        sync(racing);
        FAIL() << "the sync did not fail";
    } catch (const SyncRemoteException& e) {
        EXPECT_EQ(e.message(), ProfileSyncService::kRaceLost);
    }
    // The first attempt and three retries, after which the sync gives up with an error.
    EXPECT_EQ(racing.attempts, 4);
    const QStringList lines = ZelvLog::instance().recentLines();
    // The retries have to show in the log as well; a line that ends with this mark is enough.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.endsWith(u" cas=retry"_s);
    })) << lines.join(u'\n').toStdString();
    // Nothing was committed.
    EXPECT_FALSE(runTask(store->loadSyncState()));
}

TEST_F(ProfileSyncServiceTest, ADamagedDocumentIsKeptAsideThenReplacedANewerOneIsLeftAlone) {
    // Not JSON at all, so it can be neither merged nor read as a newer version.
    putDocument("not json");
    const SyncOutcome o = sync();
    EXPECT_TRUE(o.pushed);
    const QStringList names = QDir(profilesDir()).entryList(QDir::Files);
    // The part of the name between the prefix and the suffix varies, so the copy is found by its
    // two ends.
    const auto copy = std::find_if(names.begin(), names.end(), [](const QString& n) {
        return n.startsWith(u"default.damaged-"_s) && n.endsWith(u".json.bak"_s);
    });
    ASSERT_NE(copy, names.end()) << names.join(u',').toStdString();
    // Some file systems don't allow a colon in a file name, and the remote folder may lie on one.
    EXPECT_FALSE(copy->contains(u':'));
    QFile kept(profilesDir() + u'/' + *copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy has to hold the original bytes, since the document itself is replaced.
    EXPECT_EQ(kept.readAll(), QByteArray("not json"));
    EXPECT_TRUE(ProfileSnapshot::tryFromJson(SyncJson::parse(document().toStdString())));

    // The space in "[1, 2]" matters: the compact encoder would not write it, so equal bytes at the
    // end prove that the document wasn't read and written back.
    const QByteArray newer = R"({"schema":2,"profileId":"default","x":[1, 2]})";
    putDocument(newer);
    try {
        sync();
        FAIL() << "a newer document was synced";
    } catch (const SyncRemoteException& e) {
        EXPECT_EQ(e.message(), ProfileSyncService::kNewerVersion);
    }
    EXPECT_EQ(document(), newer);
}

TEST_F(ProfileSyncServiceTest, DuringPlaybackNothingIsWrittenHere) {
    runTask(store->saveFavoriteChannelIds({u"a"_s}));
    sync();
    device(1);
    sync();
    // From here the remote holds device 1's later favourites, "b", while device 0 still has "a"
    // and the stamps of its first sync.
    clock.advanceSeconds(60);
    runTask(store->saveFavoriteChannelIds({u"b"_s}));
    sync();
    device(0);
    const QString stampsBefore = runTask(store->loadSyncState()).value();
    const SyncOutcome o = sync(false);
    // The pending change is reported even though it isn't applied.
    EXPECT_EQ(o.changedSections, QStringList{u"favoriteChannels"_s});
    EXPECT_EQ(favourites(), QStringList{u"a"_s});
    // The stamps stay with the library. Had they moved on, they would describe favourites that
    // this device doesn't have yet.
    EXPECT_EQ(runTask(store->loadSyncState()).value(), stampsBefore);
}

TEST_F(ProfileSyncServiceTest, AnUnreadableSectionIsLeftOutAndNamed) {
    runTask(store->saveFavoriteChannelIds({u"a"_s}));
    sync();
    device(1);
    sync();
    device(0);
    // Here the history can't be read; the remote's stays as it was.
    runTask(PreferenceStore::currentInstance()->setString(u"watch_history"_s, u"{broken"_s));
    runTask(store->saveFavoriteChannelIds({u"a"_s, u"c"_s}));
    clock.advanceSeconds(60);
    const SyncOutcome o = sync();
    EXPECT_EQ(o.unreadableSections, QStringList{u"history"_s});
    EXPECT_FALSE(o.changedSections.contains(u"history"_s));
    // The broken text is not overwritten by the remote's history, so nothing that is still in it
    // gets lost.
    EXPECT_EQ(PreferenceStore::currentInstance()->getString(u"watch_history"_s), u"{broken"_s);
    const auto doc = ProfileSnapshot::tryFromJson(SyncJson::parse(document().toStdString()));
    ASSERT_TRUE(doc);
    // The remote keeps the empty history from the first upload; a section that can't be read must
    // not be taken for a deleted one.
    EXPECT_EQ(doc->section(u"history"_s)->data, SyncJson::array());
    // One bad section doesn't stop the others: the new favourites still go up.
    EXPECT_EQ(doc->section(u"favoriteChannels"_s)->data, SyncJson::parse(R"(["a","c"])"));
}

IptvSource xtreamSource(const QString& server, const std::optional<QString>& password) {
    return IptvSource({.id = u"x1"_s,
                       .name = u"Xtream"_s,
                       .type = IptvSourceType::xtream,
                       .createdAt = DateTime::utc(2024, 1, 1),
                       .serverUrl = server,
                       .username = u"alice"_s,
                       .password = password});
}

TEST_F(ProfileSyncServiceTest, PasswordsTravelOnlyEncryptedAndOnlyToTheirServer) {
    struct Case {
        const char* what;
        QString otherPassphrase;
        bool getsPassword;
    };
    // Device 0 has the same passphrase in all three rows; what varies is whether device 1 can open
    // the block.
    const Case cases[] = {
        {"the same passphrase", u"correct horse"_s, true},
        {"no passphrase there", {}, false},
        {"another passphrase", u"wrong one!"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The remote profile of the case before is removed, so device 0 uploads a new one under
        // this case's passphrases.
        QDir(profilesDir()).removeRecursively();
        passphrase[0] = u"correct horse"_s;
        passphrase[1] = c.otherPassphrase;
        device(0);
        runTask(store->saveSources({xtreamSource(u"http://tv.example:8080"_s, u"s3cret"_s)}));
        sync();
        // The plain password must not appear anywhere in the document, while the secrets block
        // must be there.
        EXPECT_FALSE(document().contains("s3cret"));
        EXPECT_TRUE(document().contains("\"secrets\""));
        device(1);
        // Device 1 keeps its stores from one case to the next. Its sources and sync state are
        // cleared so that it meets the remote without what the case before left behind.
        runTask(store->saveSources({}));
        runTask(store->saveSyncState(QString()));
        const SyncOutcome o = sync();
        EXPECT_TRUE(o.changedSections.contains(u"sources"_s));
        const QList<IptvSource> here = runTask(store->loadSources());
        // The source arrives in all three cases. Without the right passphrase it simply comes
        // without its password, and the sync doesn't fail.
        ASSERT_EQ(here.size(), 1);
        EXPECT_EQ(here[0].password().value_or(QString()) == u"s3cret"_s, c.getsPassword);
        // The document still carries the block for the devices that can read it.
        EXPECT_TRUE(document().contains("\"secrets\""));
    }
}

// The newest sync in the log took the settled path: its mark comes before its end line.
bool lastSyncSettled() {
    const QStringList lines = ZelvLog::instance().recentLines();
    // The search goes back to the newest end line, then on to the end line before it. Stopping
    // there matters: with the lines done, settled, done, done, the mark belongs to the second
    // sync, and the third must count as not settled.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (!lines[i].contains(u"sync: done in"_s)) continue;
        for (qsizetype j = i - 1; j >= 0 && !lines[j].contains(u"sync: done in"_s); --j)
            if (lines[j].endsWith(u"apply fast-path reason=settled"_s)) return true;
        return false;
    }
    // No end line in the log means that no sync finished, which is not settled either.
    return false;
}

// The id goes into the title and the address too, so films with different ids differ in all three.
MediaItem film(const QString& id) {
    MediaItem::Data d;
    d.id = id;
    d.title = u"Film "_s + id;
    d.playUrl = u"http://media.test/"_s + id + u".mp4"_s;
    d.kind = MediaKind::vod;
    return MediaItem(std::move(d));
}

// Once a sync found both sides as they were and wrote nothing, the next one with nothing moved
// merges nothing; any change here (a large list, a small one, the secrets, the name) or there
// still travels.
TEST_F(ProfileSyncServiceTest, ASettledProfileSkipsTheMergeUntilEitherSideMoves) {
    // The source has a password from the start but there is no passphrase yet, so setting one
    // later is a change of its own that adds the secrets block.
    runTask(store->saveSources({xtreamSource(u"http://tv.example:8080"_s, u"s3cret"_s)}));
    runTask(store->saveWatchlist({film(u"m1"_s)}));
    sync();
    // A change made here, and the check that it has reached the uploaded document.
    struct Change {
        const char* what;
        std::function<void()> make;
        std::function<bool(const QByteArray&)> seen;
    };
    // The rows build on one another: nothing is undone between them, so each one starts from a
    // profile that holds all the changes before it.
    const Change changes[] = {
        {"My List",
         [&] {
             runTask(store->saveWatchlist({film(u"m1"_s), film(u"m2"_s)}));
         },
         [](const QByteArray& doc) { return doc.contains("\"m2\""); }},
        {"the history", [&] { runTask(store->saveHistory({film(u"h1"_s)})); },
         [](const QByteArray& doc) { return doc.contains("\"h1\""); }},
        {"a favourite", [&] { runTask(store->saveFavoriteChannelIds({u"fav-9"_s})); },
         [](const QByteArray& doc) { return doc.contains("\"fav-9\""); }},
        {"a passphrase", [&] { passphrase[0] = u"correct horse"_s; },
         [](const QByteArray& doc) { return doc.contains("\"secrets\""); }},
        {"the name", [&] { name = u"Renamed"_s; },
         [](const QByteArray& doc) { return doc.contains("\"Renamed\""); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // The sync before this one uploaded, so this one still has to merge. It finds both sides
        // equal and writes nothing, and that settles the profile for the next.
        sync();
        EXPECT_FALSE(lastSyncSettled());
        const QByteArray settledDoc = document();
        // Nothing has moved since, so this sync takes the short path. Its outcome must look like
        // that of a full sync without changes: pulled, not pushed, no sections named.
        SyncOutcome o = sync();
        EXPECT_TRUE(lastSyncSettled());
        EXPECT_TRUE(o.pulled);
        EXPECT_FALSE(o.pushed);
        EXPECT_TRUE(o.changedSections.isEmpty());
        EXPECT_EQ(document(), settledDoc);
        clock.advanceSeconds(60);
        c.make();
        // The searched text must not be in the document beforehand, or finding it after the sync
        // would prove nothing.
        ASSERT_FALSE(c.seen(document()));
        o = sync();
        // The change has to end the settled state at once; a short path taken here would leave it
        // unsent.
        EXPECT_FALSE(lastSyncSettled());
        EXPECT_TRUE(o.pushed);
        EXPECT_TRUE(c.seen(document()));
    }
    // Settled here, then another device changes the document: its change is taken.
    sync();
    device(1);
    // Device 1 takes over the profile first, so its favourite below is a change to shared content
    // and not a first meeting.
    sync();
    clock.advanceSeconds(60);
    runTask(store->saveFavoriteChannelIds({u"from-b"_s}));
    sync();
    device(0);
    // Nothing was changed on device 0, so it can learn of this only by noticing that the remote
    // document is different.
    const SyncOutcome o = sync();
    EXPECT_FALSE(lastSyncSettled());
    EXPECT_EQ(o.changedSections, QStringList{u"favoriteChannels"_s});
    EXPECT_EQ(favourites(), QStringList{u"from-b"_s});
    // A section that can't be read here is never taken as settled.
    sync();
    runTask(PreferenceStore::currentInstance()->setString(u"watch_history"_s, u"{broken"_s));
    // Two syncs, because with nothing moving in between the second is the one that could settle.
    // It must merge again and name the section again, or the user would stop hearing of it.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sync().unreadableSections, QStringList{u"history"_s});
        EXPECT_FALSE(lastSyncSettled());
    }
}

// A change made here while the sync runs, after the merge took the other device's favourites:
// the apply merges again, this device's newer change wins, and another attempt uploads it
// instead of overwriting it with the first merge.
TEST_F(ProfileSyncServiceTest, AChangeMadeHereDuringTheSyncIsNotOverwritten) {
    runTask(store->saveFavoriteChannelIds({u"a"_s}));
    sync();
    device(1);
    sync();
    clock.advanceSeconds(60);
    runTask(store->saveFavoriteChannelIds({u"a"_s, u"b"_s}));
    sync();
    device(0);
    clock.advanceSeconds(60);
    // The write started in the callback is kept here, because the callback returns before it has
    // finished.
    std::optional<QCoro::Task<>> changing;
    // The service is built by hand because the fixture's helper has no way to pass a phase
    // callback.
    ProfileSyncService service({.store = store,
                                .profile = Profile(u"default"_s, u"Me"_s, DateTime::utc(2024, 1, 1)),
                                .deviceId = u"device-0"_s,
                                .currentProfile = {},
                                .clock = &clock});
    // The phase can come up again when the sync makes another attempt. The check on changing keeps
    // this to a single change; a new one in each attempt would give the merge a moving target.
    const SyncOutcome o = runTask(service.sync(*remote, true, [&](SyncPhase p) {
        // The preference is taken at once; its write to the backend finishes later.
        if (p == SyncPhase::applyingLibrary && !changing)
            changing = PreferenceStore::currentInstance()->setStringList(u"favorite_channel_ids"_s, {u"c"_s});
    }));
    // Without this the test could pass although the phase was never reached and no change was
    // made.
    ASSERT_TRUE(changing);
    // The pending write is finished before the favourites are read back.
    runTask(std::move(*changing));
    EXPECT_TRUE(o.pushed);
    // Favourites are merged as a whole section, so the newer list ["c"] replaces ["a","b"] and is
    // not joined with it. The document below has to hold the same list.
    EXPECT_EQ(favourites(), QStringList{u"c"_s});
    const auto doc = ProfileSnapshot::tryFromJson(SyncJson::parse(document().toStdString()));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->section(u"favoriteChannels"_s)->data, SyncJson::parse(R"(["c"])"));
    const QStringList lines = ZelvLog::instance().recentLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.contains(u"attempt=1 mode=merge"_s);
    })) << lines.join(u'\n').toStdString();
}

// The uploaded text is the wire form's JSON exactly, so that two devices' encodes of one merge
// compare equal and nothing is uploaded again.
TEST_F(ProfileSyncServiceTest, TheUploadIsTheWireFormsCompactJson) {
    // The id holds an accented letter and a character outside the basic plane, which takes two
    // units in a QString and four bytes in UTF-8.
    MediaItem watched = film(u"h\u00e9\U0001F600"_s);
    watched = watched.copyWith({.posterUrl = u"http://img.test/p.jpg"_s, .progress = 0.25});
    runTask(store->saveHistory({watched}));
    runTask(store->saveHistoryDeleted({{u"gone"_s, DateTime::utc(2024, 5, 1, 2, 3, 4)}}));
    // The quote here and the backslash in the favourite below have to be escaped in JSON, so the
    // uploaded text is checked for escaping as well.
    runTask(store->saveWatchlist({film(u"m\"1"_s)}));
    runTask(store->saveFavoriteChannelIds({u"a\\b"_s}));
    sync();
    const QByteArray text = document();
    const std::optional<ProfileSnapshot> doc =
        ProfileSnapshot::tryFromJson(SyncJson::parse(text.toStdString()));
    ASSERT_TRUE(doc);
    // The document is read, slimmed again and encoded, and must give the same bytes. So slimming a
    // profile that is already slim changes nothing, and a device that only read it has nothing new
    // to upload.
    EXPECT_EQ(QByteArray::fromStdString(encodeSyncJson(doc->forWire().toJson())), text);
    EXPECT_TRUE(text.contains("\"deleted\":{\"gone\":"));
}

// The long lists are read in pieces side by side: each value is the whole list in its order, and
// the hash that comes with it is that of its whole compact text, with tombstones and without, for a
// read afresh and for one from the memo.
TEST_F(ProfileSyncServiceTest, AListReadInPiecesKeepsItsOrderAndItsHash) {
    QList<MediaItem> history, myList;
    // Every seventh id, from h0 and h7 on, ends in non-ASCII characters, so pieces joined by bytes
    // or by characters can't be confused unnoticed.
    for (int i = 0; i < 2501; ++i)
        history.append(film(u"h"_s + QString::number(i) + (i % 7 ? QString() : u"\u00e9\U0001F600"_s)));
    // All these ids contain a quote and a backslash, so the text that is hashed has escapes
    // throughout.
    for (int i = 0; i < 1301; ++i)
        myList.append(film(u"m\"\\"_s + QString::number(i)));
    QStringList favourites;
    for (int i = 0; i < 700; ++i)
        favourites.append(u"s:"_s + QString::number(i));
    runTask(store->saveHistory(history));
    runTask(store->saveWatchlist(myList));
    runTask(store->saveFavoriteChannelIds(favourites));
    // Section values and hashes are lists without names; their order is that of sectionNames, and
    // the index found here serves for both.
    const QStringList& names = ProfileSyncService::sectionNames();
    // The name must be one of the section names: indexOf gives -1 for an unknown one, which turns
    // into a huge index.
    const auto at = [&](const char* name) { return size_t(names.indexOf(QLatin1String(name))); };
    const auto idOf = [](const SyncJson& item) {
        return QString::fromStdString(item.at("id").get<std::string>());
    };
    for (const bool tombstones : {false, true}) {
        SCOPED_TRACE(tombstones ? "with tombstones" : "without");
        // Tombstones change the form of the history value from a bare list to an object with
        // "items" and "deleted", so the pieces end up inside a larger text.
        if (tombstones)
            runTask(store->saveHistoryDeleted({{u"gone\u00e9"_s, DateTime::utc(2024, 5, 1, 2, 3, 4)},
                                               {u"also"_s, DateTime::utc(2024, 5, 2)}}));
        ProfileSyncService service({.store = store,
                                    .profile = Profile(u"default"_s, name, DateTime::utc(2024, 1, 1)),
                                    .deviceId = u"device-0"_s,
                                    .currentProfile = {},
                                    .clock = &clock});
        // The same service reads twice with nothing changed in between, so the second read can
        // come from what the first one kept.
        for (const char* read : {"afresh", "from the memo"}) {
            SCOPED_TRACE(read);
            // The values come first: readHashes is asked afterwards for the hashes that belong to
            // this read.
            const ProfileSyncService::SectionValues values = runTask(service.readSections());
            for (const char* section : {"history", "watchlist", "favoriteChannels"}) {
                ASSERT_TRUE(values[at(section)]) << section;
                // The expected hash is computed from the whole value, so a piece that is missing,
                // doubled or out of order shows up even between the sampled items below.
                EXPECT_EQ(service.readHashes()[at(section)], syncJsonHash(*values[at(section)])) << section;
            }
            const SyncJson& h = *values[at("history")];
            ASSERT_EQ(h.is_object(), tombstones);
            const SyncJson& items = tombstones ? h.at("items") : h;
            ASSERT_EQ(items.size(), 2501u);
            // Steps of 250 go 0, 250 and on to 2500, which is the last of 2501 items, so both ends
            // are among the samples.
            for (size_t i = 0; i < items.size(); i += 250)
                EXPECT_EQ(idOf(items[i]), history[qsizetype(i)].id());
            EXPECT_EQ(idOf(items.back()), history.last().id());
            if (tombstones) EXPECT_EQ(h.at("deleted").size(), 2u);
            const SyncJson& w = *values[at("watchlist")];
            ASSERT_EQ(w.size(), 1301u);
            // Here too the last step, 1300, is the last item.
            for (size_t i = 0; i < w.size(); i += 100)
                EXPECT_EQ(idOf(w[i]), myList[qsizetype(i)].id());
            EXPECT_EQ(values[at("favoriteChannels")]->size(), 700u);
        }
    }
}

TEST_F(ProfileSyncServiceTest, ListingSkipsDamagedCopiesAndUnsafeIds) {
    runTask(store->saveFavoriteChannelIds({u"a"_s}));
    sync();
    // The file name is harmless, but the id inside would lead out of the profiles folder if it
    // were used in a path. Its time in 2030 would make it the newest entry, which must not get it
    // listed.
    runTask(remote->write(u"zelv/profiles/other.json"_s,
                          uR"({"profileId":"../x","updatedAt":"2030-01-01T00:00:00Z"})"_s));
    // This name has the form of the copies kept of damaged documents. Such a copy is no profile of
    // its own and must not be offered as one.
    runTask(remote->write(u"zelv/profiles/default.damaged-1.json.bak"_s, u"{}"_s));
    const QList<RemoteProfileEntry> found = runTask(ProfileSyncService::listRemoteProfiles(*remote));
    // Three files are in the folder and one is listed. The two others are passed over without an
    // error, so one bad file doesn't hide the good profile.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, u"default"_s);
    EXPECT_EQ(found[0].name, u"Me"_s);
}

} // namespace
} // namespace zelv::test
