// The general page through the program's own window: the content languages and the interface
// language are kept across a restart, the web rows open their addresses in the browser (a stub
// xdg-open first on PATH), three quick taps on the app's row reveal the buffering card, and an
// offered update is installed through its dialog.

#include "app/desktop/tray_service.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "models/deep_links/scoped_web_host.h"
#include "services/app_services/update_provider.h"
#include "storage/stores/locale_preferences.h"
#include "storage/stores/preference_store.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "ui/widgets/ui_localization.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// An updater that offers 1.5.0 from its second check on (the start's own check finds nothing).
class OfferingUpdater final : public UpdateProvider {
public:
    OfferingUpdater() { setState({.currentLabel = u"1.4.2 (1042)"_s, .currentVersionCode = 1042}); }
    QCoro::Task<> loadPackageInfo() override { co_return; }
    QCoro::Task<std::optional<AppUpdateInfo>> check(bool) override {
        if (++m_checks == 1) co_return std::nullopt;
        const AppUpdateInfo offer(
            {.versionName = u"1.5.0"_s, .versionCode = 1050, .changelog = u"- Faster"_s});
        setState({.status = UpdateStatus::available,
                  .available = offer,
                  .currentLabel = u"1.4.2 (1042)"_s,
                  .currentVersionCode = 1042});
        co_return offer;
    }
    QCoro::Task<> download() override { co_return; }
    QCoro::Task<> install() override { co_return; }
    QCoro::Task<> skipAvailable() override { co_return; }
    void dispose() override {}

private:
    int m_checks = 0;
};

// A stub xdg-open first on PATH that writes down what it was asked to open.
class OpenerStub {
public:
    OpenerStub() : m_oldPath(qgetenv("PATH")) {
        QFile stub(m_bin.filePath(u"xdg-open"_s));
        stub.open(QIODevice::WriteOnly);
        stub.write(QByteArray("#!/bin/sh\necho \"$1\" >> '") + record().toUtf8() + "'\n");
        stub.close();
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", m_bin.path().toUtf8() + ':' + m_oldPath);
    }
    ~OpenerStub() { qputenv("PATH", m_oldPath); }
    QStringList opened() const {
        QFile f(record());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                           : QStringList{};
    }

private:
    QString record() const { return m_bin.filePath(u"opened.txt"_s); }
    QTemporaryDir m_bin;
    QByteArray m_oldPath;
};

QString subtitleOf(ScreenSession& session, const QString& name) {
    QQuickItem* row = visibleItem(session, name);
    return row ? row->property("subtitle").toString() : u"<none>"_s;
}

} // namespace

