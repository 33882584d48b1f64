// The updater in the program's own composition against a TLS nginx with the test CA: a signed
// manifest for build 2106 while 2105 runs, its signature, and a ZIP of the new program folder.
// The start-up check opens the dialog, Download fetches the package, Install swaps a copy of the
// program folder and the program leaves by its quit path. What must not count: a bad
// signature, a wrong digest, an altered remembered package, hostile ZIPs, a read-only folder.

#include "foundation/host/platform_directories.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_provider.h"
#include "services/app_services/app_update_service.h"
#include "services/app_services/linux_update_installer.h"
#include "services/app_services/stored_update_provider.h"
#include "services/app_services/update_settings.h"
#include "storage/stores/preference_store.h"
#include "support/coro_test.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/test_certificates.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// Python source that builds the package from three arguments: path, kind and version. The upper 16
// bits of external_attr carry the Unix mode, which is how a ZIP entry can be a link or carry a
// set-user-ID bit. The first three entries go into each package, and "plain" adds nothing to them.
// "many" adds 20,001 more, 20,004 in total, to pass the limit of 20,000.
const char* kZipMaker = R"(
import stat, sys, zipfile
path, kind, version = sys.argv[1:4]
with zipfile.ZipFile(path, 'w') as z:
    def add(name, data, mode):
        info = zipfile.ZipInfo(name)
        info.create_system = 3
        info.external_attr = (mode & 0xFFFF) << 16
        z.writestr(info, data)
    add('zelv', '#!/bin/sh\necho "zelv %s"\n' % version, stat.S_IFREG | 0o755)
    add('share/', '', stat.S_IFDIR | 0o755)
    add('share/marker-new', 'new\n', stat.S_IFREG | 0o4755)
    if kind == 'symlink':
        add('lib/link', '/etc/passwd', stat.S_IFLNK | 0o777)
    if kind == 'dotdot':
        add('../x', 'x', stat.S_IFREG | 0o644)
    if kind == 'many':
        for i in range(20001):
            add('many/%d' % i, '', stat.S_IFREG | 0o644)
)";

// Runs a command to its end and returns its output, with error output mixed in so that a failure
// message shows up in a failed comparison. It blocks for up to two minutes.
QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode) *exitCode = p.exitCode();
    return p.readAll();
}

// Holds what one update scenario needs: a certificate authority, an nginx with a certificate from
// it, a signing key pair and a small program folder to be replaced. The constructor prepares
// these, publish puts a package with its manifest and signature on the server, and installSettings
// points the program at them.
class UpdateServer {
public:
    UpdateServer() {
        const test::TestCertificate leaf = m_ca.issue({u"localhost"_s});
        m_nginx = std::make_unique<test::NginxServer>(QString(), leaf.certFile, leaf.keyFile);
        const QString key = m_dir.filePath(u"key.pem"_s);
        run(u"openssl"_s, {u"genpkey"_s, u"-algorithm"_s, u"ed25519"_s, u"-out"_s, key});
        const QString der = m_dir.filePath(u"pub.der"_s);
        run(u"openssl"_s, {u"pkey"_s, u"-in"_s, key, u"-pubout"_s, u"-outform"_s, u"DER"_s, u"-out"_s, der});
        QFile pub(der);
        pub.open(QIODevice::ReadOnly);
        // An Ed25519 public key in DER form is a fixed header followed by the 32 raw key bytes.
        // Taking the last 32 drops the header, and the settings get the raw key as Base64.
        m_publicKey = QString::fromLatin1(pub.readAll().right(32).toBase64());
        m_key = key;
        // A copy of a program folder: what the swap replaces.
        QDir(m_dir.path()).mkpath(u"apps/zelv"_s);
        // The old program is a script that prints its version, so running it later tells which
        // version is in place. marker-old exists only in this version and shows whether the folder
        // was replaced or merged.
        writeFile(programFolder() + u"/zelv"_s, "#!/bin/sh\necho \"zelv 0.1.0\"\n", 0755);
        writeFile(programFolder() + u"/marker-old"_s, "old\n", 0644);
    }

    QString programFolder() const { return m_dir.filePath(u"apps/zelv"_s); }
    QString appsFolder() const { return m_dir.filePath(u"apps"_s); }
    test::NginxServer& nginx() { return *m_nginx; }
    const QString& caFile() const { return m_ca.caFile(); }

