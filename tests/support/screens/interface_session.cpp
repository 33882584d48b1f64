/*
 * Runs the program's own interface inside the test process and drives its window with simulated
 * input. Construction redirects process-wide state (environment variables, shared stores, service
 * addresses) and destruction puts it back, so two sessions must not overlap. start() prepares the
 * profile, creates the inner session and brings its window to size; lookups, input and screenshots
 * then work on that window. Every item handed out is tracked by address, so that click and
 * waitStill can refuse one deleted since.
 */
#include "support/screens/interface_session.h"

#include "app/router/zelv_router.h"
#include "foundation/host/layout_mode_resolver.h"
#include "foundation/host/tv_platform.h"
#include "services/media_servers/plex_service_settings.h"
#include "services/metadata/sports/sports_service_settings.h"
#include "services/metadata/tmdb/tmdb_service_settings.h"
#include "services/segments/segment_services.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"
#include "support/coro_test.h"
#include "support/screens/tracker_hosts.h"

#include <QDir>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zelv::test {

namespace {

// Returns the old value so that a second call can put it back. A variable that was unset reads as
// a null array, and passing null unsets it again; an empty but non-null value is set as empty.
QByteArray swapEnv(const char* name, const QByteArray& value) {
    const QByteArray old = qgetenv(name);
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
    return old;
}

// Depth first, a parent before its children, so the first match is the one nearest the start of
// the tree. Hidden items are collected too.
void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
    if (!root) return;
    if (root->objectName() == name) out.append(root);
    for (QQuickItem* child : root->childItems())
        collect(child, name, out);
}

