// The integrations page's device sign-in cards in the program's own window. The program's own
// sign-in is the unavailable one: Connect says so in the status line and shows no code. With a
// sign-in service that hands out a code (the only fake), the card shows the code box: the QR
// code beside the code on a wide window and above it on a phone, no buttons on the television;
// Copy puts the code on the clipboard, Open hands the page to the browser, approval says
// "Connected", and Cancel stops the wait and keeps the code shown.

#include "app/router/zelv_router.h"
#include "base/zelv_error.h"
#include "library/core/library_provider.h"
#include "library/startup/startup_theme.h"
#include "models/metadata/metadata_provider_id.h"
#include "services/app_services/discord_presence_service.h"
#include "services/trackers/tracker_device_login.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"
#include "support/coro_test.h"
#include "support/fake_tracker_server.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "support/screens/tracker_hosts.h"
#include "ui/widgets/app_messenger.h"

#include <QCoro/QCoroSignal>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQuickItem>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::visibleItem;

namespace {

// Hands out a code, then waits for the test's "poll": approved, or failed when cancelled.
class HoldingLogin final : public QObject, public TrackerDeviceLogin {
    Q_OBJECT

public:
    QCoro::Task<> link(TrackerLoginService service, std::function<void(TrackerDeviceCode)> onCode,
                       std::function<bool()> isCancelled) override {
        ++requests;
        onCode({u"AB12-CD34"_s, service == TrackerLoginService::trakt
                                    ? u"https://trakt.test/activate/AB12-CD34"_s
                                    : QString()});
        co_await qCoro(this, &HoldingLogin::polled);
        if (isCancelled()) throw ZelvError(u"Sign-in cancelled"_s);
        ++linked;
    }
    void poll() { Q_EMIT polled(); }

    int requests = 0;
    int linked = 0;

Q_SIGNALS:
    void polled();
};

class Catcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;
public Q_SLOTS:
    void take(const QUrl& url) { opened.append(url); }
};

struct Layout {
    const char* name;
    QString ui;
    QSize size;
    bool sideBySide;
    bool buttons;
    double qrSide;
};

class IntegrationsScreen : public ::testing::TestWithParam<Layout> {
protected:
    void TearDown() override { TrackerDeviceLogin::setCurrent(nullptr); }
};

bool openPage(ScreenSession& session) {
    session.router().go(u"/settings/integrations"_s);
    return test::waitVisible(session, u"trackerConnect_trakt"_s);
}

} // namespace

TEST(IntegrationsProgram, TheProgramsOwnSignInSaysWhatIsMissing) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(openPage(session));
    ASSERT_TRUE(test::clickVisible(session, u"trackerConnect_trakt"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return test::visibleText(session, u"trackerStatus_trakt"_s) ==
               u"Tracker sign-in is not available in this build (no tracker clients)"_s;
    })) << test::visibleText(session, u"trackerStatus_trakt"_s).toStdString();
    EXPECT_EQ(visibleItem(session, u"trackerPinBox_trakt"_s), nullptr);
    EXPECT_EQ(visibleItem(session, u"trackerCancel_trakt"_s), nullptr);
    session.screenshot(u"settings-integrations-unavailable-desktop"_s);
}

