#include "app/startup/diagnostics_startup.h"

#include "app/zelv_app.h"
#include "base/process_heap.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/async/promise.h"
#include "foundation/async/task_scope.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/tv_platform.h"
#include "models/update/update_channel.h"
#include "services/app_services/update_settings.h"
#include "storage/stores/preference_store.h"

#include <QtGlobal>

#include <exception>

namespace zelv {

namespace {

QtMessageHandler g_previousHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Toolkit errors get a line of their own; every printed text is kept as a print line.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        ZelvLog::e(u"qt", text,
                   context.category && *context.category ? std::optional(QString::fromUtf8(context.category))
                                                         : std::nullopt);
    else
        ZelvLog::instance().capture(text);
    if (g_previousHandler) g_previousHandler(type, context, text);
}

void onTerminate() {
    QString what = QStringLiteral("unknown error");
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
    }
    ZelvLog::e(u"uncaught", what);
    // The platform's own handling still runs.
    if (g_previousTerminate) g_previousTerminate();
    std::abort();
}

QCoro::Task<> writeSessionHeader() {
    // The build's version and build number, as the updater compares them ("0" when the build has none).
    const UpdateServiceSettings& build = UpdateServiceSettings::current();
    const QString buildNumber = build.buildNumber.trimmed();
    co_await ZelvLog::instance().writeHeader(build.versionName,
                                             buildNumber.isEmpty() ? QStringLiteral("0") : buildNumber);
    // Which allocator the process runs on, so that a bench or a bug report names it.
    ZelvLog::i(u"session", u"heap allocator=" + QString::fromStdString(runningHeapText()));
}

} // namespace

StoreLogPreferences::StoreLogPreferences(std::shared_ptr<PreferenceStore> store)
    : m_store(std::move(store)) {}

QCoro::Task<std::shared_ptr<PreferenceStore>> StoreLogPreferences::store() {
    if (!m_store) m_store = co_await PreferenceStore::instance();
    co_return std::shared_ptr<PreferenceStore>(m_store);
}

QCoro::Task<std::optional<bool>> StoreLogPreferences::readBool(QString key) {
    const auto prefs = co_await store();
    co_return prefs->getBool(key);
}

QCoro::Task<> StoreLogPreferences::writeBool(QString key, bool value) {
    const auto prefs = co_await store();
    // After the next frame, so a switch on the settings screen never waits for the disk.
    Promise<> frame;
    FrameScheduler::current().callAfterNextFrame([frame]() mutable { frame.complete(); });
    co_await frame;
    co_await prefs->setBool(key, value);
}

QCoro::Task<> DiagnosticsStartup::start() {
    static bool started = false;
    if (started) co_return;
    started = true;
    ZelvLog& log = ZelvLog::instance();
    ZelvLogOptions options;
    options.preferences = std::make_shared<StoreLogPreferences>();
    options.session.isTvShell = [] { return TvPlatform::isTvShell(); };
    // The updater's channel, so the header and the update checks never disagree.
    options.bakedChannel = [] { return bakedUpdateChannelOrNull(UpdateServiceSettings::current().channel); };
    log.configure(std::move(options));
    co_await log.start();
    g_previousHandler = qInstallMessageHandler(onMessage);
    g_previousTerminate = std::set_terminate(onTerminate);
    UiStallWatchdog::setLogBridge(StallLogBridge{
        .currentRoute = [] { return ZelvLog::currentRouteOrDash(); },
        .recentTagsBrief = [] { return ZelvLog::recentTagsBrief(); },
        .noteSlowTag = [](const QString& tag) { ZelvLog::noteSlowTag(tag); },
        .flush = [] { ZelvLog::instance().flush().then([] {}); },
        .verboseHitch = [] { return ZelvLog::instance().verboseHitch(); },
        .installStallSummary =
            [](std::function<QString(int)> summary) { ZelvLog::stallSummary = std::move(summary); },
    });
    UiStallWatchdog::start();
    static TaskScope header;
    header.start(writeSessionHeader());
}

} // namespace zelv