    // The mode is set by a separate chmod after the file is closed, so the result does not depend
    // on the process's umask. An existing file is overwritten.
    static void writeFile(const QString& path, const QByteArray& bytes, int mode) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    }

    // The package and a manifest for it, signed (or signed over other bytes).
    void publish(const QString& kind, bool goodSignature = true, std::optional<QString> digest = std::nullopt,
                 const QString& extra = {}) {
        // The package keeps one name across calls, so publishing again replaces what the server
        // hands out under the same address.
        const QString zip = m_nginx->root() + u"/zelv-0.2.0.zip"_s;
        QFile::remove(zip);
        writeFile(m_dir.filePath(u"make_zip.py"_s), kZipMaker, 0644);
        run(u"/usr/bin/python3"_s, {m_dir.filePath(u"make_zip.py"_s), zip, kind, u"0.2.0"_s});
        QFile package(zip);
        package.open(QIODevice::ReadOnly);
        // A given digest goes into the manifest instead of the real one. The package itself stays
        // intact, so just the comparison can fail.
        const QString sha = digest.value_or(QString::fromLatin1(
            QCryptographicHash::hash(package.readAll(), QCryptographicHash::Sha256).toHex()));
        // The extra text lands in the middle of the object, so it must be empty or whole members
        // with a trailing comma, such as "force":true, in the required-update case. The three
        // values are filled in by one arg call, so a percent sign inside one of them is not taken
        // for a placeholder.
        const QByteArray manifest = QStringLiteral(R"({"versionName":"0.2.0","versionCode":2106,%3)"
                                                   R"("changelog":"Faster guide.","packages":{"linux-x64":)"
                                                   R"({"url":"%1","sha256":"%2"}}})")
                                        .arg(m_nginx->url(u"zelv-0.2.0.zip"_s), sha, extra)
                                        .toUtf8();
        const QString manifestPath = m_nginx->root() + u"/latest.json"_s;
        // One trailing space is enough for the bad case: the JSON means the same, but the
        // signature covers bytes, not meaning.
        writeFile(manifestPath, goodSignature ? manifest : manifest + ' ', 0644);
        const QString sig = m_dir.filePath(u"sig.bin"_s);
        // Ed25519 signs the message itself and not a digest made beforehand, which is what -rawin
        // asks for. The file on disk at this moment is what gets signed, so the manifest has to be
        // written first.
        run(u"openssl"_s, {u"pkeyutl"_s, u"-sign"_s, u"-rawin"_s, u"-inkey"_s, m_key, u"-in"_s, manifestPath,
                           u"-out"_s, sig});
        QFile s(sig);
        s.open(QIODevice::ReadOnly);
        // The signature is served as Base64 text with a line end, next to the manifest and under
        // its name plus ".sig".
        writeFile(m_nginx->root() + u"/latest.json.sig"_s, s.readAll().toBase64() + '\n', 0644);
        // The manifest as served: a bad signature is one over other bytes.
        if (!goodSignature) writeFile(manifestPath, manifest, 0644);
    }

    // Changes settings of the whole process, so it has to run before the session or provider that
    // should see them, and a RestoreSettings has to undo it. The running build 2105 is one below
    // the published 2106, which makes the package an update.
    void installSettings(const QString& downloadsUnder) {
        UpdateServiceSettings s;
        s.manifestUrl = m_nginx->url(u"latest.json"_s);
        s.publicKey = m_publicKey;
        s.versionName = u"0.1.0"_s;
        s.buildNumber = u"2105"_s;
        s.programFolder = programFolder();
        UpdateServiceSettings::install(s);
        // Starts from the current network settings and replaces only the CA file. Without it the
        // server's certificate, issued by the test's own authority, would not be accepted.
        NetworkSettings network = NetworkSettings::current();
        network.caFile = caFile();
        NetworkSettings::install(network);
        (void)downloadsUnder;
    }

    // Manifest and signature requests are filtered out, so an empty list means that the package
    // itself was never asked for.
    QStringList packageRequests() const { return m_nginx->accessLog().filter(u"zelv-0.2.0.zip"_s); }

private:
    // Members are destroyed in reverse order, so nginx goes before the authority and the folder
    // that holds the key and the program copy.
    QTemporaryDir m_dir;
    test::TestCertificateAuthority m_ca;
    std::unique_ptr<test::NginxServer> m_nginx;
    QString m_publicKey;
    QString m_key;
};

