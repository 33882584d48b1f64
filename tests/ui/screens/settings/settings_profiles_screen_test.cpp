// The profiles page and the profile gate through the program's own window: a PIN set on the
// profiles page covers the next start with the gate until the right PIN; with two profiles the
// gate asks who is watching. Wrong profile PINs are throttled like parental ones. A photo picked
// for a profile is kept scaled and shows on its tile; the sync section offers its targets.

#include "library/core/library_provider.h"
#include "library/profiles/profile_provider.h"
#include "services/app_services/pin_attempt_throttle.h"
#include "storage/stores/profile_avatar_store.h"
#include "storage/stores/sync_settings_store.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "ui/widgets/app_messenger.h"

#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::clickVisible;
using test::scrollIntoView;
using test::snackbar;
using test::typeInto;

namespace {

// The photo picker opens; the file goes to the page as the picker's accepted handler hands it
// over (Qt's own file list is not driven from here).
bool pickPhoto(ScreenSession& session, const QString& path) {
    QObject* picker = nullptr;
    QQuickItem* tab = nullptr;
    if (!ScreenSession::waitFor([&] {
            tab = visibleItem(session, u"SettingsProfilesTab"_s);
            picker = tab ? tab->findChild<QObject*>(u"profilePhotoPicker"_s) : nullptr;
            return picker && picker->property("visible").toBool();
        }))
        return false;
    const QVariant profileId = picker->property("profileId");
    QMetaObject::invokeMethod(picker, "close");
    return QMetaObject::invokeMethod(tab, "photoChosen", Q_ARG(QVariant, profileId),
                                     Q_ARG(QVariant, QVariant(QUrl::fromLocalFile(path))));
}

bool openMenuAction(ScreenSession& session, const QString& action) {
    if (!clickVisible(session, u"profileMenu_default"_s) || !waitVisible(session, u"profileMenu"_s))
        return false;
    return clickVisible(session, action);
}

// Whether the default profile's tile shows its photo (or its initial), once it settles.
bool showsPhoto(ScreenSession& session, bool photo = true) {
    return ScreenSession::waitFor([&] {
        QQuickItem* avatar = visibleItem(session, u"profileAvatar_default"_s);
        return avatar && avatar->property("showsPhoto").toBool() == photo;
    });
}

std::optional<QString> avatarToken(ScreenSession& session) {
    for (const Profile& p : session.state()->profiles().profiles())
        if (p.id() == u"default"_s) return p.avatarToken();
    return u"<no default profile>"_s;
}

} // namespace

