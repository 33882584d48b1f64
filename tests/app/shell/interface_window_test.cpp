/*
 * Runs a complete interface session with its real window in the test process and checks what a
 * user would meet: the first screen, startup errors, launch links, dialogs, and the state kept
 * across a quit. A test first seeds the stores or options, then builds an InterfaceSession,
 * settles it with startAndSettle(), inspects the router, the state and the item tree, and ends
 * with quit(). The seeding has to come first because the session reads it while starting. The
 * fixture gives each test its own HOME and drops the shared PreferenceStore, so nothing stored by
 * one test reaches the next.
 */
#include "app/interface_main.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"
#include "support/coro_test.h"
#include "ui/widgets/app_messenger.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// Each test runs the interface in a home folder of its own.
class InterfaceWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        // Kept so TearDown() can put it back; the environment belongs to the whole process.
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        // The preference store is a process-wide instance. Dropping it after HOME has changed
        // makes the next one open in the new folder rather than keep values from an earlier home.
        PreferenceStore::setInstance(nullptr);
    }
    void TearDown() override {
        // Dropped before HOME is restored, so no later test gets an instance tied to this
        // temporary folder.
        PreferenceStore::setInstance(nullptr);
        qputenv("HOME", m_oldHome);
    }

    // Without this mark a plain start lands on /welcome instead of /home. It must be written
    // before the session starts.
    static void markOnboarded() {
        LibraryStore store(LibraryStore::kDefaultProfileId);
        test::runTask(store.saveOnboardingCompleted());
    }

    // Starts the session and waits until the library has loaded and the window is exposed.
    static void startAndSettle(InterfaceSession& session) {
        test::runTask(session.start());
        // The ASSERT macros return from the function they are in, which therefore has to return
        // void; this is why the session is passed in rather than returned.
        ASSERT_NE(session.window(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(session.window()));
    }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
};

// Items a Loader made are found through the item tree, not the object tree.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    // Depth first, and root itself may match, so the result is the first match in tree order.
    // Searching from a found item limits the search to its subtree.
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// The texts of the items of that name below root, in tree order.
QStringList textsOf(QQuickItem* root, const QString& name) {
    QStringList out;
    if (!root) return out;
    // An item's own text comes before those of its children. An item of that name without a text
    // property adds an empty string.
    if (root->objectName() == name) out.append(root->property("text").toString());
    for (QQuickItem* child : root->childItems())
        out += textsOf(child, name);
    return out;
}

// Tells whether a frame is all one colour, looking at each fourth pixel in both directions: 320 by
// 180 samples for a 1280 by 720 window. A null image, as from a failed grab, counts as blank,
// while a detail thinner than four pixels can fall between the samples.
bool isBlank(const QImage& image) {
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != first) return false;
    return true;
}

// A profile service whose startup fails, used to bring the session into its error state.
struct FailingProfiles : ProfileProvider {
    QCoro::Task<> bootstrap() override {
        throw std::runtime_error("the profile list is unreadable");
        // Never reached, but it makes this function a coroutine. The exception then travels in the
        // returned task and appears where it is awaited, instead of leaving the call directly.
        co_return;
    }
    QString activeProfileId() const override { return {}; }
    QList<Profile> profiles() const override { return {}; }
    QCoro::Task<> syncNow() override { co_return; }
};

} // namespace

TEST_F(InterfaceWindow, OpensOnHomeWithAPaintedFrame) {
    markOnboarded();
    InterfaceSession session({});
    startAndSettle(session);
    EXPECT_TRUE(session.libraryStarted());
    EXPECT_EQ(session.state()->router().currentPath(), u"/home"_s);
    EXPECT_EQ(session.window()->title(), u"ZELV "_s + QStringLiteral(ZELV_VERSION));
    // The size used when no geometry is stored, as in this fresh home.
    EXPECT_EQ(session.window()->size(), QSize(1280, 720));
    auto* home = findItem(session.window()->contentItem(), u"HomeScreen"_s);
    EXPECT_NE(home, nullptr);
    EXPECT_FALSE(isBlank(session.window()->grabWindow()));
    test::runTask(session.quit());
}

