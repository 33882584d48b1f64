// The Plex part of the source form over a library whose Plex account client the test scripts:
// the PIN wait and what stops it, the return to the app, the servers and their names, an
// account without servers, the names of the free service; and the media-server kinds this build
// has no client for, which refuse and store nothing.

#include "ui/screens/sources/add_source_form.h"

#include "../../../library/core/library_test_env.h"
#include "foundation/async/promise.h"
#include "library/sources/sources_theme.h"
#include "storage/stores/secret_store.h"

#include <QDesktopServices>
#include <QGuiApplication>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

class BrowserCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;
public Q_SLOTS:
    void take(const QUrl& url) { opened.append(url); }
};

// The account service as the test tells it: the PIN wait ends when the test confirms it (or the
// cancel test turns true at a check), the server list when the test releases it.
class ScriptedPlexAccount final : public PlexAccountClient {
public:
    bool available() const override { return true; }
    QCoro::Task<PlexPinRequest> createPin(QString clientIdentifier) override {
        ++pins;
        co_return PlexPinRequest{.id = u"7"_s,
                                 .code = u"AB12"_s,
                                 .clientId = clientIdentifier,
                                 .authUrl = u"https://app.plex.tv/auth#?code=AB12"_s};
    }
    QCoro::Task<QString> waitForAuthToken(PlexPinRequest, std::function<bool()> cancelled,
                                          std::shared_ptr<PlexAuthWake> wake) override {
        wake->onNudge = [this] {
            ++nudges;
            poll.complete();
        };
        while (true) {
            if (cancelled()) throw ZelvError(u"Plex sign-in cancelled"_s);
            ++polls;
            if (confirmed) co_return u"account-token"_s;
            co_await poll.future();
            poll = Promise<>();
        }
    }
    QCoro::Task<QList<PlexServerResource>> listServers(QString accountToken, QString) override {
        ++listings;
        lastToken = accountToken;
        if (holdListing) co_await listed.future();
        co_return servers;
    }
    QCoro::Task<std::optional<QString>> resolveReachableUrl(PlexServerResource, QString) override {
        co_return std::nullopt;
    }

    // The user allowed the PIN in the browser; the next check finds the token.
    void confirm() {
        confirmed = true;
        poll.complete();
    }

    Promise<> poll;
    Promise<> listed;
    bool confirmed = false;
    bool holdListing = false;
    QList<PlexServerResource> servers;
    QString lastToken;
    int pins = 0, polls = 0, nudges = 0, listings = 0;
};

PlexServerResource server(QString name, int connections, bool owned = false, bool online = false) {
    PlexServerResource s{
        .name = name, .clientIdentifier = u"id-"_s + name, .owned = owned, .presence = online};
    for (int i = 0; i < connections; ++i)
        s.connections.append({.uri = u"http://10.0.0."_s + QString::number(i + 1) + u":32400"_s});
    return s;
}

class PlexForm : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        QDesktopServices::setUrlHandler(u"https"_s, &browser, "take");
    }
    void TearDown() override {
        form.reset();
        if (lib) runTask(lib->dispose());
        QDesktopServices::unsetUrlHandler(u"https"_s);
        LibraryTestEnv::TearDown();
    }
    void makeLibrary(bool scripted = true) {
        LibraryProviderOptions o = options();
        if (scripted) o.mediaServers.plexAccount = account;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        form = std::make_unique<AddSourceForm>();
        form->setLibrary(lib.get());
        form->chooseKind(u"plex"_s);
    }
    // Runs the loop until the condition holds (each step is a posted event, never a timer).
    static bool settleUntil(const std::function<bool()>& condition) {
        for (int i = 0; i < 2000 && !condition(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return condition();
    }

    BrowserCatcher browser;
    std::shared_ptr<ScriptedPlexAccount> account = std::make_shared<ScriptedPlexAccount>();
    std::unique_ptr<LibraryProvider> lib;
    std::unique_ptr<AddSourceForm> form;
};

TEST_F(PlexForm, BackWhileWaitingStopsThePollAndALaterConfirmationChangesNothing) {
    makeLibrary();
    EXPECT_EQ(form->plexView(), u"landing"_s);
    EXPECT_EQ(form->formTitle(), u"Add Plex"_s);
    form->plexSignIn();
    ASSERT_TRUE(settleUntil([&] { return form->plexView() == u"waiting"_s; }));
    EXPECT_EQ(form->plexCode(), u"AB12"_s);
    EXPECT_EQ(form->formTitle(), u"Sign in with Plex"_s);
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(u"https://app.plex.tv/auth#?code=AB12"_s)});

    form->back();
    EXPECT_EQ(form->plexView(), u"landing"_s);
    account->confirm();
    settleUntil([&] { return false; });
    EXPECT_EQ(form->plexView(), u"landing"_s);
    EXPECT_EQ(account->listings, 0);
    EXPECT_TRUE(form->error().isEmpty());
    EXPECT_FALSE(form->saving());
}