TEST(SettingsGeneral, LanguagesAreKeptAcrossARestartAndTheAboutRowsWork) {
    const zelv::test::ScopedWebHost webHost(u"zelv-web.test"_s);
    OpenerStub opener;
    ScreenOptions options;
    options.createUpdates = [] { return std::make_unique<OfferingUpdater>(); };
    ScreenSession session(options);
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    session.router().go(u"/settings/general"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsGeneralTab"_s));
    EXPECT_EQ(subtitleOf(session, u"contentLanguages"_s), u"Follow device languages"_s);

    // Content languages: the sheet stays open and shows each change at once.
    ASSERT_TRUE(clickVisible(session, u"contentLanguages"_s));
    ASSERT_TRUE(waitVisible(session, u"contentLanguageSheet"_s));
    ASSERT_TRUE(clickVisible(session, u"contentLanguage_de"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return subtitleOf(session, u"contentLanguages"_s) == u"Deutsch"_s; }));
    ASSERT_TRUE(clickVisible(session, u"contentLanguage_ja"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return subtitleOf(session, u"contentLanguages"_s) == u"2 languages"_s; }));
    EXPECT_EQ(session.findAll(u"contentTicked"_s).size(), 2);
    session.settle();
    session.screenshot(u"settings-content-languages-desktop"_s);
    ASSERT_TRUE(clickVisible(session, u"contentLanguage_de"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return subtitleOf(session, u"contentLanguages"_s) == u"日本語"_s; }));
    EXPECT_NE(visibleItem(session, u"contentLanguageSheet"_s), nullptr) << "the sheet stays open";
    QTest::keyClick(session.window(), Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"contentLanguageSheet"_s) == nullptr; }));
    EXPECT_EQ(session.state()->locale().preferredContentLanguageCodes(), QStringList{u"ja"_s});

    // The interface language, in German.
    ASSERT_TRUE(clickVisible(session, u"appLanguage"_s));
    ASSERT_TRUE(waitVisible(session, u"settingsChoiceSheet"_s));
    ASSERT_TRUE(clickVisible(session, u"choice_de"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return uiLocalization().languageCode() == u"de"_s; }));

    // Both are the device's: a new start applies them before the window shows.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    EXPECT_EQ(uiLocalization().requestedLocale(), u"de"_s);
    EXPECT_EQ(uiLocalization().languageCode(), u"de"_s);
    EXPECT_EQ(session.state()->locale().preferredContentLanguageCodes(), QStringList{u"ja"_s});
    session.router().go(u"/settings/general"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsGeneralTab"_s));
    EXPECT_EQ(subtitleOf(session, u"appLanguage"_s), u"Deutsch"_s);
    EXPECT_EQ(subtitleOf(session, u"contentLanguages"_s), u"日本語"_s);
    session.screenshot(u"settings-general-german-after-restart-desktop"_s);

    // Back to the system's and the device's: nothing is stored any more.
    ASSERT_TRUE(clickVisible(session, u"appLanguage"_s));
    ASSERT_TRUE(waitVisible(session, u"settingsChoiceSheet"_s));
    ASSERT_TRUE(clickVisible(session, u"choice_system"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return uiLocalization().requestedLocale().isEmpty(); }));
    ASSERT_TRUE(waitVisible(session, u"SettingsGeneralTab"_s));
    ASSERT_TRUE(clickVisible(session, u"contentLanguages"_s));
    ASSERT_TRUE(clickVisible(session, u"contentFollowDevice"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return subtitleOf(session, u"contentLanguages"_s) == u"Follow device languages"_s; }));
    QTest::keyClick(session.window(), Qt::Key_Escape);
    auto prefs = PreferenceStore::currentInstance();
    ASSERT_NE(prefs, nullptr);
    EXPECT_FALSE(prefs->containsKey(LocalePreferences::kUiLocaleKey));
    EXPECT_FALSE(prefs->containsKey(LocalePreferences::kContentLocalesKey));

    // The web rows open their addresses in the browser.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"contentLanguageSheet"_s) == nullptr; }));
    EXPECT_EQ(subtitleOf(session, u"websiteRow"_s), u"zelv-web.test"_s);
    ASSERT_TRUE(clickVisible(session, u"websiteRow"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return opener.opened().size() == 1; }, 20000));
    EXPECT_EQ(opener.opened().last(), u"https://zelv-web.test"_s);
    ASSERT_TRUE(clickVisible(session, u"discordRowLink"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return opener.opened().size() == 2; }, 20000));
    EXPECT_TRUE(opener.opened().last().startsWith(u"https://"_s)) << opener.opened().last().toStdString();

    // Three quick taps on the app's row: the buffering card.
    ASSERT_TRUE(clickVisible(session, u"aboutTile"_s));
    QQuickItem* about = visibleItem(session, u"aboutTile"_s);
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(session.window(), Qt::LeftButton, {}, ScreenSession::centreOf(about));
    ASSERT_TRUE(waitVisible(session, u"bufferingCard"_s));
    session.screenshot(u"settings-buffering-card-desktop"_s);
    // A tap beside the card closes it.
    session.click(QPoint(20, 20));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"bufferingCard"_s) == nullptr; }));

    // An offered update: the check opens its dialog, and the install button stays for later.
    EXPECT_EQ(visibleItem(session, u"installVersion"_s), nullptr);
    ASSERT_TRUE(clickVisible(session, u"checkForUpdates"_s));
    ASSERT_TRUE(waitVisible(session, u"updateDialog"_s));
    session.screenshot(u"settings-update-dialog-desktop"_s);
    QTest::keyClick(session.window(), Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"updateDialog"_s) == nullptr; }));
    ASSERT_TRUE(waitVisible(session, u"installVersion"_s));
    EXPECT_EQ(visibleItem(session, u"installVersion"_s)->property("label").toString(), u"Install 1.5.0"_s);
    ASSERT_TRUE(clickVisible(session, u"installVersion"_s));
    ASSERT_TRUE(waitVisible(session, u"updateDialog"_s));
}

// French chosen on the general page is the device's: a new start opens in French, the stored
// choice is its code, and the tray's entries follow it.
TEST(SettingsGeneral, FrenchIsKeptAcrossARestartAndTheTrayFollowsIt) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    session.router().go(u"/settings/general"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsGeneralTab"_s));
    ASSERT_TRUE(clickVisible(session, u"appLanguage"_s));
    ASSERT_TRUE(waitVisible(session, u"settingsChoiceSheet"_s));
    ASSERT_TRUE(clickVisible(session, u"choice_fr"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return uiLocalization().languageCode() == u"fr"_s; }));

    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    EXPECT_EQ(uiLocalization().requestedLocale(), u"fr"_s);
    EXPECT_EQ(uiLocalization().languageCode(), u"fr"_s);
    EXPECT_EQ(session.state()->locale().effectiveLanguageCode(), u"fr"_s);
    auto prefs = PreferenceStore::currentInstance();
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(prefs->getString(LocalePreferences::kUiLocaleKey), u"fr"_s);
    session.router().go(u"/settings/general"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsGeneralTab"_s));
    EXPECT_EQ(subtitleOf(session, u"appLanguage"_s), u"Fran\u00e7ais"_s);

    auto* tray = dynamic_cast<SystemTrayService*>(&session.state()->tray());
    ASSERT_NE(tray, nullptr);
    const AppLocalizations& french = lookupAppLocalizations(AppLocale(u"fr"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tray->labels().quit == french.trayQuit(); }))
        << tray->labels().quit.toStdString();
    EXPECT_EQ(tray->labels().settings, french.navSettings());
}
