// The integrations page's device sign-in cards in the program's own window, signing in against
// a tracking service of ours on 127.0.0.1 installed as the services' addresses. The card shows
// the service's code box: the QR code beside the code on a wide window and above it on a phone,
// no buttons on the television; Copy puts the code on the clipboard, Open hands the page to the
// browser, approval says "Connected" and stores the token with the typed app fields, and Cancel
// stops the wait and keeps the code shown. SIMKL without a client id of the build's asks for the
// user's own; Trakt without a secret shows the code and then the secret's message; BetaSeries
// offers Connect only once its key is saved; Disconnect and a blank token unlink.

#include "app/desktop/video_file_picker.h"
#include "app/router/zelv_router.h"
#include "base/zelv_error.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/history/tracker_accounts.h"
#include "library/startup/startup_theme.h"
#include "models/metadata/metadata_provider_id.h"
#include "services/app_services/discord_presence_service.h"
#include "services/metadata/tmdb/tmdb_service_settings.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"
#include "support/coro_test.h"
#include "support/fake_json_server.h"
#include "support/fake_tracker_server.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "support/screens/tracker_hosts.h"
#include "support/tmdb_fixtures.h"
#include "ui/widgets/app_messenger.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <zip.h>

#include <cmath>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::visibleItem;

namespace {

using Answer = test::FakeTrackerServer::Answer;

class Catcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;
public Q_SLOTS:
    void take(const QUrl& url) { opened.append(url); }
};

// The labels a button showed, in order, each change once.
class LabelLog : public QObject {
    Q_OBJECT

public:
    QStringList seen;
public Q_SLOTS:
    void take() {
        const QString label = sender()->property("label").toString();
        if (seen.isEmpty() || seen.last() != label) seen.append(label);
    }
};

struct Layout {
    const char* name;
    QString ui;
    QSize size;
    bool sideBySide;
    bool buttons;
    double qrSide;
};

bool openPage(ScreenSession& session) {
    session.router().go(u"/settings/integrations"_s);
    return test::waitVisible(session, u"trackerConnect_trakt"_s);
}

bool inside(QQuickItem* item, QQuickItem* ancestor) {
    for (; item; item = item->parentItem())
        if (item == ancestor) return true;
    return false;
}

// The remote's arrows until the focus is on the named item: across on its row, else up or down.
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
            if (std::abs(to.y() - from.y()) < 24)
                session.key(to.x() > from.x() ? Qt::Key_Right : Qt::Key_Left);
            else
                session.key(to.y() > from.y() ? Qt::Key_Down : Qt::Key_Up);
        }
        session.settle();
    }
    return false;
}

// Presses the button as the layout does: the remote's arrows and Select on the television, a
// click elsewhere.
bool press(ScreenSession& session, const QString& name, bool tv) {
    if (tv) {
        if (!focusByKeys(session, name)) return false;
        session.key(Qt::Key_Return);
        session.settle();
        return true;
    }
    QQuickItem* item = test::scrollIntoView(session, name);
    if (!item) return false;
    session.click(item);
    session.settle();
    return true;
}

// Types into the field; on the television the text is set as the on-screen keyboard would.
bool fill(ScreenSession& session, const QString& name, const QString& text, bool tv) {
    if (!tv) return test::typeInto(session, name, text);
    QQuickItem* field = test::scrollIntoView(session, name);
    if (!field) return false;
    field->setProperty("text", text);
    session.settle();
    return true;
}

bool openDeveloper(ScreenSession& session, const QString& card) {
    return test::clickVisible(session, u"trackerDeveloper_"_s + card);
}

QString status(ScreenSession& session, const QString& card) {
    return test::visibleText(session, u"trackerStatus_"_s + card);
}

bool waitStatus(ScreenSession& session, const QString& card, const QString& text) {
    return ScreenSession::waitFor([&] { return status(session, card) == text; });
}

const LibraryTrackerState& held(ScreenSession& session) {
    return session.library()->startup().sectionState().trackers;
}

QObject* exportDialog(ScreenSession& session) {
    return session.window()->findChild<QObject*>(u"videoFilePicker"_s);
}

bool exportDialogShown(ScreenSession& session) {
    QObject* dialog = exportDialog(session);
    return dialog && dialog->property("visible").toBool();
}

