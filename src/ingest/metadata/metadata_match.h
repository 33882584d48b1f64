#pragma once

// Stateless operations every metadata provider and the details loader share: a title prepared
// for a provider search, a guessed year, the anime test, the device language in the providers'
// two forms, whether an origin is enriched at all, and the three ways of combining details
// records (one completed from another, a provider's presentation laid over a source's record,
// a record copied onto an item). Never fails; every result is a new record.

#include "base/date_time.h"
#include "models/cast_member.h"
#include "models/media_details.h"
#include "models/media_item.h"
#include "models/media_kind.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

class MetadataMatch {
public:
    MetadataMatch() = delete;

    // One leading capitalised language prefix, bracketed runs, release tags, dots and
    // underscores go; a year outside brackets stays.
    static QString cleanTitle(const QString& title);
    // The item's year, else the first 19xx/20xx word of its subtitle and title.
    static std::optional<int64_t> guessYear(const MediaItem& item);
    static bool looksLikeAnime(const MediaItem& item);
    // "en-US", "de": the normalised device locale's language and country.
    static QString languageTag();
    static QString languageCode();
    static bool shouldEnrich(MediaOrigin origin, bool enrichMediaServers);
    // Empty, or every member credited only as director or creator.
    static bool isThinCast(const QList<CastMember>& cast);
    // The primary with each missing field taken from the fallback; updatedAt is now.
    static MediaDetails fillMissing(const MediaDetails& primary, const MediaDetails& fallback, DateTime now);
    // The overlay's presentation wins, the base keeps its structure; updatedAt is now.
    static MediaDetails overlayPresentation(const MediaDetails& base, const MediaDetails& overlay,
                                            DateTime now);
    // The item with the details' ids, texts and art where they have them, and its detailsId.
    static MediaItem mergeOntoItem(const MediaItem& item, const MediaDetails& details);
};

} // namespace zelv
