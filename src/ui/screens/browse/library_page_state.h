#pragma once

// What a library page outside the shell (My List, genres, collections, playlists, downloaded
// series) binds to: the profile's library, whose every change refreshes the page, and the one
// error boundary of its operations (logged, then shown in the message bar).

#include "foundation/async/task_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class LibraryProvider;
class MediaItem;
class RouterPort;

class LibraryPageState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)

public:
    ~LibraryPageState() override;
    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    void setRouter(RouterPort* router) { m_router = router; }
    int refreshes() const { return m_refreshes; }

Q_SIGNALS:
    void libraryChanged();

protected:
    explicit LibraryPageState(QObject* parent = nullptr) : QObject(parent) {}
    // Called for a new library and for each of its changes.
    virtual void refresh() = 0;
    RouterPort* router() const;
    // Runs an operation; a failure is logged under the tag and shown.
    void run(QCoro::Task<> task, const QString& what);
    void push(const QString& location, const MediaItem& item) const;

    QPointer<LibraryProvider> m_library;
    TaskScope m_scope;

private:
    void onChanged();

    RouterPort* m_router = nullptr;
    QMetaObject::Connection m_connection;
    int m_refreshes = 0;
};

} // namespace zelv