// Declared after the server and before the session, so it runs once the session is gone and while
// the server still exists. Taking the restart program discards a path left by an install, which
// would otherwise show up in the next test.
struct RestoreSettings {
    ~RestoreSettings() {
        UpdateServiceSettings::restoreDefaults();
        NetworkSettings::restoreDefaults();
        StoredUpdateProvider::takeRestartProgram();
    }
};

// Hidden entries are listed as well, so a leftover working folder can't escape the comparison. The
// order by name lets callers address entries by index.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(UpdateProgramScreen, ASignedUpdateIsDownloadedCheckedAndSwappedIn) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    UpdateServer server;
    const RestoreSettings restore;
    server.publish(u"plain"_s);
    server.installSettings({});

    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    QQuickItem* dialog = session.find(u"shellDialog"_s);
    // The check runs over the network after the start, so the dialog appears some time later. Both
    // the visible shell dialog and the update content inside it are awaited.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return dialog->isVisible() && session.find(u"updateDialog"_s); },
                                       60000));
    EXPECT_EQ(session.texts(u"updateTitle"_s), QStringList{u"Update available"_s});
    const QString line = session.texts(u"updateVersionLine"_s).value(0);
    // The line names both sides: the version on offer, and the running one with its build number.
    EXPECT_TRUE(line.contains(u"0.2.0"_s)) << line.toStdString();
    EXPECT_TRUE(line.contains(u"0.1.0 (2105)"_s)) << line.toStdString();
    session.screenshot(u"update-dialog-signed-offer"_s);
    EXPECT_EQ(session.window()->title(), u"ZELV 0.1.0"_s);
    EXPECT_EQ(server.packageRequests(), QStringList{}) << "nothing is fetched before the user asks";

    QQuickItem* primary = session.find(u"updatePrimary"_s);
    ASSERT_TRUE(primary->isVisible());
    session.click(primary);
    // Installed, the program leaves through its quit path.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return !session.window() || !session.window()->isVisible(); }, 120000))
        << session.state()->updates().state().errorText.toStdString();

    int code = -1;
    // Running the swapped-in script proves more than its presence: the execute bit has survived
    // unpacking and the path still leads to a working program.
    EXPECT_EQ(run(server.programFolder() + u"/zelv"_s, {u"--version"_s}, &code).trimmed(), "zelv 0.2.0");
    EXPECT_TRUE(QFileInfo::exists(server.programFolder() + u"/share/marker-new"_s));
    // The old marker must be gone, because the new folder takes the place of the old one and is
    // not unpacked over it.
    EXPECT_FALSE(QFileInfo::exists(server.programFolder() + u"/marker-old"_s));
    // Never a set-id bit from a package.
    EXPECT_EQ(QFileInfo(server.programFolder() + u"/share/marker-new"_s).permissions() &
                  QFileDevice::ExeOwner,
              QFileDevice::ExeOwner);
    // Qt's permission flags have no set-user-ID bit, so the raw mode is read. The package asks for
    // 04755, and the mask 07777 keeps the special bits visible, so 0755 proves that the bit was
    // dropped.
    struct stat st {};
    ::stat(QFile::encodeName(server.programFolder() + u"/share/marker-new"_s).constData(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // The previous version is moved aside next to the new one. "zelv" sorts before "zelv.old-", so
    // index 1 is the old folder, and its marker shows that it is complete enough to be the former
    // program.
    const QStringList apps = entriesOf(server.appsFolder());
    ASSERT_EQ(apps.size(), 2) << apps.join(u' ').toStdString();
    EXPECT_TRUE(apps[1].startsWith(u"zelv.old-"_s)) << apps.join(u' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(server.appsFolder() + u'/' + apps[1] + u"/marker-old"_s));
    // The path to restart is the same as before the update, since the new version sits where the
    // old one was.
    EXPECT_EQ(StoredUpdateProvider::takeRestartProgram(), server.programFolder() + u"/zelv"_s);
    const QStringList requests = server.packageRequests();
    ASSERT_EQ(requests.size(), 1);
    // The access log also shows how the running program names itself when it fetches the package:
    // version, build and channel.
    EXPECT_TRUE(requests[0].contains(u"\"ZELV/0.1.0+2105 (linux; stable)\""_s)) << requests[0].toStdString();

    // The next start from the new folder clears what was moved aside.
    LinuxUpdateInstaller::removeAsideFolders(server.programFolder());
    EXPECT_EQ(entriesOf(server.appsFolder()), QStringList{u"zelv"_s});
}

// What never reaches the program folder: each case starts the program against its own
// package and leaves the folder as it was.
TEST(UpdateProgramScreen, WhatIsRefusedLeavesTheInstalledVersionAlone) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    // kind picks the package's contents, digest replaces the manifest's digest, and
    // alterRemembered changes the downloaded file before it is installed.
    struct Case {
        const char* name;
        QString kind;
        bool goodSignature;
        std::optional<QString> digest;
        bool alterRemembered;
        QString error; // the start of the updater's error text
    };
    // Sixty-four hex digits have the length of a SHA-256, so the value is refused because it
    // differs and not because it is malformed.
    const QString wrongDigest = QString(64, u'a');
    const Case cases[] = {
        {"a bad signature", u"plain"_s, false, {}, false, u"Update manifest signature is invalid"_s},
        {"a wrong digest", u"plain"_s, true, wrongDigest, false, u"linuxZip package checksum mismatch"_s},
        {"an altered remembered package",
         u"plain"_s,
         true,
         {},
         true,
         u"linuxZip package checksum mismatch"_s},
        {"a link in the ZIP", u"symlink"_s, true, {}, false, u"Update package refused: an entry is a link"_s},
        {"an entry that climbs out",
         u"dotdot"_s,
         true,
         {},
         false,
         u"Update package refused: an entry climbs out"_s},
        {"20,001 entries", u"many"_s, true, {}, false, u"Update package refused: it has more than 20000"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server, folder and session, so an empty request log or an
        // unchanged folder speaks for this case alone.
        UpdateServer server;
        const RestoreSettings restore;
        server.publish(c.kind, c.goodSignature, c.digest);
        server.installSettings({});
        ScreenSession session;
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        UpdateProvider& updates = session.state()->updates();
        // The start-up check first, so that it does not overtake the steps below.
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                // Either outcome ends the wait: with a bad signature the start-up check finishes
                // in error, with the other packages it finishes with an offer.
                const UpdateStatus s = updates.state().status;
                return s == UpdateStatus::available || s == UpdateStatus::error;
            },
            60000));
        // The three steps share one try block, and the first that throws skips the rest. The case
        // fixes the error's text, not the step it comes from.
        QString failure;
        try {
            const std::optional<AppUpdateInfo> offer = test::runTask(updates.checkManually());
            ASSERT_TRUE(offer.has_value());
            test::runTask(updates.download());
            // The file is altered after the download has finished and been accepted, so only a
            // second check at install time can notice it. Eight appended bytes are enough to
            // change the digest.
            if (c.alterRemembered) {
                const QString file = *static_cast<StoredUpdateProvider&>(updates).downloadedFile();
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::Append));
                f.write("tampered");
                f.close();
            }
            test::runTask(updates.install());
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(failure.contains(c.error)) << failure.toStdString();
        // The same text has to reach both the caller, through the exception, and the dialog,
        // through the provider's state.
        EXPECT_EQ(updates.state().errorText.contains(c.error), true)
            << updates.state().errorText.toStdString();
        // A refused package stays for another try; a bad file is gone, and so is the offer's step.
        if (c.error.startsWith(u"Update package refused"_s))
            EXPECT_EQ(updates.state().status, UpdateStatus::readyToInstall);
        else
            EXPECT_EQ(updates.state().status, UpdateStatus::error);
        EXPECT_TRUE(session.window()->isVisible()) << "the program keeps running";
        int code = -1;
        EXPECT_EQ(run(server.programFolder() + u"/zelv"_s, {u"--version"_s}, &code).trimmed(), "zelv 0.1.0");
        EXPECT_EQ(entriesOf(server.appsFolder()), QStringList{u"zelv"_s}) << "no unpack folder is left";
        // Exactly the two files from the constructor remain: nothing of the package was added and
        // nothing of the old version removed.
        EXPECT_EQ(entriesOf(server.programFolder()), (QStringList{u"marker-old"_s, u"zelv"_s}));
        // A refused install must not leave a program to restart, or the exit would be treated as a
        // finished update.
        EXPECT_FALSE(StoredUpdateProvider::takeRestartProgram().has_value());
        if (!c.goodSignature) EXPECT_EQ(server.packageRequests(), QStringList{}) << "no package is asked for";
        // Just the digest failures delete the download. A package refused for its entries matches
        // its digest and is kept, so those cases are left out here.
        if (c.digest || c.alterRemembered) {
            const QString folder = PlatformDirectories::current().cacheDirectory() + u"/zelv-updates"_s;
            EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{}) << "the bad file is deleted";
        }
    }
}

