#include "library/details/catalog_answer_queue.h"

#include "foundation/async/worker_thread.h"
#include "library/core/library_core.h"

#include <QSet>
#include <QStringList>

#include <exception>

#include <utility>

namespace zelv {

namespace {

// A list this long is released on a worker when this was its last holder.
constexpr qsizetype kReleaseOnWorker = 4096;

bool hasId(const QList<MediaItem>& items, const QString& id) {
    for (const MediaItem& i : items)
        if (i.id() == id) return true;
    return false;
}

// Whether one of the answers from `from` on takes the item out.
bool takenFrom(const QList<CatalogAnswer>& answers, qsizetype from, const MediaItem& item) {
    for (qsizetype k = from; k < answers.size(); ++k)
        if (item.sourceId() == answers[k].sourceId && hasId(answers[k].items, item.id())) return true;
    return false;
}

} // namespace

CatalogAnswerQueue::CatalogAnswerQueue(LibraryCore& lib) : m_lib(lib) {}

CatalogAnswerQueue::~CatalogAnswerQueue() = default;

QList<MediaItem> CatalogAnswerQueue::applied(const QList<MediaItem>& catalog,
                                             const QList<CatalogAnswer>& answers) {
    QStringList ids;
    qsizetype added = 0;
    for (const CatalogAnswer& a : answers) {
        added += a.items.size();
        for (const MediaItem& i : a.items)
            ids.append(i.id());
    }
    // Answers have a few items: comparing ids (lengths first) costs less than hashing every id
    // of the catalogue; the source is looked at only for an id that matches.
    const QSet<QString> manyIds = ids.size() > 8 ? QSet<QString>(ids.begin(), ids.end()) : QSet<QString>();
    const auto maybeTaken = [&](const QString& id) {
        if (!manyIds.isEmpty()) return manyIds.contains(id);
        for (const QString& n : ids)
            if (n.size() == id.size() && n == id) return true;
        return false;
    };
    QList<MediaItem> out;
    out.reserve(catalog.size() + added);
    for (const MediaItem& i : catalog)
        if (!maybeTaken(i.id()) || !takenFrom(answers, 0, i)) out.append(i);
    // An answer's item stays unless a later answer replaces it.
    for (qsizetype k = 0; k < answers.size(); ++k)
        for (const MediaItem& i : answers[k].items)
            if (!takenFrom(answers, k + 1, i)) out.append(i);
    return out;
}

QCoro::Task<bool> CatalogAnswerQueue::put(QString sourceId, QList<MediaItem> items) {
    if (items.isEmpty()) co_return true;
    if (!m_lib.livenessToken()) co_return false;
    Promise<bool> done;
    m_state->waiting.append({{std::move(sourceId), std::move(items)}, done});
    if (!m_state->draining) {
        m_state->draining = true;
        // Made at the first answer: a new thread per answer costs the loop up to a millisecond
        // on a busy machine.
        if (!m_state->thread)
            m_state->thread = std::make_shared<WorkerThread>(QStringLiteral("catalog answers"));
        m_lib.taskScope().start(drain(&m_lib, m_state));
    }
    co_return co_await done;
}

QCoro::Task<> CatalogAnswerQueue::drain(LibraryCore* lib, std::shared_ptr<State> state) {
    const LivenessToken alive = lib->livenessToken();
    QList<Waiting> batch;
    std::exception_ptr error;
    // Installs that keep landing while the worker copies would redo the copy without end; after
    // a few, the copy is made on the loop once.
    constexpr int kStaleTurns = 3;
    int stale = 0;
    try {
        while (true) {
            batch.append(std::exchange(state->waiting, {}));
            if (batch.isEmpty()) break;
            QList<CatalogAnswer> answers;
            answers.reserve(batch.size());
            for (const Waiting& w : std::as_const(batch))
                answers.append(w.answer);
            QList<MediaItem> before = lib->catalog();
            const int64_t stamp = lib->catalogStamp();
            QList<MediaItem> after = co_await state->thread->run<QList<MediaItem>>(
                [before, answers] { return applied(before, answers); });
            if (!alive) break;
            if (lib->catalogStamp() != stamp) {
                // Another list was installed while the worker copied: made again over that one.
                if (++stale < kStaleTurns) continue;
                before = lib->catalog();
                after = applied(before, answers);
            }
            stale = 0;
            lib->setCatalog(std::move(after));
            // Encoded and written on a worker by the catalogue write-behind.
            lib->schedulePersist(PersistTarget::catalog);
            if (before.size() >= kReleaseOnWorker && before.isDetached())
                state->thread->post([old = std::move(before)] {});
            // Waiters resume here and may queue more answers, taken in the next turn.
            for (Waiting& w : std::exchange(batch, {}))
                w.done.complete(true);
        }
    } catch (...) {
        error = std::current_exception();
    }
    state->draining = false;
    batch.append(std::exchange(state->waiting, {}));
    for (Waiting& w : batch) {
        if (error)
            w.done.fail(error);
        else
            w.done.complete(false);
    }
}

} // namespace zelv