TEST_P(IntegrationsScreen, TheTraktCardShowsTheCodeUntilTheSignInIsApproved) {
    const Layout& layout = GetParam();
    auto login = std::make_shared<HoldingLogin>();
    TrackerDeviceLogin::setCurrent(login);
    ScreenSession session({.layout = layout.ui, .size = layout.size});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(openPage(session));
    QQuickItem* connect = visibleItem(session, u"trackerConnect_trakt"_s);
    ASSERT_NE(connect, nullptr);
    if (layout.ui == u"tv"_s)
        QMetaObject::invokeMethod(connect, "press");
    else
        session.click(connect);
    ASSERT_TRUE(test::waitVisible(session, u"trackerPinBox_trakt"_s));
    session.settle();
    QQuickItem* box = visibleItem(session, u"trackerPinBox_trakt"_s);
    EXPECT_EQ(box->property("code").toString(), u"AB12-CD34"_s);
    EXPECT_EQ(box->property("verificationUrl").toString(), u"https://trakt.test/activate/AB12-CD34"_s);
    EXPECT_TRUE(box->property("showQr").toBool());
    EXPECT_EQ(box->property("sideBySide").toBool(), layout.sideBySide);
    EXPECT_DOUBLE_EQ(box->property("qrSide").toDouble(), layout.qrSide);
    EXPECT_EQ(visibleItem(session, u"devicePinCopy"_s) != nullptr, layout.buttons);
    EXPECT_EQ(test::visibleText(session, u"trackerStatus_trakt"_s),
              u"Enter the code on Trakt, then return here…"_s);
    session.screenshot(u"settings-integrations-code-"_s + QString::fromLatin1(layout.name));

    if (layout.buttons) {
        ASSERT_TRUE(test::clickVisible(session, u"devicePinCopy"_s));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u"AB12-CD34"_s);
        EXPECT_EQ(AppMessenger::instance().text(), u"Code copied"_s);
        Catcher catcher;
        QDesktopServices::setUrlHandler(u"https"_s, &catcher, "take");
        ASSERT_TRUE(test::clickVisible(session, u"devicePinOpen"_s));
        QDesktopServices::unsetUrlHandler(u"https"_s);
        EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(u"https://trakt.test/activate/AB12-CD34"_s)});
    }

    login->poll();
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return test::visibleText(session, u"trackerStatus_trakt"_s) == u"Connected"_s; }));
    EXPECT_EQ(login->linked, 1);
    session.settle();
    EXPECT_EQ(visibleItem(session, u"trackerPinBox_trakt"_s), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Layouts, IntegrationsScreen,
                         ::testing::Values(Layout{"desktop", u"desktop"_s, {1280, 800}, true, true, 168},
                                           Layout{"phone", u"desktop"_s, {412, 915}, false, true, 168},
                                           Layout{"tv", u"tv"_s, {1920, 1080}, true, false, 220}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

// Cancel while waiting: the cancelled text at once, the code stays; the wait's end saves nothing
// and changes nothing. Without an address from the service the card opens the service's page.
TEST(IntegrationsProgram, CancelStopsTheWaitAndKeepsTheCode) {
    auto login = std::make_shared<HoldingLogin>();
    TrackerDeviceLogin::setCurrent(login);
    const struct Restore {
        ~Restore() { TrackerDeviceLogin::setCurrent(nullptr); }
    } restore;
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(openPage(session));
    ASSERT_TRUE(test::clickVisible(session, u"trackerConnect_simkl"_s));
    ASSERT_TRUE(test::waitVisible(session, u"trackerPinBox_simkl"_s));
    EXPECT_EQ(visibleItem(session, u"trackerPinBox_simkl"_s)->property("verificationUrl").toString(),
              u"https://simkl.com/pin"_s);
    ASSERT_TRUE(test::clickVisible(session, u"trackerCancel_simkl"_s));
    EXPECT_EQ(test::visibleText(session, u"trackerStatus_simkl"_s), u"PIN cancelled"_s);
    login->poll();
    session.settle();
    EXPECT_EQ(login->linked, 0);
    EXPECT_EQ(test::visibleText(session, u"trackerStatus_simkl"_s), u"PIN cancelled"_s);
    EXPECT_NE(visibleItem(session, u"trackerPinBox_simkl"_s), nullptr);
    EXPECT_EQ(visibleItem(session, u"trackerCancel_simkl"_s), nullptr);
    session.screenshot(u"settings-integrations-cancelled-desktop"_s);

    // A new Connect hides the old code until the new one comes.
    ASSERT_TRUE(test::clickVisible(session, u"trackerConnect_simkl"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return login->requests == 2; }));
    login->poll();
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return test::visibleText(session, u"trackerStatus_simkl"_s) == u"Connected"_s; }));
    EXPECT_EQ(login->linked, 1);
}