TEST(UpdateProgramScreen, AFolderThatCantBeReplacedOnlyShowsTheNotes) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    UpdateServer server;
    const RestoreSettings restore;
    server.publish(u"plain"_s);
    server.installSettings({});
    ::chmod(QFile::encodeName(server.programFolder()).constData(), 0555);
    // Puts the write permission back at the end, since entries of a read-only folder can't be
    // removed and the temporary folder could not be cleared. It is declared after the server and
    // before the session, so it acts after the session has ended and before the server's folder is
    // deleted.
    const struct Writable {
        QString folder;
        ~Writable() { ::chmod(QFile::encodeName(folder).constData(), 0755); }
    } writable{server.programFolder()};

    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"updateDialog"_s) != nullptr; }, 60000));
    EXPECT_TRUE(session.texts(u"updateNotes"_s).value(0).contains(u"Faster guide."_s));
    // The button exists but is hidden, so find must return it. The notes and the way to dismiss
    // the dialog remain.
    EXPECT_FALSE(session.find(u"updatePrimary"_s)->isVisible());
    EXPECT_TRUE(session.find(u"updateLater"_s)->isVisible());
    session.screenshot(u"update-dialog-check-only"_s);
    // Hiding the button is not the only barrier: calling the download directly fails too, and the
    // server's log shows that it failed before any request.
    EXPECT_THROW(test::runTask(session.state()->updates().download()), std::exception);
    EXPECT_EQ(server.packageRequests(), QStringList{});
}

