#pragma once

// The application-wide part of the television shell: while active it fills the mini player's
// hooks (is the playback docked; a long select stops it) and gives a key that finds no focus
// a focus to land on, without consuming the key.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class PlaybackProvider;

class TvShellShortcutsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY changed)
    // The television shell is on.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    // The item whose focus chain a lost focus returns into.
    Q_PROPERTY(QQuickItem* root READ root WRITE setRoot NOTIFY changed)

public:
    explicit TvShellShortcutsState(QObject* parent = nullptr);
    ~TvShellShortcutsState() override;

    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);
    bool active() const { return m_active; }
    void setActive(bool on);
    QQuickItem* root() const { return m_root; }
    void setRoot(QQuickItem* root);

    bool miniPlayerIsOpen() const;
    // Stops the docked playback and answers true; false while nothing is docked.
    bool consumeLongSelectForMiniPlayer();
    // The key's own handling goes on whatever this does.
    void ensureFocusOnRemote(int key);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rewire();

    QPointer<PlaybackProvider> m_playback;
    QPointer<QQuickItem> m_root;
    QPointer<QQuickWindow> m_window;
    bool m_active = false;
    int m_hooksToken = 0;
    TaskScope m_scope;
};

} // namespace zelv
