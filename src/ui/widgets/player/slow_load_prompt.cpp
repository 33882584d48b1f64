#include "ui/widgets/player/slow_load_prompt.h"

#include "l10n/app_localizations.h"
#include "library/playback/playback_provider.h"
#include "models/playback_preferences.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

QString slowLoadPromptText(const PlaybackProvider* playback) {
    if (!playback || !playback->slowLoadHint()) return {};
    const std::optional<MediaServerStreamQuality> next = lowerQuality(playback->mediaServerStreamQuality());
    if (!next) return {};
    return uiLocalization().message(QStringLiteral("slowStreamLoadHint")) + u" \u00b7 " +
           localizedLabel(*next, uiLocalization().catalogue());
}

} // namespace zelv