// The metadata half and the TMDB card on the program's own library: the provider chips save at
// once and survive a new library on the profile, each provider shows its help, TMDB without a
// key and Trakt (no client id in this build) show their red warnings, "Off" keeps the enrich
// switch, and the TMDB key is stored by Save and by Test, which a TMDB that does not answer (the
// tests' address) gives "Could not validate key".
TEST(IntegrationsProgram, TheMetadataProviderAndTheTmdbKey) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(openPage(session));
    const auto provider = [&] { return toName(session.library()->metadataSettings().provider()); };
    EXPECT_EQ(provider(), u"simkl"_s);
    EXPECT_EQ(test::visibleText(session, u"metadataProviderHelp"_s), u"Works with the built-in app key"_s);
    EXPECT_EQ(visibleItem(session, u"tmdbNeedsKeyWarning"_s), nullptr);

    struct Case {
        const char* chip;
        const char* help;
        bool tmdbWarning;
        bool traktWarning;
    };
    const Case cases[] = {
        {"tmdb", "Enrich posters, plots & IDs (BYO key)", true, false},
        {"trakt", "Needs a Trakt API app client id", false, true},
        {"off", "Use catalog / server metadata only", false, false},
        {"off", "Use catalog / server metadata only", false, false},
        {"tmdb", "Enrich posters, plots & IDs (BYO key)", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        ASSERT_TRUE(test::clickVisible(session, u"metadataProvider_"_s + QString::fromUtf8(c.chip)));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return provider() == QString::fromUtf8(c.chip); }));
        session.settle();
        EXPECT_EQ(test::visibleText(session, u"metadataProviderHelp"_s), QString::fromUtf8(c.help));
        EXPECT_EQ(visibleItem(session, u"tmdbNeedsKeyWarning"_s) != nullptr, c.tmdbWarning);
        EXPECT_EQ(visibleItem(session, u"traktNeedsClientIdWarning"_s) != nullptr, c.traktWarning);
        EXPECT_NE(visibleItem(session, u"enrichMediaServersSwitch"_s), nullptr);
        EXPECT_FALSE(session.library()->metadataSettings().enrichMediaServers());
    }
    session.screenshot(u"settings-integrations-metadata-desktop"_s);

    // Test stores what is typed, then says the key could not be validated.
    ASSERT_TRUE(test::typeInto(session, u"tmdbKeyField"_s, u"k3y"_s));
    ASSERT_TRUE(test::clickVisible(session, u"tmdbTest"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return test::visibleText(session, u"tmdbStatus"_s) == u"Could not validate key"_s;
    })) << test::visibleText(session, u"tmdbStatus"_s).toStdString();
    EXPECT_EQ(session.library()->tmdbCredentials().apiKey(), u"k3y"_s);
    session.settle();
    EXPECT_EQ(visibleItem(session, u"tmdbNeedsKeyWarning"_s), nullptr) << "a stored key lifts the warning";
    EXPECT_EQ(visibleItem(session, u"tmdbStatusCheck"_s)->property("label").toString(), u"API key set"_s);

    // Save of an emptied field stores no key: "Not set" and the warning again.
    ASSERT_TRUE(test::typeInto(session, u"tmdbKeyField"_s, u" "_s));
    ASSERT_TRUE(test::clickVisible(session, u"tmdbSave"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return test::visibleText(session, u"tmdbStatus"_s) == u"Saved"_s; }));
    EXPECT_EQ(session.library()->tmdbCredentials().apiKey(), QString());
    session.settle();
    EXPECT_EQ(visibleItem(session, u"tmdbStatusCheck"_s)->property("label").toString(), u"Not set"_s);
    EXPECT_NE(visibleItem(session, u"tmdbNeedsKeyWarning"_s), nullptr);

    // The choice is the profile's: a new library on it starts with TMDB.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    EXPECT_TRUE(ScreenSession::waitFor([&] { return provider() == u"tmdb"_s; })) << provider().toStdString();
}

