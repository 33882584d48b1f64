#include "models/playback/media_tags.h"

#include "base/text.h"

namespace zelv {

bool mediaTagsIndicateAudioOnly(const QStringList& tags) {
    static const QString kAudioOnly = QStringLiteral("audio-only");
    for (const QString& tag : tags) {
        const QString t = text::trim(tag);
        if (t.size() == kAudioOnly.size() && t.toLower() == kAudioOnly) return true;
    }
    return false;
}

} // namespace zelv
