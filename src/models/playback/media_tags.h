#pragma once

#include <QStringList>

namespace zelv {

// True when some tag, trimmed and lower-cased, is "audio-only".
bool mediaTagsIndicateAudioOnly(const QStringList& tags);

} // namespace zelv