// The Serializd and Letterboxd cards on the program's own library: the sign-in goes to a
// Serializd of ours and shows its refusal; the sync and import are not built and say so, while a
// pasted token links the account, Disconnect unlinks it, and a held Letterboxd import is counted
// and cleared.
TEST(IntegrationsProgram, SerializdAndLetterboxdShowWhatIsHeldAndWhatIsMissing) {
    ScreenSession session;
    test::FakeTrackerServer serializdServer;
    serializdServer.set("POST", "/api/login", R"({"message":"Incorrect email or password"})", 401);
    test::installTrackerHosts(serializdServer.baseUrl());
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(openPage(session));
    const auto text = [&](const char* name) { return test::visibleText(session, QString::fromUtf8(name)); };
    const auto mark = [&](const char* name) {
        QQuickItem* item = test::scrollIntoView(session, QString::fromUtf8(name));
        return item ? item->property("label").toString() : u"(hidden)"_s;
    };
    const auto serializd = [&] { return session.library()->startup().sectionState().trackers.serializd; };
    EXPECT_EQ(mark("trackerStatusCheck_serializd"), u"Not set"_s);
    EXPECT_EQ(mark("trackerStatusCheck_trakt"), u"Not set"_s);
    EXPECT_EQ(mark("letterboxdStatusCheck"), u"Not imported"_s);
    EXPECT_EQ(visibleItem(session, u"trackerSyncNow_serializd"_s), nullptr);
    EXPECT_EQ(visibleItem(session, u"letterboxdClear"_s), nullptr);

    // Connect: both fields are needed (an e-mail of blanks is empty); then Serializd's refusal.
    struct Attempt {
        QString email, password, status;
    };
    const Attempt attempts[] = {
        {QString(), u"pw"_s, u"Enter your Serializd email and password"_s},
        {u"   "_s, u"pw"_s, u"Enter your Serializd email and password"_s},
        {u"me@example.org"_s, QString(), u"Enter your Serializd email and password"_s},
        {u"me@example.org"_s, u" "_s, u"Incorrect email or password"_s},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.email.toStdString() + "/" + a.password.toStdString());
        ASSERT_TRUE(test::typeInto(session, u"serializdEmailField"_s, a.email));
        ASSERT_TRUE(test::typeInto(session, u"serializdPasswordField"_s, a.password));
        ASSERT_TRUE(test::clickVisible(session, u"serializdConnect"_s));
        EXPECT_TRUE(ScreenSession::waitFor([&] { return text("trackerStatus_serializd") == a.status; }))
            << text("trackerStatus_serializd").toStdString();
    }
    EXPECT_EQ(visibleItem(session, u"serializdEmailField"_s)->property("text").toString(),
              u"me@example.org"_s);
    EXPECT_FALSE(serializd().isAuthenticated());

    // A pasted token links the account; its sync is missing, so no "Synced" count.
    ASSERT_TRUE(test::clickVisible(session, u"serializdDeveloper"_s));
    ASSERT_TRUE(test::typeInto(session, u"serializdTokenField"_s, u" t0ken "_s));
    ASSERT_TRUE(test::clickVisible(session, u"serializdSaveOverrides"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return text("trackerStatus_serializd") == u"Saved"_s; }));
    EXPECT_EQ(serializd().accessToken(), std::optional<QString>(u"t0ken"_s));
    EXPECT_TRUE(session.library()->metadataSettings().wantSerializdLink());
    session.settle();
    EXPECT_EQ(mark("trackerStatusCheck_serializd"), u"Linked"_s);
    EXPECT_EQ(visibleItem(session, u"serializdEmailField"_s), nullptr);
    QQuickItem* syncNow = test::scrollIntoView(session, u"trackerSyncNow_serializd"_s);
    ASSERT_NE(syncNow, nullptr);
    EXPECT_EQ(syncNow->property("label").toString(), u"Sync now"_s);
    session.click(syncNow);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return text("trackerStatus_serializd") ==
               u"Serializd sync is not available in this build (no tracker clients)"_s;
    })) << text("trackerStatus_serializd").toStdString();
    EXPECT_EQ(syncNow->property("label").toString(), u"Sync now"_s);
    EXPECT_TRUE(syncNow->isEnabled());

    // The episode-log switch is stored with the metadata settings.
    ASSERT_TRUE(test::clickVisible(session, u"serializdScrobbleSwitch"_s));
    EXPECT_TRUE(ScreenSession::waitFor(
        [&] { return !session.library()->metadataSettings().serializdScrobbleEnabled(); }));

    // Letterboxd: the reader is missing, and the card says so rather than blame a file.
    ASSERT_TRUE(test::clickVisible(session, u"letterboxdImport"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return text("letterboxdStatus") ==
               u"Letterboxd import is not available in this build (no tracker clients)"_s;
    })) << text("letterboxdStatus").toStdString();
    EXPECT_EQ(mark("letterboxdStatusCheck"), u"Not imported"_s);
    session.screenshot(u"settings-integrations-serializd-linked-desktop"_s);

    // What the profile holds comes back with a new library: the user name and the import.
    std::shared_ptr<LibraryStore> store = session.library()->storePtr();
    test::runTask(
        store->saveSerializd(SerializdCredentials({.accessToken = u"t0ken"_s, .username = u"alice"_s})));
    QList<MediaItem> films;
    for (int i = 0; i < 2; ++i)
        films.append(MediaItem(MediaItem::Data{.id = u"lb:"_s + QString::number(i),
                                               .title = u"Film "_s + QString::number(i),
                                               .kind = MediaKind::vod,
                                               .origin = MediaOrigin::url}));
    test::runTask(store->saveLetterboxdWatchlist(films));
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    store = session.library()->storePtr();
    ASSERT_TRUE(openPage(session));
    EXPECT_TRUE(ScreenSession::waitFor([&] { return mark("letterboxdStatusCheck") == u"Imported"_s; }));
    EXPECT_EQ(text("letterboxdWatchlistCount"), u"2 films on Letterboxd watchlist"_s);
    EXPECT_EQ(text("serializdUsername"), u"@alice"_s);
    EXPECT_EQ(mark("trackerStatusCheck_serializd"), u"Linked"_s);
    session.screenshot(u"settings-integrations-letterboxd-imported-desktop"_s);

    ASSERT_TRUE(test::clickVisible(session, u"letterboxdClear"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return text("letterboxdStatus") == u"Letterboxd import cleared"_s; }));
    session.settle();
    EXPECT_EQ(mark("letterboxdStatusCheck"), u"Not imported"_s);
    EXPECT_EQ(visibleItem(session, u"letterboxdWatchlistCount"_s), nullptr);
    EXPECT_TRUE(test::runTask(store->loadLetterboxdWatchlist()).isEmpty());

    // Disconnect forgets the token and the user name, and brings the sign-in fields back.
    ASSERT_TRUE(test::clickVisible(session, u"serializdDisconnect"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return text("trackerStatus_serializd") == u"Disconnected"_s; }));
    session.settle();
    EXPECT_FALSE(serializd().isAuthenticated());
    EXPECT_FALSE(serializd().username().has_value());
    EXPECT_FALSE(session.library()->metadataSettings().wantSerializdLink());
    EXPECT_EQ(mark("trackerStatusCheck_serializd"), u"Not set"_s);
    EXPECT_EQ(visibleItem(session, u"serializdUsername"_s), nullptr);
    EXPECT_NE(test::scrollIntoView(session, u"serializdEmailField"_s), nullptr);
    EXPECT_FALSE(test::runTask(store->loadSerializd()).isAuthenticated());
}