// A build without an update server or key: the check says so and the summary names it.
TEST(UpdateProgramScreen, WithoutSettingsThereIsNoUpdater) {
    // Empty settings carry neither a manifest address nor a key, and that makes the updater report
    // itself as unavailable. They are installed before the session starts, because the session
    // builds its provider from them.
    UpdateServiceSettings::install({});
    const RestoreSettings restore;
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    EXPECT_FALSE(session.state()->updates().available());
    QString failure;
    try {
        test::runTask(session.state()->updates().checkManually());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A check by hand must fail with a readable reason here. Returning no offer would look like
    // being up to date.
    EXPECT_EQ(failure, u"Updates are not available in this build"_s);
    EXPECT_TRUE(session.library()->unavailableServices().contains(u"updates"_s));
}

// The general page says under "Updates" what this build's updater checks: the server's host on
// the stable channel, the whole manifest address on the dev one, nothing without an updater.
TEST(UpdateProgramScreen, TheGeneralPageNamesWhatTheUpdaterChecks) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    // One server serves all the cases, because nothing gets installed. Nothing is published
    // either, so the start-up check finds no manifest and no update dialog covers the page.
    UpdateServer server;
    const RestoreSettings restore;
    struct Case {
        const char* name;
        bool configured;
        QString channel;
        QString language;
    };
    const Case cases[] = {
        {"stable", true, u"stable"_s, u"en"_s},
        {"stable in German", true, u"stable"_s, u"de"_s},
        {"dev", true, u"dev"_s, u"en"_s},
        {"no updater", false, u"stable"_s, u"en"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The full settings are installed anew in each round, so the dev channel or the empty
        // settings of an earlier case do not carry over.
        server.installSettings({});
        UpdateServiceSettings settings = UpdateServiceSettings::current();
        settings.channel = c.channel;
        if (!c.configured) settings = {};
        UpdateServiceSettings::install(settings);
        ScreenSession session;
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        // The language belongs to the process and not to the session, so it is set here and
        // cleared at the end of the round.
        uiLocalization().setRequestedLocale(c.language);
        session.router().go(u"/settings/general"_s);
        // The summary line has to be found even without an updater, where it exists but is hidden.
        // Waiting for the page alone could look it up too early.
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            QQuickItem* page = session.find(u"SettingsGeneralTab"_s);
            return page && page->isVisible() && session.find(u"updateSummary"_s);
        }));
        QQuickItem* line = session.find(u"updateSummary"_s);
        const QString text = line->property("text").toString();
        const QString manifest = server.nginx().url(u"latest.json"_s);
        if (!c.configured) {
            EXPECT_FALSE(line->isVisible()) << text.toStdString();
        } else if (c.channel == u"dev"_s) {
            EXPECT_TRUE(line->isVisible());
            // The dev text shows the complete manifest address, while the stable texts below show
            // the host without scheme, port or path.
            EXPECT_EQ(text, u"Dev channel \u2014 checks "_s + manifest + u" (does not affect stable)."_s);
        } else if (c.language == u"de"_s) {
            EXPECT_EQ(text, u"Sucht auf 127.0.0.1 nach neueren Linux-Builds und installiert sie direkt."_s);
        } else {
            EXPECT_TRUE(line->isVisible());
            EXPECT_EQ(text, u"Checks 127.0.0.1 for newer Linux builds and applies them in place."_s);
            // Scrolled to the line for the picture.
            for (QQuickItem* p = line->parentItem(); p; p = p->parentItem())
                if (p->inherits("QQuickFlickable")) {
                    p->setProperty(
                        "contentY",
                        line->mapToItem(p->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y() -
                            80);
                    break;
                }
            session.settle();
            session.screenshot(u"settings-general-update-summary-desktop"_s);
        }
        uiLocalization().setRequestedLocale({});
    }
}