TEST(SettingsProfiles, AProfilePinGatesTheNextStartAndTwoProfilesAskWhoIsWatching) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    EXPECT_EQ(visibleItem(session, u"profileGateCard"_s), nullptr);

    session.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsProfilesTab"_s));
    EXPECT_EQ(session.texts(u"profileTileName"_s), QStringList{u"Me"_s});
    session.screenshot(u"settings-profiles-desktop"_s);

    // "default" has no Delete; the active profile gets "Set PIN".
    ASSERT_TRUE(clickVisible(session, u"profileMenu_default"_s));
    ASSERT_TRUE(waitVisible(session, u"profileMenu"_s));
    EXPECT_EQ(visibleItem(session, u"profileAction_delete"_s), nullptr);
    ASSERT_TRUE(clickVisible(session, u"profileAction_pin"_s));
    ASSERT_TRUE(waitVisible(session, u"pinDialog"_s));
    EXPECT_EQ(visibleItem(session, u"pinCurrentInput"_s), nullptr);
    // Empty and empty match, so the shape answers.
    ASSERT_TRUE(clickVisible(session, u"pinConfirmButton"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"pinNewError"_s) == u"PIN must be 4–8 digits"_s; }));
    ASSERT_TRUE(typeInto(session, u"pinNewInput"_s, u"1234"_s));
    ASSERT_TRUE(typeInto(session, u"pinConfirmInput"_s, u"1234"_s));
    ASSERT_TRUE(clickVisible(session, u"pinConfirmButton"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return session.state()->profiles().isProfileLocked(u"default"_s); }, 20000));
    EXPECT_TRUE(ScreenSession::waitFor([&] { return AppMessenger::instance().text() == u"PIN saved"_s; }));
    // The active profile stays open until the next start.
    EXPECT_EQ(visibleItem(session, u"profileGateCard"_s), nullptr);

    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    ASSERT_TRUE(waitVisible(session, u"profileGateCard"_s));
    EXPECT_EQ(visibleText(session, u"profileGateTitle"_s), u"Unlock Me"_s);
    session.screenshot(u"profile-gate-single-desktop"_s);
    ASSERT_TRUE(typeInto(session, u"profileGatePinInput"_s, u"9999"_s));
    QTest::keyClick(session.window(), Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"profileGatePinError"_s) == u"Incorrect PIN"_s; }, 20000));
    EXPECT_NE(visibleItem(session, u"profileGateCard"_s), nullptr);
    ASSERT_TRUE(typeInto(session, u"profileGatePinInput"_s, u"1234"_s));
    ASSERT_TRUE(clickVisible(session, u"profileGateUnlock"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"profileGateCard"_s) == nullptr; }, 20000));

    // A second profile: added, then active at once.
    session.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(clickVisible(session, u"addProfile"_s));
    ASSERT_TRUE(waitVisible(session, u"profileNamePrompt"_s));
    ASSERT_TRUE(typeInto(session, u"profileNameField"_s, u"   "_s));
    ASSERT_TRUE(clickVisible(session, u"profileNameSave"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"profileNamePrompt"_s) == nullptr; }));
    EXPECT_EQ(session.state()->profiles().profiles().size(), 1) << "a name of spaces adds nothing";
    ASSERT_TRUE(clickVisible(session, u"addProfile"_s));
    ASSERT_TRUE(waitVisible(session, u"profileNamePrompt"_s));
    ASSERT_TRUE(typeInto(session, u"profileNameField"_s, u"Kids"_s));
    ASSERT_TRUE(clickVisible(session, u"profileNameSave"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return session.state()->profiles().profiles().size() == 2 &&
                   session.state()->profiles().activeProfileId() != u"default"_s;
        },
        20000));

    // The next start asks who is watching; a profile without a PIN opens at a tap.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    // The active profile (Kids) has no PIN: no gate.
    session.settle();
    EXPECT_EQ(visibleItem(session, u"profileGateCard"_s), nullptr);
    // Back to "Me": its PIN is asked for on the way.
    const Profile me = session.state()->profiles().profiles().first();
    // The profile state switches to a locked profile only once its PIN was checked in this run.
    ASSERT_TRUE(test::runTask(session.state()->profiles().verifyLockPin(me.id(), u"1234"_s)));
    test::runTask(session.state()->switchProfile(me, true, true));
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    ASSERT_TRUE(waitVisible(session, u"profileGateCard"_s));
    EXPECT_EQ(visibleText(session, u"profileGateTitle"_s), u"Who’s watching?"_s);
    EXPECT_EQ(visibleItem(session, u"profileGatePin"_s), nullptr) << "nothing selected yet";
    session.screenshot(u"profile-gate-choose-desktop"_s);
    ASSERT_TRUE(clickVisible(session, u"profileGateRow_default"_s));
    ASSERT_TRUE(waitVisible(session, u"profileGatePin"_s));
    const QString kidsId = session.state()->profiles().profiles().last().id();
    ASSERT_TRUE(clickVisible(session, u"profileGateRow_"_s + kidsId));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return session.state()->profiles().activeProfileId() == kidsId &&
                   visibleItem(session, u"profileGateCard"_s) == nullptr;
        },
        20000));

    // Wrong profile PINs: five are free, the sixth try waits.
    ProfileProvider& profiles = session.state()->profiles();
    for (int i = 0; i < PinAttemptThrottle::kFreeAttempts; ++i)
        EXPECT_FALSE(test::runTask(profiles.verifyLockPin(u"default"_s, u"0000"_s)));
    EXPECT_THROW(test::runTask(profiles.verifyLockPin(u"default"_s, u"1234"_s)), PinAttemptsThrottledError);
}

