/*
 * Finds the guide's display name for a channel.
 */
#include "library/live/guide_names.h"

#include "base/text.h"

namespace zelv {

std::optional<QString> GuideNames::displayNameFor(const MediaItem& channel) const {
    // The index has the last word: when it finds nothing, the plain names are not tried.
    if (aliases) return aliases->displayNameFor(EpgChannelQuery::of(channel));
    const QString id = text::trim(channel.epgChannelId().value_or(QString()));
    if (id.isEmpty()) return std::nullopt;
    const auto it = names.constFind(id);
    if (it == names.constEnd() || text::isBlank(*it)) return std::nullopt;
    return text::trim(*it);
}

} // namespace zelv
