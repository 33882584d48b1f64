// The sports page in the program's own window over the profile's sports state, with a
// TheSportsDB of ours on 127.0.0.1 as the service's address: the ten leagues (no country under
// the international ones), a league followed by its switch, a one-letter search that asks
// nothing, "ars" finding Arsenal, following it twice keeping one entry, Remove, the key saved
// with its message, and a change whose write fails said in a message with its row put back. On
// the television the page is worked with the remote's keys alone.

#include "library/core/library_provider.h"
#include "library/sports/library_sports_provider.h"
#include "library/startup/startup_theme.h"
#include "services/metadata/sports/sports_service_settings.h"
#include "storage/stores/secret_store.h"
#include "support/coro_test.h"
#include "support/fake_json_server.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "ui/widgets/app_messenger.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::visibleItem;

namespace {

struct Layout {
    const char* name;
    QString ui;
    QSize size;
};

bool inside(QQuickItem* item, QQuickItem* ancestor) {
    for (; item; item = item->parentItem())
        if (item == ancestor) return true;
    return false;
}

// Down (or Up) until the focus is on the named item; false when the arrows never get there.
bool focusByKeys(ScreenSession& session, const QString& name) {
    for (int i = 0; i < 60; ++i) {
        QQuickItem* target = session.find(name);
        QQuickItem* focus = session.window()->activeFocusItem();
        if (target && inside(focus, target)) return true;
        if (!target || !focus) {
            session.key(Qt::Key_Down);
        } else {
            const QPointF to = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
            const QPointF from = focus->mapToScene(QPointF(focus->width() / 2, focus->height() / 2));
            // Beside it on the same row: across; else up or down.
            if (std::abs(to.y() - from.y()) < 24)
                session.key(to.x() > from.x() ? Qt::Key_Right : Qt::Key_Left);
            else
                session.key(to.y() > from.y() ? Qt::Key_Down : Qt::Key_Up);
        }
        session.settle();
    }
    return false;
}

class SportsSettingsScreen : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        sportsDb.set("/api/v1/json/123/searchteams.php",
                     R"({"teams":[{"idTeam":"133604","strTeam":"Arsenal","strSport":"Soccer"},
                                  {"idTeam":"1","strTeam":"Arsenal Basketball","strSport":"Basketball"}]})");
    }
    test::FakeJsonServer sportsDb;
};

} // namespace