// Waits in a nested event loop for the next frame of the window to reach the screen, as a
// QSignalSpy's wait did. The threaded render loop emits its signals on the render thread, so that
// thread only posts to the loop (a queued call, dropped with the loop); it never touches an object
// of this thread that could be going away meanwhile, as a spy's list was.
bool waitForFrame(QQuickWindow* win, int capMs) {
    QEventLoop loop;
    bool shown = false;
    // Connected before the update is requested, so the frame it causes cannot slip by unnoticed.
    QObject::connect(
        win, &QQuickWindow::frameSwapped, &loop,
        [&loop, &shown] {
            shown = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    // Ends the wait when no frame comes; shown is then still false.
    QTimer::singleShot(capMs, &loop, &QEventLoop::quit);
    // A scene with nothing to change draws no frames, so one has to be asked for.
    win->update();
    loop.exec();
    return shown;
}

} // namespace

// Addresses only: a deleted item is never reached through them. An item made later at the same
// address is a new one once it is found.
struct InterfaceSession::HandedItems {
    // Items that already carry a destroyed handler; findAll uses this to connect each of them
    // once.
    QSet<const QQuickItem*> live;
    QSet<const QQuickItem*> gone;
};

InterfaceSession::InterfaceSession(ScreenOptions options)
    : m_options(std::move(options)), m_handed(std::make_shared<HandedItems>()) {
    // The previous values are kept for the destructor, which passes them through swapEnv again.
    m_oldHome = swapEnv("HOME", QFile::encodeName(m_home.path()));
    m_oldUi = swapEnv("ZELV_UI", m_options.layout.toUtf8());
    m_oldSecrets = swapEnv("ZELV_SECRET_BACKEND", QByteArrayLiteral("memory"));
    // Each session decides its layout and reads its own home's preferences and secrets (the
    // proxy record and the PINs live there): nothing a session stored reaches the next one.
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    PreferenceStore::setInstance(nullptr);
    AppDocuments::resetForTesting();
    LayoutModeResolver::resetForTesting();
    TvPlatform::resetForTesting();
    // The segment services the players ask: nothing leaves 127.0.0.1.
    SegmentServiceSettings segments;
    segments.introDbBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
    segments.theIntroDbBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
    SegmentServiceSettings::install(segments);
    // Plex's own services likewise; a test that asks them installs its fakes before start().
    PlexServiceSettings plex;
    plex.accountBase = plex.signInPage = plex.discoverBase = plex.cloudGuideBase = plex.cloudOnDemandBase =
        QUrl(QStringLiteral("http://127.0.0.1:9"));
    plex.webWatchOrigin = QStringLiteral("http://127.0.0.1:9");
    PlexServiceSettings::install(plex);
    TmdbServiceSettings tmdb;
    tmdb.apiBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
    tmdb.imageBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
    TmdbServiceSettings::install(tmdb);
    SportsServiceSettings sports;
    sports.apiBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
    SportsServiceSettings::install(sports);
    // The addresses are installed here and not in start(), so fakes a test installs after
    // construction stay in place across restart().
    test::installTrackerHosts();
}

InterfaceSession::~InterfaceSession() {
    // The interface is shut down and destroyed while its stores and settings are still this
    // session's; only then are the shared ones reset. The temporary home goes last, with the
    // members.
    quit();
    m_session.reset();
    SecretStore::setInstance(nullptr);
    PreferenceStore::setInstance(nullptr);
    AppDocuments::resetForTesting();
    LayoutModeResolver::resetForTesting();
    TvPlatform::resetForTesting();
    SegmentServiceSettings::restoreDefaults();
    PlexServiceSettings::restoreDefaults();
    TmdbServiceSettings::restoreDefaults();
    SportsServiceSettings::restoreDefaults();
    test::restoreTrackerHosts();
    swapEnv("HOME", m_oldHome);
    swapEnv("ZELV_UI", m_oldUi);
    swapEnv("ZELV_SECRET_BACKEND", m_oldSecrets);
}

// Each failing step leaves its reason in m_failure and returns at once. The inner session may
// exist by then, and quit() still shuts it down.
bool InterfaceSession::start() {
    if (!m_home.isValid()) {
        m_failure = QStringLiteral("no temporary home");
        return false;
    }
    // Written before the interface exists, so that it finds the mark when it reads the profile.
    // The store is local to the block and is gone before the interface is created.
    if (m_options.onboarded) {
        LibraryStore store(LibraryStore::kDefaultProfileId);
        runTask(store.saveOnboardingCompleted());
    }
    if (!m_options.offersTrackerSetup) {
        LibraryStore store(LibraryStore::kDefaultProfileId);
        runTask(store.saveSoftTrackerSetupDismissed());
    }
    InterfaceOptions options;
    // The program's name comes first, as in argv.
    options.args = QStringList{QStringLiteral("zelv")} + m_options.args;
    options.state.services.createUpdates = m_options.createUpdates;
    if (m_options.pairingOnLoopback)
        options.state.services.pairingLanAddress = [] {
            return std::optional<LanAddress>(LanAddress::loopback());
        };
    options.state.connectivity = m_options.connectivity;
    // The qualified name is the program's own class; unqualified, it would mean this fixture.
    m_session = std::make_unique<zelv::InterfaceSession>(std::move(options));
    runTask(m_session->start());
    QQuickWindow* win = m_session->window();
    if (!win) {
        m_failure = QStringLiteral("the root window did not load");
        return false;
    }
    if (!QTest::qWaitForWindowExposed(win)) {
        m_failure = QStringLiteral("the window was never exposed");
        return false;
    }
    // Phone-sized windows are smaller than the desktop window's minimum.
    win->setMinimumSize(m_options.size.boundedTo(win->minimumSize()));
    // The minimum was lowered on each axis separately: for a size of 390x844 and a minimum of
    // 800x600 it becomes 390x600, which lets the resize through.
    win->resize(m_options.size);
    // The resize takes effect through events, and the content item is checked as well because
    // scenes and clicks depend on its size.
    if (!waitFor(
            [&] { return win->size() == m_options.size && win->contentItem()->size() == m_options.size; })) {
        m_failure = QStringLiteral("the window kept its size %1x%2").arg(win->width()).arg(win->height());
        return false;
    }
    // A frame at the new size before anything is grabbed.
    (void)waitForFrame(win, 10000);
    if (!m_session->libraryStarted()) {
        // The library's own startup error is preferred; the general text stands in when there is
        // none.
        m_failure = state() && !state()->startupError().isEmpty()
                        ? state()->startupError()
                        : QStringLiteral("the library did not start");
        return false;
    }
    win->requestActivate();
    // Without a window manager the window may never become active; the tests do not need it to.
    (void)QTest::qWaitForWindowActive(win);
    return true;
}

void InterfaceSession::quit() {
    // A second call, or one before start(), does nothing, so the destructor can call this after a
    // test has.
    if (m_quit || !m_session) return;
    m_quit = true;
    // Scenes were made in the window's engine, so they go before the interface quits. A scene the
    // test deleted has become a null pointer here, and deleting null does nothing.
    for (const QPointer<QQuickItem>& scene : std::as_const(m_scenes))
        delete scene.data();
    m_scenes.clear();
    runTask(m_session->quit());
}

bool InterfaceSession::restart() {
    quit();
    m_session.reset();
    // Without this the next quit() would return early and leave the new interface running.
    m_quit = false;
    m_failure.clear();
    return start();
}

QQuickWindow* InterfaceSession::window() const {
    return m_session ? m_session->window() : nullptr;
}

ZelvAppState* InterfaceSession::state() const {
    return m_session ? m_session->state() : nullptr;
}

LibraryProvider* InterfaceSession::library() const {
    return state() ? state()->library() : nullptr;
}

// Call it only while state() is not null: a reference cannot report a missing session as the
// pointers above do.
ZelvRouter& InterfaceSession::router() const {
    return state()->router();
}

// The first match may be hidden. Going through findAll also records the item for wentAway.
QQuickItem* InterfaceSession::find(const QString& name) const {
    const QList<QQuickItem*> all = findAll(name);
    return all.isEmpty() ? nullptr : all.first();
}

QList<QQuickItem*> InterfaceSession::findAll(const QString& name) const {
    QList<QQuickItem*> out;
    if (window()) collect(window()->contentItem(), name, out);
    for (QQuickItem* item : std::as_const(out)) {
        // An address can be reused: item A is deleted and its address enters gone, then B is made
        // there. Finding B clears the mark, and as A's handler also took the address out of live,
        // B gets a handler of its own.
        m_handed->gone.remove(item);
        if (m_handed->live.contains(item)) continue;
        m_handed->live.insert(item);
        // The handler shares ownership of the record, since an item may be destroyed after this
        // session. It uses the item's address only, because the item is already being torn down
        // when the signal comes.
        QObject::connect(item, &QObject::destroyed, [handed = m_handed, item] {
            handed->live.remove(item);
            handed->gone.insert(item);
        });
    }
    return out;
}

// Only items handed out by findAll are known; for any other pointer, null included, the answer is
// false.
bool InterfaceSession::wentAway(const QQuickItem* item) const {
    return m_handed->gone.contains(item);
}

QStringList InterfaceSession::texts(const QString& name) const {
    QStringList out;
    // An item without a text property adds an empty string, so the list keeps one entry per item.
    for (QQuickItem* item : findAll(name))
        out.append(item->property("text").toString());
    return out;
}

bool InterfaceSession::waitFor(const std::function<bool()>& condition, int capMs) {
    return QTest::qWaitFor(condition, capMs);
}

QQuickItem* InterfaceSession::showScene(const QString& qml, const QVariantMap& properties) {
    QQuickWindow* win = window();
    QQmlEngine* engine = win ? qmlEngine(win) : nullptr;
    if (!engine) {
        m_failure = QStringLiteral("no engine");
        return nullptr;
    }
    QQmlComponent component(engine);
    // The URL is the base for relative references and the name shown in errors; the source itself
    // is the given text.
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/screen-test/Scene.qml")));
    QObject* object = component.createWithInitialProperties(properties);
    auto* item = qobject_cast<QQuickItem*>(object);
    // Reached when creation failed or when the root is not an item; in the second case the object
    // exists and has to be deleted.
    if (!item) {
        m_failure = component.errorString();
        delete object;
        return nullptr;
    }
    // In the page's place, under the application's menus, dialogs and messages.
    QQuickItem* page = find(QStringLiteral("PersistentMiniPlayer"));
    item->setParentItem(page ? page : win->contentItem());
    item->setZ(1);
    // The parent item set above does not own the scene, so this list is what lets quit() delete
    // it.
    m_scenes.append(item);
    return item;
}

// Mapping to the scene applies the parents' offsets and scaling, which gives the window
// coordinates QtTest expects.
QPoint InterfaceSession::centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void InterfaceSession::click(QPoint pos, Qt::MouseButton button) {
    QTest::mouseClick(window(), button, Qt::NoModifier, pos);
}

void InterfaceSession::settle() {
    if (window()) (void)waitForFrame(window(), 10000);
}

bool InterfaceSession::waitStill(QQuickItem* item, int frames) {
    // Checked before the QPointer is made, since making one from a deleted item would read freed
    // memory.
    if (wentAway(item)) {
        ADD_FAILURE() << "the item to wait for went away after it was found: find it again";
        return false;
    }
    const QPointer<QQuickItem> target = item;
    // A position no item has, so the first pass cannot match and at least two frames are compared.
    // Centres at y 300, 340 and 340 succeed on the third pass.
    QPointF last(-1e9, -1e9);
    for (int i = 0; i < frames && target; ++i) {
        settle();
        // settle() runs the event loop, in which the item may be deleted.
        if (!target) break;
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        if (at == last && target->isVisible()) return true;
        last = at;
    }
    return false;
}

void InterfaceSession::click(QQuickItem* item, Qt::MouseButton button) {
    if (wentAway(item)) {
        ADD_FAILURE() << "the item to click went away after it was found: find it again";
        return;
    }
    const QPointer<QQuickItem> target = item;
    (void)waitStill(item);
    // The wait's result is ignored: an item still moving or hidden after the frames is clicked all
    // the same, and only a deleted one stops the click.
    if (!target) {
        ADD_FAILURE() << "the item to click went away";
        return;
    }
    click(centreOf(target), button);
}

// With move and release this makes up a drag. Unlike a click on an item, these do not wait for it
// to stand still.
void InterfaceSession::press(QPoint pos, Qt::MouseButton button) {
    QTest::mousePress(window(), button, Qt::NoModifier, pos);
}

void InterfaceSession::release(QPoint pos, Qt::MouseButton button) {
    QTest::mouseRelease(window(), button, Qt::NoModifier, pos);
}

void InterfaceSession::move(QPoint pos) {
    QTest::mouseMove(window(), pos);
}

void InterfaceSession::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window(), key, modifiers);
}

QString InterfaceSession::screenshot(const QString& name) {
    if (!window()) return {};
    // The folder set at build time is used only when the variable is unset.
    QString dir = qEnvironmentVariable("ZELV_TEST_ARTIFACTS", QStringLiteral(ZELV_SCREEN_ARTIFACTS_DIR));
    dir += QStringLiteral("/screens");
    QDir().mkpath(dir);
    const QString path = dir + u'/' + name + QStringLiteral(".png");
    return window()->grabWindow().save(path) ? path : QString();
}

} // namespace zelv::test