// A stored Trakt account (its app key and token) shows "Linked" and "Sync now", whose sync is
// missing in this build; SIMKL without a token stays "Not set" with Connect.
TEST(IntegrationsProgram, ALinkedDeviceCardOffersSyncNowAndSaysTheSyncIsMissing) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    std::shared_ptr<LibraryStore> store = session.library()->storePtr();
    test::runTask(store->saveTrakt(TraktCredentials({.clientId = u"cid"_s, .accessToken = u"tok"_s})));
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    ASSERT_TRUE(openPage(session));
    QQuickItem* check = test::scrollIntoView(session, u"trackerStatusCheck_trakt"_s);
    ASSERT_NE(check, nullptr);
    // The stored accounts arrive with the library's start-up.
    EXPECT_TRUE(ScreenSession::waitFor([&] { return check->property("label").toString() == u"Linked"_s; }))
        << check->property("label").toString().toStdString();
    EXPECT_TRUE(check->property("ok").toBool());
    EXPECT_EQ(visibleItem(session, u"trackerConnect_trakt"_s), nullptr);
    EXPECT_EQ(test::scrollIntoView(session, u"trackerStatusCheck_simkl"_s)->property("label").toString(),
              u"Not set"_s);
    EXPECT_NE(visibleItem(session, u"trackerConnect_simkl"_s), nullptr);
    ASSERT_TRUE(test::clickVisible(session, u"trackerSyncNow_trakt"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return test::visibleText(session, u"trackerStatus_trakt"_s) ==
               u"Trakt sync is not available in this build (no tracker clients)"_s;
    })) << test::visibleText(session, u"trackerStatus_trakt"_s).toStdString();
    // A client id is stored, so choosing Trakt shows no warning.
    ASSERT_TRUE(test::clickVisible(session, u"metadataProvider_trakt"_s));
    session.settle();
    EXPECT_EQ(visibleItem(session, u"traktNeedsClientIdWarning"_s), nullptr);
}

