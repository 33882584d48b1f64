#include "app/interface_main.h"

#include "app/input/gamepad_service.h"
#include "app/lifecycle/single_instance.h"
#include "app/startup/diagnostics_startup.h"
#include "app/startup/launch_args.h"
#include "app/startup/layout_preference.h"
#include "app/startup/zelv_memory.h"
#include "app/zelv_app.h"
#include "foundation/async/task_scope.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/layout_mode_resolver.h"
#include "foundation/host/platform_directories.h"
#include "foundation/host/tv_platform.h"
#include "foundation/images/decoded_image_cache.h"
#include "foundation/network/network_errors.h"
#include "services/app_services/desktop_discord_presence_service.h"
#include "services/app_services/desktop_external_player.h"
#include "services/app_services/linux_update_installer.h"
#include "services/app_services/stored_update_provider.h"
#include "services/app_services/update_settings.h"
#include "services/profile_sync/profile_sync_service_settings.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/preference_store.h"
#include "ui/ui_engine.h"
#include "ui/widgets/gamepad_navigator.h"
#include "ui/widgets/ui_environment.h"
#include "ui/widgets/video/video_surface.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Zelv_UiPlugin)

namespace zelv {

namespace {

const QString kTag = QStringLiteral("app");
const QUrl kMainQml(QStringLiteral("qrc:/qt/qml/Zelv/App/Main.qml"));

// SIGINT and SIGTERM reach the loop through a socket pair, so that they take the same quit
// path as closing the window.
int g_signalFds[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalFds[0], &byte, 1);
}

// Diagnostics come first, so that everything after them is logged.
QCoro::Task<> startInterface(InterfaceSession* session) {
    co_await DiagnosticsStartup::start();
    co_await session->start();
}

} // namespace

