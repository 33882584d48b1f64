#pragma once

// Which entries of Plex's free cloud catalogue are listed: much of what the cloud returns plays
// only on other services, for rent or sale, or is only a trailer. Every value is read through
// its text form (trimmed, lower-cased), except a media object's "duration", a number.

#include "base/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelv {

// A list's objects, a single object as a list of one, anything else none.
QList<JsonObject> plexAsMapList(const JsonValue& value);
bool plexMediaLooksLikeVideo(const JsonObject& media);
bool plexMediaLooksLikeTrailer(const JsonObject& media);
bool plexOfferIsPaid(const QString& offer);
bool plexAvailabilityIsPlexPlayable(const JsonObject& availability);
// Yes, no, or none when the entry carries no availability.
std::optional<bool> plexCloudAvailabilityIsPlexHosted(const JsonObject& entry);
bool plexCloudHasPlayableMedia(const JsonObject& entry);
bool plexCloudMetadataIsListed(const JsonObject& entry);

} // namespace zelv
