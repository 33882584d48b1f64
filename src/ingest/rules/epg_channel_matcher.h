#pragma once

// The id and name rules by which live channels find their guide channels: guide ids differ
// between playlists and guides in case, separators, "tvg."-style prefixes, quality suffixes
// and country suffixes. Matching goes in tiers: exact id, normalised id, loose id (country
// suffix dropped), then the channel's names against the guide's display names.

#include "models/epg_program.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

// What a live channel offers to guide matching: its guide channel id, channel name and title.
struct EpgChannelQuery {
    std::optional<QString> guideId{};
    std::optional<QString> channelName{};
    std::optional<QString> title{};

    static EpgChannelQuery of(const MediaItem& channel);
};

class EpgChannelMatcher {
public:
    // "TVG_BBC One HD" → "bbc.one": lower case, dots for separators, no prefix or quality suffix.
    static QString normalizeId(QStringView id);
    // The normalised id without a last segment of two or three letters ("bbc.one.uk" → "bbc.one").
    static QString looseId(QStringView id);
    // looseId of an id that is already normalised.
    static QString looseIdOfNormalized(const QString& normalizedId);
    // The family key form of a display name (the base title, normalised).
    static QString normalizeName(const QString& name);

    // The programmes of several feeds as one list: a programme listed twice (same trimmed
    // channel id, start, end and title) is kept once, blank channel ids are dropped, and the
    // rest is sorted by start, then by channel id. Yields to the loop ("epg-merge-programmes")
    // whenever a slice has spent its budget.
    static QCoro::Task<QList<EpgProgram>> mergeProgrammesYielding(QList<EpgProgram> programmes);
};

} // namespace zelv
