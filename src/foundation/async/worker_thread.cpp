#include "foundation/async/worker_thread.h"

#include "base/log_hook.h"

namespace zelv {

WorkerThread::WorkerThread(QString name) : m_jobs(std::make_shared<Mailbox<Job>>()) {
    // The thread holds only the queue: it may outlive this object when a job of its own
    // destroyed it.
    m_thread = std::thread([jobs = m_jobs, name = std::move(name)] {
        while (std::optional<Job> job = jobs->receive()) {
            try {
                (*job)();
            } catch (const std::exception& e) {
                logE(u"worker", name + QStringLiteral(": a job failed: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                logE(u"worker", name + QStringLiteral(": a job failed"));
            }
            job.reset(); // its captures die before the next job runs
        }
    });
    m_id = m_thread.get_id();
}

WorkerThread::~WorkerThread() {
    stop();
    if (!m_thread.joinable()) return;
    if (isCurrentThread())
        m_thread.detach(); // released by its own work: the drain goes on without us
    else
        m_thread.join();
}

bool WorkerThread::post(Job job) {
    return m_jobs->send(std::move(job));
}

void WorkerThread::stop() {
    m_jobs->close();
}

void WorkerThread::join() {
    stop();
    if (m_thread.joinable() && !isCurrentThread()) m_thread.join();
}

void WorkerThread::detach() {
    stop();
    if (m_thread.joinable()) m_thread.detach();
}

} // namespace zelv