TEST_F(PlexForm, CancelWhileTheServersAreListedShowsTheLandingAgain) {
    makeLibrary();
    account->holdListing = true;
    account->servers = {server(u"Den"_s, 2)};
    form->plexSignIn();
    ASSERT_TRUE(settleUntil([&] { return form->plexView() == u"waiting"_s; }));
    account->confirm();
    ASSERT_TRUE(settleUntil([&] { return account->listings == 1; }));
    EXPECT_TRUE(form->saving());
    form->plexCancel();
    EXPECT_EQ(form->plexView(), u"landing"_s);
    account->listed.complete();
    ASSERT_TRUE(settleUntil([&] { return !form->saving(); }));
    EXPECT_EQ(form->plexView(), u"landing"_s);
    EXPECT_TRUE(form->error().isEmpty());
    EXPECT_FALSE(form->plexSignedIn());
}

TEST_F(PlexForm, ReturningToTheAppPollsAtOnce) {
    makeLibrary();
    form->plexSignIn();
    ASSERT_TRUE(settleUntil([&] { return form->plexView() == u"waiting"_s && account->polls == 1; }));
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(settleUntil([&] { return account->polls == 2; }));
    EXPECT_EQ(account->nudges, 1);
    // "I'm back" does the same.
    form->plexNudge();
    ASSERT_TRUE(settleUntil([&] { return account->polls == 3; }));
    // Going to the background does not.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(account->nudges, 2);
}

TEST_F(PlexForm, TheServersAndTheNameTheyPropose) {
    makeLibrary();
    // One shared server online, one owned offline: the owned one names a blank form.
    account->servers = {server(u"Shared One"_s, 1, false, true), server(u"Attic"_s, 3, true, false)};
    form->plexSignIn();
    ASSERT_TRUE(settleUntil([&] { return form->plexView() == u"waiting"_s; }));
    account->confirm();
    ASSERT_TRUE(settleUntil([&] { return form->plexView() == u"servers"_s; }));
    EXPECT_EQ(account->lastToken, u"account-token"_s);
    EXPECT_EQ(form->formTitle(), u"Choose Plex server"_s);
    EXPECT_EQ(form->nameField(), u"Attic"_s);
    const QVariantList rows = form->plexServerRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value(u"subtitle"_s).toString(), u"Shared · online · 1 connection"_s);
    EXPECT_EQ(rows[1].toMap().value(u"subtitle"_s).toString(), u"Owned · 3 connections"_s);
    EXPECT_TRUE(form->plexSignedIn());

    // Choosing a server this build cannot reach: its error under the list, nothing stored, the
    // list stays for another choice.
    form->plexPickServer(0);
    ASSERT_TRUE(settleUntil([&] { return !form->saving() && !form->error().isEmpty(); }));
    EXPECT_EQ(form->plexView(), u"servers"_s);
    EXPECT_TRUE(lib->sources().sources().isEmpty());

    // Back from the picker: the landing view in add mode.
    form->back();
    EXPECT_EQ(form->plexView(), u"landing"_s);
    form->back();
    EXPECT_EQ(form->kind(), QString());
}

TEST_F(PlexForm, AnAccountWithoutServersStillOffersTheFreeService) {
    makeLibrary();
    form->plexSignIn();
    ASSERT_TRUE(settleUntil([&] { return form->plexView() == u"waiting"_s; }));
    account->confirm();
    ASSERT_TRUE(settleUntil([&] { return form->plexView() == u"servers"_s; }));
    EXPECT_TRUE(form->plexServerRows().isEmpty());
    EXPECT_TRUE(form->plexSignedIn());
    EXPECT_TRUE(form->nameField().isEmpty());
}

