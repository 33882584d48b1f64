#pragma once

// What the live screens ask of the guide: the programme on a channel at a time. The guide
// implements it once it loads; until then the unavailable lookup answers none.

#include "base/date_time.h"
#include "models/epg_program.h"
#include "models/media_item.h"

#include <optional>

namespace zelv {

class ProgrammeLookup {
public:
    virtual ~ProgrammeLookup() = default;
    virtual std::optional<EpgProgram> programAt(const MediaItem& channel, const DateTime& at) const = 0;
    virtual std::optional<EpgProgram> nowPlayingFor(const MediaItem& channel) const = 0;
};

class UnavailableProgrammeLookup final : public ProgrammeLookup {
public:
    std::optional<EpgProgram> programAt(const MediaItem&, const DateTime&) const override {
        return std::nullopt;
    }
    std::optional<EpgProgram> nowPlayingFor(const MediaItem&) const override { return std::nullopt; }
};

} // namespace zelv
