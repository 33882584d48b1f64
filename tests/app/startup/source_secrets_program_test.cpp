// Secrets of sources through the program's library, against nginx on 127.0.0.1: a desktop
// without a keyring adds and syncs a playlist whose address carries nothing and refuses the
// sources that carry a secret with the keyring's message, the form keeping what was typed;
// credentials inside playlist addresses reach the server but no file of the profile, no log
// line and no export; a profile that still keeps such addresses in clear moves them at start.

#include "app/startup/program_library.h"
#include "foundation/diagnostics/log_redactor.h"
#include "library/sources/source_sync_theme.h"
#include "models/address_credentials.h"
#include "storage/live/live_channel_db.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/stores/keychain_secret_store.h"
#include "storage/stores/library_store.h"
#include "storage/stores/sources_export.h"
#include "storage/stores/sources_export_text.h"
#include "support/child_test.h"
#include "support/dbus_session.h"
#include "support/log_capture.h"
#include "ui/screens/sources/add_source_form.h"

#include <QDirIterator>

namespace zelv::test {
namespace {

// The real keyring backend, with the keys it is asked about written down.
class AskedKeyring final : public SecretStore {
public:
    QCoro::Task<SecretRead> readEntry(QString key) override {
        asked.append(key);
        return inner.readEntry(std::move(key));
    }
    QCoro::Task<> write(QString key, QString value) override {
        asked.append(key);
        return inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override {
        asked.append(key);
        return inner.remove(std::move(key));
    }
    QStringList askedAboutSources() const { return asked.filter(u"iptv_source"_s); }
    KeychainSecretStore inner;
    QStringList asked;
};

// The address with a user and password put in front of the host.
QString withUserInfo(const QString& url, const QString& user, const QString& password) {
    QString out = url;
    return out.replace(u"http://"_s, u"http://"_s + user + u':' + password + u'@');
}

QStringList titlesOf(LibraryProvider& lib, const QString& sourceId) {
    LivePageQuery q;
    q.sourceId = sourceId;
    q.limit = 50;
    QStringList titles;
    for (const LiveListingEntry& e : runTask(lib.liveDb().pageListings(q)))
        titles.append(e.item.title() + u' ' + e.item.playUrl());
    titles.sort();
    return titles;
}

// Child side: runs only inside the private session bus the parent test starts.
class NoKeyringChild : public ProgramLibrary {
protected:
    void SetUp() override {
        if (!isChildTestRun()) GTEST_SKIP() << "runs in a child process";
        ProgramLibrary::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SecretStore::setInstance(asked);
    }
    std::shared_ptr<AskedKeyring> asked = std::make_shared<AskedKeyring>();
};

TEST_F(NoKeyringChild, AddsWhatCarriesNoSecretAndRefusesTheRest) {
    QFile second(nginx->root() + u"/second.m3u"_s);
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.write(kPlaylist);
    second.close();
    start();
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("ZELV_SECRET_BACKEND"));

    // A playlist address without credentials, through the form as the sources screen drives it.
    AddSourceForm form;
    form.setLibrary(lib.get());
    form.chooseKind(u"m3u"_s);
    form.setNameField(u"Free"_s);
    form.setPlaylistField(nginx->url(u"list.m3u"_s));
    runTask(form.saveSource());
    EXPECT_EQ(form.error(), QString());
    ASSERT_EQ(lib->sources().sources().size(), 1);
    const QString free = lib->sources().sources().first().id();
    ASSERT_TRUE(spinUntil([&] { return synced(free); }));
    EXPECT_EQ(record(free).channelCount(), 2);
    EXPECT_EQ(titlesOf(*lib, free),
              (QStringList{u"One http://a.test/live/1.ts"_s, u"Two http://a.test/live/2.ts"_s}));
    runTask(lib->sync().syncSource(free, false, u"manual"_s, false, true));
    EXPECT_TRUE(asked->askedAboutSources().isEmpty()) << asked->asked.join(u' ').toStdString();