TEST_F(InterfaceWindow, QmlBindsToTheSessionsOwnTypedState) {
    markOnboarded();
    InterfaceSession session({});
    startAndSettle(session);
    // The singleton is the state object the session made, never one QML built for itself.
    QQmlEngine* engine = qmlEngine(session.window());
    ASSERT_NE(engine, nullptr);
    // qmlTypeId() gives -1 for a type that is not registered, hence the check before the id is
    // used.
    const int typeId = qmlTypeId("Zelv.App", 1, 0, "ZelvAppState");
    ASSERT_GE(typeId, 0);
    EXPECT_EQ(engine->singletonInstance<ZelvAppState*>(typeId), session.state());
    // Its state objects come typed, the library once it exists.
    EXPECT_EQ(session.state()->property("router").value<ZelvRouter*>(), &session.state()->router());
    // Read after settling, because the library does not exist from the beginning. The null check
    // below keeps two null pointers from passing as equal.
    EXPECT_EQ(session.state()->property("library").value<LibraryProvider*>(), session.state()->library());
    EXPECT_NE(session.state()->library(), nullptr);
    EXPECT_EQ(session.state()->property("dialogs").value<QmlDialogPresenter*>(),
              session.state()->dialogsObject());
    test::runTask(session.quit());
}

TEST_F(InterfaceWindow, FirstStartLandsOnWelcome) {
    // No markOnboarded() here: the empty home is what makes this a first start.
    InterfaceSession session({});
    startAndSettle(session);
    EXPECT_EQ(session.state()->router().currentPath(), u"/welcome"_s);
    EXPECT_NE(findItem(session.window()->contentItem(), u"WelcomeScreen"_s), nullptr);
    test::runTask(session.quit());
}

TEST_F(InterfaceWindow, LinkStartedProcessStaysHome) {
    InterfaceOptions options;
    // Onboarding is deliberately left unmarked, so this flag alone accounts for /home instead of
    // /welcome.
    options.state.openedViaExternalDeepLink = true;
    InterfaceSession session(std::move(options));
    startAndSettle(session);
    EXPECT_EQ(session.state()->router().currentPath(), u"/home"_s);
    test::runTask(session.quit());
}

TEST_F(InterfaceWindow, StartupFailureIsShownInTheWindow) {
    InterfaceOptions options;
    options.profiles = std::make_shared<FailingProfiles>();
    InterfaceSession session(std::move(options));
    // The start completes and the window is still exposed although bootstrap() throws; the failure
    // is turned into state and text, not passed on to the caller.
    startAndSettle(session);
    EXPECT_FALSE(session.libraryStarted());
    EXPECT_EQ(session.state()->startupError(), u"the profile list is unreadable"_s);
    auto* message = findItem(session.window()->contentItem(), u"startupErrorMessage"_s);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->property("text").toString(), u"the profile list is unreadable"_s);
    test::runTask(session.quit());
}

TEST_F(InterfaceWindow, QuitKeepsAHistoryMarkMadeJustBefore) {
    markOnboarded();
    {
        InterfaceSession session({});
        startAndSettle(session);
        LibraryProvider* library = session.state()->library();
        ASSERT_NE(library, nullptr);
        library->history().setHistory(
            {MediaItem({.id = u"h1"_s, .title = u"Watched"_s, .playUrl = u"http://127.0.0.1/v"_s})});
        // The save is only scheduled here and the window is closed right after, so the mark
        // survives only if quitting flushes the pending write.
        library->schedulePersist(PersistTarget::history);
        // Connected before the close so that the signal cannot be missed.
        QSignalSpy finished(&session, &InterfaceSession::finished);
        // Closing the window takes the flushing path; the window stays until it is done.
        session.window()->close();
        ASSERT_TRUE(finished.wait(20000));
    }
    // The session is gone by now and the cached store is dropped, so the history below is read
    // back from what was stored rather than from memory.
    PreferenceStore::setInstance(nullptr);
    LibraryStore store(LibraryStore::kDefaultProfileId);
    const QList<MediaItem> history = test::runTask(store.loadHistory());
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().id(), u"h1"_s);
}

TEST_F(InterfaceWindow, StoredGeometryGivesTheWindowSize) {
    markOnboarded();
    {
        auto prefs = test::runTask(PreferenceStore::instance());
        // The third and fourth numbers are the width and height expected below, 1100 by 700; the
        // last is the maximized flag, here 0.
        test::runTask(prefs->setString(WindowGeometry::kKey, u"100.0,50.0,1100.0,700.0,0"_s));
    }
    InterfaceSession session({});
    startAndSettle(session);
    EXPECT_EQ(session.window()->size(), QSize(1100, 700));
    // A resize still waiting for its save is kept by the quit.
    session.window()->resize(1200, 760);
    test::runTask(session.quit());
    // Forces a fresh read, so the check sees the stored value and not the instance the session
    // wrote through.
    PreferenceStore::setInstance(nullptr);
    auto prefs = test::runTask(PreferenceStore::instance());
    const auto stored = WindowGeometry::parse(prefs->getString(WindowGeometry::kKey).value_or(QString()));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->width, 1200);
    EXPECT_EQ(stored->height, 760);
}

