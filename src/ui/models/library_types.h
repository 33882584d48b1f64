#pragma once

// The library's state objects as QML knows them: typed properties of the application state
// hand them to the screens, which never create one.

#include "library/core/library_provider.h"
#include "library/playback/playback_provider.h"

#include <QtQml/qqml.h>

namespace zelv {

struct LibraryProviderForeign {
    Q_GADGET
    QML_FOREIGN(zelv::LibraryProvider)
    QML_NAMED_ELEMENT(LibraryProvider)
    QML_UNCREATABLE("The active profile's library is ZelvAppState.library.")
};

struct PlaybackProviderForeign {
    Q_GADGET
    QML_FOREIGN(zelv::PlaybackProvider)
    QML_NAMED_ELEMENT(PlaybackProvider)
    QML_UNCREATABLE("The playback state is ZelvAppState.playback.")
};

} // namespace zelv