InterfaceSession::InterfaceSession(InterfaceOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {}

InterfaceSession::~InterfaceSession() {
    m_liveness.kill();
    m_frameTiming.reset();
    m_scrollBehavior.reset();
    if (m_window) m_window->removeEventFilter(this);
    if (m_state) GamepadNavigator::setServices(&GamepadService::instance(), nullptr);
    m_geometry.reset();
    m_engine.reset();
    m_state.reset();
}

QCoro::Task<> InterfaceSession::start() {
    const LivenessToken alive = m_liveness.token();
    // Google's addresses and the build's client, unless they were installed already.
    ProfileSyncServiceSettings::current();
    if (!m_options.profiles) m_options.profiles = createStoredProfileProvider();
    // A process started by a link opens it once the library is there, and stays on "/home".
    m_launchLink = captureLaunchLink(m_options.args.mid(1));
    if (m_launchLink) m_options.state.openedViaExternalDeepLink = true;
    QString startupError;
    try {
        // The layout is fixed before any screen exists; a preference that can't be read is none.
        std::optional<LayoutModePreference> layout;
        try {
            const auto prefs = co_await PreferenceStore::instance();
            layout = loadLayoutModePreference(*prefs);
        } catch (...) {
            ZelvLog::w(kTag, QStringLiteral("layout preference unreadable"),
                       errorText(std::current_exception()));
        }
        if (!alive) co_return;
        LayoutModeResolver::resolve(layout);
        co_await TvPlatform::ensureInitialized();
        if (!alive) co_return;
        UiEnvironment::instance().refreshFromHost();
        ZelvMemory::configureImageCache(DecodedImageCache::instance(), TvPlatform::isTvShell(),
                                        TvPlatform::memoryClassMb());
        co_await m_options.profiles->bootstrap();
        if (!alive) co_return;
        // The home screen can paint the shelves of the previous run before the library loads.
        if (!m_options.state.initialHomeSnapshot)
            m_options.state.initialHomeSnapshot =
                co_await ZelvAppState::loadHomeShelfSnapshot(m_options.profiles->activeProfileId());
    } catch (...) {
        startupError = errorText(std::current_exception());
        ZelvLog::e(kTag, QStringLiteral("profile bootstrap failed"), startupError);
    }
    if (!alive) co_return;

    // The desktop's player programs, unless a test installed its own.
    if (!ExternalPlayer::current().available())
        ExternalPlayer::setCurrent(std::make_shared<DesktopExternalPlayer>());
    // Discord presence when the build has an application id, unless a test installed its own.
    if (!DiscordPresenceService::instance().available() &&
        !DiscordServiceSettings::current().applicationId.isEmpty())
        DiscordPresenceService::setInstance(
            std::make_shared<DesktopDiscordPresenceService>(DiscordServiceSettings::current()));
    // The tray's quit takes the same path as closing the window.
    if (!m_options.state.quit) m_options.state.quit = [this] { return quit(); };
    m_state = std::make_unique<ZelvAppState>(m_options.profiles, m_options.state);
    if (!startupError.isEmpty()) m_state->setStartupError(startupError);
    m_state->windowsProtocol().captureLaunchArgs(m_options.args.mid(1));
    Q_EMIT stateCreated();

    m_engine = std::make_unique<QQmlApplicationEngine>();
    prepareUiEngine(m_engine.get());
    m_engine->load(kMainQml);
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!m_window) {
        ZelvLog::e(kTag, QStringLiteral("the root window did not load"));
        Q_EMIT finished();
        co_return;
    }
    m_state->desktopWindow().setWindow(m_window);
    // The title names the running version, and the channel when it is not the stable one.
    {
        const UpdateServiceSettings& build = UpdateServiceSettings::current();
        const QString channel = build.channel.trimmed().toLower();
        const bool dev = channel == u"dev" || channel == u"development";
        m_window->setTitle(QStringLiteral("ZELV ") + build.versionName +
                           (dev ? QStringLiteral(" (dev)") : QString()));
    }
    // Every frame is measured; slow ones reach the log under "jank".
    m_frameTiming = std::make_unique<FrameTimingHook>(
        m_window, [this](const FrameTiming& timing) { m_jank.report({timing}); });
    connect(m_engine.get(), &QQmlApplicationEngine::warnings, this, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& w : warnings)
            ZelvLog::e(u"qml", w.toString());
    });
    // The elements read the window's size (phone layout below 600 px) from the environment.
    const auto followSize = [this] {
        if (!m_window) return;
        UiEnvironment& env = UiEnvironment::instance();
        env.setScreenWidth(m_window->width());
        env.setScreenHeight(m_window->height());
        env.refreshFromHost();
    };
    connect(m_window, &QWindow::widthChanged, this, followSize);
    connect(m_window, &QWindow::heightChanged, this, followSize);
    followSize();
    // Lists drag with every pointer outside the television layout, the mouse included.
    m_scrollBehavior = std::make_unique<DesktopScrollBehavior>(
        m_window, [] { return !UiEnvironment::instance().tvShell(); });
    // Closing the window quits through the flushing path.
    m_window->installEventFilter(this);
    connect(m_window, &QQuickWindow::frameSwapped, this, &InterfaceSession::firstFrameSwapped,
            Qt::SingleShotConnection);
    connect(m_window, &QQuickWindow::frameSwapped, m_state.get(), &ZelvAppState::startUpdatePrompt,
            Qt::SingleShotConnection);
    // The library follows the desktop window's focus.
    if (UiEnvironment::instance().desktopUi())
        connect(m_window, &QWindow::activeChanged, this, [this] {
            if (!m_state || !m_window) return;
            if (m_window->isActive())
                m_state->onWindowFocus();
            else
                m_state->onWindowBlur();
        });

    // The window opens where it was left.
    std::shared_ptr<PreferenceStore> prefs;
    try {
        prefs = co_await PreferenceStore::instance();
    } catch (...) {
        ZelvLog::e(kTag, QStringLiteral("preferences unavailable for the window"),
                   errorText(std::current_exception()));
    }
    if (!alive || !m_window) co_return;
    std::optional<WindowGeometry> saved;
    if (prefs)
        if (const auto text = prefs->getString(WindowGeometry::kKey)) saved = WindowGeometry::parse(*text);
    m_geometry = std::make_unique<QWindowGeometry>(m_window, prefs);
    m_geometry->apply(saved);
    m_window->show();
    m_window->requestActivate();
    GamepadNavigator::setServices(&GamepadService::instance(), &m_state->router());
    GamepadService::instance().start();

    if (startupError.isEmpty()) co_await startLibrary();
}

QCoro::Task<> InterfaceSession::startLibrary() {
    const LivenessToken alive = m_liveness.token();
    co_await m_state->start();
    if (!alive) co_return;
    m_libraryStarted = true;
    m_state->consumeInitialDeepLink();
    for (const QString& link : std::exchange(m_handedLinks, {}))
        m_state->handleExternalDeepLink(link);
    Q_EMIT libraryReady();
}

void InterfaceSession::openHandedLinks(const QStringList& links) {
    if (m_quitting) return;
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->requestActivate();
    }
    const std::optional<QString> link = captureLaunchLink(links);
    if (!link) return;
    if (!m_libraryStarted || !m_state) {
        m_handedLinks.append(*link);
        return;
    }
    m_state->handleExternalDeepLink(*link);
}