// The Discord switches are the device's: presence on and the title shown at first; turning
// presence off hides the second switch at once and keeps the hide-title choice; both survive a
// restart. The television layout has no Discord card.
TEST(IntegrationsProgram, TheDiscordSwitchesAreTheDevicesAndOnlyOnTheDesktop) {
    {
        ScreenSession session;
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        ASSERT_TRUE(openPage(session));
        const auto stored = [](const QString& key) {
            return PreferenceStore::currentInstance()->getBool(key);
        };
        const auto shown = [&](const char* name) {
            QQuickItem* item = test::scrollIntoView(session, QString::fromUtf8(name));
            return item ? item->property("value").toBool() : false;
        };
        ASSERT_NE(test::scrollIntoView(session, u"discordPresenceCard"_s), nullptr);
        EXPECT_TRUE(shown("discordPresenceSwitch"));
        EXPECT_FALSE(shown("discordHideTitleSwitch"));

        ASSERT_TRUE(test::clickVisible(session, u"discordHideTitleSwitch"_s));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return stored(DiscordPresenceService::kHideTitleKey) == std::optional<bool>(true); }));
        ASSERT_TRUE(test::clickVisible(session, u"discordPresenceSwitch"_s));
        session.settle();
        EXPECT_EQ(visibleItem(session, u"discordHideTitleSwitch"_s), nullptr) << "hidden at once";
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return stored(DiscordPresenceService::kEnabledKey) == std::optional<bool>(false); }));
        EXPECT_EQ(stored(DiscordPresenceService::kHideTitleKey), std::optional<bool>(true));
        session.screenshot(u"settings-integrations-discord-desktop"_s);

        ASSERT_TRUE(session.restart()) << session.failure().toStdString();
        ASSERT_TRUE(openPage(session));
        ASSERT_NE(test::scrollIntoView(session, u"discordPresenceCard"_s), nullptr);
        EXPECT_FALSE(shown("discordPresenceSwitch"));
        EXPECT_EQ(visibleItem(session, u"discordHideTitleSwitch"_s), nullptr);
        ASSERT_TRUE(test::clickVisible(session, u"discordPresenceSwitch"_s));
        EXPECT_TRUE(ScreenSession::waitFor(
            [&] { return visibleItem(session, u"discordHideTitleSwitch"_s) != nullptr; }));
        EXPECT_TRUE(shown("discordHideTitleSwitch")) << "the hide-title choice applies again";
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return stored(DiscordPresenceService::kEnabledKey) == std::optional<bool>(true); }));
    }

    ScreenSession tv({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(tv.start()) << tv.failure().toStdString();
    ASSERT_TRUE(openPage(tv));
    ASSERT_NE(test::scrollIntoView(tv, u"tmdbCard"_s), nullptr);
    EXPECT_EQ(visibleItem(tv, u"discordPresenceCard"_s), nullptr);
}

#include "settings_integrations_screen_test.moc"