TEST_F(InterfaceWindow, ALaunchLinkIsOpenedOnceTheLibraryIsThere) {
    InterfaceOptions options;
    // Laid out like a command line: the program name first, then the link.
    options.args = {u"zelv"_s, u"https://127.0.0.1/film.mkv"_s};
    InterfaceSession session(std::move(options));
    startAndSettle(session);
    // Started by a link: no welcome screen even on a first start.
    EXPECT_EQ(session.state()->router().currentPath(), u"/home"_s);
    // The link is stored in local media and played.
    ZelvRouter& router = session.state()->router();
    // Opening the link continues after the session has settled, so the path has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return router.currentPath() == u"/player"_s; }));
    const auto item = mediaItemOfExtra(router.top().extra);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->playUrl(), u"https://127.0.0.1/film.mkv"_s);
    ASSERT_NE(session.state()->library(), nullptr);
    // Exactly one entry: the link was stored once.
    EXPECT_EQ(session.state()->library()->localMedia().size(), 1);
    test::runTask(session.quit());
}

TEST_F(InterfaceWindow, AnAddSourceLinkAsksBeforeAnythingIsAdded) {
    // Nothing listens on the link's port: a fetch before the answer would fail the add.
    const QString playlist = u"http://127.0.0.1:9/list.m3u"_s;
    InterfaceOptions options;
    // The type, name and address in this link are what the title and body below must show: "m3u"
    // gives the M3U title, "Home" the name line, and the rest the URL line.
    options.args = {u"zelv"_s, u"zelv://add?type=m3u&name=Home&url="_s + playlist};
    InterfaceSession session(std::move(options));
    startAndSettle(session);
    QQuickItem* root = session.window()->contentItem();
    auto* dialog = findItem(root, u"shellDialog"_s);
    ASSERT_NE(dialog, nullptr);
    // The dialog item exists from the start and is merely hidden, so its visibility is waited for,
    // not its presence.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 20000));
    EXPECT_EQ(session.state()->router().currentPath(), u"/sources"_s);
    auto* title = findItem(dialog, u"shellDialogTitle"_s);
    auto* body = findItem(dialog, u"shellDialogBody"_s);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(title->property("text").toString(), u"Add M3U playlist?"_s);
    EXPECT_EQ(body->property("text").toString(), u"Name: Home\n\nURL: "_s + playlist);
    ASSERT_NE(session.state()->library(), nullptr);
    // The question is open at this point, and the source list must still be empty.
    EXPECT_TRUE(session.state()->library()->sources().sources().isEmpty());

    // Cancelled: still nothing added, and back home.
    auto* presenter = qobject_cast<QmlDialogPresenter*>(session.state()->dialogsObject());
    // The state hands out its presenter as a general object; the cast gives null if it is of
    // another type.
    ASSERT_NE(presenter, nullptr);
    presenter->respond(u"cancel"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.state()->router().currentPath() == u"/home"_s; }));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(session.state()->library()->sources().sources().isEmpty());
    test::runTask(session.quit());
}

