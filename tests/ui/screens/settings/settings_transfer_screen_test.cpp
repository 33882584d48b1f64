// The profiles page's sources export and import through the program's own window: a file without
// secrets holds no password; an encrypted one brings them to another install only with the right
// passphrase; a merge without secrets keeps stored passwords; a replace drops the other sources
// and their secrets.

#include "library/core/library_provider.h"
#include "library/profiles/profile_provider.h"
#include "library/sources/sources_theme.h"
#include "storage/stores/library_store.h"
#include "storage/stores/secret_store.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"

#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// The mask covers the read and write bits of group and others, not the execute bits. A test ANDs
// it with a file's permissions and expects nothing left: owner read and write alone give an empty
// set, while a file that others can read leaves ReadOther and fails.
constexpr QFile::Permissions kOthers =
    QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;

// A file that cannot be opened gives the same empty array as an empty file. A check that some text
// is absent would pass on that, so the tests also check for text that must be present.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file dialog opens; the path goes to the section as the dialog's accepted handler hands
// it over (Qt's own file list is not driven from here).
bool chooseFile(ScreenSession& session, const QString& dialogName, const QString& path) {
    // Both pointers are set inside the polling lambda and used after it. The section is looked up
    // afresh on each poll, so the dialog found last belongs to the section that was visible at
    // that moment.
    QObject* dialog = nullptr;
    QQuickItem* section = nullptr;
    if (!ScreenSession::waitFor([&] {
            section = visibleItem(session, u"sourcesTransferSection"_s);
            dialog = section ? section->findChild<QObject*>(dialogName) : nullptr;
            return dialog && dialog->property("visible").toBool();
        }))
        return false;
    // Only the export dialog's name selects exportChosen; every other name goes to importChosen.
    const char* handler = dialogName == u"sourcesExportFile"_s ? "exportChosen" : "importChosen";
    const bool handed =
        QMetaObject::invokeMethod(section, handler, Q_ARG(QVariant, QVariant(QUrl::fromLocalFile(path))));
    // The result tells only that the handler was invoked, not that the export or import worked.
    // Callers learn that from the snackbar they wait for next.
    QMetaObject::invokeMethod(dialog, "close");
    return handed;
}

// The whole text must match, so a message with another count, such as 1 instead of 2, does not end
// the wait. It gives up after 30000 ms, and callers then print the text that is showing.
bool waitSnackbar(const QString& text) {
    return ScreenSession::waitFor([&] { return snackbar() == text; }, 30000);
}

// With another kind of store the result is a marker text, not an empty optional. It equals none of
// the test passwords, so a comparison fails with a readable value, and a wait for a secret to
// disappear cannot succeed by mistake.
std::optional<QString> storedPassword(const QString& sourceId) {
    auto memory = std::dynamic_pointer_cast<MemorySecretStore>(SecretStore::instance());
    if (!memory) return u"<not the memory store>"_s;
    // The default profile's keys carry no profile prefix.
    return memory->peek(LibraryStore::sourcePasswordKey(sourceId));
}

// The first source with that name wins, and a missing one gives null. Callers use the pointer at
// once and copy the id out of it, because later imports change the list.
const IptvSource* sourceNamed(LibraryProvider* library, const QString& name) {
    for (const IptvSource& s : library->sources().sources())
        if (s.name() == name) return &s;
    return nullptr;
}

// The names keep the list's order and its duplicates, so one comparison checks order, count and
// content. A merge that added Panel a second time would show up as a third entry.
QStringList sourceNames(LibraryProvider* library) {
    QStringList out;
    for (const IptvSource& s : library->sources().sources())
        out.append(s.name());
    return out;
}

// Returns only when the task has ended. Since exceptions are swallowed here, callers check
// afterwards that the source is in the list before they rely on it.
void addXtream(LibraryProvider* library, const FakeXtreamServer& server, const QString& name,
               const QString& user, const QString& password) {
    try {
        runTask(library->sources().addXtreamSource(server.baseUrl(), std::nullopt, name, user, password));
    } catch (...) {
        // The first sync against the small fake may fail; the source is stored all the same.
    }
}

