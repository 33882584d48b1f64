// What this device's user is asked when a paired device wants a change: the peer's address and
// what it asks for, in the interface's language.

#include "app/dialogs/pairing_dialog_confirmer.h"
#include "app/dialogs/qml_dialog_presenter.h"
#include "l10n/app_localizations.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(PairingDialogConfirmer, TheQuestionNamesThePeerAndWhatItAsksFor) {
    using Kind = PairingQuestion::Kind;
    const AppLocalizations& en = *AppLocalizations::forLanguageCode(u"en");
    const struct {
        PairingQuestion question;
        QString body;
    } cases[] = {
        {{Kind::replaceImport, u"192.168.77.2"_s, {}, 3},
         u"The device at 192.168.77.2 wants to replace this device's sources with 3 sources."_s},
        {{Kind::newProfile, u"192.168.77.2"_s, {}, 0},
         u"The device at 192.168.77.2 wants to add a new profile with 0 sources."_s},
        {{Kind::replaceSyncBackend, u"192.168.77.2"_s, u"dav.home.lan"_s, 0},
         u"The device at 192.168.77.2 wants to replace this profile's sync settings with the server dav.home.lan."_s},
        // A back-end without a host still names something.
        {{Kind::replaceSyncBackend, u"192.168.77.2"_s, {}, 0},
         u"The device at 192.168.77.2 wants to replace this profile's sync settings with the server —."_s},
        {{Kind::exportSecrets, u"10.0.0.5"_s, {}, 2},
         u"The device at 10.0.0.5 wants this device's sources with their passwords."_s},
        {{Kind::exportSecrets, u"10.0.0.5"_s, u"dav.home.lan"_s, 2},
         u"The device at 10.0.0.5 wants this device's sources with their passwords and the sync settings for dav.home.lan."_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PairingDialogConfirmer::describe(en, c.question), c.body);

    // Every language asks in its own words and still names the peer and the count.
    for (const QString& code : {u"de"_s, u"ja"_s, u"ar"_s, u"zh"_s}) {
        const AppLocalizations& l = *AppLocalizations::forLanguageCode(code);
        const QString body = PairingDialogConfirmer::describe(l, cases[0].question);
        EXPECT_NE(body, cases[0].body) << code.toStdString();
        EXPECT_TRUE(body.contains(u"192.168.77.2"_s) && body.contains(u'3')) << body.toStdString();
        EXPECT_NE(l.pairingConfirmAllow(), en.pairingConfirmAllow()) << code.toStdString();
    }
}

// A question whose time ran out closes its own dialog; another dialog is left alone.
TEST(PairingDialogConfirmer, AWithdrawnQuestionClosesItsDialogOnly) {
    QmlDialogPresenter presenter;
    presenter.setReady(true);
    PairingDialogConfirmer confirmer(presenter);
    std::optional<bool> said;
    confirmer.confirm({PairingQuestion::Kind::replaceImport, u"192.168.77.2"_s, QString(), 2})
        .then([&said](bool yes) { said = yes; });
    QCoreApplication::processEvents();
    ASSERT_TRUE(presenter.dialogOpen());
    EXPECT_EQ(presenter.dialog().value(u"title"_s).toString(), u"Allow paired device?"_s);
    confirmer.withdraw();
    QCoreApplication::processEvents();
    EXPECT_FALSE(presenter.dialogOpen());
    EXPECT_EQ(said, false);

    // Not asking: another flow's confirmation stays.
    std::optional<ConfirmAnswer> other;
    presenter.confirm({.title = u"Other"_s, .run = []() -> QCoro::Task<> { co_return; }})
        .then([&other](ConfirmAnswer a) { other = a; });
    QCoreApplication::processEvents();
    confirmer.withdraw();
    EXPECT_TRUE(presenter.dialogOpen());
    EXPECT_FALSE(other.has_value());
    presenter.respond(u"cancel"_s);
    EXPECT_EQ(other, ConfirmAnswer::cancel);
}