// A Letterboxd export as the site's settings make it: a ZIP of CSV files, made by libzip.
QByteArray letterboxdZip(const QList<std::pair<QString, QByteArray>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) return {};
    zip_source_keep(buffer);
    for (const auto& [name, content] : entries)
        zip_file_add(archive, name.toUtf8().constData(),
                     zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0),
                     ZIP_FL_ENC_UTF_8);
    zip_close(archive);
    QByteArray out;
    zip_source_open(buffer);
    char chunk[65536];
    for (zip_int64_t n; (n = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
        out.append(chunk, qsizetype(n));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

} // namespace

// Trakt's code from a Trakt of ours: the box in each layout, Copy and Open, then the approval
// stores the token with the typed client id and secret and the expiry the answer gave.
class IntegrationsScreen : public ::testing::TestWithParam<Layout> {};

TEST_P(IntegrationsScreen, TheTraktCardShowsTheCodeUntilTheSignInIsApproved) {
    const Layout& layout = GetParam();
    const bool tv = layout.ui == u"tv"_s;
    test::FakeTrackerServer trakt;
    trakt.set(
        "POST", "/oauth/device/code",
        R"({"device_code":"dev","user_code":"AB12-CD34","verification_url":"https://trakt.test/activate",
                  "expires_in":600,"interval":3})");
    trakt.set("POST", "/oauth/device/token", R"({"error":"authorization_pending"})", 400);
    ScreenSession session({.layout = layout.ui, .size = layout.size});
    test::installTrackerHosts(trakt.baseUrl());
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(openPage(session));
    ASSERT_TRUE(press(session, u"trackerDeveloper_trakt"_s, tv));
    ASSERT_TRUE(fill(session, u"trackerIdField_trakt"_s, u" cid "_s, tv));
    ASSERT_TRUE(fill(session, u"trackerSecretField_trakt"_s, u"sec"_s, tv));
    ASSERT_TRUE(press(session, u"trackerConnect_trakt"_s, tv));
    ASSERT_TRUE(test::waitVisible(session, u"trackerPinBox_trakt"_s));
    session.settle();
    QQuickItem* box = visibleItem(session, u"trackerPinBox_trakt"_s);
    EXPECT_EQ(box->property("code").toString(), u"AB12-CD34"_s);
    EXPECT_EQ(box->property("verificationUrl").toString(), u"https://trakt.test/activate"_s);
    EXPECT_TRUE(box->property("showQr").toBool());
    EXPECT_EQ(box->property("sideBySide").toBool(), layout.sideBySide);
    EXPECT_DOUBLE_EQ(box->property("qrSide").toDouble(), layout.qrSide);
    EXPECT_EQ(visibleItem(session, u"devicePinCopy"_s) != nullptr, layout.buttons);
    EXPECT_EQ(status(session, u"trakt"_s), u"Enter the code on Trakt, then return here…"_s);
    // Connect saved what was typed before it asked for the code.
    EXPECT_EQ(held(session).trakt.clientId(), u"cid"_s);
    EXPECT_EQ(trakt.requests("POST", "/oauth/device/code").front().header("trakt-api-key"), "cid");
    test::scrollIntoView(session, u"trackerPinBox_trakt"_s);
    session.screenshot(u"settings-integrations-code-"_s + QString::fromLatin1(layout.name));

    if (layout.buttons) {
        ASSERT_TRUE(test::clickVisible(session, u"devicePinCopy"_s));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u"AB12-CD34"_s);
        EXPECT_EQ(AppMessenger::instance().text(), u"Code copied"_s);
        Catcher catcher;
        QDesktopServices::setUrlHandler(u"https"_s, &catcher, "take");
        ASSERT_TRUE(test::clickVisible(session, u"devicePinOpen"_s));
        QDesktopServices::unsetUrlHandler(u"https"_s);
        EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(u"https://trakt.test/activate"_s)});
    }

    trakt.set("POST", "/oauth/device/token",
              R"({"access_token":"at","refresh_token":"rt","expires_in":3600})");
    ASSERT_TRUE(ScreenSession::waitFor([&] { return status(session, u"trakt"_s) == u"Connected"_s; }, 40000))
        << status(session, u"trakt"_s).toStdString();
    const TraktCredentials& stored = held(session).trakt;
    EXPECT_EQ(stored.accessToken(), std::optional<QString>(u"at"_s));
    EXPECT_EQ(stored.refreshToken(), std::optional<QString>(u"rt"_s));
    EXPECT_EQ(stored.clientSecret(), u"sec"_s);
    EXPECT_TRUE(stored.expiresAt().has_value());
    EXPECT_TRUE(session.library()->metadataSettings().wantTraktLink());
    EXPECT_EQ(test::runTask(session.library()->storePtr()->loadTrakt()).accessToken(),
              std::optional<QString>(u"at"_s));
    session.settle();
    EXPECT_EQ(visibleItem(session, u"trackerPinBox_trakt"_s), nullptr);
    EXPECT_EQ(test::scrollIntoView(session, u"trackerTokenField_trakt"_s)->property("text").toString(),
              u"at"_s);
    EXPECT_NE(test::scrollIntoView(session, u"trackerDisconnect_trakt"_s), nullptr);
    session.screenshot(u"settings-integrations-linked-"_s + QString::fromLatin1(layout.name));

    // The sync the sign-in started ends (this Trakt knows no last activities): the card offers
    // "Sync now" again; its own sync then says why it failed and offers it once more.
    const auto syncLabel = [&] {
        QQuickItem* button = test::scrollIntoView(session, u"trackerSyncNow_trakt"_s);
        return button ? button->property("label").toString() : u"(hidden)"_s;
    };
    ASSERT_TRUE(ScreenSession::waitFor([&] { return syncLabel() == u"Sync now"_s; }))
        << syncLabel().toStdString();
    ASSERT_TRUE(press(session, u"trackerSyncNow_trakt"_s, tv));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return status(session, u"trakt"_s).startsWith(u"Trakt last activities could not be read"_s);
    })) << status(session, u"trakt"_s).toStdString();
    EXPECT_TRUE(ScreenSession::waitFor([&] { return syncLabel() == u"Sync now"_s; }))
        << syncLabel().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, IntegrationsScreen,
                         ::testing::Values(Layout{"desktop", u"desktop"_s, {1280, 800}, true, true, 168},
                                           Layout{"phone", u"desktop"_s, {412, 915}, false, true, 168},
                                           Layout{"tv", u"tv"_s, {1920, 1080}, true, false, 220}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

// SIMKL in a build given no client id: the field says one is needed and Connect asks for it;
// with the user's id typed, the PIN box shows SIMKL's page as its QR code, two pending polls
// pass, and "Connected" stores the id and token; the scrobble switch is stored. Cancel while
// waiting says so at once and keeps the code; the wait's end then saves nothing.
// The Letterboxd card's import in each layout: the window's dialog, a picked export, the summary,
// the card's mark and count; the films are on the shelf and in the statuses, none in the history.
class LetterboxdImportScreen : public ::testing::TestWithParam<Layout> {};

TEST_P(LetterboxdImportScreen, APickedExportFillsTheShelf) {
    const Layout& layout = GetParam();
    const bool tv = layout.ui == u"tv"_s;
    ScreenSession session({.layout = layout.ui, .size = layout.size});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    const QString path = session.home() + u"/letterboxd-export.zip"_s;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(letterboxdZip({{u"watchlist.csv"_s, "Date,Name,Year,Letterboxd URI\n"
                                                       "2026-01-01,Heat,1995,https://boxd.it/h\n"
                                                       "2026-01-02,Ran,1985,https://boxd.it/r\n"},
                                  {u"diary.csv"_s, "Date,Name,Year,Letterboxd URI,Watched Date\n"
                                                   "2026-01-03,Alien,1979,https://boxd.it/a,2026-01-03\n"}}));
    }
    ASSERT_TRUE(openPage(session));
    ASSERT_TRUE(press(session, u"letterboxdImport"_s, tv));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return exportDialogShown(session); }));
    EXPECT_TRUE(
        exportDialog(session)->property("nameFilters").toStringList().first().contains(u"*.zip *.csv"_s));
    VideoFilePicker::instance().picked({QUrl::fromLocalFile(path)});
    QMetaObject::invokeMethod(exportDialog(session), "close");
    const auto text = [&](const QString& name) { return test::visibleText(session, name); };
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return text(u"letterboxdStatus"_s) == u"Imported 2 watchlist · 1 watched/rated films"_s;
    })) << text(u"letterboxdStatus"_s).toStdString();
    session.settle();
    EXPECT_EQ(test::scrollIntoView(session, u"letterboxdStatusCheck"_s)->property("label").toString(),
              u"Imported"_s);
    EXPECT_EQ(text(u"letterboxdWatchlistCount"_s), u"2 films on Letterboxd watchlist"_s);
    EXPECT_EQ(held(session).letterboxdWatchlist.size(), 2);
    int letterboxd = 0;
    for (const TrackerStatusEntry& e : held(session).statuses)
        letterboxd += e.source() == u"letterboxd" ? 1 : 0;
    EXPECT_EQ(letterboxd, 3);
    for (const MediaItem& m : session.library()->history().history())
        EXPECT_NE(m.title(), u"Alien"_s);
    session.screenshot(u"settings-integrations-letterboxd-import-"_s + QString::fromLatin1(layout.name));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LetterboxdImportScreen,
                         ::testing::Values(Layout{"desktop", u"desktop"_s, {1280, 800}, true, true, 168},
                                           Layout{"phone", u"desktop"_s, {412, 915}, false, true, 168},
                                           Layout{"tv", u"tv"_s, {1920, 1080}, true, false, 220}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

// A linked SIMKL in each layout: "Sync now" reads the run's phases while it runs and then the
// count; the home shows the Watching shelf. A later sync that SIMKL refuses marks the account:
// a grey "Sign in again", Connect back, "Sync now" gone; a new token clears it. On the television
// the whole run goes by the remote: the focus of a button that goes stays on the page.
class SimklSyncScreen : public ::testing::TestWithParam<Layout> {};

TEST_P(SimklSyncScreen, SyncNowShowsItsPhasesAndARefusedTokenAsksToSignInAgain) {
    const Layout& layout = GetParam();
    const bool tv = layout.ui == u"tv"_s;
    test::FakeTrackerServer simkl;
    simkl.set("GET", "/sync/activities",
              R"({"tv":{"all":"2026-02-01","watching":"2026-02-01"},"movies":{"all":"2026-01-01"},
                  "anime":{"all":"2026-01-01"}})");
    simkl.set("GET", "/sync/all-items/shows/watching", R"({"shows":[
        {"status":"watching","show":{"title":"Nowhere Show","year":2020,"ids":{"simkl":9901}},
         "watched_episodes_count":2,"total_episodes_count":8,"last_watched_at":"2026-01-20T10:00:00Z"}]})");
    for (const char* status : {"watching", "plantowatch", "completed", "dropped", "hold"})
        for (const char* type : {"shows", "anime", "movies"})
            if (std::string(type) != "shows" || std::string(status) != "watching")
                simkl.set("GET", std::string("/sync/all-items/") + type + "/" + status, "{}");
    simkl.set("GET", "/sync/playback", "[]");
    ScreenSession session({.layout = layout.ui, .size = layout.size});
    test::installTrackerHosts(simkl.baseUrl());
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    test::runTask(session.library()->storePtr()->saveSimkl(
        SimklCredentials({.clientId = u"own-simkl"_s, .accessToken = u"stok"_s})));
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    ASSERT_TRUE(openPage(session));
    const auto syncLabel = [&] {
        QQuickItem* button = test::scrollIntoView(session, u"trackerSyncNow_simkl"_s);
        return button ? button->property("label").toString() : u"(hidden)"_s;
    };
    const auto mark = [&] {
        QQuickItem* item = test::scrollIntoView(session, u"trackerStatusCheck_simkl"_s);
        return item ? item->property("label").toString() : u"(hidden)"_s;
    };
    ASSERT_TRUE(ScreenSession::waitFor([&] { return mark() == u"Linked"_s; })) << mark().toStdString();
    // A run the start-up queued ends first.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return syncLabel() == u"Sync now"_s; }, 40000))
        << syncLabel().toStdString();

    LabelLog labels;
    QQuickItem* button = test::scrollIntoView(session, u"trackerSyncNow_simkl"_s);
    QObject::connect(button, SIGNAL(labelChanged()), &labels, SLOT(take()));
    ASSERT_TRUE(press(session, u"trackerSyncNow_simkl"_s, tv));
    ASSERT_TRUE(waitStatus(session, u"simkl"_s, u"Synced (1 watching)"_s))
        << status(session, u"simkl"_s).toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return syncLabel() == u"Sync now"_s; }))
        << syncLabel().toStdString();
    const QStringList phases = {u"Syncing…"_s,         u"Fetching list…"_s,    u"Indexing library…"_s,
                                u"Matching titles…"_s, u"Merging progress…"_s, u"Sync now"_s};
    EXPECT_TRUE(labels.seen.contains(u"Fetching list…"_s)) << labels.seen.join(u" > ").toStdString();
    for (const QString& label : std::as_const(labels.seen))
        EXPECT_TRUE(phases.contains(label)) << label.toStdString();
    EXPECT_EQ(labels.seen.last(), u"Sync now"_s);
    EXPECT_EQ(held(session).simklWatching.size(), 1);
    session.screenshot(u"settings-integrations-simkl-synced-"_s + QString::fromLatin1(layout.name));

    session.router().go(u"/home"_s);
    QStringList shown;
    QString caption = u"(none)"_s;
    EXPECT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* row = session.find(u"shelfRow_watching"_s);
        shown.clear();
        for (QQuickItem* tile : row ? session.findAll(u"mediaTile"_s) : QList<QQuickItem*>{})
            if (tile->isVisible() && row->isAncestorOf(tile)) {
                shown << tile->property("title").toString();
                if (shown.last() == u"Nowhere Show") caption = tile->property("caption").toString();
            }
        return shown.contains(u"Nowhere Show"_s);
    })) << shown.join(u',').toStdString();
    // A title no source holds names no source: its tracker progress and kind alone.
    EXPECT_EQ(caption, u"2/8 eps • Series"_s);
    session.screenshot(u"settings-integrations-simkl-home-watching-"_s + QString::fromLatin1(layout.name));

    // SIMKL refuses the token.
    simkl.set("GET", "/sync/activities", R"({"error":"user_token_failed"})", 401);
    ASSERT_TRUE(openPage(session));
    ASSERT_TRUE(press(session, u"trackerSyncNow_simkl"_s, tv));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return mark() == u"Sign in again"_s; })) << mark().toStdString();
    session.settle();
    EXPECT_FALSE(test::scrollIntoView(session, u"trackerStatusCheck_simkl"_s)->property("ok").toBool());
    EXPECT_EQ(visibleItem(session, u"trackerSyncNow_simkl"_s), nullptr);
    EXPECT_NE(test::scrollIntoView(session, u"trackerConnect_simkl"_s), nullptr);
    EXPECT_NE(test::scrollIntoView(session, u"trackerDisconnect_simkl"_s), nullptr);
    // The shelf stays as the last good run left it.
    EXPECT_EQ(held(session).simklWatching.size(), 1);
    session.screenshot(u"settings-integrations-simkl-sign-in-again-"_s + QString::fromLatin1(layout.name));

    // On the television the focus that "Sync now" held as it went rests on a stop of the page
    // still shown, so the arrows go on from there to Connect.
    if (tv) {
        QQuickItem* focus = session.window()->activeFocusItem();
        QQuickItem* page = session.find(u"tvContent"_s);
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus->isVisible() && focus->isEnabled());
        EXPECT_TRUE(page && page->isAncestorOf(focus));
        EXPECT_FALSE(inside(focus, session.find(u"tvRail"_s)));
        EXPECT_TRUE(inside(focus, visibleItem(session, u"trackerDisconnect_simkl"_s)))
            << focus->metaObject()->className() << " " << focus->objectName().toStdString();
    }
    // A new sign-in clears the mark.
    simkl.set("GET", "/oauth/pin", R"({"user_code":"PIN9","interval":3})");
    simkl.set("GET", "/oauth/pin/PIN9", R"({"access_token":"fresh"})");
    simkl.set("GET", "/sync/activities", R"({"tv":{"all":"2026-02-01"}})");
    ASSERT_TRUE(press(session, u"trackerConnect_simkl"_s, tv));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return status(session, u"simkl"_s) == u"Connected"_s; }, 40000))
        << status(session, u"simkl"_s).toStdString();
    EXPECT_TRUE(ScreenSession::waitFor([&] { return mark() == u"Linked"_s; })) << mark().toStdString();
    EXPECT_NE(test::scrollIntoView(session, u"trackerSyncNow_simkl"_s), nullptr);
    EXPECT_EQ(visibleItem(session, u"trackerConnect_simkl"_s), nullptr);
    if (tv) {
        // Connect held the focus as it went: it rests on the card again, and Left and Right
        // move along its buttons.
        QQuickItem* focus = session.window()->activeFocusItem();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus->isVisible() && focus->isEnabled());
        EXPECT_TRUE(session.find(u"tvContent"_s)->isAncestorOf(focus));
        EXPECT_TRUE(focusByKeys(session, u"trackerSyncNow_simkl"_s));
        EXPECT_TRUE(focusByKeys(session, u"trackerDisconnect_simkl"_s));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SimklSyncScreen,
                         ::testing::Values(Layout{"desktop", u"desktop"_s, {1280, 800}, true, true, 168},
                                           Layout{"phone", u"desktop"_s, {412, 915}, false, true, 168},
                                           Layout{"tv", u"tv"_s, {1920, 1080}, true, false, 220}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

TEST(IntegrationsProgram, SimklSignsInByPinWithTheUsersOwnClientId) {
    test::FakeTrackerServer simkl;
    simkl.set("GET", "/oauth/pin", R"({"user_code":"PIN1","interval":3})");
    simkl.script(
        "GET", "/oauth/pin/PIN1",
        {{200, R"({"result":"KO"})"}, {200, R"({"result":"KO"})"}, {200, R"({"access_token":"stok"})"}});
    ScreenSession session;
    test::installTrackerHosts(simkl.baseUrl());
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(openPage(session));
    ASSERT_TRUE(openDeveloper(session, u"simkl"_s));
    EXPECT_EQ(test::scrollIntoView(session, u"trackerIdField_simkl"_s)->property("hint").toString(),
              u"Client ID needed: this build has no built-in SIMKL client ID"_s);
    ASSERT_TRUE(test::clickVisible(session, u"trackerConnect_simkl"_s));
    ASSERT_TRUE(waitStatus(session, u"simkl"_s, u"SIMKL client id not configured"_s))
        << status(session, u"simkl"_s).toStdString();
    EXPECT_EQ(simkl.count("/oauth/pin"), 0) << "no request without a client id";
    EXPECT_EQ(visibleItem(session, u"trackerPinBox_simkl"_s), nullptr);

    ASSERT_TRUE(test::typeInto(session, u"trackerIdField_simkl"_s, u"own-id"_s));
    ASSERT_TRUE(test::clickVisible(session, u"trackerConnect_simkl"_s));
    ASSERT_TRUE(test::waitVisible(session, u"trackerPinBox_simkl"_s));
    QQuickItem* box = visibleItem(session, u"trackerPinBox_simkl"_s);
    EXPECT_EQ(box->property("code").toString(), u"PIN1"_s);
    EXPECT_EQ(box->property("verificationUrl").toString(), simkl.baseUrl() + u"/pin"_s);
    EXPECT_TRUE(box->property("showQr").toBool());
    EXPECT_EQ(status(session, u"simkl"_s), u"Enter the PIN on SIMKL, then return here…"_s);
    session.screenshot(u"settings-integrations-simkl-pin-desktop"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return status(session, u"simkl"_s) == u"Connected"_s; }, 40000))
        << status(session, u"simkl"_s).toStdString();
    EXPECT_EQ(simkl.requests("GET", "/oauth/pin/PIN1").size(), 3u);
    EXPECT_EQ(simkl.requests("GET", "/oauth/pin/PIN1").back().param("client_id"), "own-id");
    EXPECT_EQ(held(session).simkl.clientId(), u"own-id"_s);
    EXPECT_EQ(held(session).simkl.accessToken(), std::optional<QString>(u"stok"_s));
    EXPECT_TRUE(session.library()->metadataSettings().wantSimklLink());
    session.settle();
    EXPECT_EQ(test::scrollIntoView(session, u"trackerStatusCheck_simkl"_s)->property("label").toString(),
              u"Linked"_s);
    // An own id is stored: the hint goes.
    EXPECT_EQ(visibleItem(session, u"trackerIdField_simkl"_s)->property("hint").toString(), QString());

    // The scrobble switch is shown while linked and stored with the metadata settings.
    ASSERT_TRUE(test::clickVisible(session, u"simklScrobbleSwitch"_s));
    EXPECT_TRUE(ScreenSession::waitFor(
        [&] { return !session.library()->metadataSettings().simklScrobbleEnabled(); }));
    session.screenshot(u"settings-integrations-simkl-linked-desktop"_s);

    // Disconnect keeps the typed id and drops the token.
    ASSERT_TRUE(test::clickVisible(session, u"trackerDisconnect_simkl"_s));
    ASSERT_TRUE(waitStatus(session, u"simkl"_s, u"Disconnected"_s));
    EXPECT_EQ(held(session).simkl.clientId(), u"own-id"_s);
    EXPECT_FALSE(held(session).simkl.accessToken().has_value());
    EXPECT_FALSE(session.library()->metadataSettings().wantSimklLink());
    EXPECT_EQ(visibleItem(session, u"trackerTokenField_simkl"_s)->property("text").toString(), QString());

    // Cancel while waiting: the cancelled text at once, the code stays; nothing is saved after.
    simkl.set("GET", "/oauth/pin", R"({"user_code":"PIN2","interval":3})");
    simkl.set("GET", "/oauth/pin/PIN2", R"({"result":"KO"})");
    ASSERT_TRUE(test::clickVisible(session, u"trackerConnect_simkl"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* b = visibleItem(session, u"trackerPinBox_simkl"_s);
        return b && b->property("code").toString() == u"PIN2"_s;
    }));
    ASSERT_TRUE(test::clickVisible(session, u"trackerCancel_simkl"_s));
    EXPECT_EQ(status(session, u"simkl"_s), u"PIN cancelled"_s);
    simkl.set("GET", "/oauth/pin/PIN2", R"({"access_token":"late"})");
    session.settle();
    EXPECT_NE(visibleItem(session, u"trackerPinBox_simkl"_s), nullptr);
    EXPECT_EQ(visibleItem(session, u"trackerCancel_simkl"_s), nullptr);
    session.screenshot(u"settings-integrations-cancelled-desktop"_s);
    // Whatever the service answers later is not taken.
    ASSERT_TRUE(test::clickVisible(session, u"trackerDeveloper_trakt"_s));
    EXPECT_FALSE(held(session).simkl.accessToken().has_value());
    EXPECT_EQ(status(session, u"simkl"_s), u"PIN cancelled"_s);
}