QCoro::Task<> InterfaceSession::quit() {
    if (m_quitting) co_return;
    m_quitting = true;
    const LivenessToken alive = m_liveness.token();
    // A move or resize still waiting for its save is stored now, before the final flush.
    if (m_geometry) m_geometry->listener().save();
    if (m_state) co_await m_state->dispose();
    if (!alive) co_return;
    // The log's last lines land too, and no file work is left running at exit.
    co_await ZelvLog::instance().flush();
    if (!alive) co_return;
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->close();
    }
    Q_EMIT finished();
}

bool InterfaceSession::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Close && !m_quitting) {
        // Held open until the flushes are done; quit() closes it.
        event->ignore();
        quit().then([] {});
        return true;
    }
    return QObject::eventFilter(watched, event);
}

int runInterface(int argc, char** argv, const QStringList& launchArgs) {
    // One interface per data folder, decided before any store opens or any window exists: a
    // later start hands its links to the running one and ends.
    QCoreApplication::setApplicationName(QStringLiteral("zelv"));
    QString dataFolder;
    try {
        dataFolder = PlatformDirectories::current().documentsDirectory() + u'/' + AppDocuments::kFolderName;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelv: %s\n", e.what());
        return 1;
    }
    SingleInstance instance(dataFolder, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QString lockError;
    if (!instance.tryLock(&lockError)) {
        if (!lockError.isEmpty()) {
            std::fprintf(stderr, "zelv: %s\n", qPrintable(lockError));
            return 1;
        }
        if (instance.handOver(launchArgs)) return 0;
        std::fputs("ZELV is already running\n", stderr);
        return 1;
    }

    // The widgets application only for the tray's menu; the window is Qt Quick.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("zelv"));
    QGuiApplication::setApplicationVersion(appVersion());
    QGuiApplication::setQuitOnLastWindowClosed(false);
    VideoSurface::requireOpenGL();
    // What the last update moved aside goes once this version runs.
    if (LinuxUpdateInstaller::canInstall(QCoreApplication::applicationDirPath()))
        LinuxUpdateInstaller::removeAsideFolders(QCoreApplication::applicationDirPath());

    InterfaceOptions options;
    options.args = QStringList{QGuiApplication::arguments().value(0)} + launchArgs;
    InterfaceSession session(std::move(options));
    QObject::connect(&session, &InterfaceSession::finished, &app, [] { QGuiApplication::exit(0); });
    QString listenError;
    if (instance.listen(&listenError))
        ZelvLog::i(kTag, QStringLiteral("listening for other starts"));
    else
        ZelvLog::w(kTag, QStringLiteral("other starts can't reach this one"), listenError);
    QObject::connect(&instance, &SingleInstance::linksReceived, &session, &InterfaceSession::openHandedLinks);

    std::unique_ptr<QSocketNotifier> signals_;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) == 0) {
        signals_ = std::make_unique<QSocketNotifier>(g_signalFds[1], QSocketNotifier::Read);
        QObject::connect(signals_.get(), &QSocketNotifier::activated, &session, [&session] {
            char byte = 0;
            [[maybe_unused]] const auto n = ::read(g_signalFds[1], &byte, 1);
            ZelvLog::i(kTag, QStringLiteral("quit signal"));
            session.quit().then([] {});
        });
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
    }

    // A test hook: the first frame is saved to this file and the program quits cleanly.
    const QString screenshot = qEnvironmentVariable("ZELV_SCREENSHOT_AND_QUIT");
    if (!screenshot.isEmpty()) {
        QObject::connect(&session, &InterfaceSession::firstFrameSwapped, &session, [&session, screenshot] {
            QTimer::singleShot(0, &session, [&session, screenshot] {
                if (session.window() && !session.window()->grabWindow().save(screenshot))
                    ZelvLog::w(kTag, QStringLiteral("screenshot not saved"));
                session.quit().then([] {});
            });
        });
    }

    TaskScope scope;
    scope.start(startInterface(&session), [](std::exception_ptr error) {
        ZelvLog::e(kTag, QStringLiteral("start-up failed"), errorText(error));
    });
    const int code = QGuiApplication::exec();
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    // The flushes are done: the next start may take the data folder.
    instance.release();
    // An installed update starts from its own folder, with the toolkit's options of this run.
    if (const std::optional<QString> program = StoredUpdateProvider::takeRestartProgram())
        if (!QProcess::startDetached(*program, QCoreApplication::arguments().mid(1)))
            std::fprintf(stderr, "zelv: the updated program did not start\n");
    return code;
}

} // namespace zelv
