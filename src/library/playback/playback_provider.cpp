#include "library/playback/playback_provider.h"

#include "library/playback/engine/player_engine.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_progress.h"
#include "library/playback/playback_transport.h"

namespace zelv {

PlaybackProvider::PlaybackProvider(LibraryProvider* library, std::shared_ptr<PlayerEngineFactory> engines)
    : m_library(library), m_engine(std::make_unique<PlaybackEngine>(*this)),
      m_progress(std::make_unique<PlaybackProgress>(*this)),
      m_transport(std::make_unique<PlaybackTransport>(*this)) {
    Q_UNUSED(engines);
}

PlaybackProvider::~PlaybackProvider() = default;

QCoro::Task<> PlaybackProvider::stop() {
    co_return;
}

void PlaybackProvider::dispose() {
    disposeNotifier();
}

} // namespace zelv
