#pragma once

// What the application shell uses of the playback state, its picture-in-picture service and
// multi-view, until the playback subsystem provides them. The null ones play nothing.

#include "foundation/async/change_notifier.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace zelv {

class LibraryProvider;

class PipService {
public:
    virtual ~PipService() = default;
    // Picture-in-picture or the desktop mini window is available on this host.
    virtual bool supported() const = 0;
    // How long a hidden window waits for picture-in-picture before it suspends.
    virtual std::chrono::milliseconds backgroundSettleDelay() const = 0;
};

// The playback state bound to one library; replaced with it on a profile switch.
class PlaybackProvider : public ChangeNotifier {
    Q_OBJECT

public:
    using ChangeNotifier::ChangeNotifier;

    // An item is open in the player.
    virtual bool hasCurrentItem() const = 0;
    virtual bool isInPip() const = 0;
    virtual PipService& pipService() = 0;
    virtual void onAppBackgrounded() = 0;
    virtual void onAppForegrounded() = 0;
    virtual void onDesktopShellBlurred() = 0;
    virtual QCoro::Task<> stop() = 0;
    // Ends the player; called once, by the owner.
    virtual void dispose() = 0;
};

class MultiViewProvider : public ChangeNotifier {
    Q_OBJECT

public:
    using ChangeNotifier::ChangeNotifier;

    virtual void attachPlayback(PlaybackProvider* playback) = 0;
    virtual void exit() = 0;
    virtual void dispose() = 0;
};

class NullPipService final : public PipService {
public:
    bool supported() const override { return false; }
    std::chrono::milliseconds backgroundSettleDelay() const override {
        return std::chrono::milliseconds(400);
    }
};

class NullPlaybackProvider final : public PlaybackProvider {
    Q_OBJECT

public:
    bool hasCurrentItem() const override { return false; }
    bool isInPip() const override { return false; }
    PipService& pipService() override { return m_pip; }
    void onAppBackgrounded() override {}
    void onAppForegrounded() override {}
    void onDesktopShellBlurred() override {}
    QCoro::Task<> stop() override { co_return; }
    void dispose() override { disposeNotifier(); }

private:
    NullPipService m_pip;
};

class NullMultiViewProvider final : public MultiViewProvider {
    Q_OBJECT

public:
    void attachPlayback(PlaybackProvider*) override {}
    void exit() override {}
    void dispose() override { disposeNotifier(); }
};

} // namespace zelv
