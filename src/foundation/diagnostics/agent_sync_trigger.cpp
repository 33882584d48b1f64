/*
 * Polls for a trigger file and, when it is there, reads it, deletes it and runs one sync through
 * the callback given at construction. The timer starts each poll inside the task scope, and the
 * poll works on shared state rather than on the trigger object. A busy flag in that state makes
 * polls that start during a sync end at once. Errors on the way end in the log, and polling goes
 * on.
 */
#include "foundation/diagnostics/agent_sync_trigger.h"

#include "base/log_hook.h"
#include "base/text.h"
#include "base/zelv_error.h"
#include "models/iptv/sync_reasons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelv {

namespace {

constexpr auto kTag = u"agent";

QString errorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ZelvError& err) {
        return err.message();
    } catch (const std::exception& err) {
        return QString::fromUtf8(err.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// Held by shared pointer, so a poll suspended in a callback still has its state after the trigger
// is gone.
struct AgentSyncTrigger::Inner {
    SourcesFn sources;
    SyncFn sync;
    FolderFn folder;
    bool busy = false;
};

AgentSyncTrigger::AgentSyncTrigger(SourcesFn sources, SyncFn sync, FolderFn appDataFolder,
                                   TimerSource& timers)
    : m_inner(std::make_shared<Inner>(Inner{std::move(sources), std::move(sync), std::move(appDataFolder)})),
      m_timers(timers) {}

AgentSyncTrigger::~AgentSyncTrigger() {
    stop();
    m_scope.dispose();
}

// Calling this again restarts the period; the timer object is created once and reused.
void AgentSyncTrigger::start() {
    stop();
    if (!m_ticker) m_ticker = m_timers.newTimer([this] { m_scope.start(poll()); });
    m_ticker->start(std::chrono::milliseconds(kPollPeriodMs), true);
    logI(kTag, QStringLiteral("sync trigger watching Documents/ZELV/.agent/sync_xtream"));
}

void AgentSyncTrigger::stop() {
    if (m_ticker) m_ticker->stop();
}

bool AgentSyncTrigger::isBusy() const {
    return m_inner->busy;
}

QString AgentSyncTrigger::triggerPath(const QString& appDataFolder) {
    return QDir(appDataFolder).filePath(QStringLiteral(".agent/sync_xtream"));
}

QCoro::Task<> AgentSyncTrigger::poll() {
    return pollImpl(m_inner, m_scope.token());
}

// Static, with its arguments taken by value: the coroutine frame owns all it needs and never
// touches the trigger, which may be destroyed during a co_await.
QCoro::Task<> AgentSyncTrigger::pollImpl(std::shared_ptr<Inner> inner, LivenessToken alive) {
    if (inner->busy) co_return;

    QString path;
    try {
        const QString folder = co_await inner->folder();
        path = triggerPath(folder);
    } catch (...) {
        co_return; // no app data folder yet: try again at the next poll
    }
    // The trigger may have gone away while the folder was being fetched, so liveness is tested
    // before the file is touched.
    if (!alive || !QFileInfo::exists(path)) co_return;

    inner->busy = true;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ZelvError(QStringLiteral("cannot read ") + path + QStringLiteral(": ") +
                            file.errorString());
        const QString wanted = text::trim(QString::fromUtf8(file.readAll()));
        file.close();
        // Deleted before the sync starts, so a file written during a long sync counts as a new
        // request and is found by a later poll.
        QFile::remove(path); // a failed deletion is ignored

        QString id = wanted;
        if (id.isEmpty()) {
            for (const IptvSource& s : inner->sources()) {
                if (s.enabled() && s.type() == IptvSourceType::xtream) {
                    id = s.id();
                    break;
                }
            }
        }
        if (id.isEmpty()) {
            logW(kTag, QStringLiteral("sync trigger: no xtream source"));
        } else {
            logI(kTag, QStringLiteral("sync trigger firing source=") + id);
            co_await inner->sync(
                id, AgentSyncOptions{.refreshVod = true, .blockUi = false, .reason = kSyncReasonManual});
            if (alive) logI(kTag, QStringLiteral("sync trigger finished source=") + id);
        }
    } catch (...) {
        logE(kTag, QStringLiteral("sync trigger failed: ") + errorText(std::current_exception()));
    }
    // Reached after success and failure alike, because the handler above catches everything;
    // otherwise one failed sync would block all later polls.
    inner->busy = false;
}

} // namespace zelv
