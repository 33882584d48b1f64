#pragma once

// What the state of a shell branch's tab (catalogue, library, music) binds to: the profile's
// library and playback, the router, and whether the tab shows and is uncovered. A new library
// goes through bindLibrary (the tab resets what it derived and names the signals it follows);
// a change of any of these refreshes the tab.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;
class RouterPort;

class BranchTabState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY libraryChanged)
    Q_PROPERTY(bool tabVisible READ tabVisible WRITE setTabVisible NOTIFY inputsChanged)
    Q_PROPERTY(bool covered READ covered WRITE setCovered NOTIFY inputsChanged)

public:
    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);
    void setRouter(RouterPort* router) { m_router = router; }
    bool tabVisible() const { return m_tabVisible; }
    void setTabVisible(bool visible);
    bool covered() const { return m_covered; }
    void setCovered(bool covered);

Q_SIGNALS:
    void libraryChanged();
    void inputsChanged();

protected:
    explicit BranchTabState(QObject* parent = nullptr) : QObject(parent) {}

    // The tab's own reset for a new library (or none), and the library's signals it follows.
    virtual QList<QMetaObject::Connection> bindLibrary(LibraryProvider* library) = 0;
    virtual void refresh() = 0;
    // For the tab's destructor: no library signal reaches a half-destroyed tab.
    void disconnectLibrary();

    QPointer<LibraryProvider> m_library;
    QPointer<PlaybackProvider> m_playback;
    RouterPort* m_router = nullptr;
    bool m_tabVisible = true;
    bool m_covered = false;

private:
    QList<QMetaObject::Connection> m_connections;
};

} // namespace zelv
