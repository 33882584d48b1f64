// Export and import of the source list (secrets kept, dropped only after the new list is saved),
// the demo catalogue, source colours and the per-source visibility tests.

#include "../core/library_test_env.h"
#include "foundation/async/promise.h"
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "models/home_shelf_snapshot.h"
#include "services/app_services/stored_parental_lock_provider.h"
#include "source_fixtures.h"
#include "storage/stores/library_store.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

// Builds an Xtream record. Passing std::nullopt as the password gives the shape of a source read
// from a document that left its secret out, which is how the tests tell "no password carried" from
// a changed one.
IptvSource xtream(QString id, QString server, QString user, std::optional<QString> password,
                  bool enabled = true) {
    IptvSource::Fields f;
    f.serverUrl = std::move(server);
    f.username = std::move(user);
    f.password = std::move(password);
    f.enabled = enabled;
    return sourceOf(std::move(id), T::xtream, u"X "_s + f.username.value_or(QString()), std::move(f));
}

IptvSource m3u(QString id, QString playlist, bool enabled = true) {
    IptvSource::Fields f;
    f.playlistUrl = std::move(playlist);
    f.enabled = enabled;
    return sourceOf(std::move(id), T::m3u, u"M "_s + id, std::move(f));
}

// Memory secrets whose write of one key waits for the test.
class GatedSecretStore final : public SecretStore {
public:
    explicit GatedSecretStore(std::shared_ptr<MemorySecretStore> inner) : m_inner(std::move(inner)) {}
    // Reads and removes go straight to the inner store, so a held write blocks nothing but itself.
    QCoro::Task<SecretRead> readEntry(QString key) override { return m_inner->readEntry(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override {
        // With an empty gateKey no write is held, so tests that don't set it run as with the plain
        // memory store.
        if (!gateKey.isEmpty() && key == gateKey) {
            // Counted before the suspension, so a test can check that the write has really arrived
            // here before it goes on.
            ++heldWrites;
            // The coroutine is suspended here until the test completes the gate. Key and value are
            // by-value parameters, so they live in the coroutine frame and are still valid after
            // the wait.
            co_await gate;
        }
        // The inner store gets a held value after the gate opens, so until then peek() still shows
        // the old one.
        co_await m_inner->write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override { return m_inner->remove(std::move(key)); }
    QString gateKey;
    Promise<> gate;
    int heldWrites = 0;

private:
    std::shared_ptr<MemorySecretStore> m_inner;
};

// Fixture with one library per opened profile. All of them share one secret store and one sync
// log. A test seeds a library, runs an import or export on it, then compares the list in memory,
// the stored list, the secrets and the recorded syncs.
class SourceTransfer : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        secrets = std::make_shared<MemorySecretStore>();
        gated = std::make_shared<GatedSecretStore>(secrets);
        // Installed before the first library is opened, so the secrets written while seeding
        // already land in the store that the tests inspect.
        SecretStore::setInstance(gated);
        lib = open(u"p1"_s);
    }
    void TearDown() override {
        // Each library is disposed and destroyed while the base environment still exists; the base
        // tear-down comes last.
        for (auto& l : libs)
            runTask(l->dispose());
        libs.clear();
        LibraryTestEnv::TearDown();
    }

    // Opens a further library for a profile and returns a pointer that libs owns. Profiles can
    // share the secret store because the profile id is part of each password key.
    LibraryProvider* open(QString profile) {
        auto l = makeLibrary(std::move(profile));
        // Replaces the real sync by a record of the request, so no server is contacted. The
        // captured raw pointer is good for as long as the library is, since the hook belongs to
        // that library's own sync object.
        l->sync().syncSourceHook = [this, p = l.get()](QString id, bool, bool,
                                                       QString reason) -> QCoro::Task<> {
            // An entry looks like {"p2:tv-x", "import"}: the profile and source id joined by a
            // colon, then the reason.
            syncs.push_back({p->profileId() + u':' + id, reason});
            co_return;
        };
        l->markHomeRevealSettled(u"test"_s);
        // Moving the unique_ptr leaves the library at its address, so the returned pointer and the
        // one in the hook stay valid when the vector grows.
        libs.push_back(std::move(l));
        return libs.back().get();
    }

    // Stores the list and reads it back, as a start-up would.
    static void seed(LibraryProvider& l, QList<IptvSource> sources) {
        // Saving also puts the passwords into the secret store, which is why tests can look them
        // up with secretOf() right after seeding.
        runTask(l.store().saveSources(std::move(sources)));
        runTask(l.sources().loadSourcesFromStore());
    }

    // Looks past the gate into the memory store. For profile p1 and source x the key is
    // "profile.p1.iptv_source_password.x"; the result is empty when no such secret exists.
    std::optional<QString> secretOf(const QString& profile, const QString& id) const {
        return secrets->peek(u"profile."_s + profile + u".iptv_source_password."_s + id);
    }
    QStringList passwordKeys(const QString& profile) const {
        QStringList out;
        for (const QString& k : secrets->keys())
            if (k.startsWith(u"profile."_s + profile + u".iptv_source_password."_s)) out.append(k);
        // Sorted so that a comparison doesn't depend on the order in which the store returns its
        // keys.
        out.sort();
        return out;
    }
    static QStringList ids(const QList<IptvSource>& sources) {
        QStringList out;
        for (const IptvSource& s : sources)
            out.append(s.id());
        return out;
    }

    // Returns the message of a ZelvError, or a fixed text when nothing was thrown. Other exception
    // types pass through and fail the test instead of being taken for the expected refusal.
    template <typename F> static QString failureOf(F&& run) {
        try {
            run();
        } catch (const ZelvError& e) {
            return e.message();
        }
        return u"(no failure)"_s;
    }

    // The data behind gated: both point to the same store, this one for inspection and for
    // simulating an unavailable keyring.
    std::shared_ptr<MemorySecretStore> secrets;
    std::shared_ptr<GatedSecretStore> gated;
    std::vector<std::unique_ptr<LibraryProvider>> libs;
    // The library of profile p1, owned by libs; it dangles once TearDown has cleared them.
    LibraryProvider* lib = nullptr;
    // Sync requests of all opened libraries in call order. Tests clear it before the step they
    // want to observe.
    std::vector<std::pair<QString, QString>> syncs;
};

// A merge keeps a matched source's id, position and stored password when the document carries
// none; new sources are appended; only enabled imported sources sync, with reason "import".
TEST_F(SourceTransfer, MergeRoundTripKeepsIdsPositionsAndSecrets) {
    // One source with a password, one enabled and one disabled playlist: the three cases that the
    // import must treat differently.
    seed(*lib,
         {xtream(u"home-x"_s, u"http://srv.test"_s, u"joe"_s, u"pw-home"_s),
          m3u(u"new-on"_s, u"http://p.test/a.m3u"_s), m3u(u"new-off"_s, u"http://p.test/b.m3u"_s, false)});
    const SourcesExportDocument doc = runTask(lib->sources().buildSourcesExport(SourcesSecretsMode::omitted));
    EXPECT_EQ(doc.secretsMode(), SourcesSecretsMode::omitted);
    for (const IptvSource& s : doc.sources())
        EXPECT_FALSE(s.password()) << "an omitted document carries no secret";

    LibraryProvider* other = open(u"p2"_s);
    // The same Xtream account as home-x, but with another id, another letter case and a trailing
    // slash. The match therefore has to come from the normalized server and user, not from the id.
    // It sits second, so a lost position would show.
    seed(*other, {m3u(u"local-1"_s, u"http://p.test/local.m3u"_s),
                  xtream(u"tv-x"_s, u"HTTP://SRV.test/"_s, u"Joe"_s, u"pw-tv"_s)});
    // Read after seeding, so the later difference counts just the import.
    const int revision = other->sources().sourcesRevision();
    syncs.clear();
    // The result is the length of the merged list, not the number of imported records: the
    // document has three sources, one of which matches tv-x, so 1 + 3 = 4.
    EXPECT_EQ(runTask(other->sources().importSourcesDocument(doc, SourcesImportMode::merge)), 4);
    EXPECT_EQ(ids(other->sources().sources()),
              (QStringList{u"local-1"_s, u"tv-x"_s, u"new-on"_s, u"new-off"_s}));
    EXPECT_EQ(other->sources().sourceById(u"tv-x"_s)->name(), u"X joe"_s); // the imported record, local id
    EXPECT_EQ(other->sources().sourceById(u"tv-x"_s)->password(), u"pw-tv"_s);
    EXPECT_EQ(secretOf(u"p2"_s, u"tv-x"_s), u"pw-tv"_s);
    // One step for the whole import, though it changed one source and added two.
    EXPECT_EQ(other->sources().sourcesRevision(), revision + 1);
    // local-1 is missing because the document doesn't contain it, new-off because it is disabled.
    const std::vector<std::pair<QString, QString>> expected = {{u"p2:tv-x"_s, u"import"_s},
                                                               {u"p2:new-on"_s, u"import"_s}};
    EXPECT_EQ(syncs, expected);
    // Every source has a colour, and the colours differ.
    QSet<QString> colours;
    // Seeding gives no colours (SourceColours shows a seeded source without one), so they come
    // from the import, which fills in local-1 too.
    for (const IptvSource& s : other->sources().sources()) {
        // Stops the test before the optional is dereferenced empty.
        ASSERT_TRUE(s.color());
        colours.insert(*s.color());
    }
    // The set drops duplicates, so four entries for four sources mean that no two share a colour.
    EXPECT_EQ(colours.size(), 4);
    // The stored list is the new one.
    EXPECT_EQ(ids(runTask(other->store().loadSources())), ids(other->sources().sources()));
}

// A stored password stays with its server: an import that keeps a source's id but moves it to
// another scheme, host or port (or alternate server) leaves it without one.
TEST_F(SourceTransfer, AStoredPasswordStaysOnlyWithItsServer) {
    struct Case {
        const char* name;
        QString server;
        std::optional<QString> alternate;
        bool kept;
    };
    // The first row counts as the same server because scheme and host ignore case, 80 is the
    // default port of http, and the path is not compared. In the last row the main address is
    // unchanged, so the alternate one alone decides.
    const QList<Case> cases = {
        {"same server, other path and case", u"HTTP://Srv.test:80/panel"_s, std::nullopt, true},
        {"another host", u"http://other.test"_s, std::nullopt, false},
        {"another port", u"http://srv.test:8080"_s, std::nullopt, false},
        {"another scheme", u"https://srv.test"_s, std::nullopt, false},
        {"an alternate server added", u"http://srv.test"_s, u"http://alt.test"_s, false},
    };
    for (const Case& c : cases) {
        // Seeded again in each round, because an earlier round may have removed the password.
        seed(*lib, {xtream(u"x"_s, u"http://srv.test"_s, u"joe"_s, u"pw-home"_s)});
        // The id stays x in each case, so the record matches by id even where the server differs,
        // and the password is the open question.
        IptvSource moved = xtream(u"x"_s, c.server, u"joe"_s, std::nullopt);
        if (c.alternate) {
            IptvSource::Changes alt;
            alt.alternateServerUrl = c.alternate;
            moved = moved.copyWith(alt);
        }
        const SourcesExportDocument doc(1, DateTime::utc(2026, 1, 1), SourcesSecretsMode::omitted, {moved},
                                        std::nullopt);
        runTask(lib->sources().importSourcesDocument(doc, SourcesImportMode::merge));
        const std::optional<QString> password = lib->sources().sourceById(u"x"_s)->password();
        // Both sides are booleans: a row with kept = false passes when the password is gone, a row
        // with kept = true needs exactly the old one.
        EXPECT_EQ(password.has_value() && *password == u"pw-home"_s, c.kept) << c.name;
        // The secret store must agree with the record in memory; otherwise a dropped password
        // would come back at the next load.
        EXPECT_EQ(secretOf(u"p1"_s, u"x"_s) == u"pw-home"_s, c.kept) << c.name;
    }
}

// Encrypted documents need the passphrase; a missing or wrong one changes nothing.
TEST_F(SourceTransfer, EncryptedSecretsTravelWithThePassphrase) {
    // A Plex source can carry two secrets, the password and the account token, and both have to
    // survive the trip.
    IptvSource::Fields plexFields;
    plexFields.serverUrl = u"http://plex.test:32400"_s;
    plexFields.password = u"server-token"_s;
    plexFields.plexAccountToken = u"account-token"_s;
    seed(*lib, {xtream(u"x"_s, u"http://srv.test"_s, u"joe"_s, u"pw-x"_s),
                sourceOf(u"px"_s, T::plex, u"Plex"_s, plexFields)});
    EXPECT_EQ(failureOf([&] { runTask(lib->sources().buildSourcesExport(SourcesSecretsMode::encrypted)); }),
              u"Invalid argument(s): Passphrase required to encrypt source secrets"_s);
    // The spaces around the phrase are deliberate: the import below succeeds with "open sesame",
    // so surrounding blanks are not part of the passphrase.
    const SourcesExportDocument doc =
        runTask(lib->sources().buildSourcesExport(SourcesSecretsMode::encrypted, u" open sesame "_s));
    ASSERT_EQ(doc.secretsMode(), SourcesSecretsMode::encrypted);
    ASSERT_TRUE(doc.secrets());
    EXPECT_FALSE(doc.secrets()->ciphertext.contains("pw-x"));
    for (const IptvSource& s : doc.sources())
        EXPECT_FALSE(s.password());

    LibraryProvider* other = open(u"p2"_s);
    seed(*other, {m3u(u"keep"_s, u"http://p.test/k.m3u"_s)});
    // Catches just the passphrase exception, so a failure of another kind ends the test. The
    // document is const and is reused for all three attempts.
    auto importWith = [&](std::optional<QString> phrase) -> QString {
        try {
            runTask(other->sources().importSourcesDocument(doc, SourcesImportMode::replace, phrase));
        } catch (const SourcesExportPassphraseException& e) {
            return e.message();
        }
        return u"(no failure)"_s;
    };
    EXPECT_EQ(importWith(std::nullopt), u"Passphrase required"_s);
    EXPECT_EQ(importWith(u"wrong"_s), u"Wrong passphrase"_s);
    // Checked between the failed attempts and the good one, since the successful replace removes
    // "keep".
    EXPECT_EQ(ids(other->sources().sources()), QStringList{u"keep"_s});
    EXPECT_EQ(importWith(u"open sesame"_s), u"(no failure)"_s);
    EXPECT_EQ(ids(other->sources().sources()), (QStringList{u"x"_s, u"px"_s}));
    EXPECT_EQ(secretOf(u"p2"_s, u"x"_s), u"pw-x"_s);
    EXPECT_EQ(other->sources().sourceById(u"px"_s)->plexAccountToken(), u"account-token"_s);

    // Without any secret, an encrypted export needs no passphrase and carries none.
    LibraryProvider* bare = open(u"p3"_s);
    // A playlist source has no secret, so there is nothing to encrypt. Callers must read the mode
    // from the document and not assume the one they asked for.
    seed(*bare, {m3u(u"m"_s, u"http://p.test/m.m3u"_s)});
    EXPECT_EQ(runTask(bare->sources().buildSourcesExport(SourcesSecretsMode::encrypted)).secretsMode(),
              SourcesSecretsMode::omitted);
    // A chosen subset keeps the list order.
    EXPECT_EQ(ids(runTask(other->sources().buildSourcesExport(SourcesSecretsMode::plaintext, std::nullopt,
                                                              QSet<QString>{u"px"_s, u"x"_s}))
                      .sources()),
              (QStringList{u"x"_s, u"px"_s}));
}

// A replace drops the secrets of the sources it removed, only after the new list is saved; a
// source that stays keeps its secret even when the document carries none.
TEST_F(SourceTransfer, ReplaceDeletesTheSecretsOfDroppedSourcesAfterTheSave) {
    seed(*lib, {xtream(u"stay"_s, u"http://a.test"_s, u"u"_s, u"pw-stay"_s),
                xtream(u"gone"_s, u"http://b.test"_s, u"u"_s, u"pw-gone"_s)});
    // Data stored per source besides the password. It must disappear with the source as well,
    // which is checked after the second import.
    runTask(lib->store().savePlexActiveUrl(u"gone"_s, u"http://b.test:32400"_s));
    const SourcesExportDocument doc =
        runTask(SourcesExportDocument::create({xtream(u"stay"_s, u"http://a.test"_s, u"u"_s, std::nullopt),
                                               m3u(u"fresh"_s, u"http://p.test/f.m3u"_s)},
                                              SourcesSecretsMode::omitted, std::nullopt, clock.now()));

    // A save that fails deletes nothing and keeps the list.
    secrets->setUnavailableForTesting(u"keyring locked"_s);
    // Requires some ZelvError without fixing its text; what matters is the state left behind.
    EXPECT_NE(
        failureOf([&] { runTask(lib->sources().importSourcesDocument(doc, SourcesImportMode::replace)); }),
        u"(no failure)"_s);
    // Made available again before the same document is imported a second time, now with success.
    secrets->setUnavailableForTesting(std::nullopt);
    EXPECT_EQ(ids(lib->sources().sources()), (QStringList{u"stay"_s, u"gone"_s}));
    EXPECT_EQ(secretOf(u"p1"_s, u"gone"_s), u"pw-gone"_s);

    syncs.clear();
    EXPECT_EQ(runTask(lib->sources().importSourcesDocument(doc, SourcesImportMode::replace)), 2);
    EXPECT_EQ(ids(lib->sources().sources()), (QStringList{u"stay"_s, u"fresh"_s}));
    // The document has no password for "stay", but id and server are unchanged, so the stored one
    // is carried over.
    EXPECT_EQ(secretOf(u"p1"_s, u"stay"_s), u"pw-stay"_s);
    EXPECT_FALSE(secretOf(u"p1"_s, u"gone"_s));
    EXPECT_FALSE(runTask(lib->store().loadPlexActiveUrl(u"gone"_s)));
    // Lists all password keys of the profile, so a leftover under an unexpected id would be
    // noticed too.
    EXPECT_EQ(passwordKeys(u"p1"_s), QStringList{u"profile.p1.iptv_source_password.stay"_s});
    const std::vector<std::pair<QString, QString>> expected = {{u"p1:stay"_s, u"import"_s},
                                                               {u"p1:fresh"_s, u"import"_s}};
    EXPECT_EQ(syncs, expected);
}

// The dropped ids are those missing from the list as it is once the save has ended: a source that
// came back while the new list was being saved keeps its secrets.
TEST_F(SourceTransfer, ASourceBackDuringTheSaveKeepsItsSecrets) {
    // Kept in a variable so that the very same record can be put back in the middle of the import.
    const IptvSource gone = xtream(u"gone"_s, u"http://b.test"_s, u"u"_s, u"pw-gone"_s);
    seed(*lib, {xtream(u"stay"_s, u"http://a.test"_s, u"u"_s, u"pw-stay"_s), gone});
    // The document carries the password of "stay", so saving the new list writes that key, and
    // this is the write the gate holds.
    const SourcesExportDocument doc =
        runTask(SourcesExportDocument::create({xtream(u"stay"_s, u"http://a.test"_s, u"u"_s, u"pw-stay"_s)},
                                              SourcesSecretsMode::plaintext, std::nullopt, clock.now()));
    // Set after seeding: seed() writes the same key and would otherwise wait for a gate that
    // nobody opens.
    gated->gateKey = u"profile.p1.iptv_source_password.stay"_s;
    // A QCoro task starts at once and runs to its first real suspension, here the held write.
    // runTask() would wait for the end and leave no chance to change the list in between.
    QCoro::Task<int> import = lib->sources().importSourcesDocument(doc, SourcesImportMode::replace);
    // Proves that the import is in the middle of its save; without that the steps below would test
    // nothing.
    ASSERT_EQ(gated->heldWrites, 1);
    // Puts the source back into the list in memory while the save is still waiting.
    QList<IptvSource> meanwhile = lib->sources().sources();
    meanwhile.append(gone);
    lib->sources().setSources(meanwhile);
    // Lets the held write go on, so the import can finish and work out which sources were dropped.
    gated->gate.complete();
    // The count is that of the imported list, 1, even though a second source was added meanwhile.
    EXPECT_EQ(runTask(std::move(import)), 1);
    EXPECT_EQ(secretOf(u"p1"_s, u"gone"_s), u"pw-gone"_s);
}

// The saved home shelves lose the items of sources an import removed; local items stay.
TEST_F(SourceTransfer, AnImportPrunesTheSavedHomeShelves) {
    seed(*lib, {m3u(u"stay"_s, u"http://p.test/s.m3u"_s), m3u(u"gone"_s, u"http://p.test/g.m3u"_s)});
    // One film from each source and a local file without a source id. The live shelf holds just an
    // item of the removed source, so it must end up empty.
    HomeShelfSnapshot::Data d;
    d.movies = {itemOf(u"m1"_s, MediaOrigin::iptvM3u, u"stay"_s),
                itemOf(u"m2"_s, MediaOrigin::iptvM3u, u"gone"_s),
                itemOf(u"file"_s, MediaOrigin::localFile, std::nullopt)};
    d.recentLive = {
        itemOf(u"c1"_s, MediaOrigin::iptvM3u, u"gone"_s, {}, MediaItem::Data{.kind = MediaKind::live})};
    // Applied before the import, because the import prunes the snapshot that is there when it
    // runs.
    lib->home().snapshot().applyHomeShelfSnapshot(HomeShelfSnapshot(d));
    const SourcesExportDocument doc = runTask(SourcesExportDocument::create(
        {m3u(u"stay"_s, u"http://p.test/s.m3u"_s)}, SourcesSecretsMode::omitted, std::nullopt, clock.now()));
    runTask(lib->sources().importSourcesDocument(doc, SourcesImportMode::replace));
    ASSERT_TRUE(lib->home().snapshot().homeShelfSnapshot());
    QStringList movies;
    for (const MediaItem& m : lib->home().snapshot().homeShelfSnapshot()->movies())
        movies.append(m.id());
    EXPECT_EQ(movies, (QStringList{u"m1"_s, u"file"_s}));
    EXPECT_TRUE(lib->home().snapshot().homeShelfSnapshot()->recentLive().isEmpty());
    // Reset so that just the writes of the flush are counted.
    persistence->snapshots = 0;
    runTask(lib->flushPendingWrites());
    // The import leaves the pruned shelves as a pending write, and the flush saves both shelves in
    // a single snapshot.
    EXPECT_EQ(persistence->snapshots, 1);
}

// While the stored list can't be read, imports and exports refuse and nothing is deleted.
TEST_F(SourceTransfer, AnUnreadableListRefusesImportsAndExports) {
    // A proper save comes first so that a password exists; done after the next line, it would
    // overwrite the damaged text.
    runTask(lib->store().saveSources({xtream(u"a"_s, u"http://a.test"_s, u"u"_s, u"pw"_s)}));
    // A JSON array cut off after its first key, which can't be parsed.
    runTask(prefs->setString(u"profile.p1.iptv_sources"_s, u"[{\"id\":"_s));
    runTask(lib->sources().loadSourcesFromStore());
    ASSERT_TRUE(lib->sources().sourcesUnreadable());
    const SourcesExportDocument doc = runTask(SourcesExportDocument::create(
        {m3u(u"m"_s, u"http://p.test/m.m3u"_s)}, SourcesSecretsMode::omitted, std::nullopt, clock.now()));
    const QString refusal = u"The stored sources could not be read, so they can't be changed now"_s;
    EXPECT_EQ(
        failureOf([&] { runTask(lib->sources().importSourcesDocument(doc, SourcesImportMode::replace)); }),
        refusal);
    EXPECT_EQ(failureOf([&] { runTask(lib->sources().buildSourcesExport(SourcesSecretsMode::plaintext)); }),
              refusal);
    // The password stays although no readable list names its source any more: an unreadable list
    // must not be taken for an empty one.
    EXPECT_EQ(secretOf(u"p1"_s, u"a"_s), u"pw"_s);
    // The damaged text is left exactly as it was, so a refused import doesn't destroy what might
    // still be recovered.
    EXPECT_EQ(prefs->getString(u"profile.p1.iptv_sources"_s), u"[{\"id\":"_s);
    EXPECT_TRUE(syncs.empty());
}

// The demo source is added once and synced every time.
TEST_F(SourceTransfer, DemoCatalogIsAddedOnceAndSyncedEachTime) {
    seed(*lib, {m3u(u"m"_s, u"http://p.test/m.m3u"_s)});
    runTask(lib->sources().loadDemoCatalog());
    runTask(lib->sources().loadDemoCatalog());
    // Two and not three: the second call finds the demo source already there and doesn't append it
    // again.
    ASSERT_EQ(lib->sources().sources().size(), 2);
    const IptvSource demo = lib->sources().sources().last();
    EXPECT_EQ(demo.id(), u"demo-open-movies"_s);
    EXPECT_EQ(demo.type(), T::custom);
    EXPECT_EQ(demo.name(), u"Demo — open media"_s);
    EXPECT_EQ(demo.playlistUrl(), u"asset://demo/catalog.json"_s);
    EXPECT_TRUE(demo.color());
    EXPECT_EQ(ids(runTask(lib->store().loadSources())), (QStringList{u"m"_s, u"demo-open-movies"_s}));
    // Two calls give two entries, both for the demo source; "m" is not synced along with it.
    const std::vector<std::pair<QString, QString>> expected = {{u"p1:demo-open-movies"_s, u"unspecified"_s},
                                                               {u"p1:demo-open-movies"_s, u"unspecified"_s}};
    EXPECT_EQ(syncs, expected);
}

// Covers the lookup by source id, the changes with their label revision, and the colour shown for
// a media item.
TEST_F(SourceTransfer, SourceColours) {
    IptvSource::Fields red;
    red.playlistUrl = u"http://p.test/r.m3u"_s;
    red.color = u"#FF0000"_s;
    seed(*lib, {sourceOf(u"r"_s, T::m3u, u"R"_s, red), m3u(u"n"_s, u"http://p.test/n.m3u"_s)});
    EXPECT_EQ(lib->sources().colorForSourceId(u"r"_s), SourceColor::fromRgb(0xFF, 0, 0));
    // Three ways to have no colour: a source without one, an unknown id, and no id at all.
    EXPECT_FALSE(lib->sources().colorForSourceId(u"n"_s));
    EXPECT_FALSE(lib->sources().colorForSourceId(u"nobody"_s));
    EXPECT_FALSE(lib->sources().colorForSourceId(std::nullopt));

    const int labels = lib->sources().sourceLabelsRevision();
    // The blanks are trimmed before the comparison, so this equals the present colour and the
    // revision stays put.
    runTask(lib->sources().setSourceColor(u"r"_s, u" #FF0000 "_s)); // the same: nothing
    // An unknown id is ignored: no error and no new revision.
    runTask(lib->sources().setSourceColor(u"nobody"_s, u"#00FF00"_s));
    EXPECT_EQ(lib->sources().sourceLabelsRevision(), labels);
    runTask(lib->sources().setSourceColor(u"n"_s, u"#00ff00"_s));
    EXPECT_EQ(lib->sources().sourceLabelsRevision(), labels + 1);
    EXPECT_EQ(lib->sources().colorForSourceId(u"n"_s), SourceColor::fromRgb(0, 0xFF, 0));
    runTask(lib->sources().setSourceColor(u"r"_s, u"  "_s)); // blank clears
    EXPECT_FALSE(lib->sources().sourceById(u"r"_s)->color());
    // The cleared colour must have reached the store too; "r" is the first source there.
    EXPECT_FALSE(runTask(lib->store().loadSources()).first().color());

    // An item's colour: its source's; none for a tracker shell or a family several sources carry.
    const MediaItem film = itemOf(u"f"_s, MediaOrigin::iptvM3u, u"n"_s);
    // Uses "n", since the colour of "r" has just been cleared.
    EXPECT_EQ(lib->sources().sourceColorFor(film), SourceColor::fromRgb(0, 0xFF, 0));
    // The last argument is the number of sources carrying the item: with 2 no single colour fits,
    // with 1 it does. The flag before it marks a tracker shell and suppresses the colour even for
    // one source.
    EXPECT_FALSE(lib->sources().sourceColorFor(film, false, 2));
    EXPECT_TRUE(lib->sources().sourceColorFor(film, false, 1));
    EXPECT_FALSE(lib->sources().sourceColorFor(film, true, 1));
}

// The visibility tests, per kind of id, with and without a parental lock.
TEST_F(SourceTransfer, VisibilityTable) {
    IptvSource::Fields noVod;
    noVod.serverUrl = u"http://x.test"_s;
    noVod.vodEnabled = false;
    // "adult" is left out of the table below, because it serves the parental lock part.
    seed(*lib,
         {sourceOf(u"x-novod"_s, T::xtream, u"X"_s, noVod), m3u(u"off"_s, u"http://p.test/o.m3u"_s, false),
          m3u(u"kid"_s, u"http://p.test/k.m3u"_s), m3u(u"adult"_s, u"http://p.test/a.m3u"_s)});
    struct Case {
        std::optional<QString> id;
        bool content, vod, listed;
    };
    // "removed" is in no list: the first two tests hide what is known to be off, so they let it
    // through, while the listed test wants the id in the loaded list. "x-novod" is enabled, so
    // just its films are hidden; "off" fails all three.
    const QList<Case> cases = {
        {std::nullopt, true, true, true},   {u""_s, true, true, true},
        {u"__local__"_s, true, true, true}, {u"x-novod"_s, true, false, false},
        {u"off"_s, false, false, false},    {u"kid"_s, true, true, true},
        {u"removed"_s, true, true, false},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, with a placeholder where there is no id.
        SCOPED_TRACE(c.id.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(lib->sources().isSourceContentVisible(c.id), c.content);
        EXPECT_EQ(lib->sources().isSourceVodContentVisible(c.id), c.vod);
        EXPECT_EQ(lib->sources().isListedVodSourceVisible(c.id), c.listed);
    }
    // Before the stored list is known (or when it could not be read), items of unknown sources stay.
    LibraryProvider* fresh = open(u"p2"_s);
    // The same id was refused in the table; here no list has been loaded yet, so it can't be
    // judged as removed.
    EXPECT_TRUE(fresh->sources().isListedVodSourceVisible(u"removed"_s));
    runTask(prefs->setString(u"profile.p2.iptv_sources"_s, u"[{\"id\":"_s));
    runTask(fresh->sources().loadSourcesFromStore());
    // A failed load doesn't count as loaded, so the lenient answer stays.
    EXPECT_FALSE(fresh->sources().sourceListLoaded());
    EXPECT_TRUE(fresh->sources().isListedVodSourceVisible(u"removed"_s));

    // The real lock of the profile: a PIN, one hidden source, locked.
    auto lock = std::make_shared<StoredParentalLockProvider>(u"p1"_s, Clock::system());
    runTask(lock->load());
    runTask(lock->setPin(u"1234"_s));
    runTask(lock->setHiddenSourceIds({u"adult"_s}));
    // Locked after the PIN and the hidden source are set, so the checks below see the lock in
    // force.
    lock->lockSession();
    lib->sources().parentalLock = lock;
    // "adult" is an enabled source, so the lock alone can be what hides it.
    EXPECT_FALSE(lib->sources().isSourceContentVisible(u"adult"_s));
    EXPECT_FALSE(lib->sources().isSourceVodContentVisible(u"adult"_s));
    EXPECT_TRUE(lib->sources().isSourceContentVisible(u"__local__"_s));
    // "off" is still listed: this list leaves out what the lock hides, not what is disabled.
    EXPECT_EQ(ids(lib->sources().parentalVisibleSources()), (QStringList{u"x-novod"_s, u"off"_s, u"kid"_s}));
    // The library shares this lock object, so unlocking takes effect without assigning it again.
    EXPECT_TRUE(runTask(lock->unlock(u"1234"_s)));
    EXPECT_TRUE(lib->sources().isSourceContentVisible(u"adult"_s));
    EXPECT_EQ(lib->sources().parentalVisibleSources().size(), 4);
    // While a lock is loading it hides every source.
    lib->sources().parentalLock = std::make_shared<StoredParentalLockProvider>(u"p1"_s, Clock::system());
    // This new provider was not loaded, so even "kid", which the lock never named, is hidden until
    // the settings are known.
    EXPECT_TRUE(lib->sources().parentalVisibleSources().isEmpty());
    // Local items belong to no source and stay visible even then.
    EXPECT_TRUE(lib->sources().isSourceContentVisible(u"__local__"_s));
}

} // namespace
} // namespace zelv::test