// Trakt without a client id refuses at once with no code; with one but no secret the code is
// shown and the wait ends with the secret's message, the box kept. BetaSeries offers Connect
// only once its key is saved (typing it is not enough), then signs in; a blank token unlinks.
TEST(IntegrationsProgram, TraktNeedsItsSecretAndBetaseriesItsSavedKey) {
    test::FakeTrackerServer server;
    server.set("POST", "/oauth/device/code",
               R"({"device_code":"dev","user_code":"TR1","verification_url":"https://trakt.test/activate"})");
    server.set("POST", "/oauth/device", R"({"device_code":"d","user_code":"BS1"})");
    server.script("POST", "/oauth/access_token",
                  {{400, R"({"errors":[{"code":"authorization_pending"}]})"},
                   {200, "access_token=btok&login=bob", "application/x-www-form-urlencoded"}});
    ScreenSession session;
    test::installTrackerHosts(server.baseUrl());
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(openPage(session));

    ASSERT_TRUE(test::clickVisible(session, u"trackerConnect_trakt"_s));
    ASSERT_TRUE(waitStatus(session, u"trakt"_s, u"Trakt client id not configured"_s))
        << status(session, u"trakt"_s).toStdString();
    EXPECT_EQ(visibleItem(session, u"trackerPinBox_trakt"_s), nullptr);
    ASSERT_TRUE(openDeveloper(session, u"trakt"_s));
    EXPECT_EQ(test::scrollIntoView(session, u"trackerDeveloperLink_trakt"_s)->property("url").toString(),
              server.baseUrl() + u"/oauth/applications"_s);
    ASSERT_TRUE(test::typeInto(session, u"trackerIdField_trakt"_s, u"cid"_s));
    ASSERT_TRUE(test::clickVisible(session, u"trackerConnect_trakt"_s));
    ASSERT_TRUE(waitStatus(session, u"trakt"_s,
                           u"Trakt client secret required for device login — set it under Developer"_s))
        << status(session, u"trakt"_s).toStdString();
    EXPECT_EQ(visibleItem(session, u"trackerPinBox_trakt"_s)->property("code").toString(), u"TR1"_s);
    EXPECT_EQ(test::scrollIntoView(session, u"trackerStatusCheck_trakt"_s)->property("label").toString(),
              u"App key"_s);

    // BetaSeries: the red line and a disabled Connect until the key is saved.
    EXPECT_NE(test::scrollIntoView(session, u"trackerNeedsKey_betaseries"_s), nullptr);
    EXPECT_FALSE(test::scrollIntoView(session, u"trackerConnect_betaseries"_s)->isEnabled());
    ASSERT_TRUE(openDeveloper(session, u"betaseries"_s));
    ASSERT_TRUE(test::typeInto(session, u"trackerIdField_betaseries"_s, u"bkey"_s));
    ASSERT_TRUE(test::typeInto(session, u"trackerSecretField_betaseries"_s, u"bsec"_s));
    EXPECT_FALSE(test::scrollIntoView(session, u"trackerConnect_betaseries"_s)->isEnabled());
    ASSERT_TRUE(test::clickVisible(session, u"trackerSaveOverrides_betaseries"_s));
    ASSERT_TRUE(waitStatus(session, u"betaseries"_s, u"Saved"_s));
    session.settle();
    EXPECT_EQ(visibleItem(session, u"trackerNeedsKey_betaseries"_s), nullptr);
    ASSERT_TRUE(test::clickVisible(session, u"trackerConnect_betaseries"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return status(session, u"betaseries"_s) == u"Connected"_s; }, 40000))
        << status(session, u"betaseries"_s).toStdString();
    EXPECT_EQ(held(session).betaseries.accessToken(), std::optional<QString>(u"btok"_s));
    EXPECT_EQ(held(session).betaseries.login(), std::optional<QString>(u"bob"_s));
    EXPECT_EQ(held(session).betaseries.apiSecret(), u"bsec"_s);
    bool keyed = false;
    for (const auto& r : server.requests("POST", "/oauth/device"))
        if (r.path == "/oauth/device") keyed = r.body.find("client_id=bkey") != std::string::npos;
    EXPECT_TRUE(keyed) << "the code was asked with the saved key";
    session.settle();
    session.screenshot(u"settings-integrations-betaseries-linked-desktop"_s);

    // A blank token saved as an override unlinks, keeping the key.
    ASSERT_TRUE(test::typeInto(session, u"trackerTokenField_betaseries"_s, u"  "_s));
    ASSERT_TRUE(test::clickVisible(session, u"trackerSaveOverrides_betaseries"_s));
    ASSERT_TRUE(waitStatus(session, u"betaseries"_s, u"Saved"_s));
    EXPECT_FALSE(held(session).betaseries.isAuthenticated());
    EXPECT_EQ(held(session).betaseries.apiKey(), u"bkey"_s);
    session.settle();
    EXPECT_NE(test::scrollIntoView(session, u"trackerConnect_betaseries"_s), nullptr);
}

