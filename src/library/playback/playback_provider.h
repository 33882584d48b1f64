#pragma once

// The playback state of one library, over its operation groups (the engine, the progress, the
// transport), with the picture-in-picture service and multi-view it works with.

#include "foundation/async/change_notifier.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace zelv {

class LibraryProvider;
class PlaybackEngine;
class PlaybackProgress;
class PlaybackTransport;
class PlayerEngineFactory;

class PipService {
public:
    virtual ~PipService() = default;
    // Picture-in-picture or the desktop mini window is available on this host.
    virtual bool supported() const = 0;
    // How long a hidden window waits for picture-in-picture before it suspends.
    virtual std::chrono::milliseconds backgroundSettleDelay() const = 0;
};

class NullPipService final : public PipService {
public:
    bool supported() const override { return false; }
    std::chrono::milliseconds backgroundSettleDelay() const override {
        return std::chrono::milliseconds(400);
    }
};

// The playback state bound to one library; replaced with it on a profile switch.
class PlaybackProvider : public ChangeNotifier {
    Q_OBJECT

public:
    // No library or no engine factory: a session that can open nothing.
    explicit PlaybackProvider(LibraryProvider* library = nullptr,
                              std::shared_ptr<PlayerEngineFactory> engines = nullptr);
    ~PlaybackProvider() override;

    LibraryProvider* library() const { return m_library; }
    PlaybackEngine& engine() const { return *m_engine; }
    PlaybackProgress& progress() const { return *m_progress; }
    PlaybackTransport& transport() const { return *m_transport; }

    // An item is open in the player.
    virtual bool hasCurrentItem() const { return false; }
    virtual bool isInPip() const { return false; }
    virtual PipService& pipService() { return m_pip; }
    virtual void onAppBackgrounded() {}
    virtual void onAppForegrounded() {}
    virtual void onDesktopShellBlurred() {}
    virtual QCoro::Task<> stop();
    // Ends the player; called once, by the owner.
    virtual void dispose();

private:
    LibraryProvider* m_library;
    NullPipService m_pip;
    std::unique_ptr<PlaybackEngine> m_engine;
    std::unique_ptr<PlaybackProgress> m_progress;
    std::unique_ptr<PlaybackTransport> m_transport;
};

class MultiViewProvider : public ChangeNotifier {
    Q_OBJECT

public:
    using ChangeNotifier::ChangeNotifier;

    virtual void attachPlayback(PlaybackProvider* playback) = 0;
    virtual void exit() = 0;
    virtual void dispose() = 0;
};

class NullMultiViewProvider final : public MultiViewProvider {
    Q_OBJECT

public:
    void attachPlayback(PlaybackProvider*) override {}
    void exit() override {}
    void dispose() override { disposeNotifier(); }
};

} // namespace zelv