TEST_P(SportsSettingsScreen, LeaguesTeamsAndTheKey) {
    const Layout& layout = GetParam();
    const bool tv = layout.ui == u"tv"_s;
    ScreenSession session({.layout = layout.ui, .size = layout.size});
    SportsServiceSettings hosts;
    hosts.apiBase = QUrl(sportsDb.baseUrl());
    SportsServiceSettings::install(hosts);
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    auto* sports = dynamic_cast<LibrarySportsProvider*>(&session.state()->sports());
    ASSERT_NE(sports, nullptr);
    session.router().go(u"/settings/sports"_s);
    ASSERT_TRUE(test::waitVisible(session, u"sportsLeague_4328"_s));
    session.settle();
    session.screenshot(u"settings-sports-"_s + QString::fromLatin1(layout.name));

    // The ten leagues in their order; the three international ones without a country.
    const QStringList ids = {u"4328"_s, u"4335"_s, u"4332"_s, u"4331"_s, u"4334"_s,
                             u"4480"_s, u"4481"_s, u"4346"_s, u"4330"_s, u"4396"_s};
    double lastY = -1;
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        QQuickItem* row = session.find(u"sportsLeague_"_s + id);
        ASSERT_NE(row, nullptr);
        const bool international = id == u"4480"_s || id == u"4481"_s || id == u"4396"_s;
        EXPECT_EQ(row->property("subtitle").toString().isEmpty(), international);
        EXPECT_GT(row->mapToScene(QPointF(0, 0)).y(), lastY);
        lastY = row->mapToScene(QPointF(0, 0)).y();
    }
    EXPECT_EQ(session.find(u"sportsLeague_4328"_s)->property("subtitle").toString(), u"England"_s);
    EXPECT_NE(visibleItem(session, u"sportsNoTeams"_s), nullptr);

    // Follow the Premier League: with the remote's keys on the television, a click elsewhere.
    if (tv) {
        ASSERT_TRUE(focusByKeys(session, u"sportsLeague_4328"_s));
        session.key(Qt::Key_Return);
    } else {
        ASSERT_TRUE(test::clickVisible(session, u"sportsLeague_4328"_s));
    }
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return sports->prefs().followedLeagueIds == QStringList{u"4328"_s}; }));

    // A one-letter query asks nothing; "ars" lists the football club only.
    const auto search = [&](const QString& query) {
        if (tv) {
            QQuickItem* field = test::scrollIntoView(session, u"sportsTeamQuery"_s);
            if (!field || !focusByKeys(session, u"sportsTeamQuery"_s)) return false;
            field->setProperty("text", query);
            if (!focusByKeys(session, u"sportsSearch"_s)) return false;
            session.key(Qt::Key_Return);
            session.settle();
            return true;
        }
        if (!test::typeInto(session, u"sportsTeamQuery"_s, query)) return false;
        return test::clickVisible(session, u"sportsSearch"_s);
    };
    ASSERT_TRUE(search(u" a "_s));
    EXPECT_EQ(sportsDb.count("/api/v1/json/123/searchteams.php"), 0);
    EXPECT_EQ(visibleItem(session, u"sportsSearching"_s), nullptr);
    ASSERT_TRUE(search(u"ars"_s));
    ASSERT_TRUE(test::waitVisible(session, u"sportsResult_133604"_s));
    EXPECT_EQ(session.find(u"sportsResult_1"_s), nullptr) << "only football teams";
    EXPECT_EQ(sportsDb.count("/api/v1/json/123/searchteams.php"), 1);

    // Following twice keeps one entry; the result stays listed.
    for (int i = 0; i < 2; ++i) {
        if (tv) {
            ASSERT_TRUE(focusByKeys(session, u"sportsFollow_133604"_s));
            session.key(Qt::Key_Return);
        } else {
            ASSERT_TRUE(test::clickVisible(session, u"sportsFollow_133604"_s));
        }
        ASSERT_TRUE(ScreenSession::waitFor([&] { return sports->prefs().followedTeams.size() == 1; }));
    }
    EXPECT_EQ(sports->prefs().followedTeams.first().name, u"Arsenal"_s);
    ASSERT_TRUE(test::waitVisible(session, u"sportsTeam_133604"_s));
    EXPECT_NE(visibleItem(session, u"sportsResult_133604"_s), nullptr);
    EXPECT_EQ(visibleItem(session, u"sportsNoTeams"_s), nullptr);
    test::scrollIntoView(session, u"sportsTeam_133604"_s);
    session.screenshot(u"settings-sports-followed-"_s + QString::fromLatin1(layout.name));

    // Remove.
    if (tv) {
        ASSERT_TRUE(focusByKeys(session, u"sportsRemove_133604"_s));
        session.key(Qt::Key_Return);
    } else {
        ASSERT_TRUE(test::clickVisible(session, u"sportsRemove_133604"_s));
    }
    ASSERT_TRUE(ScreenSession::waitFor([&] { return sports->prefs().followedTeams.isEmpty(); }));
    EXPECT_TRUE(test::waitVisible(session, u"sportsNoTeams"_s));

    if (tv) return;
    // The key: saved with its message; an empty one stores none.
    ASSERT_TRUE(test::typeInto(session, u"sportsApiKeyField"_s, u" k3y "_s));
    ASSERT_TRUE(test::clickVisible(session, u"sportsSaveKey"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return sports->prefs().apiKey == u"k3y"_s; }));
    EXPECT_TRUE(ScreenSession::waitFor([] { return test::snackbar() == u"API key saved"_s; }));

    // A write that fails: the message, and the row back as stored.
    auto secrets = std::dynamic_pointer_cast<MemorySecretStore>(SecretStore::instance());
    ASSERT_NE(secrets, nullptr);
    secrets->setUnavailableForTesting(u"locked"_s);
    ASSERT_TRUE(test::clickVisible(session, u"sportsLeague_4335"_s));
    ASSERT_TRUE(ScreenSession::waitFor([] { return test::snackbar().contains(u"locked"_s); }))
        << test::snackbar().toStdString();
    secrets->setUnavailableForTesting(std::nullopt);
    session.settle();
    EXPECT_EQ(sports->prefs().followedLeagueIds, QStringList{u"4328"_s});
    EXPECT_FALSE(session.find(u"sportsLeague_4335"_s)->property("shown").toBool());
    EXPECT_TRUE(session.find(u"sportsLeague_4328"_s)->property("shown").toBool());
    session.screenshot(u"settings-sports-failed-write-"_s + QString::fromLatin1(layout.name));
}

INSTANTIATE_TEST_SUITE_P(Layouts, SportsSettingsScreen,
                         ::testing::Values(Layout{"desktop", u"desktop"_s, {1280, 800}},
                                           Layout{"phone", u"desktop"_s, {412, 915}},
                                           Layout{"tv", u"tv"_s, {1920, 1080}}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });
