#pragma once

// The playable items a catalogue answer brings (a series shell, a resolved episode) enter the
// catalogue list: the answering source's items of the same ids leave it and the new ones go to
// its end. Copying a large catalogue costs about a millisecond, so the new list is made on a
// worker over the list as it is when the answer comes, and installed only if nothing installed
// another list meanwhile; otherwise it is made again over the newer one. Answers that come while
// a worker runs are taken together in the next run, in the order they came, and the replaced list
// is released on a worker too (dropping 50,000 references costs about as much as taking them).

#include "foundation/async/promise.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace zelv {

class LibraryCore;
class WorkerThread;

// The items one source's answer adds.
struct CatalogAnswer {
    QString sourceId;
    QList<MediaItem> items;
};

class CatalogAnswerQueue final {
public:
    explicit CatalogAnswerQueue(LibraryCore& lib);
    ~CatalogAnswerQueue();
    CatalogAnswerQueue(const CatalogAnswerQueue&) = delete;
    CatalogAnswerQueue& operator=(const CatalogAnswerQueue&) = delete;

    // Answers once the items are in the installed catalogue (its save marked): true, or false
    // when the library was disposed first. An empty answer changes nothing.
    QCoro::Task<bool> put(QString sourceId, QList<MediaItem> items);

    // The catalogue after the answers in turn: for each, the items of its source with one of its
    // ids leave, then its items are appended.
    static QList<MediaItem> applied(const QList<MediaItem>& catalog, const QList<CatalogAnswer>& answers);

private:
    struct Waiting {
        CatalogAnswer answer;
        Promise<bool> done;
    };
    // Shared with the running drain, which may outlive this object at dispose.
    struct State {
        QList<Waiting> waiting;
        bool draining = false;
        std::shared_ptr<WorkerThread> thread;
    };
    static QCoro::Task<> drain(LibraryCore* lib, std::shared_ptr<State> state);

    LibraryCore& m_lib;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace zelv