TEST_F(InterfaceWindow, ScreensSitInTheLayersAndDialogsShowOnTop) {
    markOnboarded();
    InterfaceSession session({});
    startAndSettle(session);
    QQuickItem* root = session.window()->contentItem();
    // From the outside in, the screen innermost.
    const QStringList layers = {
        u"AppScaffoldMessenger"_s, u"ProfileLockOverlay"_s,   u"ParentalUnlockOverlay"_s,
        u"ProfileSyncBanner"_s,    u"TvShellShortcuts"_s,     u"DesktopShortcuts"_s,
        u"GamepadNavigator"_s,     u"PersistentMiniPlayer"_s, u"HomeScreen"_s};
    QQuickItem* outer = root;
    for (const QString& name : layers) {
        // Each search starts inside the layer found before, so the loop passes only if the layers
        // are nested in this order. With TvShellShortcuts inside DesktopShortcuts, for example,
        // the search for DesktopShortcuts would find nothing.
        QQuickItem* layer = findItem(outer, name);
        ASSERT_NE(layer, nullptr) << name.toStdString();
        outer = layer;
    }

    auto* presenter = qobject_cast<QmlDialogPresenter*>(session.state()->dialogsObject());
    ASSERT_NE(presenter, nullptr);
    EXPECT_TRUE(presenter->navigatorReady());
    auto* dialog = findItem(root, u"shellDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());

    // A confirmation shows, runs its action when asked, and answers completed.
    bool ran = false;
    std::optional<ConfirmAnswer> answer;
    // The answer is collected through then() and not awaited, since it comes only after respond(),
    // which this same function calls further down. Waiting here would block the test.
    presenter
        ->confirm({.title = u"Add Xtream Codes?"_s,
                   .body = u"Name: My TV"_s,
                   .actionLabel = u"Add & sync"_s,
                   .busyLabel = u"Adding…"_s,
                   .run = [&ran]() -> QCoro::Task<> {
                       ran = true;
                       co_return;
                   }})
        .then([&answer](ConfirmAnswer a) { answer = a; });
    // Lets the interface take up the request before its items are inspected.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    auto* title = findItem(dialog, u"shellDialogTitle"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), u"Add Xtream Codes?"_s);
    // Its buttons are the interface module's action buttons.
    EXPECT_TRUE(textsOf(dialog, u"caption"_s).contains(u"Add & sync"_s))
        << textsOf(dialog, u"caption"_s).join(u'|').toStdString();
    presenter->respond(u"action"_s);
    // The action is a coroutine, so the answer may come after respond() has returned. The wait
    // also keeps the captured locals alive until it has been delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, ConfirmAnswer::completed);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(dialog->isVisible());

    // An alert with a second button shows both, the quieter one first.
    std::optional<AlertAnswer> alerted;
    presenter
        ->alert({.title = u"Use a VPN for torrents"_s,
                 .buttonLabel = u"Open network settings"_s,
                 .secondaryLabel = u"Continue anyway"_s})
        .then([&alerted](AlertAnswer a) { alerted = a; });
    QCoreApplication::processEvents();
    const QStringList captions = textsOf(dialog, u"caption"_s);
    EXPECT_LT(captions.indexOf(u"Continue anyway"_s), captions.indexOf(u"Open network settings"_s))
        << captions.join(u'|').toStdString();
    // A missing caption has index -1, which would pass the comparison above as smaller than any
    // real index. This check rules that out.
    EXPECT_GE(captions.indexOf(u"Continue anyway"_s), 0);
    presenter->respond(u"secondary"_s);
    // There is no action to run for an alert, so its answer is expected as soon as respond()
    // returns.
    EXPECT_EQ(alerted, AlertAnswer::secondary);

    // The messenger's messages (the one C++ shows to, the one QML sees) show in the interface
    // module's message bar.
    AppMessenger::instance().showMessage(u"Source saved"_s);
    QCoreApplication::processEvents();
    // Comparing with a one-element list also checks that there is just one such item, so the
    // message is not shown twice.
    EXPECT_EQ(textsOf(root, u"messageText"_s), QStringList{u"Source saved"_s});
    // The messenger is shared by the whole process; clearing it keeps this message from showing up
    // in a later test's window.
    AppMessenger::instance().clearNow();

    test::runTask(session.quit());
}

TEST_F(InterfaceWindow, AWindowSavedMaximizedIsMaximizedAfterItsFirstFrame) {
    markOnboarded();
    {
        auto prefs = test::runTask(PreferenceStore::instance());
        // The same bounds as in the geometry test, but with the last number 1, which asks for a
        // maximized window.
        test::runTask(prefs->setString(WindowGeometry::kKey, u"100.0,50.0,1100.0,700.0,1"_s));
    }
    InterfaceSession session({});
    startAndSettle(session);
    // Exposure alone is not enough here: maximizing follows the first frame, so the state is
    // polled for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(session.window()->windowStates().testFlag(Qt::WindowMaximized), 10000);
    // The normal window's bounds stay stored while it is maximized.
    auto prefs = test::runTask(PreferenceStore::instance());
    // Saves at once instead of waiting for a window event. The string must come out unchanged:
    // 1100 by 700 with the flag 1, not the size of the maximized window.
    session.geometry()->listener().save();
    EXPECT_EQ(prefs->getString(WindowGeometry::kKey), u"100.0,50.0,1100.0,700.0,1"_s);
    test::runTask(session.quit());
}