// The profiles page's switch goes through the application's switch, which asks a locked
// profile's PIN in the unlock dialog: a wrong PIN or Cancel keeps the profile, the right one
// switches, and the gate does not show again for it.
TEST(SettingsProfiles, ASwitchToALockedProfileAsksForItsPinFirst) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ProfileProvider& profiles = session.state()->profiles();
    test::runTask(profiles.setLockPin(u"default"_s, u"1234"_s));
    const std::optional<Profile> kids = test::runTask(profiles.createProfile(u"Kids"_s));
    ASSERT_TRUE(kids.has_value());
    test::runTask(session.state()->switchProfile(*kids));
    ASSERT_EQ(profiles.activeProfileId(), kids->id()) << "a profile without a PIN switches at once";
    // A new profile starts on the welcome screen; this one has seen it.
    test::runTask(session.library()->completeOnboarding());

    session.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsProfilesTab"_s));
    ASSERT_TRUE(clickVisible(session, u"profileTile_default"_s));
    ASSERT_TRUE(waitVisible(session, u"pinDialog"_s));
    EXPECT_EQ(visibleText(session, u"pinDialogTitle"_s), u"Unlock Me"_s);
    session.screenshot(u"profile-switch-unlock-desktop"_s);
    ASSERT_TRUE(typeInto(session, u"pinNewInput"_s, u"9999"_s));
    QTest::keyClick(session.window(), Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"pinNewError"_s) == u"Incorrect PIN"_s; }, 20000));
    ASSERT_TRUE(clickVisible(session, u"pinCancel"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"pinDialog"_s) == nullptr; }));
    session.settle();
    EXPECT_EQ(profiles.activeProfileId(), kids->id()) << "Cancel keeps the profile";

    // The right PIN switches.
    ASSERT_TRUE(clickVisible(session, u"profileTile_default"_s));
    ASSERT_TRUE(waitVisible(session, u"pinDialog"_s));
    ASSERT_TRUE(typeInto(session, u"pinNewInput"_s, u"1234"_s));
    ASSERT_TRUE(clickVisible(session, u"pinConfirmButton"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return profiles.activeProfileId() == u"default"_s && session.library() &&
                   session.library()->profileId() == u"default"_s;
        },
        20000));
    session.settle();
    EXPECT_FALSE(profiles.needsProfileUnlock()) << "the asked PIN unlocks the new profile";
    EXPECT_EQ(visibleItem(session, u"profileGateCard"_s), nullptr);

    // A switch asked for with no check of the PIN does not pass the lock.
    test::runTask(session.state()->switchProfile(*kids, false, true));
    ASSERT_EQ(profiles.activeProfileId(), kids->id());
    session.state()->profileLock()->requestSwitch(u"default"_s);
    ASSERT_TRUE(waitVisible(session, u"pinDialog"_s)) << "a bare request is asked for the PIN";
    ASSERT_TRUE(clickVisible(session, u"pinCancel"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"pinDialog"_s) == nullptr; }));
    session.settle();
    EXPECT_EQ(profiles.activeProfileId(), kids->id());

    // The gate's own check of "Me" at the next start opens "Me" only; a later switch back to it
    // from another profile asks again.
    test::runTask(session.state()->switchProfile(profiles.profiles().first(), false, true));
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    ProfileProvider& again = session.state()->profiles();
    ASSERT_TRUE(clickVisible(session, u"profileGateRow_default"_s));
    ASSERT_TRUE(waitVisible(session, u"profileGatePin"_s));
    ASSERT_TRUE(typeInto(session, u"profileGatePinInput"_s, u"1234"_s));
    ASSERT_TRUE(clickVisible(session, u"profileGateUnlock"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"profileGateCard"_s) == nullptr; }, 20000));
    test::runTask(session.state()->switchProfile(again.profiles().last(), false, true));
    ASSERT_EQ(again.activeProfileId(), kids->id());
    session.state()->profileLock()->requestSwitch(u"default"_s);
    ASSERT_TRUE(waitVisible(session, u"pinDialog"_s)) << "an earlier check does not carry over";
    ASSERT_TRUE(clickVisible(session, u"pinCancel"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"pinDialog"_s) == nullptr; }));
    session.settle();
    EXPECT_EQ(again.activeProfileId(), kids->id());
}