void serveChannels(FakeXtreamServer& server) {
    // One category and two live streams, tied together by category_id 1. The sync checks wait for
    // a channel count of 2, so a change to the number of streams here must be carried over to
    // them.
    server.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
    server.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1"},
                              {"stream_id":102,"name":"News Two","category_id":"1"}])");
    // Films and series are answered with valid empty arrays, so they add nothing to what is
    // synced.
    server.setVodCategories("[]");
    server.setVodStreams("[]");
    server.setSeriesCategories("[]");
    server.setSeries("[]");
}

} // namespace

TEST(SettingsTransfer, ExportsHoldSecretsOnlyEncryptedAndImportsKeepOrDropThemAsChosen) {
    FakeXtreamServer panel;
    panel.setAccount("ann", "Ann-s3cret!");
    serveChannels(panel);
    FakeXtreamServer backup;
    backup.setAccount("bob", "Bob-s3cret?");
    serveChannels(backup);
    // Declared outside the first session's block, because the second session imports the files
    // that the first one exported. The directory is removed when the test ends.
    QTemporaryDir files;
    const QString omittedFile = files.filePath(u"omitted.json"_s);
    const QString encryptedFile = files.filePath(u"encrypted.json"_s);
    const QString notAnExport = files.filePath(u"notes.json"_s);
    {
        // A file that already holds something is replaced whole.
        QFile old(encryptedFile);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("{\"old\": true, \"padding\": \"" + QByteArray(4000, 'x') + "\"}");
        // Others may read the old file, so the later permission check shows that an export also
        // tightens a file that already exists, not just one it creates.
        old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    }
    {
        QFile notes(notAnExport);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        // This is well-formed JSON with a sources array, so the refusal cannot come from a syntax
        // error. Its kind differs from the zelv-sources that an export carries.
        notes.write(R"({"kind": "something-else", "sources": []})");
    }

    {
        // This session ends with the block, before the second one starts. What passes between the
        // two is the files on disk.
        ScreenSession session;
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        session.router().go(u"/settings/profiles"_s);
        ASSERT_TRUE(waitVisible(session, u"sourcesExport"_s));
        EXPECT_FALSE(visibleItem(session, u"sourcesExport"_s)->isEnabled())
            << "no sources, nothing to export";
        EXPECT_TRUE(visibleItem(session, u"sourcesImport"_s)->isEnabled());
        EXPECT_TRUE(visibleItem(session, u"sourcesPairQr"_s)->isEnabled()) << "this device's pairing page";

        LibraryProvider* library = session.library();
        // The sources are added through the library while the page is already open, so the export
        // row has to follow the change by itself. That is why its enabled state is waited for
        // below.
        addXtream(library, panel, u"Panel"_s, u"ann"_s, u"Ann-s3cret!"_s);
        addXtream(library, backup, u"Backup"_s, u"bob"_s, u"Bob-s3cret?"_s);
        ASSERT_EQ(sourceNames(library), (QStringList{u"Panel"_s, u"Backup"_s}));
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return visibleItem(session, u"sourcesExport"_s)->isEnabled(); }));
        EXPECT_EQ(visibleItem(session, u"sourcesExport"_s)->property("subtitle").toString(),
                  u"2 IPTV sources"_s);
        session.screenshot(u"settings-profiles-transfer-desktop"_s);

        // Secrets left out.
        ASSERT_TRUE(clickVisible(session, u"sourcesExport"_s));
        ASSERT_TRUE(waitVisible(session, u"settingsChoiceSheet"_s));
        session.settle();
        session.screenshot(u"settings-export-secrets-sheet-desktop"_s);
        ASSERT_TRUE(clickVisible(session, u"choice_omitted"_s));
        ASSERT_TRUE(chooseFile(session, u"sourcesExportFile"_s, omittedFile));
        ASSERT_TRUE(waitSnackbar(u"Sources exported"_s)) << snackbar().toStdString();
        // The file is read only after the snackbar has reported the export as done, as an earlier
        // read could find it absent or incomplete.
        const QByteArray omitted = readAll(omittedFile);
        // The match includes the space after the colon. Compact JSON with the same data would fail
        // here.
        EXPECT_TRUE(omitted.contains("\"kind\": \"zelv-sources\"")) << omitted.left(200).toStdString();
        EXPECT_TRUE(omitted.contains("\"secretsMode\": \"omitted\""));
        EXPECT_TRUE(omitted.contains("Panel") && omitted.contains("Backup"));
        // Both passwords contain s3cret, so one search covers both sources.
        EXPECT_FALSE(omitted.contains("s3cret"));
        EXPECT_FALSE(omitted.contains("\"password\""));
        EXPECT_EQ(QFile::permissions(omittedFile) & kOthers, QFile::Permissions()) << "private to its owner";

        // Plain text, then Cancel in the warning: nothing is written.
        ASSERT_TRUE(clickVisible(session, u"sourcesExport"_s));
        ASSERT_TRUE(clickVisible(session, u"choice_plaintext"_s));
        ASSERT_TRUE(waitVisible(session, u"plaintextWarning"_s));
        session.settle();
        session.screenshot(u"settings-export-plaintext-warning-desktop"_s);
        ASSERT_TRUE(clickVisible(session, u"plaintextCancel"_s));
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return visibleItem(session, u"plaintextWarning"_s) == nullptr; }));
        session.settle();
        // The dialog object is a child of the section whether or not it is shown, so finding it
        // proves nothing. Its visible property tells whether cancelling still led on to choosing a
        // file.
        QObject* exportDialog =
            visibleItem(session, u"sourcesTransferSection"_s)->findChild<QObject*>(u"sourcesExportFile"_s);
        ASSERT_NE(exportDialog, nullptr);
        EXPECT_FALSE(exportDialog->property("visible").toBool());

        // Encrypted: a confirmation that differs keeps the dialog open; a blank one cannot be saved.
        ASSERT_TRUE(clickVisible(session, u"sourcesExport"_s));
        ASSERT_TRUE(clickVisible(session, u"choice_encrypted"_s));
        ASSERT_TRUE(waitVisible(session, u"passphraseDialog"_s));
        ASSERT_TRUE(typeInto(session, u"passphraseField"_s, u"   "_s));
        ASSERT_TRUE(clickVisible(session, u"passphraseSave"_s));
        // A refused blank passphrase is expected to change nothing, so there is no new state to
        // wait for. The window is left to settle first, and then the dialog must still be there.
        session.settle();
        EXPECT_NE(visibleItem(session, u"passphraseDialog"_s), nullptr) << "a blank passphrase is not saved";
        // Shorter than 8 characters (spaces around do not count): told, and the dialog stays.
        ASSERT_TRUE(typeInto(session, u"passphraseField"_s, u" tide 7 "_s));
        ASSERT_TRUE(typeInto(session, u"passphraseConfirmField"_s, u" tide 7 "_s));
        ASSERT_TRUE(clickVisible(session, u"passphraseSave"_s));
        ASSERT_TRUE(waitSnackbar(u"Use at least 8 characters"_s)) << snackbar().toStdString();
        EXPECT_NE(visibleItem(session, u"passphraseDialog"_s), nullptr);
        // Both texts have 11 characters and so pass the length rule. They differ only in the last
        // digit, which leaves the mismatch as the one reason to refuse.
        ASSERT_TRUE(typeInto(session, u"passphraseField"_s, u"tide pool 7"_s));
        ASSERT_TRUE(typeInto(session, u"passphraseConfirmField"_s, u"tide pool 8"_s));
        ASSERT_TRUE(clickVisible(session, u"passphraseSave"_s));
        ASSERT_TRUE(waitSnackbar(u"Passphrases do not match"_s)) << snackbar().toStdString();
        EXPECT_NE(visibleItem(session, u"passphraseDialog"_s), nullptr);
        session.screenshot(u"settings-export-passphrase-desktop"_s);
        // Only the confirmation is typed again, so the first field must have kept its text through
        // the refused attempt. The import further down, which opens the file with tide pool 7,
        // confirms which passphrase was used.
        ASSERT_TRUE(typeInto(session, u"passphraseConfirmField"_s, u"tide pool 7"_s));
        ASSERT_TRUE(clickVisible(session, u"passphraseSave"_s));
        ASSERT_TRUE(chooseFile(session, u"sourcesExportFile"_s, encryptedFile));
        ASSERT_TRUE(waitSnackbar(u"Sources exported"_s)) << snackbar().toStdString();
        const QByteArray encrypted = readAll(encryptedFile);
        EXPECT_TRUE(encrypted.contains("\"secretsMode\": \"encrypted\""))
            << encrypted.left(200).toStdString();
        EXPECT_TRUE(encrypted.contains("\"ciphertext\""));
        EXPECT_FALSE(encrypted.contains("s3cret"));
        EXPECT_FALSE(encrypted.contains("\"old\"")) << "the file's old content is replaced";
        EXPECT_EQ(QFile::permissions(encryptedFile) & kOthers, QFile::Permissions())
            << "private to its owner";
    }

    // Another install: its own home and secrets.
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    // This pointer serves up to the restart at the end of the test; after it the library is
    // fetched from the session again.
    LibraryProvider* library = session.library();
    session.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(waitVisible(session, u"sourcesImport"_s));

    // A file that is not an export changes nothing.
    ASSERT_TRUE(clickVisible(session, u"sourcesImport"_s));
    ASSERT_TRUE(chooseFile(session, u"sourcesImportFile"_s, notAnExport));
    ASSERT_TRUE(waitSnackbar(u"That file isn’t a ZELV sources export"_s)) << snackbar().toStdString();
    EXPECT_TRUE(library->sources().sources().isEmpty());

    // The encrypted file: a wrong passphrase changes nothing, the right one brings the passwords.
    ASSERT_TRUE(clickVisible(session, u"sourcesImport"_s));
    ASSERT_TRUE(chooseFile(session, u"sourcesImportFile"_s, encryptedFile));
    ASSERT_TRUE(waitVisible(session, u"settingsChoiceSheet"_s));
    session.settle();
    session.screenshot(u"settings-import-mode-sheet-desktop"_s);
    ASSERT_TRUE(clickVisible(session, u"choice_merge"_s));
    ASSERT_TRUE(waitVisible(session, u"passphraseDialog"_s));
    EXPECT_EQ(visibleItem(session, u"passphraseConfirmField"_s), nullptr) << "no confirmation on import";
    // The wrong passphrase differs from the right one in a single digit, and it is long enough to
    // meet the export's length rule.
    ASSERT_TRUE(typeInto(session, u"passphraseField"_s, u"tide pool 8"_s));
    ASSERT_TRUE(clickVisible(session, u"passphraseSave"_s));
    ASSERT_TRUE(waitSnackbar(u"Wrong passphrase"_s)) << snackbar().toStdString();
    EXPECT_TRUE(library->sources().sources().isEmpty());

    // The second attempt goes through the whole path again: file, mode, then passphrase.
    ASSERT_TRUE(clickVisible(session, u"sourcesImport"_s));
    ASSERT_TRUE(chooseFile(session, u"sourcesImportFile"_s, encryptedFile));
    ASSERT_TRUE(clickVisible(session, u"choice_merge"_s));
    ASSERT_TRUE(typeInto(session, u"passphraseField"_s, u"tide pool 7"_s));
    ASSERT_TRUE(clickVisible(session, u"passphraseSave"_s));
    ASSERT_TRUE(waitSnackbar(u"Imported 2 sources"_s)) << snackbar().toStdString();
    ASSERT_EQ(sourceNames(library), (QStringList{u"Panel"_s, u"Backup"_s}));
    // The ids are copied, because the steps below look up passwords by them after further imports
    // have changed the list.
    const QString panelId = sourceNamed(library, u"Panel"_s)->id();
    const QString backupId = sourceNamed(library, u"Backup"_s)->id();
    EXPECT_EQ(storedPassword(panelId), u"Ann-s3cret!"_s);
    EXPECT_EQ(storedPassword(backupId), u"Bob-s3cret?"_s);
    // The imported sources sync with those passwords.
    EXPECT_TRUE(ScreenSession::waitFor(
        [&] {
            // The source is looked up again on each poll instead of being held, as the list may
            // change while the sync runs. The null check comes before the count is read.
            const IptvSource* s = sourceNamed(library, u"Panel"_s);
            return s && s->channelCount() == 2;
        },
        60000));

    // A merge of the file without secrets keeps the stored passwords.
    ASSERT_TRUE(clickVisible(session, u"sourcesImport"_s));
    // This file has no secrets, so after the mode is chosen the import ends without a passphrase
    // step.
    ASSERT_TRUE(chooseFile(session, u"sourcesImportFile"_s, omittedFile));
    ASSERT_TRUE(clickVisible(session, u"choice_merge"_s));
    ASSERT_TRUE(waitSnackbar(u"Imported 2 sources"_s)) << snackbar().toStdString();
    // Two names and not four: the merge matched the sources already there instead of adding them
    // again.
    EXPECT_EQ(sourceNames(library), (QStringList{u"Panel"_s, u"Backup"_s}));
    EXPECT_EQ(storedPassword(panelId), u"Ann-s3cret!"_s);
    EXPECT_EQ(storedPassword(backupId), u"Bob-s3cret?"_s);

    // A replace drops a source the file does not hold, and its secret.
    FakeXtreamServer extra;
    extra.setAccount("cy", "Cy-s3cret#");
    serveChannels(extra);
    addXtream(library, extra, u"Extra"_s, u"cy"_s, u"Cy-s3cret#"_s);
    ASSERT_NE(sourceNamed(library, u"Extra"_s), nullptr);
    // The id must be taken now, since after the replace the source can no longer be found by name.
    const QString extraId = sourceNamed(library, u"Extra"_s)->id();
    // This shows that the secret was stored to begin with. Without it, the check that it is gone
    // would prove nothing.
    EXPECT_EQ(storedPassword(extraId), u"Cy-s3cret#"_s);
    ASSERT_TRUE(clickVisible(session, u"sourcesImport"_s));
    ASSERT_TRUE(chooseFile(session, u"sourcesImportFile"_s, omittedFile));
    ASSERT_TRUE(clickVisible(session, u"choice_replace"_s));
    ASSERT_TRUE(waitSnackbar(u"Imported 2 sources"_s)) << snackbar().toStdString();
    EXPECT_EQ(sourceNames(library), (QStringList{u"Panel"_s, u"Backup"_s}));
    // Polled instead of checked once, so the secret may be removed a little after the snackbar
    // appears.
    EXPECT_TRUE(ScreenSession::waitFor([&] { return !storedPassword(extraId).has_value(); }));
    // Panel is in the file as well as in the library, so its password outlives the replace even
    // though the file carries none.
    EXPECT_EQ(storedPassword(panelId), u"Ann-s3cret!"_s);

    // Kept for the next start.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    // The library is fetched from the session on each poll, because the pointer taken before the
    // restart must not be used any more. Waiting for the size first gives the stored list time to
    // load before the names are compared.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->sources().sources().size() == 2; }));
    EXPECT_EQ(sourceNames(session.library()), (QStringList{u"Panel"_s, u"Backup"_s}));
}