// The decisions of a check, against the same server: one provider per case, with its own
// stored preferences.
TEST(UpdateChecks, WhatACheckOffers) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    UpdateServer server;
    const RestoreSettings restore;
    // Installed once as a base. Each case copies these settings, changes its copy and passes it
    // straight to its provider, so the shared ones stay as they are.
    server.installSettings({});
    struct Case {
        const char* name;
        QString extra;       // more manifest fields
        bool removeManifest; // the server answers 404
        QString running;     // the running build number
        std::optional<int64_t> skipped;
        bool manual;
        bool remembered; // a finished download of this version is remembered
        bool upperCaseDigest;
        std::optional<UpdateStatus> status; // none: the check throws
    };
    // Build 2106 is not offered to build 106 although the number is larger, so a plain
    // greater-than would fail that row. A skipped version stays hidden from the ordinary check,
    // but asking by hand or a manifest with "force" brings it back. A remembered package skips the
    // offer and goes straight to readyToInstall.
    const Case cases[] = {
        {"no manifest", {}, true, u"2105"_s, {}, false, false, false, UpdateStatus::upToDate},
        {"2106 is newer than 2105", {}, false, u"2105"_s, {}, false, false, false, UpdateStatus::available},
        {"2106 is not newer than 106", {}, false, u"106"_s, {}, false, false, false, UpdateStatus::upToDate},
        {"a skipped version", {}, false, u"2105"_s, 2106, false, false, false, UpdateStatus::upToDate},
        {"a skipped version asked by hand",
         {},
         false,
         u"2105"_s,
         2106,
         true,
         false,
         false,
         UpdateStatus::available},
        {"a skipped version that is required", u"\"force\":true,"_s, false, u"2105"_s, 2106, false, false,
         false, UpdateStatus::available},
        {"a remembered package", {}, false, u"2105"_s, {}, false, true, false, UpdateStatus::readyToInstall},
        {"an upper-case digest", {}, false, u"2105"_s, {}, false, false, true, UpdateStatus::available},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir downloads;
        std::optional<QString> digest;
        if (c.upperCaseDigest) {
            // The first publish only creates a ZIP to hash. The second one, below, rebuilds it,
            // and the digest still fits because the script's entries carry zipfile's fixed default
            // time stamp and not the current time, so both files have the same bytes.
            server.publish(u"plain"_s);
            QFile zip(server.nginx().root() + u"/zelv-0.2.0.zip"_s);
            zip.open(QIODevice::ReadOnly);
            digest = QString::fromLatin1(
                         QCryptographicHash::hash(zip.readAll(), QCryptographicHash::Sha256).toHex())
                         .toUpper();
        }
        server.publish(u"plain"_s, true, digest, c.extra);
        // Only the manifest goes, its signature stays. The resulting 404 has to count as having
        // nothing new and not as an error.
        if (c.removeManifest) QFile::remove(server.nginx().root() + u"/latest.json"_s);
        UpdateServiceSettings settings = UpdateServiceSettings::current();
        settings.buildNumber = c.running;
        // The store lives in memory and is shared with the provider, so the test can plant values
        // before the check and read afterwards what the provider wrote.
        auto prefs = std::make_shared<MemoryPreferenceStore>();
        if (c.skipped)
            test::runTask(prefs->setString(AppUpdateService::kSkippedKey, QString::number(*c.skipped)));
        // A remembered download consists of a file, its path and its version code. The file is a
        // copy of the served package, so it also matches the manifest's digest.
        if (c.remembered) {
            const QString file = downloads.filePath(u"zelv-2106.zip"_s);
            QFile::copy(server.nginx().root() + u"/zelv-0.2.0.zip"_s, file);
            test::runTask(prefs->setString(AppUpdateService::kPackagePathKey, file));
            test::runTask(prefs->setString(AppUpdateService::kPackageCodeKey, u"2106"_s));
        }
        StoredUpdateProvider updates(settings, {.prefs = prefs, .downloadFolder = downloads.path()});
        try {
            if (c.manual)
                test::runTask(updates.checkManually());
            else
                test::runTask(updates.check(true));
        } catch (const std::exception& e) {
            // An exception is recorded as a failure without leaving the test, so the status and
            // its error text are still reported for the case.
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(updates.state().status, *c.status) << updates.state().errorText.toStdString();
        EXPECT_EQ(updates.state().errorText, QString());
        // An offer is followed through to the download. That is where the upper-case digest
        // matters: Qt's toHex gives lower-case digits, so the comparison has to ignore case.
        if (c.status == UpdateStatus::available) {
            test::runTask(updates.download());
            EXPECT_EQ(updates.state().status, UpdateStatus::readyToInstall)
                << updates.state().errorText.toStdString();
            // The file is named after the version code and not after the name on the server:
            // zelv-0.2.0.zip is stored as zelv-2106.zip.
            EXPECT_EQ(updates.downloadedFile(), downloads.filePath(u"zelv-2106.zip"_s));
            EXPECT_EQ(prefs->getString(AppUpdateService::kPackageCodeKey), u"2106"_s);
        }
        // The time of the check is stored for every row, including the one whose manifest is
        // missing.
        EXPECT_TRUE(prefs->getString(AppUpdateService::kLastCheckKey).has_value()) << "a check that decided";
        // Disposed of while its download folder still exists, as that folder is deleted at the end
        // of the round.
        updates.dispose();
    }
}