    // Sources that carry a secret: refused with the keyring's message, nothing added, the form
    // as it was typed.
    struct Refused {
        QString kind;
        QString server;
        QString user;
        QString secret;
        QString playlist;
    };
    const QString withCredentials = withUserInfo(nginx->url(u"second.m3u"_s), u"listuser"_s, u"listpass"_s);
    for (const Refused& r : {Refused{u"xtream"_s, xtream.baseUrl(), u"alice"_s, u"s3cret"_s, {}},
                             Refused{u"m3u"_s, {}, {}, {}, withCredentials}}) {
        SCOPED_TRACE(r.kind.toStdString());
        AddSourceForm refused;
        refused.setLibrary(lib.get());
        refused.chooseKind(r.kind);
        refused.setNameField(u"Paid"_s);
        if (r.kind == u"xtream") {
            refused.setServerField(r.server);
            refused.setUserField(r.user);
            refused.setSecretField(r.secret);
        } else {
            refused.setPlaylistField(r.playlist);
        }
        runTask(refused.saveSource());
        EXPECT_TRUE(refused.error().startsWith(u"Secure storage is unavailable"_s))
            << refused.error().toStdString();
        EXPECT_EQ(refused.kind(), r.kind);
        EXPECT_EQ(refused.nameField(), u"Paid"_s);
        EXPECT_EQ(refused.serverField(), r.server);
        EXPECT_EQ(refused.userField(), r.user);
        EXPECT_EQ(refused.secretField(), r.secret);
        EXPECT_EQ(refused.playlistField(), r.playlist);
        EXPECT_EQ(lib->sources().sources().size(), 1);
    }

    // The same playlist without its credentials is added; removing it needs no keyring either.
    asked->asked.clear();
    form.chooseKind(u"m3u"_s);
    form.setNameField(u"Second"_s);
    form.setPlaylistField(nginx->url(u"second.m3u"_s));
    runTask(form.saveSource());
    EXPECT_EQ(form.error(), QString());
    ASSERT_EQ(lib->sources().sources().size(), 2);
    const QString added = lib->sources().sources().last().id();
    ASSERT_TRUE(spinUntil([&] { return synced(added); }));
    EXPECT_EQ(runTask(lib->liveDb().countChannels(added)), 2);
    runTask(lib->sources().removeSource(added));
    EXPECT_EQ(lib->sources().sources().size(), 1);
    EXPECT_TRUE(asked->askedAboutSources().isEmpty()) << asked->asked.join(u' ').toStdString();

    // A portal without a password is added, synced and, after the program starts again, loaded
    // and synced again, all without one question to the keyring.
    const IptvSource portalSource = runTask(lib->sources().addStalkerSource(
        u"00-1a-79-00-00-01"_s, u"Portal"_s, portal.url(u"/stalker_portal/c/"_s), std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return synced(portalSource.id()); }));
    EXPECT_EQ(runTask(lib->liveDb().countChannels(portalSource.id())), 2);
    runTask(lib->dispose());
    lib.reset();
    if (std::shared_ptr<PreferenceStore> prefs = PreferenceStore::currentInstance()) runTask(prefs->flush());
    start();
    ASSERT_EQ(lib->sources().sources().size(), 2);
    EXPECT_EQ(record(portalSource.id()).username(), u"00:1A:79:00:00:01"_s);
    EXPECT_EQ(runTask(lib->liveDb().countChannels(portalSource.id())), 2);
    runTask(lib->sync().syncSource(portalSource.id(), false, u"manual"_s, false, true));
    EXPECT_EQ(runTask(lib->liveDb().countChannels(portalSource.id())), 2);
    EXPECT_TRUE(asked->askedAboutSources().isEmpty()) << asked->asked.join(u' ').toStdString();
}

TEST(ProgramWithoutKeyring, AddsWhatCarriesNoSecretAndRefusesTheRest) {
    if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    DbusSession bus;
    if (!bus.isRunning()) GTEST_SKIP() << bus.skipReason().toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"ZELV_SECRET_BACKEND"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
    ChildTest child(u"NoKeyringChild.AddsWhatCarriesNoSecretAndRefusesTheRest"_s, env);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.finish(), 0) << child.output().toStdString();
    const QString output = child.outputText();
    EXPECT_TRUE(output.contains(u"[  PASSED  ] 1 test"_s)) << output.toStdString();
    EXPECT_FALSE(output.contains(u"SKIPPED"_s)) << output.toStdString();
}

class ProgramAddressSecrets : public ProgramLibrary {
protected:
    void serve() override {
        ProgramLibrary::serve();
        for (const QString& name : {u"a.m3u"_s, u"b.m3u"_s}) {
            QFile file(nginx->root() + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kPlaylist);
        }
    }