// One device, two profiles: the first profile's encrypted export, imported into a second
// profile, answers a wrong passphrase with nothing changed, then brings the password under the
// second profile's own key and syncs; the first profile keeps its source and secret.
TEST(SettingsTransfer, AnEncryptedExportImportsIntoASecondProfileOnTheSameDevice) {
    FakeXtreamServer panel;
    panel.setAccount("ann", "Ann-s3cret!");
    serveChannels(panel);
    QTemporaryDir files;
    const QString file = files.filePath(u"sources.json"_s);

    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addXtream(session.library(), panel, u"Panel"_s, u"ann"_s, u"Ann-s3cret!"_s);
    ASSERT_NE(sourceNamed(session.library(), u"Panel"_s), nullptr);
    // Kept until the end, where the first profile must still list its source under this same id.
    const QString firstId = sourceNamed(session.library(), u"Panel"_s)->id();
    session.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(waitVisible(session, u"sourcesExport"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"sourcesExport"_s)->isEnabled(); }));
    ASSERT_TRUE(clickVisible(session, u"sourcesExport"_s));
    ASSERT_TRUE(clickVisible(session, u"choice_encrypted"_s));
    ASSERT_TRUE(waitVisible(session, u"passphraseDialog"_s));
    ASSERT_TRUE(typeInto(session, u"passphraseField"_s, u"harbour 12"_s));
    ASSERT_TRUE(typeInto(session, u"passphraseConfirmField"_s, u"harbour 12"_s));
    ASSERT_TRUE(clickVisible(session, u"passphraseSave"_s));
    ASSERT_TRUE(chooseFile(session, u"sourcesExportFile"_s, file));
    ASSERT_TRUE(waitSnackbar(u"Sources exported"_s)) << snackbar().toStdString();

    // The second profile starts empty.
    ProfileProvider& profiles = session.state()->profiles();
    const std::optional<Profile> kids = runTask(profiles.createProfile(u"Kids"_s));
    ASSERT_TRUE(kids.has_value());
    runTask(session.state()->switchProfile(*kids));
    // Both the active profile id and the library's own profile id must have changed, since one
    // alone could still belong to the old profile's state. The null check allows for a moment
    // without a library.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return profiles.activeProfileId() == kids->id() && session.library() &&
               session.library()->profileId() == kids->id();
    }));
    // Taken only after the switch, so it is the second profile's library. It is not used again
    // once the test switches back.
    LibraryProvider* library = session.library();
    EXPECT_TRUE(library->sources().sources().isEmpty());
    // A new profile starts on the welcome screen; this one has seen it.
    runTask(library->completeOnboarding());
    session.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(waitVisible(session, u"sourcesImport"_s));

    ASSERT_TRUE(clickVisible(session, u"sourcesImport"_s));
    ASSERT_TRUE(chooseFile(session, u"sourcesImportFile"_s, file));
    ASSERT_TRUE(clickVisible(session, u"choice_merge"_s));
    // The digits of harbour 12 are swapped, so length and characters are the same and only the
    // order is wrong.
    ASSERT_TRUE(typeInto(session, u"passphraseField"_s, u"harbour 21"_s));
    ASSERT_TRUE(clickVisible(session, u"passphraseSave"_s));
    ASSERT_TRUE(waitSnackbar(u"Wrong passphrase"_s)) << snackbar().toStdString();
    EXPECT_TRUE(library->sources().sources().isEmpty());

    ASSERT_TRUE(clickVisible(session, u"sourcesImport"_s));
    ASSERT_TRUE(chooseFile(session, u"sourcesImportFile"_s, file));
    ASSERT_TRUE(clickVisible(session, u"choice_merge"_s));
    ASSERT_TRUE(typeInto(session, u"passphraseField"_s, u"harbour 12"_s));
    ASSERT_TRUE(clickVisible(session, u"passphraseSave"_s));
    ASSERT_TRUE(waitSnackbar(u"Imported 1 sources"_s)) << snackbar().toStdString();
    ASSERT_EQ(sourceNames(library), QStringList{u"Panel"_s});
    // The id is read from this profile's own list; the test does not assume that it equals the
    // first profile's id.
    const QString kidsSourceId = sourceNamed(library, u"Panel"_s)->id();
    // The storedPassword helper builds a key without a profile prefix and so would look in the
    // first profile. Here the store is asked directly, with the second profile's prefix placed
    // before the source's key.
    auto memory = std::dynamic_pointer_cast<MemorySecretStore>(SecretStore::instance());
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(
        memory->peek(LibraryStore::keyPrefixFor(kids->id()) + LibraryStore::sourcePasswordKey(kidsSourceId)),
        u"Ann-s3cret!"_s);
    EXPECT_TRUE(ScreenSession::waitFor(
        [&] {
            const IptvSource* s = sourceNamed(library, u"Panel"_s);
            return s && s->channelCount() == 2;
        },
        60000));

    // The first profile is as it was.
    runTask(session.state()->switchProfile(profiles.profiles().first()));
    // The first entry in the profile list is expected to be the one with the id default. Its
    // library must be back with its one source before the id and the password are compared.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return session.library() && session.library()->profileId() == u"default"_s &&
               session.library()->sources().sources().size() == 1;
    }));
    EXPECT_EQ(session.library()->sources().sources().first().id(), firstId);
    // The key without a prefix still gives the password, so the import into the second profile
    // neither moved nor removed it.
    EXPECT_EQ(storedPassword(firstId), u"Ann-s3cret!"_s);
}