TEST(PlexNames, ServerAndFreeServiceNames) {
    const QList<PlexServerResource> listed = {server(u"Den"_s, 1), server(u"Attic"_s, 1)};
    const QString service = u"Plex Live TV & Movies"_s;
    struct Case {
        QString typed, server, fastLive;
    };
    for (const Case& c : {Case{u""_s, u"Attic"_s, service}, Case{u"  "_s, u"Attic"_s, service},
                          Case{u"Den"_s, u"Attic"_s, service}, Case{service, service, service},
                          Case{u" Home "_s, u"Home"_s, u"Home"_s}}) {
        EXPECT_EQ(AddSourceForm::plexServerSourceName(c.typed, listed, listed[1]), c.server)
            << c.typed.toStdString();
        EXPECT_EQ(AddSourceForm::plexFastLiveName(c.typed, listed, service), c.fastLive)
            << c.typed.toStdString();
    }
}

// The name a blank form takes: the first owned server online, else the first owned, else the
// first listed; none without servers.
TEST(PlexNames, TheProposedName) {
    struct Case {
        QList<PlexServerResource> servers;
        QString proposed;
    };
    const Case cases[] = {
        {{}, QString()},
        {{server(u"A"_s, 1), server(u"B"_s, 1)}, u"A"_s},
        {{server(u"Shared"_s, 1, false, true), server(u"Owned"_s, 1, true, false)}, u"Owned"_s},
        {{server(u"Off"_s, 1, true, false), server(u"On"_s, 1, true, true)}, u"On"_s},
        {{server(u"Shared"_s, 1, false, true), server(u"Off"_s, 1, true, false),
          server(u"On"_s, 1, true, true)},
         u"On"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddSourceForm::proposedPlexName(c.servers), c.proposed) << c.proposed.toStdString();
}

TEST(PlexNames, TheServerTileSubtitles) {
    struct Case {
        PlexServerResource server;
        QString subtitle;
    };
    const Case cases[] = {
        {server(u"A"_s, 3, true, true), u"Owned · online · 3 connections"_s},
        {server(u"A"_s, 1, true, false), u"Owned · 1 connection"_s},
        {server(u"A"_s, 2, false, true), u"Shared · online · 2 connections"_s},
        {server(u"A"_s, 0, false, false), u"Shared · 0 connections"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddSourceForm::plexServerSubtitle(c.server), c.subtitle) << c.subtitle.toStdString();
}

TEST_F(PlexForm, KindsWithoutAClientRefuseAndStoreNothing) {
    makeLibrary(false);
    // Sign in with Plex: the clear error on the landing view.
    form->plexSignIn();
    ASSERT_TRUE(settleUntil([&] { return !form->saving() && !form->error().isEmpty(); }));
    EXPECT_EQ(form->plexView(), u"landing"_s);

    // Plex by URL and token, Jellyfin and Emby by their fields: refused, no source, no secret.
    struct Case {
        QString kind;
    };
    for (const Case& c : {Case{u"plex"_s}, Case{u"jellyfin"_s}, Case{u"emby"_s}}) {
        form->back();
        form->back();
        form->chooseKind(c.kind);
        if (c.kind == u"plex") form->plexUseServerUrlToken();
        form->setServerField(u"http://127.0.0.1:9"_s);
        form->setUserField(u"ann"_s);
        form->setSecretField(u"secret-pw"_s);
        form->save();
        ASSERT_TRUE(settleUntil([&] { return !form->saving() && !form->error().isEmpty(); }))
            << c.kind.toStdString();
        EXPECT_TRUE(lib->sources().sources().isEmpty()) << c.kind.toStdString();
    }
    auto secrets = std::dynamic_pointer_cast<MemorySecretStore>(SecretStore::instance());
    ASSERT_NE(secrets, nullptr);
    EXPECT_TRUE(secrets->keys().isEmpty());
}

TEST_F(PlexForm, AnEditedPlexSourceOpensOnItsUrlAndToken) {
    makeLibrary();
    IptvSource::Fields f;
    f.id = u"px"_s;
    f.type = IptvSourceType::plex;
    f.name = u"Den"_s;
    f.serverUrl = u"http://10.0.0.1:32400"_s;
    f.username = u"plex-fast"_s;
    f.createdAt = DateTime::fromMillis(1'700'000'000'000, true);
    lib->sources().setSources({IptvSource(f)});
    AddSourceForm edit;
    edit.setLibrary(lib.get());
    ASSERT_TRUE(edit.openForEdit(u"px"_s));
    EXPECT_EQ(edit.plexView(), u"manual"_s);
    EXPECT_EQ(edit.serverField(), u"http://10.0.0.1:32400"_s);
    EXPECT_EQ(edit.userField(), u"plex-fast"_s);
    edit.plexShowLanding();
    EXPECT_EQ(edit.plexView(), u"landing"_s);
}

} // namespace
} // namespace zelv::test

#include "add_source_plex_test.moc"