// Deleting a locked profile: one that can come back from its configured sync target asks only
// for the confirmation; one without asks for its PIN first. The tile names the sync back-end.
TEST(SettingsProfiles, DeletingALockedProfileAsksItsPinUnlessItsSyncIsConfigured) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ProfileProvider& profiles = session.state()->profiles();
    const std::optional<Profile> kids = test::runTask(profiles.createProfile(u"Kids"_s));
    const std::optional<Profile> guest = test::runTask(profiles.createProfile(u"Guest"_s));
    ASSERT_TRUE(kids && guest);
    SyncSettingsStore sync;
    test::runTask(
        sync.save(kids->id(),
                  SyncSettings().copyWith({.backend = SyncBackend::webdav,
                                           .webdavUrl = u"https://dav.example/remote.php/dav/files/me"_s})));
    // A WebDAV back-end without an address is not configured.
    test::runTask(sync.save(guest->id(), SyncSettings().copyWith({.backend = SyncBackend::webdav})));
    test::runTask(profiles.setLockPin(kids->id(), u"1234"_s));
    test::runTask(profiles.setLockPin(guest->id(), u"5678"_s));

    session.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsProfilesTab"_s));
    const QStringList subtitles = {u"Active on this device"_s, u"Locked — tap to unlock · WebDAV"_s,
                                   u"Locked — tap to unlock · WebDAV"_s};
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.texts(u"profileTileSubtitle"_s) == subtitles; }))
        << session.texts(u"profileTileSubtitle"_s).join(u" | "_s).toStdString();
    session.screenshot(u"settings-profiles-locked-sync-desktop"_s);

    // Configured sync: straight to the confirmation.
    ASSERT_TRUE(clickVisible(session, u"profileMenu_"_s + kids->id()));
    ASSERT_TRUE(clickVisible(session, u"profileAction_delete"_s));
    ASSERT_TRUE(waitVisible(session, u"profileDeleteConfirm"_s));
    EXPECT_EQ(visibleItem(session, u"pinDialog"_s), nullptr);
    ASSERT_TRUE(clickVisible(session, u"profileDeleteYes"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return profiles.profiles().size() == 2; }, 20000));
    EXPECT_EQ(test::runTask(sync.load(kids->id())).backend(), SyncBackend::none) << "its sync settings go";

    // No configured sync: the PIN first; a wrong one goes no further.
    ASSERT_TRUE(clickVisible(session, u"profileMenu_"_s + guest->id()));
    ASSERT_TRUE(clickVisible(session, u"profileAction_delete"_s));
    ASSERT_TRUE(waitVisible(session, u"pinDialog"_s));
    EXPECT_EQ(visibleText(session, u"pinDialogTitle"_s), u"Unlock Guest"_s);
    EXPECT_EQ(visibleItem(session, u"profileDeleteConfirm"_s), nullptr);
    ASSERT_TRUE(typeInto(session, u"pinNewInput"_s, u"1234"_s));
    QTest::keyClick(session.window(), Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"pinNewError"_s) == u"Incorrect PIN"_s; }, 20000));
    EXPECT_EQ(visibleItem(session, u"profileDeleteConfirm"_s), nullptr);
    ASSERT_TRUE(typeInto(session, u"pinNewInput"_s, u"5678"_s));
    ASSERT_TRUE(clickVisible(session, u"pinConfirmButton"_s));
    ASSERT_TRUE(waitVisible(session, u"profileDeleteConfirm"_s));
    ASSERT_TRUE(clickVisible(session, u"profileDeleteYes"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return profiles.profiles().size() == 1; }, 20000));
    EXPECT_EQ(profiles.profiles().first().id(), u"default"_s);
}

TEST(SettingsProfiles, APickedPhotoIsKeptScaledAndShowsOnTheTile) {
    QTemporaryDir files;
    const QString picture = files.filePath(u"wide.png"_s);
    QImage wide(600, 300, QImage::Format_RGB32);
    wide.fill(QColor(u"#2a9d8f"_s));
    ASSERT_TRUE(wide.save(picture));
    const QString notAPicture = files.filePath(u"notes.png"_s);
    {
        QFile f(notAPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image at all");
    }

    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    session.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsProfilesTab"_s));

    // The sync section offers its targets, off while none is set up.
    EXPECT_EQ(visibleText(session, u"syncHeading"_s), u"Sync for Me"_s);
    ASSERT_TRUE(scrollIntoView(session, u"syncBackend_webdav"_s));
    EXPECT_EQ(visibleItem(session, u"syncBackend_none"_s)->property("icon").toString(), u"◉"_s);
    EXPECT_TRUE(visibleItem(session, u"addProfileFromOtherTarget"_s)->isEnabled());
    session.screenshot(u"settings-profiles-sync-section-desktop"_s);

    // No photo yet: no "Remove photo". A file that is no image changes nothing.
    ASSERT_TRUE(clickVisible(session, u"profileMenu_default"_s));
    ASSERT_TRUE(waitVisible(session, u"profileAction_photo"_s));
    EXPECT_EQ(visibleItem(session, u"profileAction_remove_photo"_s), nullptr);
    ASSERT_TRUE(clickVisible(session, u"profileAction_photo"_s));
    ASSERT_TRUE(pickPhoto(session, notAPicture));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return snackbar() == u"That file isn’t a usable photo"_s; }))
        << snackbar().toStdString();
    EXPECT_FALSE(avatarToken(session).has_value());

    ASSERT_TRUE(openMenuAction(session, u"profileAction_photo"_s));
    ASSERT_TRUE(pickPhoto(session, picture));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return avatarToken(session).has_value(); }));
    EXPECT_EQ(avatarToken(session)->size(), 12);
    const QImage stored(ProfileAvatarStore::filePath(u"default"_s));
    EXPECT_EQ(stored.size(), QSize(256, 128)) << "the longer side is 256 px";
    ASSERT_TRUE(showsPhoto(session));
    session.screenshot(u"settings-profiles-photo-desktop"_s);

    // Kept for the next start.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    session.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(showsPhoto(session));

    ASSERT_TRUE(openMenuAction(session, u"profileAction_remove_photo"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !avatarToken(session).has_value(); }));
    EXPECT_FALSE(QFile::exists(ProfileAvatarStore::filePath(u"default"_s)));
    ASSERT_TRUE(showsPhoto(session, false));
}