// With a client id of the build's, a blank field signs in with it ("Using ZELV default"); a
// sign-in still waiting when its card is gone (another settings page took its place) keeps
// nothing that comes later.
TEST(IntegrationsProgram, ATokenAfterThePageLeftIsDropped) {
    test::FakeTrackerServer simkl;
    simkl.set("GET", "/oauth/pin", R"({"user_code":"PIN1","interval":3})");
    simkl.set("GET", "/oauth/pin/PIN1", R"({"result":"KO"})");
    ScreenSession session;
    test::installTrackerHosts(simkl.baseUrl(), u"built-in-id"_s);
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(openPage(session));
    ASSERT_TRUE(openDeveloper(session, u"simkl"_s));
    // A build given an id: the blank field signs in with it.
    EXPECT_EQ(test::scrollIntoView(session, u"trackerIdField_simkl"_s)->property("hint").toString(),
              u"Using ZELV default"_s);
    ASSERT_TRUE(test::clickVisible(session, u"trackerConnect_simkl"_s));
    ASSERT_TRUE(test::waitVisible(session, u"trackerPinBox_simkl"_s));
    EXPECT_EQ(simkl.requests("GET", "/oauth/pin").front().param("client_id"), "built-in-id");
    // Leaving the page cancels the wait; what the service answers afterwards is not taken.
    session.router().go(u"/settings/general"_s);
    session.settle();
    simkl.set("GET", "/oauth/pin/PIN1", R"({"access_token":"late"})");
    EXPECT_FALSE(held(session).simkl.accessToken().has_value());
    ASSERT_TRUE(openPage(session));
    EXPECT_EQ(visibleItem(session, u"trackerPinBox_simkl"_s), nullptr);
    EXPECT_TRUE(test::scrollIntoView(session, u"trackerConnect_simkl"_s)->isEnabled());
    EXPECT_FALSE(held(session).simkl.accessToken().has_value());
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

// The TMDB card against a TMDB of ours: with TMDB chosen and no key the red warning shows; a
// wrong key is stored and "Could not validate key", the right one "Connection OK", and the
// warning goes; an emptied field tests as a stored blank key.
TEST(IntegrationsProgram, TheTmdbKeyIsTestedAgainstTheService) {
    test::FakeJsonServer tmdb;
    test::tmdb::serve(tmdb, "user-key");
    ScreenSession session;
    TmdbServiceSettings hosts;
    hosts.apiBase = QUrl(tmdb.baseUrl());
    hosts.imageBase = QUrl(tmdb.baseUrl());
    TmdbServiceSettings::install(hosts);
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(openPage(session));
    ASSERT_TRUE(test::clickVisible(session, u"metadataProvider_tmdb"_s));
    ASSERT_TRUE(test::waitVisible(session, u"tmdbNeedsKeyWarning"_s));
    const struct {
        const char* key;
        const char* status;
        const char* mark;
    } cases[] = {
        {"wrong", "Could not validate key", "API key set"},
        {" user-key ", "Connection OK", "API key set"},
        {"", "Could not validate key", "Not set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(test::typeInto(session, u"tmdbKeyField"_s, QString::fromUtf8(c.key)));
        ASSERT_TRUE(test::clickVisible(session, u"tmdbTest"_s));
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return test::visibleText(session, u"tmdbStatus"_s) == QString::fromUtf8(c.status);
        })) << test::visibleText(session, u"tmdbStatus"_s).toStdString();
        EXPECT_EQ(session.library()->tmdbCredentials().apiKey(), QString::fromUtf8(c.key).trimmed());
        session.settle();
        EXPECT_EQ(visibleItem(session, u"tmdbStatusCheck"_s)->property("label").toString(),
                  QString::fromUtf8(c.mark));
        EXPECT_EQ(visibleItem(session, u"tmdbNeedsKeyWarning"_s) != nullptr,
                  QString::fromUtf8(c.key).isEmpty());
        if (QString::fromUtf8(c.status) == u"Connection OK"_s)
            session.screenshot(u"settings-integrations-tmdb-ok-desktop"_s);
    }
    // A blank key asks the service nothing: two tests reached it.
    EXPECT_EQ(tmdb.count("/3/configuration"), 2);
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

    // The right password links the account: the password field empties, the token field takes
    // the token, the user name shows, and nothing but the token and name is kept.
    serializdServer.set("POST", "/api/login", R"({"token":"stoken","username":"alice"})");
    ASSERT_TRUE(test::typeInto(session, u"serializdPasswordField"_s, u"right"_s));
    ASSERT_TRUE(test::clickVisible(session, u"serializdConnect"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return text("trackerStatus_serializd") == u"Connected"_s; }))
        << text("trackerStatus_serializd").toStdString();
    EXPECT_EQ(serializd().accessToken(), std::optional<QString>(u"stoken"_s));
    EXPECT_EQ(serializd().username(), std::optional<QString>(u"alice"_s));
    EXPECT_EQ(test::runTask(session.library()->storePtr()->loadSerializd()).accessToken(),
              std::optional<QString>(u"stoken"_s));
    session.settle();
    EXPECT_EQ(text("serializdUsername"), u"@alice"_s);
    EXPECT_EQ(visibleItem(session, u"serializdPasswordField"_s), nullptr);
    session.screenshot(u"settings-integrations-serializd-signed-in-desktop"_s);
    ASSERT_TRUE(test::clickVisible(session, u"serializdDisconnect"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return text("trackerStatus_serializd") == u"Disconnected"_s; }));
    EXPECT_TRUE(
        test::scrollIntoView(session, u"serializdPasswordField"_s)->property("text").toString().isEmpty());

    // A pasted token links the account; its sync takes the user name the service gives.
    serializdServer.set("POST", "/api/validateauthtoken", R"({"isValid":true,"username":"bobby"})");
    for (const char* page : {"watchlistpage_v2", "dropped_shows_page", "paused_shows_page", "watchedpage_v2"})
        serializdServer.set("GET", std::string("/api/user/bobby/") + page + "/1", R"({"items":[]})");
    serializdServer.set("GET", "/api/user/bobby/currently_watching_page/1",
                        R"({"totalPages":1,"items":[{"showId":7777,"showName":"Nowhere Series"}]})");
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
    ASSERT_TRUE(ScreenSession::waitFor([&] { return text("serializdUsername") == u"@bobby"_s; }))
        << text("serializdUsername").toStdString();
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return syncNow->property("label").toString() == u"Sync now"_s; }));
    session.click(syncNow);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return text("trackerStatus_serializd").startsWith(u"Synced"_s);
    })) << text("trackerStatus_serializd").toStdString();
    EXPECT_TRUE(
        ScreenSession::waitFor([&] { return syncNow->property("label").toString() == u"Sync now"_s; }));
    EXPECT_TRUE(syncNow->isEnabled());
    EXPECT_EQ(held(session).serializdWatching.size(), 1);

    // Serializd refuses the token: a grey "Sign in again", the sign-in fields and Connect back,
    // "Sync now" gone; the shelf stays.
    serializdServer.set("POST", "/api/validateauthtoken", R"({"message":"Unauthorized"})", 401);
    serializdServer.set("GET", "/api/user/bobby/currently_watching_page/1", R"({"message":"Unauthorized"})",
                        401);
    serializdServer.set("GET", "/api/user_information", R"({"message":"Unauthorized"})", 401);
    session.click(syncNow);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return mark("trackerStatusCheck_serializd") == u"Sign in again"_s;
    })) << mark("trackerStatusCheck_serializd").toStdString();
    session.settle();
    EXPECT_FALSE(test::scrollIntoView(session, u"trackerStatusCheck_serializd"_s)->property("ok").toBool());
    EXPECT_EQ(visibleItem(session, u"trackerSyncNow_serializd"_s), nullptr);
    EXPECT_NE(test::scrollIntoView(session, u"serializdEmailField"_s), nullptr);
    EXPECT_NE(test::scrollIntoView(session, u"serializdConnect"_s), nullptr);
    EXPECT_EQ(held(session).serializdWatching.size(), 1);
    session.screenshot(u"settings-integrations-serializd-sign-in-again-desktop"_s);
    // Signing in again clears the mark.
    serializdServer.set("POST", "/api/login", R"({"token":"t1","username":"bobby"})");
    serializdServer.set("POST", "/api/validateauthtoken", R"({"isValid":true,"username":"bobby"})");
    serializdServer.set("GET", "/api/user/bobby/currently_watching_page/1",
                        R"({"totalPages":1,"items":[{"showId":7777,"showName":"Nowhere Series"}]})");
    ASSERT_TRUE(test::typeInto(session, u"serializdEmailField"_s, u"me@example.org"_s));
    ASSERT_TRUE(test::typeInto(session, u"serializdPasswordField"_s, u"right"_s));
    ASSERT_TRUE(test::clickVisible(session, u"serializdConnect"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return text("trackerStatus_serializd") == u"Connected"_s; }))
        << text("trackerStatus_serializd").toStdString();
    EXPECT_TRUE(ScreenSession::waitFor([&] { return mark("trackerStatusCheck_serializd") == u"Linked"_s; }));
    syncNow = test::scrollIntoView(session, u"trackerSyncNow_serializd"_s);
    ASSERT_NE(syncNow, nullptr);
    EXPECT_TRUE(
        ScreenSession::waitFor([&] { return syncNow->property("label").toString() == u"Sync now"_s; }));

    // The episode-log switch is stored with the metadata settings.
    ASSERT_TRUE(test::clickVisible(session, u"serializdScrobbleSwitch"_s));
    EXPECT_TRUE(ScreenSession::waitFor(
        [&] { return !session.library()->metadataSettings().serializdScrobbleEnabled(); }));

    // Letterboxd: the import opens the window's file dialog; closing it imports nothing.
    ASSERT_TRUE(test::clickVisible(session, u"letterboxdImport"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return exportDialogShown(session); }));
    QMetaObject::invokeMethod(exportDialog(session), "reject");
    ASSERT_TRUE(ScreenSession::waitFor([&] { return text("letterboxdStatus") == u"Cancelled"_s; }))
        << text("letterboxdStatus").toStdString();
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