// How the running build is named and announced, before and after its package information loads.
TEST(UpdateChecks, TheRunningBuildsLabelAndUserAgent) {
    struct Case {
        QString channel;
        QString build;
        QString label;
        QString agent;
    };
    // The label adds the channel only for dev, while the user agent names it in each case, in its
    // normalised form: " Development " becomes dev and "main" becomes stable. A blank build number
    // drops its parentheses from the label and its plus sign from the agent.
    const Case cases[] = {
        {u"stable"_s, u"2105"_s, u"0.1.0 (2105)"_s, u"ZELV/0.1.0+2105 (linux; stable)"_s},
        {u" Development "_s, u"2105"_s, u"0.1.0 (2105) \u00b7 dev"_s, u"ZELV/0.1.0+2105 (linux; dev)"_s},
        {u"main"_s, u" "_s, u"0.1.0"_s, u"ZELV/0.1.0 (linux; stable)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel.toStdString());
        UpdateServiceSettings settings;
        settings.versionName = u"0.1.0"_s;
        settings.buildNumber = c.build;
        settings.channel = c.channel;
        StoredUpdateProvider updates(settings, {.prefs = std::make_shared<MemoryPreferenceStore>()});
        // Before loading, the label is a single ellipsis, whatever the settings say, so the order
        // of this line and the next call matters.
        EXPECT_EQ(updates.state().currentLabel, u"\u2026"_s) << "until the package information is loaded";
        test::runTask(updates.loadPackageInfo());
        EXPECT_EQ(updates.state().currentLabel, c.label);
        EXPECT_EQ(updates.service().userAgent(), c.agent);
        updates.dispose();
    }
}
