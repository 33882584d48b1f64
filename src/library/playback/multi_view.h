#pragma once

// Multi-view: a second live channel beside the main one, each in a pane. Nothing enters it yet;
// the state only ever leaves it, and leaving gives the main engine its volume back. Bound to
// the current playback state, and again to the new one on a profile switch.

#include "foundation/async/task_scope.h"
#include "library/playback/playback_provider.h"

#include <QPointer>

namespace zelv {

enum class MultiViewPane { primary };

QString toName(MultiViewPane pane);

// The second player; it never holds a stream yet.
class SecondaryLivePlayer {
public:
    bool holdsStream() const { return m_resources != nullptr; }
    QCoro::Task<> dispose();

private:
    std::shared_ptr<void> m_resources;
};

class PlaybackMultiView final : public MultiViewProvider {
    Q_OBJECT

public:
    PlaybackMultiView();
    ~PlaybackMultiView() override;

    void attachPlayback(PlaybackProvider* playback) override;
    void exit() override;
    // The leave path, to await.
    QCoro::Task<> exitAsync();
    void dispose() override;

    bool isOn() const { return m_on; }
    MultiViewPane focusedPane() const { return m_focused; }
    // Counts exits: work begun for an earlier generation is stale.
    int generation() const { return m_generation; }
    PlaybackProvider* playback() const { return m_playback; }

private:
    void detach();

    SecondaryLivePlayer m_secondary;
    QPointer<PlaybackProvider> m_playback;
    QMetaObject::Connection m_listener;
    bool m_on = false;
    MultiViewPane m_focused = MultiViewPane::primary;
    int m_generation = 0;
    TaskScope m_scope;
};

} // namespace zelv