    // Every file under the profile's folders that holds one of the texts, in UTF-8 or UTF-16.
    QStringList filesHolding(const QStringList& texts) const {
        QStringList found;
        QDirIterator it(profileRoot(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QByteArray bytes = file.readAll();
            for (const QString& text : texts) {
                const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
                if (bytes.contains(text.toUtf8()) || bytes.contains(utf16))
                    found.append(path + u" holds "_s + text);
            }
        }
        return found;
    }

    void flushProfile() {
        if (lib) runTask(lib->dispose());
        lib.reset();
        if (std::shared_ptr<PreferenceStore> prefs = PreferenceStore::currentInstance())
            runTask(prefs->flush());
    }

    // Closes the preference file as a program's exit does.
    static void closePrefs(std::shared_ptr<PreferenceStore>& prefs) {
        runTask(prefs->flush());
        prefs.reset();
        PreferenceStore::setInstance(nullptr);
        SqliteConnection::waitForClosedFiles();
    }

    const QString uiUser = u"UiUser-31x"_s;
    const QString uiPass = u"UiPass-4471q"_s;
    const QString qUser = u"QpUser-58y"_s;
    const QString qPass = u"QpPass-9923z"_s;
};

TEST_F(ProgramAddressSecrets, CredentialsInAddressesReachOnlyTheServer) {
    LogCapture log;
    start();
    const QString userInfoUrl = withUserInfo(nginx->url(u"a.m3u"_s), uiUser, uiPass);
    const QString queryUrl = nginx->url(u"b.m3u"_s) + u"?username="_s + qUser + u"&password="_s + qPass;
    const IptvSource a = runTask(lib->sources().addM3uSource(u"A"_s, userInfoUrl));
    const IptvSource b = runTask(lib->sources().addM3uSource(u"B"_s, queryUrl));
    ASSERT_TRUE(spinUntil([&] { return synced(a.id()) && synced(b.id()); }));
    EXPECT_EQ(runTask(lib->liveDb().countChannels(a.id())), 2);
    EXPECT_EQ(runTask(lib->liveDb().countChannels(b.id())), 2);
    EXPECT_EQ(record(a.id()).playlistUrl(), userInfoUrl);
    EXPECT_EQ(record(b.id()).playlistUrl(), queryUrl);

    // The edit form shows the address masked; saved unchanged, the source keeps its credentials.
    AddSourceForm edit;
    edit.setLibrary(lib.get());
    ASSERT_TRUE(edit.openForEdit(a.id()));
    EXPECT_EQ(edit.playlistField(), maskAddressCredentials(userInfoUrl));
    edit.setNameField(u"A renamed"_s);
    runTask(edit.saveSource());
    EXPECT_EQ(edit.error(), QString());
    EXPECT_EQ(record(a.id()).name(), u"A renamed"_s);
    EXPECT_EQ(record(a.id()).playlistUrl(), userInfoUrl);
    ASSERT_TRUE(spinUntil([&] { return !lib->isSourceSyncActivity(a.id()); }));

    // Exports as the settings screen writes them, into the profile's documents folder.
    const QString exports = qEnvironmentVariable("XDG_DATA_HOME") + u"/zelv/exports"_s;
    ASSERT_TRUE(QDir().mkpath(exports));
    for (const SourcesSecretsMode mode : {SourcesSecretsMode::omitted, SourcesSecretsMode::encrypted}) {
        const SourcesExportDocument document =
            runTask(lib->sources().buildSourcesExport(mode, u"a passphrase"_s));
        QFile file(exports + u'/' + toName(mode) + u".json"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodeSourcesExport(document).toUtf8());
        file.close();
        // An encrypted export gives the addresses back whole; an omitted one only masked.
        const QList<IptvSource> back =
            runTask(SourcesExportDocument::materialize(document, u"a passphrase"_s));
        ASSERT_EQ(back.size(), 2);
        if (mode == SourcesSecretsMode::encrypted) {
            EXPECT_EQ(back[0].playlistUrl(), userInfoUrl);
            EXPECT_EQ(back[1].playlistUrl(), queryUrl);
        } else {
            EXPECT_EQ(back[0].playlistUrl(), maskAddressCredentials(userInfoUrl));
        }
    }
    // Importing the export without secrets over the list keeps the stored credentials.
    const SourcesExportDocument omitted =
        runTask(lib->sources().buildSourcesExport(SourcesSecretsMode::omitted));
    runTask(lib->sources().importSourcesDocument(omitted, SourcesImportMode::merge, std::nullopt));
    EXPECT_EQ(record(a.id()).playlistUrl(), userInfoUrl);
    EXPECT_EQ(record(b.id()).playlistUrl(), queryUrl);
    EXPECT_TRUE(keyring->secretEndingWith(LibraryStore::sourceAddressKey(a.id()))->contains(userInfoUrl));
    EXPECT_TRUE(keyring->secretEndingWith(LibraryStore::sourceAddressKey(b.id()))->contains(queryUrl));
    flushProfile();

    const QStringList secrets{uiUser, uiPass, qUser, qPass};
    EXPECT_EQ(filesHolding(secrets), QStringList{});
    // Every line as the log writes it (the worker's lines come back through it).
    ASSERT_FALSE(log.lines.empty());
    for (const CapturedLine& line : log.lines) {
        const QString written = LogRedactor::instance().scrub(line.tag + u": "_s + line.message);
        for (const QString& secret : secrets)
            EXPECT_FALSE(written.contains(secret)) << written.toStdString();
    }
    // The requests themselves carried the credentials, byte for byte.
    const QString basic = QString::fromLatin1((uiUser + u':' + uiPass).toUtf8().toBase64());
    const QStringList requests = nginx->accessLog();
    EXPECT_FALSE(requests.filter(u"GET /a.m3u "_s).filter(u"authorization=\"Basic "_s + basic).isEmpty())
        << requests.join(u'\n').toStdString();
    EXPECT_FALSE(
        requests.filter(u"GET /b.m3u?username="_s + qUser + u"&password="_s + qPass + u' ').isEmpty())
        << requests.join(u'\n').toStdString();
}

// The profile as the version before kept it: the address in clear in the source list and no
// secure entry. The next start moves it, rewrites the list masked and lists and syncs the same.
TEST_F(ProgramAddressSecrets, AClearAddressOfAnEarlierVersionMovesToTheKeyringAtStart) {
    start();
    const QString url = withUserInfo(nginx->url(u"a.m3u"_s), uiUser, uiPass);
    const IptvSource a = runTask(lib->sources().addM3uSource(u"A"_s, url));
    ASSERT_TRUE(spinUntil([&] { return synced(a.id()); }));
    const QStringList channels = titlesOf(*lib, a.id());
    ASSERT_EQ(channels.size(), 2);
    flushProfile();

    const QString key = LibraryStore::keyPrefixFor(u"p1"_s) + u"iptv_sources"_s;
    std::shared_ptr<PreferenceStore> prefs = runTask(PreferenceStore::instance());
    const QString masked = prefs->getString(key).value();
    ASSERT_TRUE(masked.contains(maskAddressCredentials(url))) << masked.toStdString();
    QString clear = masked;
    clear.replace(maskAddressCredentials(url), url);
    runTask(prefs->setString(key, clear));
    const QString entry = LibraryStore::keyPrefixFor(u"p1"_s) + LibraryStore::sourceAddressKey(a.id());
    runTask(keyring->inner.remove(entry));
    closePrefs(prefs);

    const qsizetype requestsBefore = nginx->accessLog().size();
    start();
    prefs = runTask(PreferenceStore::instance());
    EXPECT_EQ(record(a.id()).playlistUrl(), url);
    EXPECT_TRUE(keyring->inner.peek(entry).value_or(QString()).contains(url));
    EXPECT_FALSE(prefs->getString(key)->contains(uiPass));
    EXPECT_TRUE(prefs->getString(key)->contains(maskAddressCredentials(url)));
    EXPECT_EQ(titlesOf(*lib, a.id()), channels);
    // A sync after the move still sends the credentials.
    runTask(lib->sync().syncSource(a.id(), false, u"manual"_s, false, true));
    const QString basic = QString::fromLatin1((uiUser + u':' + uiPass).toUtf8().toBase64());
    const QStringList after = nginx->accessLog().mid(requestsBefore);
    EXPECT_FALSE(after.filter(u"GET /a.m3u "_s).filter(u"authorization=\"Basic "_s + basic).isEmpty())
        << after.join(u'\n').toStdString();
    EXPECT_EQ(titlesOf(*lib, a.id()), channels);
    // Once the program has closed its files, the clear copy is gone from them too.
    flushProfile();
    closePrefs(prefs);
    EXPECT_EQ(filesHolding({uiPass}), QStringList{});
}

} // namespace
} // namespace zelv::test