// A stored Trakt account (its app key and token) shows "Linked" and "Sync now", whose sync fails
// while Trakt can't be reached and says why; SIMKL without a token stays "Not set" with Connect.
TEST(IntegrationsProgram, ALinkedDeviceCardOffersSyncNow) {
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
    // The Developer fields start with what is stored, though the page's library comes after them.
    ASSERT_TRUE(openDeveloper(session, u"trakt"_s));
    EXPECT_EQ(test::scrollIntoView(session, u"trackerIdField_trakt"_s)->property("text").toString(),
              u"cid"_s);
    EXPECT_EQ(test::scrollIntoView(session, u"trackerTokenField_trakt"_s)->property("text").toString(),
              u"tok"_s);
    EXPECT_EQ(test::scrollIntoView(session, u"trackerStatusCheck_simkl"_s)->property("label").toString(),
              u"Not set"_s);
    EXPECT_NE(visibleItem(session, u"trackerConnect_simkl"_s), nullptr);
    QQuickItem* syncNow = test::scrollIntoView(session, u"trackerSyncNow_trakt"_s);
    ASSERT_NE(syncNow, nullptr);
    EXPECT_EQ(syncNow->property("label").toString(), u"Sync now"_s);
    // Its sync fails while Trakt can't be reached, says why, and ends.
    ASSERT_TRUE(test::clickVisible(session, u"trackerSyncNow_trakt"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return test::visibleText(session, u"trackerStatus_trakt"_s)
            .startsWith(u"Trakt last activities could not be read"_s);
    })) << test::visibleText(session, u"trackerStatus_trakt"_s).toStdString();
    EXPECT_TRUE(ScreenSession::waitFor([&] {
        return test::scrollIntoView(session, u"trackerSyncNow_trakt"_s)->property("label").toString() ==
               u"Sync now"_s;
    }));
    // A client id is stored, so choosing Trakt shows no warning.
    ASSERT_TRUE(test::clickVisible(session, u"metadataProvider_trakt"_s));
    session.settle();
    EXPECT_EQ(visibleItem(session, u"traktNeedsClientIdWarning"_s), nullptr);
}

// The Discord switches are the device's: presence on and the title shown at first; turning
// presence off hides the second switch at once and keeps the hide-title choice; both survive a
// restart; a build without a Discord application id says presence is missing. The television
// layout has no Discord card.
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
        // A build given no Discord application id keeps the switches and says presence is missing.
        EXPECT_EQ(test::visibleText(session, u"discordUnavailable"_s),
                  u"Discord presence is not available in this build"_s);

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
